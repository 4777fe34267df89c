// The index tables of dominant tables and the walk of foreign-key chains; see indextable.h.
#include "store/persistence/indextable.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "agent/logging/logwriter.h"
#include "common/status.h"
#include "common/stringutils.h"
#include "store/base/entrytrace.h"
#include "store/db/connectionpool.h"
#include "store/db/dbstatements.h"
#include "store/db/dialectregistry.h"
#include "store/db/sqlliteral.h"
#include "store/persistence/personalities.h"
#include "store/values/storedintegers.h"

namespace {

// The end of one chain: the root table, the column the chain reached it by (none for the table
// the walk started at) and the start table's foreign key the chain began with (none likewise).
struct ChainRoot {
  const char* table;
  const char* column;
  const ForeignKeyDefn* origin;
};

// One (table, column) step of the chain being walked; tables compared without regard to case,
// as the dictionary finds them, columns exactly.
struct ChainStep {
  const TableDefn* table;
  const char* column;
  bool operator==(const ChainStep& other) const {
    if (StringCompareNoCase(table->name, other.table->name) != 0) return false;
    if (column == nullptr || other.column == nullptr) return column == other.column;
    return strcmp(column, other.column) == 0;
  }
};

const Vector* ForeignKeysOf(const TableDefn* table) {
  return table->constraints != nullptr ? table->constraints->foreignKeys : nullptr;
}

class ChainWalk {
 public:
  explicit ChainWalk(std::vector<ChainRoot>* roots) : roots_(roots) {}

  void Walk(const TableDefn* table, const char* column, const ForeignKeyDefn* origin) {
    const ChainStep step{table, column};
    for (const ChainStep& earlier : path_) {
      if (earlier == step) {
        LogDebug("Foreign keys of %s lead back to it through %s; that chain has no root\n",
                 table->name, column != nullptr ? column : "");
        return;
      }
    }
    path_.push_back(step);
    bool followed = false;
    const Vector* keys = ForeignKeysOf(table);
    for (const VectorNode* node = keys != nullptr ? keys->first : nullptr; node != nullptr;
         node = node->next) {
      const ForeignKeyDefn* key = static_cast<const ForeignKeyDefn*>(node->element);
      if (column != nullptr &&
          (key->localColumn == nullptr || strcmp(key->localColumn, column) != 0)) {
        continue;
      }
      followed = true;
      const TableDefn* next = GetTableDefnByName(key->referenceTableName);
      if (next == nullptr) {
        LogError("No table definition found for %s\n",
                 key->referenceTableName != nullptr ? key->referenceTableName : "");
        continue;
      }
      Walk(next, key->referenceColumn, origin != nullptr ? origin : key);
    }
    // No foreign key goes on from the column the chain arrived by: the chain ends here.
    if (!followed) roots_->push_back(ChainRoot{table->name, column, origin});
    path_.pop_back();
  }

