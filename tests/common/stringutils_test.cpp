// Tests of the text and byte helpers.
#include "common/stringutils.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "support/testsupport.h"

namespace {

// Owns a heap text answered by a helper.
struct Text {
  // Takes ownership of a pointer returned by a helper and releases it with free when the scope
  // ends; a null pointer is fine because free ignores null.
  explicit Text(char* p) : text(p) {}
  ~Text() { free(text); }
  // Copying is deleted so that two owners can never free the same block.
  Text(const Text&) = delete;
  Text& operator=(const Text&) = delete;
  // The owned block, read directly by the tests; it is null when the helper refused its input.
  char* text;
};

// A text argument for failure messages.
std::string Show(const char* text) { return text ? "\"" + std::string(text) + "\"" : "null"; }

using kttest::AsLogged;

// ---------------------------------------------------------------------------------------------
// Copies

TEST(AllocateAndSetString, CopiesIntoNewBlock) {
  const char original[] = "agent";
  char* out = nullptr;
  // A return of 1 means the copy was made; the refusal cases below expect 0.
  ASSERT_EQ(AllocateAndSetString(&out, original), 1);
  Text owned(out);
  EXPECT_STREQ(out, "agent");
  // The copy must be a fresh block, not the address of the argument.
  EXPECT_NE(out, original);
}

TEST(AllocateAndSetString, RefusesNullArguments) {
  // A non-null marker value lets the test see that a refused call clears the out-parameter to
  // null.
  char* out = reinterpret_cast<char*>(0x1);
  EXPECT_EQ(AllocateAndSetString(&out, nullptr), 0);
  EXPECT_EQ(out, nullptr);
  // With no out-parameter the call must refuse without writing anywhere.
  EXPECT_EQ(AllocateAndSetString(nullptr, "x"), 0);
}

TEST(AllocateAndSetNString, CopiesBytesIncludingZerosAndTerminates) {
  char* out = nullptr;
  // Exactly n bytes are copied even past an embedded zero: from "a\0bcd" with n 3 the copy holds
  // 'a', 0 and 'b' and then a terminator, which is why four bytes are compared below.
  ASSERT_EQ(AllocateAndSetNString(&out, "a\0bcd", 3), 1);
  Text owned(out);
  EXPECT_EQ(std::string(out, 4), std::string("a\0b\0", 4));
}

TEST(AllocateAndSetNString, ZeroLengthGivesEmptyText) {
  char* out = nullptr;
  // A null source is accepted when the length is 0, and the result is still an allocated empty
  // text that must be freed.
  ASSERT_EQ(AllocateAndSetNString(&out, nullptr, 0), 1);
  Text owned(out);
  EXPECT_STREQ(out, "");
}

TEST(AllocateAndSetNString, RefusesNegativeLengthAndNullBytes) {
  char* out = reinterpret_cast<char*>(0x1);
  // A negative length is refused with 0 and leaves the out-parameter null; a null source with a
  // positive length is refused the same way.
  EXPECT_EQ(AllocateAndSetNString(&out, "abc", -1), 0);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(AllocateAndSetNString(&out, nullptr, 2), 0);
  EXPECT_EQ(out, nullptr);
}

TEST(ReallocateAndSetString, ReplacesOldText) {
  char* out = nullptr;
  ASSERT_EQ(AllocateAndSetString(&out, "old"), 1);
  // Only the first n bytes of the source are kept, so "newer" with 3 yields "new"; ownership is
  // taken only after the call because the call replaces the block that out points to.
  ASSERT_EQ(ReallocateAndSetString(&out, "newer", 3), 1);
  Text owned(out);
  EXPECT_STREQ(out, "new");
}

TEST(ReallocateAndSetString, AcceptsBytesFromTheOldTextItself) {
  char* out = nullptr;
  ASSERT_EQ(AllocateAndSetString(&out, "hello"), 1);
  // The source points inside the block being replaced: from "hello", out + 1 with 3 must still
  // give "ell", so the bytes have to be read before the old block is released.
  ASSERT_EQ(ReallocateAndSetString(&out, out + 1, 3), 1);
  Text owned(out);
  EXPECT_STREQ(out, "ell");
}

TEST(ReallocateAndSetString, RefusedCallKeepsOldText) {
  char* out = nullptr;
  ASSERT_EQ(AllocateAndSetString(&out, "keep"), 1);
  // Ownership is taken before the refused call because the old block must survive it and still be
  // freed at the end.
  Text owned(out);
  EXPECT_EQ(ReallocateAndSetString(&out, "x", -5), 0);
  EXPECT_STREQ(out, "keep");
}

TEST(ConcatenateStrings, JoinsAndRefusesNull) {
  // Each join is a new heap block; two empty texts still give an allocated empty text, while a
  // null on either side gives null and nothing to free.
  Text joined(ConcatenateStrings("ab", "cd"));
  EXPECT_STREQ(joined.text, "abcd");
  Text empty(ConcatenateStrings("", ""));
  EXPECT_STREQ(empty.text, "");
  EXPECT_EQ(ConcatenateStrings(nullptr, "x"), nullptr);
  EXPECT_EQ(ConcatenateStrings("x", nullptr), nullptr);
}

TEST(CopyBytes, CopiesAndRefusesNegativeCount) {
  char buffer[4] = {'x', 'x', 'x', 'x'};
  // On success the destination is returned; a negative count returns null and writes nothing, as
  // the unchanged "abxx" shows.
  EXPECT_EQ(CopyBytes(buffer, "ab", 2), buffer);
  EXPECT_EQ(std::string(buffer, 4), "abxx");
  EXPECT_EQ(CopyBytes(buffer, "zz", -1), nullptr);
  EXPECT_EQ(std::string(buffer, 4), "abxx");
  EXPECT_EQ(CopyBytes(nullptr, "zz", 2), nullptr);
}

// ---------------------------------------------------------------------------------------------
// Substring search

struct CountCase {
  const char* text;
  const char* pattern;
  // Number of non-overlapping occurrences, or -1 when either argument is null.
  int count;
  // Index expected from GetSubStringIndex; the table expects 0 both for a match at the start and
  // for no match at all.
  int firstIndex;
  // Index expected from GetLastSubStringIndex, or -1 when there is no occurrence.
  int lastIndex;
};

// gtest calls this overload to print a parameter in test names and failure messages instead of
// dumping its raw bytes.
void PrintTo(const CountCase& c, std::ostream* os) {
  *os << Show(c.text) << " / " << Show(c.pattern);
}

class SubStringSearch : public ::testing::TestWithParam<CountCase> {};

// One case checks all three searches on the same pair, so their answers for a given text and
// pattern stay consistent with each other.
TEST_P(SubStringSearch, CountsAndLocatesNonOverlappingOccurrences) {
  const CountCase& c = GetParam();
  EXPECT_EQ(CountSubString(c.text, c.pattern), c.count);
  EXPECT_EQ(GetSubStringIndex(c.text, c.pattern), c.firstIndex);
  EXPECT_EQ(GetLastSubStringIndex(c.text, c.pattern), c.lastIndex);
}

// Occurrences are counted left to right without overlap: "aaaa" with "aa" counts 2 with last index
// 2, while "aaa" counts 1 with last index 0, not 1, because a match at 1 would overlap the one at
// 0. An empty pattern counts as no occurrence, and a null argument gives -1 from all three.
INSTANTIATE_TEST_SUITE_P(
    Cases, SubStringSearch,
    ::testing::Values(CountCase{"a:b:c", ":", 2, 1, 3}, CountCase{"aab", "ab", 1, 1, 1},
                      CountCase{"x..log", ".log", 1, 2, 2}, CountCase{"aaaa", "aa", 2, 0, 2},
                      CountCase{"aaa", "aa", 1, 0, 0}, CountCase{"abc", "x", 0, 0, -1},
                      CountCase{"", "a", 0, 0, -1}, CountCase{"ab", "abc", 0, 0, -1},
                      CountCase{"abc", "", 0, 0, -1}, CountCase{"abcabc", "abc", 2, 0, 3},
                      CountCase{nullptr, "a", -1, -1, -1}, CountCase{"a", nullptr, -1, -1, -1}));

struct CutCase {
  const char* text;
  const char* pattern;
  // Expected heap text before the first occurrence.
  const char* before;
  // Expected heap text after the first occurrence.
  const char* after;
};

void PrintTo(const CutCase& c, std::ostream* os) {
  *os << Show(c.text) << " / " << Show(c.pattern);
}

class CutAroundSeparator : public ::testing::TestWithParam<CutCase> {};

// Both answers are new heap texts, owned here so each is freed even when an expectation fails.
TEST_P(CutAroundSeparator, GivesTextBeforeAndAfterFirstOccurrence) {
  const CutCase& c = GetParam();
  Text before(GetTextBefore(c.text, c.pattern));
  Text after(GetTextAfter(c.text, c.pattern));
  EXPECT_STREQ(before.text, c.before);
  EXPECT_STREQ(after.text, c.after);
}

// "a:b:c" is cut at the first colon only, leaving "b:c" after it; in "x..log" the pattern ".log"
// starts at index 2, so "x." comes before it.
INSTANTIATE_TEST_SUITE_P(Cases, CutAroundSeparator,
                         ::testing::Values(CutCase{"app.log", ".log", "app", ""},
                                           CutCase{"a:b:c", ":", "a", "b:c"},
                                           CutCase{":a", ":", "", "a"},
                                           CutCase{"x..log", ".log", "x.", ""},
                                           // Absent pattern: nothing before; the index counts
                                           // as 0, so "after" skips the pattern's length...
                                           CutCase{"abcdef", "xy", "", "cdef"},
                                           // ...but never reaches past the text's end.
                                           CutCase{"ab", "xyz", "", ""},
                                           CutCase{"", ":", "", ""}));

// A null text or pattern gives null from all three cutting helpers rather than an empty text.
TEST(CutAroundSeparator, NullArgumentsGiveNull) {
  EXPECT_EQ(GetTextBefore(nullptr, ":"), nullptr);
  EXPECT_EQ(GetTextBefore("a", nullptr), nullptr);
  EXPECT_EQ(GetTextAfter(nullptr, ":"), nullptr);
  EXPECT_EQ(GetTextAfter("a", nullptr), nullptr);
  EXPECT_EQ(GetTextAfterLast(nullptr, ":"), nullptr);
  EXPECT_EQ(GetTextAfterLast("a", nullptr), nullptr);
}

// The answer is a pointer into the argument, not a copy, so nothing is freed here.
TEST(GetTextAfterLast, PointsIntoTextAfterLastOccurrence) {
  const char* text = "logs/sub/app.log";
  // The last "/" is at index 8, so the text after it starts at 9; a pattern that ends the text
  // gives the terminator, at index strlen, which is 16.
  EXPECT_EQ(GetTextAfterLast(text, "/"), text + 9);
  EXPECT_EQ(GetTextAfterLast(text, "app.log"), text + strlen(text));
  // With no occurrence the start of the whole text is answered.
  EXPECT_EQ(GetTextAfterLast(text, "\\"), text);
}

// The pieces of a split as strings; the array is released unless it is the caller's own text.
std::vector<std::string> Pieces(char** pieces, char* text) {
  std::vector<std::string> out;
  // The array is read up to its null end entry.
  int count = 0;
  while (pieces[count] != nullptr) out.emplace_back(pieces[count++]);
  // A single piece that is the caller's own text means nothing was copied, so only the array
  // itself is freed; any other result is released piece by piece.
  if (count == 1 && pieces[0] == text)
    free(pieces);
  else
    FreeStringArray(pieces, count);
  return out;
}

TEST(SplitString, SplitsAtEverySeparator) {
  // A writable array, since SplitString takes a non-const pointer.
  char text[] = "a:b:c";
  char** pieces = SplitString(text, ":");
  ASSERT_NE(pieces, nullptr);
  EXPECT_EQ(Pieces(pieces, text), (std::vector<std::string>{"a", "b", "c"}));
}

TEST(SplitString, KeepsEmptyPiecesAndMultiCharacterSeparators) {
  // The two-character separator occurs at indexes 0, 3, 5 and 8, so the stretches before the
  // first, between adjacent occurrences and after the last become empty pieces around "a" and "b".
  char text[] = "::a::::b::";
  char** pieces = SplitString(text, "::");
  ASSERT_NE(pieces, nullptr);
  EXPECT_EQ(Pieces(pieces, text), (std::vector<std::string>{"", "a", "", "b", ""}));
}

TEST(SplitString, WithoutSeparatorAnswersCallersOwnText) {
  char text[] = "abc";
  char** pieces = SplitString(text, ":");
  ASSERT_NE(pieces, nullptr);
  // With no separator the only piece is the very array passed in, followed by the null end entry.
  EXPECT_EQ(pieces[0], text);
  EXPECT_EQ(pieces[1], nullptr);
  // Only the array is released; freeing pieces[0] would free the stack array.
  free(pieces);
}

TEST(SplitString, NullArgumentsGiveNull) {
  char text[] = "a:b";
  EXPECT_EQ(SplitString(nullptr, ":"), nullptr);
  EXPECT_EQ(SplitString(text, nullptr), nullptr);
}

struct RemoveCase {
  const char* text;
  const char* pattern;
  // Expected result of RemoveAllSubStrings; with no occurrence it is an unchanged copy.
  const char* all;
  const char* first;  // null when there is no occurrence
  // Expected result of RemoveLastSubString, null likewise when there is nothing to remove.
  const char* last;
};

void PrintTo(const RemoveCase& c, std::ostream* os) {
  *os << Show(c.text) << " / " << Show(c.pattern);
}

class RemoveSubStrings : public ::testing::TestWithParam<RemoveCase> {};

// All three answers are new heap texts and are owned before any expectation runs.
TEST_P(RemoveSubStrings, RemovesOccurrences) {
  const RemoveCase& c = GetParam();
  Text all(RemoveAllSubStrings(c.text, c.pattern));
  Text first(RemoveFirstSubString(c.text, c.pattern));
  Text last(RemoveLastSubString(c.text, c.pattern));
  EXPECT_STREQ(all.text, c.all);
  EXPECT_STREQ(first.text, c.first);
  EXPECT_STREQ(last.text, c.last);
}

// Removal is one pass with no rescan: "aabb" without "ab" leaves "ab" even though joining the ends
// makes a new occurrence, and "aaa" without "aa" leaves "a". An empty pattern is no occurrence, so
// the first and last removals give null while removing all gives a copy.
INSTANTIATE_TEST_SUITE_P(Cases, RemoveSubStrings,
                         ::testing::Values(RemoveCase{"a-b-c", "-", "abc", "ab-c", "a-bc"},
                                           RemoveCase{"aabb", "ab", "ab", "ab", "ab"},
                                           RemoveCase{"xx", "x", "", "x", "x"},
                                           RemoveCase{"aaa", "aa", "a", "a", "a"},
                                           RemoveCase{"abc", "z", "abc", nullptr, nullptr},
                                           RemoveCase{"abc", "", "abc", nullptr, nullptr},
                                           RemoveCase{nullptr, "a", nullptr, nullptr, nullptr}));

TEST(SubString, PointsAtFirstOccurrence) {
  const char* text = "hello world, world";
  // "world" first starts at index 6; the later occurrence at 13 is not reported.
  EXPECT_EQ(SubString(text, "world"), text + 6);
  EXPECT_EQ(SubString(text, "worlds"), nullptr);
  // A pattern longer than the text is never found, neither by the pointer search nor by the
  // boolean one.
  EXPECT_EQ(SubString("ab", "abc"), nullptr);
  EXPECT_EQ(SubString(nullptr, "a"), nullptr);
  EXPECT_TRUE(FindSubString(text, "lo w"));
  EXPECT_FALSE(FindSubString(text, "xyz"));
  EXPECT_FALSE(FindSubString("ab", "abc"));
  // The bounded searches match an empty pattern at the start, even of an empty text.
  EXPECT_EQ(SubString(text, ""), text);
  const char* empty = "";
  EXPECT_EQ(SubString(empty, ""), empty);
  EXPECT_TRUE(FindSubString(text, ""));
  EXPECT_TRUE(FindSubString("", ""));
  EXPECT_FALSE(FindSubString(nullptr, "a"));
}

TEST(StringUtilsLog, EntryLinesAreWrittenAtTraceLevel) {
  // The log file is written into a temporary directory owned by the test.
  kttest::TempDir dir;
  std::string contents;
  {
    // The log lives only inside this block, so its contents are captured before it closes.
    kttest::ScopedTestLog log(dir.path(), "strings.log", 4);
    // Each helper is called once just to make it write its entry line; the results are not
    // checked.
    SubString("abc", "b");
    FindSubString("abc", "b");
    ConvertToInteger("\x01", 1);
    contents = log.Contents();
  }
  // Each expected entry line is searched for anywhere in the log, so lines written around it do
  // not matter.
  EXPECT_NE(contents.find(AsLogged("[TRACE] \n\t@@@@@ Inside SubString() @@@@@ \n")),
            std::string::npos);
  EXPECT_NE(contents.find(AsLogged("[TRACE] \n\t@@@@@ Inside FindSubString() @@@@@ \n")),
            std::string::npos);
  EXPECT_NE(contents.find(AsLogged("[TRACE] \n\t@@@@@ Inside ConvertToInteger() @@@@@ \n")),
            std::string::npos);
}

// ---------------------------------------------------------------------------------------------
// Comparisons

struct CompareCase {
  const char* a;
  const char* b;
  // The exact result, not just its sign, is compared.
  int expected;
};

void PrintTo(const CompareCase& c, std::ostream* os) { *os << Show(c.a) << " / " << Show(c.b); }

class StringCompareNoCaseTest : public ::testing::TestWithParam<CompareCase> {};

TEST_P(StringCompareNoCaseTest, ComparesFoldingAsciiLetters) {
  const CompareCase& c = GetParam();
  EXPECT_EQ(StringCompareNoCase(c.a, c.b), c.expected);
}

// Letters fold before comparing and results are raw differences: "abc" against "ABD" gives 'c' -
// 'd', -1, and "ab" against "abc" gives the terminator minus 'c'. A null sorts below any text and
// two nulls are equal. Bytes compare as unsigned, 255 against 0, with 127 and -128 expected.
INSTANTIATE_TEST_SUITE_P(
    Cases, StringCompareNoCaseTest,
    ::testing::Values(CompareCase{"Table", "TABLE", 0}, CompareCase{nullptr, "x", -1},
                      CompareCase{"x", nullptr, 1}, CompareCase{nullptr, nullptr, 0},
                      CompareCase{"abc", "ABD", -1}, CompareCase{"b", "A", 1},
                      CompareCase{"ab", "abc", -'c'}, CompareCase{"", "", 0},
                      // A difference beyond the 8-bit range keeps its sign.
                      CompareCase{"\xff", "", 127}, CompareCase{"", "\xff", -128}));

struct CompareNCase {
  const char* a;
  const char* b;
  // Most bytes compared; zero or negative compares nothing and gives 0.
  int n;
  int expected;
};

void PrintTo(const CompareNCase& c, std::ostream* os) {
  *os << Show(c.a) << " / " << Show(c.b) << " n=" << c.n;
}

class CompareNoCaseNTest : public ::testing::TestWithParam<CompareNCase> {};

TEST_P(CompareNoCaseNTest, ComparesUpToN) {
  const CompareNCase& c = GetParam();
  EXPECT_EQ(CompareNoCaseN(c.a, c.b, c.n), c.expected);
}

// "abc" and "ABD" agree within 2 bytes, so n 2 gives 0 and n 3 gives -1. Unlike
// StringCompareNoCase, every expected result here is -1, 0 or 1. '@' and '`' differ by 32 and are
// expected to compare equal.
INSTANTIATE_TEST_SUITE_P(
    Cases, CompareNoCaseNTest,
    ::testing::Values(CompareNCase{"abc", "ABD", 2, 0}, CompareNCase{"abc", "ABD", 3, -1},
                      CompareNCase{"ABD", "abc", 3, 1}, CompareNCase{"ab", "abc", 5, -1},
                      CompareNCase{"abc", "ab", 5, 1}, CompareNCase{"abc", "ABC", 10, 0},
                      // A space and the terminator differ by 32 too; the shorter text is lower.
                      CompareNCase{"a ", "a", 2, 1}, CompareNCase{"a", "a ", 2, -1},
                      CompareNCase{"@", "`", 1, 0}, CompareNCase{"a", "b", 0, 0},
                      CompareNCase{"a", "b", -3, 0}, CompareNCase{nullptr, "a", 1, -1},
                      CompareNCase{"a", nullptr, 1, 1}, CompareNCase{nullptr, nullptr, 1, 0}));

TEST(CompareN, DifferenceWithinNStoppingAtTerminator) {
  // CompareN does not fold case and returns raw differences: 'c' - 'd' is -1, and "a" against "A"
  // gives 32.
  EXPECT_EQ(CompareN("abc", "abd", 3), 'c' - 'd');
  EXPECT_EQ(CompareN("abc", "abd", 2), 0);
  // The comparison ends at a shared terminator, so the differing bytes after it are not seen even
  // with n 4.
  EXPECT_EQ(CompareN("ab\0x", "ab\0y", 4), 0);
  EXPECT_EQ(CompareN("a", "A", 1), 'a' - 'A');
  // A negative n compares nothing, and a null first text sorts lower.
  EXPECT_EQ(CompareN("a", "b", -1), 0);
  EXPECT_EQ(CompareN(nullptr, "b", 1), -1);
}

TEST(CompareBytes, ComparesPastZeroBytes) {
  // Unlike CompareN this comparison goes past zero bytes, so "a\0b" and "a\0c" differ in their
  // third byte.
  EXPECT_EQ(CompareBytes("a\0b", "a\0c", 3), -1);
  EXPECT_EQ(CompareBytes("a\0b", "a\0b", 3), 0);
  // Bytes are taken as unsigned: 0x80 minus 0x01 is 128 - 1 = 127.
  EXPECT_EQ(CompareBytes("\x80", "\x01", 1), 127);
  // Two nulls are equal, a single null sorts lower, and a negative count gives 0.
  EXPECT_EQ(CompareBytes(nullptr, nullptr, 3), 0);
  EXPECT_EQ(CompareBytes(nullptr, "a", 1), -1);
  EXPECT_EQ(CompareBytes("a", nullptr, 1), 1);
  EXPECT_EQ(CompareBytes("a", "b", -1), 0);
}

TEST(HasPrefix, NeedsRangeAtLeastAsLongAsPrefix) {
  // The range length must cover the whole prefix: "abc" with length 1 does not start with "ab"
  // even though its bytes do. An empty prefix of length 0 matches.
  EXPECT_TRUE(HasPrefix("abc", 3, "ab", 2));
  EXPECT_TRUE(HasPrefix("abc", 3, "", 0));
  EXPECT_FALSE(HasPrefix("abc", 1, "ab", 2));
  EXPECT_FALSE(HasPrefix("abc", 3, "b", 1));
  // A negative range length or a null range gives false.
  EXPECT_FALSE(HasPrefix("abc", -1, "a", 1));
  EXPECT_FALSE(HasPrefix(nullptr, 3, "a", 1));
}

// ---------------------------------------------------------------------------------------------
// Characters and byte ranges

TEST(FindCharAndByte, LocateWithinBounds) {
  const char* text = "abc";
  EXPECT_EQ(FindChar(text, 'b'), text + 1);
  // Searching for 0 finds the terminator, at index 3 of "abc".
  EXPECT_EQ(FindChar(text, 0), text + 3);
  EXPECT_EQ(FindChar(text, 'z'), nullptr);
  EXPECT_EQ(FindChar(nullptr, 'a'), nullptr);

  // No terminator: the count alone bounds the search, and the zero byte inside is searched like
  // any other.
  const char bytes[] = {'a', '\0', 'b'};
  EXPECT_EQ(FindByte(bytes, 'b', 3), bytes + 2);
  // 'b' at index 2 lies outside a count of 2; zero and negative counts find nothing.
  EXPECT_EQ(FindByte(bytes, 'b', 2), nullptr);
  EXPECT_EQ(FindByte(bytes, 'a', 0), nullptr);
  EXPECT_EQ(FindByte(bytes, 'a', -1), nullptr);

  // GetIndex takes the length before the byte and answers an index; the zero byte is found at 1,
  // and a miss, a negative length or a null range gives -1.
  EXPECT_EQ(GetIndex(bytes, 3, 'b'), 2);
  EXPECT_EQ(GetIndex(bytes, 3, 0), 1);
  EXPECT_EQ(GetIndex(bytes, 2, 'b'), -1);
  EXPECT_EQ(GetIndex(bytes, -1, 'a'), -1);
  EXPECT_EQ(GetIndex(nullptr, 3, 'a'), -1);
}

TEST(SpanOfAndFindAnyOf, WorkOnSets) {
  const char* text = "hello";
  // SpanOf counts the leading run of bytes from the set: "aabbc" with "ab" stops at 'c', giving 4;
  // no match at the start gives 0 and a null text -1.
  EXPECT_EQ(SpanOf("aabbc", "ab"), 4);
  EXPECT_EQ(SpanOf("xyz", "ab"), 0);
  EXPECT_EQ(SpanOf(nullptr, "ab"), -1);
  // FindAnyOf answers the first byte that is in the set: in "hello" the first 'l', at 2, comes
  // before 'o'.
  EXPECT_EQ(FindAnyOf(text, "ol"), text + 2);
  EXPECT_EQ(FindAnyOf(text, "xyz"), nullptr);
  EXPECT_EQ(FindAnyOf(nullptr, "a"), nullptr);
}

TEST(FillBytes, FillsAndRefusesNegativeCount) {
  char buffer[4] = {'a', 'a', 'a', 'a'};
  // The first 3 bytes are filled and the destination is returned; a negative count returns null
  // and writes nothing.
  EXPECT_EQ(FillBytes(buffer, 'z', 3), buffer);
  EXPECT_EQ(std::string(buffer, 4), "zzza");
  EXPECT_EQ(FillBytes(buffer, 'q', -1), nullptr);
  EXPECT_EQ(std::string(buffer, 4), "zzza");
}

TEST(CopyStringBounded, CopiesWhatFitsAndAnswersSourceLength) {
  char buffer[8];
  // '#' marks the bytes that must stay untouched.
  memset(buffer, '#', sizeof buffer);
  // The source length is returned whatever fits: with size 4, three bytes "abc" and a terminator
  // are written, so buffer[4] keeps '#'.
  EXPECT_EQ(CopyStringBounded(buffer, "abcdef", 4), 6);
  EXPECT_STREQ(buffer, "abc");
  EXPECT_EQ(buffer[4], '#');
  EXPECT_EQ(CopyStringBounded(buffer, "xy", 8), 2);
  EXPECT_STREQ(buffer, "xy");
  // Size 1 leaves room only for the terminator, yet the full source length is still answered.
  EXPECT_EQ(CopyStringBounded(buffer, "xy", 1), 2);
  EXPECT_STREQ(buffer, "");
}

TEST(CopyStringBounded, RefusesNullAndNonPositiveSize) {
  char buffer[4] = {'#', '#', '#', '#'};
  // Refused calls return 0 and write nothing, as the unchanged "####" shows.
  EXPECT_EQ(CopyStringBounded(buffer, "abc", 0), 0);
  EXPECT_EQ(CopyStringBounded(buffer, "abc", -1), 0);
  EXPECT_EQ(CopyStringBounded(buffer, nullptr, 4), 0);
  EXPECT_EQ(CopyStringBounded(nullptr, "abc", 4), 0);
  EXPECT_EQ(std::string(buffer, 4), "####");
}

TEST(AppendStringBounded, AppendsWhatFitsAndAnswersSumOfLengths) {
  // The buffer holds "ab" and its whole size is 6 bytes.
  char buffer[6] = "ab";
  // The answer is the existing length plus the source length, 2 + 6 = 8; only 3 more bytes fit
  // before the terminator, giving "abcde".
  EXPECT_EQ(AppendStringBounded(buffer, "cdefgh", 6), 8);
  EXPECT_STREQ(buffer, "abcde");
  // The text already fills the buffer: 5 + 1 = 6 is answered and nothing is appended.
  EXPECT_EQ(AppendStringBounded(buffer, "x", 6), 6);
  EXPECT_STREQ(buffer, "abcde");
}

TEST(AppendStringBounded, LeavesUnterminatedDestinationAlone) {
  char buffer[4] = {'a', 'b', 'c', 'd'};
  // With no terminator inside the size, the destination counts as size bytes long, so the answer
  // is 4 + 2 = 6 and nothing is written.
  EXPECT_EQ(AppendStringBounded(buffer, "xy", 4), 6);
  EXPECT_EQ(std::string(buffer, 4), "abcd");
  // A size of 0 or a null source gives 0.
  EXPECT_EQ(AppendStringBounded(buffer, "xy", 0), 0);
  EXPECT_EQ(AppendStringBounded(buffer, nullptr, 4), 0);
}

struct MapCase {
  // The filter under test; it answers a new heap text, or null for a null input.
  char* (*function)(const char*);
  const char* input;
  const char* expected;
};

void PrintTo(const MapCase& c, std::ostream* os) { *os << Show(c.input); }

class TextFilters : public ::testing::TestWithParam<MapCase> {};

TEST_P(TextFilters, MakeNewFilteredText) {
  const MapCase& c = GetParam();
  Text result(c.function(c.input));
  EXPECT_STREQ(result.text, c.expected);
  if (c.input != nullptr) {
    // The answer is always a new block, even when its content equals the input.
    EXPECT_NE(result.text, c.input);
  }
}

// Only ASCII letters are treated as letters: the byte 0xC4 or 0xE4 passes through both case
// conversions unchanged and KeepLetters drops it. DropLettersAndDigits keeps everything else, here
// "-" and the space.
INSTANTIATE_TEST_SUITE_P(
    Cases, TextFilters,
    ::testing::Values(MapCase{ConvertToLowerCase, "AbC-1\xc4", "abc-1\xc4"},
                      MapCase{ConvertToUpperCase, "aBc-1\xe4", "ABC-1\xe4"},
                      MapCase{KeepLetters, "a1-B2 c\xe4", "aBc"},
                      MapCase{KeepLettersAndDigits, "a1-B2 c", "a1B2c"},
                      MapCase{DropLettersAndDigits, "a1-B2 c", "- "},
                      MapCase{ConvertToLowerCase, "", ""}, MapCase{KeepLetters, "123", ""},
                      MapCase{ConvertToLowerCase, nullptr, nullptr},
                      MapCase{KeepLetters, nullptr, nullptr},
                      MapCase{DropLettersAndDigits, nullptr, nullptr}));

struct TrimCase {
  const char* input;
  char character;
  // Expected text with the leading run removed.
  const char* leading;
  // Expected text with the trailing run removed.
  const char* trailing;
  // Expected text with both runs removed.
  const char* both;
};

void PrintTo(const TrimCase& c, std::ostream* os) {
  *os << Show(c.input) << " / '" << c.character << "'";
}

class Trimming : public ::testing::TestWithParam<TrimCase> {};

TEST_P(Trimming, RemovesRunsAtTheEnds) {
  const TrimCase& c = GetParam();
  // Each trimming helper answers its own heap text.
  Text leading(TrimLeadingChar(c.input, c.character));
  Text trailing(TrimTrailingChar(c.input, c.character));
  Text both(TrimChar(c.input, c.character));
  EXPECT_STREQ(leading.text, c.leading);
  EXPECT_STREQ(trailing.text, c.trailing);
  EXPECT_STREQ(both.text, c.both);
}

// Only runs at the ends go: the 'x' between "ab" and "c" stays. A text made only of the character
// trims to empty, and trimming '\0' leaves the text unchanged.
INSTANTIATE_TEST_SUITE_P(Cases, Trimming,
                         ::testing::Values(TrimCase{"xxabxcxx", 'x', "abxcxx", "xxabxc", "abxc"},
                                           TrimCase{"abc", 'x', "abc", "abc", "abc"},
                                           TrimCase{"", 'x', "", "", ""},
                                           TrimCase{"x", 'x', "", "", ""},
                                           TrimCase{"a", 'x', "a", "a", "a"},
                                           TrimCase{"xxx", 'x', "", "", ""},
                                           TrimCase{"ab", '\0', "ab", "ab", "ab"},
                                           TrimCase{nullptr, 'x', nullptr, nullptr, nullptr}));

TEST(NextToken, SkipsDelimitersAndCutsTokens) {
  // A writable array, since NextToken takes a non-const pointer.
  char text[] = "  a, b,,c ";
  // The cursor carries the position from one call to the next; it starts null.
  char* cursor = nullptr;
  std::vector<std::string> tokens;
  // The first call passes the text and later calls pass null to continue from the cursor; runs of
  // delimiters, such as ",," and the leading spaces, produce no empty tokens.
  for (char* token = NextToken(text, " ,", &cursor); token != nullptr;
       token = NextToken(nullptr, " ,", &cursor)) {
    tokens.emplace_back(token);
  }
  EXPECT_EQ(tokens, (std::vector<std::string>{"a", "b", "c"}));
  // Once the text is used up, further calls keep answering null.
  EXPECT_EQ(NextToken(nullptr, " ,", &cursor), nullptr);
}

// Each text has its own cursor, so alternating calls on two texts do not disturb each other.
TEST(NextToken, IsReentrantAcrossInterleavedTexts) {
  char first[] = "a b c";
  char second[] = "1;2";
  char* cursorA = nullptr;
  char* cursorB = nullptr;
  EXPECT_STREQ(NextToken(first, " ", &cursorA), "a");
  EXPECT_STREQ(NextToken(second, ";", &cursorB), "1");
  EXPECT_STREQ(NextToken(nullptr, " ", &cursorA), "b");
  EXPECT_STREQ(NextToken(nullptr, ";", &cursorB), "2");
  EXPECT_STREQ(NextToken(nullptr, " ", &cursorA), "c");
  EXPECT_EQ(NextToken(nullptr, ";", &cursorB), nullptr);
  EXPECT_EQ(NextToken(nullptr, " ", &cursorA), nullptr);
}

TEST(NextToken, RefusesMissingCursorOrText) {
  char text[] = "a";
  char* cursor = nullptr;
  // A null text with a fresh null cursor has nothing to continue from.
  EXPECT_EQ(NextToken(nullptr, " ", &cursor), nullptr);
  EXPECT_EQ(NextToken(text, " ", nullptr), nullptr);
  EXPECT_EQ(NextToken(text, nullptr, &cursor), nullptr);
  char delimitersOnly[] = ",,,";
  // A text made only of delimiters yields no token at all.
  EXPECT_EQ(NextToken(delimitersOnly, ",", &cursor), nullptr);
}

struct IntegerCase {
  std::vector<unsigned char> bytes;
  // Number of bytes read; 0 gives 0 from both conversions and a negative count is refused.
  int n;
  // Expected result of ConvertToInteger, with -1 on refusal.
  int32_t signedValue;
  // Expected result of ConvertToUnsignedInteger, with UINT32_MAX on refusal.
  uint32_t unsignedValue;
};

void PrintTo(const IntegerCase& c, std::ostream* os) {
  *os << c.bytes.size() << " bytes, n=" << c.n;
}

class BigEndianNumbers : public ::testing::TestWithParam<IntegerCase> {};

TEST_P(BigEndianNumbers, ConvertBytes) {
  const IntegerCase& c = GetParam();
  // Bytes are read most significant first.
  EXPECT_EQ(ConvertToInteger(c.bytes.data(), c.n), c.signedValue);
  EXPECT_EQ(ConvertToUnsignedInteger(c.bytes.data(), c.n), c.unsignedValue);
}

// Signed results are sign-extended from the first byte: 80 00 01 is 0x800001 = 8388609, and as a
// 24-bit signed value 8388609 - 16777216 = -8388607; FF 01 gives 0xFF01 - 0x10000 = -255. Every
// case with more than four bytes expects -1 from the signed conversion, while the unsigned one
// accepts them when the value fits in 32 bits, as 00 80 00 00 00 giving 0x80000000 does.
INSTANTIATE_TEST_SUITE_P(
    Cases, BigEndianNumbers,
    ::testing::Values(IntegerCase{{0xFF, 0x01}, 2, -255, 0xFF01u},
                      IntegerCase{{0xFF, 0x01, 0, 0, 0}, 5, -1, UINT32_MAX},
                      IntegerCase{{0x00, 0x80, 0, 0, 0}, 5, -1, 0x80000000u},
                      IntegerCase{{0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFE}, 8, -1, 0xFFFFFFFEu},
                      IntegerCase{{0, 0, 0x01, 0, 0, 0, 0, 0}, 8, -1, UINT32_MAX},
                      IntegerCase{{0, 0, 0, 0, 0}, 5, -1, 0u},
                      IntegerCase{{0x01, 0x00}, 2, 256, 256u},
                      IntegerCase{{0xFF}, 1, -1, 0xFFu},
                      IntegerCase{{0x7F, 0xFF, 0xFF, 0xFF}, 4, INT32_MAX, 0x7FFFFFFFu},
                      IntegerCase{{0x80, 0x00, 0x00, 0x00}, 4, INT32_MIN, 0x80000000u},
                      IntegerCase{{0x80, 0x00, 0x01}, 3, -8388607, 0x800001u},
                      IntegerCase{{0x12}, 0, 0, 0u}, IntegerCase{{0x12}, -1, -1, UINT32_MAX}));

TEST(BigEndianNumbers, NullBytesAreRefused) {
  EXPECT_EQ(ConvertToInteger(nullptr, 2), -1);
  // A null range is refused with the same values as a negative count.
  EXPECT_EQ(ConvertToUnsignedInteger(nullptr, 2), UINT32_MAX);
}

TEST(SplitBytes, SplitsRangeWithLengths) {
  // The range holds a zero byte inside one piece and two adjacent commas.
  const char bytes[] = {'a', ',', 'b', '\0', 'c', ',', ',', 'd'};
  int count = 0;
  int* lengths = nullptr;
  // The count and the lengths array come back through out-parameters; the pieces and the lengths
  // are separate allocations.
  char** pieces = SplitBytes(bytes, sizeof bytes, ',', &count, &lengths);
  ASSERT_NE(pieces, nullptr);
  ASSERT_EQ(count, 4);
  // Lengths come from the range, not from strlen: "b\0c" is 3 bytes long.
  EXPECT_EQ(std::vector<int>(lengths, lengths + 4), (std::vector<int>{1, 3, 0, 1}));
  EXPECT_STREQ(pieces[0], "a");
  // Each piece is followed by a terminator, which the fourth byte read here shows.
  EXPECT_EQ(std::string(pieces[1], 4), std::string("b\0c\0", 4));
  EXPECT_STREQ(pieces[2], "");
  EXPECT_STREQ(pieces[3], "d");
  // The pieces are released with FreeStringArray and the lengths array with free.
  FreeStringArray(pieces, count);
  free(lengths);
}

TEST(SplitBytes, EmptyRangeIsOneEmptyPiece) {
  int count = 0;
  int* lengths = nullptr;
  // An empty range still gives one piece of length 0, which must be released like any other.
  char** pieces = SplitBytes("", 0, ',', &count, &lengths);
  ASSERT_NE(pieces, nullptr);
  ASSERT_EQ(count, 1);
  EXPECT_EQ(lengths[0], 0);
  EXPECT_STREQ(pieces[0], "");
  FreeStringArray(pieces, count);
  free(lengths);
}

TEST(SplitBytes, RefusesBadArguments) {
  int count = 7;
  // A marker value shows that the refused call resets the out-parameter.
  int* lengths = reinterpret_cast<int*>(0x1);
  // A negative length is refused, and the count and lengths are reset to 0 and null.
  EXPECT_EQ(SplitBytes("a,b", -1, ',', &count, &lengths), nullptr);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(lengths, nullptr);
  EXPECT_EQ(SplitBytes(nullptr, 3, ',', &count, &lengths), nullptr);
  // A missing out-parameter is refused as well.
  EXPECT_EQ(SplitBytes("a,b", 3, ',', nullptr, &lengths), nullptr);
  EXPECT_EQ(SplitBytes("a,b", 3, ',', &count, nullptr), nullptr);
}

struct MatchCase {
  const char* list;
  const char* key;
  bool matched;
};

void PrintTo(const MatchCase& c, std::ostream* os) { *os << Show(c.list) << " / " << Show(c.key); }

class IsStringMatchedTest : public ::testing::TestWithParam<MatchCase> {};

TEST_P(IsStringMatchedTest, MatchesWholeItems) {
  const MatchCase& c = GetParam();
  // Lengths come from strlen, so every case must be non-null; the null cases are in the separate
  // test below.
  EXPECT_EQ(IsStringMatched(c.list, static_cast<int>(strlen(c.list)), c.key,
                            static_cast<int>(strlen(c.key))),
            c.matched);
}

// The key must equal a whole comma-separated item: "b" is only part of "bc" and "a,bc" spans two
// items, so both miss; the empty item between the commas of "a,,d" matches an empty key, and a
// list with no comma is one item.
INSTANTIATE_TEST_SUITE_P(Cases, IsStringMatchedTest,
                         ::testing::Values(MatchCase{"a,bc,d", "bc", true},
                                           MatchCase{"a,bc,d", "b", false},
                                           MatchCase{"a,bc,d", "d", true},
                                           MatchCase{"a,bc,d", "a,bc", false},
                                           MatchCase{"a,,d", "", true},
                                           MatchCase{"abc", "abc", true}));

TEST(IsStringMatched, RefusesBadArguments) {
  // A negative length or a null pointer on either side gives false.
  EXPECT_FALSE(IsStringMatched("a", -1, "a", 1));
  EXPECT_FALSE(IsStringMatched("a", 1, "a", -1));
  EXPECT_FALSE(IsStringMatched(nullptr, 1, "a", 1));
  EXPECT_FALSE(IsStringMatched("a", 1, nullptr, 1));
}

TEST(CountChar, CountsWithinRange) {
  // Only the first n bytes are searched: in "a,b,,c" a length of 2 covers one comma.
  EXPECT_EQ(CountChar("a,b,,c", 6, ','), 3);
  EXPECT_EQ(CountChar("a,b,,c", 2, ','), 1);
  // Zero bytes are counted like any other byte when the range includes them.
  EXPECT_EQ(CountChar("a\0b\0", 4, '\0'), 2);
  EXPECT_EQ(CountChar("abc", 0, 'a'), 0);
  // A negative length or a null text gives -1, while a length of 0 gives 0.
  EXPECT_EQ(CountChar("abc", -1, 'a'), -1);
  EXPECT_EQ(CountChar(nullptr, 3, 'a'), -1);
}

TEST(FreeStringArray, ToleratesNullAndNegativeCount) {
  // A null array is accepted with any count.
  FreeStringArray(nullptr, 3);
  // calloc gives one null entry, so releasing with count 0 frees no pieces.
  char** array = static_cast<char**>(calloc(1, sizeof(char*)));
  FreeStringArray(array, -1);  // refused: nothing is released
  FreeStringArray(array, 0);   // releases the array only
}

}  // namespace
