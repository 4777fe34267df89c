// See storedqueries.h.
#include "store/persistence/storedqueries.h"
