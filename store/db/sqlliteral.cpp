// The SQL literal writer; see sqlliteral.h.
#include "store/db/sqlliteral.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/stringutils.h"
#include "store/values/datetimevalues.h"
#include "store/values/typecodes.h"

namespace {

struct DialectName {
  const char* name;
  SqlDialect dialect;
};

constexpr DialectName kDialectNames[] = {
    {"MYSQL", SQL_DIALECT_MYSQL},
    {"PGSQL", SQL_DIALECT_PGSQL},
    {"FIREBIRD", SQL_DIALECT_FIREBIRD},
    {"SQLITE", SQL_DIALECT_SQLITE},
};

int IntegerWidth(uint8_t typeCode) {
  switch (typeCode) {
    case VEL_SQL_TINYINT:
    case VEL_SQL_UNSIGNED_TINYINT: return 1;
    case VEL_SQL_SMALLINT:
    case VEL_SQL_UNSIGNED_SMALLINT: return 2;
    case VEL_SQL_INT:
    case VEL_SQL_UNSIGNED_INT: return 4;
    default: return 8;
  }
}

bool IsSignedInteger(uint8_t typeCode) {
  return typeCode == VEL_SQL_TINYINT || typeCode == VEL_SQL_SMALLINT || typeCode == VEL_SQL_INT ||
         typeCode == VEL_SQL_BIGINT;
}

uint64_t LoadLittleEndian(const void* stored, int width) {
  const unsigned char* bytes = static_cast<const unsigned char*>(stored);
  uint64_t value = 0;
  for (int i = 0; i < width; ++i) value |= static_cast<uint64_t>(bytes[i]) << (8 * i);
  return value;
}

int64_t SignExtend(uint64_t value, int width) {
  if (width >= 8) return static_cast<int64_t>(value);
  const uint64_t signBit = uint64_t{1} << (8 * width - 1);
  const uint64_t mask = (uint64_t{1} << (8 * width)) - 1;
  return static_cast<int64_t>(((value & mask) ^ signBit) - signBit);
}

bool AppendInteger(std::string* out, const void* value, int32_t length, uint8_t typeCode) {
  const int width = IntegerWidth(typeCode);
  if (length < width) return false;
  const uint64_t raw = LoadLittleEndian(value, width);
  char text[32];
  if (IsSignedInteger(typeCode)) {
    snprintf(text, sizeof(text), "%" PRId64, SignExtend(raw, width));
  } else {
    snprintf(text, sizeof(text), "%" PRIu64, raw);
  }
  out->append(text);
  return true;
}

// Enough digits that the database reads back the very same number.
bool AppendFloatingPoint(std::string* out, const void* value, int32_t length, uint8_t typeCode) {
  double number = 0;
  int digits = 17;
  if (typeCode == VEL_SQL_DOUBLE) {
    if (length < 8) return false;
    memcpy(&number, value, sizeof(number));
  } else {
    if (length < 4) return false;
    float single = 0;
    memcpy(&single, value, sizeof(single));
    number = single;
    digits = 9;
  }
  if (!std::isfinite(number)) return false;
  char text[40];
  snprintf(text, sizeof(text), "%.*g", digits, number);
  out->append(text);
  return true;
}

// A plain decimal number: an optional sign, digits, and optionally a point and more digits, with
// at least one digit in all.
bool IsPlainDecimal(std::string_view text) {
  size_t at = 0;
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
  size_t digits = 0;
  while (at < text.size() && text[at] >= '0' && text[at] <= '9') ++at, ++digits;
  if (at < text.size() && text[at] == '.') {
    ++at;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') ++at, ++digits;
  }
  return digits > 0 && at == text.size();
}

bool AppendDateTime(std::string* out, const void* value, int32_t length, SqlDialect dialect) {
  if (length < VEL_DATETIME_WIDTH) return false;
  VelDateTime dateTime;
  memcpy(&dateTime, value, sizeof(dateTime));
  char* text = VelDateTimeToString(&dateTime);
  if (text == nullptr) return false;
  const bool written = AppendSqlTextLiteral(out, text, dialect);
  free(text);
  return written;
}

void AppendHexBlob(std::string* out, const void* value, int32_t length, SqlDialect dialect) {
  static const char kHexDigits[] = "0123456789ABCDEF";
  // PostgreSQL reads bytea from its hex input form; the escape string keeps the backslash
  // whatever standard_conforming_strings says.
  out->append(dialect == SQL_DIALECT_PGSQL ? "E'\\\\x" : "X'");
  const unsigned char* bytes = static_cast<const unsigned char*>(value);
  for (int32_t i = 0; i < length; ++i) {
    out->push_back(kHexDigits[bytes[i] >> 4]);
    out->push_back(kHexDigits[bytes[i] & 0x0F]);
  }
  out->push_back('\'');
}

}  // namespace

bool GetSqlDialectByName(const char* name, SqlDialect* dialect) {
  if (name == nullptr || dialect == nullptr) return false;
  for (const DialectName& known : kDialectNames) {
    if (StringCompareNoCase(known.name, name) == 0) {
      *dialect = known.dialect;
      return true;
    }
  }
  return false;
}

bool AppendSqlTextLiteral(std::string* out, std::string_view text, SqlDialect dialect) {
  if (out == nullptr || text.find('\0') != std::string_view::npos) return false;
  const bool doubleBackslash = dialect == SQL_DIALECT_MYSQL;
  out->reserve(out->size() + text.size() + 2);
  out->push_back('\'');
  for (const char character : text) {
    if (character == '\'' || (doubleBackslash && character == '\\')) out->push_back(character);
    out->push_back(character);
  }
  out->push_back('\'');
  return true;
}

bool AppendSqlLiteral(std::string* out, const void* value, int32_t length, uint8_t typeCode,
                      SqlDialect dialect) {
  if (out == nullptr) return false;
  if (value == nullptr) {
    out->append("NULL");
    return true;
  }
  if (length < 0) return false;
  switch (typeCode) {
    case VEL_SQL_TINYINT:
    case VEL_SQL_UNSIGNED_TINYINT:
    case VEL_SQL_SMALLINT:
    case VEL_SQL_UNSIGNED_SMALLINT:
    case VEL_SQL_INT:
    case VEL_SQL_UNSIGNED_INT:
    case VEL_SQL_BIGINT:
    case VEL_SQL_UNSIGNED_LONG_INT:
      return AppendInteger(out, value, length, typeCode);
    case VEL_SQL_FLOAT:
    case VEL_SQL_DOUBLE:
    case VEL_SQL_REAL:
      return AppendFloatingPoint(out, value, length, typeCode);
    case VEL_SQL_DECIMAL:
    case VEL_SQL_NUMERIC: {
      const std::string_view text(static_cast<const char*>(value), static_cast<size_t>(length));
      if (!IsPlainDecimal(text)) return false;
      out->append(text);
      return true;
    }
    case VEL_SQL_CHAR:
    case VEL_SQL_VARCHAR:
    case VEL_SQL_CLOB:
    case VEL_SQL_TEXT:
      return AppendSqlTextLiteral(
          out, std::string_view(static_cast<const char*>(value), static_cast<size_t>(length)),
          dialect);
    case VEL_SQL_DATE:
    case VEL_SQL_TIME:
    case VEL_SQL_DATETIME:
      return AppendDateTime(out, value, length, dialect);
    case VEL_SQL_BLOB:
      AppendHexBlob(out, value, length, dialect);
      return true;
    default:
      // BOOLEAN waits for the column types each dialect creates; code 0 has no literal.
      return false;
  }
}
