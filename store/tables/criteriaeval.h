// Binding a criteria tree to a table's columns and evaluating it against rows.
//
// Binding finds each leaf's column by name without regard to ASCII letter case and converts the
// leaf's literal once into the form the column's type compares; evaluation then reads only the
// tree and the row, so many threads may evaluate one bound tree at once. Evaluation walks the tree
// without recursion. Owns nothing beyond the literals it stores in the leaves, which the tree
// releases.
#pragma once

#include "common/vector.h"
#include "store/records/tablerecords.h"
#include "store/tables/criterianode.h"

// Sets colIndex and colType of every leaf from the column definitions (a Vector of ColumnDefn in
// column order) and converts the leaves' literals. A tree may be bound again to another column
// list. Always KT_STATUS_SUCCESS; a null tree or column list is accepted (a leaf then matches no
// column).
int BindCriteriaColumns(Vector* columns, CriteriaNode* tree);

// True when the row satisfies the bound tree; a null tree is true. A leaf whose name matched no
// column (or a column at position 256 or more, or a type that does not compare) is false, and so
// is a leaf on a null value of a non-text column or on a value shorter than its type's width.
bool EvaluateCriteria(const RowObject* row, const CriteriaNode* tree);
