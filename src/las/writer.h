// The output file of the LAS run: the header rewritten for the output grid
// and the chosen curves, and the rows, right-aligned in columns. A LAS 3.0
// input is written as LAS 3.0 in its own delimiter, every other section in
// its place, or as LAS 2.0 with its one data group.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "las/header.h"
#include "las/messages.h"
#include "las/options.h"

namespace lasmean {
struct TextOut;
}

namespace lasmean::las {

// Digits after the point that the shortest exact text of v needs.
int decimals_of(double v);

// The line with its value replaced, right-aligned where the old value
// stood; "MNEM.UNIT VALUE : ..." when the old layout cannot hold it.
std::string replace_value(std::string_view line, const Item& it, std::string_view value);

// The line with its unit replaced (its offsets moved with it): a longer
// unit takes blanks from the run behind it, keeping one, and a shorter one
// is padded behind, so that the value and the colon keep their columns
// where the line allows.
std::string replace_unit(std::string_view line, Item& it, std::string_view unit);

// The output's columns: which curves, their names, widths and decimals,
// and the line end.
struct OutFormat {
  std::vector<int> chosen;         // curve index (into Header::curves) of each output column
  std::vector<int> source;         // per output column: its value's index in a window's sums
  std::vector<std::string> names;  // column names: depth, then the chosen curves
  int depth_decimals = 2;
  int decimals = 4;
  int w0 = 0;             // width of the depth column
  std::vector<int> w;     // width of each curve column
  std::string null_text;  // written for a window without values
  std::string eol;
  char sep = ' ';               // between the fields of a row: the input's LAS 3.0 delimiter, else a blank
  bool las2 = false;            // a LAS 3.0 input written as LAS 2.0
  bool well_as_read = false;    // ~W describes another group than the one averaged: its lines stay as read
  std::string depth_unit;       // the depths converted into this unit (--depth-unit); empty: as read
  OutKind kind = OutKind::las;  // CSV rows or LAS rows (las and las2 differ only in the header)
  // A composite log's curves that its first input (whose header the output
  // takes) lacks: their ~C lines as the input they first appear in wrote
  // them. chosen[i] = -1 - e marks output column i as other[e]; its values
  // follow the first input's read columns in a row.
  struct OtherCurve {
    std::string name, unit, line;
  };
  std::vector<OtherCurve> other;
  // Per read column, whether its results are texts (a text curve's mode),
  // handed over as cells beside the row's values; empty when none is.
  std::vector<char> text;
};

// A text result of a row: its bytes, valid while the row is handed over.
// The row's value in that column says whether there is one (NaN: none).
struct TextCell {
  const char* p = nullptr;
  uint32_t n = 0;
};

// How a text is written in a LAS row: as it stands, in quotes (one that
// holds a blank, a tab, a comma or the output's delimiter, or begins with a
// quote, in '"' quotes, or in "'" quotes where it holds a '"'), or not at
// all (it would need quotes and holds both).
enum class TextField : unsigned char { bare, double_quoted, single_quoted, unwritable };
TextField las_text_field(std::string_view text, char sep);

// Whether the depth lines of ~W describe the data the run averages: in a
// LAS 3.0 file they describe the first log group, or the file's data when
// it has no log group.
bool well_describes_chosen(const Header& h);

// A LAS 3.0 definition line whose format is an integer's or an
// exponential's ({I4}, {E0.00E+00}, {AI5;10ms}) with that format made
// {F} ({AF;10ms}), as the means are written; any other line as it is.
std::string fixed_format_line(std::string_view line, const Item& it);

// The title words of the sections a LAS 2.0 output of a LAS 3.0 header
// leaves out (every section before the data but ~V, ~W, ~Other and the
// chosen group's definition and parameters; every section behind data held
// with the header), in order.
std::vector<std::string> left_out_sections(const Header& h);

// Sets the names and widths for output depths from first to last.
void plan_columns(const Header& h, OutFormat& fmt, double first, double last);

// The whole output header, "~A" line included.
std::string output_header(const Header& h, const OutFormat& fmt, Lang lang, double first, double last,
                          double step);

// The CSV output's one header line: NAME.UNIT per column, depth first,
// comma-separated, LF. A name or unit holding a comma, a quote or a
// leading or trailing blank is quoted, its quotes doubled.
std::string csv_header(const Header& h, const OutFormat& fmt);

// Bytes one output row may take at most, with the text cells of the row
// when it has any.
std::size_t row_max(const OutFormat& fmt);
std::size_t row_max(const OutFormat& fmt, const TextCell* cells);
// The bytes of a row of the planned widths (values wider than their column
// and text results aside).
std::size_t planned_row_bytes(const OutFormat& fmt);
// One output row at p (row_max bytes free); mean[s] is NaN for a window
// without values; cells[s] the text of a text column (fmt.text), nullptr
// for a run without. Returns the row's end.
char* format_las_row(char* p, const OutFormat& fmt, double depth, const double* mean,
                     const TextCell* cells = nullptr);
// The same row as CSV: no padding, a window without values an empty
// field, "." as the point and LF whatever the input's line ends; a text
// in '"' quotes, its quotes doubled, where it holds a comma, a quote or a
// blank at either end.
char* format_csv_row(char* p, const OutFormat& fmt, double depth, const double* mean,
                     const TextCell* cells = nullptr);
// The row in the output's kind: one branch a row, none a value.
inline char* format_row(char* p, const OutFormat& fmt, double depth, const double* mean,
                        const TextCell* cells = nullptr) {
  return fmt.kind == OutKind::csv ? format_csv_row(p, fmt, depth, mean, cells)
                                  : format_las_row(p, fmt, depth, mean, cells);
}
inline void write_row(TextOut& out, const OutFormat& fmt, double depth, const double* mean,
                      const TextCell* cells = nullptr);

}  // namespace lasmean::las

#include "platform/text_out.h"

inline void lasmean::las::write_row(TextOut& out, const OutFormat& fmt, double depth, const double* mean,
                                    const TextCell* cells) {
  commit(out, format_row(reserve(out, cells ? row_max(fmt, cells) : row_max(fmt)), fmt, depth, mean, cells));
}
