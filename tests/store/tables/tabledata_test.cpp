// The table registry and the row operations: creation, adding rows with generated identifiers
// and defaults, updating, deleting, and the notifications each change sends.
#include "store/tables/tabledata.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "store/db/seqgen.h"
#include "store/dictionary/dictionarymodel.h"
#include "store/storetestsupport.h"
#include "store/tables/notifications.h"
#include "store/values/datetimevalues.h"

namespace {

// Describes one column for AddTable. A null generator means the column has no generator, and a
// null defaultText means it has no default.
struct ColumnShape {
  const char* name;
  uint8_t type;
  const char* generator = nullptr;
  const char* defaultText = nullptr;
};

// Registers a table definition only. It does not create table data, so a test must still call
// CreateTable before adding rows. The ASSERTs in this void helper return early, so a failed column
// or definition stops the helper before the table is registered.
void AddTable(const char* name, const std::vector<ColumnShape>& columns,
              const std::vector<const char*>& primaryKey = {}) {
  Vector* vector = CreateVector();
  for (const ColumnShape& shape : columns) {
    // The default's length comes from strlen and is 0 when there is no default. For example, "7"
    // gives 1 and "2024-01-01 00:00:00" gives 19.
    ColumnDefn* column = CreateColumnDefn(
        shape.name, shape.type, shape.defaultText,
        shape.defaultText != nullptr ? static_cast<int32_t>(strlen(shape.defaultText)) : 0, 0,
        shape.generator, nullptr, 0, 1, nullptr);
    ASSERT_NE(nullptr, column) << shape.name;
    // AddElementData is expected to answer 1 for each column appended, so the columns keep the
    // order of the shapes.
    ASSERT_EQ(1, AddElementData(vector, column));
  }
  // calloc leaves primaryKeyColumns null and primaryKeyCount zero, which is what a table without a
  // key (an empty primaryKey) gets.
  ConstraintDefn* constraints = static_cast<ConstraintDefn*>(calloc(1, sizeof(ConstraintDefn)));
  if (!primaryKey.empty()) {
    constraints->primaryKeyColumns =
        static_cast<char**>(calloc(primaryKey.size(), sizeof(char*)));
    for (size_t i = 0; i < primaryKey.size(); ++i) {
      // Each key name is put on the heap with strdup, as the rest of the heap-built constraint
      // record is.
      constraints->primaryKeyColumns[i] = strdup(primaryKey[i]);
    }
    constraints->primaryKeyCount = static_cast<int32_t>(primaryKey.size());
  }
  TableDefn* table = CreateTableDefn(name, nullptr, vector, constraints);
  ASSERT_NE(nullptr, table);
  ASSERT_TRUE(AddTableDefn(table));
}

// A new row with every value absent.
RowObject* NewRow(int32_t columnCount) {
  // calloc makes every value null and every length zero. AddNewRow treats such a row as having no
  // values, so generators and defaults fill it.
  void** values = static_cast<void**>(calloc(columnCount, sizeof(void*)));
  int32_t* lengths = static_cast<int32_t*>(calloc(columnCount, sizeof(int32_t)));
  return CreateNewRowObject(values, lengths);
}

// Frees any earlier value first (free on null does nothing) and stores a zero-terminated copy. The
// length excludes the terminator, so "renamed" gets length 7.
void SetText(RowObject* row, int32_t position, const std::string& text) {
  free(row->values[position]);
  row->values[position] = strdup(text.c_str());
  row->lengths[position] = static_cast<int32_t>(text.size());
}

// Reads the stored bytes as a little-endian integer of the stored width and sign-extends it when
// the width is under 8 bytes.
int64_t StoredInteger(const RowObject* row, int32_t position) {
  const unsigned char* bytes = static_cast<const unsigned char*>(row->values[position]);
  const int32_t width = row->lengths[position];
  uint64_t value = 0;
  for (int32_t i = 0; i < width; ++i) value |= static_cast<uint64_t>(bytes[i]) << (8 * i);
  // For width 1 holding 0xFF, bit 7 is set, so the bits above the first byte are all set and the
  // result is -1. For width 4 holding FE FF FF 7F, bit 31 is clear, so the result stays
  // 2147483646. Width 8 is excluded because shifting by 64 bits is undefined.
  if (width < 8 && (value >> (8 * width - 1)) != 0) value |= ~uint64_t{0} << (8 * width);
  return static_cast<int64_t>(value);
}

// Gives "<absent>" for a null value, so a NULL can be told apart from an empty text. The copy uses
// the stored length rather than the terminator.
std::string StoredText(const RowObject* row, int32_t position) {
  if (row->values[position] == nullptr) return "<absent>";
  return std::string(static_cast<const char*>(row->values[position]), row->lengths[position]);
}

// Walks the table's singly linked list from firstRow through next, in list order. An unknown table
// gives an empty vector.
std::vector<RowObject*> Rows(const char* table) {
  std::vector<RowObject*> rows;
  const TableData* data = GetTableDataByName(table);
  for (RowObject* row = data != nullptr ? data->firstRow : nullptr; row != nullptr;
       row = row->next) {
    rows.push_back(row);
  }
  return rows;
}

// What one notification said.
struct Heard {
  // The name the listener was registered under, as Listen passes it to Record.
  std::string listener;
  std::string table;
  uint8_t flags;
  std::string firstText;   // the row copy's value at position 1 (NAME), as text
};
// Notifications in the order they were delivered. SetUp clears it for each test.
std::vector<Heard> gv_heard;

// The callback every listener uses. It copies the row's flags and NAME at the moment of the
// notification, so later changes to the row or its removal do not alter what the test compares.
int Record(IMDSNotification* notification, const char* listenerName) {
  gv_heard.push_back({listenerName, notification->tableName, notification->row->flags,
                      StoredText(notification->row, 1)});
  return 0;
}

// Users: ID (BIGINT, generated, key), NAME, SCORE (INT, default 7), CREATED (DATETIME, default),
// ACTIVE (BOOLEAN, default TRUE), NOTE (no default).
constexpr int32_t kUserColumns = 6;

// Each test starts from fresh registries. Users has table data, Counters and Empty have
// definitions only, and UserSeq hands out 1 upward, so the first generated Users ID is 1.
class TableDataTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Registries and the generator table are set up before any definition is added or any table is
    // created.
    InitTableDataVect();
    InitNotification();
    ASSERT_TRUE(InitSeqGenTable());
    AddTable("Users",
             {{"ID", VEL_SQL_BIGINT, "UserSeq"},
              {"NAME", VEL_SQL_VARCHAR},
              {"SCORE", VEL_SQL_INT, nullptr, "7"},
              {"CREATED", VEL_SQL_DATETIME, nullptr, "2024-01-01 00:00:00"},
              {"ACTIVE", VEL_SQL_BOOLEAN, nullptr, "TRUE"},
              {"NOTE", VEL_SQL_VARCHAR}},
             {"ID"});
    AddTable("Counters", {{"ID", VEL_SQL_INT, "CounterSeq"}, {"NAME", VEL_SQL_VARCHAR}}, {"ID"});
    // Only the definition is registered here. CreateTable is never called for it in SetUp.
    AddTable("Empty", {});
    ASSERT_TRUE(CreateTable("Users"));
    // Sets UserSeq to run from 1 to 300. The generation tests expect 1, then 2.
    ASSERT_TRUE(SetSeqGenCountersForTesting("UserSeq", 1, 300));
    gv_heard.clear();
  }
  // Table data is reset first and definitions are freed last, because table data point at their
  // definitions (users->tableDefn is compared with GetTableDefnByName).
  void TearDown() override {
    ResetTableDataVectForTesting();
    DeInitNotification();
    FreeSeqGenTable();
    FreeAllTableDefns();
  }
  // The tests pass 0 to hear adds, deletes and updates alike, and ROW_UPDATED to hear only
  // updates.
  static void Listen(const char* name, uint8_t eventType, const char* table = "Users") {
    // The null-terminated table lists must outlive this call, since the listener is given a
    // pointer into them. Keeping them in a static vector of vectors leaves each inner buffer in
    // place even when the outer vector grows.
    static std::vector<std::vector<char*>> tableLists;
    tableLists.push_back({const_cast<char*>(table), nullptr});
    ASSERT_TRUE(AddNotificationListener(strdup(name), eventType, Record, 1,
                                        tableLists.back().data()));
  }
  // A row read from the database: complete except for what the test leaves out.
  static RowObject* LoadedRow(int64_t id, const char* name) {
    RowObject* row = NewRow(kUserColumns);
    // Nine zeroed bytes hold the 8-byte ID, so a zero byte follows the value, as it does after
    // generated keys.
    row->values[0] = calloc(9, 1);
    memcpy(row->values[0], &id, 8);
    row->lengths[0] = 8;
    SetText(row, 1, name);
    row->flags = ROW_IN_DATABASE;
    return row;
  }
  static RowObject* AddUser(const char* name) {
    RowObject* row = NewRow(kUserColumns);
    SetText(row, 1, name);
    // EXPECT rather than ASSERT, since a fatal assertion cannot return from a function that has a
    // result. The returned row is then held by the table.
    EXPECT_TRUE(AddNewRow("Users", row));
    return row;
  }
  static std::vector<std::string> Names() {
    std::vector<std::string> names;
    for (RowObject* row : Rows("Users")) names.push_back(StoredText(row, 1));
    return names;
  }

  // Captures log lines so tests can check them with Has and Count.
  storetest::CapturedLog log_;
};

