// The criteria parser; see criteriaparser.h.
//
// A shift-reduce parse over an explicit stack, the same moves an LALR(1) parser of the grammar
// makes:
//
//   criteria   : (expression EOL)*
//   expression : NAME relop VALUE | VALUE relop NAME | expression (and|or) expression
//              | "(" expression ")"
//
// "and" and "or" share one precedence and group from the right, so a chain of them is shifted
// whole and folded from its right end when a ")" or the end of the line closes it. The stack holds
// the parse's tokens and sub-trees; it starts with room for 200 entries and doubles up to 10000,
// beyond which the parse fails, like the parser's other failures, with everything it built
// released. Each completed line's tree replaces the previous one; the last line's tree is the
// result.
#include "store/tables/criteriaparser.h"

#include <cstdlib>
#include <cstring>

#include "store/tables/criteriascanner.h"

namespace {

enum class EntryKind : uint8_t {
  kBottom,       // the parse's start
  kLines,        // the lines read so far (their last tree is kept aside)
  kLeftParen,
  kExpression,   // owns node
  kConnective,   // op is CRITERIA_OP_AND or CRITERIA_OP_OR
  kOperand,      // a NAME or VALUE waiting for the rest of its leaf
  kRelational,   // a relational operator waiting for the rest of its leaf
};

struct StackEntry {
  EntryKind kind;
  uint8_t op;
  CriteriaToken token;
  const char* text;   // kOperand: span in the copied criteria text
  size_t length;
  CriteriaNode* node;
};

// The parser stack: a heap array that owns the sub-trees on it.
class ParserStack {
 public:
  static constexpr size_t kInitialCapacity = 200;
  static constexpr size_t kMaximumCapacity = 10000;

  ParserStack() = default;
  ParserStack(const ParserStack&) = delete;
  ParserStack& operator=(const ParserStack&) = delete;
  ~ParserStack() {
    for (size_t i = 0; i < size_; ++i) FreeCriteriaTree(entries_[i].node);
    free(entries_);
  }

  // False when the stack would pass its limit or memory runs out.
  bool Push(const StackEntry& entry) {
    if (size_ == capacity_ && !Grow()) return false;
    entries_[size_++] = entry;
    return true;
  }
  StackEntry Pop() { return entries_[--size_]; }
  // The entry `depth` places below the top (0 is the top); the caller knows it exists.
  const StackEntry& Peek(size_t depth) const { return entries_[size_ - 1 - depth]; }
  size_t Size() const { return size_; }

 private:
  bool Grow() {
    if (capacity_ >= kMaximumCapacity) return false;
    size_t capacity = capacity_ == 0 ? kInitialCapacity : capacity_ * 2;
    if (capacity > kMaximumCapacity) capacity = kMaximumCapacity;
    auto* grown = static_cast<StackEntry*>(AllocateCriteriaBlock(capacity * sizeof(StackEntry)));
    if (grown == nullptr) return false;
    if (size_ > 0) memcpy(grown, entries_, size_ * sizeof(StackEntry));
    free(entries_);
    entries_ = grown;
    capacity_ = capacity;
    return true;
  }

  StackEntry* entries_ = nullptr;
  size_t size_ = 0;
  size_t capacity_ = 0;
};

StackEntry Marker(EntryKind kind) {
  return StackEntry{kind, 0, CriteriaToken::kEnd, nullptr, 0, nullptr};
}

bool IsOperandToken(CriteriaToken token) {
  return token == CriteriaToken::kName || token == CriteriaToken::kValue;
}

// "3 < size" is the leaf "size > 3": the operator is mirrored when the literal comes first.
uint8_t MirroredCode(uint8_t op) {
  switch (op) {
    case CRITERIA_OP_LT: return CRITERIA_OP_GT;
    case CRITERIA_OP_GT: return CRITERIA_OP_LT;
    case CRITERIA_OP_LE: return CRITERIA_OP_GE;
    case CRITERIA_OP_GE: return CRITERIA_OP_LE;
    default: return op;
  }
}

class CriteriaParser {
 public:
  explicit CriteriaParser(const char* text) : scanner_(StartCriteriaScanner(text)) {}
  CriteriaParser(const CriteriaParser&) = delete;
  CriteriaParser& operator=(const CriteriaParser&) = delete;
  ~CriteriaParser() { FreeCriteriaTree(lastLineTree_); }

  // The last line's tree, handed to the caller; null on any failure.
  CriteriaNode* Parse() {
    if (!stack_.Push(Marker(EntryKind::kBottom)) || !stack_.Push(Marker(EntryKind::kLines))) {
      return nullptr;
    }
    bool expectOperand = true;
    for (;;) {
      CriteriaTokenSpan span = NextCriteriaToken(&scanner_);
      if (span.token == CriteriaToken::kInvalid) return nullptr;
      if (expectOperand) {
        if (span.token == CriteriaToken::kEnd && stack_.Peek(0).kind == EntryKind::kLines) {
          CriteriaNode* result = lastLineTree_;
          lastLineTree_ = nullptr;
          return result;
        }
        if (!ShiftOperand(span)) return nullptr;
        expectOperand = span.token == CriteriaToken::kLeftParen;
      } else {
        if (!ShiftAfterOperand(span, &expectOperand)) return nullptr;
      }
    }
  }

