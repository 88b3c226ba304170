// The data rows of ~A (or of a LAS 3.0 data section): one line of 1 + N
// values per row, or, in wrapped files, a stream of values cut into rows of
// 1 + N. How values are delimited is the file's rule (row_syntax.h); blank
// lines and "#" lines are skipped, and a section title ends the data. Only
// the depth and the columns that are averaged are read as numbers; a read
// value that is no number is an empty item, a text null marker or text,
// each kept as a NaN of its own (row_syntax.h), and a depth that is no
// number ends the rows.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "las/depth_unit.h"
#include "las/header.h"
#include "las/methods.h"

namespace lasmean {
struct TextIn;
}

namespace lasmean::las {

// Which columns of a row are read, and where their values go.
struct Columns {
  int ncols = 1;            // values in a row: the depth and every curve
  std::vector<int> slot;    // per column: index in the row record, -1 when not read
  int width = 1;            // doubles per row record: the depth, then the read columns
  Dlm dlm = Dlm::las2;      // how the values of a line are delimited
  bool text_nulls = true;   // text null markers are nulls; else they are refused as no number
  bool plain_lines = true;  // plain lines read in one pass (fast_rows.h); false: by the general reader alone
  // Columns whose values are also kept as written, each in a cell of the
  // row record (a mode column's: its key is the text). Per column its cell,
  // -1 for none; empty when no column is kept, and then the readers keep
  // nothing.
  std::vector<int> cell;
  int cells = 0;
};

// A kept value's bytes in its block's text: [off, off + len), the quotes
// of a quoted value left out.
struct TextRef {
  uint32_t off = 0, len = 0;
};

// The usual missing-value sentinels a run may be told about.
inline constexpr double sentinels[] = {-999, -999.25, -9999, -9999.25, -999999};
inline constexpr const char* sentinel_text[] = {"-999", "-999.25", "-9999", "-9999.25", "-999999"};
constexpr int n_sentinels = 5;

// What a value that is left out looks like, for the rows' read columns.
struct NullRule {
  std::vector<double> nulls;           // empty when nulls are kept as data
  bool sentinel_on[n_sentinels] = {};  // counted: not a null of the run
  bool count_default = false;          // count the values equal to -999.25 (the header has no NULL line)
  DepthConv depth;                     // --depth-unit: every depth into the output's unit
  // Per read column, empty in a run of means: what is stored for a value
  // (the method's transform) and for a null (the fill its windows ignore:
  // 0 for a sum, +inf for a least value, -inf for a greatest).
  std::vector<Transform> transform;
  std::vector<double> fill;
  // Per read column, its kept value's cell (Columns::cell), -1 for none;
  // empty when none is kept. A kept number's canonical key (mode_keys.h)
  // and its hash are made here, in the feed's workers.
  std::vector<int> cell;
};

enum class RowErr {
  none,
  count,       // a line with another number of values (found in RowBlock::found)
  value,       // a value that is no number (RowBlock::bad)
  too_long,    // a line longer than the read block
  read,        // the input could not be read
  incomplete,  // wrapped data that end inside a row (found values of the last row)
  no_depth,    // an empty first item (LAS 3.0 COMMA and TAB)
  bad_depth,   // a depth that is no number (RowBlock::bad)
};

// The first text of a read column in a block (its first 40 bytes).
struct FirstText {
  int32_t row = -1;  // the row of the block, -1 when none
  char text[41] = {};
  int n = 0;
};

// A value this large may make a window's sum overflow (2^63 of them stay
// below 2^1023): the windows then hold their sums scaled down.
inline constexpr double big_value = 0x1p960;

// Rows in the order of the file, with the error that ended them.
struct RowBlock {
  RowBlock(const Columns& c, int rows);
  int width;
  int cap;                          // rows it can hold
  std::unique_ptr<double[]> v;      // row r is v[r * width ...]: depth, read columns
  std::unique_ptr<int32_t[]> line;  // line of row r, counted from the block's first line (0)
  int n = 0;
  int64_t lines = 0;  // lines that start in the block
  bool last = false;  // nothing follows: the end of the data or an error
  RowErr err = RowErr::none;
  int64_t err_line = 0;  // line of the error, counted as line[]
  int found = 0;
  int read_errno = 0;  // why the input could not be read (err == RowErr::read)
  char bad[41] = {};   // the value that is no number: its first bad_n bytes, zero bytes among them
  int bad_n = 0;
  int64_t end_off = 0;  // file offset reached, for the progress line
  // Filled by mark_nulls: per row and read column, 1 for a value, 0 for a
  // null and 2 for text (whose place in v then holds 0); sentinel counts
  // of the block.
  std::unique_ptr<unsigned char[]> ok;
  // Set by mark_nulls: some value it left in v (a depth among them) lies
  // at big_value or beyond; false tells the windows that no sum of the
  // block can need scaling, without a look at its values.
  bool big = true;
  std::vector<int64_t> sentinel_count;  // read column r, sentinel i: [r * n_sentinels + i]
  std::vector<int64_t> marker_count;    // per read column: text null markers (mark_nulls)
  int64_t default_null_count = 0;       // values equal to NullRule::count_default (mark_nulls)
  // What the readers met besides numbers, set only when met (odd): per
  // read column its first text and its first text null marker.
  bool odd = false;
  std::vector<FirstText> first_text, first_marker;
  int64_t runon_rows = 0;   // rows split where their numbers touched
  FirstText runon;          // the first such value, whole, and its row
  int64_t section_at = -1;  // file offset of the section title that ended the data, -1 when none
  // The kept values (Columns::cell): row r's cell k is cell[r * cells + k],
  // its bytes in `text`, which the block's rows fill anew.
  int cells = 0;
  std::vector<char> text;
  std::unique_ptr<TextRef[]> cell;
  std::string_view text_of(const TextRef& r) const { return {text.data() + r.off, r.len}; }
  // mark_nulls: a kept number's canonical key, beside its cell (key[r *
  // cells + k], its bytes in `keys`), and the key's hash.
  std::vector<char> keys;
  std::unique_ptr<TextRef[]> key;
  std::unique_ptr<uint64_t[]> hash;

