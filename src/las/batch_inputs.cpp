// Gathering a batch's inputs, naming their outputs, and the checks before
// anything is written.
#include "las/batch_inputs.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <functional>

#include "platform/fd_io.h"
#include "platform/format_int.h"
#include "platform/text_in.h"
#include "platform/text_line.h"

namespace lasmean::las {

namespace {

int64_t mtime_ns(const struct stat& st) {
  return static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

// `a` "/" `b`, with one '/' where `a` ends in one, and `b` alone where `a`
// is empty.
std::string joined(std::string_view a, std::string_view b) {
  std::string s;
  s.reserve(a.size() + 1 + b.size());
  s = a;
  if (!s.empty() && s.back() != '/') s += '/';
  s += b;
  return s;
}

// The last part of a path that is not empty ("x.las" of "a/x.las/").
std::string_view last_part(std::string_view path) {
  while (!path.empty() && path.back() == '/') path.remove_suffix(1);
  std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// `rel` without `suffix` (any case), when something is left of its last part.
void cut_suffix(std::string& rel, std::string_view suffix) {
  if (ends_with_nocase(rel, suffix) && last_part(rel).size() > suffix.size())
    rel.resize(rel.size() - suffix.size());
}

uint64_t add_text(InputList& list, std::string_view s) {
  return list.texts.add(s);
}

InputItem& add_item(InputList& list, InputKind kind, std::string_view name, std::string_view rel,
                    const struct stat* st) {
  InputItem it;
  it.kind = kind;
  it.name_at = add_text(list, name);
  it.name_len = static_cast<uint32_t>(name.size());
  it.rel_at = add_text(list, rel);
  it.rel_len = static_cast<uint32_t>(rel.size());
  if (st) {
    it.mtime_ns = mtime_ns(*st);
    if (kind != InputKind::zip) {  // an archive's bytes are its members'
      it.bytes = static_cast<int64_t>(st->st_size);
      list.total_bytes += it.bytes;
    }
    list.ids.push_back({st->st_dev, st->st_ino});
  }
  list.items.push_back(it);
  return list.items.back();
}

// A refused item: "NAME: text\n" is its outcome.
void add_refused(InputList& list, std::string_view name, std::string_view rel, Status st,
                 std::string_view text) {
  std::string msg = std::string(name) + ": " + std::string(text) + "\n";
  InputItem& it = add_item(list, InputKind::refused, name, rel, nullptr);
  it.status = static_cast<uint8_t>(st);
  it.msg_at = add_text(list, msg);
  it.msg_len = static_cast<uint32_t>(msg.size());
}

// An input whose output, DIR "/" path, would lie outside DIR.
void add_leaving(InputList& list, const OutDir& dir, std::string_view name, std::string_view path) {
  add_refused(list, name, path, st_no_output,
              message(Lang::en, Msg::path_leaves_out_dir, {output_name(dir.path, path)}));
}

// Walks the INs.
struct Gather {
  const BatchOptions& bo;
  OutKind format;
  const OutDir& dir;
  InputList& list;

  // One IN of the command line or of the list.
  void in(const std::string& arg) {
    struct stat st {};
    // A name holding a zero byte names no file; the system would read it
    // only up to that byte.
    int stat_errno = ENOENT;
    if (arg.find('\0') == std::string::npos) stat_errno = ::stat(arg.c_str(), &st) == 0 ? 0 : errno;
    const bool found = stat_errno == 0;
    if (found && S_ISDIR(st.st_mode)) {
      std::string rel;
      if (bo.parents && !clean_rel(arg, rel)) return add_leaving(list, dir, arg, arg);
      return folder(arg, rel);
    }
    const InputKind kind = kind_by_name(arg);
    std::string rel;
    if (!file_rel(arg, bo.parents, format, rel)) {
      // The message names the output as it would have been.
      std::string would(bo.parents ? arg : last_part(arg));
      if (kind != InputKind::zip) rel_for_format(format, would);
      return add_leaving(list, dir, arg, would);
    }
    if (kind == InputKind::zip && !found) {
      // No archive to list: the single run's words for a file that cannot
      // be opened.
      return add_refused(list, arg, rel, st_no_input,
                         message(Lang::en, Msg::cannot_open_input, {errno_text(stat_errno)}));
    }
    if (kind == InputKind::zip) return archive(arg, rel, st);
    // A file that is not there is an input all the same: its run refuses it
    // as a run of that one file would.
    add_item(list, kind, arg, rel, found ? &st : nullptr);
  }

  // A zip archive: its directory read now, each .las member an input in
  // the directory's order.
  void archive(const std::string& name, const std::string& rel, const struct stat& st) {
    Fd fd(open_for_reading(name));
    if (!fd)
      return add_refused(list, name, rel, st_no_input,
                         message(Lang::en, Msg::cannot_open_input, {errno_text(errno)}));
    auto a = std::make_unique<Archive>();
    std::string why;
    if (!read_zip_index(fd.get(), static_cast<int64_t>(st.st_size), a->index, why))
      return add_refused(list, name, rel, st_bad_input, message(Lang::en, Msg::archive_unreadable, {why}));
    const uint32_t at = static_cast<uint32_t>(list.items.size());
    add_item(list, InputKind::zip, name, rel, &st).member = static_cast<uint32_t>(list.archives.size());
    const ZipIndex& ix = a->index;
    for (std::size_t m = 0; m < ix.members.size(); ++m) {
      const ZipMember& zm = ix.members[m];
      const std::size_t before = list.items.size();
      if (add_member(list, dir, format, at, static_cast<uint32_t>(m), ix.name(zm), zm.folder,
                     static_cast<int64_t>(zm.csize)) &&
          list.items[before].kind == InputKind::zip_member)
        ++a->left;
    }
    list.archives.push_back(std::move(a));
  }

  // A folder: its .las files, and with --recursive its subfolders, in the
  // order of their names' bytes, whatever order the file system keeps.
  void folder(const std::string& name, const std::string& rel) {
    struct Entry {
      std::string name;
      bool is_folder;
      struct stat st;
    };
    std::vector<Entry> entries;
    int fd = open_fd(name.c_str(), O_RDONLY | O_DIRECTORY);
    DIR* d = fd >= 0 ? ::fdopendir(fd) : nullptr;
    if (!d) {
      int e = errno;
      if (fd >= 0) close_fd(fd);
      return add_refused(list, name, rel, st_no_input,
                         message(Lang::en, Msg::cannot_read_folder, {errno_text(e)}));
    }
    int read_errno = 0;
    for (;;) {
      errno = 0;
      dirent* e = ::readdir(d);
      if (!e) {
        read_errno = errno;
        break;
      }
      std::string_view n = e->d_name;
      if (n == "." || n == "..") continue;
      const bool las = ends_with_nocase(n, ".las");
      // Without a name that can be an input, only a folder to enter needs a look.
      if (!las && (!bo.recursive || (e->d_type != DT_DIR && e->d_type != DT_UNKNOWN))) continue;
      Entry en{std::string(n), false, {}};
      if (::fstatat(::dirfd(d), e->d_name, &en.st, AT_SYMLINK_NOFOLLOW) != 0) continue;
      if (S_ISDIR(en.st.st_mode)) {
        // Links to folders are not followed (no loops), and the output
        // folder is never read for inputs.
        if (!bo.recursive || FileId{en.st.st_dev, en.st.st_ino} == dir.id) continue;
        en.is_folder = true;
      } else {
        if (!las) continue;
        if (S_ISLNK(en.st.st_mode) && ::fstatat(::dirfd(d), e->d_name, &en.st, 0) != 0) continue;
        if (!S_ISREG(en.st.st_mode) && !S_ISFIFO(en.st.st_mode)) continue;
      }
      entries.push_back(std::move(en));
    }
    ::closedir(d);  // closes fd too
    if (read_errno != 0)
      return add_refused(list, name, rel, st_no_input,
                         message(Lang::en, Msg::cannot_read_folder, {errno_text(read_errno)}));
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });
    for (const Entry& en : entries) {
      if (en.is_folder)
        folder(joined(name, en.name), joined(rel, en.name));
      else {
        std::string out = joined(rel, en.name);
        rel_for_format(format, out);
        add_item(list, InputKind::plain, joined(name, en.name), out, &en.st);
      }
    }
  }
};

}  // namespace

uint64_t TextArena::add(std::string_view s) {
  if (s.empty()) return 0;  // at() gives an empty text wherever
  if (s.size() > block - used_) {
    // A new block; a text longer than a block has one of its own, which
    // nothing else shares.
    blocks_.push_back(std::make_unique<char[]>(std::max(block, s.size())));
    used_ = s.size() > block ? block : 0;
    std::memcpy(blocks_.back().get(), s.data(), s.size());
    if (used_ == block) return (blocks_.size() - 1) * block;
  } else {
    std::memcpy(blocks_.back().get() + used_, s.data(), s.size());
  }
  const uint64_t where = (blocks_.size() - 1) * block + used_;
  used_ += s.size();
  return where;
}

Archive::~Archive() {
  if (fd >= 0) close_fd(fd);
}

Status make_out_dir(std::string_view path, Lang lang, OutDir& out, std::string& err) {
  out.path = path;
  struct stat st {};
  if (!make_folders(path) || ::stat(out.path.c_str(), &st) != 0) {
    err = out.path + ": " + message(lang, Msg::cannot_make_out_dir, {errno_text(errno)}) + "\n";
    return st_no_output;
  }
  out.id = {st.st_dev, st.st_ino};
  return st_ok;
}

std::string output_name(std::string_view dir, std::string_view rel) {
  std::string s(dir);
  if (s.empty() || s.back() != '/') s += '/';
  s += rel;
  return s;
}

bool ends_with_nocase(std::string_view s, std::string_view suffix) {
  if (s.size() < suffix.size()) return false;
  s.remove_prefix(s.size() - suffix.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != suffix[i]) return false;
  }
  return true;
}

