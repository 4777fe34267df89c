// Registry reads on Windows: RegOpenKeyExA, RegQueryValueExA and RegCloseKey on the machine's
// own registry.
//
// Owns the PlRegKey records, each wrapping one open key handle. Keys are opened without a
// registry-view flag, so a 32-bit build on 64-bit Windows reads the 32-bit view of the software
// keys, as the agent's 32-bit tools always have.
#include "platform/registry.h"

#include <windows.h>

#include <new>

#include "platform/errors.h"

struct PlRegKey {
  HKEY handle;
};

namespace {

// Access bits that would let a caller change the registry; the interface offers reads only.
constexpr uint32_t kWriteAccessBits = KEY_SET_VALUE | KEY_CREATE_SUB_KEY | KEY_CREATE_LINK |
                                      DELETE | WRITE_DAC | WRITE_OWNER;

HKEY HiveHandle(PlRegistryHive hive) {
  switch (hive) {
    case PL_HKEY_CLASSES_ROOT:
      return HKEY_CLASSES_ROOT;
    case PL_HKEY_CURRENT_USER:
      return HKEY_CURRENT_USER;
    case PL_HKEY_LOCAL_MACHINE:
      return HKEY_LOCAL_MACHINE;
    case PL_HKEY_USERS:
      return HKEY_USERS;
  }
  return nullptr;
}

}  // namespace

const char* PlRegistryFilePath() { return "(the system registry)"; }

uint32_t PlRegOpenKey(PlRegistryHive hive, const char* subKey, uint32_t access, PlRegKey** key) {
  if (key == nullptr) return KT_ERROR_INVALID_PARAMETER;
  *key = nullptr;
  HKEY root = HiveHandle(hive);
  if (root == nullptr) return KT_ERROR_INVALID_HANDLE;
  if ((access & kWriteAccessBits) != 0) return KT_ERROR_ACCESS_DENIED;
  PlRegKey* record = new (std::nothrow) PlRegKey{nullptr};
  if (record == nullptr) return KT_ERROR_NOT_ENOUGH_MEMORY;
  LONG result = RegOpenKeyExA(root, subKey == nullptr ? "" : subKey, 0, access, &record->handle);
  if (result != ERROR_SUCCESS) {
    delete record;
    return static_cast<uint32_t>(result);
  }
  *key = record;
  return KT_ERROR_SUCCESS;
}

uint32_t PlRegQueryValue(PlRegKey* key, const char* valueName, uint32_t* type, void* data,
                         uint32_t* size) {
  if (key == nullptr) return KT_ERROR_INVALID_HANDLE;
  if (data != nullptr && size == nullptr) return KT_ERROR_INVALID_PARAMETER;
  DWORD valueType = REG_NONE;
  DWORD byteCount = size != nullptr ? *size : 0;
  LONG result = RegQueryValueExA(key->handle, valueName, nullptr, &valueType,
                                 static_cast<BYTE*>(data), size != nullptr ? &byteCount : nullptr);
  if (result == ERROR_SUCCESS || result == ERROR_MORE_DATA) {
    if (type != nullptr) *type = valueType;
    if (size != nullptr) *size = byteCount;
  }
  return static_cast<uint32_t>(result);
}

void PlRegCloseKey(PlRegKey* key) {
  if (key == nullptr) return;
  RegCloseKey(key->handle);
  delete key;
}
