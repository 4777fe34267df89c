// The shared SELECT clause builders; see sqlclauses.h.
#include "store/db/sqlclauses.h"

#include <cstring>
#include <string_view>

#include "agent/logging/logwriter.h"

namespace {

// Indexed directly by a column's function code once AppendFunctionName has checked it against
// QUERY_FUNCTION_LAST, so the order of these names must follow the order of the function codes.
const char* const kFunctionNames[] = {"INVALID TYPE", "DISTINCT", "COUNT", "MIN",
                                      "MAX",          "SUM",      "AVG"};
// Indexed directly by a criterion's operator code, only after IsComparison or the AND/OR check has
// accepted it, so the order must follow the operator codes.
const char* const kOperatorNames[] = {"INVALID OPERATOR", "<",  ">",   "<=",   ">=",     "=",
                                      "!=",               "AND", "OR", "LIKE", "BETWEEN"};

// Substitutes "(null)" for a missing text so that a log line never receives a null pointer; it is
// also used when writing column names into the statement, so a column without a name appears there
// as "(null)".
const char* LoggedText(const char* text) { return text != nullptr ? text : "(null)"; }

// Casts a list node's element to the type the caller says the list holds; nothing checks that it
// really holds that type.
template <typename T>
const T* ElementOf(const VectorNode* node) {
  return static_cast<const T*>(node->element);
}

// A missing list and a list with no first node both count as empty.
bool IsEmpty(const Vector* list) { return list == nullptr || list->first == nullptr; }

// "<qualifier>." for a column: its table alias, else its table name, else nothing.
void AppendQualifier(const QueryColumn* column, std::string* out) {
  // The alias wins over the name. For example, alias "o" and table name "ORDERS" give "o.", name
  // "ORDERS" alone gives "ORDERS.", and neither gives nothing, so the column stands unqualified.
  const char* qualifier = column->tableAlias != nullptr ? column->tableAlias : column->tableName;
  if (qualifier == nullptr) return;
  out->append(qualifier);
  out->push_back('.');
}

bool AppendFunctionName(uint8_t function, std::string* out) {
  // Codes above the last valid one are logged and refused without writing anything, which keeps
  // the array index in range.
  if (function > QUERY_FUNCTION_LAST) {
    LogError("Invalid Column Function %u\n", static_cast<unsigned>(function));
    return false;
  }
  out->append(kFunctionNames[function]);
  return true;
}

bool AppendSelectColumn(const QueryColumn* column, std::string* out) {
  // An aggregate is written as " MAX(o.QTY)", or as " COUNT(*)" when it has no column name; an
  // aggregate's alias is never written.
  if (column->columnFunction != QUERY_FUNCTION_NONE) {
    out->push_back(' ');
    if (!AppendFunctionName(column->columnFunction, out)) return false;
    if (column->columnName == nullptr) {
      out->append("(*)");
      return true;
    }
    out->push_back('(');
    AppendQualifier(column, out);
    out->append(column->columnName);
    out->push_back(')');
    return true;
  }
  // A plain column needs a name. Its alias follows as " as <alias> ", so "o.QTY" with alias "q"
  // becomes "o.QTY as q ".
  if (column->columnName == nullptr) {
    LogError("Select column without a name\n");
    return false;
  }
  AppendQualifier(column, out);
  out->append(column->columnName);
  if (column->columnAlias != nullptr) {
    out->append(" as ");
    out->append(column->columnAlias);
    out->push_back(' ');
  }
  return true;
}

void AppendJoinAlias(const SqlDialectSpec& dialect, const char* alias, std::string* out) {
  // A join table without an alias writes nothing here; otherwise the dialect's joinAliasBefore
  // text, the alias and a space follow the table name.
  if (alias == nullptr) return;
  out->append(dialect.joinAliasBefore);
  out->append(alias);
  out->push_back(' ');
}

// One side of an ON pair: the column's own qualifier, or the join table's alias, else its name.
void AppendJoinColumn(const QueryColumn* column, const char* tableAlias, const char* tableName,
                      std::string* out) {
  // A qualifier on the column itself wins; only an unqualified column borrows its join side's
  // alias or table name. For example, base column "ID" under base alias "o" gives "o.ID".
  if (column->tableAlias != nullptr || column->tableName != nullptr) {
    AppendQualifier(column, out);
  } else {
    const char* qualifier = tableAlias != nullptr ? tableAlias : tableName;
    if (qualifier != nullptr) {
      out->append(qualifier);
      out->push_back('.');
    }
  }
  out->append(LoggedText(column->columnName));
}

bool AppendOnCondition(const QueryJoin* join, std::string* out) {
  // A join lacking either column list gets no ON condition and still succeeds. An empty base list,
  // or a reference list with fewer entries than the base list, is refused.
  if (join->baseColumns == nullptr || join->refColumns == nullptr) return true;
  if (IsEmpty(join->baseColumns) || join->refColumns->count < join->baseColumns->count) {
    LogError("Join column lists of %s and %s do not pair up\n", LoggedText(join->baseTableName),
             LoggedText(join->refTableName));
    return false;
  }
  out->append(" on ");
  const VectorNode* reference = join->refColumns->first;
  // Pairs the i-th base column with the i-th reference column; reference columns beyond the base
  // list's length are ignored. Base [A,B] and ref [X,Y] give " on o.A = c.X and o.B = c.Y ".
  for (const VectorNode* base = join->baseColumns->first; base != nullptr; base = base->next) {
    // Catches a reference list whose linked nodes run out before its count says they should.
    if (reference == nullptr) {
      LogError("Join column lists of %s and %s do not pair up\n",
               LoggedText(join->baseTableName), LoggedText(join->refTableName));
      return false;
    }
    AppendJoinColumn(ElementOf<QueryColumn>(base), join->baseTableAlias, join->baseTableName, out);
    out->append(" = ");
    AppendJoinColumn(ElementOf<QueryColumn>(reference), join->refTableAlias, join->refTableName,
                     out);
    if (base->next != nullptr) out->append(" and ");
    reference = reference->next;
  }
  out->push_back(' ');
  return true;
}

// " <low> and <high> ": a BETWEEN value read as two bounds, each written as a literal of the
// column's type.
bool AppendBetweenValue(const SqlDialectSpec& dialect, const QueryCriterion* leaf,
                        std::string* out) {
  // The value is read as valueLength bytes, not up to a terminator.
  const std::string_view value(leaf->value != nullptr ? leaf->value : "", leaf->valueLength);
  size_t separator = std::string_view::npos;
  // Finds the first " and " in any letter case (OR-ing 0x20 lower-cases an ASCII letter). For
  // example, "1 AND 10" splits at offset 1 into "1" and "10". Because the first match wins, a low
  // bound that itself contains " and " is split there.
  for (size_t at = 0; at + 5 <= value.size(); ++at) {
    if (value[at] == ' ' && value[at + 4] == ' ' && (value[at + 1] | 0x20) == 'a' &&
        (value[at + 2] | 0x20) == 'n' && (value[at + 3] | 0x20) == 'd') {
      separator = at;
      break;
    }
  }
  const size_t before = out->size();
  if (separator != std::string_view::npos) {
    out->push_back(' ');
    const uint8_t type = leaf->column->dataType;
    if (AppendSqlLiteralFromText(out, value.substr(0, separator), type, dialect.literals)) {
      out->append(" and ");
      if (AppendSqlLiteralFromText(out, value.substr(separator + 5), type, dialect.literals)) {
        out->push_back(' ');
        return true;
      }
    }
  }
  // Cuts the text back to its length on entry, so that no half-written bound stays behind after a
  // failure.
  out->resize(before);
  LogError("BETWEEN value of column %s is not \"low and high\" of its type\n",
           LoggedText(leaf->column->columnName));
  return false;
}

// " <literal> " of a comparison value in the stored form of the column's type.
bool AppendComparisonValue(const SqlDialectSpec& dialect, const QueryCriterion* leaf,
                           std::string* out) {
  // BETWEEN takes two bounds, so it goes through the splitting path instead of a single literal.
  if (leaf->operator_ == QUERY_OPERATOR_BETWEEN) return AppendBetweenValue(dialect, leaf, out);
  out->push_back(' ');
  // A missing value is refused here. The length is narrowed to int32_t for the literal writer.
  if (leaf->value == nullptr ||
      !AppendSqlLiteral(out, leaf->value, static_cast<int32_t>(leaf->valueLength),
                        leaf->column->dataType, dialect.literals)) {
    LogError("Criterion value of column %s cannot be written as SQL\n",
             LoggedText(leaf->column->columnName));
    return false;
  }
  out->push_back(' ');
  return true;
}

bool IsComparison(uint8_t operator_) {
  // Accepts the range from LESS to NOT_EQUAL plus LIKE and BETWEEN; AND, OR and INVALID fall
  // outside, so they cannot compare a column.
  return (operator_ >= QUERY_OPERATOR_LESS && operator_ <= QUERY_OPERATOR_NOT_EQUAL) ||
         operator_ == QUERY_OPERATOR_LIKE || operator_ == QUERY_OPERATOR_BETWEEN;
}

bool CheckLeaf(const QueryCriterion* leaf) {
  if (!IsComparison(leaf->operator_)) {
    LogError("Criterion operator %u cannot compare a column\n",
             static_cast<unsigned>(leaf->operator_));
    return false;
  }
  if (leaf->column->columnName == nullptr) {
    LogError("Criterion without a column name\n");
    return false;
  }
  return true;
}

// Writes " <qualifier>.<column> <operator> " followed by " <literal> ". For example, "o.QTY" with
// ">" gives " o.QTY >  <literal> ", with two spaces before the literal.
bool AppendLeaf(const SqlDialectSpec& dialect, const QueryCriterion* leaf, std::string* out) {
  if (!CheckLeaf(leaf)) return false;
  const char* qualifier =
      leaf->column->tableAlias != nullptr ? leaf->column->tableAlias : leaf->column->tableName;
  if (qualifier != nullptr) {
    out->push_back(' ');
    out->append(qualifier);
    out->push_back('.');
  }
  out->append(leaf->column->columnName);
  out->push_back(' ');
  out->append(kOperatorNames[leaf->operator_]);
  out->push_back(' ');
  return AppendComparisonValue(dialect, leaf, out);
}

// Declared ahead because AppendLogicalNode and AppendNode call each other; the recursion is as
// deep as the criteria tree.
bool AppendNode(const SqlDialectSpec& dialect, const QueryCriterion* node, uint8_t parentOperator,
                std::string* out);

bool AppendLogicalNode(const SqlDialectSpec& dialect, const QueryCriterion* node,
                       uint8_t parentOperator, std::string* out) {
  if (node->operator_ != QUERY_OPERATOR_AND && node->operator_ != QUERY_OPERATOR_OR) {
    LogError("Criterion operator %u cannot join two criteria\n",
             static_cast<unsigned>(node->operator_));
    return false;
  }
  if (node->left == nullptr || node->right == nullptr) {
    LogError("Criterion %s without both operands\n", kOperatorNames[node->operator_]);
    return false;
  }
  // AND binds tighter than OR in SQL: an OR below an AND keeps its meaning only in parentheses.
  const bool grouped = node->operator_ == QUERY_OPERATOR_OR && parentOperator == QUERY_OPERATOR_AND;
  // For example, AND(a, OR(b, c)) is written "a AND (b OR c)". An AND under an OR, or an OR under
  // an OR, needs no parentheses and gets none.
  if (grouped) out->push_back('(');
  // Each child receives this node's operator as its parent, which is what lets the child decide
  // whether to group itself.
  if (!AppendNode(dialect, node->left, node->operator_, out)) return false;
  out->push_back(' ');
  out->append(kOperatorNames[node->operator_]);
  out->push_back(' ');
  if (!AppendNode(dialect, node->right, node->operator_, out)) return false;
  if (grouped) out->push_back(')');
  return true;
}

bool AppendNode(const SqlDialectSpec& dialect, const QueryCriterion* node, uint8_t parentOperator,
                std::string* out) {
  // Any node that carries a column is treated as a leaf, whatever its left and right hold; every
  // other node must be AND or OR.
  if (node->column != nullptr) return AppendLeaf(dialect, node, out);
  return AppendLogicalNode(dialect, node, parentOperator, out);
}

// The having condition: the aggregate of its column (or the column itself), the operator and the
// value.
bool AppendHaving(const SqlDialectSpec& dialect, const QueryCriterion* having, std::string* out) {
  // A having condition is a single comparison on one column; an AND/OR tree is refused here.
  if (having->column == nullptr) {
    LogError("Having condition must compare one column\n");
    return false;
  }
  const QueryColumn* column = having->column;
  if (!IsComparison(having->operator_)) {
    LogError("Criterion operator %u cannot compare a column\n",
             static_cast<unsigned>(having->operator_));
    return false;
  }
  out->append("having ");
  // An aggregate without a column name becomes "(*)". Unlike the select list, a plain column here
  // still needs a name.
  if (column->columnFunction != QUERY_FUNCTION_NONE) {
    out->push_back(' ');
    if (!AppendFunctionName(column->columnFunction, out)) return false;
    out->push_back('(');
    if (column->columnName != nullptr) {
      AppendQualifier(column, out);
      out->append(column->columnName);
    } else {
      out->push_back('*');
    }
    out->append(") ");
  } else {
    if (column->columnName == nullptr) {
      LogError("Criterion without a column name\n");
      return false;
    }
    out->push_back(' ');
    AppendQualifier(column, out);
    out->append(column->columnName);
    out->push_back(' ');
  }
  out->push_back(' ');
  out->append(kOperatorNames[having->operator_]);
  out->push_back(' ');
  return AppendComparisonValue(dialect, having, out);
}

}  // namespace

