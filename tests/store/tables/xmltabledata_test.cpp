// The XML table-data import: rows from a buffer, a file and a node; values at their stored widths;
// symbolic references resolved to generated identifiers with the identifier map; containers,
// refused elements and refused rows; compact and commented documents; foreign-key cycles; and
// documents whose DTDs and external entities must not be loaded.
#include "store/tables/xmltabledata.h"

#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>

#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "store/base/xmlparser.h"
#include "store/db/seqgen.h"
#include "store/dictionary/dictionarymodel.h"
#include "store/dictionary/dictionaryreader.h"
#include "store/storetestsupport.h"
#include "store/tables/notifications.h"
#include "store/tables/tabledata.h"
#include "store/tables/xmltabledatainternal.h"
#include "store/values/datetimevalues.h"

namespace {

// One column for AddTable to define: its name, its type code, and optionally a generator name and
// a default text; both optional parts stay null unless a table in SetUp names them.
struct ColumnShape {
  std::string name;
  uint8_t type;
  const char* generator = nullptr;
  const char* defaultText = nullptr;
};

// One foreign key: the local column, the referenced table and the referenced column; AddTable
// passes the referenced column before the referenced table to CreateForeignKeyDefn.
struct KeySpec {
  const char* local;
  const char* table;
  const char* column;
};

// Builds a column vector, a constraint block and a table definition from the shapes, then
// registers the table; because ASSERT macros return from this void function, a failed column
// leaves the table unregistered and fails the calling test.
void AddTable(const char* name, const std::vector<ColumnShape>& columns,
              const std::vector<const char*>& primaryKey = {},
              const std::vector<KeySpec>& foreignKeys = {}) {
  Vector* vector = CreateVector();
  for (const ColumnShape& shape : columns) {
    // The default's length comes from strlen, and is 0 when the column has no default, so "TRUE"
    // on Users.ACTIVE is passed with length 4.
    ColumnDefn* column = CreateColumnDefn(
        shape.name.c_str(), shape.type, shape.defaultText,
        shape.defaultText != nullptr ? static_cast<int32_t>(strlen(shape.defaultText)) : 0, 0,
        shape.generator, nullptr, 0, 1, nullptr);
    ASSERT_NE(nullptr, column) << shape.name;
    ASSERT_EQ(1, AddElementData(vector, column));
  }
  // The block is zeroed by calloc, so a table given no primary key keeps a null column list and a
  // count of 0.
  ConstraintDefn* constraints = static_cast<ConstraintDefn*>(calloc(1, sizeof(ConstraintDefn)));
  if (!primaryKey.empty()) {
    constraints->primaryKeyColumns = static_cast<char**>(calloc(primaryKey.size(), sizeof(char*)));
    for (size_t i = 0; i < primaryKey.size(); ++i) {
      // Each key name is duplicated with strdup, so the definition holds its own copy rather than
      // pointing at the caller's literals.
      constraints->primaryKeyColumns[i] = strdup(primaryKey[i]);
    }
    constraints->primaryKeyCount = static_cast<int32_t>(primaryKey.size());
  }
  for (const KeySpec& key : foreignKeys) {
    ASSERT_TRUE(AddForeignKeyDefn(constraints,
                                  CreateForeignKeyDefn(key.local, key.column, key.table, 0, 0)));
  }
  TableDefn* table = CreateTableDefn(name, nullptr, vector, constraints);
  ASSERT_NE(nullptr, table);
  ASSERT_TRUE(AddTableDefn(table));
}

// ---- Stored forms, as bytes

std::string IntBytes(int64_t value, int width) {
  // Little-endian, lowest byte first, cut to width bytes: IntBytes(513, 2) is 0x01 0x02, and
  // IntBytes(-2, 2) is 0xFE 0xFF because the value is shifted as an unsigned 64-bit number.
  std::string bytes;
  for (int i = 0; i < width; ++i)
    bytes += static_cast<char>(static_cast<uint64_t>(value) >> (8 * i));
  return bytes;
}

template <typename T>
std::string RawBytes(T value) {
  // Copies the object's bytes as they lie in memory; it is used for floats, doubles and
  // VelDateTime records, which the import stores in their native layout.
  return std::string(reinterpret_cast<const char*>(&value), sizeof value);
}

std::string DateTimeBytes(int y, int mo, int d, int h, int mi, int s, bool date, bool time) {
  // The record starts zeroed, so the part a value lacks (the time of a date, or the date of a
  // time) compares as zero bytes against the stored value.
  VelDateTime record{};
  if (date)
    record.date = {static_cast<uint16_t>(y), static_cast<uint8_t>(mo), static_cast<uint8_t>(d)};
  if (time)
    record.time = {static_cast<uint8_t>(h), static_cast<uint8_t>(mi), static_cast<uint8_t>(s)};
  record.hasDate = date;
  record.hasTime = time;
  return RawBytes(record);
}

using Stored = std::optional<std::string>;

// A null slot gives nullopt, which keeps an absent value apart from an empty text; otherwise
// exactly lengths[position] bytes are copied.
Stored ValueAt(const RowObject* row, int32_t position) {
  if (row->values[position] == nullptr) return std::nullopt;
  return std::string(static_cast<const char*>(row->values[position]), row->lengths[position]);
}

// Follows the row list from firstRow, so rows come back in the order the import added them; a
// table without data gives an empty vector.
std::vector<RowObject*> Rows(const char* table) {
  std::vector<RowObject*> rows;
  const TableData* data = GetTableDataByName(table);
  for (RowObject* row = data != nullptr ? data->firstRow : nullptr; row != nullptr;
       row = row->next) {
    rows.push_back(row);
  }
  return rows;
}

// Decodes little-endian bytes and sign-extends a value shorter than 8 bytes whose top byte has its
// high bit set: FE FF gives 0xFFFE, then ~0 << 16 fills the upper bits, giving -2. An absent value
// gives INT64_MIN.
int64_t IntegerAt(const RowObject* row, int32_t position) {
  Stored value = ValueAt(row, position);
  if (!value) return INT64_MIN;
  int64_t result = 0;
  for (size_t i = 0; i < value->size(); ++i) {
    result |= static_cast<int64_t>(static_cast<unsigned char>((*value)[i])) << (8 * i);
  }
  if (value->size() < 8 && ((*value)[value->size() - 1] & 0x80))
    result |= ~int64_t{0} << (8 * value->size());
  return result;
}

// Gives "<absent>" for a null slot, so tests can compare a missing value with a string.
std::string TextAt(const RowObject* row, int32_t position) {
  Stored value = ValueAt(row, position);
  return value ? *value : "<absent>";
}

// Passes the buffer with its explicit length, so the import reads exactly the string's bytes.
bool Import(const std::string& xml) { return LoadTableDataFromXMLBuffer(xml.data(), xml.size()); }

// Column positions of the fixture's tables.
enum { kUserId, kUserName, kUserGroup, kUserActive, kUserCreated, kUserColumns };
// Column positions follow the order of the columns given to AddTable in SetUp.
enum { kCustomerId, kCustomerName };
enum { kOrderId, kOrderCustomer, kOrderNote };
enum { kStatementId, kNextStatement, kStatementText };

// Fixture that defines the tables below before each test and discards all rows, generators and
// definitions after it.
class XmlTableDataTest : public ::testing::Test {
 protected:
  // Table data, notifications and the generator table are set up before any table is defined. The
  // counters are set only after every table exists, so in each test the first value drawn from a
  // generator is the lower bound given here.
  void SetUp() override {
    InitTableDataVect();
    InitNotification();
    ASSERT_TRUE(InitSeqGenTable());
    // ID is drawn from UserSeq as an 8-byte BIGINT, ACTIVE falls back to "TRUE", and GROUP_ID
    // refers to Groups.ID.
    AddTable("Users",
             {{"ID", VEL_SQL_BIGINT, "UserSeq"},
              {"NAME", VEL_SQL_VARCHAR},
              {"GROUP_ID", VEL_SQL_INT},
              {"ACTIVE", VEL_SQL_BOOLEAN, nullptr, "TRUE"},
              {"CREATED", VEL_SQL_DATETIME}},
             {"ID"}, {{"GROUP_ID", "Groups", "ID"}});
    // Groups has no generator, so a reference into it keeps its own number, as Groups:ID:7 giving
    // 7 shows below.
    AddTable("Groups", {{"ID", VEL_SQL_INT}, {"NAME", VEL_SQL_VARCHAR}}, {"ID"});
    AddTable("Customers",
             {{"CUSTOMER_ID", VEL_SQL_BIGINT, "CustomerSeq"}, {"NAME", VEL_SQL_VARCHAR}},
             {"CUSTOMER_ID"});
    // ORDER_ID is a 4-byte INT from OrderSeq, and CUSTOMER_ID is an 8-byte BIGINT referring to the
    // generated Customers key.
    AddTable("Orders",
             {{"ORDER_ID", VEL_SQL_INT, "OrderSeq"},
              {"CUSTOMER_ID", VEL_SQL_BIGINT},
              {"NOTE", VEL_SQL_VARCHAR}},
             {"ORDER_ID"}, {{"CUSTOMER_ID", "Customers", "CUSTOMER_ID"}});
    // The table refers to itself through NEXT_STATEMENT_ID, which exercises both a self-reference
    // and nesting of the same element inside itself.
    AddTable("Workflow_Statements",
             {{"STATEMENT_ID", VEL_SQL_INT, "StatementSeq"},
              {"NEXT_STATEMENT_ID", VEL_SQL_INT},
              {"TEXT", VEL_SQL_VARCHAR}},
             {"STATEMENT_ID"}, {{"NEXT_STATEMENT_ID", "Workflow_Statements", "STATEMENT_ID"}});
    // Two tables whose keys refer to each other, no generator anywhere on the ring.
    AddTable("Ring1", {{"ID", VEL_SQL_INT}}, {}, {{"ID", "Ring2", "ID"}});
    // Ring1 and Ring2 refer to each other's ID, and neither has a generator, so resolving a
    // reference has to stop on its own.
    AddTable("Ring2", {{"ID", VEL_SQL_INT}}, {}, {{"ID", "Ring1", "ID"}});
    // Parents and Kids refer to each other through their second columns.
    AddTable("Parents", {{"P_ID", VEL_SQL_INT}, {"Q_ID", VEL_SQL_INT}}, {"P_ID"},
             {{"Q_ID", "Kids", "Q_ID"}});
    // Parents refers to Kids and Kids refers back to Parents, so nesting either inside the other
    // forms a loop.
    AddTable("Kids", {{"Q_ID", VEL_SQL_INT}, {"P_ID", VEL_SQL_INT}}, {"Q_ID"},
             {{"P_ID", "Parents", "P_ID"}});
    // A generator without counters: AddNewRow refuses every row that needs a value from it.
    AddTable("Broken", {{"ID", VEL_SQL_INT, "NoCountersSeq"}, {"NAME", VEL_SQL_VARCHAR}}, {"ID"});
    // One column per type code from 0 to VEL_SQL_LAST_TYPE, each named "C<code>", so a column's
    // position equals its type code, and the type test indexes by code.
    std::vector<ColumnShape> everyType;
    for (int code = 0; code <= VEL_SQL_LAST_TYPE; ++code) {
      everyType.push_back({"C" + std::to_string(code), static_cast<uint8_t>(code)});
    }
    AddTable("AllTypes", everyType);
    // The test expectations depend on these bounds, for example the first generated user 100, the
    // first customer 500 and the first order 900.
    ASSERT_TRUE(SetSeqGenCountersForTesting("UserSeq", 100, 399));
    ASSERT_TRUE(SetSeqGenCountersForTesting("CustomerSeq", 500, 799));
    ASSERT_TRUE(SetSeqGenCountersForTesting("OrderSeq", 900, 1199));
    ASSERT_TRUE(SetSeqGenCountersForTesting("StatementSeq", 1, 300));
  }
  // Rows are reset before the definitions they belong to are freed.
  void TearDown() override {
    ResetTableDataVectForTesting();
    DeInitNotification();
    FreeSeqGenTable();
    FreeAllTableDefns();
  }

