// Binding criteria trees to columns and evaluating them against rows; see criteriaeval.h.
//
// Binding converts each leaf's literal with the column type's own text-to-stored conversion and
// keeps it in the form the comparison reads (a sign-extended integer, a float, a date key, a text
// without its quotes), so a row costs one read of its value and one comparison per leaf. Row
// values are read at their type's stored width, little-endian, and only when the row says the
// value is that wide.
#include "store/tables/criteriaeval.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "common/status.h"
#include "store/dictionary/dictionarymodel.h"
#include "store/values/datetimevalues.h"
#include "store/values/storedintegers.h"
#include "store/values/typecodes.h"
#include "store/values/valueconversion.h"

namespace {

// Only this many column positions fit the leaf's 8-bit colIndex; later columns match nothing.
constexpr int kAddressableColumns = 256;

bool IsLeaf(const CriteriaNode* node) { return node->name != nullptr && node->value != nullptr; }

bool EqualsIgnoringAsciiCase(const char* a, const char* b) {
  for (; *a != '\0' && *b != '\0'; ++a, ++b) {
    char ca = (*a >= 'A' && *a <= 'Z') ? static_cast<char>(*a + ('a' - 'A')) : *a;
    char cb = (*b >= 'A' && *b <= 'Z') ? static_cast<char>(*b + ('a' - 'A')) : *b;
    if (ca != cb) return false;
  }
  return *a == *b;
}

// Date order as the date values compare: year, month, day, hour, minute, second, a missing part
// counting as zero.
uint64_t DateKey(const void* stored) {
  VelDateTime record;
  memcpy(&record, stored, sizeof record);
  uint64_t key = 0;
  if (record.hasDate) {
    key |= static_cast<uint64_t>(record.date.year) << 40 |
           static_cast<uint64_t>(record.date.month) << 32 |
           static_cast<uint64_t>(record.date.day) << 24;
  }
  if (record.hasTime) {
    key |= static_cast<uint64_t>(record.time.hour) << 16 |
           static_cast<uint64_t>(record.time.minute) << 8 | record.time.second;
  }
  return key;
}

double DecimalTextValue(const char* text, size_t length) {
  char small[64];
  if (length < sizeof small) {
    memcpy(small, text, length);
    small[length] = '\0';
    return ConvertToDoubleFromString(small);
  }
  return ConvertToDoubleFromString(std::string(text, length).c_str());
}

// The literal of a quoted text without its quotes; any other literal as it is.
std::string Unquoted(const char* literal) {
  size_t length = strlen(literal);
  if (length >= 2 && literal[0] == '\'' && literal[length - 1] == '\'') {
    return std::string(literal + 1, length - 2);
  }
  return literal;
}

// The literal in its stored form for the type, or null when it does not convert.
void* StoredLiteral(const char* text, uint8_t typeCode, int32_t* width) {
  size_t length = strlen(text);
  *width = static_cast<int32_t>(length);
  return ConvertToColumnValueFromString(text, width, typeCode);
}

void BindNumberLiteral(const char* text, uint8_t typeCode, CriteriaLiteral* literal) {
  int32_t width = 0;
  void* stored = StoredLiteral(text, typeCode, &width);
  if (stored == nullptr) return;
  switch (typeCode) {
    case VEL_SQL_TINYINT:
    case VEL_SQL_SMALLINT:
    case VEL_SQL_INT:
    case VEL_SQL_BIGINT:
      literal->kind = CRITERIA_COMPARE_SIGNED;
      literal->number.asSigned = LoadStoredSigned(stored, width);
      break;
    case VEL_SQL_UNSIGNED_TINYINT:
    case VEL_SQL_UNSIGNED_SMALLINT:
    case VEL_SQL_UNSIGNED_INT:
    case VEL_SQL_UNSIGNED_LONG_INT:
      literal->kind = CRITERIA_COMPARE_UNSIGNED;
      literal->number.asUnsigned = LoadStoredUnsigned(stored, width);
      break;
    case VEL_SQL_FLOAT:
    case VEL_SQL_REAL:
      literal->kind = CRITERIA_COMPARE_FLOAT;
      memcpy(&literal->number.asFloat, stored, sizeof(float));
      break;
    case VEL_SQL_DOUBLE:
      literal->kind = CRITERIA_COMPARE_DOUBLE;
      memcpy(&literal->number.asDouble, stored, sizeof(double));
      break;
    default:
      break;
  }
  literal->width = static_cast<uint8_t>(StoredValueWidth(typeCode));
  free(stored);
}

// Text columns compare with the converted literal less its first and last characters: the quotes
// of a quoted literal, or the outer digits of a number.
void BindTextLiteral(const char* text, uint8_t typeCode, CriteriaLiteral* literal) {
  int32_t width = 0;
  char* stored = static_cast<char*>(StoredLiteral(text, typeCode, &width));
  if (stored == nullptr) return;
  int32_t inner = width >= 2 ? width - 2 : 0;
  if (inner > 0) memmove(stored, stored + 1, static_cast<size_t>(inner));
  stored[inner] = '\0';
  literal->kind = CRITERIA_COMPARE_TEXT;
  literal->text = stored;
  literal->textLength = inner;
}

void BindDecimalLiteral(const char* text, uint8_t typeCode, CriteriaLiteral* literal) {
  int32_t width = 0;
  void* stored = StoredLiteral(text, typeCode, &width);
  if (stored == nullptr) return;
  literal->kind = CRITERIA_COMPARE_DECIMAL_TEXT;
  literal->number.asDouble =
      DecimalTextValue(static_cast<const char*>(stored), static_cast<size_t>(width));
  free(stored);
}

void BindDateLiteral(const char* text, uint8_t typeCode, CriteriaLiteral* literal) {
  std::string unquoted = Unquoted(text);
  int32_t width = 0;
  void* stored = StoredLiteral(unquoted.c_str(), typeCode, &width);
  if (stored == nullptr) return;
  literal->kind = CRITERIA_COMPARE_DATE;
  literal->width = VEL_DATETIME_WIDTH;
  literal->number.asUnsigned = DateKey(stored);
  free(stored);
}

// 1 and 0, or the quoted words true and false in any letter case.
void BindBooleanLiteral(const char* text, CriteriaLiteral* literal) {
  uint64_t flag;
  if (strcmp(text, "1") == 0 || strcmp(text, "0") == 0) {
    flag = text[0] == '1' ? 1 : 0;
  } else {
    if (text[0] != '\'') return;
    std::string word = Unquoted(text);
    int32_t width = 0;
    void* stored = StoredLiteral(word.c_str(), VEL_SQL_BOOLEAN, &width);
    if (stored == nullptr) return;
    flag = *static_cast<unsigned char*>(stored) == 1 ? 1 : 0;
    free(stored);
  }
  literal->kind = CRITERIA_COMPARE_BOOLEAN;
  literal->width = 1;
  literal->number.asUnsigned = flag;
}

void BindLiteral(CriteriaNode* leaf) {
  switch (leaf->colType) {
    case VEL_SQL_TINYINT:
    case VEL_SQL_UNSIGNED_TINYINT:
    case VEL_SQL_SMALLINT:
    case VEL_SQL_UNSIGNED_SMALLINT:
    case VEL_SQL_INT:
    case VEL_SQL_UNSIGNED_INT:
    case VEL_SQL_BIGINT:
    case VEL_SQL_UNSIGNED_LONG_INT:
    case VEL_SQL_FLOAT:
    case VEL_SQL_DOUBLE:
    case VEL_SQL_REAL:
      BindNumberLiteral(leaf->value, leaf->colType, &leaf->literal);
      break;
    case VEL_SQL_DECIMAL:
    case VEL_SQL_NUMERIC:
      BindDecimalLiteral(leaf->value, leaf->colType, &leaf->literal);
      break;
    case VEL_SQL_CHAR:
    case VEL_SQL_VARCHAR:
    case VEL_SQL_TEXT:
      BindTextLiteral(leaf->value, leaf->colType, &leaf->literal);
      break;
    case VEL_SQL_DATE:
    case VEL_SQL_TIME:
    case VEL_SQL_DATETIME:
      BindDateLiteral(leaf->value, leaf->colType, &leaf->literal);
      break;
    case VEL_SQL_BOOLEAN:
      BindBooleanLiteral(leaf->value, &leaf->literal);
      break;
    default:
      break;   // not supported, BLOB, CLOB: nothing compares
  }
}

void BindLeaf(Vector* columns, CriteriaNode* leaf) {
  leaf->colIndex = 0;
  leaf->colType = 0;
  ClearCriteriaLiteral(&leaf->literal);
  if (columns == nullptr) return;
  int position = 0;
  for (VectorNode* entry = columns->first; entry != nullptr; entry = entry->next, ++position) {
    const ColumnDefn* column = static_cast<const ColumnDefn*>(entry->element);
    if (column == nullptr || column->name == nullptr) continue;
    if (!EqualsIgnoringAsciiCase(column->name, leaf->name)) continue;
    if (position >= kAddressableColumns) return;   // beyond colIndex: matches nothing
    leaf->colIndex = static_cast<uint8_t>(position);
    leaf->colType = column->dataType;
    BindLiteral(leaf);
    return;
  }
}

template <typename T>
bool Compare(uint8_t op, T rowValue, T literal) {
  switch (op) {
    case CRITERIA_OP_LT: return rowValue < literal;
    case CRITERIA_OP_GT: return rowValue > literal;
    case CRITERIA_OP_LE: return rowValue <= literal;
    case CRITERIA_OP_GE: return rowValue >= literal;
    case CRITERIA_OP_EQ: return rowValue == literal;
    case CRITERIA_OP_NE: return rowValue != literal;
    default: return false;
  }
}

// The first differing byte decides, taken as a signed 8-bit value; a prefix is the smaller.
int CompareSignedBytes(const char* a, size_t aLength, const char* b, size_t bLength) {
  size_t common = aLength < bLength ? aLength : bLength;
  if (memcmp(a, b, common) != 0) {
    for (size_t i = 0;; ++i) {
      if (a[i] != b[i])
        return static_cast<signed char>(a[i]) < static_cast<signed char>(b[i]) ? -1 : 1;
    }
  }
  return aLength < bLength ? -1 : (aLength > bLength ? 1 : 0);
}

bool EvaluateTextLeaf(uint8_t op, const char* rowText, int32_t rowWidth,
                      const CriteriaLiteral& literal) {
  if (rowText == nullptr) return Compare(op, -1, 0);   // null is smaller than any text
  if (rowWidth < 0) return false;
  size_t rowLength = strnlen(rowText, static_cast<size_t>(rowWidth));
  size_t literalLength = static_cast<size_t>(literal.textLength);
  if (op == CRITERIA_OP_EQ || op == CRITERIA_OP_NE) {
    bool equal = rowLength == literalLength && memcmp(rowText, literal.text, rowLength) == 0;
    return equal == (op == CRITERIA_OP_EQ);
  }
  return Compare(op, CompareSignedBytes(rowText, rowLength, literal.text, literalLength), 0);
}

bool EvaluateLeaf(const RowObject* row, const CriteriaNode* leaf) {
  const CriteriaLiteral& literal = leaf->literal;
  if (literal.kind == CRITERIA_COMPARE_NOTHING || row == nullptr || row->values == nullptr ||
      row->lengths == nullptr) {
    return false;
  }
  const void* value = row->values[leaf->colIndex];
  int32_t width = row->lengths[leaf->colIndex];
  if (literal.kind == CRITERIA_COMPARE_TEXT) {
    return EvaluateTextLeaf(leaf->op, static_cast<const char*>(value), width, literal);
  }
  if (value == nullptr || width < literal.width) return false;
  switch (literal.kind) {
    case CRITERIA_COMPARE_SIGNED:
      return Compare(leaf->op, LoadStoredSigned(value, literal.width),
                     literal.number.asSigned);
    case CRITERIA_COMPARE_UNSIGNED:
      return Compare(leaf->op, LoadStoredUnsigned(value, literal.width),
                     literal.number.asUnsigned);
    case CRITERIA_COMPARE_FLOAT: {
      float rowValue;
      memcpy(&rowValue, value, sizeof rowValue);
      return Compare(leaf->op, rowValue, literal.number.asFloat);
    }
    case CRITERIA_COMPARE_DOUBLE: {
      double rowValue;
      memcpy(&rowValue, value, sizeof rowValue);
      return Compare(leaf->op, rowValue, literal.number.asDouble);
    }
    case CRITERIA_COMPARE_DECIMAL_TEXT: {
      const char* text = static_cast<const char*>(value);
      double rowValue = DecimalTextValue(text, strnlen(text, static_cast<size_t>(width)));
      return Compare(leaf->op, rowValue, literal.number.asDouble);
    }
    case CRITERIA_COMPARE_DATE:
      return Compare(leaf->op, DateKey(value), literal.number.asUnsigned);
    case CRITERIA_COMPARE_BOOLEAN: {
      uint64_t flag = *static_cast<const unsigned char*>(value) == 1 ? 1 : 0;
      return Compare(leaf->op, flag, literal.number.asUnsigned);
    }
    default:
      return false;
  }
}

}  // namespace