TEST_F(TableDataTest, TablesAndViewsAreCreatedOncePerNameInAnyLetterCase) {
  // Refused because Users already exists, since names match in any letter case.
  EXPECT_FALSE(CreateTable("users"));
  EXPECT_FALSE(CreateTable("NoSuchDefinition"));
  EXPECT_FALSE(CreateTable(nullptr));
  EXPECT_TRUE(log_.Has("[TRACE]", "@@@ Inside CreateTable @@@\n"));
  TableData* users = GetTableDataByName("USERS");
  ASSERT_NE(nullptr, users);
  EXPECT_STREQ("Users", users->name);
  EXPECT_EQ(TABLE_DATA_TABLE, users->kind);
  EXPECT_EQ(kUserColumns, users->columnCount);
  EXPECT_EQ(0, users->rowCount);
  EXPECT_EQ(GetTableDefnByName("Users"), users->tableDefn);
  // A prefix of a name finds nothing.
  EXPECT_EQ(nullptr, GetTableDataByName("User"));
  EXPECT_EQ(nullptr, GetTableDataByName(nullptr));

  Vector* columns = CreateVector();
  AddElementData(columns, CreateViewColumnDefn("NAME", GetColumnDefnEntry("Users", "NAME")));
  char** tableNames = static_cast<char**>(calloc(1, sizeof(char*)));
  tableNames[0] = strdup("Users");
  CustomViewDefn* view = CreateCustomViewDefn(1, tableNames, columns);
  // The name clashes with Users in another letter case. The refused call must leave the view
  // definition usable, because the next line creates the view from it.
  EXPECT_FALSE(CreateCustomViewData("uSERS", view));  // the definition stays ours
  ASSERT_TRUE(CreateCustomViewData("UserNames", view));
  TableData* names = GetTableDataByName("usernames");
  ASSERT_NE(nullptr, names);
  EXPECT_EQ(TABLE_DATA_CUSTOM_VIEW, names->kind);
  EXPECT_EQ(1, names->columnCount);
  EXPECT_EQ(view, names->viewDefn);
  // Refused for two reasons: the name has no table definition, and it is already taken by the
  // view.
  EXPECT_FALSE(CreateTable("UserNames"));  // no definition of that name, and taken anyway
  EXPECT_EQ(2, gv_tableDataVect.count);
  // The registry keeps the order of creation: Users was created in SetUp, before the view.
  EXPECT_EQ(users, gv_tableDataVect.first->element);  // creation order
}

