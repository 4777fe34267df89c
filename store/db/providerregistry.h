// The provider registry: which database providers are known and which are loaded.
//
// Owns the list of known DBProvider tables (borrowed pointers, found by exact name) and the two
// provider slots, each empty or holding a known provider. A ConnectionHandle names its provider
// by slot index, so a provider stays loaded while its connections live. The slots are filled at
// start-up and survive the store's shut-down: a second InitDBProvider in the same process is
// refused, and the store's de-init has nothing of this module to release.
#pragma once

#include <cstdint>

#include "store/db/providertable.h"

enum : int { DB_PROVIDER_SLOT_COUNT = 2 };

// Adds the ODBC provider, loads "ODBC" and "SQLITE" into the slots (no SQLITE provider exists, so
// the second slot stays empty) and prepares the data source list. False when slot 0 is taken.
bool InitDBProvider();
bool AddDBProvider(const DBProvider* provider);
const DBProvider* FindKnownProvider(const char* name);
// KT_STATUS_SUCCESS when the known provider of that name went into the first empty slot, else
// KT_STATUS_FAILURE (the slot stays empty).
int LoadDBProvider(const char* providerName);
// Empties the first slot, among those before the first empty one, holding that provider.
bool UnloadDBProvider(const char* providerName);
// Loads the provider named by the first data source's dialect.
bool LoadDefaultDBProvider();
// The provider in a slot, or none.
const DBProvider* GetLoadedDBProvider(int32_t slot);
// The loaded provider of that exact name among the slots before the first empty one, with its
// slot in *slot; none when it is not loaded.
const DBProvider* FindLoadedDBProvider(const char* name, int32_t* slot);
// The provider of the slot that opened handle, or none.
const DBProvider* ProviderOfConnection(const ConnectionHandle* handle);

// Empties both slots and the list of known providers, as before the first InitDBProvider. For
// tests; the pool must be closed first.
void ResetDBProvidersForTesting();
