// Stored query definitions over the recording provider, which answers each definition statement
// with a scripted result: the builders' statements and what they make of the rows, identifiers of
// any width, sort directions by the type of their column, criteria trees that refer to themselves
// or nest too deep, the printed criteria, and the small column and join builders.
#include "store/persistence/storedqueries.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "dataobjecttestsupport.h"
#include "fakeprovider.h"
#include "store/db/connectionpool.h"
#include "store/db/connparams.h"
#include "store/db/dialectregistry.h"
#include "store/db/selectquerybuilders.h"
#include "store/dictionary/dictionaryreader.h"

namespace {

using Text = std::optional<std::string>;
// Stands for a NULL cell in a scripted row. Passed as an attribute, it means that attribute is
// absent from the stored definition.
constexpr std::nullopt_t kNull = std::nullopt;

// Each of these definition tables is mapped to the one "main" source in SetUp. That way every
// definition statement the code under test issues goes through the connection the fixture
// establishes.
const char* const kDefinitionTables[] = {
    "QueryDetails", "QueryvsColumns", "ColumnDetails",   "QueryvsTables", "TableDetails",
    "QueryvsJoins", "JoinDetails",    "QueryvsGB",       "GroupByDetails", "QueryvsSort",
    "SortDetails",  "QueryvsCriteria", "BooleanExp",     "RelationalExp"};

// Puts one integer into a statement template, so fixture keys match the exact text the code under
// test sends. For example, Sql("... WHERE QUERY_ID = %d", 7) gives "... WHERE QUERY_ID = 7". Text
// longer than 255 characters is cut off by snprintf.
std::string Sql(const char* format, int id) {
  char text[256];
  snprintf(text, sizeof(text), format, id);
  return text;
}

// Follows next links from the list head. Position 0 is the first element, and a position past the
// end gives nullptr. The cast to T is unchecked, so the caller must know what the list holds.
template <typename T>
T* Element(const Vector& list, int position) {
  VectorNode* node = list.first;
  for (int i = 0; i < position && node != nullptr; ++i) node = node->next;
  return node != nullptr ? static_cast<T*>(node->element) : nullptr;
}

// Builds the string from the pointer and the recorded length. The comparison therefore uses
// exactly valueLength bytes and does not depend on a terminator.
std::string ValueOf(const QueryCriterion* leaf) {
  return std::string(leaf->value, leaf->valueLength);
}

class StoredQueriesTest : public dbtest::FakeProviderTest {
 protected:
  // Each step asserts, so SetUp stops at the first one that fails. The connections are established
  // only after the dictionary is loaded and every table is mapped. The query object comes last,
  // from CreateSelectQuery.
  void SetUp() override {
    ASSERT_EQ(1, InitializeMemPool());
    FakeProviderTest::SetUp();
    InitSQLGenerators();
    SetDSNMapValid(1, 0);
    AddSource("main", "MYSQL");
    ASSERT_TRUE(LoadDataDictFiles(KT_SAMPLE_DATA_DIR)) << log_.Text();
    for (const char* table : kDefinitionTables) {
      ASSERT_TRUE(AddDataSourceMapEntry(CreateDataSourceMapEntry(table, "main")));
    }
    // These are the tables the stored definitions below name in their columns and joins. They are
    // mapped to the same source as the definition tables.
    for (const char* table : {"Devices", "Sites"}) {
      ASSERT_TRUE(AddDataSourceMapEntry(CreateDataSourceMapEntry(table, "main")));
    }
    ASSERT_TRUE(EstablishDBConnections());
    // query_ is recreated for every test. Builders that append to it start from empty lists and a
    // null groupBy, sort and criteria.
    query_ = CreateSelectQuery();
    ASSERT_NE(nullptr, query_);
  }
  // Runs in the reverse order of SetUp. The query is freed while the provider and memory pool
  // still exist, and the pool is deinitialized last.
  void TearDown() override {
    FreeSelectQuery(query_);
    FakeProviderTest::TearDown();
    DeInitializeMemPool();
  }


