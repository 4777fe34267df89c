// Fetching data objects; see dataobjectfetch.h.
#include "store/persistence/dataobjectfetch.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "agent/logging/logwriter.h"
#include "common/stringutils.h"
#include "store/db/connectionpool.h"
#include "store/db/dbstatements.h"
#include "store/db/dialectregistry.h"
#include "store/db/sqlresultconversion.h"
#include "store/persistence/dataobjectinternal.h"
#include "store/persistence/dataobjectkeys.h"
#include "store/persistence/fksort.h"
#include "store/persistence/selectquerycopy.h"
#include "store/records/tablerecords.h"
#include "store/values/storedintegers.h"
#include "store/values/typecodes.h"

using namespace dataobject_internal;

namespace {

// A null on either side counts as a different table; names are compared without regard to case.
bool SameTable(const char* a, const char* b) {
  return a != nullptr && b != nullptr && StringCompareNoCase(a, b) == 0;
}

// Used for log text, and also turns null table and column names into the text "(null)" before they
// are compared or looked up.
const char* Shown(const char* text) { return text != nullptr ? text : "(null)"; }

// How one collection reads a result set: its columns, and for each place of its table in the
// result (an occurrence, or an alias of the select list) the result position of every column.
struct CollectionPlan {
  // names, types and columns run in parallel: index i is collection column i, and columns holds
  // the definition's own ColumnDefn pointers, which MakePlan compares by address.
  TableDefn* table = nullptr;
  std::vector<std::string> names;
  std::vector<uint8_t> types;
  std::vector<const ColumnDefn*> columns;
  // One entry per place of the table in the result. Each entry holds one result-row position per
  // plan column, and each result row can yield one unit per place.
  std::vector<std::vector<int32_t>> sources;
  std::vector<int32_t> keyColumns;  // collection column of each primary-key column, key order
};

// Follows the order assumed for a result without a select list: the first join's base table, then
// each join's reference table, then the listed tables. A table used twice appears twice. Only the
// first join adds its base table, because later joins are taken to start from a table already
// listed.
std::vector<std::string> TableOccurrences(const SelectQuery* query) {
  std::vector<std::string> tables;
  bool first = true;
  for (const VectorNode* node = query->joins.first; node != nullptr; node = node->next) {
    const QueryJoin* join = static_cast<const QueryJoin*>(node->element);
    if (first && join->baseTableName != nullptr) tables.emplace_back(join->baseTableName);
    first = false;
    if (join->refTableName != nullptr) tables.emplace_back(join->refTableName);
  }
  for (const VectorNode* node = query->tables.first; node != nullptr; node = node->next) {
    const QueryTable* table = static_cast<const QueryTable*>(node->element);
    if (table->tableName != nullptr) tables.emplace_back(table->tableName);
  }
  return tables;
}

bool IsRowColumn(const QueryColumn* column) {
  return column->columnFunction == QUERY_FUNCTION_NONE ||
         column->columnFunction == QUERY_FUNCTION_DISTINCT;
}

// The number of values each result row must hold for the query.
int32_t ExpectedResultWidth(const SelectQuery* query) {
  // A select list's width counts every entry, function entries included.
  if (query->columns.first != nullptr) return query->columns.count;
  int32_t width = 0;
  for (const std::string& name : TableOccurrences(query)) {
    width += DefinitionColumnCount(GetTableDefnByName(name.c_str()));
  }
  return width;
}

void AddPlanColumn(CollectionPlan* plan, const ColumnDefn* column) {
  plan->names.emplace_back(column->name);
  plan->types.push_back(column->dataType);
  plan->columns.push_back(column);
}

// The plan of a query without a select list: every definition column, at each occurrence.
void PlanAllColumns(const SelectQuery* query, CollectionPlan* plan) {
  for (const VectorNode* node = plan->table->columns->first; node != nullptr; node = node->next) {
    AddPlanColumn(plan, static_cast<const ColumnDefn*>(node->element));
  }
  // The offset grows by every occurrence, matching or not, so a second occurrence of the same
  // table reads further along. For occurrences {a (3 columns), b (4), a}, table a gets the places
  // {0,1,2} and {7,8,9}.
  int32_t offset = 0;
  for (const std::string& name : TableOccurrences(query)) {
    const TableDefn* table = GetTableDefnByName(name.c_str());
    if (SameTable(name.c_str(), plan->table->name)) {
      std::vector<int32_t> positions;
      for (size_t i = 0; i < plan->names.size(); ++i) {
        positions.push_back(offset + static_cast<int32_t>(i));
      }
      plan->sources.push_back(std::move(positions));
    }
    offset += DefinitionColumnCount(table);
  }
}

// The plan of a select list: the table's named columns the definition has, each once, from
// the first alias of the table; every further alias that selects the same columns is another
// place of the same collection.
void PlanSelectedColumns(const SelectQuery* query, CollectionPlan* plan) {
  // Aliases are kept in order of first appearance. A null alias becomes "", so unaliased entries
  // all share one place.
  std::vector<std::string> aliases;
  for (const VectorNode* node = query->columns.first; node != nullptr; node = node->next) {
    const QueryColumn* column = static_cast<const QueryColumn*>(node->element);
    if (!IsRowColumn(column) || !SameTable(column->tableName, plan->table->name)) continue;
    const std::string alias = column->tableAlias != nullptr ? column->tableAlias : "";
    bool known = false;
    for (const std::string& held : aliases) known = known || held == alias;
    if (!known) aliases.push_back(alias);
  }
  for (size_t a = 0; a < aliases.size(); ++a) {
    // The first pass starts empty and grows in step with names through the push_back below; later
    // passes are sized to the first alias's columns.
    std::vector<int32_t> positions(plan->names.size(), -1);
    int32_t index = 0;
    for (const VectorNode* node = query->columns.first; node != nullptr;
         node = node->next, ++index) {
      const QueryColumn* column = static_cast<const QueryColumn*>(node->element);
      if (!IsRowColumn(column) || !SameTable(column->tableName, plan->table->name)) continue;
      if ((column->tableAlias != nullptr ? column->tableAlias : "") != aliases[a]) continue;
      const int32_t definition = DefinitionPosition(plan->table, column->columnName);
      if (definition < 0) continue;  // not a column of the table: neither named nor read
      size_t at = 0;
      while (at < plan->names.size() && plan->names[at] != DefinitionColumn(plan->table,
                                                                           definition)->name) {
        ++at;
      }
      if (at == plan->names.size()) {
        // Later aliases can only fill columns the first alias named, so the collection keeps one
        // column layout.
        if (a > 0) continue;  // a later alias adds no columns of its own
        AddPlanColumn(plan, DefinitionColumn(plan->table, definition));
        positions.push_back(-1);
      }
      // If an alias selects a column twice, its first entry is the one read.
      if (positions[at] < 0) positions[at] = index;
    }
    // A place is kept only if this alias selected every plan column; an alias that lacks one is
    // dropped entirely. The first alias gets an index for each column it adds, so it is always
    // kept.
    bool complete = true;
    for (int32_t position : positions) complete = complete && position >= 0;
    if (complete) plan->sources.push_back(std::move(positions));
  }
}

// The plan of the table's collection; false (with the message) when the columns miss a
// primary-key column, which leaves the collection without columns and units.
bool MakePlan(const SelectQuery* query, TableDefn* table, CollectionPlan* plan) {
  plan->table = table;
  if (query->columns.first == nullptr) {
    PlanAllColumns(query, plan);
  } else {
    PlanSelectedColumns(query, plan);
  }
  const int32_t keyCount = PrimaryKeyCount(table);
  if (keyCount <= 0) {
    LogError("No Primary Keys mentioned for table %s. \n", table->name);
    return false;
  }
  // keyColumns maps key order to plan index. A key column is found by comparing pointers with the
  // plan's definition ColumnDefn pointers, and a single missing key column fails the whole plan.
  for (int32_t k = 0; k < keyCount; ++k) {
    const ColumnDefn* keyColumn = DefinitionColumn(table, PrimaryKeyPosition(table, k));
    int32_t at = -1;
    for (size_t i = 0; i < plan->columns.size() && at < 0; ++i) {
      if (plan->columns[i] == keyColumn) at = static_cast<int32_t>(i);
    }
    if (keyColumn == nullptr || at < 0) {
      LogError("\nALL PRIMARY KEY COLUMNS SHOULD BE SELECTED FOR %s\n", table->name);
      return false;
    }
    plan->keyColumns.push_back(at);
  }
  return true;
}

// A deliveredType of 0 means the driver reported no separate delivered type, so the declared type
// is used.
uint8_t DeliveredType(const DBResultSet* resultSet, int32_t position) {
  const ResultColumn& column = resultSet->columns[position];
  return column.deliveredType != 0 ? column.deliveredType : column.type;
}

// Bytes are copied unchanged only when the delivered type equals the column type and, for
// integers, the length is that type's exact width. For example, a 4-byte integer column delivered
// as 8 bytes goes through conversion. Every other type goes through conversion even when the types
// match.
bool CopiesAsDelivered(uint8_t delivered, uint8_t columnType, uint32_t length) {
  if (delivered != columnType) return false;
  if (IsIntegerType(columnType)) return length == static_cast<uint32_t>(IntegerTypeWidth(columnType));
  return columnType == VEL_SQL_CHAR || columnType == VEL_SQL_VARCHAR ||
         columnType == VEL_SQL_TEXT || columnType == VEL_SQL_CLOB || columnType == VEL_SQL_BLOB;
}

// A fetched value in the column's stored form, in pool; a NULL stays absent. False with an
// [ERROR] line when the column cannot hold it or memory runs out.
bool StoreFetchedValue(const ResultValue* value, uint8_t delivered, const ColumnDefn* column,
                       const char* tableName, MemPool* pool, void** out, int32_t* length) {
  *out = nullptr;
  *length = 0;
  // A database NULL becomes a null pointer with length 0, and this is a success.
  if (value->data == nullptr) return true;
  if (CopiesAsDelivered(delivered, column->dataType, value->length)) {
    *out = CopyToPool(value->data, static_cast<int32_t>(value->length), pool);
    if (*out == nullptr) {
      LogError("Cannot memcopy value.\n");
      return false;
    }
    *length = static_cast<int32_t>(value->length);
    return true;
  }
  void* stored = nullptr;
  int32_t storedLength = 0;
  bool refused = false;
  // The converted value comes back in malloc'd memory and is copied into the pool. refused tells a
  // type the column cannot hold apart from a memory failure.
  if (!ConvertResultValueToStoredForm(value->data, value->length, delivered, column->dataType,
                                      &stored, &storedLength, &refused)) {
    if (refused) {
      LogError("Column %s of table %s cannot hold the value the database delivered as type %u "
               "(column type %u)\n",
               column->name, tableName, static_cast<unsigned>(delivered),
               static_cast<unsigned>(column->dataType));
    } else {
      LogError("Cannot memcopy value.\n");
    }
    return false;
  }
  *out = CopyToPool(stored, storedLength, pool);
  // The malloc'd buffer is freed whether or not the pool copy succeeded.
  free(stored);
  if (*out == nullptr) {
    LogError("Cannot memcopy value.\n");
    return false;
  }
  *length = storedLength;
  return true;
}

// The values of a result row, by position.
bool RowValues(const ResultRow* row, std::vector<const ResultValue*>* values) {
  // Flattens the row's linked list into a vector so places can index it directly; this never
  // fails.
  values->clear();
  for (const ResultValue* value = row->values; value != nullptr; value = value->next) {
    values->push_back(value);
  }
  return true;
}

bool PositionsFit(const std::vector<int32_t>& positions, size_t valueCount,
                  const DBResultSet* resultSet) {
  for (int32_t position : positions) {
    // Each position is checked against the row's value count and also the declared column count,
    // because DeliveredType indexes resultSet->columns. A row shorter than the column metadata
    // fails here.
    if (position < 0 || static_cast<size_t>(position) >= valueCount ||
        position >= resultSet->columnCount) {
      LogError("Result row holds %d values where position %d is read.\n",
               static_cast<int>(valueCount), position);
      return false;
    }
  }
  return true;
}

// Adds the units of one place of the table in one result row. A row whose key values are all
// NULL adds nothing (a left join without a match), and so does a key held already.
bool AddUnitFromRow(const CollectionPlan& plan, const std::vector<int32_t>& positions,
                    const std::vector<const ResultValue*>& values, const DBResultSet* resultSet,
                    RowCollection* collection, DataObject* dataObject, std::string* key) {
  if (!PositionsFit(positions, values.size(), resultSet)) return false;
  bool anyKeyValue = false;
  // One non-NULL key value is enough to make a unit; only an all-NULL key is skipped.
  for (int32_t column : plan.keyColumns) {
    anyKeyValue = anyKeyValue || values[static_cast<size_t>(positions[column])]->data != nullptr;
  }
  if (!anyKeyValue) return true;
  const int32_t columnCount = static_cast<int32_t>(plan.columns.size());
  RowUnit* unit = NewPoolUnit(collection->tableName, columnCount, dataObject->pool);
  if (unit == nullptr) {
    LogError("Cannot memcopy value.\n");
    return false;
  }
  // Key columns first, so that a duplicate row costs only its key.
  for (int32_t column : plan.keyColumns) {
    const int32_t position = positions[column];
    if (!StoreFetchedValue(values[static_cast<size_t>(position)],
                           DeliveredType(resultSet, position), plan.columns[column],
                           plan.table->name, dataObject->pool, &unit->values[column],
                           &unit->lengths[column])) {
      return false;
    }
  }
  // UnitKey writes the key text into the caller's string, and that string is reused for every row
  // and place.
  if (!UnitKey(collection, unit, key)) return false;
  // UnitOfKey searches the whole object's key table, so the first row with a key wins across
  // places and across collections. Later rows with that key add nothing and still count as
  // success.
  if (UnitOfKey(dataObject, key->c_str()) != nullptr) return true;
  for (int32_t column = 0; column < columnCount; ++column) {
    if (unit->values[column] != nullptr) continue;  // a key value, stored already
    const int32_t position = positions[column];
    if (!StoreFetchedValue(values[static_cast<size_t>(position)],
                           DeliveredType(resultSet, position), plan.columns[column],
                           plan.table->name, dataObject->pool, &unit->values[column],
                           &unit->lengths[column])) {
      return false;
    }
  }
  // Marked as already persisted (bit 1), so saving will not insert it.
  unit->state = ROW_IN_DATABASE;
  // The key is registered in the object before the unit joins its collection, so later rows see it
  // as held.
  if (!EnterKey(dataObject, key->c_str(), unit)) {
    LogDebug("HashKey %s Not Inserted\n", key->c_str());
    return false;
  }
  return AddRowUnitToRowCollection(unit, collection);
}

// A collection with no columns and no units, so the table still appears in the object when its
// plan fails.
RowCollection* EmptyCollection(TableDefn* table, MemPool* pool) {
  return NewPoolCollection(table->name, table, nullptr, nullptr, 0, pool);
}

RowCollection* CollectionFromPlan(const CollectionPlan& plan, MemPool* pool) {
  std::vector<const char*> names;
  for (const std::string& name : plan.names) names.push_back(name.c_str());
  return NewPoolCollection(plan.table->name, plan.table, names.data(), plan.types.data(),
                           static_cast<int32_t>(names.size()), pool);
}

// Checks a query before it reaches the database: known tables, named known columns.
bool QueryIsUsable(const SelectQuery* query) {
  // Runs before any database work. Function entries need a column name but are not checked against
  // a table.
  const std::vector<std::string> tables = TableOccurrences(query);
  if (tables.empty()) {
    LogError("Cannot construct DO. Select Query names no table.\n");
    return false;
  }
  for (const std::string& name : tables) {
    if (GetTableDefnByName(name.c_str()) == nullptr) {
      LogError("No Table Definition found for table %s.\n", name.c_str());
      return false;
    }
  }
  int32_t index = 0;
  for (const VectorNode* node = query->columns.first; node != nullptr;
       node = node->next, ++index) {
    const QueryColumn* column = static_cast<const QueryColumn*>(node->element);
    if (column->columnName == nullptr) {
      LogError("Select column %d has no column name; a DataObject holds named columns only.\n",
               index);
      return false;
    }
    if (!IsRowColumn(column)) continue;
    const TableDefn* table =
        column->tableName != nullptr ? GetTableDefnByName(column->tableName) : nullptr;
    if (table == nullptr) {
      LogError("Select column %s names no known table.\n", column->columnName);
      return false;
    }
    if (DefinitionPosition(table, column->columnName) < 0) {
      LogError("Column %s is not a column of table %s.\n", column->columnName, table->name);
      return false;
    }
  }
  return true;
}

// The connection comes from the first listed table, or else the first join's base table. Every
// table of the query is read over that one connection.
const char* DecidingTable(const SelectQuery* query) {
  if (query->tables.first != nullptr) {
    return static_cast<const QueryTable*>(query->tables.first->element)->tableName;
  }
  if (query->joins.first != nullptr) {
    return static_cast<const QueryJoin*>(query->joins.first->element)->baseTableName;
  }
  return nullptr;
}

// Runs the query's SELECT over its table's connection; none with an [ERROR] line.
DBResultSet* RunSelect(SelectQuery* query) {
  const char* table = DecidingTable(query);
  const char* connectionName = table != nullptr ? GetConnectionNameForTable(table) : nullptr;
  // GenerateSelectQuery returns malloc'd text, which free releases on every path.
  std::unique_ptr<char, decltype(&free)> sql(GenerateSelectQuery(query), free);
  if (sql == nullptr) {
    LogError("Cannot construct DO. The SELECT statement cannot be written.\n");
    return nullptr;
  }
  ConnectionHandle* handle = GetDBConnection(connectionName);
  if (handle == nullptr) {
    LogError("Cannot construct DO. No connection %s.\n", Shown(connectionName));
    return nullptr;
  }
  DBResultSet* result = ExecuteQuery(handle, sql.get());
  // The connection is released straight after executing. The result is returned as it is, and can
  // be none.
  ReleaseDBConnection(connectionName);
  return result;
}

// ---- Fetching by row unit

struct Hop {
  std::string from;
  std::string to;
  std::vector<const ForeignKeyDefn*> pairs;  // the from table's key pairs onto the to table
};

// The shortest chain of foreign keys from table to target, each table visited once; empty when
// the target cannot be reached.
std::vector<Hop> ForeignKeyChain(const TableDefn* table, const TableDefn* target) {
  // A breadth-first search: steps serves as both the queue and the visited list, and previous
  // links each step back to the one that reached it. The first time the target is reached gives
  // the fewest hops.
  struct Step {
    const TableDefn* table;
    int32_t previous;
    Hop hop;
  };
  std::vector<Step> steps{{table, -1, {}}};
  for (size_t at = 0; at < steps.size(); ++at) {
    const TableDefn* current = steps[at].table;
    // at > 0 keeps the start from counting as a chain of no hops. The start is already in steps,
    // so it is never reached again, and a table is never chained to itself.
    if (current == target && at > 0) {
      std::vector<Hop> chain;
      // Walks previous links back to step 0, inserting at the front so the chain runs from table
      // to target.
      for (int32_t i = static_cast<int32_t>(at); i > 0; i = steps[static_cast<size_t>(i)].previous) {
        chain.insert(chain.begin(), steps[static_cast<size_t>(i)].hop);
      }
      return chain;
    }
    if (current->constraints == nullptr || current->constraints->foreignKeys == nullptr) continue;
    for (VectorNode* node = current->constraints->foreignKeys->first; node != nullptr;
         node = node->next) {
      const ForeignKeyDefn* key = static_cast<const ForeignKeyDefn*>(node->element);
      const TableDefn* reference = GetTableDefnByName(key->referenceTableName);
      if (reference == nullptr) continue;
      bool seen = false;
      // Each table is queued at most once, since every step is searched before adding.
      for (const Step& step : steps) seen = seen || step.table == reference;
      if (seen) continue;
      Hop hop{current->name, reference->name, {}};
      // Every foreign key of current that references this table goes into one hop, so a key of
      // several columns joins on all of its pairs.
      for (VectorNode* pair = current->constraints->foreignKeys->first; pair != nullptr;
           pair = pair->next) {
        const ForeignKeyDefn* same = static_cast<const ForeignKeyDefn*>(pair->element);
        if (SameTable(same->referenceTableName, reference->name)) hop.pairs.push_back(same);
      }
      steps.push_back({reference, static_cast<int32_t>(at), std::move(hop)});
    }
  }
  return {};
}

// Alias t0 is the fetched table and t{i} is the target of hop i.
std::string AliasOf(size_t index) {
  std::string alias("t");
  alias += std::to_string(index);  // not "t" + ...: g++ 12 warns falsely (-Wrestrict) at -O2
  return alias;
}

// WHERE <alias>.<key column> = <unit's value> for every key column of the unit's table.
bool AddUnitKeyCriteria(SelectQuery* query, const TableDefn* table, const char* alias,
                        const RowUnit* unit) {
  QueryCriterion* criteria = nullptr;
  // Leaves are chained in key order as ((k0 AND k1) AND k2). Every key value must be present, and
  // a single missing one fails the query.
  for (int32_t k = 0; k < PrimaryKeyCount(table); ++k) {
    const int32_t position = PrimaryKeyPosition(table, k);
    const ColumnDefn* column = DefinitionColumn(table, position);
    if (column == nullptr || unit->values[position] == nullptr) {
      LogError("Key column %s of the RowUnit of table %s has no value.\n",
               Shown(table->constraints->primaryKeyColumns[k]), table->name);
      return false;
    }
    QueryColumn* queryColumn = CreateQueryColumn(table->name, alias, column->name, nullptr, 0,
                                                 column->dataType, QUERY_FUNCTION_NONE,
                                                 query->pool);
    QueryCriterion* leaf =
        queryColumn == nullptr
            ? nullptr
            : CreateQueryCriterion(queryColumn, unit->values[position],
                                   static_cast<uint32_t>(unit->lengths[position]),
                                   QUERY_OPERATOR_EQUAL, query->pool);
    if (leaf == nullptr) return false;
    criteria = criteria == nullptr ? leaf : CreateAndCriterion(criteria, leaf, query->pool);
    if (criteria == nullptr) return false;
  }
  return SetQueryCriteria(query, criteria) != nullptr;
}

// SELECT of the unit's own row.
SelectQuery* OwnRowQuery(const TableDefn* table, const RowUnit* unit) {
  // The unique_ptr frees the query on each failure; release hands it to the caller on success.
  std::unique_ptr<SelectQuery, decltype(&FreeSelectQuery)> query(CreateSelectQuery(),
                                                                 &FreeSelectQuery);
  if (query == nullptr) return nullptr;
  QueryTable* queryTable = CreateQueryTable(table->name, nullptr, query->pool);
  if (queryTable == nullptr || AddQueryTable(query.get(), queryTable) != 1 ||
      !AddUnitKeyCriteria(query.get(), table, nullptr, unit)) {
    return nullptr;
  }
  return query.release();
}

// SELECT of the table's columns joined along its chain up to the unit's table, each table joined
// to its own parent on its own key pairs.
SelectQuery* ChainQuery(const TableDefn* table, const std::vector<Hop>& chain,
                        const TableDefn* unitTable, const RowUnit* unit) {
  std::unique_ptr<SelectQuery, decltype(&FreeSelectQuery)> query(CreateSelectQuery(),
                                                                 &FreeSelectQuery);
  if (query == nullptr) return nullptr;
  MemPool* pool = query->pool;
  const std::string first = AliasOf(0);
  // Every definition column of the fetched table is selected under t0, so the collection holds
  // full rows in definition order.
  for (const VectorNode* node = table->columns->first; node != nullptr; node = node->next) {
    const ColumnDefn* column = static_cast<const ColumnDefn*>(node->element);
    QueryColumn* selected = CreateQueryColumn(table->name, first.c_str(), column->name, nullptr,
                                              0, column->dataType, QUERY_FUNCTION_NONE, pool);
    if (selected == nullptr || AddSelectColumn(query.get(), selected) != 1) return nullptr;
  }
  // Hop i inner-joins alias t{i} (its from table) to t{i+1} (its to table) on the hop's column
  // pairs. For the chain items→orders→customers, t0 is items, t1 orders and t2 customers, and the
  // unit's key filters t2.
  for (size_t i = 0; i < chain.size(); ++i) {
    const std::string base = AliasOf(i);
    const std::string reference = AliasOf(i + 1);
    Vector* baseColumns = CreateColumnList(pool);
    Vector* refColumns = CreateColumnList(pool);
    if (baseColumns == nullptr || refColumns == nullptr) return nullptr;
    for (const ForeignKeyDefn* pair : chain[i].pairs) {
      QueryColumn* local =
          CreateListColumn(chain[i].from.c_str(), base.c_str(), pair->localColumn, nullptr, 0,
                           GetColumnDefnType(chain[i].from.c_str(), pair->localColumn),
                           QUERY_FUNCTION_NONE, pool);
      QueryColumn* referenced =
          CreateListColumn(chain[i].to.c_str(), reference.c_str(), pair->referenceColumn, nullptr,
                           0, GetColumnDefnType(chain[i].to.c_str(), pair->referenceColumn),
                           QUERY_FUNCTION_NONE, pool);
      if (local == nullptr || referenced == nullptr ||
          AddColumnToList(pool, local, baseColumns) != 1 ||
          AddColumnToList(pool, referenced, refColumns) != 1) {
        return nullptr;
      }
    }
    QueryJoin* join = CreateQueryJoin(chain[i].from.c_str(), base.c_str(), chain[i].to.c_str(),
                                      reference.c_str(), QUERY_INNER_JOIN, baseColumns,
                                      refColumns, pool);
    if (join == nullptr || AddQueryJoin(query.get(), join) != 1) return nullptr;
  }
  if (!AddUnitKeyCriteria(query.get(), unitTable, AliasOf(chain.size()).c_str(), unit)) {
    return nullptr;
  }
  return query.release();
}

bool HasForeignKeys(const TableDefn* table) {
  return table->constraints != nullptr && table->constraints->foreignKeys != nullptr &&
         table->constraints->foreignKeys->first != nullptr;
}

// Fetches one table's rows for the unit into the object; true also when the table is left out.
bool FetchTableForUnit(TableDefn* table, TableDefn* unitTable, const RowUnit* unit,
                       DataObject* dataObject) {
  SelectQuery* made = nullptr;
  // Three cases: the unit's own table is read by key; a table without foreign keys is logged and
  // left out; a table with no chain to the unit's table is left out. Both cases that leave a table
  // out still return true.
  if (table == unitTable) {
    made = OwnRowQuery(table, unit);
  } else if (!HasForeignKeys(table)) {
    LogError("No constraints for table %s.\n", table->name);
    return true;
  } else {
    const std::vector<Hop> chain = ForeignKeyChain(table, unitTable);
    if (chain.empty()) {
      LogDebug("Table %s does not refer to table %s; it is not fetched.\n", table->name,
               unitTable->name);
      return true;
    }
    made = ChainQuery(table, chain, unitTable, unit);
  }
  std::unique_ptr<SelectQuery, decltype(&FreeSelectQuery)> query(made, &FreeSelectQuery);
  if (query == nullptr) return false;
  DBResultSet* result = RunSelect(query.get());
  if (result == nullptr) {
    LogError("Cannot create DataObject.  No entries returned for SelectQuery\n");
    return false;
  }
  RowCollection* collection =
      CreateRowCollectionFromResultSet(table->name, result, query.get(), dataObject);
  // The collection's values were copied into the object's pool, so the result set is freed before
  // the collection is added.
  FreeResultSet(result);
  return collection != nullptr && AddRowCollectionToDO(dataObject, collection);
}

}  // namespace

