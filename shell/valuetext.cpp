// Column values between texts and stored forms; see valuetext.h.
#include "shell/valuetext.h"

#include <strings.h>

#include <cerrno>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "shell/codepage.h"
#include "store/values/storedintegers.h"
#include "store/values/typecodes.h"
#include "store/values/valueconversion.h"

namespace {

// True only when there is at least one character from `from` on and every one is an ASCII digit,
// so an empty text, or a lone "-" checked from index 1, is refused.
bool IsDigits(const std::string& text, size_t from) {
  if (from >= text.size()) return false;
  for (size_t i = from; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
  }
  return true;
}

// An optional minus sign, digits, and with fraction also an optional point and digits.
bool IsPlainDecimal(const std::string& text, bool fraction) {
  // `digits` is where the digits start: 1 after a leading minus. For "-12.5", point is 3, "-12"
  // has digits from 1 and "5" after the point, so it passes. "-.5" fails because point is not past
  // the sign, and "12." fails because no digit follows the point.
  const size_t digits = !text.empty() && text[0] == '-' ? 1 : 0;
  const size_t point = text.find('.');
  if (!fraction || point == std::string::npos) return IsDigits(text, digits);
  return point > digits && IsDigits(text.substr(0, point), digits) && IsDigits(text, point + 1);
}

// Expects text already accepted by IsPlainDecimal, so text[0] exists. errno is cleared because
// strtoull and strtoll report overflow only through ERANGE. For width 1 unsigned, values up to 255
// pass; for width 2 signed, the limit is 32768, giving -32768..32767.
bool IntegerInRange(const std::string& text, uint8_t typeCode) {
  const int width = IntegerTypeWidth(typeCode);
  errno = 0;
  if (IsUnsignedIntegerType(typeCode)) {
    // strtoull would accept "-1" and wrap it to the largest value, so any minus is refused before
    // the call.
    if (text[0] == '-') return false;
    const unsigned long long value = strtoull(text.c_str(), nullptr, 10);
    if (errno != 0) return false;
    return width >= 8 || value < (1ULL << (8 * width));
  }
  const long long value = strtoll(text.c_str(), nullptr, 10);
  if (errno != 0) return false;
  if (width >= 8) return true;
  const long long limit = 1LL << (8 * width - 1);
  return value >= -limit && value < limit;
}

bool HexDigit(char c, int* value) {
  if (c >= '0' && c <= '9') *value = c - '0';
  else if (c >= 'a' && c <= 'f') *value = c - 'a' + 10;
  else if (c >= 'A' && c <= 'F') *value = c - 'A' + 10;
  else return false;
  return true;
}

// "0x" and pairs of hex digits as bytes; false for anything else.
bool ReadHexBytes(const std::string& text, std::string* bytes) {
  // The total length must be even so that the digits after "0x" come in pairs. "0x0aFF" gives the
  // bytes 0x0a and 0xff, and "0x" alone gives no bytes.
  if (text.size() < 2 || text[0] != '0' || (text[1] != 'x' && text[1] != 'X') ||
      text.size() % 2 != 0) {
    return false;
  }
  for (size_t i = 2; i < text.size(); i += 2) {
    int high = 0, low = 0;
    if (!HexDigit(text[i], &high) || !HexDigit(text[i + 1], &low)) return false;
    bytes->push_back(static_cast<char>(high * 16 + low));
  }
  return true;
}

void* CopyBytes(const std::string& bytes, int32_t* length) {
  // The extra zeroed byte ends the block after the data and keeps it non-null for an empty value;
  // *length counts only the data bytes.
  char* block = static_cast<char*>(calloc(bytes.size() + 1, 1));
  if (block == nullptr) return nullptr;
  memcpy(block, bytes.data(), bytes.size());
  *length = static_cast<int32_t>(bytes.size());
  return block;
}

// Why text does not suit the type, or "" when it does.
std::string Unsuitable(const std::string& text, uint8_t typeCode, int32_t maxSize) {
  // Integer types are judged here before the switch. Types that fall to the default pass unchecked
  // and are left to the store's conversion.
  if (IsIntegerType(typeCode)) {
    if (!IsPlainDecimal(text, false)) return "is not a whole number";
    if (!IntegerInRange(text, typeCode)) return "is out of range";
    return "";
  }
  switch (typeCode) {
    case VEL_SQL_FLOAT:
    case VEL_SQL_DOUBLE:
    case VEL_SQL_REAL:
    case VEL_SQL_DECIMAL:
    case VEL_SQL_NUMERIC:
      return IsPlainDecimal(text, true) ? "" : "is not a decimal number such as -12.5";
    case VEL_SQL_CHAR:
    case VEL_SQL_VARCHAR:
      // The text is already Windows-1252, one byte per character, so the byte count is the
      // character count. A maxSize of 0 or less sets no limit.
      if (maxSize > 0 && text.size() > static_cast<size_t>(maxSize)) {
        return "is longer than the column's " + std::to_string(maxSize) + " characters";
      }
      return "";
    case VEL_SQL_BOOLEAN:
      // Compared without case, so "true" and "False" pass but "1" does not.
      return strcasecmp(text.c_str(), "TRUE") == 0 || strcasecmp(text.c_str(), "FALSE") == 0
                 ? ""
                 : "is neither TRUE nor FALSE";
    default:
      return "";
  }
}

// Tries precisions from minDigits upward and stops at the first text that reads back to the same
// value, compared as float when single. For 0.1f, "%.6g" gives "0.1", which reads back equal. When
// nothing matches, as for NaN, which never compares equal, the maxDigits text is kept.
std::string ShortestFloat(double number, int minDigits, int maxDigits, bool single) {
  char buffer[64];
  for (int digits = minDigits; digits <= maxDigits; ++digits) {
    snprintf(buffer, sizeof buffer, "%.*g", digits, number);
    const double back = strtod(buffer, nullptr);
    if (single ? static_cast<float>(back) == static_cast<float>(number) : back == number) break;
  }
  return buffer;
}

// Lowercase, high half of each byte first; a length of 0 or less gives just "0x".
std::string HexText(const void* value, int32_t length) {
  static const char kDigits[] = "0123456789abcdef";
  std::string text = "0x";
  const unsigned char* bytes = static_cast<const unsigned char*>(value);
  for (int32_t i = 0; i < length; ++i) {
    text.push_back(kDigits[bytes[i] >> 4]);
    text.push_back(kDigits[bytes[i] & 15]);
  }
  return text;
}

// Integers are read at their type's width, as unsigned for unsigned types and booleans. memcpy
// takes the floating value without assuming the block is aligned. Any type that is neither integer
// nor double is read as a 4-byte float.
std::string NumberText(const void* value, uint8_t typeCode) {
  char buffer[32];
  if (IsUnsignedIntegerType(typeCode) || typeCode == VEL_SQL_BOOLEAN) {
    snprintf(buffer, sizeof buffer, "%" PRIu64,
             LoadStoredUnsigned(value, IntegerTypeWidth(typeCode)));
    return buffer;
  }
  if (IsIntegerType(typeCode)) {
    snprintf(buffer, sizeof buffer, "%" PRId64,
             LoadStoredSigned(value, IntegerTypeWidth(typeCode)));
    return buffer;
  }
  if (typeCode == VEL_SQL_DOUBLE) {
    double number;
    memcpy(&number, value, sizeof number);
    return ShortestFloat(number, 15, 17, false);
  }
  float single;
  memcpy(&single, value, sizeof single);
  return ShortestFloat(single, 6, 9, true);
}

}  // namespace

