// Text scanning shared by the library's readers: blanks, signed decimals, scanf-style patterns,
// ASCII case and line ends.
#include "common/textscan.h"

#include <climits>

bool IsBlankChar(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

bool IsDigitChar(char c) { return c >= '0' && c <= '9'; }

const char* SkipBlanks(const char* text) {
  while (IsBlankChar(*text)) ++text;
  return text;
}

const char* SkipDigits(const char* text) {
  while (IsDigitChar(*text)) ++text;
  return text;
}

bool ReadSign(const char** cursor) {
  const char c = **cursor;
  if (c != '+' && c != '-') return false;
  ++*cursor;
  return c == '-';
}

// ---------------------------------------------------------------------------------------------
// Decimals

namespace {

// Adds one digit to a magnitude held within limit; false (magnitude untouched) when the result
// would pass it.
bool AppendDigitWithin(uint64_t limit, uint64_t digit, uint64_t* magnitude) {
  // The digit test keeps limit - digit from wrapping below zero, and comparing against (limit -
  // digit) / 10 checks magnitude * 10 + digit <= limit without computing a product that could
  // overflow; with limit 2147483648 and magnitude 214748364, digit 8 fits exactly (2147483640 / 10
  // = 214748364) while digit 9 fails (2147483639 / 10 = 214748363).
  if (digit > limit || *magnitude > (limit - digit) / 10) return false;
  *magnitude = *magnitude * 10 + digit;
  return true;
}

}  // namespace

bool ReadDecimal(const char* text, DecimalOverflow rule, uint64_t limit, DecimalReading* reading) {
  DecimalReading result;
  const char* p = text;
  result.negative = ReadSign(&p);
  // The loop takes every digit even after the limit is passed, so digits counts the whole run and
  // end lands after it.
  for (; IsDigitChar(*p); ++p, ++result.digits) {
    const uint64_t digit = static_cast<uint64_t>(*p - '0');
    if (rule == DecimalOverflow::kWrap) {
      result.magnitude = result.magnitude * 10u + digit;   // unsigned: wraps modulo 2^64
    } else if (!result.beyondLimit && !AppendDigitWithin(limit, digit, &result.magnitude)) {
      // Once set, beyondLimit stops further appends, leaving the magnitude pinned at limit for the
      // rest of the run.
      result.beyondLimit = true;
      result.magnitude = limit;
    }
  }
  result.end = p;
  *reading = result;
  // A lone sign still fills *reading, with end just after the sign.
  if (result.digits == 0) return false;
  return !(rule == DecimalOverflow::kRefuse && result.beyondLimit);
}

uint64_t WrappedValue(const DecimalReading& reading) {
  // Unsigned subtraction wraps, so "-5" gives 2^64 - 5, whose low 32 bits read back as -5 in an
  // int.
  return reading.negative ? 0u - reading.magnitude : reading.magnitude;
}

bool ScanInt(const char** cursor, DecimalOverflow rule, int* value) {
  // A magnitude of 2^31 fits only as INT_MIN, so the sign decides once the digits are read.
  constexpr uint64_t kNegativeLimit = uint64_t{INT_MAX} + 1;
  DecimalReading reading;
  // The one limit 2^31 serves both signs, so "2147483648" passes ReadDecimal under kRefuse and is
  // refused at the sign check below.
  if (!ReadDecimal(SkipBlanks(*cursor), rule, kNegativeLimit, &reading)) return false;
  if (rule == DecimalOverflow::kWrap) {
    *value = static_cast<int>(static_cast<uint32_t>(WrappedValue(reading)));
  } else {
    const uint64_t largest = reading.negative ? kNegativeLimit : uint64_t{INT_MAX};
    if (reading.magnitude > largest) {
      if (rule == DecimalOverflow::kRefuse) return false;
      reading.magnitude = largest;
    }
    // The magnitude is at most 2^31 here, so negating it in 64 bits cannot overflow and -2^31
    // still fits an int.
    const int64_t magnitude = static_cast<int64_t>(reading.magnitude);
    *value = static_cast<int>(reading.negative ? -magnitude : magnitude);
  }
  *cursor = reading.end;
  return true;
}

// ---------------------------------------------------------------------------------------------
// scanf-style patterns

namespace {

// A run of at most width (0: any number of) non-blank characters, after any blanks.
bool ScanWord(const char** cursor, size_t width, std::string* text) {
  const char* start = SkipBlanks(*cursor);
  const char* q = start;
  // With width 3 on "abcdef" the run stops after "abc"; the rest stays for the next conversion.
  while (*q != '\0' && !IsBlankChar(*q) && (width == 0 || static_cast<size_t>(q - start) < width)) {
    ++q;
  }
  // Blanks running up to the end of the text leave an empty run, which counts as a mismatch.
  if (q == start) return false;
  text->assign(start, q);
  *cursor = q;
  return true;
}

// One conversion (the pattern stands just after its '%'); false on a mismatch.
bool ScanConversion(const char** pattern, const char** cursor, DecimalOverflow numbers,
                    ScannedField* field) {
  const char* f = *pattern;
  size_t width = 0;
  while (IsDigitChar(*f)) width = width * 10 + static_cast<size_t>(*f++ - '0');
  *pattern = f;
  switch (*f) {
    case 'd':
      return ScanInt(cursor, numbers, &field->number);
    case 'c':
      // %c skips no blanks, and only the terminator fails it.
      if (**cursor == '\0') return false;
      field->character = *(*cursor)++;
      return true;
    case 's':
      return ScanWord(cursor, width, &field->text);
    default:
      return false;
  }
}

}  // namespace

int ScanPattern(const char* text, const char* pattern, DecimalOverflow numbers,
                std::vector<ScannedField>* fields, const char** end) {
  fields->clear();
  const char* p = text;
  const char* afterLastField = text;
  for (const char* f = pattern; *f != '\0'; ++f) {
    if (IsBlankChar(*f)) {
      p = SkipBlanks(p);
      continue;
    }
    if (*f != '%') {
      // The text's terminator never equals a pattern character, so a text that ends early stops
      // here.
      if (*p != *f) break;
      ++p;
      continue;
    }
    // A '%' at the end of the pattern leaves f on the terminator; ScanConversion then fails and
    // the break keeps the loop from stepping past it.
    ++f;
    ScannedField field;
    if (!ScanConversion(&f, &p, numbers, &field)) break;
    fields->push_back(std::move(field));
    // Blanks or literals matched after the last field do not move afterLastField.
    afterLastField = p;
  }
  if (end != nullptr) *end = afterLastField;
  return static_cast<int>(fields->size());
}

// ---------------------------------------------------------------------------------------------
// Letter case

char AsciiToLower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c;
}

bool EqualsIgnoringCase(const char* a, const char* b) {
  for (; *a != '\0' && *b != '\0'; ++a, ++b) {
    if (AsciiToLower(*a) != AsciiToLower(*b)) return false;
  }
  // The loop stops at the first terminator, so "ab" against "abc" ends with 0 against 'c' and
  // answers false.
  return *a == *b;
}

bool StartsWithIgnoringCase(const char* text, const char* prefix) {
  for (size_t i = 0; prefix[i] != '\0'; ++i) {
    // A text shorter than prefix supplies its terminator, which differs from the prefix character
    // and ends the loop.
    if (AsciiToLower(text[i]) != AsciiToLower(prefix[i])) return false;
  }
  return true;
}

// ---------------------------------------------------------------------------------------------
// Lines

void StripLineEnd(std::string* line) {
  while (!line->empty() && (line->back() == '\n' || line->back() == '\r')) line->pop_back();
}
