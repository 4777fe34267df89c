// Data objects built from hand-made result sets: distinct units by key, keys that cannot collide,
// positions, NULLs, stored widths, left joins, aliases, bad input, the accessors and printing,
// the key table growing and losing keys in its pool, and two threads making and freeing objects
// at once.
#include "store/persistence/dataobject.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "dataobjecttestsupport.h"
#include "store/db/stringbuffer.h"
#include "store/persistence/dataobjectfetch.h"
#include "store/persistence/dataobjectinternal.h"
#include "store/persistence/dataobjectkeys.h"
#include "store/persistence/fksort.h"
#include "store/records/tablerecords.h"
#include "store/values/datetimevalues.h"
#include "store/storetestsupport.h"

namespace {

using dotest::ResultBuilder;
using dotest::ValueText;

// Fixture for building data objects from hand-made result sets. Each test gets a fresh memory pool
// and schema, an empty select query in query_, and object_ for the last object Make built;
// TearDown frees both.
class DataObjectTest : public ::testing::Test {
 public:
  void SetUp() override {
    // InitializeMemPool reports success as 1. Every later allocation in the test comes from this
    // pool, so it must come first.
    ASSERT_EQ(1, InitializeMemPool());
    // The tests also use Dept, Emp and Project, which this fixture does not define itself;
    // DefineSchema supplies them.
    ASSERT_TRUE(dotest::DefineSchema());
    // T1 and T12 each have one INT key. Their names are chosen so that a plain join of table name
    // and key text would give "T1"+"23" and "T12"+"3", both "T123".
    ASSERT_TRUE(dotest::DefineTable("T1", {{"a", VEL_SQL_INT, 0, nullptr, 0}}, {"a"}));
    ASSERT_TRUE(dotest::DefineTable("T12", {{"a", VEL_SQL_INT, 0, nullptr, 0}}, {"a"}));
    // Pair is keyed on both columns, so (1,"23") and (12,"3") must stay two rows even though their
    // joined text is the same.
    ASSERT_TRUE(dotest::DefineTable(
        "Pair", {{"a", VEL_SQL_INT, 0, nullptr, 0}, {"b", VEL_SQL_VARCHAR, 10, nullptr, 0}},
        {"a", "b"}));
    query_ = CreateSelectQuery();
    ASSERT_NE(nullptr, query_);
  }
  void TearDown() override {
    // The object is freed before the query it was built from, and the table definitions go last,
    // before the pool is torn down.
    FreeDataObject(object_);
    FreeSelectQuery(query_);
    FreeAllTableDefns();
    DeInitializeMemPool();
  }

  void AddTable(const char* name, const char* alias = nullptr) {
    // The query table is allocated in the query's pool, so FreeSelectQuery releases it.
    ASSERT_EQ(1, AddQueryTable(query_, CreateQueryTable(name, alias, query_->pool)));
  }
  // base JOIN ref ON base.column = ref.column for each pair of names.
  void AddJoin(const char* base, const char* ref, const std::vector<std::string>& columns,
               uint8_t type = QUERY_INNER_JOIN) {
    // Each column name adds one entry to both lists, so the two lists stay the same length and
    // pair up by position. Every column is typed INT.
    Vector* baseColumns = CreateColumnList(query_->pool);
    Vector* refColumns = CreateColumnList(query_->pool);
    for (const std::string& column : columns) {
      AddColumnToList(query_->pool,
                      CreateListColumn(base, nullptr, column.c_str(), nullptr, 0, VEL_SQL_INT, 0,
                                       query_->pool),
                      baseColumns);
      AddColumnToList(query_->pool,
                      CreateListColumn(ref, nullptr, column.c_str(), nullptr, 0, VEL_SQL_INT, 0,
                                       query_->pool),
                      refColumns);
    }
    ASSERT_EQ(1, AddQueryJoin(query_, CreateQueryJoin(base, nullptr, ref, nullptr, type,
                                                      baseColumns, refColumns, query_->pool)));
  }
  void Select(const char* table, const char* column, const char* alias = nullptr,
              uint8_t function = QUERY_FUNCTION_NONE) {
    // The alias picks which instance of the table a column belongs to. A function other than
    // QUERY_FUNCTION_NONE marks an aggregate rather than a row value.
    ASSERT_EQ(1, AddSelectColumn(query_, CreateQueryColumn(table, alias, column, nullptr, 0, 0,
                                                           function, query_->pool)));
  }
  DataObject* Make(const ResultBuilder& result) {
    // The previous object is freed first, so a test may call Make several times. Only the last
    // object is left for TearDown.
    FreeDataObject(object_);
    object_ = CreateDataObjectFromResultSet(result.Build(), query_);
    return object_;
  }
  // Dept join Emp, every column.
  static ResultBuilder DeptEmpColumns() {
    // Eight columns: Dept's three, then Emp's five. deptId and name each appear twice, so only
    // position tells which table a value belongs to.
    ResultBuilder result;
    result.Col("deptId", VEL_SQL_INT).Col("name", VEL_SQL_VARCHAR).Col("founded", VEL_SQL_DATE);
    result.Col("deptId", VEL_SQL_INT).Col("empNo", VEL_SQL_INT).Col("name", VEL_SQL_VARCHAR);
    result.Col("hired", VEL_SQL_DATE).Col("salary", VEL_SQL_DOUBLE);
    return result;
  }

