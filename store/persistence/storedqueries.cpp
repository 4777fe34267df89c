// Stored query definitions turned back into SelectQuery records; see storedqueries.h.
#include "store/persistence/storedqueries.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "agent/logging/logwriter.h"
#include "common/status.h"
#include "store/base/entrytrace.h"
#include "store/db/stringbuffer.h"
#include "store/dictionary/dictionarymodel.h"
#include "store/persistence/storedqueryreads.h"
#include "store/values/typecodes.h"

namespace {

// A stored criteria deeper than this is refused: the tree is built, and later written as SQL,
// by recursion, so the depth must stay far below what the stack can hold.
constexpr size_t kMaxCriteriaDepth = 256;
// Expressions read for one criteria at most: identifiers shared between branches would otherwise
// let a small table describe a tree of exponential size.
constexpr int32_t kMaxCriteriaExpressions = 10000;

// Indexed by function code: CodeOfName gives the position of a stored function name here, so the
// order of entries must match the codes that CreateQueryColumn expects.
constexpr const char* kFunctionNames[] = {"INVALID TYPE", "DISTINCT", "COUNT", "MIN",
                                          "MAX",          "SUM",      "AVG"};
// Indexed by operator code in the same way. A stored OPERATOR text must match an entry exactly,
// including case, or it becomes code 0.
constexpr const char* kOperatorNames[] = {"INVALID OPERATOR", "<",   ">",  "<=",
                                          ">=",               "=",   "!=", "AND",
                                          "OR",               "LIKE", "BETWEEN"};

// The position of text in the name table, 0 when it is none or not there.
template <size_t N>
uint8_t CodeOfName(const char* const (&names)[N], const std::optional<std::string>& text) {
  // A missing text and an unknown text both give 0, the position of the first entry.
  if (!text.has_value()) return 0;
  for (size_t i = 0; i < N; ++i) {
    // The comparison is exact and case-sensitive. For example, "COUNT" gives 2, and "count" gives
    // 0.
    if (*text == names[i]) return static_cast<uint8_t>(i);
  }
  return 0;
}

uint8_t JoinTypeOfName(const std::optional<std::string>& text) {
  // Only the exact text "LEFT_JOIN" makes a left join. Any other text, or none, makes an inner
  // join.
  return text.has_value() && *text == "LEFT_JOIN" ? QUERY_LEFT_JOIN : QUERY_INNER_JOIN;
}

const char* TextOrNone(const std::optional<std::string>& text) {
  // The pointer lives only as long as the optional does, so callers keep each optional as a named
  // local until the record built from it has been made.
  return text.has_value() ? text->c_str() : nullptr;
}

// Each attribute is its own statement over its own connection, taken and given back inside
// ReadTextAttribute. A row with five attributes therefore costs five round trips.
std::optional<std::string> Attribute(const char* table, const char* format, int32_t id) {
  return ReadTextAttribute(table, DefinitionStatement(format, id));
}

// The dictionary's type of the column, found by exact names; 14 when the dictionary has no such
// column, or holds it in a type a query column cannot carry (TEXT is read as text all the same).
uint8_t DictionaryColumnType(const std::optional<std::string>& table,
                             const std::optional<std::string>& column) {
  if (!table.has_value() || !column.has_value()) return VEL_SQL_CHAR;
  // Scans every table definition in order. A table whose name matches but lacks the column does
  // not end the search, so a later definition with the same name can still supply it.
  for (const VectorNode* node = GetTableDefnVector()->first; node != nullptr; node = node->next) {
    const TableDefn* defn = static_cast<const TableDefn*>(node->element);
    if (defn->name == nullptr || *table != defn->name || defn->columns == nullptr) continue;
    for (const VectorNode* c = defn->columns->first; c != nullptr; c = c->next) {
      const ColumnDefn* columnDefn = static_cast<const ColumnDefn*>(c->element);
      if (columnDefn->name != nullptr && *column == columnDefn->name) {
        const uint8_t type = columnDefn->dataType;
        // A dictionary type above QUERY_LAST_DATA_TYPE cannot be carried by a query column, so it
        // falls back to character.
        return type <= QUERY_LAST_DATA_TYPE ? type : static_cast<uint8_t>(VEL_SQL_CHAR);
      }
    }
  }
  return VEL_SQL_CHAR;
}

// The identifiers of a query's entries in a link table; none, with the [DEBUG] message, when the
// statement gave no result.
std::optional<std::vector<int32_t>> LinkedIdentifiers(const char* table, const char* format,
                                                      int32_t queryId, const char* noResult) {
  // An empty vector means the statement ran but linked nothing. Only a failed statement gives
  // none, and the callers treat both cases alike as an empty part.
  auto ids = ReadIdentifierList(table, DefinitionStatement(format, queryId));
  if (!ids.has_value()) LogDebug("%s", noResult);
  return ids;
}

// The statements that read a group-by or sort entry's table and column.
struct ListEntryStatements {
  // Link table that both statements read, also used to pick the connection.
  const char* detailsTable;
  // printf format with one %d for the entry identifier, giving the TABLENAME statement.
  const char* tableFormat;
  // printf format with one %d for the entry identifier, giving the COLUMNNAME statement.
  const char* columnFormat;
};

constexpr ListEntryStatements kGroupByEntry = {
    "GroupByDetails", "SELECT TABLENAME FROM GroupByDetails WHERE GB_ID = %d",
    "SELECT COLUMNNAME FROM GroupByDetails WHERE GB_ID = %d"};
constexpr ListEntryStatements kSortEntry = {
    "SortDetails", "SELECT TABLENAME FROM SortDetails WHERE SORT_ID = %d",
    "SELECT COLUMNNAME FROM SortDetails WHERE SORT_ID = %d"};

// A group-by or sort column: table and column of the details row, no alias, no type; none, with
// an [ERROR] line, when the column cannot be made (it is then left out).
QueryColumn* ListEntryColumn(const ListEntryStatements& statements, int32_t entryId,
                             int32_t queryId, MemPool* pool) {
  // A missing table or column attribute is passed on as a null name. Whether the column can be
  // made then rests on CreateQueryColumn.
  const auto table = Attribute(statements.detailsTable, statements.tableFormat, entryId);
  const auto column = Attribute(statements.detailsTable, statements.columnFormat, entryId);
  QueryColumn* made = CreateQueryColumn(TextOrNone(table), nullptr, TextOrNone(column), nullptr,
                                        0, 0, QUERY_FUNCTION_NONE, pool);
  if (made == nullptr) {
    LogError("Entry %d of %s of stored query %d cannot be made; it is left out\n", entryId,
             statements.detailsTable, queryId);
  }
  return made;
}

// ---- Criteria ----

// The identifiers on the way from the root to the expression being built or printed, and how
// many expressions were read so far.
struct CriteriaWalk {
  // Ancestors of the expression being entered. The expression itself is pushed only while its own
  // operands are walked.
  std::vector<int32_t> path;
  // Counts every expression entered in one walk, leaves included, and is never decreased. Shared
  // subtrees are therefore counted once per visit.
  int32_t expressions = 0;
};

// Refuses an expression that repeats on its own path, nests too deep or is one too many.
bool EnterExpression(int32_t id, CriteriaWalk* walk) {
  // Only ancestors are checked, so two branches may name the same identifier. A cycle such as 5 →
  // 7 → 5 is refused when 5 is met the second time.
  if (std::find(walk->path.begin(), walk->path.end(), id) != walk->path.end()) {
    LogDebug("\nInvalid ID\n");
    return false;
  }
  // The root is entered with an empty path, so the deepest accepted expression has 256 ancestors.
  if (walk->path.size() >= kMaxCriteriaDepth) {
    LogError("Stored criteria nests deeper than %zu expressions at %d\n", kMaxCriteriaDepth, id);
    return false;
  }
  // The counter is raised before the test, so the 10001st expression is refused. A chain of 14
  // levels whose operands are each the same child would otherwise describe 2^14 leaves.
  if (++walk->expressions > kMaxCriteriaExpressions) {
    LogError("Stored criteria has more than %d expressions\n", kMaxCriteriaExpressions);
    return false;
  }
  return true;
}

// The two operand identifiers and the operator of a BooleanExp row (the current row).
struct BooleanRow {
  int32_t left;
  int32_t right;
  std::optional<std::string> operator_;
};

// Reads an operand identifier from the current row. An absent column is logged here, while a NULL,
// unreadable or out-of-range value is logged by ReadIdentifierValue.
std::optional<int32_t> OperandOf(DBResultSet* result, const char* columnName) {
  const ResultColumn* column = nullptr;
  const ResultValue* value = FindColumnValue(result, columnName, &column);
  if (value == nullptr) {
    LogError("BooleanExp row without %s\n", columnName);
    return std::nullopt;
  }
  return ReadIdentifierValue(*column, *value, columnName);
}

// Gives none for an absent column or a NULL value, without logging.
std::optional<std::string> TextOf(DBResultSet* result, const char* columnName) {
  const ResultColumn* column = nullptr;
  const ResultValue* value = FindColumnValue(result, columnName, &column);
  if (value == nullptr) return std::nullopt;
  return ReadTextValue(*column, *value);
}

// Recursive builder under a single CriteriaWalk. It reads one BooleanExp row per node, descends
// left then right, and turns an identifier that has no BooleanExp row into a RelationalExp leaf.
QueryCriterion* BuildExpression(int32_t id, MemPool* pool, ConnectionHandle* connection,
                                CriteriaWalk* walk) {
  if (!EnterExpression(id, walk)) return nullptr;
  ResultSetPtr result = QueryOverConnection(
      connection, DefinitionStatement("SELECT * FROM BooleanExp WHERE B_ID = %d", id));
  // A failed statement ends the whole tree with none, just like a broken operand.
  if (result == nullptr) return nullptr;
  // The leaf is read with QueryDefinitionTable, over its own RelationalExp connection rather than
  // the one passed in. The leaf has already been counted by EnterExpression.
  if (NextResultRow(result.get()) == nullptr) return BuildRelationalExp(id, pool);
  const std::optional<int32_t> left = OperandOf(result.get(), "LEXPRESSION");
  const std::optional<int32_t> right = OperandOf(result.get(), "REXPRESSION");
  const std::optional<std::string> operator_ = TextOf(result.get(), "OPERATOR");
  // This releases the result set before the nested calls run their own statements over the same
  // connection. As a result, at most one result set of the walk is open at a time.
  result.reset();  // not held across the recursion
  // A missing or unreadable operand fails the node, and with it every ancestor up to the root.
  if (!left.has_value() || !right.has_value()) return nullptr;

  walk->path.push_back(id);
  QueryCriterion* leftTree = BuildExpression(*left, pool, connection, walk);
  // The right side is read only when the left side was built, so a failure on the left stops any
  // further statements.
  QueryCriterion* rightTree =
      leftTree != nullptr ? BuildExpression(*right, pool, connection, walk) : nullptr;
  // The pop runs on every path, success or failure, so the path again holds only ancestors of
  // siblings entered later.
  walk->path.pop_back();
  if (rightTree == nullptr) return nullptr;
  // Only the exact text "AND" makes a conjunction. Any other operator, or a missing one, makes a
  // disjunction.
  return operator_.has_value() && *operator_ == "AND" ? CreateAndCriterion(leftTree, rightTree, pool)
                                                      : CreateOrCriterion(leftTree, rightTree, pool);
}

// The first readable value of a one-column statement over the connection, as text.
std::optional<std::string> FirstText(ConnectionHandle* connection, const char* format, int32_t id) {
  // Only the first value of the first row is read, and any further rows are ignored.
  ResultSetPtr result = QueryOverConnection(connection, DefinitionStatement(format, id));
  if (result == nullptr || result->columnCount < 1 || result->rows == nullptr ||
      result->rows->values == nullptr) {
    return std::nullopt;
  }
  return ReadTextValue(result->columns[0], *result->rows->values);
}

// Same as FirstText, but the value is read as a 32-bit identifier, and a missing row or value is
// logged with the statement format.
std::optional<int32_t> FirstIdentifier(ConnectionHandle* connection, const char* format,
                                       int32_t id) {
  ResultSetPtr result = QueryOverConnection(connection, DefinitionStatement(format, id));
  if (result == nullptr || result->columnCount < 1 || result->rows == nullptr ||
      result->rows->values == nullptr) {
    LogError("No operand for expression %d: %s\n", id, format);
    return std::nullopt;
  }
  return ReadIdentifierValue(result->columns[0], *result->rows->values, "expression identifier");
}

bool AppendText(StringBuffer* buffer, const std::optional<std::string>& text) {
  // An absent text appends nothing and counts as success. Only a failed append stops the printing.
  return !text.has_value() || AppendStringBuffer(buffer, text->c_str()) == KT_STATUS_SUCCESS;
}

// Appends the text of a leaf: its column, operator and value as stored.
bool AppendLeafText(int32_t id, StringBuffer* buffer) {
  // A single RelationalExp connection serves all three statements of the leaf and is given back
  // when this returns.
  DefinitionConnection connection("RelationalExp");
  if (connection.handle() == nullptr) return false;
  // Left identifier, operator and right identifier are appended in this order, directly after one
  // another with nothing in between.
  for (const char* format : {"SELECT LIDENTIFIER FROM RelationalExp WHERE R_ID = %d",
                             "SELECT OPERATOR FROM RelationalExp WHERE R_ID = %d",
                             "SELECT RIDENTIFIER FROM RelationalExp WHERE R_ID = %d"}) {
    if (!AppendText(buffer, FirstText(connection.handle(), format, id))) return false;
  }
  return true;
}

// Prints the tree in order (left text, operator, right text) under the same path, depth and count
// limits as BuildExpression. It reads each BooleanExp field with its own statement.
bool AppendExpressionText(int32_t id, ConnectionHandle* connection, StringBuffer* buffer,
                          CriteriaWalk* walk) {
  if (!EnterExpression(id, walk)) return false;
  ResultSetPtr result = QueryOverConnection(
      connection, DefinitionStatement("SELECT B_ID FROM BooleanExp WHERE B_ID = %d", id));
  if (result == nullptr) return false;
  // No BooleanExp row means a leaf. Its RelationalExp row is not checked first, so a leaf with no
  // row appends nothing and still counts as printed.
  if (result->rows == nullptr) return AppendLeafText(id, buffer);
  // Released before the three field statements and the recursion run over the same connection.
  result.reset();
  const auto left =
      FirstIdentifier(connection, "SELECT LEXPRESSION FROM BooleanExp WHERE B_ID = %d", id);
  const auto operator_ =
      FirstText(connection, "SELECT OPERATOR FROM BooleanExp WHERE B_ID = %d", id);
  const auto right =
      FirstIdentifier(connection, "SELECT REXPRESSION FROM BooleanExp WHERE B_ID = %d", id);
  // The operator may be missing and still prints as nothing, but both operands are required.
  if (!left.has_value() || !right.has_value()) return false;
  walk->path.push_back(id);
  // The && chain stops at the first failure, so the pop below still runs with the path unchanged.
  const bool appended = AppendExpressionText(*left, connection, buffer, walk) &&
                        AppendText(buffer, operator_) &&
                        AppendExpressionText(*right, connection, buffer, walk);
  walk->path.pop_back();
  return appended;
}

// The B_ID of the query's criteria: none with no entry; false when it cannot be read.
bool CriteriaRootOf(int32_t queryId, std::optional<int32_t>* root) {
  // Runs over its own QueryvsCriteria connection. When several rows link criteria to the query,
  // only the first is used.
  ResultSetPtr result = QueryDefinitionTable(
      "QueryvsCriteria",
      DefinitionStatement("SELECT B_ID FROM QueryvsCriteria WHERE QUERY_ID = %d", queryId));
  if (result == nullptr) return false;
  // Cleared before any outcome is reported, so a caller never sees a root left over from an
  // earlier call.
  root->reset();
  // No row at all is a query without criteria, which counts as success with no root.
  if (result->rows == nullptr) return true;
  // A row that exists but carries no value is a read failure, not an empty criteria.
  if (result->columnCount < 1 || result->rows->values == nullptr) return false;
  *root = ReadIdentifierValue(result->columns[0], *result->rows->values, "B_ID");
  return root->has_value();
}

}  // namespace

