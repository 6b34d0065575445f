// zarvent check [--json] [--jobs N] [-r] PATH...: the verdict on each file
// of a collection (clean, damaged with where, refused) and a summary.
// Files are checked on --jobs threads, each with its own source and
// parser, and reported in the order given as soon as all before them are.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <objbase.h>
#endif

#include "tools/arguments.h"
#include "tools/check_verdict.h"
#include "tools/collection.h"
#include "tools/commands.h"
#include "tools/file_stream.h"
#include "tools/json.h"
#include "tools/progress.h"

const CommandInfo kCheckCommand = {"check",
                                   "Whether each file of a collection is clean, damaged (and where) or not MP3.",
                                   kOptionJson | kOptionJobs | kOptionRecursive | kOptionProgress};

namespace {

// check indexes every file whole: its durations are exact, as index's are.
const char* const kIndexedSource = DurationSourceText(DurationSource::kIndexed, HeaderFrameKind::kNone);

// Only the reporting loop in RunCheck touches this, on the main thread, so it needs no lock.
struct CheckSummary {
  long long files = 0, clean = 0, damaged = 0, refused = 0, errors = 0, skipped = 0;
  REFERENCE_TIME rtDuration = 0;  // of the files that were indexed

  void Add(const CheckResult& r) {
    switch (r.verdict) {
      case CheckVerdict::kClean: ++clean; break;
      case CheckVerdict::kDamaged: ++damaged; break;
      case CheckVerdict::kRefused: ++refused; break;
      // Returning here leaves the file out of both the total and the duration, so files stays the
      // sum of clean, damaged, refused and errors.
      case CheckVerdict::kSkipped: ++skipped; return;  // not one of the files
      case CheckVerdict::kError: ++errors; break;
    }
    ++files;
    // Refused and unreadable files add zero: CheckFile returns before it sets their duration.
    rtDuration += r.rtDuration;
  }
  // One status for the whole run, by precedence and not by count: one damaged file and three
  // unreadable ones give kExitDamaged, and a refusal shows only when nothing is damaged or
  // unreadable.
  int Status() const {
    if (damaged > 0) return kExitDamaged;
    if (errors > 0) return kExitUsage;
    return refused > 0 ? kExitRefused : kExitAccepted;
  }
};

void PrintText(const CheckResult& r) {
  switch (r.verdict) {
    case CheckVerdict::kSkipped: return;
    case CheckVerdict::kError:
      std::printf("%s: error: %s\n", r.file.c_str(), r.error.c_str());
      return;
    case CheckVerdict::kClean:
      std::printf("%s: clean (%s)\n", r.file.c_str(), FormatDuration(r.rtDuration).c_str());
      return;
    case CheckVerdict::kRefused:
      std::printf("%s: refused: %s\n", r.file.c_str(), r.problems.empty() ? "" : ProblemText(r.problems[0]).c_str());
      return;
    case CheckVerdict::kDamaged: break;
  }
  std::printf("%s: damaged (%s)", r.file.c_str(), FormatDuration(r.rtDuration).c_str());
  // Problems stay on the file's one line, the first after a colon and later ones after semicolons,
  // in the order CheckFile found them: header frame, gaps, end.
  for (size_t i = 0; i < r.problems.size(); ++i)
    std::printf("%s%s", i == 0 ? ": " : "; ", ProblemText(r.problems[i]).c_str());
  std::printf("\n");
}

// A header frame's counts beside the scan's; null for one it does not declare.
void WriteCounts(CJsonWriter& out, const HeaderCounts& c) {
  out.String("header", c.kind);
  // HeaderCounts marks an undeclared count with -1. It is written as null and not left out, so the
  // key is there for every header problem; a declared 0 is still written as a number.
  const auto declared = [&out](const char* key, LONGLONG count) {
    if (count >= 0)
      out.Integer(key, count);
    else
      out.Null(key);
  };
  declared("declared_frames", c.llDeclaredFrames);
  out.Integer("indexed_frames", c.llIndexedFrames);
  declared("declared_bytes", c.llDeclaredBytes);
  out.Integer("scanned_bytes", c.llScannedBytes);
}

// Writes one object per file. An unreadable file has only its name and error, with no verdict key,
// so a reader has to look for error first.
void PrintJson(const CheckResult& r) {
  if (r.verdict == CheckVerdict::kSkipped) return;
  CJsonWriter out(stdout);
  out.BeginObject();
  out.String("file", r.file);
  if (r.verdict == CheckVerdict::kError) {
    out.String("error", r.error);
    out.EndObject();
    return;
  }
  out.String("verdict", VerdictName(r.verdict));
  // A refused file was never indexed, so its zero duration would be no measurement; the three
  // duration keys are left out.
  if (r.verdict != CheckVerdict::kRefused) {
    out.Integer("duration", r.rtDuration);
    out.Decimal("duration_seconds", r.rtDuration, 7);
    out.String("duration_source", kIndexedSource);
  }
  out.Key("problems");
  out.BeginArray();
  for (const CheckProblem& p : r.problems) {
    out.BeginObject();
    out.String("kind", ProblemKindName(p.kind));
    out.Integer("position", p.llPosition);
    out.Integer("bytes", p.llBytes);
    // For a refusal the filler holds why the file is not MP3, hence the other key. A cut frame has
    // an empty filler and gets neither key.
    if (!p.filler.empty()) out.String(p.kind == ProblemKind::kNotMp3 ? "reason" : "filler", p.filler);
    if (p.kind == ProblemKind::kHeaderDisagrees) WriteCounts(out, p.counts);
    out.EndObject();
  }
  out.EndArray();
  out.EndObject();
}

void PrintSummary(const CheckSummary& s, bool json) {
  if (json) {
    CJsonWriter out(stdout);
    out.BeginObject();
    // Nested under its own key, which tells this last object from the per-file ones before it.
    out.Key("summary");
    out.BeginObject();
    out.Integer("files", s.files);
    out.Integer("clean", s.clean);
    out.Integer("damaged", s.damaged);
    out.Integer("refused", s.refused);
    out.Integer("errors", s.errors);
    out.Integer("skipped", s.skipped);
    out.Integer("duration", s.rtDuration);
    out.Decimal("duration_seconds", s.rtDuration, 7);
    out.String("duration_source", kIndexedSource);
    out.EndObject();
    out.EndObject();
    return;
  }
  std::printf("%lld file%s: %lld clean, %lld damaged, %lld refused", s.files, s.files == 1 ? "" : "s", s.clean,
              s.damaged, s.refused);
  if (s.errors > 0) std::printf(", %lld unreadable", s.errors);
  if (s.skipped > 0) std::printf(", %lld skipped (not audio)", s.skipped);
  std::printf("; duration %s\n", FormatDuration(s.rtDuration).c_str());
}

// The files' results, filled by the workers and taken in order.
class CResults {
 public:
  // Both vectors get their full size here and never grow, so an index into files is also the index
  // of its result.
  explicit CResults(size_t count) : m_Results(count), m_bDone(count, 0) {}
  void Put(size_t i, CheckResult r) {
    std::lock_guard<std::mutex> lock(m_Lock);
    m_Results[i] = std::move(r);
    m_bDone[i] = 1;
    ++m_cDone;
    // The waiting thread may want another slot than this one; its predicate sorts that out.
    m_Changed.notify_all();
  }
  // Waits (at most the tick) for result i; false when it is not there yet.
  bool Take(size_t i, std::chrono::milliseconds tick, CheckResult* pOut) {
    std::unique_lock<std::mutex> lock(m_Lock);
    // The flag is tested under the lock before any waiting, so a result put earlier is returned at
    // once, and a wake-up for another file's result goes on waiting within the same tick.
    if (!m_Changed.wait_for(lock, tick, [&] { return m_bDone[i] != 0; })) return false;
    *pOut = std::move(m_Results[i]);
    // The result has been moved out but its flag stays set, so take each index once; a second call
    // would succeed with an emptied result.
    return true;
  }
  size_t Done() {
    std::lock_guard<std::mutex> lock(m_Lock);
    return m_cDone;
  }

