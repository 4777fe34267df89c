// The clause builders of a SELECT statement, shared by every SQL dialect.
//
// Each builder appends its clause of a SelectQuery to the statement text and reads what its
// dialect writes its own way (aliases, the first join) from the dialect's record. A builder that
// meets something it cannot write (a join type other than inner or left, an operator that does not
// belong where it stands, a value the literal writer refuses) writes an [ERROR] line and answers
// false; the statement is then refused whole. Texts grow as needed: nothing is cut. A criterion
// tree is written in order (left, node, right), with an OR that stands under an AND put in
// parentheses so that the text selects what the tree says. Owns nothing.
#pragma once

#include <string>

#include "store/db/selectquery.h"
#include "store/db/sqldialects.h"

// Column clause: every column of the select list, then " \n".
bool AppendColumnsClause(const SqlDialectSpec& dialect, const Vector* columns, std::string* out);
// Join clause: the first join's base table, then every joined table and its ON condition.
bool AppendJoinsClause(const SqlDialectSpec& dialect, const Vector* joins, std::string* out);
// Table list: every table with its alias, separated by ", ", then "\n".
bool AppendTableListClause(const SqlDialectSpec& dialect, const Vector* tables, std::string* out);
// Where clause: "where " and the criteria tree.
bool AppendWhereClause(const SqlDialectSpec& dialect, const QueryCriterion* root,
                       std::string* out);
// The criteria tree alone.
bool AppendCriteriaTree(const SqlDialectSpec& dialect, const QueryCriterion* node,
                        std::string* out);
// Group-by clause with its having condition.
bool AppendGroupByClause(const SqlDialectSpec& dialect, const QueryGroupBy* groupBy,
                         std::string* out);
// Order-by clause with its direction.
bool AppendSortClause(const SqlDialectSpec& dialect, const QuerySort* sort, std::string* out);

// A dialect's clause builders, each named after its dialect; the SELECT skeleton calls them
// through this table.
struct SqlClauseTable {
  bool (*generateColumnsStr)(const Vector* columns, std::string* out);
  bool (*generateJoinsStr)(const Vector* joins, std::string* out);
  bool (*generateTableListStr)(const Vector* tables, std::string* out);
  bool (*generateCriteriaStr)(const QueryCriterion* root, std::string* out);
  bool (*genCriteriaString)(const QueryCriterion* node, std::string* out);
  bool (*generateGroupByStr)(const QueryGroupBy* groupBy, std::string* out);
  bool (*generateSortColumnStr)(const QuerySort* sort, std::string* out);
};
