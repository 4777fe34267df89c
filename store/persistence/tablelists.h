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
};

// Parses the text of a load list: the text before the first space is the table name; the rest
// is a query when it contains "select" or "SELECT", otherwise ignored. Empty lines are skipped.
std::vector<LoadListEntry> ParseLoadTableList(const std::string& text);
// Parses the text of a save list: the table name of each line, before its first space.
std::vector<std::string> ParseSaveTablesList(const std::string& text);
// Parses the text of a default-data list: file names separated by white space.
std::vector<std::string> ParseDefaultDataList(const std::string& text);