bool clean_rel(std::string_view path, std::string& out) {
  out.clear();
  std::size_t i = 0;
  while (i <= path.size()) {
    std::size_t slash = path.find('/', i);
    if (slash == std::string_view::npos) slash = path.size();
    std::string_view part = path.substr(i, slash - i);
    i = slash + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") return false;
    if (!out.empty()) out += '/';
    out += part;
  }
  return true;
}

bool valid_rel(std::string_view rel) {
  if (rel.empty()) return false;
  std::size_t i = 0;
  while (i <= rel.size()) {
    std::size_t slash = rel.find('/', i);
    if (slash == std::string_view::npos) slash = rel.size();
    std::string_view part = rel.substr(i, slash - i);
    if (part.empty() || part == "." || part == "..") return false;
    i = slash + 1;
  }
  return true;
}

InputKind kind_by_name(std::string_view name) {
  if (ends_with_nocase(name, ".gz")) return InputKind::gzip;
  if (ends_with_nocase(name, ".zip")) return InputKind::zip;
  return InputKind::plain;
}

void rel_for_format(OutKind format, std::string& rel) {
  if (format != OutKind::csv) return;
  if (ends_with_nocase(rel, ".las") && last_part(rel).size() > 4) rel.resize(rel.size() - 4);
  rel += ".csv";
}

