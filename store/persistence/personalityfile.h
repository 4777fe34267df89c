// Reading PersonalityConfiguration files: the elements of the file, the personalities they define
// (added to gv_personalityDefnVect) and the index tables "<dominant table>_IDX" they ask for.
//
// Holds no state: the element list of one file lives only while that file is read. Files are
// parsed without network access, DTD loading or entity substitution.
#pragma once

#include "common/vector.h"
#include "store/persistence/dataobjectrecords.h"

// Reads the file: its index tables are created and its personalities added. 1 read (an index
// table that exists already is normal), 0 not parsed or a personality or index table could not
// be made, 99 out of memory.
int CreatePersonalityFromXMLFile(const char* path);
// The element walk over a parsed file (TraverseNodes, CreateDoNodeAndSave) is declared in
// personalityfileinternal.h with the libxml2 types. elements below is a Vector of XMLElementInfo
// (store/tables/xmltabledata.h), each owned by the list.

// Creates the index table of every DominantTableConfig element with isindexed "true" over the
// dominant table's connection. Goes on past a failure; true when every index table was created or
// existed already.
bool CreateIndexTable(Vector* elements);
// Adds a personality for each PersonalityConfiguration element with the ConstituentTable elements
// that follow it; 1, 0 on failure, 99 out of memory.
int CreateAndAddPersonalityDefn(Vector* elements);

// The primary-key ColumnDefns of the table in key order (borrowed from the dictionary: release
// only the vector, with FreeVector and free); none with an [ERROR] line.
Vector* GetPKColumnInfo(const char* tableName);
// The index table's key column text for those columns in the dialect of the table's connection
// ("<name> <type>, " per column); a new text, none for a key type it cannot write.
char* ConstructPKColumnString(const char* tableName, Vector* pkColumns);
// "<col> = <literal> " per key column, joined by "AND ", the literals written by the SQL literal
// writer at the key column's type and width; a new text, none for a missing key value or a type
// it cannot write.
char* ConstructPKValueString(const char* dominantTable, const RowUnit* unit);
