// Cloning data objects and merging one into another.
//
// A clone and a merge destination get copies of everything they take, in their own pool, so the
// source stays whole and usable and both objects are freed independently. A clone also gets its
// own copy of the source's select query. Merging brings the source's changed rows into the
// destination by key and by column name.
#pragma once

#include "store/persistence/dataobject.h"

// A new object with copies of every collection and unit (states and keys kept), or none: a unit
// that cannot be copied fails the whole clone, which is freed.
DataObject* CloneDataObject(DataObject* dataObject);
// A copy of the collection and its units in the new object's pool (not yet chained into it).
RowCollection* CloneRowCollection(RowCollection* collection, DataObject* newObject,
                                  DataObject* source);
// A copy of the unit in the new object's pool, entered in its key table; none with [ERROR]
// "Cannot add the newRowUnit into hash table.\n" when its key is taken.
RowUnit* CloneRowUnit(RowUnit* unit, DataObject* newObject, DataObject* source);
// Brings the source's rows into the destination and answers it, or none with an [ERROR] line.
// A unit whose key the destination holds: an update (5) takes its values, a delete (1 and 8)
// marks the destination's unit deleted, a new one (2, 6) is refused with [ERROR] "Cannot Insert
// Row with keystring %s.  Row already exists."; other states change nothing. A unit the
// destination lacks is added by its bits: 1 and 8 as a delete (9); 2 and 8 not at all; 2 or 6
// as new (2); 1 and 4 as an update (5); 1 as stored (1). Columns are matched by name.
DataObject* MergeDataObject(DataObject* destination, DataObject* source);