TEST_F(TableDataTest, SortTableByNameComparesNamesExactly) {
  // Stack TableData objects with only their names set, enough for the comparison.
  TableData alpha{}, lowerAlpha{}, beta{};
  alpha.name = const_cast<char*>("Alpha");
  lowerAlpha.name = const_cast<char*>("alpha");
  beta.name = const_cast<char*>("Beta");
  VectorNode a{&alpha, nullptr}, l{&lowerAlpha, nullptr}, b{&beta, nullptr};
  EXPECT_LT(SortTableByName(&a, &l), 0);
  EXPECT_GT(SortTableByName(&l, &a), 0);
  EXPECT_LT(SortTableByName(&a, &b), 0);
  // The comparison is case-sensitive: 'a' (0x61) is greater than 'B' (0x42), so "alpha" sorts
  // after "Beta".
  EXPECT_GT(SortTableByName(&l, &b), 0);  // lower-case letters sort after upper-case ones
  EXPECT_EQ(0, SortTableByName(&a, &a));
}

TEST_F(TableDataTest, NewRowsGetGeneratedKeysAtTheirColumnsWidthAndTheDefaults) {
  ASSERT_TRUE(CreateTable("Counters"));
  // These are the two largest values an int32 holds, so both fit the 4-byte INT key of Counters.
  ASSERT_TRUE(SetSeqGenCountersForTesting("CounterSeq", 2147483646, 2147483647));
  struct Case {
    const char* table;
    int32_t columns;
    int32_t width;
    int64_t expected;
  } cases[] = {{"Users", kUserColumns, 8, 1},
               {"Users", kUserColumns, 8, 2},
               {"Counters", 2, 4, 2147483646},
               {"Counters", 2, 4, 2147483647}};
  for (const Case& c : cases) {
    RowObject* row = NewRow(c.columns);
    ASSERT_TRUE(AddNewRow(c.table, row)) << c.table;
    EXPECT_EQ(c.width, row->lengths[0]) << c.table;
    EXPECT_EQ(c.expected, StoredInteger(row, 0)) << c.table;
    // The byte right after the value, at index width, must be zero.
    EXPECT_EQ(0, static_cast<const char*>(row->values[0])[c.width]) << "ends with a zero byte";
    EXPECT_EQ(ROW_NEW, row->flags);
  }
  RowObject* row = Rows("Users").front();
  // The default text "7" is stored as a 4-byte integer, not as text.
  EXPECT_EQ(7, StoredInteger(row, 2));
  EXPECT_EQ(4, row->lengths[2]);
  ASSERT_EQ(VEL_DATETIME_WIDTH, row->lengths[3]);
  const VelDateTime* created = static_cast<const VelDateTime*>(row->values[3]);
  EXPECT_EQ(2024, created->date.year);
  // The default TRUE of the BOOLEAN column is stored as a single byte 1.
  EXPECT_EQ(1, *static_cast<const uint8_t*>(row->values[4]));
  EXPECT_EQ(nullptr, row->values[5]);  // neither generator nor default
  EXPECT_EQ(nullptr, row->values[1]);
  // Only the two Users rows count here. The Counters rows belong to Counters.
  EXPECT_EQ(2, GetTableDataByName("Users")->rowCount);
}

