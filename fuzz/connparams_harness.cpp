// The connection-parameter harness: one input read as connparams.txt and as dsn_table_map.txt,
// the entries compared with what the text says, read a second time, looked up and released.
#include "fuzz/connparams_harness.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

#include "fuzz/harnesssupport.h"
#include "store/db/connparams.h"
#include "store/base/tesselroot.h"

namespace {

// How many entries of each list are looked up by name.
constexpr size_t kLookups = 16;

using Text = std::optional<std::string>;

// An absent field prints as none, so a failure message can show a missing password apart from a
// present one.
std::string PrintableOrNone(const Text& text) {
  return text ? Printable(*text) : std::string("none");
}

// Returns from the enclosing function with a failure text that quotes the condition as written, so
// it fits only functions that return std::string, where an empty string means every check held.
#define REQUIRE(condition)                                       \
  do {                                                           \
    if (!(condition)) return std::string("broken: " #condition); \
  } while (0)

// Also names the text that was looked up, so a failed lookup shows which name broke.
#define REQUIRE_AT(condition, where)                                                       \
  do {                                                                                     \
    if (!(condition)) return std::string("broken: " #condition " at ") + Printable(where); \
  } while (0)

// A null pointer becomes an absent Text, not an empty one, so a null field and an empty field
// never compare equal.
Text Copy(const char* text) { return text != nullptr ? Text(text) : std::nullopt; }

// Mirrors ConnParamsEntry field for field; the defaulted == compares every field, so an entry
// matches its line only when all of them agree. RecordOf fills it positionally, so the declaration
// order here must match its braces.
struct ConnParamsRecord {
  Text spareText;
  int16_t spareNumber = 0;
  Text dataSourceName;
  Text userName;
  Text password;
  int32_t spareValue = 0;
  Text connectionName;
  uint8_t useConnectString = 0;
  Text connectString;
  Text providerName;
  Text dialectName;

  bool operator==(const ConnParamsRecord&) const = default;
};

struct MapRecord {
  Text tableName;
  Text connectionName;

  bool operator==(const MapRecord&) const = default;
};

// Fields in declaration order, separated by blanks, numbers in decimal; used only to build
// CompareList's failure messages.
std::string Describe(const ConnParamsRecord& r) {
  return "{" + PrintableOrNone(r.spareText) + " " + std::to_string(r.spareNumber) + " " +
         PrintableOrNone(r.dataSourceName) + " " + PrintableOrNone(r.userName) + " " +
         PrintableOrNone(r.password) + " " + std::to_string(r.spareValue) + " " +
         PrintableOrNone(r.connectionName) + " " + std::to_string(r.useConnectString) + " " +
         PrintableOrNone(r.connectString) + " " + PrintableOrNone(r.providerName) + " " +
         PrintableOrNone(r.dialectName) + "}";
}

std::string Describe(const MapRecord& r) {
  return "{" + PrintableOrNone(r.tableName) + " " + PrintableOrNone(r.connectionName) + "}";
}

// The blanks of the C locale, which both readers split words at.
bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Folds only ASCII A to Z, so "Yes" equals "YES", while bytes above 127 must match exactly.
bool EqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char ca = a[i] >= 'A' && a[i] <= 'Z' ? static_cast<char>(a[i] - 'A' + 'a') : a[i];
    char cb = b[i] >= 'A' && b[i] <= 'Z' ? static_cast<char>(b[i] - 'A' + 'a') : b[i];
    if (ca != cb) return false;
  }
  return true;
}

// Flips ASCII letters only: "Ab1" becomes "aB1". A name with no letters comes back unchanged, so
// its swapped lookup is the same lookup again.
std::string SwapCase(std::string_view text) {
  std::string swapped(text);
  for (char& c : swapped) {
    if (c >= 'a' && c <= 'z') {
      c = static_cast<char>(c - 'a' + 'A');
    } else if (c >= 'A' && c <= 'Z') {
      c = static_cast<char>(c - 'A' + 'a');
    }
  }
  return swapped;
}

// The words of text; *ends receives the position just past each.
std::vector<std::string_view> Words(std::string_view text, std::vector<size_t>* ends = nullptr) {
  std::vector<std::string_view> words;
  size_t at = 0;
  // Runs of blanks are skipped, so empty or all-blank text gives no words. For "a  bc\n" the words
  // are "a" and "bc", with ends 1 and 5.
  while (at < text.size()) {
    if (IsBlank(text[at])) {
      ++at;
      continue;
    }
    size_t end = at;
    while (end < text.size() && !IsBlank(text[end])) ++end;
    words.push_back(text.substr(at, end - at));
    if (ends != nullptr) ends->push_back(end);
    at = end;
  }
  return words;
}

// A decimal word with an optional sign that fits a long long; its low 16 bits.
bool ReadNumber(std::string_view word, int16_t* number) {
  bool negative = !word.empty() && word[0] == '-';
  if (!word.empty() && (word[0] == '-' || word[0] == '+')) word.remove_prefix(1);
  // A lone sign is rejected; *number is left untouched whenever false is returned.
  if (word.empty()) return false;
  unsigned long long magnitude = 0;
  // A negative word may reach 2^63 in magnitude, so the lowest long long is still accepted.
  const unsigned long long limit = negative ? 9223372036854775808ull : 9223372036854775807ull;
  for (char c : word) {
    if (c < '0' || c > '9') return false;
    unsigned digit = static_cast<unsigned>(c - '0');
    // Checked before multiplying: magnitude * 10 + digit stays within limit exactly when magnitude
    // is at most (limit - digit) / 10, so the unsigned arithmetic never wraps.
    if (magnitude > (limit - digit) / 10) return false;
    magnitude = magnitude * 10 + digit;
  }
  // Unsigned negation wraps: "-1" gives 2^64 - 1, whose low 16 bits 0xFFFF read as -1, and "70000"
  // keeps 70000 & 0xFFFF = 4464.
  unsigned long long value = negative ? 0ull - magnitude : magnitude;
  *number = static_cast<int16_t>(static_cast<uint16_t>(value & 0xFFFF));
  return true;
}

// What connparams.txt says: one entry for each complete line (ended by LF; CRs before it do not
// count) of at least ten words whose second word is a number, and that holds no zero byte.
std::vector<ConnParamsRecord> ExpectedConnParams(std::string_view text) {
  std::vector<ConnParamsRecord> records;
  // A last line without LF never makes an entry, because find then returns npos and the loop ends.
  for (size_t start = 0, end; (end = text.find('\n', start)) != std::string_view::npos;
       start = end + 1) {
    std::string_view line = text.substr(start, end - start);
    while (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // A line holding a zero byte is dropped whole; its words are never looked at.
    if (line.find('\0') != std::string_view::npos) continue;
    std::vector<size_t> ends;
    std::vector<std::string_view> words = Words(line, &ends);
    ConnParamsRecord r;
    // r is new for each line; the sixth word is read into nothing, so spareValue stays 0, which
    // CheckWhole also requires.
    if (words.size() < 10 || !ReadNumber(words[1], &r.spareNumber)) continue;
    r.spareText = std::string(words[0]);
    r.dataSourceName = std::string(words[2]);
    r.userName = std::string(words[3]);
    // Only the exact word NULL, in capitals, leaves the password absent.
    if (words[4] != "NULL") r.password = std::string(words[4]);
    r.connectionName = std::string(words[6]);
    r.providerName = std::string(words[7]);
    r.dialectName = std::string(words[8]);
    r.useConnectString = EqualNoCase(words[9], "YES") ? 1 : 0;
    // The connect string is the rest of the line after the blank behind the tenth word.
    if (r.useConnectString) {
      // Skips the one blank right after the tenth word and keeps everything else, later words and
      // extra blanks included: "... YES  a b" gives " a b". When the line ends at the tenth word,
      // the string is present but empty.
      r.connectString = ends[9] < line.size() ? std::string(line.substr(ends[9] + 1)) : "";
    }
    records.push_back(std::move(r));
  }
  return records;
}

// What dsn_table_map.txt says: its words taken in pairs, wherever the lines break; a pair with a
// zero byte in it is no pair of names, and an odd last word is none either.
std::vector<MapRecord> ExpectedMap(std::string_view text) {
  // Lines do not matter: "t1\nc1 t2" gives the pair t1, c1, and the odd t2 is dropped.
  std::vector<std::string_view> words = Words(text);
  std::vector<MapRecord> records;
  for (size_t i = 0; i + 1 < words.size(); i += 2) {
    // A refused pair still uses up both of its words, so the pairing of the words after it does
    // not shift.
    if (words[i].find('\0') != std::string_view::npos) continue;
    if (words[i + 1].find('\0') != std::string_view::npos) continue;
    records.push_back({std::string(words[i]), std::string(words[i + 1])});
  }
  return records;
}

std::vector<ConnParamsEntry*> ConnParamsEntries() {
  std::vector<ConnParamsEntry*> entries;
  // Walks the reader's global list along first/next in link order; CompareList relies on that
  // order matching the order of the lines.
  for (VectorNode* node = gv_dataSourceVector.first; node != nullptr; node = node->next) {
    entries.push_back(static_cast<ConnParamsEntry*>(node->element));
  }
  return entries;
}

std::vector<DataSourceMapEntry*> MapEntries() {
  std::vector<DataSourceMapEntry*> entries;
  for (VectorNode* node = gv_dataSourceMap.first; node != nullptr; node = node->next) {
    entries.push_back(static_cast<DataSourceMapEntry*>(node->element));
  }
  return entries;
}

// True for exactly the kind of string Words yields: present, not empty, and with no blank in it.
bool IsWord(const Text& text) {
  return text && !text->empty() &&
         std::none_of(text->begin(), text->end(), [](char c) { return IsBlank(c); });
}

// Every field a line gives is there: the words whole, the password unless the line said NULL,
// the connect string exactly when the line asks for one.
std::string CheckWhole(const ConnParamsEntry* entry) {
  REQUIRE(entry != nullptr);
  REQUIRE(IsWord(Copy(entry->spareText)));
  REQUIRE(IsWord(Copy(entry->dataSourceName)));
  REQUIRE(IsWord(Copy(entry->userName)));
  REQUIRE(entry->password == nullptr || IsWord(Copy(entry->password)));
  // A password the line gave as NULL must have been left out, not stored as that text.
  REQUIRE(entry->password == nullptr || std::strcmp(entry->password, "NULL") != 0);
  REQUIRE(entry->spareValue == 0);
  REQUIRE(IsWord(Copy(entry->connectionName)));
  REQUIRE(entry->useConnectString <= 1);
  // The connect string is present exactly when the flag is 1, as ExpectedConnParams gives every
  // YES line one, even an empty one.
  REQUIRE((entry->connectString != nullptr) == (entry->useConnectString == 1));
  REQUIRE(IsWord(Copy(entry->providerName)));
  REQUIRE(IsWord(Copy(entry->dialectName)));
  return "";
}

ConnParamsRecord RecordOf(const ConnParamsEntry* e) {
  return {Copy(e->spareText),      e->spareNumber,      Copy(e->dataSourceName),
          Copy(e->userName),       Copy(e->password),   e->spareValue,
          Copy(e->connectionName), e->useConnectString, Copy(e->connectString),
          Copy(e->providerName),   Copy(e->dialectName)};
}

// The list holds the expected entries `rounds` times over, in order.
template <typename Entry, typename Record, typename Convert>
std::string CompareList(const std::vector<Entry*>& entries, const std::vector<Record>& expected,
                        size_t rounds, Convert convert) {
  // With rounds 2 and three expected entries, six must be read, and entry 4 is compared with
  // expected[1]. When nothing is expected, the size check alone decides, so the modulo below never
  // divides by zero.
  if (entries.size() != expected.size() * rounds) {
    return "broken: " + std::to_string(entries.size()) + " entries read where the text gives " +
           std::to_string(expected.size()) + " (read " + std::to_string(rounds) + " times)";
  }
  for (size_t i = 0; i < entries.size(); ++i) {
    Record got = convert(entries[i]);
    const Record& wanted = expected[i % expected.size()];
    if (!(got == wanted)) {
      return "broken: entry " + std::to_string(i) + " is " + Describe(got) +
             " where the text gives " + Describe(wanted);
    }
  }
  return "";
}

std::string CheckConnParamsLookups(const std::vector<ConnParamsEntry*>& entries) {
  const char* first = GetDefaultConnectionName();
  if (entries.empty()) {
    REQUIRE(first == nullptr);
    return "";
  }
  // Compares pointers: the default name must be the very string stored in the first entry.
  REQUIRE(first == entries[0]->connectionName);
  // At most kLookups names are looked up, whatever the size of the list.
  for (size_t i = 0; i < entries.size() && i < kLookups; ++i) {
    const char* name = entries[i]->connectionName;
    size_t firstOfName = 0;
    while (std::strcmp(entries[firstOfName]->connectionName, name) != 0) ++firstOfName;
    REQUIRE_AT(FindDataSource(name) == entries[firstOfName], name);
    // Connection names compare exactly: the name in other letter case is another name.
    std::string swapped = SwapCase(name);
    ConnParamsEntry* sameSwapped = nullptr;
    // When the name has no letters, swapped equals name and this finds entries[firstOfName] again.
    for (ConnParamsEntry* entry : entries) {
      if (swapped == entry->connectionName) {
        sameSwapped = entry;
        break;
      }
    }
    REQUIRE_AT(FindDataSource(swapped.c_str()) == sameSwapped, swapped);
  }
  return "";
}

std::string CheckMapLookups(const std::vector<DataSourceMapEntry*>& entries) {
  for (size_t i = 0; i < entries.size() && i < kLookups; ++i) {
    const char* name = entries[i]->tableName;
    size_t firstOfName = 0;
    while (!EqualNoCase(entries[firstOfName]->tableName, name)) ++firstOfName;
    REQUIRE_AT(GetDataSourceMapEntry(name) == entries[firstOfName], name);
    // Table names compare without regard to letter case.
    REQUIRE_AT(GetDataSourceMapEntry(SwapCase(name).c_str()) == entries[firstOfName], name);
  }
  return "";
}

bool WriteScratchFile(const std::string& path, const uint8_t* data, size_t size) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  // An empty input skips fwrite and leaves an empty file; the fclose result counts too, since
  // buffered bytes are written out then.
  bool written = size == 0 || std::fwrite(data, 1, size, file) == size;
  return std::fclose(file) == 0 && written;
}

// Empties both lists and puts the store's root back when the run ends, however it ends.
class RunScope {
 public:
  // An unset root is kept as an absent Text, so RestoreRoot can unset it again instead of setting
  // an empty path.
  RunScope() {
    const char* root = GetTesselRoot();
    if (root != nullptr) root_ = root;
  }
  // Runs on every return, failures included, so the next run finds both lists empty, which
  // RunConnParamsHarness checks first.
  ~RunScope() {
    ResetConnParamsForTesting();
    RestoreRoot();
  }
  RunScope(const RunScope&) = delete;
  RunScope& operator=(const RunScope&) = delete;

