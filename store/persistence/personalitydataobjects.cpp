// Data objects by personality; see personalitydataobjects.h.
#include "store/persistence/personalitydataobjects.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "agent/logging/logwriter.h"
#include "common/status.h"
#include "common/stringutils.h"
#include "store/db/connectionpool.h"
#include "store/db/dbresultset.h"
#include "store/db/dbstatements.h"
#include "store/dictionary/dictionarymodel.h"
#include "store/persistence/dataobjectfetch.h"
#include "store/persistence/dataobjectmerge.h"
#include "store/persistence/indextable.h"
#include "store/persistence/personalities.h"
#include "store/persistence/personalityfile.h"

namespace {

// Table and column names compare without letter case here, unlike IsDominantTable. A null on
// either side never matches.
bool SameTable(const char* a, const char* b) {
  return a != nullptr && b != nullptr && StringCompareNoCase(a, b) == 0;
}

using QueryHolder = std::unique_ptr<SelectQuery, decltype(&FreeSelectQuery)>;
using DataObjectHolder = std::unique_ptr<DataObject, decltype(&FreeDataObject)>;

// The personality of that name, with the messages every fetch by personality writes.
const PersonalityDefn* FindPersonality(const char* personalityName) {
  if (personalityName == nullptr) {
    LogError("Cannot get Personality.  personalityName is NULL\n");
    return nullptr;
  }
  const PersonalityDefn* personality = GetPersonalityDefn(personalityName);
  if (personality == nullptr || personality->dominantTable == nullptr) {
    LogError("No personality found for %s\n", personalityName);
    return nullptr;
  }
  return personality;
}

// The dominant table followed by every constituent table (names borrowed from the personality).
BorrowingVector PersonalityTableList(const PersonalityDefn* personality) {
  // The names are borrowed from the personality, so the list must not outlive it.
  BorrowingVector tables(CreateVector());
  // The dominant table comes first, and that is the order the fetches by row unit and by criteria
  // receive.
  bool ok = tables != nullptr &&
            AddElementData(tables.get(), personality->dominantTable) == KT_STATUS_SUCCESS;
  const Vector* constituents = personality->constituentTables;
  for (const VectorNode* node = constituents != nullptr ? constituents->first : nullptr;
       node != nullptr && ok; node = node->next) {
    ok = AddElementData(tables.get(),
                        static_cast<ConstituentTableDefn*>(node->element)->tableName) ==
         KT_STATUS_SUCCESS;
  }
  // Any failed append drops the partial list and returns null, so no fetch runs with only some of
  // the tables.
  if (!ok) {
    LogError("MEMORY_ALLOCATION_FAILURE\n");
    return nullptr;
  }
  return tables;
}

// The constituent's own columns that lead to each key column of the dominant table, in key
// order: for each key column, the local column of the foreign key whose chain ends at the
// dominant table through that column. Empty (logged) when a key column is not reached.
std::vector<const char*> JoinColumnsOf(const char* constituent, const char* dominantTable,
                                       const Vector* dominantKeys) {
  // FindRootTableWithKeys appends to all three vectors in step, one entry per chain, so the loop
  // below walks them together.
  Vector roots{}, columns{}, keys{};
  FindRootTableWithKeys(constituent, nullptr, &roots, &columns, &keys);
  std::vector<const char*> joinColumns;
  for (const VectorNode* key = dominantKeys->first; key != nullptr; key = key->next) {
    const char* keyName = static_cast<const ColumnDefn*>(key->element)->name;
    const char* local = nullptr;
    const VectorNode* column = columns.first;
    const VectorNode* origin = keys.first;
    // For example, a foreign key LINES.ORDER_REF whose chain ends at ORDERS through ORDERS.ID
    // gives root ORDERS, column ID and that key. For key column ID, the join column is then
    // ORDER_REF.
    for (const VectorNode* root = roots.first; root != nullptr && local == nullptr;
         root = root->next, column = column->next, origin = origin->next) {
      const auto* foreignKey = static_cast<const ForeignKeyDefn*>(origin->element);
      if (SameTable(static_cast<const char*>(root->element), dominantTable) &&
          SameTable(static_cast<const char*>(column->element), keyName) &&
          foreignKey != nullptr) {
        local = foreignKey->localColumn;
      }
    }
    // Every key column must be reached. One miss clears the columns gathered so far, so a compound
    // key is never joined on only some of its columns.
    if (local == nullptr) {
      LogError("Constituent table %s does not reach the key %s of %s; it is not joined\n",
               constituent, keyName, dominantTable);
      joinColumns.clear();
      break;
    }
    joinColumns.push_back(local);
  }
  // Only the nodes are freed. The elements, and so the returned column names, are borrowed from
  // the dictionary.
  FreeVector(&roots);
  FreeVector(&columns);
  FreeVector(&keys);
  return joinColumns;
}

// A list of one column per name of the table, in the query's pool.
Vector* ColumnList(SelectQuery* query, const char* table, const std::vector<const char*>& names,
                   const std::vector<uint8_t>& types) {
  // The list and its columns are allocated from the query's pool, and nothing here frees them.
  Vector* list = CreateColumnList(query->pool);
  for (size_t i = 0; list != nullptr && i < names.size(); ++i) {
    QueryColumn* column =
        CreateListColumn(table, nullptr, names[i], nullptr, 0, types[i], 0, query->pool);
    // AddColumnToList answers 1 on success. Any other answer, or a column that could not be made,
    // gives null.
    if (column == nullptr || AddColumnToList(query->pool, column, list) != 1) return nullptr;
  }
  return list;
}

// Left-joins every constituent that reaches the dominant table's key to it; a query without any
// join selects the dominant table alone. False when the query cannot be built.
bool BuildPersonalityQuery(const PersonalityDefn* personality, SelectQuery* query) {
  const char* dominant = personality->dominantTable;
  BorrowingVector keys(GetPKColumnInfo(dominant));
  // Without key information about the dominant table, no query is built.
  if (keys == nullptr) return false;
  std::vector<const char*> keyNames;
  std::vector<uint8_t> keyTypes;
  for (const VectorNode* node = keys->first; node != nullptr; node = node->next) {
    keyNames.push_back(static_cast<const ColumnDefn*>(node->element)->name);
    keyTypes.push_back(static_cast<const ColumnDefn*>(node->element)->dataType);
  }
  // The dominant table's key columns form the left side of every join below.
  Vector* baseColumns = ColumnList(query, dominant, keyNames, keyTypes);
  if (baseColumns == nullptr) return false;
  std::vector<std::string> joined;
  const Vector* constituents = personality->constituentTables;
  for (const VectorNode* node = constituents != nullptr ? constituents->first : nullptr;
       node != nullptr; node = node->next) {
    const char* table = static_cast<const ConstituentTableDefn*>(node->element)->tableName;
    bool seen = false;
    // Earlier tables are compared without letter case.
    for (const std::string& earlier : joined) seen = seen || SameTable(earlier.c_str(), table);
    if (seen) continue;  // a table joined twice would make the statement ambiguous
    std::vector<const char*> localColumns = JoinColumnsOf(table, dominant, keys.get());
    // A constituent that does not reach every key column is left out of the query instead of
    // failing it.
    if (localColumns.empty()) continue;
    Vector* refColumns = ColumnList(query, table, localColumns, keyTypes);
    QueryJoin* join =
        refColumns != nullptr
            ? CreateQueryJoin(joined.empty() ? dominant : nullptr, nullptr, table, nullptr,
                              QUERY_LEFT_JOIN, baseColumns, refColumns, query->pool)
            : nullptr;
    // A join that cannot be built or added fails the whole query, unlike a constituent that merely
    // misses the key.
    if (join == nullptr || AddQueryJoin(query, join) != 1) return false;
    joined.push_back(table);
  }
  if (joined.empty()) {
    // With no constituent joined, the dominant table is added on its own, so the query still has a
    // table to select from.
    QueryTable* table = CreateQueryTable(dominant, nullptr, query->pool);
    return table != nullptr && AddQueryTable(query, table) == 1;
  }
  return true;
}

// Merges the object of each name, fetched by fetch, into one new object.
template <typename Fetch>
DataObject* MergePersonalities(Vector* personalityNames, Fetch fetch) {
  // The result is created before the names are checked, and the holder frees it on every early
  // return.
  DataObjectHolder result(CreateDataObject(), &FreeDataObject);
  if (result == nullptr) {
    LogError("MEMORY_ALLOCATION_FAILURE\n");
    return nullptr;
  }
  if (personalityNames == nullptr) {
    LogError("Cannot Merge DO's.\n");
    return nullptr;
  }
  for (const VectorNode* node = personalityNames->first; node != nullptr; node = node->next) {
    // Each fetched object is freed after merging. A failed fetch or merge drops the whole result,
    // so a partial merge is never returned.
    DataObjectHolder one(fetch(static_cast<const char*>(node->element)), &FreeDataObject);
    if (one == nullptr || MergeDataObject(result.get(), one.get()) == nullptr) {
      LogError("Cannot Merge DO's.\n");
      return nullptr;
    }
  }
  // An empty name list gives an empty merged object, not null.
  return result.release();
}

// Each distinct table name of the index table's answer, in order of first appearance.
std::vector<std::string> IndexedTables(DBResultSet* result) {
  std::vector<std::string> tables;
  for (const ResultRow* row = result->rows; row != nullptr; row = row->next) {
    // Only the first value of each row is read, which is the TABLENAME column the statement
    // selects.
    const ResultValue* value = row->values;
    if (value == nullptr || value->data == nullptr) continue;
    std::string name(static_cast<const char*>(value->data), value->length);
    while (!name.empty() && name.back() == ' ') name.pop_back();  // CHAR padding
    // An empty name, such as one of padding only, counts as seen and is skipped. Duplicates
    // compare without letter case, so 'Orders ' and 'ORDERS' give one entry.
    bool seen = name.empty();
    for (const std::string& earlier : tables) {
      seen = seen || SameTable(earlier.c_str(), name.c_str());
    }
    if (!seen) tables.push_back(name);
  }
  return tables;
}

// The answer of the index table to the statement over its connection; none when it failed.
DBResultSet* QueryIndexTable(const char* dominantTable, const std::string& sql) {
  const char* connectionName = nullptr;
  // connectionName may stay null, which selects the only connection when no data source map is in
  // use.
  if (!GetIndexTableConnectionName(dominantTable, &connectionName)) return nullptr;
  ConnectionHandle* handle = GetDBConnection(connectionName);
  if (handle == nullptr) return nullptr;
  DBResultSet* result = ExecuteQuery(handle, sql.c_str());
  // The connection goes back as soon as the statement has run. The result set belongs to the
  // caller.
  ReleaseDBConnection(connectionName);
  return result;
}

}  // namespace

