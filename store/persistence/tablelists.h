// The store's three list files: which tables to load at start-up (and how), which tables to save,
// and which XML files hold the default data of a new database.
//
// Reading only: the files are read whole line by line (no length limit, a CR before the newline
// stripped) into plain entries that the loaders and savers walk. Owns nothing beyond the entries
// it hands out.
#pragma once

#include <string>
#include <vector>

// One line of "loadtablelist.txt": a table loaded whole (empty query) or through its query.
struct LoadListEntry {
  std::string tableName;
  std::string query;
  // True when a space followed the name (the line had more than a name), whether or not the rest
  // was a query; the loader logs such whole-table lines, not bare names.
  bool hasRest = false;
};

// Parses the text of a load list: the text before the first space is the table name; the rest
// is a query when it contains "select" or "SELECT", otherwise ignored. Empty lines are skipped.
std::vector<LoadListEntry> ParseLoadTableList(const std::string& text);
// Parses the text of a save list: the table name of each line, before its first space.
std::vector<std::string> ParseSaveTablesList(const std::string& text);
// Parses the text of a default-data list: file names separated by white space.
std::vector<std::string> ParseDefaultDataList(const std::string& text);

// Reads a list file of the store's data folder whole into *text (its lines joined by "\n", line
// ends of either kind) and gives the folder it was found in, ending with '/', in *folder (files
// the list names are looked for there). The places are those of the store's configuration files
// (store/base/datafiles.h): "../data/<name>", then "<root>/data/<name>" while a root is set, the
// second logged as "Opening <path>" at DEBUG level; with rootOnly only the second. False when no
// place opens.
bool ReadListFile(const char* name, bool rootOnly, std::string* text, std::string* folder);
// The same for a list at exactly path.
bool ReadListFileAt(const char* path, std::string* text, std::string* folder);