bool file_rel(std::string_view in, bool parents, OutKind format, std::string& rel) {
  if (!clean_rel(parents ? in : last_part(in), rel)) return false;
  InputKind kind = kind_by_name(in);
  if (kind == InputKind::gzip) cut_suffix(rel, ".gz");
  if (kind == InputKind::zip) cut_suffix(rel, ".zip");
  if (!valid_rel(rel)) return false;
  if (kind != InputKind::zip) rel_for_format(format, rel);
  return true;
}

bool member_rel(std::string_view archive_rel, std::string_view member, OutKind format, std::string& rel) {
  std::string m;
  if (member.empty() || member.front() == '/' || !clean_rel(member, m) || m.empty()) return false;
  rel = joined(archive_rel, m);
  if (!valid_rel(rel)) return false;
  rel_for_format(format, rel);
  return true;
}

bool next_list_path(TextIn& in, std::string& path) {
  LineEnd end;
  for (;;) {
    path.clear();
    if (!read_text_line(in, path, end)) return false;
    if (!path.empty()) return true;
  }
}

Status gather_inputs(const BatchOptions& bo, OutKind format, const OutDir& dir, int list_fd, Lang lang,
                     InputList& out, std::string& err) {
  Gather g{bo, format, dir, out};
  for (std::size_t i = 0; i < bo.ins.size(); ++i) {
    if (static_cast<int>(i) != bo.list_at) {
      g.in(bo.ins[i]);
      continue;
    }
    // The list is read through a descriptor of its own: the stream closes
    // it, and standard input stays open.
    int fd = ::fcntl(list_fd, F_DUPFD_CLOEXEC, 0);
    if (fd < 0) {
      err = message(lang, Msg::list_read_failed, {errno_text(errno)}) + "\n";
      return st_no_input;
    }
    TextIn in;
    open_text_in(in, fd, 64 * 1024);
    in.ctrl_z_ends = false;  // a list is no DOS text: any byte may stand in a name
    std::string path;
    while (next_list_path(in, path)) g.in(path);
    if (in.err != 0) {
      err = message(lang, Msg::list_read_failed, {errno_text(in.err)}) + "\n";
      return st_no_input;
    }
  }
  return st_ok;
}