bool LoadQueryColumns(int32_t queryId, SelectQuery* query, MemPool* pool) {
  LogEntry("LoadQueryColumns");
  // Both pointers must be given, and otherwise nothing is read.
  if (query == nullptr || pool == nullptr) return false;
  const auto ids =
      LinkedIdentifiers("QueryvsColumns", "SELECT COLUMN_ID FROM QueryvsColumns WHERE QUERY_ID = %d",
                        queryId, "\nNo Columns to be selected.\n");
  // A failed link statement and an empty link list both leave the select list as it is and count
  // as success.
  if (!ids.has_value()) return true;
  for (const int32_t id : *ids) {
    const char* t = "ColumnDetails";
    const auto name = Attribute(t, "SELECT COLUMNNAME FROM ColumnDetails WHERE COLUMN_ID = %d", id);
    const auto alias =
        Attribute(t, "SELECT COLUMNALIAS FROM ColumnDetails WHERE COLUMN_ID = %d", id);
    const auto table = Attribute(t, "SELECT TABLENAME FROM ColumnDetails WHERE COLUMN_ID = %d", id);
    const auto tableAlias =
        Attribute(t, "SELECT TABLEALIAS FROM ColumnDetails WHERE COLUMN_ID = %d", id);
    const auto function =
        Attribute(t, "SELECT FUNCTIONNAME FROM ColumnDetails WHERE COLUMN_ID = %d", id);
    // The width is 0, and the type comes from the dictionary by table name and column name, not by
    // alias.
    QueryColumn* column =
        CreateQueryColumn(TextOrNone(table), TextOrNone(tableAlias), TextOrNone(name),
                          TextOrNone(alias), 0, DictionaryColumnType(table, name),
                          CodeOfName(kFunctionNames, function), pool);
    // A column that cannot be made is skipped, but a failure to add a made column stops the whole
    // load.
    if (column == nullptr) {
      LogError("Column %d of stored query %d cannot be made; it is left out\n", id, queryId);
      continue;
    }
    if (AddSelectColumn(query, column) != KT_STATUS_SUCCESS) return false;
  }
  return true;
}

