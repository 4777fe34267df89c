// The SQL literal writer; see sqlliteral.h.
#include "store/db/sqlliteral.h"

#include <charconv>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "common/stringutils.h"
#include "common/textscan.h"
#include "store/values/datetimevalues.h"
#include "store/values/storedintegers.h"
#include "store/values/typecodes.h"

namespace {

// How one dialect writes the literals that differ between engines.
struct LiteralRules {
  SqlDialect dialect;
  const char* name;
  bool backslashEscapes;    // the engine reads a backslash inside a quoted text as an escape
  const char* trueText;     // BOOLEAN literals: the engine's boolean type, or the integer column
  const char* falseText;    // that holds booleans where it has none
  const char* blobOpen;     // hexadecimal blob literal: open, digits, close
  const char* blobClose;
  bool holdsUnsigned64;     // the engine has a column type for the whole unsigned 64-bit range
};

// Indexed by SqlDialect. PostgreSQL refuses an integer for a boolean; Firebird 3 keeps booleans
// in SMALLINT, MariaDB in tinyint and SQLite in an integer-affinity column, where 't' would be
// stored as a text.
constexpr LiteralRules kLiteralRules[] = {
    {SQL_DIALECT_MYSQL, "MYSQL", true, "1", "0", "X'", "'", true},
    {SQL_DIALECT_PGSQL, "PGSQL", false, "'t'", "'f'", "decode('", "','hex')", true},
    {SQL_DIALECT_FIREBIRD, "FIREBIRD", false, "1", "0", "X'", "'", false},
    {SQL_DIALECT_SQLITE, "SQLITE", false, "1", "0", "X'", "'", false},
};

const LiteralRules& RulesOf(SqlDialect dialect) {
  return kLiteralRules[dialect <= SQL_DIALECT_SQLITE ? dialect : SQL_DIALECT_MYSQL];
}

// An integer of a type code given as its sign and magnitude; false when the engine of the dialect
// cannot hold it.
bool AppendIntegerValue(std::string* out, bool negative, uint64_t magnitude, uint8_t typeCode,
                        SqlDialect dialect) {
  if (typeCode == VEL_SQL_UNSIGNED_LONG_INT && !RulesOf(dialect).holdsUnsigned64 &&
      magnitude > static_cast<uint64_t>(INT64_MAX)) {
    return false;
  }
  char text[32];
  snprintf(text, sizeof(text), "%s%" PRIu64, negative && magnitude != 0 ? "-" : "", magnitude);
  out->append(text);
  return true;
}

bool AppendInteger(std::string* out, const void* value, int32_t length, uint8_t typeCode,
                   SqlDialect dialect) {
  const int width = IntegerTypeWidth(typeCode);
  if (length < width) return false;
  const uint64_t raw = LoadStoredUnsigned(value, width);
  if (!IsSignedIntegerType(typeCode)) return AppendIntegerValue(out, false, raw, typeCode, dialect);
  const int64_t signedValue = SignExtendStored(raw, width);
  const uint64_t magnitude = signedValue < 0 ? uint64_t{0} - static_cast<uint64_t>(signedValue)
                                             : static_cast<uint64_t>(signedValue);
  return AppendIntegerValue(out, signedValue < 0, magnitude, typeCode, dialect);
}

// Enough digits that the database reads back the very same number: 9 for a single, 17 for a
// double.
bool AppendFloatingNumber(std::string* out, double number, bool single) {
  if (!std::isfinite(number)) return false;
  char text[40];
  snprintf(text, sizeof(text), "%.*g", single ? 9 : 17, number);
  out->append(text);
  return true;
}

bool AppendFloatingPoint(std::string* out, const void* value, int32_t length, uint8_t typeCode) {
  if (typeCode == VEL_SQL_DOUBLE) {
    if (length < 8) return false;
    double number = 0;
    memcpy(&number, value, sizeof(number));
    return AppendFloatingNumber(out, number, false);
  }
  if (length < 4) return false;
  float single = 0;
  memcpy(&single, value, sizeof(single));
  return AppendFloatingNumber(out, single, true);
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

bool AppendBoolean(std::string* out, unsigned char byte, SqlDialect dialect) {
  if (byte > 1) return false;
  out->append(byte == 1 ? RulesOf(dialect).trueText : RulesOf(dialect).falseText);
  return true;
}

// The part of a date or time value that its column type writes, quoted. A TIME column gets its
// time alone, a DATE column its date alone, a DATETIME both (a missing time part is midnight).
bool AppendDateTimeRecord(std::string* out, const VelDateTime& record, uint8_t typeCode) {
  char text[48];
  if (typeCode == VEL_SQL_TIME) {
    if (record.hasTime != 1) return false;
    snprintf(text, sizeof(text), "'%02d:%02d:%02d'", record.time.hour, record.time.minute,
             record.time.second);
  } else {
    if (record.hasDate != 1) return false;
    if (typeCode == VEL_SQL_DATE) {
      snprintf(text, sizeof(text), "'%04d-%02d-%02d'", record.date.year, record.date.month,
               record.date.day);
    } else {
      const VelTime time = record.hasTime == 1 ? record.time : VelTime{0, 0, 0};
      snprintf(text, sizeof(text), "'%04d-%02d-%02d %02d:%02d:%02d'", record.date.year,
               record.date.month, record.date.day, time.hour, time.minute, time.second);
    }
  }
  out->append(text);
  return true;
}

bool AppendDateTime(std::string* out, const void* value, int32_t length, uint8_t typeCode) {
  if (length < VEL_DATETIME_WIDTH) return false;
  VelDateTime record;
  memcpy(&record, value, sizeof(record));
  return AppendDateTimeRecord(out, record, typeCode);
}

void AppendHexBlob(std::string* out, const void* value, int32_t length, SqlDialect dialect) {
  static const char kHexDigits[] = "0123456789ABCDEF";
  const LiteralRules& rules = RulesOf(dialect);
  out->reserve(out->size() + 2 * static_cast<size_t>(length) + 16);
  out->append(rules.blobOpen);
  const unsigned char* bytes = static_cast<const unsigned char*>(value);
  for (int32_t i = 0; i < length; ++i) {
    out->push_back(kHexDigits[bytes[i] >> 4]);
    out->push_back(kHexDigits[bytes[i] & 0x0F]);
  }
  out->append(rules.blobClose);
}

// ---- Values given as text

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && IsBlankChar(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlankChar(text.back())) text.remove_suffix(1);
  return text;
}

// The text inside single quotes, with doubled quotes made single; a text without quotes as it is.
// False for a quoted text that is not closed or holds a lone quote.
bool Unquote(std::string_view text, std::string* plain) {
  plain->clear();
  if (text.size() < 2 || text.front() != '\'' || text.back() != '\'') {
    plain->assign(text);
    return true;
  }
  for (size_t at = 1; at + 1 < text.size(); ++at) {
    if (text[at] == '\'') {
      if (at + 2 >= text.size() || text[at + 1] != '\'') return false;
      ++at;
    }
    plain->push_back(text[at]);
  }
  return true;
}

bool AppendIntegerFromText(std::string* out, const std::string& text, uint8_t typeCode,
                           SqlDialect dialect) {
  DecimalReading reading;
  if (!ReadDecimal(text.c_str(), DecimalOverflow::kRefuse, UINT64_MAX, &reading) ||
      *reading.end != '\0') {
    return false;
  }
  const int width = IntegerTypeWidth(typeCode);
  const uint64_t span = width == 8 ? UINT64_MAX : (uint64_t{1} << (8 * width)) - 1;
  if (IsSignedIntegerType(typeCode)) {
    const uint64_t positiveLimit = span / 2;
    if (reading.magnitude > (reading.negative ? positiveLimit + 1 : positiveLimit)) return false;
  } else if ((reading.negative && reading.magnitude != 0) || reading.magnitude > span) {
    return false;
  }
  return AppendIntegerValue(out, reading.negative, reading.magnitude, typeCode, dialect);
}

bool AppendFloatingFromText(std::string* out, const std::string& text, uint8_t typeCode) {
  const char* first = text.c_str();
  const char* last = first + text.size();
  if (first != last && *first == '+') ++first;
  double number = 0;
  const std::from_chars_result read = std::from_chars(first, last, number);
  if (read.ec != std::errc() || read.ptr != last) return false;
  if (typeCode == VEL_SQL_DOUBLE) return AppendFloatingNumber(out, number, false);
  return AppendFloatingNumber(out, static_cast<float>(number), true);
}

bool ReadBooleanText(std::string_view text, unsigned char* byte) {
  static const char* const kTrue[] = {"1", "t", "true"};
  static const char* const kFalse[] = {"0", "f", "false"};
  const std::string word(text);
  for (const char* known : kTrue) {
    if (StringCompareNoCase(word.c_str(), known) == 0) return *byte = 1, true;
  }
  for (const char* known : kFalse) {
    if (StringCompareNoCase(word.c_str(), known) == 0) return *byte = 0, true;
  }
  return false;
}

}  // namespace

