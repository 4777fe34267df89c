// The criteria harness: parses one input, checks the tree, binds it to a small table, evaluates
// it on every row and checks the results against the tree's leaves.
#include "fuzz/criteria_harness.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <unordered_map>
#include <utility>

#include "common/vector.h"
#include "store/dictionary/dictionarymodel.h"
#include "store/records/tablerecords.h"
#include "store/tables/criteria.h"
#include "common/status.h"
#include "store/values/valueconversion.h"

namespace {

// Returns from the enclosing function, which must return std::string, with the failed condition's
// source text. The do/while(0) wrapper keeps it a single statement after an unbraced if.
#define REQUIRE(condition)                                             \
  do {                                                                 \
    if (!(condition)) return std::string("broken: " #condition);       \
  } while (0)

// Name and type code of one harness column. A column's position in kColumns is the index that
// binding is expected to give a leaf naming it.
struct ColumnShape {
  const char* name;
  uint8_t type;
};

// Both "name" (VARCHAR, position 1) and "Name" (INT, position 14) are present. Because binding is
// case-blind, CheckBinding requires a leaf naming either one to bind to position 1, the first
// match.
const ColumnShape kColumns[] = {
    {"id", VEL_SQL_INT},          {"name", VEL_SQL_VARCHAR},  {"size", VEL_SQL_SMALLINT},
    {"big", VEL_SQL_BIGINT},      {"u", VEL_SQL_UNSIGNED_LONG_INT}, {"ratio", VEL_SQL_FLOAT},
    {"dbl", VEL_SQL_DOUBLE},      {"price", VEL_SQL_NUMERIC}, {"day", VEL_SQL_DATE},
    {"at", VEL_SQL_TIME},         {"stamp", VEL_SQL_DATETIME}, {"flag", VEL_SQL_BOOLEAN},
    {"note", VEL_SQL_TEXT},       {"blob", VEL_SQL_BLOB},     {"Name", VEL_SQL_INT},
    {"tiny", VEL_SQL_TINYINT},
};
constexpr size_t kColumnCount = sizeof kColumns / sizeof kColumns[0];

using Text = std::optional<std::string>;

// One text per column, in kColumns order. std::nullopt leaves that column's value null with length
// 0. Every column of the last row except id is null.
const std::vector<std::vector<Text>> kRowTexts = {
    {"1", "alpha", "10", "5000000000", "18446744073709551615", "0.5", "2.25", "12.50", "2010-05-01",
     "10:00:00", "2010-05-01 10:00:00", "TRUE", "it's", "xx", "7", "-5"},
    {"2", "", "-3", "-1", "1", "-1.25", "-2", "3", "2011-01-15", "23:59:59", "2011-01-15 00:00:01",
     "FALSE", "", "", "-7", "127"},
    {"3", "\xc3\xa9t\xc3\xa9", "32767", "0", "0", "0", "0", "abc", "0000-00-00", "00:00:00",
     "1999-12-31 23:59:59", "false", "a_b", "", "0", "0"},
    {"4", std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
     std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
     std::nullopt, std::nullopt, std::nullopt},
};

// The table the harness binds to: its column list and rows, built once per process. The last row
// is the first one again with every fixed-width value declared one byte narrower than its type.
class HarnessTable {
 public:
  // Builds the column list in kColumns order, then one row per kRowTexts entry, then the narrowed
  // copy of the first row, five rows in all.
  HarnessTable() {
    columns_ = CreateVector();
    for (const ColumnShape& shape : kColumns) {
      AddElementData(columns_, CreateColumnDefn(shape.name, shape.type, nullptr, 0, 0, nullptr,
                                                nullptr, 0, 1, nullptr));
    }
    for (const auto& texts : kRowTexts) rows_.push_back(MakeRow(texts));
    RowObject* narrowed = MakeRow(kRowTexts[0]);
    for (size_t i = 0; i < kColumnCount; ++i) {
      // Only types with a fixed stored width (StoredValueWidth > 0) are shortened. The value is
      // kept but its declared length no longer matches the type's width.
      if (StoredValueWidth(kColumns[i].type) > 0) --narrowed->lengths[i];
    }
    rows_.push_back(narrowed);
  }
  // Each row is freed with the column count because its value and length arrays hold one entry per
  // column. The column vector block is freed last with free, after its definitions.
  ~HarnessTable() {
    for (RowObject* row : rows_) FreeRowObject(row, static_cast<int32_t>(kColumnCount));
    FreeColumnDefns(columns_);
    free(columns_);
  }
  // Copying is deleted because a copy would free the same rows and columns a second time.
  HarnessTable(const HarnessTable&) = delete;
  HarnessTable& operator=(const HarnessTable&) = delete;

  Vector* columns() const { return columns_; }
  const std::vector<RowObject*>& rows() const { return rows_; }

 private:
  // calloc zeroes both arrays, so a column whose text is nullopt keeps a null value and length 0.
  // The conversion receives the length by pointer and may rewrite it to the stored length.
  static RowObject* MakeRow(const std::vector<Text>& texts) {
    void** values = static_cast<void**>(calloc(kColumnCount, sizeof(void*)));
    int32_t* lengths = static_cast<int32_t*>(calloc(kColumnCount, sizeof(int32_t)));
    for (size_t i = 0; i < kColumnCount; ++i) {
      if (!texts[i]) continue;
      lengths[i] = static_cast<int32_t>(texts[i]->size());
      values[i] = ConvertToColumnValueFromString(texts[i]->c_str(), &lengths[i], kColumns[i].type);
    }
    RowObject* row = static_cast<RowObject*>(calloc(1, sizeof(RowObject)));
    row->values = values;
    row->lengths = lengths;
    return row;
  }

  Vector* columns_ = nullptr;
  std::vector<RowObject*> rows_;
};

// Function-local static: built on first use and shared by every run in the process. The harness
// only reads it.
const HarnessTable& Table() {
  static const HarnessTable table;
  return table;
}

// Lets unique_ptr release a parse tree through FreeCriteriaTree on every return path, including
// early REQUIRE returns.
struct TreeDeleter {
  void operator()(CriteriaNode* tree) const { FreeCriteriaTree(tree); }
};
using TreeHolder = std::unique_ptr<CriteriaNode, TreeDeleter>;

// A leaf carries both a column name and a value text. CheckShape requires every other node to
// carry neither.
bool IsLeaf(const CriteriaNode* node) { return node->name != nullptr && node->value != nullptr; }

// Every node of the tree, parents before children, with an explicit stack.
std::vector<CriteriaNode*> Nodes(CriteriaNode* tree) {
  std::vector<CriteriaNode*> nodes;
  std::vector<CriteriaNode*> pending{tree};
  while (!pending.empty()) {
    CriteriaNode* node = pending.back();
    pending.pop_back();
    nodes.push_back(node);
    // The right child is pushed before the left one, so the left one is popped first. This gives
    // parents before children with left subtrees before right, and nodes[0] is always the root.
    if (node->right != nullptr) pending.push_back(node->right);
    if (node->left != nullptr) pending.push_back(node->left);
  }
  return nodes;
}

// The root has no parent. A leaf has a relational operator, no children and non-empty name and
// value. An inner node is and/or with two children whose parent links point back to it.
std::string CheckShape(CriteriaNode* tree, const std::vector<CriteriaNode*>& nodes) {
  REQUIRE(tree->parent == nullptr);
  for (const CriteriaNode* node : nodes) {
    if (IsLeaf(node)) {
      REQUIRE(node->op >= CRITERIA_OP_LT && node->op <= CRITERIA_OP_NE);
      REQUIRE(node->left == nullptr && node->right == nullptr);
      REQUIRE(node->name[0] != '\0' && node->value[0] != '\0');
    } else {
      REQUIRE(node->name == nullptr && node->value == nullptr);
      REQUIRE(node->op == CRITERIA_OP_AND || node->op == CRITERIA_OP_OR);
      REQUIRE(node->left != nullptr && node->right != nullptr);
      REQUIRE(node->left->parent == node && node->right->parent == node);
    }
  }
  return "";
}

const char* RelationalText(uint8_t op) {
  static const char* const kTexts[] = {"", "<", ">", "<=", ">=", "=", "!="};
  // Codes above CRITERIA_OP_NE give empty text rather than reading past the table.
  return op <= CRITERIA_OP_NE ? kTexts[op] : "";
}

// The tree as criteria text with every operand of and/or in parentheses, and its nesting depth.
std::pair<std::string, size_t> AsCriteriaText(const CriteriaNode* tree) {
  // Items are pushed in reverse, so they pop in writing order: "(", left, ") and (" or ") or (",
  // right, ")". For (a = 1) and (b = 2) the text is "(a = 1) and (b = 2)" with depth 1.
  std::string text;
  size_t depth = 0;
  size_t maximumDepth = 0;
  // Work items: a node to write, or a piece of text to append.
  std::vector<std::pair<const CriteriaNode*, const char*>> pending{{tree, nullptr}};
  while (!pending.empty()) {
    auto [node, piece] = pending.back();
    pending.pop_back();
    if (node == nullptr) {
      text += piece;
      // Only the first character is tested. "(" opens a level, and ")" as well as ") and " and ")
      // or " close one, so the depth returns to zero between operands.
      if (piece[0] == '(') maximumDepth = std::max(maximumDepth, ++depth);
      if (piece[0] == ')') --depth;
      continue;
    }
    if (IsLeaf(node)) {
      text += std::string(node->name) + " " + RelationalText(node->op) + " " + node->value;
      continue;
    }
    pending.push_back({nullptr, ")"});
    pending.push_back({node->right, nullptr});
    pending.push_back({nullptr, "("});
    pending.push_back({nullptr, node->op == CRITERIA_OP_AND ? ") and " : ") or "});
    pending.push_back({node->left, nullptr});
    pending.push_back({nullptr, "("});
  }
  return {text, maximumDepth};
}

std::string CheckRoundTrip(const CriteriaNode* tree) {
  auto [text, depth] = AsCriteriaText(tree);
  // Deeper trees are skipped, not reported, so a parser depth limit is not counted as a broken
  // property.
  if (depth > 2000) return "";   // deeper than the parser stack takes in this written form
  TreeHolder again(CreateCriteriaTree(text.c_str()));
  REQUIRE(again != nullptr);
  // Trees are compared through their printed forms, so node addresses and allocation do not
  // matter.
  REQUIRE(PrintCriteriaTreeForTesting(again.get()) == PrintCriteriaTreeForTesting(tree));
  return "";
}

bool EqualsIgnoringAsciiCase(const char* a, const char* b) {
  for (; *a != '\0' && *b != '\0'; ++a, ++b) {
    // Only A–Z are folded; other bytes, including non-ASCII ones, must match exactly.
    auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; };
    if (lower(*a) != lower(*b)) return false;
  }
  // Equal only when both strings end together, so "name" does not match "names".
  return *a == *b;
}

// Must run after BindCriteriaColumns. Inner nodes keep colIndex and colType zero. A leaf naming a
// column gets the first case-blind match, so "NAME" gets 1 and VARCHAR. An unknown name leaves
// zeros and a literal of kind CRITERIA_COMPARE_NOTHING.
std::string CheckBinding(const std::vector<CriteriaNode*>& nodes) {
  for (const CriteriaNode* node : nodes) {
    if (!IsLeaf(node)) {
      REQUIRE(node->colIndex == 0 && node->colType == 0);
      continue;
    }
    size_t position = 0;
    while (position < kColumnCount && !EqualsIgnoringAsciiCase(kColumns[position].name, node->name))
      ++position;
    if (position == kColumnCount) {
      REQUIRE(node->colIndex == 0 && node->colType == 0);
      REQUIRE(node->literal.kind == CRITERIA_COMPARE_NOTHING);
    } else {
      REQUIRE(node->colIndex == position && node->colType == kColumns[position].type);
    }
  }
  return "";
}

// The tree's value from its leaves' own values, combined children first: the node list has
// parents before children, so walking it backwards sees every child before its parent.
bool CombinedFromLeaves(const RowObject* row, const std::vector<CriteriaNode*>& nodes) {
  std::unordered_map<const CriteriaNode*, bool> results;
  // The i-- > 0 form counts an unsigned index down to zero without wrapping. The node list is
  // never empty because the tree is non-null.
  for (size_t i = nodes.size(); i-- > 0;) {
    const CriteriaNode* node = nodes[i];
    if (IsLeaf(node)) {
      // Each leaf is evaluated on its own. Inner nodes only combine the stored results of their
      // children.
      results[node] = EvaluateCriteria(row, node);
    } else {
      bool left = results.at(node->left);
      bool right = results.at(node->right);
      results[node] = node->op == CRITERIA_OP_AND ? (left && right) : (left || right);
    }
  }
  return results.at(nodes[0]);
}

// The six operators of one leaf on one row agree: all false when the leaf cannot compare, else
// exactly one of <, =, > and the other three follow from them.
std::string CheckOperatorsAgree(CriteriaNode* leaf, const RowObject* row) {
  // The written operator is saved and restored afterwards, so the tree printed in failure messages
  // and the later evaluations see the parsed operator.
  uint8_t written = leaf->op;
  bool holds[CRITERIA_OP_NE + 1] = {};
  for (uint8_t op = CRITERIA_OP_LT; op <= CRITERIA_OP_NE; ++op) {
    leaf->op = op;
    holds[op] = EvaluateCriteria(row, leaf);
  }
  leaf->op = written;
  bool any = false;
  for (uint8_t op = CRITERIA_OP_LT; op <= CRITERIA_OP_NE; ++op) any = any || holds[op];
  // When no operator holds, the leaf counts as unable to compare and nothing further is required.
  if (!any) return "";
  // The bools add as 0 or 1, so this requires exactly one of <, = and > to hold.
  REQUIRE(holds[CRITERIA_OP_LT] + holds[CRITERIA_OP_EQ] + holds[CRITERIA_OP_GT] == 1);
  REQUIRE(holds[CRITERIA_OP_LE] == (holds[CRITERIA_OP_LT] || holds[CRITERIA_OP_EQ]));
  REQUIRE(holds[CRITERIA_OP_GE] == (holds[CRITERIA_OP_GT] || holds[CRITERIA_OP_EQ]));
  REQUIRE(holds[CRITERIA_OP_NE] == !holds[CRITERIA_OP_EQ]);
  return "";
}

// Runs on all five table rows. For each row the tree's result must equal the and/or of its leaves'
// own results.
std::string CheckEvaluation(CriteriaNode* tree, const std::vector<CriteriaNode*>& nodes) {
  constexpr size_t kLeavesChecked = 64;
  for (const RowObject* row : Table().rows()) {
    REQUIRE(EvaluateCriteria(row, tree) == CombinedFromLeaves(row, nodes));
    size_t checked = 0;
    for (CriteriaNode* node : nodes) {
      // Short-circuiting means checked++ counts only leaves. At most 64 leaves per row get the
      // six-operator check, bounding the cost of large trees.
      if (!IsLeaf(node) || checked++ >= kLeavesChecked) continue;
      std::string failure = CheckOperatorsAgree(node, row);
      if (!failure.empty()) return failure + " on " + PrintCriteriaTreeForTesting(node);
    }
  }
  // A null row must make the whole tree evaluate false.
  REQUIRE(!EvaluateCriteria(nullptr, tree));
  return "";
}

// A parse that may run out of memory gives no tree or the tree of a parse that does not.
std::string CheckParseWithFailingAllocation(const std::string& text, int successes) {
  std::string full =
      PrintCriteriaTreeForTesting(TreeHolder(CreateCriteriaTree(text.c_str())).get());
  FailCriteriaAllocationAfterForTesting(successes);
  TreeHolder limited(CreateCriteriaTree(text.c_str()));
  FailCriteriaAllocationAfterForTesting(-1);
  REQUIRE(limited == nullptr || PrintCriteriaTreeForTesting(limited.get()) == full);
  return "";
}

}  // namespace

