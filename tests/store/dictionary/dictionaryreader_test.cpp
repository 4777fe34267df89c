// Tests of the data-dictionary reader: the grammar rule by rule on small files, every message,
// malformed and hostile XML, the list file and its two places, the sample data directory, and a
// randomized run of the fuzz harness.
#include "store/dictionary/dictionaryreader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "fuzz/dictionary_harness.h"
#include "fuzz/seedfiles.h"
#include "store/dictionary/dictionarymodel.h"
#include "store/storetestsupport.h"
#include "store/values/valueconversion.h"
#include "store/base/tesselroot.h"

namespace {

using kttest::TempDir;
using kttest::WriteWholeFile;

// Wraps a body in the XML declaration and the data-dictionary root. Together with the builders
// below it yields documents with a known line layout, which the line number check in the stderr
// test depends on.
std::string Document(const std::string& body) {
  return "<?xml version=\"1.0\"?>\n<data-dictionary>\n" + body + "</data-dictionary>\n";
}

std::string Table(const std::string& name, const std::string& body) {
  return "  <table name=\"" + name + "\">\n" + body + "  </table>\n";
}

std::string Columns(const std::string& columns) {
  return "    <columns>\n" + columns + "    </columns>\n";
}

// Properties go in as raw child elements, so a test can put them in any order or leave data-type
// out.
std::string Column(const std::string& name, const std::string& properties) {
  return "      <column name=\"" + name + "\">" + properties + "</column>\n";
}

std::string IntColumn(const std::string& name) {
  return Column(name, "<data-type>VEL_SQL_INT</data-type>");
}

// A table with one integer column, to stand before or after a table under test.
std::string PlainTable(const std::string& name) { return Table(name, Columns(IntColumn("ID"))); }

// attributes is pasted into the foreign-key start tag as is. The pairs go inside fk-columns, and
// the constraint text, if any, goes after it, which is where an fk-constraints element is read
// from.
std::string ForeignKey(const std::string& attributes, const std::string& pairs,
                       const std::string& constraint) {
  return "      <foreign-key " + attributes + ">\n        <fk-columns>" + pairs +
         "</fk-columns>\n" + constraint + "      </foreign-key>\n";
}

std::string Pair(const std::string& local, const std::string& reference) {
  return "<fk-column><fk-local-column>" + local + "</fk-local-column><fk-reference-column>" +
         reference + "</fk-reference-column></fk-column>";
}


// The dictionary and the root set through SetTesselRoot are both global, so TearDown clears them
// after each test. log_ captures every message from construction on and is never cleared, so
// counts add up across the cases of a loop.
class DictionaryReaderTest : public ::testing::Test {
 protected:
  void TearDown() override {
    FreeAllTableDefns();
    ResetTesselRootForTesting();
  }

  std::string Write(const std::string& name, const std::string& content) {
    std::string path = dir_.file(name);
    WriteWholeFile(path, content);
    return path;
  }

  // Every call rewrites dictionary.xml in the test's temporary directory. LoadDataDictFromXMLFile
  // returns true even when the file fails to parse, so tests judge the outcome by the dictionary
  // and the log.
  bool Load(const std::string& content) {
    return LoadDataDictFromXMLFile(Write("dictionary.xml", content).c_str());
  }

  static TableDefn* Defn(const char* name) { return GetTableDefnByName(name); }

  // Positions count from 0 in the order the columns appeared in the file. A missing table or
  // position gives null, so a failed check does not crash the run.
  static ColumnDefn* ColumnAt(const char* table, int position) {
    TableDefn* defn = Defn(table);
    if (defn == nullptr) return nullptr;
    VectorNode* node = ElementAt(defn->columns, position);
    return node != nullptr ? static_cast<ColumnDefn*>(node->element) : nullptr;
  }

  static ForeignKeyDefn* ForeignKeyAt(const char* table, int position) {
    TableDefn* defn = Defn(table);
    // Relies on every loaded table having a constraints record, which the first test checks;
    // foreignKeys stays null when no pair was read.
    if (defn == nullptr || defn->constraints->foreignKeys == nullptr) return nullptr;
    VectorNode* node = ElementAt(defn->constraints->foreignKeys, position);
    return node != nullptr ? static_cast<ForeignKeyDefn*>(node->element) : nullptr;
  }

  static int TableCount() { return GetTableDefnVector()->count; }

  TempDir dir_;
  storetest::CapturedLog log_;
};

// ---------------------------------------------------------------------------------------------
// The grammar

TEST_F(DictionaryReaderTest, MinimalFileDefinesOneNullableIntegerColumn) {
  // These are the defaults of a column with only a name and a type: nullable, not unique, maxSize
  // 0 and no default value. The table still gets a constraints record with no keys in it.
  EXPECT_TRUE(Load(Document(Table("T", Columns(IntColumn("ID"))))));
  ASSERT_EQ(TableCount(), 1);
  TableDefn* table = Defn("T");
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->description, nullptr);
  ASSERT_EQ(table->columns->count, 1);
  ColumnDefn* column = ColumnAt("T", 0);
  EXPECT_STREQ(column->name, "ID");
  EXPECT_EQ(column->dataType, VEL_SQL_INT);
  EXPECT_EQ(column->isNullable, 1);
  EXPECT_EQ(column->isUnique, 0);
  EXPECT_EQ(column->maxSize, 0);
  EXPECT_EQ(column->defaultValue, nullptr);
  ASSERT_NE(table->constraints, nullptr);
  EXPECT_EQ(table->constraints->primaryKeyCount, 0);
  EXPECT_EQ(table->constraints->foreignKeys, nullptr);
  EXPECT_FALSE(log_.HasErrors()) << log_.Text();
  EXPECT_TRUE(log_.Has("[TRACE]", "\n Inside XmlDataParser\n"));
  EXPECT_TRUE(log_.Has("[TRACE]", "\nInside AllocateAndStrcpyAttrib\n\n"));
  EXPECT_TRUE(log_.Has("[TRACE]", "@@@@Parsing Table Info : T @@@@\n"));
  EXPECT_TRUE(log_.Has("[TRACE]", "\t@@@@ Loaded Table definition Successfully @@@@\n"));
  // After the load, the parsed tag-info tree has been released, so its root is null again.
  EXPECT_EQ(GetXmlTagInfoRoot(), nullptr);
}

TEST_F(DictionaryReaderTest, ColumnAndTablePropertiesAreTaken) {
  // Properties come in any order: STATE has its default before its data-type, and the default is
  // still converted for that type. BIGINT reads as VEL_SQL_BIGINT and CHAR as VEL_SQL_VARCHAR,
  // whose default is held as its 3 bytes of text. The DATETIME default takes 11 bytes and prints
  // back unchanged.
  std::string body =
      "    <description>Orders of a customer</description>\n" +
      Columns(Column("ID", "<data-type>BIGINT</data-type><unique>true</unique>"
                           "<uniquevalue-generation><generator-name>OrderSeq</generator-name>"
                           "</uniquevalue-generation><description>key</description>"
                           "<nullable>false</nullable>") +
              Column("STATE", "<default-value>new</default-value><max-size>20</max-size>"
                              "<data-type>CHAR</data-type>") +
              Column("AT", "<data-type>DATETIME</data-type>"
                           "<default-value>2010-05-01 08:00:00</default-value>"));
  EXPECT_TRUE(Load(Document(Table("Orders", body))));
  ASSERT_NE(Defn("orders"), nullptr);
  EXPECT_STREQ(Defn("Orders")->description, "Orders of a customer");
  ColumnDefn* id = ColumnAt("Orders", 0);
  EXPECT_EQ(id->dataType, VEL_SQL_BIGINT);
  EXPECT_EQ(id->isUnique, 1);
  EXPECT_STREQ(id->generatorName, "OrderSeq");
  EXPECT_STREQ(id->description, "key");
  EXPECT_EQ(id->isNullable, 0);
  ColumnDefn* state = ColumnAt("Orders", 1);
  EXPECT_EQ(state->dataType, VEL_SQL_VARCHAR);
  EXPECT_EQ(state->maxSize, 20);
  EXPECT_STREQ(static_cast<const char*>(state->defaultValue), "new");
  EXPECT_EQ(state->defaultValueLength, 3);
  ColumnDefn* at = ColumnAt("Orders", 2);
  EXPECT_EQ(at->defaultValueLength, 11);
  char* printed = ConvertToStringFromColumnValue(at->defaultValue, at->dataType);
  EXPECT_STREQ(printed, "2010-05-01 08:00:00");
  free(printed);
  EXPECT_FALSE(log_.HasErrors()) << log_.Text();
}