TEST_F(TableDataTest, ValuesTheRowHoldsAreKeptAndNoIdentifierIsSpent) {
  RowObject* row = NewRow(kUserColumns);
  int64_t id = -42;
  row->values[0] = calloc(9, 1);
  memcpy(row->values[0], &id, 8);
  row->lengths[0] = 8;
  // A value the caller already set is kept as given, with no conversion to the column's type.
  SetText(row, 2, "x");  // a SCORE the caller set, even in an odd form, stays
  ASSERT_TRUE(AddNewRow("Users", row));
  EXPECT_EQ(-42, StoredInteger(row, 0));
  EXPECT_EQ("x", StoredText(row, 2));
  SeqGenCounters counters{};
  ASSERT_TRUE(GetSeqGenCountersForTesting("UserSeq", &counters));
  // A nextValue still at 1 shows that no identifier was drawn for the key the caller supplied.
  EXPECT_EQ(1, counters.nextValue);
}

TEST_F(TableDataTest, RowsFromTheDatabaseAreAppendedAsTheyCame) {
  RowObject* row = LoadedRow(5, "loaded");
  free(row->values[0]);
  // A null key in a loaded row stays null. No generator runs for a row from the database.
  row->values[0] = nullptr;  // a NULL key stored in the database
  row->lengths[0] = 0;
  ASSERT_TRUE(AddNewRow("Users", row));
  EXPECT_EQ(ROW_IN_DATABASE, row->flags);
  // Loaded rows get no defaults either: SCORE, CREATED and ACTIVE stay null.
  for (int32_t i : {0, 2, 3, 4, 5}) EXPECT_EQ(nullptr, row->values[i]) << i;
  SeqGenCounters counters{};
  ASSERT_TRUE(GetSeqGenCountersForTesting("UserSeq", &counters));
  EXPECT_EQ(1, counters.nextValue);
}

TEST_F(TableDataTest, AGeneratorOnAColumnThatCannotHoldItsValuesRefusesTheRow) {
  struct Case {
    const char* table;
    uint8_t type;
  } cases[] = {{"Tiny", VEL_SQL_TINYINT},
               {"Short", VEL_SQL_UNSIGNED_SMALLINT},
               {"Coded", VEL_SQL_VARCHAR},
               {"Real", VEL_SQL_DOUBLE}};
  for (const Case& c : cases) {
    // Column A's default is filled before the key column is reached, which lets the test check
    // that the refused row has it cleared again.
    AddTable(c.table, {{"A", VEL_SQL_INT, nullptr, "5"}, {"ID", c.type, "Seq"}});
    ASSERT_TRUE(CreateTable(c.table));
    // Each table reuses the same generator name, so its counters are set again for every case.
    ASSERT_TRUE(SetSeqGenCountersForTesting("Seq", 1, 300));
    RowObject* row = NewRow(2);
    EXPECT_FALSE(AddNewRow(c.table, row)) << c.table;
    EXPECT_EQ(nullptr, row->values[0]) << "the default filled before is removed again";
    EXPECT_EQ(0, row->lengths[0]);
    EXPECT_EQ(nullptr, GetTableDataByName(c.table)->firstRow);
    EXPECT_EQ(0, GetTableDataByName(c.table)->rowCount);
    EXPECT_TRUE(log_.Has("[ERROR]", std::string("Column ID of table ") + c.table +
                                        " cannot hold the values of generator Seq; the row is "
                                        "not added\n"));
    // A refused row is not taken by the table, so the test frees it.
    FreeRowObject(row, 2);  // still the caller's
  }
  SeqGenCounters counters{};
  ASSERT_TRUE(GetSeqGenCountersForTesting("Seq", &counters));
  EXPECT_EQ(1, counters.nextValue) << "no identifier is drawn for a column that cannot hold it";
}

