// Registry reads from a registry export file: formats accepted, values refused, query sizes.
#include "platform/registry.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include "platform/linux/registryparser.h"
#include "support/testsupport.h"

namespace {

// The key path is relative to the HKLM hive and uses backslash separators, as PlRegOpenKey
// receives it.
const char* const kAgentKey = "Software\\Quillon\\Lumaris\\KTAgent";
// The version 5 header followed by a blank line, which prefixes most of the texts below.
const std::string kV5 = "Windows Registry Editor Version 5.00\r\n\r\n";
const std::string kAgentKeyLine = "[HKEY_LOCAL_MACHINE\\Software\\Quillon\\Lumaris\\KTAgent]\r\n";

// These are the bytes a string value reads back as: the text plus one zero byte. Sz("b") is two
// bytes.
std::string Sz(const std::string& text) { return std::string(text) + std::string(1, '\0'); }

// The raw host-order bytes of the number. On a little-endian host, Dword(10) is 0a 00 00 00.
std::string Dword(uint32_t value) {
  return std::string(reinterpret_cast<const char*>(&value), sizeof value);
}

// Each test writes its own export file inside a private temporary directory.
class RegistryTest : public ::testing::Test {
 protected:
  // Writes the registry file and points KT_REGISTRY_FILE at it for the rest of the test.
  void UseRegistry(const std::string& text) {
    // reset runs first so that the old fixture's destructor, which restores the environment,
    // finishes before the new fixture saves and sets KT_REGISTRY_FILE. A plain assignment would
    // build the new fixture first.
    fixture_.reset();
    fixture_ = std::make_unique<kttest::RegistryFixture>(dir_.file("registry.reg"), text);
  }

  // Opens the key and reads the value whole; answers the first failing code.
  uint32_t ReadValue(const char* key, const char* value, uint32_t* type, std::string* bytes) {
    // The first query passes a null buffer only to learn the size. The second reads into exactly
    // that many bytes.
    PlRegKey* handle = nullptr;
    uint32_t result = PlRegOpenKey(PL_HKEY_LOCAL_MACHINE, key, PL_KEY_QUERY_VALUE, &handle);
    // An open failure returns directly, because there is no handle to close.
    if (result != 0) return result;
    uint32_t size = 0;
    result = PlRegQueryValue(handle, value, type, nullptr, &size);
    if (result == 0) {
      bytes->assign(size, '\0');
      result = PlRegQueryValue(handle, value, type, bytes->data(), &size);
      // The string is trimmed to the size the second query actually reports.
      bytes->resize(size);
    }
    // The key is closed whether or not either query succeeded.
    PlRegCloseKey(handle);
    return result;
  }

