// Data objects by personality: a dominant table's rows fetched with their constituent rows (all,
// by one row unit, by a criterion), several personalities merged into one object, and the deep
// retrieval of a dominant row through its index table.
//
// Holds no state. Each answer is a new DataObject owned by the caller (FreeDataObject); the
// queries, result sets, texts and intermediate objects made on the way are released here.
#pragma once

#include "common/vector.h"
#include "store/db/selectquery.h"
#include "store/persistence/dataobject.h"

// Every row of the personality's dominant table left-joined with its constituent rows, each
// constituent joined on its own foreign key to the dominant table; none with an [ERROR] line.
DataObject* GetDOFromPersonality(const char* personalityName);
// The objects of the named personalities (a Vector of names) merged into one; none with an
// [ERROR] line when one cannot be fetched or merged.
DataObject* GetDOFromPersonalities(Vector* personalityNames);
// The dominant row of unit (a unit of the dominant table) with its constituent rows.
DataObject* GetDOFromPersonalityByRowUnit(const char* personalityName, RowUnit* unit);
DataObject* GetDOFromPersonalitiesByRowUnit(Vector* personalityNames, RowUnit* unit);
// The personality's tables' rows under the criterion (the caller keeps its criterion).
DataObject* GetDOFromPersonalityByCriteria(const char* personalityName,
                                           QueryCriterion* criterion);
DataObject* GetDOFromPersonalitiesByCriteria(Vector* personalityNames, QueryCriterion* criterion);
// The dominant row of unit with the rows of every table its index table "<table>_IDX" lists for
// it; none with an [ERROR] line when nothing is indexed.
DataObject* DeepRetrieveDO(const char* dominantTable, RowUnit* unit);