 private:
  std::vector<ChainRoot>* roots_;
  std::vector<ChainStep> path_;
};

// The roots of every chain from the table, in foreign-key order; false (logged) without a
// definition.
bool CollectRoots(const char* tableName, const char* column, std::vector<ChainRoot>* roots) {
  const TableDefn* table = GetTableDefnByName(tableName);
  if (table == nullptr) {
    LogError("No table definition found for %s\n", tableName != nullptr ? tableName : "");
    return false;
  }
  ChainWalk(roots).Walk(table, column, nullptr);
  return true;
}

// Appends the element to each vector given; on failure takes back what it added, so the vectors
// stay aligned.
bool AppendAligned(Vector* const* vectors, const void* const* elements, int count) {
  for (int i = 0; i < count; ++i) {
    if (vectors[i] == nullptr) continue;
    if (AddElementData(vectors[i], const_cast<void*>(elements[i])) != KT_STATUS_SUCCESS) {
      for (int j = 0; j < i; ++j) {
        if (vectors[j] != nullptr) DeleteElementAt(vectors[j], vectors[j]->count - 1);
      }
      LogError("MEMORY_ALLOCATION_FAILURE\n");
      return false;
    }
  }
  return true;
}

enum class IndexChange { kNone, kInsert, kDelete };

IndexChange ChangeFor(const RowObject* row) {
  if ((row->flags & (ROW_IN_DATABASE | ROW_DELETED)) == (ROW_IN_DATABASE | ROW_DELETED)) {
    return IndexChange::kDelete;
  }
  if (row->flags == ROW_NEW || row->flags == (ROW_NEW | ROW_UPDATED)) return IndexChange::kInsert;
  return IndexChange::kNone;
}

// The SQL text of a key value: integers read at their column's width, anything else through the
// literal writer. False when the value cannot be written.
bool AppendKeyValue(std::string* out, const void* value, int32_t length, uint8_t type,
                    const char* connectionName) {
  if (IsIntegerType(type)) {
    const int width = IntegerTypeWidth(type);
    if (length < width) return false;
    char digits[32];
    if (IsSignedIntegerType(type)) {
      snprintf(digits, sizeof(digits), "%" PRId64, LoadStoredSigned(value, width));
    } else {
      snprintf(digits, sizeof(digits), "%" PRIu64, LoadStoredUnsigned(value, width));
    }
    out->append(digits);
    return true;
  }
  SqlDialect dialect;
  return GetIndexTableDialect(connectionName, &dialect) &&
         AppendSqlLiteral(out, value, length, type, dialect);
}

bool AppendTextValue(std::string* out, const char* text, const char* connectionName) {
  SqlDialect dialect;
  return GetIndexTableDialect(connectionName, &dialect) &&
         AppendSqlTextLiteral(out, text, dialect);
}

// The one primary-key column of a dominant root table, or none when the root is no dominant
// table, its key has another number of columns, or the chain reached it by another column.
const char* IndexedKeyOf(const ChainRoot& root) {
  if (!IsDominantTable(root.table)) return nullptr;
  const TableDefn* rootDefn = GetTableDefnByName(root.table);
  if (rootDefn == nullptr || rootDefn->constraints == nullptr ||
      rootDefn->constraints->primaryKeyCount != 1 ||
      rootDefn->constraints->primaryKeyColumns == nullptr) {
    return nullptr;
  }
  const char* key = rootDefn->constraints->primaryKeyColumns[0];
  // A chain that ends at another column of the root carries no key value of it.
  if (root.column == nullptr || key == nullptr || StringCompareNoCase(root.column, key) != 0) {
    return nullptr;
  }
  return key;
}

// Writes and runs the one statement of a root on the connection of its index table; false when it
// failed.
bool ExecuteIndexStatement(IndexChange change, const char* root, const char* keyColumn,
                           const char* tableName, const void* value, int32_t length,
                           uint8_t type) {
  const char* connectionName = nullptr;
  if (!GetIndexTableConnectionName(root, &connectionName)) {
    LogError("Cannot Add Entry Into Index Table\n");
    return false;
  }
  ConnectionHandle* handle = GetDBConnection(connectionName);
  if (handle == nullptr) {
    LogError("Cannot Add Entry Into Index Table\n");
    return false;
  }
  std::string sql;
  bool written = false;
  if (change == IndexChange::kDelete) {
    sql = std::string("DELETE FROM ") + root + "_IDX WHERE " + keyColumn + " = ";
    written = AppendKeyValue(&sql, value, length, type, connectionName);
  } else {
    sql = std::string("INSERT INTO ") + root + "_IDX VALUES (";
    written = AppendKeyValue(&sql, value, length, type, connectionName);
    sql += ", ";
    written = written && AppendTextValue(&sql, tableName, connectionName);
    sql += ")";
    if (written) LogTrace("Insert Query for %s_IDX: %s\n", root, sql.c_str());
  }
  const bool executed = written && ExecuteUpdate(handle, sql.c_str()) == KT_STATUS_SUCCESS;
  ReleaseDBConnection(connectionName);
  if (!written) LogError("Key value of %s cannot be written into SQL\n", tableName);
  if (!executed) LogError("Cannot Add Entry Into Index Table\n");
  return executed;
}

}  // namespace

