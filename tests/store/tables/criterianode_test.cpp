// Tests of the criteria tree nodes: construction, parent links, the printed form and release of
// trees far deeper than any process stack could recurse through.
#include "store/tables/criterianode.h"

#include <gtest/gtest.h>

#include <string>

#include "store/storetestsupport.h"

namespace {

using storetest::CapturedLog;

// Levels of inner nodes in the deep test; each tree holds kDepth inner nodes and kDepth + 1
// leaves.
constexpr size_t kDepth = 300000;

// A tree leaning to one side: and(leaf, and(leaf, ...)) or its mirror image, depth levels deep.
CriteriaNode* Lopsided(size_t depth, bool leanRight) {
  // The first leaf is level zero, so the loop adds depth inner nodes: depth 2 leaning right gives
  // and(=(x,0),and(=(x,0),=(x,0))).
  CriteriaNode* tree = CreateRelationalExp("x", CRITERIA_OP_EQ, "0");
  for (size_t i = 1; i <= depth; ++i) {
    CriteriaNode* leaf = CreateRelationalExp("x", CRITERIA_OP_EQ, "0");
    // Leaning right, the growing tree becomes the right operand of an and node; leaning left, it
    // becomes the left operand of an or node, so the printed text opens with a run of "or(".
    tree = leanRight ? CreateBooleanExp(leaf, tree, CRITERIA_OP_AND)
                     : CreateBooleanExp(tree, leaf, CRITERIA_OP_OR);
  }
  return tree;
}

TEST(CriteriaNodeTest, LeavesCopyTheirTexts) {
  std::string name = "size";
  std::string value = "'10'";
  CriteriaNode* leaf = CreateRelationalExp(name.c_str(), CRITERIA_OP_GE, value.c_str());
  ASSERT_NE(leaf, nullptr);
  // The sources are changed after the call, so the checks below pass only if the leaf holds copies
  // of its own.
  name[0] = 'X';
  value[1] = 'X';
  EXPECT_STREQ(leaf->name, "size");
  EXPECT_STREQ(leaf->value, "'10'");
  EXPECT_EQ(leaf->op, CRITERIA_OP_GE);
  EXPECT_EQ(leaf->left, nullptr);
  EXPECT_EQ(leaf->right, nullptr);
  EXPECT_EQ(leaf->parent, nullptr);
  EXPECT_EQ(leaf->colIndex, 0);
  EXPECT_EQ(leaf->colType, 0);
  // A leaf prints as op(name,value).
  EXPECT_EQ(PrintCriteriaTreeForTesting(leaf), ">=(size,'10')");
  FreeCriteriaTree(leaf);
  // A null name or value gives no node, so there is nothing to free.
  EXPECT_EQ(CreateRelationalExp(nullptr, CRITERIA_OP_EQ, "1"), nullptr);
  EXPECT_EQ(CreateRelationalExp("a", CRITERIA_OP_EQ, nullptr), nullptr);
}

// Creating an inner node sets each operand's parent to it; the root's parent stays null because
// nothing adopts it.
TEST(CriteriaNodeTest, InnerNodesAdoptTheirOperands) {
  CriteriaNode* a = CreateRelationalExp("a", CRITERIA_OP_EQ, "1");
  CriteriaNode* b = CreateRelationalExp("b", CRITERIA_OP_LT, "2");
  CriteriaNode* c = CreateRelationalExp("c", CRITERIA_OP_NE, "'x'");
  CriteriaNode* inner = CreateBooleanExp(b, c, CRITERIA_OP_OR);
  CriteriaNode* root = CreateBooleanExp(a, inner, CRITERIA_OP_AND);
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->name, nullptr);
  EXPECT_EQ(root->value, nullptr);
  EXPECT_EQ(root->parent, nullptr);
  EXPECT_EQ(a->parent, root);
  EXPECT_EQ(inner->parent, root);
  EXPECT_EQ(b->parent, inner);
  EXPECT_EQ(c->parent, inner);
  // Inner nodes print as op(left,right), one level inside another.
  EXPECT_EQ(PrintCriteriaTreeForTesting(root), "and(=(a,1),or(<(b,2),!=(c,'x')))");
  // Only the root is passed; the other four nodes were adopted by it and are not freed on their
  // own.
  FreeCriteriaTree(root);
}

