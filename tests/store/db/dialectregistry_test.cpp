// SQL dialects: the registry, the choice of dialect, generated statements, and the creation of
// databases and tables over the recording provider.
#include "store/db/dialectregistry.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/stringutils.h"
#include "fakeprovider.h"
#include "store/db/connectionpool.h"
#include "store/db/providerregistry.h"
#include "store/dictionary/dictionarymodel.h"

namespace {

// Generators that write "<dialect> <statement> <table>".
template <int Dialect>
const char* DialectName() {
  // The template argument indexes this table: 0 is MYSQL, 1 is PGSQL and 2 is SQLITE.
  static const char* const names[] = {"MYSQL", "PGSQL", "SQLITE"};
  return names[Dialect];
}
template <int Dialect>
char* WriteStatement(const char* kind, const char* table) {
  // A null table writes nothing after the last space, so the text keeps its trailing blank.
  std::string text = std::string(DialectName<Dialect>()) + " " + kind + " " + (table ? table : "");
  char* copy = nullptr;
  // The text is returned as a heap copy because callers release generated statements with free.
  AllocateAndSetString(&copy, text.c_str());
  return copy;
}
template <int Dialect>
char* FakeSelect(SelectQuery*) { return WriteStatement<Dialect>("SELECT", ""); }
template <int Dialect>
char* FakeUpdateText(const char* table, RowObject*) {
  return WriteStatement<Dialect>("UPDATE", table);
}
template <int Dialect>
char* FakeCreate(const char* table) { return WriteStatement<Dialect>("CREATE", table); }

// The null slots are operations these generators do not write. GenerateInsertQuery then returns
// null instead of text.
const SQLGenerator kMysql = {"MYSQL", FakeSelect<0>, FakeUpdateText<0>, nullptr, nullptr,
                             FakeCreate<0>, nullptr};
// Registered as lower-case "pgsql" while sources name "PGSQL", so a match shows that generator
// names compare without case.
const SQLGenerator kPgsql = {"pgsql", FakeSelect<1>, FakeUpdateText<1>, nullptr, nullptr,
                             FakeCreate<1>, nullptr};

class DialectRegistryTest : public dbtest::FakeProviderTest {};

TEST_F(DialectRegistryTest, DialectFollowsTheGlobalIndexOrTheMap) {
  AddSQLGenerator(&kMysql);
  AddSQLGenerator(&kPgsql);
  AddSource("main", "MYSQL");
  AddSource("pg", "PGSQL");
  AddDataSourceMapEntry(CreateDataSourceMapEntry("Orders", "pg"));

  // The map is not yet marked valid, so the global dialect index 0 is used even though Orders is
  // mapped to pg.
  char* text = GenerateUpdateQuery("Orders", nullptr);
  EXPECT_STREQ("MYSQL UPDATE Orders", text);  // global index 0
  free(text);
  EXPECT_TRUE(log_.Has("[DEBUG]", "Generated Update Query: MYSQL UPDATE Orders\n"));
  // Index 1 now picks PGSQL while the map stays invalid, so the Orders entry is still ignored.
  SetDSNMapValid(0, 1);
  text = GenerateCreateTableQuery("Orders");
  EXPECT_STREQ("PGSQL CREATE Orders", text);  // generator names compare without case
  free(text);

  // With the map valid, the dialect comes from the table's map entry. "orders" finds the "Orders"
  // entry, whose source pg uses PGSQL.
  SetDSNMapValid(1, 0);
  text = GenerateUpdateQuery("orders", nullptr);
  EXPECT_STREQ("PGSQL UPDATE orders", text);
  free(text);
  // An unmapped table gives null, logs an error, and logs a debug line printing (null).
  EXPECT_EQ(nullptr, GenerateUpdateQuery("Unmapped", nullptr));
  EXPECT_TRUE(log_.Has("[ERROR]", "No DataSourceMap Entry for Table name Unmapped \n"));
  EXPECT_TRUE(log_.Has("[DEBUG]", "Generated Update Query: (null)\n"));
  EXPECT_EQ(nullptr, GenerateInsertQuery("Orders", nullptr));  // the dialect writes no INSERT

  // A zeroed query has no joins, so there is no table to take a dialect from.
  SelectQuery query{};
  EXPECT_EQ(nullptr, GenerateSelectQuery(&query));
  EXPECT_TRUE(log_.Has("[ERROR]", "No Tables selected in select query.\n"));
  // A single join whose base table is Orders, placed in a one-node vector, lets the select take
  // the dialect of Orders.
  QueryJoin join{};
  join.baseTableName = const_cast<char*>("Orders");
  VectorNode node{&join, nullptr};
  query.joins.first = &node;
  query.joins.last = &node;
  query.joins.count = 1;
  text = GenerateSelectQuery(&query);
  EXPECT_STREQ("PGSQL SELECT ", text);
  free(text);
  // Dialect and provider names are read from the named connection. An unknown connection logs an
  // error and gives null.
  EXPECT_STREQ("PGSQL", GetDialectNameForConnection("pg"));
  EXPECT_STREQ("FAKE", GetProviderNameForConnection("pg"));
  EXPECT_EQ(nullptr, GetDialectNameForConnection("nowhere"));
  EXPECT_TRUE(log_.Has("[ERROR]", "dbConnPtr is NULL for Connection Name nowhere \n"));
}

// The same row is written in each table's own dialect: Orders goes over pg and Other over my.
TEST_F(DialectRegistryTest, ColumnSetUpdateAndKeyLookupFollowTheTablesDialect) {
  InitSQLGenerators();
  AddSource("my", "MYSQL");
  AddSource("pg", "PGSQL");
  AddDataSourceMapEntry(CreateDataSourceMapEntry("Orders", "pg"));
  AddDataSourceMapEntry(CreateDataSourceMapEntry("Other", "my"));
  for (const char* table : {"Orders", "Other"}) {
    Vector* columns = CreateVector();
    AddElementData(columns, CreateColumnDefn("ID", VEL_SQL_INT, nullptr, 0, 0, nullptr, nullptr,
                                             0, 0, nullptr));
    AddElementData(columns, CreateColumnDefn("OK", VEL_SQL_BOOLEAN, nullptr, 0, 0, nullptr,
                                             nullptr, 0, 1, nullptr));
    // ID is the primary key, which supplies the where clause of both the update and the key
    // lookup.
    ConstraintDefn* constraints = static_cast<ConstraintDefn*>(calloc(1, sizeof(ConstraintDefn)));
    constraints->primaryKeyColumns = static_cast<char**>(calloc(1, sizeof(char*)));
    AllocateAndSetString(&constraints->primaryKeyColumns[0], "ID");
    constraints->primaryKeyCount = 1;
    ASSERT_TRUE(AddTableDefn(CreateTableDefn(table, nullptr, columns, constraints)));
  }
  void** values = static_cast<void**>(calloc(2, sizeof(void*)));
  int32_t* lengths = static_cast<int32_t*>(calloc(2, sizeof(int32_t)));
  // The row holds a four-byte 4 for ID and a one-byte 1 for OK, each with its length.
  values[0] = calloc(5, 1);
  *static_cast<int32_t*>(values[0]) = 4;
  lengths[0] = 4;
  values[1] = calloc(2, 1);
  *static_cast<uint8_t*>(values[1]) = 1;
  lengths[1] = 1;
  RowObject* row = CreateNewRowObject(values, lengths);
  // Only the flagged column OK goes into the set clause; ID appears solely as the key condition.
  const uint8_t flagOnly[] = {0, 1};

  SetDSNMapValid(1, 0);
  char* text = GenerateUpdateQueryForColumns("Orders", row, flagOnly);
  // PGSQL writes the boolean 1 as 't'.
  EXPECT_STREQ("update Orders set OK='t' where ID=4", text);
  free(text);
  text = GenerateUpdateQueryForColumns("Other", row, flagOnly);
  // MYSQL writes the same boolean as 1.
  EXPECT_STREQ("update Other set OK=1 where ID=4", text);
  free(text);
  text = GenerateKeyLookupQuery("Orders", row);
  EXPECT_STREQ("select * from Orders where ID=4", text);
  free(text);
  EXPECT_TRUE(
      log_.Has("[DEBUG]", "Generated Key Lookup Query: select * from Orders where ID=4\n"));
  // Unmapped tables give null from both the column-set update and the key lookup, and a null flag
  // array is accepted here.
  EXPECT_EQ(nullptr, GenerateUpdateQueryForColumns("Unmapped", row, nullptr));
  EXPECT_EQ(nullptr, GenerateKeyLookupQuery("Unmapped", row));
  // A registered generator of a name the store writes no rows for has no column-set writer.
  SQLGenerator odd = kMysql;
  odd.name = "ODD";
  ResetSQLDialectsForTesting();
  AddSQLGenerator(&odd);
  AddSource("odd", "ODD");
  AddDataSourceMapEntry(CreateDataSourceMapEntry("Odd", "odd"));
  SetDSNMapValid(1, 0);
  EXPECT_EQ(nullptr, GenerateUpdateQueryForColumns("Odd", row, nullptr));
  // Releases the row together with its two values.
  FreeRowObject(row, 2);
}

// The first argument is the map status, accepted only as 0 or 1. The second is the dialect index,
// applied only with status 0.
TEST_F(DialectRegistryTest, SetDSNMapValidAcceptsOnlyKnownStatusAndIndex) {
  SetDSNMapValid(0, 3);
  EXPECT_TRUE(log_.Has("[TRACE]", "@@@ Inside SetDSNMapValid @@@\n"));
  EXPECT_EQ(0, GetDSNMapValid());
  EXPECT_EQ(3, GetDialectIndex());
  // Status 2 is refused and changes neither value.
  SetDSNMapValid(2, 1);
  EXPECT_TRUE(log_.Has("[ERROR]", "\nInvalid Status\n"));
  EXPECT_EQ(0, GetDSNMapValid());
  EXPECT_EQ(3, GetDialectIndex());
  // Index 4 is out of range and is ignored.
  SetDSNMapValid(0, 4);
  EXPECT_EQ(3, GetDialectIndex());
  // Status 1 marks the map valid but leaves the index at 3.
  SetDSNMapValid(1, 0);
  EXPECT_EQ(1, GetDSNMapValid());
  EXPECT_EQ(3, GetDialectIndex());
  SetDSNMapValid(0, 0);
  EXPECT_EQ(0, GetDSNMapValid());
  // Index 0 names MYSQL; index 4 has no name.
  EXPECT_STREQ("MYSQL", GetDialectNameAt(GetDialectIndex()));
  EXPECT_EQ(nullptr, GetDialectNameAt(4));
}

// Choosing a global dialect loads the provider registered under that dialect's name, if there is
// one.
TEST_F(DialectRegistryTest, GlobalDialectLoadsAProviderOfItsNameWhenOneIsKnown) {
  static const DBProvider kPgsqlProvider = {"PGSQL", nullptr, nullptr, nullptr, nullptr, nullptr,
                                            nullptr, nullptr, nullptr, nullptr};
  ASSERT_TRUE(AddDBProvider(&kPgsqlProvider));
  ASSERT_TRUE(UnloadDBProvider("FAKE"));
  SetDSNMapValid(0, 0);  // MYSQL: no such provider, the slot stays empty
  EXPECT_EQ(nullptr, GetLoadedDBProvider(1));
  // Index 1 is PGSQL, whose provider was added above and now fills slot 1.
  SetDSNMapValid(0, 1);
  EXPECT_EQ(&kPgsqlProvider, GetLoadedDBProvider(1));
}

// The built-ins include PGSQL, MYSQL, SQLITE and FIREBIRD, all found without regard to case.
// Unknown and null names give null.
TEST_F(DialectRegistryTest, BuiltInDialectsAreRegisteredInOrder) {
  InitSQLGenerators();
  for (const char* name : {"PGSQL", "mysql", "SQLite", "FIREBIRD"}) {
    const SQLGenerator* generator = GetSQLGenerator(name);
    ASSERT_NE(nullptr, generator) << name;
    EXPECT_EQ(0, StringCompareNoCase(name, generator->name));
  }
  EXPECT_EQ(nullptr, GetSQLGenerator("ORACLE"));
  EXPECT_EQ(nullptr, GetSQLGenerator(nullptr));
  // After shutdown the registry is empty.
  DeInitSQLGenerators();
  EXPECT_EQ(nullptr, GetSQLGenerator("PGSQL"));
}

TEST_F(DialectRegistryTest, ShutDownEmptiesTheRegistryAndKeepsTheChoiceTheTestResetClearsBoth) {
  InitSQLGenerators();
  // Picks index 2 and then marks the map valid, so both values differ from their reset state.
  SetDSNMapValid(0, 2);
  SetDSNMapValid(1, 0);
  DeInitSQLGenerators();
  EXPECT_EQ(nullptr, GetSQLGenerator("MYSQL"));
  // Shutdown keeps the map flag and the index; only the test reset clears them.
  EXPECT_EQ(1, GetDSNMapValid());
  EXPECT_EQ(2, GetDialectIndex());
  InitSQLGenerators();
  ResetSQLDialectsForTesting();
  EXPECT_EQ(nullptr, GetSQLGenerator("MYSQL"));
  EXPECT_EQ(0, GetDSNMapValid());
  EXPECT_EQ(0, GetDialectIndex());
}

// With a single data source, unmapped tables are still created there, each over the main
// connection.
TEST_F(DialectRegistryTest, CreateAllTablesGoesPastTablesThatExistOrCannotBeMade) {
  AddSQLGenerator(&kMysql);
  AddSource("main");
  ASSERT_TRUE(EstablishDBConnections());
  for (const char* name : {"Alpha", "Beta"}) {
    ASSERT_TRUE(AddTableDefn(CreateTableDefn(name, nullptr, CreateVector(), nullptr)));
  }
  EXPECT_TRUE(CreateAllTables());  // unmapped tables go to the only data source
  EXPECT_EQ((std::vector<std::string>{"MYSQL CREATE Alpha", "MYSQL CREATE Beta"}),
            fake_.statements);
  EXPECT_EQ((std::vector<std::string>{"main", "main"}), fake_.connections);
  EXPECT_TRUE(log_.Has("[ERROR]", "No DataSourceMap Entry for Table name Alpha \n"));
  // FAIL's CREATE is refused but the table answers a query: it exists, and the walk goes on to
  // Gamma. LOCKED answers nothing: it is neither made nor found.
  for (const char* name : {"FAIL", "Gamma", "LOCKED", "Omega"}) {
    // The fake refuses CREATE for FAIL and LOCKED, and only FAIL answers the probe query.
    ASSERT_TRUE(AddTableDefn(CreateTableDefn(name, nullptr, CreateVector(), nullptr)));
  }
  fake_.statements.clear();
  // Preset to -1 so the check shows that the count is written.
  int32_t missing = -1;
  // Alpha and Beta are sent CREATE again and accepted. The walk returns false because LOCKED was
  // neither made nor found.
  EXPECT_FALSE(CreateAllTablesCountingMissing(&missing)) << "not every table was made now";
  // Only LOCKED counts as missing; FAIL was found by the probe.
  EXPECT_EQ(1, missing);
  // Each refused CREATE is followed by a zero-row select probe before the walk moves to the next
  // table.
  EXPECT_EQ((std::vector<std::string>{"MYSQL CREATE Alpha", "MYSQL CREATE Beta",
                                      "MYSQL CREATE FAIL", "select * from FAIL where 1 = 0",
                                      "MYSQL CREATE Gamma", "MYSQL CREATE LOCKED",
                                      "select * from LOCKED where 1 = 0", "MYSQL CREATE Omega"}),
            fake_.statements);
  EXPECT_TRUE(log_.Has("[DEBUG]", "Table FAIL exists already.\n"));
  EXPECT_TRUE(log_.Has("[ERROR]", "Cannot create table LOCKED.\n"));
  // The handle taken for the creates is released afterwards.
  EXPECT_EQ(CONNECTION_FREE, FirstHandle(0)->owner);
  fake_.statements.clear();
  // CreateTableInDB sends a single table's CREATE over the named source.
  EXPECT_TRUE(CreateTableInDB("Delta", "main"));
  EXPECT_EQ((std::vector<std::string>{"MYSQL CREATE Delta"}), fake_.statements);
}

// Whether the map is valid changes the dialect but not the connection.
TEST_F(DialectRegistryTest, CreateAllTablesUsesTheConnectionTheMapNames) {
  AddSQLGenerator(&kMysql);
  AddSQLGenerator(&kPgsql);
  AddSource("main", "MYSQL");
  AddSource("pg", "PGSQL");
  ASSERT_TRUE(EstablishDBConnections());
  AddDataSourceMapEntry(CreateDataSourceMapEntry("Alpha", "pg"));
  AddDataSourceMapEntry(CreateDataSourceMapEntry("Beta", "main"));
  for (const char* name : {"Alpha", "Beta"}) {
    ASSERT_TRUE(AddTableDefn(CreateTableDefn(name, nullptr, CreateVector(), nullptr)));
  }
  struct Case {
    uint8_t mapValid;
    std::vector<std::string> statements;
  } cases[] = {{1, {"PGSQL CREATE Alpha", "MYSQL CREATE Beta"}},
               {0, {"MYSQL CREATE Alpha", "MYSQL CREATE Beta"}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.mapValid));
    // With the map invalid, index 0 (MYSQL) is the dialect for every table.
    SetDSNMapValid(c.mapValid, 0);
    fake_.statements.clear();
    fake_.connections.clear();
    EXPECT_TRUE(CreateAllTables());
    EXPECT_EQ(c.statements, fake_.statements);
    // Either way each table goes over the connection its map entry names.
    EXPECT_EQ((std::vector<std::string>{"pg", "main"}), fake_.connections);
    // Both handles are free again after each run.
    for (int i = 0; i < 2; ++i) EXPECT_EQ(CONNECTION_FREE, FirstHandle(i)->owner);
  }
  // With two data sources an unmapped table has nowhere to go.
  ASSERT_TRUE(AddTableDefn(CreateTableDefn("Gamma", nullptr, CreateVector(), nullptr)));
  // Gamma has no map entry and there are two sources, so CreateAllTables fails.
  EXPECT_FALSE(CreateAllTables());
  EXPECT_TRUE(log_.Has("[ERROR]", "No DataSourceMap Entry for Table name Gamma \n"));
}

