// Saving data objects: one INSERT, UPDATE or DELETE per changed row unit, by its state.
//
// Tables are saved in foreign-key order (referenced tables first) for inserts and updates, and
// in the reverse order for deletes, so that neither a new child nor a removed parent meets its
// foreign key. An UPDATE writes exactly the columns the unit's collection holds (a NULL one as
// NULL), never defaults into columns the object did not fetch; defaults fill an INSERT only. Unit
// states stay the truth: a unit whose statement failed keeps its state and is tried again by the
// next save. Holds no state.
#pragma once

#include "store/persistence/dataobject.h"

// Saves every changed unit of every table; false when any statement failed or could not be
// written (every unit is still tried). A second save of a saved object issues nothing.
bool SaveDataObject(DataObject* dataObject);
// Saves every unit of one collection in order (inserts and updates, then deletes); false when
// any failed.
bool SaveRowCollection(RowCollection* collection, DataObject* dataObject);
// Saves one unit: state 2 or 6 INSERT (then 1), 5 UPDATE (then 1), any state with 1 and 8
// DELETE (then 8). True on success and for the states with nothing to issue (0, 1, 8, 10, 14);
// false, with [ERROR] lines, when the statement failed or cannot be written, and for a state
// that means nothing ([ERROR] "Invalid State for keyStr.  Cannot Save.\n").
bool SaveRowUnit(RowUnit* unit, DataObject* dataObject);
