// The criteria scanner: cuts a criteria text into tokens.
//
// Tokens are found by longest match; where two kinds match the same length the keyword wins, so
// "and" and "or" are keywords only when no letter, digit or underscore follows. Names and values
// keep their exact text as a span of the scanned text. The scanner state is a small record that
// the caller owns, so that scans of different texts never meet.
#pragma once

#include <cstddef>
#include <cstdint>

enum class CriteriaToken : uint8_t {
  kEnd,            // the terminating zero of the text
  kAnd,            // "and", lower case only
  kOr,             // "or", lower case only
  kValue,          // digits, digits.digits, or a quoted literal (quotes included)
  kName,           // a letter, then letters, digits and underscores
  kLeftParen,      // "("
  kRightParen,     // ")"
  kLess,           // "<"
  kGreater,        // ">"
  kLessEqual,      // "<="
  kGreaterEqual,   // ">="
  kEqual,          // "="
  kNotEqual,       // "!="
  kEndOfLine,      // a newline
  kInvalid,        // any other character, or a quote that begins no complete literal
};

struct CriteriaScanner {
  const char* text;   // zero-terminated; not owned
  size_t position;    // where the next token search starts
};

struct CriteriaTokenSpan {
  CriteriaToken token;
  const char* start;   // the token's text inside the scanned text
  size_t length;
};

// A scanner at the start of text.
CriteriaScanner StartCriteriaScanner(const char* text);
// The next token; spaces and tabs between tokens are skipped. At the end of the text it answers
// kEnd again and again.
CriteriaTokenSpan NextCriteriaToken(CriteriaScanner* scanner);

// The operator code of a relational token (CRITERIA_OP_LT ... CRITERIA_OP_NE), or 0 for any other.
uint8_t CriteriaRelationalCode(CriteriaToken token);
