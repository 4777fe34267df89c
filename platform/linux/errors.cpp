// The per-thread last error of the Linux platform layer.
//
// Owns one thread_local code per thread; nothing else.
#include "platform/errors.h"

namespace {

thread_local uint32_t t_lastError = KT_ERROR_SUCCESS;

}  // namespace

uint32_t PlGetLastError() { return t_lastError; }

void PlSetLastError(uint32_t code) { t_lastError = code; }
