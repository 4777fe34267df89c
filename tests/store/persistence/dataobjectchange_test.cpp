// Changing data objects without a database: inserting with generated keys and defaults, updates
// and deletes by key, criteria selections (and the store lock they release), setting values and
// keys, cloning and merging with copies, and the list builders.
#include "store/persistence/dataobjectchange.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "common/locklist.h"
#include "dataobjecttestsupport.h"
#include "store/db/seqgen.h"
#include "store/persistence/dataobjectfetch.h"
#include "store/persistence/dataobjectmerge.h"
#include "store/records/tablerecords.h"
#include "store/storetestsupport.h"
#include "store/tables/criteria.h"

namespace {

using dotest::ValueText;

// Fixture for changing data objects without a database. Sequence generators are set to known
// ranges, and object_ starts with an empty Dept collection; other_ holds a second object when a
// test needs one.
class DataObjectChangeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(1, InitializeMemPool());
    ASSERT_TRUE(dotest::DefineSchema());
    ASSERT_TRUE(InitSeqGenTable());
    // ProjSeq starts at 100. The exhaustion case later sets 400 against 399 to leave it with no
    // values.
    ASSERT_TRUE(SetSeqGenCountersForTesting("ProjSeq", 100, 399));
    ASSERT_TRUE(SetSeqGenCountersForTesting("AssignSeq", 7, 306));
    object_ = CreateDataObject();
    ASSERT_NE(nullptr, object_);
    // Passing nullptr for the column names gives the collection all of Dept's columns.
    ASSERT_TRUE(AddNewRowCollectionToDO(object_, "Dept", nullptr));
  }
  void TearDown() override {
    FreeDataObject(object_);
    FreeDataObject(other_);
    FreeSeqGenTable();
    FreeAllTableDefns();
    DeInitializeMemPool();
  }
  bool InsertDept(DataObject* object, const char* id, const char* name) {
    // The API takes char*, hence the casts. The trailing nullptr leaves founded NULL.
    char* texts[] = {const_cast<char*>(id), const_cast<char*>(name), nullptr};
    return InsertStringRowIntoDO(object, "Dept", texts);
  }
  // A persisted Dept object of ids 1 and 2, as a fetch makes it.
  DataObject* FetchedDepts() {
    // Going through a result set makes the units look fetched (ROW_IN_DATABASE), unlike units
    // inserted directly.
    SelectQuery* query = CreateSelectQuery();
    AddQueryTable(query, CreateQueryTable("Dept", nullptr, query->pool));
    dotest::ResultBuilder result;
    result.Col("deptId", VEL_SQL_INT).Col("name", VEL_SQL_VARCHAR).Col("founded", VEL_SQL_DATE);
    result.Row({"1", "One", std::nullopt}).Row({"2", "Two", "2001-01-01"});
    DataObject* object = CreateDataObjectFromResultSet(result.Build(), query);
    FreeSelectQuery(query);  // the object only referred to it
    // The pointer is cleared so the object keeps no reference to the freed query.
    if (object != nullptr) object->selectQuery = nullptr;
    return object;
  }

  storetest::CapturedLog log_;
  DataObject* object_ = nullptr;
  DataObject* other_ = nullptr;
};

