// Tests of binding and evaluation: the rows that criteria select from a small table holding a
// column of every kind, binding by name, and the rows and columns evaluation must not trust.
#include "store/tables/criteriaeval.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "store/dictionary/dictionarymodel.h"
#include "store/tables/criteriaparser.h"
#include "store/values/valueconversion.h"

namespace {

using Text = std::optional<std::string>;

struct ColumnShape {
  const char* name;
  uint8_t type;
};

const ColumnShape kColumns[] = {
    {"id", VEL_SQL_INT},
    {"name", VEL_SQL_VARCHAR},
    {"size", VEL_SQL_INT},
    {"big", VEL_SQL_BIGINT},
    {"tiny", VEL_SQL_TINYINT},
    {"usmall", VEL_SQL_UNSIGNED_SMALLINT},
    {"ulong", VEL_SQL_UNSIGNED_LONG_INT},
    {"ratio", VEL_SQL_FLOAT},
    {"dbl", VEL_SQL_DOUBLE},
    {"real", VEL_SQL_REAL},
    {"price", VEL_SQL_DECIMAL},
    {"day", VEL_SQL_DATE},
    {"at", VEL_SQL_TIME},
    {"stamp", VEL_SQL_DATETIME},
    {"flag", VEL_SQL_BOOLEAN},
    {"note", VEL_SQL_TEXT},
    {"blob", VEL_SQL_BLOB},
    {"code", VEL_SQL_CHAR},
};
constexpr int kColumnCount = sizeof kColumns / sizeof kColumns[0];

// The rows of the fixture table as texts in column order; row 5 is null but for its id.
const std::vector<std::vector<Text>> kRows = {
    {"1", "alpha", "10", "5000000000", "-5", "65535", "18446744073709551615", "0.5", "2.25", "1.5",
     "12.50", "2010-05-01", "10:00:00", "2010-05-01 10:00:00", "TRUE", "it", "xx", "A"},
    {"2", "beta", "3", "-1", "100", "1", "1", "-1.25", "-2", "0", "3", "2011-01-15", "23:59:59",
     "2011-01-15 00:00:01", "FALSE", "", "xx", "B"},
    {"3", "Alpha", "123", "0", "0", "0", "0", "0", "0", "0", "0", "2010-05-01", "00:00:00",
     "2010-05-01 00:00:00", "false", "x", "", "C"},
    {"4", "2", "0", "7", "1", "2", "2", "3", "3", "3", "0.5", "1999-12-31", "12:00:00",
     "1999-12-31 23:59:59", "true", "\xc3\xa9t\xc3\xa9", "", "\xff"},
    {"5", std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
     std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
     std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
};

Vector* MakeColumns(const std::vector<ColumnShape>& shapes) {
  Vector* columns = CreateVector();
  for (const ColumnShape& shape : shapes) {
    AddElementData(columns, CreateColumnDefn(shape.name, shape.type, nullptr, 0, 0, nullptr,
                                             nullptr, 0, 1, nullptr));
  }
  return columns;
}

void FreeColumns(Vector* columns) {
  FreeColumnDefns(columns);
  free(columns);
}

// A row of stored values converted from texts by the column types, as the store holds them.
RowObject* MakeRow(const std::vector<ColumnShape>& shapes, const std::vector<Text>& texts) {
  size_t count = shapes.size();
  void** values = static_cast<void**>(calloc(count, sizeof(void*)));
  int32_t* lengths = static_cast<int32_t*>(calloc(count, sizeof(int32_t)));
  for (size_t i = 0; i < count && i < texts.size(); ++i) {
    if (!texts[i]) continue;
    lengths[i] = static_cast<int32_t>(texts[i]->size());
    values[i] = ConvertToColumnValueFromString(texts[i]->c_str(), &lengths[i], shapes[i].type);
  }
  RowObject* row = static_cast<RowObject*>(calloc(1, sizeof(RowObject)));
  row->values = values;
  row->lengths = lengths;
  return row;
}

void FreeRow(RowObject* row, size_t count) {
  for (size_t i = 0; i < count; ++i) free(row->values[i]);
  free(row->values);
  free(row->lengths);
  free(row);
}

class CriteriaEvalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    specs_.assign(std::begin(kColumns), std::end(kColumns));
    columns_ = MakeColumns(specs_);
    for (const auto& texts : kRows) rows_.push_back(MakeRow(specs_, texts));
  }
  void TearDown() override {
    for (RowObject* row : rows_) FreeRow(row, specs_.size());
    FreeColumns(columns_);
  }

