// The batch driver: set-up (the output folder, the inputs, the checks, the
// earlier manifest, the store), the pool of jobs that run the inputs, and
// the end (the manifest, the summary).
#include "las/batch.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <set>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "las/batch_inputs.h"
#include "las/batch_manifest.h"
#include "las/batch_progress.h"
#include "las/compressed.h"
#include "las/las_run.h"
#include "platform/clock.h"
#include "platform/fd_io.h"
#include "platform/out_file.h"
#include "platform/signal_cleanup.h"
#include "platform/threads.h"

namespace lasmean::las {

namespace {

constexpr int64_t ms_ns = 1000000;
constexpr int64_t redraw_ns = 100 * ms_ns;    // the progress line, ten times a second at most
constexpr int64_t flush_ns = 2000 * ms_ns;    // the .part, every two seconds
constexpr std::size_t flush_bytes = 1 << 20;  // or sooner, when this much waits

// The batch's one record, made once and handed by reference to every job.
struct BatchRun {
  BatchRun(const Options& o, const RunEnv& e, const OutDir& d, const InputList& in,
           const std::vector<char>& sk, ManifestStore& st)
      : opt(o), file_env(e), dir(d), inputs(in), skipped(sk), store(st) {}
  const Options& opt;      // every input's options, read-only
  const RunEnv& file_env;  // what every input runs in: its messages kept, in English, no percent line
  const OutDir& dir;
  const InputList& inputs;
  const std::vector<char>& skipped;  // per input: done by an earlier batch
  ManifestStore& store;
  std::atomic<std::size_t> next{0};  // the next input a job takes
  std::mutex mu;                     // guards counts and jobs_left
  std::condition_variable woke;      // a job finished an input, or ended
  BatchCounts counts;
  int jobs_left = 0;
};

// Whether an item has a line of its own in the manifest: an archive's
// lines are its members'.
bool has_line(InputKind k) {
  return k != InputKind::zip;
}

// One input run as the run of that one file runs it: the same function;
// only its messages are kept. `source`: the decompressed bytes of a .gz
// or an archive member, read in place of opening `name`.
void run_input(const BatchRun& b, std::string_view name, const std::string& out, ByteSource* source,
               FileOutcome& o) {
  FileJob job;
  job.in_name = name;
  job.out_name = out;
  job.source = source;
  run_file(b.opt, job, b.file_env, o);
}

// An outcome decided before any run: the input's one message.
void refused(FileOutcome& o, Status st, std::string_view name, const std::string& text) {
  o.status = st;
  o.messages.assign(name).append(": ").append(text).append("\n");
}

// A member's use of its archive's shared descriptor: opened by the first
// member that needs it, closed after the last.
class ArchiveUse {
 public:
  ArchiveUse(Archive& a, const std::string& path) : a_(a) {
    std::lock_guard<std::mutex> lock(a_.mu);
    if (a_.fd < 0 && a_.open_errno == 0) {
      a_.fd = open_for_reading(path);
      if (a_.fd < 0) a_.open_errno = errno;
    }
    fd = a_.fd;
    err = a_.open_errno;
  }
  ~ArchiveUse() {
    std::lock_guard<std::mutex> lock(a_.mu);
    if (--a_.left == 0 && a_.fd >= 0) {
      close_fd(a_.fd);
      a_.fd = -1;
    }
  }
  ArchiveUse(const ArchiveUse&) = delete;
  ArchiveUse& operator=(const ArchiveUse&) = delete;
  int fd = -1;
  int err = 0;

