// Progress of loading and saving, and the host's way to stop them between rows.
//
// A host that loads or saves many rows (an interactive shell, say) registers one callback. Loading
// a table asks it once the database has answered and before each row is added; saving a table asks
// it before each changed row's statement; both tell it once more when the table is done. A
// callback that answers false stops the operation at that boundary: a load that stops removes the
// partly loaded table, so no half table stays in memory; a save that stops leaves every row not yet
// written with its state, so the next save writes it. Either operation then answers false.
//
// Owns the one process-wide registration (none by default: loading and saving then run as before).
// The callback runs on the loading or saving thread; a save calls it while it holds
// gv_tableStoreLock and a pooled connection, so the callback must not use the store.
#pragma once

#include <cstdint>

// What is being done to the table.
enum : uint8_t { PERSISTENCE_LOADING = 1, PERSISTENCE_SAVING = 2 };

struct PersistenceProgress {
  uint8_t operation;       // PERSISTENCE_LOADING or PERSISTENCE_SAVING
  const char* tableName;   // borrowed for the call
  int32_t rowsDone;        // rows loaded, or changed rows written, so far
  int32_t rowsTotal;       // rows the database delivered, or changed rows to write
  uint8_t finished;        // 1 on the last call for the table (the answer is then not read)
};

// Answers true to go on, false to stop at this boundary.
typedef bool (*PersistenceProgressCallback)(const PersistenceProgress* progress, void* context);

// Registers the callback and its context, replacing any before; none removes it.
void SetPersistenceProgressCallback(PersistenceProgressCallback callback, void* context);

// Internal to loading and saving: tells the registered callback; true (go on) without one.
bool ReportPersistenceProgress(uint8_t operation, const char* tableName, int32_t rowsDone,
                               int32_t rowsTotal, bool finished);
