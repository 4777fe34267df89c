// Writing the pending changes of in-memory tables back to the database.
//
// SaveTable walks a table's rows under gv_tableStoreLock and issues one INSERT, UPDATE or DELETE
// per changed row, by its state. A row whose statement succeeded takes its new state (persisted,
// or gone after a delete); every other row keeps its state, so the next save tries it again. A
// connection that goes away stops the table at once (the rows not yet tried keep their state) and
// the pool hands a fresh connection to the next save; an INSERT whose reply was lost is looked up
// by its primary key before it is sent again, so nothing is saved twice.
//
// Row states: 2 and 6 are inserted, 5 updated, any state holding 1 and 8 deleted (the row leaves
// its table, its delete notification is sent once the save has given its lock back, and rowCount
// stays); every other state is left alone. A table loaded by a query updates only the columns
// its query delivered. A refused statement (a constraint, say) fails the save but lets the next
// row follow. The look-up of an INSERT of unknown outcome reads the row stored under the key back
// in the table's dialect: the same values mean the row is saved, a different row is reported and
// keeps its state, no row means the INSERT is sent. A table without a primary key has nothing to
// look the row up by: its INSERT is simply sent again, which may store the row twice.
//
// Threads: a save holds gv_tableStoreLock from before it takes its connection until after it
// gives it back; the saves of several tables run one after the other.
#pragma once

// Saves one table; false when the table, its data source map entry or its connection is missing,
// or when any row's statement failed or could not be written.
bool SaveTable(const char* tableName);
// SaveTable for every in-memory table (custom view data is skipped); false when any save was.
bool SaveAllTables();
// SaveTable for every table of "savetableslist.txt" (looked up under the store's root only);
// true when there is no list; false when any save failed.
bool SaveTablesFromList();
// SaveDataInXML for every file named in "defaultdata.txt"; true when there is no list; false
// when any file failed.
bool SaveDefaultData();
// Imports the XML data file into the in-memory tables and saves each table it names.
bool SaveDataInXML(const char* path);

// Called before each row's statement with the table's name and the row's position (from 0);
// none removes it. For tests that cut the connection at a chosen row.
void SetSaveTableRowHookForTesting(void (*hook)(const char* tableName, int rowIndex, void* context),
                                   void* context);
