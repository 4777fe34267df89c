// Value conversions: hexadecimal digits, integers, OIDs, IPv4 addresses as OIDs, 64-bit counters.
#include "common/conversions.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "agent/logging/logwriter.h"

namespace {

// A new zero-filled heap copy of text for the caller, or null after logging the failure.
char* NewText(const std::string& text) {
  // The extra zeroed byte is the terminator, so the copy below need not write one; the block comes
  // from calloc, so the caller releases it with free.
  char* block = static_cast<char*>(std::calloc(text.size() + 1, 1));
  if (block == nullptr) {
    LogError("Unable to allocate buffer !!! \n");
    return nullptr;
  }
  std::memcpy(block, text.data(), text.size());
  return block;
}

// Copies text with its terminator into output when it fits in outputSize bytes; otherwise leaves
// the empty text there. Answers 1 when copied, else 0.
int WriteBounded(char* output, int outputSize, const std::string& text) {
  if (output == nullptr || outputSize <= 0) return 0;
  // A text of n characters needs n + 1 bytes: with outputSize 4, "abc" fits, but "abcd" (size 4,
  // not below 4) is refused and output is left holding the empty text.
  if (text.size() >= static_cast<size_t>(outputSize)) {
    output[0] = '\0';
    return 0;
  }
  // Size + 1 bytes, so the terminator is copied with the characters.
  std::memcpy(output, text.c_str(), text.size() + 1);
  return 1;
}

// The number of characters of text to look at: at most length, and never past its terminator.
size_t BoundedLength(const char* text, int length) {
  if (text == nullptr || length <= 0) return 0;
  // Looks no further than length bytes: "1.2" followed by its terminator, with length 10, answers
  // 3; a text with no terminator within 10 bytes answers 10.
  const void* zero = std::memchr(text, '\0', static_cast<size_t>(length));
  return zero != nullptr ? static_cast<size_t>(static_cast<const char*>(zero) - text)
                         : static_cast<size_t>(length);
}

size_t CountPoints(const char* text, size_t length) {
  size_t points = 0;
  for (size_t i = 0; i < length; ++i) {
    // Only the first length characters are looked at; the caller bounds them first.
    if (text[i] == '.') ++points;
  }
  return points;
}

// 0-15 for a hexadecimal digit, -1 for any other character.
int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A component made only of decimal digits whose value is at most limit.
bool ParseDecimalComponent(const char* begin, const char* end, uint64_t limit, uint64_t* value) {
  // An empty component, as between two adjacent points, is refused.
  if (begin == end) return false;
  uint64_t result = 0;
  for (const char* p = begin; p != end; ++p) {
    if (!IsDigit(*p)) return false;
    result = result * 10 + static_cast<uint64_t>(*p - '0');
    // Checked after each digit, so with limit 255 "256" fails at its third digit; with limit
    // UINT32_MAX the result stays far below the top of uint64_t. Leading zeros pass ("0255" is
    // 255), and value is written only on success.
    if (result > limit) return false;
  }
  *value = result;
  return true;
}

// Splits text[0, length) at every point, empty pieces included.
std::vector<std::string> SplitAtPoints(const char* text, size_t length) {
  std::vector<std::string> pieces;
  size_t start = 0;
  // i runs up to length itself so the piece after the last point is kept: "1..2" gives "1", "",
  // "2"; ".1" gives "" and "1"; an empty text gives one empty piece.
  for (size_t i = 0; i <= length; ++i) {
    if (i == length || text[i] == '.') {
      pieces.emplace_back(text + start, i - start);
      start = i + 1;
    }
  }
  return pieces;
}

std::string OidText(const uint32_t* subIds, int count) {
  std::string text;
  for (int i = 0; i < count; ++i) {
    // Each sub-id is preceded by a point: {1, 3, 6} gives ".1.3.6", and a count of 0 gives the
    // empty text.
    text += '.';
    text += std::to_string(subIds[i]);
  }
  return text;
}

// A printf format that takes exactly one int: flags, width, precision, an optional hh or h, and
// one of d i o u x X c; "%%" may appear anywhere.
bool IsSingleIntegerFormat(const char* format) {
  int conversions = 0;
  for (const char* p = format; *p != '\0'; ++p) {
    if (*p != '%') continue;
    // Steps onto the character after '%'; the loop's own ++p then steps past the second '%' of
    // "%%".
    ++p;
    if (*p == '%') continue;
    while (*p != '\0' && std::strchr("-+ #0", *p) != nullptr) ++p;
    while (IsDigit(*p)) ++p;
    if (*p == '.') {
      ++p;
      while (IsDigit(*p)) ++p;
    }
    if (*p == 'h') {
      ++p;
      if (*p == 'h') ++p;
    }
    // A trailing lone '%', a modifier such as l, or a conversion such as s or f lands here, so
    // "%ld" and "%s" are refused.
    if (*p == '\0' || std::strchr("diouxXc", *p) == nullptr) return false;
    ++conversions;
  }
  // Zero conversions fail too: "%02X " passes, "%d%d" and "plain" fail.
  return conversions == 1;
}

}  // namespace