TEST_F(DictionaryReaderTest, NullableUniqueAndMaxSizeTexts) {
  struct Case {
    const char* properties;
    uint8_t nullable;
    uint8_t unique;
    int32_t maxSize;
  };
  // nullable is 0 for FALSE, no and an empty element, and 1 for TRUE and true; unique becomes 1
  // only for lowercase true. max-size takes an optional sign and decimal digits, with leading
  // zeros allowed. 12a, a leading space, a doubled sign and anything outside -2147483647 to
  // 2147483647 give -1, while a sign with no digits gives 0.
  const Case cases[] = {
      {"", 1, 0, 0},
      {"<nullable>FALSE</nullable>", 0, 0, 0},
      {"<nullable>no</nullable>", 0, 0, 0},
      {"<nullable>TRUE</nullable>", 1, 0, 0},
      {"<nullable>true</nullable>", 1, 0, 0},
      {"<nullable/>", 0, 0, 0},
      {"<unique>TRUE</unique>", 1, 0, 0},
      {"<unique>true</unique>", 1, 1, 0},
      {"<max-size>50</max-size>", 1, 0, 50},
      {"", 1, 0, 0},  // follows the column with 50: every column starts afresh
      {"<max-size>12a</max-size>", 1, 0, -1},
      {"<max-size>+40</max-size>", 1, 0, 40},
      {"<max-size>-3</max-size>", 1, 0, -3},
      {"<max-size>99999999999</max-size>", 1, 0, -1},
      {"<max-size>2147483647</max-size>", 1, 0, 2147483647},
      {"<max-size>2147483648</max-size>", 1, 0, -1},
      {"<max-size>-2147483647</max-size>", 1, 0, -2147483647},
      {"<max-size>-2147483648</max-size>", 1, 0, -1},
      {"<max-size>+</max-size>", 1, 0, 0},     // a sign without digits reads as 0
      {"<max-size>-</max-size>", 1, 0, 0},
      {"<max-size> 5</max-size>", 1, 0, -1},
      {"<max-size>--5</max-size>", 1, 0, -1},
      {"<max-size>007</max-size>", 1, 0, 7},
  };
  std::string columns;
  // Columns are named C0, C1 and so on after their case index, so the case with 12a becomes C10,
  // the column named in the expected message.
  for (size_t i = 0; i < std::size(cases); ++i) {
    columns += Column("C" + std::to_string(i),
                      std::string("<data-type>VEL_SQL_INT</data-type>") + cases[i].properties);
  }
  EXPECT_TRUE(Load(Document(Table("T", Columns(columns)))));
  for (size_t i = 0; i < std::size(cases); ++i) {
    ColumnDefn* column = ColumnAt("T", static_cast<int>(i));
    ASSERT_NE(column, nullptr) << i;
    EXPECT_EQ(column->isNullable, cases[i].nullable) << cases[i].properties;
    EXPECT_EQ(column->isUnique, cases[i].unique) << cases[i].properties;
    EXPECT_EQ(column->maxSize, cases[i].maxSize) << cases[i].properties;
  }
  EXPECT_TRUE(
      log_.Has("[ERROR]", "Column C10: max-size \"12a\" is not a number; it is taken as -1.\n"));
}

TEST_F(DictionaryReaderTest, CharacterColumnsOf256OrMoreBecomeText) {
  // CHAR reads as VEL_SQL_VARCHAR. At a max-size of 300 it is held as VEL_SQL_TEXT, while 255
  // keeps VARCHAR, the same 256 boundary that CreateColumnDefn applies.
  EXPECT_TRUE(Load(Document(Table(
      "T", Columns(Column("A", "<data-type>CHAR</data-type><max-size>300</max-size>") +
                   Column("B", "<data-type>CHAR</data-type><max-size>255</max-size>"))))));
  EXPECT_EQ(ColumnAt("T", 0)->dataType, VEL_SQL_TEXT);
  EXPECT_EQ(ColumnAt("T", 1)->dataType, VEL_SQL_VARCHAR);
}

TEST_F(DictionaryReaderTest, AllowedValuesAsListOrRange) {
  // A list keeps its values in file order and skips comments between them, and a range takes from
  // and to. Elements after allowed-values, here the description, are still read for the column.
  EXPECT_TRUE(Load(Document(Table(
      "T", Columns(Column("L", "<data-type>CHAR</data-type><allowed-values><value>a</value>"
                               "<!-- b follows --><value>b</value><value>c</value>"
                               "</allowed-values>") +
                   Column("R", "<data-type>VEL_SQL_INT</data-type><allowed-values>"
                               "<from>1</from><to>9</to></allowed-values>"
                               "<description>after the range</description>"))))));
  AllowedValues* list = ColumnAt("T", 0)->allowedValues;
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->isRange, 0);
  EXPECT_STREQ(list->values[0], "a");
  EXPECT_STREQ(list->values[1], "b");
  EXPECT_STREQ(list->values[2], "c");
  EXPECT_EQ(list->values[3], nullptr);
  AllowedValues* range = ColumnAt("T", 1)->allowedValues;
  ASSERT_NE(range, nullptr);
  EXPECT_EQ(range->isRange, 1);
  EXPECT_STREQ(range->values[0], "1");
  EXPECT_STREQ(range->values[1], "9");
  EXPECT_STREQ(ColumnAt("T", 1)->description, "after the range");
  EXPECT_FALSE(log_.HasErrors()) << log_.Text();
}

TEST_F(DictionaryReaderTest, RangeWithoutItsUpperBoundLosesOnlyThatTable) {
  // A range missing its to bound drops the whole table, yet the tables before and after it load,
  // so reading resumes at the next table.
  EXPECT_TRUE(Load(Document(
      PlainTable("Before") +
      Table("Broken", Columns(Column("R", "<data-type>VEL_SQL_INT</data-type><allowed-values>"
                                          "<from>1</from></allowed-values>"))) +
      PlainTable("After"))));
  EXPECT_EQ(Defn("Broken"), nullptr);
  EXPECT_NE(Defn("Before"), nullptr);
  EXPECT_NE(Defn("After"), nullptr);
  EXPECT_TRUE(log_.Has("[ERROR]", "In the allowed values attribute, 'to' tag is missing.\n"));
}

TEST_F(DictionaryReaderTest, UnclosedValueEndsTheListWithTheValuesBefore) {
  // An element inside a value leaves that value unclosed. The list keeps only the values before
  // it, here a, still ends with a null entry, and the column's later properties are still read.
  EXPECT_TRUE(Load(Document(Table(
      "T", Columns(Column("L", "<data-type>CHAR</data-type><allowed-values><value>a</value>"
                               "<value>b<x/></value><value>c</value></allowed-values>"
                               "<description>still read</description>"))))));
  AllowedValues* list = ColumnAt("T", 0)->allowedValues;
  ASSERT_NE(list, nullptr);
  EXPECT_STREQ(list->values[0], "a");
  EXPECT_EQ(list->values[1], nullptr);
  EXPECT_STREQ(ColumnAt("T", 0)->description, "still read");
  EXPECT_TRUE(log_.Has("[ERROR]", "\n No ending Value tag\n"));
}

