// See tesselstartup.h.
#include "store/persistence/tesselstartup.h"
