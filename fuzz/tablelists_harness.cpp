// The list-file harness: the load, save and default-data lists of one input run against a
// recording provider over a small dictionary, and every table unloaded again.
#include "fuzz/tablelists_harness.h"

#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "common/stringutils.h"
#include "common/vector.h"
#include "store/base/tesselroot.h"
#include "store/base/xmlparser.h"
#include "store/db/dbprovider.h"
#include "store/db/seqgen.h"
#include "store/dictionary/dictionarymodel.h"
#include "store/persistence/tableload.h"
#include "store/persistence/tablesave.h"
#include "store/records/tablerecords.h"
#include "store/tables/notifications.h"
#include "store/tables/tableregistry.h"
#include "store/values/typecodes.h"

namespace {

// Returns from the enclosing function, which must return std::string, with "broken: " and the
// failed condition's source text. The do/while(0) wrapper makes it a single statement, so it stays
// correct under an unbraced if or for.
#define REQUIRE(condition)                                       \
  do {                                                           \
    if (!(condition)) return std::string("broken: " #condition); \
  } while (0)

// The only defined tables. Every name check, the fake query answer and the final unload check go
// through this list.
const char* const kTables[] = {"Users", "Groups", "Orders"};

// The statements the provider received during the current input: those it executed as updates
// (the saves' INSERT, UPDATE and DELETE), and the queries (a load list may hold any text).
std::vector<std::string> gv_statements;
// Both are cleared at the start of each input. RecorderUpdate appends to gv_statements and
// RecorderQuery to gv_queries, so they hold only the current input's traffic.
std::vector<std::string> gv_queries;

// Table names are compared without regard to letter case throughout the store.
bool IsDefinedTable(std::string_view name) {
  // Comparing lengths first makes this a whole-name match. "USERS" matches "Users", but "User" and
  // "Users2" do not, although strncasecmp over the shorter length alone would accept a prefix.
  for (const char* table : kTables) {
    if (name.size() == strlen(table) && strncasecmp(name.data(), table, name.size()) == 0) {
      return true;
    }
  }
  return false;
}

bool ContainsIgnoringCase(std::string_view text, std::string_view word) {
  if (word.size() > text.size()) return false;
  // Tries every start where the word still fits. For example, "select * from users" holds "Users"
  // at offset 14.
  for (size_t at = 0; at + word.size() <= text.size(); ++at) {
    if (strncasecmp(text.data() + at, word.data(), word.size()) == 0) return true;
  }
  return false;
}

ConnectionHandle* RecorderConnect(ConnParamsEntry* entry) {
  // The handle is zero-filled, so every field except connectionName starts as zero or null. The
  // answer is null when the allocation fails.
  ConnectionHandle* handle = static_cast<ConnectionHandle*>(calloc(1, sizeof(ConnectionHandle)));
  if (handle == nullptr) return nullptr;
  AllocateAndSetString(&handle->connectionName, entry->connectionName);
  return handle;
}

bool RecorderClose(ConnectionHandle*) { return true; }

int RecorderUpdate(ConnectionHandle*, const char* sql) {
  gv_statements.push_back(sql);
  // Statements containing "FAIL" (upper case only) answer 0 and all others answer 1. This lets
  // input text that reaches a statement drive the failure path of a save.
  return strstr(sql, "FAIL") == nullptr ? 1 : 0;
}

// A stored value of a column: two rows with keys 1 and 2, texts with a quote in them.
void AppendValue(ResultValue** values, const ColumnDefn* column, int row) {
  // Row 0 gets key 1 and row 1 gets key 2 in both integer widths, so the two rows never share an
  // ID.
  if (column->dataType == VEL_SQL_BIGINT) {
    int64_t value = row + 1;
    *values = AppendResultValue(*values, sizeof value, &value);
  } else if (column->dataType == VEL_SQL_INT) {
    int32_t value = row + 1;
    *values = AppendResultValue(*values, sizeof value, &value);
  } else {
    // sizeof minus one drops the terminator, so the stored text is the four bytes with no zero
    // behind them.
    static const char kText[] = "it's";
    *values = AppendResultValue(*values, sizeof kText - 1, kText);
  }
}

// The rows of a defined table named after the last "from" of the query; none for a query that
// names none (as a database would refuse it).
DBResultSet* RecorderQuery(ConnectionHandle*, const char* sql) {
  gv_queries.push_back(sql);
  // Checked before any table is matched, so a query containing "FAIL" answers no result set even
  // when it names a table.
  if (strstr(sql, "FAIL") != nullptr) return nullptr;
  std::string_view text(sql);
  const TableDefn* tableDefn = nullptr;
  // No break, so the last table in kTables order whose name occurs anywhere in the query wins. For
  // example, "select * from Users join Orders" answers the rows of Orders.
  for (const char* table : kTables) {
    if (ContainsIgnoringCase(text, table)) tableDefn = GetTableDefnByName(table);
  }
  if (tableDefn == nullptr) return nullptr;
  int32_t columnCount = static_cast<int32_t>(tableDefn->columns->count);
  ResultColumn* columns = static_cast<ResultColumn*>(calloc(columnCount, sizeof(ResultColumn)));
  ResultRow* rows = nullptr;
  // Values are appended in column-definition order, the same order the column descriptors are
  // filled in below, so value i belongs to column i.
  for (int row = 0; row < 2; ++row) {
    ResultValue* values = nullptr;
    for (VectorNode* node = tableDefn->columns->first; node != nullptr; node = node->next) {
      AppendValue(&values, static_cast<const ColumnDefn*>(node->element), row);
    }
    rows = AppendResultRow(rows, values);
  }
  int32_t index = 0;
  for (VectorNode* node = tableDefn->columns->first; node != nullptr; node = node->next) {
    const ColumnDefn* column = static_cast<const ColumnDefn*>(node->element);
    AllocateAndSetString(&columns[index].name, column->name);
    columns[index++].type = column->dataType;
  }
  return CreateResultSet(rows, columns, columnCount);
}

// Fills three of the provider's slots, each answering success.
int RecorderSucceed(ConnectionHandle*) { return 1; }
// The blob forms ignore their producer or consumer and share the plain forms' recording and "FAIL"
// rules.
int RecorderUpdateBlob(ConnectionHandle* handle, const char* sql, BlobProducer, void*) {
  return RecorderUpdate(handle, sql);
}
DBResultSet* RecorderQueryBlob(ConnectionHandle* handle, const char* sql, BlobConsumer, void*) {
  return RecorderQuery(handle, sql);
}

// Slots are filled by position, so their order must follow DBProvider's fields. "RECORDER" is the
// name that LoadDBProvider and the data source refer to.
const DBProvider kRecorder = {"RECORDER",      RecorderConnect, RecorderUpdate,
                              RecorderQuery,   RecorderClose,   RecorderSucceed,
                              RecorderSucceed, RecorderSucceed, RecorderUpdateBlob,
                              RecorderQueryBlob};

void DefineTable(const char* name, std::initializer_list<std::pair<const char*, uint8_t>> columns,
                 const char* foreignKeyColumn = nullptr, const char* referencedTable = nullptr) {
  Vector* vector = CreateVector();
  for (const auto& [columnName, type] : columns) {
    AddElementData(vector, CreateColumnDefn(columnName, type, nullptr, 0, 0, nullptr, nullptr, 40,
                                            1, nullptr));
  }
  // Zero-filled, so every constraint field not set here starts empty.
  ConstraintDefn* constraints = static_cast<ConstraintDefn*>(calloc(1, sizeof(ConstraintDefn)));
  constraints->primaryKeyColumns = static_cast<char**>(calloc(1, sizeof(char*)));
  constraints->primaryKeyColumns[0] = strdup("ID");
  constraints->primaryKeyCount = 1;
  if (foreignKeyColumn != nullptr) {
    AddForeignKeyDefn(constraints, CreateForeignKeyDefn(foreignKeyColumn, "ID", referencedTable,
                                                        0, 0));
  }
  AddTableDefn(CreateTableDefn(name, nullptr, vector, constraints));
}

void WriteFile(const std::string& path, std::string_view text) {
  // Binary mode writes CR, LF and all other bytes unchanged. Truncating mode makes each input
  // fully replace the previous file's content. An unopenable path is skipped silently.
  FILE* file = fopen(path.c_str(), "wb");
  if (file == nullptr) return;
  fwrite(text.data(), 1, text.size(), file);
  fclose(file);
}

// The private root: its data folder holds the lists and two XML data files; a third XML file
// lies outside it, so that a list naming it shows a read outside the folder.
struct HarnessRoot {
  std::string root;
  std::string data;
};

const HarnessRoot& Root() {
  // Built once per process and reused by every input. The process id in the folder name keeps
  // parallel fuzzing processes apart. /dev/shm is used when writable, otherwise /tmp. mkdir
  // results are ignored, so a folder left from before is reused.
  static const HarnessRoot root = [] {
    HarnessRoot made;
    const char* base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    made.root = std::string(base) + "/kt-tablelists-" + std::to_string(getpid());
    made.data = made.root + "/data";
    mkdir(made.root.c_str(), 0700);
    mkdir(made.data.c_str(), 0700);
    // users.xml nests its Users row one element deeper and carries an Orders row whose USER_ID 9
    // matches that user. The ID 666 in outside.xml is the marker CheckStatements searches for.
    WriteFile(made.data + "/groups.xml", "<d><Groups ID='7' NAME='g'/></d>");
    WriteFile(made.data + "/users.xml",
              "<d><x><Users ID='9' NAME='u'/></x><Orders ID='3' USER_ID='9'/></d>");
    WriteFile(made.root + "/outside.xml", "<d><Groups ID='666' NAME='outside'/></d>");
    return made;
  }();
  return root;
}

void SetUpOnce() {
  // The static initialiser runs on the first call only, though every input calls this. Users is
  // defined before Orders, whose foreign key names it. The provider is added and loaded before the
  // data source names "RECORDER". Each table is mapped to the source's "main".
  static const bool done = [] {
    InitTableDataVect();
    InitNotification();
    InitSeqGenTable();
    InitXmlParserOnce();
    DefineTable("Users", {{"ID", VEL_SQL_BIGINT}, {"NAME", VEL_SQL_VARCHAR}});
    DefineTable("Groups", {{"ID", VEL_SQL_INT}, {"NAME", VEL_SQL_VARCHAR}});
    DefineTable("Orders", {{"ID", VEL_SQL_INT}, {"USER_ID", VEL_SQL_BIGINT}}, "USER_ID", "Users");
    InitDBProvider();
    AddDBProvider(&kRecorder);
    LoadDBProvider("RECORDER");
    AddDataSource(CreateConnParamsEntry("s", 1, "dsn", "user", "pw", 0, "main", 0, nullptr,
                                        "RECORDER", "SQLITE"));
    for (const char* table : kTables) {
      AddDataSourceMapEntry(CreateDataSourceMapEntry(table, "main"));
    }
    InitSQLGenerators();
    SetDSNMapValid(1, 0);
    SetTesselRoot(Root().root.c_str());
    return true;
  }();
  (void)done;
}

// The input's three texts, split at its first two zero bytes; a missing text means no file.
std::vector<std::string_view> SplitInput(std::string_view input) {
  // Splits at most twice, so the third text keeps any later zero bytes. For example, "a\0b\0c\0d"
  // gives "a", "b" and "c\0d"; "a\0" gives "a" and ""; empty input gives one empty text.
  std::vector<std::string_view> parts;
  while (parts.size() < 2) {
    size_t end = input.find('\0');
    if (end == std::string_view::npos) break;
    parts.push_back(input.substr(0, end));
    input.remove_prefix(end + 1);
  }
  parts.push_back(input);
  return parts;
}

void WriteListFiles(std::string_view input) {
  static const char* const kNames[] = {"loadtablelist.txt", "savetableslist.txt",
                                       "defaultdata.txt"};
  std::vector<std::string_view> parts = SplitInput(input);
  // A present part is written even when empty. A missing one is unlinked so a list from an earlier
  // input does not linger; unlinking an absent file is ignored.
  for (size_t i = 0; i < 3; ++i) {
    std::string path = Root().data + "/" + kNames[i];
    if (i < parts.size()) {
      WriteFile(path, parts[i]);
    } else {
      unlink(path.c_str());
    }
  }
}

// Marks the first row of every loaded table changed and the second deleted; answers how many rows
// now wait for a statement.
int ChangeLoadedRows() {
  int changed = 0;
  for (VectorNode* node = gv_tableDataVect.first; node != nullptr; node = node->next) {
    TableData* table = static_cast<TableData*>(node->element);
    int position = 0;
    for (RowObject* row = table->firstRow; row != nullptr; row = row->next, ++position) {
      // Only rows whose flags are exactly ROW_IN_DATABASE count. The first row of each table
      // becomes updated and every later row becomes deleted; for example, two loaded Users rows
      // give a count of 2.
      if (row->flags != ROW_IN_DATABASE) continue;
      row->flags = position == 0 ? ROW_IN_DATABASE | ROW_UPDATED : ROW_IN_DATABASE | ROW_DELETED;
      ++changed;
    }
  }
  return changed;
}

bool IsChangeStatement(const std::string& sql) {
  // strncasecmp stops at the terminator, so a statement shorter than six characters simply fails
  // to match.
  return strncasecmp(sql.c_str(), "insert", 6) == 0 || strncasecmp(sql.c_str(), "update", 6) == 0 ||
         strncasecmp(sql.c_str(), "delete", 6) == 0;
}


std::string CheckLoadedTables() {
  for (VectorNode* node = gv_tableDataVect.first; node != nullptr; node = node->next) {
    const TableData* table = static_cast<const TableData*>(node->element);
    // Run once after loading and again after both saves, so neither phase may leave an undefined
    // table or a row without its value and length arrays.
    REQUIRE(IsDefinedTable(table->name));
    for (const RowObject* row = table->firstRow; row != nullptr; row = row->next) {
      REQUIRE(row->values != nullptr && row->lengths != nullptr);
    }
  }
  return "";
}

std::string CheckStatements() {
  for (const std::string& sql : gv_statements) {
    // 666 occurs only in outside.xml, so its presence shows that data read from outside the data
    // folder reached a statement.
    REQUIRE(sql.find("666") == std::string::npos);   // the file outside the data folder
    REQUIRE(IsChangeStatement(sql));
    bool namesTable = false;
    for (const char* table : kTables) namesTable |= ContainsIgnoringCase(sql, table);
    // Each statement must name at least one defined table.
    REQUIRE(namesTable);
  }
  return "";
}

}  // namespace

std::string RunTableListsHarness(const uint8_t* data, size_t size) {
  SetUpOnce();
  gv_statements.clear();
  gv_queries.clear();
  WriteListFiles(std::string_view(reinterpret_cast<const char*>(data), size));
  REQUIRE(EstablishDBConnections());

  REQUIRE(LoadAllTablesFromFile((Root().data + "/loadtablelist.txt").c_str()));
  std::string failure = CheckLoadedTables();
  if (!failure.empty()) return failure;
  int changed = ChangeLoadedRows();
  // Taken after loading, so only the statements issued by SaveTablesFromList are counted against
  // the changed rows. Statements only grow, so the later subtraction cannot wrap.
  size_t beforeSave = gv_statements.size();
  SaveTablesFromList();
  REQUIRE(gv_statements.size() - beforeSave <= static_cast<size_t>(changed));
  // Default-data statements are not counted against the changed rows, but CheckStatements still
  // covers them.
  SaveDefaultData();
  failure = CheckLoadedTables();
  if (!failure.empty()) return failure;
  // The result is held until the tables are unloaded and the connections closed, so a broken
  // statement still leaves the store empty for the next input.
  failure = CheckStatements();

  // Unloading must report 1, leave the table vector empty and make each defined table unfindable
  // by name.
  REQUIRE(UnLoadAllTable() == 1);
  REQUIRE(gv_tableDataVect.first == nullptr);
  for (const char* table : kTables) REQUIRE(GetTableDataByName(table) == nullptr);
  CloseAllDBConnections();
  return failure;
}

const std::vector<std::string>& TableListsHarnessSeeds() {
  using namespace std::string_literals;
  // The s suffix keeps embedded zero bytes that would end a plain literal. The seeds cover a CRLF
  // line end, an undefined table, a "FAIL" query, a path leading out of the data folder, a
  // 300-character table name and a repeated file name.
  static const std::vector<std::string> seeds = {
      ""s,
      "Users\nGroups\n\0Users\nGroups\n\0groups.xml users.xml"s,
      "Users select ID, NAME from Users where ID > 5\r\nOrders everything\n\0Orders\0"s,
      "Users Select * from Users\nNoSuchTable\n\0NoSuchTable\nUsers extra words\n\0"s,
      "Groups select * from Groups where NAME = 'FAIL'\n\0Groups\n\0 \t\n"s,
      "\0\0../outside.xml\tgroups.xml\n"s,
      (std::string(300, 'U') + " select x\nUsers\n\0Users\0users.xml  users.xml"s),
  };
  return seeds;
}