char GetHexValue(char character) {
  LogTrace("\n\t@@@@@ Inside GetHexValue() @@@@@\t\n");
  int value = HexDigitValue(character);
  // A non-hexadecimal character comes back unchanged: 'b' gives 11, 'g' gives 'g'.
  return value >= 0 ? static_cast<char>(value) : character;
}

int ConvertToDecimalFromHexa(char character) {
  LogTrace("\n\t@@@@@ Inside ConvertToDecimalFromHexa() @@@@@ \n");
  int value = HexDigitValue(character);
  // Any other character gives 0, the same answer as '0'.
  return value >= 0 ? value : 0;
}

int ConvertToHexValue(char* text, int length) {
  LogTrace("\n\t@@@@@ Inside ConvertToHexValue() @@@@@\t\n");
  if (text == nullptr || length < 0 || length > MAX_HEX_DIGITS) return -1;
  // An odd last digit is neither checked nor converted: length 5 yields 2 bytes.
  int byteCount = length / 2;
  // Every digit is checked before any byte is written, so a text refused with -1 is left as it
  // was.
  for (int i = 0; i < byteCount * 2; ++i) {
    if (HexDigitValue(text[i]) < 0) return -1;
  }
  for (int i = 0; i < byteCount; ++i) {
    // Byte i is read from digits 2i and 2i + 1, never before byte i is written, so in place is safe.
    int high = HexDigitValue(text[2 * i]);
    int low = HexDigitValue(text[2 * i + 1]);
    // "4A7f" becomes the bytes 0x4A and 0x7F in text[0] and text[1]; text[2] and text[3] keep
    // their digits.
    text[i] = static_cast<char>((high << 4) | low);
  }
  return byteCount;
}

void ConvertToStringFromHex(uint8_t* output, const uint8_t* bytes, int n) {
  LogTrace("\n\t@@@@@ Inside ConvertToStringFromHex() @@@@@ \n");
  if (output == nullptr || bytes == nullptr || n <= 0) return;
  // Writes 2n nibble values from 0 to 15, not digit characters, and no terminator: byte 0xA7 gives
  // 10 then 7, so output needs 2n bytes.
  for (int i = 0; i < n; ++i) {
    output[2 * i] = static_cast<uint8_t>(bytes[i] >> 4);
    output[2 * i + 1] = static_cast<uint8_t>(bytes[i] & 0x0F);
  }
}

char* ToString(const void* value, int length, int kind) {
  LogTrace("\n\t@@@@@ Inside ToString() @@@@@\n");
  if (value == nullptr) return nullptr;
  if (kind == 0) {
    // The int32_t is copied out with memcpy, so value need not be aligned, but it must hold at
    // least four bytes.
    if (length < static_cast<int>(sizeof(int32_t))) return nullptr;
    int32_t number;
    std::memcpy(&number, value, sizeof number);
    return ConvertToStringFromInteger(&number);
  }
  if (kind == 1) {
    if (length <= 0) return nullptr;
    const uint8_t* bytes = static_cast<const uint8_t*>(value);
    bool nonZero = false;
    // Any non-zero byte makes the value TRUE: {0, 0, 1} is TRUE, {0, 0, 0} is FALSE.
    for (int i = 0; i < length && !nonZero; ++i) nonZero = bytes[i] != 0;
    return NewText(nonZero ? "TRUE" : "FALSE");
  }
  // Kinds other than 0 and 1 have no text.
  return nullptr;
}

