// The data dictionary: the definitions of every table the store knows.
//
// Owns gv_tableDefnVect, the one list of TableDefn records in the order they were loaded, and
// everything inside each definition (columns, defaults, allowed values, constraints) from its
// creation until FreeTableDefn or FreeAllTableDefns. Lookups hand out borrowed pointers. Also
// holds the small type-map lookups that translate type codes to another numbering.
#pragma once

#include <cstdint>

#include "common/vector.h"
#include "store/values/typecodes.h"

// Character columns of this maximum size or more are held as TEXT.
enum : int32_t { VEL_TEXT_THRESHOLD_SIZE = 256 };

// The allowed values of a column: with isRange 1, values holds exactly two texts (lower and upper
// bound); with isRange 0, a list of texts ended by a null entry.
struct AllowedValues {
  char** values;
  uint8_t isRange;
};

struct ColumnDefn {
  char* name;
  uint8_t dataType;
  void* defaultValue;           // stored form, or null
  int32_t defaultValueLength;   // stored width of the default; 0 without one
  uint8_t isUnique;
  char* generatorName;
  char* description;
  int32_t maxSize;
  uint8_t isNullable;
  AllowedValues* allowedValues;
};

// One column pair of a foreign key; a key over several columns is several records with the same
// referenced table, in file order.
struct ForeignKeyDefn {
  char* localColumn;
  char* referenceColumn;
  char* referenceTableName;
  uint8_t onDeleteCascade;
  uint8_t isBidirectional;
};

struct ConstraintDefn {
  char** primaryKeyColumns;
  int32_t primaryKeyCount;
  Vector* foreignKeys;          // of ForeignKeyDefn; null while the table has none
};

struct TableDefn {
  char* name;
  char* description;
  Vector* columns;              // of ColumnDefn; a column's position is its position in every row
  ConstraintDefn* constraints;
};

// An entry of a table that maps type codes to another numbering (the database driver's SQL types).
struct TypeMapEntry {
  uint8_t typeCode;
  int32_t mappedValue;
};

// Every table definition, in load order; an empty zero-filled Vector until the first is added.
extern Vector gv_tableDefnVect;

// Constructors. CreateColumnDefn copies the texts, converts the default text to its stored form
// under the code as passed, and widens codes 14 and 15 with a maximum size of 256 or more to 22.
// A default text that does not convert (for example "yes" for BOOLEAN) leaves the column without
// a default (null, width 0), with an [ERROR] line. It takes over allowedValues only when it
// succeeds; on failure (no name, a code above 22, no memory) it returns null and the caller still
// owns them.
ColumnDefn* CreateColumnDefn(const char* name, uint8_t dataType, const char* defaultText,
                             int32_t defaultTextLength, uint8_t isUnique,
                             const char* generatorName, const char* description, int32_t maxSize,
                             uint8_t isNullable, AllowedValues* allowedValues);
// Copies the name and description; takes over columns and constraints only when it succeeds.
TableDefn* CreateTableDefn(const char* name, const char* description, Vector* columns,
                           ConstraintDefn* constraints);
ForeignKeyDefn* CreateForeignKeyDefn(const char* localColumn, const char* referenceColumn,
                                     const char* referenceTableName, uint8_t onDeleteCascade,
                                     uint8_t isBidirectional);
// Appends, creating the foreign-key vector on first use. False for a null key or without memory
// (the key then stays the caller's).
bool AddForeignKeyDefn(ConstraintDefn* constraints, ForeignKeyDefn* foreignKey);
bool AddTableDefn(TableDefn* tableDefn);
Vector* GetTableDefnVector();

// Allowed values: a list of count copies (ended by a null entry) or a range of two copies.
AllowedValues* CreateAllowedValuesList(const char* const* texts, int count);
AllowedValues* CreateAllowedValuesRange(const char* from, const char* to);
void FreeAllowedValues(AllowedValues* allowedValues);

// Lookups: tables by name without regard to letter case, columns by exact name.
TableDefn* GetTableDefnByName(const char* tableName);
ColumnDefn* GetColumnDefnEntry(const char* tableName, const char* columnName);
uint8_t GetColumnDefnType(const char* tableName, const char* columnName);
void* GetDefaultValue(const char* tableName, const char* columnName, int32_t* found);
ForeignKeyDefn* GetForeignKeyDefn(TableDefn* tableDefn, const char* localColumnName);
uint8_t GetColumnTypeCode(const char* dataTypeName);
// The type name the dictionary files use for a code ("VEL_SQL_INT", "BIGINT", ...), or null.
const char* GetColumnTypeName(uint8_t typeCode);

int32_t LookupTypeMapValue(const TypeMapEntry* entries, int count, uint8_t typeCode);
uint8_t LookupTypeMapCode(const TypeMapEntry* entries, int count, int32_t mappedValue);

// Release. FreeColumnDefns releases every column and empties the vector (the vector record stays
// the caller's). FreeConstraintDefn releases the contents of a constraint record and the
// foreign-key vector; the record itself stays the caller's.
void FreeColumnDefn(ColumnDefn* column);
void FreeForeignKeyDefn(ForeignKeyDefn* foreignKey);
void FreeColumnDefns(Vector* columns);
void FreeConstraintDefn(ConstraintDefn* constraints);
void FreeTableDefn(const char* tableName);
void FreeAllTableDefns();
// Releases a definition that is not in gv_tableDefnVect, with everything it owns.
void FreeUnlistedTableDefn(TableDefn* tableDefn);

// Printing to the log at [DEBUG].
void PrintTableDefn(const TableDefn* tableDefn);
void PrintAllTableDefns();
