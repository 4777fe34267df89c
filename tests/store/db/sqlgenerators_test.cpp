// The SQL texts of the four dialects: SELECT with every clause, UPDATE, INSERT, DELETE and
// CREATE TABLE, through the generator tables, including the statements they must refuse.
#include "store/db/sqlgenerators.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "common/mempool.h"
#include "store/db/sqltestsupport.h"
#include "store/dictionary/dictionarymodel.h"
#include "store/storetestsupport.h"
#include "store/values/datetimevalues.h"
#include "store/values/typecodes.h"

namespace {

using sqltest::Column;
using sqltest::DefineTable;
using sqltest::Row;
using sqltest::Taken;

// The order Firebird, SQLite, MySQL, PostgreSQL is relied on elsewhere: the tests index this array
// by 0 to 3 in step with the columns of their kExpected tables, and index 2 is taken to be MySQL,
// the only dialect that ends CREATE TABLE with the InnoDB engine clause.
const SQLGenerator* const kDialects[] = {&gv_firebirdGenerator, &gv_sqliteGenerator,
                                         &gv_mysqlGenerator, &gv_pgsqlGenerator};

// Each test gets a fresh memory pool, an empty select query and no table definitions, so tests can
// reuse table names such as NoKey or Keyed without clashing.
class SqlGeneratorsTest : public ::testing::Test {
 protected:
  // The pool is brought up first, because the query is created afterwards and pool_ is read from
  // it. Every helper below allocates columns, lists and criteria from that same pool.
  void SetUp() override {
    ASSERT_EQ(1, InitializeMemPool());
    query_ = CreateSelectQuery();
    ASSERT_NE(nullptr, query_);
    pool_ = query_->pool;
  }
  // Teardown runs in the reverse order of SetUp. The query and the table definitions are freed
  // while the pool is still up, and the pool is shut down last.
  void TearDown() override {
    FreeSelectQuery(query_);
    FreeAllTableDefns();
    DeInitializeMemPool();
  }

  // Creates a column and appends it to the select list. EXPECT is used rather than ASSERT because
  // ASSERT cannot return from a function that returns a value, so a failure is recorded and the
  // test goes on. With function 0 the column is written plainly, as in "a.ID";
  // QUERY_FUNCTION_COUNT with no table or name gives "COUNT(*)".
  QueryColumn* SelectColumn(const char* table, const char* alias, const char* name,
                            const char* columnAlias = nullptr, uint8_t type = VEL_SQL_INT,
                            uint8_t function = 0) {
    QueryColumn* column =
        CreateQueryColumn(table, alias, name, columnAlias, 0, type, function, pool_);
    EXPECT_NE(nullptr, column);
    EXPECT_TRUE(AddSelectColumn(query_, column));
    return column;
  }
  // The alias may be null. SQLite then writes "from T" and qualifies criteria columns by the table
  // name, for example "T.A".
  void Table(const char* name, const char* alias) {
    ASSERT_TRUE(AddQueryTable(query_, CreateQueryTable(name, alias, pool_)));
  }
  // The columns keep the order they are passed in, and the generated text keeps it too. For
  // example, the group-by list below comes out as "d.SITE_ID,Devices.OS_FAMILY".
  Vector* List(std::vector<QueryColumn*> columns) {
    Vector* list = CreateColumnList(pool_);
    for (QueryColumn* column : columns) EXPECT_TRUE(AddColumnToList(pool_, column, list));
    return list;
  }
  // Builds a column that is not put in the select list. It is used for criteria, sort, group-by
  // and join keys.
  QueryColumn* ListColumn(const char* table, const char* alias, const char* name,
                          uint8_t type = VEL_SQL_INT, uint8_t function = 0) {
    return CreateListColumn(table, alias, name, nullptr, 0, type, function, pool_);
  }
  // The value is passed by address together with sizeof its own type, so the template argument
  // sets the byte width. int32_t{5} passes 4 bytes and uint8_t{1} passes 1 byte, which is why
  // callers spell the integer type out.
  template <typename T>
  QueryCriterion* Leaf(QueryColumn* column, T value, uint8_t op = QUERY_OPERATOR_EQUAL) {
    return CreateQueryCriterion(column, &value, sizeof(value), op, pool_);
  }
  // Passes the text's length without a terminator, so the criterion value is bounded by size. The
  // same route carries plain text, LIKE patterns and BETWEEN values such as "1 and 5".
  QueryCriterion* TextLeaf(QueryColumn* column, const std::string& value, uint8_t op) {
    return CreateQueryCriterion(column, value.data(), static_cast<uint32_t>(value.size()), op,
                                pool_);
  }
  // The SQLite text of the query, the dialect used wherever the dialects agree.
  std::string Sqlite() { return Taken(gv_sqliteGenerator.generateSelect(query_)); }

  // The query of the worked example: ID and NAME (alias N) of T1 as a, a.ID = 5, ascending by
  // a.NAME, limit 10, offset 20.
  void BuildWorkedExample() {
    SelectColumn("T1", "a", "ID");
    SelectColumn("T1", "a", "NAME", "N", VEL_SQL_VARCHAR);
    Table("T1", "a");
    // The criterion uses its own list column rather than the select column. Its int32 value 5 is
    // written unquoted as "a.ID =  5".
    SetQueryCriteria(query_, Leaf(ListColumn("T1", "a", "ID"), int32_t{5}));
    // The sort flag 1 is what produces "asc" after "a.NAME" in every dialect.
    SetQuerySort(query_, CreateQuerySort(List({ListColumn("T1", "a", "NAME")}), 1, pool_));
    // With limit 10 and offset 20, SQLite and PostgreSQL write "limit 10 offset 20", MySQL writes
    // "limit 20 , 10" with the offset first, and Firebird writes "first 10 skip 20" right after
    // "select".
    query_->limit = 10;
    query_->offset = 20;
  }