  // The ids of the rows the criteria selects, "1,3"; "none" when it selects none and "no tree"
  // when the text does not parse.
  std::string Selected(const std::string& criteria) {
    CriteriaNode* tree = CreateCriteriaTree(criteria.c_str());
    if (tree == nullptr) return "no tree";
    EXPECT_EQ(BindCriteriaColumns(columns_, tree), 1);
    std::string ids;
    for (size_t i = 0; i < rows_.size(); ++i) {
      if (!EvaluateCriteria(rows_[i], tree)) continue;
      if (!ids.empty()) ids += ",";
      ids += std::to_string(i + 1);
    }
    FreeCriteriaTree(tree);
    return ids.empty() ? "none" : ids;
  }

  std::vector<ColumnShape> specs_;
  Vector* columns_ = nullptr;
  std::vector<RowObject*> rows_;
};

struct SelectCase {
  const char* criteria;
  const char* rows;
};

TEST_F(CriteriaEvalTest, TextColumnsCompareBytesAsSigned) {
  const SelectCase cases[] = {
      {"name = 'alpha'", "1"},
      {"name = 'Alpha'", "3"},                // case-sensitive values
      {"NAME = 'alpha'", "1"},                // case-blind column names
      {"name != 'alpha'", "2,3,4,5"},         // a null text differs from every text
      {"name < 'alpha'", "3,4,5"},            // 'A' and '2' sort before 'a'; null before all
      {"name <= 'Alpha'", "3,4,5"},
      {"name > 'al'", "1,2"},                 // a prefix is the smaller text
      {"name >= 'beta'", "2"},
      {"name = 123", "4"},                    // an unquoted number loses its outer digits
      {"name = 5", "none"},                   // a one-character literal is the empty text
      {"note = ''", "2"},
      {"note < ''", "5"},                     // only null is smaller than the empty text
      {"note < 'a'", "2,4,5"},                // bytes of 0x80 and above are negative
      {"note > 'z'", "none"},
      {"code < 'A'", "4,5"},                  // a CHAR column likewise: 0xff is -1
      {"code = 'B'", "2"},
      {"'alpha' = name", "1"},
      {"'b' < name", "2"},                    // the literal first mirrors the operator
  };
  for (const SelectCase& c : cases) EXPECT_EQ(Selected(c.criteria), c.rows) << c.criteria;
}

TEST_F(CriteriaEvalTest, NumericColumnsCompareAsNumbers) {
  const SelectCase cases[] = {
      {"size > 3", "1,3"},
      {"3 < size", "1,3"},
      {"3 >= size", "2,4"},
      {"size = 3", "2"},
      {"size != 10", "2,3,4"},                // a null number matches no operator
      {"size >= 3 and size <= 10", "1,2"},
      {"size = '12'", "4"},                   // a quoted literal converts to 0
      {"size = 1.5", "4"},                    // so does a decimal on an integer column
      {"size < 124 and SIZE > 122", "3"},
      {"big > 4294967296", "1"},              // 64-bit values
      {"big < 0", "2"},
      {"tiny < 0", "1"},                      // one signed byte
      {"tiny = 100", "2"},
      {"usmall > 32767", "1"},                // unsigned 16 bits
      {"ulong > 9223372036854775807", "1"},   // unsigned 64 bits
      {"ulong = 18446744073709551615", "1"},
      {"ratio < 0", "2"},
      {"ratio = 0.5", "1"},
      {"ratio >= 0.5", "1,4"},
      {"dbl = 2.25", "1"},
      {"dbl < 0", "2"},
      {"real = 1.5", "1"},
      {"real != 0", "1,4"},
      {"price > 4", "1"},                     // decimals held as text compare as numbers
      {"price = 12.5", "1"},
      {"price < 1", "3,4"},
      {"price = '3'", "3"},                   // a quoted literal is 0 here too
  };
  for (const SelectCase& c : cases) EXPECT_EQ(Selected(c.criteria), c.rows) << c.criteria;
}

