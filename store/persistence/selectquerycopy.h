// Deep copies of select queries and criteria trees, for data objects that must not depend on a
// query their caller may free (clones, fetches by criteria).
//
// Copies live in the target pool (a whole query: in the new query's own pool) and share nothing
// with their source. Owns nothing.
#pragma once

#include "common/mempool.h"
#include "store/db/selectquery.h"

// A new query equal to source (columns, tables, joins, criteria, grouping, sorting, limits), to
// be released with FreeSelectQuery; none for none or when memory runs out.
SelectQuery* CopySelectQuery(const SelectQuery* source);
// A copy of a criteria tree in pool (parents set), walked without recursion; none for none or
// when memory runs out.
QueryCriterion* CopyQueryCriterion(const QueryCriterion* source, MemPool* pool);
