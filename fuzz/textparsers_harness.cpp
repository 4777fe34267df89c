// The text-parser harness: runs every parser over one input and checks what must hold for any
// input.
#include "fuzz/textparsers_harness.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>

#include "common/conversions.h"
#include "common/datetimetext.h"
#include "common/stringutils.h"
#include "common/textscan.h"

namespace {

// The parsers' returned blocks are released with free. CBlock frees them on every early return of
// REQUIRE.
struct FreeDeleter {
  void operator()(void* block) const { std::free(block); }
};
template <typename T>
using CBlock = std::unique_ptr<T, FreeDeleter>;

// The bytes in a heap block of exactly their size, with no terminator behind them.
std::unique_ptr<char[]> ExactCopy(const void* data, size_t size) {
  // No terminator follows, so any read past the given length leaves the block. A zero size still
  // yields a valid empty array.
  std::unique_ptr<char[]> block(new char[size]);
  if (size > 0) std::memcpy(block.get(), data, size);
  return block;
}

// The bytes and a terminating zero, in a heap block of exactly that size.
std::unique_ptr<char[]> TerminatedCopy(const void* data, size_t size) {
  std::unique_ptr<char[]> block(new char[size + 1]);
  if (size > 0) std::memcpy(block.get(), data, size);
  block[size] = '\0';
  return block;
}

int ClampToInt(size_t size) {
  // The parsers take int lengths, so sizes above INT_MAX are passed as INT_MAX.
  return size > static_cast<size_t>(INT_MAX) ? INT_MAX : static_cast<int>(size);
}

size_t VisibleLength(const char* text, size_t size) {
  // Counts the bytes before the first zero within size, or all of them; for example, "ab\0c" with
  // size 4 gives 2.
  const void* zero = std::memchr(text, '\0', size);
  return zero != nullptr ? static_cast<size_t>(static_cast<const char*>(zero) - text) : size;
}

size_t CountPoints(const char* text, size_t size) {
  return static_cast<size_t>(std::count(text, text + size, '.'));
}

#define REQUIRE(condition)                                  \
  do {                                                      \
    if (!(condition)) return std::string("broken: " #condition); \
  } while (0)

std::string CheckOidShape(const uint8_t* data, size_t size) {
  std::unique_ptr<char[]> exact = ExactCopy(data, size);
  int length = ClampToInt(size);
  size_t visible = VisibleLength(exact.get(), static_cast<size_t>(length));
  size_t points = CountPoints(exact.get(), visible);
  // The length must equal the number of points before the first zero, capped at 65535. The text is
  // valid only when it starts with a point and holds at least two; for example, ".1.3" is valid
  // and ".1" is not.
  REQUIRE(GetOidLength(exact.get(), length) == std::min<size_t>(points, UINT16_MAX));
  REQUIRE(IsValidOid(exact.get(), length) == (visible > 0 && exact[0] == '.' && points > 1));
  // A shorter length than the block must be honoured as well.
  size_t half = VisibleLength(exact.get(), static_cast<size_t>(length / 2));
  // For example, ".1.3.6" with length 6 gives a half of 3, which covers ".1." and its 2 points;
  // bytes past the half must not be counted.
  REQUIRE(GetOidLength(exact.get(), length / 2) ==
          std::min<size_t>(CountPoints(exact.get(), half), UINT16_MAX));
  return "";
}

std::string CheckIpAddress(const uint8_t* data, size_t size) {
  std::unique_ptr<char[]> exact = ExactCopy(data, size);
  std::unique_ptr<char[]> text = TerminatedCopy(data, size);
  // Validity is judged on the unterminated block with its length; the parse reads the terminated
  // copy.
  bool valid = IsValidIPAddress(exact.get(), ClampToInt(size));
  uint32_t* parsed = nullptr;
  int count = ConvertToOidOrIpFromString(&parsed, text.get(), true);
  CBlock<uint32_t> address(parsed);
  // A positive count must come with a block, and a zero or negative one without.
  REQUIRE((count > 0) == (parsed != nullptr));
  if (!valid) return "";
  REQUIRE(count == 4);
  for (int i = 0; i < 4; ++i) REQUIRE(parsed[i] <= 255);
  char rendered[16];
  REQUIRE(ConvertToIpAddressFromOid(rendered, sizeof rendered, parsed, 0, 4) == 1);
  REQUIRE(IsValidIPAddress(rendered, static_cast<int>(std::strlen(rendered))));
  uint32_t* again = nullptr;
  REQUIRE(ConvertToOidOrIpFromString(&again, rendered, true) == 4);
  CBlock<uint32_t> againBlock(again);
  REQUIRE(CompareOid(parsed, 4, again, 4) == 0);
  // Exactly the text's size fits; one byte less is refused and leaves the empty text.
  size_t needed = std::strlen(rendered) + 1;
  std::unique_ptr<char[]> tight(new char[needed]);
  REQUIRE(ConvertToIpAddressFromOid(tight.get(), static_cast<int>(needed), parsed, 0, 4) == 1);
  REQUIRE(std::strcmp(tight.get(), rendered) == 0);
  REQUIRE(ConvertToIpAddressFromOid(tight.get(), static_cast<int>(needed) - 1, parsed, 0, 4) == 0);
  REQUIRE(tight[0] == '\0');
  return "";
}

std::string CheckOidText(const uint8_t* data, size_t size) {
  std::unique_ptr<char[]> text = TerminatedCopy(data, size);
  size_t visible = std::strlen(text.get());
  uint32_t* parsed = nullptr;
  int count = ConvertToOidOrIpFromString(&parsed, text.get(), false);
  CBlock<uint32_t> oid(parsed);
  REQUIRE((count > 0) == (parsed != nullptr));
  // Without a leading point the first character hides a component, so the count never matches.
  if (text[0] != '.') REQUIRE(count <= 0);
  if (count <= 0) return "";
  // For example, ".1.3.6" must give 3 components.
  REQUIRE(static_cast<size_t>(count) == CountPoints(text.get(), visible));
  // length goes in as count*4 and comes back as the rendered text's length, as the strlen check
  // that follows demands.
  int length = count * 4;
  CBlock<char> rendered(ConvertToStringFromOID(parsed, &length));
  REQUIRE(rendered != nullptr);
  REQUIRE(static_cast<size_t>(length) == std::strlen(rendered.get()));
  std::unique_ptr<char[]> tight(new char[static_cast<size_t>(length) + 1]);
  REQUIRE(ConvertToStringFromOid(parsed, count, tight.get(), length + 1) == 1);
  REQUIRE(std::strcmp(tight.get(), rendered.get()) == 0);
  // One byte less than the text and its terminator must be refused and leave the empty text.
  REQUIRE(ConvertToStringFromOid(parsed, count, tight.get(), length) == 0);
  REQUIRE(tight[0] == '\0');
  uint32_t* again = nullptr;
  REQUIRE(ConvertToOidOrIpFromString(&again, rendered.get(), false) == count);
  CBlock<uint32_t> againBlock(again);
  REQUIRE(CompareOid(parsed, count, again, count) == 0);
  return "";
}

std::string CheckHexDigits(const uint8_t* data, size_t size) {
  // Capped at two beyond MAX_HEX_DIGITS so inputs reach both the refusal and the accepted range.
  size_t n = std::min<size_t>(size, MAX_HEX_DIGITS + 2);
  std::unique_ptr<char[]> digits = ExactCopy(data, n);
  std::unique_ptr<char[]> original = ExactCopy(data, n);
  int written = ConvertToHexValue(digits.get(), static_cast<int>(n));
  if (n > static_cast<size_t>(MAX_HEX_DIGITS)) REQUIRE(written == -1);
  // A refusal must leave the buffer untouched, whatever caused it.
  if (written == -1) {
    REQUIRE(std::memcmp(digits.get(), original.get(), n) == 0);
    return "";
  }
  // Digits pair up in place with the high nibble first, so "a1" becomes the single byte 0xA1. An
  // odd last digit is dropped, because n/2 rounds down.
  REQUIRE(static_cast<size_t>(written) == n / 2);
  for (size_t i = 0; i < n / 2; ++i) {
    int high = ConvertToDecimalFromHexa(original[2 * i]);
    int low = ConvertToDecimalFromHexa(original[2 * i + 1]);
    REQUIRE(static_cast<uint8_t>(digits[i]) == ((high << 4) | low));
  }
  return "";
}

std::string CheckDateTimeText(const uint8_t* data, size_t size) {
  std::unique_ptr<char[]> text = TerminatedCopy(data, size);
  int length = 0;
  CBlock<uint8_t> octets(ConvertToDateTimeFromString(text.get(), &length));
  if (octets == nullptr) return "";
  // A parsed text must yield 8 or 11 octets. Those octets must render back to a text that parses
  // to the same octets and length.
  REQUIRE(length == 8 || length == 11);
  int textLength = length;
  CBlock<char> back(ConvertToStringFromDateTime(octets.get(), &textLength));
  REQUIRE(back != nullptr);
  REQUIRE(static_cast<size_t>(textLength) == std::strlen(back.get()));
  int againLength = 0;
  CBlock<uint8_t> again(ConvertToDateTimeFromString(back.get(), &againLength));
  REQUIRE(again != nullptr && againLength == length);
  REQUIRE(std::memcmp(again.get(), octets.get(), static_cast<size_t>(length)) == 0);
  return "";
}

std::string CheckDateTimeOctets(const uint8_t* data, size_t size) {
  // Tries the first 8 bytes, the first 11, and the whole input. Sizes larger than the input or
  // above 64 are skipped; for example, a 20-byte input runs all three.
  for (size_t n : {size_t{8}, size_t{11}, size}) {
    if (n > size || n > 64) continue;
    std::unique_ptr<char[]> block = ExactCopy(data, n);
    const uint8_t* octets = reinterpret_cast<const uint8_t*>(block.get());
    int length = static_cast<int>(n);
    CBlock<char> text(ConvertToStringFromDateTime(octets, &length));
    // Rendering must succeed exactly for 8 octets, or for at least 11 with a nonzero byte at index
    // 8; lengths 9 and 10 always fail.
    bool layout = n == 8 || n >= 11;
    bool direction = n == 8 || (n >= 11 && octets[8] != 0);
    REQUIRE((text != nullptr) == (layout && direction));
    if (text == nullptr) continue;
    REQUIRE(static_cast<size_t>(length) == std::strlen(text.get()));
    int parsedLength = 0;
    CBlock<uint8_t> parsed(ConvertToDateTimeFromString(text.get(), &parsedLength));
    // Only the first 8 or 11 octets are compared, so bytes beyond the eleventh may differ after
    // the round trip.
    size_t used = n == 8 ? 8 : 11;
    REQUIRE(parsed != nullptr && static_cast<size_t>(parsedLength) == used);
    REQUIRE(std::memcmp(parsed.get(), octets, used) == 0);
  }
  return "";
}

std::string CheckHttpDate(const uint8_t* data, size_t size) {
  std::unique_ptr<char[]> text = TerminatedCopy(data, size);
  int month = ParseMonth(text.get());
  // A month is -1 or from 0 to 11, and one is found only for a text of exactly three characters,
  // such as "sep" or "DEC".
  REQUIRE(month >= -1 && month <= 11);
  if (month >= 0) REQUIRE(std::strlen(text.get()) == 3);
  CBlock<struct tm> time(ParseDateTime(text.get()));
  if (time == nullptr) return "";
  REQUIRE(time->tm_mon >= 0 && time->tm_mon <= 11);
  REQUIRE(time->tm_wday == 0 && time->tm_yday == 0 && time->tm_isdst == 0);
  // The checks define CompareTime as 1 when the first time is the same as or later than the
  // second. The INT_MAX guard keeps the increment from overflowing.
  REQUIRE(CompareTime(time.get(), time.get()) == 1);
  struct tm later = *time;
  if (later.tm_sec < INT_MAX) {
    ++later.tm_sec;
    REQUIRE(CompareTime(&later, time.get()) == 1);
    REQUIRE(CompareTime(time.get(), &later) == 0);
  }
  return "";
}

std::string CheckScrambler(const uint8_t* data, size_t size) {
  int number = 0;
  // The key number comes from the first sizeof(int) bytes, or fewer with the rest zero. Scrambling
  // twice with the same number must restore the input, and an empty input skips the comparison.
  std::memcpy(&number, data, std::min(size, sizeof number));
  std::unique_ptr<char[]> block = ExactCopy(data, size);
  EncryptDecryptKey(block.get(), ClampToInt(size), number);
  EncryptDecryptKey(block.get(), ClampToInt(size), number);
  REQUIRE(size == 0 || std::memcmp(block.get(), data, size) == 0);
  return "";
}

std::string CheckCounter(const uint8_t* data, size_t size) {
  size_t n = std::min<size_t>(size, 10);
  std::unique_ptr<char[]> block = ExactCopy(data, n);
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(block.get());
  Counter64 counter;
  int result = ConvertToCounter64(&counter, bytes, static_cast<int>(n));
  // Up to nine bytes must be accepted, and ten refused.
  bool fits = n <= 9;
  REQUIRE((result == 1) == fits);
  if (result != 1) return "";
  uint64_t expected = 0;
  // Bytes form a big-endian value; nine bytes skip the first, which would not fit 64 bits. For
  // example, 00 00 01 00 gives 256.
  for (size_t i = n == 9 ? 1 : 0; i < n; ++i) expected = (expected << 8) | bytes[i];
  uint64_t value = ConvertToULongLongFromCounter64(counter.high, counter.low);
  REQUIRE(value == expected);
  Counter64 back = ConvertToCounter64FromULongLong(value);
  REQUIRE(back.high == counter.high && back.low == counter.low);
  CBlock<char> text(ConvertToStringFromCounter64(counter));
  REQUIRE(text != nullptr && static_cast<uint64_t>(std::strtoll(text.get(), nullptr, 10)) == value);
  return "";
}

std::string CheckTextToOid(const uint8_t* data, size_t size) {
  std::unique_ptr<char[]> text = TerminatedCopy(data, size);
  size_t visible = std::strlen(text.get());
  // Exactly the text's characters fit; one fewer is refused without a write.
  std::unique_ptr<uint32_t[]> exact(new uint32_t[visible + 1]);
  exact[visible] = 0xA5A5A5A5u;
  REQUIRE(CopyStringToOid(exact.get(), static_cast<int>(visible), text.get()) ==
          static_cast<int>(visible));
  REQUIRE(exact[visible] == 0xA5A5A5A5u);
  for (size_t i = 0; i < visible; ++i) {
    REQUIRE(exact[i] ==
            static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(text[i]))));
  }
  if (visible > 0) {
    // At least one slot is allocated, so a one-character text still has a first slot to watch
    // while a capacity of 0 is refused.
    std::unique_ptr<uint32_t[]> tight(new uint32_t[std::max<size_t>(visible - 1, 1)]);
    tight[0] = 0xA5A5A5A5u;
    REQUIRE(CopyStringToOid(tight.get(), static_cast<int>(visible) - 1, text.get()) == -1);
    REQUIRE(tight[0] == 0xA5A5A5A5u);
  }
  return "";
}

