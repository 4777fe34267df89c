// Criteria texts at the shell; see criteriatext.h.
#include "shell/criteriatext.h"

#include <strings.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "shell/codepage.h"
#include "shell/valuetext.h"
#include "store/tables/criteria.h"
#include "store/values/typecodes.h"

namespace {

struct TreeFree {
  // Frees the parsed tree on every return path of the functions below.
  void operator()(CriteriaNode* tree) const { FreeCriteriaTree(tree); }
};
using OwnedTree = std::unique_ptr<CriteriaNode, TreeFree>;

// Every leaf of the tree, left to right, without recursion.
std::vector<CriteriaNode*> Leaves(CriteriaNode* tree) {
  std::vector<CriteriaNode*> leaves, pending{tree};
  while (!pending.empty()) {
    CriteriaNode* node = pending.back();
    pending.pop_back();
    if (node == nullptr) continue;
    if (node->op == CRITERIA_OP_AND || node->op == CRITERIA_OP_OR) {
      // Right is pushed before left, so the left subtree is popped first and the leaves come out
      // left to right.
      pending.push_back(node->right);
      pending.push_back(node->left);
    } else {
      leaves.push_back(node);
    }
  }
  return leaves;
}

bool Parse(const std::string& criteria, OwnedTree* tree, std::string* error) {
  // A null tree from the parser means the text did not parse. The message shows the text in UTF-8
  // for the terminal.
  tree->reset(CreateCriteriaTree(criteria.c_str()));
  if (*tree != nullptr) return true;
  *error = "the criteria \"" + Windows1252ToUtf8(criteria) +
           "\" does not parse (name op value, joined by and/or; texts in single quotes)";
  return false;
}

const ColumnDefn* ColumnOf(const TableDefn* table, const char* name) {
  if (table == nullptr || table->columns == nullptr) return nullptr;
  for (const VectorNode* node = table->columns->first; node != nullptr; node = node->next) {
    const ColumnDefn* column = static_cast<const ColumnDefn*>(node->element);
    // Column names match without regard to case, first match in definition order.
    if (strcasecmp(column->name, name) == 0) return column;
  }
  return nullptr;
}

// The literal as written without its quotes.
std::string LiteralText(const char* value) {
  std::string text = value != nullptr ? value : "";
  // Only a pair of enclosing single quotes is removed: 'abc' becomes abc, while a lone ' or abc
  // stays as it is.
  if (text.size() >= 2 && text.front() == '\'' && text.back() == '\'') {
    text = text.substr(1, text.size() - 2);
  }
  return text;
}

// The column of a personality leaf: the dominant table's, else the first constituent's.
const ColumnDefn* PersonalityColumn(const PersonalityDefn* personality, const char* name,
                                    std::string* tableName) {
  std::vector<const char*> tables{personality->dominantTable};
  if (personality->constituentTables != nullptr) {
    for (const VectorNode* node = personality->constituentTables->first; node != nullptr;
         node = node->next) {
      tables.push_back(static_cast<const ConstituentTableDefn*>(node->element)->tableName);
    }
  }
  // The first table holding the column wins, in the order dominant table and then constituents.
  // Null names are skipped. A table name with no definition passes a null table to ColumnOf, which
  // returns null.
  for (const char* table : tables) {
    if (table == nullptr) continue;
    const ColumnDefn* column = ColumnOf(GetTableDefnByName(table), name);
    if (column != nullptr) {
      *tableName = table;
      return column;
    }
  }
  return nullptr;
}

// A query column holds codes up to CLOB; a TEXT column compares as a text.
uint8_t QueryTypeOf(uint8_t typeCode) {
  // Any type code above QUERY_LAST_DATA_TYPE is sent as VEL_SQL_VARCHAR, so it compares as text.
  return typeCode > QUERY_LAST_DATA_TYPE ? static_cast<uint8_t>(VEL_SQL_VARCHAR) : typeCode;
}

QueryCriterion* LeafCriterion(const CriteriaNode* leaf, const PersonalityDefn* personality,
                              MemPool* pool, std::string* error) {
  std::string tableName;
  const ColumnDefn* column = PersonalityColumn(personality, leaf->name, &tableName);
  if (column == nullptr) {
    *error = "no table of personality " + std::string(personality->name) + " has a column " +
             Windows1252ToUtf8(leaf->name);
    return nullptr;
  }
  void* value = nullptr;
  int32_t length = 0;
  if (!TextToStoredValue(Windows1252ToUtf8(LiteralText(leaf->value)), column->dataType,
                         0, &value, &length, error)) {
    *error = "column " + std::string(column->name) + ": " + *error;
    return nullptr;
  }
  QueryColumn* queryColumn = CreateQueryColumn(tableName.c_str(), nullptr, column->name, nullptr,
                                               0, QueryTypeOf(column->dataType), 0, pool);
  QueryCriterion* criterion =
      queryColumn != nullptr
          ? CreateQueryCriterion(queryColumn, value, static_cast<uint32_t>(length), leaf->op, pool)
          : nullptr;
  // The converted buffer is freed here whether or not the criterion was made. Either allocation
  // failing reports "out of memory".
  free(value);
  if (criterion == nullptr) *error = "out of memory";
  return criterion;
}

}  // namespace