TEST_F(TableDataTest, NoIdentifierRefusesTheRowInsteadOfStoringMinusOne) {
  // The order is a default, a working generator, the failing generator, then another default. This
  // shows that everything filled before the failure is undone and that nothing after it is filled.
  AddTable("Later", {{"A", VEL_SQL_INT, nullptr, "5"},
                     {"B", VEL_SQL_BIGINT, "Ok"},
                     {"ID", VEL_SQL_BIGINT, "Broken"},
                     {"C", VEL_SQL_INT, nullptr, "9"}});
  ASSERT_TRUE(CreateTable("Later"));
  ASSERT_TRUE(SetSeqGenCountersForTesting("Ok", 1, 300));
  // The next value already lies past the maximum, so Broken can give no value.
  ASSERT_TRUE(SetSeqGenCountersForTesting("Broken", 301, 300));  // used up, and no database
  Listen("all", 0, "Later");
  RowObject* row = NewRow(4);
  // A value the caller set in the last column is neither replaced by the default 9 nor cleared.
  SetText(row, 3, "kept");
  EXPECT_FALSE(AddNewRow("Later", row));
  EXPECT_EQ(nullptr, row->values[0]);
  EXPECT_EQ(nullptr, row->values[1]);
  EXPECT_EQ(nullptr, row->values[2]);
  EXPECT_EQ("kept", StoredText(row, 3));
  EXPECT_EQ(0, row->lengths[0] + row->lengths[1] + row->lengths[2]);
  EXPECT_EQ(0, GetTableDataByName("Later")->rowCount);
  EXPECT_EQ(nullptr, GetTableDataByName("Later")->firstRow);
  // A refused row sends no notification.
  EXPECT_TRUE(gv_heard.empty());
  EXPECT_TRUE(log_.Has("[ERROR]", "Generator Broken gave no value for column ID of table Later; "
                                  "the row is not added\n"));
  FreeRowObject(row, 4);
}

TEST_F(TableDataTest, AbsentArgumentsAnswerFalse) {
  EXPECT_FALSE(AddNewRow("Users", nullptr));
  EXPECT_TRUE(log_.Has("[ERROR]", "\t@@@@@ rowPtr passed as parameter in NULL @@@@@ \n"));
  RowObject* row = NewRow(kUserColumns);
  EXPECT_FALSE(AddNewRow("Nope", row));
  EXPECT_FALSE(AddNewRow(nullptr, row));
  AddTable("Bare", {});
  ASSERT_TRUE(CreateTable("Bare"));
  // A table with no columns refuses every row.
  EXPECT_FALSE(AddNewRow("Bare", row));
  EXPECT_FALSE(UpdateRowObject("Nope", row, "NAME", "x", 1));
  EXPECT_FALSE(UpdateRowObject("Users", row, nullptr, "x", 1));
  EXPECT_FALSE(UpdateRowObject("Users", row, "NoSuchColumn", "x", 1));
  EXPECT_FALSE(UpdateRowObject("Users", nullptr, "NAME", "x", 1));
  EXPECT_FALSE(DeleteRowObject("Users", nullptr));
  EXPECT_FALSE(DeleteRowObject("Nope", row));
  // The row was never added to Users, so deleting it fails and its flags stay ROW_NEW.
  EXPECT_FALSE(DeleteRowObject("Users", row)) << "not in the table";
  EXPECT_EQ(ROW_NEW, row->flags);
  FreeRowObject(row, kUserColumns);
}

TEST_F(TableDataTest, AddingToATableFoundOnceChecksCompletesAndNotifiesAsAddNewRow) {
  Listen("heard", 0);
  TableData* users = GetTableDataByName("Users");
  ASSERT_NE(nullptr, users);
  RowObject* fresh = NewRow(kUserColumns);
  SetText(fresh, 1, "fresh");
  // Takes a TableData that was already looked up. It still generates keys, fills defaults and
  // notifies, just as AddNewRow does.
  ASSERT_TRUE(AddNewRowToTable(users, "Users", fresh));
  EXPECT_EQ(1, StoredInteger(fresh, 0));  // generated as AddNewRow generates it
  EXPECT_EQ(7, StoredInteger(fresh, 2));
  ASSERT_TRUE(AddNewRowToTable(users, "Users", LoadedRow(9, "loaded")));
  EXPECT_EQ((std::vector<std::string>{"fresh", "loaded"}), Names());
  EXPECT_EQ(2, users->rowCount);
  EXPECT_EQ(2u, gv_heard.size());
  // The two successful calls each log the AddNewRow trace, which shows they share its work.
  EXPECT_EQ(2u, log_.Count("[TRACE]", "@@@ Inside AddNewRow @@@\n"));
  RowObject* row = NewRow(kUserColumns);
  EXPECT_FALSE(AddNewRowToTable(nullptr, "Users", row));
  EXPECT_FALSE(AddNewRowToTable(users, "Users", nullptr));
  EXPECT_TRUE(log_.Has("[ERROR]", "\t@@@@@ rowPtr passed as parameter in NULL @@@@@ \n"));
  EXPECT_EQ(2, users->rowCount);
  FreeRowObject(row, kUserColumns);
}

TEST_F(TableDataTest, RowCountCountsAddedRowsAndDeletingANewRowRemovesIt) {
  Listen("all", 0);
  RowObject* first = AddUser("one");
  AddUser("two");
  ASSERT_TRUE(DeleteRowObject("Users", first));
  EXPECT_EQ(std::vector<std::string>{"two"}, Names());
  // rowCount counts rows ever added: deleting a row does not lower it.
  EXPECT_EQ(2, GetTableDataByName("Users")->rowCount);
  // Two adds and one delete were heard. The delete notification carries the removed row's NAME and
  // its flag ROW_NEW.
  ASSERT_EQ(3u, gv_heard.size());
  EXPECT_EQ("one", gv_heard[2].firstText);
  EXPECT_EQ(ROW_NEW, gv_heard[2].flags);
}

