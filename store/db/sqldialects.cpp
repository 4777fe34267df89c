// The records of the four SQL dialects; see sqldialects.h.
#include "store/db/sqldialects.h"

namespace {

constexpr ColumnLineShape kBare = ColumnLineShape::kBare;
constexpr ColumnLineShape kBareSpace = ColumnLineShape::kBareSpace;
constexpr ColumnLineShape kDefault = ColumnLineShape::kDefault;
constexpr ColumnLineShape kDefaultSpace = ColumnLineShape::kDefaultSpace;

}  // namespace

// Column types by type code. Unsigned kinds take the next wider signed type; BIGINT is a real
// 64-bit type everywhere (an int would refuse or wrap values above 2^31-1); DECIMAL and NUMERIC
// keep four fractional digits within Firebird's 18; dates have no default clause and are
// filled in by the store; TEXT and CLOB are the engine's long text type.

const SqlDialectSpec gv_firebirdDialect = {
    "FIREBIRD", SQL_DIALECT_FIREBIRD, RowLimitStyle::kFirstSkip, " * from ", " ", " ", "", false,
    // Firebird refuses a UNIQUE constraint on the columns of its primary key.
    false, false, 0, ");", "\n);\n\n",
    {
        {"blob", kBare},                       // 0 not supported: the caller's bytes
        {"int", kDefault},                     // 1 TINYINT
        {"int", kDefault},                     // 2 UNSIGNED TINYINT
        {"int", kDefault},                     // 3 SMALLINT
        {"int", kDefault},                     // 4 UNSIGNED SMALLINT
        {"int", kDefault},                     // 5 INT
        {"bigint", kDefault},                  // 6 UNSIGNED INT
        {"bigint", kDefault},                  // 7 BIGINT
        {"bigint", kDefault},                  // 8 UNSIGNED BIGINT: no wider type in Firebird 3
        // Firebird checks a FLOAT's range on the decimal text, and the nine digits that give back
        // the largest single read as a value above it: a double column holds every single.
        {"double precision", kDefault},        // 9 FLOAT
        {"double precision", kDefault},        // 10 DOUBLE
        {"double precision", kDefault},        // 11 REAL
        {"numeric(18,4)", kDefault},           // 12 DECIMAL
        {"numeric(18,4)", kDefault},           // 13 NUMERIC
        {"varchar", kDefault},                 // 14 CHAR
        {"varchar", kDefault},                 // 15 VARCHAR
        {"date", kBare},                       // 16 DATE
        {"time", kBare},                       // 17 TIME
        {"timestamp", kBare},                  // 18 DATETIME
        {"SMALLINT", kDefaultSpace},           // 19 BOOLEAN
        {"blob", kBare},                       // 20 BLOB
        {"blob sub_type text", kBare},         // 21 CLOB
        {"blob sub_type text", kBareSpace},    // 22 TEXT
    },
};

const SqlDialectSpec gv_sqliteDialect = {
    "SQLITE", SQL_DIALECT_SQLITE, RowLimitStyle::kLimitOffset, "* from ", " as ", " ", "as ",
    false, true, false, 0, ");", "\n);\n\n",
    {
        {"blob", kBare},                       // 0
        {"int", kDefault},                     // 1
        {"int", kDefault},                     // 2
        {"int", kDefault},                     // 3
        {"int", kDefault},                     // 4
        {"int", kDefault},                     // 5
        {"bigint", kDefault},                  // 6
        {"bigint", kDefault},                  // 7
        {"bigint", kDefault},                  // 8: SQLite integers are 64-bit signed
        {"real", kDefault},                    // 9
        {"double", kDefault},                  // 10
        {"real", kDefault},                    // 11
        {"numeric(18,4)", kDefault},           // 12
        {"numeric(18,4)", kDefault},           // 13
        {"varchar", kDefault},                 // 14
        {"varchar", kDefault},                 // 15
        {"varchar(30)", kBare},                // 16
        {"varchar(30)", kBare},                // 17
        {"varchar(30)", kBare},                // 18
        {"boolean", kDefaultSpace},            // 19
        {"blob", kBare},                       // 20
        {"text", kBare},                       // 21
        {"text", kBareSpace},                  // 22
    },
};

const SqlDialectSpec gv_mysqlDialect = {
    "MYSQL", SQL_DIALECT_MYSQL, RowLimitStyle::kLimitComma, "* from ", " as ", " ", "as ", true,
    true, true, 0, ")", "\n) ENGINE = InnoDB;\n\n",
    {
        {"blob", kBare},                       // 0
        {"int", kDefault},                     // 1
        {"int", kDefault},                     // 2
        {"int", kDefault},                     // 3
        {"int", kDefault},                     // 4
        {"int", kDefault},                     // 5
        {"bigint", kDefault},                  // 6
        {"bigint", kDefault},                  // 7
        {"bigint unsigned", kDefault},         // 8
        // MariaDB checks a FLOAT's range as Firebird does, and sends FLOAT values as six-digit
        // texts: a double column holds every single exactly and gives it back whole.
        {"double", kDefault},                  // 9
        {"double", kDefault},                  // 10
        {"double", kDefault},                  // 11
        {"numeric(18,4)", kDefault},           // 12
        {"numeric(18,4)", kDefault},           // 13
        {"varchar", kDefault},                 // 14
        {"varchar", kDefault},                 // 15
        {"date", kBare},                       // 16
        {"time", kBare},                       // 17
        {"datetime", kBare},                   // 18
        {"tinyint", kDefaultSpace},            // 19
        {"blob", kDefault},                    // 20
        {"blob", kDefault},                    // 21
        {"text", kBareSpace},                  // 22
    },
};

const SqlDialectSpec gv_pgsqlDialect = {
    "PGSQL", SQL_DIALECT_PGSQL, RowLimitStyle::kLimitOffset, "* from ", " as ", " ", "as ", false,
    true, false, 1, ");", "\n);\n\n",
    {
        {"bytea", kBare},                      // 0
        {"int", kDefault},                     // 1
        {"int", kDefault},                     // 2
        {"int", kDefault},                     // 3
        {"int", kDefault},                     // 4
        {"int", kDefault},                     // 5
        {"bigint", kDefault},                  // 6
        {"bigint", kDefault},                  // 7
        {"numeric(20)", kDefault},             // 8
        {"real", kDefault},                    // 9
        {"double precision", kDefault},        // 10
        {"real", kDefault},                    // 11
        {"numeric(18,4)", kDefault},           // 12
        {"numeric(18,4)", kDefault},           // 13
        {"varchar", kDefault},                 // 14
        {"varchar", kDefault},                 // 15
        {"date", kBare},                       // 16
        {"time", kBare},                       // 17
        {"timestamp", kBare},                  // 18
        {"boolean", kDefaultSpace},            // 19
        {"bytea", kBare},                      // 20
        {"text", kBare},                       // 21
        {"text", kBareSpace},                  // 22
    },
};

const ColumnTypeText* GetColumnTypeText(const SqlDialectSpec& dialect, uint8_t typeCode) {
  return typeCode <= VEL_SQL_LAST_TYPE ? &dialect.columnTypes[typeCode] : nullptr;
}

bool ShapeHasDefault(ColumnLineShape shape) {
  return shape == ColumnLineShape::kDefault || shape == ColumnLineShape::kDefaultSpace;
}