 private:
  std::mutex m_Lock;
  std::condition_variable m_Changed;
  std::vector<CheckResult> m_Results;
  std::vector<unsigned char> m_bDone;
  size_t m_cDone = 0;
};

// "120 of 200 files, about 3 s left"; the estimate from the pace so far.
void ShowProgress(size_t done, size_t total, std::chrono::steady_clock::time_point start) {
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::fprintf(stderr, "\rzarvent check: %zu of %zu files", done, total);
  // Time per finished file times the files left: 120 of 200 after 4.5 s gives 4.5 / 120 * 80 = 3
  // s. With none finished there is no pace, and the division would be by zero.
  if (done > 0 && done < total) std::fprintf(stderr, ", about %.0f s left", seconds / double(done) * double(total - done));
  // Clears what a longer earlier line left to the right of the cursor.
  std::fprintf(stderr, "\033[K");
  std::fflush(stderr);
}

// hardware_concurrency may return 0 when it cannot tell, so the count is raised to 1. It is then
// capped by the files: 8 processors and 3 files give 3 threads, and an empty list still gives one,
// which finds nothing to do.
int Jobs(const CommandLine& cmd, size_t files) {
  int jobs = cmd.jobs > 0 ? cmd.jobs : int(std::thread::hardware_concurrency());
  if (jobs < 1) jobs = 1;
  return int(std::min<size_t>(size_t(jobs), std::max<size_t>(files, 1)));
}

}  // namespace