DataObject* GetDOFromPersonality(const char* personalityName) {
  LogTrace("@@@@ Inside GetDOFromPersonality @@@@\n");
  const PersonalityDefn* personality = FindPersonality(personalityName);
  if (personality == nullptr) return nullptr;
  // The holder frees the query on any failure. On success, ownership passes to the data object.
  QueryHolder query(CreateSelectQuery(), &FreeSelectQuery);
  DataObject* dataObject = nullptr;
  if (query != nullptr && BuildPersonalityQuery(personality, query.get())) {
    dataObject = GetDataObject(query.get());
  }
  if (dataObject == nullptr) {
    LogError("Cannot get DO for personality %s\n", personalityName);
    return nullptr;
  }
  // The data object keeps the query it was fetched with as ownedQuery.
  dataObject->ownedQuery = query.release();
  return dataObject;
}

DataObject* GetDOFromPersonalities(Vector* personalityNames) {
  LogTrace("@@@@ Inside GetDOFromPersonalities @@@@\n");
  return MergePersonalities(personalityNames,
                            [](const char* name) { return GetDOFromPersonality(name); });
}

DataObject* GetDOFromPersonalityByRowUnit(const char* personalityName, RowUnit* unit) {
  LogTrace("@@@@ Inside GetDOFromPersonalityByRowUnit @@@@\n");
  const PersonalityDefn* personality = FindPersonality(personalityName);
  if (personality == nullptr) return nullptr;
  // The list borrows the personality's names, so it is used only within this call.
  BorrowingVector tables = PersonalityTableList(personality);
  return tables != nullptr ? GetDataObjectByRowUnit(tables.get(), unit) : nullptr;
}

