// Personalities: the registry of PersonalityDefn records and the dominant-table question the
// index tables ask; see personalities.h.
#include "store/persistence/personalities.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "agent/logging/logwriter.h"
#include "common/status.h"
#include "common/stringutils.h"
#include "store/db/stringbuffer.h"

Vector* gv_personalityDefnVect = nullptr;

namespace {

// A copy of text into *out; true also for no text (none is kept).
bool CopyText(char** out, const char* text) {
  // A null text leaves *out untouched and counts as success, so CreatePersonalityDefn keeps
  // calloc's null for an absent field. Only a failed copy returns false.
  return text == nullptr || AllocateAndSetString(out, text) == KT_STATUS_SUCCESS;
}

// Releases only the constituent's own texts and the record. Its dominantTable is shared with the
// personality (per the struct's comment), so it is not freed here.
void FreeConstituentTableDefn(ConstituentTableDefn* constituent) {
  if (constituent == nullptr) return;
  free(constituent->tableName);
  free(constituent->fkConstraintId);
  free(constituent);
}

// Replaces null with an empty text, so %s formatting and string copies never receive a null
// pointer.
const char* Shown(const char* text) { return text != nullptr ? text : ""; }

// A new array of copies of the texts, ending with none; none (logged) without memory.
char** CopyTextArray(const std::vector<const char*>& texts) {
  // calloc zeroes the extra slot, which becomes the null terminator that FreeTextArray and callers
  // stop at. For example, two names make three slots, and the last is null.
  char** array = static_cast<char**>(calloc(texts.size() + 1, sizeof(char*)));
  if (array == nullptr) {
    LogError("MEMORY_ALLOCATION_FAILURE\n");
    return nullptr;
  }
  for (size_t i = 0; i < texts.size(); ++i) {
    // A null input is copied as an empty text, so a null entry can never end the array early.
    if (AllocateAndSetString(&array[i], Shown(texts[i])) != KT_STATUS_SUCCESS) {
      LogError("MEMORY_ALLOCATION_FAILURE\n");
      // The slots not yet filled are still null from calloc, so FreeTextArray stops at the first
      // of them and frees exactly the copies made so far.
      FreeTextArray(array);
      return nullptr;
    }
  }
  return array;
}

// Every personality's field picked by the member pointer, in list order.
std::vector<const char*> PersonalityTexts(char* PersonalityDefn::*field) {
  std::vector<const char*> texts;
  // With no list yet the vector is empty. GetDominantTables turns that into null, and
  // GetPersonalityNames into an array holding only the terminator.
  if (gv_personalityDefnVect == nullptr) return texts;
  for (VectorNode* node = gv_personalityDefnVect->first; node != nullptr; node = node->next) {
    const PersonalityDefn* personality = static_cast<const PersonalityDefn*>(node->element);
    // Null elements are skipped, but a null field is kept, so the result can hold null texts.
    if (personality != nullptr) texts.push_back(personality->*field);
  }
  return texts;
}

// Appends each text to the buffer; false at the first that does not fit.
bool AppendAll(StringBuffer* buffer, std::initializer_list<std::string> texts) {
  for (const std::string& text : texts) {
    // Stops at the first failed append and leaves in the buffer whatever fit. The caller then
    // treats the whole print as out of memory.
    if (AppendStringBuffer(buffer, text.c_str()) != KT_STATUS_SUCCESS) return false;
  }
  return true;
}

std::string Formatted(const char* format, const char* text) {
  // The first call has no buffer and only measures the formatted length. The second writes into a
  // string of exactly that size; the + 1 covers the terminator std::string keeps past its end. A
  // negative size gives an empty text.
  const int size = snprintf(nullptr, 0, format, text);
  std::string out(size > 0 ? static_cast<size_t>(size) : 0, '\0');
  if (size > 0) snprintf(out.data(), out.size() + 1, format, text);
  return out;
}

}  // namespace

