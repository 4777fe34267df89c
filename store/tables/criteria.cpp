// The table store's lock key; see criteria.h.
#include "store/tables/criteria.h"

int gv_tableStoreLock = 0;
