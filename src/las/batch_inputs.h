// The inputs of a batch and where their outputs go below the output folder:
// the INs of the command line walked in order (files, folders, the list of
// paths on standard input), each input's name and output path, and the
// checks that refuse the batch before any file is written.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "las/messages.h"
#include "las/options.h"
#include "las/zip_index.h"
#include "platform/status.h"

namespace lasmean {
struct TextIn;
}

namespace lasmean::las {

enum class InputKind : uint8_t {
  plain,  // read as it stands: a LAS file, a FIFO, or a name that cannot be opened
  gzip,   // a .gz file
  zip,    // a .zip archive itself: no input, but the one its zip_member items name (`member`: its Archive)
  zip_member,  // one .las member of the zip item `archive`, which comes before it
  refused,     // found wrong while gathering: its status and message are its outcome
};

// One input of the batch, in input order. Its texts live in
// InputList::texts, so that an item costs 80 bytes and its two paths.
struct InputItem {
  uint64_t name_at = 0;  // the input's name, as messages and the manifest give it
  uint64_t rel_at = 0;   // its output's path below DIR (see valid_rel); refused: as it would have been
  uint64_t msg_at = 0;   // refused: its message, "NAME: text\n", without "lasmean: "
  uint32_t name_len = 0, rel_len = 0, msg_len = 0;
  uint32_t archive = 0;  // zip_member: the index of its archive's zip item
  uint32_t member = 0;   // zip_member: its index in that archive's directory; zip: its index in `archives`
  InputKind kind = InputKind::plain;
  uint8_t status = 0;  // refused: the status of its outcome
  int64_t bytes = 0;   // on disk (a member: compressed), for the rate a batch shows
  int64_t mtime_ns =
      INT64_MAX;  // the input's last change (a member's: its archive's); unknown: no output is newer
  int64_t out_mtime_ns = -1;  // its output's, found by check_outputs; -1: no regular file there
};

// A file's identity: what tells whether an output would be written over an
// input under another name.
struct FileId {
  dev_t dev = 0;
  ino_t ino = 0;
  friend bool operator==(const FileId&, const FileId&) = default;
  friend auto operator<=>(const FileId&, const FileId&) = default;
};

// A zip archive of the batch: its directory, read while gathering, and a
// descriptor that the jobs reading its members share (pread moves no
// offset). The descriptor is opened when a job first needs it and closed
// when the last member is done, so that a list of many archives keeps few
// of them open at once.
struct Archive {
  ZipIndex index;
  std::mutex mu;       // guards fd and left
  int fd = -1;         // open while members are read; -1 before and after
  int open_errno = 0;  // why it could not be opened again, once it could not
  uint32_t left = 0;   // members not yet done
  ~Archive();
};

// Texts kept one after another in blocks of 1 MiB that never move: the
// list of a survey's inputs grows without copying what it holds and
// without the room a doubling string keeps (up to its size again).
class TextArena {
 public:
  // Where `s` is kept from now on.
  uint64_t add(std::string_view s);
  std::string_view at(uint64_t where, uint32_t n) const {
    if (n == 0) return {};
    return {blocks_[where / block].get() + where % block, n};
  }

 private:
  static constexpr std::size_t block = 1 << 20;
  std::vector<std::unique_ptr<char[]>> blocks_;
  std::size_t used_ = block;  // bytes taken in the last block
};

struct InputList {
  TextArena texts;  // every item's name, output path and message
  // In blocks, as the texts: a deque grows without moving its items.
  std::deque<InputItem> items;
  std::deque<FileId> ids;  // the inputs' identities, for check_outputs, which frees them
  std::vector<std::unique_ptr<Archive>> archives;  // the zip items' directories
  int64_t total_bytes = 0;                         // of the inputs

  std::string_view name(const InputItem& i) const { return text(i.name_at, i.name_len); }
  std::string_view rel(const InputItem& i) const { return text(i.rel_at, i.rel_len); }
  std::string_view message(const InputItem& i) const { return text(i.msg_at, i.msg_len); }