int InitPersonality() {
  LogTrace("@@@@ Inside InitPersonality @@@@\n");
  // Calling again keeps the existing list and its personalities instead of replacing them.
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
  // calloc leaves every pointer null, so FreePersonalityDefn can release a half-built definition
  // at any failure below.
  PersonalityDefn* personality = static_cast<PersonalityDefn*>(calloc(1, sizeof(PersonalityDefn)));
  if (personality == nullptr) {
    LogError("MEMORY_ALLOCATION_FAILURE\n");
    return nullptr;
  }
  personality->constituentTables = CreateVector();
  // Any failure, whether the list or one of the three copies, releases everything made so far and
  // returns null.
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
  // The constituents are freed first, then the nodes with FreeVector, then the vector itself,
  // because FreeVector releases only the nodes.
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
  // Fails before InitPersonality. On any false, the caller still owns the definition and must free
  // it.
  if (gv_personalityDefnVect == nullptr || personalityDefn == nullptr) return false;
  // Names are not checked here. A second definition with the same name is appended, and
  // GetPersonalityDefn only ever finds the first.
  return AddElementData(gv_personalityDefnVect, personalityDefn) == KT_STATUS_SUCCESS;
}

PersonalityDefn* GetPersonalityDefn(const char* personalityName) {
  LogTrace("@@@@ Inside GetPersonalityDefn @@@@\n");
  if (personalityName == nullptr) {
    LogError("Cannot get personality.  Personality name is NULL\n");
    return nullptr;
  }
  if (gv_personalityDefnVect != nullptr) {
    for (VectorNode* node = gv_personalityDefnVect->first; node != nullptr; node = node->next) {
      PersonalityDefn* personality = static_cast<PersonalityDefn*>(node->element);
      // The match is exact and case-sensitive, and a definition with a null name is never found.
      if (personality != nullptr && personality->name != nullptr &&
          strcmp(personality->name, personalityName) == 0) {
        return personality;
      }
    }
  }
  // A miss is logged here, so each caller that looks up a name writes this line as well as its
  // own.
  LogError("Personality %s not found in gv_personalityDefnVect\n", personalityName);
  return nullptr;
}

int PrintPersonalityDefn(const char* personalityName) {
  LogTrace("@@@@ Inside PrintPersonalityDefn @@@@\n");
  if (personalityName == nullptr) {
    LogError("Cannot print personality definition.  PersonalityName is NULL\n");
    return KT_STATUS_FAILURE;
  }
  const PersonalityDefn* personality = GetPersonalityDefn(personalityName);
  if (personality == nullptr) {
    LogError("Cannot print PersonalityDefn.  personalityDefnPtr is NULL\n");
    return KT_STATUS_FAILURE;
  }
  // The whole definition is assembled first, so it reaches the log as one debug entry.
  StringBuffer buffer;
  if (InitDefaultStringBuffer(&buffer) != KT_STATUS_SUCCESS) {
    LogError("MEMORY_ALLOCATION_FAILURE\n");
    return KT_STATUS_NO_MEMORY;
  }
  bool written =
      AppendAll(&buffer, {Formatted("\nPersonality Name: %s\n", Shown(personality->name)),
                          Formatted("Description: %s\n", Shown(personality->description)),
                          Formatted("Dominant Table: %s\n\n", Shown(personality->dominantTable)),
                          "Constituent Table Information\n"});
  const Vector* constituents = personality->constituentTables;
  // The loop also ends once an append fails. A null constituent list prints only the heading.
  for (const VectorNode* node = constituents != nullptr ? constituents->first : nullptr;
       node != nullptr && written; node = node->next) {
    const ConstituentTableDefn* constituent =
        static_cast<const ConstituentTableDefn*>(node->element);
    // std::to_string prints the uint8_t mandatory flag as a number, for example 1, not as a
    // character.
    written = AppendAll(&buffer,
                        {Formatted("Constituent Table Name: %s\n", Shown(constituent->tableName)),
                         "Constituent Table Index: " +
                             std::to_string(constituent->tableIndex) + "\n",
                         Formatted("Foreign Key: %s\n", Shown(constituent->fkConstraintId)),
                         "Mandatory Status: " + std::to_string(constituent->mandatory) + "\n\n"});
  }
  if (written) LogDebug("\n%s\n", buffer.text);
  // The buffer is freed on both paths. On failure nothing is written at debug level.
  free(buffer.text);
  if (!written) {
    LogError("MEMORY_ALLOCATION_FAILURE\n");
    return KT_STATUS_NO_MEMORY;
  }
  return KT_STATUS_SUCCESS;
}

