// The driver of the LAS run: options, then for each input the set-up, the
// output, the data pass (the rows from the feed into the windows) and the
// end of the output.
#include "las/las_run.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>

#include "las/batch.h"
#include "las/composite.h"
#include "las/feed.h"
#include "las/options.h"
#include "las/report.h"
#include "las/setup.h"
#include "las/sink.h"
#include "las/windows.h"
#include "platform/byte_source.h"
#include "platform/format_int.h"
#include "platform/text_in.h"
#include "platform/threads.h"

namespace lasmean::las {

namespace {

// The record of one run on one input, made once per run_file and handed by
// reference; each part owns its state.
struct FileRun {
  Plan plan;               // what the run goes by
  Windows win;             // the averaging windows and what the rows showed
  Sink sink;               // the output
  int64_t bytes_read = 0;  // how far the input was read (a source counts its own)
  Trailer trailer;         // what followed the data in the input
  int passes = 0;          // readings of the rows: 2 when a title before the predicted end made it read again
  RunPart* part = nullptr;  // a composite log's input: where its rows go, and its notes
  bool own_output() const { return !part || part->own_output(); }
};

// Where the rows stopped: at a title (its file offset, -1 for none) and
// the last row's depth before it.
struct DataEnd {
  int64_t title_at = -1;
  bool any_row = false;
  double last_depth = 0;
};

// The helpers split between parsing the rows and formatting the output
// rows by their counts: output rows per input row, from the header's step
// (one where it gives none).
Split split_for(const Plan& p, int helpers) {
  const double in_step = p.hdr.has_step ? std::fabs(p.hdr.step_value) : 0;
  const double rho = in_step > 0 && p.step > 0 ? in_step / p.step : 1;
  return split_helpers(helpers, rho);
}

// The rows from the feed into the windows and the sink. `again` is set,
// and the pass stops before the windows are finished, when the rows ended
// at a title before the line the end was predicted from: that line
// belonged to a later section, and the grid laid by it is wrong.
Status data_pass(FileRun& r, TextIn& in, ThreadBudget* budget, Diag& d, DataEnd& e, bool& again) {
  Plan& p = r.plan;  // the first rows may settle its step and text curves
  // Both leases at once, so that the feed, which starts first, cannot take
  // the pipeline's share. The feed's goes back once the feed, which goes first,
  // has joined its workers; the pipeline's goes with the sink, at once when
  // the output is too small for threads.
  ThreadLease lease;
  if (budget) {
    const int helpers = budget->free();
    const Split split = split_for(p, helpers);
    r.sink.fmt_lease = budget->lease(std::min(split.format, format_threads_most));
    const int scan = helpers - r.sink.fmt_lease.count();
    lease = budget->lease(std::min({scan, scan_threads_most, feed_workers_wanted(in, p.hdr.wrap)}));
  }
  RowFeed f;
  open_feed(f, in, p.cols, p.rule, p.hdr.wrap, lease.count());
  start_windows(r.win, p);
  RowOut& out = r.part ? r.part->rows(r.sink) : static_cast<RowOut&>(r.sink);
  Status st = st_ok;
  while (st == st_ok) {
    RowBlock* b = next_rows(f);
    if (!b) break;
    r.bytes_read = std::max(r.bytes_read, b->end_off);
    if (b->n > 0) {
      e.any_row = true;
      e.last_depth = b->v[static_cast<std::size_t>(b->n - 1) * static_cast<std::size_t>(b->width)];
    }
    if (b->section_at >= 0) e.title_at = b->section_at;
    st = add_rows(r.win, p, *b, f.line, out, d);
    if (st != st_ok) break;
    if (b->err != RowErr::none) {
      st = refuse_rows(d, *b, f.line + b->err_line, p.cols.ncols);
      break;
    }
    if (!rows_written(r.sink)) [[unlikely]] {
      st = st_write_fail;
      break;
    }
    show_progress(d, b->end_off, f.size);
  }
  close_feed(f);
  erase_progress(d);
  if (st != st_ok) return st;
  again = e.title_at >= 0 && e.any_row && (p.rows_discarded || (p.end_from_tail && e.title_at < p.tail_off));
  if (again) return st_ok;
  if (Status fin = finish_windows(r.win, p, out, d); fin != st_ok) return fin;
  if (!r.own_output()) return st_ok;
  return end_rows(r.sink, p, r.win.g, r.win.K) ? st_ok : st_write_fail;
}

// The part of the plan the first rows settle, but for the text curves they
// leave out of the output's columns (restore puts those back).
struct FirstRowsPlan {
  bool have_step = false, step_from_rows = false;
  double step = 0, interval = 0;
  int64_t nslots = 0;
};

FirstRowsPlan first_rows_plan(const Plan& p) {
  return {p.have_step, p.step_from_rows, p.step, p.interval, p.nslots};
}

void restore(Plan& p, const FirstRowsPlan& b) {
  p.have_step = b.have_step;
  p.step_from_rows = b.step_from_rows;
  p.step = b.step;
  p.interval = b.interval;
  p.nslots = b.nslots;
  // The rows leave out text curves of the defaults only (a named one is
  // refused): the defaults again, as the set-up chose them, in the room
  // they had.
  if (p.opt.has_curves) return;
  p.fmt.chosen.clear();
  p.fmt.source.clear();
  for (std::size_t i = 1; i < p.hdr.curves.size(); ++i) {
    if (p.hdr.curves[i].kind == CurveKind::text) continue;
    p.fmt.chosen.push_back(static_cast<int>(i));
    p.fmt.source.push_back(p.cols.slot[i] - 1);
  }
}

// The rows, read again when their first reading ended at a title before
// the line the grid's end was predicted from (a LAS 3.0 data section with
// others behind it): the output is written anew, the end now being the
// last row before the title; then what followed the data, behind them.
Status read_data(FileRun& r, TextIn& in, ThreadBudget* budget, Diag& d) {
  // An output that cannot go back to its start (a pipe, a terminal) takes
  // no prediction that a second reading might have to undo: its rows wait
  // in the temporary file until their end is met, as a pipe's rows do.
  Plan& p = r.plan;
  if ((p.end_from_tail || p.rows_discarded) && ::lseek(r.sink.of.fd, 0, SEEK_CUR) < 0) {
    p.end_from_tail = p.rows_discarded = false;
    p.end_known = p.opt.has_end;
  }
  const bool predicted = r.plan.end_from_tail || r.plan.rows_discarded;
  // What the first rows settle (the step and what it lays, the text
  // curves left out) is settled anew on a second reading: that part of the
  // plan and the notes are put back as they were. (No copy of the plan: one
  // for every run scatters a batch's memory.)
  const FirstRowsPlan before = first_rows_plan(r.plan);
  const std::string held = predicted ? d.held : std::string();
  const int64_t data_off = text_in_offset(in), first_line = in.line, input_end = in.limit;
  DataEnd e;
  bool again = false;
  r.passes = 1;
  Status st = data_pass(r, in, budget, d, e, again);
  if (st == st_ok && again) {
    r.passes = 2;
    restore(r.plan, before);
    d.held = held;
    r.plan.end_known = r.plan.end_from_tail = true;
    r.plan.rows_discarded = false;
    r.plan.end = e.last_depth;
    r.win = Windows{};
    if (!rewind_sink(r.sink)) return st_write_fail;
    end_text_in_at(in, e.title_at);
    if (!seek_text_in(in, data_off))
      return refuse(d, st_bad_input, About::input, 0, Msg::read_failed, {reason(in.err)});
    in.line = first_line;
    const int64_t title_at = e.title_at;
    e = DataEnd{};
    st = data_pass(r, in, budget, d, e, again);
    e.title_at = title_at;
  }
  if (st != st_ok || e.title_at < 0 || !r.own_output()) return st;
  Trailer t;
  end_text_in_at(in, input_end);  // the second reading ended at the title
  if (!copy_trailer(r.sink, r.plan, in, e.title_at, t)) {
    if (t.read_errno)
      return refuse(d, st_bad_input, About::input, 0, Msg::read_failed, {reason(t.read_errno)});
    return st_write_fail;
  }
  r.trailer = std::move(t);
  return st_ok;
}

// What the output leaves out of the input: a LAS 2.0 output of a LAS 3.0
// file holds its one data group.
void hold_output_notes(const FileRun& r, Diag& d) {
  const Header& h = r.plan.hdr;
  // The first log group chosen at its title, more of them behind it.
  if (h.las3 && h.chosen >= 0 && !h.held && h.groups[static_cast<std::size_t>(h.chosen)].log &&
      r.trailer.log_data > 0)
    hold_note(d, About::input, 0, Msg::more_log_groups, {int_text(1 + r.trailer.log_data)});
  if (!r.plan.fmt.las2) return;
  std::string list;
  for (const std::string& w : left_out_sections(h)) list += (list.empty() ? "" : ", ") + w;
  for (const std::string& w : r.trailer.titles) list += (list.empty() ? "" : ", ") + w;
  if (!list.empty()) hold_note(d, About::output, 0, Msg::sections_left_out, {shown(list)});
}

Status run_input(FileRun& r, const RunEnv& env, Diag& d) {
  TextIn in;
  Status st = set_up(r.plan, in, d);
  r.bytes_read = text_in_offset(in);
  if (st == st_ok && r.part) st = r.part->planned(r.plan, d);
  if (st == st_ok && r.own_output()) st = open_sink(r.sink, r.plan, d);
  if (st == st_ok) st = read_data(r, in, env.budget, d);
  close_text_in(in);
  if (st == st_ok && r.own_output()) hold_output_notes(r, d);
  if (st == st_ok) hold_window_notes(r.win, r.plan, d);
  if (st == st_ok && r.part) r.part->done(r.plan, d);
  if (!r.own_output()) return st;
  st = finish_sink(r.sink, d, st);
  if (st == st_ok) write_held(d);
  return st;
}

}  // namespace

Status run_file(const Options& opt, const FileJob& job, const RunEnv& env, FileOutcome& out) {
  out = FileOutcome{};
  Diag d;
  d.lang = env.lang;
  d.err_fd = env.err_fd;
  d.capture = env.capture ? &out.messages : nullptr;
  d.progress = env.progress && !env.capture;
  d.in_name = job.in_name;
  d.out_name = job.out_name;
  d.temp_folder = env.spool_dir;
  d.source = job.source;
  // Nothing may escape: the only exceptions possible are the allocations of
  // a process short of memory. The output's new file goes with the record;
  // the message needs no memory.
  try {
    auto r = std::make_unique<FileRun>();
    r->plan.opt = opt;
    r->plan.opt.in = job.in_name;
    r->plan.opt.out = job.out_name;
    r->plan.src = job.source;
    r->sink.spool_dir = env.spool_dir;
    r->sink.out_opt = env.out;
    out.status = run_input(*r, env, d);
    out.rows_read = r->win.rows;
    out.curves = static_cast<int>(r->plan.fmt.chosen.size());
    if (out.status == st_ok) out.rows_written = r->sink.K;
    out.bytes_read = job.source ? job.source->consumed() : r->bytes_read;
    out.passes = r->passes;
  } catch (...) {
    report_no_memory(d);
    out.status = st_no_memory;
  }
  return out.status;
}

Status run_part(const Options& opt, RunPart& part, const RunEnv& env, Diag& d, int64_t& rows_read) {
  auto r = std::make_unique<FileRun>();
  r->plan.opt = opt;
  r->part = &part;
  r->sink.spool_dir = env.spool_dir;
  r->sink.out_opt = env.out;
  const Status st = run_input(*r, env, d);
  rows_read = r->win.rows;
  return st;
}

Status run(int argc, const char* const* argv, int err_fd, Lang lang) {
  Diag d;
  d.lang = lang;
  d.err_fd = err_fd;
  try {
    Options opt;
    BatchOptions bo;
    std::string err;
    if (!parse_options(argc, argv, lang, opt, bo, err)) return refuse_text(d, st_bad_setup, About::none, err);
    // What every run of the process shares, read once here, before any
    // thread starts: the umask can only be read by setting it.
    RunEnv env;
    env.lang = lang;
    env.err_fd = err_fd;
    env.progress = ::isatty(err_fd) == 1;
    const char* tmp = std::getenv("TMPDIR");
    env.spool_dir = tmp && *tmp ? tmp : "/tmp";
    env.out.have_umask = true;
    env.out.umask = read_umask();
    // LASMEAN_THREADS bounds a batch as it bounds a single run; its note
    // is written once, here, not per file.
    std::string bad;
    ThreadBudget budget(run_cores(&bad));
    if (!bad.empty()) note(d, About::none, 0, Msg::bad_threads, {bad, int_text(budget.free())});
    env.budget = &budget;
    if (bo.batch) {
      BatchEnv be;
      be.run = env;
      return run_batch(opt, bo, be);
    }
    const ThreadLease own = budget.lease(1);  // the thread that runs the file
    if (!opt.also_in.empty()) return run_composite(opt, env, d);
    FileJob job;
    job.in_name = opt.in;
    job.out_name = opt.out;
    FileOutcome outcome;
    return run_file(opt, job, env, outcome);
  } catch (...) {
    report_no_memory(d);
    return st_no_memory;
  }
}

}  // namespace lasmean::las