  void RestoreRoot() {
    if (root_) {
      SetTesselRoot(root_->c_str());
    } else {
      ResetTesselRootForTesting();
    }
  }

 private:
  Text root_;
};

std::string CheckConnParams(const std::string& path, const std::string& scratchDirectory,
                            std::string_view text, RunScope* scope) {
  std::vector<ConnParamsRecord> expected = ExpectedConnParams(text);
  // Read through an explicit path first; the read through the store's root follows once this first
  // list has passed.
  REQUIRE(LoadConnParamsEntryFromFile(path.c_str()) == 1);
  std::vector<ConnParamsEntry*> entries = ConnParamsEntries();
  // The count the reader keeps must agree with the nodes actually linked.
  REQUIRE(static_cast<size_t>(gv_dataSourceVector.count) == entries.size());
  for (const ConnParamsEntry* entry : entries) {
    std::string failure = CheckWhole(entry);
    if (!failure.empty()) return failure;
  }
  std::string failure = CompareList(entries, expected, 1, RecordOf);
  if (!failure.empty()) return failure;
  failure = CheckConnParamsLookups(entries);
  if (!failure.empty()) return failure;

  // The same file found through the store's root adds the same entries once more.
  SetTesselRoot(scratchDirectory.c_str());
  // A null path makes the reader go through the store's root, now the scratch directory, whose
  // data directory holds the same file.
  int loaded = LoadConnParamsEntryFromFile(nullptr);
  // Restored before the result is checked, so the root points at the scratch directory for this
  // one read only.
  scope->RestoreRoot();
  REQUIRE(loaded == 1);
  // The second read appends to the list instead of replacing it, so each expected entry now
  // appears twice, in the same order.
  failure = CompareList(ConnParamsEntries(), expected, 2, RecordOf);
  if (!failure.empty()) return "read again: " + failure;
  REQUIRE(static_cast<size_t>(gv_dataSourceVector.count) == 2 * expected.size());
  FreeAllDataSources();
  // After FreeAllDataSources the list must be empty, both by count and by links.
  REQUIRE(gv_dataSourceVector.count == 0 && gv_dataSourceVector.first == nullptr);
  return "";
}

std::string CheckMap(const std::string& path, const std::string& scratchDirectory,
                     std::string_view text, RunScope* scope) {
  std::vector<MapRecord> expected = ExpectedMap(text);
  auto record = [](const DataSourceMapEntry* e) {
    return MapRecord{Copy(e->tableName), Copy(e->connectionName)};
  };
  // This reader reports with a bool, unlike LoadConnParamsEntryFromFile, whose result is compared
  // with 1.
  REQUIRE(LoadDataSourceMapEntryFromFile(path.c_str()));
  std::vector<DataSourceMapEntry*> entries = MapEntries();
  REQUIRE(static_cast<size_t>(gv_dataSourceMap.count) == entries.size());
  for (const DataSourceMapEntry* entry : entries) {
    REQUIRE(entry != nullptr);
    REQUIRE(IsWord(Copy(entry->tableName)) && IsWord(Copy(entry->connectionName)));
  }
  std::string failure = CompareList(entries, expected, 1, record);
  if (!failure.empty()) return failure;
  failure = CheckMapLookups(entries);
  if (!failure.empty()) return failure;

  SetTesselRoot(scratchDirectory.c_str());
  bool loaded = LoadDataSourceMapEntryFromFile(nullptr);
  scope->RestoreRoot();
  REQUIRE(loaded);
  failure = CompareList(MapEntries(), expected, 2, record);
  if (!failure.empty()) return "read again: " + failure;
  // Emptied here on success so that the next run starts clean even before the scope ends.
  FreeAllDataSourceMapEntries();
  REQUIRE(gv_dataSourceMap.count == 0 && gv_dataSourceMap.first == nullptr);
  return "";
}

#undef REQUIRE_AT
#undef REQUIRE

}  // namespace

