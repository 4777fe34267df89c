// Tests of the criteria parser: the trees that texts give (printed in one line), the texts that
// give none, the bounded parser stack, running out of memory and parsing on two threads at once.
#include "store/tables/criteriaparser.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "store/storetestsupport.h"

namespace {

using storetest::CapturedLog;

// The printed tree of a text ("null" when it does not parse); the tree is released.
std::string Parsed(const std::string& text) {
  CriteriaNode* tree = CreateCriteriaTree(text.c_str());
  std::string printed = PrintCriteriaTreeForTesting(tree);
  FreeCriteriaTree(tree);
  return printed;
}

std::string Nested(int levels, const std::string& inner) {
  return std::string(static_cast<size_t>(levels), '(') + inner +
         std::string(static_cast<size_t>(levels), ')');
}

// "c0 = 0 and c1 = 1 and ..." with count leaves.
std::string Chain(int count) {
  std::string text;
  for (int i = 0; i < count; ++i) {
    if (i > 0) text += " and ";
    text += "c" + std::to_string(i) + " = " + std::to_string(i);
  }
  return text;
}

struct ParseCase {
  const char* text;
  const char* tree;
};

TEST(CriteriaParserTest, TextsGiveTheirTrees) {
  const ParseCase cases[] = {
      // and/or share one precedence and group from the right; parentheses override.
      {"a = 1 and b = 2 or c = 3", "and(=(a,1),or(=(b,2),=(c,3)))"},
      {"(a = 1 and b = 2) or c = 3", "or(and(=(a,1),=(b,2)),=(c,3))"},
      {"p = 1 or q = 2 and r = 3", "or(=(p,1),and(=(q,2),=(r,3)))"},
      {"a=1 and b=2 and c=3", "and(=(a,1),and(=(b,2),=(c,3)))"},
      {"a = 1 and (b = 2 or c = 3) and d = 4", "and(=(a,1),and(or(=(b,2),=(c,3)),=(d,4)))"},
      {"((a = 1))", "=(a,1)"},
      {"((a = 1) or (b = 2)) and c = 3", "and(or(=(a,1),=(b,2)),=(c,3))"},
      // Every relational operator; the literal first gives the mirrored leaf.
      {"a<1", "<(a,1)"},
      {"a>1", ">(a,1)"},
      {"a<=1", "<=(a,1)"},
      {"a>=1", ">=(a,1)"},
      {"a=1", "=(a,1)"},
      {"a!=1", "!=(a,1)"},
      {"3 < size", ">(size,3)"},
      {"3 > size", "<(size,3)"},
      {"3 <= size", ">=(size,3)"},
      {"3 >= size", "<=(size,3)"},
      {"3 = size", "=(size,3)"},
      {"3 != size", "!=(size,3)"},
      {"'x' = name", "=(name,'x')"},
      // Values keep their exact text; decimals need digits on both sides of the point.
      {"x > 1.25", ">(x,1.25)"},
      {"x = 007", "=(x,007)"},
      {"name = ''", "=(name,'')"},
      {"name = 'it'", "=(name,'it')"},
      {"a = 'x_1'", "=(a,'x_1')"},
      {"a = '1a_'", "=(a,'1a_')"},
      {"a = 'A b-c/d:e.f %!#$&()*+,<=>?@[\\]^`{|}~\"'",
       "=(a,'A b-c/d:e.f %!#$&()*+,<=>?@[\\]^`{|}~\"')"},
      // Keywords are lower case and lose to a longer name.
      {"order = 1", "=(order,1)"},
      {"andy = 1 or or2 = 2", "or(=(andy,1),=(or2,2))"},
      {"AND = 1", "=(AND,1)"},
      {"Or = 1", "=(Or,1)"},
      {"a1_b = 'v'", "=(a1_b,'v')"},
      {"a=1and b=2", "and(=(a,1),=(b,2))"},
      {"x=1or y=2", "or(=(x,1),=(y,2))"},
      // Spaces and tabs between tokens are skipped.
      {"\t a\t=\t1 \t", "=(a,1)"},
      // Several lines: the last line's tree.
      {"a = 1\nb = 2", "=(b,2)"},
      {"a = 1 and b = 2\n(c = 3)\nd = 4 or e = 5", "or(=(d,4),=(e,5))"},
  };
  for (const ParseCase& c : cases) EXPECT_EQ(Parsed(c.text), c.tree) << "text: " << c.text;
}

TEST(CriteriaParserTest, InvalidTextsGiveNoTree) {
  const char* const cases[] = {
      "", "   ", "\t", "\n",
      "(a = 1", "a = 1)", "()", "(a = 1) (b = 2)", "a = 1 and", "and a = 1", "a = 1 or",
      "a = 1 AND b = 2",       // AND is a name
      "x = -1", "-1 = x",      // no signed numbers
      "name = 'it''s'",        // two adjacent literals
      "a = b", "1 = 1", "a <> 1", "a == 1", "a = = 1", "a ! = 1", "a !1", "a = 1 2", "a 1",
      "a = 1 #", "# a = 1", "a = 1;", "a = 1\r",
      "a = 12.", "a = .5", "a = 1.2.3", "a = 1e5",
      "a = '1_a'", "a = '_a'", "a = 'a;b'", "a = 'a\tb'", "a = 'a\nb'", "a = 'caf\xc3\xa9'",
      "a = 'x\x7f'", "a = 'unclosed", "a = '", "_a = 1",
      "flag = true",           // an unquoted true is a name
      "a = 1\n",               // the copy ends with an empty line
      "a = 1\n\nb = 2", "a = 1\nb =", "a = 1\n)",
  };
  for (const char* text : cases) EXPECT_EQ(Parsed(text), "null") << "text: " << text;
  EXPECT_EQ(CreateCriteriaTree(nullptr), nullptr);
}

TEST(CriteriaParserTest, FailedParseLeavesNothingForTheNext) {
  EXPECT_EQ(Parsed("a = 1 #"), "null");
  EXPECT_EQ(Parsed("b = 2"), "=(b,2)");
  EXPECT_EQ(Parsed("(c = 3 and (d = 4"), "null");
  EXPECT_EQ(Parsed("e = 5"), "=(e,5)");
}

TEST(CriteriaParserTest, TreeNodesKnowTheirParents) {
  CriteriaNode* tree = CreateCriteriaTree("a = 1 and (b = 2 or c = 3)");
  ASSERT_NE(tree, nullptr);
  EXPECT_EQ(tree->parent, nullptr);
  EXPECT_EQ(tree->name, nullptr);
  EXPECT_EQ(tree->value, nullptr);
  EXPECT_EQ(tree->op, CRITERIA_OP_AND);
  EXPECT_EQ(tree->left->parent, tree);
  EXPECT_EQ(tree->right->parent, tree);
  EXPECT_EQ(tree->right->left->parent, tree->right);
  EXPECT_EQ(tree->left->left, nullptr);
  EXPECT_EQ(tree->left->right, nullptr);
  EXPECT_EQ(tree->left->colIndex, 0);
  EXPECT_EQ(tree->left->colType, 0);
  FreeCriteriaTree(tree);
}

TEST(CriteriaParserTest, NestingIsBoundedByTheParserStackOnly) {
  EXPECT_EQ(Parsed(Nested(300, "a = 1")), "=(a,1)");
  EXPECT_EQ(Parsed(Nested(9000, "a = 1")), "=(a,1)");
  EXPECT_EQ(Parsed(Nested(10000, "a = 1")), "null");
  EXPECT_EQ(Parsed(Nested(1000000, "a = 1")), "null");
  // An unbalanced million opening parentheses fails the same way.
  EXPECT_EQ(Parsed(std::string(1000000, '(')), "null");
}

TEST(CriteriaParserTest, LongChainsOfLeavesParse) {
  CriteriaNode* tree = CreateCriteriaTree(Chain(4000).c_str());
  ASSERT_NE(tree, nullptr);
  int depth = 0;
  const CriteriaNode* node = tree;
  for (; node->op == CRITERIA_OP_AND; node = node->right) {
    EXPECT_EQ(node->left->op, CRITERIA_OP_EQ);
    ++depth;
  }
  EXPECT_EQ(depth, 3999);
  EXPECT_STREQ(node->name, "c3999");
  FreeCriteriaTree(tree);
  // Each leaf of a chain holds two stack entries until the chain is folded: the limit applies.
  EXPECT_EQ(Parsed(Chain(6000)), "null");
}

TEST(CriteriaParserTest, TextLengthIsNotLimited) {
  std::string longName(1 << 20, 'n');
  std::string longLiteral = "'" + std::string(1 << 20, 'v') + "'";
  CriteriaNode* tree = CreateCriteriaTree((longName + " = " + longLiteral).c_str());
  ASSERT_NE(tree, nullptr);
  EXPECT_EQ(std::string(tree->name), longName);
  EXPECT_EQ(std::string(tree->value), longLiteral);
  FreeCriteriaTree(tree);

  // A hundred thousand lines: every earlier line's tree is released, the last one is the result.
  std::string lines;
  for (int i = 0; i < 100000; ++i) lines += "a = " + std::to_string(i) + " or b = 1\n";
  lines += "last = 1";
  EXPECT_EQ(Parsed(lines), "=(last,1)");
}

// Every allocation of a parse made to fail in turn: the parse gives no tree, writes the memory
// line once, leaks nothing (the sanitizer and valgrind runs check) and the next parse works.
TEST(CriteriaParserTest, RunningOutOfMemoryFailsTheParse) {
  // Long enough that the parser stack grows past its first 200 entries.
  std::string text = "a = 1 and (b = 'x' or c = 3)\n" + Chain(150);
  CapturedLog log;
  int failures = 0;
  for (int successes = 0;; ++successes) {
    FailCriteriaAllocationAfterForTesting(successes);
    CriteriaNode* tree = CreateCriteriaTree(text.c_str());
    FailCriteriaAllocationAfterForTesting(-1);
    if (tree != nullptr) {
      FreeCriteriaTree(tree);
      break;
    }
    ++failures;
    ASSERT_LT(successes, 10000);
  }
  // The copy, the stack and its growth, and two texts and a node per leaf and per join.
  EXPECT_GT(failures, 3 * 150);
  EXPECT_EQ(log.Count("[ERROR]", "Unable to allocate memory\n"), static_cast<size_t>(failures));
  EXPECT_EQ(Parsed("a = 1 and b = 2"), "and(=(a,1),=(b,2))");
}

TEST(CriteriaParserTest, TwoThreadsParseAtOnce) {
  const std::string first = Chain(50);
  const std::string second = "x = 'one' or (y = 2 and z != 3)";
  const std::string firstTree = Parsed(first);
  const std::string secondTree = Parsed(second);
  auto parseMany = [](const std::string& text, const std::string& expected, int* mismatches) {
    for (int i = 0; i < 2000; ++i) {
      if (Parsed(text) != expected) ++*mismatches;
    }
  };
  int firstMismatches = 0;
  int secondMismatches = 0;
  std::thread one(parseMany, std::cref(first), std::cref(firstTree), &firstMismatches);
  std::thread two(parseMany, std::cref(second), std::cref(secondTree), &secondMismatches);
  one.join();
  two.join();
  EXPECT_EQ(firstMismatches, 0);
  EXPECT_EQ(secondMismatches, 0);
}

}  // namespace
