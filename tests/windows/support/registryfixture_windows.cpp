// The registry fixture of the Windows test build: the registry-file text that a test hands to
// kttest::RegistryFixture is written into the system registry (under Wine, the prefix's own),
// and every key it named is removed again afterwards.
//
// Only what the tests write is understood: "[HKEY_LOCAL_MACHINE\...]" key lines,
// "Name"="text" with \\ and \" escapes, and "Name"=dword:xxxxxxxx. Other lines are ignored. The
// agent's key is removed first, so a test that names no agent key sees it missing.
#include <windows.h>

#include <cstdlib>
#include <set>
#include <stdexcept>
#include <string>

#include "support/testsupport.h"

namespace kttest {
namespace {

const char kMachinePrefix[] = "HKEY_LOCAL_MACHINE\\";
const char kAgentKey[] = "Software\\Quillon\\Lumaris\\KTAgent";

// Keys the current fixture wrote; removed when it goes away.
std::set<std::string> g_writtenKeys;

void RemoveKey(const std::string& key) { RegDeleteTreeA(HKEY_LOCAL_MACHINE, key.c_str()); }

// The text between the quotes that start at text[at], with escapes undone; at ends after it.
bool ReadQuoted(const std::string& text, size_t* at, std::string* out) {
  if (*at >= text.size() || text[*at] != '"') return false;
  out->clear();
  for (size_t i = *at + 1; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size()) {
      out->push_back(text[++i]);
    } else if (text[i] == '"') {
      *at = i + 1;
      return true;
    } else {
      out->push_back(text[i]);
    }
  }
  return false;
}

void WriteValue(HKEY key, const std::string& line) {
  size_t at = 0;
  std::string name;
  if (!ReadQuoted(line, &at, &name) || at >= line.size() || line[at] != '=') return;
  ++at;
  std::string text;
  if (ReadQuoted(line, &at, &text)) {
    RegSetValueExA(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                   static_cast<DWORD>(text.size() + 1));
  } else if (line.compare(at, 6, "dword:") == 0) {
    DWORD value = static_cast<DWORD>(strtoul(line.c_str() + at + 6, nullptr, 16));
    RegSetValueExA(key, name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                   sizeof value);
  }
}

void ImportRegistryText(const std::string& content) {
  HKEY current = nullptr;
  size_t start = 0;
  while (start < content.size()) {
    size_t end = content.find('\n', start);
    if (end == std::string::npos) end = content.size();
    std::string line = content.substr(start, end - start);
    start = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.size() > 2 && line.front() == '[' && line.back() == ']') {
      if (current != nullptr) RegCloseKey(current);
      current = nullptr;
      std::string path = line.substr(1, line.size() - 2);
      if (path.compare(0, sizeof kMachinePrefix - 1, kMachinePrefix) != 0) continue;
      std::string subKey = path.substr(sizeof kMachinePrefix - 1);
      if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, subKey.c_str(), 0, nullptr, 0, KEY_SET_VALUE,
                          nullptr, &current, nullptr) != ERROR_SUCCESS) {
        throw std::runtime_error("cannot create registry key " + subKey);
      }
      g_writtenKeys.insert(subKey);
    } else if (current != nullptr && !line.empty() && line.front() == '"') {
      WriteValue(current, line);
    }
  }
  if (current != nullptr) RegCloseKey(current);
}

}  // namespace

RegistryFixture::RegistryFixture(const std::string& path, const std::string& content)
    : hadOld_(false) {
  WriteWholeFile(path, content);
  RemoveKey(kAgentKey);
  ImportRegistryText(content);
}

RegistryFixture::~RegistryFixture() {
  for (const std::string& key : g_writtenKeys) RemoveKey(key);
  g_writtenKeys.clear();
  RemoveKey(kAgentKey);
}

}  // namespace kttest