Vector* CreateTableListForDO(SelectQuery* query, MemPool* pool) {
  LogTrace("@@@@  Inside CreateTableListForDO @@@@\n");
  if (query == nullptr) return nullptr;
  Vector* list = CreatePoolList(pool);
  if (list == nullptr) return nullptr;
  // Keeps duplicates, in occurrence order.
  for (const std::string& name : TableOccurrences(query)) {
    if (!AppendPoolListText(list, name.c_str(), pool)) return nullptr;
  }
  return list;
}

// Entry i of definitionPositions names the column of value i, and entry i of resultPositions says
// where to read it, so both counts must match. The unit is marked persisted, but no key is entered
// and it is added to no collection.
RowUnit* CreateRowUnitFromResultSet(const char* tableName, ResultRow* row, DBResultSet* resultSet,
                                    SelectQuery* query, ColumnPositions* definitionPositions,
                                    ColumnPositions* resultPositions, MemPool* pool) {
  LogTrace("@@@@  Inside CreateRowUnitFromResultSet @@@@\n");
  (void)query;
  TableDefn* table = tableName != nullptr ? GetTableDefnByName(tableName) : nullptr;
  if (table == nullptr) {
    LogError("No Table Definition found for table %s.\n", Shown(tableName));
    return nullptr;
  }
  if (row == nullptr || resultSet == nullptr || definitionPositions == nullptr ||
      resultPositions == nullptr || definitionPositions->count != resultPositions->count) {
    LogError("Cannot memcopy value.\n");
    return nullptr;
  }
  std::vector<const ResultValue*> values;
  RowValues(row, &values);
  std::vector<int32_t> positions(resultPositions->positions,
                                 resultPositions->positions + resultPositions->count);
  if (!PositionsFit(positions, values.size(), resultSet)) return nullptr;
  RowUnit* unit = NewPoolUnit(table->name, resultPositions->count, pool);
  if (unit == nullptr) return nullptr;
  for (int32_t i = 0; i < resultPositions->count; ++i) {
    const ColumnDefn* column = DefinitionColumn(table, definitionPositions->positions[i]);
    if (column == nullptr) return nullptr;
    const int32_t position = positions[static_cast<size_t>(i)];
    if (!StoreFetchedValue(values[static_cast<size_t>(position)],
                           DeliveredType(resultSet, position), column, table->name, pool,
                           &unit->values[i], &unit->lengths[i])) {
      return nullptr;
    }
  }
  unit->state = ROW_IN_DATABASE;
  return unit;
}

