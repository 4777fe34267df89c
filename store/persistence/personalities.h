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

// Makes the empty personality list; 1, or 99 without memory.
int InitPersonality();
// Appends a definition (taken over on success); false without a list or a definition.
bool AddPersonalityDefn(PersonalityDefn* personalityDefn);
// True when the table is exactly the dominant table of some personality.
bool IsDominantTable(const char* tableName);
// Frees every personality and the list. For the store's shut-down and tests.
void DeInitPersonality();
