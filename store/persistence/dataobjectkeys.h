// Key strings of data-object row units and the checks around them.
//
// A unit's key names its table and its primary-key values in the order of the table's
// primary-key columns. Every part is length-prefixed ("<length>:<text>", the NULL mark "N"), so
// no two distinct rows share a key whatever their values or lengths; keys live only in memory and
// have no length limit. This module owns the key table's growth and the key checks; keys are
// compared exactly.
#pragma once

#include "common/mempool.h"
#include "common/vector.h"
#include "store/db/selectquery.h"
#include "store/persistence/dataobject.h"

// The unit's key in pool, or none with an [ERROR] line. columnList names the unit's values in
// order; without one, the query's column list for the unit's table is used (both none: [ERROR]
// "Cannot construct keystring.  Both selectQueryPtr and columnList are NULL").
char* GenerateKeyString(RowUnit* unit, SelectQuery* query, Vector* columnList, MemPool* pool);
// True when the key was new and now leads to the unit; false (with [DEBUG] "HashKey %s Not
// Inserted\n") when it is held already or cannot be entered.
bool CheckForPKEntry(const char* key, RowUnit* unit, DataObject* dataObject);
// True when the columns (columnList, else the query's columns of the table) include every
// primary-key column of the table; false with an [ERROR] line otherwise.
bool CheckSelectedColumnsForPK(const char* tableName, SelectQuery* query, Vector* columnList,
                               MemPool* pool);
