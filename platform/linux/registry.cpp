// Registry reads on Linux: keys are looked up in a registry export file read at each open.
//
// Owns the PlRegKey records: each holds a private copy of one key's values, taken when the key
// was opened, so later changes of the file do not reach an open key.
#include "platform/registry.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "platform/errors.h"
#include "platform/linux/registryparser.h"

struct PlRegKey {
  plreg::ValueMap values;
};

namespace {

constexpr const char* kDefaultRegistryFile = "/etc/ktagent/registry.reg";

// Access bits that would let a caller change the registry; the file is only ever read.
constexpr uint32_t kWriteAccessBits = 0x0002 /* set value */ | 0x0004 /* create sub-key */ |
                                      0x0020 /* create link */ | 0x00010000 /* delete */ |
                                      0x00040000 /* write DAC */ | 0x00080000 /* write owner */;

// Reads the whole file; answers 0 or the Windows code of the failure. A file or directory on
// the way that does not exist means the registry has nothing: 2.
uint32_t ReadRegistryFile(const char* path, std::string* text) {
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    return errno == ENOENT || errno == ENOTDIR ? KT_ERROR_FILE_NOT_FOUND : PlErrorFromErrno(errno);
  }
  uint32_t result = KT_ERROR_SUCCESS;
  char chunk[65536];
  for (;;) {
    ssize_t got = read(fd, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      result = PlErrorFromErrno(errno);
      break;
    }
    if (got == 0) break;
    text->append(chunk, static_cast<size_t>(got));
  }
  close(fd);
  return result;
}

uint32_t OpenKeyFromFile(PlRegistryHive hive, const char* subKey, PlRegKey** key) {
  std::string text;
  uint32_t result = ReadRegistryFile(PlRegistryFilePath(), &text);
  if (result != KT_ERROR_SUCCESS) return result;
  plreg::KeyMap keys = plreg::ParseRegistryText(text);
  auto found = keys.find(plreg::KeyIndex(hive, subKey == nullptr ? "" : subKey));
  if (found == keys.end()) return KT_ERROR_FILE_NOT_FOUND;
  *key = new PlRegKey{std::move(found->second)};
  return KT_ERROR_SUCCESS;
}

}  // namespace

const char* PlRegistryFilePath() {
  const char* path = getenv("KT_REGISTRY_FILE");
  return path != nullptr && *path != '\0' ? path : kDefaultRegistryFile;
}

uint32_t PlRegOpenKey(PlRegistryHive hive, const char* subKey, uint32_t access, PlRegKey** key) {
  if (key == nullptr) return KT_ERROR_INVALID_PARAMETER;
  *key = nullptr;
  if (hive > PL_HKEY_USERS) return KT_ERROR_INVALID_HANDLE;
  if ((access & kWriteAccessBits) != 0) return KT_ERROR_ACCESS_DENIED;
  try {
    return OpenKeyFromFile(hive, subKey, key);
  } catch (const std::bad_alloc&) {
    return KT_ERROR_NOT_ENOUGH_MEMORY;
  }
}

uint32_t PlRegQueryValue(PlRegKey* key, const char* valueName, uint32_t* type, void* data,
                         uint32_t* size) {
  if (key == nullptr) return KT_ERROR_INVALID_HANDLE;
  if (data != nullptr && size == nullptr) return KT_ERROR_INVALID_PARAMETER;
  std::string name;
  try {
    name = plreg::FoldCase(valueName == nullptr ? "" : valueName);
  } catch (const std::bad_alloc&) {
    return KT_ERROR_NOT_ENOUGH_MEMORY;
  }
  auto found = key->values.find(name);
  if (found == key->values.end()) return KT_ERROR_FILE_NOT_FOUND;
  const plreg::Value& value = found->second;
  if (value.bytes.size() > UINT32_MAX) return KT_ERROR_MORE_DATA;
  uint32_t needed = static_cast<uint32_t>(value.bytes.size());
  if (type != nullptr) *type = value.type;
  if (data == nullptr) {
    if (size != nullptr) *size = needed;
    return KT_ERROR_SUCCESS;
  }
  if (*size < needed) {
    *size = needed;
    return KT_ERROR_MORE_DATA;
  }
  memcpy(data, value.bytes.data(), needed);
  *size = needed;
  return KT_ERROR_SUCCESS;
}

void PlRegCloseKey(PlRegKey* key) { delete key; }
