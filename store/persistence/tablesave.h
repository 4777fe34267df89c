// Writing the pending changes of in-memory tables back to the database.
//
// SaveTable walks a table's rows under gv_tableStoreLock and issues one INSERT, UPDATE or DELETE
// per changed row, by its state. A row whose statement succeeded takes its new state (persisted,
// or gone after a delete); every other row keeps its state, so the next save tries it again. A
// connection that goes away stops the table at once (the rows not yet tried keep their state) and
// the pool hands a fresh connection to the next save; an INSERT whose reply was lost is looked up
// by its primary key before it is sent again, so nothing is saved twice.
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
