// The ODBC provider's operation table, on its own for the provider registry that loads it.
//
// The registry needs only the table; the provider's source (odbcdriver.h) in turn reports each
// connection's health to the health registry, which asks the provider registry which provider
// opened a handle. Keeping the table apart keeps those modules out of an include cycle.
#pragma once

#include "store/db/providertable.h"

// Named "ODBC"; defined with the operations of store/db/odbcdriver.h.
extern const DBProvider gv_odbcProvider;