TEST_F(TableDataTest, DeletingALoadedRowOnlyMarksItAndTellsNobody) {
  ASSERT_TRUE(AddNewRow("Users", LoadedRow(1, "loaded")));
  // The listener is registered after the add, so only the delete could be heard, and it is not.
  Listen("all", 0);
  RowObject* row = Rows("Users").front();
  ASSERT_TRUE(DeleteRowObject("Users", row));
  // A loaded row stays in the list, marked for deletion, so a later save can delete it in the
  // database.
  EXPECT_EQ(ROW_IN_DATABASE | ROW_DELETED, row->flags);
  EXPECT_EQ(1u, Rows("Users").size());
  EXPECT_TRUE(gv_heard.empty());
}

// A new row whose INSERT went unanswered may be in the database: deleting it, one by one or by
// criteria, must leave a DELETE for the next save instead of forgetting the row.
TEST_F(TableDataTest, DeletingANewRowOfUnknownInsertOutcomeMarksItForDeletion) {
  RowObject* single = AddUser("single");
  RowObject* matched = AddUser("matched");
  single->insertOutcomeUnknown = 1;
  matched->insertOutcomeUnknown = 1;
  // Also shows that a row updated after its INSERT is treated the same way.
  matched->flags = ROW_NEW | ROW_UPDATED;
  ASSERT_TRUE(DeleteRowObject("Users", single));
  ASSERT_TRUE(DeleteRowObjectByCriteria("Users", "NAME = 'matched'"));
  for (RowObject* row : {single, matched}) {
    EXPECT_EQ(ROW_IN_DATABASE | ROW_DELETED, row->flags);
    // The unknown-outcome mark is cleared once the row is turned into a pending delete.
    EXPECT_EQ(0, row->insertOutcomeUnknown);
  }
  EXPECT_EQ((std::vector<std::string>{"single", "matched"}), Names());
}

// A table loaded by a query saves only the columns the query delivered.
TEST_F(TableDataTest, UpdatingAColumnTheLoadingQueryLeftOutIsRefused) {
  TableData* table = GetTableDataByName("Users");
  // A table with loadedColumns set accepts updates only to columns whose entry is nonzero. Here
  // those are ID and NAME.
  table->loadedColumns = static_cast<uint8_t*>(calloc(kUserColumns, 1));
  table->loadedColumns[0] = table->loadedColumns[1] = 1;
  ASSERT_TRUE(AddNewRow("Users", LoadedRow(1, "loaded")));
  RowObject* row = Rows("Users").front();
  EXPECT_FALSE(UpdateRowObject("Users", row, "NOTE", "x", 1));
  EXPECT_EQ(1u, log_.Count("[ERROR]",
                           "UpdateRowObject: column NOTE of table Users was not loaded by its "
                           "query\n"));
  // The refused update leaves the flags and the value unchanged.
  EXPECT_EQ(ROW_IN_DATABASE, row->flags);
  EXPECT_EQ(nullptr, row->values[5]);
  EXPECT_TRUE(UpdateRowObject("Users", row, "NAME", "renamed", 7));
}

TEST_F(TableDataTest, UpdatingSetsTheValueAndTheFlagButNeverAKey) {
  ASSERT_TRUE(AddNewRow("Users", LoadedRow(1, "loaded")));
  RowObject* fresh = AddUser("fresh");
  RowObject* loaded = Rows("Users").front();
  Listen("updates", ROW_UPDATED);
  // The key is recognised in every letter case, and each attempt is refused and logged.
  for (const char* key : {"ID", "id", "Id"}) {
    // Eight bytes holding 1 in little-endian order, a value of the key's width.
    EXPECT_FALSE(UpdateRowObject("Users", loaded, key, "\1\0\0\0\0\0\0\0", 8)) << key;
  }
  EXPECT_EQ(
      3u, log_.Count("[ERROR]", "@@@ UpdateRowObject Failed as PrimaryKey is being updated @@@\n"));
  EXPECT_EQ(1, StoredInteger(loaded, 0));
  EXPECT_EQ(ROW_IN_DATABASE, loaded->flags);

  // Non-key column names also match in any letter case. The stored copy is zero-terminated after
  // its 7 bytes.
  ASSERT_TRUE(UpdateRowObject("Users", loaded, "name", "renamed", 7));
  EXPECT_EQ("renamed", StoredText(loaded, 1));
  EXPECT_EQ(0, static_cast<const char*>(loaded->values[1])[7]);
  EXPECT_EQ(ROW_IN_DATABASE | ROW_UPDATED, loaded->flags);
  ASSERT_TRUE(UpdateRowObject("Users", fresh, "NAME", "new name", 8));
  // A new row keeps ROW_NEW and gains ROW_UPDATED. The ROW_UPDATED listener does not hear this
  // update.
  EXPECT_EQ(ROW_NEW | ROW_UPDATED, fresh->flags);
  // The listener for updates hears the loaded row (5) only, carrying the new value.
  ASSERT_EQ(1u, gv_heard.size());
  EXPECT_EQ(5, gv_heard[0].flags);
  EXPECT_EQ("renamed", gv_heard[0].firstText);
}

