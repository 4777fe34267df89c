// Criteria tree nodes: construction, release and the one-line printed form; see criterianode.h.
//
// Release and printing walk the tree through its own child and parent pointers instead of
// recursing, so a tree of any depth costs no process stack.
#include "store/tables/criterianode.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "agent/logging/logwriter.h"

namespace {

// Negative: allocations never fail on purpose. Otherwise the number that may still succeed.
std::atomic<int> gs_allocationsLeftForTesting{-1};

bool IsLeaf(const CriteriaNode* node) { return node->name != nullptr && node->value != nullptr; }

char* CopySpan(const char* text, size_t length) {
  char* copy = static_cast<char*>(AllocateCriteriaBlock(length + 1));
  if (copy != nullptr && length > 0) memcpy(copy, text, length);
  return copy;
}

void FreeNode(CriteriaNode* node) {
  free(node->name);
  free(node->value);
  ClearCriteriaLiteral(&node->literal);
  free(node);
}

const char* OperatorText(uint8_t op) {
  static const char* const kTexts[] = {"?", "<", ">", "<=", ">=", "=", "!=", "and", "or"};
  return op <= CRITERIA_OP_OR ? kTexts[op] : "?";
}

// Where a walk arrives at a node: from its parent, or back from one of its children.
enum class Arrival { kFromParent, kFromLeft, kFromRight };

}  // namespace

void FailCriteriaAllocationAfterForTesting(int successes) {
  gs_allocationsLeftForTesting.store(successes);
}

void* AllocateCriteriaBlock(size_t size) {
  int left = gs_allocationsLeftForTesting.load(std::memory_order_relaxed);
  if (left == 0 || (left > 0 && gs_allocationsLeftForTesting.fetch_sub(1) <= 0)) {
    LogError("Unable to allocate memory\n");
    return nullptr;
  }
  void* block = calloc(1, size);
  if (block == nullptr) LogError("Unable to allocate memory\n");
  return block;
}

CriteriaNode* CreateRelationalExpFromSpans(const char* name, size_t nameLength, uint8_t op,
                                           const char* value, size_t valueLength) {
  if (name == nullptr || value == nullptr) return nullptr;
  CriteriaNode* node = static_cast<CriteriaNode*>(AllocateCriteriaBlock(sizeof(CriteriaNode)));
  if (node == nullptr) return nullptr;
  node->name = CopySpan(name, nameLength);
  node->value = node->name != nullptr ? CopySpan(value, valueLength) : nullptr;
  if (node->value == nullptr) {
    FreeNode(node);
    return nullptr;
  }
  node->op = op;
  return node;
}

CriteriaNode* CreateRelationalExp(const char* name, uint8_t op, const char* value) {
  if (name == nullptr || value == nullptr) return nullptr;
  return CreateRelationalExpFromSpans(name, strlen(name), op, value, strlen(value));
}

CriteriaNode* CreateBooleanExp(CriteriaNode* left, CriteriaNode* right, uint8_t op) {
  CriteriaNode* node = static_cast<CriteriaNode*>(AllocateCriteriaBlock(sizeof(CriteriaNode)));
  if (node == nullptr) return nullptr;
  node->op = op;
  node->left = left;
  node->right = right;
  if (left != nullptr) left->parent = node;
  if (right != nullptr) right->parent = node;
  return node;
}

void ClearCriteriaLiteral(CriteriaLiteral* literal) {
  free(literal->text);
  memset(literal, 0, sizeof *literal);
}

void FreeCriteriaTree(CriteriaNode* tree) {
  // Detach a child before descending into it and re-point its parent on the way, so that the walk
  // needs no stack and does not depend on the parent pointers it finds.
  CriteriaNode* node = tree;
  while (node != nullptr) {
    CriteriaNode* child = node->left != nullptr ? node->left : node->right;
    if (child != nullptr) {
      if (child == node->left) {
        node->left = nullptr;
      } else {
        node->right = nullptr;
      }
      child->parent = node;
      node = child;
      continue;
    }
    CriteriaNode* up = node == tree ? nullptr : node->parent;
    FreeNode(node);
    node = up;
  }
}

std::string PrintCriteriaTreeForTesting(const CriteriaNode* tree) {
  if (tree == nullptr) return "null";
  std::string out;
  const CriteriaNode* node = tree;
  Arrival arrival = Arrival::kFromParent;
  for (;;) {
    if (arrival == Arrival::kFromParent) {
      if (IsLeaf(node)) {
        out.append(OperatorText(node->op)).append("(").append(node->name).append(",");
        out.append(node->value).append(")");
      } else {
        out.append(OperatorText(node->op)).append("(");
        if (node->left != nullptr) {
          node = node->left;
          continue;
        }
        out.append("null");
        arrival = Arrival::kFromLeft;
      }
    }
    if (arrival == Arrival::kFromLeft) {
      out.append(",");
      if (node->right != nullptr) {
        node = node->right;
        arrival = Arrival::kFromParent;
        continue;
      }
      out.append("null");
      arrival = Arrival::kFromRight;
    }
    if (arrival == Arrival::kFromRight) out.append(")");
    if (node == tree) return out;
    const CriteriaNode* parent = node->parent;
    arrival = node == parent->left ? Arrival::kFromLeft : Arrival::kFromRight;
    node = parent;
  }
}
