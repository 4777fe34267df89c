// Saving and fetching data objects over the recording provider: the exact statements, their
// foreign-key order, what a second save issues, partial collections, failures, and the SELECTs
// of fetches by query, by row unit and by criterion.
#include "store/persistence/dataobjectsave.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dataobjecttestsupport.h"
#include "fakeprovider.h"
#include "store/db/connectionpool.h"
#include "store/db/connparams.h"
#include "store/db/dialectregistry.h"
#include "store/db/seqgen.h"
#include "store/persistence/dataobjectchange.h"
#include "store/persistence/dataobjectfetch.h"
#include "store/persistence/dataobjectmerge.h"
#include "store/persistence/fksort.h"
#include "store/records/tablerecords.h"

namespace {

using dotest::ValueText;

// Runs saves and fetches over the recording provider: fake_.statements collects every statement
// sent, and log_ captures the log.
class DataObjectSaveTest : public dbtest::FakeProviderTest {
 protected:
  void SetUp() override {
    // The pool is initialized before the base fixture's setup, which allocates from it.
    ASSERT_EQ(1, InitializeMemPool());
    FakeProviderTest::SetUp();
    InitSQLGenerators();
    SetDSNMapValid(1, 0);
    // The SQLite dialect shapes every expected SQL text below.
    AddSource("main", "SQLITE");
    ASSERT_TRUE(dotest::DefineSchema());
    for (const char* table : {"Dept", "Emp", "Project", "Assign"}) {
      ASSERT_TRUE(AddDataSourceMapEntry(CreateDataSourceMapEntry(table, "main")));
    }
    ASSERT_TRUE(EstablishDBConnections());
    ASSERT_TRUE(InitSeqGenTable());
    // Projects take ids from 100 and assignments from 500, as the expected INSERTs show.
    ASSERT_TRUE(SetSeqGenCountersForTesting("ProjSeq", 100, 399));
    ASSERT_TRUE(SetSeqGenCountersForTesting("AssignSeq", 500, 799));
  }
  void TearDown() override {
    FreeDataObject(object_);
    FreeSeqGenTable();
    FakeProviderTest::TearDown();
    DeInitializeMemPool();
  }
  // Returns the statements recorded so far and clears them, so each expectation sees only what
  // came after the last take.
  std::vector<std::string> TakeStatements() {
    std::vector<std::string> taken = fake_.statements;
    fake_.statements.clear();
    return taken;
  }
  void Insert(const char* table, std::vector<const char*> texts) {
    ASSERT_TRUE(InsertStringRowIntoDO(object_, table, const_cast<char**>(texts.data())))
        << log_.Text();
  }

