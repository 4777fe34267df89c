// See personalityfile.h.
#include "store/persistence/personalityfile.h"
