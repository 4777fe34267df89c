// Parser of registry export texts (.reg files), internal to the Linux platform layer.
//
// Turns the whole text of a registry file into keys and values. It never fails: a text without a
// known header gives no keys, and a line that cannot be understood is skipped (a value line that
// names a value but cannot be read removes that value, so it counts as missing).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace plreg {

struct Value {
  uint32_t type = 0;   // PL_REG_SZ, PL_REG_DWORD or PL_REG_BINARY
  std::string bytes;   // as a query hands them out: strings with their terminating zero
};

// Value names folded to lower case ("" is the default value "@").
typedef std::map<std::string, Value> ValueMap;

// Keys by "<hive number>:<sub-key path folded to lower case>", such as
// "2:software\quillon\lumaris\ktagent"; the hive's own key is "2:". Every ancestor of a listed
// key exists as well, as in the registry itself.
typedef std::map<std::string, ValueMap> KeyMap;

KeyMap ParseRegistryText(std::string_view text);

// The lookup form of hive + sub-key used as KeyMap index.
std::string KeyIndex(uint32_t hive, std::string_view subKey);

// ASCII lower-case fold used for key and value names.
std::string FoldCase(std::string_view text);

}  // namespace plreg