char* ConvertToStringFromInteger(const int32_t* value) {
  LogTrace("\n\t@@@@@ Inside ConvertToStringFromInteger() @@@@@\n");
  if (value == nullptr) return nullptr;
  char* text = NewText(std::to_string(*value));
  if (text != nullptr) LogTrace("The string is %s\n", text);
  return text;
}

char* ConvertToStringFromUnsignedInteger(const uint32_t* value, int* length) {
  LogTrace("\n\t@@@@@ Inside ConvertToStringFromUnsignedInteger() @@@@@\n");
  if (value == nullptr) return nullptr;
  LogTrace("The value is %d\n", static_cast<int>(*value));
  char* text = NewText(std::to_string(*value));
  if (text == nullptr) return nullptr;
  LogTrace("The string is %s\n", text);
  // The count excludes the terminator: 4294967295 gives 10.
  if (length != nullptr) *length = static_cast<int>(std::strlen(text));
  return text;
}

char* ConvertToStringFromOID(const uint32_t* subIds, int* length) {
  LogTrace("\n\t@@@@@ Inside ConvertToStringFromOID() @@@@@\n");
  if (length == nullptr || *length < 0) return nullptr;
  // length counts bytes, four per sub-id: 12 gives three sub-ids, and the two spare bytes of 14
  // are ignored.
  int count = *length / 4;
  if (subIds == nullptr && count > 0) return nullptr;
  std::string oid;
  for (int i = 0; i < count; ++i) {
    std::string subId = std::to_string(subIds[i]);
    LogTrace("The SubId IS %ld\n", static_cast<long>(subIds[i]));
    LogTrace("The String rep as SubId is %s\n", subId.c_str());
    oid += '.';
    oid += subId;
  }
  if (oid.size() > static_cast<size_t>(INT_MAX)) return nullptr;
  LogTrace("The String rep as OID is %s\n", oid.c_str());
  char* text = NewText(oid);
  // On success length is replaced by the text's length: {1, 3, 6} with 12 gives ".1.3.6" and 6. On
  // failure it keeps its byte count.
  if (text != nullptr) *length = static_cast<int>(oid.size());
  return text;
}

int ConvertToStringFromOid(const uint32_t* subIds, int count, char* output, int outputSize) {
  LogTrace("\n\t@@@@@ Inside ConvertToStringFromOid() @@@@@ \n");
  // Bad arguments still leave an empty text in output when it has room, and answer 0.
  if (count < 0 || (subIds == nullptr && count > 0)) {
    WriteBounded(output, outputSize, "");
    return 0;
  }
  return WriteBounded(output, outputSize, OidText(subIds, count));
}