bool AppendColumnsClause(const SqlDialectSpec&, const Vector* columns, std::string* out) {
  // A missing list writes nothing and succeeds; columns are separated by "," and the last one is
  // followed by " \n".
  if (columns == nullptr) return true;
  for (const VectorNode* node = columns->first; node != nullptr; node = node->next) {
    if (!AppendSelectColumn(ElementOf<QueryColumn>(node), out)) return false;
    out->append(node->next != nullptr ? "," : " \n");
  }
  return true;
}

bool AppendJoinsClause(const SqlDialectSpec& dialect, const Vector* joins, std::string* out) {
  if (joins == nullptr) return true;
  bool baseWritten = false;
  for (const VectorNode* node = joins->first; node != nullptr; node = node->next) {
    const QueryJoin* join = ElementOf<QueryJoin>(node);
    // The base table is written once only. When the dialect sets joinSkipsFirstWithoutBase, joins
    // without a base name are passed over until one has it. Otherwise the first join writes its
    // base even without a name, leaving only spaces and its alias.
    if (!baseWritten && !(dialect.joinSkipsFirstWithoutBase && join->baseTableName == nullptr)) {
      out->push_back(' ');
      if (join->baseTableName != nullptr) out->append(join->baseTableName);
      out->push_back(' ');
      AppendJoinAlias(dialect, join->baseTableAlias, out);
      baseWritten = true;
    }
    // Only inner and left joins exist here; any other type refuses the whole clause.
    if (join->joinType == QUERY_INNER_JOIN) {
      out->append(" inner join ");
    } else if (join->joinType == QUERY_LEFT_JOIN) {
      out->append(" left join ");
    } else {
      LogError("Invalid Join Type\n");
      return false;
    }
    if (join->refTableName == nullptr) {
      LogError("Join without a joined table\n");
      return false;
    }
    out->push_back(' ');
    out->append(join->refTableName);
    out->push_back(' ');
    AppendJoinAlias(dialect, join->refTableAlias, out);
    if (!AppendOnCondition(join, out)) return false;
  }
  return true;
}

