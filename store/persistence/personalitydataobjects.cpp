// See personalitydataobjects.h.
#include "store/persistence/personalitydataobjects.h"