TEST_F(CriteriaEvalTest, DatesCompareInDateOrder) {
  const SelectCase cases[] = {
      {"day = '2010-05-01'", "1,3"},
      {"day > '2010-12-31'", "2"},
      {"day < '2000-01-01'", "4"},
      {"day != '2010-05-01'", "2,4"},
      {"at > '12:00:00'", "2"},
      {"at >= '12:00:00'", "2,4"},
      {"at = '00:00:00'", "3"},
      {"stamp >= '2011-01-01'", "2"},
      {"stamp > '2010-05-01'", "1,2"},        // a date literal is midnight
      {"stamp = '2010-05-01 10:00:00'", "1"},
      {"'2010-05-01 00:00:01' > stamp", "3,4"},
      {"day = 20100501", "none"},             // an unquoted number is not a date
      {"day != 'soon'", "none"},              // nor is a text without '-' or ':'
  };
  for (const SelectCase& c : cases) EXPECT_EQ(Selected(c.criteria), c.rows) << c.criteria;
}

TEST_F(CriteriaEvalTest, BooleansCompareWithOneZeroTrueAndFalse) {
  const SelectCase cases[] = {
      {"flag = 1", "1,4"},
      {"flag = 0", "2,3"},
      {"flag = 'true'", "1,4"},
      {"flag = 'FALSE'", "2,3"},
      {"flag != 'false'", "1,4"},
      {"flag > 0", "1,4"},
      {"flag = true", "no tree"},             // an unquoted true is a name
      {"flag = 2", "none"},
      {"flag != 'yes'", "none"},
  };
  for (const SelectCase& c : cases) EXPECT_EQ(Selected(c.criteria), c.rows) << c.criteria;
}

TEST_F(CriteriaEvalTest, UnknownColumnsAndUncomparableTypesMatchNothing) {
  const SelectCase cases[] = {
      {"missing = 1", "none"},
      {"missing != 1", "none"},
      {"blob = 'xx'", "none"},
      {"blob != 'xx'", "none"},
      {"missing = 1 or size = 3", "2"},
      {"missing != 1 or not_there != 'x'", "none"},
  };
  for (const SelectCase& c : cases) EXPECT_EQ(Selected(c.criteria), c.rows) << c.criteria;
}

TEST_F(CriteriaEvalTest, AndAndOrGroupFromTheRight) {
  const SelectCase cases[] = {
      {"size = 10 and name = 'beta' or name = 'beta'", "none"},
      {"(size = 10 and name = 'beta') or name = 'beta'", "2"},
      {"name = 'beta' or name = 'alpha' and size = 3", "2"},
      {"(name = 'beta' or name = 'alpha') and size = 10", "1"},
      {"size > 0 and (day = '2010-05-01' or flag = 0) and name != 'Alpha'", "1,2"},
      {"id = 1 or id = 2 or id = 3 or id = 4 or id = 5", "1,2,3,4,5"},
      {"id > 0 and id < 5 and id != 3", "1,2,4"},
  };
  for (const SelectCase& c : cases) EXPECT_EQ(Selected(c.criteria), c.rows) << c.criteria;
}

