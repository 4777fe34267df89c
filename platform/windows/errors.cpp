// The last error of the Windows platform layer: the system's own per-thread last error.
#include "platform/errors.h"

#include <windows.h>

uint32_t PlGetLastError() { return GetLastError(); }

void PlSetLastError(uint32_t code) { SetLastError(code); }
