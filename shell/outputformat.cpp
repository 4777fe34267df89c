// The shell's output forms; see outputformat.h.
#include "shell/outputformat.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>

#include "shell/codepage.h"

namespace {

// A cell as the table shows it: control characters made visible.
std::string Visible(const std::string& text) {
  // Each byte is looked at alone: bytes from 0x80 up pass through untouched, so multibyte UTF-8
  // characters survive, while 0x00 to 0x1F and 0x7F become escapes; for example the byte 0x1B
  // becomes the four characters \x1B.
  std::string out;
  for (char c : text) {
    const unsigned char byte = static_cast<unsigned char>(c);
    if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c == '\r') {
      out += "\\r";
    } else if (byte < 0x20 || byte == 0x7F) {
      char code[8];
      snprintf(code, sizeof code, "\\x%02X", byte);
      out += code;
    } else {
      out.push_back(c);
    }
  }
  return out;
}

// A present text, even an empty one, is shown escaped, so the empty text shows as blanks while a
// missing one shows the null marker.
std::string CellText(const GridCell& cell) {
  return cell.text.has_value() ? Visible(*cell.text) : std::string(kNullInTable);
}

// Widths are counted with Utf8Length rather than in bytes; for width 5, "ab" gives "   ab" when
// right-aligned and "ab   " otherwise, and a text already wider gets no fill.
std::string Padded(const std::string& text, size_t width, bool right) {
  const size_t length = Utf8Length(text);
  const std::string fill(width > length ? width - length : 0, ' ');
  return right ? fill + text : text + fill;
}

std::string CsvField(const GridCell& cell) {
  if (!cell.text.has_value()) return "";
  const std::string& text = *cell.text;
  // For example the text say "hi" is quoted and its quotes doubled, giving "say ""hi"""; the empty
  // text becomes "" so that it differs from a NULL field, which stays empty.
  const bool quote = text.empty() || text.find_first_of(",\"\r\n") != std::string::npos ||
                     text.front() == ' ' || text.back() == ' ';
  if (!quote) return text;
  std::string out = "\"";
  for (char c : text) {
    if (c == '"') out.push_back('"');
    out.push_back(c);
  }
  return out + "\"";
}

nlohmann::ordered_json JsonCell(const GridCell& cell) {
  if (!cell.text.has_value()) return nullptr;
  const std::string& text = *cell.text;
  if (cell.kind == CellKind::kBoolean) {
    if (text == "true") return true;
    if (text == "false") return false;
  }
  // Only cells hinted as numbers are converted, and only when the whole text is consumed; anything
  // else is written as a JSON string.
  if (cell.kind == CellKind::kNumber && !text.empty()) {
    char* stop = nullptr;
    // Texts without a point or exponent are tried as integers first, so large integers keep every
    // digit instead of being rounded through a double; 18446744073709551615 overflows strtoll
    // (errno ERANGE) and is then taken by strtoull.
    if (text.find_first_of(".eE") == std::string::npos) {
      errno = 0;
      const long long integer = strtoll(text.c_str(), &stop, 10);
      if (*stop == '\0' && errno == 0) return integer;
      errno = 0;
      const unsigned long long whole = strtoull(text.c_str(), &stop, 10);
      // The minus check is needed because strtoull accepts a leading minus and negates the value
      // instead of failing.
      if (*stop == '\0' && errno == 0 && text[0] != '-') return whole;
    }
    const double number = strtod(text.c_str(), &stop);
    // Infinite and NaN results, such as those from 1e400 or nan, are not finite and fall through
    // to be written as text.
    if (*stop == '\0' && std::isfinite(number)) return number;
  }
  return text;
}

nlohmann::ordered_json JsonRows(const Grid& grid) {
  nlohmann::ordered_json rows = nlohmann::ordered_json::array();
  for (const std::vector<GridCell>& row : grid.rows) {
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    // Cells beyond the column count are dropped and a short row simply lacks the later keys;
    // duplicate column names share one key, and the later cell's value is kept.
    for (size_t i = 0; i < grid.columns.size() && i < row.size(); ++i) {
      object[grid.columns[i]] = JsonCell(row[i]);
    }
    rows.push_back(std::move(object));
  }
  return rows;
}