bool LoadQueryTables(int32_t queryId, SelectQuery* query, MemPool* pool) {
  LogEntry("LoadQueryTables");
  if (query == nullptr || pool == nullptr) return false;
  const auto ids =
      LinkedIdentifiers("QueryvsTables", "SELECT TABLE_ID FROM QueryvsTables WHERE QUERY_ID = %d",
                        queryId, "\nNo Tables to be selected\n");
  if (!ids.has_value()) return true;
  for (const int32_t id : *ids) {
    const char* t = "TableDetails";
    const auto name = Attribute(t, "SELECT TABLENAME FROM TableDetails WHERE TABLE_ID = %d", id);
    const auto alias = Attribute(t, "SELECT TABLEALIAS FROM TableDetails WHERE TABLE_ID = %d", id);
    if (alias.has_value()) printf("\nTable Alias = %s", alias->c_str());
    QueryTable* table = CreateQueryTable(TextOrNone(name), TextOrNone(alias), pool);
    // Unlike columns and joins, a table that cannot be made fails the whole query.
    if (table == nullptr || AddQueryTable(query, table) != KT_STATUS_SUCCESS) return false;
  }
  return true;
}

bool LoadQueryJoins(int32_t queryId, SelectQuery* query, MemPool* pool) {
  LogEntry("LoadQueryJoins");
  if (query == nullptr || pool == nullptr) return false;
  const auto ids =
      LinkedIdentifiers("QueryvsJoins", "SELECT JOIN_ID FROM QueryvsJoins WHERE QUERY_ID = %d",
                        queryId, "\nNo Join details\n");
  if (!ids.has_value()) return true;
  for (const int32_t id : *ids) {
    const char* t = "JoinDetails";
    const auto baseTable =
        Attribute(t, "SELECT BASETABLENAME FROM JoinDetails WHERE JOIN_ID = %d", id);
    const auto baseAlias =
        Attribute(t, "SELECT BASETABLEALIAS FROM JoinDetails WHERE JOIN_ID = %d", id);
    const auto refTable = Attribute(t, "SELECT REFTABLENAME FROM JoinDetails WHERE JOIN_ID = %d", id);
    const auto refAlias =
        Attribute(t, "SELECT REFTABLEALIAS FROM JoinDetails WHERE JOIN_ID = %d", id);
    const auto baseColumn =
        Attribute(t, "SELECT BASETABLECOLUMN FROM JoinDetails WHERE JOIN_ID = %d", id);
    const auto refColumn =
        Attribute(t, "SELECT REFTABLECOLUMN FROM JoinDetails WHERE JOIN_ID = %d", id);
    const auto joinType = Attribute(t, "SELECT JOINTYPE FROM JoinDetails WHERE JOIN_ID = %d", id);

    // Each column carries its table's alias too: a column of an aliased table must be
    // qualified by the alias, or the engines refuse the ON condition.
    QueryColumn* base =
        CreateListColumn(TextOrNone(baseTable), TextOrNone(baseAlias), TextOrNone(baseColumn),
                         nullptr, 0, 0, QUERY_FUNCTION_NONE, pool);
    QueryColumn* reference =
        CreateListColumn(TextOrNone(refTable), TextOrNone(refAlias), TextOrNone(refColumn),
                         nullptr, 0, 0, QUERY_FUNCTION_NONE, pool);
    // A join whose column cannot be made is skipped. Once both columns exist, any later failure
    // fails the whole query.
    if (base == nullptr || reference == nullptr) {
      LogError("Join %d of stored query %d cannot be made; it is left out\n", id, queryId);
      continue;
    }
    // Each side gets a list with exactly one column.
    Vector* baseColumns = CreateColumnList(pool);
    Vector* refColumns = CreateColumnList(pool);
    if (baseColumns == nullptr || refColumns == nullptr ||
        AddColumnToList(pool, base, baseColumns) != KT_STATUS_SUCCESS ||
        AddColumnToList(pool, reference, refColumns) != KT_STATUS_SUCCESS) {
      return false;
    }
    QueryJoin* join = CreateQueryJoin(TextOrNone(baseTable), TextOrNone(baseAlias),
                                      TextOrNone(refTable), TextOrNone(refAlias),
                                      JoinTypeOfName(joinType), baseColumns, refColumns, pool);
    if (join == nullptr || AddQueryJoin(query, join) != KT_STATUS_SUCCESS) return false;
  }
  return true;
}

