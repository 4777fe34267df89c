// Runs SQL on the test suite's embedded Firebird database with isql-fb, for the tests that prove
// SQL on Firebird, where no ODBC driver exists.
//
// The database and the program come from the engine environment of scripts/engines.sh:
// KT_FIREBIRD_DATABASE (a file created with DEFAULT CHARACTER SET ISO8859_1) and KT_ISQL_FB.
// Texts travel as ISO8859_1 bytes both ways (isql-fb runs with -ch ISO8859_1 and reads the script
// from a file: from standard input it drops every non-ASCII byte). Embedded Firebird lets one
// process at a time open the file, so every run holds an exclusive lock on
// KT_FIREBIRD_DATABASE.lock: test programs that run at once take turns. Reach the database only
// through this helper.
#pragma once

#include <string>
#include <vector>

namespace kttest {

// Runs script (statements each ended by ';', autocommitted by isql-fb; end with COMMIT; after
// DML) with `isql-fb -q -b -ch ISO8859_1 -user SYSDBA -i FILE $KT_FIREBIRD_DATABASE`. True when
// isql-fb ran and reported no error; *output holds what it wrote (its standard output, then
// its error output). False when a variable is missing, isql-fb cannot run or a statement
// failed (-b stops at the first one); *output then says why.
// For output that is easy to read, begin a query script with SET LIST ON;: each row is then a
// block of "NAME  value" lines ("<null>" for an SQL NULL) followed by a blank line.
bool RunFirebirdScript(const std::string& script, std::string* output);

// The value of column `name` in the rows of SET LIST ON output, in row order (the text after the
// name and its padding, with trailing spaces kept; "<null>" for an SQL NULL).
std::vector<std::string> FirebirdListValues(const std::string& output, const std::string& name);

}  // namespace kttest
