// Ordering table names by their foreign keys: referenced tables before the tables that refer to
// them, so that a data object is fetched, shown and saved parent first.
//
// The sort is depth first with on-path marks: a reference back to a table already on the current
// path (a self-reference, or a cycle) counts as no reference, so every input ends. Acyclic input
// keeps the order of the input wherever the references leave a choice. Owns nothing beyond what
// it hands back: the sorted list lives in the caller's pool.
#pragma once

#include "common/mempool.h"
#include "common/vector.h"

// A new list, its record, nodes and names in pool, holding each name of names once (compared
// without regard to letter case) in foreign-key order; none with an [ERROR] line for a null
// argument or when memory runs out. A table without a definition is placed as one that refers to
// nothing, with [ERROR] "No Table Definition found for table %s.\n".
Vector* SortTableByFK(Vector* names, MemPool* pool);

// One step of the sort: places name after the tables of remaining it refers to (those first,
// depth first), appending pool copies to sorted and removing every placed name from remaining.
// remaining holds heap texts (as CloneVector makes them); a removed name is freed.
void SortTablesForDO(const char* name, Vector* remaining, Vector* sorted, MemPool* pool);

// Appends a pool copy of text to a list whose record and nodes live in pool. False when memory
// runs out. Lists built this way are never given to FreeVector: they go away with their pool.
bool AppendPoolListText(Vector* list, const char* text, MemPool* pool);
// A new empty list whose record lives in pool; none when memory runs out.
Vector* CreatePoolList(MemPool* pool);