bool LoadQueryGroupBy(int32_t queryId, SelectQuery* query, MemPool* pool) {
  LogEntry("LoadQueryGroupBy");
  if (query == nullptr || pool == nullptr) return false;
  const auto ids = LinkedIdentifiers("QueryvsGB", "SELECT GB_ID FROM QueryvsGB WHERE QUERY_ID = %d",
                                     queryId, "\nNo GroupBy details\n");
  // No entries means no group-by is set on the query at all, rather than an empty one.
  if (!ids.has_value() || ids->empty()) return true;
  Vector* columns = CreateColumnList(pool);
  if (columns == nullptr) return false;
  for (const int32_t id : *ids) {
    // Entries that cannot be made are skipped, so the group-by can end with fewer columns than
    // links, or none.
    QueryColumn* column = ListEntryColumn(kGroupByEntry, id, queryId, pool);
    if (column != nullptr && AddColumnToList(pool, column, columns) != KT_STATUS_SUCCESS) {
      return false;
    }
  }
  QueryGroupBy* groupBy = CreateQueryGroupBy(columns, nullptr, pool);
  return groupBy != nullptr && SetQueryGroupBy(query, groupBy) == KT_STATUS_SUCCESS;
}

bool LoadQuerySort(int32_t queryId, SelectQuery* query, MemPool* pool) {
  LogEntry("LoadQuerySort");
  if (query == nullptr || pool == nullptr) return false;
  const auto ids = LinkedIdentifiers("QueryvsSort",
                                     "SELECT SORT_ID FROM QueryvsSort WHERE QUERY_ID = %d",
                                     queryId, "\nNo Sort details\n");
  if (!ids.has_value() || ids->empty()) return true;
  Vector* columns = CreateColumnList(pool);
  if (columns == nullptr) return false;
  bool ascending = true;  // when no entry says otherwise
  for (const int32_t id : *ids) {
    // The direction is read even for an entry whose column could not be made, so that entry can
    // still decide it.
    QueryColumn* column = ListEntryColumn(kSortEntry, id, queryId, pool);
    if (column != nullptr && AddColumnToList(pool, column, columns) != KT_STATUS_SUCCESS) {
      return false;
    }
    // The direction is one for the whole list: the last entry that has one decides it.
    ResultSetPtr result = QueryDefinitionTable(
        "SortDetails",
        DefinitionStatement("SELECT SORTTYPE FROM SortDetails WHERE SORT_ID = %d", id));
    // An entry whose SORTTYPE cannot be read leaves the direction as it was.
    if (result == nullptr || result->columnCount < 1 || result->rows == nullptr ||
        result->rows->values == nullptr) {
      continue;
    }
    const auto direction = ReadSortAscending(result->columns[0], *result->rows->values);
    if (direction.has_value()) ascending = *direction;
  }
  // For example, entries reading 0 and then having no SORTTYPE give a descending sort, because the
  // last readable value decides.
  QuerySort* sort = CreateQuerySort(columns, ascending ? 1 : 0, pool);
  return sort != nullptr && SetQuerySort(query, sort) == KT_STATUS_SUCCESS;
}