// Converting to Windows-1252 first means every check and size sees the bytes the store receives. A
// zero byte is refused because the store's conversion is given a C string and would stop there.
// Messages quote the user's UTF-8 text.
bool TextToStoredValue(const std::string& utf8, uint8_t typeCode, int32_t maxSize,
                       void** value, int32_t* length, std::string* error) {
  std::string bytes, why;
  if (!Utf8ToWindows1252(utf8, &bytes, &why)) {
    *error = "value \"" + utf8 + "\": " + why;
    return false;
  }
  if (bytes.find('\0') != std::string::npos) {
    *error = "value \"" + utf8 + "\" holds a zero character";
    return false;
  }
  const std::string unsuitable = Unsuitable(bytes, typeCode, maxSize);
  if (!unsuitable.empty()) {
    *error = "value \"" + utf8 + "\" " + unsuitable + " (" + TypeName(typeCode) + ")";
    return false;
  }
  // Binary values are decoded here rather than by the store's conversion.
  if (typeCode == VEL_SQL_BLOB) {
    std::string binary;
    if (!ReadHexBytes(bytes, &binary)) {
      *error = "value \"" + utf8 + "\" is not 0x followed by pairs of hex digits (VEL_SQL_BLOB)";
      return false;
    }
    *value = CopyBytes(binary, length);
  } else {
    *length = static_cast<int32_t>(bytes.size());
    *value = ConvertToColumnValueFromString(bytes.c_str(), length, typeCode);
  }
  // A null block from either path is reported as a value that does not convert, for example a date
  // text the store cannot read.
  if (*value == nullptr) {
    *error = "value \"" + utf8 + "\" does not convert to " + TypeName(typeCode);
    return false;
  }
  return true;
}