TEST(CriteriaNodeTest, PrintingShowsMissingOperandsAndNoTree) {
  // A missing tree, or a missing operand inside one, prints as "null".
  EXPECT_EQ(PrintCriteriaTreeForTesting(nullptr), "null");
  CriteriaNode* onlyRight =
      CreateBooleanExp(nullptr, CreateRelationalExp("a", CRITERIA_OP_EQ, "1"), CRITERIA_OP_OR);
  EXPECT_EQ(PrintCriteriaTreeForTesting(onlyRight), "or(null,=(a,1))");
  FreeCriteriaTree(onlyRight);
  CriteriaNode* empty = CreateBooleanExp(nullptr, nullptr, CRITERIA_OP_AND);
  EXPECT_EQ(PrintCriteriaTreeForTesting(empty), "and(null,null)");
  FreeCriteriaTree(empty);
  // A null tree is accepted by the release call as well.
  FreeCriteriaTree(nullptr);
}

TEST(CriteriaNodeTest, SubtreesPrintOnTheirOwn) {
  CriteriaNode* root = CreateBooleanExp(
      CreateRelationalExp("a", CRITERIA_OP_EQ, "1"),
      CreateBooleanExp(CreateRelationalExp("b", CRITERIA_OP_EQ, "2"),
                       CreateRelationalExp("c", CRITERIA_OP_EQ, "3"), CRITERIA_OP_AND),
      CRITERIA_OP_OR);
  // Printing a child shows only its subtree and does not climb through its parent link.
  EXPECT_EQ(PrintCriteriaTreeForTesting(root->right), "and(=(b,2),=(c,3))");
  EXPECT_EQ(PrintCriteriaTreeForTesting(root->left), "=(a,1)");
  FreeCriteriaTree(root);
}

// Hundreds of thousands of levels either way: recursion would need more than the process stack.


TEST(CriteriaNodeTest, DeepTreesPrintAndFreeWithoutRecursion) {
  for (bool leanRight : {true, false}) {
    CriteriaNode* tree = Lopsided(kDepth, leanRight);
    ASSERT_NE(tree, nullptr);
    std::string printed = PrintCriteriaTreeForTesting(tree);
    // Each leaf adds the six characters of "=(x,0)" and each and node the six of "and(,)"; an or
    // node adds one fewer. With kDepth 1 that gives "and(=(x,0),=(x,0))" at 18 characters and
    // "or(=(x,0),=(x,0))" at 17.
    EXPECT_EQ(printed.size(), (kDepth + 1) * std::string("=(x,0)").size() +
                                  kDepth * std::string("and(,)").size() - (leanRight ? 0 : kDepth));
    // Leaning left, the root's left chain is all or nodes, so the first ten characters are three
    // "or(" and one 'o'.
    EXPECT_EQ(printed.substr(0, 10), leanRight ? "and(=(x,0)" : "or(or(or(o");
    FreeCriteriaTree(tree);
  }
}

// Passing n lets n allocations succeed and fails every later one until -1 switches the failures
// off.
TEST(CriteriaNodeTest, AllocationFailuresGiveNoNode) {
  CapturedLog log;
  FailCriteriaAllocationAfterForTesting(0);
  EXPECT_EQ(CreateRelationalExp("a", CRITERIA_OP_EQ, "1"), nullptr);
  FailCriteriaAllocationAfterForTesting(1);
  // One allocation is allowed, so the node is made and the following copy fails.
  EXPECT_EQ(CreateRelationalExp("a", CRITERIA_OP_EQ, "1"), nullptr);   // the name's copy fails
  FailCriteriaAllocationAfterForTesting(2);
  EXPECT_EQ(CreateRelationalExp("a", CRITERIA_OP_EQ, "1"), nullptr);   // the value's copy fails
  CriteriaNode* a = CreateRelationalExp("a", CRITERIA_OP_EQ, "1");
  // The setting from the line before still holds and its two successes are used up, so even the
  // node's first allocation fails.
  EXPECT_EQ(a, nullptr);
  FailCriteriaAllocationAfterForTesting(-1);
  a = CreateRelationalExp("a", CRITERIA_OP_EQ, "1");
  FailCriteriaAllocationAfterForTesting(0);
  // The inner node's own allocation fails.
  EXPECT_EQ(CreateBooleanExp(a, nullptr, CRITERIA_OP_AND), nullptr);
  FailCriteriaAllocationAfterForTesting(-1);
  // The failed join leaves a unchanged and still the caller's, so it is freed on its own below.
  EXPECT_EQ(a->parent, nullptr);   // the operand stays the caller's, unchanged
  FreeCriteriaTree(a);
  // Five failed creations, each logging the line once: three above, the one at a, and the failed
  // join.
  EXPECT_EQ(log.Count("[ERROR]", "Unable to allocate memory\n"), 5u);
}

}  // namespace
