// The select-query model: constructor checks and their messages, column removal, criteria trees.
#include "store/db/selectquery.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/mempool.h"
#include "store/storetestsupport.h"

namespace {

// The pool must exist before CreateSelectQuery, which refuses to build a query without it, and
// TearDown frees the query before releasing the pool.
class SelectQueryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(1, InitializeMemPool());
    query_ = CreateSelectQuery();
    ASSERT_NE(nullptr, query_);
  }
  void TearDown() override {
    FreeSelectQuery(query_);
    DeInitializeMemPool();
  }
  // Makes a plain column from the query's pool, with no aliases, a user value of 0, function 0 and
  // data type 5 unless another is given.
  QueryColumn* Column(const char* table, const char* name, uint8_t type = 5) {
    return CreateQueryColumn(table, nullptr, name, nullptr, 0, type, 0, query_->pool);
  }
  // Follows the query's linked list from first through next, so the result keeps list order and
  // tests can compare sequences.
  std::vector<QueryColumn*> SelectColumns() const {
    std::vector<QueryColumn*> columns;
    for (VectorNode* node = query_->columns.first; node != nullptr; node = node->next) {
      columns.push_back(static_cast<QueryColumn*>(node->element));
    }
    return columns;
  }

  storetest::CapturedLog log_;
  SelectQuery* query_ = nullptr;
};

TEST_F(SelectQueryTest, NewQueryIsEmpty) {
  EXPECT_EQ(0, query_->columns.count);
  EXPECT_EQ(0, query_->tables.count);
  EXPECT_EQ(0, query_->joins.count);
  EXPECT_EQ(nullptr, query_->criteria);
  EXPECT_EQ(0, query_->limit);
  EXPECT_EQ(0, query_->offset);
}

TEST_F(SelectQueryTest, WithoutRootPoolTheQueryIsRefused) {
  FreeSelectQuery(query_);
  query_ = nullptr;
  DeInitializeMemPool();
  EXPECT_EQ(nullptr, CreateSelectQuery());
  EXPECT_TRUE(log_.Has("[ERROR]", "\nMEMORY ALLOCATION FOR SELECTQUERYPTR FAILED\n"));
  // The pool is brought back so that TearDown has one to release.
  ASSERT_EQ(1, InitializeMemPool());
}

TEST_F(SelectQueryTest, ColumnCopiesItsTextsIntoThePool) {
  char name[] = "id";
  QueryColumn* column = CreateQueryColumn("T1", "a", name, "ident", 7, 21, 0, query_->pool);
  ASSERT_NE(nullptr, column);
  // Changing the caller's buffer after creation leaves the column's name as it was, which shows
  // the text was copied rather than referenced.
  name[0] = 'X';
  EXPECT_STREQ("id", column->columnName);
  EXPECT_STREQ("T1", column->tableName);
  EXPECT_STREQ("a", column->tableAlias);
  EXPECT_STREQ("ident", column->columnAlias);
  EXPECT_EQ(7, column->userValue);
  EXPECT_EQ(21, column->dataType);
}

TEST_F(SelectQueryTest, ConstructorChecksGiveTheirMessages) {
  struct Case {
    const char* columnName;
    uint8_t dataType;
    uint8_t function;
    bool listColumn;
    const char* message;  // none: accepted
  };
  const Case cases[] = {
      {nullptr, 5, 2, false, nullptr},                  // COUNT(*) in a select list
      {nullptr, 5, 2, true, "\nColumn Name is NULL\n"}, // but not in a list
      {nullptr, 5, 0, false, "\nColumn Name is NULL\n"},
      {"c", 21, 0, false, nullptr},
      {"c", 22, 0, false, "\nInvalid Data Type\n"},
      {"c", 22, 0, true, "\nInvalid Data Type\n"},
      {"c", 5, 7, false, "\nInvalid Column Function\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.columnName ? c.columnName : "(none)") + " type " +
                 std::to_string(c.dataType) + " function " + std::to_string(c.function));
    // Earlier cases log the same texts, so the count taken beforehand lets the check prove exactly
    // one new message for this case.
    const size_t before = c.message ? log_.Count("[ERROR]", c.message) : 0;
    QueryColumn* column =
        c.listColumn
            ? CreateListColumn("t", nullptr, c.columnName, nullptr, 0, c.dataType, c.function,
                               query_->pool)
            : CreateQueryColumn("t", nullptr, c.columnName, nullptr, 0, c.dataType, c.function,
                                query_->pool);
    if (c.message == nullptr) {
      EXPECT_NE(nullptr, column);
    } else {
      EXPECT_EQ(nullptr, column);
      EXPECT_EQ(before + 1, log_.Count("[ERROR]", c.message));
    }
  }
}

TEST_F(SelectQueryTest, RemoveSelectColumnMatchesNameAndTableWithoutCase) {
  QueryColumn* lowerOfT1 = Column("t1", "id");
  QueryColumn* withoutTable = Column(nullptr, "ID");
  QueryColumn* ofT2 = Column("T2", "ID");
  QueryColumn* counted = CreateQueryColumn(nullptr, nullptr, nullptr, nullptr, 0, 5, 2, query_->pool);
  QueryColumn* other = Column("T1", "name");
  for (QueryColumn* c : {lowerOfT1, withoutTable, ofT2, counted, other}) {
    ASSERT_EQ(1, AddSelectColumn(query_, c));
  }
  // Names and tables match without regard to case, and a column with no table matches as well:
  // both lowerOfT1 and withoutTable go, yet the return is 1, while the T2 column, the nameless
  // counted column and other stay.
  EXPECT_EQ(1, RemoveSelectColumn(query_, "ID", "T1"));
  EXPECT_EQ((std::vector<QueryColumn*>{ofT2, counted, other}), SelectColumns());
  EXPECT_EQ(3, query_->columns.count);
  // The list stays usable at its end after removals.
  QueryColumn* last = Column("T3", "x");
  ASSERT_EQ(1, AddSelectColumn(query_, last));
  EXPECT_EQ(last, SelectColumns().back());

  // When nothing matches, 0 is returned and an error is logged.
  EXPECT_EQ(0, RemoveSelectColumn(query_, "missing", "T1"));
  EXPECT_TRUE(log_.Has("[ERROR]", "Invalid Column Name"));
}