TEST_F(DataObjectChangeTest, InsertCopiesTheUnitFillsGeneratedKeysAndDefaultsAndRefusesDuplicates) {
  ASSERT_TRUE(AddNewRowCollectionToDO(object_, "Project", nullptr));
  char title[] = "Bridge";
  // projId is left NULL for the generator to fill, and budget is left NULL to get its default.
  void* values[] = {nullptr, title, nullptr};
  int32_t lengths[] = {0, 6, 0};
  RowUnit* unit = CreateRowUnit("Project", values, lengths, object_->pool);
  ASSERT_TRUE(InsertRowUnit(unit, object_));
  RowUnit* held = GetFirstRowUnit("Project", object_);
  ASSERT_NE(nullptr, held);
  EXPECT_NE(unit, held) << "the object holds its own copy";
  EXPECT_NE(static_cast<void*>(title), held->values[1]);
  EXPECT_EQ(ROW_NEW, held->state);
  EXPECT_EQ(8, dotest::ValueLength(object_, held, "projId")) << "BIGINT at its width";
  EXPECT_EQ("100", ValueText(object_, held, "projId"));
  // The NULL budget gets the default "0", stored at the 8-byte width.
  EXPECT_EQ("0", ValueText(object_, held, "budget"));
  EXPECT_EQ(8, dotest::ValueLength(object_, held, "budget"));
  EXPECT_EQ(nullptr, values[0]) << "the caller's arrays are left alone";

  ASSERT_TRUE(InsertDept(object_, "5", "O'Hara"));
  // Key 5 is already held, so the second insert is refused and logs an error.
  EXPECT_FALSE(InsertDept(object_, "5", "again"));
  EXPECT_EQ(1, dotest::CountUnits(GetRowCollection("Dept", object_)));
  EXPECT_TRUE(log_.Has("[ERROR]", "Cannot insert RowUnit.\n"));

  // A generator without values fails the insert instead of storing -1.
  ASSERT_TRUE(SetSeqGenCountersForTesting("ProjSeq", 400, 399));
  // The same unit again, projId still NULL, now meets the exhausted generator.
  EXPECT_FALSE(InsertRowUnit(unit, object_));
  EXPECT_TRUE(log_.Has("[ERROR]", "Generator ProjSeq gave no value for column projId of table "
                                  "Project; the row is not inserted\n"));
  EXPECT_EQ(1, dotest::CountUnits(GetRowCollection("Project", object_)));

  // A plain struct copy shares the original unit's arrays. Only its table name and column count
  // change below.
  RowUnit stranger = *unit;
  stranger.tableName = const_cast<char*>("Emp");
  EXPECT_FALSE(InsertRowUnit(&stranger, object_));
  EXPECT_TRUE(log_.Has("[ERROR]", "The RowUnit belongs to Table Emp, which is not in DO\n"));
  stranger.tableName = const_cast<char*>("Project");
  // Two columns against Project's three must be refused.
  stranger.columnCount = 2;
  EXPECT_FALSE(InsertRowUnit(&stranger, object_)) << "fewer values than columns";
}

TEST_F(DataObjectChangeTest, UpdateDeleteAndFindGoByKeyAndCopyTheValues) {
  other_ = FetchedDepts();
  ASSERT_NE(nullptr, other_);
  int32_t id = 2;
  char name[] = "Second";
  void* values[] = {&id, name, nullptr};
  int32_t lengths[] = {4, 6, 0};
  RowUnit* unit = CreateRowUnit("Dept", values, lengths, other_->pool);
  // The unit is matched by key to the stored unit with id 2, whose values are then replaced.
  ASSERT_TRUE(UpdateRowUnit(unit, other_));
  RowUnit* held = FindRowUnit(unit, other_);
  ASSERT_EQ(GetNthRowUnit(2, "Dept", other_), held);
  // The update bit is added to the fetched state, not put in its place.
  EXPECT_EQ(ROW_IN_DATABASE | ROW_UPDATED, held->state);
  name[0] = 'X';
  EXPECT_EQ("Second", ValueText(other_, held, "name")) << "a copy, not the caller's array";
  // The update passed nullptr for founded, so the stored 2001-01-01 is replaced by NULL.
  EXPECT_EQ("NULL", ValueText(other_, held, "founded"));
  ASSERT_TRUE(DeleteRowUnit(unit, other_));
  // Delete only adds a state bit; the unit stays in the collection.
  EXPECT_EQ(ROW_IN_DATABASE | ROW_UPDATED | ROW_DELETED, held->state);
  id = 9;
  // With id now 9, no stored unit has that key, so both update and find fail.
  EXPECT_FALSE(UpdateRowUnit(unit, other_));
  EXPECT_TRUE(log_.Has("[ERROR]", "Row to be updated is not present in DO. \n"));
  EXPECT_EQ(nullptr, FindRowUnit(unit, other_));
  EXPECT_TRUE(log_.Has("[ERROR]", "Row to be found is not present in DO. \n"));
}