TEST_F(DictionaryReaderTest, UnclosedRangeBoundsAbandonTheTable) {
  struct Case {
    const char* allowed;
    const char* message;
  };
  // Each case breaks the range in a different way: an element inside from, an element inside to,
  // or a value where to should be. All three drop the table and log the missing to, so that
  // message is counted 3 times across the loop; the first two also log a message of their own.
  const Case cases[] = {{"<from>1<x/></from><to>9</to>", "\nNo Ending FROM tag \n"},
                        {"<from>1</from><to>9<x/></to>", "\nNo ending TO tag \n"},
                        {"<from>1</from><value>9</value>", nullptr}};
  for (const Case& c : cases) {
    // The dictionary is emptied before each case so that a T left from an earlier case cannot hide
    // a failure; the log is not emptied.
    FreeAllTableDefns();
    EXPECT_TRUE(Load(Document(
        Table("T", Columns(Column("R", std::string("<data-type>VEL_SQL_INT</data-type>"
                                                   "<allowed-values>") +
                                           c.allowed + "</allowed-values>"))) +
        PlainTable("After"))));
    EXPECT_EQ(Defn("T"), nullptr) << c.allowed;
    EXPECT_NE(Defn("After"), nullptr) << c.allowed;
    if (c.message != nullptr) {
      EXPECT_TRUE(log_.Has("[ERROR]", c.message)) << c.allowed;
    }
  }
  EXPECT_EQ(log_.Count("[ERROR]", "In the allowed values attribute, 'to' tag is missing.\n"), 3u);
}

TEST_F(DictionaryReaderTest, PrimaryKeyColumnsInOrder) {
  // Primary key columns keep file order, B then A, and a comment between them is skipped.
  EXPECT_TRUE(Load(Document(Table(
      "T",
      Columns(IntColumn("A") + IntColumn("B")) +
          "    <primary-key><primary-key-column>B</primary-key-column>\n"
          "      <!-- then A --><primary-key-column>A</primary-key-column></primary-key>\n"))));
  ConstraintDefn* constraints = Defn("T")->constraints;
  ASSERT_EQ(constraints->primaryKeyCount, 2);
  EXPECT_STREQ(constraints->primaryKeyColumns[0], "B");
  EXPECT_STREQ(constraints->primaryKeyColumns[1], "A");
  EXPECT_FALSE(log_.HasErrors()) << log_.Text();
}

TEST_F(DictionaryReaderTest, AnyOtherElementEndsThePrimaryKey) {
  struct Case {
    const char* primaryKey;
    std::vector<const char*> columns;
  };
  // Any element other than primary-key-column ends the primary key, even one that only wraps a
  // primary-key-column, as in the second case where no column is taken. The foreign key and the
  // following table are still read, and no error is logged.
  const Case cases[] = {
      {"<primary-key-column>A</primary-key-column><unknown/>"
       "<primary-key-column>B</primary-key-column>",
       {"A"}},
      {"<unknown><primary-key-column>B</primary-key-column></unknown>"
       "<primary-key-column>A</primary-key-column>",
       {}},
      {"<primary-key-column>A</primary-key-column><column name=\"B\"/>"
       "<primary-key-column>B</primary-key-column>",
       {"A"}},
  };
  for (const Case& c : cases) {
    FreeAllTableDefns();
    EXPECT_TRUE(Load(Document(Table(
        "T", Columns(IntColumn("A") + IntColumn("B")) + "    <primary-key>" + c.primaryKey +
                 "</primary-key>\n    <foreign-keys>" +
                 ForeignKey("reference-table-name=\"O\"", Pair("B", "ID"), "") +
                 "</foreign-keys>\n") +
        PlainTable("After"))));
    ASSERT_NE(Defn("T"), nullptr) << c.primaryKey;
    ConstraintDefn* constraints = Defn("T")->constraints;
    ASSERT_EQ(constraints->primaryKeyCount, static_cast<int32_t>(c.columns.size())) << c.primaryKey;
    for (size_t i = 0; i < c.columns.size(); ++i) {
      EXPECT_STREQ(constraints->primaryKeyColumns[i], c.columns[i]) << c.primaryKey;
    }
    EXPECT_NE(ForeignKeyAt("T", 0), nullptr) << "reading goes on after the primary key";
    EXPECT_NE(Defn("After"), nullptr);
  }
  EXPECT_FALSE(log_.HasErrors()) << log_.Text();
}

TEST_F(DictionaryReaderTest, UnclosedPrimaryKeyColumnEndsThePrimaryKey) {
  // An element inside the second primary-key-column ends the key with A alone, and C after it is
  // lost, yet the foreign keys that follow are read.
  EXPECT_TRUE(Load(Document(Table(
      "T", Columns(IntColumn("A") + IntColumn("B") + IntColumn("C")) +
               "    <primary-key><primary-key-column>A</primary-key-column>"
               "<primary-key-column>B<x/></primary-key-column>"
               "<primary-key-column>C</primary-key-column></primary-key>\n" +
               "    <foreign-keys>" +
               ForeignKey("reference-table-name=\"Other\"", Pair("C", "ID"), "") +
               "</foreign-keys>\n"))));
  ConstraintDefn* constraints = Defn("T")->constraints;
  ASSERT_EQ(constraints->primaryKeyCount, 1);
  EXPECT_STREQ(constraints->primaryKeyColumns[0], "A");
  EXPECT_NE(ForeignKeyAt("T", 0), nullptr) << "reading goes on after the primary key";
  EXPECT_TRUE(log_.Has("[ERROR]", "\nMissing primary-key-column end tag\n"));
}

TEST_F(DictionaryReaderTest, TwoColumnForeignKeyWithCascade) {
  // Each fk-column pair becomes its own ForeignKeyDefn carrying its foreign-key's table name and
  // flags, so two elements give 3 keys. Only uppercase ON-DELETE-CASCADE sets cascade, and only
  // lowercase true sets isbidirectional, which is why the third key, written in the other case for
  // both, has 0 for both.
  EXPECT_TRUE(Load(Document(Table(
      "Lines", Columns(IntColumn("ORDER_ID") + IntColumn("SHOP_ID") + IntColumn("ITEM")) +
                   "    <foreign-keys>\n" +
                   ForeignKey("reference-table-name=\"Orders\" isbidirectional=\"true\"",
                              Pair("ORDER_ID", "ID") + Pair("SHOP_ID", "SHOP"),
                              "        <fk-constraints>ON-DELETE-CASCADE</fk-constraints>\n") +
                   ForeignKey("reference-table-name=\"Items\" isbidirectional=\"TRUE\"",
                              Pair("ITEM", "ID"),
                              "        <fk-constraints>on-delete-cascade</fk-constraints>\n") +
                   "    </foreign-keys>\n"))));
  ASSERT_NE(Defn("Lines"), nullptr);
  ASSERT_EQ(Defn("Lines")->constraints->foreignKeys->count, 3);
  const char* expected[3][3] = {{"ORDER_ID", "ID", "Orders"}, {"SHOP_ID", "SHOP", "Orders"},
                                {"ITEM", "ID", "Items"}};
  for (int i = 0; i < 3; ++i) {
    ForeignKeyDefn* key = ForeignKeyAt("Lines", i);
    EXPECT_STREQ(key->localColumn, expected[i][0]);
    EXPECT_STREQ(key->referenceColumn, expected[i][1]);
    EXPECT_STREQ(key->referenceTableName, expected[i][2]);
    EXPECT_EQ(key->onDeleteCascade, i < 2 ? 1 : 0);
    EXPECT_EQ(key->isBidirectional, i < 2 ? 1 : 0);
  }
  // The lookup by local column ignores case and finds the second pair by shop_id.
  EXPECT_EQ(GetForeignKeyDefn(Defn("Lines"), "shop_id"), ForeignKeyAt("Lines", 1));
  EXPECT_FALSE(log_.HasErrors()) << log_.Text();
}

