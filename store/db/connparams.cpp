// Connection parameters and the data source map: file readers, the two lists and their lookups.
#include "store/db/connparams.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "agent/logging/logwriter.h"
#include "common/locklist.h"
#include "common/stringutils.h"
#include "common/status.h"
#include "common/textscan.h"
#include "store/base/datafiles.h"
#include "store/base/entrytrace.h"

Vector gv_dataSourceVector = {nullptr, 0, nullptr, nullptr};
Vector gv_dataSourceMap = {nullptr, 0, nullptr, nullptr};

namespace {

constexpr const char* kConnParamsFileName = "connparams.txt";
constexpr const char* kDataSourceMapFileName = "dsn_table_map.txt";
constexpr int kConnParamsWords = 10;

bool IsBlank(char c) { return isspace(static_cast<unsigned char>(c)) != 0; }

// Splits off up to count words of line; *restAt is the position just after the last word taken.
std::vector<std::string> SplitWords(const std::string& line, int count, size_t* restAt) {
  std::vector<std::string> words;
  size_t at = 0;
  while (static_cast<int>(words.size()) < count) {
    while (at < line.size() && IsBlank(line[at])) ++at;
    if (at == line.size()) break;
    size_t end = at;
    while (end < line.size() && !IsBlank(line[end])) ++end;
    words.emplace_back(line, at, end - at);
    at = end;
  }
  *restAt = at;
  return words;
}

// A decimal integer word: optional sign and digits only, within the 64-bit range; it keeps its
// low 16 bits.
bool ParseLineNumber(const std::string& word, int16_t* number) {
  constexpr uint64_t kLargestNegative = uint64_t{1} << 63;
  DecimalReading reading;
  if (!ReadDecimal(word.c_str(), DecimalOverflow::kRefuse, kLargestNegative, &reading))
    return false;
  if (*reading.end != '\0') return false;
  if (!reading.negative && reading.magnitude == kLargestNegative) return false;
  *number = static_cast<int16_t>(static_cast<uint16_t>(WrappedValue(reading)));
  return true;
}

// Builds the entry of one connparams.txt line, or none when the line is not a complete one.
ConnParamsEntry* EntryFromLine(std::string line) {
  StripLineEnd(&line);
  // The fields are kept as C texts: a zero byte would cut them short without a trace, so a line
  // holding one is no line of this file.
  if (line.find('\0') != std::string::npos) return nullptr;
  size_t restAt = 0;
  std::vector<std::string> words = SplitWords(line, kConnParamsWords, &restAt);
  if (static_cast<int>(words.size()) < kConnParamsWords) return nullptr;
  int16_t number = 0;
  if (!ParseLineNumber(words[1], &number)) return nullptr;
  const uint8_t useConnectString = StringCompareNoCase(words[9].c_str(), "YES") == 0 ? 1 : 0;
  // The rest of the line starts with the blank that follows the tenth word.
  std::string rest = restAt < line.size() ? line.substr(restAt + 1) : std::string();
  const char* password = words[4] == "NULL" ? nullptr : words[4].c_str();
  return CreateConnParamsEntry(words[0].c_str(), number, words[2].c_str(), words[3].c_str(),
                               password, 0, words[6].c_str(), useConnectString,
                               useConnectString ? rest.c_str() : nullptr, words[7].c_str(),
                               words[8].c_str());
}

bool CopyOptional(char** out, const char* text) {
  *out = nullptr;
  return text == nullptr || AllocateAndSetString(out, text) == KT_STATUS_SUCCESS;
}

// The first node whose element satisfies matches, or none; the list's lock is held while looking.
template <typename Predicate>
VectorNode* FindNode(Vector* list, Predicate matches) {
  LockListGuard lock(list);
  for (VectorNode* node = list->first; node != nullptr; node = node->next) {
    if (node->element != nullptr && matches(node->element)) return node;
  }
  return nullptr;
}

VectorNode* FindDataSourceNode(const char* connectionName) {
  if (connectionName == nullptr) return nullptr;
  return FindNode(&gv_dataSourceVector, [connectionName](void* element) {
    const char* name = static_cast<ConnParamsEntry*>(element)->connectionName;
    return name != nullptr && strcmp(name, connectionName) == 0;
  });
}

VectorNode* FindMapNode(const char* tableName) {
  if (tableName == nullptr) return nullptr;
  return FindNode(&gv_dataSourceMap, [tableName](void* element) {
    const char* name = static_cast<DataSourceMapEntry*>(element)->tableName;
    return name != nullptr && StringCompareNoCase(name, tableName) == 0;
  });
}

// Takes every element off list (releasing the nodes) and hands each to release.
template <typename Release>
void EmptyList(Vector* list, Release release) {
  std::vector<void*> elements;
  {
    LockListGuard lock(list);
    for (VectorNode* node = list->first; node != nullptr;) {
      VectorNode* next = node->next;
      elements.push_back(node->element);
      free(node);
      node = next;
    }
    list->first = nullptr;
    list->last = nullptr;
    list->count = 0;
  }
  for (void* element : elements) release(element);
}

// Every word of a line.
std::vector<std::string> WordsOf(const std::string& line) {
  size_t restAt = 0;
  return SplitWords(line, std::numeric_limits<int>::max(), &restAt);
}

void AddMapPair(const std::string& tableName, const std::string& connectionName) {
  // The names are kept as C texts: a zero byte would cut one short, so such a pair names nothing.
  if (tableName.find('\0') != std::string::npos ||
      connectionName.find('\0') != std::string::npos) {
    return;
  }
  DataSourceMapEntry* entry = CreateDataSourceMapEntry(tableName.c_str(), connectionName.c_str());
  if (entry != nullptr && !AddDataSourceMapEntry(entry)) FreeDataSourceMapEntry(entry);
}

}  // namespace

