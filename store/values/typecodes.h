// Column type codes: the one numbering of column kinds that every layer of the store shares.
//
// A column's type code decides the stored form of its values, the SQL column type it is created
// with and how criteria compare it. The dictionary files name the codes; the dictionary model
// translates the names.
#pragma once

#include <cstdint>

// Column type codes: one byte per column.
enum : uint8_t {
  VEL_SQL_NOT_SUPPORTED_TYPE = 0,
  VEL_SQL_TINYINT = 1,
  VEL_SQL_UNSIGNED_TINYINT = 2,
  VEL_SQL_SMALLINT = 3,
  VEL_SQL_UNSIGNED_SMALLINT = 4,
  VEL_SQL_INT = 5,
  VEL_SQL_UNSIGNED_INT = 6,
  VEL_SQL_BIGINT = 7,               // "BIGINT"
  VEL_SQL_UNSIGNED_LONG_INT = 8,
  VEL_SQL_FLOAT = 9,
  VEL_SQL_DOUBLE = 10,
  VEL_SQL_REAL = 11,
  VEL_SQL_DECIMAL = 12,
  VEL_SQL_NUMERIC = 13,
  VEL_SQL_CHAR = 14,                // fixed-length text
  VEL_SQL_VARCHAR = 15,             // "CHAR", "NCHAR": variable-length text
  VEL_SQL_DATE = 16,
  VEL_SQL_TIME = 17,
  VEL_SQL_DATETIME = 18,
  VEL_SQL_BOOLEAN = 19,             // "BOOLEAN"
  VEL_SQL_BLOB = 20,
  VEL_SQL_CLOB = 21,
  VEL_SQL_TEXT = 22,
};

// The highest type code a definition holds.
enum : uint8_t { VEL_SQL_LAST_TYPE = VEL_SQL_TEXT };