TEST_F(DictionaryReaderTest, UnclosedForeignKeyColumnsEndTheForeignKeys) {
  struct Case {
    std::string foreignKeys;
    std::vector<const char*> messages;
    int keys;  // pairs that stay defined
  };
  const std::string cascade = "<fk-constraints>ON-DELETE-CASCADE</fk-constraints>";
  // Each case gives the foreign-keys text, the expected messages and how many pairs survive. A
  // broken pair ends every later pair and foreign-key element of the table, while pairs read
  // before it stay. In the second case the first pair's reference column is broken, so nothing is
  // kept, not even the whole B to ID2 pair after it.
  const Case cases[] = {
      {ForeignKey("reference-table-name=\"O\"",
                  Pair("A", "ID") +
                      "<fk-column><fk-local-column>B<x/></fk-local-column></fk-column>",
                  cascade) +
           ForeignKey("reference-table-name=\"P\"", Pair("B", "ID"), ""),
       {"\n Missing endof FK-LOCAL-COLUMN tag\n", "\nMissing end FK-COLUMNS\n"},
       1},
      {ForeignKey("reference-table-name=\"O\"",
                  "<fk-column><fk-local-column>A</fk-local-column><fk-reference-column>ID<x/>"
                  "</fk-reference-column></fk-column>" + Pair("B", "ID2"),
                  cascade) +
           ForeignKey("reference-table-name=\"P\"", Pair("B", "ID"), ""),
       {"\nMissing endof FK-REFERENCE-COLUMN\n", "\nMissing end FK-COLUMNS\n"},
       0},
      {ForeignKey("reference-table-name=\"O\"",
                  "<fk-column><fk-local-column>A<x/></fk-local-column></fk-column>", cascade),
       {"\n Missing endof FK-LOCAL-COLUMN tag\n", "\nMissing end FK-COLUMNS\n"},
       0},
      {ForeignKey("reference-table-name=\"O\"", Pair("A", "ID"),
                  "<fk-constraints>ON-DELETE-CASCADE<x/></fk-constraints>") +
           ForeignKey("reference-table-name=\"P\"", Pair("B", "ID"), ""),
       {"\nMissing endof FK-CONSTRAINTS tag\n"},
       1},
  };
  for (const Case& c : cases) {
    FreeAllTableDefns();
    EXPECT_TRUE(Load(Document(
        Table("T", Columns(IntColumn("A") + IntColumn("B")) + "    <foreign-keys>" +
                       c.foreignKeys + "</foreign-keys>\n") +
        PlainTable("After"))));
    EXPECT_NE(Defn("After"), nullptr);
    for (const char* message : c.messages) EXPECT_TRUE(log_.Has("[ERROR]", message)) << message;
    ASSERT_NE(Defn("T"), nullptr) << "the table stands without the broken key";
    ASSERT_EQ(Defn("T")->columns->count, 2);
    if (c.keys == 0) {
      EXPECT_EQ(Defn("T")->constraints->foreignKeys, nullptr) << c.foreignKeys;
      continue;
    }
    ASSERT_NE(Defn("T")->constraints->foreignKeys, nullptr);
    ASSERT_EQ(Defn("T")->constraints->foreignKeys->count, c.keys);
    EXPECT_STREQ(ForeignKeyAt("T", 0)->localColumn, "A");
    // The kept pair has no cascade. In the first three cases the fk-constraints element lies after
    // the break, and in the last it is the part that broke.
    EXPECT_EQ(ForeignKeyAt("T", 0)->onDeleteCascade, 0) << "the constraint was not reached";
  }
}

TEST_F(DictionaryReaderTest, ForeignKeyPairsAreLookedForUnderAMisnamedFirstChild) {
  // fk-cols is not the expected fk-columns, yet the pairs inside it are found, with only a debug
  // message.
  EXPECT_TRUE(Load(Document(Table(
      "T", Columns(IntColumn("A")) +
               "    <foreign-keys><foreign-key reference-table-name=\"O\"><fk-cols>" +
               Pair("A", "ID") + "</fk-cols></foreign-key></foreign-keys>\n"))));
  ASSERT_NE(ForeignKeyAt("T", 0), nullptr);
  EXPECT_STREQ(ForeignKeyAt("T", 0)->referenceColumn, "ID");
  EXPECT_TRUE(log_.Has("[DEBUG]", "fk-columns tag not found \n"));
}

TEST_F(DictionaryReaderTest, AttributesBeyondTheRecognisedOnesAreReported) {
  // On the table, system is a recognised attribute, as the naming test shows, while label on the
  // column is not. The single message therefore comes from the column, which still gets its name.
  EXPECT_TRUE(Load(Document(
      "  <table name=\"T\" system=\"true\">\n" +
      Columns("      <column name=\"A\" label=\"shown\"><data-type>TEXT</data-type></column>\n") +
      "  </table>\n")));
  ASSERT_NE(Defn("T"), nullptr);
  EXPECT_STREQ(ColumnAt("T", 0)->name, "A");
  EXPECT_EQ(log_.Count("[ERROR]", "\n Not all Attributes were read\n"), 1u);
}

TEST_F(DictionaryReaderTest, ElementNamesInsideATableIgnoreLetterCase) {
  // Elements inside a table match regardless of case, including Description, COLUMNS, Column and
  // DATA-TYPE, and so do type names. The table element itself must be lowercase, so TABLE defines
  // nothing.
  EXPECT_TRUE(Load(Document(
      "  <table name=\"T\"><Description>d</Description><COLUMNS><Column name=\"A\">"
      "<DATA-TYPE>date</DATA-TYPE></Column></COLUMNS></table>\n"
      "  <TABLE name=\"Upper\">" + Columns(IntColumn("A")) + "</TABLE>\n")));
  ASSERT_NE(Defn("T"), nullptr);
  EXPECT_STREQ(Defn("T")->description, "d");
  EXPECT_EQ(ColumnAt("T", 0)->dataType, VEL_SQL_DATE);
  EXPECT_EQ(Defn("Upper"), nullptr) << "the table element itself is matched exactly";
}

TEST_F(DictionaryReaderTest, TablesThatCannotBeDefinedAreRefusedAndTheOthersStay) {
  struct Case {
    std::string table;
    const char* message;
  };
  // Each case is a table that cannot be defined and the message giving the reason: no name
  // attribute (label does not count), a column without a name, primary-key before columns, a
  // second columns element, no columns element even in an empty table element, or a foreign-key
  // with no reference-table-name. Only T is dropped, leaving two tables.
  const Case cases[] = {
      {"  <table>" + Columns(IntColumn("A")) + "</table>\n",
       "A table element has no name; the table is not defined.\n"},
      {"  <table label=\"T\">" + Columns(IntColumn("A")) + "</table>\n",
       "A table element has no name; the table is not defined.\n"},
      {Table("T", Columns("<column><data-type>TEXT</data-type></column>")),
       "Table T: a column has no name; the table is not defined.\n"},
      {Table("T", Columns("<column label=\"A\"><data-type>TEXT</data-type></column>")),
       "Table T: a column has no name; the table is not defined.\n"},
      {Table("T", "<primary-key><primary-key-column>A</primary-key-column></primary-key>" +
                      Columns(IntColumn("A"))),
       "Table T: the primary-key element is out of place; the table is not defined.\n"},
      {Table("T", Columns(IntColumn("A")) + Columns(IntColumn("B"))),
       "Table T: the columns element is out of place; the table is not defined.\n"},
      {Table("T", "<description>only</description>"),
       "Table T has no columns element; the table is not defined.\n"},
      {"  <table name=\"T\"/>\n", "Table T has no columns element; the table is not defined.\n"},
      {Table("T", Columns(IntColumn("A")) + "<foreign-keys><foreign-key>" + Pair("A", "ID") +
                      "</foreign-key></foreign-keys>"),
       "Table T: a foreign-key has no reference-table-name; the table is not defined.\n"},
  };
  for (const Case& c : cases) {
    FreeAllTableDefns();
    EXPECT_TRUE(Load(Document(PlainTable("Before") + c.table + PlainTable("After")))) << c.table;
    EXPECT_EQ(Defn("T"), nullptr) << c.table;
    EXPECT_EQ(TableCount(), 2) << c.table;
    EXPECT_NE(Defn("Before"), nullptr);
    EXPECT_NE(Defn("After"), nullptr);
    EXPECT_TRUE(log_.Has("[ERROR]", c.message)) << c.message;
  }
}

