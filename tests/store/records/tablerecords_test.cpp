// The shared table records: rows keep their list and its tail right through appends and unlinks,
// and releasing a table releases everything it owns.
#include "store/records/tablerecords.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "store/storetestsupport.h"

namespace {

RowObject* NewRow(int32_t columnCount, const char* firstValue) {
  // calloc leaves every column after the first null with length 0. The row takes the arrays, and
  // FreeRowObject releases them given the column count.
  void** values = static_cast<void**>(calloc(columnCount, sizeof(void*)));
  int32_t* lengths = static_cast<int32_t*>(calloc(columnCount, sizeof(int32_t)));
  if (firstValue != nullptr) {
    values[0] = strdup(firstValue);
    lengths[0] = static_cast<int32_t>(strlen(firstValue));
  }
  // The new row carries the ROW_NEW flag and a null next, as the first test checks.
  return CreateNewRowObject(values, lengths);
}

std::vector<RowObject*> Rows(const TableData& table) {
  std::vector<RowObject*> rows;
  // Order is checked by following the next links from firstRow.
  for (RowObject* row = table.firstRow; row != nullptr; row = row->next) rows.push_back(row);
  return rows;
}

TEST(TableRecordsTest, NewRowIsNewWithoutSuccessor) {
  storetest::CapturedLog log;
  RowObject* row = NewRow(2, "a");
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->flags, ROW_NEW);
  EXPECT_EQ(row->next, nullptr);
  EXPECT_TRUE(log.Has("[TRACE]", "@@@ Inside CreateNewRowObject @@@\n"));
  FreeRowObject(row, 2);
}

TEST(TableRecordsTest, AppendAndUnlinkKeepOrderAndTail) {
  storetest::CapturedLog log;
  TableData table{};
  table.columnCount = 1;
  RowObject* a = NewRow(1, "a");
  RowObject* b = NewRow(1, "b");
  RowObject* c = NewRow(1, "c");
  AppendRowObject(&table, a);
  AppendRowObject(&table, b);
  AppendRowObject(&table, c);
  EXPECT_EQ(Rows(table), (std::vector<RowObject*>{a, b, c}));

  // UnlinkRowObject takes the predecessor and the row, and does not free the row: c is appended
  // again later, and a, b and d are freed by hand.
  UnlinkRowObject(&table, b, c);  // the last row: the tail moves back
  EXPECT_EQ(table.lastRow, b);
  RowObject* d = NewRow(1, "d");
  AppendRowObject(&table, d);
  EXPECT_EQ(Rows(table), (std::vector<RowObject*>{a, b, d}));

  // A null predecessor marks the first row, so the head moves to its successor.
  UnlinkRowObject(&table, nullptr, a);  // the first row
  EXPECT_EQ(Rows(table), (std::vector<RowObject*>{b, d}));
  UnlinkRowObject(&table, b, d);
  UnlinkRowObject(&table, nullptr, b);
  EXPECT_EQ(table.firstRow, nullptr);
  EXPECT_EQ(table.lastRow, nullptr);
  // With both ends null after the last unlink, the append sets both firstRow and lastRow to c.
  AppendRowObject(&table, c);  // an emptied table starts again from its first row
  EXPECT_EQ(Rows(table), (std::vector<RowObject*>{c}));
  FreeRowObject(a, 1);
  FreeRowObject(b, 1);
  FreeRowObject(d, 1);
  // FreeTableData frees the name, so it must be on the heap; it also frees c, the row still
  // linked.
  table.name = strdup("t");
  FreeTableData(&table);
  EXPECT_EQ(table.firstRow, nullptr);
}

TEST(TableRecordsTest, AppendFindsTheTailOfRowsLinkedByHand) {
  TableData table{};
  table.columnCount = 1;
  RowObject* a = NewRow(1, "a");
  RowObject* b = NewRow(1, "b");
  // Linked by hand, so lastRow stays null and AppendRowObject has to find the tail by walking from
  // firstRow.
  a->next = b;
  table.firstRow = a;
  RowObject* c = NewRow(1, "c");
  AppendRowObject(&table, c);
  EXPECT_EQ(Rows(table), (std::vector<RowObject*>{a, b, c}));
  // Releases a, b and c even though the table's name is null.
  FreeTableData(&table);
}

TEST(TableRecordsTest, FreeTableDataReleasesViewDefinitionAndRows) {
  storetest::CapturedLog log;
  ColumnDefn source{};
  source.name = const_cast<char*>("ID");
  source.dataType = VEL_SQL_INT;
  Vector* columns = CreateVector();
  ASSERT_NE(columns, nullptr);
  // AddElementData returns 1 on success; source and its literal name live on the stack and stay
  // with the test.
  ASSERT_EQ(AddElementData(columns, CreateViewColumnDefn(source.name, &source)), 1);
  // The names array and its string are heap-allocated, since the view definition holds them and
  // FreeTableData releases them along with the view.
  char** names = static_cast<char**>(calloc(1, sizeof(char*)));
  names[0] = strdup("Users");
  TableData table{};
  table.name = strdup("UsersView");
  table.kind = TABLE_DATA_CUSTOM_VIEW;
  table.viewDefn = CreateCustomViewDefn(1, names, columns);
  table.columnCount = 1;
  AppendRowObject(&table, NewRow(1, "x"));
  FreeTableData(&table);  // the sanitizers and valgrind see what is left behind
  EXPECT_EQ(table.viewDefn, nullptr);
  EXPECT_EQ(table.name, nullptr);
  EXPECT_TRUE(log.Has("[TRACE]", "\t UsersView is being freed\n"));
}

TEST(TableRecordsTest, ViewColumnNeedsASourceColumn) {
  // Without a source column no view column is made.
  EXPECT_EQ(CreateViewColumnDefn("x", nullptr), nullptr);
}

}  // namespace
