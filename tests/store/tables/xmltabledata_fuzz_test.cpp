// Randomized run of the XML table-data harness that the libFuzzer target uses: its seeds and seed
// files, mutations of them by tokens of the document format, and random token strings, with a
// fixed seed so that a failure repeats.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "fuzz/xmltabledata_harness.h"
#include "support/harnessfuzztest.h"
#include "support/tokenmutation.h"

namespace {

constexpr unsigned kRandomSeed = 20240811;
constexpr int kMutationsPerSeed = 150;
constexpr int kRandomInputs = 1500;

const char* const kTokens[] = {
    "<d>", "</d>", "<Users", "<Users/>", "</Users>", "<UserList>", "</UserList>", "<Customers",
    "</Customers>", "<Orders", "</Orders>", "<Workflow_Statements", "</Workflow_Statements>",
    "<Parents>", "</Parents>", "<Kids>", "</Kids>", "<Ring1", "<Broken", "<AllTypes", "<Foo/>",
    "/>", ">", " ID='Users:ID:1'", " NAME='x'", " GROUP_ID='Groups:ID:7'",
    " CUSTOMER_ID='Customers:CUSTOMER_ID:2'", " CUSTOMER_ID='Orders:CUSTOMER_ID:2'",
    " NEXT_STATEMENT_ID='Workflow_Statements:STATEMENT_ID:0'", " P_ID='Parents:P_ID:1'",
    " Q_ID='Kids:Q_ID:1'", " C4='7'", " C11='1.5'", " C16='2010-01-01'", " C17='X:Y:1'",
    " C18='2010-01-01 10:20:30'", " C19='no'", " C21='a:b:c'", " C0='z'", " C7='-1'",
    "<!-- c -->", "<![CDATA[x]]>", "&amp;", "&e;", "&#38;", "<?pi x?>", "\n  ", ":", "'", "\"",
    "<!DOCTYPE d [<!ENTITY e 'v'>]>", "<!DOCTYPE d SYSTEM 'file:///etc/passwd'>",
};

std::string Token(std::mt19937& random) { return kTokens[random() % std::size(kTokens)]; }

std::vector<std::string> AllSeeds() {
  return kttest::WithSeedFiles(XmlTableDataHarnessSeeds(), "xmltabledata_seeds");
}

class XmlTableDataFuzzTest : public kttest::HarnessFuzzTest {
 protected:
  void Run(const std::string& input) { RunHarness(RunXmlTableDataHarness, input); }
};

TEST_F(XmlTableDataFuzzTest, SeedsHold) {
  for (const std::string& seed : AllSeeds()) Run(seed);
  Run("");
}

TEST_F(XmlTableDataFuzzTest, MutatedSeedsHold) {
  std::mt19937 random(kRandomSeed);
  for (const std::string& seed : AllSeeds()) {
    for (int m = 0; m < kMutationsPerSeed; ++m) {
      Run(kttest::MutateWithWords(seed, random, Token));
      if (HasFatalFailure()) return;
    }
  }
}

TEST_F(XmlTableDataFuzzTest, RandomTokenDocumentsHold) {
  std::mt19937 random(kRandomSeed + 1);
  for (int i = 0; i < kRandomInputs; ++i) {
    std::string input = "<d>";
    for (size_t t = random() % 30; t > 0; --t) input += Token(random);
    if (random() % 2) input += "</d>";
    Run(input);
    if (HasFatalFailure()) return;
  }
}

// Deep nesting of tables whose keys refer to one another, without the attributes that would end
// the searches early.
TEST_F(XmlTableDataFuzzTest, DeepRingsOfForeignKeysEnd) {
  std::string input = "<d>";
  for (int i = 0; i < 200; ++i) input += i % 2 ? "<Kids>" : "<Parents>";
  for (int i = 199; i >= 0; --i) input += i % 2 ? "</Kids>" : "</Parents>";
  Run(input + "</d>");
}

}  // namespace
