// Small builders that add columns and joins to a SelectQuery; see selectquerybuilders.h.
#include "store/db/selectquerybuilders.h"
