// Column values between their text form and their stored form, and the strict decimal readers.
//
// Owns nothing: every stored value and text it makes is handed to the caller. Integers are
// stored little-endian byte by byte, so the stored form does not depend on the host; texts are
// copied whole, never cut to a work buffer.
#include "store/values/valueconversion.h"

#include <algorithm>
#include <cfloat>
#include <charconv>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "agent/logging/logwriter.h"
#include "common/textscan.h"
#include "store/values/datetimevalues.h"
#include "store/values/storedintegers.h"
#include "store/values/typecodes.h"

namespace {

// A zero-filled block of width + 1 bytes holding the given bytes.
void* NewStoredValue(const void* bytes, size_t width) {
  void* block = calloc(width + 1, 1);
  if (block == nullptr) {
    LogError("Unable to allocate memory\n");
    return nullptr;
  }
  if (width > 0) memcpy(block, bytes, width);
  return block;
}

char* NewHeapText(const char* text, size_t length) {
  return static_cast<char*>(NewStoredValue(text, length));
}

// Narrowing that keeps IEEE semantics for values beyond the single range (infinity) instead of
// the undefined behaviour of a plain conversion.
// Doubles from FLT_MAX up to half a unit above it round to FLT_MAX; from there on to infinity.
float NarrowToFloat(double value) {
  if (std::isnan(value)) return std::nanf("");
  const double overflowBound = static_cast<double>(FLT_MAX) + std::ldexp(1.0, 103);
  if (value > FLT_MAX) return value >= overflowBound ? INFINITY : FLT_MAX;
  if (value < -FLT_MAX) return value <= -overflowBound ? -INFINITY : -FLT_MAX;
  return static_cast<float>(value);
}

// The strict integer reading shared by the 32-bit and 64-bit readers, in 64-bit unsigned
// arithmetic (wrapping) before the caller narrows it. An empty text or a lone sign reads as 0.
uint64_t ReadStrictInteger(const char* text) {
  if (text == nullptr) return 0;
  DecimalReading reading;
  ReadDecimal(text, DecimalOverflow::kWrap, UINT64_MAX, &reading);
  if (*reading.end != '\0') return 0;
  return WrappedValue(reading);
}

// The 32-bit reader wraps in 32 bits as it goes; the low 32 bits of the 64-bit wrap are the same.
uint32_t ReadStrictInteger32(const char* text) {
  return static_cast<uint32_t>(ReadStrictInteger(text));
}

// Numbers in the forms the SQL generators and printers write.
std::string FormatStoredNumber(const void* value, uint8_t typeCode) {
  char buffer[1024];
  switch (typeCode) {
    case VEL_SQL_TINYINT:
    case VEL_SQL_SMALLINT:
    case VEL_SQL_INT: {
      int width = IntegerTypeWidth(typeCode);
      snprintf(buffer, sizeof buffer, "%d",
               static_cast<int>(LoadStoredSigned(value, width)));
      break;
    }
    case VEL_SQL_UNSIGNED_TINYINT:
    case VEL_SQL_UNSIGNED_SMALLINT:
    case VEL_SQL_UNSIGNED_INT:
      snprintf(buffer, sizeof buffer, "%u",
               static_cast<unsigned>(LoadStoredUnsigned(value, IntegerTypeWidth(typeCode))));
      break;
    case VEL_SQL_BIGINT:
      snprintf(buffer, sizeof buffer, "%" PRId64, LoadStoredSigned(value, 8));
      break;
    case VEL_SQL_UNSIGNED_LONG_INT:
      snprintf(buffer, sizeof buffer, "%" PRIu64, LoadStoredUnsigned(value, 8));
      break;
    case VEL_SQL_FLOAT:
    case VEL_SQL_REAL: {
      float single;
      memcpy(&single, value, sizeof single);
      snprintf(buffer, sizeof buffer, "%f", static_cast<double>(single));
      break;
    }
    case VEL_SQL_DOUBLE: {
      double number;
      memcpy(&number, value, sizeof number);
      snprintf(buffer, sizeof buffer, "%f", number);
      break;
    }
    case VEL_SQL_BOOLEAN:
      snprintf(buffer, sizeof buffer, "%s",
               *static_cast<const unsigned char*>(value) == 1 ? "'t'" : "'f'");
      break;
    default:
      buffer[0] = '\0';
      break;
  }
  return buffer;
}

bool IsNumberOrBooleanCode(uint8_t typeCode) {
  return (typeCode >= VEL_SQL_TINYINT && typeCode <= VEL_SQL_REAL) || typeCode == VEL_SQL_BOOLEAN;
}

bool IsTextCopyCode(uint8_t typeCode) {
  return (typeCode >= VEL_SQL_DECIMAL && typeCode <= VEL_SQL_VARCHAR) ||
         (typeCode >= VEL_SQL_BLOB && typeCode <= VEL_SQL_TEXT);
}

bool IsDateCode(uint8_t typeCode) {
  return typeCode == VEL_SQL_DATE || typeCode == VEL_SQL_TIME || typeCode == VEL_SQL_DATETIME;
}

void* StoreIntegerText(const char* text, uint8_t typeCode, int32_t* length) {
  int width = IntegerTypeWidth(typeCode);
  uint64_t value = width == 8 ? static_cast<uint64_t>(ConvertToInt64FromString(text))
                              : static_cast<uint32_t>(ConvertToIntFromString(text));
  unsigned char bytes[8];
  StoreInteger(value, width, bytes);
  void* stored = NewStoredValue(bytes, static_cast<size_t>(width));
  if (stored != nullptr && length != nullptr) *length = width;
  return stored;
}

void* StoreFloatingText(const char* text, uint8_t typeCode, int32_t* length) {
  double number = ConvertToDoubleFromString(text);
  void* stored;
  if (typeCode == VEL_SQL_DOUBLE) {
    stored = NewStoredValue(&number, sizeof number);
  } else {
    float single = NarrowToFloat(number);
    stored = NewStoredValue(&single, sizeof single);
  }
  if (stored != nullptr && length != nullptr) {
    *length = typeCode == VEL_SQL_DOUBLE ? 8 : 4;
  }
  return stored;
}

// A DATE holds only its date part and a TIME only its time part, as the values the database hands
// back do (ReadVelDateTimeOfType): otherwise a default, a criteria literal or a key typed as text
// would never equal the same value read from the database byte for byte.
void KeepPartsOfType(VelDateTime* record, uint8_t typeCode) {
  if (typeCode == VEL_SQL_DATE) {
    record->time = VelTime{0, 0, 0};
    record->hasTime = 0;
  } else if (typeCode == VEL_SQL_TIME) {
    record->date = VelDate{};
    record->hasDate = 0;
  }
}

void* StoreDateText(const char* text, uint8_t typeCode, int32_t* length) {
  VelDateTime* record = ConvertStringToVelDateTime(text);
  if (record == nullptr) return nullptr;
  KeepPartsOfType(record, typeCode);
  void* stored = NewStoredValue(record, sizeof(VelDateTime));
  free(record);
  if (stored != nullptr && length != nullptr) *length = VEL_DATETIME_WIDTH;
  return stored;
}

void* StoreBooleanText(const char* text, int32_t* length) {
  unsigned char flag;
  if (EqualsIgnoringCase(text, "TRUE")) {
    flag = 1;
  } else if (EqualsIgnoringCase(text, "FALSE")) {
    flag = 0;
  } else {
    return nullptr;
  }
  void* stored = NewStoredValue(&flag, 1);
  if (stored != nullptr && length != nullptr) *length = 1;
  return stored;
}

void* StoreCopiedBytes(const char* text, int32_t* length) {
  size_t count = length != nullptr ? static_cast<size_t>(*length) : strlen(text);
  if (length != nullptr && *length < 0) {
    LogError("Cannot store a value of negative length %d.\n", *length);
    return nullptr;
  }
  return NewStoredValue(text, count);
}

void* StoreText(const char* text, int32_t* length) {
  size_t count = strlen(text);
  if (count > INT32_MAX - 1) {
    LogError("Cannot store a text of %zu characters.\n", count);
    return nullptr;
  }
  void* stored = NewStoredValue(text, count);
  if (stored != nullptr && length != nullptr) *length = static_cast<int32_t>(count);
  return stored;
}

}  // namespace