bool LoadQueryCriteria(int32_t queryId, SelectQuery* query, MemPool* pool) {
  LogEntry("LoadQueryCriteria");
  if (query == nullptr || pool == nullptr) return false;
  std::optional<int32_t> root;
  if (!CriteriaRootOf(queryId, &root)) {
    LogError("Criteria of stored query %d cannot be read\n", queryId);
    return false;
  }
  // A query with no criteria entry runs unfiltered, which is allowed.
  if (!root.has_value()) return true;
  QueryCriterion* tree = nullptr;
  {
    DefinitionConnection connection("BooleanExp");
    // The root is counted and checked like any other node. A root with no BooleanExp row becomes a
    // single leaf.
    tree = BuildBooleanExp(*root, pool, connection.handle());
  }
  if (tree == nullptr) {
    LogError("Criteria %d of stored query %d cannot be built\n", *root, queryId);
    return false;
  }
  SetQueryCriteria(query, tree);
  return true;
}

QueryCriterion* BuildBooleanExp(int32_t expressionId, MemPool* pool,
                                ConnectionHandle* connection) {
  LogEntry("BuildBooleanExp");
  if (pool == nullptr) return nullptr;
  // A fresh walk per call, so the depth and expression limits apply to each tree separately.
  CriteriaWalk walk;
  return BuildExpression(expressionId, pool, connection, &walk);
}