// A null value gives a cell with its type's kind and empty text. A fixed-width value shorter than
// its type is shown as hex bytes with kind text, so that JSON does not print it as a number.
GridCell StoredValueToCell(const void* value, int32_t length, uint8_t typeCode) {
  GridCell cell;
  cell.kind = CellKindOfType(typeCode);
  if (value == nullptr) return cell;
  const int32_t width = StoredValueWidth(typeCode);
  if (width > 0 && length < width) {
    cell.text = HexText(value, length);   // too short for its type: shown as its bytes
    cell.kind = CellKind::kText;
    return cell;
  }
  if (typeCode == VEL_SQL_BOOLEAN) {
    // Any non-zero first byte reads as true.
    cell.text = *static_cast<const unsigned char*>(value) != 0 ? "true" : "false";
  } else if (IsIntegerType(typeCode) || (typeCode >= VEL_SQL_FLOAT && typeCode <= VEL_SQL_REAL)) {
    cell.text = NumberText(value, typeCode);
  } else if (typeCode == VEL_SQL_BLOB) {
    cell.text = HexText(value, length);
  } else if (typeCode >= VEL_SQL_DATE && typeCode <= VEL_SQL_DATETIME) {
    // The store's text is freed here; a null result shows as empty text.
    char* text = ConvertToStringFromColumnValue(value, typeCode);
    cell.text = text != nullptr ? text : "";
    free(text);
  } else {
    // Remaining types are taken as exactly `length` Windows-1252 bytes; a negative length gives an
    // empty text.
    cell.text = Windows1252ToUtf8(std::string(static_cast<const char*>(value),
                                              static_cast<size_t>(length > 0 ? length : 0)));
  }
  return cell;
}

CellKind CellKindOfType(uint8_t typeCode) {
  if (typeCode == VEL_SQL_BOOLEAN) return CellKind::kBoolean;
  if (IsIntegerType(typeCode) || (typeCode >= VEL_SQL_FLOAT && typeCode <= VEL_SQL_NUMERIC)) {
    return CellKind::kNumber;
  }
  return CellKind::kText;
}

std::string TypeName(uint8_t typeCode) {
  const char* name = GetColumnTypeName(typeCode);
  // For a code the dictionary does not name, the result is "type 42" for code 42.
  return name != nullptr ? name : "type " + std::to_string(typeCode);
}