  DataObject* object_ = nullptr;
};

TEST_F(DataObjectSaveTest, NewRowsAreInsertedParentsFirstAndASecondSaveIssuesNothing) {
  object_ = CreateDataObject();
  for (const char* table : {"Assign", "Emp", "Project", "Dept"}) {  // children first
    ASSERT_TRUE(AddNewRowCollectionToDO(object_, table, nullptr));
  }
  // The assignment refers to employee (1,7) and to project 100, which the save takes from ProjSeq.
  Insert("Assign", {nullptr, "1", "7", "100", "lead"});
  Insert("Emp", {"1", "7", "O'Brien", "2020-02-29", nullptr});
  Insert("Project", {nullptr, "Dam", nullptr});
  Insert("Dept", {"1", "Works", nullptr});
  ASSERT_TRUE(SaveDataObject(object_)) << log_.Text();
  // The inserts come parents first whatever order the collections were added in. "O'Brien" has its
  // quote doubled, and the project's missing third value is written as 0.
  EXPECT_EQ((std::vector<std::string>{
                "insert into  Dept values(1,'Works',NULL);",
                "insert into  Emp values(1,7,'O''Brien','2020-02-29',NULL);",
                "insert into  Project values(100,'Dam',0);",
                "insert into  Assign values(500,1,7,100,'lead');"}),
            TakeStatements());
  // The save also reorders the object's table list, parents first.
  EXPECT_EQ((std::vector<std::string>{"Dept", "Emp", "Project", "Assign"}),
            dotest::TableNames(object_->tableList));
  for (const char* table : {"Assign", "Emp", "Project", "Dept"}) {
    EXPECT_EQ(ROW_IN_DATABASE, GetFirstRowUnit(table, object_)->state);
  }
  ASSERT_TRUE(SaveDataObject(object_));
  // Every unit is now ROW_IN_DATABASE, so the second save has nothing to write.
  EXPECT_TRUE(TakeStatements().empty());
  EXPECT_FALSE(log_.HasErrors()) << log_.Text();
}

TEST_F(DataObjectSaveTest, UpdatesWriteExactlyTheFetchedColumnsAndDeletesGoChildrenFirst) {
  SelectQuery* query = CreateSelectQuery();
  AddQueryTable(query, CreateQueryTable("Dept", nullptr, query->pool));
  AddQueryTable(query, CreateQueryTable("Emp", nullptr, query->pool));
  for (const char* column : {"deptId", "name"}) {
    AddSelectColumn(query, CreateQueryColumn("Dept", nullptr, column, nullptr, 0, 0, 0,
                                             query->pool));
  }
  for (const char* column : {"deptId", "empNo"}) {
    AddSelectColumn(query, CreateQueryColumn("Emp", nullptr, column, nullptr, 0, 0, 0,
                                             query->pool));
  }
  // The columns follow the select order. Both rows carry Dept 1, so the object holds one Dept and
  // two Emps.
  dotest::ResultBuilder result;
  result.Col("deptId", VEL_SQL_INT).Col("name", VEL_SQL_VARCHAR);
  result.Col("deptId", VEL_SQL_INT).Col("empNo", VEL_SQL_INT);
  result.Row({"1", "Works", "1", "7"}).Row({"1", "Works", "1", "8"});
  object_ = CreateDataObjectFromResultSet(result.Build(), query);
  ASSERT_NE(nullptr, object_) << log_.Text();
  // A null value with length 0 sets name to NULL.
  ASSERT_TRUE(SetValueForRowUnit("name", "Dept", nullptr, 0, object_));
  ASSERT_TRUE(DeleteRowUnitOnCriteria("Emp", object_, "empNo = 8"));
  ASSERT_TRUE(SaveDataObject(object_)) << log_.Text();
  // The UPDATE writes only name, keyed by deptId; the DELETE is keyed by both Emp key columns.
  EXPECT_EQ((std::vector<std::string>{"update Dept set name=NULL where deptId=1",
                                      "delete from Emp  where deptId=1 and empNo=8"}),
            TakeStatements());
  // The deleted employee stays in the collection as its second unit, now in state ROW_DELETED.
  EXPECT_EQ(ROW_DELETED, GetNthRowUnit(2, "Emp", object_)->state);

  // Deleting the parent and its remaining child: the child goes first.
  GetFirstRowUnit("Dept", object_)->state |= ROW_DELETED;
  GetFirstRowUnit("Emp", object_)->state |= ROW_DELETED;
  ASSERT_TRUE(SaveDataObject(object_));
  EXPECT_EQ((std::vector<std::string>{"delete from Emp  where deptId=1 and empNo=7",
                                      "delete from Dept  where deptId=1"}),
            TakeStatements());
  ASSERT_TRUE(SaveDataObject(object_));
  EXPECT_TRUE(TakeStatements().empty());
  EXPECT_FALSE(log_.HasErrors()) << log_.Text();
  FreeDataObject(object_);
  object_ = nullptr;
  FreeSelectQuery(query);
}

TEST_F(DataObjectSaveTest, AFailedStatementFailsTheSaveAndItsUnitIsTriedAgain) {
  object_ = CreateDataObject();
  ASSERT_TRUE(AddNewRowCollectionToDO(object_, "Dept", nullptr));
  Insert("Dept", {"1", "FAIL", nullptr});
  Insert("Dept", {"2", "Fine", nullptr});
  // The first INSERT fails, yet the second unit is still saved, and the save as a whole reports
  // failure.
  EXPECT_FALSE(SaveDataObject(object_));
  EXPECT_TRUE(log_.Has("[ERROR]", "Error in executing update query \n"));
  EXPECT_TRUE(log_.Has("[ERROR]",
                       "QUERY : insert into  Dept values(1,'FAIL',NULL);\n"));
  // The failed unit stays ROW_NEW, so the next save tries it again.
  EXPECT_EQ(ROW_NEW, GetNthRowUnit(1, "Dept", object_)->state);
  EXPECT_EQ(ROW_IN_DATABASE, GetNthRowUnit(2, "Dept", object_)->state);
  TakeStatements();
  RowUnit* failed = GetFirstRowUnit("Dept", object_);
  // The value is changed in place on the failed unit.
  failed->values[1] = const_cast<char*>("Now");
  failed->lengths[1] = 3;
  ASSERT_TRUE(SaveDataObject(object_));
  // Only the retried unit is written; unit 2 is already in the database.
  EXPECT_EQ((std::vector<std::string>{
                "insert into  Dept values(1,'Now',NULL);"}),
            TakeStatements());

  // A required column without a value refuses the INSERT; a meaningless state is reported.
  ASSERT_TRUE(AddNewRowCollectionToDO(object_, "Emp", nullptr));
  // name is left null, so the INSERT is refused before anything is sent.
  Insert("Emp", {"1", "9", nullptr, nullptr, nullptr});
  EXPECT_FALSE(SaveDataObject(object_));
  EXPECT_TRUE(log_.Has("[ERROR]", "Cannot save RowUnit. Column name is not not nullable and does "
                                  "not have a default value\n"));
  // ROW_UPDATED on a unit that was never saved is reported as an invalid state.
  GetFirstRowUnit("Emp", object_)->state = ROW_UPDATED;
  EXPECT_FALSE(SaveRowUnit(GetFirstRowUnit("Emp", object_), object_));
  EXPECT_TRUE(log_.Has("[ERROR]", "Invalid State for keyStr.  Cannot Save.\n"));
  // A unit that is both new and deleted needs no statement, and saving it succeeds.
  GetFirstRowUnit("Emp", object_)->state = ROW_NEW | ROW_DELETED;
  EXPECT_TRUE(SaveRowUnit(GetFirstRowUnit("Emp", object_), object_));
  EXPECT_TRUE(TakeStatements().empty());
}

TEST_F(DataObjectSaveTest, FetchesIssueTheirSelects) {
  SelectQuery* query = CreateSelectQuery();
  AddQueryTable(query, CreateQueryTable("Dept", nullptr, query->pool));
  object_ = GetDataObject(query);
  ASSERT_NE(nullptr, object_) << log_.Text();
  // Fetching an empty table still gives an object with a Dept collection, which holds zero units.
  EXPECT_TRUE(IsDOEmpty(object_) == false);
  EXPECT_EQ(0, dotest::CountUnits(GetRowCollection("Dept", object_)));
  EXPECT_EQ((std::vector<std::string>{"select * from Dept\n"}), TakeStatements());
  FreeDataObject(object_);
  object_ = nullptr;
  FreeSelectQuery(query);

  // By row unit: each table by its own SELECT, joined up its chain of foreign keys.
  DataObject* holder = CreateDataObject();
  ASSERT_TRUE(AddNewRowCollectionToDO(holder, "Dept", nullptr));
  char* texts[] = {const_cast<char*>("10"), const_cast<char*>("A"), nullptr};
  ASSERT_TRUE(InsertStringRowIntoDO(holder, "Dept", texts));
  Vector* tables = CreatePoolList(holder->pool);
  // The tables are listed in any order; the fetch orders them by foreign key.
  for (const char* table : {"Assign", "Dept", "Emp", "Project"}) {
    AppendPoolListText(tables, table, holder->pool);
  }
  object_ = GetDataObjectByRowUnit(tables, GetFirstRowUnit("Dept", holder));
  ASSERT_NE(nullptr, object_) << log_.Text();
  // Each table has its own SELECT, joined along its foreign keys up to Dept and filtered on deptId
  // 10. Project has no link to Dept, so it is logged and left out.
  EXPECT_EQ((std::vector<std::string>{
                "select t0.assignId,t0.deptId,t0.empNo,t0.projId,t0.role \nfrom  Assign as t0  "
                "inner join  Emp as t1  on t0.deptId = t1.deptId and t0.empNo = t1.empNo  inner "
                "join  Dept as t2  on t1.deptId = t2.deptId where  t2.deptId =  10 ",
                "select * from Dept\nwhere  Dept.deptId =  10 ",
                "select t0.deptId,t0.empNo,t0.name,t0.hired,t0.salary \nfrom  Emp as t0  inner "
                "join  Dept as t1  on t0.deptId = t1.deptId where  t1.deptId =  10 "}),
            TakeStatements());
  EXPECT_TRUE(log_.Has("[ERROR]", "No constraints for table Project.\n"));
  EXPECT_EQ((std::vector<std::string>{"Dept", "Emp", "Assign"}),
            dotest::TableNames(object_->tableList));
  // A unit that claims 2 values for a 3-column table is refused with a null result.
  RowUnit partial = *GetFirstRowUnit("Dept", holder);
  partial.columnCount = 2;
  EXPECT_EQ(nullptr, GetDataObjectByRowUnit(tables, &partial));
  EXPECT_TRUE(log_.Has("[ERROR]",
                       "RowUnit of table Dept holds 2 values where the table has 3 columns.\n"));
  FreeDataObject(object_);
  object_ = nullptr;

  // By criterion: the object keeps its own copy of the criterion.
  SelectQuery* criteriaHolder = CreateSelectQuery();
  // An INT value of 10 with length 4, compared with GREATER.
  int32_t ten = 10;
  QueryCriterion* criterion = CreateQueryCriterion(
      CreateQueryColumn("Dept", nullptr, "deptId", nullptr, 0, VEL_SQL_INT, 0,
                        criteriaHolder->pool),
      &ten, 4, QUERY_OPERATOR_GREATER, criteriaHolder->pool);
  Vector* deptOnly = CreatePoolList(holder->pool);
  AppendPoolListText(deptOnly, "Dept", holder->pool);
  object_ = GetDataObjectByCriteria(deptOnly, criterion);
  // The criterion's pool is freed before the object is used, showing that the object keeps its own
  // copy.
  FreeSelectQuery(criteriaHolder);
  ASSERT_NE(nullptr, object_);
  EXPECT_EQ((std::vector<std::string>{"select * from Dept\nwhere  Dept.deptId >  10 "}),
            TakeStatements());
  // The clone keeps the select query, and regenerating its SQL gives the same text.
  DataObject* clone = CloneDataObject(object_);
  FreeDataObject(object_);
  object_ = clone;
  ASSERT_NE(nullptr, object_->selectQuery);
  char* sql = GenerateSelectQuery(object_->selectQuery);
  EXPECT_STREQ("select * from Dept\nwhere  Dept.deptId >  10 ", sql);
  free(sql);
  // holder is freed last because the table lists were allocated in its pool.
  FreeDataObject(holder);
}

}  // namespace
