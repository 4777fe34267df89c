// Result data over the in-memory tables: selection with and without criteria, the cursor, values
// and column facts by name, sorting by every kind of key, and the printed and text forms.
#include "store/tables/resultdata.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "common/locklist.h"
#include "store/dictionary/dictionarymodel.h"
#include "store/storetestsupport.h"
#include "store/tables/criteria.h"
#include "store/tables/resultdatasort.h"
#include "store/tables/resultdatatext.h"
#include "store/tables/tabledata.h"
#include "store/values/valueconversion.h"

namespace {

using kttest::CBlock;

struct ColumnShape {
  const char* name;
  uint8_t type;
};

// Builds an Items-style table from name/type pairs. It adds one column definition per shape to a
// fresh vector, registers the definition with a zero-filled constraint block, then creates the
// table. A failed ASSERT only returns from this helper, so the calling test carries on with
// whatever was set up so far.
void DefineTable(const std::string& name, const std::vector<ColumnShape>& columns) {
  Vector* vector = CreateVector();
  for (const ColumnShape& shape : columns) {
    ColumnDefn* column =
        CreateColumnDefn(shape.name, shape.type, nullptr, 0, 0, nullptr, nullptr, 0, 1, nullptr);
    ASSERT_NE(nullptr, column) << shape.name;
    // AddElementData answers 1 when the column joins the vector.
    ASSERT_EQ(1, AddElementData(vector, column));
  }
  // Every field of the constraint block starts at zero because of calloc.
  ConstraintDefn* constraints = static_cast<ConstraintDefn*>(calloc(1, sizeof(ConstraintDefn)));
  TableDefn* table = CreateTableDefn(name.c_str(), nullptr, vector, constraints);
  ASSERT_NE(nullptr, table);
  ASSERT_TRUE(AddTableDefn(table));
  ASSERT_TRUE(CreateTable(name.c_str()));
}

// The column types of a table or view, in column order.
std::vector<uint8_t> ColumnTypes(const TableData* table) {
  std::vector<uint8_t> types;
  // A table reads its own column definitions; a view reads its view columns and takes each type
  // from the source column behind it. AddRow therefore converts view values by the underlying
  // table's types.
  const Vector* columns =
      table->kind == TABLE_DATA_TABLE ? table->tableDefn->columns : table->viewDefn->columns;
  for (const VectorNode* node = columns->first; node != nullptr; node = node->next) {
    if (table->kind == TABLE_DATA_TABLE) {
      types.push_back(static_cast<const ColumnDefn*>(node->element)->dataType);
    } else {
      types.push_back(static_cast<const ViewColumnDefn*>(node->element)->sourceColumn->dataType);
    }
  }
  return types;
}

// Appends a row whose values are the texts converted by their columns' types (null: absent).
RowObject* AddRow(const std::string& tableName, const std::vector<const char*>& texts,
                  uint8_t flags = ROW_IN_DATABASE) {
  // Table lookup is by name as given. A missing table yields a null row after a non-fatal failure,
  // so the test can go on.
  const TableData* table = GetTableDataByName(tableName.c_str());
  EXPECT_NE(nullptr, table) << tableName;
  if (table == nullptr) return nullptr;
  // The column types come from ColumnTypes, so a view row is converted with its source columns'
  // types.
  const std::vector<uint8_t> types = ColumnTypes(table);
  const int32_t count = table->columnCount;
  // Both arrays start zeroed, so a column given no text (a shorter list or a null entry) stays an
  // absent value of length 0.
  void** values = static_cast<void**>(calloc(count, sizeof(void*)));
  int32_t* lengths = static_cast<int32_t*>(calloc(count, sizeof(int32_t)));
  // Texts beyond the column count are ignored, and columns beyond the texts stay absent.
  for (size_t i = 0; i < texts.size() && i < types.size(); ++i) {
    if (texts[i] == nullptr) continue;
    // The length goes in as the text length and is passed by pointer, so the conversion can
    // rewrite it. The width checks later expect 8 for BIG and 11 for WHEN rather than the text
    // lengths.
    lengths[i] = static_cast<int32_t>(strlen(texts[i]));
    values[i] = ConvertToColumnValueFromString(texts[i], &lengths[i], types[i]);
    EXPECT_NE(nullptr, values[i]) << texts[i];
  }
  RowObject* row = CreateNewRowObject(values, lengths);
  // Flags are set after creation and default to ROW_IN_DATABASE. AddThreeItems passes ROW_NEW for
  // plum.
  row->flags = flags;
  // Rows are appended, so table order is insertion order, as the {1, 2, 3} tag lists rely on.
  EXPECT_TRUE(AddNewRow(tableName.c_str(), row));
  return row;
}

// Each pair is a view column name and the name of its source column in mainTable. The view gets a
// one-entry table name array holding a strdup copy of mainTable.
void CreateView(const char* viewName, const char* mainTable,
                const std::vector<std::pair<const char*, const char*>>& columns) {
  Vector* vector = CreateVector();
  for (const auto& [name, source] : columns) {
    ColumnDefn* sourceColumn = GetColumnDefnEntry(mainTable, source);
    ASSERT_NE(nullptr, sourceColumn) << source;
    ASSERT_EQ(1, AddElementData(vector, CreateViewColumnDefn(name, sourceColumn)));
  }
  char** tableNames = static_cast<char**>(calloc(1, sizeof(char*)));
  tableNames[0] = strdup(mainTable);
  ASSERT_TRUE(CreateCustomViewData(viewName, CreateCustomViewDefn(1, tableNames, vector)));
}

// Reads four bytes from the cursor row's value for the column and copies them out with memcpy
// instead of dereferencing the pointer. It suits INT columns such as TAG. It returns -1 when there
// is no value: no current row, no such column, or an absent value.
int32_t IntAt(ResultData* result, const char* column) {
  int32_t length = 0;
  const void* value = GetColumnValueByName(column, &length, result);
  if (value == nullptr) return -1;
  int32_t number = 0;
  memcpy(&number, value, sizeof number);
  return number;
}

// The TAG of every row of a result, in result order, walked with the cursor from the start.
std::vector<int32_t> Tags(ResultData* result) {
  std::vector<int32_t> tags;
  // Resetting first makes every walk start at the first entry, whatever an earlier walk or append
  // left behind. The loop stops when GotoNextRowObject answers null, which leaves the cursor past
  // the end.
  ResetResultDataCursor(result);
  while (GotoNextRowObject(result) != nullptr) tags.push_back(IntAt(result, "TAG"));
  return tags;
}

// Lets unique_ptr release results through FreeResultData. The tests show that FreeResultData
// accepts null and leaves the rows in their table.
struct ResultDeleter {
  void operator()(ResultData* result) const { FreeResultData(result); }
};
using Result = std::unique_ptr<ResultData, ResultDeleter>;

// The [DEBUG] writes of the log in order, each as it was written (line ends as "\n").
std::vector<std::string> DebugPieces(const std::string& log) {
  std::vector<std::string> pieces;
  const std::string tag = "[DEBUG] ";
  // Each search starts where the previous piece ended, so a tag inside a piece's text is never
  // taken as a new write.
  for (size_t at = log.find(tag); at != std::string::npos; at = log.find(tag, at)) {
    at += tag.size();
    // A write ends where the next line prefix starts: "[ " and a four-digit year.
    size_t end = at;
    // The scan stops at "[ " only when digits sit at offsets 2 and 5 after it, so a bracket inside
    // printed data does not cut a piece short. The size check keeps both digit reads inside the
    // string.
    while (end < log.size() &&
           !(log.compare(end, 2, "[ ") == 0 && end + 6 <= log.size() && isdigit(log[end + 2]) &&
             isdigit(log[end + 5]))) {
      ++end;
    }
    std::string piece = log.substr(at, end - at);
    // Each CRLF becomes LF by erasing the CR. The search resumes at the same index, which now
    // holds the LF, so consecutive line ends are all handled.
    for (size_t cr = piece.find("\r\n"); cr != std::string::npos; cr = piece.find("\r\n", cr)) {
      piece.erase(cr, 1);
    }
    pieces.push_back(piece);
    at = end;
  }
  return pieces;
}

// Concatenates the pieces in order, giving the full DEBUG text as one string to compare.
std::string Joined(const std::vector<std::string>& pieces) {
  std::string text;
  for (const std::string& piece : pieces) text += piece;
  return text;
}

// Items: a table of every kind the forms treat differently. Deleted rows are rows in the
// database marked ROW_DELETED; they stay in the table.
class ResultDataTest : public ::testing::Test {
 protected:
  // Items covers eleven column types, each of which the printed and text forms treat in its own
  // way. Empty has no columns at all, which many calls below refuse.
  void SetUp() override {
    InitTableDataVect();
    DefineTable("Items", {{"TAG", VEL_SQL_INT},
                          {"NAME", VEL_SQL_VARCHAR},
                          {"BIG", VEL_SQL_BIGINT},
                          {"NOTE", VEL_SQL_TEXT},
                          {"PRICE", VEL_SQL_DOUBLE},
                          {"WEIGHT", VEL_SQL_FLOAT},
                          {"SMALL", VEL_SQL_TINYINT},
                          {"COUNT", VEL_SQL_UNSIGNED_INT},
                          {"WHEN", VEL_SQL_DATETIME},
                          {"FLAG", VEL_SQL_BOOLEAN},
                          {"USMALL", VEL_SQL_UNSIGNED_SMALLINT}});
    DefineTable("Empty", {});
  }
  // The table data goes first, then the definitions that the table data points at, so each test
  // starts from an empty store.
  void TearDown() override {
    ResetTableDataVectForTesting();
    FreeAllTableDefns();
  }
  // Three items: 1 apple, 2 pear, 3 plum; item 2 is in the database but deleted in memory.
  void AddThreeItems() {
    // Apple fills all eleven columns, in the same order as the Items definition.
    AddRow("Items", {"1", "apple", "5000000000", "crisp", "1.5", "0.25", "-3", "4000000000",
                     "2024-05-06 07:08:09", "TRUE", "7"});
    // Pear gets only TAG and NAME; every other column is absent.
    RowObject* pear = AddRow("Items", {"2", "pear"});
    // Deleting a row that is in the database only adds ROW_DELETED; the row stays linked in the
    // table. A ROW_NEW row is removed instead, as SelectRowByRowIdx's test shows.
    ASSERT_TRUE(DeleteRowObject("Items", pear));
    ASSERT_EQ(ROW_IN_DATABASE | ROW_DELETED, pear->flags);
    // Plum is ROW_NEW and has a PRICE at column 4, with NOTE and BIG absent.
    AddRow("Items", {"3", "plum", nullptr, nullptr, "2.5"}, ROW_NEW);
  }