TEST_F(TableDataTest, UpdatingWithoutAValueStoresNullAndANegativeLengthIsRefused) {
  RowObject* row = AddUser("someone");
  // A null value stores NULL and a length of zero, whatever length is passed.
  ASSERT_TRUE(UpdateRowObject("Users", row, "NAME", nullptr, 5));
  EXPECT_EQ(nullptr, row->values[1]);
  EXPECT_EQ(0, row->lengths[1]);
  ASSERT_TRUE(UpdateRowObject("Users", row, "NOTE", "", 0));
  ASSERT_NE(nullptr, row->values[5]);  // an empty text is not NULL
  EXPECT_EQ(0, row->lengths[5]);
  // The flags are reset so the next step can show that the refused update set no flag.
  row->flags = ROW_NEW;
  // A negative length is refused, and the earlier empty text stays.
  EXPECT_FALSE(UpdateRowObject("Users", row, "NOTE", "abc", -1));
  EXPECT_EQ(ROW_NEW, row->flags);
  EXPECT_EQ("", StoredText(row, 5));
}

TEST_F(TableDataTest, DeletingEveryRowRemovesNewRowsAndMarksLoadedOnes) {
  // Deleting every row of an empty table succeeds.
  EXPECT_TRUE(DeleteAllTableRowObjects("Users"));  // empty
  ASSERT_TRUE(AddNewRow("Users", LoadedRow(1, "L1")));
  AddUser("N1");
  AddUser("N2");
  ASSERT_TRUE(AddNewRow("Users", LoadedRow(2, "L2")));
  AddUser("N3");
  Listen("all", 0);
  ASSERT_TRUE(DeleteAllTableRowObjects("Users"));
  EXPECT_EQ((std::vector<std::string>{"L1", "L2"}), Names());
  // Both loaded rows remain in the list, marked for deletion. The three new rows are gone.
  for (RowObject* row : Rows("Users")) EXPECT_EQ(ROW_IN_DATABASE | ROW_DELETED, row->flags);
  // Only the removed new rows are heard, in list order, each with flag ROW_NEW.
  ASSERT_EQ(3u, gv_heard.size());
  EXPECT_EQ("N1", gv_heard[0].firstText);
  EXPECT_EQ("N2", gv_heard[1].firstText);
  EXPECT_EQ("N3", gv_heard[2].firstText);
  for (const Heard& heard : gv_heard) EXPECT_EQ(ROW_NEW, heard.flags);
  // rowCount stays at the five rows added.
  EXPECT_EQ(5, GetTableDataByName("Users")->rowCount);
  // The last row was removed: a new row still goes to the end.
  AddUser("after");
  EXPECT_EQ((std::vector<std::string>{"L1", "L2", "after"}), Names());

  EXPECT_FALSE(DeleteAllTableRowObjects(nullptr));
  EXPECT_TRUE(log_.Has("[ERROR]", "\t tableName NULL \n"));
  EXPECT_FALSE(DeleteAllTableRowObjects("Nope"));
  EXPECT_TRUE(log_.Has("[ERROR]", "\t GetTableDataByName returned NULL \n"));
  AddTable("Bare", {});
  ASSERT_TRUE(CreateTable("Bare"));
  // A table with no columns is refused.
  EXPECT_FALSE(DeleteAllTableRowObjects("Bare"));
}

