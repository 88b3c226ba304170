// Where a batch's inputs put their outputs below DIR: a file IN's name or,
// with --parents, its whole path made relative; the suffixes of compressed
// inputs cut; ".csv" for the outputs of --format csv; an archive member's
// path below its archive's folder, never outside DIR; the gathering of folders and of the list on standard
// input; and the manifest's escaping of a field, whatever bytes it holds.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <random>
#include <string>
#include <vector>

#include "las/batch_inputs.h"
#include "las/batch_manifest.h"
#include "support/helpers.h"

namespace lasmean::las {
namespace {

// Each case as LAS output and as CSV output (--format csv): the same path
// but for its last ".las", which becomes ".csv", or the ".csv" it gains.
TEST(BatchPaths, OutputPathOfAFileIn) {
  struct Case {
    const char* in;
    bool parents;
    const char* rel;  // nullptr: refused, it would lie outside DIR
    const char* csv;
  };
  const Case cases[] = {
      {"a/b.las", false, "b.las", "b.csv"},
      {"a/b.las", true, "a/b.las", "a/b.csv"},
      {"./a.las", false, "a.las", "a.csv"},
      {"./a.las", true, "a.las", "a.csv"},
      {"/data/x.las", false, "x.las", "x.csv"},
      {"/data/x.las", true, "data/x.las", "data/x.csv"},
      {"a//b.las", true, "a/b.las", "a/b.csv"},
      {"a/./b.las", true, "a/b.las", "a/b.csv"},
      {"a/../b.las", false, "b.las", "b.csv"},  // only the name is kept
      {"a/../b.las", true, nullptr, nullptr},
      {"../x.las", true, nullptr, nullptr},
      {"../x.las", false, "x.las", "x.csv"},
      {"..", false, nullptr, nullptr},
      {"w.las.gz", false, "w.las", "w.csv"},
      {"d/W.LAS.GZ", true, "d/W.LAS", "d/W.csv"},
      {"data.gz", false, "data", "data.csv"},
      {".gz", false, ".gz", ".gz.csv"},       // nothing would be left of the name
      {"x/2019.zip", false, "2019", "2019"},  // the members' folder
      {"x/2019.Zip", true, "x/2019", "x/2019"},
      {"well.LAS", false, "well.LAS", "well.csv"},
      {"well.Las.txt", false, "well.Las.txt", "well.Las.txt.csv"},
      {"las.d/well", true, "las.d/well", "las.d/well.csv"},
      {"old.csv", false, "old.csv", "old.csv.csv"},
      {"d/.las", true, "d/.las", "d/.las.csv"},  // nothing would be left of the name
      {"-", false, "-", "-.csv"},
  };
  for (const Case& c : cases) {
    for (OutKind format : {OutKind::las, OutKind::las2, OutKind::csv}) {
      const char* want = format == OutKind::csv ? c.csv : c.rel;
      std::string rel;
      const bool ok = file_rel(c.in, c.parents, format, rel);
      SCOPED_TRACE(std::string(c.in) + (c.parents ? " --parents" : "") +
                   (format == OutKind::csv ? " csv" : " las"));
      EXPECT_EQ(ok, want != nullptr);
      if (ok && want) {
        EXPECT_EQ(rel, want);
      }
    }
  }
}

TEST(BatchPaths, OutputPathOfAnArchiveMember) {
  struct Case {
    const char* member;
    const char* rel;  // nullptr: refused (zip slip)
    const char* csv;  // under --format csv
  };
  const Case cases[] = {
      {"w/a.las", "2019/w/a.las", "2019/w/a.csv"},
      {"a//b.las", "2019/a/b.las", "2019/a/b.csv"},
      {"./a.las", "2019/a.las", "2019/a.csv"},
      {"x.las/A.LAS", "2019/x.las/A.LAS", "2019/x.las/A.csv"},  // the last part alone
      {"w\xc3\xa9ll/\x8f\x80.las", "2019/w\xc3\xa9ll/\x8f\x80.las",
       "2019/w\xc3\xa9ll/\x8f\x80.csv"},  // bytes as stored
      {"../a.las", nullptr, nullptr},
      {"/a.las", nullptr, nullptr},
      {"a/../../b.las", nullptr, nullptr},
      {"a/../b.las", nullptr, nullptr},
      {"", nullptr, nullptr},
      {"./", nullptr, nullptr},
  };
  for (const Case& c : cases) {
    for (OutKind format : {OutKind::las, OutKind::csv}) {
      const char* want = format == OutKind::csv ? c.csv : c.rel;
      std::string rel;
      const bool ok = member_rel("2019", c.member, format, rel);
      SCOPED_TRACE(std::string(c.member) + (format == OutKind::csv ? " csv" : " las"));
      EXPECT_EQ(ok, want != nullptr);
      if (ok && want) {
        EXPECT_EQ(rel, want);
      }
    }
  }
}

TEST(BatchPaths, OutputNameAndTheChecksOfAPath) {
  EXPECT_EQ(output_name("out", "a/b.las"), "out/a/b.las");
  EXPECT_EQ(output_name("out/", "a/b.las"), "out/a/b.las");
  EXPECT_EQ(output_name("/", "b.las"), "/b.las");
  for (const char* good : {"a", "a/b.las", "a.b/c"}) EXPECT_TRUE(valid_rel(good)) << good;
  for (const char* bad : {"", "/a", "a/", "a//b", "./a", "a/..", "..", "a/./b"})
    EXPECT_FALSE(valid_rel(bad)) << bad;
  for (const char* las : {"x.las", "X.LAS", "x.Las", ".las"})
    EXPECT_TRUE(ends_with_nocase(las, ".las")) << las;
  for (const char* other : {"x.las.txt", "xlas", "x.la", "las"})
    EXPECT_FALSE(ends_with_nocase(other, ".las")) << other;
}

// The arena of the list's texts: every text read back as it was put, also
// across the end of a block, an empty one, and one longer than a block.
TEST(BatchPaths, TheTextArenaKeepsEveryText) {
  TextArena a;
  std::vector<std::pair<uint64_t, std::string>> kept;
  auto put = [&](std::string s) { kept.emplace_back(a.add(s), std::move(s)); };
  for (int i = 0; i < 40000; ++i)
    put(std::string(static_cast<std::size_t>(i % 61), static_cast<char>('a' + i % 26)));
  put("");
  put(std::string(3 << 20, 'x'));  // longer than a block
  put("after the long one");
  put(std::string((1 << 20) - 1, 'y'));
  put("zz");
  for (const auto& [at, s] : kept) ASSERT_EQ(a.at(at, static_cast<uint32_t>(s.size())), s);
}

// Every byte escaped and back; a field never holds a TAB or a line end.
TEST(BatchPaths, EscapedFieldsReadBackAsTheyWere) {
  struct Case {
    std::string raw, escaped;
  };
  const Case cases[] = {
      {"plain", "plain"},
      {"a\tb", "a\\tb"},
      {"line\nnext", "line\\nnext"},
      {"cr\r", "cr\\r"},
      {"back\\slash", "back\\\\slash"},
      {"\\t", "\\\\t"},
      {std::string("nul\0byte", 8), std::string("nul\0byte", 8)},
      {"\xd0\xb3\xd0\xbb\xd1\x83\xd0\xb1\xd0\xb8\xd0\xbd\xd0\xb0",
       "\xd0\xb3\xd0\xbb\xd1\x83\xd0\xb1\xd0\xb8\xd0\xbd\xd0\xb0"},
      {"\xa3\xab\xe3\xa1", "\xa3\xab\xe3\xa1"},  // code page 866
  };
  for (const Case& c : cases) {
    std::string e, back;
    escape_field(c.raw, e);
    EXPECT_EQ(e, c.escaped);
    EXPECT_TRUE(unescape_field(e, back));
    EXPECT_EQ(back, c.raw);
  }
  for (const char* broken : {"a\\", "a\\x", "\\N"}) {
    std::string back;
    EXPECT_FALSE(unescape_field(broken, back)) << broken;
  }
  std::mt19937 gen(21);
  const char alphabet[] = {'\\', '\t', '\n', '\r', 't', 'n', 'r', 'a', '\0', '\x80', '\xff'};
  for (int k = 0; k < 10000; ++k) {
    std::string raw(gen() % 12, ' ');
    for (char& ch : raw) ch = gen() % 2 ? alphabet[gen() % sizeof alphabet] : static_cast<char>(gen());
    std::string e, back;
    escape_field(raw, e);
    ASSERT_EQ(e.find_first_of("\t\n\r"), std::string::npos);
    ASSERT_TRUE(unescape_field(e, back));
    ASSERT_EQ(back, raw);
  }
}

// Gathering: folder entries sorted by their bytes, .las in any case, other
// files and (without --recursive) subfolders left out, the output folder
// never entered, and a list's blank lines and line ends dropped.
TEST(BatchPaths, GatheringFoldersAndTheList) {
  test::TempDir t;
  const std::string root = t.path("root");
  for (const char* d : {"root", "root/sub", "root/sub/deep", "root/out", "root/zz"})
    ::mkdir(t.path(d).c_str(), 0777);
  for (const char* f : {"root/b.las", "root/B.LAS", "root/a.Las", "root/notes.txt", "root/c.las.gz",
                        "root/sub/x.las", "root/sub/deep/y.las", "root/out/old.las", "root/zz/z.las"})
    test::write_file(t.path(f), "~V\n");
  ASSERT_EQ(::symlink("sub", t.path("root/link").c_str()), 0);
  ASSERT_EQ(::symlink("b.las", t.path("root/k.las").c_str()), 0);
  OutDir dir;
  std::string err;
  ASSERT_EQ(make_out_dir(t.path("root/out"), Lang::en, dir, err), st_ok);

  auto gathered = [&](bool recursive, bool parents, const std::vector<std::string>& ins,
                      const std::string& list, OutKind format = OutKind::las) {
    BatchOptions bo;
    bo.recursive = recursive;
    bo.parents = parents;
    bo.ins = ins;
    for (std::size_t i = 0; i < ins.size(); ++i)
      if (ins[i] == "-") bo.list_at = static_cast<int>(i);
    InputList l;
    std::string e;
    int fd = test::scratch_fd(list);
    EXPECT_EQ(gather_inputs(bo, format, dir, fd, Lang::en, l, e), st_ok) << e;
    ::close(fd);
    std::vector<std::string> got;
    for (const InputItem& it : l.items)
      got.push_back(std::string(l.name(it)) + " > " + std::string(l.rel(it)));
    return got;
  };
  const std::string r = root;
  EXPECT_EQ(gathered(false, false, {root}, ""),
            (std::vector<std::string>{r + "/B.LAS > B.LAS", r + "/a.Las > a.Las", r + "/b.las > b.las",
                                      r + "/k.las > k.las"}));
  EXPECT_EQ(gathered(true, false, {root + "/"}, ""),
            (std::vector<std::string>{r + "/B.LAS > B.LAS", r + "/a.Las > a.Las", r + "/b.las > b.las",
                                      r + "/k.las > k.las", r + "/sub/deep/y.las > sub/deep/y.las",
                                      r + "/sub/x.las > sub/x.las", r + "/zz/z.las > zz/z.las"}));
  // The list: a blank line, a CR LF line, a lone CR, a missing file, a
  // folder (its files at its place), and no line end at the end.
  EXPECT_EQ(gathered(false, false, {"-", root + "/a.Las"},
                     "\n" + r + "/sub/x.las\r\n" + r + "/missing.las\r" + r + "/zz\n\n" + r + "/b.las"),
            (std::vector<std::string>{r + "/sub/x.las > x.las", r + "/missing.las > missing.las",
                                      r + "/zz/z.las > z.las", r + "/b.las > b.las", r + "/a.Las > a.Las"}));
  // As CSV: the same inputs, their outputs' ".las" in any case become ".csv"
  // (the gzip file named in the list loses both), and a file named with
  // another end gains ".csv".
  EXPECT_EQ(gathered(true, false, {root + "/sub", "-"}, r + "/c.las.gz\n" + r + "/notes.txt\n", OutKind::csv),
            (std::vector<std::string>{r + "/sub/deep/y.las > deep/y.csv", r + "/sub/x.las > x.csv",
                                      r + "/c.las.gz > c.csv", r + "/notes.txt > notes.txt.csv"}));
  EXPECT_EQ(gathered(false, false, {root}, "", OutKind::csv),
            (std::vector<std::string>{r + "/B.LAS > B.csv", r + "/a.Las > a.csv", r + "/b.las > b.csv",
                                      r + "/k.las > k.csv"}));
  // With --parents a folder's files keep the path of the folder as given.
  EXPECT_EQ(gathered(false, true, {"-"}, r + "/zz\n"),
            (std::vector<std::string>{r + "/zz/z.las > " + r.substr(1) + "/zz/z.las"}));
}

}  // namespace
}  // namespace lasmean::las