char** GetConstituentTables(const char* personalityName) {
  LogTrace("@@@@ Inside GetConstituentTables @@@@\n");
  if (personalityName == nullptr) {
    LogError("Cannot get constituent tables list.  PersonalityName is NULL\n");
    return nullptr;
  }
  const PersonalityDefn* personality = GetPersonalityDefn(personalityName);
  if (personality == nullptr) {
    LogError("Cannot get constituent tables list.  PersonalityDefn is NULL\n");
    return nullptr;
  }
  if (personality->constituentTables == nullptr) {
    LogError("Cannot get constituent tables list.  ConstituentTableVect is NULL\n");
    return nullptr;
  }
  std::vector<const char*> names;
  for (const VectorNode* node = personality->constituentTables->first; node != nullptr;
       node = node->next) {
    // The names are borrowed only until CopyTextArray copies them. A constituent with a null name
    // becomes an empty text.
    names.push_back(static_cast<const ConstituentTableDefn*>(node->element)->tableName);
  }
  return CopyTextArray(names);
}

char** GetDominantTables() {
  LogTrace("@@@@ Inside GetDominantTables @@@@\n");
  std::vector<const char*> tables = PersonalityTexts(&PersonalityDefn::dominantTable);
  // With no personality this gives null, whereas GetPersonalityNames gives an array holding only
  // the terminator.
  if (tables.empty()) return nullptr;
  return CopyTextArray(tables);
}

char** GetPersonalityNames() {
  // The same entry line as GetDominantTables: log readers know both by it.
  LogTrace("@@@@ Inside GetDominantTables @@@@\n");
  // With no personality the result is an array holding only the terminator. It is null only when
  // memory runs out.
  return CopyTextArray(PersonalityTexts(&PersonalityDefn::name));
}

void FreeTextArray(char** texts) {
  if (texts == nullptr) return;
  // Walks up to the null terminator, so the array must end with null, as CopyTextArray's do.
  for (char** text = texts; *text != nullptr; ++text) free(*text);
  free(texts);
}

bool IsDominantTable(const char* tableName) {
  LogTrace("@@@@ Inside IsDominantTable @@@@\n");
  if (tableName == nullptr) return false;
  // Exact: the dominant table names the index table "<name>_IDX", letter case included.
  for (const char* table : PersonalityTexts(&PersonalityDefn::dominantTable)) {
    // Personalities whose dominant table is null are skipped.
    if (table != nullptr && strcmp(table, tableName) == 0) return true;
  }
  return false;
}

void DeInitPersonality() {
  LogTrace("@@@@ Inside DeInitPersonality @@@@\n");
  if (gv_personalityDefnVect == nullptr) return;
  // Each definition is freed through FreePersonalityDefn before the nodes go, since FreeVector
  // releases only the nodes.
  for (VectorNode* node = gv_personalityDefnVect->first; node != nullptr; node = node->next) {
    FreePersonalityDefn(static_cast<PersonalityDefn*>(node->element));
  }
  FreeVector(gv_personalityDefnVect);
  free(gv_personalityDefnVect);
  // Resetting to null lets a later InitPersonality build a fresh list.
  gv_personalityDefnVect = nullptr;
}
