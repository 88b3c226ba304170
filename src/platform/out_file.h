// The output file of a run, written so that nobody ever sees it half done.
//
// An output that is a regular file, or a name not taken yet, is written as
// a new file beside it (same folder, a unique hidden name, created
// exclusively) and renamed over the named output when the run ends, so the
// name always holds either the old file or a finished one: a run that dies
// leaves the old file, two runs to one name leave one of their outputs
// whole, and the input is never emptied by writing over it under another
// name. The new file gets the permissions a new file would get, or the old
// file's when there was one. A new file still being written is removed on
// SIGINT, SIGTERM and SIGHUP.
//
// Anything else is written directly, as before: outputs that are not
// regular files (/dev/null, a FIFO, a terminal), symbolic links (writing
// through the link is what their owner set them up for), and outputs in a
// folder where no new file can be made. A direct regular file is opened
// without truncation and emptied only once its descriptor is known not to
// be the input.
//
// Usage: out_open, write through `fd`, close `fd`, then out_finish; an
// OutFile dropped unfinished (an early return, an exception) removes its
// new file and leaves the named output as it was.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <string>

namespace lasmean {

enum class OutResult {
  ok,
  same_as_input,  // the named output is the input file (under any name)
  failed,         // it cannot be opened or put in place; errno says why
};

struct OutFile {
  OutFile() = default;
  OutFile(const OutFile&) = delete;
  OutFile& operator=(const OutFile&) = delete;
  ~OutFile();

  int fd = -1;             // the descriptor to write; the caller closes it
  std::string name;        // the named output
  std::string temp;        // the new file beside it; empty when written directly
  bool has_input = false;  // the input is a regular file with this identity:
  dev_t in_dev = 0;
  ino_t in_ino = 0;
};

// Opens the output `name` for a run whose input is described by `in`
// (nullptr when the input is no regular file and cannot be written over).
OutResult out_open(OutFile& f, const std::string& name, const struct stat* in);

// After `fd` was closed: puts the new file in place over the named output.
// On failure the new file is removed and the named output stays as it was.
OutResult out_finish(OutFile& f);

// Removes the new file, if any, leaving the named output as it was.
void out_discard(OutFile& f);

}  // namespace lasmean