int LoadConnParamsEntryFromFile(const char* path) {
  DataFile file;
  if (!file.Open(path, kConnParamsFileName)) {
    LogError("Cannot open Connection Parameters File.\n");
    return KT_STATUS_FAILURE;
  }
  std::string line;
  bool ended = false;
  // A read that meets the end of the file ends the reading: a last line without its line end is
  // incomplete (it may have been cut off while the file was written) and adds nothing.
  while (file.ReadLine(&line, &ended) && ended) {
    ConnParamsEntry* entry = EntryFromLine(line);
    if (entry != nullptr && !AddDataSource(entry)) FreeConnParamsEntry(entry);
  }
  return KT_STATUS_SUCCESS;
}

ConnParamsEntry* CreateConnParamsEntry(const char* spareText, int16_t spareNumber,
                                       const char* dataSourceName, const char* userName,
                                       const char* password, int32_t spareValue,
                                       const char* connectionName, uint8_t useConnectString,
                                       const char* connectString, const char* providerName,
                                       const char* dialectName) {
  ConnParamsEntry* entry = static_cast<ConnParamsEntry*>(calloc(1, sizeof(ConnParamsEntry)));
  if (entry == nullptr) return nullptr;
  entry->spareNumber = spareNumber;
  entry->spareValue = spareValue;
  entry->useConnectString = useConnectString;
  if (!CopyOptional(&entry->spareText, spareText) ||
      !CopyOptional(&entry->dataSourceName, dataSourceName) ||
      !CopyOptional(&entry->userName, userName) || !CopyOptional(&entry->password, password) ||
      !CopyOptional(&entry->connectionName, connectionName) ||
      !CopyOptional(&entry->connectString, connectString) ||
      !CopyOptional(&entry->providerName, providerName) ||
      !CopyOptional(&entry->dialectName, dialectName)) {
    FreeConnParamsEntry(entry);
    return nullptr;
  }
  return entry;
}

void FreeConnParamsEntry(ConnParamsEntry* entry) {
  if (entry == nullptr) return;
  free(entry->spareText);
  free(entry->dataSourceName);
  free(entry->userName);
  if (entry->password != nullptr) {
    // Passwords do not linger in freed memory.
    volatile char* p = entry->password;
    while (*p != '\0') *p++ = '\0';
  }
  free(entry->password);
  free(entry->connectionName);
  free(entry->connectString);
  free(entry->providerName);
  free(entry->dialectName);
  free(entry);
}

bool AddDataSource(ConnParamsEntry* entry) {
  if (entry == nullptr) return false;
  return AddElementData(&gv_dataSourceVector, entry) == KT_STATUS_SUCCESS;
}

