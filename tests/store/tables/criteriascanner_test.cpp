// Tests of the criteria scanner: longest match, the keyword rule, numbers, quoted literals and
// invalid characters, shown as the token sequence a text gives.
#include "store/tables/criteriascanner.h"

#include <gtest/gtest.h>

#include <string>

#include "store/tables/criterianode.h"

namespace {

// Turns each token kind into the short label used in the expected strings.
const char* TokenName(CriteriaToken token) {
  switch (token) {
    case CriteriaToken::kEnd: return "END";
    case CriteriaToken::kAnd: return "AND";
    case CriteriaToken::kOr: return "OR";
    case CriteriaToken::kValue: return "VALUE";
    case CriteriaToken::kName: return "NAME";
    case CriteriaToken::kLeftParen: return "(";
    case CriteriaToken::kRightParen: return ")";
    case CriteriaToken::kLess: return "LT";
    case CriteriaToken::kGreater: return "GT";
    case CriteriaToken::kLessEqual: return "LE";
    case CriteriaToken::kGreaterEqual: return "GE";
    case CriteriaToken::kEqual: return "EQ";
    case CriteriaToken::kNotEqual: return "NE";
    case CriteriaToken::kEndOfLine: return "EOL";
    case CriteriaToken::kInvalid: return "INVALID";
  }
  // Reached only for a value outside the listed kinds, so an unexpected kind shows as "?" in the
  // failure message.
  return "?";
}

// Tokens up to the end, each as KIND or KIND:text for names, values and invalid characters.
std::string Tokens(const char* text) {
  // The scanner is held by value and NextCriteriaToken moves it on through its address.
  CriteriaScanner scanner = StartCriteriaScanner(text);
  std::string out;
  for (;;) {
    CriteriaTokenSpan span = NextCriteriaToken(&scanner);
    if (!out.empty()) out += " ";
    out += TokenName(span.token);
    if (span.token == CriteriaToken::kName || span.token == CriteriaToken::kValue ||
        span.token == CriteriaToken::kInvalid) {
      // The span points into the text with a length, so only the token's own characters are
      // copied.
      out += ":" + std::string(span.start, span.length);
    }
    // END is appended before returning, so every expected string ends with it; a text that never
    // gives kEnd would keep this loop running.
    if (span.token == CriteriaToken::kEnd) return out;
  }
}

// Matching takes the longest token at each point: "<<=" gives LT then LE, "<>" gives LT then GT,
// and "12." gives a value followed by an invalid point. A quote whose contents do not form a
// literal is itself invalid, and scanning goes on right after it, as "'a;b'" shows.
TEST(CriteriaScannerTest, TextsGiveTheirTokens) {
  struct Case {
    const char* text;
    const char* tokens;
  } const cases[] = {
      {"", "END"},
      {"and or And OR andy or2 order an o",
       "AND OR NAME:And NAME:OR NAME:andy NAME:or2 NAME:order NAME:an NAME:o END"},
      {"1and", "VALUE:1 AND END"},
      {"a_1 B9_", "NAME:a_1 NAME:B9_ END"},
      {"_a", "INVALID:_ NAME:a END"},
      {"12 1.25 12. .5 1.2.3",
       "VALUE:12 VALUE:1.25 VALUE:12 INVALID:. INVALID:. VALUE:5 VALUE:1.2 INVALID:. VALUE:3 END"},
      {"-5", "INVALID:- VALUE:5 END"},
      {"< > <= >= = != <> == !", "LT GT LE GE EQ NE LT GT EQ EQ INVALID:! END"},
      {"<<=", "LT LE END"},
      {"()\n", "( ) EOL END"},
      {" \t\r", "INVALID:\r END"},
      {"''", "VALUE:'' END"},
      {"'it''s'", "VALUE:'it' VALUE:'s' END"},
      {"'a_1' '1a_' '1_a'",
       "VALUE:'a_1' VALUE:'1a_' INVALID:' VALUE:1 INVALID:_ NAME:a INVALID:' END"},
      {"'a;b'", "INVALID:' NAME:a INVALID:; NAME:b INVALID:' END"},
      {"'open", "INVALID:' NAME:open END"},
      {"'\xff'", "INVALID:' INVALID:\xff INVALID:' END"},
  };
  for (const Case& c : cases) EXPECT_EQ(Tokens(c.text), c.tokens) << "text: " << c.text;
}

// Each relational token maps to its node code; any other token gives 0.
TEST(CriteriaScannerTest, RelationalCodes) {
  EXPECT_EQ(CriteriaRelationalCode(CriteriaToken::kLess), CRITERIA_OP_LT);
  EXPECT_EQ(CriteriaRelationalCode(CriteriaToken::kGreater), CRITERIA_OP_GT);
  EXPECT_EQ(CriteriaRelationalCode(CriteriaToken::kLessEqual), CRITERIA_OP_LE);
  EXPECT_EQ(CriteriaRelationalCode(CriteriaToken::kGreaterEqual), CRITERIA_OP_GE);
  EXPECT_EQ(CriteriaRelationalCode(CriteriaToken::kEqual), CRITERIA_OP_EQ);
  EXPECT_EQ(CriteriaRelationalCode(CriteriaToken::kNotEqual), CRITERIA_OP_NE);
  EXPECT_EQ(CriteriaRelationalCode(CriteriaToken::kAnd), 0);
  EXPECT_EQ(CriteriaRelationalCode(CriteriaToken::kName), 0);
}

}  // namespace
