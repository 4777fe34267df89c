// The shell's three output forms of rows: an aligned table, CSV and JSON.
//
// A grid is what every listing command produces: column names and rows of cells, each cell a
// UTF-8 text (already converted from the store's code page) or the SQL NULL, with a hint of its
// kind so that JSON writes numbers and booleans as such. Holds no state.
#pragma once

#include <optional>
#include <string>
#include <vector>

enum class CellKind { kText, kNumber, kBoolean };

struct GridCell {
  std::optional<std::string> text;   // none: the SQL NULL
  CellKind kind = CellKind::kText;
};

struct Grid {
  std::vector<std::string> columns;
  std::vector<CellKind> kinds;       // one per column
  std::vector<std::vector<GridCell>> rows;
};

enum class OutputFormat { kTable, kCsv, kJson };

// How the aligned table shows the SQL NULL: a character no Windows-1252 text can hold, so it never
// looks like a stored value.
constexpr const char kNullInTable[] = "\xE2\x88\x85";   // U+2205 EMPTY SET

// Aligned columns under a header and a rule, numbers to the right, control characters shown as
// \n, \t, \r or \xHH, then "(N rows)".
std::string FormatTable(const Grid& grid);
// RFC 4180: a header line, CR LF line ends; a field is quoted when it holds a comma, a quote, a
// line end or blanks at its ends, and the empty text is "" while NULL is an empty field.
std::string FormatCsv(const Grid& grid);
// An array of objects, one per row, keys in column order; NULL is null, numbers and booleans are
// written as such when they read as one.
std::string FormatJson(const Grid& grid);

std::string FormatGrid(const Grid& grid, OutputFormat format);

// Several grids under names (the tables of a data object): the table form puts each under its
// name, CSV separates them with an empty line after a "# name" line, JSON makes one object whose
// keys are the names.
std::string FormatNamedGrids(const std::vector<std::pair<std::string, Grid>>& grids,
                             OutputFormat format);