 public:
  // Scripting the definition rows the recording provider answers with.
  void Answer(const std::string& sql, const dotest::ResultBuilder& result) {
    // The lambda copies the builder and calls Build on every call, so a statement issued twice
    // gets a fresh result set each time. Assigning by key replaces any earlier script for the same
    // text.
    fake_.results[sql] = [result] { return result.Build(); };
  }
  void Fail(const std::string& sql) {
    // A null result set is how a failed statement reaches the code under test. The tests check
    // that it is logged and handled differently from an empty result.
    fake_.results[sql] = [] { return static_cast<DBResultSet*>(nullptr); };
  }
  // One column, one row per value.
  void Values(const std::string& sql, const char* column, uint8_t type,
              const std::vector<Text>& values) {
    // One row per entry. A kNull entry gives a NULL cell, and an empty vector gives a result with
    // no rows.
    dotest::ResultBuilder result;
    result.Col(column, type);
    for (const Text& value : values) result.Row({value});
    Answer(sql, result);
  }
  // Scripts a single-row, single-column answer for one attribute statement. The type defaults to
  // VARCHAR; the sort tests pass other codes to vary how the value is read.
  void Attr(const char* format, int id, const Text& value, uint8_t type = VEL_SQL_VARCHAR) {
    Values(Sql(format, id), "V", type, {value});
  }
  // Scripts a list statement: each id becomes a text cell in an INT column. For example, Ids(fmt,
  // 7, {11, 12}) answers "... QUERY_ID = 7" with the rows "11" and "12".
  void Ids(const char* format, int queryId, const std::vector<int>& ids) {
    std::vector<Text> texts;
    for (int id : ids) texts.push_back(std::to_string(id));
    Values(Sql(format, queryId), "ID", VEL_SQL_INT, texts);
  }
  // One statement per attribute, keyed by the column id, matching the order the loader issues
  // them. A kNull argument makes that attribute absent.
  void StoredColumn(int id, Text name, Text alias, Text table, Text tableAlias, Text function) {
    Attr("SELECT COLUMNNAME FROM ColumnDetails WHERE COLUMN_ID = %d", id, name);
    Attr("SELECT COLUMNALIAS FROM ColumnDetails WHERE COLUMN_ID = %d", id, alias);
    Attr("SELECT TABLENAME FROM ColumnDetails WHERE COLUMN_ID = %d", id, table);
    Attr("SELECT TABLEALIAS FROM ColumnDetails WHERE COLUMN_ID = %d", id, tableAlias);
    Attr("SELECT FUNCTIONNAME FROM ColumnDetails WHERE COLUMN_ID = %d", id, function);
  }
  // Scripts the seven per-attribute join statements for one join id. A kNull column makes that
  // join incomplete.
  void StoredJoin(int id, Text base, Text baseAlias, Text ref, Text refAlias, Text baseColumn,
                  Text refColumn, Text type) {
    Attr("SELECT BASETABLENAME FROM JoinDetails WHERE JOIN_ID = %d", id, base);
    Attr("SELECT BASETABLEALIAS FROM JoinDetails WHERE JOIN_ID = %d", id, baseAlias);
    Attr("SELECT REFTABLENAME FROM JoinDetails WHERE JOIN_ID = %d", id, ref);
    Attr("SELECT REFTABLEALIAS FROM JoinDetails WHERE JOIN_ID = %d", id, refAlias);
    Attr("SELECT BASETABLECOLUMN FROM JoinDetails WHERE JOIN_ID = %d", id, baseColumn);
    Attr("SELECT REFTABLECOLUMN FROM JoinDetails WHERE JOIN_ID = %d", id, refColumn);
    Attr("SELECT JOINTYPE FROM JoinDetails WHERE JOIN_ID = %d", id, type);
  }
  // Scripts both the whole-row SELECT * form and each single-column form. The expression is then
  // found whichever statement the code under test issues for it.
  void StoredBoolean(int id, int left, int right, const char* op) {
    dotest::ResultBuilder row;
    row.Col("B_ID", VEL_SQL_INT).Col("LEXPRESSION", VEL_SQL_INT);
    row.Col("REXPRESSION", VEL_SQL_INT).Col("OPERATOR", VEL_SQL_VARCHAR);
    row.Row({std::to_string(id), std::to_string(left), std::to_string(right), op});
    Answer(Sql("SELECT * FROM BooleanExp WHERE B_ID = %d", id), row);
    Attr("SELECT B_ID FROM BooleanExp WHERE B_ID = %d", id, std::to_string(id), VEL_SQL_INT);
    Attr("SELECT LEXPRESSION FROM BooleanExp WHERE B_ID = %d", id, std::to_string(left),
         VEL_SQL_INT);
    Attr("SELECT REXPRESSION FROM BooleanExp WHERE B_ID = %d", id, std::to_string(right),
         VEL_SQL_INT);
    Attr("SELECT OPERATOR FROM BooleanExp WHERE B_ID = %d", id, op);
  }
  // Scripts a relational leaf in the same two forms: the whole row and the three single columns.
  // The value stays text even for numeric columns.
  void StoredRelational(int id, const char* column, const char* value, const char* op) {
    dotest::ResultBuilder row;
    row.Col("r_id", VEL_SQL_INT).Col("lidentifier", VEL_SQL_VARCHAR);  // engine's letter case
    row.Col("ridentifier", VEL_SQL_VARCHAR).Col("operator", VEL_SQL_VARCHAR);
    row.Row({std::to_string(id), column, value, op});
    Answer(Sql("SELECT * FROM RelationalExp WHERE R_ID = %d", id), row);
    Attr("SELECT LIDENTIFIER FROM RelationalExp WHERE R_ID = %d", id, column);
    Attr("SELECT OPERATOR FROM RelationalExp WHERE R_ID = %d", id, op);
    Attr("SELECT RIDENTIFIER FROM RelationalExp WHERE R_ID = %d", id, value);
  }
  // Names the single root expression of a query's criteria.
  void CriteriaRoot(int queryId, int root) {
    Ids("SELECT B_ID FROM QueryvsCriteria WHERE QUERY_ID = %d", queryId, {root});
  }
  // SORTTYPE is answered with the given column type code, so the direction can be checked for each
  // type a provider might deliver.
  void StoredSort(int id, const char* table, const char* column, const Text& type,
                  uint8_t typeCode) {
    Attr("SELECT TABLENAME FROM SortDetails WHERE SORT_ID = %d", id, table);
    Attr("SELECT COLUMNNAME FROM SortDetails WHERE SORT_ID = %d", id, column);
    Attr("SELECT SORTTYPE FROM SortDetails WHERE SORT_ID = %d", id, type, typeCode);
  }

 protected:
  // True when every connection taken was given back.
  bool ConnectionsGivenBack() { return FirstHandle(0)->owner == CONNECTION_FREE; }

