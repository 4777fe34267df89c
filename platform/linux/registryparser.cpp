// Parser of registry export texts: headers, key lines, string, DWORD and binary values.
//
// Owns nothing beyond the KeyMap it returns. The rules, in the order a text meets them:
// - an optional UTF-8 byte-order mark, or a UTF-16LE text with its mark (as Windows exports it),
//   which is turned into UTF-8 first; lines end in LF or CR LF;
// - the first line is "REGEDIT4" or "Windows Registry Editor Version 5.00", else nothing counts;
// - blank lines and lines starting with ';' are skipped;
// - "[HIVE\path]" starts a key (HIVE spelled out or abbreviated: HKLM, HKCU, HKCR, HKU);
//   "[-HIVE\path]" removes the key and everything below it; an unreadable key line means the
//   value lines that follow belong to no key;
// - "name"=... or @=... set a value: "text" (escapes \\ and \" only), dword:hhhhhhhh (1 to 8
//   hex digits), hex:hh,hh,... (may continue on following lines after a trailing backslash),
//   or - to remove the value. Any other form removes the value, so it reads as missing.
#include "platform/linux/registryparser.h"

#include <cstddef>
#include <vector>

#include "platform/linux/utf8.h"

#include "platform/registry.h"

namespace plreg {
namespace {

constexpr std::string_view kHeaderVersion4 = "REGEDIT4";
constexpr std::string_view kHeaderVersion5 = "Windows Registry Editor Version 5.00";

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

std::string_view TrimLeft(std::string_view text) {
  size_t start = 0;
  while (start < text.size() && IsBlank(text[start])) ++start;
  return text.substr(start);
}

std::string_view TrimRight(std::string_view text) {
  size_t end = text.size();
  while (end > 0 && IsBlank(text[end - 1])) --end;
  return text.substr(0, end);
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && FoldCase(text.substr(0, prefix.size())) == prefix;
}

int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}


// UTF-16LE (after its byte-order mark) to UTF-8; a lone surrogate becomes U+FFFD and an odd
// trailing byte is dropped.
std::string Utf16LeToUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() / 2);
  size_t count = bytes.size() / 2;
  auto unitAt = [&](size_t i) {
    return static_cast<uint32_t>(static_cast<unsigned char>(bytes[2 * i])) |
           static_cast<uint32_t>(static_cast<unsigned char>(bytes[2 * i + 1])) << 8;
  };
  for (size_t i = 0; i < count; ++i) {
    uint32_t unit = unitAt(i);
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < count) {
      uint32_t next = unitAt(i + 1);
      if (next >= 0xDC00 && next <= 0xDFFF) {
        plutf8::AppendUtf8(0x10000 + ((unit - 0xD800) << 10) + (next - 0xDC00), &out);
        ++i;
        continue;
      }
    }
    if (unit >= 0xD800 && unit <= 0xDFFF) unit = 0xFFFD;
    plutf8::AppendUtf8(unit, &out);
  }
  return out;
}

