// Tests of the Vector list container.
#include "common/vector.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "support/testsupport.h"

namespace {

// Small integers cast to pointers serve as distinct element values. They are never dereferenced,
// except in the clone tests, which store real strings instead.
void* Element(intptr_t value) { return reinterpret_cast<void*>(value); }

VectorNode* NewNode(void* element) {
  // calloc zeroes the whole node, so next starts null. Nodes that AddElement accepts are not freed
  // by the tests, which leave them to FreeVector.
  VectorNode* node = static_cast<VectorNode*>(calloc(1, sizeof(VectorNode)));
  node->element = element;
  return node;
}

// Walks the links, checking that count and last agree with them, and answers the elements.
std::vector<void*> Elements(const Vector& vector) {
  std::vector<void*> elements;
  // final stays null for an empty list, so last must then be null as well.
  const VectorNode* final = nullptr;
  for (const VectorNode* node = vector.first; node != nullptr; node = node->next) {
    elements.push_back(node->element);
    final = node;
  }
  // The stored count must equal the number of nodes actually reachable from first.
  EXPECT_EQ(static_cast<size_t>(vector.count), elements.size());
  EXPECT_EQ(vector.last, final) << "last does not point at the final node";
  return elements;
}

std::vector<void*> ElementsOf(std::initializer_list<intptr_t> values) {
  std::vector<void*> elements;
  for (intptr_t value : values) elements.push_back(Element(value));
  return elements;
}

class VectorTest : public ::testing::Test {
 protected:
  // A null ordering gives an unordered vector that keeps nodes in the order they were appended.
  void SetUp() override { InitVector(&vector_, nullptr); }
  void TearDown() override { FreeVector(&vector_); }

  void Fill(std::initializer_list<intptr_t> values) {
    // A failed ASSERT inside this void helper only returns from Fill. Filling stops, but the test
    // body that called it carries on.
    for (intptr_t value : values) ASSERT_EQ(AddElement(&vector_, NewNode(Element(value))), 1);
  }