std::string RunCriteriaHarness(const uint8_t* data, size_t size) {
  // Two or more bytes starting with 0x01 select the failing-allocation mode. The second byte, 0 to
  // 255, is the number of allocations allowed. Passing text.c_str() builds the parameter string
  // only up to the first zero byte.
  if (size >= 2 && data[0] == 0x01) {
    std::string text(reinterpret_cast<const char*>(data) + 2, size - 2);
    return CheckParseWithFailingAllocation(text.c_str(), data[1]);
  }
  // The bytes up to the first zero, in a block of exactly that size plus the terminator.
  size_t length = strnlen(reinterpret_cast<const char*>(data), size);
  std::unique_ptr<char[]> text(new char[length + 1]);
  memcpy(text.get(), data, length);
  text[length] = '\0';

  TreeHolder tree(CreateCriteriaTree(text.get()));
  // An input the parser rejects is not a failure.
  if (tree == nullptr) return "";
  std::vector<CriteriaNode*> nodes = Nodes(tree.get());
  // Each check runs only when the previous ones passed. Shape and round trip are checked on the
  // unbound tree, because binding then sets the leaves' column index, type and literal.
  std::string failure = CheckShape(tree.get(), nodes);
  if (failure.empty()) failure = CheckRoundTrip(tree.get());
  if (failure.empty()) {
    REQUIRE(BindCriteriaColumns(Table().columns(), tree.get()) == KT_STATUS_SUCCESS);
    failure = CheckBinding(nodes);
  }
  if (failure.empty()) failure = CheckEvaluation(tree.get(), nodes);
  return failure;
}

// Built once. Includes unknown columns, mixed-case names, a newline and quoted punctuation.
const std::vector<std::string>& CriteriaHarnessSeeds() {
  static const std::vector<std::string> seeds = {
      "id = 1",
      "name = 'alpha' and (size > 3 or note != 'it')",
      "NAME >= 'b' or 3 < size and big != 5000000000",
      "u > 9223372036854775807 or ratio <= 0.5 and dbl >= 2.25",
      "price = 12.5 or price < '3'",
      "day = '2010-05-01' and at < '12:00:00' or stamp >= '1999-12-31 23:59:59'",
      "flag = 1 or flag = 'false' or flag != 0",
      "blob = 'xx' or missing != 1",
      "((tiny < 0) and (Name = 7)) or (id = 2)",
      "id = 1\nid = 2 or id = 3",
      "note = '' or name = 123",
      "a = 1 and b = 2 and c = 3 and d = 4 or e = 5",
      "x = 'a_1' or y = '1a_' or z = 'A b-c/d:e.f %!#$&()*+,<=>?@[]^`{|}~'",
  };
  return seeds;
}