RowCollection* CreateRowCollectionFromResultSet(const char* tableName, DBResultSet* resultSet,
                                                SelectQuery* query, DataObject* dataObject) {
  LogTrace("@@@@  Inside CreateRowCollectionFromResultSet @@@@\n");
  TableDefn* table = tableName != nullptr ? GetTableDefnByName(tableName) : nullptr;
  if (table == nullptr || query == nullptr || resultSet == nullptr || dataObject == nullptr) {
    LogError("No Table Definition found for table %s.\n", Shown(tableName));
    return nullptr;
  }
  CollectionPlan plan;
  // A failed plan gives an empty collection rather than none, so building the object goes on
  // without this table's units.
  if (!MakePlan(query, table, &plan)) return EmptyCollection(table, dataObject->pool);
  RowCollection* collection = CollectionFromPlan(plan, dataObject->pool);
  if (collection == nullptr) return nullptr;
  std::vector<const ResultValue*> values;
  std::string key;
  for (const ResultRow* row = resultSet->rows; row != nullptr; row = row->next) {
    RowValues(row, &values);
    for (const std::vector<int32_t>& positions : plan.sources) {
      if (!AddUnitFromRow(plan, positions, values, resultSet, collection, dataObject, &key)) {
        return nullptr;
      }
    }
  }
  return collection;
}