bool add_member(InputList& list, const OutDir& dir, OutKind format, uint32_t archive, uint32_t member,
                std::string_view name, bool folder, int64_t csize) {
  if (folder || !ends_with_nocase(name, ".las")) return false;
  const InputItem& zip = list.items[archive];
  const std::string zip_name(list.name(zip)), zip_rel(list.rel(zip));
  const int64_t mtime = zip.mtime_ns;
  const std::string member_name = joined(zip_name, name);
  std::string rel;
  if (!member_rel(zip_rel, name, format, rel)) {
    std::string would = joined(zip_rel, name);
    rel_for_format(format, would);
    add_leaving(list, dir, member_name, would);
    return true;
  }
  InputItem& it = add_item(list, InputKind::zip_member, member_name, rel, nullptr);
  it.archive = archive;
  it.member = member;
  it.bytes = csize;
  it.mtime_ns = mtime;
  list.total_bytes += csize;
  return true;
}

namespace {

// Where the manifest lies below DIR, if it does: by the folders' real paths
// where the manifest's folder exists, else by the names as typed.
bool manifest_rel(std::string_view dir, std::string_view manifest, std::string& rel) {
  std::string_view base = last_part(manifest);
  std::size_t slash = manifest.rfind('/');
  std::string parent = slash == std::string_view::npos ? "." : std::string(manifest.substr(0, slash + 1));
  std::string d(dir);
  char* dreal = ::realpath(d.c_str(), nullptr);
  char* preal = ::realpath(parent.c_str(), nullptr);
  bool under = false;
  if (dreal && preal) {
    std::string_view dr = dreal, pr = preal;
    if (dr == "/") dr = "";
    if (pr == dr || pr.substr(0, dr.size() + 1) == std::string(dr) + "/") {
      std::string inner(pr.substr(std::min(pr.size(), dr.size() + 1)));
      rel = joined(inner, base);
      under = true;
    }
  } else {
    std::string cd, cm;
    if (clean_rel(dir, cd) && clean_rel(manifest, cm) && (dir.front() == '/') == (manifest.front() == '/')) {
      if (cd.empty() || cm.substr(0, cd.size() + 1) == cd + "/") {
        rel = cm.substr(cd.empty() ? 0 : cd.size() + 1);
        under = true;
      }
    }
  }
  std::free(dreal);
  std::free(preal);
  return under;
}

}  // namespace