 private:
  // At a place where an expression must begin: "(" or a whole leaf.
  bool ShiftOperand(const CriteriaTokenSpan& first) {
    if (first.token == CriteriaToken::kLeftParen) return stack_.Push(Marker(EntryKind::kLeftParen));
    if (!IsOperandToken(first.token)) return false;
    if (!stack_.Push(
            StackEntry{EntryKind::kOperand, 0, first.token, first.start, first.length, nullptr})) {
      return false;
    }
    CriteriaTokenSpan relational = NextCriteriaToken(&scanner_);
    uint8_t op = CriteriaRelationalCode(relational.token);
    if (op == 0 || !stack_.Push(StackEntry{EntryKind::kRelational, op, relational.token, nullptr, 0,
                                           nullptr})) {
      return false;
    }
    CriteriaTokenSpan second = NextCriteriaToken(&scanner_);
    if (!IsOperandToken(second.token) || second.token == first.token) return false;
    if (!stack_.Push(StackEntry{EntryKind::kOperand, 0, second.token, second.start, second.length,
                                nullptr})) {
      return false;
    }
    return ReduceLeaf();
  }

  // NAME relop VALUE or VALUE relop NAME on top of the stack becomes one leaf.
  bool ReduceLeaf() {
    const StackEntry& second = stack_.Peek(0);
    const StackEntry& relational = stack_.Peek(1);
    const StackEntry& first = stack_.Peek(2);
    bool nameFirst = first.token == CriteriaToken::kName;
    const StackEntry& name = nameFirst ? first : second;
    const StackEntry& value = nameFirst ? second : first;
    uint8_t op = nameFirst ? relational.op : MirroredCode(relational.op);
    CriteriaNode* leaf =
        CreateRelationalExpFromSpans(name.text, name.length, op, value.text, value.length);
    if (leaf == nullptr) return false;
    stack_.Pop();
    stack_.Pop();
    stack_.Pop();
    return stack_.Push(ExpressionEntry(leaf));   // cannot fail: three entries were just freed
  }

  // After a complete expression: a connective, ")" or the end of the line.
  bool ShiftAfterOperand(const CriteriaTokenSpan& span, bool* expectOperand) {
    switch (span.token) {
      case CriteriaToken::kAnd:
      case CriteriaToken::kOr: {
        uint8_t op = span.token == CriteriaToken::kAnd ? CRITERIA_OP_AND : CRITERIA_OP_OR;
        *expectOperand = true;
        return stack_.Push(StackEntry{EntryKind::kConnective, op, span.token, nullptr, 0, nullptr});
      }
      case CriteriaToken::kRightParen:
        return FoldChain() && CloseParenthesis();
      case CriteriaToken::kEndOfLine:
        *expectOperand = true;
        return FoldChain() && CompleteLine();
      default:
        return false;
    }
  }

  // Folds "e1 op e2 op ... en" on top of the stack from its right end into one expression.
  bool FoldChain() {
    while (stack_.Size() >= 3 && stack_.Peek(1).kind == EntryKind::kConnective) {
      CriteriaNode* right = stack_.Peek(0).node;
      uint8_t op = stack_.Peek(1).op;
      CriteriaNode* left = stack_.Peek(2).node;
      CriteriaNode* joined = CreateBooleanExp(left, right, op);
      if (joined == nullptr) return false;   // both operands are still owned by the stack
      stack_.Pop();
      stack_.Pop();
      stack_.Pop();
      stack_.Push(ExpressionEntry(joined));
    }
    return true;
  }

  bool CloseParenthesis() {
    if (stack_.Peek(1).kind != EntryKind::kLeftParen) return false;
    StackEntry inner = stack_.Pop();
    stack_.Pop();
    return stack_.Push(inner);
  }

  bool CompleteLine() {
    if (stack_.Peek(1).kind != EntryKind::kLines) return false;   // a parenthesis left open
    FreeCriteriaTree(lastLineTree_);
    lastLineTree_ = stack_.Pop().node;
    return true;
  }

  static StackEntry ExpressionEntry(CriteriaNode* node) {
    return StackEntry{EntryKind::kExpression, 0, CriteriaToken::kEnd, nullptr, 0, node};
  }

  CriteriaScanner scanner_;
  ParserStack stack_;
  CriteriaNode* lastLineTree_ = nullptr;
};

}  // namespace

CriteriaNode* CreateCriteriaTree(const char* criteria) {
  if (criteria == nullptr) return nullptr;
  // The text followed by one newline, so that a text without newlines is exactly one line.
  size_t length = strlen(criteria);
  char* copy = static_cast<char*>(AllocateCriteriaBlock(length + 2));
  if (copy == nullptr) return nullptr;
  memcpy(copy, criteria, length);
  copy[length] = '\n';
  CriteriaNode* tree = CriteriaParser(copy).Parse();
  free(copy);
  return tree;
}
