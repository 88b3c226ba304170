// Test helpers of the LAS run: the run in this process, on a file or
// through a FIFO, small LAS files around data rows, and the rows of an
// output.
#pragma once

#include <string>
#include <vector>

#include "platform/console_lang.h"
#include "support/helpers.h"

namespace lasmean::test {

struct LasResult {
  int status = -1;
  std::string err;  // standard error bytes
  std::string out;  // dir/out.las after the run, empty when there is none
};

// The LAS run in this process on the whole argument list `args` (without
// the program's name), its standard error in a scratch file.
LasResult run_las(const TempDir& dir, const std::vector<std::string>& args, Lang lang = Lang::en);

// `text` as the regular file dir/in.las, or written through a FIFO of that
// name in pieces (its rows then read in turn), run with `opts` before
// dir/in.las and dir/out.las; an out.las of an earlier run is removed
// first. Both ways the messages name dir/in.las.
LasResult run_file(const TempDir& dir, const std::string& text,
                   const std::vector<std::string>& opts = {"--las"});
LasResult run_fifo(const TempDir& dir, const std::string& text,
                   const std::vector<std::string>& opts = {"--las"});

// A LAS file around data rows: `curves` after DEPT, `well` in ~W.
std::string las_file(const std::string& curves, const std::string& well, const std::string& rows);

// The lines of a text, without their \n ends.
std::vector<std::string> lines_of(const std::string& s);

// The rows of an output file: the lines behind its "~A" line, any line end.
std::vector<std::string> rows_of(const std::string& out);

// The same rows with their fields one blank apart: cases state values,
// not column widths.
std::vector<std::string> row_fields(const std::string& out);

// Curve and well lines most cases share.
extern const std::string gr;      // GR
extern const std::string gr_rt;   // GR and RT
extern const std::string null_w;  // NULL -999.25, STEP 0.5

}  // namespace lasmean::test
