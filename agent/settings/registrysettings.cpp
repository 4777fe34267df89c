// Readers of the agent's registry settings: a 32-bit number reader, a string reader and the
// fixed readers of the install directory and the event-enabled flag. Owns the table of agent
// keys and the process-wide event-enabled flag.
#include "agent/settings/registrysettings.h"

#include <cstdlib>

#include "agent/logging/logwriter.h"
#include "platform/errors.h"

const char* const gv_agentRegistryKeys[6] = {
    "Software\\Quillon\\Lumaris\\KTAgent",
    "Software\\Quillon\\Lumaris\\KTAgent\\ServerInfo",
    "Software\\Quillon\\Lumaris\\KTAgent\\CollectionHistory\\ConfigSchedule",
    "Software\\Quillon\\Lumaris\\KTAgent\\SystemDetails",
    "Software\\Quillon\\Lumaris\\KTAgent\\metadataVersions",
    "Software\\Quillon\\Lumaris\\KTAgent\\Settings",
};

int32_t gv_eventEnabled = 1;

namespace {

// Closes the key on every way out of a reader.
class RegKeyGuard {
 public:
  RegKeyGuard() = default;
  ~RegKeyGuard() {
    if (key_ != nullptr) PlRegCloseKey(key_);
  }
  RegKeyGuard(const RegKeyGuard&) = delete;
  RegKeyGuard& operator=(const RegKeyGuard&) = delete;
  PlRegKey** address() { return &key_; }
  PlRegKey* get() const { return key_; }

 private:
  PlRegKey* key_ = nullptr;
};

void LogValueNotFound(const char* valueName) {
  LogDebug("ReadDwordRegistryData:  value  %s Not found: %d \n", valueName,
           static_cast<int>(KT_ERROR_FILE_NOT_FOUND));
}

}  // namespace

uint32_t ReadDwordRegistryData(PlRegistryHive hive, const char* keyPath, const char* valueName,
                               uint32_t* value) {
  RegKeyGuard key;
  uint32_t result = PlRegOpenKey(hive, keyPath, PL_KEY_QUERY_VALUE, key.address());
  if (result == KT_ERROR_FILE_NOT_FOUND) {
    LogValueNotFound(valueName);
    return result;
  }
  if (result != KT_ERROR_SUCCESS) {
    LogError("ReadDwordRegistryData: Error while opening registry key %s,and the errorcode is : %d \n",
             keyPath, static_cast<int>(result));
    return result;
  }
  // The value's type is not examined: whatever fits in four bytes is taken as the number.
  uint32_t read = 0;
  uint32_t size = sizeof read;
  result = PlRegQueryValue(key.get(), valueName, nullptr, &read, &size);
  if (result == KT_ERROR_SUCCESS) {
    if (value != nullptr) *value = read;
  } else if (result == KT_ERROR_FILE_NOT_FOUND) {
    LogValueNotFound(valueName);
  } else {
    LogError("ReadDwordRegistryData: Error while reading DWORD value of %s : %d \n", valueName,
             static_cast<int>(result));
  }
  return result;
}

uint32_t ReadRegSZ(PlRegistryHive hive, const char* keyPath, const char* valueName, char** text) {
  if (text == nullptr) return KT_ERROR_INVALID_PARAMETER;
  *text = nullptr;
  RegKeyGuard key;
  uint32_t result = PlRegOpenKey(hive, keyPath, PL_KEY_QUERY_VALUE, key.address());
  if (result != KT_ERROR_SUCCESS) {
    LogError("ReadRegSZ: Error while opening registry key %s ,and the error is  %d \n", keyPath,
             static_cast<int>(result));
    return result;
  }
  uint32_t size = 0;
  result = PlRegQueryValue(key.get(), valueName, nullptr, nullptr, &size);
  if (result != KT_ERROR_SUCCESS) return result;
  // Five spare zero bytes keep the text terminated whatever was stored.
  char* buffer = static_cast<char*>(calloc(static_cast<size_t>(size) + 5, 1));
  if (buffer == nullptr) return KT_ERROR_NOT_ENOUGH_MEMORY;
  *text = buffer;
  result = PlRegQueryValue(key.get(), valueName, nullptr, buffer, &size);
  if (result != KT_ERROR_SUCCESS)
    LogError("ReadRegSZ: Error while reading DWORD value! %d \n", static_cast<int>(result));
  return result;
}

uint32_t ReadAgentInstallDir(char** installDir) {
  return ReadRegSZ(PL_HKEY_LOCAL_MACHINE, gv_agentRegistryKeys[0], "KTAgentInstallDir", installDir);
}

uint32_t ReadEventEnabled(int32_t* flag) {
  if (flag == nullptr) return 0;
  uint32_t value = 0;
  if (ReadDwordRegistryData(PL_HKEY_LOCAL_MACHINE, gv_agentRegistryKeys[0], "KTEventEnabled",
                            &value) == KT_ERROR_SUCCESS)
    *flag = static_cast<int32_t>(value);
  else
    *flag = 1;
  return 0;
}
