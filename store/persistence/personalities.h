// Personalities: groups of tables around one dominant table, and the process-wide list of them.
//
// Owns gv_personalityDefnVect and every PersonalityDefn added to it with its constituents.
#pragma once

#include <cstdint>

#include "common/vector.h"

struct ConstituentTableDefn {
  char* dominantTable;   // shared with the personality
  char* tableName;
  int32_t tableIndex;
  uint8_t mandatory;
  char* fkConstraintId;
};

struct PersonalityDefn {
  char* name;
  char* dominantTable;
  char* description;
  Vector* constituentTables;   // of ConstituentTableDefn
};

// Every PersonalityDefn in the order added; none before InitPersonality and after
// DeInitPersonality.
extern Vector* gv_personalityDefnVect;

// Makes the empty personality list; 1, or 99 without memory. A list made already is kept.
int InitPersonality();
// A new definition holding copies of the texts (any may be none) and an empty constituent list;
// none without memory. Release with FreePersonalityDefn unless it was added.
PersonalityDefn* CreatePersonalityDefn(const char* name, const char* dominantTable,
                                       const char* description);
// Releases a definition, its texts, its constituents and their own texts.
void FreePersonalityDefn(PersonalityDefn* personalityDefn);
// Appends a definition (taken over on success); false without a list or a definition.
bool AddPersonalityDefn(PersonalityDefn* personalityDefn);
// The first definition of exactly that name (borrowed); none with an [ERROR] line.
PersonalityDefn* GetPersonalityDefn(const char* personalityName);
// Writes the definition to the log; 1, 0 on failure, 99 out of memory.
int PrintPersonalityDefn(const char* personalityName);
// New arrays of copies ending with none: the constituent table names of a personality, every
// personality's dominant table, every personality's name. Release with FreeTextArray. None with
// an [ERROR] line (GetDominantTables: also when there is no personality).
char** GetConstituentTables(const char* personalityName);
char** GetDominantTables();
char** GetPersonalityNames();
// Frees an array made by the three operations above and its texts.
void FreeTextArray(char** texts);
// True when the table is exactly the dominant table of some personality.
bool IsDominantTable(const char* tableName);
// Frees every personality and the list. For the store's shut-down and tests.
void DeInitPersonality();