bool GetSqlDialectByName(const char* name, SqlDialect* dialect) {
  if (name == nullptr || dialect == nullptr) return false;
  for (const LiteralRules& known : kLiteralRules) {
    if (StringCompareNoCase(known.name, name) == 0) {
      *dialect = known.dialect;
      return true;
    }
  }
  return false;
}

bool AppendSqlTextLiteral(std::string* out, std::string_view text, SqlDialect dialect) {
  if (out == nullptr || text.find('\0') != std::string_view::npos) return false;
  const bool doubleBackslash = RulesOf(dialect).backslashEscapes;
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
      return AppendInteger(out, value, length, typeCode, dialect);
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
      return AppendDateTime(out, value, length, typeCode);
    case VEL_SQL_BOOLEAN:
      return length >= 1 && AppendBoolean(out, *static_cast<const unsigned char*>(value), dialect);
    case VEL_SQL_NOT_SUPPORTED_TYPE:
    case VEL_SQL_BLOB:
      AppendHexBlob(out, value, length, dialect);
      return true;
    default:
      return false;
  }
}

bool AppendSqlLiteralFromText(std::string* out, std::string_view text, uint8_t typeCode,
                              SqlDialect dialect) {
  if (out == nullptr) return false;
  std::string plain;
  if (!Unquote(TrimBlanks(text), &plain)) return false;
  if (IsIntegerType(typeCode)) return AppendIntegerFromText(out, plain, typeCode, dialect);
  switch (typeCode) {
    case VEL_SQL_FLOAT:
    case VEL_SQL_DOUBLE:
    case VEL_SQL_REAL:
      return AppendFloatingFromText(out, plain, typeCode);
    case VEL_SQL_DECIMAL:
    case VEL_SQL_NUMERIC:
      if (!IsPlainDecimal(plain)) return false;
      out->append(plain);
      return true;
    case VEL_SQL_CHAR:
    case VEL_SQL_VARCHAR:
    case VEL_SQL_CLOB:
    case VEL_SQL_TEXT:
      return AppendSqlTextLiteral(out, plain, dialect);
    case VEL_SQL_DATE:
    case VEL_SQL_TIME:
    case VEL_SQL_DATETIME: {
      VelDateTime record{};
      if (!ReadVelDateTimeOfType(plain.c_str(), typeCode, &record)) return false;
      return AppendDateTimeRecord(out, record, typeCode);
    }
    case VEL_SQL_BOOLEAN: {
      unsigned char byte = 0;
      return ReadBooleanText(plain, &byte) && AppendBoolean(out, byte, dialect);
    }
    default:
      return false;
  }
}