TEST_F(DataObjectChangeTest, CriteriaSelectUnitsAndAlwaysReleaseTheStoreLock) {
  other_ = FetchedDepts();
  ASSERT_NE(nullptr, other_);
  EXPECT_EQ(GetNthRowUnit(2, "Dept", other_), GetRowUnitOnCriteria("Dept", other_, "name = 'Two'"));
  EXPECT_EQ(nullptr, GetRowUnitOnCriteria("Dept", other_, "name = 'Three'"));
  // Malformed criteria match nothing, and the delete below marks nothing.
  EXPECT_EQ(nullptr, GetRowUnitOnCriteria("Dept", other_, "name = = ("));
  EXPECT_FALSE(DeleteRowUnitOnCriteria("Dept", other_, "((("));
  EXPECT_EQ(ROW_IN_DATABASE, GetFirstRowUnit("Dept", other_)->state) << "nothing marked";
  EXPECT_FALSE(DeleteRowUnitOnCriteria("Nowhere", other_, "deptId = 1"));
  // A unit without some columns is evaluated with them absent (no defaults, no refusal).
  ASSERT_TRUE(InsertDept(object_, "3", nullptr));
  // The new unit has no name, so 'x' cannot match it.
  EXPECT_EQ(nullptr, GetRowUnitOnCriteria("Dept", object_, "name = 'x'"));
  // Only Dept 2 satisfies deptId > 1 and is marked deleted; Dept 1 keeps its state.
  ASSERT_TRUE(DeleteRowUnitOnCriteria("Dept", other_, "deptId > 1"));
  EXPECT_EQ(ROW_IN_DATABASE, GetNthRowUnit(1, "Dept", other_)->state);
  EXPECT_EQ(ROW_IN_DATABASE | ROW_DELETED, GetNthRowUnit(2, "Dept", other_)->state);
  // Every exit released the lock: another thread takes it at once.
  bool taken = false;
  // If any path above had left gv_tableStoreLock held, this guard would block and join would never
  // return.
  std::thread probe([&] {
    LockListGuard guard(&gv_tableStoreLock);
    taken = true;
  });
  probe.join();
  EXPECT_TRUE(taken);
}

TEST_F(DataObjectChangeTest, SettingValuesKeepsKeysRight) {
  other_ = FetchedDepts();
  ASSERT_NE(nullptr, other_);
  int32_t newId = 7;
  // A fetched unit's key column cannot be set, neither on one unit nor on all of them.
  EXPECT_FALSE(SetValueForRowUnit("deptId", "Dept", &newId, 4, other_));
  EXPECT_TRUE(log_.Has("[ERROR]",
                       "Column deptId is a key column of table Dept; a stored row keeps its key.\n"));
  EXPECT_FALSE(SetValueForAllRowUnits("deptId", "Dept", &newId, 4, other_));
  EXPECT_EQ("1", ValueText(other_, GetFirstRowUnit("Dept", other_), "deptId")) << "unchanged";
  // The value lands on the second unit, as the check below shows, and marks it updated.
  ASSERT_TRUE(SetValueForRowUnit("name", "Dept", "Last", 4, other_));
  EXPECT_EQ("Last", ValueText(other_, GetNthRowUnit(2, "Dept", other_), "name"));
  EXPECT_EQ(ROW_IN_DATABASE | ROW_UPDATED, GetNthRowUnit(2, "Dept", other_)->state);
  // A nullptr value of length 0 sets founded to NULL on every unit and marks each one updated.
  ASSERT_TRUE(SetValueForAllRowUnits("founded", "Dept", nullptr, 0, other_));
  for (RowUnit* unit = GetFirstRowUnit("Dept", other_); unit != nullptr; unit = unit->next) {
    EXPECT_EQ("NULL", ValueText(other_, unit, "founded"));
    EXPECT_EQ(ROW_IN_DATABASE | ROW_UPDATED, unit->state);
  }
  EXPECT_FALSE(SetValueForRowUnit("colour", "Dept", "x", 1, other_));
  EXPECT_TRUE(log_.Has("[ERROR]", "Passed column colour is not present in DO.\n"));
  EXPECT_FALSE(SetValueForRowUnit("name", "Emp", "x", 1, other_));
  EXPECT_TRUE(log_.Has("[ERROR]", " Table Emp is not present in DO\n"));

  // A new unit may change its key while the key stays unique; the key table follows.
  ASSERT_TRUE(InsertDept(object_, "1", "a"));
  ASSERT_TRUE(InsertDept(object_, "2", "b"));
  int32_t one = 1, three = 3;
  // The value goes to the unit holding key 2. Key 1 already belongs to the other unit, so the
  // change is refused.
  EXPECT_FALSE(SetValueForRowUnit("deptId", "Dept", &one, 4, object_)) << "1 is taken";
  // The unit's key moves from 2 to 3 in the key table: 3 is now taken and 2 is free again.
  ASSERT_TRUE(SetValueForRowUnit("deptId", "Dept", &three, 4, object_));
  EXPECT_FALSE(InsertDept(object_, "3", "c")) << "the moved unit holds key 3";
  EXPECT_TRUE(InsertDept(object_, "2", "d")) << "key 2 is free again";
  // Three units cannot all take key 3, so the change to every unit is refused.
  EXPECT_FALSE(SetValueForAllRowUnits("deptId", "Dept", &three, 4, object_))
      << "three units cannot share one key";
}