  // Collects the log lines that tests check with Has and Count.
  storetest::CapturedLog log_;
};

// ---- Rows and values

TEST_F(XmlTableDataTest, ContainerRowsWithPlainValuesAtTheirWidths) {
  // UserList is a container rather than a table, so its children become rows. The lower-case
  // users, name and active still match Users and its columns, and the attribute ignored, which
  // names no column, does not refuse the row.
  ASSERT_TRUE(Import(
      "<data><UserList>"
      "<Users name='John' GROUP_ID='12' active='no' CREATED='2010-01-01 10:20:30' ignored='x'/>"
      "<users NAME='Ann' ACTIVE='FALSE'/>"
      "</UserList></data>"));
  std::vector<RowObject*> users = Rows("Users");
  ASSERT_EQ(2u, users.size());
  // The row gives no ID, so AddNewRow draws the first UserSeq value, 100, stored in 8 bytes.
  EXPECT_EQ(IntBytes(100, 8), ValueAt(users[0], kUserId));   // generated by AddNewRow, BIGINT
  EXPECT_EQ("John", TextAt(users[0], kUserName));
  EXPECT_EQ(IntBytes(12, 4), ValueAt(users[0], kUserGroup));
  // ACTIVE='no' is stored as the single byte 1, while 'FALSE' on the next row is stored as 0.
  EXPECT_EQ(std::string(1, '\1'), ValueAt(users[0], kUserActive));
  EXPECT_EQ(DateTimeBytes(2010, 1, 1, 10, 20, 30, true, true), ValueAt(users[0], kUserCreated));
  EXPECT_EQ(IntBytes(101, 8), ValueAt(users[1], kUserId));
  EXPECT_EQ(std::string(1, '\0'), ValueAt(users[1], kUserActive));
  // GROUP_ID has neither an attribute nor a default, so its slot stays null.
  EXPECT_EQ(std::nullopt, ValueAt(users[1], kUserGroup));   // no attribute, no default
  // Imported rows carry exactly the ROW_NEW flag.
  EXPECT_EQ(ROW_NEW, users[0]->flags);
}

// Every type code, once from a plain text and once from a reference "X:Y:9" (no table X, so the
// reference's number is its identifier).
struct TypeCase {
  // The type code, which is also the AllTypes column position.
  int code;
  // The text written into the first row's attribute.
  const char* plain;
  // The bytes expected from the plain text, or nullopt when the column stays empty.
  Stored fromPlain;
  // The bytes expected from the reference "X:Y:9" in the second row.
  Stored fromReference;
};

TEST_F(XmlTableDataTest, EveryTypeCodeFromPlainTextsAndReferences) {
  // Widths and wraps traced: code 1 turns "300" into one byte, 300 mod 256 = 44. Code 8 turns
  // 2^64-1 into eight 0xFF bytes, the same as IntBytes(-1, 8). Text kinds keep "12.50" as written,
  // and a reference in a text column stores "9". Code 0 stores nothing either way. The three date
  // kinds store nothing from a reference, and the boolean stores 1 for both "no" and the
  // reference.
  const std::vector<TypeCase> cases = {
      {0, "x", std::nullopt, std::nullopt},
      {1, "300", IntBytes(44, 1), IntBytes(9, 1)},
      {2, "255", IntBytes(255, 1), IntBytes(9, 1)},
      {3, "-2", IntBytes(-2, 2), IntBytes(9, 2)},
      {4, "65535", IntBytes(65535, 2), IntBytes(9, 2)},
      {5, "-7", IntBytes(-7, 4), IntBytes(9, 4)},
      {6, "-1", IntBytes(-1, 4), IntBytes(9, 4)},
      {7, "-9000000000", IntBytes(-9000000000, 8), IntBytes(9, 8)},
      {8, "18446744073709551615", IntBytes(-1, 8), IntBytes(9, 8)},
      {9, "0.5", RawBytes(0.5f), RawBytes(9.0f)},
      {10, "0.25", RawBytes(0.25), RawBytes(9.0)},
      {11, "1.5", RawBytes(1.5f), RawBytes(9.0f)},
      {12, "12.50", std::string("12.50"), std::string("9")},
      {13, "7", std::string("7"), std::string("9")},
      {14, "abc", std::string("abc"), std::string("9")},
      {15, "x y", std::string("x y"), std::string("9")},
      {16, "2010-05-01", DateTimeBytes(2010, 5, 1, 0, 0, 0, true, false), std::nullopt},
      {17, "10:20:30", DateTimeBytes(0, 0, 0, 10, 20, 30, false, true), std::nullopt},
      {18, "2010-01-01 10:20:30", DateTimeBytes(2010, 1, 1, 10, 20, 30, true, true), std::nullopt},
      {19, "no", std::string(1, '\1'), std::string(1, '\1')},
      {20, "bytes", std::string("bytes"), std::string("9")},
      {21, "clob", std::string("clob"), std::string("9")},
      {22, "long text", std::string("long text"), std::string("9")},
  };
  // Both rows are assembled as attribute lists and imported together as siblings under one root.
  std::string plain = "<d><AllTypes";
  std::string reference = "<AllTypes";
  for (const TypeCase& c : cases) {
    plain += " C" + std::to_string(c.code) + "='" + c.plain + "'";
    // There is no table X, so the reference cannot draw from a generator, and the number 9 is used
    // as the identifier.
    reference += " C" + std::to_string(c.code) + "='X:Y:9'";
  }
  ASSERT_TRUE(Import(plain + "/>" + reference + "/></d>"));
  std::vector<RowObject*> rows = Rows("AllTypes");
  ASSERT_EQ(2u, rows.size());
  for (const TypeCase& c : cases) {
    // The column position is the type code, as AllTypes is laid out in SetUp.
    EXPECT_EQ(c.fromPlain, ValueAt(rows[0], c.code)) << "code " << c.code;
    EXPECT_EQ(c.fromReference, ValueAt(rows[1], c.code)) << "code " << c.code;
  }
  // The date kinds take the whole text, and "X:Y:9" is no date.
  EXPECT_TRUE(
      log_.Has("[ERROR]", "Unreadable VEL_SQL_DATE value \"X:Y:9\"; the column keeps its value\n"));
}

// The slot starts as a 3-byte "old". A null text and an unreadable date fail. Type code 23, which
// lies past the AllTypes range, succeeds but leaves the slot alone. SMALLINT "513" replaces it
// with 0x01 0x02, so only the final allocation is freed.
TEST_F(XmlTableDataTest, AllocateAndCopyColumnValueReplacesTheSlotOrLeavesIt) {
  void* value = strdup("old");
  int32_t length = 3;
  EXPECT_EQ(KT_STATUS_FAILURE, AllocateAndCopyColumnValue(&value, &length, VEL_SQL_INT, nullptr));
  EXPECT_TRUE(log_.Has("[TRACE]", "value parameter in AllocateAndCopyColumnValue is NULL \n"));
  EXPECT_EQ(KT_STATUS_FAILURE, AllocateAndCopyColumnValue(&value, &length, VEL_SQL_DATE, "soon"));
  EXPECT_EQ(KT_STATUS_SUCCESS, AllocateAndCopyColumnValue(&value, &length, 23, "x"));
  EXPECT_EQ(std::string("old"), std::string(static_cast<char*>(value), length));
  EXPECT_EQ(KT_STATUS_SUCCESS,
            AllocateAndCopyColumnValue(&value, &length, VEL_SQL_SMALLINT, "513"));
  EXPECT_EQ(IntBytes(513, 2), std::string(static_cast<char*>(value), length));
  free(value);
}

// ---- References and the identifier map

TEST_F(XmlTableDataTest, OneSymbolOneGeneratedIdentifierStoredAtTheColumnWidth) {
  // The repeated symbol Users:ID:1 maps to one identifier, 100, and Users:ID:2 draws 101. A
  // reference in a VARCHAR column keeps the text after the second colon.
  // Workflow_Statements:STATEMENT_ID:0 is stored as 0, while that row's own key is drawn from
  // StatementSeq.
  ASSERT_TRUE(Import(
      "<d><Users ID='Users:ID:1' NAME='a'/><Users ID='Users:ID:1' NAME='b'/>"
      "<Users ID='Users:ID:2' NAME='c'/>"
      "<Users GROUP_ID='Groups:ID:7' NAME='Users:NAME:John'/><Users NAME='a:b:c:d'/>"
      "<Workflow_Statements NEXT_STATEMENT_ID='Workflow_Statements:STATEMENT_ID:0'/></d>"));
  std::vector<RowObject*> users = Rows("Users");
  ASSERT_EQ(5u, users.size());
  EXPECT_EQ(IntBytes(100, 8), ValueAt(users[0], kUserId));
  EXPECT_EQ(IntBytes(100, 8), ValueAt(users[1], kUserId));
  EXPECT_EQ(IntBytes(101, 8), ValueAt(users[2], kUserId));
  // Groups has no generator, so the symbol's own number 7 is stored at the 4-byte INT width.
  EXPECT_EQ(IntBytes(7, 4), ValueAt(users[3], kUserGroup));   // no generator on the chain
  EXPECT_EQ("John", TextAt(users[3], kUserName));
  // The table a names nothing, so everything after the second colon, "c:d", is kept.
  EXPECT_EQ("c:d", TextAt(users[4], kUserName));
  std::vector<RowObject*> statements = Rows("Workflow_Statements");
  ASSERT_EQ(1u, statements.size());
  // The reference keeps its number 0, and the row's own key takes StatementSeq's first value, 1.
  EXPECT_EQ(IntBytes(0, 4), ValueAt(statements[0], kNextStatement));
  EXPECT_EQ(IntBytes(1, 4), ValueAt(statements[0], kStatementId));
}

// A referencing column's symbol draws from the referenced column's generator and meets the same
// row's own symbol, in either order.
TEST_F(XmlTableDataTest, ReferencesThroughForeignKeysMeetTheReferencedRow) {
  // Traced: Customers:CUSTOMER_ID:1 draws 500. Orders:CUSTOMER_ID:1 draws 501, then finds the same
  // row's symbol under Customers and takes 500. Orders:CUSTOMER_ID:2 draws 502 and registers it,
  // and the later Customers:CUSTOMER_ID:2 finds 502 instead of drawing again.
  ASSERT_TRUE(Import(
      "<d><Customers CUSTOMER_ID='Customers:CUSTOMER_ID:1' NAME='first'/>"
      "<Orders CUSTOMER_ID='Orders:CUSTOMER_ID:1'/>"
      "<Orders CUSTOMER_ID='Orders:CUSTOMER_ID:2'/>"
      "<Customers CUSTOMER_ID='Customers:CUSTOMER_ID:2' NAME='second'/></d>"));
  std::vector<RowObject*> customers = Rows("Customers");
  std::vector<RowObject*> orders = Rows("Orders");
  ASSERT_EQ(2u, customers.size());
  ASSERT_EQ(2u, orders.size());
  EXPECT_EQ(IntBytes(500, 8), ValueAt(customers[0], kCustomerId));
  EXPECT_EQ(IntBytes(500, 8), ValueAt(orders[0], kOrderCustomer));
  // 501 was drawn and dropped for the first order, which found its row under Customers' name.
  EXPECT_EQ(IntBytes(502, 8), ValueAt(orders[1], kOrderCustomer));
  EXPECT_EQ(IntBytes(502, 8), ValueAt(customers[1], kCustomerId));
  // ORDER_ID is drawn from OrderSeq and stored in 4 bytes because the column is an INT.
  EXPECT_EQ(IntBytes(900, 4), ValueAt(orders[0], kOrderId));
}

TEST_F(XmlTableDataTest, NodeImportHandsOverTheIdentifierMap) {
  // Users:ID:1 adds one key. Each foreign-key reference adds two keys, the referencing spelling
  // and the referenced one. Groups:ID:7 also registers Users:GROUP_ID:7 with 7, and
  // Orders:CUSTOMER_ID:4 registers Customers:CUSTOMER_ID:4 with 500, which makes five in total.
  const std::string xml =
      "<d><Users ID='Users:ID:1'/><Users GROUP_ID='Groups:ID:7'/>"
      "<Orders CUSTOMER_ID='Orders:CUSTOMER_ID:4'/></d>";
  // The document is parsed with the import's own options, so the node import sees the same tree a
  // buffer import would.
  xmlDocPtr document = xmlReadMemory(xml.data(), static_cast<int>(xml.size()), "t", nullptr,
                                     kTableDataXmlOptions);
  ASSERT_NE(nullptr, document);
  HashTable* idMap = LoadTableDataFromXMLNode(document, xmlDocGetRootElement(document));
  ASSERT_NE(nullptr, idMap);
  const std::vector<std::pair<const char*, int32_t>> expected = {
      {"Users:ID:1", 100},          {"Groups:ID:7", 7},
      {"Users:GROUP_ID:7", 7},      {"Orders:CUSTOMER_ID:4", 500},
      {"Customers:CUSTOMER_ID:4", 500},
  };
  for (const auto& [key, identifier] : expected) {
    int32_t found = -1;
    EXPECT_TRUE(GetXMLIdentifier(idMap, key, &found)) << key;
    EXPECT_EQ(identifier, found) << key;
  }
  // The count equal to five shows the map holds no keys beyond those listed.
  EXPECT_EQ(static_cast<int>(expected.size()), GetHashCount(idMap));
  // The caller owns both the returned map and the document, and frees each separately.
  FreeXMLIdentifierMap(idMap);
  xmlFreeDoc(document);
}

TEST_F(XmlTableDataTest, NestedRowsTakeForeignKeysFromTheirAncestors) {
  // A nested Orders takes CUSTOMER_ID from its enclosing Customers element's attribute. A plain 5
  // stays 5, and a symbol resolves to the ancestor's generated 500. An ancestor with no
  // CUSTOMER_ID attribute gives a null, even though its own row gets a generated key.
  ASSERT_TRUE(Import(
      "<d><Customers CUSTOMER_ID='5'><Orders NOTE='plain'/></Customers>"
      "<Customers CUSTOMER_ID='Customers:CUSTOMER_ID:1'><Orders NOTE='symbolic'/></Customers>"
      "<Customers><Orders NOTE='none'/></Customers></d>"));
  std::vector<RowObject*> orders = Rows("Orders");
  ASSERT_EQ(3u, orders.size());
  EXPECT_EQ(IntBytes(5, 8), ValueAt(orders[0], kOrderCustomer));
  // The ancestor's symbol is the ancestor's own identifier, not the number 0.
  EXPECT_EQ(IntBytes(500, 8), ValueAt(orders[1], kOrderCustomer));
  // The second Customers row, whose symbol ended in 1, holds 500, so the order matched the
  // generated key rather than the symbol's number.
  EXPECT_EQ(IntBytes(500, 8), ValueAt(Rows("Customers")[1], kCustomerId));
  EXPECT_EQ(std::nullopt, ValueAt(orders[2], kOrderCustomer));
}

// The referenced row found below the element: the first child element, whatever text or comments
// stand before it.
TEST_F(XmlTableDataTest, FindsTheReferencedRowInTheFirstChildElementOfAnyLayout) {
  // In every layout the customer is the first child element, behind nothing, a comment, whitespace
  // text, or a processing instruction plus a container.
  const std::vector<std::string> layouts = {
      "<d><Orders NOTE='n'><Customers CUSTOMER_ID='9'/></Orders></d>",
      "<d><Orders NOTE='n'><!-- first --><Customers CUSTOMER_ID='9'/></Orders></d>",
      "<d>\n  <Orders NOTE='n'>\n    <Customers CUSTOMER_ID='9'/>\n  </Orders>\n</d>\n",
      "<d><Orders NOTE='n'><?pi x?><CustomersList><Customers CUSTOMER_ID='9'/></CustomersList>"
      "</Orders></d>",
  };
  for (const std::string& xml : layouts) {
    // Rows are cleared for each layout so that each one is checked against its single order alone.
    ResetTableDataVectForTesting();
    ASSERT_TRUE(Import(xml)) << xml;
    std::vector<RowObject*> orders = Rows("Orders");
    ASSERT_EQ(1u, orders.size()) << xml;
    EXPECT_EQ(IntBytes(9, 8), ValueAt(orders[0], kOrderCustomer)) << xml;
  }
}

TEST_F(XmlTableDataTest, PrimaryKeysComeFromAncestorAttributes) {
  // GroupsList is a container, and its ID attribute supplies the primary key of the Groups row
  // inside it.
  ASSERT_TRUE(Import("<d><GroupsList ID='3'><Groups NAME='g'/></GroupsList></d>"));
  std::vector<RowObject*> groups = Rows("Groups");
  ASSERT_EQ(1u, groups.size());
  EXPECT_EQ(IntBytes(3, 4), ValueAt(groups[0], 0));
}

// Foreign keys that lead around in a circle end: in the identifier chain, in the ancestors and
// in the descendants.
TEST_F(XmlTableDataTest, ForeignKeyCyclesEnd) {
  // The Ring1 reference goes round Ring1 and Ring2 without reaching a generator, and keeps its
  // number 5. Each nesting makes three rows, Parents-Kids-Parents and Kids-Parents-Kids, giving
  // three rows of each table. No element has attributes, so the walk up and down must end with
  // Q_ID null.
  ASSERT_TRUE(Import(
      "<d><Ring1 ID='Ring1:ID:5'/>"
      "<Parents><Kids><Parents/></Kids></Parents>"
      "<Kids><Parents><Kids/></Parents></Kids>"
      "<Workflow_Statements TEXT='outer'><Workflow_Statements TEXT='inner'/></Workflow_Statements>"
      "</d>"));
  ASSERT_EQ(1u, Rows("Ring1").size());
  EXPECT_EQ(IntBytes(5, 4), ValueAt(Rows("Ring1")[0], 0));
  EXPECT_EQ(3u, Rows("Parents").size());
  EXPECT_EQ(3u, Rows("Kids").size());
  for (RowObject* row : Rows("Parents")) EXPECT_EQ(std::nullopt, ValueAt(row, 1));
  std::vector<RowObject*> statements = Rows("Workflow_Statements");
  ASSERT_EQ(2u, statements.size());
  // The outer statement carries no STATEMENT_ID attribute, so the inner one gets no
  // NEXT_STATEMENT_ID from its ancestor.
  EXPECT_EQ(std::nullopt, ValueAt(statements[1], kNextStatement));
}

TEST_F(XmlTableDataTest, ForeignKeyRefsAreCollectedAndPrinted) {
  // Zero-initialised vectors that the Collect functions fill and the Free functions empty.
  Vector foreignKeys{};
  Vector primaryKeys{};
  ASSERT_EQ(KT_STATUS_SUCCESS, CollectForeignKeyRefs(&foreignKeys, GetTableDefnByName("Orders")));
  ASSERT_EQ(KT_STATUS_SUCCESS, CollectPrimaryKeyRefs(&primaryKeys, GetTableDefnByName("Kids")));
  ASSERT_EQ(1, foreignKeys.count);
  // Kids has P_ID as a foreign-key column, but only Q_ID is its primary key, so one entry is
  // collected.
  EXPECT_EQ(1, primaryKeys.count);   // Q_ID; P_ID is a foreign key's, not a primary key's
  PrintForeignKeyRefs(&foreignKeys);
  EXPECT_TRUE(log_.Has("[DEBUG]", "FK  Table: Customers\n"));
  EXPECT_TRUE(log_.Has("[DEBUG]", "FK  Column: CUSTOMER_ID\n"));
  EXPECT_TRUE(log_.Has("[DEBUG]", "FK colName: CUSTOMER_ID\n"));
  EXPECT_TRUE(log_.Has("[TRACE]", "Primary key : Q_ID\n\n"));
  FreeForeignKeyRefs(&foreignKeys);
  FreePrimaryKeyRefs(&primaryKeys);
}

// ---- Refused elements and rows

TEST_F(XmlTableDataTest, AnUnknownElementEndsItsListAndFailsTheImport) {
  // The unknown Foo refuses its own row, and the rest of its list (its child and the later
  // sibling) is not imported. The row before it stays, and the import reports failure.
  EXPECT_FALSE(Import(
      "<d><Users NAME='before'/><Foo><Users NAME='inside'/></Foo><Users NAME='after'/></d>"));
  std::vector<RowObject*> users = Rows("Users");
  ASSERT_EQ(1u, users.size());
  EXPECT_EQ("before", TextAt(users[0], kUserName));
  EXPECT_TRUE(log_.Has(
      "[ERROR]", "Cannot create and add a new row while constructing tabledata from XML file.\n"));
  EXPECT_TRUE(log_.Has("[ERROR]", "Cannot construct table data from XML buffer.\n"));
  // No table data is created under the unknown element's name.
  EXPECT_EQ(nullptr, GetTableDataByName("Foo"));
}

// Nested deeper, it ends only its own list; the rows around still come, the import says false.
TEST_F(XmlTableDataTest, ANestedUnknownElementSkipsItsSiblingsAndFailsTheImport) {
  // Bar ends only the rest of UserList, which skips "skipped". The outer sibling "b" is still
  // imported, and the import still returns false.
  EXPECT_FALSE(Import(
      "<d><UserList><Users NAME='a'/><Bar/><Users NAME='skipped'/></UserList>"
      "<Users NAME='b'/></d>"));
  std::vector<RowObject*> users = Rows("Users");
  ASSERT_EQ(2u, users.size());
  EXPECT_EQ("a", TextAt(users[0], kUserName));
  EXPECT_EQ("b", TextAt(users[1], kUserName));
}

TEST_F(XmlTableDataTest, ARefusedRowIsFreedAndTheWalkGoesOn) {
  // Broken's generator has no counters, so both Broken rows are refused and freed. The walk
  // continues into the refused element's children and on to later siblings, giving the users b,
  // child and d.
  EXPECT_FALSE(Import(
      "<d><Broken NAME='a'/><Users NAME='b'/>"
      "<Broken NAME='c'><Users NAME='child'/></Broken><Users NAME='d'/></d>"));
  EXPECT_EQ(0u, Rows("Broken").size());
  std::vector<RowObject*> users = Rows("Users");
  ASSERT_EQ(3u, users.size());
  EXPECT_EQ("child", TextAt(users[1], kUserName));
  // One message is logged per refused Broken element, two here.
  EXPECT_EQ(2u, log_.Count("[ERROR]", "Table Broken refused the row of element Broken; the element "
                                      "is skipped\n"));
  EXPECT_TRUE(log_.Has("[ERROR]", "Cannot construct table data from XML buffer.\n"));
}

TEST_F(XmlTableDataTest, AReferenceWithoutAnIdentifierRefusesItsElement) {
  // The reference on Broken.ID needs an identifier that Broken's generator cannot give, so the
  // element is refused, while the following Users row still comes in.
  EXPECT_FALSE(Import("<d><Broken ID='Broken:ID:1'/><Users NAME='after'/></d>"));
  EXPECT_EQ(0u, Rows("Broken").size());
  EXPECT_EQ(1u, Rows("Users").size());
  EXPECT_TRUE(
      log_.Has("[ERROR]", "Cannot resolve reference Broken:ID:1 of column ID of table Broken\n"));
}

// ---- Documents

struct BadDocument {
  // The label shown when a case fails.
  const char* name;
  std::string xml;
};

TEST_F(XmlTableDataTest, DocumentsThatDoNotParseAddNothing) {
  // Each case fails to parse, including an undeclared entity reference in an attribute, so the
  // parse message is counted once per document.
  const std::vector<BadDocument> documents = {
      {"unclosed", "<d><Users NAME='x'></d>"},
      {"empty", ""},
      {"text only", "Users"},
      {"two roots", "<d/><e/>"},
      {"undeclared entity", "<d><Users NAME='&nothing;'/></d>"},
  };
  for (const BadDocument& document : documents) {
    EXPECT_FALSE(Import(document.xml)) << document.name;
    // The unclosed case contains a Users element, yet nothing is added, so a document that does
    // not parse contributes no rows at all.
    EXPECT_EQ(0u, Rows("Users").size()) << document.name;
  }
  EXPECT_EQ(documents.size(), log_.Count("[ERROR]", "error: could not parse file file.xml\n"));
  // A null buffer with a nonzero length is refused.
  EXPECT_FALSE(LoadTableDataFromXMLBuffer(nullptr, 3));
}

// libxml2's loader of external resources, counting what it is asked for and loading nothing.
int gv_externalLoads = 0;
// Counts each external resource libxml2 asks for, and returns null so nothing is read.
xmlParserInputPtr CountingLoader(const char*, const char*, xmlParserCtxtPtr) {
  ++gv_externalLoads;
  return nullptr;
}

// An external DTD that would give NAME a default, external entities in content, in a parameter
// entity and in an attribute, and an internal entity: none is loaded, none substituted.
TEST_F(XmlTableDataTest, ExternalEntitiesAndDtdsAreNeverLoaded) {
  kttest::TempDir dir;
  // If either file were loaded it would show: secret.xml would add a row named injected, and
  // ext.dtd would give NAME the default fromdtd and redefine inner.
  kttest::WriteWholeFile(dir.file("secret.xml"), "<Users NAME='injected'/>");
  kttest::WriteWholeFile(dir.file("ext.dtd"),
                         "<!ATTLIST Users NAME CDATA 'fromdtd'>\n"
                         "<!ENTITY inner 'fromdtd'>\n");
  const std::string url = "file://" + dir.path();
  // The doctype names an external subset, an external general entity ext, an external parameter
  // entity pe that is expanded in place, and an internal entity inner.
  const std::string doctype = "<!DOCTYPE d SYSTEM '" + url + "/ext.dtd' [\n"
                              "  <!ENTITY ext SYSTEM '" + url + "/secret.xml'>\n"
                              "  <!ENTITY % pe SYSTEM '" + url + "/ext.dtd'>\n"
                              "  %pe;\n"
                              "  <!ENTITY inner 'internal'>\n"
                              "]>\n";
  // The process-wide loader is swapped only around the two imports and then restored, so other
  // tests keep the previous loader.
  xmlExternalEntityLoader previous = xmlGetExternalEntityLoader();
  xmlSetExternalEntityLoader(CountingLoader);
  gv_externalLoads = 0;
  // This document uses the internal entity in an attribute, the external entity in content, and a
  // Users element without NAME.
  const bool imported = Import(doctype + "<d><Users NAME='&inner;'/>&ext;<Users/></d>");
  const bool attributeImported = Import(doctype + "<d><Users NAME='&ext;'/></d>");
  xmlSetExternalEntityLoader(previous);

  EXPECT_TRUE(imported);
  EXPECT_FALSE(attributeImported);   // an external entity in an attribute is not well-formed
  EXPECT_EQ(0, gv_externalLoads);
  std::vector<RowObject*> users = Rows("Users");
  ASSERT_EQ(2u, users.size());
  // The internal entity's reference is kept as literal text, not replaced by "internal" or
  // "fromdtd".
  EXPECT_EQ("&inner;", TextAt(users[0], kUserName));
  // The second Users has no NAME, and no DTD default was applied. Two rows in total means
  // secret.xml contributed nothing and the second import added nothing.
  EXPECT_EQ("<absent>", TextAt(users[1], kUserName));
}

TEST_F(XmlTableDataTest, FilesAreImportedAndMissingFilesReported) {
  // Four failing calls cover a malformed file, an unknown element, a missing file and a null path;
  // only users.xml adds a row.
  kttest::TempDir dir;
  kttest::WriteWholeFile(dir.file("users.xml"),
                         "<?xml version='1.0'?>\n<d>\n  <Users NAME='from file'/>\n</d>\n");
  kttest::WriteWholeFile(dir.file("bad.xml"), "<d><Users></d>");
  kttest::WriteWholeFile(dir.file("foo.xml"), "<d><Foo/></d>");
  EXPECT_TRUE(LoadTableDataFromXMLFile(dir.file("users.xml").c_str()));
  EXPECT_FALSE(LoadTableDataFromXMLFile(dir.file("bad.xml").c_str()));
  EXPECT_FALSE(LoadTableDataFromXMLFile(dir.file("foo.xml").c_str()));
  EXPECT_FALSE(LoadTableDataFromXMLFile(dir.file("missing.xml").c_str()));
  EXPECT_FALSE(LoadTableDataFromXMLFile(nullptr));
  ASSERT_EQ(1u, Rows("Users").size());
  EXPECT_EQ("from file", TextAt(Rows("Users")[0], kUserName));
  EXPECT_TRUE(log_.Has("[ERROR]", "Unable to open " + dir.file("missing.xml") + "\n"));
  EXPECT_TRUE(log_.Has("[ERROR]", "Cannot construct table data from XML file.\n"));
  // The parse message is counted three times across these failing calls, next to "Unable to open"
  // for the missing file.
  EXPECT_EQ(3u, log_.Count("[ERROR]", "error: could not parse file file.xml\n"));
}

TEST_F(XmlTableDataTest, NodeImportFailureGivesNoMap) {
  const std::string xml = "<d><Foo/></d>";
  xmlDocPtr document = xmlReadMemory(xml.data(), static_cast<int>(xml.size()), "t", nullptr,
                                     kTableDataXmlOptions);
  ASSERT_NE(nullptr, document);
  // On failure no identifier map is returned, so the caller frees only the document.
  EXPECT_EQ(nullptr, LoadTableDataFromXMLNode(document, xmlDocGetRootElement(document)));
  EXPECT_TRUE(log_.Has("[ERROR]", "Cannot construct table data from buffer node.\n"));
  xmlFreeDoc(document);
}

// Imports on several threads while another thread parses with libxml2 itself: nothing tears
// libxml2 down under the others.
TEST_F(XmlTableDataTest, ImportsOnSeveralThreadsLeaveLibxml2Usable) {
  // Two threads each import 100 one-row documents into their own table while a third parses with
  // libxml2 directly. Every import must succeed, every direct parse must give a document, and each
  // table must end with exactly 100 rows.
  constexpr int kRounds = 100;
  // The parser is initialised once on this thread before any worker starts.
  InitXmlParserOnce();
  auto importInto = [](const char* table) {
    const std::string xml = std::string("<d><") + table + " NAME='n'/></d>";
    for (int i = 0; i < kRounds; ++i) {
      if (!LoadTableDataFromXMLBuffer(xml.data(), xml.size())) return false;
    }
    return true;
  };
  bool usersOk = false;
  bool customersOk = false;
  // Each flag and the counter are written by a single thread and read only after join.
  int parsed = 0;
  std::thread users([&] { usersOk = importInto("Users"); });
  std::thread customers([&] { customersOk = importInto("Customers"); });
  std::thread reader([&] {
    const std::string xml = "<a><b c='d'/></a>";
    for (int i = 0; i < kRounds; ++i) {
      xmlDocPtr document = xmlReadMemory(xml.data(), static_cast<int>(xml.size()), "r", nullptr,
                                         XML_PARSE_NONET);
      parsed += document != nullptr;
      xmlFreeDoc(document);
    }
  });
  users.join();
  customers.join();
  reader.join();
  EXPECT_TRUE(usersOk);
  EXPECT_TRUE(customersOk);
  EXPECT_EQ(kRounds, parsed);
  EXPECT_EQ(static_cast<size_t>(kRounds), Rows("Users").size());
  EXPECT_EQ(static_cast<size_t>(kRounds), Rows("Customers").size());
}

// ---- The sample data directory

class SampleTableDataTest : public ::testing::Test {
 protected:
  // Table definitions come from the dictionary files in samples/data. The generator ranges set
  // here give the keys checked below: sites from 1, devices from 301, packages from 601, logs from
  // 901.
  void SetUp() override {
    directory_ = kttest::SourceDir() + "/samples/data";
    InitTableDataVect();
    InitNotification();
    ASSERT_TRUE(InitSeqGenTable());
    ASSERT_TRUE(LoadDataDictFiles(directory_.c_str())) << "is KT_SOURCE_DIR set?";
    ASSERT_TRUE(SetSeqGenCountersForTesting("SiteSeq", 1, 300));
    ASSERT_TRUE(SetSeqGenCountersForTesting("DeviceSeq", 301, 600));
    ASSERT_TRUE(SetSeqGenCountersForTesting("PackageSeq", 601, 900));
    ASSERT_TRUE(SetSeqGenCountersForTesting("DeploymentLogSeq", 901, 1200));
  }
  void TearDown() override {
    ResetTableDataVectForTesting();
    DeInitNotification();
    FreeSeqGenTable();
    FreeAllTableDefns();
  }
  // The BIGINT value of a column by name.
  static int64_t Key(const char* table, const RowObject* row, const char* column) {
    // Finds the column's position by walking the definition's columns in order, checks that the
    // value is 8 bytes wide, and decodes it with IntegerAt; an unknown column name fails the test
    // and gives -1.
    const TableDefn* definition = GetTableDefnByName(table);
    int32_t position = 0;
    for (VectorNode* node = definition->columns->first; node != nullptr;
         node = node->next, ++position) {
      if (strcmp(static_cast<ColumnDefn*>(node->element)->name, column) == 0) {
        EXPECT_EQ(8, row->lengths[position]) << table << "." << column;
        return IntegerAt(row, position);
      }
    }
    ADD_FAILURE() << "no column " << column;
    return -1;
  }