std::string Dump(const nlohmann::ordered_json& value) {
  // Every text reaching here is UTF-8 made by the code page conversion; replace guards the rest.
  return value.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
}

}  // namespace

std::string FormatTable(const Grid& grid) {
  std::vector<size_t> widths;
  // Widths start from the header names and grow with each cell, so a column is as wide as its
  // longest entry.
  for (const std::string& column : grid.columns) widths.push_back(Utf8Length(column));
  std::vector<std::vector<std::string>> texts;
  for (const std::vector<GridCell>& row : grid.rows) {
    std::vector<std::string> line;
    for (size_t i = 0; i < grid.columns.size(); ++i) {
      // A row shorter than the header is filled with the null marker; cells past the header are
      // not shown.
      line.push_back(i < row.size() ? CellText(row[i]) : std::string(kNullInTable));
      widths[i] = std::max(widths[i], Utf8Length(line.back()));
    }
    texts.push_back(std::move(line));
  }
  std::string out, rule;
  for (size_t i = 0; i < grid.columns.size(); ++i) {
    out += (i == 0 ? " " : " | ") + Padded(grid.columns[i], widths[i], false);
    // The rule mirrors the separators, "-+-" under " | " and "-" under the leading blank, so with
    // widths 3 and 2 the header " abc | de" sits over "-----+---" with the plus under the bar.
    rule += (i == 0 ? "-" : "-+-") + std::string(widths[i], '-');
  }
  out += "\n" + rule + "\n";
  for (const std::vector<std::string>& line : texts) {
    for (size_t i = 0; i < line.size(); ++i) {
      // Alignment follows the column's kind, not the cell's; a column without a kind entry is
      // left-aligned.
      const bool right = i < grid.kinds.size() && grid.kinds[i] == CellKind::kNumber;
      out += (i == 0 ? " " : " | ") + Padded(line[i], widths[i], right);
    }
    out += "\n";
  }
  out += "(" + std::to_string(grid.rows.size()) + (grid.rows.size() == 1 ? " row)\n" : " rows)\n");
  return out;
}

std::string FormatCsv(const Grid& grid) {
  std::string out;
  for (size_t i = 0; i < grid.columns.size(); ++i) {
    out += (i == 0 ? "" : ",") + CsvField(GridCell{grid.columns[i], CellKind::kText});
  }
  out += "\r\n";
  for (const std::vector<GridCell>& row : grid.rows) {
    // Unlike the table, each row writes all of its cells, whatever the header's length.
    for (size_t i = 0; i < row.size(); ++i) out += (i == 0 ? "" : ",") + CsvField(row[i]);
    out += "\r\n";
  }
  return out;
}

std::string FormatJson(const Grid& grid) { return Dump(JsonRows(grid)); }

std::string FormatGrid(const Grid& grid, OutputFormat format) {
  switch (format) {
    case OutputFormat::kCsv:
      return FormatCsv(grid);
    case OutputFormat::kJson:
      return FormatJson(grid);
    case OutputFormat::kTable:
      break;
  }
  // The kTable case leaves the switch, so the table is what kTable gets, as does any value the
  // switch does not name.
  return FormatTable(grid);
}

std::string FormatNamedGrids(const std::vector<std::pair<std::string, Grid>>& grids,
                             OutputFormat format) {
  if (format == OutputFormat::kJson) {
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    for (const auto& [name, grid] : grids) object[name] = JsonRows(grid);
    return Dump(object);
  }
  std::string out;
  for (const auto& [name, grid] : grids) {
    // The separator goes before every grid but the first, so the output neither starts nor ends
    // with an empty line.
    if (!out.empty()) out += format == OutputFormat::kCsv ? "\r\n" : "\n";
    out += format == OutputFormat::kCsv ? "# " + name + "\r\n" + FormatCsv(grid)
                                        : name + ":\n" + FormatTable(grid);
  }
  return out;
}