  // Holds the log lines produced during the test, so tests can check [ERROR] and [TRACE] lines by
  // prefix and exact text, or count them.
  storetest::CapturedLog log_;
  SelectQuery* query_ = nullptr;
  MemPool* pool_ = nullptr;
};

TEST_F(SqlGeneratorsTest, WorkedExamplesInEveryDialect) {
  // Table T has ID as its primary key. The row statements therefore put ID=7 in their WHERE clause
  // and set only NAME.
  ASSERT_TRUE(DefineTable("T", {{"ID", VEL_SQL_INT}, {"NAME", VEL_SQL_VARCHAR, 40}}, {"ID"}));
  // In the CREATE texts, ID gets NOT NULL as the key. The trailing 1 on ID adds UNIQUE in SQLite,
  // MySQL and PostgreSQL but not in Firebird. The default "TRUE" becomes 1 in three dialects and
  // 't' in PostgreSQL. The default of NAME keeps its quotes.
  ASSERT_TRUE(DefineTable("Flags",
                          {{"ID", VEL_SQL_INT, 0, nullptr, 0, 1},
                           {"NAME", VEL_SQL_VARCHAR, 40, "x"},
                           {"ACTIVE", VEL_SQL_BOOLEAN, 0, "TRUE"},
                           {"RATIO", VEL_SQL_DOUBLE}},
                          {"ID"}));
  // Column 0 holds a 4-byte integer and is written unquoted. Column 1 is VARCHAR text and is
  // quoted, which gives "values(7,'abc')".
  Row row(2);
  row.Number(0, int32_t{7}).Text(1, "abc", VEL_SQL_VARCHAR);
  BuildWorkedExample();

  // Tags each expected text with the generator call that produces it, so a single table can cover
  // all five statement kinds.
  enum Statement { kSelect, kUpdate, kInsert, kDelete, kCreate };
  struct Case {
    const SQLGenerator* dialect;
    Statement statement;
    const char* expected;
  } cases[] = {
      {&gv_sqliteGenerator, kSelect,
       "select a.ID,a.NAME as N  \nfrom T1 as a \nwhere  a.ID =  5 order by a.NAME  asc limit 10 "
       "offset 20"},
      {&gv_pgsqlGenerator, kSelect,
       "select a.ID,a.NAME as N  \nfrom T1 as a \nwhere  a.ID =  5 order by a.NAME  asc limit 10 "
       "offset 20"},
      {&gv_mysqlGenerator, kSelect,
       "select a.ID,a.NAME as N  \nfrom T1 as a \nwhere  a.ID =  5 order by a.NAME  asc limit 20 "
       ", 10"},
      {&gv_firebirdGenerator, kSelect,
       "select first 10 skip 20 a.ID,a.NAME as N  \nfrom T1 a \nwhere  a.ID =  5 order by "
       "a.NAME  asc "},
      // One quoting rule by column type: the MYSQL key is no longer quoted as a text.
      {&gv_firebirdGenerator, kUpdate, "update T set NAME='abc' where ID=7"},
      {&gv_sqliteGenerator, kUpdate, "update T set NAME='abc' where ID=7"},
      {&gv_mysqlGenerator, kUpdate, "update T set NAME='abc' where ID=7"},
      {&gv_pgsqlGenerator, kUpdate, "update T set NAME='abc' where ID=7"},
      {&gv_firebirdGenerator, kInsert, "insert into  T values(7,'abc');"},
      {&gv_sqliteGenerator, kInsert, "insert into  T values(7,'abc');"},
      {&gv_mysqlGenerator, kInsert, "insert into  T values(7,'abc')"},
      {&gv_pgsqlGenerator, kInsert, "insert into  T values(7,'abc');"},
      {&gv_firebirdGenerator, kDelete, "delete from T  where ID=7"},
      {&gv_sqliteGenerator, kDelete, "delete from T  where ID=7"},
      {&gv_mysqlGenerator, kDelete, "delete from T  where ID=7"},
      {&gv_pgsqlGenerator, kDelete, "delete from T  where ID=7"},
      {&gv_firebirdGenerator, kCreate,
       "CREATE TABLE Flags(\n\tID int   NOT NULL,\n\tNAME varchar(40) DEFAULT 'x',\n"
       "\tACTIVE SMALLINT DEFAULT 1 ,\n\tRATIO double precision  ,\n\tPRIMARY KEY(ID)\n);\n\n"},
      {&gv_sqliteGenerator, kCreate,
       "CREATE TABLE Flags(\n\tID int   NOT NULL UNIQUE,\n\tNAME varchar(40) DEFAULT 'x',\n"
       "\tACTIVE boolean DEFAULT 1 ,\n\tRATIO double  ,\n\tPRIMARY KEY(ID)\n);\n\n"},
      {&gv_mysqlGenerator, kCreate,
       "CREATE TABLE Flags(\n\tID int   NOT NULL UNIQUE,\n\tNAME varchar(40) DEFAULT 'x',\n"
       "\tACTIVE tinyint DEFAULT 1 ,\n\tRATIO double  ,\n\tPRIMARY KEY(ID)\n) ENGINE = "
       "InnoDB;\n\n"},
      {&gv_pgsqlGenerator, kCreate,
       "CREATE TABLE Flags(\n\tID int   NOT NULL UNIQUE,\n\tNAME varchar(41) DEFAULT 'x',\n"
       "\tACTIVE boolean DEFAULT 't' ,\n\tRATIO double precision  ,\n\tPRIMARY KEY(ID)\n);\n\n"},
  };
  for (const Case& c : cases) {
    std::string text;
    switch (c.statement) {
      case kSelect: text = Taken(c.dialect->generateSelect(query_)); break;
      case kUpdate: text = Taken(c.dialect->generateUpdate("T", row.get())); break;
      case kInsert: text = Taken(c.dialect->generateInsert("T", row.get())); break;
      case kDelete: text = Taken(c.dialect->generateDelete("T", row.get())); break;
      case kCreate: text = Taken(c.dialect->generateCreate("Flags")); break;
    }
    // On failure the message shows the dialect name and the statement's enum number, for example 2
    // for kInsert.
    EXPECT_EQ(c.expected, text) << c.dialect->name << " statement " << c.statement;
  }
  EXPECT_FALSE(log_.HasErrors());
  // These traces show that the MySQL DELETE path and the Firebird SELECT path actually ran. The
  // texts are matched exactly as logged, spelling included.
  EXPECT_TRUE(log_.Has("[TRACE]", "@@@ Inside MysqlGenDelteQuery @@@\n"));
  EXPECT_TRUE(log_.Has("[TRACE]", "@@@ Inside FirebirdGenSelectQuery @@@\n"));
}

// Makes one column for every type code and compares each dialect's full CREATE TABLE text. A
// change to any dialect's type mapping shows up here.
TEST_F(SqlGeneratorsTest, EveryTypeCodeHasAColumnTypeInEveryDialect) {
  std::vector<Column> columns;
  // The range is inclusive of VEL_SQL_LAST_TYPE. Every column is sized 20 except VARCHAR, which
  // gets 0 so that the default length is used: varchar(255), or varchar(256) in PostgreSQL, which
  // always writes one more than the given size.
  for (uint8_t code = 0; code <= VEL_SQL_LAST_TYPE; ++code) {
    columns.push_back({"C" + std::to_string(code), code, code == VEL_SQL_VARCHAR ? 0 : 20});
  }
  // No key is given, so no PRIMARY KEY line is written. The last column line is then followed by
  // an empty line before the closing parenthesis.
  ASSERT_TRUE(DefineTable("AllTypes", columns));
  // Per type code: FIREBIRD, SQLITE, MYSQL, PGSQL.
  const char* const kExpected[][4] = {
      {"\tC0 blob", "\tC0 blob", "\tC0 blob", "\tC0 bytea"},
      {"\tC1 int  ", "\tC1 int  ", "\tC1 int  ", "\tC1 int  "},
      {"\tC2 int  ", "\tC2 int  ", "\tC2 int  ", "\tC2 int  "},
      {"\tC3 int  ", "\tC3 int  ", "\tC3 int  ", "\tC3 int  "},
      {"\tC4 int  ", "\tC4 int  ", "\tC4 int  ", "\tC4 int  "},
      {"\tC5 int  ", "\tC5 int  ", "\tC5 int  ", "\tC5 int  "},
      {"\tC6 bigint  ", "\tC6 bigint  ", "\tC6 bigint  ", "\tC6 bigint  "},
      {"\tC7 bigint  ", "\tC7 bigint  ", "\tC7 bigint  ", "\tC7 bigint  "},
      {"\tC8 bigint  ", "\tC8 bigint  ", "\tC8 bigint unsigned  ", "\tC8 numeric(20)  "},
      {"\tC9 double precision  ", "\tC9 real  ", "\tC9 double  ", "\tC9 real  "},
      {"\tC10 double precision  ", "\tC10 double  ", "\tC10 double  ",
       "\tC10 double precision  "},
      {"\tC11 double precision  ", "\tC11 real  ", "\tC11 double  ",
       "\tC11 real  "},
      {"\tC12 numeric(18,4)  ", "\tC12 numeric(18,4)  ", "\tC12 numeric(18,4)  ",
       "\tC12 numeric(18,4)  "},
      {"\tC13 numeric(18,4)  ", "\tC13 numeric(18,4)  ", "\tC13 numeric(18,4)  ",
       "\tC13 numeric(18,4)  "},
      {"\tC14 varchar(20)  ", "\tC14 varchar(20)  ", "\tC14 varchar(20)  ",
       "\tC14 varchar(21)  "},
      // No size given: a default length, never varchar(0).
      {"\tC15 varchar(255)  ", "\tC15 varchar(255)  ", "\tC15 varchar(255)  ",
       "\tC15 varchar(256)  "},
      {"\tC16 date", "\tC16 varchar(30)", "\tC16 date", "\tC16 date"},
      {"\tC17 time", "\tC17 varchar(30)", "\tC17 time", "\tC17 time"},
      {"\tC18 timestamp", "\tC18 varchar(30)", "\tC18 datetime", "\tC18 timestamp"},
      {"\tC19 SMALLINT   ", "\tC19 boolean   ", "\tC19 tinyint   ", "\tC19 boolean   "},
      {"\tC20 blob", "\tC20 blob", "\tC20 blob  ", "\tC20 bytea"},
      {"\tC21 blob sub_type text", "\tC21 text", "\tC21 blob  ", "\tC21 text"},
      {"\tC22 blob sub_type text ", "\tC22 text ", "\tC22 text ", "\tC22 text "},
  };
  // The expected text is rebuilt per dialect from its column of kExpected. kExpected has one row
  // for each code from 0 to 22, so any new type code needs a new row here.
  for (int dialect = 0; dialect < 4; ++dialect) {
    const std::string text = Taken(kDialects[dialect]->generateCreate("AllTypes"));
    std::string expected = "CREATE TABLE AllTypes(\n";
    for (uint8_t code = 0; code <= VEL_SQL_LAST_TYPE; ++code) {
      expected += kExpected[code][dialect];
      // Every column line but the last ends with a comma. The last one ends with a bare newline,
      // and the closing text adds another newline, which gives the blank line.
      expected += code < VEL_SQL_LAST_TYPE ? ",\n" : "\n";
    }
    // Index 2 is MySQL in kDialects, and only MySQL appends " ENGINE = InnoDB".
    expected += dialect == 2 ? "\n) ENGINE = InnoDB;\n\n" : "\n);\n\n";
    EXPECT_EQ(expected, text) << kDialects[dialect]->name;
  }
}

TEST_F(SqlGeneratorsTest, DefaultsAreLiteralsOfTheColumnType) {
  // Defaults are given as text and written as literals of the column's type: a quote in a varchar
  // default is doubled, integer defaults are written bare, and the boolean "false" becomes 'f' in
  // PostgreSQL.
  ASSERT_TRUE(DefineTable("D", {{"N", VEL_SQL_VARCHAR, 10, "it's"},
                                {"B", VEL_SQL_BIGINT, 0, "-9223372036854775808"},
                                {"U", VEL_SQL_UNSIGNED_LONG_INT, 0, "18446744073709551615"},
                                {"F", VEL_SQL_BOOLEAN, 0, "false"}}));
  // Worked example: the size 10 of N becomes varchar(11) in PostgreSQL, "it's" becomes 'it''s',
  // and the two large integers are written digit for digit.
  EXPECT_EQ("CREATE TABLE D(\n\tN varchar(11) DEFAULT 'it''s',\n"
            "\tB bigint DEFAULT -9223372036854775808,\n"
            "\tU numeric(20) DEFAULT 18446744073709551615,\n\tF boolean DEFAULT 'f' \n\n);\n\n",
            Taken(gv_pgsqlGenerator.generateCreate("D")));
  // Firebird has no column type for the whole unsigned range: the table is refused, not cut.
  EXPECT_EQ("<none>", Taken(gv_firebirdGenerator.generateCreate("D")));
  // The error comes from the Firebird refusal just above.
  EXPECT_TRUE(log_.HasErrors());
}

TEST_F(SqlGeneratorsTest, ForeignKeysAreGroupedByReferenceTable) {
  // Each foreign key is given as {column, referenced column, referenced table}. The expected texts
  // show that Parent and parent share one FOREIGN KEY, which takes the first spelling. C's
  // reference to Parent's Y gets its own line, because Y is already in the first group, and the
  // reference to Other gets a third line.
  ASSERT_TRUE(DefineTable("Child", {{"A", VEL_SQL_INT}, {"B", VEL_SQL_INT}, {"C", VEL_SQL_INT}},
                          {"A"},
                          {{"A", "X", "Parent"},
                           {"B", "Y", "parent"},
                           {"C", "Y", "Parent"},
                           {"C", "Z", "Other"}}));
  // The column part is the same for SQLite and MySQL. Only the foreign key lines and the closing
  // text differ between them.
  const std::string columns = "CREATE TABLE Child(\n\tA int   NOT NULL,\n\tB int  ,\n"
                              "\tC int  ,\n\tPRIMARY KEY(A),\n";
  EXPECT_EQ(columns +
                "\tFOREIGN KEY(A,B) REFERENCES Parent (X,Y) ON DELETE CASCADE,\n"
                "\tFOREIGN KEY(C) REFERENCES Parent (Y) ON DELETE CASCADE,\n"
                "\tFOREIGN KEY(C) REFERENCES Other (Z) ON DELETE CASCADE\n);\n\n",
            Taken(gv_sqliteGenerator.generateCreate("Child")));
  // MySQL follows each FOREIGN KEY with an INDEX on the same columns, named after the table with
  // _IDX and a running number from 0.
  EXPECT_EQ(columns +
                "\tFOREIGN KEY(A,B) REFERENCES Parent (X,Y) ON DELETE CASCADE,\n"
                "\tINDEX Child_IDX0 (A,B),\n"
                "\tFOREIGN KEY(C) REFERENCES Parent (Y) ON DELETE CASCADE,\n"
                "\tINDEX Child_IDX1 (C),\n"
                "\tFOREIGN KEY(C) REFERENCES Other (Z) ON DELETE CASCADE,\n"
                "\tINDEX Child_IDX2 (C)\n) ENGINE = InnoDB;\n\n",
            Taken(gv_mysqlGenerator.generateCreate("Child")));
}

TEST_F(SqlGeneratorsTest, ValuesAreQuotedByColumnTypeAndEscapedInEveryDialect) {
  // when starts zeroed, and both the date and the time part are marked as present.
  VelDateTime when{};
  when.date = {2024, 1, 31};
  when.time = {22, 0, 5};
  when.hasDate = when.hasTime = 1;
  // D and T form the key. They appear in WHERE and not in SET, with D writing only the date and T
  // writing only the time of the same stored value.
  ASSERT_TRUE(DefineTable("V", {{"D", VEL_SQL_DATE},
                                {"T", VEL_SQL_TIME},
                                {"S", VEL_SQL_VARCHAR, 60},
                                {"B", VEL_SQL_BOOLEAN},
                                {"X", VEL_SQL_BLOB},
                                {"F", VEL_SQL_DOUBLE},
                                {"R", VEL_SQL_REAL},
                                {"M", VEL_SQL_TEXT},
                                {"N", VEL_SQL_INT}},
                          {"D", "T"}));
  const unsigned char blob[] = {0x00, 0x41, 0xff};
  Row row(9);
  row.Bytes(0, &when, 11).Bytes(1, &when, 11);
  // Single quotes are doubled in every dialect, so the whole text stays inside one literal:
  // O'Brien' becomes O''Brien''.
  row.Text(2, "O'Brien'); DROP TABLE x; --", VEL_SQL_VARCHAR);
  // Boolean 1 is written as 1, or as 't' in PostgreSQL. The blob is written as hex, inside X'...'
  // or, in PostgreSQL, inside decode(...,'hex'). The float 1e-7 comes out as 1.00000001e-07
  // because of its single precision.
  row.Number(3, uint8_t{1}).Bytes(4, blob, 3).Number(5, 0.12345678901).Number(6, 1e-7f);
  row.Text(7, "C:\\dir\\", VEL_SQL_TEXT).Absent(8);
  struct Case {
    const SQLGenerator* dialect;
    const char* insert;
    const char* update;
  } cases[] = {
      {&gv_firebirdGenerator,
       "insert into  V values('2024-01-31','22:00:05','O''Brien''); DROP TABLE x; --',1,"
       "X'0041FF',0.12345678901,1.00000001e-07,'C:\\dir\\',NULL);",
       "update V set S='O''Brien''); DROP TABLE x; --',B=1,X=X'0041FF',F=0.12345678901,"
       "R=1.00000001e-07,M='C:\\dir\\',N=NULL where D='2024-01-31' and T='22:00:05'"},
      {&gv_sqliteGenerator,
       "insert into  V values('2024-01-31','22:00:05','O''Brien''); DROP TABLE x; --',1,"
       "X'0041FF',0.12345678901,1.00000001e-07,'C:\\dir\\',NULL);",
       "update V set S='O''Brien''); DROP TABLE x; --',B=1,X=X'0041FF',F=0.12345678901,"
       "R=1.00000001e-07,M='C:\\dir\\',N=NULL where D='2024-01-31' and T='22:00:05'"},
      {&gv_mysqlGenerator,
       "insert into  V values('2024-01-31','22:00:05','O''Brien''); DROP TABLE x; --',1,"
       "X'0041FF',0.12345678901,1.00000001e-07,'C:\\\\dir\\\\',NULL)",
       "update V set S='O''Brien''); DROP TABLE x; --',B=1,X=X'0041FF',F=0.12345678901,"
       "R=1.00000001e-07,M='C:\\\\dir\\\\',N=NULL where D='2024-01-31' and T='22:00:05'"},
      {&gv_pgsqlGenerator,
       "insert into  V values('2024-01-31','22:00:05','O''Brien''); DROP TABLE x; --','t',"
       "decode('0041FF','hex'),0.12345678901,1.00000001e-07,'C:\\dir\\',NULL);",
       "update V set S='O''Brien''); DROP TABLE x; --',B='t',X=decode('0041FF','hex'),"
       "F=0.12345678901,R=1.00000001e-07,M='C:\\dir\\',N=NULL where D='2024-01-31' and "
       "T='22:00:05'"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.insert, Taken(c.dialect->generateInsert("V", row.get()))) << c.dialect->name;
    EXPECT_EQ(c.update, Taken(c.dialect->generateUpdate("V", row.get()))) << c.dialect->name;
  }
  // None of these values is refused, so the log must hold no errors.
  EXPECT_FALSE(log_.HasErrors());
}

TEST_F(SqlGeneratorsTest, RowStatementsThatCannotSelectOneRowAreRefused) {
  // NoKey has no primary key, so an UPDATE or DELETE could not be limited to one row.
  ASSERT_TRUE(DefineTable("NoKey", {{"A", VEL_SQL_INT}, {"B", VEL_SQL_INT}}));
  ASSERT_TRUE(DefineTable("Keyed", {{"K", VEL_SQL_INT}, {"B", VEL_SQL_INT}}, {"K"}));
  // The key names a column the table does not have.
  ASSERT_TRUE(DefineTable("BadKey", {{"K", VEL_SQL_INT}}, {"MISSING"}));
  // Every column of OnlyKey is part of the key, so an UPDATE would have nothing to set.
  ASSERT_TRUE(DefineTable("OnlyKey", {{"K", VEL_SQL_INT}}, {"K"}));
  Row values(2);
  values.Number(0, int32_t{1}).Number(1, int32_t{2});
  // The key column K (column 0) is never set.
  Row absentKey(2);
  absentKey.Number(1, int32_t{2});
  for (const SQLGenerator* dialect : kDialects) {
    // The flags are copied beforehand so the check after the refusals can confirm that refused
    // statements leave the row's flags unchanged.
    const RowObject before = *values.get();
    EXPECT_EQ("<none>", Taken(dialect->generateUpdate("NoKey", values.get()))) << dialect->name;
    EXPECT_EQ("<none>", Taken(dialect->generateDelete("NoKey", values.get()))) << dialect->name;
    EXPECT_EQ("<none>", Taken(dialect->generateUpdate("Keyed", absentKey.get())))
        << dialect->name;
    EXPECT_EQ("<none>", Taken(dialect->generateDelete("Keyed", absentKey.get())))
        << dialect->name;
    EXPECT_EQ("<none>", Taken(dialect->generateDelete("BadKey", values.get()))) << dialect->name;
    EXPECT_EQ("<none>", Taken(dialect->generateUpdate("OnlyKey", values.get())))
        << dialect->name;
    EXPECT_EQ(before.flags, values.get()->flags);
  }
  // 6 refusals in each of the 4 dialects give 24 "Cannot write " errors, one per refusal.
  EXPECT_EQ(24u, log_.Count("[ERROR]", "Cannot write ")) << log_.Text();
  EXPECT_TRUE(log_.Has("[ERROR]", "Cannot write DELETE for table Keyed: key column K has no "
                                  "value\n"));
}

TEST_F(SqlGeneratorsTest, ValuesAnEngineCannotHoldRefuseTheStatement) {
  ASSERT_TRUE(DefineTable("U", {{"K", VEL_SQL_INT}, {"BIG", VEL_SQL_UNSIGNED_LONG_INT},
                                {"FLAG", VEL_SQL_BOOLEAN}, {"AMOUNT", VEL_SQL_DECIMAL}},
                          {"K"}));
  // BIG holds the largest uint64 value. FLAG and AMOUNT are never set and come out as NULL.
  Row big(4);
  big.Number(0, int32_t{1}).Number(1, std::numeric_limits<uint64_t>::max());
  // Firebird's INSERT and SQLite's UPDATE refuse this value, while MySQL writes it in full below.
  EXPECT_EQ("<none>", Taken(gv_firebirdGenerator.generateInsert("U", big.get())));
  EXPECT_EQ("<none>", Taken(gv_sqliteGenerator.generateUpdate("U", big.get())));
  EXPECT_TRUE(log_.Has("[ERROR]", "Unsupported Datatype Used in Query generation.\n"));
  EXPECT_EQ("insert into  U values(1,18446744073709551615,NULL,NULL)",
            Taken(gv_mysqlGenerator.generateInsert("U", big.get())));
  Row odd(4);
  // The boolean FLAG holds 2, not 0 or 1, and PostgreSQL refuses the INSERT.
  odd.Number(0, int32_t{1}).Number(2, uint8_t{2});
  EXPECT_EQ("<none>", Taken(gv_pgsqlGenerator.generateInsert("U", odd.get())));
  Row amount(4);
  // A DECIMAL value is checked as a number, so this text is refused rather than written.
  amount.Number(0, int32_t{1}).Text(3, "1; drop table U", VEL_SQL_DECIMAL);
  EXPECT_EQ("<none>", Taken(gv_pgsqlGenerator.generateInsert("U", amount.get())));
  // Setting column 3 again replaces its value. "-12.5000" passes the check and is written
  // unquoted.
  amount.Text(3, "-12.5000", VEL_SQL_DECIMAL);
  EXPECT_EQ("insert into  U values(1,NULL,NULL,-12.5000);",
            Taken(gv_pgsqlGenerator.generateInsert("U", amount.get())));
}

TEST_F(SqlGeneratorsTest, LongNamesAndValuesAreNeverCut) {
  // A 3000-character column name and a 100000-character value must come out whole.
  const std::string longName(3000, 'n');
  const std::string longValue(100000, 'v');
  ASSERT_TRUE(DefineTable("L", {{"K", VEL_SQL_INT}, {longName, VEL_SQL_TEXT}}, {"K"}));
  Row row(2);
  row.Number(0, int32_t{1}).Text(1, longValue, VEL_SQL_TEXT);
  for (const SQLGenerator* dialect : kDialects) {
    // The whole statement is compared, so any length limit on the name or the value would fail the
    // test in every dialect.
    EXPECT_EQ("update L set " + longName + "='" + longValue + "' where K=1",
              Taken(dialect->generateUpdate("L", row.get())));
  }
  // With no table and no alias the column is written unqualified, both in the select list and in
  // the criterion.
  SelectColumn(nullptr, nullptr, longName.c_str(), nullptr, VEL_SQL_VARCHAR);
  Table("L", nullptr);
  SetQueryCriteria(query_, TextLeaf(ListColumn(nullptr, nullptr, longName.c_str(), VEL_SQL_VARCHAR),
                                    longValue, QUERY_OPERATOR_LIKE));
  // substr(7) drops "select ", so the comparison starts at the long column name.
  EXPECT_EQ(longName + " \nfrom L\nwhere " + longName + " LIKE  '" + longValue + "' ",
            Sqlite().substr(7));
}

TEST_F(SqlGeneratorsTest, AnOrUnderAnAndIsParenthesised) {
  QueryColumn* a = ListColumn("T", nullptr, "A");
  QueryColumn* b = ListColumn("T", nullptr, "B");
  QueryColumn* c = ListColumn("T", nullptr, "C");
  Table("T", nullptr);
  // (A = 1 or B = 2) and C = 3
  SetQueryCriteria(query_, CreateAndCriterion(CreateOrCriterion(Leaf(a, int32_t{1}),
                                                                Leaf(b, int32_t{2}), pool_),
                                              Leaf(c, int32_t{3}), pool_));
  // The OR is wrapped in parentheses because it sits under an AND. Without them the text would
  // read as A = 1 or (B = 2 and C = 3).
  EXPECT_EQ("select * from T\nwhere ( T.A =  1  OR  T.B =  2 ) AND  T.C =  3 ", Sqlite());
  // A = 1 and B = 2 or C = 3 needs none.
  SetQueryCriteria(query_, CreateOrCriterion(CreateAndCriterion(Leaf(a, int32_t{1}),
                                                                Leaf(b, int32_t{2}), pool_),
                                             Leaf(c, int32_t{3}), pool_));
  // AND binds tighter than OR, so an AND under an OR is written without parentheses and still
  // reads correctly.
  EXPECT_EQ("select * from T\nwhere  T.A =  1  AND  T.B =  2  OR  T.C =  3 ", Sqlite());
}

TEST_F(SqlGeneratorsTest, CriteriaValuesAreLiteralsOfTheColumnType) {
  Table("T", "t");
  QueryColumn* name = ListColumn("T", "t", "NAME", VEL_SQL_VARCHAR);
  QueryColumn* flag = ListColumn("T", "t", "FLAG", VEL_SQL_BOOLEAN);
  // The quotes in the text are doubled, so the whole value stays one literal compared against
  // NAME. The boolean 1 follows the column type: 1, or 't' in PostgreSQL.
  SetQueryCriteria(query_, CreateAndCriterion(TextLeaf(name, "x' or '1'='1", QUERY_OPERATOR_EQUAL),
                                              Leaf(flag, uint8_t{1}), pool_));
  // This table is in kDialects order. Firebird writes the table alias without "as" and leaves two
  // spaces after "select".
  const char* const kExpected[] = {
      "select  * from T t \nwhere  t.NAME =  'x'' or ''1''=''1'  AND  t.FLAG =  1 ",
      "select * from T as t \nwhere  t.NAME =  'x'' or ''1''=''1'  AND  t.FLAG =  1 ",
      "select * from T as t \nwhere  t.NAME =  'x'' or ''1''=''1'  AND  t.FLAG =  1 ",
      "select * from T as t \nwhere  t.NAME =  'x'' or ''1''=''1'  AND  t.FLAG =  't' ",
  };
  for (int dialect = 0; dialect < 4; ++dialect) {
    EXPECT_EQ(kExpected[dialect], Taken(kDialects[dialect]->generateSelect(query_)));
  }
}

TEST_F(SqlGeneratorsTest, BetweenIsReadAsLowAndHighOfTheColumnType) {
  Table("T", nullptr);
  struct Case {
    uint8_t type;
    const char* value;
    const char* expected;
  } cases[] = {
      {VEL_SQL_INT, "1 and 5", "select * from T\nwhere  T.V BETWEEN  1 and 5 "},
      {VEL_SQL_INT, "1 AND 5", "select * from T\nwhere  T.V BETWEEN  1 and 5 "},
      {VEL_SQL_VARCHAR, "'a' and 'm'", "select * from T\nwhere  T.V BETWEEN  'a' and 'm' "},
      {VEL_SQL_DATE, "2024-01-01 and 2024-12-31",
       "select * from T\nwhere  T.V BETWEEN  '2024-01-01' and '2024-12-31' "},
      {VEL_SQL_INT, "1 and 5; drop table T", "<none>"},
      {VEL_SQL_INT, "1 or 1=1", "<none>"},
      {VEL_SQL_INT, "5", "<none>"},
  };
  for (const Case& c : cases) {
    SetQueryCriteria(
        query_, TextLeaf(ListColumn("T", nullptr, "V", c.type), c.value, QUERY_OPERATOR_BETWEEN));
    EXPECT_EQ(c.expected, Sqlite()) << c.value;
  }
  // Three of the cases are refused, and each logs one error.
  EXPECT_EQ(3u, log_.Count("[ERROR]", "BETWEEN value of column V is not"));
}

TEST_F(SqlGeneratorsTest, JoinsGroupByAndHaving) {
  SelectColumn("Devices", "d", "SITE_ID");
  // A column with no table and no name under QUERY_FUNCTION_COUNT is written as "COUNT(*)".
  SelectColumn(nullptr, nullptr, nullptr, nullptr, VEL_SQL_INT, QUERY_FUNCTION_COUNT);
  SelectColumn("Sites", "s", "NAME", nullptr, VEL_SQL_VARCHAR, QUERY_FUNCTION_MAX);
  QueryColumn* siteId = ListColumn(nullptr, nullptr, "SITE_ID");
  // The same list serves both sides. Its unqualified column is qualified by each side's alias,
  // which gives "d.SITE_ID = s.SITE_ID".
  Vector* same = List({siteId});
  ASSERT_TRUE(AddQueryJoin(query_, CreateQueryJoin("Devices", "d", "Sites", "s", QUERY_INNER_JOIN,
                                                   same, same, pool_)));
  // The left key column names Devices with alias d, so it is written as d.DEVICE_ID even though
  // this join's left table is Sites. The unqualified right column takes the alias p.
  ASSERT_TRUE(AddQueryJoin(
      query_, CreateQueryJoin("Sites", "s", "Deployments", "p", QUERY_LEFT_JOIN,
                              List({ListColumn("Devices", "d", "DEVICE_ID")}),
                              List({ListColumn(nullptr, nullptr, "DEVICE_ID")}), pool_)));
  // The HAVING column has no table, so it is written as "COUNT(DEVICE_ID)". The criterion reads
  // COUNT(DEVICE_ID) > 2.
  QueryColumn* counted =
      ListColumn(nullptr, nullptr, "DEVICE_ID", VEL_SQL_INT, QUERY_FUNCTION_COUNT);
  ASSERT_TRUE(SetQueryGroupBy(
      query_, CreateQueryGroupBy(List({ListColumn("Devices", "d", "SITE_ID")}),
                                 Leaf(counted, int32_t{2}, QUERY_OPERATOR_GREATER), pool_)));
  // No table was added with Table(), so the FROM clause is made of the joins alone.
  const std::string body =
      " Devices as d  inner join  Sites as s  on d.SITE_ID = s.SITE_ID  left join  Deployments "
      "as p  on d.DEVICE_ID = p.DEVICE_ID group by d.SITE_ID\nhaving  COUNT(DEVICE_ID)  >  2 ";
  EXPECT_EQ("select d.SITE_ID, COUNT(*), MAX(s.NAME) \nfrom " + body, Sqlite());
  EXPECT_EQ("select d.SITE_ID, COUNT(*), MAX(s.NAME) \nfrom " + body,
            Taken(gv_pgsqlGenerator.generateSelect(query_)));
  // Firebird gives the same text, except that it writes the aliases without "as".
  EXPECT_EQ("select d.SITE_ID, COUNT(*), MAX(s.NAME) \nfrom  Devices d  inner join  Sites s  on "
            "d.SITE_ID = s.SITE_ID  left join  Deployments p  on d.DEVICE_ID = p.DEVICE_ID group "
            "by d.SITE_ID\nhaving  COUNT(DEVICE_ID)  >  2 ",
            Taken(gv_firebirdGenerator.generateSelect(query_)));
}

TEST_F(SqlGeneratorsTest, MysqlWaitsForAJoinWithABaseTable) {
  Vector* key = List({ListColumn(nullptr, nullptr, "ID")});
  // This first join has no left table.
  ASSERT_TRUE(AddQueryJoin(query_, CreateQueryJoin(nullptr, nullptr, "A", nullptr,
                                                   QUERY_INNER_JOIN, nullptr, nullptr, pool_)));
  ASSERT_TRUE(AddQueryJoin(query_, CreateQueryJoin("B", nullptr, "C", nullptr, QUERY_INNER_JOIN,
                                                   key, key, pool_)));
  // MySQL writes B, the left table of the second join, after A. SQLite leaves B out of the text.
  EXPECT_EQ("select * from  inner join  A  B  inner join  C  on B.ID = C.ID ",
            Taken(gv_mysqlGenerator.generateSelect(query_)));
  EXPECT_EQ("select * from    inner join  A  inner join  C  on B.ID = C.ID ", Sqlite());
  Table("D", nullptr);
  // A plain table is appended after the joins, separated by a comma.
  EXPECT_EQ("select * from    inner join  A  inner join  C  on B.ID = C.ID ,D\n", Sqlite());
}

TEST_F(SqlGeneratorsTest, RowLimitsAndStatementsWithoutColumns) {
  Table("T", nullptr);
  // An offset with no limit: SQLite and MySQL write nothing for it, while Firebird writes "skip
  // 20".
  query_->offset = 20;
  EXPECT_EQ("select * from T\n", Sqlite());
  EXPECT_EQ("select * from T\n", Taken(gv_mysqlGenerator.generateSelect(query_)));
  EXPECT_EQ("select skip 20  * from T\n", Taken(gv_firebirdGenerator.generateSelect(query_)));
  query_->limit = 5;
  query_->offset = 0;
  // A limit with no offset: MySQL writes "limit 5" and Firebird writes "first 5" before the
  // columns.
  EXPECT_EQ("select * from T\nlimit 5", Taken(gv_mysqlGenerator.generateSelect(query_)));
  EXPECT_EQ("select first 5  * from T\n", Taken(gv_firebirdGenerator.generateSelect(query_)));
  // A negative limit makes SQLite refuse the whole query.
  query_->limit = -1;
  EXPECT_EQ("<none>", Sqlite());
}

TEST_F(SqlGeneratorsTest, QueriesThatCannotBeWrittenAreRefusedWhole) {
  SelectColumn("T", nullptr, "ID");
  // There is a column but no table, so the query is refused and an error is logged.
  EXPECT_EQ("<none>", Sqlite());
  EXPECT_TRUE(log_.Has("[ERROR]", "\nNo Tables To Be Selected\n"));
  // The join type passed here is one the generators reject, so the join makes every dialect refuse
  // the query.
  ASSERT_TRUE(AddQueryJoin(query_, CreateQueryJoin("T", nullptr, "U", nullptr, 2, nullptr,
                                                   nullptr, pool_)));
  for (const SQLGenerator* dialect : kDialects) {
    EXPECT_EQ("<none>", Taken(dialect->generateSelect(query_))) << dialect->name;
  }
  // One "Invalid Join Type" error for each of the four dialects.
  EXPECT_EQ(4u, log_.Count("[ERROR]", "Invalid Join Type\n"));
}

TEST_F(SqlGeneratorsTest, GroupByUnderATableAliasIsQualifiedByTheAlias) {
  SelectColumn("Devices", "d", "SITE_ID");
  Table("Devices", "d");
  // A column with an alias is written through it, as d.SITE_ID. A column with a table and no alias
  // is written as Devices.OS_FAMILY.
  ASSERT_TRUE(SetQueryGroupBy(
      query_, CreateQueryGroupBy(List({ListColumn("Devices", "d", "SITE_ID"),
                                       ListColumn("Devices", nullptr, "OS_FAMILY")}),
                                 nullptr, pool_)));
  EXPECT_EQ("select d.SITE_ID \nfrom Devices as d \ngroup by d.SITE_ID,Devices.OS_FAMILY\n",
            Sqlite());
}

TEST_F(SqlGeneratorsTest, ColumnSetUpdateWritesExactlyTheChosenColumnsInEveryDialect) {
  ASSERT_TRUE(DefineTable("C", {{"ID", VEL_SQL_INT},
                                {"NAME", VEL_SQL_VARCHAR, 40},
                                {"NOTE", VEL_SQL_VARCHAR, 40},
                                {"FLAG", VEL_SQL_BOOLEAN}},
                          {"ID"}));
  Row row(4);
  row.Number(0, int32_t{7}).Text(1, "O'x", VEL_SQL_VARCHAR).Absent(2).Number(3, uint8_t{1});
  // One flag per column, in table order. ID is marked too, but as the key it goes to WHERE, so
  // only NAME and NOTE are set. The absent NOTE is written as NULL.
  const uint8_t nameAndNote[] = {1, 1, 1, 0};
  const uint8_t flagOnly[] = {0, 0, 0, 1};
  struct Case {
    const SQLRowWriters* writers;
    const char* nameAndNote;
    const char* flagOnly;
    const char* every;
  } cases[] = {
      {GetSQLRowWriters("FIREBIRD"), "update C set NAME='O''x',NOTE=NULL where ID=7",
       "update C set FLAG=1 where ID=7", "update C set NAME='O''x',NOTE=NULL,FLAG=1 where ID=7"},
      {GetSQLRowWriters("sqlite"), "update C set NAME='O''x',NOTE=NULL where ID=7",
       "update C set FLAG=1 where ID=7", "update C set NAME='O''x',NOTE=NULL,FLAG=1 where ID=7"},
      {GetSQLRowWriters("MySql"), "update C set NAME='O''x',NOTE=NULL where ID=7",
       "update C set FLAG=1 where ID=7", "update C set NAME='O''x',NOTE=NULL,FLAG=1 where ID=7"},
      {GetSQLRowWriters("PGSQL"), "update C set NAME='O''x',NOTE=NULL where ID=7",
       "update C set FLAG='t' where ID=7",
       "update C set NAME='O''x',NOTE=NULL,FLAG='t' where ID=7"},
  };
  for (const Case& c : cases) {
    ASSERT_NE(nullptr, c.writers);
    EXPECT_EQ(c.nameAndNote, Taken(c.writers->generateUpdateForColumns("C", row.get(),
                                                                       nameAndNote)))
        << c.writers->name;
    EXPECT_EQ(c.flagOnly, Taken(c.writers->generateUpdateForColumns("C", row.get(), flagOnly)))
        << c.writers->name;
    // Without a set every column is written, exactly as the dialect's own UPDATE does.
    EXPECT_EQ(c.every, Taken(c.writers->generateUpdateForColumns("C", row.get(), nullptr)))
        << c.writers->name;
    for (const SQLGenerator* dialect : kDialects) {
      // The writer and the generator of one dialect share a name, and strcmp compares the two
      // names exactly.
      if (strcmp(dialect->name, c.writers->name) != 0) continue;
      // With no column set, the writer's UPDATE must match the dialect's own generateUpdate text.
      EXPECT_EQ(c.every, Taken(dialect->generateUpdate("C", row.get()))) << dialect->name;
    }
  }
  // An unknown name and a null name both return no writers.
  EXPECT_EQ(nullptr, GetSQLRowWriters("ORACLE"));
  EXPECT_EQ(nullptr, GetSQLRowWriters(nullptr));
  EXPECT_FALSE(log_.HasErrors()) << log_.Text();
  EXPECT_TRUE(log_.Has("[TRACE]", "@@@ Inside PgsqlGenUpdateQueryForColumns @@@\n"));
}

TEST_F(SqlGeneratorsTest, ColumnSetUpdateIsRefusedWhenItCannotSelectOneRowOrSetsNothing) {
  ASSERT_TRUE(DefineTable("NoKey", {{"A", VEL_SQL_INT}, {"B", VEL_SQL_INT}}));
  ASSERT_TRUE(DefineTable("Keyed", {{"K", VEL_SQL_INT}, {"B", VEL_SQL_INT}}, {"K"}));
  Row values(2);
  values.Number(0, int32_t{1}).Number(1, int32_t{2});
  // keyOnly marks just the key K, which leaves nothing to set, so the statement is refused.
  const uint8_t keyOnly[] = {1, 0};
  const uint8_t both[] = {1, 1};
  for (const char* dialect : {"FIREBIRD", "SQLITE", "MYSQL", "PGSQL"}) {
    const SQLRowWriters* writers = GetSQLRowWriters(dialect);
    ASSERT_NE(nullptr, writers);
    EXPECT_EQ("<none>", Taken(writers->generateUpdateForColumns("NoKey", values.get(), both)));
    EXPECT_EQ("<none>",
              Taken(writers->generateUpdateForColumns("Keyed", values.get(), keyOnly)));
    EXPECT_EQ("update Keyed set B=2 where K=1",
              Taken(writers->generateUpdateForColumns("Keyed", values.get(), both)));
  }
  // Only the keyOnly UPDATE on Keyed logs this error, once in each of the four dialects.
  EXPECT_EQ(4u, log_.Count("[ERROR]", "Cannot write UPDATE for table Keyed: its column set "
                                      "holds no column to set\n"));
}

TEST_F(SqlGeneratorsTest, KeyLookupSelectsTheStoredRowByItsWholeKey) {
  // The key is A and S together, so the lookup's WHERE names both columns, in key order. V is left
  // out.
  ASSERT_TRUE(DefineTable("P", {{"A", VEL_SQL_INT}, {"S", VEL_SQL_VARCHAR, 20},
                                {"V", VEL_SQL_INT}},
                          {"A", "S"}));
  ASSERT_TRUE(DefineTable("NoKey", {{"A", VEL_SQL_INT}}));
  Row row(3);
  // The value of S holds a quote and a backslash. The quote is doubled everywhere, and MySQL also
  // doubles the backslash.
  row.Number(0, int32_t{3}).Text(1, "it's\\", VEL_SQL_VARCHAR).Number(2, int32_t{9});
  Row absentKey(3);
  // S, a key column, is missing, so the lookup is refused.
  absentKey.Number(0, int32_t{3});
  struct Case {
    const char* dialect;
    const char* expected;
  } cases[] = {
      {"FIREBIRD", "select * from P where A=3 and S='it''s\\'"},
      {"SQLITE", "select * from P where A=3 and S='it''s\\'"},
      {"MYSQL", "select * from P where A=3 and S='it''s\\\\'"},
      {"PGSQL", "select * from P where A=3 and S='it''s\\'"},
  };
  for (const Case& c : cases) {
    const SQLRowWriters* writers = GetSQLRowWriters(c.dialect);
    EXPECT_EQ(c.expected, Taken(writers->generateKeyLookup("P", row.get()))) << c.dialect;
    EXPECT_EQ("<none>", Taken(writers->generateKeyLookup("P", absentKey.get()))) << c.dialect;
    // A table with no primary key gives no lookup, and the error quoted below is logged.
    EXPECT_EQ("<none>", Taken(writers->generateKeyLookup("NoKey", row.get()))) << c.dialect;
  }
  EXPECT_TRUE(log_.Has("[ERROR]", "Cannot write SELECT for table NoKey: it has no primary key "
                                  "to select the row by\n"));
}

}  // namespace
