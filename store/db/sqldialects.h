// The differences between the four SQL dialects, held as data: one record per dialect.
//
// The statement and clause writers (sqlclauses, sqlstatements) are shared by every dialect and
// read from these records whatever a dialect writes its own way: where row limits and offsets go,
// how aliases are written, the column type texts of CREATE TABLE, the statement terminators and
// the engine clause. How values are quoted and how booleans, dates and blobs are written is the
// literal writer's (sqlliteral), chosen by each record's literal dialect. Owns nothing but these
// constant records.
#pragma once

#include <cstdint>

#include "store/db/sqlliteral.h"
#include "store/values/typecodes.h"

// Where a SELECT writes its row limit and offset.
enum class RowLimitStyle : uint8_t {
  kFirstSkip,    // "first %d " and "skip %d " after "select "
  kLimitOffset,  // "limit %d" and " offset %d" at the end; the offset only with a limit
  kLimitComma,   // "limit", " %d ," (offset) and " %d" (limit) at the end
};

// How a CREATE TABLE column line is put together from the column's name, type text and default.
enum class ColumnLineShape : uint8_t {
  kBare,              // "\t<name> <type>"
  kBareSpace,         // "\t<name> <type> "
  kDefault,           // "\t<name> <type> <D>", D the default clause or one space
  kDefaultSpace,      // "\t<name> <type> <D> "
};

struct ColumnTypeText {
  const char* type;   // "varchar" is followed by the column's size in parentheses
  ColumnLineShape shape;
};

struct SqlDialectSpec {
  const char* name;
  SqlDialect literals;                 // the literal writer's rules
  RowLimitStyle rowLimits;
  const char* starFrom;                // after "select " [first, skip] for a query without columns
  const char* tableAliasBefore;        // table list: " %s " or " as %s "
  const char* tableAliasAfter;
  const char* joinAliasBefore;         // joins: "%s " or "as %s "
  bool joinSkipsFirstWithoutBase;      // the first join part waits for a join with a base table
  bool uniqueOnKeyColumns;             // UNIQUE is also written for primary-key columns
  bool foreignKeyIndexes;              // an INDEX line after every FOREIGN KEY group
  int32_t varcharExtra;                // added to a text column's size
  const char* insertEnd;               // after the last INSERT value
  const char* createEnd;               // after the last CREATE TABLE line
  ColumnTypeText columnTypes[VEL_SQL_LAST_TYPE + 1];
};

extern const SqlDialectSpec gv_firebirdDialect;
extern const SqlDialectSpec gv_sqliteDialect;
extern const SqlDialectSpec gv_mysqlDialect;
extern const SqlDialectSpec gv_pgsqlDialect;

// The size a text column is created with when its definition gives none.
enum : int32_t { SQL_DEFAULT_VARCHAR_SIZE = 255 };

// The column line of a type code; none above the last code.
const ColumnTypeText* GetColumnTypeText(const SqlDialectSpec& dialect, uint8_t typeCode);
// True when a column line of this shape carries the column's default clause.
bool ShapeHasDefault(ColumnLineShape shape);
