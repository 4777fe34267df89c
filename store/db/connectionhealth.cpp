// The registry of connection health readers; see connectionhealth.h.
//
// Owns the registrations: one copied provider name and its two readers each. Providers register
// while static objects are built (the ODBC provider does so as it loads), so the registry lives
// in a function-local object that exists from its first use on, whatever the order in which
// translation units are initialised.
#include "store/db/connectionhealth.h"

#include <mutex>
#include <string>
#include <vector>

#include "store/db/providerregistry.h"

namespace {

struct Registration {
  std::string providerName;
  ConnectionHealth health;
};

struct HealthRegistry {
  std::mutex mutex;
  std::vector<Registration> registrations;
};

HealthRegistry& Registry() {
  static HealthRegistry registry;
  return registry;
}

// The readers registered for the provider that opened handle; false when there are none.
bool FindHealthOfHandle(const ConnectionHandle* handle, ConnectionHealth* health) {
  const DBProvider* provider = ProviderOfConnection(handle);
  if (provider == nullptr || provider->name == nullptr) return false;
  HealthRegistry& registry = Registry();
  std::lock_guard<std::mutex> lock(registry.mutex);
  for (const Registration& registration : registry.registrations) {
    if (registration.providerName == provider->name) {
      *health = registration.health;
      return true;
    }
  }
  return false;
}

}  // namespace

bool RegisterConnectionHealth(const char* providerName, const ConnectionHealth* health) {
  if (providerName == nullptr || health == nullptr) return false;
  HealthRegistry& registry = Registry();
  std::lock_guard<std::mutex> lock(registry.mutex);
  for (Registration& registration : registry.registrations) {
    if (registration.providerName == providerName) {
      registration.health = *health;
      return true;
    }
  }
  registry.registrations.push_back({providerName, *health});
  return true;
}

StatementFailure GetLastStatementFailure(const ConnectionHandle* handle) {
  if (handle == nullptr) return STATEMENT_FAILURE_NONE;
  ConnectionHealth health{};
  // Without readers a failure cannot be told apart from a refusal, and a refusal is the answer
  // that makes no caller give up a connection that may well be sound.
  if (!FindHealthOfHandle(handle, &health) || health.lastFailure == nullptr) {
    return STATEMENT_FAILURE_REFUSED;
  }
  return health.lastFailure(handle);
}

bool IsConnectionBroken(const ConnectionHandle* handle) {
  if (handle == nullptr) return false;
  ConnectionHealth health{};
  if (!FindHealthOfHandle(handle, &health) || health.isBroken == nullptr) return false;
  return health.isBroken(handle);
}

void ResetConnectionHealthForTesting() {
  HealthRegistry& registry = Registry();
  std::lock_guard<std::mutex> lock(registry.mutex);
  registry.registrations.clear();
}