// The dialect supplies the text on both sides of an alias, so alias syntax differs per dialect
// while names and separators stay the same.
bool AppendTableListClause(const SqlDialectSpec& dialect, const Vector* tables, std::string* out) {
  if (tables == nullptr) return true;
  for (const VectorNode* node = tables->first; node != nullptr; node = node->next) {
    const QueryTable* table = ElementOf<QueryTable>(node);
    if (table->tableName == nullptr) {
      LogError("Table list entry without a table name\n");
      return false;
    }
    out->append(table->tableName);
    if (table->tableAlias != nullptr) {
      out->append(dialect.tableAliasBefore);
      out->append(table->tableAlias);
      out->append(dialect.tableAliasAfter);
    }
    out->append(node->next != nullptr ? ", " : "\n");
  }
  return true;
}

bool AppendWhereClause(const SqlDialectSpec& dialect, const QueryCriterion* root,
                       std::string* out) {
  // "where " is appended before the tree is checked, so a failing tree leaves it in the text and
  // the caller must discard the result.
  out->append("where ");
  return AppendCriteriaTree(dialect, root, out);
}

bool AppendCriteriaTree(const SqlDialectSpec& dialect, const QueryCriterion* node,
                        std::string* out) {
  if (node == nullptr) {
    LogError("Empty criterion\n");
    return false;
  }
  // INVALID as the root's parent means a root OR is never put in parentheses.
  return AppendNode(dialect, node, QUERY_OPERATOR_INVALID, out);
}