TEST_F(SelectQueryTest, RemovingTheLastColumnKeepsAppendWorking) {
  QueryColumn* a = Column("T", "a");
  QueryColumn* b = Column("T", "b");
  AddSelectColumn(query_, a);
  AddSelectColumn(query_, b);
  // Removing the tail element must move the list's end back to a, otherwise c would not follow a.
  EXPECT_EQ(1, RemoveSelectColumn(query_, "b", "T"));
  QueryColumn* c = Column("T", "c");
  ASSERT_EQ(1, AddSelectColumn(query_, c));
  EXPECT_EQ((std::vector<QueryColumn*>{a, c}), SelectColumns());
}

TEST_F(SelectQueryTest, CriterionCopiesExactlyTheGivenBytes) {
  // Only the given length of 2 is copied from "abc", and the copy is followed by a zero byte.
  QueryCriterion* criterion = CreateQueryCriterion(Column("T", "c", 15), "abc", 2, 5, query_->pool);
  ASSERT_NE(nullptr, criterion);
  EXPECT_EQ(2u, criterion->valueLength);
  EXPECT_EQ(0, memcmp("ab\0", criterion->value, 3));
  EXPECT_EQ(nullptr, CreateQueryCriterion(nullptr, "x", 1, 5, query_->pool));
  EXPECT_TRUE(log_.Has("[ERROR]", "\nEmpty Column Assigned\n"));
  // With 11 as its fourth argument the criterion is refused even though its column is valid.
  EXPECT_EQ(nullptr, CreateQueryCriterion(Column("T", "c"), "x", 1, 11, query_->pool));
}

TEST_F(SelectQueryTest, LogicalNodesBecomeTheParentsOfTheirOperands) {
  QueryCriterion* a = CreateQueryCriterion(Column("T", "a"), "1", 1, 5, query_->pool);
  QueryCriterion* b = CreateQueryCriterion(Column("T", "b"), "2", 1, 2, query_->pool);
  QueryCriterion* c = CreateQueryCriterion(Column("T", "c"), "3", 1, 1, query_->pool);
  // The And node gets operator 7 and the Or node 8; each becomes the parent of its operands, so
  // nesting both under either re-parents both, and a logical node has no column.
  QueryCriterion* both = CreateAndCriterion(a, b, query_->pool);
  ASSERT_NE(nullptr, both);
  EXPECT_EQ(7, both->operator_);
  EXPECT_EQ(both, a->parent);
  EXPECT_EQ(both, b->parent);
  QueryCriterion* either = CreateOrCriterion(both, c, query_->pool);
  ASSERT_NE(nullptr, either);
  EXPECT_EQ(8, either->operator_);
  EXPECT_EQ(both, either->left);
  EXPECT_EQ(either, both->parent);
  EXPECT_EQ(nullptr, either->column);
  EXPECT_EQ(query_, SetQueryCriteria(query_, either));
  EXPECT_EQ(either, query_->criteria);
  // A missing operand makes the logical node refuse to be built.
  EXPECT_EQ(nullptr, CreateAndCriterion(a, nullptr, query_->pool));
}

TEST_F(SelectQueryTest, JoinsTablesGroupByAndSortKeepWhatTheyAreGiven) {
  // One list serves as the join's base and reference columns, the group-by and the sort; the query
  // stores the pointers it is handed, and a sort built with 0 keeps ascending at 0.
  Vector* list = CreateColumnList(query_->pool);
  ASSERT_NE(nullptr, list);
  QueryColumn* key = CreateListColumn(nullptr, nullptr, "id", nullptr, 0, 5, 0, query_->pool);
  ASSERT_EQ(1, AddColumnToList(query_->pool, key, list));
  QueryJoin* join = CreateQueryJoin("A", "a", "B", nullptr, 1, list, list, query_->pool);
  ASSERT_NE(nullptr, join);
  EXPECT_EQ(1, join->joinType);
  EXPECT_EQ(list, join->baseColumns);
  EXPECT_EQ(nullptr, join->refTableAlias);
  ASSERT_EQ(1, AddQueryJoin(query_, join));
  QueryTable* table = CreateQueryTable("C", "c", query_->pool);
  ASSERT_EQ(1, AddQueryTable(query_, table));
  QueryGroupBy* groupBy = CreateQueryGroupBy(list, nullptr, query_->pool);
  EXPECT_EQ(1, SetQueryGroupBy(query_, groupBy));
  QuerySort* sort = CreateQuerySort(list, 0, query_->pool);
  EXPECT_EQ(1, SetQuerySort(query_, sort));
  EXPECT_EQ(groupBy, query_->groupBy);
  EXPECT_EQ(sort, query_->sort);
  EXPECT_EQ(0, sort->ascending);
  EXPECT_EQ(join, query_->joins.first->element);
  EXPECT_EQ(table, query_->tables.first->element);
}

}  // namespace