DataObject* CreateDataObjectFromResultSet(DBResultSet* resultSet, SelectQuery* query) {
  LogTrace("@@@@  Inside CreateDataObjectFromResultSet @@@@\n");
  // Owns resultSet from here on and frees it on every return, including a null query.
  std::unique_ptr<DBResultSet, decltype(&FreeResultSet)> result(resultSet, &FreeResultSet);
  if (query == nullptr) {
    LogError("Cannot construct DO. Select Query pointer is NULL.\n");
    return nullptr;
  }
  if (resultSet == nullptr || !QueryIsUsable(query)) return nullptr;
  const int32_t expected = ExpectedResultWidth(query);
  // Without rows a result's columns say nothing (some providers answer none at all).
  if (resultSet->rowCount > 0 && resultSet->columnCount != expected) {
    LogError("The result set holds %d columns where the query selects %d.\n",
             resultSet->columnCount, expected);
    return nullptr;
  }
  std::unique_ptr<DataObject, decltype(&FreeDataObject)> dataObject(CreateDataObject(),
                                                                    &FreeDataObject);
  if (dataObject == nullptr) return nullptr;
  // The query is recorded on the object. GetDataObjectByCriteria also hands its own query over
  // through ownedQuery.
  dataObject->selectQuery = query;
  const std::vector<std::string> occurrences = TableOccurrences(query);
  // One key table bucket per expected unit keeps look-ups constant-time from the start.
  const int64_t expectedKeys = static_cast<int64_t>(resultSet->rowCount) *
                               static_cast<int64_t>(occurrences.size());
  // Without memory for it the table grows instead.
  SizeKeyTable(dataObject.get(), static_cast<int32_t>(expectedKeys > 1 << 22 ? 1 << 22
                                                                             : expectedKeys));
  // A table that occurs several times gets one collection, and all its places fill that
  // collection.
  Vector* distinct = CreatePoolList(dataObject->pool);
  if (distinct == nullptr) return nullptr;
  for (const std::string& name : occurrences) {
    bool held = false;
    for (const VectorNode* node = distinct->first; node != nullptr; node = node->next) {
      held = held || SameTable(static_cast<const char*>(node->element), name.c_str());
    }
    if (!held && !AppendPoolListText(distinct, name.c_str(), dataObject->pool)) return nullptr;
  }
  for (const VectorNode* node = distinct->first; node != nullptr; node = node->next) {
    const char* name = static_cast<const char*>(node->element);
    LogTrace("TableName %s\n", name);
    RowCollection* collection =
        CreateRowCollectionFromResultSet(name, resultSet, query, dataObject.get());
    if (collection == nullptr || !AddRowCollectionToDO(dataObject.get(), collection)) {
      LogError("Cannot create DataObject.  Table %s could not be read.\n", name);
      return nullptr;
    }
  }
  // The object's table list is replaced by its foreign-key order, and tableCount follows it.
  Vector* sorted = SortTableByFK(dataObject->tableList, dataObject->pool);
  if (sorted == nullptr) return nullptr;
  dataObject->tableList = sorted;
  dataObject->tableCount = sorted->count;
  return dataObject.release();
}

