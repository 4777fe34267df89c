// Tests of the dictionary model: type names, column and table definitions, lookups, release and
// printing.
#include "store/dictionary/dictionarymodel.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <regex>
#include <string>
#include <vector>

#include "store/values/datetimevalues.h"
#include "store/storetestsupport.h"
#include "store/values/valueconversion.h"

namespace {

using storetest::CapturedLog;

// Copies a text returned by the library and frees the original. A null return becomes <null>, so
// an absent result still compares as a string.
std::string TakeText(char* text) {
  if (text == nullptr) return "<null>";
  std::string copy = text;
  free(text);
  return copy;
}

// Builds a column that is not unique, is nullable, and has no generator, description or allowed
// values. The default's length is taken from its text, or 0 when there is none.
ColumnDefn* Column(const char* name, uint8_t type, const char* defaultText = nullptr,
                   int32_t maxSize = 0) {
  return CreateColumnDefn(name, type, defaultText,
                          defaultText != nullptr ? static_cast<int32_t>(strlen(defaultText)) : 0,
                          0, nullptr, nullptr, maxSize, 1, nullptr);
}

// Puts the columns into a new vector in the order given, for CreateTableDefn to take.
Vector* Columns(std::initializer_list<ColumnDefn*> columns) {
  Vector* vector = CreateVector();
  for (ColumnDefn* column : columns) AddElementData(vector, column);
  return vector;
}

// The name array gets one more slot than there are names, and calloc leaves that slot null.
// primaryKeyCount also starts at 0 from calloc and counts up as each name is copied.
ConstraintDefn* NewConstraints(std::initializer_list<const char*> primaryKey) {
  ConstraintDefn* constraints = static_cast<ConstraintDefn*>(calloc(1, sizeof(ConstraintDefn)));
  constraints->primaryKeyColumns =
      static_cast<char**>(calloc(primaryKey.size() + 1, sizeof(char*)));
  for (const char* name : primaryKey) {
    constraints->primaryKeyColumns[constraints->primaryKeyCount++] = strdup(name);
  }
  return constraints;
}

// A failure to create or add the table is recorded as a test failure, but the pointer is still
// returned, so the test goes on to its own checks.
TableDefn* AddTable(const char* name, Vector* columns, ConstraintDefn* constraints = nullptr,
                    const char* description = nullptr) {
  TableDefn* table = CreateTableDefn(name, description, columns, constraints);
  EXPECT_NE(table, nullptr);
  EXPECT_TRUE(AddTableDefn(table));
  return table;
}

class DictionaryModelTest : public ::testing::Test {
 protected:
  // The dictionary is global, so every test of this fixture empties it afterwards; the plain TEST
  // cases add no tables.
  void TearDown() override { FreeAllTableDefns(); }
};

// ---------------------------------------------------------------------------------------------
// Type names

TEST(ColumnTypeNames, EveryAcceptedNameInAnyCase) {
  struct Case {
    const char* name;
    uint8_t code;
  };
  // Each pair is a name and its expected code. Names match in any letter case, and several short
  // forms share a code with a prefixed name, such as 5 for VEL_SQL_INT, integer and Long. The last
  // group shows that 0, the code of VEL_SQL_NOT_SUPPORTED_TYPE, is also what an unrecognised name
  // gives, including one with a trailing space.
  const Case cases[] = {
      {"VEL_SQL_NOT_SUPPORTED_TYPE", 0}, {"VEL_SQL_TINYINT", 1}, {"vel_sql_unsigned_tinyint", 2},
      {"VEL_SQL_SMALLINT", 3},   {"VEL_SQL_UNSIGNED_SMALLINT", 4}, {"VEL_SQL_INT", 5},
      {"integer", 5},            {"Long", 5},                      {"VEL_SQL_UNSIGNED_INT", 6},
      {"BIGINT", 7},             {"bigint", 7},                    {"VEL_SQL_UNSIGNED_LONG_INT", 8},
      {"VEL_SQL_FLOAT", 9},      {"float", 9},                     {"VEL_SQL_DOUBLE", 10},
      {"VEL_SQL_REAL", 11},      {"VEL_SQL_DECIMAL", 12},          {"VEL_SQL_NUMERIC", 13},
      {"VEL_SQL_CHAR", 14},      {"CHAR", 15},                     {"nchar", 15},
      {"VEL_SQL_DATE", 16},      {"Date", 16},                     {"VEL_SQL_TIME", 17},
      {"time", 17},              {"VEL_SQL_DATETIME", 18},         {"DateTime", 18},
      {"timestamp", 18},         {"BOOLEAN", 19},                  {"VEL_SQL_BLOB", 20},
      {"blob", 20},              {"VEL_SQL_CLOB", 21},             {"CLOB", 21},
      {"VEL_SQL_TEXT", 22},      {"text", 22},
      // Names with no entry of their own give 0.
      {"VARCHAR", 0},            {"", 0},                          {"VEL_SQL_BIGINT", 0},
      {"VEL_SQL_BOOLEAN", 0},    {"VEL_SQL_NCHAR", 0},             {"INT", 0},
      {"VEL_SQL_INT ", 0},
  };
  // Streaming the name into the failure message shows which of the many cases broke.
  for (const Case& c : cases) EXPECT_EQ(GetColumnTypeCode(c.name), c.code) << c.name;
}

TEST(ColumnTypeNames, MissingNameIsReported) {
  CapturedLog log;
  // Only a null name is logged. The unknown name VARCHAR two lines down also gives 0 but adds no
  // message, so the count stays 1.
  EXPECT_EQ(GetColumnTypeCode(nullptr), 0);
  EXPECT_TRUE(log.Has(
      "[ERROR]", "Column data type not supported - Error while creating column definition.\n"));
  GetColumnTypeCode("VARCHAR");
  EXPECT_EQ(log.Count("[ERROR]", "Column data type not supported"), 1u);
}

TEST(ColumnTypeNames, EveryCodeHasANameThatReadsBack) {
  // Every code from 0 to VEL_SQL_LAST_TYPE has a name that GetColumnTypeCode maps back to the same
  // code, so the two functions are inverse over the whole range; 23 has no name.
  for (int code = 0; code <= VEL_SQL_LAST_TYPE; ++code) {
    const char* name = GetColumnTypeName(static_cast<uint8_t>(code));
    ASSERT_NE(name, nullptr) << code;
    EXPECT_EQ(GetColumnTypeCode(name), code) << name;
  }
  EXPECT_EQ(GetColumnTypeName(23), nullptr);
}

// ---------------------------------------------------------------------------------------------
// Column definitions

TEST(ColumnDefinitions, CharacterColumnsOf256OrMoreAreText) {
  struct Case {
    uint8_t type;
    int32_t maxSize;
    uint8_t held;
  };
  // Each case gives a declared type, a maxSize and the type the definition ends up holding. Only
  // the two character types switch, to VEL_SQL_TEXT, and only at 256 or above: 255 stays VARCHAR
  // and CHAR with 0 stays CHAR. INT and BLOB keep their type at any size, and maxSize is stored as
  // given.
  const Case cases[] = {
      {VEL_SQL_VARCHAR, 256, VEL_SQL_TEXT}, {VEL_SQL_VARCHAR, 255, VEL_SQL_VARCHAR},
      {VEL_SQL_CHAR, 1000, VEL_SQL_TEXT},   {VEL_SQL_CHAR, 0, VEL_SQL_CHAR},
      {VEL_SQL_INT, 1000, VEL_SQL_INT},     {VEL_SQL_BLOB, 5000, VEL_SQL_BLOB}};
  for (const Case& c : cases) {
    ColumnDefn* column = Column("c", c.type, nullptr, c.maxSize);
    ASSERT_NE(column, nullptr);
    EXPECT_EQ(column->dataType, c.held) << int(c.type) << " " << c.maxSize;
    EXPECT_EQ(column->maxSize, c.maxSize);
    FreeColumnDefn(column);
  }
}

TEST(ColumnDefinitions, DefaultsAreHeldInTheirStoredForm) {
  struct Case {
    uint8_t type;
    const char* text;
    int32_t width;
    const char* printed;
  };
  // Each case gives a default text, the byte width of its stored form and how that form prints
  // back. Numeric kinds have a fixed width: 4 for INT, 1 for TINYINT and 8 for DOUBLE, so 300
  // wraps to 300 - 256 = 44 in a TINYINT. VARCHAR and DECIMAL keep the length of their text, 7 and
  // 5. A boolean prints quoted.
  const Case cases[] = {{VEL_SQL_DATE, "2010-05-01", 11, "2010-05-01"},
                        {VEL_SQL_INT, "42", 4, "42"},
                        {VEL_SQL_TINYINT, "300", 1, "44"},
                        {VEL_SQL_BOOLEAN, "true", 1, "'t'"},
                        {VEL_SQL_DOUBLE, "2.5", 8, "2.500000"},
                        {VEL_SQL_VARCHAR, "pending", 7, "pending"},
                        {VEL_SQL_DECIMAL, "12.50", 5, "12.50"}};
  for (const Case& c : cases) {
    ColumnDefn* column = Column("c", c.type, c.text);
    ASSERT_NE(column, nullptr) << c.text;
    EXPECT_EQ(column->defaultValueLength, c.width) << c.text;
    EXPECT_EQ(TakeText(ConvertToStringFromColumnValue(column->defaultValue, column->dataType)),
              c.printed);
    FreeColumnDefn(column);
  }
  // With no default text, both the pointer and the length stay zero.
  ColumnDefn* none = Column("c", VEL_SQL_INT);
  EXPECT_EQ(none->defaultValue, nullptr);
  EXPECT_EQ(none->defaultValueLength, 0);
  FreeColumnDefn(none);
}

TEST(ColumnDefinitions, DefaultsThatDoNotConvertLeaveTheColumnWithoutADefault) {
  CapturedLog log;
  struct Case {
    const char* name;
    uint8_t type;
    const char* text;
  };
  // Texts that the column's type cannot read. The column is still built with every other property
  // intact, including allowed values, the unique flag and maxSize. Only the default is dropped,
  // and the message names the text, the column and the numeric type.
  const Case cases[] = {{"flag", VEL_SQL_BOOLEAN, "yes"},
                        {"at", VEL_SQL_DATETIME, "now"},
                        {"day", VEL_SQL_DATE, "20100501"}};
  for (const Case& c : cases) {
    const char* list[] = {"a"};
    AllowedValues* allowed = CreateAllowedValuesList(list, 1);
    ColumnDefn* column = CreateColumnDefn(c.name, c.type, c.text,
                                          static_cast<int32_t>(strlen(c.text)), 1, "seq", "d", 7,
                                          0, allowed);
    ASSERT_NE(column, nullptr) << c.text;
    EXPECT_EQ(column->dataType, c.type);
    EXPECT_EQ(column->defaultValue, nullptr) << c.text;
    EXPECT_EQ(column->defaultValueLength, 0) << c.text;
    EXPECT_EQ(column->allowedValues, allowed);
    EXPECT_EQ(column->isUnique, 1);
    EXPECT_EQ(column->maxSize, 7);
    FreeColumnDefn(column);
    EXPECT_TRUE(log.Has("[ERROR]", std::string("Default value \"") + c.text + "\" of column " +
                                       c.name + " cannot be held as type " +
                                       std::to_string(c.type) + "; the column has no default.\n"))
        << log.Text();
  }
}

TEST(ColumnDefinitions, RefusesMissingNamesAndUnknownCodes) {
  CapturedLog log;
  // A missing name or a type code past the last is refused outright, with or without a default
  // text.
  EXPECT_EQ(Column(nullptr, VEL_SQL_INT), nullptr);
  EXPECT_EQ(Column("c", 23), nullptr);
  EXPECT_EQ(Column("c", 23, "1"), nullptr);
}

TEST(ColumnDefinitions, CopiesTextsAndTakesOverAllowedValues) {
  std::string name = "status";
  std::string generator = "seq";
  std::string description = "state of the order";
  const char* list[] = {"new", "paid"};
  AllowedValues* allowed = CreateAllowedValuesList(list, 2);
  ColumnDefn* column = CreateColumnDefn(name.c_str(), VEL_SQL_VARCHAR, nullptr, 0, 1,
                                        generator.c_str(), description.c_str(), 10, 0, allowed);
  ASSERT_NE(column, nullptr);
  // Overwriting the caller's strings after creation shows that the definition keeps its own copies
  // of name, generator and description, while the allowed-values list is held by pointer.
  name.assign("xxxxxx");
  generator.assign("xxx");
  description.assign("xxxxxxxxxxxxxxxxxx");
  EXPECT_STREQ(column->name, "status");
  EXPECT_STREQ(column->generatorName, "seq");
  EXPECT_STREQ(column->description, "state of the order");
  EXPECT_EQ(column->isUnique, 1);
  EXPECT_EQ(column->isNullable, 0);
  EXPECT_EQ(column->allowedValues, allowed);
  EXPECT_EQ(allowed->isRange, 0);
  EXPECT_STREQ(allowed->values[1], "paid");
  // The list is terminated by a null entry after its last value.
  EXPECT_EQ(allowed->values[2], nullptr);
  FreeColumnDefn(column);  // releases the list with it (checked by the sanitizers)

  // A range stores its lower and upper bounds in values[0] and values[1] and sets isRange. It
  // belongs to no column, so it is freed on its own.
  AllowedValues* range = CreateAllowedValuesRange("1", "9");
  ASSERT_NE(range, nullptr);
  EXPECT_EQ(range->isRange, 1);
  EXPECT_STREQ(range->values[0], "1");
  EXPECT_STREQ(range->values[1], "9");
  FreeAllowedValues(range);
}

// ---------------------------------------------------------------------------------------------
// Lookups

TEST_F(DictionaryModelTest, TablesAreFoundWithoutRegardToCaseFirstLoadedFirst) {
  CapturedLog log;
  // A lookup in an empty dictionary gives null without an error message; only a null name is
  // logged.
  EXPECT_EQ(GetTableDefnByName("users"), nullptr);
  EXPECT_FALSE(log.HasErrors());
  TableDefn* first = AddTable("Users", Columns({Column("Id", VEL_SQL_INT)}));
  // A second table whose name differs only in case is still added. Both lookups return the first
  // one loaded, because the name match ignores case.
  TableDefn* second = AddTable("USERS", Columns({Column("Id", VEL_SQL_INT)}));
  EXPECT_EQ(GetTableDefnVector()->count, 2);
  EXPECT_EQ(GetTableDefnByName("users"), first);
  EXPECT_EQ(GetTableDefnByName("USERS"), first);
  EXPECT_NE(second, first);
  EXPECT_EQ(GetTableDefnByName("user"), nullptr);
  EXPECT_EQ(GetTableDefnByName(nullptr), nullptr);
  EXPECT_TRUE(log.Has("[ERROR]", "Table Name is NULL.\n"));
}

TEST_F(DictionaryModelTest, ColumnLookupsMatchColumnNamesExactly) {
  AddTable("Orders", Columns({Column("Id", VEL_SQL_INT), Column("State", VEL_SQL_VARCHAR, "new"),
                              Column("At", VEL_SQL_DATETIME)}));
  CapturedLog log;
  // Table names match regardless of case, but column names only match exactly: State is found and
  // STATE is not.
  EXPECT_NE(GetColumnDefnEntry("orders", "State"), nullptr);
  EXPECT_EQ(GetColumnDefnEntry("orders", "STATE"), nullptr);
  EXPECT_EQ(GetColumnDefnType("ORDERS", "At"), VEL_SQL_DATETIME);
  EXPECT_EQ(GetColumnDefnType("Orders", "ID"), 0);
  // The four calls are two to GetColumnDefnEntry and two to GetColumnDefnType, yet four
  // GetColumnDefnEntry trace lines appear, so the type lookup goes through the entry lookup.
  EXPECT_EQ(log.Count("[TRACE]", "@@@@ Inside GetColumnDefnEntry @@@@\n"), 4u);
  EXPECT_FALSE(log.HasErrors()) << "a column that is not found gives no message";

  // found tells whether the column exists, not whether it has a default: it becomes 1 for both
  // State and Id. It is left untouched for a column that is not there, which is why it is preset
  // to 7.
  int32_t found = 0;
  EXPECT_STREQ(static_cast<const char*>(GetDefaultValue("Orders", "State", &found)), "new");
  EXPECT_EQ(found, 1);
  found = 0;
  EXPECT_EQ(GetDefaultValue("Orders", "Id", &found), nullptr);
  EXPECT_EQ(found, 1) << "an existing column without a default is found";
  found = 7;
  EXPECT_EQ(GetDefaultValue("Orders", "ID", &found), nullptr);
  EXPECT_EQ(found, 7) << "a missing column leaves found as it was";
  EXPECT_TRUE(log.Has("[TRACE]", "@@@@ Inside GetDefaultValue @@@@\n"));
}

TEST_F(DictionaryModelTest, ColumnLookupMessages) {
  AddTable("Orders", Columns({Column("Id", VEL_SQL_INT)}));
  CapturedLog log;
  int32_t found = 0;
  // A null table or column name in any of the three lookups logs the same text, hence 3. An
  // unknown table logs its name once per call and never sets found.
  EXPECT_EQ(GetDefaultValue(nullptr, "Id", &found), nullptr);
  EXPECT_EQ(GetColumnDefnEntry("Orders", nullptr), nullptr);
  EXPECT_EQ(GetColumnDefnType(nullptr, nullptr), 0);
  EXPECT_EQ(log.Count("[ERROR]", "Cannot fetch default value;\n"), 3u);
  EXPECT_EQ(GetColumnDefnEntry("Invoices", "Id"), nullptr);
  EXPECT_EQ(GetColumnDefnType("Invoices", "Id"), 0);
  EXPECT_EQ(GetDefaultValue("Invoices", "Id", &found), nullptr);
  EXPECT_EQ(log.Count("[ERROR]", "No definition found for table Invoices\n"), 3u);
  EXPECT_EQ(found, 0);
}

TEST_F(DictionaryModelTest, ForeignKeysAreFoundByLocalColumnWithoutRegardToCase) {
  ConstraintDefn* constraints = NewConstraints({"ORDER_ID"});
  // The first of the two trailing flags becomes onDeleteCascade, as the check below shows.
  ForeignKeyDefn* key = CreateForeignKeyDefn("CUSTOMER_ID", "ID", "Customers", 1, 0);
  ASSERT_TRUE(AddForeignKeyDefn(constraints, key));
  EXPECT_FALSE(AddForeignKeyDefn(constraints, nullptr));
  TableDefn* orders = AddTable(
      "Orders", Columns({Column("ORDER_ID", VEL_SQL_INT), Column("CUSTOMER_ID", VEL_SQL_INT)}),
      constraints);
  // The local column is matched regardless of case, so customer_id finds the key declared on
  // CUSTOMER_ID; ORDER_ID is only a primary key column and finds none.
  EXPECT_EQ(GetForeignKeyDefn(orders, "customer_id"), key);
  EXPECT_STREQ(key->referenceTableName, "Customers");
  EXPECT_EQ(key->onDeleteCascade, 1);
  EXPECT_EQ(GetForeignKeyDefn(orders, "ORDER_ID"), nullptr);

  CapturedLog log;
  // Two different messages separate a table with no constraints record at all from one whose
  // constraints hold a primary key but no foreign keys.
  TableDefn* bare = AddTable("Bare", Columns({Column("A", VEL_SQL_INT)}));
  EXPECT_EQ(GetForeignKeyDefn(bare, "A"), nullptr);
  EXPECT_TRUE(log.Has("[ERROR]", "No constraint Definition \n"));
  TableDefn* keyed = AddTable("Keyed", Columns({Column("A", VEL_SQL_INT)}), NewConstraints({"A"}));
  EXPECT_EQ(GetForeignKeyDefn(keyed, "A"), nullptr);
  EXPECT_TRUE(log.Has("[ERROR]", "No Foreignkey Entries in Definition \n"));
}

TEST(TypeMapLookups, FirstMatchInEitherDirectionAndZeroWhenAbsent) {
  const TypeMapEntry map[] = {{VEL_SQL_INT, 4}, {VEL_SQL_VARCHAR, 12}, {VEL_SQL_TEXT, 12},
                              {VEL_SQL_INT, 99}};
  // Both lookups scan only the first count entries and return the first match. INT maps to 4, not
  // the later 99, and 12 maps back to VARCHAR, not TEXT. With count 2 the 99 entry at index 3 is
  // never reached. A null map or a missing match gives 0.
  EXPECT_EQ(LookupTypeMapValue(map, 4, VEL_SQL_INT), 4);
  EXPECT_EQ(LookupTypeMapValue(map, 4, VEL_SQL_TEXT), 12);
  EXPECT_EQ(LookupTypeMapValue(map, 4, VEL_SQL_BLOB), 0);
  EXPECT_EQ(LookupTypeMapCode(map, 4, 12), VEL_SQL_VARCHAR);
  EXPECT_EQ(LookupTypeMapCode(map, 4, -7), 0);
  EXPECT_EQ(LookupTypeMapCode(map, 2, 99), 0) << "only count entries are searched";
  EXPECT_EQ(LookupTypeMapValue(nullptr, 3, VEL_SQL_INT), 0);
}

// ---------------------------------------------------------------------------------------------
// Release

TEST_F(DictionaryModelTest, FreeTableDefnRemovesOnlyTheNamedDefinition) {
  // B also carries a primary key and a foreign key, so its release covers constraints.
  // FreeTableDefn matches the name regardless of case, so b removes B, while unknown or null names
  // remove nothing.
  AddTable("A", Columns({Column("x", VEL_SQL_INT, "1")}));
  TableDefn* b = AddTable("B", Columns({Column("y", VEL_SQL_DATE, "2010-01-01")}),
                          NewConstraints({"y"}));
  AddTable("C", Columns({Column("z", VEL_SQL_INT)}));
  AddForeignKeyDefn(b->constraints, CreateForeignKeyDefn("y", "x", "A", 0, 0));
  FreeTableDefn("b");
  EXPECT_EQ(GetTableDefnVector()->count, 2);
  EXPECT_EQ(GetTableDefnByName("B"), nullptr);
  EXPECT_NE(GetTableDefnByName("A"), nullptr);
  EXPECT_NE(GetTableDefnByName("C"), nullptr);
  FreeTableDefn("missing");
  FreeTableDefn(nullptr);
  EXPECT_EQ(GetTableDefnVector()->count, 2);
  // After FreeAllTableDefns the vector is empty with a null first node, and adding afterwards
  // starts again from a count of 1, so the dictionary can be refilled.
  FreeAllTableDefns();
  EXPECT_EQ(GetTableDefnVector()->count, 0);
  EXPECT_EQ(GetTableDefnVector()->first, nullptr);
  AddTable("D", Columns({Column("w", VEL_SQL_INT)}));
  EXPECT_EQ(GetTableDefnVector()->count, 1);
}

// ---------------------------------------------------------------------------------------------
// Printing

// The [DEBUG] messages of a log, each running up to the next line's prefix.
std::vector<std::string> DebugMessages(const std::string& log) {
  // Matches the prefix that starts each log message: a bracketed timestamp, a bracketed number,
  // then the bracketed level, captured as group 1 for filtering.
  static const std::regex prefix(
      R"(\[ \d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}:\d{3} \] \[ \d+ \] \[(\w+)\] )");
  std::vector<std::string> messages;
  std::vector<std::smatch> matches;
  for (auto it = std::sregex_iterator(log.begin(), log.end(), prefix); it != std::sregex_iterator();
       ++it) {
    matches.push_back(*it);
  }
  // A message runs from the end of its prefix to the start of the next prefix, or to the end of
  // the log, so text with embedded line breaks stays one message. Messages of other levels are
  // skipped.
  for (size_t i = 0; i < matches.size(); ++i) {
    if (matches[i][1] != "DEBUG") continue;
    size_t start = static_cast<size_t>(matches[i].position(0) + matches[i].length(0));
    size_t end = i + 1 < matches.size() ? static_cast<size_t>(matches[i + 1].position(0))
                                        : log.size();
    messages.push_back(log.substr(start, end - start));
  }
  return messages;
}

TEST_F(DictionaryModelTest, PrintTableDefnWritesTheDefinitionInOrder) {
  ConstraintDefn* constraints = NewConstraints({"A", "B"});
  AddForeignKeyDefn(constraints, CreateForeignKeyDefn("B", "ID", "Other", 0, 0));
  ColumnDefn* unique = CreateColumnDefn("B", VEL_SQL_VARCHAR, nullptr, 0, 1, nullptr, "second",
                                        20, 1, nullptr);
  TableDefn* table = AddTable("T", Columns({Column("A", VEL_SQL_INT), unique}), constraints,
                              "a table");
  CapturedLog log;
  PrintTableDefn(table);
  const char* separator = "---------------------------------------\r\n\r\n";
  const char* stars = "********************************\r\n";
  // PrintTableDefn emits one DEBUG message per line. It prints the table, then for each column its
  // name, numeric type (A as 5 and B as 15), unique flag and description, with an absent
  // description printed empty and a separator closing each column. Each primary key column is its
  // own message, and the foreign key lines follow inside starred rules.
  std::vector<std::string> expected = {
      "Table Name : T\r\n", "Description: a table\r\n", separator,
      "Column Name : A\r\n", "Column Type : 5\r\n", "Unique Flag : FALSE\r\n",
      "Description : \r\n", separator,
      "Column Name : B\r\n", "Column Type : 15\r\n", "Unique Flag : TRUE\r\n",
      "Description : second\r\n", separator,
      "Primary key : A\r\n\r\n", "Primary key : B\r\n\r\n",
      "Foreign key Constraints\r\n", stars,
      "Column Name : B\r\n", "Ref Column  : ID\r\n", "Tablename : Other\r\n", stars};
  EXPECT_EQ(DebugMessages(log.Text()), expected);
}

TEST_F(DictionaryModelTest, PrintingSkipsDefinitionsWithoutColumnsAndPrintsAllInOrder) {
  // A table whose column vector is empty is left out of the printout, and the rest print in the
  // order they were added. None of these tables has constraints, so no primary key line appears.
  AddTable("Empty", Columns({}));
  AddTable("First", Columns({Column("a", VEL_SQL_INT)}));
  AddTable("Second", Columns({Column("b", VEL_SQL_INT)}));
  CapturedLog log;
  PrintAllTableDefns();
  std::string text = log.Text();
  EXPECT_EQ(text.find("Table Name : Empty"), std::string::npos);
  size_t first = text.find("Table Name : First\r\n");
  size_t second = text.find("Table Name : Second\r\n");
  ASSERT_NE(first, std::string::npos);
  ASSERT_NE(second, std::string::npos);
  EXPECT_LT(first, second);
  EXPECT_EQ(text.find("Primary key"), std::string::npos);
}

}  // namespace
