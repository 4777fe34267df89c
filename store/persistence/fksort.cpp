// Foreign-key order of table names; see fksort.h.
#include "store/persistence/fksort.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "agent/logging/logwriter.h"
#include "common/stringutils.h"
#include "store/dictionary/dictionarymodel.h"

namespace {

bool SameTable(const char* a, const char* b) {
  return a != nullptr && b != nullptr && StringCompareNoCase(a, b) == 0;
}

bool Holds(const std::vector<std::string>& names, const char* name) {
  for (const std::string& held : names) {
    if (SameTable(held.c_str(), name)) return true;
  }
  return false;
}

// The sort's working state: the names not yet placed (input order) and the path of the walk.
struct SortWalk {
  std::vector<std::string> remaining;
  std::vector<std::string> placed;
  std::vector<std::string> path;
};

// The first foreign key's referenced table that is still to be placed and not on the path; none
// when the table refers to no such table. A reference back to the path is reported when it is a
// cycle through other tables (a self-reference is an ordinary tree).
const char* NextReferencedTable(const TableDefn* table, const SortWalk& walk) {
  if (table->constraints == nullptr || table->constraints->foreignKeys == nullptr) return nullptr;
  for (VectorNode* node = table->constraints->foreignKeys->first; node != nullptr;
       node = node->next) {
    const ForeignKeyDefn* key = static_cast<const ForeignKeyDefn*>(node->element);
    if (key == nullptr || !Holds(walk.remaining, key->referenceTableName)) continue;
    if (Holds(walk.path, key->referenceTableName)) {
      if (!SameTable(key->referenceTableName, table->name)) {
        LogError("Foreign keys of table %s lead back to table %s; that reference does not "
                 "order them.\n",
                 table->name, key->referenceTableName);
      }
      continue;
    }
    return key->referenceTableName;
  }
  return nullptr;
}

void Remove(std::vector<std::string>* names, const std::string& name) {
  for (auto it = names->begin(); it != names->end(); ++it) {
    if (SameTable(it->c_str(), name.c_str())) {
      names->erase(it);
      return;
    }
  }
}

// Places name after every remaining table it refers to, depth first. The path is bounded by the
// number of remaining names, so the recursion is too. The name is a copy: callers pass entries
// of the list this removes from.
void PlaceTable(std::string name, SortWalk* walk) {
  walk->path.push_back(name);
  const TableDefn* table = GetTableDefnByName(name.c_str());
  if (table == nullptr) {
    LogError("No Table Definition found for table %s.\n", name.c_str());
  } else {
    // Each referenced table is placed before the walk looks at the next key, so that a table
    // with two parents waits for both.
    for (const char* reference = NextReferencedTable(table, *walk); reference != nullptr;
         reference = NextReferencedTable(table, *walk)) {
      PlaceTable(reference, walk);
    }
  }
  walk->path.pop_back();
  if (Holds(walk->remaining, name.c_str())) {
    Remove(&walk->remaining, name);
    walk->placed.push_back(name);
  }
}

// Takes the name in remaining that matches (its spelling), so that placed names keep the
// caller's spelling.
std::string SpellingIn(const std::vector<std::string>& names, const char* name) {
  for (const std::string& held : names) {
    if (SameTable(held.c_str(), name)) return held;
  }
  return name;
}

}  // namespace

Vector* CreatePoolList(MemPool* pool) {
  Vector* list = static_cast<Vector*>(AllocateFromMemPool(pool, sizeof(Vector)));
  if (list == nullptr) return nullptr;
  std::memset(list, 0, sizeof(Vector));
  return list;
}

bool AppendPoolListText(Vector* list, const char* text, MemPool* pool) {
  if (list == nullptr) return false;
  VectorNode* node = static_cast<VectorNode*>(AllocateFromMemPool(pool, sizeof(VectorNode)));
  char* copy = nullptr;
  if (node == nullptr || !AllocateAndSetPoolString(&copy, text, pool)) return false;
  node->element = copy;
  node->next = nullptr;
  if (list->last != nullptr) {
    list->last->next = node;
  } else {
    list->first = node;
  }
  list->last = node;
  ++list->count;
  return true;
}

Vector* SortTableByFK(Vector* names, MemPool* pool) {
  LogTrace("@@@@ Inside SortTableByFK @@@@\n");
  if (names == nullptr || pool == nullptr) {
    LogError("CloneVector Failed.\n");
    return nullptr;
  }
  SortWalk walk;
  for (VectorNode* node = names->first; node != nullptr; node = node->next) {
    const char* name = static_cast<const char*>(node->element);
    if (name != nullptr && !Holds(walk.remaining, name)) walk.remaining.emplace_back(name);
  }
  while (!walk.remaining.empty()) PlaceTable(walk.remaining.front(), &walk);
  Vector* sorted = CreatePoolList(pool);
  if (sorted == nullptr) {
    LogError("MEMORY_ALLOCATION_FAILURE\n");
    return nullptr;
  }
  for (const std::string& name : walk.placed) {
    if (!AppendPoolListText(sorted, name.c_str(), pool)) {
      LogError("MEMORY_ALLOCATION_FAILURE\n");
      return nullptr;
    }
  }
  return sorted;
}

void SortTablesForDO(const char* name, Vector* remaining, Vector* sorted, MemPool* pool) {
  LogTrace("@@@@ Inside SortTablesForDO @@@@\n");
  if (name == nullptr || remaining == nullptr || sorted == nullptr) return;
  SortWalk walk;
  for (VectorNode* node = remaining->first; node != nullptr; node = node->next) {
    const char* held = static_cast<const char*>(node->element);
    if (held != nullptr) walk.remaining.emplace_back(held);
  }
  if (!Holds(walk.remaining, name)) return;
  PlaceTable(SpellingIn(walk.remaining, name), &walk);
  for (const std::string& placed : walk.placed) {
    if (!AppendPoolListText(sorted, placed.c_str(), pool)) {
      LogError("MEMORY_ALLOCATION_FAILURE\n");
      return;
    }
    for (VectorNode* node = remaining->first; node != nullptr; node = node->next) {
      char* held = static_cast<char*>(node->element);
      if (SameTable(held, placed.c_str())) {
        DeleteElement(remaining, node);
        free(held);
        break;
      }
    }
  }
}
