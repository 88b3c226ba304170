// The LAS run: any LAS 1.2, 2.0 or 3.0 file block-averaged onto a regular depth
// grid, nulls left out, names and units kept, streaming in fixed memory.
// Selected by options ("--las", "--step", ...): main chooses it.
//
// A single run and a batch of many inputs run one and the same function
// per input, run_file: a batch's outputs and messages are a single run's by
// construction. Everything one input needs is made inside that call and
// gone when it returns; only the options and the environment below are
// shared, read-only, between runs at once.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "las/messages.h"
#include "las/options.h"
#include "platform/out_file.h"
#include "platform/status.h"

namespace lasmean {
class ByteSource;
class ThreadBudget;
}  // namespace lasmean

namespace lasmean::las {

// What the process gives every run, made once by whoever starts runs (a
// single run, or a batch for all its inputs) before any thread starts.
struct RunEnv {
  Lang lang = Lang::en;   // of the messages
  int err_fd = 2;         // where messages are written, unless captured
  bool progress = false;  // draw the run's percent line on err_fd (a single run on a terminal)
  // Messages go to FileOutcome::messages, not to err_fd, and no percent
  // line is drawn.
  bool capture = false;
  // The helper threads of the run (the row feed's, the output pipeline's formatters) come
  // out of it; nullptr: none, everything is done in the calling thread.
  ThreadBudget* budget = nullptr;
  OutOptions out;         // how outputs are opened: the umask read once, the leftover scan or not
  std::string spool_dir;  // the folder of a run's temporary file: $TMPDIR, else /tmp
};

// One input and its output.
struct FileJob {
  std::string_view in_name;  // what messages name as the input, and what is opened
  std::string_view out_name;
  // A stream the input is read from in place of opening in_name (a
  // decompressor's); read in turn, front to back. nullptr: open in_name.
  ByteSource* source = nullptr;
};

// What a run did, for a batch's record of it.
struct FileOutcome {
  Status status = st_ok;
  // The messages when captured: each a line without "lasmean: ", ending in
  // '\n', exactly as a single run writes them to standard error.
  std::string messages;
  int64_t rows_read = 0;     // data rows read, also of a run that was refused
  int64_t rows_written = 0;  // output rows; 0 unless the output was put in place
  int curves = 0;            // curve columns of the output, the depth not counted
  int64_t bytes_read = 0;    // bytes of the input read (of the file, for a source: compressed)
  int passes = 0;  // readings of the rows: 2 when their first ended at a title before the predicted end
};

// Runs the options `opt` (but for opt.in and opt.out, which the job names)
// on one input: the set-up, the output opened, the rows through the
// windows, the output put in place or left as it was, the notes. Returns
// the run's status, also in out.status; nothing escapes it (a process out
// of memory gives st_no_memory and its message). Safe to call from several
// threads at once, each with its own job and outcome.
Status run_file(const Options& opt, const FileJob& job, const RunEnv& env, FileOutcome& out);

struct Diag;
struct Plan;
struct RowOut;
struct Sink;

// A composite log's part in the run of one of its inputs (composite.cpp).
struct RunPart {
  // After the set-up: the plan made the composite's (its grid, and for the
  // first input the union's columns).
  virtual Status planned(Plan& p, Diag& d) = 0;
  // Where the windows' rows go: for the first input the merge in front of
  // its output `s`; for a later one its record file.
  virtual RowOut& rows(Sink& s) = 0;
  // The input has an output of its own (the first input's is the composite's).
  virtual bool own_output() const = 0;
  // The rows are all read and the run succeeded so far: the notes of the
  // composite, held with the run's.
  virtual void done(const Plan& p, Diag& d) = 0;

 protected:
  ~RunPart() = default;
};

// One input's run within a composite log: the options' input, set up and
// read onto the composite grid through `part`, its messages through `d`
// (whose names the caller sets). The first input's run also writes the
// output and, once it is in place, every note held.
Status run_part(const Options& opt, RunPart& part, const RunEnv& env, Diag& d, int64_t& rows_read);

// One whole LAS run from the argument list (argv[0] the program name) to
// the exit status: the run of one file, or with --out-dir the batch.
// Messages go to err_fd; nothing goes to standard output but a batch's
// manifest with --manifest -.
Status run(int argc, const char* const* argv, int err_fd, Lang lang = Lang::en);

}  // namespace lasmean::las