QueryCriterion* BuildRelationalExp(int32_t relationalId, MemPool* pool) {
  LogEntry("BuildRelationalExp");
  if (pool == nullptr) return nullptr;
  // Reads over its own RelationalExp connection, whatever connection the caller is using for
  // BooleanExp.
  ResultSetPtr result = QueryDefinitionTable(
      "RelationalExp",
      DefinitionStatement("SELECT * FROM RelationalExp WHERE R_ID = %d", relationalId));
  if (result == nullptr) return nullptr;
  if (NextResultRow(result.get()) == nullptr) {
    LogDebug("\nInvalid ID\n");
    return nullptr;
  }
  // Missing columns or NULL values give null texts rather than a failure. Only a missing row
  // fails.
  const auto name = TextOf(result.get(), "LIDENTIFIER");
  const auto value = TextOf(result.get(), "RIDENTIFIER");
  const auto operator_ = TextOf(result.get(), "OPERATOR");
  // The leaf column has no table, no alias and a fixed character type, whatever the dictionary
  // says about the column.
  QueryColumn* column = CreateQueryColumn(nullptr, nullptr, TextOrNone(name), nullptr, 0,
                                          VEL_SQL_VARCHAR, QUERY_FUNCTION_NONE, pool);
  // A missing value becomes the empty text of length 0.
  const std::string valueText = value.value_or(std::string());
  return CreateQueryCriterion(column, valueText.data(), static_cast<uint32_t>(valueText.size()),
                              CodeOfName(kOperatorNames, operator_), pool);
}