DataObject* GetDOFromPersonalitiesByRowUnit(Vector* personalityNames, RowUnit* unit) {
  LogTrace("@@@@ Inside GetDOFromPersonalitiesByRowUnit @@@@\n");
  return MergePersonalities(personalityNames, [unit](const char* name) {
    return GetDOFromPersonalityByRowUnit(name, unit);
  });
}

DataObject* GetDOFromPersonalityByCriteria(const char* personalityName,
                                           QueryCriterion* criterion) {
  LogTrace("@@@@ Inside GetDOFromPersonalityByCriteria @@@@\n");
  const PersonalityDefn* personality = FindPersonality(personalityName);
  if (personality == nullptr) return nullptr;
  BorrowingVector tables = PersonalityTableList(personality);
  return tables != nullptr ? GetDataObjectByCriteria(tables.get(), criterion) : nullptr;
}

DataObject* GetDOFromPersonalitiesByCriteria(Vector* personalityNames, QueryCriterion* criterion) {
  LogTrace("@@@@ Inside GetDOFromPersonalitiesByCriteria @@@@\n");
  return MergePersonalities(personalityNames, [criterion](const char* name) {
    return GetDOFromPersonalityByCriteria(name, criterion);
  });
}

DataObject* DeepRetrieveDO(const char* dominantTable, RowUnit* unit) {
  LogTrace("@@@ Inside DeepRetrieveDO @@@ \n");
  // The key text comes from the row unit and is freed with free when the function returns. A null
  // text ends the retrieval.
  std::unique_ptr<char, decltype(&free)> keyText(ConstructPKValueString(dominantTable, unit),
                                                 &free);
  if (keyText == nullptr) return nullptr;
  const std::string sql =
      std::string("SELECT TABLENAME FROM ") + dominantTable + "_IDX WHERE " + keyText.get();
  DBResultSet* result = QueryIndexTable(dominantTable, sql);
  std::vector<std::string> indexed;
  if (result != nullptr) indexed = IndexedTables(result);
  FreeResultSet(result);
  // A failed query and an answer with no table names end the same way: nothing is fetched.
  if (indexed.empty()) {
    LogError("Query: %s. No tables indexed.  Cannot deep retrieve DO for %s\n", sql.c_str(),
             dominantTable);
    return nullptr;
  }
  // The dominant table goes first, then each indexed table. The strings in indexed live until the
  // function returns, so they outlast the fetch that borrows them.
  BorrowingVector tables(CreateVector());
  bool ok = tables != nullptr &&
            AddElementData(tables.get(), const_cast<char*>(dominantTable)) == KT_STATUS_SUCCESS;
  for (const std::string& table : indexed) {
    ok = ok && AddElementData(tables.get(), const_cast<char*>(table.c_str())) == KT_STATUS_SUCCESS;
  }
  if (!ok) {
    LogError("MEMORY_ALLOCATION_FAILURE\n");
    return nullptr;
  }
  // Only the tables that the index table lists for this key are fetched, not every constituent of
  // a personality.
  return GetDataObjectByRowUnit(tables.get(), unit);
}