int32_t StoredValueWidth(uint8_t typeCode) {
  if (typeCode >= VEL_SQL_TINYINT && typeCode <= VEL_SQL_UNSIGNED_LONG_INT) {
    return IntegerTypeWidth(typeCode);
  }
  switch (typeCode) {
    case VEL_SQL_FLOAT:
    case VEL_SQL_REAL: return 4;
    case VEL_SQL_DOUBLE: return 8;
    case VEL_SQL_DATE:
    case VEL_SQL_TIME:
    case VEL_SQL_DATETIME: return VEL_DATETIME_WIDTH;
    case VEL_SQL_BOOLEAN: return 1;
    default: return -1;
  }
}

void* ConvertToColumnValueFromString(const char* text, int32_t* length, uint8_t typeCode) {
  if (text == nullptr) return nullptr;
  switch (typeCode) {
    case VEL_SQL_NOT_SUPPORTED_TYPE:
    case VEL_SQL_DECIMAL:
    case VEL_SQL_NUMERIC:
    case VEL_SQL_BLOB:
    case VEL_SQL_CLOB:
      return StoreCopiedBytes(text, length);
    case VEL_SQL_TINYINT:
    case VEL_SQL_UNSIGNED_TINYINT:
    case VEL_SQL_SMALLINT:
    case VEL_SQL_UNSIGNED_SMALLINT:
    case VEL_SQL_INT:
    case VEL_SQL_UNSIGNED_INT:
    case VEL_SQL_BIGINT:
    case VEL_SQL_UNSIGNED_LONG_INT:
      return StoreIntegerText(text, typeCode, length);
    case VEL_SQL_FLOAT:
    case VEL_SQL_DOUBLE:
    case VEL_SQL_REAL:
      return StoreFloatingText(text, typeCode, length);
    case VEL_SQL_CHAR:
    case VEL_SQL_VARCHAR:
    case VEL_SQL_TEXT:
      return StoreText(text, length);
    case VEL_SQL_DATE:
    case VEL_SQL_TIME:
    case VEL_SQL_DATETIME:
      return StoreDateText(text, typeCode, length);
    case VEL_SQL_BOOLEAN:
      return StoreBooleanText(text, length);
    default:
      return nullptr;
  }
}