// ---- shared text scanning

// The decimal digits of text without leading zeros compared with limit's, as texts: true when
// their value passes limit. Independent of the reader's arithmetic.
bool DigitsPass(const char* digits, size_t count, uint64_t limit) {
  // Leading zeros are dropped, keeping one digit. A longer run is larger, and equal lengths
  // compare as text, which matches numeric order; for example, "007" against 5 compares "7" with
  // "5" and passes. No digits never pass.
  while (count > 1 && *digits == '0') {
    ++digits;
    --count;
  }
  const std::string bound = std::to_string(limit);
  if (count != bound.size()) return count > bound.size();
  return std::string(digits, count) > bound;
}

std::string CheckDecimals(const uint8_t* data, size_t size) {
  std::unique_ptr<char[]> text = TerminatedCopy(data, size);
  uint64_t limit = 0;
  std::memcpy(&limit, data, std::min(size, sizeof limit));
  // The limit comes from the first eight bytes shifted by size%64; for example, a 70-byte input
  // shifts by 6.
  limit >>= (size % 64);   // small and large limits both
  const char* afterSign = text[0] == '+' || text[0] == '-' ? text.get() + 1 : text.get();
  size_t run = 0;
  while (afterSign[run] >= '0' && afterSign[run] <= '9') ++run;
  const bool passes = DigitsPass(afterSign, run, limit);
  for (DecimalOverflow rule :
       {DecimalOverflow::kWrap, DecimalOverflow::kSaturate, DecimalOverflow::kRefuse}) {
    DecimalReading reading;
    const bool read = ReadDecimal(text.get(), rule, limit, &reading);
    REQUIRE(reading.end == afterSign + run && reading.digits == run);
    REQUIRE(reading.negative == (text[0] == '-'));
    if (rule == DecimalOverflow::kWrap) {
      REQUIRE(read == (run > 0) && !reading.beyondLimit);
      // Each digit multiplies by ten and adds itself, modulo 2^64.
      if (run > 0) {
        DecimalReading shorter;
        // The head keeps any sign and all digits but the last; for example, "-123x" gives "-12".
        std::string head(text.get(), static_cast<size_t>(afterSign - text.get()) + run - 1);
        ReadDecimal(head.c_str(), rule, limit, &shorter);
        REQUIRE(reading.magnitude ==
                shorter.magnitude * 10u + static_cast<uint64_t>(afterSign[run - 1] - '0'));
      }
      continue;
    }
    // Under saturation and refusal, beyondLimit must be set exactly when the digits pass the
    // limit, and the magnitude may never exceed it.
    REQUIRE(reading.beyondLimit == (run > 0 && passes));
    REQUIRE(reading.magnitude <= limit);
    // At most 19 digits always fit 64 bits, so strtoull gives an independent reference for values
    // within the limit.
    if (run > 0 && !passes && run <= 19) {
      REQUIRE(reading.magnitude == std::strtoull(std::string(afterSign, run).c_str(), nullptr, 10));
    }
    REQUIRE(read == (run > 0 && !(rule == DecimalOverflow::kRefuse && passes)));
  }
  return "";
}