  // Empty, for the rows a reader puts in next: no rows, no lines, no error.
  void reset() {
    n = 0;
    lines = 0;
    last = false;
    err = RowErr::none;
    err_line = 0;
    found = 0;
    read_errno = 0;
    bad_n = 0;
    section_at = -1;
    big = true;
    text.clear();
    if (odd) [[unlikely]]
      clear_odd();
  }
  void clear_odd();
  // Ends the block with error e at line `at` (counted as line[]), by
  // default the line being read.
  void fail(RowErr e, int64_t at) {
    last = true;
    err = e;
    err_line = at;
  }
  void fail(RowErr e) { fail(e, lines); }
};

// Marks the nulls of the block's rows and counts the sentinels; stores the
// rule's transforms of the values and fills of the nulls where it has them.
void mark_nulls(RowBlock& b, const NullRule& rule);

// Rows of the file read in turn from the stream the header reader left.
// Fills b with up to b.cap rows; b.last when the data ended or failed.
void read_rows(TextIn& in, const Columns& c, RowBlock& b);

// State of a wrapped stream between blocks: the row being put together.
struct WrapState {
  std::vector<double> row;
  int col = 0;                  // values of the row gathered so far
  int64_t row_line = 0;         // input line of its depth
  int64_t base = 0;             // input line of the block's first line; set by the caller
  std::vector<FirstText> text;  // per read column: the text of the row being put together, if any
  std::string cell_text;        // the kept values of the row being put together (Columns::cell)
  std::vector<TextRef> cells;   // their places in cell_text
};

// Rows of a block read in turn from rows of `width` values: as many as
// hold a megabyte of values, at most 4096, so that a file of thousands of
// curves read in turn holds blocks of a few rows, not gigabytes.
int turn_block_rows(int width);
// Rows a block needs so that a wrapped line never overfills it.
int wrapped_block_rows(int ncols);
void read_rows_wrapped(TextIn& in, const Columns& c, WrapState& ws, RowBlock& b);

// Line parsing of one chunk of a regular file (the worker threads use it):
// rows of the lines that start in [from, to), read through `in`, which is
// positioned at `from`. first_chunk: `from` is the data's start.
void read_chunk_rows(TextIn& in, int fd, int64_t from, int64_t to, bool first_chunk, const Columns& c,
                     RowBlock& b);

// Sets the stream the header reader left to end where the data do: NUL and
// Ctrl-Z bytes at the end of the input are padding (see pad_input_end). On
// a regular file the padding is found from the file's end, its holes
// skipped unread, and the stream reads no further; returns the data's end
// offset there, -1 for any other input (a stream read from a source among
// them).
int64_t end_data_at_padding(TextIn& in);

// The depth of the last data row of an unwrapped or wrapped file whose data
// lie in [data_off, data_end): the lines found backwards a block at a time,
// each read forwards by the rows' own syntax (row_syntax.h), blank and "#"
// lines skipped; one block and one line in memory. False when the tail
// gives no number: the rows' own reading then fails at that row too.
bool last_row_depth(int fd, int64_t data_off, int64_t data_end, int ncols, bool wrapped, double& depth);

// The last line of the data, judged as the rows judge it: a row (its count
// right and its depth a number: `depth`), a line the rows refuse, a
// section title (the data end before it, somewhere), or none.
enum class Tail : unsigned char { row, not_row, section, none };
struct TailRead {
  Tail kind = Tail::none;
  double depth = 0;
  int64_t line_off = -1;  // the file offset of that line
};
TailRead read_tail(int fd, int64_t data_off, int64_t data_end, const Columns& c, bool wrapped);

}  // namespace lasmean::las
