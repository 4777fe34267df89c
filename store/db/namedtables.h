// Finding an operation table (a DBProvider, an SQLGenerator) by its name in a Vector of tables.
//
// The registries hold borrowed pointers to tables whose first field is their name; this is the
// one search over them, under the list's lock, so that each registry states only how names
// compare.
#pragma once

#include <cstring>

#include "common/locklist.h"
#include "common/stringutils.h"
#include "common/vector.h"

enum class NameComparison { kExact, kIgnoringCase };

inline bool NamesMatch(const char* stored, const char* wanted, NameComparison comparison) {
  if (stored == nullptr || wanted == nullptr) return false;
  return comparison == NameComparison::kExact ? strcmp(stored, wanted) == 0
                                              : StringCompareNoCase(stored, wanted) == 0;
}

// The first table in list whose name matches, or none (also for no name).
template <typename Table>
const Table* FindTableByName(Vector* list, const char* name, NameComparison comparison) {
  if (name == nullptr) return nullptr;
  LockListGuard lock(list);
  for (VectorNode* node = list->first; node != nullptr; node = node->next) {
    const Table* table = static_cast<const Table*>(node->element);
    if (table != nullptr && NamesMatch(table->name, name, comparison)) return table;
  }
  return nullptr;
}
