// Database result sets: building, cursor movement, lookups by name and release.
#include "store/db/dbresultset.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "common/stringutils.h"
#include "store/storetestsupport.h"

namespace {

// Builds the two-entry column array that a set takes. The tests never free it themselves; it is
// released only through FreeResultSet on the set it was given to.
ResultColumn* Columns(const char* first, uint8_t firstType, const char* second, uint8_t secondType) {
  ResultColumn* columns = static_cast<ResultColumn*>(calloc(2, sizeof(ResultColumn)));
  AllocateAndSetString(&columns[0].name, first);
  AllocateAndSetString(&columns[1].name, second);
  columns[0].type = firstType;
  columns[1].type = secondType;
  return columns;
}

// A value keeps only the first length bytes of its source and adds a zero byte after them. A
// zero-length null value stays null with length 0.
TEST(DBResultSetTest, ValueCopiesItsBytesAndAddsAZeroByte) {
  ResultValue* list = AppendResultValue(nullptr, 3, "abcdef");
  ASSERT_NE(nullptr, list);
  EXPECT_EQ(3u, list->length);
  // Comparing four bytes checks the zero byte written after the three copied ones, so "def" was
  // not taken.
  EXPECT_EQ(0, memcmp("abc\0", list->data, 4));
  // Appending returns the unchanged list head, so the new value is reached as list->next.
  EXPECT_EQ(list, AppendResultValue(list, 0, nullptr));
  ASSERT_NE(nullptr, list->next);
  EXPECT_EQ(nullptr, list->next->data);
  EXPECT_EQ(0u, list->next->length);
  FreeResultValues(list);
}

// Twenty thousand single-value rows must come back in the order they were appended.
TEST(DBResultSetTest, AppendsKeepOrderOverManyRows) {
  ResultRow* rows = nullptr;
  for (int i = 0; i < 20000; ++i) {
    ResultValue* values = AppendResultValue(nullptr, sizeof(i), &i);
    rows = AppendResultRow(rows, values);
    ASSERT_NE(nullptr, rows);
  }
  ResultColumn* columns = static_cast<ResultColumn*>(calloc(1, sizeof(ResultColumn)));
  AllocateAndSetString(&columns[0].name, "n");
  DBResultSet* set = CreateResultSet(rows, columns, 1);
  ASSERT_NE(nullptr, set);
  EXPECT_EQ(20000, set->rowCount);
  int expected = 0;
  for (ResultRow* row = NextResultRow(set); row != nullptr; row = NextResultRow(set)) {
    uint32_t length = 0;
    // The column is named "n", so asking for "N" shows that lookup by name ignores case.
    const void* value = GetResultValue("N", &length, set);
    ASSERT_NE(nullptr, value);
    int got;
    memcpy(&got, value, sizeof(got));
    ASSERT_EQ(expected++, got);
  }
  // Confirms the loop visited every row, not just that the rows it saw were in order.
  EXPECT_EQ(20000, expected);
  FreeResultSet(set);
}

TEST(DBResultSetTest, CursorWrapsAfterTheEnd) {
  ResultValue* values = AppendResultValue(nullptr, 1, "x");
  values = AppendResultValue(values, 0, nullptr);
  // One row whose second value is null, over the columns "Name" and "n".
  DBResultSet* set = CreateResultSet(AppendResultRow(nullptr, values), Columns("Name", 15, "n", 5), 2);
  ASSERT_NE(nullptr, set);
  ResultRow* first = NextResultRow(set);
  EXPECT_NE(nullptr, first);
  // After the last row the cursor yields null once, and the next call starts again at the first
  // row.
  EXPECT_EQ(nullptr, NextResultRow(set));
  EXPECT_EQ(first, NextResultRow(set));

  // Length is preset to 99 so the checks show that each lookup writes it.
  uint32_t length = 99;
  EXPECT_STREQ("x", static_cast<const char*>(GetResultValue("NAME", &length, set)));
  EXPECT_EQ(1u, length);
  length = 99;
  EXPECT_EQ(nullptr, GetResultValue("n", &length, set));  // SQL NULL
  // A null value still writes length 0 rather than leaving the 99.
  EXPECT_EQ(0u, length);
  EXPECT_EQ(nullptr, GetResultValue("missing", &length, set));
  EXPECT_EQ(15, GetResultColumnType("name", set));
  // An unknown column name gives type 0.
  EXPECT_EQ(0, GetResultColumnType("missing", set));
  EXPECT_STREQ("n", GetResultColumnName(1, set));
  // Index 2 is past the last column and -1 is before the first; both give null.
  EXPECT_EQ(nullptr, GetResultColumnName(2, set));
  EXPECT_EQ(nullptr, GetResultColumnName(-1, set));
  // After a reset no row is current, so even a known column yields null.
  ResetResultCursor(set);
  EXPECT_EQ(nullptr, GetResultValue("name", &length, set));
  FreeResultSet(set);
}

TEST(DBResultSetTest, EmptySetHasColumnsAndNoRows) {
  DBResultSet* set = CreateResultSet(nullptr, Columns("a", 5, "b", 15), 2);
  ASSERT_NE(nullptr, set);
  EXPECT_EQ(0, set->rowCount);
  EXPECT_EQ(nullptr, NextResultRow(set));
  EXPECT_STREQ("b", GetResultColumnName(1, set));
  FreeResultSet(set);
  // FreeResultSet and NextResultRow both accept a null set.
  FreeResultSet(nullptr);
  EXPECT_EQ(nullptr, NextResultRow(nullptr));
}

TEST(DBResultSetTest, PrintShowsNamesAndValuesTabSeparated) {
  storetest::CapturedLog log;
  int32_t number = 42;
  ResultValue* values = AppendResultValue(nullptr, 4, &number);
  values = AppendResultValue(values, 3, "abc");
  ResultRow* rows = AppendResultRow(nullptr, values);
  ResultValue* nulls = AppendResultValue(nullptr, 0, nullptr);
  nulls = AppendResultValue(nulls, 0, nullptr);
  rows = AppendResultRow(rows, nulls);
  DBResultSet* set = CreateResultSet(rows, Columns("n", 5, "t", 15), 2);
  PrintResultSet(set);
  // The header lists column names, each followed by a tab, so the line ends in a tab before the
  // newline.
  EXPECT_TRUE(log.Has("[DEBUG]", "n\tt\t\n"));
  // The four-byte 42 in the type-5 column prints as 42, and the type-15 bytes print as text.
  EXPECT_TRUE(log.Has("[DEBUG]", "42\tabc\t\n"));
  // A row of null values prints NULL in every column.
  EXPECT_TRUE(log.Has("[DEBUG]", "NULL\tNULL\t\n"));
  FreeResultSet(set);
}

}  // namespace
