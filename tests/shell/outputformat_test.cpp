// The three output forms: alignment and NULL in the table, RFC 4180 quoting in CSV, typed values
// and escaping in JSON, and several named grids.
#include "shell/outputformat.h"

#include <gtest/gtest.h>

namespace {

// Covers each case the formatters tell apart: a comma and quotes in a text, NULL in a text and in
// a boolean column, an empty text, and non-ASCII bytes with a newline.
Grid Sample() {
  Grid grid;
  grid.columns = {"ID", "NAME", "OK"};
  grid.kinds = {CellKind::kNumber, CellKind::kText, CellKind::kBoolean};
  grid.rows = {
      {{"1", CellKind::kNumber}, {"Berlin, \"HQ\"", CellKind::kText}, {"true", CellKind::kBoolean}},
      {{"12", CellKind::kNumber}, {std::nullopt, CellKind::kText}, {"false", CellKind::kBoolean}},
      {{"3", CellKind::kNumber}, {"", CellKind::kText}, {std::nullopt, CellKind::kBoolean}},
      {{"4", CellKind::kNumber}, {"Z\xC3\xBCrich\nline", CellKind::kText},
       {"true", CellKind::kBoolean}},
  };
  return grid;
}

TEST(OutputFormatTest, TableAlignsByCharactersAndShowsNullDistinctly) {
  // Numbers align right and texts left; NAME is 12 wide because the Berlin text is 12 characters,
  // and the last row's text, its newline shown as backslash and n, fills those 12 although it
  // holds 13 bytes.
  const std::string expected =
      " ID | NAME         | OK   \n"
      "----+--------------+------\n"
      "  1 | Berlin, \"HQ\" | true \n"
      " 12 | \xE2\x88\x85            | false\n"
      "  3 |              | \xE2\x88\x85    \n"
      "  4 | Z\xC3\xBCrich\\nline | true \n"
      "(4 rows)\n";
  EXPECT_EQ(expected, FormatTable(Sample()));
  Grid one = Sample();
  // With one row the count line must use the singular.
  one.rows.resize(1);
  EXPECT_NE(std::string::npos, FormatTable(one).find("(1 row)\n"));
}

TEST(OutputFormatTest, CsvQuotesOnlyWhatNeedsItAndTellsEmptyFromNull) {
  // Only fields with a comma, quote or newline are quoted, with inner quotes doubled; an empty
  // text becomes two quotes while NULL becomes nothing.
  EXPECT_EQ("ID,NAME,OK\r\n"
            "1,\"Berlin, \"\"HQ\"\"\",true\r\n"
            "12,,false\r\n"
            "3,\"\",\r\n"
            "4,\"Z\xC3\xBCrich\nline\",true\r\n",
            FormatCsv(Sample()));
}

TEST(OutputFormatTest, JsonWritesNumbersBooleansNullAndEscapedTexts) {
  Grid grid = Sample();
  // The largest 64-bit unsigned value must come out with all its digits, and a non-boolean text in
  // a boolean column must come out quoted.
  grid.rows.push_back({{"18446744073709551615", CellKind::kNumber},
                       {"tab\there", CellKind::kText},
                       {"maybe", CellKind::kBoolean}});
  grid.rows.push_back({{"-2.5", CellKind::kNumber}, {"x", CellKind::kText},
                       {"true", CellKind::kBoolean}});
  const std::string json = FormatJson(grid);
  EXPECT_NE(std::string::npos, json.find("\"ID\": 1,")) << json;
  EXPECT_NE(std::string::npos, json.find("\"NAME\": \"Berlin, \\\"HQ\\\"\"")) << json;
  EXPECT_NE(std::string::npos, json.find("\"NAME\": null")) << json;
  EXPECT_NE(std::string::npos, json.find("\"OK\": false")) << json;
  EXPECT_NE(std::string::npos, json.find("\"NAME\": \"Z\xC3\xBCrich\\nline\"")) << json;
  EXPECT_NE(std::string::npos, json.find("\"ID\": 18446744073709551615")) << json;
  EXPECT_NE(std::string::npos, json.find("\"NAME\": \"tab\\there\"")) << json;
  EXPECT_NE(std::string::npos, json.find("\"OK\": \"maybe\"")) << json;
  EXPECT_NE(std::string::npos, json.find("\"ID\": -2.5")) << json;
  // find gives the first occurrence, so this compares the first ID key with the first NAME key.
  EXPECT_LT(json.find("\"ID\""), json.find("\"NAME\"")) << "keys keep the column order";
}

TEST(OutputFormatTest, NamedGridsGoUnderTheirNames) {
  Grid small;
  small.columns = {"A"};
  small.kinds = {CellKind::kText};
  small.rows = {{{"x", CellKind::kText}}};
  const std::vector<std::pair<std::string, Grid>> grids = {{"Devices", small}, {"Logs", small}};
  // Grids are separated by one empty line, with none after the last.
  EXPECT_EQ("Devices:\n A\n--\n x\n(1 row)\n\nLogs:\n A\n--\n x\n(1 row)\n",
            FormatNamedGrids(grids, OutputFormat::kTable));
  EXPECT_EQ("# Devices\r\nA\r\nx\r\n\r\n# Logs\r\nA\r\nx\r\n",
            FormatNamedGrids(grids, OutputFormat::kCsv));
  // One object keyed by grid name, each value an array of row objects.
  EXPECT_EQ("{\n  \"Devices\": [\n    {\n      \"A\": \"x\"\n    }\n  ],\n  \"Logs\": [\n    {\n"
            "      \"A\": \"x\"\n    }\n  ]\n}\n",
            FormatNamedGrids(grids, OutputFormat::kJson));
}

}  // namespace