int AddEntryToIndexTable(const char* tableName, RowObject* row) {
  LogEntry("AddEntryToIndexTable");
  if (tableName == nullptr || row == nullptr) return KT_STATUS_FAILURE;
  const TableDefn* table = GetTableDefnByName(tableName);
  if (table == nullptr) {
    LogError("No table definition found for %s\n", tableName);
    return KT_STATUS_FAILURE;
  }
  const Vector* keys = ForeignKeysOf(table);
  if (keys == nullptr || keys->count == 0) {
    LogTrace("No References.\n");
    return KT_STATUS_SUCCESS;
  }
  const IndexChange change = ChangeFor(row);
  if (change == IndexChange::kNone) return KT_STATUS_SUCCESS;
  std::vector<ChainRoot> roots;
  CollectRoots(tableName, nullptr, &roots);
  for (const ChainRoot& root : roots) {
    const char* keyColumn = IndexedKeyOf(root);
    if (keyColumn == nullptr || root.origin == nullptr) continue;
    const int32_t position = GetColIndex(root.origin->localColumn, tableName, table);
    if (position < 0) continue;
    const void* value = row->values[position];
    if (value == nullptr) continue;  // no key, nothing to index
    const ColumnDefn* column = static_cast<const ColumnDefn*>(
        GetNthElement(table->columns, position, table->columns->first)->element);
    if (!ExecuteIndexStatement(change, root.table, keyColumn, table->name, value,
                               row->lengths[position], column->dataType)) {
      return KT_STATUS_FAILURE;
    }
  }
  return KT_STATUS_SUCCESS;
}

void FindRootTable(const char* tableName, const char* column, Vector* roots, Vector* columns) {
  FindRootTableWithKeys(tableName, column, roots, columns, nullptr);
}

void FindRootTableWithKeys(const char* tableName, const char* column, Vector* roots,
                           Vector* columns, Vector* foreignKeys) {
  LogEntry("FindRootTable");
  std::vector<ChainRoot> found;
  if (!CollectRoots(tableName, column, &found)) return;
  Vector* const vectors[] = {roots, columns, foreignKeys};
  for (const ChainRoot& root : found) {
    const void* const elements[] = {root.table, root.column, root.origin};
    if (!AppendAligned(vectors, elements, 3)) return;
  }
}

bool GetIndexTableConnectionName(const char* dominantTable, const char** connectionName) {
  *connectionName = nullptr;
  if (GetDSNMapValid() != 1) return true;
  *connectionName = GetConnectionNameForTable(dominantTable);
  return *connectionName != nullptr;
}

bool GetIndexTableDialect(const char* connectionName, SqlDialect* dialect) {
  const char* name = connectionName != nullptr ? GetDialectNameForConnection(connectionName)
                                               : GetDialectNameAt(GetDialectIndex());
  return GetSqlDialectByName(name, dialect);
}

int32_t GetColIndex(const char* column, const char* tableName, const TableDefn* tableDefn) {
  LogEntry("GetColIndex");
  if (column == nullptr) return -1;
  if (tableDefn == nullptr) tableDefn = GetTableDefnByName(tableName);
  if (tableDefn == nullptr || tableDefn->columns == nullptr) return -1;
  int32_t position = 0;
  for (const VectorNode* node = tableDefn->columns->first; node != nullptr;
       node = node->next, ++position) {
    const ColumnDefn* defn = static_cast<const ColumnDefn*>(node->element);
    if (defn->name != nullptr && strcmp(defn->name, column) == 0) return position;
  }
  return -1;
}
