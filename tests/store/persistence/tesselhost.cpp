// A host program of the store, as an agent would be one: it starts the store on a root, uses it
// and stops it, and writes what it found as "key value" lines on its standard output for the
// end-to-end test that runs it (tesselendtoend_test.cpp) to compare.
//
//   tesselhost run ROOT      start on ROOT (a new or an existing database), read the sample
//                            personalities, build, save, index, fetch, change and reload a data
//                            object, write and run a stored query, stop, start again and stop
//   tesselhost stored ROOT   run every stored query once (ExecuteAllStoredQueries)
//
// Keys of the first start begin with "first.", of the restart with "second.". The exit code is 0
// when the program ran to its end, whatever it found.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "agent/logging/logwriter.h"
#include "store/db/connectionpool.h"
#include "store/db/dbstatements.h"
#include "store/db/dialectregistry.h"
#include "store/persistence/storedqueries.h"
#include "store/persistence/tessel.h"
#include "store/values/storedintegers.h"
#include "store/values/valueconversion.h"

namespace {

void Report(const std::string& key, const std::string& value) {
  printf("%s %s\n", key.c_str(), value.c_str());
}
void Report(const std::string& key, int64_t value) { Report(key, std::to_string(value)); }

// The first value of a result row as text, whatever form the driver gave it.
std::string ResultText(const DBResultSet* result, const ResultValue* value, int32_t column) {
  if (value->data == nullptr) return "NULL";
  const uint8_t type = result->columns[column].deliveredType != 0
                           ? result->columns[column].deliveredType
                           : result->columns[column].type;
  char* text = ConvertToStringFromColumnValue(value->data, type);
  std::string answer = text != nullptr ? text : "?";
  free(text);
  return answer;
}

// Every row of a statement on the connection of a table, each as "v1|v2|...", in result order;
// a single "FAILED" when the statement failed.
std::vector<std::string> Query(const char* table, const std::string& sql) {
  const char* connection = GetConnectionNameForTable(table);
  ConnectionHandle* handle = GetDBConnection(connection);
  DBResultSet* result = handle != nullptr ? ExecuteQuery(handle, sql.c_str()) : nullptr;
  if (handle != nullptr) ReleaseDBConnection(connection);
  if (result == nullptr) return {"FAILED"};
  std::vector<std::string> rows;
  while (NextResultRow(result) != nullptr) {
    std::string row;
    int32_t column = 0;
    for (const ResultValue* value = result->cursor->values; value != nullptr;
         value = value->next, ++column) {
      row += (column > 0 ? "|" : "") + ResultText(result, value, column);
    }
    rows.push_back(row);
  }
  FreeResultSet(result);
  return rows;
}

// The rows of a table counted over the connection of mappedTable (an index table has no entry
// of its own in the map).
std::string CountOver(const char* mappedTable, const std::string& table,
                      const std::string& where = "") {
  const std::vector<std::string> rows =
      Query(mappedTable, "select count(*) from " + table + where);
  return rows.size() == 1 ? rows[0] : "FAILED";
}

std::string CountInDatabase(const char* table) { return CountOver(table, table); }

int32_t RowsInMemory(const char* table) {
  const TableData* loaded = GetTableDataByName(table);
  if (loaded == nullptr) return -1;
  int32_t rows = 0;
  for (const RowObject* row = loaded->firstRow; row != nullptr; row = row->next) ++rows;
  return rows;
}

void ReportCounts(const std::string& prefix) {
  for (const char* table : {"Sites", "Devices", "Packages", "Deployments", "DeploymentLogs",
                            "SeqGenState", "QueryDetails", "RelationalExp"}) {
    Report(prefix + ".db." + table, CountInDatabase(table));
  }
  for (const char* table : {"Sites", "Devices", "Packages", "Inventory"}) {
    Report(prefix + ".memory." + table, RowsInMemory(table));
  }
}

// The value of an in-memory row's column (by definition position) as an integer.
int64_t RowInteger(const RowObject* row, int32_t position) {
  return row->values[position] != nullptr ? LoadStoredSigned(row->values[position], 8) : -1;
}

// The identifier of the in-memory row whose text column (position) holds text.
int64_t IdOf(const char* table, int32_t textPosition, const char* text) {
  const TableData* loaded = GetTableDataByName(table);
  for (const RowObject* row = loaded != nullptr ? loaded->firstRow : nullptr; row != nullptr;
       row = row->next) {
    const char* value = static_cast<const char*>(row->values[textPosition]);
    if (value != nullptr && strcmp(value, text) == 0) return RowInteger(row, 0);
  }
  return -1;
}

// The units of a table as "column=value|..." texts, sorted.
std::multiset<std::string> Rows(DataObject* object, const char* table) {
  std::multiset<std::string> rows;
  RowCollection* collection = object != nullptr ? GetRowCollection(table, object) : nullptr;
  if (collection == nullptr) return rows;
  for (RowUnit* unit = collection->firstRowUnit; unit != nullptr; unit = unit->next) {
    std::string text;
    for (int32_t i = 0; collection->columnNames[i] != nullptr; ++i) {
      std::string value = "NULL";
      if (unit->values[i] != nullptr) {
        char* converted =
            ConvertToStringFromColumnValue(unit->values[i], collection->columnTypes[i]);
        value = converted != nullptr ? converted : "?";
        free(converted);
      }
      text += std::string(collection->columnNames[i]) + "=" + value + "|";
    }
    rows.insert(text);
  }
  return rows;
}

// 1 when the fetched object holds exactly the built rows of the table, else 0 with both sides on
// the standard error.
int SameRows(DataObject* built, DataObject* fetched, const char* table, const char* what) {
  const std::multiset<std::string> expected = Rows(built, table), found = Rows(fetched, table);
  if (!expected.empty() && expected == found) return 1;
  fprintf(stderr, "%s %s differ\n", what, table);
  for (const std::string& row : expected) fprintf(stderr, "  built   %s\n", row.c_str());
  for (const std::string& row : found) fprintf(stderr, "  fetched %s\n", row.c_str());
  return 0;
}

RowUnit* UnitWithId(DataObject* object, const char* table, int64_t id) {
  RowCollection* collection = object != nullptr ? GetRowCollection(table, object) : nullptr;
  for (RowUnit* unit = collection != nullptr ? collection->firstRowUnit : nullptr;
       unit != nullptr; unit = unit->next) {
    if (unit->values[0] != nullptr && LoadStoredSigned(unit->values[0], 8) == id) return unit;
  }
  return nullptr;
}

bool SetText(DataObject* object, const char* table, const char* column, uint8_t type,
             const char* text) {
  int32_t length = 0;
  void* value = ConvertToColumnValueFromString(text, &length, type);
  const bool set = value != nullptr && SetValueForRowUnit(column, table, value, length, object);
  free(value);
  return set;
}

void ReadPersonalities(const std::string& root, const std::string& prefix) {
  Report(prefix + ".personality.init", InitPersonality());
  for (const char* file : {"personality-devices.xml", "personality-packages.xml"}) {
    Report(prefix + ".personality." + file,
           CreatePersonalityFromXMLFile((root + "/data/" + file).c_str()));
  }
  Report(prefix + ".db.Devices_IDX", CountOver("Devices", "Devices_IDX"));
}

// A new deployment with a log line, saved, indexed and fetched back every way; then changed,
// saved and fetched again.
void UseADataObject() {
  const int64_t device = IdOf("Devices", 2, "lyo-ws-002");
  const int64_t package = IdOf("Packages", 1, "Office");
  Report("first.device.found", device > 0 ? 1 : 0);
  Report("first.package.found", package > 0 ? 1 : 0);
  const std::string deviceText = std::to_string(device), packageText = std::to_string(package);

  DataObject* built = CreateDataObject();
  AddNewRowCollectionToDO(built, "Deployments", nullptr);
  AddNewRowCollectionToDO(built, "DeploymentLogs", nullptr);
  const char* deployment[] = {deviceText.c_str(), packageText.c_str(), "RUNNING", "42.5",
                              "21:30:00", "2024-05-01 10:00:00"};
  const char* logLine[] = {nullptr, deviceText.c_str(), packageText.c_str(),
                           "2024-05-01 10:00:05", "2", "1.25", "Download 'started'"};
  Report("first.do.insert", InsertStringRowIntoDO(built, "Deployments",
                                                  const_cast<char**>(deployment)) &&
                                InsertStringRowIntoDO(built, "DeploymentLogs",
                                                      const_cast<char**>(logLine)));
  // Each new row enters the index tables of the dominant tables it refers to: Devices_IDX under
  // its device, Packages_IDX under its package.
  int indexed = 1;
  for (const char* table : {"Deployments", "DeploymentLogs"}) {
    RowObject* row = GetRowObjectFromRowUnit(GetFirstRowUnit(table, built), built);
    indexed &= row != nullptr && AddEntryToIndexTable(table, row) == 1 ? 1 : 0;
  }
  Report("first.do.indexed", indexed);
  Report("first.do.save", SaveDataObject(built));
  Report("first.db.Devices_IDX.entries",
         CountOver("Devices", "Devices_IDX", " where DEVICE_ID = " + deviceText));
  Report("first.db.Packages_IDX.entries",
         CountOver("Packages", "Packages_IDX", " where PACKAGE_ID = " + packageText));

  DataObject* all = GetDOFromPersonality("DeviceEstate");
  RowUnit* deviceUnit = UnitWithId(all, "Devices", device);
  DataObject* byUnit = GetDOFromPersonalityByRowUnit("DeviceEstate", deviceUnit);
  SelectQuery* holder = CreateSelectQuery();
  QueryCriterion* criterion = CreateQueryCriterion(
      CreateQueryColumn("Devices", nullptr, "DEVICE_ID", nullptr, 0, VEL_SQL_BIGINT, 0,
                        holder->pool),
      &device, 8, QUERY_OPERATOR_EQUAL, holder->pool);
  DataObject* byCriteria = GetDOFromPersonalityByCriteria("DeviceEstate", criterion);
  DataObject* deep = DeepRetrieveDO("Devices", deviceUnit);
  for (const char* table : {"Deployments", "DeploymentLogs"}) {
    Report(std::string("first.fetch.unit.") + table, SameRows(built, byUnit, table, "by unit"));
    Report(std::string("first.fetch.criteria.") + table,
           SameRows(built, byCriteria, table, "by criteria"));
    Report(std::string("first.fetch.deep.") + table, SameRows(built, deep, table, "deep"));
  }
  Report("first.fetch.personality.devices",
         static_cast<int64_t>(Rows(all, "Devices").size()));

  // Finished: the deployment is done.
  Report("first.do.change", SetText(built, "Deployments", "STATE", VEL_SQL_CHAR, "DONE") &&
                                SetText(built, "Deployments", "PROGRESS", VEL_SQL_REAL, "100"));
  Report("first.do.save.changed", SaveDataObject(built));
  DataObject* reloaded = GetDOFromPersonalityByRowUnit("DeviceEstate", deviceUnit);
  Report("first.reload.Deployments", SameRows(built, reloaded, "Deployments", "reloaded"));
  Report("first.reload.state",
         Query("Deployments", "select STATE from Deployments where DEVICE_ID = " +
                                  deviceText)[0]);

  for (DataObject* object : {reloaded, deep, byCriteria, byUnit, all, built}) {
    FreeDataObject(object);
  }
  FreeSelectQuery(holder);
}

// The stored query's text into the log, and its rows run here.
void UseAStoredQuery(int32_t queryId) {
  const std::string key = "first.stored." + std::to_string(queryId);
  Report(key + ".generate", GenerateStoredQuery(queryId));
  SelectQuery* query = BuildStoredSelectQuery(queryId);
  char* text = query != nullptr ? GenerateSelectQuery(query) : nullptr;
  std::vector<std::string> rows =
      text != nullptr ? Query("QueryDetails", text) : std::vector<std::string>{"NO TEXT"};
  free(text);
  if (query != nullptr) FreeSelectQuery(query);
  // Query 3 is sorted by the database; the others' order is the engine's own.
  const std::multiset<std::string> sorted(rows.begin(), rows.end());
  std::string joined;
  if (queryId == 3) {
    for (const std::string& row : rows) joined += row + ";";
  } else {
    for (const std::string& row : sorted) joined += row + ";";
  }
  Report(key + ".rows", joined);
}

int Run(const std::string& root) {
  if (!InitTessel(root.c_str())) {
    Report("first.init", 0);
    DeInitTessel();
    return 0;
  }
  Report("first.init", 1);
  ReportCounts("first");
  ReadPersonalities(root, "first");
  UseADataObject();
  for (int32_t id : {1, 2, 3}) UseAStoredQuery(id);
  Report("first.stored.99.generate", GenerateStoredQuery(99));
  DeInitTessel();
  Report("first.started.after", IsTesselStarted());

  if (!InitTessel(root.c_str())) {
    Report("second.init", 0);
    DeInitTessel();
    return 0;
  }
  Report("second.init", 1);
  ReportCounts("second");
  ReadPersonalities(root, "second");
  DeInitTessel();
  return 0;
}

int Stored() {
  Report("stored.run", ExecuteAllStoredQueries());
  Report("stored.started", IsTesselStarted());
  // The run leaves its log open for the host to read on; this host is done with it.
  CloseLogFile();
  FreeLogSettings();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && strcmp(argv[1], "run") == 0) return Run(argv[2]);
  if (argc == 3 && strcmp(argv[1], "stored") == 0) {
    SetTesselRoot(argv[2]);
    return Stored();
  }
  fprintf(stderr, "usage: %s run|stored ROOT\n", argv[0]);
  return 2;
}
