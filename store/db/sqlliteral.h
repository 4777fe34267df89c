// SQL literals: the one writer that puts a value into SQL text, by the dialect of the database
// that will read it.
//
// Every value that the store writes into a statement goes through here (row values, criteria and
// having values, the bounds of a BETWEEN, CREATE TABLE defaults, sequence names), so that quoting
// and escaping live in one place. The rule is chosen by the column's type code alone: texts
// (CHAR, VARCHAR, CLOB, TEXT) quoted, a single quote inside doubled in every dialect and, for
// MYSQL, which reads the backslash as an escape, the backslash doubled too; DATE, TIME and
// DATETIME quoted, written as the part that matches the column's type; numbers bare, written with
// every digit needed to read the same number back; DECIMAL and NUMERIC bare only when their text
// is a plain decimal number; booleans as the dialect stores them (1 and 0, or 't' and 'f' where
// the engine has a boolean type that refuses integers); blobs and unsupported-type bytes as
// hexadecimal literals; an absent value NULL, decided by absence and never by a text. The
// dialect differences are one record per dialect. A value that cannot be written safely is
// refused and leaves the text as it was. Owns nothing: the caller's string grows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// The dialects, numbered like the global dialect index of the connection parameters.
enum SqlDialect : uint8_t {
  SQL_DIALECT_MYSQL = 0,
  SQL_DIALECT_PGSQL = 1,
  SQL_DIALECT_FIREBIRD = 2,
  SQL_DIALECT_SQLITE = 3,
};

// The dialect of a name (MYSQL, PGSQL, FIREBIRD or SQLITE, in any letter case); false for a null
// or unknown name, *dialect unchanged.
bool GetSqlDialectByName(const char* name, SqlDialect* dialect);

// Appends text as a quoted literal. False (out unchanged) when the text holds a zero byte, which
// no dialect can carry inside a literal.
bool AppendSqlTextLiteral(std::string* out, std::string_view text, SqlDialect dialect);

// Appends a stored value of a column type code as a literal (see the top of this file). False
// (out unchanged) for a value shorter than its type's width, a text with a zero byte, a number
// that is not finite, a BOOLEAN byte other than 0 and 1, a date or time value without the part
// its type writes (a DATETIME needs its date part), an unsigned 64-bit value above 2^63-1 in a
// dialect whose engine has no type for it (FIREBIRD, SQLITE), and a code above 22.
bool AppendSqlLiteral(std::string* out, const void* value, int32_t length, uint8_t typeCode,
                      SqlDialect dialect);

// Appends the literal of a value given as text, read strictly by the column type code: integers
// as an optional sign and digits within the type's range, floating-point numbers in decimal or
// exponent form, DECIMAL and NUMERIC as plain decimal numbers, booleans as 1, 0, t, f, true or
// false in any letter case, dates and times by the type's pattern, texts as they are. A text
// wrapped in single quotes (with doubled quotes inside) is read without them. False (out
// unchanged) for a text the type does not read, and for BLOB and code 0, which have no text form.
bool AppendSqlLiteralFromText(std::string* out, std::string_view text, uint8_t typeCode,
                              SqlDialect dialect);