TEST_F(CriteriaEvalTest, BindingSetsPositionsAndTypesByName) {
  CriteriaNode* tree = CreateCriteriaTree("SIZE > 3 and (Stamp = '2010-05-01' or nope = 1)");
  ASSERT_NE(tree, nullptr);
  EXPECT_EQ(BindCriteriaColumns(columns_, tree), 1);
  EXPECT_EQ(tree->left->colIndex, 2);
  EXPECT_EQ(tree->left->colType, VEL_SQL_INT);
  EXPECT_EQ(tree->right->left->colIndex, 13);
  EXPECT_EQ(tree->right->left->colType, VEL_SQL_DATETIME);
  EXPECT_EQ(tree->right->right->colIndex, 0);
  EXPECT_EQ(tree->right->right->colType, 0);
  EXPECT_EQ(tree->colIndex, 0);   // inner nodes are not bound
  // Bound again to another column list, the leaves follow it.
  Vector* other = MakeColumns({{"nope", VEL_SQL_TINYINT}, {"size", VEL_SQL_TEXT}});
  BindCriteriaColumns(other, tree);
  EXPECT_EQ(tree->left->colIndex, 1);
  EXPECT_EQ(tree->left->colType, VEL_SQL_TEXT);
  EXPECT_EQ(tree->right->left->colType, 0);
  EXPECT_EQ(tree->right->right->colIndex, 0);
  EXPECT_EQ(tree->right->right->colType, VEL_SQL_TINYINT);
  FreeColumns(other);
  EXPECT_EQ(BindCriteriaColumns(nullptr, tree), 1);
  EXPECT_EQ(tree->left->colType, 0);
  EXPECT_FALSE(EvaluateCriteria(rows_[0], tree->left));
  FreeCriteriaTree(tree);
  EXPECT_EQ(BindCriteriaColumns(columns_, nullptr), 1);
}

TEST_F(CriteriaEvalTest, UnboundAndMissingTreesAndRows) {
  EXPECT_TRUE(EvaluateCriteria(rows_[0], nullptr));
  EXPECT_TRUE(EvaluateCriteria(nullptr, nullptr));
  CriteriaNode* tree = CreateCriteriaTree("id = 1");
  EXPECT_FALSE(EvaluateCriteria(rows_[0], tree));   // not bound: matches nothing
  BindCriteriaColumns(columns_, tree);
  EXPECT_TRUE(EvaluateCriteria(rows_[0], tree));
  EXPECT_FALSE(EvaluateCriteria(nullptr, tree));
  FreeCriteriaTree(tree);
}

// A stored value narrower than its type is not read past its end: the leaf is false for it.
TEST_F(CriteriaEvalTest, ValuesShorterThanTheirTypeMatchNothing) {
  struct Case {
    int column;
    const char* criteria;
    const char* fullWidth;
    const char* rowOneNarrowed;
  } const cases[] = {
      {2, "size > 0", "1,2,3", "2,3"},
      {3, "big = 5000000000", "1", "none"},
      {7, "ratio = 0.5", "1", "none"},
      {8, "dbl = 2.25", "1", "none"},
      {11, "day = '2010-05-01'", "1,3", "3"},
      {13, "stamp != '2000-01-01'", "1,2,3,4", "2,3,4"},
      {14, "flag = 1", "1,4", "4"},
  };
  for (const Case& c : cases) {
    int32_t width = rows_[0]->lengths[c.column];
    EXPECT_EQ(Selected(c.criteria), c.fullWidth) << c.criteria;
    rows_[0]->lengths[c.column] = width - 1;
    EXPECT_EQ(Selected(c.criteria), c.rowOneNarrowed) << c.criteria;
    rows_[0]->lengths[c.column] = width;
  }
  // A one-byte value in a heap block of two bytes, on a 4-byte integer column.
  free(rows_[1]->values[2]);
  rows_[1]->values[2] = calloc(2, 1);
  static_cast<unsigned char*>(rows_[1]->values[2])[0] = 3;
  rows_[1]->lengths[2] = 1;
  EXPECT_EQ(Selected("size = 3"), "none");
  EXPECT_EQ(Selected("size < 100"), "1,4");
}

