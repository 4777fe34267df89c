// The values harness: text-to-stored-value conversions and the date and time readers over one
// input, with the properties that must hold for any text.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "common/mempool.h"
#include "fuzz/dictionary_harness.h"
#include "store/values/datetimevalues.h"
#include "store/dictionary/dictionarymodel.h"
#include "store/values/valueconversion.h"

namespace {

// Conversion results are released with free. CBlock and CText own them, so every early return
// releases them.
struct FreeDeleter {
  void operator()(void* block) const { std::free(block); }
};
using CBlock = std::unique_ptr<void, FreeDeleter>;
using CText = std::unique_ptr<char, FreeDeleter>;

#define REQUIRE(condition)                                         \
  do {                                                             \
    if (!(condition)) return std::string("broken: " #condition);   \
  } while (0)

// Returns the first non-empty failure of a step, so the later steps do not run.
#define CHECK_STEP(call)                         \
  do {                                           \
    std::string failure = (call);                \
    if (!failure.empty()) return failure;        \
  } while (0)

// Integer codes are taken as the contiguous range from VEL_SQL_TINYINT to
// VEL_SQL_UNSIGNED_LONG_INT.
bool IsIntegerCode(uint8_t code) {
  return code >= VEL_SQL_TINYINT && code <= VEL_SQL_UNSIGNED_LONG_INT;
}
bool IsDateCode(uint8_t code) { return code >= VEL_SQL_DATE && code <= VEL_SQL_DATETIME; }
bool IsTextCode(uint8_t code) {
  return code == VEL_SQL_CHAR || code == VEL_SQL_VARCHAR || code == VEL_SQL_TEXT;
}
// Codes whose stored length must equal the whole input length, embedded zero bytes included; see
// CheckStoredValue.
bool IsByteCode(uint8_t code) {
  return code == VEL_SQL_NOT_SUPPORTED_TYPE || code == VEL_SQL_DECIMAL ||
         code == VEL_SQL_NUMERIC || code == VEL_SQL_BLOB || code == VEL_SQL_CLOB;
}

bool EqualsNoCase(const char* a, const char* b) {
  for (; *a != '\0' && *b != '\0'; ++a, ++b) {
    // The cast to unsigned char keeps bytes of 0x80 and above in the range std::tolower accepts.
    if (std::tolower(static_cast<unsigned char>(*a)) !=
        std::tolower(static_cast<unsigned char>(*b))) {
      return false;
    }
  }
  return *a == *b;
}

// ^[+-]?[0-9]*$
bool IsSignedDigits(const char* text, size_t* digits) {
  const char* p = text;
  if (*p == '+' || *p == '-') ++p;
  const char* start = p;
  while (*p >= '0' && *p <= '9') ++p;
  *digits = static_cast<size_t>(p - start);
  return *p == '\0';
}

// ^[+-]?[0-9]*(\.[0-9]*)?$ with at least one digit.
bool IsPlainDecimal(const char* text) {
  const char* p = text;
  if (*p == '+' || *p == '-') ++p;
  size_t digits = 0;
  while (*p >= '0' && *p <= '9') ++p, ++digits;
  if (*p == '.') {
    ++p;
    while (*p >= '0' && *p <= '9') ++p, ++digits;
  }
  return *p == '\0' && digits > 0;
}

std::string CheckStrictReaders(const char* text) {
  size_t digits = 0;
  if (IsSignedDigits(text, &digits)) {
    // Up to 18 digits always fits a long long, so strtoll gives the exact value. The int reader
    // must give its low 32 bits: "4294967297" expects 1. Texts of 19 or more digits are not
    // checked.
    if (digits > 0 && digits <= 18) {
      long long expected = std::strtoll(text, nullptr, 10);
      REQUIRE(ConvertToInt64FromString(text) == expected);
      REQUIRE(ConvertToIntFromString(text) ==
              static_cast<int32_t>(static_cast<uint32_t>(expected)));
    } else if (digits == 0) {
      REQUIRE(ConvertToInt64FromString(text) == 0);
    }
  } else {
    // Any other text, such as " 1" or "1x", gives 0 from both integer readers.
    REQUIRE(ConvertToInt64FromString(text) == 0);
    REQUIRE(ConvertToIntFromString(text) == 0);
  }
  double value = ConvertToDoubleFromString(text);
  // A plain decimal must match strtod exactly, below 300 characters. Other forms, such as "1e5" or
  // "inf", must read as 0.
  if (IsPlainDecimal(text)) {
    if (std::strlen(text) < 300) REQUIRE(value == std::strtod(text, nullptr));
  } else {
    REQUIRE(value == 0);
  }
  return "";
}

std::string CheckStoredValue(const char* text, size_t textLength, uint8_t code, MemPool* pool) {
  int32_t length = static_cast<int32_t>(textLength);
  // The length goes in as the text length and may be rewritten to the stored length.
  CBlock stored(ConvertToColumnValueFromString(text, &length, code));
  // Codes above VEL_SQL_LAST_TYPE store nothing and leave the length untouched. The first byte can
  // give codes up to 25.
  if (code > VEL_SQL_LAST_TYPE) {
    REQUIRE(stored == nullptr);
    REQUIRE(length == static_cast<int32_t>(textLength));
    return "";
  }
  if (code == VEL_SQL_BOOLEAN) {
    // A boolean is stored only for true or false in any case; "1" or "yes" gives no value.
    bool known = EqualsNoCase(text, "TRUE") || EqualsNoCase(text, "FALSE");
    REQUIRE((stored != nullptr) == known);
  }
  if (IsDateCode(code)) {
    // A date or time type is stored exactly when the text holds a '-' or ':'.
    bool dateLike = std::strchr(text, '-') != nullptr || std::strchr(text, ':') != nullptr;
    REQUIRE((stored != nullptr) == dateLike);
  }
  CText printed(ConvertToStringFromColumnValue(stored.get(), code));
  if (stored == nullptr) {
    REQUIRE(printed != nullptr && std::strcmp(printed.get(), "NULL") == 0);
    return "";
  }
  // Fixed-width types report their width. Text types report the length up to the first zero byte.
  // Byte codes report the whole input length. Every stored block has a zero byte just past its
  // length.
  int32_t width = StoredValueWidth(code);
  if (width > 0) REQUIRE(length == width);
  if (IsTextCode(code)) REQUIRE(length == static_cast<int32_t>(std::strlen(text)));
  if (IsByteCode(code)) REQUIRE(length == static_cast<int32_t>(textLength));
  REQUIRE(static_cast<const char*>(stored.get())[length] == '\0');

  if (code == VEL_SQL_NOT_SUPPORTED_TYPE) {
    REQUIRE(printed == nullptr);
    return "";
  }
  REQUIRE(printed != nullptr);
  if (IsTextCode(code)) REQUIRE(std::strcmp(printed.get(), text) == 0);
  if (IsIntegerCode(code) || IsDateCode(code) || code == VEL_SQL_BOOLEAN) {
    // The printed form reads back to the same stored bytes.
    const char* again = printed.get();
    // A stored true prints as "'t'", which is not reader input, so the printed form is mapped back
    // to "true" or "false" before reading it again.
    if (code == VEL_SQL_BOOLEAN) again = std::strcmp(again, "'t'") == 0 ? "true" : "false";
    int32_t againLength = static_cast<int32_t>(std::strlen(again));
    CBlock restored(ConvertToColumnValueFromString(again, &againLength, code));
    REQUIRE(restored != nullptr);
    REQUIRE(std::memcmp(restored.get(), stored.get(), static_cast<size_t>(width)) == 0);
  }
  // Skipped when pool setup failed. Fixed-width non-date values must print the same into the pool
  // as with the plain conversion.
  if (pool != nullptr && (width > 0 && !IsDateCode(code))) {
    char* pooled = ConvertToPoolStringFromColumnValue(stored.get(), code, pool);
    REQUIRE(pooled != nullptr && std::strcmp(pooled, printed.get()) == 0);
  }
  return "";
}

// The whole days a shift by amount in unit spans, at most.
long long ShiftInDays(uint32_t amount, int unit) {
  switch (unit) {
    case VEL_UNIT_MINUTES: return amount / 1440;
    case VEL_UNIT_HOURS: return amount / 24;
    case VEL_UNIT_DAYS: return amount;
    case VEL_UNIT_WEEKS: return 7LL * amount;
    default: return amount / 86400;  // seconds or finer
  }
}

// Both general readers accept exactly the date-like texts. A partial value printed and read again
// must give the same bytes.
std::string CheckDateReaders(const char* text, uint32_t amount, int unit) {
  bool dateLike = std::strchr(text, '-') != nullptr || std::strchr(text, ':') != nullptr;
  CBlock partial(ConvertStringToVelGenDateTime(text));
  REQUIRE((partial != nullptr) == dateLike);
  CBlock either(ConvertStringToVelDateOrTime(text));
  REQUIRE((either != nullptr) == dateLike);
  if (partial != nullptr) {
    CText printed(VelDateTimeToString(static_cast<VelDateTime*>(partial.get())));
    REQUIRE(printed != nullptr);
    CBlock again(ConvertStringToVelGenDateTime(printed.get()));
    REQUIRE(again != nullptr);
    REQUIRE(std::memcmp(again.get(), partial.get(), sizeof(VelDateTime)) == 0);
  }

  std::unique_ptr<VelDateTime, FreeDeleter> value(ConvertStringToVelDateTime(text));
  if (value == nullptr) return "";
  VelDateTime original = *value;
  VelDateTime normal = original;
  // If adding zero seconds changes the bytes, the value was not in normal form, and the round trip
  // is not checked.
  bool isNormal = AddToVelDateTime(&normal, 0, VEL_UNIT_SECONDS) != nullptr &&
                  std::memcmp(&normal, &original, sizeof normal) == 0;
  VelDateTime* shifted = AddToVelDateTime(value.get(), amount, unit);
  // A failed shift must leave the value as it was read.
  if (shifted == nullptr) {
    REQUIRE(std::memcmp(value.get(), &original, sizeof original) == 0);
    return "";
  }
  REQUIRE(shifted->hasDate == 1 && shifted->hasTime == 1);
  // Shifting back restores a calendar value unless the year wrapped past 65535 on the way: from a
  // year of at most 9999, 50,000 years of days keep clear of the wrap. (A text such as "-1-1-1"
  // gives year 65535, which the calendar carries but a wrap does not give back.)
  if (isNormal && original.date.year <= 9999 && unit >= VEL_UNIT_NANOSECONDS &&
      unit <= VEL_UNIT_WEEKS &&
      ShiftInDays(amount, unit) < 50000LL * 366) {
    // The guard above bounds the shift to 50000 × 366 days and to the unit range, so subtracting
    // the same amount must give back the original bytes.
    VelDateTime* back = SubtractFromVelDateTime(shifted, amount, unit);
    if (back != nullptr) REQUIRE(std::memcmp(back, &original, sizeof original) == 0);
  }
  return "";
}

std::string CheckParseByFormat(const char* text) {
  // Text before the first '|' is the format and the rest is parsed. Without a bar, the default
  // format is applied to the whole text.
  const char* bar = std::strchr(text, '|');
  std::string format = bar != nullptr ? std::string(text, bar) : "%Y-%m-%d %H:%M:%S";
  const char* subject = bar != nullptr ? bar + 1 : text;
  struct tm parts;
  std::memset(&parts, 0, sizeof parts);
  const char* end = ParseTimeByFormat(subject, format.c_str(), &parts);
  // A non-null end must point inside the subject or at its terminator.
  if (end != nullptr) REQUIRE(end >= subject && end <= subject + std::strlen(subject));
  return "";
}

// A child pool of the root pool for the life of one run.
class RunPool {
 public:
  // A pool is created only after the root pool initialised. Otherwise get() stays null and the
  // pooled-string check is skipped.
  RunPool() {
    if (InitializeMemPool() != 1) return;
    initialised_ = true;
    if (CreateMemPool(&pool_, nullptr, nullptr) != 1) pool_ = nullptr;
  }
  // The child pool is destroyed before the root pool is deinitialised, the reverse of setup.
  ~RunPool() {
    if (pool_ != nullptr) DestroyMemPool(pool_);
    if (initialised_) DeInitializeMemPool();
  }
  MemPool* get() const { return pool_; }

 private:
  bool initialised_ = false;
  MemPool* pool_ = nullptr;
};

}  // namespace

std::string RunDictionaryValuesHarness(const uint8_t* data, size_t size) {
  if (size == 0) return "";
  // One byte picks both values: a first byte of 30 gives code 4 and unit 8.
  uint8_t code = static_cast<uint8_t>(data[0] % 26);
  int unit = data[0] % 11;
  size_t textLength = size - 1;
  // The text in a block of exactly its size and a terminator, so a read past it is caught.
  std::unique_ptr<char[]> text(new char[textLength + 1]);
  if (textLength > 0) std::memcpy(text.get(), data + 1, textLength);
  text[textLength] = '\0';
  uint32_t amount = 0;
  // The first up to four text bytes, big-endian: bytes 0x01 0x02 give 258.
  for (size_t i = 0; i < textLength && i < 4; ++i) amount = (amount << 8) | data[1 + i];

  // The pool lives across all steps of this run and is released when the function returns.
  RunPool pool;
  CHECK_STEP(CheckStoredValue(text.get(), textLength, code, pool.get()));
  CHECK_STEP(CheckStrictReaders(text.get()));
  CHECK_STEP(CheckDateReaders(text.get(), amount, unit));
  CHECK_STEP(CheckParseByFormat(text.get()));
  return "";
}
