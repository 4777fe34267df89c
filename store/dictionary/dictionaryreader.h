// The data-dictionary file reader: datadictionary.txt and the dictionary XML files it lists.
//
// The list file names XML files separated by white space; each XML file describes tables in the
// store's own element grammar (data-dictionary, table, columns, column, primary-key,
// foreign-keys ...). A table is read with libxml2's text reader into a tree of XmlTagInfo
// records, then built into a TableDefn and added to the dictionary. This module owns
// gv_tableTagInfo, the tree of the one table being read, which makes reading not re-entrant: read
// the dictionary from one thread, before the store is used. XML is read without network access
// and without loading external entities or DTDs.
#pragma once

#include <cstdint>

struct XmlTagInfo {
  char* tagName;
  char** attributeNames;     // recognised attributes, in the order name, system,
  char** attributeValues;    //   reference-table-name, isbidirectional
  int32_t attributeCount;
  char** values;             // text values (every list entry for "value")
  int32_t valueCount;
  XmlTagInfo* firstChild;
  XmlTagInfo* nextSibling;
};

// The longest file name the list file may hold.
enum : int { DATA_DICT_MAX_FILE_NAME = 127 };

// Reads "../data/datadictionary.txt", or when that cannot be opened and a root is set
// "<root>/data/datadictionary.txt" (store/base/datafiles.h), and loads every XML file it lists
// from the same directory. False when no list file was opened.
bool LoadAllDataDictFiles();
// Reads "<directory>/datadictionary.txt" and loads every listed file from that directory. False
// (without a message) when the list file cannot be opened.
bool LoadDataDictFiles(const char* directory);
// Clears gv_tableTagInfo and reads one XML file. False only for a null path. A file that cannot
// be opened, or does not parse to its end, is reported in the log ("Unable to open %s",
// "%s : failed to parse"); the tables read before the failure stay defined.
bool LoadDataDictFromXMLFile(const char* path);
// Reads one XML file and defines each table in it; always true, failures go to the log.
bool XmlDataParser(const char* path);

XmlTagInfo* CreateandInitXmlTagInfo();
// Releases the record, its whole subtree and all the siblings that follow it.
void FreeXmlTagInfoList(XmlTagInfo* tagInfo);
// Builds gv_tableTagInfo into a TableDefn and adds it to the dictionary; true on success.
bool BuildTableDefn();
XmlTagInfo* GetXmlTagInfoRoot();