// The built-in dialects write real CREATE and INSERT text.
TEST_F(DialectRegistryTest, BuiltInDialectsWriteTheStatementsOfTheirTables) {
  InitSQLGenerators();
  AddSource("main", "MYSQL");
  AddSource("pg", "PGSQL");
  ASSERT_TRUE(EstablishDBConnections());
  AddDataSourceMapEntry(CreateDataSourceMapEntry("Alpha", "pg"));
  AddDataSourceMapEntry(CreateDataSourceMapEntry("Beta", "main"));
  for (const char* name : {"Alpha", "Beta"}) {
    Vector* columns = CreateVector();
    AddElementData(columns, CreateColumnDefn("ID", VEL_SQL_BOOLEAN, nullptr, 0, 0, nullptr,
                                             nullptr, 0, 0, nullptr));
    ASSERT_TRUE(AddTableDefn(CreateTableDefn(name, nullptr, columns, nullptr)));
  }
  SetDSNMapValid(1, 0);
  EXPECT_TRUE(CreateAllTables());
  // PGSQL writes the column as boolean; MYSQL writes it as tinyint and appends ENGINE = InnoDB.
  EXPECT_EQ((std::vector<std::string>{"CREATE TABLE Alpha(\n\tID boolean    NOT NULL\n\n);\n\n",
                                      "CREATE TABLE Beta(\n\tID tinyint    NOT NULL\n\n) ENGINE = "
                                      "InnoDB;\n\n"}),
            fake_.statements);
  void** values = static_cast<void**>(calloc(1, sizeof(void*)));
  int32_t* lengths = static_cast<int32_t*>(calloc(1, sizeof(int32_t)));
  values[0] = calloc(2, 1);
  *static_cast<uint8_t*>(values[0]) = 1;
  lengths[0] = 1;
  RowObject* row = CreateNewRowObject(values, lengths);
  char* text = GenerateInsertQuery("Alpha", row);
  // The PGSQL insert writes 't' and ends with a semicolon; the MYSQL one writes 1 without it.
  EXPECT_STREQ("insert into  Alpha values('t');", text);
  free(text);
  text = GenerateInsertQuery("Beta", row);
  EXPECT_STREQ("insert into  Beta values(1)", text);
  free(text);
  EXPECT_TRUE(log_.Has("[DEBUG]", "Generated Insert Query: insert into  Beta values(1)\n"));
  // Without a primary key a row cannot be selected: no UPDATE, and the log says why.
  EXPECT_EQ(nullptr, GenerateUpdateQuery("Alpha", row));
  EXPECT_TRUE(log_.Has("[DEBUG]", "Generated Update Query: (null)\n"));
  // Releases the row together with its one value.
  FreeRowObject(row, 1);
}