// ScanInt under kRefuse against strtol: both read blanks, a sign and digits, and refuse what does
// not fit an int.
std::string CheckScanInt(const uint8_t* data, size_t size) {
  std::unique_ptr<char[]> text = TerminatedCopy(data, size);
  const char* cursor = text.get();
  int value = 0;
  const bool read = ScanInt(&cursor, DecimalOverflow::kRefuse, &value);
  // strtoll sets errno only on a range error, so errno is cleared before the call.
  errno = 0;
  char* end = nullptr;
  const long long expected = std::strtoll(text.get(), &end, 10);
  const bool fits =
      end != text.get() && errno != ERANGE && expected >= INT_MIN && expected <= INT_MAX;
  REQUIRE(read == fits);
  if (read) REQUIRE(value == expected && cursor == end);
  if (!read) REQUIRE(cursor == text.get());
  int saturated = 0;
  cursor = text.get();
  // Saturation must succeed whenever strtoll read anything, even out of range. For example, "
  // \t+2147483648" is refused under kRefuse but read under kSaturate.
  REQUIRE(ScanInt(&cursor, DecimalOverflow::kSaturate, &saturated) == (end != text.get()));
  if (read) REQUIRE(saturated == value);
  return "";
}

// Pattern reading: never more fields than conversions, the end inside the text, the same fields
// from the text cut at that end, and sscanf's fields where no number is too long for an int.
std::string CheckPatterns(const uint8_t* data, size_t size) {
  std::unique_ptr<char[]> text = TerminatedCopy(data, size);
  const size_t visible = std::strlen(text.get());
  struct Pattern {
    const char* pattern;
    int conversions;
    bool numbersOnly;
  } patterns[] = {{"%d-%d-%d %d:%d:%d", 6, true},
                  {"%d:%d:%d", 3, true},
                  {"%s %d-%3s-%d %d:%d:%d %s", 8, false},
                  {"%d-%d-%d,%d:%d:%d.%d,%c%d:%d", 10, false}};
  bool shortNumbers = true;
  // A run of more than nine digits could exceed an int, where sscanf's %d result is undefined. So
  // sscanf is consulted only when every run has nine digits or fewer.
  for (size_t i = 0, run = 0; i < visible; ++i) {
    run = IsDigitChar(text[i]) ? run + 1 : 0;
    if (run > 9) shortNumbers = false;
  }
  for (const Pattern& p : patterns) {
    std::vector<ScannedField> fields;
    const char* end = nullptr;
    const int count = ScanPattern(text.get(), p.pattern, DecimalOverflow::kRefuse, &fields, &end);
    REQUIRE(count >= 0 && count <= p.conversions && static_cast<size_t>(count) == fields.size());
    REQUIRE(end >= text.get() && end <= text.get() + visible);
    if (count == 0) REQUIRE(end == text.get());
    std::string cut(text.get(), static_cast<size_t>(end - text.get()));
    std::vector<ScannedField> again;
    // Re-reading the text cut at the reported end must give the same fields, so the end may not
    // stop short of what was read.
    REQUIRE(ScanPattern(cut.c_str(), p.pattern, DecimalOverflow::kRefuse, &again) == count);
    for (int i = 0; i < count; ++i) {
      REQUIRE(again[i].number == fields[i].number && again[i].character == fields[i].character &&
              again[i].text == fields[i].text);
    }
    // The int array suits only the %d-only patterns.
    if (!p.numbersOnly || !shortNumbers) continue;
    int numbers[6] = {0, 0, 0, 0, 0, 0};
    int scanned = std::sscanf(text.get(), p.pattern, &numbers[0], &numbers[1], &numbers[2],
                              &numbers[3], &numbers[4], &numbers[5]);
    // sscanf answers EOF when input ends before any conversion, which counts as zero fields.
    REQUIRE(std::max(scanned, 0) == count);
    for (int i = 0; i < count; ++i) REQUIRE(numbers[i] == fields[i].number);
  }
  return "";
}