int ConvertToOidOrIpFromString(uint32_t** out, const char* text, bool isIp) {
  LogTrace("\n\t@@@@@ Inside ConvertToOidOrIpFromString() @@@@@ \n");
  if (out == nullptr) return -1;
  *out = nullptr;
  size_t length = text != nullptr ? std::strlen(text) : 0;
  int countedLength = length > static_cast<size_t>(INT_MAX) ? INT_MAX : static_cast<int>(length);
  size_t points = GetOidLength(text, countedLength);
  // A null text counts zero points and is refused here with the format error.
  if (points == 0) {
    LogError(isIp ? "Incorrect format of IpAddress\n" : "Incorrect format of OID\n");
    return -1;
  }
  // An OID text's first character is its leading point and is not read; an address is read whole.
  size_t expected = isIp ? points + 1 : points;
  const char* rest = isIp ? text : text + 1;
  size_t restLength = isIp ? length : length - 1;
  // Every component is checked and counted before anything is handed back, so a text with more
  // components than expected is never written past the expected count.
  std::vector<uint32_t> values;
  for (const std::string& component : SplitAtPoints(rest, restLength)) {
    uint64_t value = 0;
    // A non-digit, an empty piece or a value above UINT32_MAX answers -1; an OID text "1.3" fails
    // here, its skipped first character leaving the piece before ".3" empty.
    if (!ParseDecimalComponent(component.data(), component.data() + component.size(), UINT32_MAX,
                               &value)) {
      return -1;
    }
    values.push_back(static_cast<uint32_t>(value));
  }
  // A piece count that disagrees with the points answers 0, not -1: the OID text "13.5" counts one
  // point but its read part "3.5" gives two pieces.
  if (values.size() != expected) return 0;
  // One zeroed entry follows the expected values; the caller owns the array and releases it with
  // free.
  uint32_t* subIds = static_cast<uint32_t*>(std::calloc(expected + 1, sizeof(uint32_t)));
  if (subIds == nullptr) {
    LogError("Unable to allocate buffer !!! \n");
    return -1;
  }
  std::memcpy(subIds, values.data(), expected * sizeof(uint32_t));
  *out = subIds;
  return static_cast<int>(expected);
}

int ConvertToIpAddressFromOid(char* output, int outputSize, const uint32_t* subIds, int first,
                              int end) {
  LogTrace("\n\t@@@@@ Inside ConvertToIpAddressFromOid()\t@@@@@ \n");
  // Reads subIds[first, end); when end is not above first the text is empty.
  if (first < 0 || (subIds == nullptr && first < end)) {
    WriteBounded(output, outputSize, "");
    return 0;
  }
  // Written digit by digit the way address octets are, at most three per value: a value above 999
  // keeps its last three digits.
  std::string address;
  for (int i = first; i < end; ++i) {
    uint32_t value = subIds[i];
    if (value >= 100) address += static_cast<char>('0' + value / 100 % 10);
    if (value > 9) address += static_cast<char>('0' + value / 10 % 10);
    address += static_cast<char>('0' + value % 10);
    address += '.';
  }
  if (!address.empty()) address.pop_back();   // no point after the last value
  return WriteBounded(output, outputSize, address);
}

bool IsValidIPAddress(const char* text, int length) {
  LogTrace("\n\t@@@@@ Inside IsValidIPAddress() @@@@@\n");
  LogTrace("len is %d\n", length);
  // Characters past a terminator inside length are ignored.
  size_t size = BoundedLength(text, length);
  if (size == 0 || text[0] == '.' || text[size - 1] == '.') return false;
  // Exactly three points, so four pieces after the end checks above.
  if (CountPoints(text, size) != 3) return false;
  for (const std::string& component : SplitAtPoints(text, size)) {
    uint64_t value = 0;
    // Digits only (an empty component between two points fails here too); value 0-255.
    if (!ParseDecimalComponent(component.data(), component.data() + component.size(), 255, &value)) {
      return false;
    }
  }
  return true;
}

bool IsValidOid(const char* text, int length) {
  LogTrace("\n\t@@@@@ Inside IsValidOid() @@@@@\n");
  size_t size = BoundedLength(text, length);
  // Checks the shape only: ".1.x" passes, while ".1" and "1.3.6" fail; the components are not
  // read.
  return size > 0 && text[0] == '.' && CountPoints(text, size) > 1;
}

int8_t CompareOid(const uint32_t* a, int countA, const uint32_t* b, int countB) {
  LogTrace("\n\t@@@@@ Inside CompareOid() @@@@@ \n");
  // A null or negative-length array compares as empty.
  if (a == nullptr || countA < 0) countA = 0;
  if (b == nullptr || countB < 0) countB = 0;
  int common = countA < countB ? countA : countB;
  for (int i = 0; i < common; ++i) {
    if (a[i] > b[i]) return 1;
    if (a[i] < b[i]) return -1;
  }
  if (countA > countB) return 1;
  // A shorter OID that is a prefix of the longer sorts first: {1, 3} is below {1, 3, 6}.
  if (countA < countB) return -1;
  return 0;
}

