// Shared test helpers (see testsupport.h).
#include "support/testsupport.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

#include "agent/logging/logwriter.h"
#include "common/locklist.h"

namespace kttest {

// On Windows, each attempt draws a random name and create_directory answers false when that name
// already exists, so the loop tries again, up to 100 times, and then throws. Elsewhere, mkdtemp
// creates the directory and writes the name it chose over the XXXXXX in the buffer, so the
// constructor either yields a new directory or throws.
TempDir::TempDir() {
#ifdef _WIN32
  // No mkdtemp in the Windows C run time: random names until one can be created.
  std::random_device random;
  for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
    std::filesystem::path candidate =
        std::filesystem::temp_directory_path() / ("kttest-" + std::to_string(random()));
    if (std::filesystem::create_directory(candidate)) path_ = candidate.string();
  }
  if (path_.empty()) throw std::runtime_error("no temporary directory could be created");
#else
  std::string templ = (std::filesystem::temp_directory_path() / "kttest-XXXXXX").string();
  // mkdtemp edits templ's own characters in place, which is why templ.data() is passed and templ
  // is copied into path_ afterwards.
  if (mkdtemp(templ.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = templ;
#endif
}

TempDir::~TempDir() {
  std::error_code ignored;
  // The error_code overload keeps the destructor from throwing; a directory that cannot be removed
  // is left behind without notice.
  std::filesystem::remove_all(path_, ignored);
}

std::string DescribeBytes(const std::string& bytes) {
  std::string shown;
  for (unsigned char c : bytes) {
    char hex[5];
    // Five bytes hold "\x", two hex digits and the terminating zero; a printable byte needs only
    // two. For example, byte 0x0a gives "\x0a" and 'A' gives "A". A quote or backslash is
    // printable, so it is shown unchanged.
    std::snprintf(hex, sizeof hex, c >= 32 && c < 127 ? "%c" : "\\x%02x", c);
    shown += hex;
  }
  return shown;
}

std::string SourceDir() {
  const char* source = std::getenv("KT_SOURCE_DIR");
  // When KT_SOURCE_DIR is unset, "." makes every seed and sample path relative to the working
  // directory of the test run.
  return source != nullptr ? source : ".";
}

std::string ReadWholeFile(const std::string& path) {
  // Binary mode keeps CR LF exactly as stored, which the log checks rely on. A file that cannot be
  // opened gives an empty string.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void WriteWholeFile(const std::string& path, const std::string& content) {
  // Truncation replaces any earlier content instead of appending to it.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
}

bool FileExists(const std::string& path) {
  std::error_code ignored;
  // A path that cannot be checked counts as absent instead of throwing.
  return std::filesystem::exists(path, ignored);
}

// A final CR LF adds no empty last line: "a\r\n\r\nb\r\n" gives {"a", "", "b"}. Empty text gives
// no lines, and a lone "\n" is not a break.
std::vector<std::string> SplitCrLfLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find("\r\n", start);
    if (end == std::string::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

// The Windows build imports the text into the system registry instead (tests/windows/support).
#ifndef _WIN32
RegistryFixture::RegistryFixture(const std::string& path, const std::string& content) {
  // The earlier value is copied now, before setenv can overwrite it, so the destructor can restore
  // it or remove the variable.
  const char* old = getenv("KT_REGISTRY_FILE");
  hadOld_ = old != nullptr;
  if (hadOld_) old_ = old;
  WriteWholeFile(path, content);
  setenv("KT_REGISTRY_FILE", path.c_str(), 1);
}

RegistryFixture::~RegistryFixture() {
  if (hadOld_)
    setenv("KT_REGISTRY_FILE", old_.c_str(), 1);
  else
    unsetenv("KT_REGISTRY_FILE");
}
#endif

std::string AgentRegistryText(const std::vector<std::string>& valueLines) {
  std::string text = "Windows Registry Editor Version 5.00\r\n\r\n"
                     "[HKEY_LOCAL_MACHINE\\Software\\Quillon\\Lumaris\\KTAgent]\r\n";
  for (const std::string& line : valueLines) text += line + "\r\n";
  return text;
}

ScopedTestLog::ScopedTestLog(const std::string& directory, const std::string& name,
                             unsigned level) {
  // The log settings are set up first and the file is opened last; the destructor undoes this in
  // reverse, closing the file before freeing the settings.
  InitMutex();
  SetLogDefaults();
  ConfigureLog(name.c_str(), directory.c_str(), level);
  OpenNewLogFile();
  path_ = directory + "/" + name;
}

ScopedTestLog::~ScopedTestLog() {
  CloseLogFile();
  FreeLogSettings();
}

std::string ScopedTestLog::Contents() const { return ReadWholeFile(path_); }

bool ScopedTestLog::Holds(const std::string& tagAndMessage) const {
  return Contents().find(AsLogged(tagAndMessage)) != std::string::npos;
}

// "a\nb" becomes "a\r\nb". A message that already holds "\r\n" would become "\r\r\n".
std::string AsLogged(const std::string& message) {
  std::string stored;
  for (char c : message) {
    if (c == '\n') stored += '\r';
    stored += c;
  }
  return stored;
}

}  // namespace kttest