// Faults inside a table that end only the construct they stand in, or leave a field empty: the
// table is defined all the same, between the tables around it.
TEST_F(DictionaryReaderTest, FaultsInsideATableKeepTheTable) {
  using Check = void (*)(const TableDefn*);
  // body goes inside table T, and check then inspects the T that was defined.
  struct Case {
    std::string body;
    Check check;
  };
  const std::string twoColumns = Columns(IntColumn("A") + IntColumn("B"));
  const Case cases[] = {
      // The first fk-column is broken: the foreign keys end there, with no pair.
      {twoColumns + "<foreign-keys>" +
           ForeignKey("reference-table-name=\"O\"",
                      "<fk-column><fk-local-column>A<x/></fk-local-column>"
                      "<fk-reference-column>ID</fk-reference-column></fk-column>" +
                          Pair("B", "ID"),
                      "") +
           "</foreign-keys>",
       [](const TableDefn* t) {
         // The broken first pair ends the foreign keys before any pair is added, so foreignKeys
         // stays null while both columns stand.
         EXPECT_EQ(t->columns->count, 2);
         EXPECT_EQ(t->constraints->foreignKeys, nullptr);
       }},
      // A pair with one of its columns keeps that one.
      {twoColumns + "<foreign-keys>" +
           ForeignKey("reference-table-name=\"O\"",
                      "<fk-column><fk-local-column>A</fk-local-column></fk-column>"
                      "<fk-column><fk-reference-column>ID</fk-reference-column></fk-column>",
                      "<fk-constraints>ON-DELETE-CASCADE</fk-constraints>") +
           "</foreign-keys>",
       [](const TableDefn* t) {
         ASSERT_NE(t->constraints->foreignKeys, nullptr);
         // Each fk-column gives a key even when it has only one side. The first key has only its
         // local column and the second only its reference column, and both carry the table name
         // and cascade flag of their foreign-key.
         ASSERT_EQ(t->constraints->foreignKeys->count, 2);
         auto* local =
             static_cast<ForeignKeyDefn*>(ElementAt(t->constraints->foreignKeys, 0)->element);
         auto* reference =
             static_cast<ForeignKeyDefn*>(ElementAt(t->constraints->foreignKeys, 1)->element);
         EXPECT_STREQ(local->localColumn, "A");
         EXPECT_EQ(local->referenceColumn, nullptr);
         EXPECT_EQ(reference->localColumn, nullptr);
         EXPECT_STREQ(reference->referenceColumn, "ID");
         EXPECT_STREQ(reference->referenceTableName, "O");
         EXPECT_EQ(reference->onDeleteCascade, 1);
         PrintTableDefn(t);  // absent texts print as empty
       }},
      // A foreign key without pairs gives none.
      {twoColumns + "<foreign-keys><foreign-key reference-table-name=\"O\"/></foreign-keys>",
       [](const TableDefn* t) { EXPECT_EQ(t->constraints->foreignKeys, nullptr); }},
      // An empty primary-key-column counts, with an empty name.
      {twoColumns + "<primary-key><primary-key-column/><primary-key-column>B"
                    "</primary-key-column></primary-key>",
       [](const TableDefn* t) {
         ASSERT_EQ(t->constraints->primaryKeyCount, 2);
         EXPECT_STREQ(t->constraints->primaryKeyColumns[0], "");
         EXPECT_STREQ(t->constraints->primaryKeyColumns[1], "B");
       }},
      // An empty columns element: a table without columns, with its constraints.
      {"<description>none yet</description><columns/>"
       "<primary-key><primary-key-column>A</primary-key-column></primary-key>",
       [](const TableDefn* t) {
         // The columns vector exists with no entries rather than being null, and the primary key
         // naming A is kept although the table has no column A.
         ASSERT_NE(t->columns, nullptr);
         EXPECT_EQ(t->columns->count, 0);
         EXPECT_STREQ(t->description, "none yet");
         EXPECT_EQ(t->constraints->primaryKeyCount, 1);
       }},
      {"<columns>\n</columns>",
       [](const TableDefn* t) { EXPECT_EQ(t->columns->count, 0); }},
      // Column names that repeat, exactly or in another letter case: every column stands, and
      // a lookup by name finds the first of that exact spelling.
      {Columns(IntColumn("Id") + IntColumn("ID") +
               Column("Id", "<data-type>TEXT</data-type>")),
       [](const TableDefn* t) {
         // Of Id, ID and a second Id typed TEXT, a lookup by Id returns the first, an INT, and a
         // lookup by ID returns the one at position 1, because column names match exactly.
         EXPECT_EQ(t->columns->count, 3);
         EXPECT_EQ(GetColumnDefnType(t->name, "Id"), VEL_SQL_INT);
         EXPECT_EQ(GetColumnDefnEntry(t->name, "ID"), ElementAt(t->columns, 1)->element);
       }},
      // A default its type cannot hold: the column has no default.
      {Columns(Column("F", "<data-type>BOOLEAN</data-type><default-value>yes</default-value>") +
               Column("G", "<data-type>BOOLEAN</data-type><default-value>TRUE</default-value>")),
       [](const TableDefn* t) {
         // A boolean column cannot hold yes, so F loses its default. It can hold TRUE, so G's
         // default takes 1 byte.
         ColumnDefn* f = static_cast<ColumnDefn*>(ElementAt(t->columns, 0)->element);
         EXPECT_EQ(f->dataType, VEL_SQL_BOOLEAN);
         EXPECT_EQ(f->defaultValue, nullptr);
         EXPECT_EQ(f->defaultValueLength, 0);
         ColumnDefn* g = static_cast<ColumnDefn*>(ElementAt(t->columns, 1)->element);
         ASSERT_NE(g->defaultValue, nullptr);
         EXPECT_EQ(g->defaultValueLength, 1);
       }},
  };
  for (const Case& c : cases) {
    FreeAllTableDefns();
    // Each body sits between two plain tables, so any fault that spilled beyond T would change the
    // count of 3.
    EXPECT_TRUE(Load(Document(PlainTable("Before") + Table("T", c.body) + PlainTable("After"))))
        << c.body;
    ASSERT_EQ(TableCount(), 3) << c.body << "\n" << log_.Text();
    EXPECT_NE(Defn("Before"), nullptr);
    EXPECT_NE(Defn("After"), nullptr);
    ASSERT_NE(Defn("T"), nullptr) << c.body;
    SCOPED_TRACE(c.body);
    c.check(Defn("T"));
  }
  EXPECT_TRUE(log_.Has("[ERROR]", "\n Missing endof FK-LOCAL-COLUMN tag\n"));
  EXPECT_TRUE(log_.Has("[ERROR]", "Default value \"yes\" of column F cannot be held as type 19; "
                                  "the column has no default.\n"));
  // None of these faults refuses the table, so the phrase not defined appears nowhere in the log.
  EXPECT_EQ(log_.Text().find("not defined"), std::string::npos) << log_.Text();
}

TEST_F(DictionaryReaderTest, NamesAreTheFirstRecognisedAttributeValue) {
  // label is never taken as a name. The first column, with label then system, is named S, and the
  // second, with system before name, is named N. The second table, with isbidirectional before
  // reference-table-name, is named Ref. An empty name attribute counts as a name for tables and
  // columns alike.
  EXPECT_TRUE(Load(
      Document("  <table system=\"Sys\">" +
               Columns("<column label=\"x\" system=\"S\"><data-type>TEXT</data-type></column>"
                       "<column system=\"S2\" name=\"N\"><data-type>TEXT</data-type></column>") +
               "</table>\n"
               "  <table isbidirectional=\"Bi\" reference-table-name=\"Ref\">" +
               Columns(IntColumn("A")) +
               "</table>\n"
               "  <table name=\"\" system=\"Ignored\">" +
               Columns(Column("", "<data-type>TEXT</data-type>")) + "</table>\n")));
  ASSERT_EQ(TableCount(), 3) << log_.Text();
  ASSERT_NE(Defn("Sys"), nullptr);
  EXPECT_STREQ(ColumnAt("Sys", 0)->name, "S");
  EXPECT_STREQ(ColumnAt("Sys", 1)->name, "N");
  EXPECT_NE(Defn("Ref"), nullptr);
  ASSERT_NE(Defn(""), nullptr) << "an empty name is a name";
  EXPECT_STREQ(ColumnAt("", 0)->name, "");
  EXPECT_TRUE(log_.Has("[TRACE]", "@@@@Parsing Table Info : Sys @@@@\n"));
  EXPECT_TRUE(log_.Has("[TRACE]", "@@@@Parsing Table Info : Ref @@@@\n"));
}