// CreateDB needs an established connection and a non-null, plain name.
TEST_F(DialectRegistryTest, CreateDBTakesOnlyPlainNames) {
  EXPECT_FALSE(CreateDB("shop"));
  EXPECT_TRUE(log_.Has("[TRACE]", "@@@ Inside CreateDB @@@\n"));
  EXPECT_TRUE(log_.Has("[ERROR]", "Cannot create DB.  Connection not established.\n"));
  AddSource("main");
  ASSERT_TRUE(EstablishDBConnections());
  // Letters, digits and underscores pass, even in a long name.
  EXPECT_TRUE(CreateDB("shop_2024_with_a_long_database_name"));
  // The empty string, punctuation, a space and a leading digit are all refused before anything is
  // sent.
  for (const char* bad : {"", "x; drop table y", "1abc", "a-b", "a b"}) {
    EXPECT_FALSE(CreateDB(bad)) << bad;
  }
  EXPECT_FALSE(CreateDB(nullptr));
  // FAIL passes the name check and is sent, but the fake refuses it, so CreateDB logs the error
  // and returns false.
  EXPECT_FALSE(CreateDB("FAIL"));
  EXPECT_TRUE(log_.Has("[ERROR]", "Cannot create database FAIL.\n"));
  // Only the two names that passed the check reached the provider.
  EXPECT_EQ((std::vector<std::string>{"create database shop_2024_with_a_long_database_name",
                                      "create database FAIL"}),
            fake_.statements);
  // The handle is released even after the refused statement.
  EXPECT_EQ(CONNECTION_FREE, FirstHandle(0)->owner);
}

}  // namespace
