// Read access to the machine's registry values.
//
// On Linux the registry is a registry export file ("REGEDIT4" or "Windows Registry Editor
// Version 5.00"), named by the environment variable KT_REGISTRY_FILE and by default
// /etc/ktagent/registry.reg. It is read afresh by every PlRegOpenKey, so a key handle is a
// snapshot of one key's values. Anything the reader cannot understand counts as missing.
#pragma once

#include <cstdint>

enum PlRegistryHive : uint32_t {
  PL_HKEY_CLASSES_ROOT = 0,
  PL_HKEY_CURRENT_USER = 1,
  PL_HKEY_LOCAL_MACHINE = 2,
  PL_HKEY_USERS = 3,
};

enum : uint32_t {
  PL_REG_NONE = 0,
  PL_REG_SZ = 1,
  PL_REG_EXPAND_SZ = 2,
  PL_REG_BINARY = 3,
  PL_REG_DWORD = 4,
};

// Access rights accepted by PlRegOpenKey (only query access is offered).
enum : uint32_t { PL_KEY_QUERY_VALUE = 0x0001 };

struct PlRegKey;

// Opens hive\subKey (compared without regard to letter case, "\\" separated).
// Answers 0 and a key, 2 when the file or the key is missing, or another Windows code.
uint32_t PlRegOpenKey(PlRegistryHive hive, const char* subKey, uint32_t access, PlRegKey** key);

// Queries a value as RegQueryValueExA does: type (may be null) receives its type; with data null
// *size receives the value's size and the answer is 0; when *size is smaller than the value the
// answer is 234 (more data) and *size receives the size needed; otherwise the bytes are copied and
// *size set to their count. String sizes count the terminating zero. A missing value answers 2.
uint32_t PlRegQueryValue(PlRegKey* key, const char* valueName, uint32_t* type, void* data,
                         uint32_t* size);

void PlRegCloseKey(PlRegKey* key);

// The path of the registry file in use (KT_REGISTRY_FILE or the default).
const char* PlRegistryFilePath();