DataObject* GetDataObject(SelectQuery* query) {
  LogTrace("@@@@  Inside GetDataObject @@@@\n");
  if (query == nullptr) {
    LogError("Cannot construct DO. Select Query pointer is NULL.\n");
    return nullptr;
  }
  if (!QueryIsUsable(query)) return nullptr;
  // The result passes to CreateDataObjectFromResultSet, which frees it.
  DBResultSet* result = RunSelect(query);
  if (result == nullptr) {
    LogError("Cannot create DataObject.  No entries returned for SelectQuery\n");
    return nullptr;
  }
  return CreateDataObjectFromResultSet(result, query);
}

// Follows the column's single foreign key from table to table until the target table and column
// match, comparing without regard to case. found is only ever set true, and if it is already true
// nothing is checked. A table seen twice ends the walk, as does a column with no foreign key.
void CompareRootRefTable(const char* tableName, const char* columnName, const char* targetTable,
                         const char* targetColumn, bool* found) {
  LogTrace("@@@@  Inside CompareRootRefTable @@@@\n");
  if (found == nullptr) return;
  std::vector<std::string> visited;
  std::string table = Shown(tableName);
  std::string column = Shown(columnName);
  while (!*found) {
    if (SameTable(table.c_str(), targetTable) && targetColumn != nullptr &&
        StringCompareNoCase(column.c_str(), targetColumn) == 0) {
      *found = true;
      return;
    }
    for (const std::string& seen : visited) {
      if (SameTable(seen.c_str(), table.c_str())) return;  // a cycle: the target is not on it
    }
    visited.push_back(table);
    TableDefn* definition = GetTableDefnByName(table.c_str());
    const ForeignKeyDefn* key =
        definition != nullptr ? GetForeignKeyDefn(definition, column.c_str()) : nullptr;
    if (key == nullptr) return;
    table = Shown(key->referenceTableName);
    column = Shown(key->referenceColumn);
  }
}