void CopyOid(uint32_t* destination, const uint32_t* source, int count) {
  LogTrace("\n\t@@@@@ Inside CopyOid() @@@@@ \n");
  if (destination == nullptr || source == nullptr || count <= 0) return;
  // memmove, so source and destination may overlap.
  std::memmove(destination, source, static_cast<size_t>(count) * sizeof(uint32_t));
}

void SetNOid(uint32_t* destination, const uint32_t* source, int start, int count) {
  LogTrace("\n\t@@@@@ Inside SetNOid() @@@@@\t\n");
  if (destination == nullptr || source == nullptr || start < 0 || count <= 0) return;
  // start counts entries into destination, not bytes.
  std::memmove(destination + start, source, static_cast<size_t>(count) * sizeof(uint32_t));
}

uint16_t GetOidLength(const char* text, int length) {
  LogTrace("\n\t@@@@@ Inside GetOidLength() @@@@@ \n");
  size_t points = CountPoints(text, BoundedLength(text, length));
  return points > UINT16_MAX ? static_cast<uint16_t>(UINT16_MAX) : static_cast<uint16_t>(points);
}

uint32_t GetNextSubId(uint32_t value, const uint32_t* subIds, int count) {
  LogTrace("\n\t@@@@@ Inside GetNextSubId() @@@@@ \n");
  if (subIds == nullptr) return 0;
  for (int i = 0; i < count; ++i) {
    // The first greater entry in array order, not the least greater: {5, 2, 9} with 4 gives 5,
    // with 9 gives 0. A found entry always exceeds value, so 0 only means none.
    if (subIds[i] > value) return subIds[i];
  }
  return 0;
}

int ReallocateAndSetOID(uint32_t** out, int* outCount, const uint32_t* source, int count) {
  LogTrace("\n\t@@@@@ Inside ReallocateAndSetOID() @@@@@ \n");
  if (out == nullptr || outCount == nullptr || count < 0 || count == INT_MAX ||
      (source == nullptr && count > 0)) {
    // Answers 0 for bad arguments, 99 when allocation fails, 1 on success.
    return 0;
  }
  // The new copy is made before the old array goes, so a failure loses nothing (and source may be
  // the old array itself).
  uint32_t* copy = static_cast<uint32_t*>(std::calloc(static_cast<size_t>(count) + 1,
                                                      sizeof(uint32_t)));
  if (copy == nullptr) {
    LogError("Unable to allocate memory");
    return 99;
  }
  if (count > 0) std::memcpy(copy, source, static_cast<size_t>(count) * sizeof(uint32_t));
  // The old array is released with free, so it must be null or from the malloc family.
  std::free(*out);
  *out = copy;
  *outCount = count;
  return 1;
}

void ConvertToCharArray(char* output, const uint32_t* subIds, int start, int n) {
  LogTrace("\n\t@@@@@ Inside ConvertToCharArray() @@@@@ \n");
  if (output == nullptr || start < 0 || n < 0 || (subIds == nullptr && n > 0)) return;
  // Reads subIds[start, start + n) and writes n characters plus a terminator, so output needs n +
  // 1 bytes; 321 becomes 65.
  for (int i = 0; i < n; ++i) {
    output[i] = static_cast<char>(subIds[start + i] & 0xFFu);   // the low 8 bits
  }
  output[n] = '\0';
}

int CopyStringToOid(uint32_t* destination, int destinationCount, const char* text) {
  LogTrace("\n\t@@@@@ Inside CopyStringToOid() @@@@@ \n");
  if (destination == nullptr || text == nullptr || destinationCount < 0) return -1;
  size_t length = std::strlen(text);
  // destinationCount counts entries; a longer text answers -1 and writes nothing. No terminator is
  // copied.
  if (length > static_cast<size_t>(destinationCount)) return -1;
  for (size_t i = 0; i < length; ++i) {
    // Each character is sign-extended: a byte 0xE9 becomes 4294967273, and ASCII characters keep
    // their codes.
    destination[i] = static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(text[i])));
  }
  return static_cast<int>(length);
}

