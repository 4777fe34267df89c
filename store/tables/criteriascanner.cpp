// The criteria scanner; see criteriascanner.h.
//
// Letters are the ASCII letters only; every byte outside the token set (a tab inside quotes, a
// carriage return, a minus sign, any byte of 0x7F and above) is an invalid character.
#include "store/tables/criteriascanner.h"

#include "store/tables/criterianode.h"

namespace {

bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsNameCharacter(char c) { return IsLetter(c) || IsDigit(c) || c == '_'; }

// Printable ASCII punctuation that may stand alone inside a quoted literal: everything from
// '!' to '~' that is neither a letter nor a digit, except the quote, the semicolon and the
// underscore.
bool IsLiteralPunctuation(char c) {
  if (c < '!' || c > '~' || IsLetter(c) || IsDigit(c)) return false;
  return c != '\'' && c != ';' && c != '_';
}

// The end of the quoted literal that starts at the quote at p (just after its closing quote), or
// null when no complete literal starts there. Inside the quotes an underscore is allowed only in
// a run that began with a letter, so the scan remembers whether such a run is open.
const char* EndOfQuotedLiteral(const char* p) {
  bool inLetterRun = false;
  for (++p;; ++p) {
    char c = *p;
    if (c == '\'') return p + 1;
    if (IsLetter(c)) {
      inLetterRun = true;
    } else if (IsDigit(c)) {
      // A digit continues an open run or stands alone as an item.
    } else if (c == '_') {
      if (!inLetterRun) return nullptr;
    } else if (c == ' ' || IsLiteralPunctuation(c)) {
      inLetterRun = false;
    } else {
      return nullptr;   // end of text, tab, newline, semicolon, control or non-ASCII byte
    }
  }
}

const char* EndOfNumber(const char* p) {
  while (IsDigit(*p)) ++p;
  if (*p == '.' && IsDigit(p[1])) {
    p += 2;
    while (IsDigit(*p)) ++p;
  }
  return p;
}

CriteriaToken WordToken(const char* start, size_t length) {
  if (length == 3 && start[0] == 'a' && start[1] == 'n' && start[2] == 'd')
    return CriteriaToken::kAnd;
  if (length == 2 && start[0] == 'o' && start[1] == 'r') return CriteriaToken::kOr;
  return CriteriaToken::kName;
}

}  // namespace

CriteriaScanner StartCriteriaScanner(const char* text) { return CriteriaScanner{text, 0}; }

CriteriaTokenSpan NextCriteriaToken(CriteriaScanner* scanner) {
  const char* p = scanner->text + scanner->position;
  while (*p == ' ' || *p == '\t') ++p;
  const char* start = p;
  CriteriaToken token = CriteriaToken::kInvalid;
  char c = *p;
  if (c == '\0') {
    token = CriteriaToken::kEnd;
  } else if (IsLetter(c)) {
    while (IsNameCharacter(*p)) ++p;
    token = WordToken(start, static_cast<size_t>(p - start));
  } else if (IsDigit(c)) {
    p = EndOfNumber(p);
    token = CriteriaToken::kValue;
  } else if (c == '\'') {
    const char* end = EndOfQuotedLiteral(p);
    if (end != nullptr) {
      p = end;
      token = CriteriaToken::kValue;
    } else {
      ++p;
    }
  } else {
    ++p;
    switch (c) {
      case '(': token = CriteriaToken::kLeftParen; break;
      case ')': token = CriteriaToken::kRightParen; break;
      case '\n': token = CriteriaToken::kEndOfLine; break;
      case '=': token = CriteriaToken::kEqual; break;
      case '<':
        token = CriteriaToken::kLess;
        if (*p == '=') {
          token = CriteriaToken::kLessEqual;
          ++p;
        }
        break;
      case '>':
        token = CriteriaToken::kGreater;
        if (*p == '=') {
          token = CriteriaToken::kGreaterEqual;
          ++p;
        }
        break;
      case '!':
        if (*p == '=') {
          token = CriteriaToken::kNotEqual;
          ++p;
        }
        break;
      default: break;
    }
  }
  scanner->position = static_cast<size_t>(p - scanner->text);
  return CriteriaTokenSpan{token, start, static_cast<size_t>(p - start)};
}

uint8_t CriteriaRelationalCode(CriteriaToken token) {
  switch (token) {
    case CriteriaToken::kLess: return CRITERIA_OP_LT;
    case CriteriaToken::kGreater: return CRITERIA_OP_GT;
    case CriteriaToken::kLessEqual: return CRITERIA_OP_LE;
    case CriteriaToken::kGreaterEqual: return CRITERIA_OP_GE;
    case CriteriaToken::kEqual: return CRITERIA_OP_EQ;
    case CriteriaToken::kNotEqual: return CRITERIA_OP_NE;
    default: return 0;
  }
}