std::string CheckCaseAndLines(const uint8_t* data, size_t size) {
  std::unique_ptr<char[]> text = TerminatedCopy(data, size);
  std::string upper = text.get();
  // Upper-casing covers ASCII letters only, so any other byte stays unchanged.
  for (char& c : upper) c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
  REQUIRE(EqualsIgnoringCase(text.get(), upper.c_str()));
  REQUIRE(EqualsIgnoringCase(text.get(), upper.c_str()) ==
          (StringCompareNoCase(text.get(), upper.c_str()) == 0));
  REQUIRE(StartsWithIgnoringCase(text.get(), upper.substr(0, upper.size() / 2).c_str()));
  if (!upper.empty()) {
    // A byte that is no letter, or a letter turned into a byte that is none, breaks equality.
    std::string other = upper;
    const unsigned char last = static_cast<unsigned char>(other.back());
    // Flipping bit 0x20 turns 'A' into 'a', which stays equal, but turns '1' into 0x11, which must
    // break equality.
    other.back() = static_cast<char>(last ^ 0x20);
    const bool stillEqual = AsciiToLower(static_cast<char>(last)) ==
                            AsciiToLower(static_cast<char>(last ^ 0x20));
    REQUIRE(EqualsIgnoringCase(text.get(), other.c_str()) == stillEqual);
    REQUIRE(EqualsIgnoringCase(text.get(), other.c_str()) ==
            EqualsIgnoringCase(other.c_str(), text.get()));
  }
  // Built from the raw bytes, zero bytes included, while the case checks stop at the first zero.
  // StripLineEnd may remove only trailing CR and LF; for example, "TrUe\r" becomes "TrUe".
  std::string line(reinterpret_cast<const char*>(data), size);
  std::string stripped = line;
  StripLineEnd(&stripped);
  REQUIRE(line.compare(0, stripped.size(), stripped) == 0);
  REQUIRE(stripped.empty() || (stripped.back() != '\r' && stripped.back() != '\n'));
  REQUIRE(line.find_first_not_of("\r\n", stripped.size()) == std::string::npos);
  const char* rest = SkipBlanks(text.get());
  for (const char* p = text.get(); p != rest; ++p) REQUIRE(IsBlankChar(*p));
  // The terminator must also count as a non-blank, so SkipBlanks stops there at the latest.
  REQUIRE(!IsBlankChar(*rest));
  return "";
}