TEST_F(DictionaryReaderTest, AttributesAreReadOnlyOnTableColumnPrimaryKeyAndForeignKey) {
  // Attributes on columns, foreign-keys, fk-columns, fk-column, fk-local-column and fk-constraints
  // are not read, so their label attributes raise no error. The trace counts the elements whose
  // attributes are read: the table, the two columns, primary-key and foreign-key, 5 in all.
  EXPECT_TRUE(Load(Document(
      "  <table name=\"T\">\n    <columns label=\"c\" name=\"Cols\">" + IntColumn("A") +
      IntColumn("B") + "</columns>\n" +
      "    <primary-key><primary-key-column>A</primary-key-column></primary-key>\n"
      "    <foreign-keys label=\"f\" name=\"Keys\">\n" +
      "      <foreign-key reference-table-name=\"O\">\n"
      "        <fk-columns label=\"x\"><fk-column label=\"y\"><fk-local-column label=\"z\">B"
      "</fk-local-column><fk-reference-column>ID</fk-reference-column></fk-column></fk-columns>\n"
      "        <fk-constraints label=\"w\">ON-DELETE-CASCADE</fk-constraints>\n"
      "      </foreign-key>\n    </foreign-keys>\n  </table>\n")));
  ASSERT_NE(Defn("T"), nullptr);
  ASSERT_NE(ForeignKeyAt("T", 0), nullptr);
  EXPECT_EQ(ForeignKeyAt("T", 0)->onDeleteCascade, 1);
  // table, two columns, primary-key and foreign-key; neither columns nor foreign-keys.
  EXPECT_EQ(log_.Count("[TRACE]", "\nInside AllocateAndStrcpyAttrib\n\n"), 5u);
  EXPECT_FALSE(log_.HasErrors()) << log_.Text();

  FreeAllTableDefns();
  // A label on primary-key is read and, because it is not recognised, reported.
  EXPECT_TRUE(Load(Document(Table(
      "T", Columns(IntColumn("A")) +
               "<primary-key label=\"p\"><primary-key-column>A</primary-key-column>"
               "</primary-key>"))));
  EXPECT_EQ(log_.Count("[ERROR]", "\n Not all Attributes were read\n"), 1u)
      << "the primary-key element's attributes are read";
}

TEST_F(DictionaryReaderTest, ColumnWithoutDataTypeIsNotSupported) {
  // A column with no data-type, an empty one or an unknown name gets type 0 and is kept. An
  // unknown name such as VARCHAR adds no message, so three columns give only two messages.
  EXPECT_TRUE(Load(Document(Table(
      "T", Columns(Column("A", "<description>no type</description>") +
                   Column("B", "<data-type></data-type>") +
                   Column("C", "<data-type>VARCHAR</data-type>"))))));
  for (int i = 0; i < 3; ++i) EXPECT_EQ(ColumnAt("T", i)->dataType, 0);
  EXPECT_EQ(
      log_.Count("[ERROR]",
                 "Column data type not supported - Error while creating column definition.\n"),
      2u);
}

TEST_F(DictionaryReaderTest, TolerantOfSpacingCommentsCdataAndUnknownElements) {
  // Line ends, comments, CDATA and unknown elements at any level are passed over. A file-level
  // description belongs to no table, and a data-type inside the unknown extra element does not
  // change the column's type. CDATA text is taken verbatim, and text split by a comment is joined
  // into xy.
  std::string text =
      "<?xml version=\"1.0\"?>\r\n<!-- a dictionary -->\r\n<data-dictionary>\r\n"
      "<description>The whole file</description>\r\n<unknown><deep>x</deep></unknown>\r\n"
      "<table name=\"T\">\r\n  <note>skipped</note>\r\n  <columns>\r\n"
      "    <other/>\r\n    <column name=\"A\">\r\n      <data-type>VEL_SQL_CHAR</data-type>\r\n"
      "      <!-- comment --><description><![CDATA[a <b> c]]></description>\r\n"
      "      <extra><data-type>BLOB</data-type></extra>\r\n"
      "      <default-value>x<!-- inside -->y</default-value>\r\n"
      "    </column>\r\n  </columns>\r\n</table>\r\n</data-dictionary>\r\n";
  EXPECT_TRUE(Load(text));
  ASSERT_NE(Defn("T"), nullptr);
  ASSERT_EQ(Defn("T")->columns->count, 1);
  EXPECT_EQ(Defn("T")->description, nullptr);
  ColumnDefn* column = ColumnAt("T", 0);
  EXPECT_EQ(column->dataType, VEL_SQL_CHAR);
  EXPECT_STREQ(column->description, "a <b> c");
  EXPECT_STREQ(static_cast<const char*>(column->defaultValue), "xy");
  EXPECT_FALSE(log_.HasErrors()) << log_.Text();
}

TEST_F(DictionaryReaderTest, RepeatedNamesAreAddedAndTheFirstIsFound) {
  // Two tables whose names differ only in case are both added, and the lookup finds the first,
  // whose column is A.
  EXPECT_TRUE(Load(Document(Table("Users", Columns(IntColumn("A"))) +
                            Table("USERS", Columns(IntColumn("B"))))));
  EXPECT_EQ(TableCount(), 2);
  EXPECT_STREQ(ColumnAt("users", 0)->name, "A");
}

// ---------------------------------------------------------------------------------------------
// Malformed and hostile XML

TEST_F(DictionaryReaderTest, MalformedXmlKeepsTheTablesReadBeforeIt) {
  std::string whole = Document(PlainTable("First") + PlainTable("Second"));
  // Cutting the text 40 characters past the start of the second table leaves the XML unfinished.
  // The first table was defined before the parser failed and it stays, while the load still
  // returns true.
  std::string truncated = whole.substr(0, whole.find("<table name=\"Second\"") + 40);
  std::string path = Write("broken.xml", truncated);
  EXPECT_TRUE(LoadDataDictFromXMLFile(path.c_str())) << "the failure is told by the log";
  EXPECT_NE(Defn("First"), nullptr);
  EXPECT_EQ(Defn("Second"), nullptr);
  EXPECT_TRUE(log_.Has("[ERROR]", "\nxmlTextReaderRead returned error \n"));
  EXPECT_TRUE(log_.Has("[ERROR]", path + " : failed to parse\n"));
  EXPECT_EQ(GetXmlTagInfoRoot(), nullptr);
}

TEST_F(DictionaryReaderTest, UnfinishedFileDescriptionStopsTheFile) {
  // An unclosed file-level description stops the file at that point: the table after it is not
  // defined, and the file is reported as failed to parse.
  std::string path = Write("description.xml",
                           "<data-dictionary>" + PlainTable("First") +
                               "<description>never closed\n" + PlainTable("Second"));
  EXPECT_TRUE(LoadDataDictFromXMLFile(path.c_str()));
  EXPECT_NE(Defn("First"), nullptr);
  EXPECT_EQ(Defn("Second"), nullptr);
  EXPECT_TRUE(log_.Has("[ERROR]", "\nNo Description end tag\n"));
  EXPECT_TRUE(log_.Has("[ERROR]", path + " : failed to parse\n"));
}

TEST_F(DictionaryReaderTest, DeepNestingIsRefusedByTheParserWithoutHarm) {
  // Puts 5000 nested elements inside one column. The parser refuses the depth, the table holding
  // them is not defined, and the table before it stays.
  std::string deep;
  for (int i = 0; i < 5000; ++i) deep += "<a>";
  for (int i = 0; i < 5000; ++i) deep += "</a>";
  EXPECT_TRUE(Load(Document(PlainTable("First") +
                            Table("Deep", Columns(Column("A", deep))) + PlainTable("Last"))));
  EXPECT_NE(Defn("First"), nullptr);
  EXPECT_EQ(Defn("Deep"), nullptr);
}

