// The registry of row-counting executes; see rowcountexecute.h.
#include "store/db/rowcountexecute.h"

#include <cstring>
#include <mutex>


namespace {

struct Registration {
  const char* providerName;   // the provider table's own name text
  RowCountingExecute execute;
};

constexpr int kMaxRegistrations = 8;

// Constant-initialised, so providers may register while static objects are being built.
std::mutex gv_registryMutex;
Registration gv_registrations[kMaxRegistrations] = {};

}  // namespace

bool RegisterRowCountingExecute(const char* providerName, RowCountingExecute execute) {
  if (providerName == nullptr || execute == nullptr) return false;
  std::lock_guard<std::mutex> lock(gv_registryMutex);
  for (Registration& registration : gv_registrations) {
    if (registration.providerName == nullptr ||
        strcmp(registration.providerName, providerName) == 0) {
      registration.providerName = providerName;
      registration.execute = execute;
      return true;
    }
  }
  return false;
}

RowCountingExecute FindRowCountingExecute(const char* providerName) {
  if (providerName == nullptr) return nullptr;
  std::lock_guard<std::mutex> lock(gv_registryMutex);
  for (const Registration& registration : gv_registrations) {
    if (registration.providerName == nullptr) break;
    if (strcmp(registration.providerName, providerName) == 0) return registration.execute;
  }
  return nullptr;
}