  kttest::TempDir dir_;
  std::unique_ptr<kttest::RegistryFixture> fixture_;
};

// A null value means only the key's existence is checked. type and bytes matter only when result
// is 0.
struct FileCase {
  const char* name;
  std::string text;
  const char* key;
  const char* value;
  uint32_t result;
  uint32_t type;
  std::string bytes;
};

TEST_F(RegistryTest, ReadsWhatTheFileSaysAndTreatsTheRestAsMissing) {
  // Several cases pin down less obvious rules. dword takes one to eight hex digits in either case,
  // and nine is refused. A broken later line removes the value instead of keeping the earlier one.
  // Removing "Software\\C:" must match whole path components, so it removes "C:\\D" but keeps its
  // sibling "C:x".
  const FileCase cases[] = {
      {"string with escapes", kV5 + kAgentKeyLine + "\"Dir\"=\"C:\\\\agent\\\\ \\\"x\\\"\"\r\n",
       kAgentKey, "Dir", 0, PL_REG_SZ, Sz("C:\\agent\\ \"x\"")},
      {"dword, REGEDIT4, LF lines",
       "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\Software\\Quillon\\Lumaris\\KTAgent]\n"
       "\"KTAgentLogLevel\"=dword:0000000a\n",
       kAgentKey, "KTAgentLogLevel", 0, PL_REG_DWORD, Dword(10)},
      {"short dword", kV5 + kAgentKeyLine + "\"Level\"=DWORD:fF\r\n", kAgentKey, "Level", 0,
       PL_REG_DWORD, Dword(255)},
      {"UTF-8 byte-order mark", "\xEF\xBB\xBF" + kV5 + kAgentKeyLine + "\"A\"=\"b\"\r\n",
       kAgentKey, "A", 0, PL_REG_SZ, Sz("b")},
      {"key and value names in other letter case",
       kV5 + "[hkey_local_machine\\SOFTWARE\\quillon\\LUMARIS\\ktagent]\r\n\"kTaGeNtInStAlLdIr\"=\"/opt/kt/\"\r\n",
       kAgentKey, "KTAgentInstallDir", 0, PL_REG_SZ, Sz("/opt/kt/")},
      {"abbreviated hive", kV5 + "[HKLM\\Software\\Quillon\\Lumaris\\KTAgent]\r\n\"A\"=\"b\"\r\n",
       kAgentKey, "A", 0, PL_REG_SZ, Sz("b")},
      {"default value", kV5 + kAgentKeyLine + "@=\"default\"\r\n", kAgentKey, "", 0, PL_REG_SZ,
       Sz("default")},
      {"empty string", kV5 + kAgentKeyLine + "\"A\"=\"\"\r\n", kAgentKey, "A", 0, PL_REG_SZ,
       Sz("")},
      {"binary over continued lines",
       kV5 + kAgentKeyLine + "\"Bin\"=hex:01,02,\\\r\n  0a,ff\r\n\"After\"=\"x\"\r\n", kAgentKey,
       "Bin", 0, PL_REG_BINARY, std::string("\x01\x02\x0a\xff", 4)},
      {"a later line wins", kV5 + kAgentKeyLine + "\"A\"=\"one\"\r\n\"A\"=\"two\"\r\n", kAgentKey,
       "A", 0, PL_REG_SZ, Sz("two")},
      {"ancestor of a listed key exists", kV5 + kAgentKeyLine, "Software\\Quillon", nullptr, 2, 0,
       ""},
      {"comments and blank lines", kV5 + "; note\r\n\r\n" + kAgentKeyLine + "  ; \"A\"=\"no\"\r\n",
       kAgentKey, "A", 2, 0, ""},
      // Refused forms: the value (or everything) counts as missing.
      {"no header", kAgentKeyLine + "\"A\"=\"b\"\r\n", kAgentKey, "A", 2, 0, ""},
      {"unknown header version",
       "Windows Registry Editor Version 4.00\r\n" + kAgentKeyLine + "\"A\"=\"b\"\r\n", kAgentKey,
       "A", 2, 0, ""},
      {"empty file", "", kAgentKey, "A", 2, 0, ""},
      {"unterminated quote", kV5 + kAgentKeyLine + "\"A\"=\"abc\r\n", kAgentKey, "A", 2, 0, ""},
      {"escaped closing quote", kV5 + kAgentKeyLine + "\"A\"=\"C:\\dir\\\"\r\n", kAgentKey, "A", 2,
       0, ""},
      {"unknown escape", kV5 + kAgentKeyLine + "\"A\"=\"a\\nb\"\r\n", kAgentKey, "A", 2, 0, ""},
      {"text after the string", kV5 + kAgentKeyLine + "\"A\"=\"a\" x\r\n", kAgentKey, "A", 2, 0,
       ""},
      {"non-hex dword", kV5 + kAgentKeyLine + "\"A\"=dword:0000000g\r\n", kAgentKey, "A", 2, 0,
       ""},
      {"dword of nine digits", kV5 + kAgentKeyLine + "\"A\"=dword:100000000\r\n", kAgentKey, "A", 2,
       0, ""},
      {"empty dword", kV5 + kAgentKeyLine + "\"A\"=dword:\r\n", kAgentKey, "A", 2, 0, ""},
      {"unknown type", kV5 + kAgentKeyLine + "\"A\"=hex(2):41,00\r\n", kAgentKey, "A", 2, 0, ""},
      {"bad binary", kV5 + kAgentKeyLine + "\"A\"=hex:01,,02\r\n", kAgentKey, "A", 2, 0, ""},
      {"no equals sign", kV5 + kAgentKeyLine + "\"A\" \"b\"\r\n", kAgentKey, "A", 2, 0, ""},
      {"a broken later line removes the value",
       kV5 + kAgentKeyLine + "\"A\"=\"ok\"\r\n\"A\"=dword:xyz\r\n", kAgentKey, "A", 2, 0, ""},
      {"removed value", kV5 + kAgentKeyLine + "\"A\"=\"ok\"\r\n\"A\"=-\r\n", kAgentKey, "A", 2, 0,
       ""},
      {"removed key", kV5 + kAgentKeyLine + "\"A\"=\"ok\"\r\n[-HKEY_LOCAL_MACHINE\\Software\\Quillon]\r\n",
       kAgentKey, "A", 2, 0, ""},
      {"removing a key named with a trailing colon leaves its siblings",
       kV5 + "[HKEY_LOCAL_MACHINE\\Software\\C:x]\r\n\"A\"=\"kept\"\r\n"
             "[-HKEY_LOCAL_MACHINE\\Software\\C:]\r\n",
       "Software\\C:x", "A", 0, PL_REG_SZ, Sz("kept")},
      {"removing a key named with a trailing colon removes it and what is below it",
       kV5 + "[HKEY_LOCAL_MACHINE\\Software\\C:\\D]\r\n\"A\"=\"gone\"\r\n"
             "[-HKEY_LOCAL_MACHINE\\Software\\C:]\r\n",
       "Software\\C:\\D", "A", 2, 0, ""},
      {"unreadable key line keeps values out of the previous key",
       kV5 + kAgentKeyLine + "[HKEY_LOCAL_MACHINE\\Other\r\n\"A\"=\"b\"\r\n", kAgentKey, "A", 2, 0,
       ""},
      {"unknown hive", kV5 + "[HKEY_NOWHERE\\Software\\Quillon\\Lumaris\\KTAgent]\r\n\"A\"=\"b\"\r\n",
       kAgentKey, "A", 2, 0, ""},
      {"value before any key", kV5 + "\"A\"=\"b\"\r\n" + kAgentKeyLine, kAgentKey, "A", 2, 0, ""},
      {"missing key", kV5 + kAgentKeyLine, "Software\\Quillon\\Other", "A", 2, 0, ""},
  };
  for (const FileCase& c : cases) {
    SCOPED_TRACE(c.name);
    UseRegistry(c.text);
    // type starts at 99, which no PL_REG type constant in these cases uses, so an unwritten type
    // shows up when the result is 0.
    uint32_t type = 99;
    std::string bytes;
    uint32_t result = ReadValue(c.key, c.value, &type, &bytes);
    // With a null value name, ReadValue asks for the key's default value, which these keys lack.
    // Success is then shown by the key opening.
    if (c.value == nullptr) {
      // Only the key matters: it opens, and it has no default value.
      EXPECT_EQ(result, 2u);
      PlRegKey* key = nullptr;
      // ASSERT here stops the whole table at the first key that fails to open.
      ASSERT_EQ(PlRegOpenKey(PL_HKEY_LOCAL_MACHINE, c.key, PL_KEY_QUERY_VALUE, &key), 0u);
      PlRegCloseKey(key);
      continue;
    }
    EXPECT_EQ(result, c.result);
    if (c.result == 0) {
      EXPECT_EQ(type, c.type);
      EXPECT_EQ(bytes, c.bytes);
    }
  }
}

// The UTF-16LE file is built by hand: an FF FE byte-order mark, then each ASCII byte followed by a
// zero byte. The E4 code unit must come back as UTF-8 C3 A4.
TEST_F(RegistryTest, ReadsAUtf16LittleEndianExport) {
  std::string utf16 = "\xFF\xFE";
  for (unsigned char c : std::string(kV5 + kAgentKeyLine + "\"Name\"=\"K")) {
    utf16 += static_cast<char>(c);
    utf16 += '\0';
  }
  // An explicit length of 12 is needed because the literal holds zero bytes, which would otherwise
  // end it early.
  utf16 += std::string("\xE4\0s\0e\0\"\0\r\0\n\0", 12);  // "äse" and the line end
  UseRegistry(utf16);
  uint32_t type = 0;
  std::string bytes;
  ASSERT_EQ(ReadValue(kAgentKey, "Name", &type, &bytes), 0u);
  EXPECT_EQ(bytes, Sz("K\xC3\xA4se"));
}

// The reported size includes the terminating zero. A buffer that is too small gets 234 with size
// set to what is needed. A buffer of exactly that size succeeds.
TEST_F(RegistryTest, QueryFollowsTheSizeRulesOfTheRegistry) {
  UseRegistry(kV5 + kAgentKeyLine + "\"Dir\"=\"/opt/kt/\"\r\n\"Level\"=dword:00000004\r\n");
  PlRegKey* key = nullptr;
  ASSERT_EQ(PlRegOpenKey(PL_HKEY_LOCAL_MACHINE, kAgentKey, PL_KEY_QUERY_VALUE, &key), 0u);

  uint32_t type = 0;
  uint32_t size = 0;
  EXPECT_EQ(PlRegQueryValue(key, "Dir", &type, nullptr, &size), 0u);
  EXPECT_EQ(type, PL_REG_SZ);
  EXPECT_EQ(size, 9u);  // eight characters and the terminating zero

  char small[8];
  size = sizeof small;
  // The 8-byte buffer is one short of the 9 needed.
  EXPECT_EQ(PlRegQueryValue(key, "Dir", nullptr, small, &size), 234u);
  EXPECT_EQ(size, 9u);

  char exact[9];
  size = sizeof exact;
  EXPECT_EQ(PlRegQueryValue(key, "Dir", nullptr, exact, &size), 0u);
  EXPECT_STREQ(exact, "/opt/kt/");

  // A DWORD reader does not look at the type: a string longer than four bytes is "more data".
  uint32_t number = 77;
  size = sizeof number;
  EXPECT_EQ(PlRegQueryValue(key, "Dir", nullptr, &number, &size), 234u);
  // number is unchanged, so a refused query writes nothing into the buffer.
  EXPECT_EQ(number, 77u);

  char wide[16] = {};
  size = sizeof wide;
  // A buffer larger than the value is allowed, and size comes back as the 4 bytes actually
  // written.
  EXPECT_EQ(PlRegQueryValue(key, "Level", &type, wide, &size), 0u);
  EXPECT_EQ(type, PL_REG_DWORD);
  EXPECT_EQ(size, 4u);
  memcpy(&number, wide, sizeof number);
  EXPECT_EQ(number, 4u);

  EXPECT_EQ(PlRegQueryValue(key, "Missing", &type, nullptr, &size), 2u);
  // A buffer without a size pointer is refused with 87.
  EXPECT_EQ(PlRegQueryValue(key, "Dir", nullptr, exact, nullptr), 87u);
  PlRegCloseKey(key);
}

// A 1 MiB string must come back whole through the two-step read in ReadValue.
TEST_F(RegistryTest, HugeValuesAreReadWhole) {
  std::string big(1 << 20, 'x');
  UseRegistry(kV5 + kAgentKeyLine + "\"Big\"=\"" + big + "\"\r\n");
  uint32_t type = 0;
  std::string bytes;
  ASSERT_EQ(ReadValue(kAgentKey, "Big", &type, &bytes), 0u);
  EXPECT_EQ(bytes, Sz(big));
}

// An open key keeps the contents read when it was opened, so rewriting the file does not change
// it. Only a new open sees the new text.
TEST_F(RegistryTest, AnOpenKeyIsASnapshot) {
  UseRegistry(kV5 + kAgentKeyLine + "\"A\"=\"before\"\r\n");
  PlRegKey* key = nullptr;
  ASSERT_EQ(PlRegOpenKey(PL_HKEY_LOCAL_MACHINE, kAgentKey, PL_KEY_QUERY_VALUE, &key), 0u);
  kttest::WriteWholeFile(dir_.file("registry.reg"), kV5 + kAgentKeyLine + "\"A\"=\"after\"\r\n");
  char text[16];
  uint32_t size = sizeof text;
  EXPECT_EQ(PlRegQueryValue(key, "A", nullptr, text, &size), 0u);
  EXPECT_STREQ(text, "before");
  PlRegCloseKey(key);

  uint32_t type = 0;
  std::string bytes;
  ASSERT_EQ(ReadValue(kAgentKey, "A", &type, &bytes), 0u);
  EXPECT_EQ(bytes, Sz("after"));
}

TEST_F(RegistryTest, MissingFileAndWriteAccessAndBadArguments) {
  UseRegistry(kV5 + kAgentKeyLine);
  // The path points into a directory that does not exist. The fixture restores the variable when
  // it is destroyed.
  setenv("KT_REGISTRY_FILE", dir_.file("absent/none.reg").c_str(), 1);  // the fixture restores it
  // A non-null preset proves that the failed open writes nullptr.
  PlRegKey* key = reinterpret_cast<PlRegKey*>(1);
  EXPECT_EQ(PlRegOpenKey(PL_HKEY_LOCAL_MACHINE, kAgentKey, PL_KEY_QUERY_VALUE, &key), 2u);
  EXPECT_EQ(key, nullptr);

  // The fixture is rebuilt so the variable points at a real file again before the remaining
  // checks.
  UseRegistry(kV5 + kAgentKeyLine);
  EXPECT_EQ(PlRegOpenKey(PL_HKEY_LOCAL_MACHINE, kAgentKey, 0x0002 /* set value */, &key), 5u);
  EXPECT_EQ(PlRegOpenKey(PL_HKEY_LOCAL_MACHINE, kAgentKey, PL_KEY_QUERY_VALUE, nullptr), 87u);
  // The file lists no HKCU keys, so opening under that hive reports 2.
  EXPECT_EQ(PlRegOpenKey(PL_HKEY_CURRENT_USER, kAgentKey, PL_KEY_QUERY_VALUE, &key), 2u);
  EXPECT_EQ(PlRegQueryValue(nullptr, "A", nullptr, nullptr, nullptr), 6u);
}

// This test has no fixture, so it saves and restores the caller's variable itself. An empty value
// falls back to the default, just as an unset one does.
TEST(RegistryFilePath, ComesFromTheEnvironmentWithADefault) {
  const char* old = getenv("KT_REGISTRY_FILE");
  std::string saved = old != nullptr ? old : "";
  unsetenv("KT_REGISTRY_FILE");
  EXPECT_STREQ(PlRegistryFilePath(), "/etc/ktagent/registry.reg");
  setenv("KT_REGISTRY_FILE", "", 1);
  EXPECT_STREQ(PlRegistryFilePath(), "/etc/ktagent/registry.reg");
  setenv("KT_REGISTRY_FILE", "/tmp/some.reg", 1);
  EXPECT_STREQ(PlRegistryFilePath(), "/tmp/some.reg");
  if (old != nullptr) {
    setenv("KT_REGISTRY_FILE", saved.c_str(), 1);
  } else {
    unsetenv("KT_REGISTRY_FILE");
  }
}

// Random damage to valid texts: the parser must neither crash nor hand out malformed values.
TEST(RegistryParser, SurvivesMutatedTexts) {
  // The first seed covers escapes, a dword and a default value. The second covers REGEDIT4,
  // continued hex lines, key removal and another hive. The third is a cut-off UTF-16 header.
  const std::string seeds[] = {
      kV5 + kAgentKeyLine + "\"Dir\"=\"C:\\\\a\\\\\"\r\n\"Level\"=dword:0000000a\r\n@=\"d\"\r\n",
      "REGEDIT4\n[HKLM\\A\\B]\n\"Bin\"=hex:01,02,\\\n 03\n[-HKLM\\A]\n[HKCU\\X]\n\"Q\"=\"\\\"\"\n",
      "\xFF\xFE" + std::string("W\0i\0n\0", 6),
  };
  const char interesting[] = {'"', '\\', '[', ']', '=', '\r', '\n', '@', ':', ',', '-', ';',
                              '\0', '\xFF', '\xFE', 'x', '0', 'f', ' '};
  // A fixed seed makes every round repeat exactly when a failure is investigated.
  std::mt19937 random(20240611);
  for (int round = 0; round < 4000; ++round) {
    std::string text = seeds[random() % std::size(seeds)];
    int edits = 1 + static_cast<int>(random() % 8);
    // Editing stops once the text is empty, since random() % text.size() would then divide by
    // zero.
    for (int e = 0; e < edits && !text.empty(); ++e) {
      size_t at = random() % text.size();
      switch (random() % 5) {
        case 0: text[at] = interesting[random() % sizeof interesting]; break;
        case 1: text.insert(at, 1, interesting[random() % sizeof interesting]); break;
        case 2: text.erase(at, 1 + random() % 8); break;
        case 3: text.insert(at, text.substr(at, random() % 16)); break;
        default: text.resize(at); break;
      }
    }
    // Every key index must contain a colon. Strings must end in a zero byte, dwords must be
    // exactly 4 bytes, and any other type must be binary.
    plreg::KeyMap keys = plreg::ParseRegistryText(text);
    for (const auto& [index, values] : keys) {
      ASSERT_NE(index.find(':'), std::string::npos);
      for (const auto& [name, value] : values) {
        if (value.type == PL_REG_SZ) {
          ASSERT_FALSE(value.bytes.empty());
          ASSERT_EQ(value.bytes.back(), '\0');
        } else if (value.type == PL_REG_DWORD) {
          ASSERT_EQ(value.bytes.size(), 4u);
        } else {
          ASSERT_EQ(value.type, PL_REG_BINARY);
        }
      }
    }
  }
}

}  // namespace