TEST_F(DictionaryReaderTest, ExternalEntitiesAndDtdsAreNotLoaded) {
  // The document declares a DTD and three entities: two external, one of them naming a local file,
  // and one internal. The default text must hold neither the file's content nor the internal
  // entity's replacement text, so no external resource is read and no entity is substituted.
  std::string secret = Write("secret.txt", "SECRET-CONTENT");
  EXPECT_TRUE(Load(
      "<?xml version=\"1.0\"?>\n"
      "<!DOCTYPE data-dictionary SYSTEM \"http://127.0.0.1:9/dictionary.dtd\" [\n"
      "  <!ENTITY secret SYSTEM \"file://" + secret + "\">\n"
      "  <!ENTITY remote SYSTEM \"http://127.0.0.1:9/remote.txt\">\n"
      "  <!ENTITY word \"inner\">\n"
      "]>\n<data-dictionary>" +
      Table("T", Columns(Column("A", "<data-type>TEXT</data-type>"
                                     "<default-value>a&secret;&remote;&word;b</default-value>"))) +
      "</data-dictionary>\n"));
  ASSERT_NE(Defn("T"), nullptr);
  const char* value = static_cast<const char*>(ColumnAt("T", 0)->defaultValue);
  ASSERT_NE(value, nullptr);
  EXPECT_EQ(std::string(value).find("SECRET"), std::string::npos);
  EXPECT_EQ(std::string(value).find("inner"), std::string::npos);
}

TEST_F(DictionaryReaderTest, ParserReportsGoToTheLogNotToStandardError) {
  const std::string inputs[] = {
      Document(PlainTable("T")) + "<trailing/>",
      std::string("\xfe\xff" "\x00<" "\x00" "d" "\xd8\x00" "\x00>", 10),  // a lone surrogate
      "<?xml version=\"1.0\" encoding=\"no-such-encoding\"?><data-dictionary/>"};
  for (const std::string& input : inputs) {
    ::testing::internal::CaptureStderr();
    EXPECT_TRUE(Load(input));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  }
  std::string text = log_.Text();
  EXPECT_NE(text.find("[ERROR] " + dir_.file("dictionary.xml") + ":9: Extra content at the end"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("[ERROR] input conversion failed"), std::string::npos) << text;
}

TEST_F(DictionaryReaderTest, UnopenableFilesAreReportedAndOnlyAMissingPathIsFalse) {
  // A missing file and a directory both make the load return true and log an error naming the
  // path; the missing file is logged once by each of the two functions, hence 2. Only a null path
  // makes LoadDataDictFromXMLFile return false, while XmlDataParser returns true for it too. None
  // of these calls defines a table.
  std::string missing = dir_.file("missing.xml");
  EXPECT_TRUE(LoadDataDictFromXMLFile(missing.c_str()));
  EXPECT_TRUE(XmlDataParser(missing.c_str()));
  EXPECT_EQ(log_.Count("[ERROR]", "Unable to open " + missing + "\n"), 2u);
  EXPECT_TRUE(LoadDataDictFromXMLFile(dir_.path().c_str())) << "a directory";
  EXPECT_TRUE(log_.Has("[ERROR]", "Unable to open " + dir_.path() + "\n"));
  EXPECT_FALSE(LoadDataDictFromXMLFile(nullptr));
  EXPECT_TRUE(XmlDataParser(nullptr));
  EXPECT_EQ(TableCount(), 0);

  std::string broken = Write("broken.xml", Document(PlainTable("T")) + "<trailing/>");
  EXPECT_TRUE(XmlDataParser(broken.c_str()));
  EXPECT_TRUE(log_.Has("[ERROR]", broken + " : failed to parse\n"));
}

// ---------------------------------------------------------------------------------------------
// The tag-info tree

TEST(XmlTagInfoTree, RecordsAreZeroFilledAndListsAreReleasedWhole) {
  // BuildTableDefn returns false while no tag-info tree exists. CreateandInitXmlTagInfo returns
  // records with every field zeroed, and FreeXmlTagInfoList releases a record together with its
  // child, its siblings and their values, and accepts null.
  EXPECT_FALSE(BuildTableDefn()) << "nothing is built without a tree";
  XmlTagInfo* first = CreateandInitXmlTagInfo();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->tagName, nullptr);
  EXPECT_EQ(first->attributeCount, 0);
  EXPECT_EQ(first->firstChild, nullptr);
  first->tagName = strdup("columns");
  first->firstChild = CreateandInitXmlTagInfo();
  first->nextSibling = CreateandInitXmlTagInfo();
  first->nextSibling->values = static_cast<char**>(calloc(1, sizeof(char*)));
  first->nextSibling->values[0] = strdup("v");
  first->nextSibling->valueCount = 1;
  FreeXmlTagInfoList(first);  // the sanitizers and valgrind see any leak
  FreeXmlTagInfoList(nullptr);
}

// ---------------------------------------------------------------------------------------------
// The list file and its places

class DataDirectoryTest : public DictionaryReaderTest {
 protected:
  // <dir>/work is the working directory, so "../data" is <dir>/data.
  void SetUp() override {
    // The working directory is process-wide, so TearDown must restore it before the base class
    // cleans up.
    std::filesystem::create_directories(dir_.file("work"));
    saved_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_.file("work"));
  }
  void TearDown() override {
    std::filesystem::current_path(saved_);
    DictionaryReaderTest::TearDown();
  }
  // Writes a file under <dir>/directory, creating the directories first, so tests can place lists
  // in data, root/data or dir.
  void WriteIn(const std::string& directory, const std::string& name, const std::string& content) {
    std::filesystem::create_directories(dir_.file(directory));
    WriteWholeFile(dir_.file(directory + "/" + name), content);
  }

  std::filesystem::path saved_;
};

TEST_F(DataDirectoryTest, ListedFilesAreLoadedAndAMissingOneIsReported) {
  // The list separates names by any whitespace, including tabs, spaces and CRLF. a.xml is listed
  // but absent: its failure is logged, the files after it still load, and the call returns true.
  WriteIn("data", "datadictionary.txt", "a.xml\r\n\tb.xml  c.xml\r\n");
  WriteIn("data", "b.xml", Document(PlainTable("FromB")));
  WriteIn("data", "c.xml", Document(PlainTable("FromC")));
  EXPECT_TRUE(LoadAllDataDictFiles());
  EXPECT_NE(Defn("FromB"), nullptr);
  EXPECT_NE(Defn("FromC"), nullptr);
  EXPECT_TRUE(log_.Has("[TRACE]", "\t@@@@@ Inside LoadAllDataDictFiles() @@@@@\n"));
  EXPECT_TRUE(log_.Has("[DEBUG]", "Opening ../data/a.xml\n"));
  EXPECT_TRUE(log_.Has("[ERROR]", "Unable to open ../data/a.xml\n"));
  EXPECT_TRUE(log_.Has("[DEBUG]", "Opening ../data/b.xml\n"));
}

TEST_F(DataDirectoryTest, RootIsTheSecondPlace) {
  WriteIn("root/data", "datadictionary.txt", "r.xml\n");
  WriteIn("root/data", "r.xml", Document(PlainTable("FromRoot")));
  // With no list in ../data, the list under the root's data directory is read, and its paths are
  // logged in full.
  SetTesselRoot(dir_.file("root").c_str());
  EXPECT_TRUE(LoadAllDataDictFiles());
  EXPECT_NE(Defn("FromRoot"), nullptr);
  EXPECT_TRUE(log_.Has("[DEBUG]", "Opening " + dir_.file("root/data/datadictionary.txt") + "\n"));
  EXPECT_TRUE(log_.Has("[DEBUG]", "Opening " + dir_.file("root/data/r.xml") + "\n"));
  EXPECT_FALSE(log_.HasErrors()) << log_.Text();
}

TEST_F(DataDirectoryTest, OnlyTheFirstPlaceIsReadWhenBothHaveAList) {
  WriteIn("data", "datadictionary.txt", "d.xml\n");
  WriteIn("data", "d.xml", Document(PlainTable("Relative")));
  WriteIn("root/data", "datadictionary.txt", "d.xml\n");
  WriteIn("root/data", "d.xml", Document(PlainTable("Root")));
  SetTesselRoot(dir_.file("root").c_str());
  // When both places have a list, only ../data is read, so the table from the root's copy is
  // absent.
  EXPECT_TRUE(LoadAllDataDictFiles());
  EXPECT_NE(Defn("Relative"), nullptr);
  EXPECT_EQ(Defn("Root"), nullptr);
}

