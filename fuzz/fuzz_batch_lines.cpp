// libFuzzer target for what the batch reads as lines. The first byte
// chooses:
// - even: the rest is a list of inputs, one path a line. Every path is made
//   an output path below DIR (with and without --parents, and as an archive
//   member's), as LAS and as CSV, and each one given is never absolute and
//   never holds "..", "." or an empty part; a member's lies below its
//   archive's folder; a CSV output's name ends in ".csv";
// - odd: the rest is an earlier manifest, read as --skip-done reads it;
//   and in every line that counts as one, each field's escapes, undone and
//   made again, give the field's bytes back (a field holds no TAB nor line
//   end, and a backslash only where an escape begins).
// It aborts, so that libFuzzer reports the input, when one of these fails.
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "las/batch_inputs.h"
#include "las/batch_manifest.h"
#include "platform/fd_io.h"
#include "platform/text_in.h"

namespace {

using namespace lasmean::las;

using lasmean::fuzz::check;
using lasmean::fuzz::memory_file;

void check_rel(std::string_view rel) {
  check(valid_rel(rel), "an output path that is not one below DIR");
  check(rel.front() != '/', "an absolute output path");
}

void list(std::string_view bytes) {
  lasmean::TextIn in;
  lasmean::open_text_in(in, memory_file(bytes), 4096);
  in.ctrl_z_ends = false;
  std::string path, rel;
  while (next_list_path(in, path)) {
    check(!path.empty() && path.find_first_of("\r\n") == std::string::npos, "a list path with a line end");
    for (OutKind format : {OutKind::las, OutKind::csv}) {
      const bool csv = format == OutKind::csv;
      for (bool parents : {false, true})
        if (file_rel(path, parents, format, rel)) {
          check_rel(rel);
          check(!csv || kind_by_name(path) == InputKind::zip || ends_with_nocase(rel, ".csv"),
                "a CSV output whose name does not end in .csv");
        }
      if (member_rel("arch", path, format, rel)) {
        check_rel(rel);
        check(rel.compare(0, 5, "arch/") == 0, "a member outside its archive's folder");
        check(!csv || ends_with_nocase(rel, ".csv"), "a CSV output whose name does not end in .csv");
      }
    }
  }
  lasmean::close_text_in(in);
}

void manifest(std::string_view bytes) {
  EarlierManifest m;
  uint64_t bad = 0;
  int err_no = 0;
  check(m.add(memory_file(bytes), bad, err_no), "a memory file that cannot be read");
  std::size_t at = 0, lines = 0;
  std::string a, b, line;
  while (at < bytes.size()) {
    std::size_t end = bytes.find_first_of("\r\n", at);
    std::string_view raw =
        bytes.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
    at = end == std::string_view::npos ? bytes.size() : end + 1;
    if (end != std::string_view::npos && bytes[end] == '\r' && at < bytes.size() && bytes[at] == '\n') ++at;
    ++lines;
    ManifestLine ml;
    if (!parse_line(raw, ml)) continue;
    for (const std::string_view f : ml.field) {
      a.clear();
      b.clear();
      check(unescape_field(f, a), "a field parse_line took whose escapes are broken");
      escape_field(a, b);
      check(b == f, "a field that escapes back to other bytes");
    }
  }
  check(bad <= lines + 1, "more bad lines than lines");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  if (data[0] % 2 == 0)
    list(bytes);
  else
    manifest(bytes);
  return 0;
}