bool DeleteDataSource(const char* connectionName) {
  VectorNode* node = FindDataSourceNode(connectionName);
  if (node == nullptr) return false;
  ConnParamsEntry* entry = static_cast<ConnParamsEntry*>(node->element);
  DeleteElement(&gv_dataSourceVector, node);
  FreeConnParamsEntry(entry);
  return true;
}

ConnParamsEntry* FindDataSource(const char* connectionName) {
  VectorNode* node = FindDataSourceNode(connectionName);
  return node != nullptr ? static_cast<ConnParamsEntry*>(node->element) : nullptr;
}

const char* GetDefaultConnectionName() {
  ConnParamsEntry* first = nullptr;
  {
    LockListGuard lock(&gv_dataSourceVector);
    if (gv_dataSourceVector.first != nullptr) {
      first = static_cast<ConnParamsEntry*>(gv_dataSourceVector.first->element);
    }
  }
  if (first == nullptr) return nullptr;
  if (first->connectionName == nullptr) LogError("Connection Name IS NULL\n");
  return first->connectionName;
}

void FreeAllDataSources() {
  EmptyList(&gv_dataSourceVector,
            [](void* element) { FreeConnParamsEntry(static_cast<ConnParamsEntry*>(element)); });
}

bool LoadDataSourceMapEntryFromFile(const char* path) {
  LogEntry("LoadDataSourceMapEntryFromFile");
  DataFile file;
  if (!file.Open(path, kDataSourceMapFileName)) {
    LogError("Cannot open DataSourceMap Entry File.\n");
    return false;
  }
  // Line breaks do not matter: a pair may start on one line and end on the next.
  std::string line;
  std::string tableName;
  bool haveTableName = false;
  while (file.ReadLine(&line)) {
    for (std::string& word : WordsOf(line)) {
      if (!haveTableName) {
        tableName = std::move(word);
        haveTableName = true;
        continue;
      }
      haveTableName = false;
      AddMapPair(tableName, word);
    }
  }
  return true;
}

DataSourceMapEntry* CreateDataSourceMapEntry(const char* tableName, const char* connectionName) {
  LogEntry("CreateDataSourceMapEntry");
  DataSourceMapEntry* entry =
      static_cast<DataSourceMapEntry*>(calloc(1, sizeof(DataSourceMapEntry)));
  if (entry == nullptr) return nullptr;
  if (!CopyOptional(&entry->tableName, tableName) ||
      !CopyOptional(&entry->connectionName, connectionName)) {
    FreeDataSourceMapEntry(entry);
    return nullptr;
  }
  return entry;
}

void FreeDataSourceMapEntry(DataSourceMapEntry* entry) {
  if (entry == nullptr) return;
  free(entry->tableName);
  free(entry->connectionName);
  free(entry);
}

bool AddDataSourceMapEntry(DataSourceMapEntry* entry) {
  LogEntry("AddDataSourceMapEntry");
  if (entry == nullptr) return false;
  return AddElementData(&gv_dataSourceMap, entry) == KT_STATUS_SUCCESS;
}

bool DeleteDataSourceMapEntry(const char* tableName) {
  LogEntry("DeleteDataSourceMapEntry");
  VectorNode* node = FindMapNode(tableName);
  if (node == nullptr) return false;
  DataSourceMapEntry* entry = static_cast<DataSourceMapEntry*>(node->element);
  DeleteElement(&gv_dataSourceMap, node);
  FreeDataSourceMapEntry(entry);
  return true;
}

DataSourceMapEntry* GetDataSourceMapEntry(const char* tableName) {
  LogEntry("GetDataSourceMapEntry");
  VectorNode* node = FindMapNode(tableName);
  return node != nullptr ? static_cast<DataSourceMapEntry*>(node->element) : nullptr;
}

void FreeAllDataSourceMapEntries() {
  LogEntry("FreeAllDataSourceMapEntries");
  EmptyList(&gv_dataSourceMap, [](void* element) {
    FreeDataSourceMapEntry(static_cast<DataSourceMapEntry*>(element));
  });
}

void DeInitConnParams() {
  FreeAllDataSources();
  FreeAllDataSourceMapEntries();
}

void ResetConnParamsForTesting() { DeInitConnParams(); }
