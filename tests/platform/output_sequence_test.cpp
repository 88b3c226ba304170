// The output sequence both runs share: open the output for an input, write,
// then close it and put it in place or discard it as the run asks, with
// the reason when a byte did not go out.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/fd_io.h"
#include "platform/out_file.h"
#include "platform/text_out.h"
#include "support/helpers.h"

namespace lasmean {
namespace {

using test::read_file;
using test::TempDir;
using test::write_file;

TEST(OutputSequence, KeptDiscardedAndFailedOutputs) {
  struct Case {
    OutKeep keep;
    bool write_fails;  // the last flush meets a descriptor that takes no bytes
    OutResult result;
    int err_no;
    std::string after;  // what OUT holds at the end
  };
  const Case cases[] = {
      {OutKeep::always, false, OutResult::ok, 0, "new"},
      {OutKeep::if_written, false, OutResult::ok, 0, "new"},
      {OutKeep::discard, false, OutResult::ok, 0, "old"},
      // The legacy way: what was written before the failure is put in place.
      {OutKeep::always, true, OutResult::failed, EBADF, "flushed"},
      {OutKeep::if_written, true, OutResult::failed, EBADF, "old"},
      {OutKeep::discard, true, OutResult::failed, EBADF, "old"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.keep) * 2 + c.write_fails);
    TempDir dir;
    write_file(dir.path("in.las"), "input");
    write_file(dir.path("out.las"), "old");
    struct stat in {};
    ASSERT_EQ(::stat(dir.path("in.las").c_str(), &in), 0);
    OutFile of;
    TextOut out;
    ASSERT_EQ(open_output_for(of, out, dir.path("out.las"), &in), OutResult::ok);
    if (c.write_fails) {
      put_text(out, "flushed");
      ASSERT_TRUE(flush(out));
      put_text(out, " and lost");
      // The same descriptor number, now on a file open for reading only.
      int ro = open_fd("/dev/null", O_RDONLY);
      ASSERT_GE(::dup2(ro, out.fd), 0);
      close_fd(ro);
    } else {
      put_text(out, "new");
    }
    OutEnd e = finish_output(of, out, c.keep);
    EXPECT_EQ(e.result, c.result);
    EXPECT_EQ(e.err_no, c.err_no);
    EXPECT_EQ(read_file(dir.path("out.las")), c.after);
    EXPECT_EQ(test::names_in(dir.path("")), (std::vector<std::string>{"in.las", "out.las"}));
  }
}

// The input is refused as the output under another name, before any
// stream is opened on it.
TEST(OutputSequence, TheInputUnderAnotherName) {
  TempDir dir;
  write_file(dir.path("in.las"), "input");
  ASSERT_EQ(::link(dir.path("in.las").c_str(), dir.path("link.las").c_str()), 0);
  struct stat in {};
  ASSERT_EQ(::stat(dir.path("in.las").c_str(), &in), 0);
  OutFile of;
  TextOut out;
  EXPECT_EQ(open_output_for(of, out, dir.path("link.las"), &in), OutResult::same_as_input);
  EXPECT_EQ(out.fd, -1);
  EXPECT_EQ(read_file(dir.path("in.las")), "input");
}

}  // namespace
}  // namespace lasmean