  std::string directory_;
  storetest::CapturedLog log_;
};

TEST_F(SampleTableDataTest, TheEstateLandsWithGeneratedKeysAndResolvedReferences) {
  // Traced from the file: sites 1 and 2; devices 301 to 303 on sites 1, 1, 2; deployments of
  // device 301 with package 601 and of device 303 with package 602; and logs 901 and 902, both for
  // device 301 and package 601.
  ASSERT_TRUE(LoadTableDataFromXMLFile((directory_ + "/estate-data.xml").c_str()));
  std::vector<RowObject*> sites = Rows("Sites");
  std::vector<RowObject*> devices = Rows("Devices");
  std::vector<RowObject*> packages = Rows("Packages");
  std::vector<RowObject*> deployments = Rows("Deployments");
  std::vector<RowObject*> logs = Rows("DeploymentLogs");
  ASSERT_EQ(2u, sites.size());
  ASSERT_EQ(3u, devices.size());
  ASSERT_EQ(2u, packages.size());
  ASSERT_EQ(2u, deployments.size());
  ASSERT_EQ(2u, logs.size());
  EXPECT_EQ(1, Key("Sites", sites[0], "SITE_ID"));
  EXPECT_EQ(2, Key("Sites", sites[1], "SITE_ID"));
  const int64_t expectedSite[] = {1, 1, 2};
  for (size_t i = 0; i < devices.size(); ++i) {
    EXPECT_EQ(301 + static_cast<int64_t>(i), Key("Devices", devices[i], "DEVICE_ID"));
    EXPECT_EQ(expectedSite[i], Key("Devices", devices[i], "SITE_ID"));
  }
  EXPECT_EQ(601, Key("Packages", packages[0], "PACKAGE_ID"));
  EXPECT_EQ(301, Key("Deployments", deployments[0], "DEVICE_ID"));
  EXPECT_EQ(601, Key("Deployments", deployments[0], "PACKAGE_ID"));
  EXPECT_EQ(303, Key("Deployments", deployments[1], "DEVICE_ID"));
  EXPECT_EQ(602, Key("Deployments", deployments[1], "PACKAGE_ID"));
  for (size_t i = 0; i < logs.size(); ++i) {
    EXPECT_EQ(901 + static_cast<int64_t>(i), Key("DeploymentLogs", logs[i], "LOG_ID"));
    EXPECT_EQ(301, Key("DeploymentLogs", logs[i], "DEVICE_ID"));
    EXPECT_EQ(601, Key("DeploymentLogs", logs[i], "PACKAGE_ID"));
  }
  // PROGRESS is a REAL column: converted, not dropped for its default.
  EXPECT_EQ(RawBytes(100.0f), ValueAt(deployments[0], 3));
  // The captured log text is printed when any error was logged.
  EXPECT_FALSE(log_.HasErrors()) << log_.Text();
}

}  // namespace