char* ConvertToStringFromColumnValue(const void* value, uint8_t typeCode) {
  if (value == nullptr) return NewHeapText("NULL", 4);
  if (IsNumberOrBooleanCode(typeCode)) {
    std::string text = FormatStoredNumber(value, typeCode);
    return NewHeapText(text.data(), text.size());
  }
  if (IsTextCopyCode(typeCode)) {
    const char* stored = static_cast<const char*>(value);
    return NewHeapText(stored, strlen(stored));
  }
  if (IsDateCode(typeCode)) {
    VelDateTime record;
    memcpy(&record, value, sizeof record);
    return VelDateTimeToString(&record);
  }
  return nullptr;
}

char* ConvertToPoolStringFromColumnValue(const void* value, uint8_t typeCode, MemPool* pool) {
  if (value == nullptr || pool == nullptr) return nullptr;
  char* text = nullptr;
  if (IsNumberOrBooleanCode(typeCode)) {
    std::string formatted = FormatStoredNumber(value, typeCode);
    AllocateAndSetPoolNString(&text, formatted.data(), static_cast<int>(formatted.size()), pool);
  } else if (typeCode >= VEL_SQL_DECIMAL && typeCode <= VEL_SQL_VARCHAR) {
    AllocateAndSetPoolString(&text, static_cast<const char*>(value), pool);
  } else {
    return nullptr;
  }
  if (text == nullptr) LogError("Unable to allocate memory\n");
  return text;
}

int32_t ConvertToIntFromString(const char* text) {
  return static_cast<int32_t>(ReadStrictInteger32(text));
}

int64_t ConvertToInt64FromString(const char* text) {
  return static_cast<int64_t>(ReadStrictInteger(text));
}

double ConvertToDoubleFromString(const char* text) {
  if (text == nullptr) return 0;
  const char* p = text;
  const bool negative = ReadSign(&p);
  const char* digits = p;
  p = SkipDigits(digits);
  const bool nonZeroIntegerDigit = std::any_of(digits, p, [](char c) { return c != '0'; });
  bool hasDigits = p != digits;
  if (*p == '.') {
    const char* fraction = p + 1;
    p = SkipDigits(fraction);
    hasDigits |= p != fraction;
  }
  if (*p != '\0' || !hasDigits) return 0;

  // Correctly rounded, so that every digit counts as much as its place says.
  double value = 0;
  std::from_chars_result result = std::from_chars(digits, p, value, std::chars_format::fixed);
  if (result.ec == std::errc::result_out_of_range) {
    value = nonZeroIntegerDigit ? HUGE_VAL : 0.0;
  } else if (result.ec != std::errc() || result.ptr != p) {
    value = 0;
  }
  return negative ? -value : value;
}