#undef REQUIRE

// sizeof minus one keeps embedded zero bytes and drops only the literal's terminator.
#define SEED(literal) {literal, sizeof(literal) - 1}
const HarnessSeed kSeeds[] = {
    SEED(".1.3.6.1.2.1.1.5.0"),
    SEED(".1"),
    SEED(".0.4294967295"),
    SEED("10.0.0.1"),
    SEED("192.168.0.1"),
    SEED("255.255.255.255"),
    SEED("0.0.0.0"),
    SEED("010.001.000.255"),
    SEED("2024-5-6,7:8:9.3"),
    SEED("2024-5-6,7:8:9.3,+5:30"),
    SEED("65535-255-255,255:255:255.255,-255:255"),
    SEED("Sun, 06 Nov 1994 08:49:37 GMT"),
    SEED("Sunday, 06-Nov-94 08:49:37 GMT"),
    SEED("Sun Nov  6 08:49:37 1994"),
    SEED("sep"),
    SEED("DEC"),
    SEED("0123456789abcdefABCDEF"),
    SEED("\x07\xE8\x05\x06\x07\x08\x09\x03"),
    SEED("\x07\xE8\x05\x06\x07\x08\x09\x03+\x05\x1E"),
    SEED("\x00\x00\x00\x01\x00\x00\x00\x02"),
    SEED("-18446744073709551621"),
    SEED(" \t+2147483648"),
    SEED("2024-01-02 03:04:05.5\r\n"),
    SEED("TrUe\r"),
};
#undef SEED

}  // namespace

std::string RunTextParsersHarness(const uint8_t* data, size_t size) {
  using Check = std::string (*)(const uint8_t*, size_t);
  // Every check gets the same bytes in this order. The first failure is returned, and the later
  // checks are skipped.
  static const Check kChecks[] = {CheckOidShape,   CheckIpAddress, CheckOidText,
                                  CheckHexDigits,  CheckDateTimeText, CheckDateTimeOctets,
                                  CheckHttpDate,   CheckScrambler, CheckCounter,
                                  CheckTextToOid,  CheckDecimals,  CheckScanInt,
                                  CheckPatterns,   CheckCaseAndLines};
  for (Check check : kChecks) {
    std::string failure = check(data, size);
    if (!failure.empty()) return failure;
  }
  return "";
}

const HarnessSeed* TextParsersSeeds(size_t* count) {
  *count = sizeof kSeeds / sizeof kSeeds[0];
  return kSeeds;
}
