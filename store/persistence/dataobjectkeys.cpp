// Key strings of row units and the key table; see dataobjectkeys.h.
#include "store/persistence/dataobjectkeys.h"

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "agent/logging/logwriter.h"
#include "store/persistence/dataobjectcolumns.h"
#include "store/persistence/dataobjectinternal.h"
#include "store/values/datetimevalues.h"
#include "store/values/storedintegers.h"
#include "store/values/typecodes.h"
#include "store/values/valueconversion.h"



using namespace dataobject_internal;

// Builds a unit's primary-key string and checks the column lists that the string depends on.
// GenerateKeyString turns each listed column name into its definition position and hands the
// positions to KeyFromPositions, then copies the result into the pool. CheckForPKEntry enters a
// finished key through EnterKey. CheckSelectedColumnsForPK confirms, without building a key, that
// every primary-key column appears in the list. Both GenerateKeyString and
// CheckSelectedColumnsForPK fall back to the query's column list for the table when no list is
// given.
char* GenerateKeyString(RowUnit* unit, SelectQuery* query, Vector* columnList, MemPool* pool) {
  LogTrace("@@@@  Inside GenerateKeyString @@@@\n");
  if (query == nullptr && columnList == nullptr) {
    LogError("Cannot construct keystring.  Both selectQueryPtr and columnList are NULL");
    return nullptr;
  }
  if (unit == nullptr || unit->tableName == nullptr) return nullptr;
  // The definition is found by the unit's own table name, not through a collection.
  const TableDefn* table = GetTableDefnByName(unit->tableName);
  if (table == nullptr) {
    LogError("No Table Definition found for table %s.\n", unit->tableName);
    return nullptr;
  }
  // Checked before any column list is fetched, so none is built for a table without keys.
  if (PrimaryKeyCount(table) <= 0) {
    LogError("No Primary Keys mentioned for table %s. \n", unit->tableName);
    return nullptr;
  }
  if (columnList == nullptr) columnList = GetColumnListFromSelectQuery(query, unit->tableName, pool);
  if (columnList == nullptr) return nullptr;
  // One position per listed name (-1 for a name the definition lacks), so that positions stay in
  // step with the unit's values.
  std::vector<int32_t> positions;
  for (const VectorNode* node = columnList->first; node != nullptr; node = node->next) {
    positions.push_back(DefinitionPosition(table, static_cast<const char*>(node->element)));
  }
  std::string key;
  if (!KeyFromPositions(table, positions.data(), static_cast<int32_t>(positions.size()), unit,
                        &key)) {
    return nullptr;
  }
  char* copy = nullptr;
  // The key is copied into the pool because the std::string ends with this call.
  if (!AllocateAndSetPoolString(&copy, key.c_str(), pool)) return nullptr;
  LogTrace("KeyStr %s\n", copy);
  return copy;
}

bool CheckForPKEntry(const char* key, RowUnit* unit, DataObject* dataObject) {
  if (key == nullptr || dataObject == nullptr) return false;
  // EnterKey's false covers both a key held already and running out of memory, and both are
  // reported alike.
  if (!EnterKey(dataObject, key, unit)) {
    LogDebug("HashKey %s Not Inserted\n", key);
    return false;
  }
  LogTrace("HashKey Inserted\n");
  return true;
}

bool CheckSelectedColumnsForPK(const char* tableName, SelectQuery* query, Vector* columnList,
                               MemPool* pool) {
  LogTrace("@@@@  Inside CheckSelectedColumnsForPK @@@@\n");
  const TableDefn* table = tableName != nullptr ? GetTableDefnByName(tableName) : nullptr;
  if (table == nullptr) {
    LogError("No Table Definition found for table %s.\n", tableName != nullptr ? tableName
                                                                                 : "(null)");
    return false;
  }
  if (PrimaryKeyCount(table) <= 0) {
    LogError("No Primary Keys mentioned for table %s. \n", tableName);
    return false;
  }
  if (columnList == nullptr) columnList = GetColumnListFromSelectQuery(query, tableName, pool);
  if (columnList == nullptr) return false;
  for (int32_t k = 0; k < PrimaryKeyCount(table); ++k) {
    const int32_t keyPosition = PrimaryKeyPosition(table, k);
    bool found = false;
    for (const VectorNode* node = columnList->first; node != nullptr && !found;
         node = node->next) {
      // Names are matched through DefinitionPosition, so its case-insensitive fallback applies. A
      // listed "ID" satisfies key column "id" when no column is named exactly "ID".
      found = keyPosition >= 0 &&
              DefinitionPosition(table, static_cast<const char*>(node->element)) == keyPosition;
    }
    if (!found) {
      LogError("\nALL PRIMARY KEY COLUMNS SHOULD BE SELECTED FOR %s\n", tableName);
      return false;
    }
  }
  return true;
}