int RunCheck(int argc, char** argv) {
  CommandLine cmd;
  if (!ParseCommandLine(kCheckCommand, argc, argv, &cmd)) return kExitUsage;
  if (cmd.help) {
    PrintCommandHelp(kCheckCommand, stdout);
    return kExitAccepted;
  }
  std::vector<std::string> listErrors;
  const std::vector<CollectionFile> files = ListCollection(cmd.files, cmd.recursive, &listErrors);
  for (const std::string& e : listErrors) std::fprintf(stderr, "zarvent check: %s\n", e.c_str());

  CResults results(files.size());
  std::atomic<size_t> next(0);
  std::vector<std::thread> workers;
  for (int j = 0; j < Jobs(cmd, files.size()); ++j)
    workers.emplace_back([&] {
#ifdef _WIN32
      // Each worker makes the runtime's File Source of its files.
      const HRESULT hrInit = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
#endif
      // fetch_add hands each index to exactly one worker, so no file is checked twice and a slow
      // file holds up only its own thread. The list is const and shared without a lock.
      for (size_t i; (i = next.fetch_add(1)) < files.size();)
        results.Put(i, CheckFile(files[i].path, files[i].bFoundInFolder));
#ifdef _WIN32
      // Only a successful CoInitializeEx may be balanced, and on the same thread.
      if (SUCCEEDED(hrInit)) CoUninitialize();
#endif
    });

  const bool progress = cmd.progress || StderrIsTerminal();
  const auto start = std::chrono::steady_clock::now();
  auto shown = start;
  bool bShown = false;
  CheckSummary summary;
  // The index moves on only when its result was taken. After an empty tick the same file is waited
  // for again, which lets the progress line refresh during a long check.
  for (size_t i = 0; i < files.size();) {
    CheckResult r;
    if (results.Take(i, std::chrono::milliseconds(100), &r)) {
      // Erases the progress line first, or the result would be printed onto the end of it.
      if (bShown) std::fprintf(stderr, "\r\033[K");
      bShown = false;
      summary.Add(r);
      if (cmd.json)
        PrintJson(r);
      else
        PrintText(r);
      if (r.verdict == CheckVerdict::kError) std::fprintf(stderr, "zarvent check: %s: %s\n", r.file.c_str(), r.error.c_str());
      ++i;
    }
    const auto now = std::chrono::steady_clock::now();
    if (progress && now - shown >= std::chrono::milliseconds(200)) {
      // Pushes out buffered results before the progress line is drawn, so they do not land on top
      // of it later.
      std::fflush(stdout);
      // Done counts files finished in any order, so it can run ahead of the files reported so far.
      ShowProgress(results.Done(), files.size(), start);
      shown = now;
      bShown = true;
    }
  }
  // Every result has been taken by now, so the workers are only running out. Destroying a thread
  // that is still joinable would end the program.
  for (std::thread& t : workers) t.join();
  if (bShown) std::fprintf(stderr, "\r\033[K");
  PrintSummary(summary, cmd.json);
  const int status = summary.Status();
  // A path that could not be listed has no CheckResult and so is not in the summary; its failure
  // enters the exit status here.
  return listErrors.empty() ? status : WorseStatus(status, kExitUsage);
}
