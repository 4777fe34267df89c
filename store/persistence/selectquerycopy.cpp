// Deep copies of select queries; see selectquerycopy.h.
#include "store/persistence/selectquerycopy.h"

#include <memory>
#include <utility>
#include <vector>

namespace {

// Copies every field into the given pool; a null column gives none.
QueryColumn* CopyColumn(const QueryColumn* column, MemPool* pool) {
  if (column == nullptr) return nullptr;
  return CreateQueryColumn(column->tableName, column->tableAlias, column->columnName,
                           column->columnAlias, column->userValue, column->dataType,
                           column->columnFunction, pool);
}

// A copy of a list of QueryColumn; none for none. *ok turns false when memory runs out.
Vector* CopyColumnList(const Vector* list, MemPool* pool, bool* ok) {
  // *ok is only ever set to false here, so several copies can share one flag and be checked once.
  if (list == nullptr) return nullptr;
  Vector* copy = CreateColumnList(pool);
  if (copy == nullptr) {
    *ok = false;
    return nullptr;
  }
  for (const VectorNode* node = list->first; node != nullptr; node = node->next) {
    QueryColumn* column = CopyColumn(static_cast<const QueryColumn*>(node->element), pool);
    if (column == nullptr || AddColumnToList(pool, column, copy) != 1) {
      *ok = false;
      return nullptr;
    }
  }
  return copy;
}

// The node's own fields only: left, right and parent are set by CopyQueryCriterion.
QueryCriterion* CopyNode(const QueryCriterion* node, MemPool* pool) {
  // A node without a column is zeroed, then given its operator and, when present, a copy of its
  // value of exactly valueLength bytes.
  if (node->column == nullptr) {
    QueryCriterion* copy = static_cast<QueryCriterion*>(
        AllocateFromMemPool(pool, sizeof(QueryCriterion)));
    if (copy == nullptr) return nullptr;
    *copy = QueryCriterion{};
    copy->operator_ = node->operator_;
    if (node->value != nullptr) {
      char* value = nullptr;
      if (!AllocateAndSetPoolNString(&value, node->value, static_cast<int>(node->valueLength),
                                     pool)) {
        return nullptr;
      }
      copy->value = value;
      copy->valueLength = node->valueLength;
    }
    return copy;
  }
  QueryColumn* column = CopyColumn(node->column, pool);
  if (column == nullptr) return nullptr;
  return CreateQueryCriterion(column, node->value, node->valueLength, node->operator_, pool);
}

}  // namespace

// Walks the tree with an explicit stack instead of recursion, so a deep criterion tree cannot
// overflow the call stack.
QueryCriterion* CopyQueryCriterion(const QueryCriterion* source, MemPool* pool) {
  if (source == nullptr) return nullptr;
  QueryCriterion* root = CopyNode(source, pool);
  if (root == nullptr) return nullptr;
  // Pairs of (source node, its copy) whose children are still to be copied.
  std::vector<std::pair<const QueryCriterion*, QueryCriterion*>> pending{{source, root}};
  while (!pending.empty()) {
    auto [from, to] = pending.back();
    pending.pop_back();
    // Cleared first, so the copy holds only the children attached below.
    to->left = to->right = nullptr;
    for (int side = 0; side < 2; ++side) {
      const QueryCriterion* child = side == 0 ? from->left : from->right;
      if (child == nullptr) continue;
      QueryCriterion* copy = CopyNode(child, pool);
      // A failed copy abandons the whole tree and returns none.
      if (copy == nullptr) return nullptr;
      copy->parent = to;
      (side == 0 ? to->left : to->right) = copy;
      pending.emplace_back(child, copy);
    }
  }
  // The root of the copy is detached from whatever parent the source root had.
  root->parent = nullptr;
  return root;
}

SelectQuery* CopySelectQuery(const SelectQuery* source) {
  if (source == nullptr) return nullptr;
  // The copy's pool holds every part copied below, and FreeSelectQuery releases the copy if any
  // step fails.
  std::unique_ptr<SelectQuery, decltype(&FreeSelectQuery)> copy(CreateSelectQuery(),
                                                                &FreeSelectQuery);
  if (copy == nullptr) return nullptr;
  MemPool* pool = copy->pool;
  bool ok = true;
  // Each loop runs only while ok holds, so the first failure stops the copy.
  for (const VectorNode* node = source->columns.first; node != nullptr && ok; node = node->next) {
    QueryColumn* column = CopyColumn(static_cast<const QueryColumn*>(node->element), pool);
    ok = column != nullptr && AddSelectColumn(copy.get(), column) == 1;
  }
  for (const VectorNode* node = source->tables.first; node != nullptr && ok; node = node->next) {
    const QueryTable* table = static_cast<const QueryTable*>(node->element);
    QueryTable* tableCopy = CreateQueryTable(table->tableName, table->tableAlias, pool);
    ok = tableCopy != nullptr && AddQueryTable(copy.get(), tableCopy) == 1;
  }
  for (const VectorNode* node = source->joins.first; node != nullptr && ok; node = node->next) {
    const QueryJoin* join = static_cast<const QueryJoin*>(node->element);
    // Both lists are copied before ok is checked; a list that is null in the source stays null.
    Vector* baseColumns = CopyColumnList(join->baseColumns, pool, &ok);
    Vector* refColumns = CopyColumnList(join->refColumns, pool, &ok);
    if (!ok) break;
    QueryJoin* joinCopy =
        CreateQueryJoin(join->baseTableName, join->baseTableAlias, join->refTableName,
                        join->refTableAlias, join->joinType, baseColumns, refColumns, pool);
    ok = joinCopy != nullptr && AddQueryJoin(copy.get(), joinCopy) == 1;
  }
  if (ok && source->criteria != nullptr) {
    QueryCriterion* criteria = CopyQueryCriterion(source->criteria, pool);
    ok = criteria != nullptr && SetQueryCriteria(copy.get(), criteria) != nullptr;
  }
  if (ok && source->groupBy != nullptr) {
    Vector* columns = CopyColumnList(source->groupBy->columns, pool, &ok);
    // CopyQueryCriterion returns none for a missing source too, so only a present HAVING that
    // failed to copy counts as a failure.
    QueryCriterion* having = CopyQueryCriterion(source->groupBy->having, pool);
    ok = ok && (source->groupBy->having == nullptr || having != nullptr);
    QueryGroupBy* groupBy = ok ? CreateQueryGroupBy(columns, having, pool) : nullptr;
    ok = groupBy != nullptr && SetQueryGroupBy(copy.get(), groupBy) == 1;
  }
  if (ok && source->sort != nullptr) {
    Vector* columns = CopyColumnList(source->sort->columns, pool, &ok);
    QuerySort* sort = ok ? CreateQuerySort(columns, source->sort->ascending, pool) : nullptr;
    ok = sort != nullptr && SetQuerySort(copy.get(), sort) == 1;
  }
  if (!ok) return nullptr;
  // limit and offset are copied only once every other part has been copied.
  copy->limit = source->limit;
  copy->offset = source->offset;
  return copy.release();
}
