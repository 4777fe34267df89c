// The text-parser harness: runs every parser over one input and checks what must hold for any input.
#include "fuzz/textparsers_harness.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>

#include "common/conversions.h"
#include "common/datetimetext.h"

namespace {

struct FreeDeleter {
  void operator()(void* block) const { std::free(block); }
};
template <typename T>
using CBlock = std::unique_ptr<T, FreeDeleter>;

// The bytes in a heap block of exactly their size, with no terminator behind them.
std::unique_ptr<char[]> ExactCopy(const void* data, size_t size) {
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

int ClampToInt(size_t size) { return size > static_cast<size_t>(INT_MAX) ? INT_MAX : static_cast<int>(size); }

size_t VisibleLength(const char* text, size_t size) {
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
  REQUIRE(GetOidLength(exact.get(), length) == std::min<size_t>(points, UINT16_MAX));
  REQUIRE(IsValidOid(exact.get(), length) == (visible > 0 && exact[0] == '.' && points > 1));
  // A shorter length than the block must be honoured as well.
  size_t half = VisibleLength(exact.get(), static_cast<size_t>(length / 2));
  REQUIRE(GetOidLength(exact.get(), length / 2) == std::min<size_t>(CountPoints(exact.get(), half), UINT16_MAX));
  return "";
}

std::string CheckIpAddress(const uint8_t* data, size_t size) {
  std::unique_ptr<char[]> exact = ExactCopy(data, size);
  std::unique_ptr<char[]> text = TerminatedCopy(data, size);
  bool valid = IsValidIPAddress(exact.get(), ClampToInt(size));
  uint32_t* parsed = nullptr;
  int count = ConvertToOidOrIpFromString(&parsed, text.get(), true);
  CBlock<uint32_t> address(parsed);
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
  REQUIRE(static_cast<size_t>(count) == CountPoints(text.get(), visible));
  int length = count * 4;
  CBlock<char> rendered(ConvertToStringFromOID(parsed, &length));
  REQUIRE(rendered != nullptr);
  REQUIRE(static_cast<size_t>(length) == std::strlen(rendered.get()));
  std::unique_ptr<char[]> tight(new char[static_cast<size_t>(length) + 1]);
  REQUIRE(ConvertToStringFromOid(parsed, count, tight.get(), length + 1) == 1);
  REQUIRE(std::strcmp(tight.get(), rendered.get()) == 0);
  REQUIRE(ConvertToStringFromOid(parsed, count, tight.get(), length) == 0);
  REQUIRE(tight[0] == '\0');
  uint32_t* again = nullptr;
  REQUIRE(ConvertToOidOrIpFromString(&again, rendered.get(), false) == count);
  CBlock<uint32_t> againBlock(again);
  REQUIRE(CompareOid(parsed, count, again, count) == 0);
  return "";
}

std::string CheckHexDigits(const uint8_t* data, size_t size) {
  size_t n = std::min<size_t>(size, MAX_HEX_DIGITS + 2);
  std::unique_ptr<char[]> digits = ExactCopy(data, n);
  std::unique_ptr<char[]> original = ExactCopy(data, n);
  int written = ConvertToHexValue(digits.get(), static_cast<int>(n));
  if (n > static_cast<size_t>(MAX_HEX_DIGITS)) REQUIRE(written == -1);
  if (written == -1) {
    REQUIRE(std::memcmp(digits.get(), original.get(), n) == 0);
    return "";
  }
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
  for (size_t n : {size_t{8}, size_t{11}, size}) {
    if (n > size || n > 64) continue;
    std::unique_ptr<char[]> block = ExactCopy(data, n);
    const uint8_t* octets = reinterpret_cast<const uint8_t*>(block.get());
    int length = static_cast<int>(n);
    CBlock<char> text(ConvertToStringFromDateTime(octets, &length));
    bool layout = n == 8 || n >= 11;
    bool direction = n == 8 || (n >= 11 && octets[8] != 0);
    REQUIRE((text != nullptr) == (layout && direction));
    if (text == nullptr) continue;
    REQUIRE(static_cast<size_t>(length) == std::strlen(text.get()));
    int parsedLength = 0;
    CBlock<uint8_t> parsed(ConvertToDateTimeFromString(text.get(), &parsedLength));
    size_t used = n == 8 ? 8 : 11;
    REQUIRE(parsed != nullptr && static_cast<size_t>(parsedLength) == used);
    REQUIRE(std::memcmp(parsed.get(), octets, used) == 0);
  }
  return "";
}

std::string CheckHttpDate(const uint8_t* data, size_t size) {
  std::unique_ptr<char[]> text = TerminatedCopy(data, size);
  int month = ParseMonth(text.get());
  REQUIRE(month >= -1 && month <= 11);
  if (month >= 0) REQUIRE(std::strlen(text.get()) == 3);
  CBlock<struct tm> time(ParseDateTime(text.get()));
  if (time == nullptr) return "";
  REQUIRE(time->tm_mon >= 0 && time->tm_mon <= 11);
  REQUIRE(time->tm_wday == 0 && time->tm_yday == 0 && time->tm_isdst == 0);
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
  bool fits = n <= 9;
  REQUIRE((result == 1) == fits);
  if (result != 1) return "";
  uint64_t expected = 0;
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
  REQUIRE(CopyStringToOid(exact.get(), static_cast<int>(visible), text.get()) == static_cast<int>(visible));
  REQUIRE(exact[visible] == 0xA5A5A5A5u);
  for (size_t i = 0; i < visible; ++i) {
    REQUIRE(exact[i] == static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(text[i]))));
  }
  if (visible > 0) {
    std::unique_ptr<uint32_t[]> tight(new uint32_t[std::max<size_t>(visible - 1, 1)]);
    tight[0] = 0xA5A5A5A5u;
    REQUIRE(CopyStringToOid(tight.get(), static_cast<int>(visible) - 1, text.get()) == -1);
    REQUIRE(tight[0] == 0xA5A5A5A5u);
  }
  return "";
}

#undef REQUIRE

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
};
#undef SEED

}  // namespace

std::string RunTextParsersHarness(const uint8_t* data, size_t size) {
  using Check = std::string (*)(const uint8_t*, size_t);
  static const Check kChecks[] = {CheckOidShape,       CheckIpAddress, CheckOidText,
                                  CheckHexDigits,      CheckDateTimeText, CheckDateTimeOctets,
                                  CheckHttpDate,       CheckScrambler, CheckCounter,
                                  CheckTextToOid};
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
