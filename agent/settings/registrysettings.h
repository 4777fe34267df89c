// Readers of the agent's settings in the registry key of HKEY_LOCAL_MACHINE: a 32-bit number
// reader, a string reader and the fixed readers of the install directory and the event-enabled
// flag.
//
// Results are Windows codes (platform/errors.h): 0 on success, 2 when the key or the value is
// missing, otherwise the code of the failing step. Owns the table of agent keys and the
// process-wide event-enabled flag; texts it answers belong to the caller. The readers write their
// failures to the log (platform/registry.h says where the registry comes from on Linux).
#pragma once

#include <cstdint>

#include "platform/registry.h"

// The agent's registry keys: 0 the agent key "Software\Quillon\Lumaris\KTAgent", then its
// subkeys ServerInfo, CollectionHistory\ConfigSchedule, SystemDetails, metadataVersions and
// Settings.
extern const char* const gv_agentRegistryKeys[6];
// The agent key's "KTEventEnabled" number as ReadEventEnabled last stored it; 1 until then.
extern int32_t gv_eventEnabled;

// Reads valueName of hive\keyPath as a number: the value's bytes, whatever its type, copied into
// the number (machine byte order) when they fit in four bytes. 0 with *value set (value may be
// null); 2 when the key or the value is missing ([DEBUG] "ReadDwordRegistryData:  value  %s Not
// found: %d \n"); 234 when the value is longer than four bytes, or another code when the key
// cannot be opened or the value read ([ERROR] line each). *value is left alone on every failure.
uint32_t ReadDwordRegistryData(PlRegistryHive hive, const char* keyPath, const char* valueName,
                               uint32_t* value);
// Reads valueName of hive\keyPath as text: *text is a new zero-terminated copy of the value's
// bytes, whatever its type (release with free). 0 on success; 87 when text is null; the code of a
// key that cannot be opened ([ERROR] line) or of a value that is missing or cannot be sized, with
// *text null; 8 when memory runs out, with *text null. When the second read of the value fails
// ([ERROR] line), its code is answered and *text still holds the caller's buffer: release *text
// whatever the result.
uint32_t ReadRegSZ(PlRegistryHive hive, const char* keyPath, const char* valueName, char** text);
// ReadRegSZ of "KTAgentInstallDir" in the agent key into *installDir (release with free, also on
// failure). The directory is expected to end with a separator.
uint32_t ReadAgentInstallDir(char** installDir);
// Sets *flag to the agent key's "KTEventEnabled" number, or 1 when it cannot be read. Always 0;
// nothing happens for a null flag.
uint32_t ReadEventEnabled(int32_t* flag);