// The text as UTF-8 without a byte-order mark.
std::string DecodeText(std::string_view text) {
  if (text.size() >= 2 && text[0] == '\xFF' && text[1] == '\xFE') {
    return Utf16LeToUtf8(text.substr(2));
  }
  if (text.size() >= 3 && text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  return std::string(text);
}

std::vector<std::string_view> SplitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

bool IsKnownHeader(std::string_view firstLine) {
  std::string_view header = TrimRight(firstLine);
  return header == kHeaderVersion4 || header == kHeaderVersion5;
}

// Hive number of a root name, or -1.
int HiveFromRootName(std::string_view root) {
  std::string folded = FoldCase(root);
  if (folded == "hkey_local_machine" || folded == "hklm") return PL_HKEY_LOCAL_MACHINE;
  if (folded == "hkey_current_user" || folded == "hkcu") return PL_HKEY_CURRENT_USER;
  if (folded == "hkey_classes_root" || folded == "hkcr") return PL_HKEY_CLASSES_ROOT;
  if (folded == "hkey_users" || folded == "hku") return PL_HKEY_USERS;
  return -1;
}

// "HIVE\path" to its KeyMap index; false for an unknown hive.
bool KeyIndexFromKeyName(std::string_view name, std::string* index) {
  size_t separator = name.find('\\');
  std::string_view root = name.substr(0, separator);
  std::string_view path = separator == std::string_view::npos ? std::string_view()
                                                              : name.substr(separator + 1);
  int hive = HiveFromRootName(root);
  if (hive < 0) return false;
  *index = KeyIndex(static_cast<uint32_t>(hive), path);
  return true;
}

// Creates the key and every ancestor of it; answers the key's values.
ValueMap* CreateKeyWithAncestors(const std::string& index, KeyMap* keys) {
  size_t pathStart = index.find(':') + 1;
  keys->try_emplace(index.substr(0, pathStart));
  for (size_t pos = index.find('\\', pathStart); pos != std::string::npos;
       pos = index.find('\\', pos + 1)) {
    keys->try_emplace(index.substr(0, pos));
  }
  return &(*keys)[index];
}

void RemoveKeyAndBelow(const std::string& index, KeyMap* keys) {
  // Only the hive's own key ends right after the hive's colon; a key name may end in a colon too
  // ("C:"), and its siblings that start with that name are not below it.
  bool hiveKey = index.find(':') + 1 == index.size();
  std::string below = hiveKey ? index : index + "\\";
  for (auto it = keys->begin(); it != keys->end();) {
    bool inside = it->first == index || it->first.compare(0, below.size(), below) == 0;
    it = inside ? keys->erase(it) : std::next(it);
  }
}

// A key line ("[...]"): answers the values that following value lines fill, or null.
ValueMap* ApplyKeyLine(std::string_view line, KeyMap* keys) {
  line = TrimRight(line);
  if (line.size() < 2 || line.back() != ']') return nullptr;
  std::string_view name = line.substr(1, line.size() - 2);
  bool removal = !name.empty() && name.front() == '-';
  if (removal) name.remove_prefix(1);
  std::string index;
  if (!KeyIndexFromKeyName(name, &index)) return nullptr;
  if (removal) {
    RemoveKeyAndBelow(index, keys);
    return nullptr;
  }
  return CreateKeyWithAncestors(index, keys);
}

// Reads a quoted text starting at text[*pos] == '"'; on success *pos is just past the closing
// quote. Only \\ and \" are escapes.
bool ReadQuoted(std::string_view text, size_t* pos, std::string* out) {
  if (*pos >= text.size() || text[*pos] != '"') return false;
  for (size_t i = *pos + 1; i < text.size(); ++i) {
    char c = text[i];
    if (c == '"') {
      *pos = i + 1;
      return true;
    }
    if (c == '\\') {
      if (i + 1 >= text.size()) return false;
      char escaped = text[i + 1];
      if (escaped != '\\' && escaped != '"') return false;
      out->push_back(escaped);
      ++i;
      continue;
    }
    out->push_back(c);
  }
  return false;  // no closing quote
}

bool ParseStringData(std::string_view data, Value* value) {
  size_t pos = 0;
  std::string text;
  if (!ReadQuoted(data, &pos, &text)) return false;
  if (!TrimLeft(data.substr(pos)).empty()) return false;
  text.push_back('\0');
  value->type = PL_REG_SZ;
  value->bytes = std::move(text);
  return true;
}

bool ParseDwordData(std::string_view data, Value* value) {
  std::string_view digits = TrimRight(data.substr(6));  // after "dword:"
  if (digits.empty() || digits.size() > 8) return false;
  uint32_t number = 0;
  for (char c : digits) {
    int digit = HexDigitValue(c);
    if (digit < 0) return false;
    number = number << 4 | static_cast<uint32_t>(digit);
  }
  value->type = PL_REG_DWORD;
  value->bytes.assign(reinterpret_cast<const char*>(&number), sizeof number);
  return true;
}

bool ParseBinaryData(std::string_view data, Value* value) {
  std::string_view rest = TrimLeft(data.substr(4));  // after "hex:"
  std::string bytes;
  while (!rest.empty()) {
    size_t digits = 0;
    int byte = 0;
    while (digits < rest.size() && digits < 3 && HexDigitValue(rest[digits]) >= 0) {
      byte = byte << 4 | HexDigitValue(rest[digits]);
      ++digits;
    }
    if (digits == 0 || digits > 2) return false;
    bytes.push_back(static_cast<char>(byte));
    rest = TrimLeft(rest.substr(digits));
    if (rest.empty()) break;
    if (rest.front() != ',') return false;
    rest = TrimLeft(rest.substr(1));
    if (rest.empty()) return false;  // a trailing comma promises another byte
  }
  value->type = PL_REG_BINARY;
  value->bytes = std::move(bytes);
  return true;
}

bool ParseValueData(std::string_view data, Value* value) {
  if (!data.empty() && data.front() == '"') return ParseStringData(data, value);
  if (StartsWithNoCase(data, "dword:")) return ParseDwordData(data, value);
  if (StartsWithNoCase(data, "hex:")) return ParseBinaryData(data, value);
  return false;  // hex(n): and anything else are not types this reader offers
}

// A value line; *line is the index of the line, advanced over continuation lines.
void ApplyValueLine(const std::vector<std::string_view>& lines, size_t* line, ValueMap* values) {
  std::string_view text = TrimLeft(lines[*line]);
  std::string name;
  size_t pos = 0;
  if (text.front() == '@') {
    pos = 1;
  } else if (!ReadQuoted(text, &pos, &name)) {
    return;  // no readable name: nothing to set or remove
  }
  std::string_view rest = TrimLeft(text.substr(pos));
  std::string folded = FoldCase(name);
  if (rest.empty() || rest.front() != '=') {
    if (values != nullptr) values->erase(folded);
    return;
  }
  std::string data(TrimRight(TrimLeft(rest.substr(1))));
  if (StartsWithNoCase(data, "hex")) {
    while (!data.empty() && data.back() == '\\' && *line + 1 < lines.size()) {
      data.pop_back();
      ++*line;
      data += TrimRight(TrimLeft(lines[*line]));
    }
  }
  if (values == nullptr) return;
  if (data == "-") {
    values->erase(folded);
    return;
  }
  Value value;
  if (ParseValueData(data, &value)) {
    (*values)[folded] = std::move(value);
  } else {
    values->erase(folded);
  }
}

}  // namespace

std::string FoldCase(std::string_view text) {
  std::string folded(text);
  for (char& c : folded) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return folded;
}

std::string KeyIndex(uint32_t hive, std::string_view subKey) {
  while (!subKey.empty() && subKey.front() == '\\') subKey.remove_prefix(1);
  while (!subKey.empty() && subKey.back() == '\\') subKey.remove_suffix(1);
  return std::to_string(hive) + ":" + FoldCase(subKey);
}

KeyMap ParseRegistryText(std::string_view text) {
  KeyMap keys;
  std::string decoded = DecodeText(text);
  std::vector<std::string_view> lines = SplitLines(decoded);
  if (lines.empty() || !IsKnownHeader(lines[0])) return keys;
  ValueMap* current = nullptr;
  for (size_t line = 1; line < lines.size(); ++line) {
    std::string_view trimmed = TrimLeft(lines[line]);
    if (trimmed.empty() || trimmed.front() == ';') continue;
    if (trimmed.front() == '[') {
      current = ApplyKeyLine(trimmed, &keys);
    } else if (trimmed.front() == '"' || trimmed.front() == '@') {
      ApplyValueLine(lines, &line, current);
    }
  }
  return keys;
}

}  // namespace plreg
