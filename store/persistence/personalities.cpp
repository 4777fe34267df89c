// Personalities: the registry of PersonalityDefn records and the dominant-table question the
// index tables ask; see personalities.h.
#include "store/persistence/personalities.h"

#include <cstdlib>
#include <cstring>

#include "agent/logging/logwriter.h"
#include "common/status.h"
#include "common/stringutils.h"

Vector* gv_personalityDefnVect = nullptr;

namespace {

// A copy of text into *out; true also for no text (none is kept).
bool CopyText(char** out, const char* text) {
  return text == nullptr || AllocateAndSetString(out, text) == KT_STATUS_SUCCESS;
}

void FreeConstituentTableDefn(ConstituentTableDefn* constituent) {
  if (constituent == nullptr) return;
  free(constituent->tableName);
  free(constituent->fkConstraintId);
  free(constituent);
}

}  // namespace

int InitPersonality() {
  LogTrace("@@@@ Inside InitPersonality @@@@\n");
  if (gv_personalityDefnVect != nullptr) return KT_STATUS_SUCCESS;
  gv_personalityDefnVect = CreateVector();
  if (gv_personalityDefnVect == nullptr) {
    LogError("MEMORY_ALLOCATION_FAILURE\n");
    return KT_STATUS_NO_MEMORY;
  }
  return KT_STATUS_SUCCESS;
}

PersonalityDefn* CreatePersonalityDefn(const char* name, const char* dominantTable,
                                       const char* description) {
  PersonalityDefn* personality = static_cast<PersonalityDefn*>(calloc(1, sizeof(PersonalityDefn)));
  if (personality == nullptr) {
    LogError("MEMORY_ALLOCATION_FAILURE\n");
    return nullptr;
  }
  personality->constituentTables = CreateVector();
  if (personality->constituentTables == nullptr || !CopyText(&personality->name, name) ||
      !CopyText(&personality->dominantTable, dominantTable) ||
      !CopyText(&personality->description, description)) {
    LogError("MEMORY_ALLOCATION_FAILURE\n");
    FreePersonalityDefn(personality);
    return nullptr;
  }
  return personality;
}

void FreePersonalityDefn(PersonalityDefn* personalityDefn) {
  if (personalityDefn == nullptr) return;
  if (personalityDefn->constituentTables != nullptr) {
    for (VectorNode* node = personalityDefn->constituentTables->first; node != nullptr;
         node = node->next) {
      FreeConstituentTableDefn(static_cast<ConstituentTableDefn*>(node->element));
    }
    FreeVector(personalityDefn->constituentTables);
    free(personalityDefn->constituentTables);
  }
  free(personalityDefn->name);
  free(personalityDefn->dominantTable);
  free(personalityDefn->description);
  free(personalityDefn);
}

bool AddPersonalityDefn(PersonalityDefn* personalityDefn) {
  LogTrace("@@@@ Inside AddPersonalityDefn @@@@\n");
  if (gv_personalityDefnVect == nullptr || personalityDefn == nullptr) return false;
  return AddElementData(gv_personalityDefnVect, personalityDefn) == KT_STATUS_SUCCESS;
}

bool IsDominantTable(const char* tableName) {
  LogTrace("@@@@ Inside IsDominantTable @@@@\n");
  if (tableName == nullptr || gv_personalityDefnVect == nullptr) return false;
  for (VectorNode* node = gv_personalityDefnVect->first; node != nullptr; node = node->next) {
    const PersonalityDefn* personality = static_cast<const PersonalityDefn*>(node->element);
    // Exact: the dominant table names the index table "<name>_IDX", letter case included.
    if (personality != nullptr && personality->dominantTable != nullptr &&
        strcmp(personality->dominantTable, tableName) == 0) {
      return true;
    }
  }
  return false;
}

void DeInitPersonality() {
  LogTrace("@@@@ Inside DeInitPersonality @@@@\n");
  if (gv_personalityDefnVect == nullptr) return;
  for (VectorNode* node = gv_personalityDefnVect->first; node != nullptr; node = node->next) {
    FreePersonalityDefn(static_cast<PersonalityDefn*>(node->element));
  }
  FreeVector(gv_personalityDefnVect);
  free(gv_personalityDefnVect);
  gv_personalityDefnVect = nullptr;
}
