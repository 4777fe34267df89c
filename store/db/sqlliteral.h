// SQL literals: the one writer that puts a value into SQL text, by the dialect of the database
// that will read it.
//
// Every value that the store writes into a statement goes through here, so that quoting and
// escaping live in one place: a text is quoted with single quotes and a single quote inside it is
// doubled in every dialect; MYSQL also reads the backslash as an escape, so there it is doubled
// too. Stored values of the other kinds follow their own rules (numbers bare, dates and times
// quoted, blobs as hex, an absent value as NULL). A value that cannot be written safely (a text
// holding a zero byte, a number that is not finite, a kind not written yet) is refused and leaves
// the text as it was. Owns nothing: the caller's string grows.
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

// Appends a stored value of a column type code as a literal: NULL for an absent value; integers
// and floating-point numbers bare (floating-point with every digit needed to read it back);
// DECIMAL and NUMERIC bare when their text is a plain decimal number; texts quoted; dates, times
// and date-times quoted in their text form; blobs as hex. False (out unchanged) for a value
// shorter than its type's width, a text with a zero byte, a number that is not finite, an
// unreadable date, and for BOOLEAN, code 0 and codes above 22, which have no literal yet.
bool AppendSqlLiteral(std::string* out, const void* value, int32_t length, uint8_t typeCode,
                      SqlDialect dialect);
