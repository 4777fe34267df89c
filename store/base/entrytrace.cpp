// The store's entry line; see entrytrace.h.
#include "store/base/entrytrace.h"

#include "agent/logging/logwriter.h"

void LogEntry(const char* operation) { LogTrace("@@@ Inside %s @@@\n", operation); }