Status check_outputs(InputList& list, const OutDir& dir, std::string_view manifest, Lang lang,
                     std::string& err) {
  // 1. Two outputs of one name: the 64-bit hashes of the output paths
  // sorted, and the paths of equal hashes compared. The manifest and its
  // .part take the last two places.
  const uint32_t n = static_cast<uint32_t>(list.items.size());
  const uint32_t manifest_who = n, part_who = n + 1;
  std::string mrel[2];
  struct Key {
    uint64_t hash;
    uint32_t who;
  };
  std::vector<Key> keys;
  keys.reserve(n + 2);
  const std::hash<std::string_view> hash;
  for (uint32_t i = 0; i < n; ++i)
    if (writes_output(list.items[i].kind)) keys.push_back({hash(list.rel(list.items[i])), i});
  if (!manifest.empty() && manifest_rel(dir.path, manifest, mrel[0])) {
    mrel[1] = mrel[0] + ".part";
    keys.push_back({hash(mrel[0]), manifest_who});
    keys.push_back({hash(mrel[1]), part_who});
  }
  auto rel_of = [&](uint32_t who) -> std::string_view {
    return who < n ? list.rel(list.items[who]) : std::string_view(mrel[who - n]);
  };
  std::sort(keys.begin(), keys.end(),
            [](const Key& a, const Key& b) { return a.hash != b.hash ? a.hash < b.hash : a.who < b.who; });
  std::vector<std::pair<uint32_t, uint32_t>> clashes;  // (the later, the first of its name)
  for (std::size_t a = 0; a < keys.size();) {
    std::size_t b = a + 1;
    while (b < keys.size() && keys[b].hash == keys[a].hash) ++b;
    for (std::size_t j = a + 1; j < b; ++j)
      for (std::size_t i = a; i < j; ++i)
        if (rel_of(keys[i].who) == rel_of(keys[j].who)) {
          clashes.push_back({keys[j].who, keys[i].who});
          break;
        }
    a = b;
  }
  std::vector<Key>().swap(keys);
  if (!clashes.empty()) {
    std::sort(clashes.begin(), clashes.end());
    constexpr std::size_t shown_max = 10;
    for (std::size_t k = 0; k < clashes.size() && k < shown_max; ++k) {
      auto [later, first] = clashes[k];
      std::string_view a = list.name(list.items[first]);
      std::string_view b = later < n ? list.name(list.items[later]) : std::string_view("--manifest");
      err += message(lang, Msg::outputs_collide, {a, b, output_name(dir.path, rel_of(later))}) + "\n";
    }
    if (clashes.size() > shown_max)
      err +=
          message(lang, Msg::more_collisions, {int_text(static_cast<int64_t>(clashes.size() - shown_max))}) +
          "\n";
    err += message(lang, Msg::nothing_written) + "\n";
    return st_bad_setup;
  }

  // 2. An output or the manifest that is an input under another name. Each
  // output is looked at once; what is found is kept for --skip-done.
  std::deque<FileId> ids = std::move(list.ids);
  list.ids = {};
  std::sort(ids.begin(), ids.end());
  auto is_input = [&](const struct stat& st) {
    return std::binary_search(ids.begin(), ids.end(), FileId{st.st_dev, st.st_ino});
  };
  auto over_input = [&](const std::string& name) {
    err += name + ": " + message(lang, Msg::same_file) + "\n";
    err += message(lang, Msg::nothing_written) + "\n";
    return st_no_output;
  };
  std::string name;
  for (InputItem& it : list.items) {
    if (!writes_output(it.kind)) continue;
    name = output_name(dir.path, list.rel(it));
    struct stat st {};
    if (::stat(name.c_str(), &st) != 0) continue;
    if (S_ISREG(st.st_mode)) it.out_mtime_ns = mtime_ns(st);
    if (is_input(st)) return over_input(name);
  }
  if (!manifest.empty()) {
    for (std::string m : {std::string(manifest), std::string(manifest) + ".part"}) {
      struct stat st {};
      if (::stat(m.c_str(), &st) == 0 && is_input(st)) return over_input(m);
    }
  }
  return st_ok;
}

}  // namespace lasmean::las
