// The registry harness: the export file parser over one input, the registry queries over a file of
// the same bytes, and a well-formed export file written from the bytes and checked against what
// it says.
#include "fuzz/registry_harness.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include "fuzz/harnesssupport.h"
#include "platform/linux/registryparser.h"
#include "platform/registry.h"

namespace {

// How many keys, and values of each key, are read back through the registry functions: every
// opening reads and parses the whole file again.
constexpr size_t kKeysQueried = 4;
constexpr size_t kValuesQueried = 6;
// Bytes behind a caller's buffer that must stay as they were.
constexpr size_t kGuardBytes = 8;
constexpr unsigned char kGuardByte = 0xA5;

constexpr uint32_t kMoreData = 234;
constexpr uint32_t kNotFound = 2;

constexpr std::string_view kHeaderVersion4 = "REGEDIT4";
constexpr std::string_view kHeaderVersion5 = "Windows Registry Editor Version 5.00";
constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16LeMark = "\xFF\xFE";

#define REQUIRE(condition)                                       \
  do {                                                           \
    if (!(condition)) return std::string("broken: " #condition); \
  } while (0)

#define REQUIRE_AT(condition, where)                                                       \
  do {                                                                                     \
    if (!(condition)) return std::string("broken: " #condition " at ") + Printable(where); \
  } while (0)

bool WriteScratchFile(const std::string& path, std::string_view bytes) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  bool written = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  return std::fclose(file) == 0 && written;
}

bool HasUpperCase(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
}

std::string Fold(std::string_view text) {
  std::string folded(text);
  for (char& c : folded) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return folded;
}

std::string Upper(std::string_view text) {
  std::string raised(text);
  for (char& c : raised) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return raised;
}

bool SameValue(const plreg::Value& a, const plreg::Value& b) {
  return a.type == b.type && a.bytes == b.bytes;
}

// Empty when both key maps hold the same keys and values, else where they first differ.
std::string FirstDifference(const plreg::KeyMap& got, const plreg::KeyMap& expected) {
  auto g = got.begin();
  auto e = expected.begin();
  for (; g != got.end() && e != expected.end(); ++g, ++e) {
    if (g->first != e->first) return "key " + Printable(g->first) + " where " + Printable(e->first);
    auto gv = g->second.begin();
    auto ev = e->second.begin();
    for (; gv != g->second.end() && ev != e->second.end(); ++gv, ++ev) {
      if (gv->first != ev->first) {
        return "value " + Printable(gv->first) + " where " + Printable(ev->first) + " in key " +
               Printable(g->first);
      }
      if (!SameValue(gv->second, ev->second)) {
        return "value " + Printable(gv->first) + " of type " + std::to_string(gv->second.type) +
               " holding " + Printable(gv->second.bytes) + " where type " +
               std::to_string(ev->second.type) + " holding " + Printable(ev->second.bytes) +
               " in key " + Printable(g->first);
      }
    }
    if (gv != g->second.end())
      return "extra value " + Printable(gv->first) + " in key " + Printable(g->first);
    if (ev != e->second.end())
      return "missing value " + Printable(ev->first) + " in key " + Printable(g->first);
  }
  if (g != got.end()) return "extra key " + Printable(g->first);
  if (e != expected.end()) return "missing key " + Printable(e->first);
  return "";
}

// What must hold for any key map the parser answers.
std::string CheckKeyMap(const plreg::KeyMap& keys) {
  for (const auto& [index, values] : keys) {
    REQUIRE_AT(index.size() >= 2 && index[0] >= '0' && index[0] <= '3' && index[1] == ':', index);
    std::string_view path = std::string_view(index).substr(2);
    REQUIRE_AT(!HasUpperCase(path), index);
    REQUIRE_AT(path.empty() || path.front() != '\\', index);
    // Every ancestor is listed as well, down to the hive's own key.
    REQUIRE_AT(keys.count(index.substr(0, 2)) == 1, index);
    for (size_t pos = path.find('\\'); pos != std::string_view::npos;
         pos = path.find('\\', pos + 1)) {
      REQUIRE_AT(keys.count(index.substr(0, 2 + pos)) == 1, index);
    }
    for (const auto& [name, value] : values) {
      REQUIRE_AT(!HasUpperCase(name), name);
      if (value.type == PL_REG_SZ) {
        // String sizes count the terminating zero.
        REQUIRE_AT(!value.bytes.empty() && value.bytes.back() == '\0', name);
      } else if (value.type == PL_REG_DWORD) {
        REQUIRE_AT(value.bytes.size() == 4, name);
      } else {
        REQUIRE_AT(value.type == PL_REG_BINARY, name);
      }
    }
  }
  return "";
}

// One value read back as the callers read values: size first, then the bytes into room of exactly
// that size, one byte too little, and the four bytes of a DWORD reader.
std::string CheckQueriedValue(PlRegKey* key, const char* name, const plreg::Value& value) {
  uint32_t type = 0xFFFFFFFFu;
  uint32_t size = 0xFFFFFFFFu;
  REQUIRE(PlRegQueryValue(key, name, &type, nullptr, &size) == 0);
  REQUIRE(type == value.type);
  REQUIRE(size == value.bytes.size());
  REQUIRE(PlRegQueryValue(key, name, nullptr, nullptr, &size) == 0 && size == value.bytes.size());

  std::unique_ptr<char[]> exact(new char[std::max<size_t>(size, 1)]);
  uint32_t got = size;
  type = 0xFFFFFFFFu;
  REQUIRE(PlRegQueryValue(key, name, &type, exact.get(), &got) == 0);
  REQUIRE(got == size && type == value.type);
  REQUIRE(size == 0 || std::memcmp(exact.get(), value.bytes.data(), size) == 0);
  if (value.type == PL_REG_SZ) REQUIRE(size >= 1 && exact[size - 1] == '\0');

  if (size > 0) {
    // Too little room: "more data", the size needed, and nothing written.
    size_t room = size - 1;
    std::unique_ptr<unsigned char[]> tight(new unsigned char[room + kGuardBytes]);
    std::memset(tight.get(), kGuardByte, room + kGuardBytes);
    got = static_cast<uint32_t>(room);
    REQUIRE(PlRegQueryValue(key, name, nullptr, tight.get(), &got) == kMoreData);
    REQUIRE(got == size);
    for (size_t i = 0; i < room + kGuardBytes; ++i) REQUIRE(tight[i] == kGuardByte);
  }

  unsigned char dword[4 + kGuardBytes];
  std::memset(dword, kGuardByte, sizeof dword);
  got = 4;
  type = 0xFFFFFFFFu;
  uint32_t answer = PlRegQueryValue(key, name, &type, dword, &got);
  if (value.type == PL_REG_DWORD) REQUIRE(answer == 0 && got == 4);
  if (size > 4) {
    REQUIRE(answer == kMoreData && got == size);
    for (unsigned char c : dword) REQUIRE(c == kGuardByte);
  } else {
    REQUIRE(answer == 0 && got == size && type == value.type);
    REQUIRE(size == 0 || std::memcmp(dword, value.bytes.data(), size) == 0);
    for (size_t i = size; i < sizeof dword; ++i) REQUIRE(dword[i] == kGuardByte);
  }
  return "";
}

std::string CheckQueriedKey(PlRegKey* key, const plreg::ValueMap& values) {
  size_t checked = 0;
  for (const auto& [name, value] : values) {
    if (checked == kValuesQueried) break;
    if (name.find('\0') != std::string::npos) continue;  // not a name a caller can pass
    ++checked;
    // Value names compare without regard to letter case; the default value may be asked for
    // without a name.
    std::string asked = checked % 2 == 1 ? Upper(name) : name;
    std::string failure =
        CheckQueriedValue(key, name.empty() && checked % 2 == 0 ? nullptr : asked.c_str(), value);
    if (!failure.empty()) return failure + " for value " + Printable(name);
  }
  std::string absent =
      "\x01"
      "absent";
  while (values.count(absent) != 0) absent += 'x';
  uint32_t size = 0;
  REQUIRE_AT(PlRegQueryValue(key, absent.c_str(), nullptr, nullptr, &size) == kNotFound, absent);
  return "";
}

// The file holds bytes whose parse answered keys; every key (a few of them) must open and answer
// its values, and a key that is not listed must be missing.
std::string CheckQueries(const plreg::KeyMap& keys, std::string_view bytes,
                         const std::string& scratchPath) {
  if (std::string(PlRegistryFilePath()) != scratchPath) {
    return "KT_REGISTRY_FILE does not name the scratch file " + scratchPath;
  }
  if (!WriteScratchFile(scratchPath, bytes)) return "cannot write the scratch file " + scratchPath;
  size_t opened = 0;
  for (auto it = keys.begin(); it != keys.end() && opened < kKeysQueried; ++it) {
    const std::string& index = it->first;
    std::string path = index.substr(2);
    // A path that a caller cannot spell: an embedded zero, or an empty last component (which a
    // lookup strips as it strips any trailing separator).
    if (path.find('\0') != std::string::npos || (!path.empty() && path.back() == '\\')) continue;
    ++opened;
    auto hive = static_cast<PlRegistryHive>(index[0] - '0');
    std::string asked = opened % 2 == 1 ? Upper(path) : path;
    PlRegKey* key = nullptr;
    uint32_t result = PlRegOpenKey(hive, asked.c_str(), PL_KEY_QUERY_VALUE, &key);
    REQUIRE_AT(result == 0 && key != nullptr, index);
    std::string failure = CheckQueriedKey(key, it->second);
    PlRegCloseKey(key);
    if (!failure.empty()) return failure + " in key " + Printable(index);
  }
  PlRegistryHive hive = PL_HKEY_LOCAL_MACHINE;
  std::string path;
  if (!keys.empty()) {
    hive = static_cast<PlRegistryHive>(keys.begin()->first[0] - '0');
    path = keys.begin()->first.substr(2);
  }
  path += path.empty() ? "\x01"
                         "absent"
                       : "\\\x01"
                         "absent";
  while (keys.count(std::to_string(hive) + ":" + Fold(path)) != 0) path += 'x';
  PlRegKey* key = reinterpret_cast<PlRegKey*>(&hive);
  REQUIRE_AT(PlRegOpenKey(hive, path.c_str(), PL_KEY_QUERY_VALUE, &key) == kNotFound, path);
  REQUIRE(key == nullptr);
  return "";
}

bool StartsWithMark(std::string_view text) {
  return text.substr(0, 2) == kUtf16LeMark || text.substr(0, 3) == kUtf8Mark;
}

bool HasKnownHeader(std::string_view text) {
  std::string_view first = text.substr(0, text.find('\n'));
  while (!first.empty() && (first.back() == ' ' || first.back() == '\t' || first.back() == '\r')) {
    first.remove_suffix(1);
  }
  return first == kHeaderVersion4 || first == kHeaderVersion5;
}

bool IsAscii(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// The input as it stands: a heap block of exactly its size, parsed twice and in other encodings.
std::string CheckArbitraryText(const uint8_t* data, size_t size, const std::string& scratchPath) {
  std::unique_ptr<char[]> block(new char[std::max<size_t>(size, 1)]);
  if (size > 0) std::memcpy(block.get(), data, size);
  std::string_view text(block.get(), size);
  plreg::KeyMap keys = plreg::ParseRegistryText(text);
  std::string failure = CheckKeyMap(keys);
  if (!failure.empty()) return failure;
  failure = FirstDifference(plreg::ParseRegistryText(text), keys);
  if (!failure.empty()) return "a second parse differs: " + failure;
  if (!StartsWithMark(text)) {
    // Without a known first line nothing counts.
    if (!HasKnownHeader(text)) REQUIRE(keys.empty());
    // A byte-order mark changes nothing.
    failure =
        FirstDifference(plreg::ParseRegistryText(std::string(kUtf8Mark) + std::string(text)), keys);
    if (!failure.empty()) return "with a UTF-8 byte-order mark: " + failure;
  }
  if (IsAscii(text)) {
    // Neither does writing the same characters as UTF-16LE.
    std::string wide(kUtf16LeMark);
    for (char c : text) {
      wide += c;
      wide += '\0';
    }
    failure = FirstDifference(plreg::ParseRegistryText(wide), keys);
    if (!failure.empty()) return "as UTF-16LE: " + failure;
  }
  return CheckQueries(keys, text, scratchPath);
}

// ---------------------------------------------------------------------------------------------
// A well-formed export file written from the input's bytes, and the keys it must give.

class ByteSource {
 public:
  ByteSource(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool Empty() const { return at_ >= size_; }
  uint8_t Next() { return at_ < size_ ? data_[at_++] : 0; }
  size_t Below(size_t limit) { return Next() % limit; }
  bool Coin() { return (Next() & 1) != 0; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

void AppendUtf8(uint32_t point, std::string* out) {
  if (point < 0x80) {
    out->push_back(static_cast<char>(point));
  } else if (point < 0x800) {
    out->push_back(static_cast<char>(0xC0 | (point >> 6)));
    out->push_back(static_cast<char>(0x80 | (point & 0x3F)));
  } else if (point < 0x10000) {
    out->push_back(static_cast<char>(0xE0 | (point >> 12)));
    out->push_back(static_cast<char>(0x80 | ((point >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (point & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xF0 | (point >> 18)));
    out->push_back(static_cast<char>(0x80 | ((point >> 12) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | ((point >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (point & 0x3F)));
  }
}

void AppendUtf16Le(uint32_t point, std::string* out) {
  auto unit = [out](uint32_t u) {
    out->push_back(static_cast<char>(u & 0xFF));
    out->push_back(static_cast<char>(u >> 8));
  };
  if (point < 0x10000) {
    unit(point);
  } else {
    unit(0xD800 + ((point - 0x10000) >> 10));
    unit(0xDC00 + ((point - 0x10000) & 0x3FF));
  }
}

// Characters of names and texts: the syntax's own, blanks, letters in both cases, and characters
// beyond ASCII (one outside the basic plane, which UTF-16 writes as a surrogate pair).
constexpr uint32_t kNameCharacters[] = {'a',  'B',  'z',  'Q',  '0',  '7',    ' ',    '\t', '"',
                                        '\\', '=',  '@',  '[',  ']',  ';',    ':',    ',',  '-',
                                        '\r', 0x01, 0x7F, 0xE4, 0xC4, 0x20AC, 0x1F600};
// Key path components: no separator.
constexpr uint32_t kKeyCharacters[] = {'a', 'B', 'z',  'Q',  '0',  ' ',    '\t',
                                       '"', '=', '@',  '[',  ']',  ';',    ':',
                                       ',', '-', '\r', 0x01, 0xE4, 0x20AC, 0x1F600};
// Data that names no value this reader offers: the value it would set counts as missing.
const char* const kUnreadableData[] = {
    "\"abc",        "\"a\\nb\"", "\"a\" x", "\"C:\\dir\\\"", "dword:123456789", "dword:",
    "dword:12g4",   "dword: 1",  "hex:01,", "hex:01,,02",    "hex:123",         "hex:0x",
    "hex(2):41,00", "hex(b):01", "",        "text",          "=\"a\"",          "\"a\"\"b\""};
const char* const kPooledNames[] = {"Software", "Quillon", "KTAgent", "a", "Level", "x y", "C:"};
const char* const kHiveNames[][2] = {{"HKEY_CLASSES_ROOT", "HKCR"},
                                     {"HKEY_CURRENT_USER", "HKCU"},
                                     {"HKEY_LOCAL_MACHINE", "HKLM"},
                                     {"HKEY_USERS", "HKU"}};

class ExportWriter {
 public:
  explicit ExportWriter(ByteSource* source) : source_(*source) {}

  // Writes the whole file; answers its bytes (in the encoding chosen) and sets *expected.
  std::string Write(plreg::KeyMap* expected) {
    unsigned encoding = source_.Next() % 3;
    bool cutLastLineEnd = source_.Coin();  // decided now: the bytes have run out at the end
    PutAscii(source_.Coin() ? kHeaderVersion4 : kHeaderVersion5);
    PutBlanks(true);
    PutLineEnd();
    for (int operations = 0; operations < 48 && !source_.Empty(); ++operations) {
      switch (source_.Below(10)) {
        case 0:
          PutBlanks(false);
          PutLineEnd();
          break;
        case 1:
          PutComment();
          break;
        case 2:
        case 3:
          PutKeyLine(false);
          break;
        case 4:
          PutKeyLine(true);
          break;
        default:
          PutValueLine();
          break;
      }
    }
    if (cutLastLineEnd) {
      // The last line may end without its line end.
      points_.pop_back();
      if (!points_.empty() && points_.back() == '\r') points_.pop_back();
    }
    *expected = std::move(keys_);
    std::string bytes;
    if (encoding == 1) bytes = kUtf8Mark;
    if (encoding == 2) bytes = kUtf16LeMark;
    for (uint32_t point : points_) {
      if (encoding == 2) {
        AppendUtf16Le(point, &bytes);
      } else {
        AppendUtf8(point, &bytes);
      }
    }
    return bytes;
  }

 private:
  void PutAscii(std::string_view text) {
    for (char c : text) points_.push_back(static_cast<unsigned char>(c));
  }
  char InRandomCase(char c) {
    if (c >= 'a' && c <= 'z' && source_.Coin()) return static_cast<char>(c - 'a' + 'A');
    if (c >= 'A' && c <= 'Z' && source_.Coin()) return static_cast<char>(c - 'A' + 'a');
    return c;
  }
  void PutInRandomCase(std::string_view text) {
    for (char c : text) points_.push_back(static_cast<unsigned char>(InRandomCase(c)));
  }
  void PutHexDigit(unsigned digit) {
    PutInRandomCase(std::string_view(&"0123456789abcdef"[digit & 15], 1));
  }
  void PutBlanks(bool allowCarriageReturn) {
    static const char kBlanks[] = {' ', '\t', '\r'};
    for (size_t n = source_.Below(4); n > 1; --n) {
      points_.push_back(
          static_cast<unsigned char>(kBlanks[source_.Below(allowCarriageReturn ? 3 : 2)]));
    }
  }
  void PutLineEnd() { PutAscii(source_.Coin() ? "\r\n" : "\n"); }

  // Writes one character drawn from the set, and answers its UTF-8 form.
  template <size_t N>
  std::string PutCharacter(const uint32_t (&set)[N], bool escaped) {
    uint32_t point = set[source_.Below(N)];
    if (escaped && (point == '"' || point == '\\')) points_.push_back('\\');
    points_.push_back(point);
    std::string utf8;
    AppendUtf8(point, &utf8);
    return utf8;
  }

  // A value name from the pool (in any letter case, sometimes with a character more, so that
  // names share beginnings) or of random characters, escaped; answers its UTF-8 form.
  std::string PutValueName() {
    std::string name;
    size_t count = source_.Below(6);
    if (source_.Coin()) {
      for (char c : std::string_view(kPooledNames[source_.Below(std::size(kPooledNames))])) {
        name += InRandomCase(c);
      }
      PutAscii(name);
      count = source_.Below(4) == 0 ? 1 : 0;
    }
    for (; count > 0; --count) name += PutCharacter(kNameCharacters, true);
    return name;
  }

  void PutComment() {
    PutBlanks(false);
    PutAscii(";");
    for (size_t n = source_.Below(8); n > 0; --n) PutCharacter(kNameCharacters, false);
    PutLineEnd();
  }

  // A key path component as characters; written in any letter case.
  using Component = std::vector<uint32_t>;
  struct KeyPath {
    size_t hive;
    std::vector<Component> components;
  };

  Component NewComponent() {
    Component component;
    size_t count = source_.Below(6) + 1;
    if (source_.Coin()) {
      for (char c : std::string_view(kPooledNames[source_.Below(std::size(kPooledNames))])) {
        component.push_back(static_cast<unsigned char>(c));
      }
      count = source_.Below(4) == 0 ? 1 : 0;
    }
    for (; count > 0; --count)
      component.push_back(kKeyCharacters[source_.Below(std::size(kKeyCharacters))]);
    return component;
  }

  // Writes the component; answers its folded UTF-8 form.
  std::string PutComponent(const Component& component) {
    std::string folded;
    for (uint32_t point : component) {
      if (point < 0x80) {
        points_.push_back(static_cast<unsigned char>(InRandomCase(static_cast<char>(point))));
        folded += Fold(std::string(1, static_cast<char>(point)));
      } else {
        points_.push_back(point);
        AppendUtf8(point, &folded);
      }
    }
    return folded;
  }

  // Most key lines name a key written before, one of its ancestors, or a new key below one of
  // them, so that removals meet keys; a removal may also name a key whose name a listed key's
  // name begins with.
  KeyPath ChooseKeyPath(bool removal) {
    KeyPath path;
    size_t added = source_.Below(4);
    if (!history_.empty() && source_.Below(4) != 0) {
      const KeyPath& base = history_[source_.Below(history_.size())];
      path.hive = base.hive;
      size_t depth = source_.Below(base.components.size() + 1);
      path.components.assign(base.components.begin(),
                             base.components.begin() + static_cast<std::ptrdiff_t>(depth));
      added = removal ? 0 : source_.Below(3);
      if (removal && !path.components.empty() && path.components.back().size() > 1 &&
          source_.Coin()) {
        Component& last = path.components.back();
        last.resize(1 + source_.Below(last.size() - 1));
      }
    } else {
      path.hive = source_.Below(4);
    }
    for (; added > 0; --added) path.components.push_back(NewComponent());
    return path;
  }

  void PutKeyLine(bool removal) {
    KeyPath path = ChooseKeyPath(removal);
    PutBlanks(false);
    PutAscii(removal ? "[-" : "[");
    PutInRandomCase(kHiveNames[path.hive][source_.Below(2)]);
    std::string index = std::to_string(path.hive) + ":";
    std::vector<std::string> ancestors{index};
    for (size_t i = 0; i < path.components.size(); ++i) {
      PutAscii("\\");
      index += (i == 0 ? "" : "\\") + PutComponent(path.components[i]);
      ancestors.push_back(index);
    }
    if (!path.components.empty() && source_.Below(8) == 0)
      PutAscii("\\");  // a trailing separator is ignored
    PutAscii("]");
    PutBlanks(true);
    PutLineEnd();
    if (removal) {
      // The key and everything below it go; the value lines that follow belong to no key.
      std::string below = path.components.empty() ? index : index + "\\";
      for (auto it = keys_.begin(); it != keys_.end();) {
        bool inside = it->first == index || it->first.compare(0, below.size(), below) == 0;
        it = inside ? keys_.erase(it) : std::next(it);
      }
      current_ = nullptr;
      return;
    }
    for (const std::string& ancestor : ancestors) keys_[ancestor];
    current_ = &keys_[index];
    history_.push_back(std::move(path));
  }

  void PutValueLine() {
    PutBlanks(false);
    std::string name;
    if (source_.Below(6) == 0) {
      PutAscii("@");
    } else {
      PutAscii("\"");
      name = Fold(PutValueName());
      PutAscii("\"");
    }
    PutBlanks(false);
    plreg::Value value;
    bool removal = false;
    unsigned kind = static_cast<unsigned>(source_.Below(10));
    if (kind == 9 && source_.Below(4) == 0) {
      // No equals sign: the line names the value but cannot set it, so it counts as missing.
      PutAscii("\"b\"");
      kind = 10;
    } else {
      PutAscii("=");
      PutBlanks(false);
    }
    switch (kind) {
      case 0:
      case 1:
      case 2: {
        PutAscii("\"");
        for (size_t n = source_.Below(10); n > 0; --n) {
          value.bytes += source_.Below(12) == 0 ? PutNul() : PutCharacter(kNameCharacters, true);
        }
        PutAscii("\"");
        value.bytes.push_back('\0');
        value.type = PL_REG_SZ;
        break;
      }
      case 3:
      case 4: {
        PutInRandomCase("dword:");
        uint32_t number = 0;
        for (size_t n = 1 + source_.Below(8); n > 0; --n) {
          unsigned digit = static_cast<unsigned>(source_.Below(16));
          number = number << 4 | digit;
          PutHexDigit(digit);
        }
        value.bytes.assign(reinterpret_cast<const char*>(&number), sizeof number);
        value.type = PL_REG_DWORD;
        break;
      }
      case 5:
      case 6:
        PutBinary(&value);
        break;
      case 7:
        PutAscii("-");
        removal = true;
        break;
      case 9:
        PutAscii(kUnreadableData[source_.Below(std::size(kUnreadableData))]);
        removal = true;
        break;
      default:  // nothing after the equals sign, or no equals sign
        removal = true;
        break;
    }
    PutBlanks(true);
    PutLineEnd();
    if (current_ == nullptr) return;
    if (removal) {
      current_->erase(name);
    } else {
      (*current_)[name] = std::move(value);
    }
  }

  std::string PutNul() {
    points_.push_back(0);
    return std::string(1, '\0');
  }

  void PutBinary(plreg::Value* value) {
    PutInRandomCase("hex:");
    if (source_.Coin()) PutAscii(" ");
    size_t count = source_.Below(11);
    for (size_t i = 0; i < count; ++i) {
      if (i > 0) {
        PutAscii(",");
        if (source_.Coin()) PutAscii(" ");
        if (source_.Below(4) == 0) {
          // Continued on the next line.
          PutAscii("\\");
          PutBlanks(false);
          PutLineEnd();
          PutBlanks(false);
        }
      }
      unsigned byte = source_.Next();
      // A byte below 16 may be written with one digit.
      if (byte >= 16 || source_.Coin()) PutHexDigit(byte >> 4);
      PutHexDigit(byte);
      value->bytes.push_back(static_cast<char>(byte));
    }
    value->type = PL_REG_BINARY;
  }

  ByteSource& source_;
  std::vector<uint32_t> points_;
  plreg::KeyMap keys_;
  plreg::ValueMap* current_ = nullptr;
  std::vector<KeyPath> history_;
};

std::string CheckWrittenFile(const uint8_t* data, size_t size, const std::string& scratchPath) {
  ByteSource source(data, size);
  plreg::KeyMap expected;
  std::string file = ExportWriter(&source).Write(&expected);
  plreg::KeyMap keys = plreg::ParseRegistryText(file);
  std::string failure = FirstDifference(keys, expected);
  if (!failure.empty())
    return "a written file reads back with " + failure + " in " + Printable(file);
  failure = CheckKeyMap(keys);
  if (!failure.empty()) return failure;
  failure = CheckQueries(keys, file, scratchPath);
  if (!failure.empty()) return failure + " in " + Printable(file);
  return "";
}

#undef REQUIRE_AT
#undef REQUIRE

}  // namespace

std::string RunRegistryHarness(const uint8_t* data, size_t size, const std::string& scratchPath) {
  std::string failure = CheckArbitraryText(data, size, scratchPath);
  if (!failure.empty()) return failure;
  return CheckWrittenFile(data, size, scratchPath);
}