TEST_F(CriteriaEvalTest, RowsWithoutLengthsMatchNothing) {
  int32_t* lengths = rows_[0]->lengths;
  rows_[0]->lengths = nullptr;
  EXPECT_EQ(Selected("id = 1 or name = 'alpha'"), "none");
  EXPECT_EQ(Selected("name < 'zzz'"), "2,3,4,5");
  rows_[0]->lengths = lengths;
}

// Only 256 positions fit a leaf's column position; a name bound beyond them matches nothing
// rather than the column at its position modulo 256.
TEST(CriteriaEvalWideTableTest, ColumnsBeyondPosition255MatchNothing) {
  std::vector<ColumnShape> shapes;
  std::vector<std::string> names;
  for (int i = 0; i < 300; ++i) names.push_back("c" + std::to_string(i));
  names[299] = "far";
  for (const std::string& name : names) shapes.push_back({name.c_str(), VEL_SQL_INT});
  Vector* columns = MakeColumns(shapes);
  std::vector<Text> texts(300, Text("7"));
  RowObject* row = MakeRow(shapes, texts);

  CriteriaNode* near = CreateCriteriaTree("c255 = 7");
  BindCriteriaColumns(columns, near);
  EXPECT_EQ(near->colIndex, 255);
  EXPECT_TRUE(EvaluateCriteria(row, near));
  FreeCriteriaTree(near);

  CriteriaNode* far = CreateCriteriaTree("far = 7 or FAR != 7");
  BindCriteriaColumns(columns, far);
  EXPECT_EQ(far->left->colType, 0);
  EXPECT_FALSE(EvaluateCriteria(row, far));
  FreeCriteriaTree(far);

  FreeRow(row, shapes.size());
  FreeColumns(columns);
}

// Hundreds of thousands of nested joins: binding and evaluation walk the tree without recursion.
TEST_F(CriteriaEvalTest, DeepTreesBindAndEvaluateWithoutRecursion) {
  for (uint8_t join : {CRITERIA_OP_AND, CRITERIA_OP_OR}) {
    CriteriaNode* tree = CreateRelationalExp("id", CRITERIA_OP_EQ, "1");
    for (int i = 0; i < 300000; ++i) {
      CriteriaNode* leaf = CreateRelationalExp("id", CRITERIA_OP_GE, "1");
      tree = i % 2 == 0 ? CreateBooleanExp(leaf, tree, join) : CreateBooleanExp(tree, leaf, join);
    }
    BindCriteriaColumns(columns_, tree);
    // and: every leaf must hold, so only row 1; or: id >= 1 holds for every row with an id.
    EXPECT_TRUE(EvaluateCriteria(rows_[0], tree));
    EXPECT_EQ(EvaluateCriteria(rows_[1], tree), join == CRITERIA_OP_OR);
    FreeCriteriaTree(tree);
  }
}

// Evaluation reads only the tree and the row, so threads may share one bound tree.
TEST_F(CriteriaEvalTest, ThreadsEvaluateOneTreeAtOnce) {
  CriteriaNode* tree = CreateCriteriaTree("name >= 'alpha' and (size < 100 or day = '2010-05-01')");
  BindCriteriaColumns(columns_, tree);
  auto count = [&](int* matches) {
    for (int n = 0; n < 20000; ++n) {
      for (RowObject* row : rows_) *matches += EvaluateCriteria(row, tree) ? 1 : 0;
    }
  };
  int first = 0;
  int second = 0;
  std::thread one(count, &first);
  std::thread two(count, &second);
  one.join();
  two.join();
  EXPECT_EQ(first, 20000 * 2);   // rows 1 and 2
  EXPECT_EQ(second, first);
  FreeCriteriaTree(tree);
}

}  // namespace