bool AppendGroupByClause(const SqlDialectSpec& dialect, const QueryGroupBy* groupBy,
                         std::string* out) {
  // A missing or empty column list is refused, because "group by" with nothing after it is not
  // valid.
  if (IsEmpty(groupBy->columns)) {
    LogError("Group-by without columns\n");
    return false;
  }
  out->append("group by ");
  for (const VectorNode* node = groupBy->columns->first; node != nullptr; node = node->next) {
    const QueryColumn* column = ElementOf<QueryColumn>(node);
    // A column's alias replaces its qualified name when grouping.
    if (column->columnAlias != nullptr) {
      out->append(column->columnAlias);
    } else {
      // Under a table alias the table's own name is not in scope: qualify by the alias.
      AppendQualifier(column, out);
      out->append(LoggedText(column->columnName));
    }
    out->append(node->next != nullptr ? "," : "\n");
  }
  // A group-by without a having condition is complete after its column list.
  if (groupBy->having == nullptr) return true;
  return AppendHaving(dialect, groupBy->having, out);
}

bool AppendSortClause(const SqlDialectSpec&, const QuerySort* sort, std::string* out) {
  // As with group-by, a sort without columns is refused.
  if (IsEmpty(sort->columns)) {
    LogError("Order-by without columns\n");
    return false;
  }
  out->append("order by ");
  for (const VectorNode* node = sort->columns->first; node != nullptr; node = node->next) {
    const QueryColumn* column = ElementOf<QueryColumn>(node);
    AppendQualifier(column, out);
    out->append(LoggedText(column->columnName));
    out->append(node->next != nullptr ? "," : " ");
  }
  // One direction applies to every sort column: a nonzero ascending gives " asc ", zero gives "
  // desc ". For example, columns A and B sorted descending give "order by A,B  desc ".
  out->append(sort->ascending != 0 ? " asc " : " desc ");
  return true;
}
