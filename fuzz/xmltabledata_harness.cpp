// The XML table-data harness: one input imported as a buffer and again through its root node
// over a small dictionary, the rows checked, and every table unloaded again.
#include "fuzz/xmltabledata_harness.h"

#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/xmlerror.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/vector.h"
#include "store/base/xmlparser.h"
#include "store/db/seqgen.h"
#include "store/dictionary/dictionarymodel.h"
#include "store/records/tablerecords.h"
#include "store/tables/notifications.h"
#include "store/tables/tabledata.h"
#include "store/tables/xmltabledata.h"
#include "store/tables/xmltabledatainternal.h"
#include "store/values/datetimevalues.h"
#include "store/values/storedintegers.h"

namespace {

// Returns from the enclosing function with text naming the failed condition, so it only fits
// functions that return std::string; the do-while wrapper keeps it one statement after a
// brace-less if, as in CheckValue.
#define REQUIRE(condition)                                             \
  do {                                                                 \
    if (!(condition)) return std::string("broken: " #condition);       \
  } while (0)

// One column for DefineTable; a null generator means the column has no sequence generator, and a
// null defaultText is passed with length 0, otherwise with its strlen.
struct ColumnShape {
  std::string name;
  uint8_t type;
  const char* generator = nullptr;
  const char* defaultText = nullptr;
};

// A foreign key from column local to column of table, handed to CreateForeignKeyDefn.
struct KeySpec {
  const char* local;
  const char* table;
  const char* column;
};

// Builds the column definitions in the given order, then a constraint block, and registers the
// table through AddTableDefn; primary key names are strdup copies, so callers may pass literals.
void DefineTable(const char* name, const std::vector<ColumnShape>& columns,
                 const std::vector<const char*>& primaryKey = {},
                 const std::vector<KeySpec>& foreignKeys = {}) {
  Vector* vector = CreateVector();
  for (const ColumnShape& shape : columns) {
    AddElementData(vector, CreateColumnDefn(shape.name.c_str(), shape.type, shape.defaultText,
                                            shape.defaultText != nullptr
                                                ? static_cast<int32_t>(strlen(shape.defaultText))
                                                : 0,
                                            0, shape.generator, nullptr, 0, 1, nullptr));
  }
  // calloc leaves primaryKeyColumns null and primaryKeyCount 0, which is what a table without a
  // primary key or foreign keys keeps.
  ConstraintDefn* constraints = static_cast<ConstraintDefn*>(calloc(1, sizeof(ConstraintDefn)));
  if (!primaryKey.empty()) {
    constraints->primaryKeyColumns = static_cast<char**>(calloc(primaryKey.size(), sizeof(char*)));
    for (size_t i = 0; i < primaryKey.size(); ++i) {
      constraints->primaryKeyColumns[i] = strdup(primaryKey[i]);
    }
    constraints->primaryKeyCount = static_cast<int32_t>(primaryKey.size());
  }
  for (const KeySpec& key : foreignKeys) {
    AddForeignKeyDefn(constraints, CreateForeignKeyDefn(key.local, key.column, key.table, 0, 0));
  }
  AddTableDefn(CreateTableDefn(name, nullptr, vector, constraints));
}

// Attempts libxml2 made to load an external resource during the current input; zeroed before each
// run and checked after it.
int gv_externalLoads = 0;

// The harness's own parse reports nothing: the import logs what it finds itself.
void IgnoreXmlError(void*, xmlErrorPtr) {}

// Installed as libxml2's external entity loader; answering null gives the parser nothing to read,
// and each attempt is counted so the harness can report it.
xmlParserInputPtr RefuseExternalLoad(const char*, const char*, xmlParserCtxtPtr) {
  ++gv_externalLoads;
  return nullptr;
}

// The generators whose counters are reset per input; NoCountersSeq, used by Broken, is not listed,
// so its counters are never set here.
const char* const kGenerators[] = {"UserSeq", "CustomerSeq", "OrderSeq", "StatementSeq"};

// The dictionary, the generator map and the listeners, set up once per process.
void SetUpOnce() {
  // A function-local static initializer runs once per process; the registries are initialised
  // before any table is defined, and the loader and error handler are installed before any parse.
  static const bool done = [] {
    InitTableDataVect();
    InitNotification();
    InitSeqGenTable();
    InitXmlParserOnce();
    xmlSetExternalEntityLoader(RefuseExternalLoad);
    xmlSetStructuredErrorFunc(nullptr, IgnoreXmlError);
    DefineTable("Users",
                {{"ID", VEL_SQL_BIGINT, "UserSeq"},
                 {"NAME", VEL_SQL_VARCHAR},
                 {"GROUP_ID", VEL_SQL_INT},
                 {"ACTIVE", VEL_SQL_BOOLEAN, nullptr, "TRUE"},
                 {"CREATED", VEL_SQL_DATETIME}},
                {"ID"}, {{"GROUP_ID", "Groups", "ID"}});
    DefineTable("Groups", {{"ID", VEL_SQL_INT}, {"NAME", VEL_SQL_VARCHAR}}, {"ID"});
    DefineTable("Customers",
                {{"CUSTOMER_ID", VEL_SQL_BIGINT, "CustomerSeq"}, {"NAME", VEL_SQL_VARCHAR}},
                {"CUSTOMER_ID"});
    DefineTable("Orders",
                {{"ORDER_ID", VEL_SQL_INT, "OrderSeq"},
                 {"CUSTOMER_ID", VEL_SQL_BIGINT},
                 {"NOTE", VEL_SQL_VARCHAR}},
                {"ORDER_ID"}, {{"CUSTOMER_ID", "Customers", "CUSTOMER_ID"}});
    DefineTable("Workflow_Statements",
                {{"STATEMENT_ID", VEL_SQL_INT, "StatementSeq"},
                 {"NEXT_STATEMENT_ID", VEL_SQL_INT},
                 {"TEXT", VEL_SQL_VARCHAR}},
                {"STATEMENT_ID"}, {{"NEXT_STATEMENT_ID", "Workflow_Statements", "STATEMENT_ID"}});
    // Ring1 and Ring2 point at each other with no generator on either side, and Parents and Kids
    // reference each other through their keys.
    DefineTable("Ring1", {{"ID", VEL_SQL_INT}}, {}, {{"ID", "Ring2", "ID"}});
    DefineTable("Ring2", {{"ID", VEL_SQL_INT}}, {}, {{"ID", "Ring1", "ID"}});
    DefineTable("Parents", {{"P_ID", VEL_SQL_INT}, {"Q_ID", VEL_SQL_INT}}, {"P_ID"},
                {{"Q_ID", "Kids", "Q_ID"}});
    DefineTable("Kids", {{"Q_ID", VEL_SQL_INT}, {"P_ID", VEL_SQL_INT}}, {"Q_ID"},
                {{"P_ID", "Parents", "P_ID"}});
    DefineTable("Broken", {{"ID", VEL_SQL_INT, "NoCountersSeq"}, {"NAME", VEL_SQL_VARCHAR}},
                {"ID"});
    // One column per type code from 0 through VEL_SQL_LAST_TYPE, named after the code, e.g. code
    // 18 gives C18; the table has no key and no generator.
    std::vector<ColumnShape> everyType;
    for (int code = 0; code <= VEL_SQL_LAST_TYPE; ++code) {
      everyType.push_back({"C" + std::to_string(code), static_cast<uint8_t>(code)});
    }
    DefineTable("AllTypes", everyType);
    return true;
  }();
  (void)done;
}

// Fresh counters for every input, wide enough that no import runs out.
void ResetCounters() {
  // Restarting every generator with the arguments 1 and INT_MAX - 1 keeps the values one input
  // generates independent of earlier inputs.
  for (const char* generator : kGenerators) SetSeqGenCountersForTesting(generator, 1, INT_MAX - 1);
}

// Empty when the value fits its column; a null value passes except in a generator column. Integers
// must match IntegerTypeWidth, FLOAT and REAL 4 bytes, DOUBLE 8; date kinds set hasDate unless
// TIME and hasTime unless DATE, so a DATETIME has both at 1.
std::string CheckValue(const ColumnDefn* column, const void* value, int32_t length) {
  const uint8_t type = column->dataType;
  if (column->generatorName != nullptr) REQUIRE(value != nullptr);
  if (value == nullptr) return "";
  REQUIRE(type != VEL_SQL_NOT_SUPPORTED_TYPE);
  const unsigned char* bytes = static_cast<const unsigned char*>(value);
  if (IsIntegerType(type)) {
    REQUIRE(length == IntegerTypeWidth(type));
  } else if (type == VEL_SQL_FLOAT || type == VEL_SQL_REAL) {
    REQUIRE(length == 4);
  } else if (type == VEL_SQL_DOUBLE) {
    REQUIRE(length == 8);
  } else if (type >= VEL_SQL_DATE && type <= VEL_SQL_DATETIME) {
    REQUIRE(length == VEL_DATETIME_WIDTH);
    const VelDateTime* record = static_cast<const VelDateTime*>(value);
    REQUIRE(record->hasDate == (type != VEL_SQL_TIME ? 1 : 0));
    REQUIRE(record->hasTime == (type != VEL_SQL_DATE ? 1 : 0));
    // Date records return early, so they are not checked for the trailing zero byte.
    return "";
  } else if (type == VEL_SQL_BOOLEAN) {
    REQUIRE(length == 1 && bytes[0] <= 1);
  } else {
    // Texts and byte kinds: attribute texts hold no zero byte, so the stored text is all of it.
    REQUIRE(length >= 0 && strlen(static_cast<const char*>(value)) == static_cast<size_t>(length));
  }
  // Every other stored value must carry a zero byte just past its length, e.g. "abc" of length 3
  // has bytes[3] == 0.
  REQUIRE(bytes[length] == 0);
  return "";
}

// Every table in the registry is a defined one holding new rows with well-formed values; fills
// the row count of each table.
std::string CheckTables(std::map<std::string, size_t>* rowCounts) {
  for (VectorNode* node = gv_tableDataVect.first; node != nullptr; node = node->next) {
    const TableData* table = static_cast<const TableData*>(node->element);
    REQUIRE(table->kind == TABLE_DATA_TABLE && table->tableDefn != nullptr);
    REQUIRE(GetTableDefnByName(table->name) == table->tableDefn);
    size_t rows = 0;
    // Rows are counted while walking, and the total must match the table's own rowCount.
    for (const RowObject* row = table->firstRow; row != nullptr; row = row->next, ++rows) {
      REQUIRE(row->flags == ROW_NEW);
      int32_t position = 0;
      // Definitions and stored values are matched by position, stopping at the shorter of the
      // column list and columnCount.
      for (VectorNode* columnNode = table->tableDefn->columns->first;
           columnNode != nullptr && position < table->columnCount;
           columnNode = columnNode->next, ++position) {
        std::string failure = CheckValue(static_cast<const ColumnDefn*>(columnNode->element),
                                         row->values[position], row->lengths[position]);
        if (!failure.empty())
          return failure + " in " + table->name + " column " + std::to_string(position);
      }
    }
    REQUIRE(static_cast<size_t>(table->rowCount) == rows);
    (*rowCounts)[table->name] = rows;
  }
  return "";
}

struct DocumentDeleter {
  void operator()(xmlDoc* document) const { xmlFreeDoc(document); }
};

// Tables are not unloaded between the two imports, so the node import must exactly double each
// count, e.g. 3 rows after the buffer import must become 6.
std::string RunOnce(const uint8_t* data, size_t size) {
  const char* text = reinterpret_cast<const char*>(data);
  const bool imported = LoadTableDataFromXMLBuffer(text, size);
  std::map<std::string, size_t> first;
  std::string failure = CheckTables(&first);
  if (!failure.empty()) return failure;

  // xmlReadMemory takes an int length, so larger inputs are treated as refused; the same options
  // as the import keep both parses in agreement.
  std::unique_ptr<xmlDoc, DocumentDeleter> document(
      size <= INT_MAX ? xmlReadMemory(text, static_cast<int>(size), "input", nullptr,
                                      kTableDataXmlOptions)
                      : nullptr);
  // When libxml2 refuses the bytes, the buffer import must have failed too and left every table
  // empty.
  if (document == nullptr) {
    REQUIRE(!imported);
    for (const auto& [table, rows] : first) REQUIRE(rows == 0);
    return "";
  }
  xmlNodePtr root = xmlDocGetRootElement(document.get());
  REQUIRE(root != nullptr);
  HashTable* idMap = LoadTableDataFromXMLNode(document.get(), root);
  // The node import yields an identifier map exactly when the buffer import succeeded; the map is
  // freed at once since only its presence is checked.
  REQUIRE((idMap != nullptr) == imported);
  FreeXMLIdentifierMap(idMap);
  std::map<std::string, size_t> second;
  failure = CheckTables(&second);
  if (!failure.empty()) return failure;
  REQUIRE(second.size() == first.size());
  for (const auto& [table, rows] : first) REQUIRE(second[table] == 2 * rows);
  return "";
}

}  // namespace

// An external load is reported only when no earlier property broke, and the tables are unloaded in
// every case so the next input starts from an empty registry.
std::string RunXmlTableDataHarness(const uint8_t* data, size_t size) {
  SetUpOnce();
  ResetCounters();
  gv_externalLoads = 0;
  std::string failure = RunOnce(data, size);
  if (failure.empty() && gv_externalLoads != 0) failure = "broken: an external resource was loaded";
  ResetTableDataVectForTesting();
  return failure;
}

const std::vector<std::string>& XmlTableDataHarnessSeeds() {
  // Built once; the seeds cover prefixed identifiers of the form Table:Column:N, nesting across
  // foreign keys, comments, an undefined element, the table whose generator has no counters, every
  // type code, and a document type with external and internal entities.
  static const std::vector<std::string> seeds = {
      "<d><UserList><Users NAME='John' GROUP_ID='Groups:ID:7' ACTIVE='no'/>"
      "<Users ID='Users:ID:1' CREATED='2010-01-01 10:20:30'/></UserList></d>",
      "<d><Customers CUSTOMER_ID='Customers:CUSTOMER_ID:1'><Orders NOTE='a:b:c:d'/></Customers>"
      "<Orders CUSTOMER_ID='Orders:CUSTOMER_ID:1'><!-- c --><Customers "
      "CUSTOMER_ID='3'/></Orders></d>",
      "<d><Workflow_Statements NEXT_STATEMENT_ID='Workflow_Statements:STATEMENT_ID:0'>"
      "<Workflow_Statements TEXT='inner'/></Workflow_Statements></d>",
      "<d><Ring1 ID='Ring1:ID:5'/><Parents><Kids><Parents/></Kids></Parents></d>",
      "<d><Broken NAME='x'><Users NAME='child'/></Broken><Broken ID='Broken:ID:1'/><Foo/></d>",
      "<d><AllTypes C0='x' C1='300' C2='255' C3='-2' C4='65535' C5='-7' C6='-1' C7='-9000000000'"
      " C8='1' C9='0.5' C10='0.25' C11='1.5' C12='12.50' C13='7' C14='abc' C15='x y'"
      " C16='2010-05-01' C17='10:20:30' C18='2010-01-01 10:20:30' C19='FALSE' C20='b' C21='c'"
      " C22='t'/><AllTypes C1='X:Y:9' C9='X:Y:9' C16='X:Y:9' C19='X:Y:9' C22='X:Y:9'/></d>",
      "<!DOCTYPE d SYSTEM 'file:///etc/passwd' [<!ENTITY e SYSTEM 'file:///etc/hostname'>"
      "<!ENTITY i 'inner'>]><d><Users NAME='&i;'/>&e;</d>",
  };
  return seeds;
}
