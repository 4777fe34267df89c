// Changing the row units of data objects: inserting, updating, deleting (also by a criteria
// text), finding, setting values, adding collections, and the small builders of value arrays.
//
// Every change is a change of a unit's state bits (1 persisted, 2 new, 4 updated, 8 deleted),
// which saving reads. Whatever a caller hands in is copied into the object's pool, so the
// caller's arrays and units stay the caller's. Key columns of persisted units never change (the
// UPDATE would then aim at another row); a new unit's key may change while it stays unique.
// Criteria selections hold gv_tableStoreLock and evaluate rows made in scratch memory.
#pragma once

#include <cstdint>

#include "store/persistence/dataobject.h"
#include "store/records/tablerecords.h"

// Copies the unit (as many values as the table's collection has columns: columnCount, or all
// when it is 0) into the object with state 2, filling absent generated values and defaults.
// False for a key held already ([DEBUG] "Row with keyStr %s already exists.\n"), an unknown
// collection, a value count that differs from the collection's, or a generator without a value.
bool InsertRowUnit(RowUnit* unit, DataObject* dataObject);
// The object's unit of the same key takes copies of the unit's values and the updated bit.
bool UpdateRowUnit(RowUnit* unit, DataObject* dataObject);
// The object's unit of the same key gets the deleted bit; false when there is none.
bool DeleteRowUnit(RowUnit* unit, DataObject* dataObject);
RowUnit* FindRowUnit(RowUnit* unit, DataObject* dataObject);
// Marks every unit of the table that the criteria text selects as deleted; false for a text that
// does not parse or an unknown table.
bool DeleteRowUnitOnCriteria(const char* tableName, DataObject* dataObject, const char* criteria);
// The first unit of the table that the criteria text selects, or none.
RowUnit* GetRowUnitOnCriteria(const char* tableName, DataObject* dataObject, const char* criteria);

// The table's last unit takes a copy of the value (none: NULL) and the updated bit.
bool SetValueForRowUnit(const char* columnName, const char* tableName, const void* value,
                        int32_t length, DataObject* dataObject);
// Every unit of the table takes the value; refused as a whole (nothing changed) when it would
// change a persisted unit's key or give two units one key.
bool SetValueForAllRowUnits(const char* columnName, const char* tableName, const void* value,
                            int32_t length, DataObject* dataObject);

bool InsertRowIntoDO(DataObject* dataObject, const char* tableName, void** values,
                     int32_t* lengths);
// texts: one per column of the table's collection (none: NULL), converted by column type.
bool InsertStringRowIntoDO(DataObject* dataObject, const char* tableName, char** texts);
// Adds an empty collection of the named columns (ending with none), or of every column for none.
bool AddNewRowCollectionToDO(DataObject* dataObject, const char* tableName, char** columnNames);

// Builders of the arrays callers pass in, in the object's pool: n texts ending with none, n texts
// (none stays none), n integers.
char** MakeColumnList(DataObject* dataObject, int n, ...);
char** MakeStringColumnValuesList(DataObject* dataObject, int n, ...);
int32_t* MakeLengthList(DataObject* dataObject, int n, ...);

// The unit as a row of its table in definition order, in the object's pool, for an INSERT:
// absent values take the column default, else NULL where the column allows it; none with
// [ERROR] "Cannot save RowUnit. Column %s is not not nullable and does not have a default
// value\n" otherwise. Its flags are the unit's state.
RowObject* GetRowObjectFromRowUnit(RowUnit* unit, DataObject* dataObject);