DataObject* GetDataObjectByRowUnit(Vector* tableNames, RowUnit* unit) {
  LogTrace("@@@@ Inside GetDataObjectByRowUnit @@@@\n");
  if (tableNames == nullptr || unit == nullptr || unit->tableName == nullptr) {
    LogError("Cannot create DataObject.\n");
    return nullptr;
  }
  TableDefn* unitTable = GetTableDefnByName(unit->tableName);
  if (unitTable == nullptr) {
    LogError("No Table Definition found for table %s.\n", unit->tableName);
    return nullptr;
  }
  bool listed = false;
  for (const VectorNode* node = tableNames->first; node != nullptr; node = node->next) {
    listed = listed || SameTable(static_cast<const char*>(node->element), unit->tableName);
  }
  if (!listed) {
    LogError("RowUnit belongs to table %s, which is not present in the tableList.\n",
             unit->tableName);
    return nullptr;
  }
  // The unit must hold a full row in definition order, because key values are read at their
  // definition positions, and the table needs a primary key.
  if (unit->columnCount != DefinitionColumnCount(unitTable) || unit->values == nullptr ||
      PrimaryKeyCount(unitTable) <= 0) {
    LogError("RowUnit of table %s holds %d values where the table has %d columns.\n",
             unitTable->name, unit->columnCount, DefinitionColumnCount(unitTable));
    return nullptr;
  }
  std::unique_ptr<DataObject, decltype(&FreeDataObject)> dataObject(CreateDataObject(),
                                                                    &FreeDataObject);
  if (dataObject == nullptr) return nullptr;
  for (const VectorNode* node = tableNames->first; node != nullptr; node = node->next) {
    const char* name = static_cast<const char*>(node->element);
    TableDefn* table = name != nullptr ? GetTableDefnByName(name) : nullptr;
    if (table == nullptr) {
      LogError("No Table Definition found for table %s.\n", Shown(name));
      return nullptr;
    }
    // A table named twice is fetched once.
    if (FindCollection(dataObject.get(), table->name) != nullptr) continue;
    if (!FetchTableForUnit(table, unitTable, unit, dataObject.get())) return nullptr;
  }
  Vector* sorted = SortTableByFK(dataObject->tableList, dataObject->pool);
  if (sorted == nullptr) return nullptr;
  dataObject->tableList = sorted;
  dataObject->tableCount = sorted->count;
  return dataObject.release();
}