  storetest::CapturedLog log_;
  SelectQuery* query_ = nullptr;
  DataObject* object_ = nullptr;
};

TEST_F(DataObjectTest, JoinedRowsGiveEachParentOnceAndEachChildOnce) {
  AddJoin("Emp", "Dept", {"deptId"});  // the child first: the table list still puts Dept first
  ResultBuilder result;
  result.Col("deptId", VEL_SQL_INT).Col("empNo", VEL_SQL_INT).Col("name", VEL_SQL_VARCHAR);
  result.Col("hired", VEL_SQL_DATE).Col("salary", VEL_SQL_DOUBLE);
  result.Col("deptId", VEL_SQL_INT).Col("name", VEL_SQL_VARCHAR).Col("founded", VEL_SQL_DATE);
  // All three rows carry Dept 10, so Dept must collapse to one unit. The names contain an
  // apostrophe, and the hire dates run 2020-01-01 to 2020-01-03.
  for (const char* empNo : {"1", "2", "3"}) {
    result.Row({"10", empNo, std::string("O'Neil ") + empNo, "2020-01-0" + std::string(empNo),
                "1.5", "10", "Sales", "1999-12-31"});
  }
  DataObject* object = Make(result);
  ASSERT_NE(nullptr, object) << log_.Text();
  // Dept comes first in the table list although the join named Emp first.
  EXPECT_EQ((std::vector<std::string>{"Dept", "Emp"}), dotest::TableNames(GetTableList(object)));
  EXPECT_EQ(2, object->tableCount);
  EXPECT_EQ(1, dotest::CountUnits(GetRowCollection("Dept", object)));
  EXPECT_EQ(3, dotest::CountUnits(GetRowCollection("Emp", object)));
  RowUnit* dept = GetFirstRowUnit("Dept", object);
  EXPECT_EQ("Sales", ValueText(object, dept, "name"));
  EXPECT_EQ(ROW_IN_DATABASE, dept->state);
  RowUnit* third = GetNthRowUnit(3, "Emp", object);
  ASSERT_NE(nullptr, third);
  EXPECT_EQ("O'Neil 3", ValueText(object, third, "name"));
  EXPECT_EQ("2020-01-03", ValueText(object, third, "hired"));
  // One key for the single Dept unit plus one for each of the three Emp units gives 4.
  EXPECT_EQ(object->keyCount, 4);
}

TEST_F(DataObjectTest, KeysOfDistinctRowsNeverCollide) {
  AddTable("Pair");
  ResultBuilder result;
  result.Col("a", VEL_SQL_INT).Col("b", VEL_SQL_VARCHAR);
  // (1,"23"), (12,"3"), (1,"2") and a repeat of (12,"3") leave three distinct keys.
  result.Row({"1", "23"}).Row({"12", "3"}).Row({"1", "2"}).Row({"12", "3"});  // the last repeats
  // The text "NULL" and a real SQL NULL make two more keys, giving the 5 units checked below.
  result.Row({"1", "NULL"}).Row({"1", std::nullopt});
  DataObject* object = Make(result);
  ASSERT_NE(nullptr, object) << log_.Text();
  EXPECT_EQ(5, dotest::CountUnits(GetRowCollection("Pair", object)))
      << "(1,23) and (12,3) differ, and the text NULL is not the SQL NULL";

  // Table name and key value parts are apart too: T1 + 23 is not T12 + 3.
  int32_t twentyThree = 23, three = 3;
  void* first[] = {&twentyThree};
  void* second[] = {&three};
  // One 4-byte INT value serves both units.
  int32_t lengths[] = {4};
  RowUnit* t1 = CreateRowUnit("T1", first, lengths, object->pool);
  RowUnit* t12 = CreateRowUnit("T12", second, lengths, object->pool);
  // Both units hold one value, matching the one-name column list given to GenerateKeyString.
  t1->columnCount = t12->columnCount = 1;
  Vector* columns = CreatePoolList(object->pool);
  AppendPoolListText(columns, "a", object->pool);
  // Here the key columns come from an explicit list with no query. The long-text case below takes
  // them from query_ instead.
  const std::string one = GenerateKeyString(t1, nullptr, columns, object->pool);
  const std::string other = GenerateKeyString(t12, nullptr, columns, object->pool);
  EXPECT_NE(one, other);
  EXPECT_TRUE(log_.Has("[TRACE]", "KeyStr " + one + "\n"));
  // The first check enters t1's key and succeeds. The second finds the same string already
  // present, refuses it and logs "Not Inserted".
  EXPECT_TRUE(CheckForPKEntry(one.c_str(), t1, object));
  EXPECT_FALSE(CheckForPKEntry(one.c_str(), t12, object));
  EXPECT_TRUE(log_.Has("[DEBUG]", "HashKey " + one + " Not Inserted\n"));

  // Keys have no length limit: two long texts that differ only at the end stay apart.
  const std::string longText(400, 'x');
  // Two 401-character texts that differ only in their last character.
  std::string a = longText + "1", b = longText + "2";
  int32_t one32 = 1;
  void* va[] = {&one32, a.data()};
  void* vb[] = {&one32, b.data()};
  // The same lengths serve ub, since b is as long as a.
  int32_t la[] = {4, static_cast<int32_t>(a.size())};
  RowUnit* ua = CreateRowUnit("Pair", va, la, object->pool);
  RowUnit* ub = CreateRowUnit("Pair", vb, la, object->pool);
  ua->columnCount = ub->columnCount = 2;
  // query_ names Pair here, so both key columns a and b come from it.
  EXPECT_STRNE(GenerateKeyString(ua, query_, nullptr, object->pool),
               GenerateKeyString(ub, query_, nullptr, object->pool));
}

TEST_F(DataObjectTest, ADuplicateFirstRowKeepsTheCollectionAndATableNamedTwiceGivesOne) {
  AddTable("Dept");
  // The second Dept instance is aliased d2, yet both instances feed one collection.
  AddTable("Dept", "d2");
  ResultBuilder result;
  result.Col("deptId", VEL_SQL_INT).Col("name", VEL_SQL_VARCHAR).Col("founded", VEL_SQL_DATE);
  result.Col("deptId", VEL_SQL_INT).Col("name", VEL_SQL_VARCHAR).Col("founded", VEL_SQL_DATE);
  // Both halves of the first row carry key 1, so the second half repeats a unit already held.
  result.Row({"1", "A", std::nullopt, "1", "A", std::nullopt});
  // The first half repeats key 1 again, while the second half adds key 2. Units keep the order of
  // first appearance: 1, then 2.
  result.Row({"1", "A", std::nullopt, "2", "B", std::nullopt});
  DataObject* object = Make(result);
  ASSERT_NE(nullptr, object) << log_.Text();
  EXPECT_EQ(1, object->tableCount);
  EXPECT_EQ(nullptr, object->firstCollection->next) << "one collection per distinct table";
  RowCollection* dept = GetRowCollection("Dept", object);
  EXPECT_EQ(2, dotest::CountUnits(dept));
  EXPECT_EQ("1", ValueText(object, dept->firstRowUnit, "deptId"));
  EXPECT_EQ("2", ValueText(object, dept->firstRowUnit->next, "deptId"));
}

TEST_F(DataObjectTest, LeftJoinWithoutChildrenAddsNoPhantomUnitAndNullsStayAbsent) {
  AddJoin("Dept", "Emp", {"deptId"}, QUERY_LEFT_JOIN);
  ResultBuilder result = DeptEmpColumns();
  // Dept 1 with no matching Emp: the Emp key columns are NULL, so no Emp unit may be made from
  // them.
  result.Row({"1", std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
              std::nullopt, std::nullopt});
  // Dept 2 with Emp 7, whose hire date and salary are NULL.
  result.Row({"2", "B", "2001-02-03", "2", "7", "Ann", std::nullopt, std::nullopt});
  DataObject* object = Make(result);
  ASSERT_NE(nullptr, object) << log_.Text();
  EXPECT_EQ(2, dotest::CountUnits(GetRowCollection("Dept", object)));
  ASSERT_EQ(1, dotest::CountUnits(GetRowCollection("Emp", object)));
  RowUnit* first = GetFirstRowUnit("Dept", object);
  EXPECT_EQ(nullptr, GetFirstValue("name", "Dept", object)) << "NULL is no value";
  EXPECT_EQ(0, dotest::ValueLength(object, first, "name"));
  // Starting from -1 shows that the call writes 0 for a NULL value.
  int32_t length = -1;
  // Positions here count from 1: position 1 is Dept 1, whose founded is NULL, and position 2 is
  // Dept 2.
  EXPECT_EQ(nullptr, GetColumnValueFromDO(object, "Dept", "founded", 1, &length));
  EXPECT_EQ(0, length);
  void* founded = GetColumnValueFromDO(object, "Dept", "founded", 2, &length);
  ASSERT_NE(nullptr, founded);
  EXPECT_EQ(VEL_DATETIME_WIDTH, length);
  // A NULL value reads back as the text "NULL" through ValueText.
  EXPECT_EQ("NULL", ValueText(object, GetFirstRowUnit("Emp", object), "hired"));
}

TEST_F(DataObjectTest, ValuesTakeTheirColumnsStoredFormAndWidth) {
  AddTable("Project");
  ResultBuilder result;
  // The driver delivered the BIGINT key as a 4-byte INT, the budget as a decimal text and the
  // title as a number.
  result.Col("projId", VEL_SQL_BIGINT, VEL_SQL_INT).Col("title", VEL_SQL_VARCHAR, VEL_SQL_INT);
  result.Col("budget", VEL_SQL_BIGINT, VEL_SQL_VARCHAR);
  // -5 arrives as INT for a BIGINT column. 42 arrives as a number for a text column. 9000000000
  // arrives as text and does not fit in 32 bits.
  result.Row({"-5", "42", "9000000000"});
  DataObject* object = Make(result);
  ASSERT_NE(nullptr, object) << log_.Text();
  RowUnit* unit = GetFirstRowUnit("Project", object);
  EXPECT_EQ(8, dotest::ValueLength(object, unit, "projId"));
  // The value is widened to 8 bytes with its sign kept. values is indexed by the column's position
  // in the result.
  EXPECT_EQ(-5, LoadStoredSigned(unit->values[0], 8));
  EXPECT_EQ("42", ValueText(object, unit, "title"));
  // 9000000000 is parsed from text and kept whole at 8 bytes.
  EXPECT_EQ(9000000000LL, LoadStoredSigned(unit->values[2], 8));

  ResultBuilder dates;
  dates.Col("deptId", VEL_SQL_INT).Col("name", VEL_SQL_VARCHAR);
  dates.Col("founded", VEL_SQL_DATE, VEL_SQL_VARCHAR);
  // A date delivered as text, on a leap day.
  dates.Row({"1", "x", "2024-02-29"});
  // The query is rebuilt so that only Dept is named, matching the three Dept columns.
  FreeSelectQuery(query_);
  query_ = CreateSelectQuery();
  AddTable("Dept");
  object = Make(dates);
  ASSERT_NE(nullptr, object) << log_.Text();
  unit = GetFirstRowUnit("Dept", object);
  EXPECT_EQ(VEL_DATETIME_WIDTH, dotest::ValueLength(object, unit, "founded"));
  EXPECT_EQ("2024-02-29", ValueText(object, unit, "founded"));

  ResultBuilder refused;
  refused.Col("deptId", VEL_SQL_INT, VEL_SQL_VARCHAR).Col("name", VEL_SQL_VARCHAR);
  refused.Col("founded", VEL_SQL_DATE);
  // "seven" arrives as text for an INT key column and cannot be converted, so no object is built
  // at all.
  refused.Row({"seven", "x", std::nullopt});
  EXPECT_EQ(nullptr, Make(refused));
  EXPECT_TRUE(log_.Has("[ERROR]", "Column deptId of table Dept cannot hold the value the database "
                                  "delivered as type 15 (column type 5)\n"));
}

TEST_F(DataObjectTest, SelectListsMapColumnsByPositionUnderEveryAlias) {
  AddTable("Emp", "e1");
  AddTable("Emp", "e2");
  Select("Emp", "name", "e1");
  Select("Emp", "deptId", "e1");
  Select("Emp", "empNo", "e1");
  // This aggregate is not a row value, so no collection reads its column.
  Select("Emp", "salary", nullptr, QUERY_FUNCTION_MAX);  // not a row value: read by nobody
  Select("Emp", "empNo", "e2");
  Select("Emp", "deptId", "e2");
  Select("Emp", "name", "e2");
  ResultBuilder result;
  result.Col("name", VEL_SQL_VARCHAR).Col("deptId", VEL_SQL_INT).Col("empNo", VEL_SQL_INT);
  result.Col("max", VEL_SQL_DOUBLE);
  result.Col("empNo", VEL_SQL_INT).Col("deptId", VEL_SQL_INT).Col("name", VEL_SQL_VARCHAR);
  // The e1 columns repeat (Ann, 1, 1) on both rows and make one unit. The e2 columns give Bob (2)
  // and Cy (3), for 3 Emp units.
  result.Row({"Ann", "1", "1", "3.5", "2", "1", "Bob"});
  result.Row({"Ann", "1", "1", "3.5", "3", "1", "Cy"});
  DataObject* object = Make(result);
  ASSERT_NE(nullptr, object) << log_.Text();
  RowCollection* emp = GetRowCollection("Emp", object);
  // The collection holds only the three selected columns, in the order first selected. Hired and
  // salary are not among them.
  ASSERT_EQ(3, emp->columnCount);
  EXPECT_STREQ("name", emp->columnNames[0]);
  // The name array ends with a null entry after the three names.
  EXPECT_EQ(nullptr, emp->columnNames[3]);
  ASSERT_EQ(3, dotest::CountUnits(emp));
  EXPECT_EQ("Ann", ValueText(object, GetNthRowUnit(1, "Emp", object), "name"));
  EXPECT_EQ("Bob", ValueText(object, GetNthRowUnit(2, "Emp", object), "name"));
  EXPECT_EQ("2", ValueText(object, GetNthRowUnit(2, "Emp", object), "empNo"));
  EXPECT_EQ("Cy", ValueText(object, GetNthRowUnit(3, "Emp", object), "name"));
}

TEST_F(DataObjectTest, ATableWithoutItsKeyColumnsGetsAnEmptyCollection) {
  AddTable("Dept");
  // Only name is selected, without the key column deptId.
  Select("Dept", "name");
  ResultBuilder result;
  result.Col("name", VEL_SQL_VARCHAR).Row({"A"});
  DataObject* object = Make(result);
  // The object is still built: the missing key is logged and the Dept collection stays without
  // columns or units.
  ASSERT_NE(nullptr, object) << log_.Text();
  EXPECT_TRUE(log_.Has("[ERROR]", "\nALL PRIMARY KEY COLUMNS SHOULD BE SELECTED FOR Dept\n"));
  RowCollection* dept = GetRowCollection("Dept", object);
  ASSERT_NE(nullptr, dept);
  EXPECT_EQ(0, dept->columnCount);
  EXPECT_EQ(nullptr, dept->firstRowUnit);
}

TEST_F(DataObjectTest, BadInputAnswersNoneWithAnError) {
  struct Case {
    const char* what;
    void (*shape)(DataObjectTest*);
    const char* message;
  };
  const Case cases[] = {
      {"unknown table", [](DataObjectTest* t) { t->AddTable("Nowhere"); },
       "No Table Definition found for table Nowhere.\n"},
      {"unknown column",
       [](DataObjectTest* t) {
         t->AddTable("Dept");
         t->Select("Dept", "colour");
       },
       "Column colour is not a column of table Dept.\n"},
      {"function without a name",
       [](DataObjectTest* t) {
         t->AddTable("Dept");
         t->Select("Dept", nullptr, nullptr, QUERY_FUNCTION_COUNT);
       },
       "Select column 0 has no column name; a DataObject holds named columns only.\n"},
      {"no tables", [](DataObjectTest*) {}, "Cannot construct DO. Select Query names no table.\n"},
      {"result narrower than the query",
       [](DataObjectTest* t) { t->AddTable("Emp"); },
       "The result set holds 3 columns where the query selects 5.\n"},
  };
  // Each case starts from an empty query, lets shape name its tables, then gets the same
  // three-column Dept-shaped result.
  for (const Case& c : cases) {
    FreeSelectQuery(query_);
    query_ = CreateSelectQuery();
    c.shape(this);
    ResultBuilder result;
    result.Col("deptId", VEL_SQL_INT).Col("name", VEL_SQL_VARCHAR).Col("founded", VEL_SQL_DATE);
    result.Row({"1", "A", std::nullopt});
    EXPECT_EQ(nullptr, Make(result)) << c.what;
    EXPECT_TRUE(log_.Has("[ERROR]", c.message)) << c.what;
  }
  // Both calls return nullptr, and the null-query error is expected among their logs.
  EXPECT_EQ(nullptr, CreateDataObjectFromResultSet(nullptr, nullptr));
  EXPECT_EQ(nullptr, GetDataObject(nullptr));
  EXPECT_TRUE(log_.Has("[ERROR]", "Cannot construct DO. Select Query pointer is NULL.\n"));

  // A row holding fewer values than the query selects is never read past its end.
  FreeSelectQuery(query_);
  query_ = CreateSelectQuery();
  AddTable("Dept");
  ResultBuilder shortRow;
  shortRow.Col("deptId", VEL_SQL_INT).Col("name", VEL_SQL_VARCHAR).Col("founded", VEL_SQL_DATE);
  // Two values for three columns: reading the third value at position 2 must be refused, not read
  // past the row.
  shortRow.Row({"1", "A"});
  EXPECT_EQ(nullptr, Make(shortRow));
  EXPECT_TRUE(log_.Has("[ERROR]", "Result row holds 2 values where position 2 is read.\n"));
}

TEST_F(DataObjectTest, CursorsAndAccessors) {
  AddTable("Dept");
  ResultBuilder result;
  result.Col("deptId", VEL_SQL_INT).Col("name", VEL_SQL_VARCHAR).Col("founded", VEL_SQL_DATE);
  result.Row({"1", "A", std::nullopt}).Row({"2", std::nullopt, "2000-01-01"});
  DataObject* object = Make(result);
  ASSERT_NE(nullptr, object);
  // The lowercase name still finds Dept, so the lookup ignores case.
  RowCollection* dept = GetRowCollection("dept", object);
  ASSERT_NE(nullptr, dept);
  // Looking up a collection makes it the object's current one.
  EXPECT_EQ(dept, object->currentCollection);
  // On a fresh collection the cursor starts before the first unit.
  RowUnit* first = GotoNextRowUnit(dept);
  RowUnit* second = GotoNextRowUnit(dept);
  EXPECT_EQ(dept->firstRowUnit, first);
  EXPECT_EQ(first->next, second);
  // Past the last unit the walk returns nullptr and logs the end. The next call starts again from
  // the first unit.
  EXPECT_EQ(nullptr, GotoNextRowUnit(dept));
  EXPECT_TRUE(log_.Has("[DEBUG]", "Reached end of rowUnits.\n"));
  EXPECT_EQ(first, GotoNextRowUnit(dept)) << "a walk starts again after the end";
  EXPECT_EQ(second, GetLastRowUnit("Dept", object));
  // GetLastRowUnit also moves the collection's cursor to that unit.
  EXPECT_EQ(second, dept->currentRowUnit);
  EXPECT_EQ(nullptr, GetNthRowUnit(3, "Dept", object));
  EXPECT_TRUE(log_.Has("[ERROR]", "Cannot get 3 row. \n"));
  // Position 0 gives the first unit, as position 1 does. Position 3 lies past the two units.
  EXPECT_EQ(first, GetNthRowUnit(0, "Dept", object));
  EXPECT_TRUE(ContainsTableInDO("Dept", object));
  EXPECT_FALSE(ContainsTableInDO("Emp", object));
  EXPECT_EQ(nullptr, GetRowCollection("Emp", object));
  EXPECT_TRUE(log_.Has("[ERROR]", "Table Emp is not present in DO.\n"));
  EXPECT_EQ(nullptr, GetFirstValue("colour", "Dept", object));
  EXPECT_TRUE(log_.Has("[ERROR]", "Invalid Column Entered.\n"));
  EXPECT_EQ((std::vector<std::string>{"deptId", "name", "founded"}),
            dotest::TableNames(GetColumnListFromDO("Dept", object)));
  void** values = nullptr;
  int32_t* lengths = nullptr;
  int32_t count = 0;
  // One value per unit, in unit order. The NULL name of the second unit comes back as nullptr with
  // length 0.
  ASSERT_TRUE(GetColumnValuesFromDO("name", "Dept", object, &values, &lengths, &count));
  ASSERT_EQ(2, count);
  EXPECT_STREQ("A", static_cast<const char*>(values[0]));
  EXPECT_EQ(nullptr, values[1]);
  EXPECT_EQ(0, lengths[1]);
  EXPECT_FALSE(IsDOEmpty(object));
  DataObject* empty = CreateDataObject();
  EXPECT_TRUE(IsDOEmpty(empty));
  FreeDataObject(empty);

  EXPECT_TRUE(PrintDataObject(object));
  EXPECT_NE(std::string::npos,
            log_.Text().find(storetest::AsLogged("Tables selected in DataObject: \nDept\n*************\nTable Name: "
                             "Dept\n deptId\t name\t founded\tRowState\n 1\t A\t NULL\t1\n 2\t "
                             "NULL\t")))
      << log_.Text();
  EXPECT_FALSE(PrintDataObject(nullptr));
}

// The key table lives in the object's pool: it grows past its first buckets, and removing keys
// that share a bucket (middle, head with a follower, head alone) keeps every other key found.
TEST_F(DataObjectTest, TheKeyTableGrowsAndRemovesKeysSharingABucket) {
  using namespace dataobject_internal;
  object_ = CreateDataObject();
  ASSERT_NE(nullptr, object_);
  // The starting bucket count is taken from the table, so the test does not depend on its size.
  const int32_t firstBuckets = object_->keyTable->bucketCount;
  // Ten keys for each starting bucket forces the table to grow.
  const int count = 10 * firstBuckets;
  // The units are used only for their addresses, which the key table maps to.
  std::vector<RowUnit> units(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    ASSERT_TRUE(EnterKey(object_, ("k" + std::to_string(i)).c_str(), &units[i])) << i;
  }
  EXPECT_GT(object_->keyTable->bucketCount, firstBuckets);
  EXPECT_EQ(count, object_->keyCount);
  EXPECT_EQ(count, GetHashCount(object_->keyTable));
  for (int i = 0; i < count; ++i) {
    const std::string key = "k" + std::to_string(i);
    EXPECT_EQ(&units[i], UnitOfKey(object_, key.c_str())) << key;
    // Entering a key again is refused, and the check just above shows it still maps to its first
    // unit.
    EXPECT_FALSE(EnterKey(object_, key.c_str(), &units[0])) << key;
  }
  // Three keys of one empty bucket, entered in order: head, middle, last.
  std::vector<std::string> shared;
  int32_t bucket = -1;
  // Candidates x0, x1, ... are tried until three land in one bucket. That bucket is the first one
  // met that has no head entry (name is nullptr).
  for (int i = 0; shared.size() < 3; ++i) {
    const std::string key = "x" + std::to_string(i);
    const int32_t at = GetHashIndex(object_->keyTable, key.c_str());
    if (bucket < 0 && object_->keyTable->buckets[at]->name == nullptr) bucket = at;
    if (at == bucket) shared.push_back(key);
  }
  RowUnit a{}, b{}, c{};
  ASSERT_TRUE(EnterKey(object_, shared[0].c_str(), &a));
  ASSERT_TRUE(EnterKey(object_, shared[1].c_str(), &b));
  ASSERT_TRUE(EnterKey(object_, shared[2].c_str(), &c));
  // Removal order: the middle key, then the head that still has a follower, then the head alone.
  EXPECT_TRUE(RemoveKey(object_, shared[1].c_str()));
  EXPECT_FALSE(RemoveKey(object_, shared[1].c_str())) << "removed already";
  EXPECT_EQ(&a, UnitOfKey(object_, shared[0].c_str()));
  EXPECT_EQ(&c, UnitOfKey(object_, shared[2].c_str()));
  EXPECT_TRUE(RemoveKey(object_, shared[0].c_str()));
  EXPECT_EQ(nullptr, UnitOfKey(object_, shared[0].c_str()));
  EXPECT_EQ(&c, UnitOfKey(object_, shared[2].c_str()));
  EXPECT_TRUE(RemoveKey(object_, shared[2].c_str()));
  EXPECT_EQ(nullptr, UnitOfKey(object_, shared[2].c_str()));
  // All three extra keys are gone again, so both counts return to count.
  EXPECT_EQ(count, object_->keyCount);
  EXPECT_EQ(count, GetHashCount(object_->keyTable));
  ASSERT_TRUE(EnterKey(object_, shared[1].c_str(), &b)) << "a removed key may come back";
  EXPECT_EQ(&b, UnitOfKey(object_, shared[1].c_str()));
  // After the bucket changes, a key from the first loop is still found.
  EXPECT_EQ(&units[count - 1], UnitOfKey(object_, ("k" + std::to_string(count - 1)).c_str()));
}

TEST_F(DataObjectTest, TwoThreadsMakeAndFreeObjectsAtOnce) {
  AddJoin("Dept", "Emp", {"deptId"});
  ResultBuilder result = DeptEmpColumns();
  for (int i = 0; i < 200; ++i) {
    const std::string n = std::to_string(i);
    // Every ten rows share one Dept, so each object holds 20 Dept units and 200 Emp units.
    result.Row({std::to_string(i / 10), "D", std::nullopt, std::to_string(i / 10), n, "E" + n,
                std::nullopt, "1"});
  }
  // Each thread builds, checks and frees 40 objects of its own from the shared query and result.
  // An early return leaves its count short and fails the check below.
  auto work = [&](int* made) {
    for (int round = 0; round < 40; ++round) {
      DataObject* object = CreateDataObjectFromResultSet(result.Build(), query_);
      if (object == nullptr) return;
      if (dotest::CountUnits(GetRowCollection("Emp", object)) == 200) ++*made;
      FreeDataObject(object);
    }
  };
  int first = 0, second = 0;
  std::thread one(work, &first);
  std::thread two(work, &second);
  one.join();
  two.join();
  EXPECT_EQ(40, first);
  EXPECT_EQ(40, second);
}

}  // namespace