// Always answers true: every failure is only logged, so a caller cannot tell whether anything was
// printed.
bool PrintQueryCriteria(int32_t queryId, MemPool* pool) {
  LogEntry("PrintQueryCriteria");
  (void)pool;  // the text is built on the heap and released here
  std::optional<int32_t> root;
  if (!CriteriaRootOf(queryId, &root)) {
    LogError("Criteria of stored query %d cannot be read\n", queryId);
    return true;
  }
  if (!root.has_value()) return true;
  StringBuffer buffer{};
  // An initial size of 10000 and a step of 1000 are passed. If the buffer cannot be set up,
  // nothing is printed and no error is logged.
  if (InitStringBuffer(&buffer, 10000, 1000) != KT_STATUS_SUCCESS) return true;
  bool printed = false;
  {
    DefinitionConnection connection("BooleanExp");
    CriteriaWalk walk;
    // The connection is given back at the end of the block, before the text is logged.
    printed = AppendExpressionText(*root, connection.handle(), &buffer, &walk);
  }
  if (printed) {
    LogDebug("\n%s\n", buffer.text);
  } else {
    LogError("Criteria %d of stored query %d cannot be printed\n", *root, queryId);
  }
  // The buffer's text is released here on both paths, once the buffer has been set up.
  free(buffer.text);
  return true;
}

