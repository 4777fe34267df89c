// Foreign-key order of table names: parents first, input order kept where the keys leave a
// choice, and every input ends (self-references, cycles, unknown tables).
#include "store/persistence/fksort.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "dataobjecttestsupport.h"
#include "store/storetestsupport.h"

namespace {

// Each test gets a fresh memory pool and the shared schema. It also gets three tables of its own:
// Node, whose parentId refers to Node itself, and CycA and CycB, which refer to each other. Ghost
// is never defined, so it stays unknown.
class FkSortTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The pool calls report success as 1, and TearDown undoes them in the reverse order.
    ASSERT_EQ(1, InitializeMemPool());
    ASSERT_EQ(1, CreateMemPool(&pool_, nullptr, nullptr));
    ASSERT_TRUE(dotest::DefineSchema());
    ASSERT_TRUE(dotest::DefineTable("Node", {{"id", VEL_SQL_INT}, {"parentId", VEL_SQL_INT}},
                                    {"id"}, {{"parentId", "id", "Node"}}));
    // CycA.b refers to CycB and CycB.a refers back to CycA, so neither can come strictly first.
    ASSERT_TRUE(dotest::DefineTable("CycA", {{"id", VEL_SQL_INT}, {"b", VEL_SQL_INT}}, {"id"},
                                    {{"b", "id", "CycB"}}));
    ASSERT_TRUE(dotest::DefineTable("CycB", {{"id", VEL_SQL_INT}, {"a", VEL_SQL_INT}}, {"id"},
                                    {{"a", "id", "CycA"}}));
  }
  void TearDown() override {
    FreeAllTableDefns();
    DestroyMemPool(pool_);
    DeInitializeMemPool();
  }
  // The names are copied into a pool-owned list, so nothing here is freed by hand; the pool goes
  // away in TearDown. The sorted result comes back as plain strings for comparison.
  std::vector<std::string> Sorted(const std::vector<const char*>& names) {
    Vector* input = CreatePoolList(pool_);
    for (const char* name : names) EXPECT_TRUE(AppendPoolListText(input, name, pool_));
    return dotest::TableNames(SortTableByFK(input, pool_));
  }
  storetest::CapturedLog log_;
  MemPool* pool_ = nullptr;
};

TEST_F(FkSortTest, ReferencedTablesComeFirstAndTiesKeepTheInputOrder) {
  struct Case {
    std::vector<const char*> input;
    std::vector<std::string> expected;
  };
  // {Project, Dept} keeps its order either way round, so the keys leave that pair free. Emp always
  // follows Dept, and Assign always comes last whatever its input position.
  const Case cases[] = {
      {{"Assign", "Emp", "Project", "Dept"}, {"Dept", "Emp", "Project", "Assign"}},
      {{"Assign", "Project", "Emp", "Dept"}, {"Dept", "Emp", "Project", "Assign"}},
      {{"Project", "Dept"}, {"Project", "Dept"}},
      {{"Dept", "Project"}, {"Dept", "Project"}},
      {{"Emp", "Dept", "emp"}, {"Dept", "Emp"}},  // a name once, whatever its case
      {{"Assign"}, {"Assign"}},
      {{}, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(c.expected, Sorted(c.input));
  // None of these inputs has a cycle or an unknown table, so nothing may be logged as an error.
  EXPECT_FALSE(log_.HasErrors()) << log_.Text();
}

TEST_F(FkSortTest, SelfReferencesCyclesAndUnknownTablesEnd) {
  EXPECT_EQ((std::vector<std::string>{"Node", "Dept"}), Sorted({"Node", "Dept"}));
  EXPECT_FALSE(log_.HasErrors()) << "a self-reference is an ordinary tree";
  // From CycA, Dept, CycB the cycle is broken at CycB's reference to CycA: CycB, then CycA, then
  // Dept. The broken reference is logged as an error.
  EXPECT_EQ((std::vector<std::string>{"CycB", "CycA", "Dept"}), Sorted({"CycA", "Dept", "CycB"}));
  EXPECT_TRUE(log_.Has("[ERROR]", "Foreign keys of table CycB lead back to table CycA; that "
                                  "reference does not order them.\n"));
  // Ghost comes first because, with no definition, it has no parents that could push it back.
  EXPECT_EQ((std::vector<std::string>{"Ghost", "Dept", "Emp"}), Sorted({"Ghost", "Emp", "Dept"}))
      << "an unknown table refers to nothing";
  EXPECT_TRUE(log_.Has("[ERROR]", "No Table Definition found for table Ghost.\n"));
  EXPECT_EQ(nullptr, SortTableByFK(nullptr, pool_));
}

// SortTablesForDO places one table: it pulls Assign's still-remaining parents into sorted ahead of
// Assign. Here that reaches all four tables, Dept before Emp and Project.
TEST_F(FkSortTest, OneStepPlacesATableAfterItsRemainingParents) {
  Vector* remaining = CreateVector();
  for (const char* name : {"Assign", "Emp", "Project", "Dept"}) {
    // Unlike the pool list, remaining is a plain Vector of strdup'd texts, so FreeVector plus free
    // release it.
    ASSERT_EQ(1, AddElementData(remaining, strdup(name)));
  }
  Vector* sorted = CreatePoolList(pool_);
  SortTablesForDO("Assign", remaining, sorted, pool_);
  EXPECT_EQ((std::vector<std::string>{"Dept", "Emp", "Project", "Assign"}),
            dotest::TableNames(sorted));
  // Every table placed is taken out of remaining, so nothing is left.
  EXPECT_EQ(0, remaining->count);
  FreeVector(remaining);
  free(remaining);
}

}  // namespace