void CopyStringToOID(uint32_t* destination, const uint8_t* bytes, int n) {
  LogTrace("\n\t@@@@@ Inside CopyStringToOID() @@@@@ \n");
  if (destination == nullptr || bytes == nullptr || n <= 0) return;
  // Unsigned bytes are widened with zeros, so 0xE9 becomes 233.
  for (int i = 0; i < n; ++i) destination[i] = bytes[i];
}

void PrintStream(const uint8_t* bytes, int n, const char* format) {
  LogTrace("\n\t@@@@@ Inside PrintStream() @@@@@ \n");
  // Checked first so that the single int passed with each byte is the only argument format asks
  // for.
  if (format == nullptr || !IsSingleIntegerFormat(format)) {
    LogError("PrintStream : the format must hold exactly one integer conversion\n");
    return;
  }
  if (bytes == nullptr || n < 0) return;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  // With "%02X " and bytes {0x0A, 0xFF} this logs "0A FF ".
  for (int i = 0; i < n; ++i) LogDebug(format, static_cast<int>(bytes[i]));
#pragma GCC diagnostic pop
  LogDebug("\n");
}

void PrintOid(const uint32_t* subIds, int count) {
  LogTrace("\n\t@@@@@ Inside PrintOid() @@@@@ \n");
  if (subIds == nullptr) return;
  // Sub-ids are logged tab-separated, then one newline.
  for (int i = 0; i < count; ++i) LogDebug("%lu\t", static_cast<unsigned long>(subIds[i]));
  LogDebug("\n");
}

Counter64 ConvertToCounter64FromULongLong(uint64_t value) {
  LogTrace("\n\t@@@@@ Inside ConvertToCounter64FromULongLong() @@@@@ \n");
  Counter64 counter;
  // 0x0000000100000002 gives high 1 and low 2; ConvertToULongLongFromCounter64 joins them back.
  counter.high = static_cast<uint32_t>(value >> 32);
  counter.low = static_cast<uint32_t>(value & 0xFFFFFFFFu);
  return counter;
}

uint64_t ConvertToULongLongFromCounter64(uint32_t high, uint32_t low) {
  LogTrace("\n\t@@@@@ Inside ConvertToULongLongFromCounter64() @@@@@ \n");
  return (static_cast<uint64_t>(high) << 32) | low;
}

int ConvertToCounter64(Counter64* counter, const uint8_t* bytes, int n) {
  LogTrace("\n\t@@@@@ Inside ConvertToCounter64() @@@@@\n");
  if (counter == nullptr) return 0;
  // Zeroed first, so every refusal leaves a counter of 0.
  counter->high = 0;
  counter->low = 0;
  if (n < 0 || n > 9 || (bytes == nullptr && n > 0)) return 0;
  if (n == 9) {
    // The first of nine octets is the encoder's leading octet before a value with its top bit set;
    // only the eight after it hold the value.
    ++bytes;
    --n;
  }
  // Big-endian: the last four octets at most make low and any earlier ones high. {01, 00, 00, 00,
  // 02} gives high 1 and low 2; {01, 02, 03} gives low 0x010203; n 0 gives 0 and still answers 1.
  int lowCount = n < 4 ? n : 4;
  int highCount = n - lowCount;
  uint32_t high = 0;
  for (int i = 0; i < highCount; ++i) high = (high << 8) | bytes[i];
  uint32_t low = 0;
  for (int i = highCount; i < n; ++i) low = (low << 8) | bytes[i];
  counter->high = high;
  counter->low = low;
  return 1;
}

char* ConvertToStringFromCounter64(Counter64 counter) {
  uint64_t value = (static_cast<uint64_t>(counter.high) << 32) | counter.low;
  // Counter texts are signed 64-bit decimals, so a counter with its top bit set reads negative.
  long long signedValue = static_cast<long long>(value);
  // High and low both 0xFFFFFFFF give "-1".
  char* text = NewText(std::to_string(signedValue));
  if (text != nullptr) LogDebug("The String is : %s\n", text);
  return text;
}
