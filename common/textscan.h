// Text scanning shared by the library's readers: blanks and digits, signed decimals under an
// overflow rule the caller states, a scanf-style pattern reader, comparisons that ignore the case
// of ASCII letters, and line ends.
//
// Owns nothing: every function reads the caller's text and answers values or positions inside
// that text. Nothing here depends on the C locale (a blank is one of the six C blanks, a letter
// one of the 52 ASCII letters), so a reader accepts the same texts on every host. What a reader
// accepts beyond these pieces (a whole text or a prefix, which blanks, which range) stays with
// the reader: the pieces only report what they found.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// ---- Characters

// True for ' ', '\t', '\n', '\v', '\f' and '\r' (isspace of the C locale).
bool IsBlankChar(char c);
// True for '0' to '9'.
bool IsDigitChar(char c);
// The first character of text that is not a blank (text's terminator when all are).
const char* SkipBlanks(const char* text);
// The first character of text that is not a decimal digit.
const char* SkipDigits(const char* text);
// Steps *cursor over one '+' or '-' if it stands there; true when it was '-'.
bool ReadSign(const char** cursor);

// ---- Decimals

// How ReadDecimal takes digits whose value passes the caller's limit.
enum class DecimalOverflow {
  kWrap,      // the magnitude is the digits' value modulo 2^64; a caller narrowing it to fewer bits
              // keeps their low bits, as two's complement arithmetic does. The limit is not used.
  kSaturate,  // the magnitude stops at the limit, and beyondLimit says so.
  kRefuse,    // the number is unreadable: ReadDecimal answers false and beyondLimit says why.
};

// What ReadDecimal found.
struct DecimalReading {
  bool negative = false;       // a '-' stood before the digits
  uint64_t magnitude = 0;      // the digits' value under the rule
  size_t digits = 0;           // how many digits followed the sign
  bool beyondLimit = false;    // the digits' value passed the limit (kSaturate and kRefuse)
  const char* end = nullptr;   // after the last digit; after the sign when no digit followed it
};

// Reads an optional '+' or '-' and the decimal digits after it at text; no blanks are skipped,
// and every digit of the run is taken whatever its value. False when no digit follows the sign,
// or under kRefuse when the value passes limit; *reading is filled in either way, so that a
// reader with rules of its own (an empty text read as 0, say) can tell what was there.
bool ReadDecimal(const char* text, DecimalOverflow rule, uint64_t limit, DecimalReading* reading);
// The reading as a two's complement value: the magnitude, negated modulo 2^64 after a '-'.
uint64_t WrappedValue(const DecimalReading& reading);
// scanf's %d: blanks, then a decimal that must fit an int (INT_MIN included) under kRefuse and
// kSaturate (which stops at INT_MIN or INT_MAX), or keeps its low 32 bits under kWrap. On success
// *cursor moves past the digits; on failure it stays where it was.
bool ScanInt(const char** cursor, DecimalOverflow rule, int* value);

// ---- scanf-style patterns

// One field read by ScanPattern: %d fills number, %c character, %s text.
struct ScannedField {
  int number = 0;
  char character = 0;
  std::string text;
};

// Reads text against a scanf-style pattern and answers how many fields were read before the
// first mismatch, as sscanf counts them; the fields go to *fields in order. The pattern holds %d
// (ScanInt under the numbers rule), %c (any one character, blanks included, no blank skipped),
// %s and %Ns (a run of at most N non-blank characters after any blanks, never cut to a buffer);
// a blank in the pattern skips any blanks of the text; any other character must match itself.
// When end is given it receives the position just after the last field read (text when none).
int ScanPattern(const char* text, const char* pattern, DecimalOverflow numbers,
                std::vector<ScannedField>* fields, const char** end = nullptr);

// ---- Letter case

// c with an ASCII capital turned into its small letter; every other byte as it is.
char AsciiToLower(char c);
// True when the two texts are equal but for the case of ASCII letters; bytes above 127 compare
// exactly. Both texts must be present.
bool EqualsIgnoringCase(const char* a, const char* b);
// True when text begins with prefix but for the case of ASCII letters (an empty prefix always
// does). Reads text no further than prefix is long or text ends.
bool StartsWithIgnoringCase(const char* text, const char* prefix);

// ---- Lines

// Removes every CR and LF at the end of line: a LF, a CR LF, a lone CR or any run of them.
void StripLineEnd(std::string* line);