  Vector vector_;
};

TEST_F(VectorTest, CreateVectorGivesEmptyUnorderedRecord) {
  // The record is released with a plain free because it holds no nodes.
  Vector* created = CreateVector();
  ASSERT_NE(created, nullptr);
  EXPECT_EQ(created->first, nullptr);
  EXPECT_EQ(created->last, nullptr);
  EXPECT_EQ(created->count, 0);
  EXPECT_EQ(created->ordering, nullptr);
  free(created);
}

TEST_F(VectorTest, AddElementAppendsInOrder) {
  Fill({1, 2, 3});
  EXPECT_EQ(Elements(vector_), ElementsOf({1, 2, 3}));
}

TEST_F(VectorTest, AddElementRefusesNullArguments) {
  // A null vector or a null node answers 0. The node refused for lack of a vector stays the
  // caller's and is freed here.
  EXPECT_EQ(AddElement(&vector_, nullptr), 0);
  VectorNode* node = NewNode(Element(1));
  EXPECT_EQ(AddElement(nullptr, node), 0);
  free(node);
  EXPECT_EQ(AddElementData(nullptr, Element(1)), 0);
}

TEST_F(VectorTest, ElementAtOutsideRangeIsNull) {
  // Positions are zero-based and checked against count. -1, count itself and a null vector all
  // give null.
  EXPECT_EQ(ElementAt(&vector_, 0), nullptr);
  Fill({1, 2});
  EXPECT_EQ(ElementAt(&vector_, -1), nullptr);
  EXPECT_EQ(ElementAt(&vector_, 2), nullptr);
  ASSERT_NE(ElementAt(&vector_, 1), nullptr);
  EXPECT_EQ(ElementAt(&vector_, 1)->element, Element(2));
  EXPECT_EQ(ElementAt(nullptr, 0), nullptr);
}

TEST_F(VectorTest, DeletingOnlyNodeEmptiesAndNextAddIsFirstAndLast) {
  Fill({1});
  // Once the only node goes, first and last must both be null. The next append must then make the
  // new node both first and last, rather than link it behind a stale last.
  EXPECT_EQ(DeleteElementAt(&vector_, 0), 1);
  EXPECT_EQ(vector_.first, nullptr);
  EXPECT_EQ(vector_.last, nullptr);
  EXPECT_EQ(vector_.count, 0);
  VectorNode* node = NewNode(Element(9));
  ASSERT_EQ(AddElement(&vector_, node), 1);
  EXPECT_EQ(vector_.first, node);
  EXPECT_EQ(vector_.last, node);
}

struct DeleteAtCase {
  int position;
  int result;
  std::vector<intptr_t> remaining;
};

// PrintTo lets gtest name a failing parameter by its position instead of dumping raw bytes.
void PrintTo(const DeleteAtCase& c, std::ostream* os) { *os << "position " << c.position; }

class DeleteElementAtTest : public VectorTest, public ::testing::WithParamInterface<DeleteAtCase> {};

TEST_P(DeleteElementAtTest, RemovesPositionAndKeepsLastRight) {
  const DeleteAtCase& c = GetParam();
  Fill({1, 2, 3});
  EXPECT_EQ(DeleteElementAt(&vector_, c.position), c.result);
  std::vector<void*> expected;
  for (intptr_t value : c.remaining) expected.push_back(Element(value));
  EXPECT_EQ(Elements(vector_), expected);
  // An append after the delete must land behind the final node.
  Fill({7});
  // This append only lands after the final remaining node if DeleteElementAt moved last when it
  // removed the tail.
  expected.push_back(Element(7));
  EXPECT_EQ(Elements(vector_), expected);
}

// Positions 0 to 2 remove that element. Position 3, which equals count, and -1 are out of range,
// answer 0 and leave all three elements.
INSTANTIATE_TEST_SUITE_P(Cases, DeleteElementAtTest,
                         ::testing::Values(DeleteAtCase{0, 1, {2, 3}}, DeleteAtCase{1, 1, {1, 3}},
                                           DeleteAtCase{2, 1, {1, 2}}, DeleteAtCase{3, 0, {1, 2, 3}},
                                           DeleteAtCase{-1, 0, {1, 2, 3}}));

// DeleteElement finds a node by its pointer. Removing the last node and then the first checks that
// both ends are updated, and a null node answers false.
TEST_F(VectorTest, DeleteElementUnlinksByNodeIdentity) {
  Fill({1, 2, 3});
  VectorNode* first = vector_.first;
  VectorNode* last = vector_.last;
  EXPECT_TRUE(DeleteElement(&vector_, last));
  EXPECT_EQ(Elements(vector_), ElementsOf({1, 2}));
  EXPECT_TRUE(DeleteElement(&vector_, first));
  EXPECT_EQ(Elements(vector_), ElementsOf({2}));
  EXPECT_TRUE(DeleteElement(&vector_, vector_.first));
  EXPECT_EQ(Elements(vector_), ElementsOf({}));
  EXPECT_FALSE(DeleteElement(&vector_, nullptr));
}

// The other vector's node holds the same element value, but it is a different node, so neither
// vector changes.
TEST_F(VectorTest, DeleteElementOfForeignNodeChangesNothing) {
  Fill({1, 2});
  Vector other;
  InitVector(&other, nullptr);
  ASSERT_EQ(AddElementData(&other, Element(1)), 1);
  EXPECT_TRUE(DeleteElement(&vector_, other.first));
  EXPECT_EQ(Elements(vector_), ElementsOf({1, 2}));
  EXPECT_EQ(Elements(other), ElementsOf({1}));
  FreeVector(&other);
}

TEST_F(VectorTest, DeleteElementOnEmptyVectorIsFalse) {
  // The node was never linked, so the test still owns it and frees it.
  VectorNode* node = NewNode(Element(1));
  EXPECT_FALSE(DeleteElement(&vector_, node));
  free(node);
}

struct InsertCase {
  int position;
  bool inserted;
  std::vector<intptr_t> result;
};

void PrintTo(const InsertCase& c, std::ostream* os) { *os << "position " << c.position; }

class InsertElementAtTest : public VectorTest, public ::testing::WithParamInterface<InsertCase> {};

// A refused node stays with the test and is freed. An accepted node belongs to the vector and goes
// with TearDown.
TEST_P(InsertElementAtTest, LinksAtPosition) {
  const InsertCase& c = GetParam();
  Fill({1, 2});
  VectorNode* node = NewNode(Element(9));
  EXPECT_EQ(InsertElementAt(&vector_, node, c.position), c.inserted);
  if (!c.inserted) free(node);
  std::vector<void*> expected;
  for (intptr_t value : c.result) expected.push_back(Element(value));
  EXPECT_EQ(Elements(vector_), expected);
}

// A position equal to count appends. Position 3 (count + 1) and -1 are refused, and the list stays
// {1, 2}.
INSTANTIATE_TEST_SUITE_P(Cases, InsertElementAtTest,
                         ::testing::Values(InsertCase{0, true, {9, 1, 2}},
                                           InsertCase{1, true, {1, 9, 2}},
                                           InsertCase{2, true, {1, 2, 9}},
                                           InsertCase{3, false, {1, 2}},
                                           InsertCase{-1, false, {1, 2}}));

TEST_F(VectorTest, InsertIntoEmptyVectorSetsFirstAndLast) {
  VectorNode* node = NewNode(Element(5));
  ASSERT_TRUE(InsertElementAt(&vector_, node, 0));
  EXPECT_EQ(vector_.first, node);
  EXPECT_EQ(vector_.last, node);
  Fill({6});
  EXPECT_EQ(Elements(vector_), ElementsOf({5, 6}));
}

// GetNthElement counts n steps from the given start node, but its bound is the vector's count, not
// the distance left in the chain. From the second node, n = 2 is within count 3 yet runs off the
// end, so it answers null. n = 3 and n = -1 are rejected by the bound.
TEST_F(VectorTest, GetNthElementIsBoundedByVectorCount) {
  Fill({1, 2, 3});
  VectorNode* second = vector_.first->next;
  ASSERT_NE(GetNthElement(&vector_, 1, second), nullptr);
  EXPECT_EQ(GetNthElement(&vector_, 1, second)->element, Element(3));
  EXPECT_EQ(GetNthElement(&vector_, 0, second), second);
  // Within the count but past the end of the chain from the start node.
  EXPECT_EQ(GetNthElement(&vector_, 2, second), nullptr);
  EXPECT_EQ(GetNthElement(&vector_, 3, vector_.first), nullptr);
  EXPECT_EQ(GetNthElement(&vector_, -1, vector_.first), nullptr);
}

TEST_F(VectorTest, DeleteLCDVectorDeletesFirstNodeHoldingElement) {
  EXPECT_FALSE(DeleteLCDVector(&vector_, Element(1)));
  Fill({1, 2, 1, 3});
  // DeleteLCDVector compares element pointers and removes only the first match, so {1, 2, 1, 3}
  // becomes {2, 1, 3}. An empty vector, or an element that is absent, answers false and changes
  // nothing.
  EXPECT_TRUE(DeleteLCDVector(&vector_, Element(1)));
  EXPECT_EQ(Elements(vector_), ElementsOf({2, 1, 3}));
  EXPECT_TRUE(DeleteLCDVector(&vector_, Element(3)));
  EXPECT_EQ(Elements(vector_), ElementsOf({2, 1}));
  EXPECT_FALSE(DeleteLCDVector(&vector_, Element(42)));
  EXPECT_EQ(Elements(vector_), ElementsOf({2, 1}));
}

TEST_F(VectorTest, MergeVectorMovesElementsInOrderAndEmptiesSource) {
  Vector source;
  InitVector(&source, nullptr);
  for (intptr_t value : {4, 5, 6}) ASSERT_EQ(AddElementData(&source, Element(value)), 1);
  // The source's nodes move behind the target's in the source's order, and the source is left
  // empty but still usable. The second merge appends 7 and 8 after 6.
  EXPECT_EQ(MergeVector(&vector_, &source), 1);
  EXPECT_EQ(Elements(vector_), ElementsOf({4, 5, 6}));
  EXPECT_EQ(Elements(source), ElementsOf({}));

  for (intptr_t value : {7, 8}) ASSERT_EQ(AddElementData(&source, Element(value)), 1);
  EXPECT_EQ(MergeVector(&vector_, &source), 1);
  EXPECT_EQ(Elements(vector_), ElementsOf({4, 5, 6, 7, 8}));
}

TEST_F(VectorTest, MergeVectorRefusesSelfAndNull) {
  Fill({1});
  // Merging a vector into itself, or either side being null, answers 0 and leaves the list as it
  // was.
  EXPECT_EQ(MergeVector(&vector_, &vector_), 0);
  EXPECT_EQ(MergeVector(&vector_, nullptr), 0);
  EXPECT_EQ(MergeVector(nullptr, &vector_), 0);
  EXPECT_EQ(Elements(vector_), ElementsOf({1}));
}

TEST_F(VectorTest, FreeVectorLeavesReusableEmptyVector) {
  Fill({1, 2, 3});
  // FreeVector resets first, last and count, so the vector can be filled again without another
  // InitVector.
  FreeVector(&vector_);
  EXPECT_EQ(vector_.first, nullptr);
  EXPECT_EQ(vector_.last, nullptr);
  EXPECT_EQ(vector_.count, 0);
  Fill({4});
  EXPECT_EQ(Elements(vector_), ElementsOf({4}));
}

// ---------------------------------------------------------------------------------------------
// CloneVector

std::vector<std::string> Strings(const Vector& vector) {
  // Each element is read as a C string, and a null element is shown as "<null>".
  std::vector<std::string> out;
  for (const VectorNode* node = vector.first; node != nullptr; node = node->next)
    out.emplace_back(node->element ? static_cast<const char*>(node->element) : "<null>");
  return out;
}

void FreeClone(Vector* clone) {
  // The clone owns its string copies, so each element is freed before the nodes and the record. A
  // null element passes through free as a no-op.
  for (VectorNode* node = clone->first; node != nullptr; node = node->next) free(node->element);
  FreeVector(clone);
  free(clone);
}

TEST_F(VectorTest, CloneVectorCopiesStrings) {
  char a[] = "alpha";
  char b[] = "";
  char c[] = "gamma";
  for (char* text : {a, b, c}) ASSERT_EQ(AddElementData(&vector_, text), 1);
  Vector* clone = CloneVector(&vector_);
  ASSERT_NE(clone, nullptr);
  EXPECT_EQ(Strings(*clone), (std::vector<std::string>{"alpha", "", "gamma"}));
  // The call's return is ignored and is made only for its checks that count and last agree with
  // the links.
  Elements(*clone);
  // Every clone element must be new memory. This holds even for the empty string, whose copy must
  // not be the source array.
  for (const VectorNode* node = clone->first; node != nullptr; node = node->next) {
    EXPECT_NE(node->element, a);
    EXPECT_NE(node->element, b);
    EXPECT_NE(node->element, c);
  }
  FreeClone(clone);
}

TEST_F(VectorTest, CloneVectorKeepsNullElementsAndEmptyVectors) {
  // Cloning an empty vector still gives a record, with count 0.
  Vector* emptyClone = CloneVector(&vector_);
  ASSERT_NE(emptyClone, nullptr);
  EXPECT_EQ(emptyClone->count, 0);
  FreeClone(emptyClone);

  char text[] = "x";
  // A null element is kept as null in the clone rather than copied.
  ASSERT_EQ(AddElementData(&vector_, nullptr), 1);
  ASSERT_EQ(AddElementData(&vector_, text), 1);
  Vector* clone = CloneVector(&vector_);
  ASSERT_NE(clone, nullptr);
  EXPECT_EQ(Strings(*clone), (std::vector<std::string>{"<null>", "x"}));
  FreeClone(clone);
}

TEST(VectorLog, CloneOfNullIsNullWithErrorLine) {
  kttest::TempDir dir;
  std::string contents;
  {
    kttest::ScopedTestLog log(dir.path(), "vector.log", 4);
    EXPECT_EQ(CloneVector(nullptr), nullptr);
    Vector vector;
    InitVector(&vector, nullptr);
    contents = log.Contents();
  }
  EXPECT_NE(contents.find("[TRACE] @@@@ Inside CloneVector @@@@\r\n"), std::string::npos);
  EXPECT_NE(contents.find("[ERROR] Cannot clone vector.  Vector is NULL.\r\n"), std::string::npos);
  EXPECT_NE(contents.find("[TRACE] \r\n\t@@@@@ Inside InitVector() @@@@@ \r\n"), std::string::npos);
}

// ---------------------------------------------------------------------------------------------
// Ordered insertion

int8_t ByValue(VectorNode* newNode, VectorNode* other) {
  // The comparator orders nodes by integer value and answers -1, 0 or 1. A 0, meaning equal, makes
  // the ordered vector refuse the new node.
  intptr_t a = reinterpret_cast<intptr_t>(newNode->element);
  intptr_t b = reinterpret_cast<intptr_t>(other->element);
  return a < b ? -1 : (a > b ? 1 : 0);
}

class OrderedVectorTest : public ::testing::TestWithParam<std::vector<intptr_t>> {
 protected:
  void SetUp() override {
    // Only the variable's address is passed. The ordering test further down shows that the vector
    // keeps the function itself, so the local going out of scope does no harm.
    VectorOrdering ordering = ByValue;
    InitVector(&vector_, &ordering);
  }
  void TearDown() override { FreeVector(&vector_); }
  Vector vector_;
};

TEST_P(OrderedVectorTest, KeepsNodesSortedAndLastRight) {
  std::vector<intptr_t> values = GetParam();
  // Whatever order the values arrive in, the list must end up ascending, with last on the largest
  // value.
  for (intptr_t value : values) ASSERT_EQ(AddElementData(&vector_, Element(value)), 1);
  std::vector<intptr_t> sorted = values;
  std::sort(sorted.begin(), sorted.end());
  std::vector<void*> expected;
  for (intptr_t value : sorted) expected.push_back(Element(value));
  EXPECT_EQ(Elements(vector_), expected);
}

TEST_P(OrderedVectorTest, RefusesEqualNodeAndLeavesVectorUnchanged) {
  std::vector<intptr_t> values = GetParam();
  for (intptr_t value : values) ASSERT_EQ(AddElementData(&vector_, Element(value)), 1);
  // Each value comes back as a fresh node and must be refused with 0, so the count stays as it
  // was.
  for (intptr_t value : values) {
    VectorNode* duplicate = NewNode(Element(value));
    EXPECT_EQ(AddElement(&vector_, duplicate), 0) << "value " << value;
    free(duplicate);  // a refused node stays the caller's
  }
  EXPECT_EQ(vector_.count, static_cast<int>(values.size()));
  Elements(vector_);
}

// The sequences are a single value, a mixed order, ascending, descending, and one whose values
// repeatedly fall between values already present.
INSTANTIATE_TEST_SUITE_P(Sequences, OrderedVectorTest,
                         ::testing::Values(std::vector<intptr_t>{5},
                                           std::vector<intptr_t>{5, 3, 8, 1, 9, 7, 2},
                                           std::vector<intptr_t>{1, 2, 3, 4, 5, 6, 7, 8},
                                           std::vector<intptr_t>{8, 7, 6, 5, 4, 3, 2, 1},
                                           std::vector<intptr_t>{10, 20, 15, 12, 17, 30, 25,
                                                                 11, 1, 40}));

TEST(OrderedVector, TakesOrderingFromVariableAndAppendsAfterOrderedEnd) {
  VectorOrdering ordering = ByValue;
  Vector vector;
  InitVector(&vector, &ordering);
  // The ordering field holds the function pointer copied out of the variable, not the variable's
  // address.
  EXPECT_EQ(vector.ordering, &ByValue);
  for (intptr_t value : {2, 4, 6}) ASSERT_EQ(AddElementData(&vector, Element(value)), 1);
  // An ordered append at the end moves last, so positional inserts at count still work.
  VectorNode* tail = NewNode(Element(99));
  // Position count is accepted on an ordered vector too, and the node becomes the new last.
  ASSERT_TRUE(InsertElementAt(&vector, tail, vector.count));
  EXPECT_EQ(vector.last, tail);
  EXPECT_EQ(Elements(vector), ElementsOf({2, 4, 6, 99}));
  FreeVector(&vector);
}

TEST(OrderedVector, MergeIntoOrderedTargetStopsAtRefusalKeepingSource) {
  VectorOrdering ordering = ByValue;
  Vector target;
  InitVector(&target, &ordering);
  ASSERT_EQ(AddElementData(&target, Element(2)), 1);
  Vector source;
  InitVector(&source, nullptr);
  for (intptr_t value : {1, 2, 3}) ASSERT_EQ(AddElementData(&source, Element(value)), 1);
  // 1 is inserted before 2, but the source's 2 equals the target's and is refused. The merge
  // answers 0, and the source keeps all three elements.
  EXPECT_EQ(MergeVector(&target, &source), 0);
  EXPECT_EQ(Elements(source), ElementsOf({1, 2, 3}));
  EXPECT_EQ(Elements(target), ElementsOf({1, 2}));
  FreeVector(&target);
  FreeVector(&source);
}

// ---------------------------------------------------------------------------------------------
// Concurrency

TEST(VectorConcurrency, ConcurrentAppendsAndDeletesKeepTheListWhole) {
  Vector vector;
  InitVector(&vector, nullptr);
  // Each thread makes 500 appends and deletes at position 0 after every second one, which is 250
  // deletes. Over four threads that leaves 2000 - 1000 = 1000 nodes. The count holds only if every
  // add and delete is atomic with respect to the others.
  constexpr int kThreads = 4;
  constexpr int kPerThread = 500;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&vector, t] {
      for (int i = 0; i < kPerThread; ++i) {
        // The values start at 1 and never repeat across threads.
        AddElementData(&vector, Element(t * kPerThread + i + 1));
        if (i % 2 == 1) DeleteElementAt(&vector, 0);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  // Elements also checks that count and last still agree with the links after the threads finish.
  EXPECT_EQ(Elements(vector).size(), static_cast<size_t>(kThreads * kPerThread / 2));
  FreeVector(&vector);
}

}  // namespace
