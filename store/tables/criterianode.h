// The nodes of a criteria tree: their record, their construction and release, and their one-line
// printed form.
//
// A leaf compares one column with a literal; an inner node joins two sub-trees with "and" or "or".
// A tree owns all its nodes and every node owns its name and value texts and the literal that
// binding converted for it; freeing the root frees the whole tree. Trees may be millions of nodes
// deep, so nothing here recurses: release and printing walk the tree with its own pointers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Operator codes of CriteriaNode::op.
enum : uint8_t {
  CRITERIA_OP_LT = 1,   // "<"
  CRITERIA_OP_GT = 2,   // ">"
  CRITERIA_OP_LE = 3,   // "<="
  CRITERIA_OP_GE = 4,   // ">="
  CRITERIA_OP_EQ = 5,   // "="
  CRITERIA_OP_NE = 6,   // "!="
  CRITERIA_OP_AND = 7,  // "and", inner node
  CRITERIA_OP_OR = 8,   // "or", inner node
};

// How a bound leaf compares a row value with its literal (CriteriaLiteral::kind).
enum : uint8_t {
  CRITERIA_COMPARE_NOTHING = 0,   // unbound, unknown column, unconvertible literal: always false
  CRITERIA_COMPARE_SIGNED,        // integers of 1, 2, 4 or 8 bytes, sign-extended
  CRITERIA_COMPARE_UNSIGNED,      // unsigned integers of 1, 2, 4 or 8 bytes
  CRITERIA_COMPARE_FLOAT,         // IEEE single
  CRITERIA_COMPARE_DOUBLE,        // IEEE double
  CRITERIA_COMPARE_DECIMAL_TEXT,  // decimal numbers held as text, read as doubles
  CRITERIA_COMPARE_TEXT,          // texts, bytes compared as signed 8-bit values
  CRITERIA_COMPARE_DATE,          // VelDateTime records in date order
  CRITERIA_COMPARE_BOOLEAN,       // one byte, 1 true, 0 false
};

// A leaf's literal as binding converted it for its column, read by every evaluation of the leaf.
// Private to binding and evaluation.
struct CriteriaLiteral {
  uint8_t kind;         // CRITERIA_COMPARE_*
  uint8_t width;        // stored width a row value must have at least (0 for texts)
  int32_t textLength;   // CRITERIA_COMPARE_TEXT: length of text
  char* text;           // CRITERIA_COMPARE_TEXT: the literal without its first and last characters
  union {
    int64_t asSigned;
    uint64_t asUnsigned;   // also the date key and the boolean 0 or 1
    double asDouble;
    float asFloat;
  } number;
};

struct CriteriaNode {
  char* name;         // leaf: the column name as written; inner node: null
  char* value;        // leaf: the literal as written, quotes included; inner node: null
  uint8_t op;         // CRITERIA_OP_*
  uint8_t colIndex;   // leaf: the bound column's position (low 8 bits); 0 before binding
  uint8_t colType;    // leaf: the bound column's type code; 0 before binding
  CriteriaNode* left;
  CriteriaNode* right;
  CriteriaNode* parent;   // the inner node holding this one; null at the root
  CriteriaLiteral literal;   // private: set by binding
};

// A new leaf with copies of name and value, null children and null parent; null when either
// text is missing or memory runs out.
CriteriaNode* CreateRelationalExp(const char* name, uint8_t op, const char* value);
// The same from two spans of text that need not be terminated (the parser's token texts).
CriteriaNode* CreateRelationalExpFromSpans(const char* name, size_t nameLength, uint8_t op,
                                           const char* value, size_t valueLength);
// A new inner node over left and right (both become its children and get it as their parent);
// null without memory (the operands then stay the caller's).
CriteriaNode* CreateBooleanExp(CriteriaNode* left, CriteriaNode* right, uint8_t op);

// Releases the tree below and including node, with every text and bound literal. Nothing for null.
void FreeCriteriaTree(CriteriaNode* tree);

// Releases a leaf's bound literal and marks it as matching nothing.
void ClearCriteriaLiteral(CriteriaLiteral* literal);

// The tree in one line: a leaf as op(name,value), an inner node as and(left,right) or
// or(left,right), for example and(=(a,1),or(=(b,2),=(c,3))); "null" for no tree.
std::string PrintCriteriaTreeForTesting(const CriteriaNode* tree);

// Makes the criteria module's allocations fail after the given number of further successes
// (negative: never fail, the default), so that tests can reach every out-of-memory path.
void FailCriteriaAllocationAfterForTesting(int successes);
// The allocation every criteria module uses: calloc, or null when the testing limit says so.
void* AllocateCriteriaBlock(size_t size);