  // Collects everything logged during a test. Has checks a level and a text; Text returns the
  // whole capture.
  storetest::CapturedLog log_;
};

TEST_F(ResultDataTest, SelectRowsWithoutCriteriaTakesEveryRowDeletedOnesIncluded) {
  AddThreeItems();
  // The table name is matched without regard to case. With no criteria, the result holds every
  // row, including the deleted pear, so rowCount is 3.
  Result result(SelectRows("items", nullptr));
  ASSERT_NE(nullptr, result);
  EXPECT_EQ(RESULT_FROM_TABLE, result->kind);
  EXPECT_EQ(GetTableDefnByName("Items"), result->tableDefn);
  EXPECT_EQ(11, result->columnCount);
  EXPECT_EQ(3, result->rowCount);
  // A fresh result has no cursor, meaning it sits before the first row.
  EXPECT_EQ(nullptr, result->cursor);
  EXPECT_EQ((std::vector<int32_t>{1, 2, 3}), Tags(result.get()));
  EXPECT_TRUE(log_.Has("[TRACE]", "@@@ Inside SelectRows @@@\n"));
  EXPECT_EQ(nullptr, SelectRows("NoSuchTable", nullptr));
  EXPECT_EQ(nullptr, SelectRows(nullptr, nullptr));
}

TEST_F(ResultDataTest, SelectRowsWithCriteriaKeepsTableOrderAndReleasesTheLock) {
  AddThreeItems();
  struct Case {
    const char* table;
    const char* criteria;
    bool answers;
    std::vector<int32_t> tags;
  };
  CreateView("Board", "Items", {{"TAG", "TAG"}});
  // The deleted pear matches TAG >= 2, so criteria do not skip deleted rows. Matching rows keep
  // table order, not the order of the terms in the criteria.
  const Case cases[] = {
      {"Items", "TAG >= 2", true, {2, 3}},
      {"Items", "NAME = 'apple' or TAG = 3", true, {1, 3}},
      {"Items", "TAG > 100", true, {}},
      {"Items", "TAG >=", false, {}},        // does not parse
      {"Board", "TAG = 1", false, {}},       // criteria select from tables only
      {"Empty", "TAG = 1", false, {}},       // a table without columns
      {"Missing", "TAG = 1", false, {}},
  };
  for (const Case& c : cases) {
    Result result(SelectRows(c.table, c.criteria));
    EXPECT_EQ(c.answers, result != nullptr) << c.table << " " << c.criteria;
    if (result != nullptr) {
      EXPECT_EQ(nullptr, result->cursor);
      EXPECT_EQ(static_cast<int32_t>(c.tags.size()), result->rowCount);
      EXPECT_EQ(c.tags, Tags(result.get())) << c.criteria;
    }
    // Every way out gives the store's lock back.
    ASSERT_EQ(1, ManageLockList(&gv_tableStoreLock, KT_LOCK_ADD)) << c.table << " " << c.criteria;
    ReleaseLock(&gv_tableStoreLock);
  }
}

TEST_F(ResultDataTest, SelectRowsWithCriteriaWaitsForTheStoreLock) {
  AddThreeItems();
  // The test holds the store lock itself, so a criteria select in another thread has to wait for
  // it.
  AcquireLock(&gv_tableStoreLock);
  // done is atomic because the selector thread writes it while the main thread reads it.
  std::atomic<bool> done{false};
  std::thread selector([&done] {
    FreeResultData(SelectRows("Items", "TAG = 1"));
    done = true;
  });
  // After 100 ms the selector must still be blocked. Releasing the lock then lets it finish, and
  // join makes the final check see its write.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(done);  // a table save holding the lock is never overlapped
  ReleaseLock(&gv_tableStoreLock);
  selector.join();
  EXPECT_TRUE(done);
}

TEST_F(ResultDataTest, TheCursorStartsBeforeTheFirstRowAndWrapsAfterTheLast) {
  AddThreeItems();
  Result result(SelectRows("Items", nullptr));
  int32_t length = -1;
  // Before the first GotoNextRowObject there is no current row, so no value can be read.
  EXPECT_EQ(nullptr, GetColumnValueByName("TAG", &length, result.get()));
  for (int32_t tag : {1, 2, 3}) {
    ASSERT_NE(nullptr, GotoNextRowObject(result.get()));
    // "tag" finds TAG, so column names match without regard to case.
    EXPECT_EQ(tag, IntAt(result.get(), "tag"));
  }
  // One step past the last row answers null and leaves no current row. The following step starts
  // over at row 1.
  EXPECT_EQ(nullptr, GotoNextRowObject(result.get()));
  EXPECT_EQ(nullptr, GetColumnValueByName("TAG", &length, result.get()));
  EXPECT_NE(nullptr, GotoNextRowObject(result.get()));
  EXPECT_EQ(1, IntAt(result.get(), "TAG"));
  EXPECT_TRUE(log_.Has("[TRACE]", "@@@ Inside GotoNextRowObject @@@\n"));
  EXPECT_TRUE(log_.Has("[TRACE]", "\t@@@@@ GetColumnValueByName() @@@@@\n"));
  // A null result is answered with null rather than a step.
  EXPECT_EQ(nullptr, GotoNextRowObject(nullptr));
}

TEST_F(ResultDataTest, ValuesAreBorrowedFromTheRowWithTheirStoredWidth) {
  AddThreeItems();
  Result result(SelectRows("Items", "TAG = 1"));
  ASSERT_NE(nullptr, GotoNextRowObject(result.get()));
  // The first row of Items is apple, the only match for TAG = 1. The values read below must be the
  // very pointers stored in that row.
  const RowObject* row = GetTableDataByName("Items")->firstRow;
  struct Case {
    const char* column;
    int32_t position;  // -1: no value
    int32_t length;
  };
  // Positions are column indexes in the Items definition. NAME reports its text length 5, while
  // BIG, SMALL and WHEN report the widths 8, 1 and 11. A column that does not exist and a null
  // name both give no value.
  const Case cases[] = {{"NAME", 1, 5}, {"big", 2, 8}, {"Small", 6, 1}, {"WHEN", 8, 11},
                        {"Nope", -1, 0}, {nullptr, -1, 0}};
  for (const Case& c : cases) {
    int32_t length = -1;
    void* value = GetColumnValueByName(c.column, &length, result.get());
    if (c.position < 0) {
      EXPECT_EQ(nullptr, value) << c.column;
    } else {
      EXPECT_EQ(row->values[c.position], value) << c.column;
      EXPECT_EQ(c.length, length) << c.column;
    }
  }
}

TEST_F(ResultDataTest, AppendsGoToTheEndWhereverTheCursorIs) {
  AddThreeItems();
  const TableData* items = GetTableDataByName("Items");
  // Starts an empty result over the Items columns, to be filled by hand.
  Result result(CreateResultData(0, items->columnCount, items));
  ASSERT_NE(nullptr, result);
  EXPECT_TRUE(log_.Has("[TRACE]", "@@@ Inside CreateResultData @@@\n"));
  RowObject* rows[3] = {items->firstRow, items->firstRow->next, items->firstRow->next->next};
  ASSERT_TRUE(AddRowToResultData(rows[2], result.get()));
  // While rows are being appended, the cursor points at the entry just added.
  EXPECT_EQ(rows[2], result->cursor->row);  // while filling, the cursor marks the last entry
  ASSERT_TRUE(AddRowToResultData(rows[0], result.get()));
  EXPECT_EQ(rows[0], result->cursor->row);
  ResetResultDataCursor(result.get());
  EXPECT_EQ(nullptr, result->cursor);
  // Even after a reset, an append lands at the end, giving the order 3, 1, 2 and not 2 at the
  // front.
  ASSERT_TRUE(AddRowToResultData(rows[1], result.get()));
  EXPECT_EQ((std::vector<int32_t>{3, 1, 2}), Tags(result.get()));
  EXPECT_EQ(3, result->rowCount);
  // A null row or a null result is refused, and CreateResultData refuses a null table.
  EXPECT_FALSE(AddRowToResultData(nullptr, result.get()));
  EXPECT_FALSE(AddRowToResultData(rows[0], nullptr));
  EXPECT_EQ(nullptr, CreateResultData(0, 1, nullptr));
  FreeResultData(nullptr);
  // Releasing a result leaves the rows in their table.
  result.reset();
  EXPECT_EQ(rows[0], GetTableDataByName("Items")->firstRow);
  EXPECT_TRUE(log_.Has("[TRACE]", "@@@ Inside FreeResultData @@@\n"));
}

TEST_F(ResultDataTest, SelectRowByRowIdxCountsFromOneAndHonoursRowCount) {
  AddThreeItems();
  // Fig is ROW_NEW, so deleting it unlinks it. The table's rowCount stays at 4 with only three
  // rows linked.
  RowObject* fresh = AddRow("Items", {"4", "fig"}, ROW_NEW);
  ASSERT_TRUE(DeleteRowObject("Items", fresh));  // 3 rows left, rowCount 4
  ASSERT_EQ(4, GetTableDataByName("Items")->rowCount);
  struct Case {
    int32_t index;
    bool answers;
    std::vector<int32_t> tags;
  };
  // Indexes of 1 or less all pick row 1. Index 2 is the deleted pear, which is still returned.
  // Index 4 is within rowCount but has no row, so the result is empty. Index 5 is past rowCount
  // and gives no result.
  const Case cases[] = {{-5, true, {1}}, {0, true, {1}}, {1, true, {1}}, {2, true, {2}},
                        {3, true, {3}},  {4, true, {}},  {5, false, {}}};
  for (const Case& c : cases) {
    Result result(SelectRowByRowIdx("Items", c.index));
    ASSERT_EQ(c.answers, result != nullptr) << c.index;
    if (result != nullptr) {
      EXPECT_EQ(nullptr, result->cursor);
      EXPECT_EQ(c.tags, Tags(result.get())) << c.index;
    }
  }
  EXPECT_EQ(nullptr, SelectRowByRowIdx("Missing", 1));
  // A table with no columns and no rows still gives an empty result for index 0.
  Result empty(SelectRowByRowIdx("Empty", 0));
  ASSERT_NE(nullptr, empty);
  EXPECT_EQ(0, empty->rowCount);
}

TEST_F(ResultDataTest, GetColumnValueReadsTheFirstMatchingRowAndReportsWhatIsMissing) {
  AddThreeItems();
  // A second apple with TAG 4 is added after the three rows, so the lookup must choose between two
  // matches.
  AddRow("Items", {"4", "apple"});
  int32_t length = 0;
  // The answer points into the first matching row in table order, with the INT width 4 as its
  // length.
  const void* value = GetColumnValue("Items", "TAG", "NAME = 'apple'", &length);
  ASSERT_NE(nullptr, value);
  EXPECT_EQ(4, length);
  EXPECT_EQ(1, *static_cast<const int32_t*>(value));  // table order: the first apple
  EXPECT_EQ(GetTableDataByName("Items")->firstRow->values[0], value);

  // Three failures give null and each logs its own message: no matching row, an absent value in a
  // matching row, and criteria that do not parse.
  EXPECT_EQ(nullptr, GetColumnValue("Items", "TAG", "NAME = 'kiwi'", &length));
  EXPECT_TRUE(log_.Has("[TRACE]", "No such row available in the Items for NAME = 'kiwi'"));
  EXPECT_EQ(nullptr, GetColumnValue("Items", "BIG", "TAG = 3", &length));
  EXPECT_TRUE(log_.Has("[ERROR]", "columnValue is NULL for :BIG\n"));
  EXPECT_EQ(nullptr, GetColumnValue("Items", "TAG", "TAG ==", &length));
  EXPECT_TRUE(log_.Has("[ERROR]", "Error in executing SelectRows(Items,TAG ==)\n"));
  EXPECT_TRUE(log_.Has("[TRACE]", "@@@ Inside GetColumnValue @@@\n"));
}

TEST_F(ResultDataTest, ColumnFactsComeFromTheDefinitionOrTheView) {
  CreateView("Board", "Items", {{"Label", "NAME"}, {"Total", "BIG"}});
  Result table(SelectRows("Items", nullptr));
  // Selecting by a view name, in any case, gives a custom-view result whose column count is the
  // view's, here 2.
  Result view(SelectRows("board", nullptr));
  ASSERT_NE(nullptr, table);
  ASSERT_NE(nullptr, view);
  EXPECT_EQ(RESULT_FROM_CUSTOM_VIEW, view->kind);
  EXPECT_EQ(GetTableDataByName("Board")->viewDefn, view->viewDefn);
  EXPECT_EQ(2, view->columnCount);

  struct TypeCase {
    ResultData* result;
    const char* column;
    uint8_t type;
  };
  // A view column's type is its source column's type: Total is a BIGINT because it stands for BIG.
  // A name is looked up only among the result's own columns, so a view name on the table result, a
  // table name on the view result, and a null result all give 0.
  const TypeCase types[] = {{table.get(), "price", VEL_SQL_DOUBLE},
                            {table.get(), "USMALL", VEL_SQL_UNSIGNED_SMALLINT},
                            {table.get(), "Label", 0},
                            {view.get(), "LABEL", VEL_SQL_VARCHAR},
                            {view.get(), "total", VEL_SQL_BIGINT},
                            {view.get(), "PRICE", 0},
                            {nullptr, "PRICE", 0}};
  for (const TypeCase& c : types) {
    EXPECT_EQ(c.type, GetColumnTypeByName(c.column, c.result)) << c.column;
  }
  struct NameCase {
    ResultData* result;
    int32_t index;
    const char* name;
  };
  // Column indexes run from 0 to columnCount - 1, and anything outside that range gives null. View
  // columns keep the names they were created with, such as "Total".
  const NameCase names[] = {{table.get(), 0, "TAG"},  {table.get(), 10, "USMALL"},
                            {table.get(), 11, nullptr}, {table.get(), -1, nullptr},
                            {view.get(), 1, "Total"},   {view.get(), 2, nullptr}};
  for (const NameCase& c : names) {
    const char* name = GetColumnNameByIndex(c.index, c.result);
    if (c.name == nullptr) {
      EXPECT_EQ(nullptr, name) << c.index;
    } else {
      EXPECT_STREQ(c.name, name) << c.index;
    }
  }
  EXPECT_STREQ("Items", GetTableNameFromResultData(table.get()));
  // A view result reports the main table behind the view.
  EXPECT_STREQ("Items", GetTableNameFromResultData(view.get()));
  EXPECT_EQ(nullptr, GetTableNameFromResultData(nullptr));
  // Asking for a view gives its main table, ignoring case. A plain table name or an unknown name
  // comes back unchanged.
  EXPECT_STREQ("Items", GetTableNameOfView("BOARD"));
  EXPECT_STREQ("Items", GetTableNameOfView("Items"));
  EXPECT_STREQ("Nowhere", GetTableNameOfView("Nowhere"));
  for (const char* line : {"@@@ Inside GetColumnTypeByName @@@\n",
                           "@@@ Inside GetColumnNameByIndex @@@\n",
                           "@@@ Inside GetTableNameFromResultData @@@\n",
                           "@@@ Inside GetTableNameOfView @@@\n",
                           "\t@@@@@ Inside CreateCustomViewDefn() @@@@@\n",
                           "\t@@@@@ Inside CreateViewColumnDefn() @@@@@\n"}) {
    EXPECT_TRUE(log_.Has("[TRACE]", line)) << line;
  }
}

TEST_F(ResultDataTest, FreeingAViewDefinitionWritesItsLine) {
  Vector* columns = CreateVector();
  ASSERT_EQ(
      1, AddElementData(columns, CreateViewColumnDefn("TAG", GetColumnDefnEntry("Items", "TAG"))));
  char** names = static_cast<char**>(calloc(1, sizeof(char*)));
  names[0] = strdup("Items");
  // The view definition's fields stay readable after FreeCustomViewDefn. The call clears the
  // columns and table names it points at but leaves the block itself in place.
  CBlock<CustomViewDefn> view(CreateCustomViewDefn(1, names, columns));
  ASSERT_NE(nullptr, view);
  FreeCustomViewDefn(view.get());
  EXPECT_TRUE(log_.Has("[TRACE]", "\t@@@@@ Inside FreeCustomViewDefn() @@@@@\n"));
  EXPECT_EQ(nullptr, view->columns);
  EXPECT_EQ(nullptr, view->tableNames);
}

// ---- Sorting ------------------------------------------------------------------------------

struct SortCase {
  // A VEL_SQL_ type code for the KEY column.
  uint8_t type;
  std::vector<const char*> keys;     // row i has TAG i; null: an absent key
  std::vector<int32_t> ascending;    // TAGs in ascending order
  std::vector<int32_t> descending;   // TAGs in descending order
};

// Every key kind, each with an absent key or equal keys where that shows the ordering rules.
const SortCase kSortCases[] = {
    {VEL_SQL_TINYINT,
     {"5", "-3", nullptr, "127", "-128", "5"},
     {2, 4, 1, 0, 5, 3},
     {3, 0, 5, 1, 4, 2}},
    {VEL_SQL_UNSIGNED_TINYINT, {"200", "7", "200", nullptr}, {3, 1, 0, 2}, {0, 2, 1, 3}},
    {VEL_SQL_SMALLINT, {"-300", "300", "0"}, {0, 2, 1}, {1, 2, 0}},
    {VEL_SQL_UNSIGNED_SMALLINT, {"65535", "1", "40000"}, {1, 2, 0}, {0, 2, 1}},
    {VEL_SQL_INT, {"3", "1", "2", "-1", "2"}, {3, 1, 2, 4, 0}, {0, 2, 4, 1, 3}},
    {VEL_SQL_UNSIGNED_INT, {"-1", "2", "3000000000", nullptr}, {3, 1, 2, 0}, {0, 2, 1, 3}},
    {VEL_SQL_BIGINT,
     {"9223372036854775807", "-9223372036854775808", "4294967296", "1"},
     {1, 3, 2, 0},
     {0, 2, 3, 1}},
    {VEL_SQL_UNSIGNED_LONG_INT, {"-2", "5", "-1"}, {1, 0, 2}, {2, 0, 1}},
    {VEL_SQL_FLOAT, {"2.5", "-1.25", "0.5", nullptr}, {3, 1, 2, 0}, {0, 2, 1, 3}},
    {VEL_SQL_DOUBLE, {"0.1", "-1000000.5", "0.01", "0.1"}, {1, 2, 0, 3}, {0, 3, 2, 1}},
    {VEL_SQL_REAL, {"3", "-3"}, {1, 0}, {0, 1}},
    {VEL_SQL_DECIMAL,
     {"10.5", "9.75", "-2", "-10", "abc", "0010.50"},
     {3, 2, 1, 0, 5, 4},
     {4, 0, 5, 1, 2, 3}},
    {VEL_SQL_NUMERIC, {"1e5", "-0", "0.00", "-0.5"}, {3, 1, 2, 0}, {0, 1, 2, 3}},
    {VEL_SQL_CHAR, {"b", "B", "a", "", "ab", nullptr}, {5, 3, 1, 2, 4, 0}, {0, 4, 2, 1, 3, 5}},
    {VEL_SQL_VARCHAR, {"zz", "\xC3\xA9", "z"}, {2, 0, 1}, {1, 0, 2}},
    {VEL_SQL_DATE, {"2024-02-01", "2023-12-31", "2024-01-15"}, {1, 2, 0}, {0, 2, 1}},
    {VEL_SQL_TIME, {"10:00:00", "09:59:59", "23:00:00"}, {1, 0, 2}, {2, 0, 1}},
    {VEL_SQL_DATETIME,
     {"2024-01-01 10:00:00", "2024-01-01 09:00:00", "2023-06-01 23:59:59", nullptr},
     {3, 2, 1, 0},
     {0, 1, 2, 3}},
    {VEL_SQL_BOOLEAN, {"TRUE", "FALSE", "TRUE"}, {1, 0, 2}, {0, 2, 1}},
    {VEL_SQL_BLOB, {"b", "a", "ab"}, {1, 2, 0}, {0, 2, 1}},
    {VEL_SQL_CLOB, {"b\x01", "b", "b\xFF"}, {1, 0, 2}, {2, 0, 1}},
    {VEL_SQL_TEXT, {"beta", "alpha", "alphabet", "alpha"}, {1, 3, 2, 0}, {0, 2, 1, 3}},
};

TEST_F(ResultDataTest, SortReadsEveryKindOfKeyAtItsWidthAndKeepsEqualKeysInOrder) {
  // Each case gets its own two-column table, Sorted0, Sorted1 and so on, with row i carrying TAG
  // i.
  int tableNumber = 0;
  for (const SortCase& c : kSortCases) {
    const std::string table = "Sorted" + std::to_string(tableNumber++);
    DefineTable(table, {{"TAG", VEL_SQL_INT}, {"KEY", c.type}});
    for (size_t i = 0; i < c.keys.size(); ++i) {
      const std::string tag = std::to_string(i);
      AddRow(table, {tag.c_str(), c.keys[i]});
    }
    // Order 1 sorts ascending and 2 descending. Each direction sorts a freshly selected result, so
    // the second sort does not start from the first one's order.
    for (int order : {1, 2}) {
      Result result(SelectRows(table.c_str(), nullptr));
      ASSERT_NE(nullptr, result);
      // The key column is named in lower case, so the sort also matches column names without
      // regard to case.
      ASSERT_TRUE(SortResultSet(result.get(), "key", order)) << int(c.type);
      EXPECT_EQ(order == 1 ? c.ascending : c.descending, Tags(result.get()))
          << "type " << int(c.type) << (order == 1 ? " ascending" : " descending");
      // The relinked list keeps its tail: an append lands after the last sorted entry.
      const TableData* data = GetTableDataByName(table.c_str());
      // Appending the TAG 0 row must put it last and raise rowCount by one. This checks that
      // sorting kept the list's tail and count consistent.
      ASSERT_TRUE(AddRowToResultData(data->firstRow, result.get()));
      EXPECT_EQ(0, Tags(result.get()).back());
      EXPECT_EQ(static_cast<int32_t>(c.keys.size()) + 1, result->rowCount);
    }
  }
}

TEST_F(ResultDataTest, SortOfManyRowsIsAStableSortWithAbsentKeysAtTheLowEnd) {
  DefineTable("Many", {{"TAG", VEL_SQL_INT}, {"KEY", VEL_SQL_SMALLINT}});
  // A fixed seed makes the 3000 rows the same on every run.
  std::mt19937 random(20240506);
  std::vector<std::tuple<bool, int, int32_t>> reference;  // present, key, tag
  for (int32_t tag = 0; tag < 3000; ++tag) {
    // About one key in ten is absent; present keys range from -20 to 20.
    const bool present = random() % 10 != 0;
    const int key = static_cast<int>(random() % 41) - 20;
    const std::string tagText = std::to_string(tag);
    const std::string keyText = std::to_string(key);
    AddRow("Many", {tagText.c_str(), present ? keyText.c_str() : nullptr});
    // The reference records an absent key as (false, 0), which sorts below every (true, key).
    reference.emplace_back(present, present ? key : 0, tag);
  }
  auto keyOf = [](const std::tuple<bool, int, int32_t>& item) {
    return std::make_pair(std::get<0>(item), std::get<1>(item));
  };
  for (int order : {1, 0}) {
    std::vector<std::tuple<bool, int, int32_t>> expected = reference;
    // std::stable_sort with the comparison flipped for order 0 keeps equal keys in tag order in
    // both directions. That is the ordering SortResultSet must reproduce, with absent keys first
    // ascending and last descending.
    std::stable_sort(expected.begin(), expected.end(), [&](const auto& a, const auto& b) {
      return order == 1 ? keyOf(a) < keyOf(b) : keyOf(b) < keyOf(a);
    });
    std::vector<int32_t> expectedTags;
    for (const auto& item : expected) expectedTags.push_back(std::get<2>(item));
    Result result(SelectRows("Many", nullptr));
    ASSERT_TRUE(SortResultSet(result.get(), "KEY", order));
    EXPECT_EQ(expectedTags, Tags(result.get())) << "order " << order;
  }
}

TEST_F(ResultDataTest, SortAnswersForOneEntryNoEntriesAndBadInput) {
  AddThreeItems();
  // Index 2 selects only the deleted pear, a one-entry result that sorts as it is and logs its row
  // count.
  Result one(SelectRowByRowIdx("Items", 2));
  EXPECT_TRUE(SortResultSet(one.get(), "TAG", 1));
  EXPECT_TRUE(log_.Has("[DEBUG]", "Number of Rows is 1 for the Relvar to be Sorted \n"));
  EXPECT_TRUE(log_.Has("[TRACE]", "@@@ Inside SortResultSet @@@\n"));
  // Once rowCount claims 2 while only one entry exists, the sort is refused.
  one->rowCount = 2;  // a result whose count disagrees with its one entry
  EXPECT_FALSE(SortResultSet(one.get(), "TAG", 1));

  Result none(SelectRows("Items", "TAG > 10"));
  // A result with no entries sorts successfully and keeps a null row list.
  EXPECT_TRUE(SortResultSet(none.get(), "TAG", 1));
  EXPECT_EQ(nullptr, none->rows);

  Result all(SelectRows("Items", nullptr));
  EXPECT_FALSE(SortResultSet(all.get(), "NoSuchColumn", 1));
  EXPECT_FALSE(SortResultSet(all.get(), nullptr, 1));
  EXPECT_FALSE(SortResultSet(nullptr, "TAG", 1));
  // None of the refusals above reordered the result.
  EXPECT_EQ((std::vector<int32_t>{1, 2, 3}), Tags(all.get()));  // a refused sort changes nothing
  Result empty(SelectRows("Empty", nullptr));
  // The Empty table has no TAG column, so its result cannot be sorted by TAG.
  EXPECT_FALSE(SortResultSet(empty.get(), "TAG", 1));
}

TEST_F(ResultDataTest, ViewResultsSortByViewColumnName) {
  CreateView("Board", "Items", {{"TAG", "TAG"}, {"Label", "NAME"}});
  // Rows added through the view land in Items with TAG converted by the source column's type.
  for (const char* row : {"3", "1", "2"}) AddRow("Board", {row, "x"});
  Result result(SelectRows("Board", nullptr));
  // Sort keys on a view result are view column names, matched without regard to case.
  ASSERT_TRUE(SortResultSet(result.get(), "tag", 5));  // any order but 1 is descending
  EXPECT_EQ((std::vector<int32_t>{3, 2, 1}), Tags(result.get()));
  // NAME is the source column's name, not a column of the view, so it is refused.
  EXPECT_FALSE(SortResultSet(result.get(), "NAME", 1));
}

// ---- Printed and text forms ---------------------------------------------------------------

const char kItemsHeader[] =
    "TAG\tNAME\tBIG\tNOTE\tPRICE\tWEIGHT\tSMALL\tCOUNT\tWHEN\tFLAG\tUSMALL\t\n";

TEST_F(ResultDataTest, PrintTableDataShowsBigintAndTextWhichTheTextFormLeavesOut) {
  AddThreeItems();
  // The table name matches without regard to case. The printout includes the deleted pear, prints
  // doubles with six decimals, shows TRUE as 1 and absent values as NULL, and includes BIG and
  // NOTE.
  PrintTableData("ITEMS");
  const std::vector<std::string> pieces = DebugPieces(log_.Text());
  EXPECT_EQ(std::string(kItemsHeader) +
                "1\tapple\t5000000000\tcrisp\t1.500000\t0.250000\t-3\t4000000000\t"
                "2024-05-06 07:08:09\t1\t\n"
                "2\tpear\tNULL\tNULL\tNULL\tNULL\tNULL\tNULL\tNULL\tNULL\t\n"
                "3\tplum\tNULL\tNULL\t2.500000\tNULL\tNULL\tNULL\tNULL\tNULL\t\n",
            Joined(pieces));
  // One write per column name, value text and line end.
  EXPECT_EQ(12u + 3u * 11u, pieces.size());
  EXPECT_EQ("TAG\t", pieces.front());
  EXPECT_TRUE(log_.Has("[TRACE]", "@@@ Inside PrintTableData @@@\n"));

  // The text form leaves BIG and NOTE out of each row while its header still lists them. It also
  // logs the whole text after a fixed lead line.
  CBlock<char> text(ToStringTableData("items"));
  ASSERT_NE(nullptr, text);
  const std::string expected = std::string(kItemsHeader) +
                               "1\tapple\t1.500000\t0.250000\t-3\t4000000000\t"
                               "2024-05-06 07:08:09\t1\t\n"
                               "2\tpear\tNULL\tNULL\tNULL\tNULL\tNULL\tNULL\t\n"
                               "3\tplum\t2.500000\tNULL\tNULL\tNULL\tNULL\tNULL\t\n";
  EXPECT_EQ(expected, text.get());
  EXPECT_TRUE(log_.Has("[TRACE]", "String Value of Relvar Data\n " + expected + "\n"));
  EXPECT_TRUE(log_.Has("[TRACE]", "@@@ Inside ToStringTableData @@@\n"));
}

TEST_F(ResultDataTest, PrintResultDataFollowsResultOrderAndLeavesOutDeletedRows) {
  AddThreeItems();
  Result result(SelectRows("Items", nullptr));
  // Order 0 sorts descending. The printout follows that order and drops the deleted pear, and like
  // the text form it shows no BIG or NOTE value.
  ASSERT_TRUE(SortResultSet(result.get(), "TAG", 0));
  PrintResultData(result.get());
  EXPECT_EQ(std::string(kItemsHeader) +
                "3\tplum\tNULL\t2.500000\tNULL\tNULL\tNULL\tNULL\tNULL\t\n"
                "1\tapple\tcrisp\t1.500000\t0.250000\t-3\t4000000000\t2024-05-06 07:08:09\t1\t\n",
            Joined(DebugPieces(log_.Text())));
  EXPECT_TRUE(log_.Has("[TRACE]", "\t@@@@@ Inside PrintResultData() @@@@@\n"));
}

TEST_F(ResultDataTest, ViewFormsUseTheViewColumnsAndTheirSourceTypes) {
  CreateView("Board", "Items", {{"Label", "NAME"}, {"Total", "BIG"}, {"Note", "NOTE"},
                                {"Count", "COUNT"}});
  // The view columns' source types decide the conversions. Total is stored as a BIGINT and Note as
  // TEXT, which is why neither appears in the rows below.
  AddRow("Board", {"first", "7", "hidden", "12"});
  AddRow("Board", {nullptr, nullptr, nullptr, nullptr});
  const std::string expected = "Label\tTotal\tNote\tCount\t\nfirst\t12\t\nNULL\tNULL\t\n";
  // Printing a view by the table entry point passes it on to the view printer, which writes the
  // same form as the two text calls.
  PrintTableData("Board");  // handed on to the view's printing
  EXPECT_EQ(expected, Joined(DebugPieces(log_.Text())));
  EXPECT_TRUE(log_.Has("[TRACE]", "@@@ Inside PrintCustomViewData @@@\n"));
  CBlock<char> fromTable(ToStringTableData("Board"));
  CBlock<char> fromView(ToStringCustomViewData("board"));
  ASSERT_NE(nullptr, fromTable);
  ASSERT_NE(nullptr, fromView);
  EXPECT_EQ(expected, fromTable.get());
  EXPECT_EQ(expected, fromView.get());
  EXPECT_TRUE(log_.Has("[TRACE]", "@@@ Inside ToStringCustomViewData @@@\n"));
}

TEST_F(ResultDataTest, FormsOfUnknownNamesAndTablesWithoutColumnsAreEmpty) {
  PrintTableData("Missing");
  PrintTableData("Empty");
  PrintCustomViewData("Missing");
  PrintResultData(nullptr);
  // None of these wrote a single DEBUG piece.
  EXPECT_TRUE(DebugPieces(log_.Text()).empty());
  EXPECT_EQ(nullptr, ToStringTableData("Missing"));
  EXPECT_EQ(nullptr, ToStringTableData("Empty"));
  EXPECT_EQ(nullptr, ToStringCustomViewData("Missing"));
  // The custom-view text form refuses a plain table name.
  EXPECT_EQ(nullptr, ToStringCustomViewData("Items"));  // a table is no custom view data
}

TEST_F(ResultDataTest, TextFormsHoldLongTextsAndNumbersWhole) {
  const std::string longName(5000, 'n');
  // PRICE gets the text "0" so that a stored double exists for the next lines to overwrite.
  AddRow("Items", {"1", longName.c_str(), nullptr, nullptr, "0"});
  // A double far beyond a kilobyte's worth of digits once printed with "%f".
  RowObject* row = GetTableDataByName("Items")->firstRow;
  const double huge = 1e300;
  // Writes 1e300 over the stored PRICE in place. PRICE is column 4 of Items and a DOUBLE, so
  // exactly sizeof(double) bytes are replaced.
  memcpy(row->values[4], &huge, sizeof huge);
  for (int i = 2; i <= 200; ++i) AddRow("Items", {std::to_string(i).c_str(), longName.c_str()});
  CBlock<char> text(ToStringTableData("Items"));
  ASSERT_NE(nullptr, text);
  const std::string form = text.get();
  char hugeText[400];
  // Prints the number the same way the form does, which gives more than 300 characters.
  snprintf(hugeText, sizeof hugeText, "%f", huge);
  ASSERT_GT(strlen(hugeText), 300u);
  EXPECT_EQ(std::string(kItemsHeader) + "1\t" + longName + "\t" + hugeText +
                "\tNULL\tNULL\tNULL\tNULL\tNULL\t\n",
            form.substr(0, form.find('\n', sizeof kItemsHeader) + 1));
  EXPECT_NE(std::string::npos, form.find("\n200\t" + longName + "\tNULL\t"));
  // Counting every line end and taking away the header's one leaves one line per row, 200 in all.
  EXPECT_EQ(200u, static_cast<size_t>(std::count(form.begin(), form.end(), '\n')) - 1u);
  EXPECT_TRUE(log_.Has("[TRACE]", "String Value of Relvar Data\n " + form + "\n"));
}

}  // namespace