 private:
  Archive& a_;
};

void run_item(const BatchRun& b, std::size_t i, FileOutcome& o) {
  const InputList& list = b.inputs;
  const InputItem& it = list.items[i];
  if (it.kind == InputKind::refused) {
    o.status = static_cast<Status>(it.status);
    o.messages = list.message(it);
    return;
  }
  const std::string_view name = list.name(it);
  const std::string out = output_name(b.dir.path, list.rel(it));
  // DIR is there; a folder below it is made by the first job that needs
  // it (another may be making it at the same moment).
  if (list.rel(it).find('/') != std::string_view::npos && !make_folders(out.substr(0, out.rfind('/'))))
    return refused(o, st_no_output, out, message(Lang::en, Msg::cannot_open_output, {errno_text(errno)}));
  if (it.kind == InputKind::gzip) {
    Fd fd(open_for_reading(name));
    if (!fd)
      return refused(o, st_no_input, name, message(Lang::en, Msg::cannot_open_input, {errno_text(errno)}));
    GzipSource src(fd.get());
    return run_input(b, name, out, &src, o);
  }
  if (it.kind == InputKind::zip_member) {
    const InputItem& zip = list.items[it.archive];
    Archive& a = *list.archives[zip.member];
    ArchiveUse use(a, std::string(list.name(zip)));
    if (use.fd < 0)
      return refused(o, st_bad_input, name, message(Lang::en, Msg::member_unreadable, {errno_text(use.err)}));
    ZipMemberSource src(use.fd, a.index, it.member);
    std::string why;
    if (!src.open_member(why))
      return refused(o, st_bad_input, name, message(Lang::en, Msg::member_unreadable, {why}));
    return run_input(b, name, out, &src, o);
  }
  run_input(b, name, out, nullptr, o);
}

// One job: inputs taken in turn until none is left. Nothing but the line
// lives across inputs. `own` is the job's own thread, from its first input
// to its last: what is left of the budget goes to the inputs' helpers, and
// a job with no input left gives its share to those that still run. With
// more jobs than CPUs some have none and run all the same. The shares are
// taken before any job starts (and never given back between inputs), so
// that no input's helpers take a CPU a job is about to need.
void job_loop(BatchRun& b, ThreadLease own) {
  std::string line;
  const std::size_t n = b.inputs.items.size();
  for (;;) {
    const std::size_t i = b.next.fetch_add(1);
    if (i >= n) break;
    const InputItem& it = b.inputs.items[i];
    if (b.skipped[i] || !has_line(it.kind)) continue;
    const int64_t t0 = monotonic_ns();
    Status st = st_no_memory;
    try {
      FileOutcome o;
      try {
        run_item(b, i, o);
      } catch (...) {
        // Only an allocation can fail: the input ends as a run of it alone
        // short of memory would.
        o = FileOutcome{};
        o.status = st_no_memory;
        o.messages.append(b.inputs.name(it))
            .append(": ")
            .append(message_text(Lang::en, Msg::no_memory))
            .append("\n");
      }
      st = o.status;
      const std::string out = output_name(b.dir.path, b.inputs.rel(it));
      ManifestEntry e;
      e.input = b.inputs.name(it);
      e.output = out;
      e.status = o.status;
      e.messages = o.messages;
      e.rows_read = o.rows_read;
      e.rows_written = o.rows_written;
      e.curves = o.curves;
      e.ms = (monotonic_ns() - t0) / ms_ns;
      format_line(e, line);
      b.store.put(i, line);
    } catch (...) {
      // No memory left even for the line: the input counts as failed with
      // status 6, and the manifest lacks its line.
      st = st_no_memory;
    }
    {
      std::lock_guard<std::mutex> lock(b.mu);
      b.counts.add(st, it.bytes);
    }
    b.woke.notify_one();
  }
  own.release();
  std::lock_guard<std::mutex> lock(b.mu);
  --b.jobs_left;
  b.woke.notify_one();
}

// The batch's own lines ("...\n" each) to standard error, each led by
// "lasmean: ", with the progress line erased first.
struct Say {
  int err_fd;
  bool shown = false;  // the progress line stands on the terminal

