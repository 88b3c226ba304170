// The LAS header reader: every line before "~A" kept as it stands, sorted
// into sections, with the items the run needs (VERS, WRAP, STRT, STOP, STEP,
// NULL and the curves of ~C) picked out by LAS 2.0 line rules, which read
// LAS 1.2 files too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace lasmean {
struct TextIn;
}

namespace lasmean::las {

constexpr std::size_t npos = std::string::npos;

// The parts of a line "MNEM.UNIT VALUE : DESCRIPTION", as offsets into it.
struct Item {
  bool ok = false;         // the line has the "." that makes it an item
  std::size_t mnem_b = 0;  // mnemonic, blanks trimmed
  std::size_t mnem_e = 0;
  std::size_t dot = 0;      // the first "."
  std::size_t unit_e = 0;   // the unit is (dot, unit_e)
  std::size_t value_b = 0;  // value, blanks trimmed; empty when value_b == value_e
  std::size_t value_e = 0;
  std::size_t colon = npos;  // the colon that ends the value, npos when none
};

// Splits one header line (without its line end).
Item parse_item(std::string_view line);

struct HeaderLine {
  std::string text;      // the line without its line end
  char sect = 0;         // section letter in lower case ('v', 'w', 'c', ...), 0 before the first
  bool section = false;  // a "~" line
  bool comment = false;  // blank or "#"
  Item item;             // for other lines
  int64_t line = 0;      // its number in the input, from 1
};

struct Curve {
  std::string mnem;  // as in ~C
  std::string name;  // "GR", or "GR:2" for the second GR (any case)
  std::size_t line;  // index in Header::lines
};

struct Header {
  std::vector<HeaderLine> lines;  // every line before the ~A line
  std::string eol = "\n";         // the input's first line end: "\r\n" or "\n"
  int64_t a_line = 0;             // the ~A line's number
  std::vector<Curve> curves;      // the lines of ~C in order; [0] is the depth
  bool wrap = false;
  // Index in lines of the first STRT, STOP, STEP and NULL of ~V/~W and of
  // WRAP in ~V; -1 when absent.
  int strt = -1, stop = -1, step = -1, null_ = -1, wrap_line = -1;
  int last_w_item = -1;   // the last item line of ~W, -1 when none
  int first_c = -1;       // the first ~C line (the section line), -1 when none
  bool has_step = false;  // STEP holds a number
  double step_value = 0;
  bool has_null = false;  // NULL holds a number
  double null_value = -999.25;
  std::string null_text = "-999.25";  // as the header writes it
};

enum class HeaderError { none, read, utf16, las3, no_curves, no_data_section };

struct HeaderResult {
  HeaderError err = HeaderError::none;
  int64_t line = 0;    // where, for messages
  std::string detail;  // VERS value, read error text
};

// Reads lines from `in` up to and including the ~A line, leaving the stream
// at the first data byte with in.line the number of the first data line.
HeaderResult read_header(TextIn& in, Header& h);

// Reads one line with any of the three line ends (CR LF, LF, lone CR);
// false at the end of the input. `eol` gets the line end's bytes.
bool read_raw_line(TextIn& in, std::string& line, std::string_view& eol);

}  // namespace lasmean::las