// Builds a query with no select list over the listed tables, without joins, plus a copy of the
// criterion in the query's pool, so the caller keeps its own criterion. On failure the unique_ptr
// frees the query; on success the object takes it through ownedQuery.
DataObject* GetDataObjectByCriteria(Vector* tableNames, QueryCriterion* criterion) {
  LogTrace("@@@@  Inside GetDataObjectByCriteria @@@@\n");
  std::unique_ptr<SelectQuery, decltype(&FreeSelectQuery)> query(CreateSelectQuery(),
                                                                 &FreeSelectQuery);
  bool ok = query != nullptr && tableNames != nullptr;
  for (const VectorNode* node = ok ? tableNames->first : nullptr; node != nullptr && ok;
       node = node->next) {
    QueryTable* table =
        CreateQueryTable(static_cast<const char*>(node->element), nullptr, query->pool);
    ok = table != nullptr && AddQueryTable(query.get(), table) == 1;
  }
  if (ok && criterion != nullptr) {
    QueryCriterion* copy = CopyQueryCriterion(criterion, query->pool);
    ok = copy != nullptr && SetQueryCriteria(query.get(), copy) != nullptr;
  }
  DataObject* dataObject = ok ? GetDataObject(query.get()) : nullptr;
  if (dataObject == nullptr) {
    LogError("Cannot create DataObject.\n");
    return nullptr;
  }
  dataObject->ownedQuery = query.release();
  return dataObject;
}