std::string RunConnParamsHarness(const uint8_t* data, size_t size,
                                 const std::string& scratchDirectory) {
  // Leftovers from an earlier run would throw off every count below, so the run stops before
  // touching anything.
  if (gv_dataSourceVector.count != 0 || gv_dataSourceMap.count != 0) {
    return "the lists were not empty before the run";
  }
  // Made before any file is read, so every return below empties the lists and puts the root back.
  RunScope scope;
  std::string dataDirectory = scratchDirectory + "/data";
  // The data directory outlives a run inside the same scratch directory, so finding it already
  // there is no failure.
  if (mkdir(dataDirectory.c_str(), 0700) != 0 && errno != EEXIST) {
    return "cannot create " + dataDirectory + ": " + std::strerror(errno);
  }
  std::string connParamsPath = dataDirectory + "/connparams.txt";
  std::string mapPath = dataDirectory + "/dsn_table_map.txt";
  // Both files get the same bytes; each reader then sees the whole input in its own format.
  if (!WriteScratchFile(connParamsPath, data, size) || !WriteScratchFile(mapPath, data, size)) {
    return "cannot write the scratch files in " + dataDirectory;
  }
  // The view is bounded by size, so zero bytes in the input stay in the text that the expectations
  // are built from.
  std::string_view text(reinterpret_cast<const char*>(data), size);
  // Connection parameters are checked before the map; the map check runs only when the first one
  // passed.
  std::string failure = CheckConnParams(connParamsPath, scratchDirectory, text, &scope);
  if (!failure.empty()) return "connparams.txt: " + failure;
  failure = CheckMap(mapPath, scratchDirectory, text, &scope);
  if (!failure.empty()) return "dsn_table_map.txt: " + failure;
  return "";
}