  void erase() {
    if (!shown) return;
    write_all(err_fd, "\r\033[K", 4);
    shown = false;
  }
  void lines(std::string_view text) {
    erase();
    std::string s;
    while (!text.empty()) {
      std::size_t nl = text.find('\n');
      std::string_view one = text.substr(0, nl == std::string_view::npos ? text.size() : nl + 1);
      s.append("lasmean: ").append(one);
      if (one.back() != '\n') s += '\n';
      text.remove_prefix(one.size());
    }
    write_all(err_fd, s.data(), s.size());
  }
  void progress(std::string_view text) {
    std::string s = "\rlasmean: ";
    s.append(text).append("\033[K");
    if (write_all(err_fd, s.data(), s.size())) shown = true;
  }
};

// The folder a path lies in ("." for a bare name).
std::string parent_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// The inputs that get a line.
int64_t line_count(const InputList& list) {
  int64_t n = 0;
  for (const InputItem& it : list.items) n += has_line(it.kind);
  return n;
}

}  // namespace

Status run_batch(const Options& opt, const BatchOptions& bo, const BatchEnv& be) {
  const RunEnv& env = be.run;
  // The signal handler stays in place from one input's output to the next.
  CleanupKeep keep;
  Say say{env.err_fd};
  std::string err;
  OutDir dir;
  if (Status st = make_out_dir(bo.out_dir, env.lang, dir, err); st != st_ok) {
    say.lines(err);
    return st;
  }
  InputList inputs;
  if (Status st = gather_inputs(bo, opt.format, dir, be.list_fd, env.lang, inputs, err); st != st_ok) {
    say.lines(err);
    return st;
  }
  const ManifestPaths paths = manifest_paths(bo);
  if (Status st = check_outputs(inputs, dir, paths.file, env.lang, err); st != st_ok) {
    say.lines(err);
    return st;
  }
  // Leftovers of killed writers are looked for once in each folder the
  // batch writes to, not once an output.
  {
    std::set<std::string> folders{dir.path};
    if (!paths.file.empty()) folders.insert(parent_of(paths.file));
    for (const InputItem& it : inputs.items)
      if (writes_output(it.kind)) folders.insert(parent_of(output_name(dir.path, inputs.rel(it))));
    for (const std::string& f : folders) out_remove_stale_in(f);
  }
  const std::size_t n = inputs.items.size();
  ManifestStore store(n);
  std::vector<char> skipped(n, 0);
  BatchCounts carried;
  int64_t bytes_to_run = inputs.total_bytes;
  if (bo.skip_done) {
    EarlierManifest earlier;
    std::string notes;
    Status st = earlier.load(paths, env.lang, err, notes);
    if (!notes.empty()) say.lines(notes);
    if (st != st_ok) {
      say.lines(err);
      return st;
    }
    mark_skipped(inputs, dir, earlier, skipped, store);
    for (std::size_t i = 0; i < n; ++i) {
      if (!skipped[i]) continue;
      const InputItem& it = inputs.items[i];
      if (it.kind == InputKind::zip_member) --inputs.archives[inputs.items[it.archive].member]->left;
      carried.add_skipped();
      bytes_to_run -= inputs.items[i].bytes;
    }
  }
  if (Status st = store.start(paths, env.spool_dir, env.out, env.lang, err); st != st_ok) {
    say.lines(err);
    return st;
  }

  RunEnv file_env = env;
  file_env.lang = Lang::en;
  file_env.capture = true;
  file_env.progress = false;
  file_env.out.scan_stale = false;
  BatchRun b(opt, file_env, dir, inputs, skipped, store);
  b.counts = carried;
  const int64_t inputs_n = line_count(inputs);
  const int64_t to_run = inputs_n - carried.skipped;
  int jobs = bo.jobs > 0 ? bo.jobs : std::min(usable_cores(), max_jobs);
  jobs = static_cast<int>(std::min<int64_t>(jobs, std::max<int64_t>(to_run, 0)));
  std::vector<std::thread> pool;
  b.jobs_left = jobs;
  // Every job's share is taken before the first job starts: a job that
  // started first would otherwise lease its first input's helpers out of
  // the shares of the jobs not started yet.
  std::vector<ThreadLease> shares(static_cast<std::size_t>(jobs));
  if (b.file_env.budget)
    for (ThreadLease& share : shares) share = b.file_env.budget->lease(1);
  for (int j = 0; j < jobs; ++j) {
    try {
      pool.emplace_back(job_loop, std::ref(b), std::move(shares[static_cast<std::size_t>(j)]));
    } catch (const std::system_error&) {
      // Fewer threads than asked (a low limit of processes): those that
      // started run every input all the same.
      std::lock_guard<std::mutex> lock(b.mu);
      b.jobs_left -= jobs - j;
      break;
    }
  }
  shares.clear();  // those of jobs that did not start go back to the helpers
  const int64_t t0 = monotonic_ns();
  if (pool.empty()) {
    b.jobs_left = 1;
    job_loop(b, b.file_env.budget ? b.file_env.budget->lease(1) : ThreadLease());
  } else {
    int64_t drawn_at = 0, flushed_at = t0;
    int64_t drawn_finished = -1;
    std::unique_lock<std::mutex> lock(b.mu);
    while (b.jobs_left > 0) {
      b.woke.wait_for(lock, std::chrono::milliseconds(100));
      const BatchCounts c = b.counts;
      lock.unlock();
      const int64_t now = monotonic_ns();
      if (env.progress && now - drawn_at >= redraw_ns &&
          (c.finished != drawn_finished || now - drawn_at >= 1000 * ms_ns)) {
        say.progress(progress_text(c, inputs_n, bytes_to_run, now - t0, env.lang));
        drawn_at = now;
        drawn_finished = c.finished;
      }
      if (now - flushed_at >= flush_ns || store.pending_bytes() >= flush_bytes) {
        std::string note;
        if (!store.flush(env.lang, note) && !note.empty()) say.lines(note);
        flushed_at = now;
      }
      lock.lock();
    }
  }
  for (std::thread& t : pool) t.join();

  Status worst = b.counts.worst;
  if (Status st = store.finish(env.lang, err); st != st_ok) {
    say.lines(err);
    worst = std::max(worst, st);
  }
  say.erase();
  const std::string place =
      paths.to_stdout ? std::string(message_text(env.lang, Msg::summary_stdout)) : paths.file;
  const std::string sum = summary_line(b.counts, inputs_n, place, env.lang);
  write_all(env.err_fd, sum.data(), sum.size());
  return worst;
}

}  // namespace lasmean::las
