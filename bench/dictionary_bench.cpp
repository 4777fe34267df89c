// Loading a large data dictionary: a generated file of 2,000 tables with 20 columns each, with
// descriptions, defaults of several kinds, allowed values, primary keys and foreign keys.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

#include "store/dictionary/dictionarymodel.h"
#include "store/dictionary/dictionaryreader.h"

namespace {

const int kTables = 2000;
const int kColumnsPerTable = 20;

// One column of each kind in turn, so that every conversion of the defaults is exercised.
std::string ColumnXml(int table, int column) {
  // Ten data types, each with a default text; column % 10 picks one, so columns 0 and 10 of every
  // table are BIGINT, 1 and 11 CHAR, and so on.
  static const char* const kKinds[][2] = {
      {"BIGINT", "42"},        {"CHAR", "pending"},     {"DATETIME", "2024-01-01 08:00:00"},
      {"BOOLEAN", "TRUE"},     {"VEL_SQL_DOUBLE", "2.5"}, {"DATE", "2024-02-29"},
      {"VEL_SQL_INT", "-7"},   {"TEXT", ""},            {"VEL_SQL_DECIMAL", "12.50"},
      {"TIME", "22:00:00"}};
  const char* const* kind = kKinds[column % 10];
  std::string name = "C" + std::to_string(column);
  std::string xml = "      <column name=\"" + name + "\">\n        <data-type>" + kind[0] +
                    "</data-type>\n        <description>Column " + name + " of table " +
                    std::to_string(table) + "</description>\n";
  // Column 0 is the key: not nullable, unique and generated by Seq followed by the table number.
  // It gets no default although its kind has one.
  if (column == 0) {
    xml += "        <nullable>false</nullable>\n        <unique>true</unique>\n"
           "        <uniquevalue-generation><generator-name>Seq" +
           std::to_string(table) + "</generator-name></uniquevalue-generation>\n";
  } else if (kind[1][0] != '\0') {
    xml += std::string("        <default-value>") + kind[1] + "</default-value>\n";
  }
  // Column 1, a CHAR, gets a size limit of 16 and three allowed values, one of which is its
  // default "pending".
  if (column == 1) {
    xml += "        <max-size>16</max-size>\n        <allowed-values><value>pending</value>"
           "<value>done</value><value>failed</value></allowed-values>\n";
  }
  // Column 6, a VEL_SQL_INT with default -7, gets the range -100 to 100.
  if (column == 6) {
    xml += "        <allowed-values><from>-100</from><to>100</to></allowed-values>\n";
  }
  return xml + "      </column>\n";
}

std::string TableXml(int table) {
  std::string xml = "  <table name=\"Table" + std::to_string(table) + "\">\n"
                    "    <description>Generated table " + std::to_string(table) +
                    "</description>\n    <columns>\n";
  for (int column = 0; column < kColumnsPerTable; ++column) xml += ColumnXml(table, column);
  xml += "    </columns>\n    <primary-key>\n      <primary-key-column>C0</primary-key-column>\n"
         "    </primary-key>\n";
  // Every table but Table0 refers from its C10 to C0 of the previous table, e.g. Table5.C10 to
  // Table4.C0, with cascading deletes, giving 1,999 foreign keys.
  if (table > 0) {
    xml += "    <foreign-keys>\n      <foreign-key reference-table-name=\"Table" +
           std::to_string(table - 1) +
           "\">\n        <fk-columns><fk-column><fk-local-column>C10</fk-local-column>"
           "<fk-reference-column>C0</fk-reference-column></fk-column></fk-columns>\n"
           "        <fk-constraints>ON-DELETE-CASCADE</fk-constraints>\n"
           "      </foreign-key>\n    </foreign-keys>\n";
  }
  return xml + "  </table>\n";
}

// The generated file, written once per process and removed at its end.
struct GeneratedFile {
  GeneratedFile() {
    // The process id in the name keeps concurrent runs on different files.
    path = (std::filesystem::temp_directory_path() /
            ("dictionary_bench." + std::to_string(getpid()) + ".xml"))
               .string();
    std::string xml = "<?xml version=\"1.0\"?>\n<data-dictionary>\n";
    for (int table = 0; table < kTables; ++table) xml += TableXml(table);
    xml += "</data-dictionary>\n";
    FILE* out = std::fopen(path.c_str(), "wb");
    // Failing to create or fully write the file aborts the process, so no benchmark runs on a
    // partial dictionary.
    if (out == nullptr || std::fwrite(xml.data(), 1, xml.size(), out) != xml.size()) std::abort();
    std::fclose(out);
  }
  ~GeneratedFile() { std::remove(path.c_str()); }
  std::string path;
};

const std::string& DictionaryFile() {
  // Generated on first call; the static's destructor removes the file when the process exits.
  static const GeneratedFile file;
  return file.path;
}

void BM_LoadGeneratedDictionary(benchmark::State& state) {
  const std::string& path = DictionaryFile();
  // The file size is read once for the bytes-per-second figure.
  int64_t bytes = static_cast<int64_t>(std::filesystem::file_size(path));
  for (auto _ : state) {
    LoadDataDictFromXMLFile(path.c_str());
    // A table count other than 2,000 marks the run failed.
    if (GetTableDefnVector()->count != kTables) state.SkipWithError("not every table was defined");
    state.PauseTiming();
    // Releasing the definitions is not timed, and each iteration loads the file again after it.
    FreeAllTableDefns();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(state.iterations() * bytes);
  state.counters["tables"] = kTables;
  state.counters["columns"] = kTables * kColumnsPerTable;
}
BENCHMARK(BM_LoadGeneratedDictionary)->Unit(benchmark::kMillisecond);

void BM_FindEveryTableByName(benchmark::State& state) {
  // Loaded once, outside the timed loop; each iteration looks up column C19 of one table, cycling
  // through all 2,000 in turn.
  LoadDataDictFromXMLFile(DictionaryFile().c_str());
  int table = 0;
  for (auto _ : state) {
    // The name is built inside the timed loop, so its string cost is part of the figure.
    std::string name = "table" + std::to_string(table);
    benchmark::DoNotOptimize(GetColumnDefnEntry(name.c_str(), "C19"));
    table = (table + 1) % kTables;
  }
  FreeAllTableDefns();
}
BENCHMARK(BM_FindEveryTableByName);

}  // namespace