TEST_F(DataDirectoryTest, NoListInEitherPlace) {
  // With no list in either place the call returns false, both before and after a root is set, and
  // logs the same message each time. LoadDataDictFiles on a missing directory or on null is false
  // too.
  EXPECT_FALSE(LoadAllDataDictFiles());
  SetTesselRoot(dir_.file("root").c_str());
  EXPECT_FALSE(LoadAllDataDictFiles());
  EXPECT_EQ(log_.Count("[ERROR]", "Cannot open DataDictionary File.\n"), 2u);
  EXPECT_FALSE(LoadDataDictFiles(dir_.file("nowhere").c_str()));
  EXPECT_FALSE(LoadDataDictFiles(nullptr));
}

TEST_F(DataDirectoryTest, NamesBeyondTheLimitAreSkippedWithAMessage) {
  // longest is exactly DATA_DICT_MAX_FILE_NAME characters, n's followed by .xml, and tooLong is
  // one character more. The longer name is skipped with an error but does not stop the list: the
  // name after it still loads.
  std::string longest(DATA_DICT_MAX_FILE_NAME - 4, 'n');
  longest += ".xml";
  std::string tooLong = "x" + longest;
  WriteIn("dir", "datadictionary.txt", tooLong + "\n" + longest + "\n");
  WriteIn("dir", longest, Document(PlainTable("Longest")));
  WriteIn("dir", tooLong, Document(PlainTable("TooLong")));
  EXPECT_TRUE(LoadDataDictFiles(dir_.file("dir").c_str()));
  EXPECT_NE(Defn("Longest"), nullptr);
  EXPECT_EQ(Defn("TooLong"), nullptr);
  EXPECT_NE(log_.Text().find("[ERROR] Data dictionary file name longer than 127 characters"),
            std::string::npos);
}

// ---------------------------------------------------------------------------------------------
// The sample data directory

TEST_F(DataDirectoryTest, SampleDictionaryLoadsCleanlyAndPrintsEveryTable) {
  // Uses the samples directory of the source tree as the root. The dictionary there must load with
  // no error, and every table must appear by name in the printout.
  SetTesselRoot((kttest::SourceDir() + "/samples").c_str());
  ASSERT_TRUE(LoadAllDataDictFiles());
  EXPECT_FALSE(log_.HasErrors()) << log_.Text();
  ASSERT_GE(TableCount(), 5);
  PrintAllTableDefns();
  std::string text = log_.Text();
  for (VectorNode* node = GetTableDefnVector()->first; node != nullptr; node = node->next) {
    const TableDefn* table = static_cast<const TableDefn*>(node->element);
    EXPECT_NE(text.find(std::string("[DEBUG] Table Name : ") + table->name + "\r\n"),
              std::string::npos)
        << table->name;
  }

  // What the sample is there to show.
  bool twoColumnCascade = false, list = false, range = false, generator = false;
  // The loop checks what the sample shows. Every table has a primary key and every foreign key
  // points at a loaded table. Somewhere there must be a list, a range, a generator, defaults of at
  // least four types, and two or more cascade pairs to one table.
  int defaultKinds = 0;
  bool seenDefault[VEL_SQL_LAST_TYPE + 1] = {};
  for (VectorNode* node = GetTableDefnVector()->first; node != nullptr; node = node->next) {
    const TableDefn* table = static_cast<const TableDefn*>(node->element);
    EXPECT_GT(table->constraints->primaryKeyCount, 0) << table->name;
    for (VectorNode* c = table->columns->first; c != nullptr; c = c->next) {
      const ColumnDefn* column = static_cast<const ColumnDefn*>(c->element);
      if (column->allowedValues != nullptr) {
        (column->allowedValues->isRange ? range : list) = true;
      }
      generator |= column->generatorName != nullptr;
      // seenDefault is indexed by type code, so each type is counted once however many of its
      // columns have defaults.
      if (column->defaultValue != nullptr && !seenDefault[column->dataType]) {
        seenDefault[column->dataType] = true;
        ++defaultKinds;
      }
    }
    if (table->constraints->foreignKeys == nullptr) continue;
    // Counts the cascade keys that point at the same table as the table's first cascade key; two
    // pairs of one cascading foreign-key element make 2.
    int cascadePairsToOneTable = 0;
    const char* first = nullptr;
    for (VectorNode* k = table->constraints->foreignKeys->first; k != nullptr; k = k->next) {
      const ForeignKeyDefn* key = static_cast<const ForeignKeyDefn*>(k->element);
      EXPECT_NE(GetTableDefnByName(key->referenceTableName), nullptr) << key->referenceTableName;
      if (key->onDeleteCascade) {
        if (first == nullptr) first = key->referenceTableName;
        if (strcmp(first, key->referenceTableName) == 0) ++cascadePairsToOneTable;
      }
    }
    twoColumnCascade |= cascadePairsToOneTable >= 2;
  }
  EXPECT_TRUE(twoColumnCascade);
  EXPECT_TRUE(list);
  EXPECT_TRUE(range);
  EXPECT_TRUE(generator);
  EXPECT_GE(defaultKinds, 4);
}

// ---------------------------------------------------------------------------------------------
// The fuzz harness over random inputs

std::string MutateXml(std::string input, std::mt19937& random) {
  // Fragments of the grammar's tags, comment and CDATA delimiters, entity references, an element
  // that leaves a value unclosed, a 0xff byte, a line end and a NUL.
  static const char* const kPieces[] = {
      "<table name=\"T\">", "</table>", "<columns>", "</columns>", "<column name=\"C\">",
      "</column>", "<data-type>", "</data-type>", "<allowed-values>", "<from>", "</from>",
      "<to>", "<value>", "</value>", "<primary-key>", "<primary-key-column>", "<foreign-keys>",
      "<foreign-key reference-table-name=\"R\">", "<fk-columns>", "<fk-column>",
      "<fk-local-column>", "</fk-local-column>", "<fk-constraints>", "<!--", "-->",
      "<![CDATA[", "]]>", "&amp;", "&#0;", "&#x41;", "<x/>", "\xff", "\r\n", "\0"};
  // One to four edits, each at a random offset: overwrite a byte, insert a piece, erase up to 63
  // bytes, duplicate up to 127 bytes in place, or truncate. erase and substr stop at the end of
  // the string, so a length past the end only reaches the end.
  int edits = 1 + static_cast<int>(random() % 4);
  for (int e = 0; e < edits; ++e) {
    size_t at = input.empty() ? 0 : random() % input.size();
    switch (random() % 5) {
      case 0:
        if (!input.empty()) input[at] = static_cast<char>(random());
        break;
      case 1: {
        const char* piece = kPieces[random() % std::size(kPieces)];
        // The max with 1 makes the NUL piece, whose strlen is 0, insert one NUL byte instead of
        // nothing.
        input.insert(at, piece, std::max<size_t>(std::strlen(piece), 1));
        break;
      }
      case 2:
        input.erase(at, random() % 64);
        break;
      case 3: {
        size_t length = random() % 128;
        input.insert(at, input.substr(at, length));
        break;
      }
      default:
        input.resize(at);  // truncated
        break;
    }
  }
  return input;
}

TEST(DictionaryXmlFuzzHarness, SeedsAndRandomMutationsKeepEveryProperty) {
  TempDir scratch;
  std::string path = scratch.file("input.xml");
  std::vector<std::string> seeds =
      LoadSeedFiles(kttest::SourceDir() + "/fuzz/dictionary_xml_seeds");
  ASSERT_GE(seeds.size(), 5u);
  // Every seed must pass unchanged before any mutated input is tried.
  for (const std::string& seed : seeds) {
    ASSERT_EQ(RunDictionaryXmlHarness(reinterpret_cast<const uint8_t*>(seed.data()), seed.size(),
                                      path),
              "");
  }
  // A fixed seed makes the 3000 mutated inputs the same on every run, so a failure recurs, and the
  // failing input is printed with it.
  std::mt19937 random(20240506);
  for (int round = 0; round < 3000; ++round) {
    std::string input = MutateXml(seeds[random() % seeds.size()], random);
    ASSERT_EQ(RunDictionaryXmlHarness(reinterpret_cast<const uint8_t*>(input.data()),
                                      input.size(), path),
              "")
        << input;
  }
}

}  // namespace
