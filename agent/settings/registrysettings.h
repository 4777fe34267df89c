// Readers of the agent's settings in the registry key of HKEY_LOCAL_MACHINE.
#pragma once

#include <cstdint>

#include "platform/registry.h"

extern const char* const gv_agentRegistryKeys[6];   // entry 0 is the agent key
extern int32_t gv_eventEnabled;                     // initially 1

uint32_t ReadDwordRegistryData(PlRegistryHive hive, const char* keyPath, const char* valueName,
                               uint32_t* value);
uint32_t ReadRegSZ(PlRegistryHive hive, const char* keyPath, const char* valueName, char** text);
uint32_t ReadAgentInstallDir(char** installDir);
uint32_t ReadEventEnabled(int32_t* flag);