TEST_F(TableDataTest, DeletingByCriteriaRemovesTheSelectedNewRowsAndMarksTheLoadedOnes) {
  ASSERT_TRUE(AddNewRow("Users", LoadedRow(1001, "L1")));
  AddUser("N1");
  AddUser("N2");
  ASSERT_TRUE(AddNewRow("Users", LoadedRow(1002, "L2")));
  AddUser("N3");
  Listen("all", 0);

  // An or under an and, in any letter case of the column names.
  ASSERT_TRUE(DeleteRowObjectByCriteria("Users", "(name = 'N2' or NAME = 'L2') and Id > 0"));
  EXPECT_EQ((std::vector<std::string>{"L1", "N1", "L2", "N3"}), Names());
  EXPECT_EQ(ROW_IN_DATABASE, Rows("Users")[0]->flags);
  // L2 is loaded, so it is only marked. N2 is new, so it is removed and heard.
  EXPECT_EQ(ROW_IN_DATABASE | ROW_DELETED, Rows("Users")[2]->flags);
  ASSERT_EQ(1u, gv_heard.size());
  EXPECT_EQ("N2", gv_heard[0].firstText);

  // Loaded rows got no default: their null SCORE matches no comparison.
  ASSERT_TRUE(DeleteRowObjectByCriteria("Users", "SCORE = 7"));
  EXPECT_EQ((std::vector<std::string>{"L1", "L2"}), Names());
  EXPECT_EQ(ROW_IN_DATABASE, Rows("Users")[0]->flags);

  // Nothing selected, or nothing to apply: the rows stay as they are.
  EXPECT_TRUE(DeleteRowObjectByCriteria("Users", "NAME = 'nobody'"));
  // A criterion that cannot be parsed answers false and changes no row.
  EXPECT_FALSE(DeleteRowObjectByCriteria("Users", "NAME = "));
  EXPECT_FALSE(DeleteRowObjectByCriteria("Users", nullptr));
  EXPECT_FALSE(DeleteRowObjectByCriteria("Nope", "ID > 0"));
  AddTable("Bare", {});
  ASSERT_TRUE(CreateTable("Bare"));
  EXPECT_FALSE(DeleteRowObjectByCriteria("Bare", "ID > 0"));
  EXPECT_EQ((std::vector<std::string>{"L1", "L2"}), Names());
  EXPECT_EQ(ROW_IN_DATABASE, Rows("Users")[0]->flags);
  // Still only N2, N1 and N3 have been heard. The failed or empty calls sent nothing.
  EXPECT_EQ(3u, gv_heard.size());
  // N3, the former tail, was removed earlier, so this checks that lastRow was updated.
  AddUser("after");  // the tail is right after removals in the middle and at the end
  EXPECT_EQ((std::vector<std::string>{"L1", "L2", "after"}), Names());
}

// Appending uses the table's private last row: every way of removing rows keeps it right.
TEST_F(TableDataTest, RowsStayInOrderWhateverIsRemovedBeforeAppending) {
  struct Step {
    const char* add;        // a name to add, or none
    const char* remove;     // a name to delete, or none
    // The expected NAMEs after the step, in list order.
    std::vector<std::string> after;
  } steps[] = {
      {"A", nullptr, {"A"}},
      {nullptr, "A", {}},
      {"B", nullptr, {"B"}},
      {"C", nullptr, {"B", "C"}},
      {"D", nullptr, {"B", "C", "D"}},
      {nullptr, "D", {"B", "C"}},
      {"E", nullptr, {"B", "C", "E"}},
      {nullptr, "B", {"C", "E"}},
      {"F", nullptr, {"C", "E", "F"}},
      {nullptr, "E", {"C", "F"}},
      {"G", nullptr, {"C", "F", "G"}},
  };
  for (const Step& step : steps) {
    if (step.add != nullptr) AddUser(step.add);
    if (step.remove != nullptr) {
      for (RowObject* row : Rows("Users")) {
        if (StoredText(row, 1) == step.remove) {
          ASSERT_TRUE(DeleteRowObject("Users", row));
        }
      }
    }
    EXPECT_EQ(step.after, Names())
        << (step.add ? step.add : "") << (step.remove ? step.remove : "");
    const TableData* users = GetTableDataByName("Users");
    const std::vector<RowObject*> rows = Rows("Users");
    // lastRow must be the list's final row, or null once the table is empty.
    EXPECT_EQ(rows.empty() ? nullptr : rows.back(), users->lastRow);
  }
}

TEST_F(TableDataTest, ViewsTakeRowsAsTheyComeAndUpdateByViewColumnName) {
  Vector* columns = CreateVector();
  // View columns take new names over the Users columns: Label for NAME and Points for SCORE.
  AddElementData(columns, CreateViewColumnDefn("Label", GetColumnDefnEntry("Users", "NAME")));
  AddElementData(columns, CreateViewColumnDefn("Points", GetColumnDefnEntry("Users", "SCORE")));
  char** tableNames = static_cast<char**>(calloc(1, sizeof(char*)));
  tableNames[0] = strdup("Users");
  ASSERT_TRUE(CreateCustomViewData("Board", CreateCustomViewDefn(1, tableNames, columns)));
  RowObject* row = NewRow(2);
  SetText(row, 0, "first");
  ASSERT_TRUE(AddNewRow("Board", row));
  // The view row keeps whatever it was given. Points stays null even though SCORE has a default in
  // Users.
  EXPECT_EQ(nullptr, row->values[1]);  // views have no defaults of their own
  // Updates go by view column name in any letter case. The underlying column name NAME is refused
  // on the next line.
  ASSERT_TRUE(UpdateRowObject("Board", row, "LABEL", "changed", 7));
  EXPECT_EQ("changed", StoredText(row, 0));
  EXPECT_FALSE(UpdateRowObject("Board", row, "NAME", "x", 1));
  // Deleting every row is refused for a view, but a single row can still be deleted, which empties
  // it.
  EXPECT_FALSE(DeleteAllTableRowObjects("Board"));
  EXPECT_TRUE(DeleteRowObject("Board", row));
  EXPECT_EQ(nullptr, GetTableDataByName("Board")->firstRow);
}

}  // namespace