bool CheckTableCriteria(const std::string& criteria, const TableDefn* table, std::string* error) {
  OwnedTree tree;
  if (!Parse(criteria, &tree, error)) return false;
  // The columns are bound first. The literal kind tested at the end of each leaf's checks is read
  // only after this binding.
  BindCriteriaColumns(table->columns, tree.get());
  for (const CriteriaNode* leaf : Leaves(tree.get())) {
    const ColumnDefn* column = ColumnOf(table, leaf->name);
    if (column == nullptr) {
      *error = "table " + std::string(table->name) + " has no column " +
               Windows1252ToUtf8(leaf->name);
      return false;
    }
    // A quoted literal never equals a number in the store's comparison: refused, not "no rows".
    if (CellKindOfType(column->dataType) == CellKind::kNumber && leaf->value != nullptr &&
        leaf->value[0] == '\'') {
      *error = "column " + std::string(column->name) + " holds numbers: write " +
               Windows1252ToUtf8(LiteralText(leaf->value)) + " without quotes";
      return false;
    }
    // The store reads "12abc" as 12 and 'abc' as 0 for a number column: checked strictly here.
    void* value = nullptr;
    int32_t length = 0;
    std::string why;
    if (!TextToStoredValue(Windows1252ToUtf8(LiteralText(leaf->value)), column->dataType, 0,
                           &value, &length, &why)) {
      *error = "column " + std::string(column->name) + ": " + why;
      return false;
    }
    // The converted value only proves that the literal converts; it is dropped at once.
    free(value);
    if (leaf->literal.kind == CRITERIA_COMPARE_NOTHING) {
      *error = "the value " + Windows1252ToUtf8(leaf->value) + " cannot be compared with column " +
               column->name + " (" + TypeName(column->dataType) + ")";
      return false;
    }
  }
  return true;
}

bool BuildPersonalityCriterion(const std::string& criteria, const PersonalityDefn* personality,
                               MemPool* pool, QueryCriterion** criterion, std::string* error) {
  OwnedTree tree;
  if (!Parse(criteria, &tree, error)) return false;
  // Post-order with an explicit stack: a node's criterion is made once both children's are.
  struct Step {
    CriteriaNode* node;
    bool childrenDone;
  };
  std::vector<Step> steps{{tree.get(), false}};
  std::vector<QueryCriterion*> made;
  while (!steps.empty()) {
    Step step = steps.back();
    steps.pop_back();
    CriteriaNode* node = step.node;
    const bool inner = node->op == CRITERIA_OP_AND || node->op == CRITERIA_OP_OR;
    if (inner && !step.childrenDone) {
      steps.push_back({node, true});
      steps.push_back({node->right, false});
      steps.push_back({node->left, false});
      continue;
    }
    QueryCriterion* result = nullptr;
    if (inner) {
      QueryCriterion* right = made.back();
      made.pop_back();
      QueryCriterion* left = made.back();
      made.pop_back();
      result = node->op == CRITERIA_OP_AND ? CreateAndCriterion(left, right, pool)
                                           : CreateOrCriterion(left, right, pool);
      if (result == nullptr) *error = "out of memory";
    } else {
      result = LeafCriterion(node, personality, pool, error);
    }
    // On failure, criteria already made stay in the caller's pool; only the tree is freed, by
    // OwnedTree.
    if (result == nullptr) return false;
    made.push_back(result);
  }
  *criterion = made.back();
  return true;
}