 private:
  std::string_view text(uint64_t at, uint32_t n) const { return texts.at(at, n); }
};

// Whether an item stands for an output the batch may write.
inline bool writes_output(InputKind k) {
  return k == InputKind::plain || k == InputKind::gzip || k == InputKind::zip_member;
}

// The output folder, made once at set-up.
struct OutDir {
  std::string path;  // DIR as typed
  FileId id;         // a folder walk never enters it, nor reads the last batch's outputs as inputs
};

// Makes DIR with the folders above it (mkdir -p). On a failure the
// message, "DIR: ...\n", is in err.
Status make_out_dir(std::string_view path, Lang lang, OutDir& out, std::string& err);

// DIR "/" rel, with one '/' where DIR ends in one already.
std::string output_name(std::string_view dir, std::string_view rel);

// --- paths ---------------------------------------------------------------

// Whether `s` ends in `suffix`, in any case of ASCII letters.
bool ends_with_nocase(std::string_view s, std::string_view suffix);

// A path made lexically relative: a leading '/' goes, so do "." parts and
// empty ones ("a//b" is "a/b"). False when a part is "..": the path would
// climb out of the folder it is put under. out may be empty (".").
bool clean_rel(std::string_view path, std::string& out);

// A path that can lie below DIR: not empty, no leading '/', and no part
// empty, "." or "..".
bool valid_rel(std::string_view rel);

// An output's path for the format it is written in: under csv its last
// ".las" (any case) becomes ".csv", and a name without one gains ".csv",
// so that every output of a CSV batch ends in ".csv" and a spreadsheet or
// `ls DIR/*.csv` finds it; LAS outputs keep the input's name as it is. A
// name that is ".las" alone gains ".csv", as ".gz" alone keeps its ".gz".
void rel_for_format(OutKind format, std::string& rel);

// The output path of a file IN: its last part, or with --parents its whole
// path cleaned; a .gz without ".gz" and a .zip without ".zip" (the folder of
// its members, whose name no format changes), in any case; then
// rel_for_format. False when that is no valid_rel.
bool file_rel(std::string_view in, bool parents, OutKind format, std::string& rel);

// The output path of an archive's member: the archive's own path, "/", and
// the member's name cleaned, then rel_for_format. False ("zip slip") when
// the name is absolute or holds a ".." part, or nothing is left of it.
bool member_rel(std::string_view archive_rel, std::string_view member, OutKind format, std::string& rel);

// The kind of a file IN by its name's end (.gz, .zip, in any case).
InputKind kind_by_name(std::string_view name);

// --- gathering -------------------------------------------------------------

// The next path of a list of inputs, one a line: a line's end (LF, CR LF or
// a lone CR) is dropped and empty lines skipped. False at the end of the
// list, or when reading it failed (in.err says why).
bool next_list_path(TextIn& in, std::string& path);

// Gathers the inputs in order (the INs of bo, "-" the list read from
// list_fd, which stays open), their outputs named for `format`. A problem
// with one IN becomes a refused item, in English as the manifest keeps it;
// only a list that cannot be read refuses the batch: then its status, with
// the message ("...\n") in err.
Status gather_inputs(const BatchOptions& bo, OutKind format, const OutDir& dir, int list_fd, Lang lang,
                     InputList& out, std::string& err);

// Appends member `member` of the archive whose zip item is at index
// `archive`, given its name as stored, whether it is a folder entry and its
// compressed size: a zip_member item named ARCHIVE/MEMBER, whose output lies
// below the archive's folder (named for `format`), or a refused item (status 2) when it would lie
// outside DIR. Folder entries and members whose names do not end in ".las"
// are no inputs: false, and nothing is appended.
bool add_member(InputList& list, const OutDir& dir, OutKind format, uint32_t archive, uint32_t member,
                std::string_view name, bool folder, int64_t csize);

// The checks before anything is written: no two outputs, nor an output and
// the manifest (`manifest`, and its ".part"; empty when it goes to standard
// output), have one name (status 3), and no output or manifest is an input
// under another name (status 2). Each output's modification time is kept in
// its item (out_mtime_ns). On a refusal the messages, each line ending in
// '\n', are in err.
Status check_outputs(InputList& list, const OutDir& dir, std::string_view manifest, Lang lang,
                     std::string& err);

}  // namespace lasmean::las