TEST_F(DataObjectChangeTest, CloneAndMergeCopyIntoTheirOwnPools) {
  other_ = FetchedDepts();
  ASSERT_NE(nullptr, other_);
  DataObject* clone = CloneDataObject(other_);
  ASSERT_NE(nullptr, clone);
  EXPECT_EQ(dotest::TableNames(other_->tableList), dotest::TableNames(clone->tableList));
  EXPECT_EQ(1, clone->tableCount);
  // Change the clone: update 1, delete 2, insert 3, and a new table.
  ASSERT_TRUE(SetValueForAllRowUnits("name", "Dept", "Renamed", 7, clone));
  // The state is set by hand, without the update bit.
  GetNthRowUnit(2, "Dept", clone)->state = ROW_IN_DATABASE | ROW_DELETED;
  ASSERT_TRUE(InsertDept(clone, "3", "Three"));
  ASSERT_TRUE(AddNewRowCollectionToDO(clone, "Project", nullptr));
  char* texts[] = {nullptr, const_cast<char*>("Dam"), nullptr};
  ASSERT_TRUE(InsertStringRowIntoDO(clone, "Project", texts));
  EXPECT_EQ("One", ValueText(other_, GetFirstRowUnit("Dept", other_), "name")) << "source kept";

  // The merge returns the destination it filled.
  ASSERT_EQ(other_, MergeDataObject(other_, clone));
  FreeDataObject(clone);  // the destination holds copies: it stays whole
  RowCollection* dept = GetRowCollection("Dept", other_);
  ASSERT_EQ(3, dotest::CountUnits(dept));
  EXPECT_EQ("Renamed", ValueText(other_, GetNthRowUnit(1, "Dept", other_), "name"));
  EXPECT_EQ(ROW_IN_DATABASE | ROW_UPDATED, GetNthRowUnit(1, "Dept", other_)->state);
  // Only the masked bits are compared, so any other bits the merge leaves on the deleted unit do
  // not matter.
  EXPECT_EQ(ROW_IN_DATABASE | ROW_DELETED, GetNthRowUnit(2, "Dept", other_)->state & 9);
  EXPECT_EQ(ROW_NEW, GetNthRowUnit(3, "Dept", other_)->state);
  EXPECT_EQ("Three", ValueText(other_, GetNthRowUnit(3, "Dept", other_), "name"));
  // The Project collection the clone added comes across with its new row.
  EXPECT_EQ(1, dotest::CountUnits(GetRowCollection("Project", other_)));
  EXPECT_EQ(ROW_NEW, GetFirstRowUnit("Project", other_)->state);
  EXPECT_EQ(2, other_->tableCount);

  // Merging a new row again is refused by key.
  DataObject* again = CloneDataObject(other_);
  ASSERT_NE(nullptr, again);
  // The clone carries Dept 3 and the Project row as new units again. Their keys are already held,
  // so the merge logs the refusal and adds nothing.
  ASSERT_EQ(other_, MergeDataObject(other_, again));
  FreeDataObject(again);
  EXPECT_TRUE(log_.Text().find("Cannot Insert Row with keystring") != std::string::npos);
  EXPECT_EQ(3, dotest::CountUnits(GetRowCollection("Dept", other_)));
}

