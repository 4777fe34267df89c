// Where the shell runs: the root made absolute, its data folder checked, and the working
// directory moved so that the store reads the root's own files.
//
// The store looks for each configuration file at "../data/<name>" relative to the working
// directory before "<root>/data/<name>". The shell therefore works in "<root>/logs" (made when
// missing), whose "../data" is the root's own data folder, after checking that it really is the
// same directory (a symbolic link could make ".." lead elsewhere). The ODBC configuration files
// named by ODBCSYSINI and ODBCINI are made absolute before the move, so they stay the user's;
// relative paths inside them (a SQLite Database=) are relative to "<root>/logs". Holds no state
// beyond those two environment variables.
#pragma once

#include <string>

// The absolute form of path, relative paths taken from base (the directory the shell started
// in). The text is not resolved further.
std::string AbsolutePath(const std::string& path, const std::string& base);

// Prepares the root named by the user ("" for the current directory): *root is its absolute
// path. False, with *error (one line), when the root or its data folder is missing, the logs
// folder cannot be made, or its "../data" is not the root's data folder.
bool PrepareWorkplace(const std::string& rootArgument, std::string* root, std::string* error);