int BindCriteriaColumns(Vector* columns, CriteriaNode* tree) {
  // Every node of the tree once, without recursion: down the left side, then the right subtree
  // of each node on the way back up.
  CriteriaNode* node = tree;
  bool arrivedFromChild = false;
  while (node != nullptr) {
    if (!arrivedFromChild) {
      if (IsLeaf(node)) BindLeaf(columns, node);
      CriteriaNode* child = node->left != nullptr ? node->left : node->right;
      if (child != nullptr) {
        node = child;
        continue;
      }
    }
    // Up to the first ancestor whose right subtree is still to be visited.
    arrivedFromChild = true;
    for (;;) {
      if (node == tree) return KT_STATUS_SUCCESS;
      CriteriaNode* parent = node->parent;
      if (node == parent->left && parent->right != nullptr) {
        node = parent->right;
        arrivedFromChild = false;
        break;
      }
      node = parent;
    }
  }
  return KT_STATUS_SUCCESS;
}

bool EvaluateCriteria(const RowObject* row, const CriteriaNode* tree) {
  if (tree == nullptr) return true;
  // A walk through the tree's own pointers with short-circuit: evaluation has no side effects, so
  // an operand that cannot change the result is skipped. A missing operand counts as true.
  const CriteriaNode* node = tree;
  enum class Arrival { kFromParent, kFromLeft, kFromRight } arrival = Arrival::kFromParent;
  bool result = true;
  for (;;) {
    if (arrival == Arrival::kFromParent) {
      if (IsLeaf(node)) {
        result = EvaluateLeaf(row, node);
      } else if (node->op != CRITERIA_OP_AND && node->op != CRITERIA_OP_OR) {
        result = false;
      } else if (node->left != nullptr) {
        node = node->left;
        continue;
      } else {
        result = true;
        arrival = Arrival::kFromLeft;
      }
    }
    if (arrival == Arrival::kFromLeft) {
      bool decided = node->op == CRITERIA_OP_AND ? !result : result;
      if (!decided && node->right != nullptr) {
        node = node->right;
        arrival = Arrival::kFromParent;
        continue;
      }
      if (!decided) result = true;
    }
    // Here result is the value of node (from the right operand, the inner node's value is the
    // right operand's, since the left one did not decide it).
    if (node == tree) return result;
    const CriteriaNode* parent = node->parent;
    arrival = node == parent->left ? Arrival::kFromLeft : Arrival::kFromRight;
    node = parent;
  }
}
