// Table data from XML documents: every element named like a defined table becomes a new row of
// that table, its attributes giving the column values, and nested elements give rows of tables
// that refer to the rows around them.
//
// Key values may be written symbolically as "table:column:number"; an import replaces each symbol
// by an identifier drawn from the sequence generators, the same identifier for every occurrence of
// the symbol and for the same row named through a referencing column. The identifier map that
// remembers them lives for one import (LoadTableDataFromXMLNode hands it to its caller).
//
// Documents are parsed by libxml2 without network access, without loading external DTDs or
// entities and without substituting entities: a reference to an entity declared in the document
// stays in an attribute's text as written ("&name;"). The libxml2 operations that take a document
// or a node are in xmltabledatainternal.h, so that this header needs no libxml2 types.
//
// This module owns the working records of an import (element records, reference lists, the
// identifier map) and the libxml2 documents it parses; the rows belong to their tables once
// added. Rows added before a failure stay in their tables, marked ROW_NEW.
//
// Threads: an import runs on the caller's thread; two imports never share an identifier map.
// libxml2 is initialised once for the process before the first parse, and its global state is
// never torn down here (other threads may be reading other documents).
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/hashtable.h"
#include "common/status.h"
#include "common/vector.h"
#include "store/dictionary/dictionarymodel.h"

// One attribute of an element: copies of its name and of its text.
struct XMLAttribute {
  char* name;
  char* value;
};

// The working record of one element: a copy of its name and its attributes in document order.
struct XMLElementInfo {
  char* name;
  Vector* attributes;   // of XMLAttribute, owned
};

// One foreign key of the table of a row being built, with the text found for its local column.
struct ForeignKeyRef {
  char* referenceTableName;
  char* referenceColumn;
  char* localColumn;
  char* value;          // absent until found
};

// One primary-key column of the table of a row being built that is not also the local column of
// a foreign key, with the text found for it.
struct PrimaryKeyRef {
  char* columnName;
  char* value;          // absent until found
};

// Imports the rows of an XML file. True when every element was taken; false when the file does
// not parse or an element was refused (rows added before stay in their tables).
bool LoadTableDataFromXMLFile(const char* path);
// The same for a document of size bytes held in memory.
bool LoadTableDataFromXMLBuffer(const char* buffer, size_t size);

// Converts one attribute text into the stored form of a column of typeCode. On success the new
// value replaces the one in *valueSlot (which is released) and *lengthSlot holds its width; codes
// that store nothing (0 and above 22) leave both slots as they were. Answers KT_STATUS_SUCCESS, or
// KT_STATUS_FAILURE with the slots as they were for a missing text, an unreadable date or time
// text, or lack of memory.
int AllocateAndCopyColumnValue(void** valueSlot, int32_t* lengthSlot, uint8_t typeCode,
                               const char* text);

// The identifier an import's map holds for key; false when the map has none.
bool GetXMLIdentifier(const HashTable* idMap, const char* key, int32_t* identifier);
// Releases an identifier map handed out by LoadTableDataFromXMLNode (entries and record).
void FreeXMLIdentifierMap(HashTable* idMap);

// Releases an element record with its attribute copies.
void FreeXMLElementInfo(XMLElementInfo* elementInfo);

// Appends one ForeignKeyRef per foreign key of the table (list must be empty or hold refs), one
// PrimaryKeyRef per primary-key column that is not the local column of a foreign key. A table
// without constraints or foreign keys adds nothing. KT_STATUS_SUCCESS, or KT_STATUS_NO_MEMORY
// (the refs added so far stay in the list), KT_STATUS_FAILURE for a null argument.
int CollectForeignKeyRefs(Vector* list, const TableDefn* tableDefn);
int CollectPrimaryKeyRefs(Vector* list, const TableDefn* tableDefn);
// Release every ref of the list and its nodes; the list record stays the caller's.
void FreeForeignKeyRefs(Vector* list);
void FreePrimaryKeyRefs(Vector* list);
// Writes each ref's referenced table, referenced column and local column at [DEBUG].
void PrintForeignKeyRefs(const Vector* list);