  SelectQuery* query_ = nullptr;
};

// ---- Columns, tables, joins, group-by ----

TEST_F(StoredQueriesTest, ColumnsKeepTheirOwnAttributesFunctionAndDictionaryType) {
  // Query 7 lists five columns. Column 14 has neither name nor function and must be dropped.
  // Column 15 has only a function, which stands for COUNT(*).
  Ids("SELECT COLUMN_ID FROM QueryvsColumns WHERE QUERY_ID = %d", 7, {11, 12, 13, 14, 15});
  StoredColumn(11, "DEVICE_ID", "devices", "Devices", "d", "COUNT");
  StoredColumn(12, "HOST_NAME", kNull, "Devices", kNull, kNull);     // no alias carried over
  StoredColumn(13, "RAM_MB", kNull, "devices", kNull, "MAX");        // table not named exactly
  StoredColumn(14, kNull, kNull, kNull, kNull, kNull);               // left out
  StoredColumn(15, kNull, "n", kNull, kNull, "COUNT");               // COUNT(*)
  ASSERT_TRUE(LoadQueryColumns(7, query_, query_->pool));
  ASSERT_EQ(4, query_->columns.count);
  const QueryColumn* first = Element<QueryColumn>(query_->columns, 0);
  EXPECT_STREQ("DEVICE_ID", first->columnName);
  EXPECT_STREQ("devices", first->columnAlias);
  EXPECT_STREQ("Devices", first->tableName);
  EXPECT_STREQ("d", first->tableAlias);
  EXPECT_EQ(QUERY_FUNCTION_COUNT, first->columnFunction);
  // Under COUNT the expected type is BIGINT, although the join-builder test shows DEVICE_ID of
  // Devices is INT in the dictionary.
  EXPECT_EQ(VEL_SQL_BIGINT, first->dataType);
  const QueryColumn* second = Element<QueryColumn>(query_->columns, 1);
  EXPECT_STREQ("HOST_NAME", second->columnName);
  EXPECT_EQ(nullptr, second->columnAlias);
  EXPECT_EQ(nullptr, second->tableAlias);
  EXPECT_EQ(QUERY_FUNCTION_NONE, second->columnFunction);
  EXPECT_EQ(VEL_SQL_VARCHAR, second->dataType);
  const QueryColumn* third = Element<QueryColumn>(query_->columns, 2);
  // The table is written in lower case and MAX is applied, yet the dictionary type CHAR of RAM_MB
  // is kept. MAX does not replace the type the way COUNT does.
  EXPECT_EQ(VEL_SQL_CHAR, third->dataType);
  EXPECT_EQ(QUERY_FUNCTION_MAX, third->columnFunction);
  // Position 3 holds column 15, because column 14 was dropped and the later columns moved up one
  // place.
  const QueryColumn* fourth = Element<QueryColumn>(query_->columns, 3);
  EXPECT_EQ(nullptr, fourth->columnName);
  EXPECT_EQ(QUERY_FUNCTION_COUNT, fourth->columnFunction);
  EXPECT_TRUE(log_.Has("[ERROR]", "Column 14 of stored query 7 cannot be made; it is left out\n"));
  EXPECT_TRUE(ConnectionsGivenBack());
}

// Only the list is scripted. Every detail statement is still sent, one per attribute and in this
// order, and an unscripted statement yields no value.
TEST_F(StoredQueriesTest, EachAttributeIsItsOwnStatementInOrder) {
  Ids("SELECT COLUMN_ID FROM QueryvsColumns WHERE QUERY_ID = %d", 3, {4});
  ASSERT_TRUE(LoadQueryColumns(3, query_, query_->pool));
  EXPECT_EQ((std::vector<std::string>{
                "SELECT COLUMN_ID FROM QueryvsColumns WHERE QUERY_ID = 3",
                "SELECT COLUMNNAME FROM ColumnDetails WHERE COLUMN_ID = 4",
                "SELECT COLUMNALIAS FROM ColumnDetails WHERE COLUMN_ID = 4",
                "SELECT TABLENAME FROM ColumnDetails WHERE COLUMN_ID = 4",
                "SELECT TABLEALIAS FROM ColumnDetails WHERE COLUMN_ID = 4",
                "SELECT FUNCTIONNAME FROM ColumnDetails WHERE COLUMN_ID = 4"}),
            fake_.statements);
  EXPECT_EQ(0, query_->columns.count);  // every attribute absent: no column name, no function
}

// The identifiers arrive as BIGINT. The NULL row and the out-of-range row are each logged and
// skipped, while 21 and 22 on either side of them still load in order.
TEST_F(StoredQueriesTest, IdentifiersAreReadAtTheirDeliveredWidthAndNullsArePassedOver) {
  dotest::ResultBuilder ids;
  ids.Col("COLUMN_ID", VEL_SQL_BIGINT);
  ids.Row({"21"}).Row({kNull}).Row({"4294967296"}).Row({"22"});
  Answer("SELECT COLUMN_ID FROM QueryvsColumns WHERE QUERY_ID = 1", ids);
  StoredColumn(21, "A", kNull, kNull, kNull, kNull);
  StoredColumn(22, "B", kNull, kNull, kNull, kNull);
  ASSERT_TRUE(LoadQueryColumns(1, query_, query_->pool));
  ASSERT_EQ(2, query_->columns.count);
  EXPECT_STREQ("A", Element<QueryColumn>(query_->columns, 0)->columnName);
  EXPECT_STREQ("B", Element<QueryColumn>(query_->columns, 1)->columnName);
  EXPECT_TRUE(log_.Has("[ERROR]", "NULL identifier in column COLUMN_ID is passed over\n"));
  EXPECT_TRUE(log_.Has("[ERROR]", "The identifier 4294967296 in column COLUMN_ID is out of "
                                  "range and passed over\n"));

  // Two-byte and text identifiers name the same rows.
  for (uint8_t type : {VEL_SQL_SMALLINT, VEL_SQL_VARCHAR}) {
    Values("SELECT TABLE_ID FROM QueryvsTables WHERE QUERY_ID = 1", "TABLE_ID", type, {"21"});
    Attr("SELECT TABLENAME FROM TableDetails WHERE TABLE_ID = %d", 21, "Devices");
    SelectQuery* query = CreateSelectQuery();
    ASSERT_TRUE(LoadQueryTables(1, query, query->pool));
    // uint8_t would stream as a character, so it is widened to show the type code if the assertion
    // fails.
    ASSERT_EQ(1, query->tables.count) << static_cast<int>(type);
    EXPECT_STREQ("Devices", Element<QueryTable>(query->tables, 0)->tableName);
    FreeSelectQuery(query);
  }
}

// Table 5 has an alias and table 6 has none. The second half shows that a failed list statement is
// not an error for tables.
TEST_F(StoredQueriesTest, TablesAndAFailedListStatement) {
  Ids("SELECT TABLE_ID FROM QueryvsTables WHERE QUERY_ID = %d", 2, {5, 6});
  Attr("SELECT TABLENAME FROM TableDetails WHERE TABLE_ID = %d", 5, "Devices");
  Attr("SELECT TABLEALIAS FROM TableDetails WHERE TABLE_ID = %d", 5, "d");
  Attr("SELECT TABLENAME FROM TableDetails WHERE TABLE_ID = %d", 6, "Sites");
  ASSERT_TRUE(LoadQueryTables(2, query_, query_->pool));
  ASSERT_EQ(2, query_->tables.count);
  EXPECT_STREQ("d", Element<QueryTable>(query_->tables, 0)->tableAlias);
  EXPECT_STREQ("Sites", Element<QueryTable>(query_->tables, 1)->tableName);
  EXPECT_EQ(nullptr, Element<QueryTable>(query_->tables, 1)->tableAlias);

  // The failed statement only logs at debug level and returns true. Tables already loaded into
  // query_ are kept, so the count stays 2.
  Fail("SELECT TABLE_ID FROM QueryvsTables WHERE QUERY_ID = 3");
  EXPECT_TRUE(LoadQueryTables(3, query_, query_->pool));
  EXPECT_TRUE(log_.Has("[DEBUG]", "\nNo Tables to be selected\n"));
  EXPECT_EQ(2, query_->tables.count);
  EXPECT_TRUE(ConnectionsGivenBack());
}

// Join 2 lacks a reference column and must be dropped. Join 3 has the unknown type name "OUTER",
// which is expected to load as an inner join.
TEST_F(StoredQueriesTest, JoinTypesByNameAndAJoinWithoutAColumnIsLeftOut) {
  Ids("SELECT JOIN_ID FROM QueryvsJoins WHERE QUERY_ID = %d", 4, {1, 2, 3});
  StoredJoin(1, "Devices", "d", "Sites", "s", "SITE_ID", "SITE_ID", "LEFT_JOIN");
  StoredJoin(2, "Devices", kNull, "Sites", kNull, "SITE_ID", kNull, "INNER_JOIN");
  StoredJoin(3, "Devices", kNull, "Packages", kNull, "DEVICE_ID", "PACKAGE_ID", "OUTER");
  ASSERT_TRUE(LoadQueryJoins(4, query_, query_->pool));
  ASSERT_EQ(2, query_->joins.count);
  const QueryJoin* left = Element<QueryJoin>(query_->joins, 0);
  EXPECT_EQ(QUERY_LEFT_JOIN, left->joinType);
  EXPECT_STREQ("d", left->baseTableAlias);
  EXPECT_STREQ("s", left->refTableAlias);
  // The join's single column pair becomes one base column and one reference column. Each carries
  // the table name and alias of its side.
  ASSERT_EQ(1, left->baseColumns->count);
  ASSERT_EQ(1, left->refColumns->count);
  EXPECT_STREQ("Devices", Element<QueryColumn>(*left->baseColumns, 0)->tableName);
  EXPECT_STREQ("d", Element<QueryColumn>(*left->baseColumns, 0)->tableAlias);
  EXPECT_STREQ("SITE_ID", Element<QueryColumn>(*left->baseColumns, 0)->columnName);
  EXPECT_STREQ("Sites", Element<QueryColumn>(*left->refColumns, 0)->tableName);
  // Join 3 sits at position 1 because join 2 was dropped.
  const QueryJoin* outer = Element<QueryJoin>(query_->joins, 1);
  EXPECT_EQ(QUERY_INNER_JOIN, outer->joinType);
  EXPECT_STREQ("Packages", outer->refTableName);
  EXPECT_TRUE(log_.Has("[ERROR]", "Join 2 of stored query 4 cannot be made; it is left out\n"));
}

// Group-by entry 9 has no TABLENAME script, so its column keeps a null table name. No having
// clause is produced from these rows.
TEST_F(StoredQueriesTest, GroupByListsItsColumnsInOrder) {
  Ids("SELECT GB_ID FROM QueryvsGB WHERE QUERY_ID = %d", 5, {8, 9});
  Attr("SELECT TABLENAME FROM GroupByDetails WHERE GB_ID = %d", 8, "Sites");
  Attr("SELECT COLUMNNAME FROM GroupByDetails WHERE GB_ID = %d", 8, "NAME");
  Attr("SELECT COLUMNNAME FROM GroupByDetails WHERE GB_ID = %d", 9, "COUNTRY");
  ASSERT_TRUE(LoadQueryGroupBy(5, query_, query_->pool));
  ASSERT_NE(nullptr, query_->groupBy);
  EXPECT_EQ(nullptr, query_->groupBy->having);
  ASSERT_EQ(2, query_->groupBy->columns->count);
  EXPECT_STREQ("Sites", Element<QueryColumn>(*query_->groupBy->columns, 0)->tableName);
  EXPECT_STREQ("NAME", Element<QueryColumn>(*query_->groupBy->columns, 0)->columnName);
  EXPECT_EQ(nullptr, Element<QueryColumn>(*query_->groupBy->columns, 1)->tableName);
  EXPECT_STREQ("COUNTRY", Element<QueryColumn>(*query_->groupBy->columns, 1)->columnName);

  // Query 6 has no scripted list, so no group-by is made and the call still succeeds. A separate
  // query keeps query_'s group-by untouched.
  SelectQuery* none = CreateSelectQuery();
  EXPECT_TRUE(LoadQueryGroupBy(6, none, none->pool));
  EXPECT_EQ(nullptr, none->groupBy);
  FreeSelectQuery(none);
}

// ---- Sort ----

struct SortCase {
  // The test name suffix, the type code SORTTYPE is delivered with, the stored text (or NULL), and
  // the ascending flag expected from it.
  const char* name;
  uint8_t type;
  Text value;
  uint8_t ascending;
};

class StoredSortTest : public StoredQueriesTest, public ::testing::WithParamInterface<SortCase> {};

// A single sort entry whose SORTTYPE value and type come from the case. The flag is read from it,
// and the column list still gets the column.
TEST_P(StoredSortTest, DirectionIsReadByTheTypeOfItsColumn) {
  Ids("SELECT SORT_ID FROM QueryvsSort WHERE QUERY_ID = %d", 1, {31});
  StoredSort(31, "Devices", "HOST_NAME", GetParam().value, GetParam().type);
  ASSERT_TRUE(LoadQuerySort(1, query_, query_->pool));
  ASSERT_NE(nullptr, query_->sort);
  EXPECT_EQ(GetParam().ascending, query_->sort->ascending);
  ASSERT_EQ(1, query_->sort->columns->count);
  EXPECT_STREQ("HOST_NAME", Element<QueryColumn>(*query_->sort->columns, 0)->columnName);
}

// Numeric zero of any width, and the text values "0" and "", give 0. Every other value gives 1,
// including "DESC" and NULL. IntOf256 shows that the whole value decides, not its low byte.
INSTANTIATE_TEST_SUITE_P(
    Cases, StoredSortTest,
    ::testing::Values(SortCase{"IntZero", VEL_SQL_INT, "0", 0},
                      SortCase{"IntOne", VEL_SQL_INT, "1", 1},
                      SortCase{"IntTwo", VEL_SQL_INT, "2", 1},
                      SortCase{"IntBelowZero", VEL_SQL_INT, "-1", 1},
                      SortCase{"IntOf256", VEL_SQL_INT, "256", 1},  // low byte 0
                      SortCase{"BigZero", VEL_SQL_BIGINT, "0", 0},
                      SortCase{"TinyZero", VEL_SQL_TINYINT, "0", 0},
                      SortCase{"DoubleZero", VEL_SQL_DOUBLE, "0", 0},
                      SortCase{"DoubleHalf", VEL_SQL_DOUBLE, "0.5", 1},
                      SortCase{"TextZero", VEL_SQL_VARCHAR, "0", 0},
                      SortCase{"TextEmpty", VEL_SQL_VARCHAR, "", 0},
                      SortCase{"TextOne", VEL_SQL_VARCHAR, "1", 1},
                      SortCase{"TextDesc", VEL_SQL_VARCHAR, "DESC", 1},
                      SortCase{"Null", VEL_SQL_INT, kNull, 1}),
    [](const ::testing::TestParamInfo<SortCase>& info) { return info.param.name; });

// The entries give 1, then 0, then NULL. The NULL entry leaves the 0 from entry 2 in place, while
// all three columns are still listed.
TEST_F(StoredQueriesTest, TheLastSortEntryWithADirectionDecides) {
  Ids("SELECT SORT_ID FROM QueryvsSort WHERE QUERY_ID = %d", 2, {1, 2, 3});
  StoredSort(1, "Devices", "A", "1", VEL_SQL_INT);
  StoredSort(2, "Devices", "B", "0", VEL_SQL_INT);
  StoredSort(3, "Devices", "C", kNull, VEL_SQL_INT);
  ASSERT_TRUE(LoadQuerySort(2, query_, query_->pool));
  EXPECT_EQ(0, query_->sort->ascending);
  EXPECT_EQ(3, query_->sort->columns->count);
}

// With no rows, no sort is made and no debug line is logged. A failed list statement gives the
// same null sort but logs that it has no details.
TEST_F(StoredQueriesTest, NoSortRowsGiveNoSortQuietlyAndAFailedStatementSaysSo) {
  EXPECT_TRUE(LoadQuerySort(1, query_, query_->pool));
  EXPECT_EQ(nullptr, query_->sort);
  EXPECT_FALSE(log_.Has("[DEBUG]", "\nNo Sort details\n"));
  Fail("SELECT SORT_ID FROM QueryvsSort WHERE QUERY_ID = 2");
  EXPECT_TRUE(LoadQuerySort(2, query_, query_->pool));
  EXPECT_EQ(nullptr, query_->sort);
  EXPECT_TRUE(log_.Has("[DEBUG]", "\nNo Sort details\n"));
}

// ---- Criteria ----

TEST_F(StoredQueriesTest, AndOfTwoLeaves) {
  // Root 1 is AND over leaf 2 (HOST_NAME = alpha) and leaf 3 (RAM_MB > 1024).
  CriteriaRoot(9, 1);
  StoredBoolean(1, 2, 3, "AND");
  StoredRelational(2, "HOST_NAME", "alpha", "=");
  StoredRelational(3, "RAM_MB", "1024", ">");
  ASSERT_TRUE(LoadQueryCriteria(9, query_, query_->pool)) << log_.Text();
  const QueryCriterion* root = query_->criteria;
  ASSERT_NE(nullptr, root);
  EXPECT_EQ(QUERY_OPERATOR_AND, root->operator_);
  ASSERT_NE(nullptr, root->left);
  ASSERT_NE(nullptr, root->right);
  EXPECT_EQ(QUERY_OPERATOR_EQUAL, root->left->operator_);
  EXPECT_EQ(QUERY_OPERATOR_GREATER, root->right->operator_);
  EXPECT_STREQ("HOST_NAME", root->left->column->columnName);
  // The type comes from the dictionary although the leaf's column carries no table name.
  EXPECT_EQ(VEL_SQL_VARCHAR, root->left->column->dataType);
  EXPECT_EQ(nullptr, root->left->column->tableName);
  EXPECT_EQ("alpha", ValueOf(root->left));
  EXPECT_EQ("1024", ValueOf(root->right));
  // Children point back to their parent node, so the tree can be walked upward.
  EXPECT_EQ(root, root->left->parent);
  EXPECT_TRUE(ConnectionsGivenBack());
}

// "and" in lower case does not match AND and becomes OR. Leaf operators must match exactly too:
// "between" is INVALID, while "LIKE" maps to LIKE.
TEST_F(StoredQueriesTest, OperatorsOtherThanAndJoinWithOrAndLeafOperatorsMatchExactly) {
  CriteriaRoot(9, 1);
  StoredBoolean(1, 2, 3, "and");
  StoredRelational(2, "RAM_MB", "1 and 9", "between");
  StoredRelational(3, "HOST_NAME", "a%", "LIKE");
  ASSERT_TRUE(LoadQueryCriteria(9, query_, query_->pool));
  EXPECT_EQ(QUERY_OPERATOR_OR, query_->criteria->operator_);
  EXPECT_EQ(QUERY_OPERATOR_INVALID, query_->criteria->left->operator_);
  EXPECT_EQ(QUERY_OPERATOR_LIKE, query_->criteria->right->operator_);
}

// No root is scripted, so the criteria stay null and loading succeeds.
TEST_F(StoredQueriesTest, NoCriteriaEntryGivesNoCriteria) {
  EXPECT_TRUE(LoadQueryCriteria(9, query_, query_->pool));
  EXPECT_EQ(nullptr, query_->criteria);
}

// Leaf 2 is reached from both sides of the OR. Being visited twice on separate branches must not
// count as a cycle.
TEST_F(StoredQueriesTest, AnIdentifierSharedByBothBranchesIsNoCycle) {
  StoredBoolean(1, 2, 2, "OR");
  StoredRelational(2, "HOST_NAME", "x", "=");
  QueryCriterion* tree = BuildBooleanExp(1, query_->pool, FirstHandle(0));
  ASSERT_NE(nullptr, tree);
  EXPECT_EQ(QUERY_OPERATOR_OR, tree->operator_);
}

// The stored definition the case scripts, and the debug line it must log, or nullptr when only
// [ERROR] lines are checked.
struct BrokenCriteria {
  const char* name;
  void (*store)(StoredQueriesTest* test);
  const char* debugLine;  // none: only [ERROR] lines
};

class BrokenCriteriaTest : public StoredQueriesTest,
                           public ::testing::WithParamInterface<BrokenCriteria> {};

// The whole query fails: it must never run without its filter.
TEST_P(BrokenCriteriaTest, FailsTheQuery) {
  // Query 9 exists and has a column and a table, so any failure comes from the criteria alone. The
  // whole-query build below shows the failure spreads to it.
  Values("SELECT QUERY_ID FROM QueryDetails WHERE QUERY_ID = 9", "QUERY_ID", VEL_SQL_INT, {"9"});
  Ids("SELECT COLUMN_ID FROM QueryvsColumns WHERE QUERY_ID = %d", 9, {4});
  StoredColumn(4, "HOST_NAME", kNull, "Devices", kNull, kNull);
  Ids("SELECT TABLE_ID FROM QueryvsTables WHERE QUERY_ID = %d", 9, {5});
  Attr("SELECT TABLENAME FROM TableDetails WHERE TABLE_ID = %d", 5, "Devices");
  CriteriaRoot(9, 1);
  GetParam().store(this);
  EXPECT_FALSE(LoadQueryCriteria(9, query_, query_->pool));
  EXPECT_EQ(nullptr, query_->criteria);
  if (GetParam().debugLine != nullptr) {
    EXPECT_TRUE(log_.Has("[DEBUG]", GetParam().debugLine)) << log_.Text();
  }
  EXPECT_TRUE(log_.Has("[ERROR]", "Criteria 1 of stored query 9 cannot be built\n"))
      << log_.Text();
  // A criteria failure makes the whole-query builder return null rather than a query with no
  // filter.
  EXPECT_EQ(nullptr, BuildStoredSelectQuery(9));
  EXPECT_TRUE(log_.Has("[ERROR]", "Stored query 9 cannot be built\n"));
  EXPECT_TRUE(ConnectionsGivenBack());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BrokenCriteriaTest,
    ::testing::Values(
        BrokenCriteria{"SelfReference",
                       [](StoredQueriesTest* t) {
                         // The right side of root 1 is root 1 itself.
                         t->StoredBoolean(1, 2, 1, "AND");
                         t->StoredRelational(2, "A", "1", "=");
                       },
                       "\nInvalid ID\n"},
        BrokenCriteria{"Cycle",
                       [](StoredQueriesTest* t) {
                         // 1 leads to 3, and 3 leads back to 1 through its right side.
                         t->StoredBoolean(1, 2, 3, "AND");
                         t->StoredRelational(2, "A", "1", "=");
                         t->StoredBoolean(3, 4, 1, "OR");
                         t->StoredRelational(4, "B", "2", "=");
                       },
                       "\nInvalid ID\n"},
        BrokenCriteria{"MissingLeaf",
                       [](StoredQueriesTest* t) {
                         // Leaf 3 is never scripted, so its lookup finds no row.
                         t->StoredBoolean(1, 2, 3, "AND");
                         t->StoredRelational(2, "A", "1", "=");
                       },
                       "\nInvalid ID\n"},
        BrokenCriteria{"FailedBooleanStatement",
                       [](StoredQueriesTest* t) {
                         // The root's whole-row statement fails, so the build stops before reading
                         // any child.
                         t->Fail(
                             "SELECT * FROM BooleanExp WHERE B_ID = 1");
                       },
                       nullptr},
        BrokenCriteria{"LeafWithoutColumn",
                       [](StoredQueriesTest* t) {
                         // Leaf 3's row has a NULL LIDENTIFIER, so the leaf has no column to
                         // compare.
                         t->StoredBoolean(1, 2, 3, "AND");
                         t->StoredRelational(2, "A", "1", "=");
                         dotest::ResultBuilder row;
                         row.Col("R_ID", VEL_SQL_INT).Col("LIDENTIFIER", VEL_SQL_VARCHAR);
                         row.Col("RIDENTIFIER", VEL_SQL_VARCHAR).Col("OPERATOR", VEL_SQL_VARCHAR);
                         row.Row({"3", kNull, "1", "="});
                         t->Answer(
                             "SELECT * FROM RelationalExp WHERE R_ID = 3", row);
                       },
                       nullptr}),
    [](const ::testing::TestParamInfo<BrokenCriteria>& info) { return info.param.name; });

TEST_F(StoredQueriesTest, AFailedCriteriaEntryStatementFailsRatherThanDropTheFilter) {
  // A failed root lookup must return false, unlike the other lists, where a failed statement is
  // only logged.
  Fail("SELECT B_ID FROM QueryvsCriteria WHERE QUERY_ID = 9");
  EXPECT_FALSE(LoadQueryCriteria(9, query_, query_->pool));
  EXPECT_TRUE(log_.Has("[ERROR]", "Criteria of stored query 9 cannot be read\n"));
}

TEST_F(StoredQueriesTest, ADeepChainIsRefusedBeforeItCanExhaustTheStack) {
  // 1 = (2 OR leaf), 2 = (3 OR leaf), ...: one level per BooleanExp row.
  constexpr int kLevels = 300;
  // Every level's right side is the shared leaf 100000. Level n's left side is level n+1, and the
  // chain ends at leaf 301.
  StoredRelational(100000, "A", "1", "=");
  for (int id = 1; id <= kLevels; ++id) StoredBoolean(id, id + 1, 100000, "OR");
  StoredRelational(kLevels + 1, "A", "2", "=");
  EXPECT_EQ(nullptr, BuildBooleanExp(1, query_->pool, FirstHandle(0)));
  EXPECT_TRUE(log_.Text().find("Stored criteria nests deeper than 256 expressions") !=
              std::string::npos);
  // Each level costs at least one statement, so fewer than 300 shows the build stopped at the
  // depth limit and did not read the whole chain.
  EXPECT_LT(fake_.statements.size(), 300u);  // stops at the limit, not at the end
  EXPECT_TRUE(ConnectionsGivenBack());

  // A chain within the limit is built whole.
  fake_.results.clear();
  StoredRelational(100000, "A", "1", "=");
  for (int id = 1; id <= 200; ++id) StoredBoolean(id, id + 1, 100000, "OR");
  StoredRelational(201, "A", "2", "=");
  EXPECT_NE(nullptr, BuildBooleanExp(1, query_->pool, FirstHandle(0))) << log_.Text();
}

TEST_F(StoredQueriesTest, BuildRelationalExpOfAMissingRow) {
  // Row 42 is not scripted, so the leaf build returns null and logs an invalid id.
  EXPECT_EQ(nullptr, BuildRelationalExp(42, query_->pool));
  EXPECT_TRUE(log_.Has("[DEBUG]", "\nInvalid ID\n"));
  StoredRelational(43, "OS_FAMILY", "Linux", "!=");
  QueryCriterion* leaf = BuildRelationalExp(43, query_->pool);
  ASSERT_NE(nullptr, leaf);
  EXPECT_EQ(QUERY_OPERATOR_NOT_EQUAL, leaf->operator_);
  EXPECT_EQ("Linux", ValueOf(leaf));
}

// ---- Printing ----

TEST_F(StoredQueriesTest, PrintedCriteriaJoinTheStoredTextsWithoutSpaces) {
  // The printer joins column, operator, value and boolean operator with no separators, giving
  // "a=1ANDb=2".
  CriteriaRoot(9, 1);
  StoredBoolean(1, 2, 3, "AND");
  StoredRelational(2, "a", "1", "=");
  StoredRelational(3, "b", "2", "=");
  EXPECT_TRUE(PrintQueryCriteria(9, query_->pool));
  EXPECT_TRUE(log_.Has("[DEBUG]", "\na=1ANDb=2\n")) << log_.Text();
  EXPECT_TRUE(ConnectionsGivenBack());
}

TEST_F(StoredQueriesTest, PrintingEndsOnACycleAndPrintsNothingWithoutCriteria) {
  CriteriaRoot(9, 1);
  // Root 1 refers to itself. Printing logs an invalid id, prints none of the partial expression,
  // and still returns true.
  StoredBoolean(1, 2, 1, "AND");
  StoredRelational(2, "a", "1", "=");
  EXPECT_TRUE(PrintQueryCriteria(9, query_->pool));
  EXPECT_TRUE(log_.Has("[DEBUG]", "\nInvalid ID\n"));
  EXPECT_FALSE(log_.Has("[DEBUG]", "\na=1AND"));
  EXPECT_TRUE(ConnectionsGivenBack());

  // Query 8 has no root, so printing issues only the root lookup, which is one more statement.
  const size_t before = fake_.statements.size();
  EXPECT_TRUE(PrintQueryCriteria(8, query_->pool));
  EXPECT_EQ(before + 1, fake_.statements.size());
}

// ---- The whole query ----

TEST_F(StoredQueriesTest, UnknownQueryGivesNone) {
  // Only the existence check is sent; no list of an unknown query is read.
  EXPECT_EQ(nullptr, BuildStoredSelectQuery(77));
  EXPECT_TRUE(log_.Has("[ERROR]", "Stored query 77 is not in QueryDetails\n"));
  EXPECT_EQ((std::vector<std::string>{"SELECT QUERY_ID FROM QueryDetails WHERE QUERY_ID = 77"}),
            fake_.statements);
}

TEST_F(StoredQueriesTest, AStoredQueryIsBuiltByTheSixBuildersInOrder) {
  // Every part of query 5 is scripted except its tables, which come into the query only through
  // the join.
  Values("SELECT QUERY_ID FROM QueryDetails WHERE QUERY_ID = 5", "QUERY_ID", VEL_SQL_INT, {"5"});
  Ids("SELECT COLUMN_ID FROM QueryvsColumns WHERE QUERY_ID = %d", 5, {1, 2});
  StoredColumn(1, "NAME", "site", "Sites", "s", kNull);
  StoredColumn(2, "DEVICE_ID", "devices", "Devices", "d", "COUNT");
  Ids("SELECT JOIN_ID FROM QueryvsJoins WHERE QUERY_ID = %d", 5, {1});
  StoredJoin(1, "Devices", "d", "Sites", "s", "SITE_ID", "SITE_ID", "INNER_JOIN");
  Ids("SELECT GB_ID FROM QueryvsGB WHERE QUERY_ID = %d", 5, {1});
  Attr("SELECT TABLENAME FROM GroupByDetails WHERE GB_ID = %d", 1, "s");
  Attr("SELECT COLUMNNAME FROM GroupByDetails WHERE GB_ID = %d", 1, "NAME");
  Ids("SELECT SORT_ID FROM QueryvsSort WHERE QUERY_ID = %d", 5, {1});
  StoredSort(1, "s", "NAME", "0", VEL_SQL_INT);
  CriteriaRoot(5, 1);
  StoredBoolean(1, 2, 3, "AND");
  StoredRelational(2, "RAM_MB", "1024", ">=");
  StoredRelational(3, "OS_FAMILY", "Linux", "=");

  SelectQuery* query = BuildStoredSelectQuery(5);
  ASSERT_NE(nullptr, query) << log_.Text();
  EXPECT_EQ(2, query->columns.count);
  EXPECT_EQ(1, query->joins.count);
  // No QueryvsTables rows are scripted, so the table list stays empty. The FROM clause is built
  // from the join instead.
  EXPECT_EQ(0, query->tables.count);
  EXPECT_NE(nullptr, query->groupBy);
  // A SORTTYPE of "0" gives 0, which is written as "desc" in the generated text.
  EXPECT_EQ(0, query->sort->ascending);
  EXPECT_EQ(QUERY_OPERATOR_AND, query->criteria->operator_);
  std::vector<std::string> lists;
  // Keeps only the list statements, whose WHERE names QUERY_ID. This lets their order be checked
  // among the many detail statements.
  for (const std::string& statement : fake_.statements) {
    if (statement.find("WHERE QUERY_ID") != std::string::npos) lists.push_back(statement);
  }
  EXPECT_EQ((std::vector<std::string>{
                "SELECT QUERY_ID FROM QueryDetails WHERE QUERY_ID = 5",
                "SELECT COLUMN_ID FROM QueryvsColumns WHERE QUERY_ID = 5",
                "SELECT TABLE_ID FROM QueryvsTables WHERE QUERY_ID = 5",
                "SELECT JOIN_ID FROM QueryvsJoins WHERE QUERY_ID = 5",
                "SELECT GB_ID FROM QueryvsGB WHERE QUERY_ID = 5",
                "SELECT SORT_ID FROM QueryvsSort WHERE QUERY_ID = 5",
                "SELECT B_ID FROM QueryvsCriteria WHERE QUERY_ID = 5"}),
            lists);
  // The generated text is allocated by GenerateSelectQuery and freed with free. A copy is kept for
  // the comparison.
  char* sql = GenerateSelectQuery(query);
  ASSERT_NE(nullptr, sql) << log_.Text();
  const std::string text = sql;
  free(sql);
  // The spacing is part of the expected text. Criteria values are quoted as text, and the group-by
  // and order-by use the stored table name "s" as a prefix.
  EXPECT_EQ("select s.NAME as site , COUNT(d.DEVICE_ID) \n"
            "from  Devices as d  inner join  Sites as s  on d.SITE_ID = s.SITE_ID "
            "where RAM_MB >=  '1024'  AND OS_FAMILY =  'Linux' group by s.NAME\n"
            "order by s.NAME  desc ",
            text);
  FreeSelectQuery(query);
  EXPECT_TRUE(ConnectionsGivenBack());
  EXPECT_FALSE(log_.HasErrors()) << log_.Text();
}

// ---- Small builders ----

TEST_F(StoredQueriesTest, MakeColumnVectorCopiesTheNamesInOrder) {
  // The names are copied into the pool, so the stored pointers differ from the inputs. A null name
  // or a null pool gives no vector.
  const char* names[] = {"A", "B"};
  Vector* vector = MakeColumnVector(query_->pool, 2, names);
  ASSERT_NE(nullptr, vector);
  ASSERT_EQ(2, vector->count);
  EXPECT_STREQ("A", static_cast<char*>(vector->first->element));
  EXPECT_NE(names[0], static_cast<char*>(vector->first->element));
  EXPECT_STREQ("B", static_cast<char*>(vector->last->element));
  EXPECT_TRUE(log_.Has("[TRACE]", "@@ Inside MakeColumnVector @@\n"));
  const char* withNull[] = {"A", nullptr};
  EXPECT_EQ(nullptr, MakeColumnVector(query_->pool, 2, withNull));
  EXPECT_EQ(nullptr, MakeColumnVector(nullptr, 2, names));
}

TEST_F(StoredQueriesTest, MakeColumnVectorForJoinMakesColumnsOfTheTable) {
  // Each name becomes a column of the given table. Its type comes from the dictionary (INT for
  // DEVICE_ID of Devices), with no alias and no function.
  const char* names[] = {"SITE_ID", "DEVICE_ID"};
  Vector* list = MakeColumnVectorForJoin(query_->pool, "Devices", 2, names);
  ASSERT_NE(nullptr, list);
  ASSERT_EQ(2, list->count);
  const QueryColumn* second = Element<QueryColumn>(*list, 1);
  EXPECT_STREQ("Devices", second->tableName);
  EXPECT_STREQ("DEVICE_ID", second->columnName);
  EXPECT_EQ(nullptr, second->tableAlias);
  EXPECT_EQ(VEL_SQL_INT, second->dataType);
  EXPECT_EQ(QUERY_FUNCTION_NONE, second->columnFunction);
  EXPECT_TRUE(log_.Has("[TRACE]", "@@ Inside MakeColumnVectorForJoin @@\n"));
  // A null name among the inputs fails the whole vector and logs an error.
  const char* withNull[] = {"SITE_ID", nullptr};
  EXPECT_EQ(nullptr, MakeColumnVectorForJoin(query_->pool, "Devices", 2, withNull));
  EXPECT_TRUE(log_.Has("[ERROR]", "\nColumn Name is NULL\n"));
}

TEST_F(StoredQueriesTest, JoinsAndColumnsAddedByTheSmallBuildersAreWritten) {
  const char* on[] = {"SITE_ID"};
  // The second call gives only a function, which is accepted. The next two give only a table, or a
  // column name X with type code 22, and both are refused.
  ASSERT_TRUE(AddColumnToSelectQuery(query_, "Devices", "d", "HOST_NAME", "host", 0,
                                     VEL_SQL_VARCHAR, QUERY_FUNCTION_NONE));
  ASSERT_TRUE(AddColumnToSelectQuery(query_, nullptr, nullptr, nullptr, "n", 0, 0,
                                     QUERY_FUNCTION_COUNT));
  EXPECT_FALSE(AddColumnToSelectQuery(query_, "Devices", nullptr, nullptr, nullptr, 0, 0, 0));
  EXPECT_FALSE(AddColumnToSelectQuery(query_, "Devices", nullptr, "X", nullptr, 0, 22, 0));
  // A single name list serves both sides. The base and reference columns end up as the same
  // vector, as the check below shows.
  ASSERT_TRUE(AddJoinOnColumns(query_, "Devices", "d", "Sites", "s", QUERY_LEFT_JOIN, 1, on));
  EXPECT_EQ(2, query_->columns.count);
  ASSERT_EQ(1, query_->joins.count);
  const QueryJoin* join = Element<QueryJoin>(query_->joins, 0);
  EXPECT_EQ(join->baseColumns, join->refColumns);
  char* sql = GenerateSelectQuery(query_);
  ASSERT_NE(nullptr, sql) << log_.Text();
  const std::string text = sql;
  free(sql);
  EXPECT_NE(std::string::npos, text.find("d.SITE_ID = s.SITE_ID")) << text;
  EXPECT_NE(std::string::npos, text.find("left join")) << text;

  // Separate vectors for each side are kept by pointer in the new join. A null query, or a null
  // column name in AddJoinOnColumns, adds no join.
  Vector* base = MakeColumnVectorForJoin(query_->pool, "Devices", 1, on);
  Vector* ref = MakeColumnVectorForJoin(query_->pool, "Sites", 1, on);
  EXPECT_TRUE(AddJoinToSelectQuery(query_, "Devices", nullptr, "Sites", nullptr,
                                   QUERY_INNER_JOIN, base, ref));
  EXPECT_EQ(2, query_->joins.count);
  EXPECT_EQ(base, Element<QueryJoin>(query_->joins, 1)->baseColumns);
  EXPECT_FALSE(AddJoinToSelectQuery(nullptr, "Devices", nullptr, "Sites", nullptr, 0, base, ref));
  const char* none[] = {nullptr};
  EXPECT_FALSE(AddJoinOnColumns(query_, "Devices", "d", "Sites", "s", 0, 1, none));
  EXPECT_EQ(2, query_->joins.count);
}

}  // namespace
