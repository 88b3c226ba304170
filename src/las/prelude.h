// The first rows of the data, held until what the output's header needs is
// known: the output step when the header's STEP is 0 or missing (the
// median spacing of these rows), and which read curves hold text (a
// column's first value that is not null tells). Then they are replayed, in
// order, through the windows' own row step. At most prelude_rows rows, and
// no more than prelude_bytes hold.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "las/header.h"
#include "las/report.h"
#include "las/rows.h"

namespace lasmean::las {

struct Plan;

constexpr int prelude_rows = 1000;
constexpr int64_t prelude_bytes = int64_t(16) << 20;

// The first text of a column that holds text, and its line.
struct TextSeen {
  std::string text;
  int64_t line = 0;
};

struct Prelude {
  bool on = false;                // rows are held: a kind or the step is still to be told
  bool need_step = false;         // the step is to come from the rows
  int cap = 0;                    // rows it holds at most
  int rows = 0;                   // rows held
  int width = 0, R = 0;           // doubles per held row (the depth, then the read columns); read columns
  std::vector<double> v;          // held row i: v[i * width ...]
  std::vector<unsigned char> ok;  // its flags (RowBlock::ok): ok[i * R ...]
  std::vector<int64_t> line;      // its input line
  int cells = 0;                  // kept values per row (Columns::cell)
  std::vector<TextRef> cell;      // held row i's: cell[i * cells ...], into `text`
  std::vector<char> text;
  std::vector<CurveKind> kind;    // per read column: unknown until its first value that is not null
  std::vector<TextSeen> text_at;  // per read column decided text: its first text
  int undecided = 0;              // read columns of unknown kind
};

// Sets the prelude up for the plan: on when the step or a read column's
// kind is to be told by the rows.
void start_prelude(Prelude& pre, const Plan& p);

// Row i of block b (its first line at input line `line`): the kinds it
// tells. Text in a column already told numeric is refused as no number.
Status look_at_row(Prelude& pre, Diag& d, const RowBlock& b, int i, int64_t line);

// Holds a row: its values (scaled as the block's are), flags and line.
void hold_row(Prelude& pre, const double* row, const unsigned char* ok, int64_t line);

// Holds the kept values of row i of block b, the row just held.
void hold_cells(Prelude& pre, const RowBlock& b, int i);

// Whether nothing more is to be told, or no more rows can be held.
inline bool prelude_ready(const Prelude& pre) {
  return pre.rows >= pre.cap || (pre.undecided == 0 && !pre.need_step);
}

// The kinds settled (a column still unknown is numeric), and each text
// column left out of the output (its note comes with the run's other
// notes: hold_text_curve_notes) or, when --curves names it, refused.
Status settle_kinds(Prelude& pre, Plan& p, Diag& d);

// The notes of the curves left out as text, by their format and by their
// first value that is not null.
void hold_text_curve_notes(const Prelude& pre, const Plan& p, Diag& d);

// The lower median of the spacings of consecutive held rows whose depths
// differ, rounded to the most decimals their depths are written with; 0
// when they lie at one depth.
double held_step(const Prelude& pre);

// d rounded to `decimals` digits after the point, read back as a double:
// the step reads as the depths are written (0.1524, not 0.15239999999994).
double round_to(double d, int decimals);

}  // namespace lasmean::las