TEST_F(DataObjectChangeTest, MergeAddsUnitsTheDestinationLacksByTheirStateBits) {
  struct Case {
    uint8_t state;
    int added;        // units the destination gains
    uint8_t becomes;  // their state
  };
  // Each case gives a raw state for the one source unit, how many units the destination gains, and
  // the state the added unit ends with. For example, 13 ends as 9, 6 ends as 2, and 10, 14 and 0
  // add nothing.
  const Case cases[] = {{9, 1, 9}, {13, 1, 9}, {10, 0, 0}, {14, 0, 0}, {2, 1, 2},
                        {6, 1, 2}, {5, 1, 5},  {1, 1, 1},  {0, 0, 0}};
  for (const Case& c : cases) {
    DataObject* source = CreateDataObject();
    DataObject* destination = CreateDataObject();
    ASSERT_TRUE(AddNewRowCollectionToDO(source, "Dept", nullptr));
    ASSERT_TRUE(InsertDept(source, "4", "Four"));
    // The inserted unit's state is overwritten with the case's raw value.
    GetFirstRowUnit("Dept", source)->state = c.state;
    ASSERT_EQ(destination, MergeDataObject(destination, source));
    FreeDataObject(source);
    EXPECT_EQ(c.added, dotest::CountUnits(GetRowCollection("Dept", destination)))
        << "state " << int(c.state);
    if (c.added == 1) {
      EXPECT_EQ(c.becomes, GetFirstRowUnit("Dept", destination)->state) << int(c.state);
      EXPECT_EQ("Four", ValueText(destination, GetFirstRowUnit("Dept", destination), "name"));
    }
    FreeDataObject(destination);
  }
}

TEST_F(DataObjectChangeTest, MergeMatchesColumnsByName) {
  other_ = FetchedDepts();
  ASSERT_NE(nullptr, other_);
  DataObject* source = CreateDataObject();
  char name[] = "name", deptId[] = "deptId";
  // The source collection holds only name and deptId, in the opposite order to Dept's definition.
  char* names[] = {name, deptId, nullptr};
  ASSERT_TRUE(AddNewRowCollectionToDO(source, "Dept", names));
  char* texts[] = {const_cast<char*>("Changed"), const_cast<char*>("2"), nullptr};
  ASSERT_TRUE(InsertStringRowIntoDO(source, "Dept", texts));
  // Marking the unit updated makes the merge apply it to the destination unit with key 2.
  GetFirstRowUnit("Dept", source)->state = ROW_IN_DATABASE | ROW_UPDATED;
  ASSERT_EQ(other_, MergeDataObject(other_, source));
  FreeDataObject(source);
  RowUnit* second = GetNthRowUnit(2, "Dept", other_);
  EXPECT_EQ("Changed", ValueText(other_, second, "name"));
  EXPECT_EQ("2001-01-01", ValueText(other_, second, "founded")) << "a column the source lacks";
}

TEST_F(DataObjectChangeTest, ListBuildersCopyIntoThePool) {
  // The count gives the number of variadic names. The list is null-terminated in the object's
  // pool.
  char** columns = MakeColumnList(object_, 2, "deptId", "name");
  ASSERT_NE(nullptr, columns);
  EXPECT_STREQ("name", columns[1]);
  EXPECT_EQ(nullptr, columns[2]);
  // The cast makes the null entry pass through the variadic call as a const char*.
  char** texts = MakeStringColumnValuesList(object_, 3, "1", static_cast<const char*>(nullptr),
                                            "x");
  ASSERT_NE(nullptr, texts);
  EXPECT_EQ(nullptr, texts[1]);
  EXPECT_STREQ("x", texts[2]);
  int32_t* lengths = MakeLengthList(object_, 2, 4, 9);
  ASSERT_NE(nullptr, lengths);
  EXPECT_EQ(9, lengths[1]);
  // The texts become one Dept row: id "1", name NULL, and founded "x".
  ASSERT_TRUE(InsertStringRowIntoDO(object_, "Dept", texts));
  EXPECT_EQ("NULL", ValueText(object_, GetFirstRowUnit("Dept", object_), "name"));
  EXPECT_EQ("NULL", ValueText(object_, GetFirstRowUnit("Dept", object_), "founded"))
      << "a text that does not convert stays NULL";
}

TEST_F(DataObjectChangeTest, HeapUnitsAreFreedOneByOne) {
  // The unit is built on the heap with calloc and strdup, outside any pool, with one NULL value
  // and one text value.
  RowUnit* unit = static_cast<RowUnit*>(calloc(1, sizeof(RowUnit)));
  unit->tableName = strdup("Dept");
  unit->columnCount = 2;
  unit->values = static_cast<void**>(calloc(2, sizeof(void*)));
  unit->lengths = static_cast<int32_t*>(calloc(2, sizeof(int32_t)));
  unit->values[1] = strdup("x");
  FreeRowUnit(unit);  // valgrind and the sanitizer check nothing is left
  // A null unit is passed as well; the test expects the call to return without effect.
  FreeRowUnit(nullptr);
}

}  // namespace
