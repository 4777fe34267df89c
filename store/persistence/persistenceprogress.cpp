// Progress of loading and saving; see persistenceprogress.h.
#include "store/persistence/persistenceprogress.h"

namespace {

PersistenceProgressCallback gv_progressCallback = nullptr;
void* gv_progressContext = nullptr;

}  // namespace

void SetPersistenceProgressCallback(PersistenceProgressCallback callback, void* context) {
  gv_progressCallback = callback;
  // Removing the callback also drops its context, so no pointer from an earlier registration stays
  // held.
  gv_progressContext = callback != nullptr ? context : nullptr;
}

bool ReportPersistenceProgress(uint8_t operation, const char* tableName, int32_t rowsDone,
                               int32_t rowsTotal, bool finished) {
  if (gv_progressCallback == nullptr) return true;
  const PersistenceProgress progress{operation, tableName != nullptr ? tableName : "", rowsDone,
                                     rowsTotal, static_cast<uint8_t>(finished ? 1 : 0)};
  const bool goOn = gv_progressCallback(&progress, gv_progressContext);
  // On the finishing call the callback's answer is ignored and the result is true. Before that, a
  // false from the callback stops the operation.
  return finished || goOn;
}