SelectQuery* BuildStoredSelectQuery(int32_t queryId) {
  LogEntry("BuildStoredSelectQuery");
  // Only checks that the query is stored. The result set is dropped before any builder runs.
  ResultSetPtr stored = QueryDefinitionTable(
      "QueryDetails",
      DefinitionStatement("SELECT QUERY_ID FROM QueryDetails WHERE QUERY_ID = %d", queryId));
  if (stored == nullptr || stored->rows == nullptr) {
    LogError("Stored query %d is not in QueryDetails\n", queryId);
    return nullptr;
  }
  stored.reset();
  // Every record the builders make goes into this query's own pool.
  SelectQuery* query = CreateSelectQuery();
  if (query == nullptr) {
    LogError("No memory for stored query %d\n", queryId);
    return nullptr;
  }
  using Builder = bool (*)(int32_t, SelectQuery*, MemPool*);
  // The order is fixed, and the first builder to fail stops the rest.
  for (const Builder build : {LoadQueryColumns, LoadQueryTables, LoadQueryJoins, LoadQueryGroupBy,
                              LoadQuerySort, LoadQueryCriteria}) {
    if (!build(queryId, query, query->pool)) {
      LogError("Stored query %d cannot be built\n", queryId);
      // Releasing the query also releases every part already built into its pool. Nothing partial
      // is ever returned.
      FreeSelectQuery(query);
      return nullptr;
    }
  }
  return query;
}
