// The provider registry; see providerregistry.h.
#include "store/db/providerregistry.h"

#include <mutex>

#include "agent/logging/logwriter.h"
#include "common/status.h"
#include "common/vector.h"
#include "store/db/namedtables.h"
#include "store/db/odbcprovidertable.h"

namespace {

// Every provider that AddDBProvider accepted, searched by exact name; loading a provider takes it
// from here.
Vector gv_knownProviders = {nullptr, 0, nullptr, nullptr};
// Loaded providers, filled from slot 0 upward. A connection handle keeps its provider's slot
// index, so a slot's content decides which provider serves that handle.
const DBProvider* gv_providerSlots[DB_PROVIDER_SLOT_COUNT] = {nullptr, nullptr};
std::mutex gv_slotMutex;

void EmptySlots() {
  std::lock_guard<std::mutex> lock(gv_slotMutex);
  for (const DBProvider*& slot : gv_providerSlots) slot = nullptr;
}

// The slot, among those before the first empty one, whose provider has that exact name; -1 for
// none. The slot lock is held by the caller.
int32_t LoadedSlotNamed(const char* name) {
  for (int32_t i = 0; i < DB_PROVIDER_SLOT_COUNT; ++i) {
    const DBProvider* provider = gv_providerSlots[i];
    if (provider == nullptr) break;
    if (NamesMatch(provider->name, name, NameComparison::kExact)) return i;
  }
  return -1;
}

const char* LoggedText(const char* text) { return text != nullptr ? text : "(null)"; }

}  // namespace

// Slot 0 holding a provider means the registry is already set up. The return values of the two
// loads are not checked: with only ODBC known, slot 0 gets ODBC and slot 1 stays empty.
bool InitDBProvider() {
  if (GetLoadedDBProvider(0) != nullptr) {
    LogError("InitDBProvider Failed as already initialized\n");
    return false;
  }
  EmptySlots();
  AddDBProvider(&gv_odbcProvider);
  LoadDBProvider("ODBC");
  LoadDBProvider("SQLITE");
  InitVector(&gv_dataSourceVector, nullptr);
  return true;
}

bool AddDBProvider(const DBProvider* provider) {
  if (provider == nullptr) return false;
  return AddElementData(&gv_knownProviders, const_cast<DBProvider*>(provider)) ==
         KT_STATUS_SUCCESS;
}

const DBProvider* FindKnownProvider(const char* name) {
  return FindTableByName<DBProvider>(&gv_knownProviders, name, NameComparison::kExact);
}

// Takes the first empty slot. An unknown name leaves that slot empty and fails, and a full table
// fails too. A name loaded twice fills two slots.
int LoadDBProvider(const char* providerName) {
  const DBProvider* provider = FindKnownProvider(providerName);
  std::lock_guard<std::mutex> lock(gv_slotMutex);
  for (const DBProvider*& slot : gv_providerSlots) {
    if (slot == nullptr) {
      slot = provider;
      return provider != nullptr ? KT_STATUS_SUCCESS : KT_STATUS_FAILURE;
    }
  }
  return KT_STATUS_FAILURE;
}

// Later slots are not moved down, so the emptied slot becomes the first empty one.
bool UnloadDBProvider(const char* providerName) {
  std::lock_guard<std::mutex> lock(gv_slotMutex);
  const int32_t slot = LoadedSlotNamed(providerName);
  if (slot < 0) return false;
  gv_providerSlots[slot] = nullptr;
  return true;
}

// The first data source's dialect names the provider to load. This needs the data source vector
// set up by InitDBProvider and filled.
bool LoadDefaultDBProvider() {
  if (gv_dataSourceVector.first == nullptr) {
    LogError("Cannot Load DB provider.\n");
    return false;
  }
  const ConnParamsEntry* first =
      static_cast<const ConnParamsEntry*>(gv_dataSourceVector.first->element);
  if (LoadDBProvider(first->dialectName) != KT_STATUS_SUCCESS) {
    LogError("Cannot Load %s provider.\n", LoggedText(first->dialectName));
    return false;
  }
  return true;
}

// An out-of-range slot gives none without taking the lock.
const DBProvider* GetLoadedDBProvider(int32_t slot) {
  if (slot < 0 || slot >= DB_PROVIDER_SLOT_COUNT) return nullptr;
  std::lock_guard<std::mutex> lock(gv_slotMutex);
  return gv_providerSlots[slot];
}

// *slot is written only when a provider is found.
const DBProvider* FindLoadedDBProvider(const char* name, int32_t* slot) {
  std::lock_guard<std::mutex> lock(gv_slotMutex);
  const int32_t found = LoadedSlotNamed(name);
  if (found < 0) return nullptr;
  *slot = found;
  return gv_providerSlots[found];
}

// Gives none once the handle's slot has been emptied.
const DBProvider* ProviderOfConnection(const ConnectionHandle* handle) {
  return handle != nullptr ? GetLoadedDBProvider(handle->providerSlot) : nullptr;
}

// The data source vector is left as it is.
void ResetDBProvidersForTesting() {
  EmptySlots();
  FreeVector(&gv_knownProviders);
}
