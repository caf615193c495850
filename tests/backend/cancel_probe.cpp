// A SANE frontend that cancels feeder batches the two ways frontends do:
// from its SIGINT handler (as scanimage does) and from a second thread.
// It goes through libsane's dll loader as every frontend does.
//
//   backend_cancel_probe OPTIONS -- DELAY_MS... [-- NEXT_OPTIONS]
//
// OPTIONS are option=value pairs set on the first device (source, mode,
// resolution, tl-x, br-x, tl-y, br-y ...). For each delay the probe starts a
// batch, cancels it that many milliseconds after its first sane_start
// (even delays' positions by SIGINT to the process, odd ones from a second
// thread; a delay ending in "s" by SIGINT every 25 ms from then on until
// the job has ended, so that signals land in the job's end too), reads on until the interrupted call returns, calls sane_cancel
// as scanimage does at a batch's end and one more entry point, and prints
//   CANCEL point=N kind=signal|thread ms=M returned_ms=R pages=P status=S
// with M the time from the cancel to the end of that entry point, R to the
// return of the interrupted call. At the
// end one page is scanned whole (with NEXT_OPTIONS set first) and checked:
//   NEXT_JOB bytes=B expected=E distinct=D
// Failures print "PROBE_FAILED why".
//
//   backend_cancel_probe --idle WAIT_MS OPTIONS...
// is a GUI frontend's scan: one page read whole, sane_cancel, WAIT_MS of
// doing nothing with the device open, then sane_close ("IDLE_DONE").
//
//   backend_cancel_probe --in-start PAGES OPTIONS...
// reads PAGES pages of a batch, then calls sane_start for the next while a
// second thread cancels 100 ms into that call:
//   IN_START ms=M status=S
// with M the time from the cancel to the call's return; then one page of a
// new job is scanned and checked as above (NEXT_JOB).
//
//   backend_cancel_probe --restart PAUSES OPTIONS...
// is a GUI frontend's Scan clicked again and Cancel at once: for each pause
// (milliseconds, comma-separated) a page read whole, sane_cancel, the
// pause, then sane_start while a second thread cancels as soon as it sees
// the frontend's thread asleep inside that call:
//   RESTART round=N pause_ms=P status=S ms=M
// with M the time from the cancel to the call's return ("cancel=late" when
// the call returned before the thread was seen asleep); then NEXT_JOB.
//
//   backend_cancel_probe --refused-open ROUNDS OPTIONS...
// reads a page whole, calls sane_cancel and at once sane_open again (which
// the open handle refuses), then sane_read:
//   REFUSED_OPEN round=N open=S read=S
// then NEXT_JOB.
//
//   backend_cancel_probe --held-lock ROUNDS OPTIONS...
// is a cancel between two calls while someone else holds the KG20 driver's
// job lock, as another process's device operation does: a page read whole,
// the lock taken on the driver's lock file in the runtime folder,
// sane_cancel, and at once sane_start, with the lock given back once that
// call has returned or 1.5 s have passed:
//   HELD_LOCK round=N start=S held_ms=M page=S bytes=B before=A
// with the status of sane_start, how long the lock was held from the
// cancel, how the page of the new job ended and its size, and the size of
// the page before the cancel; then NEXT_JOB.
//
//   backend_cancel_probe --trap CASES OPTIONS...
// lands a SIGINT inside one entry point, at a write that call makes: the
// backend's trace line as it enters ("entering") or as it leaves, its
// result made ("leaving"). CASES is a comma-separated list of
// CALL:WHEN[:gui], CALL one of start (a batch's second sane_start), read
// (a page's first sane_read), eof (the sane_read after a page's last
// byte), parameters and option (sane_get_parameters and a read of option
// 0 during the job). WHEN "length" (read and eof only) traps the read's
// first write of its length instead: the length lies in a read-only page,
// and the SIGSEGV handler cancels and lets the write through. Then the
// frontend's next call (sane_read after a
// call that gave a page or its bytes, else sane_start), or with "gui" a
// sane_cancel at once as a GUI frontend makes at the end of its scan:
//   TRAP case=C trapped=S next=S fired=F
// F is 1 when the signal came in the call. Each case ends with the
// frontend's sane_cancel; then NEXT_JOB.
#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <sane/sane.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

SANE_Handle g_handle = nullptr;
std::string g_deviceName;
std::atomic<int> g_cancelled{0};
std::atomic<long long> g_cancel_ns{0};

long long NowNs() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

void NoteCancel() {
  if (g_cancelled.exchange(1) == 0) g_cancel_ns = NowNs();
}

// Only what a handler may do: the clock, atomics and sane_cancel.
void OnSigint(int) {
  NoteCancel();
  sane_cancel(g_handle);
}

[[noreturn]] void Fail(const std::string& why) {
  std::printf("PROBE_FAILED %s\n", why.c_str());
  std::fflush(stdout);
  std::_Exit(2);
}

const SANE_Option_Descriptor* FindOption(const char* name, SANE_Int* index) {
  SANE_Int count = 0;
  if (sane_control_option(g_handle, 0, SANE_ACTION_GET_VALUE, &count, nullptr) != SANE_STATUS_GOOD) return nullptr;
  for (SANE_Int i = 1; i < count; ++i) {
    const SANE_Option_Descriptor* d = sane_get_option_descriptor(g_handle, i);
    if (d && d->name && std::strcmp(d->name, name) == 0) {
      *index = i;
      return d;
    }
  }
  return nullptr;
}

void SetOption(const std::string& pair) {
  const size_t eq = pair.find('=');
  if (eq == std::string::npos) Fail("option without value: " + pair);
  const std::string name = pair.substr(0, eq), value = pair.substr(eq + 1);
  SANE_Int index = 0;
  const SANE_Option_Descriptor* d = FindOption(name.c_str(), &index);
  if (!d) Fail("no option " + name);
  SANE_Status st = SANE_STATUS_INVAL;
  if (d->type == SANE_TYPE_STRING) {
    std::vector<char> text(std::max<size_t>(d->size, value.size() + 1), 0);
    std::memcpy(text.data(), value.c_str(), value.size());
    st = sane_control_option(g_handle, index, SANE_ACTION_SET_VALUE, text.data(), nullptr);
  } else {
    const double v = std::atof(value.c_str());
    SANE_Word w = d->type == SANE_TYPE_FIXED ? SANE_FIX(v) : static_cast<SANE_Word>(v);
    st = sane_control_option(g_handle, index, SANE_ACTION_SET_VALUE, &w, nullptr);
  }
  if (st != SANE_STATUS_GOOD) Fail("setting " + pair + ": " + sane_strstatus(st));
}

// One image to its end; the status that ended it (EOF for a whole image).
SANE_Status ReadImage(std::vector<unsigned char>* image) {
  image->clear();
  std::vector<unsigned char> buf(64 * 1024);
  for (;;) {
    SANE_Int n = 0;
    const SANE_Status st = sane_read(g_handle, buf.data(), static_cast<SANE_Int>(buf.size()), &n);
    if (st != SANE_STATUS_GOOD) return st;
    image->insert(image->end(), buf.begin(), buf.begin() + n);
  }
}

// The second thread: cancels at its time, by SIGINT to the whole process
// (the handler runs on whichever thread the kernel picks) or by a call.
struct Canceller {
  long long at_ns;
  bool by_signal;
  bool storm;  // SIGINT again every 25 ms until the job has ended
  std::atomic<int> stop{0};
};

constexpr useconds_t kStormPauseUs = 25000;

void* CancelAtItsTime(void* arg) {
  sigset_t block;
  sigemptyset(&block);
  sigaddset(&block, SIGINT);
  pthread_sigmask(SIG_BLOCK, &block, nullptr);
  Canceller* c = static_cast<Canceller*>(arg);
  while (NowNs() < c->at_ns) usleep(200);
  if (!c->by_signal) {
    NoteCancel();
    sane_cancel(g_handle);
    return nullptr;
  }
  do {
    kill(getpid(), SIGINT);
  } while (c->storm && !c->stop.load() && usleep(kStormPauseUs) == 0);
  return nullptr;
}

// A batch as scanimage runs it, stopped by the cancel.
void CancelledBatch(int point, const std::string& delay) {
  g_cancelled = 0;
  const bool storm = !delay.empty() && delay.back() == 's';
  Canceller c{NowNs() + std::atol(delay.c_str()) * 1000000LL, storm || point % 2 == 0, storm};
  pthread_t t;
  if (pthread_create(&t, nullptr, CancelAtItsTime, &c) != 0) Fail("pthread_create");
  int pages = 0;
  SANE_Status st = SANE_STATUS_GOOD;
  std::vector<unsigned char> image;
  while (st == SANE_STATUS_GOOD) {
    st = sane_start(g_handle);
    if (st != SANE_STATUS_GOOD) break;
    SANE_Parameters p;
    sane_get_parameters(g_handle, &p);
    st = ReadImage(&image);
    if (st == SANE_STATUS_EOF) {
      ++pages;
      st = SANE_STATUS_GOOD;
    }
    // A cancel between two images ends the batch as well.
    if (g_cancelled) break;
  }
  const long long returned_ns = NowNs();
  while (!g_cancelled.load()) usleep(1000);  // the batch ended before its cancel
  sane_cancel(g_handle);
  SANE_Parameters p;
  sane_get_parameters(g_handle, &p);
  const long long ms = (NowNs() - g_cancel_ns.load()) / 1000000LL;
  c.stop = 1;
  pthread_join(t, nullptr);
  // A storm's signal may have met that last call, and is owed until a call
  // returns SANE_STATUS_CANCELLED; the frontend's cancel once the signals
  // have stopped settles it, as a GUI frontend's after its Cancel does.
  if (storm) sane_cancel(g_handle);
  // When the interrupted call came back, and when the next entry point
  // after the frontend's own sane_cancel did (the job's end then done).
  std::printf("CANCEL point=%d kind=%s ms=%lld returned_ms=%lld pages=%d status=%s\n", point,
              storm ? "signals" : c.by_signal ? "signal" : "thread", ms, (returned_ns - g_cancel_ns.load()) / 1000000LL, pages,
              sane_strstatus(st));
  std::fflush(stdout);
}

void WholePage() {
  const SANE_Status st = sane_start(g_handle);
  if (st != SANE_STATUS_GOOD) Fail(std::string("the next job's start: ") + sane_strstatus(st));
  SANE_Parameters p;
  if (sane_get_parameters(g_handle, &p) != SANE_STATUS_GOOD) Fail("the next job's parameters");
  std::vector<unsigned char> image;
  const SANE_Status end = ReadImage(&image);
  if (end != SANE_STATUS_EOF) Fail(std::string("the next job's page: ") + sane_strstatus(end));
  bool seen[256] = {};
  int distinct = 0;
  for (unsigned char b : image)
    if (!seen[b]) seen[b] = true, ++distinct;
  sane_cancel(g_handle);
  std::printf("NEXT_JOB bytes=%zu expected=%lld distinct=%d\n", image.size(),
              static_cast<long long>(p.bytes_per_line) * p.lines, distinct);
}

// One page of a new job, checked (NEXT_JOB), then the end of the session.
int EndWithANewJob() {
  WholePage();
  sane_close(g_handle);
  sane_exit();
  std::printf("PROBE_DONE\n");
  return 0;
}

SANE_Handle OpenFirstDevice() {
  SANE_Int version = 0;
  if (sane_init(&version, nullptr) != SANE_STATUS_GOOD) Fail("sane_init");
  const SANE_Device** devices = nullptr;
  if (sane_get_devices(&devices, SANE_TRUE) != SANE_STATUS_GOOD || !devices || !devices[0]) Fail("no device");
  g_deviceName = devices[0]->name;
  if (sane_open(devices[0]->name, &g_handle) != SANE_STATUS_GOOD) Fail("sane_open");
  return g_handle;
}

// One image read whole; its size in bytes.
size_t Page(const char* what) {
  const SANE_Status st = sane_start(g_handle);
  if (st != SANE_STATUS_GOOD) Fail(std::string(what) + ": sane_start: " + sane_strstatus(st));
  SANE_Parameters p;
  sane_get_parameters(g_handle, &p);
  std::vector<unsigned char> image;
  const SANE_Status end = ReadImage(&image);
  if (end != SANE_STATUS_EOF) Fail(std::string(what) + ": sane_read: " + sane_strstatus(end));
  return image.size();
}

int Idle(long wait_ms) {
  Page("the page");
  sane_cancel(g_handle);
  usleep(static_cast<useconds_t>(wait_ms) * 1000);
  sane_close(g_handle);
  sane_exit();
  std::printf("IDLE_DONE\n");
  return 0;
}

void* CancelInTheCall(void* arg) {
  usleep(100000);
  NoteCancel();
  sane_cancel(*static_cast<SANE_Handle*>(arg));
  return nullptr;
}

int InStart(int pages) {
  for (int i = 0; i < pages; ++i) Page("a page before the cancel");
  pthread_t t;
  if (pthread_create(&t, nullptr, CancelInTheCall, &g_handle) != 0) Fail("pthread_create");
  const SANE_Status st = sane_start(g_handle);
  const long long returned = NowNs();
  pthread_join(t, nullptr);
  std::printf("IN_START ms=%lld status=%s\n", (returned - g_cancel_ns.load()) / 1000000LL, sane_strstatus(st));
  sane_cancel(g_handle);
  return EndWithANewJob();
}

// The scheduler's state of one of this process's threads ('S' asleep,
// 'R' running, ...); 0 when unknown.
char ThreadState(long tid) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/self/task/%ld/stat", tid);
  FILE* f = std::fopen(path, "r");
  if (!f) return 0;
  char line[512] = {};
  const size_t n = std::fread(line, 1, sizeof line - 1, f);
  std::fclose(f);
  line[n] = 0;
  const char* end = std::strrchr(line, ')');  // the name may hold spaces
  return end && end[1] == ' ' ? end[2] : 0;
}

// The frontend's thread sets `in_call` right before its sane_start and
// `returned` right after. Between the two it does nothing that sleeps
// until it is inside the backend's call, so once it is seen asleep the
// cancel comes during that call, whatever the machine's load.
struct StartCanceller {
  long tid;
  std::atomic<int> in_call{0};
  std::atomic<int> returned{0};
  bool late = false;
};

void* CancelOnceAsleepInTheCall(void* arg) {
  StartCanceller* c = static_cast<StartCanceller*>(arg);
  while (!c->in_call.load()) usleep(100);
  while (!c->returned.load() && ThreadState(c->tid) != 'S') usleep(100);
  if (c->returned.load()) {
    c->late = true;
    return nullptr;
  }
  NoteCancel();
  sane_cancel(g_handle);
  return nullptr;
}

void RestartRound(int round, long pause_ms) {
  Page("the page before the cancel");
  sane_cancel(g_handle);  // the frontend's own, at the end of its scan
  usleep(static_cast<useconds_t>(pause_ms) * 1000);
  g_cancelled = 0;
  StartCanceller c;
  c.tid = static_cast<long>(syscall(SYS_gettid));
  pthread_t t;
  if (pthread_create(&t, nullptr, CancelOnceAsleepInTheCall, &c) != 0) Fail("pthread_create");
  c.in_call = 1;
  const SANE_Status st = sane_start(g_handle);
  c.returned = 1;
  const long long returned = NowNs();
  pthread_join(t, nullptr);
  std::printf("RESTART round=%d pause_ms=%ld status=%s", round, pause_ms, sane_strstatus(st));
  if (c.late)
    std::printf(" cancel=late\n");
  else
    std::printf(" ms=%lld\n", (returned - g_cancel_ns.load()) / 1000000LL);
  std::fflush(stdout);
  sane_cancel(g_handle);  // as a frontend does after a failed start
}

int Restart(const char* pauses) {
  int round = 0;
  for (const char* p = pauses; *p; p += std::strcspn(p, ","), p += *p == ',') RestartRound(++round, std::atol(p));
  return EndWithANewJob();
}

int RefusedOpen(int rounds) {
  for (int round = 1; round <= rounds; ++round) {
    Page("the page before the cancel");
    sane_cancel(g_handle);
    SANE_Handle second = nullptr;
    const SANE_Status open = sane_open(g_deviceName.c_str(), &second);
    if (open == SANE_STATUS_GOOD) sane_close(second);
    SANE_Byte byte = 0;
    SANE_Int n = 0;
    const SANE_Status read = sane_read(g_handle, &byte, 1, &n);
    std::printf("REFUSED_OPEN round=%d open=%s read=%s\n", round, sane_strstatus(open), sane_strstatus(read));
    std::fflush(stdout);
    sane_cancel(g_handle);
  }
  return EndWithANewJob();
}

// The KG20 driver's job lock: a lock on this file of the runtime folder,
// which the driver's open has made. A lock taken on a descriptor of its
// own keeps the driver out as one in another process would.
int TakeJobLock() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (!runtime || runtime[0] != '/') Fail("no runtime folder");
  const std::string path = std::string(runtime) + "/ksmfp/Global\\CKG10Event";
  const int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) Fail("no job lock at " + path);
  if (flock(fd, LOCK_EX) != 0) Fail("the job lock could not be taken");
  return fd;
}

constexpr long long kLockHoldNs = 1500000000LL;

// Gives the lock back once the frontend's call has returned or the hold
// is over, whichever comes first.
struct LockHolder {
  int fd;
  long long since_ns;
  std::atomic<int> returned{0};
  long long held_ms = 0;
};

void* GiveTheLockBack(void* arg) {
  LockHolder* h = static_cast<LockHolder*>(arg);
  while (!h->returned.load() && NowNs() - h->since_ns < kLockHoldNs) usleep(1000);
  h->held_ms = (NowNs() - h->since_ns) / 1000000LL;
  flock(h->fd, LOCK_UN);
  close(h->fd);
  return nullptr;
}

void HeldLockRound(int round) {
  const size_t before = Page("the page before the cancel");
  LockHolder h;
  h.fd = TakeJobLock();
  sane_cancel(g_handle);  // between two calls: the job ends there
  h.since_ns = NowNs();
  pthread_t t;
  if (pthread_create(&t, nullptr, GiveTheLockBack, &h) != 0) Fail("pthread_create");
  const SANE_Status st = sane_start(g_handle);
  h.returned = 1;
  pthread_join(t, nullptr);
  SANE_Status page = st;
  std::vector<unsigned char> image;
  if (st == SANE_STATUS_GOOD) {
    SANE_Parameters p;
    sane_get_parameters(g_handle, &p);
    page = ReadImage(&image);
  }
  std::printf("HELD_LOCK round=%d start=%s held_ms=%lld page=%s bytes=%zu before=%zu\n", round, sane_strstatus(st),
              h.held_ms, sane_strstatus(page), image.size(), before);
  std::fflush(stdout);
  if (st != SANE_STATUS_GOOD) sane_cancel(g_handle);  // as a frontend does after a failed start
}

int HeldLock(int rounds) {
  for (int round = 1; round <= rounds; ++round) HeldLockRound(round);
  return EndWithANewJob();
}

// The trace line at which the armed trap raises SIGINT, once.
std::atomic<const char*> g_trapLine{nullptr};
std::atomic<int> g_trapFired{0};

struct TrapLines {
  const char* call;
  const char* entering;
  const char* leaving;
};
const TrapLines kTrapLines[] = {
    {"start", "==============================>sane_start()", "<==============================sane_start()"},
    {"read", "=>sane_read()", "<=sane_read()"},
    {"eof", "=>sane_read()", "<=sane_read()"},
    {"parameters", "=>sane_get_parameters()", "<=sane_get_parameters()"},
    {"option", "=>sane_control_option()", "<=sane_control_option()"},
};

SANE_Status ReadSome(SANE_Int* length = nullptr) {
  std::vector<unsigned char> buf(4096);
  SANE_Int n = 0;
  return sane_read(g_handle, buf.data(), static_cast<SANE_Int>(buf.size()), length ? length : &n);
}

// The read-only page of a trapped length.
void* g_lengthPage = nullptr;
long g_pageSize = 0;

void OnLengthWrite(int, siginfo_t* info, void*) {
  char* at = static_cast<char*>(info->si_addr);
  char* page = static_cast<char*>(g_lengthPage);
  if (!page || at < page || at >= page + g_pageSize) std::_Exit(3);  // a fault of its own
  g_trapFired = 1;
  NoteCancel();
  sane_cancel(g_handle);
  mprotect(page, static_cast<size_t>(g_pageSize), PROT_READ | PROT_WRITE);
}

// A read whose first write of the length traps.
SANE_Status ReadWithTrappedLength() {
  g_pageSize = sysconf(_SC_PAGESIZE);
  g_lengthPage = mmap(nullptr, static_cast<size_t>(g_pageSize), PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (g_lengthPage == MAP_FAILED) Fail("mmap");
  struct sigaction sa, previous;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_sigaction = OnLengthWrite;
  sa.sa_flags = SA_SIGINFO;
  sigaction(SIGSEGV, &sa, &previous);
  const SANE_Status st = ReadSome(static_cast<SANE_Int*>(g_lengthPage));
  sigaction(SIGSEGV, &previous, nullptr);
  munmap(g_lengthPage, static_cast<size_t>(g_pageSize));
  g_lengthPage = nullptr;
  return st;
}

// A page read to its last byte, without the read that gives its end.
void ReadToLastByte() {
  SANE_Parameters p;
  if (sane_get_parameters(g_handle, &p) != SANE_STATUS_GOOD) Fail("the page's parameters");
  const long long expected = static_cast<long long>(p.bytes_per_line) * p.lines;
  std::vector<unsigned char> buf(64 * 1024);
  for (long long got = 0; got < expected;) {
    const SANE_Int want = static_cast<SANE_Int>(std::min<long long>(expected - got, buf.size()));
    SANE_Int n = 0;
    const SANE_Status st = sane_read(g_handle, buf.data(), want, &n);
    if (st != SANE_STATUS_GOOD) Fail(std::string("reading a page to its end: ") + sane_strstatus(st));
    got += n;
  }
}

// The call of one case, with the trap armed on its line.
SANE_Status TrappedCall(const std::string& call, const char* line) {
  if (call == "start" || call == "eof") {
    if (sane_start(g_handle) != SANE_STATUS_GOOD) Fail("the page before the trapped call");
    ReadToLastByte();
    if (call == "start" && ReadSome() != SANE_STATUS_EOF) Fail("the page's end");
  } else if (sane_start(g_handle) != SANE_STATUS_GOOD) {
    Fail("the page of the trapped call");
  }
  g_trapFired = 0;
  if (!line) return ReadWithTrappedLength();
  g_trapLine = line;
  SANE_Status st = SANE_STATUS_INVAL;
  if (call == "start") {
    st = sane_start(g_handle);
  } else if (call == "read" || call == "eof") {
    st = ReadSome();
  } else if (call == "parameters") {
    SANE_Parameters p;
    st = sane_get_parameters(g_handle, &p);
  } else {
    SANE_Int count = 0;
    st = sane_control_option(g_handle, 0, SANE_ACTION_GET_VALUE, &count, nullptr);
  }
  g_trapLine = nullptr;
  return st;
}

void TrapCase(const std::string& spec) {
  const size_t colon = spec.find(':');
  const std::string call = spec.substr(0, colon);
  const std::string rest = colon == std::string::npos ? "" : spec.substr(colon + 1);
  const bool gui = rest.size() > 4 && rest.compare(rest.size() - 4, 4, ":gui") == 0;
  const std::string when = gui ? rest.substr(0, rest.size() - 4) : rest;
  const TrapLines* lines = nullptr;
  for (const TrapLines& t : kTrapLines)
    if (call == t.call) lines = &t;
  const bool length = when == "length" && (call == "read" || call == "eof");
  if (!lines || (when != "entering" && when != "leaving" && !length)) Fail("no trap case " + spec);
  const SANE_Status trapped =
      TrappedCall(call, length ? nullptr : when == "entering" ? lines->entering : lines->leaving);
  std::string next = "none";
  if (!gui) {
    const bool gave_data = trapped == SANE_STATUS_GOOD && call != "eof";
    next = sane_strstatus(gave_data ? ReadSome() : sane_start(g_handle));
  }
  std::printf("TRAP case=%s trapped=%s next=%s fired=%d\n", spec.c_str(), sane_strstatus(trapped), next.c_str(),
              g_trapFired.load());
  std::fflush(stdout);
  sane_cancel(g_handle);  // the frontend's own, at the end of its scan
}

int Trap(const char* cases) {
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_handler = OnSigint;
  sa.sa_flags = SA_RESTART;
  sigaction(SIGINT, &sa, nullptr);
  for (const char* p = cases; *p; p += std::strcspn(p, ","), p += *p == ',')
    TrapCase(std::string(p, std::strcspn(p, ",")));
  return EndWithANewJob();
}

// The GUI frontend's modes, each with its one argument.
bool OtherMode(int argc, char** argv, int* rc) {
  const char* const kModes[] = {"--idle", "--in-start", "--restart", "--refused-open", "--held-lock", "--trap"};
  int mode = -1;
  for (int i = 0; argc >= 3 && i < 6; ++i)
    if (std::strcmp(argv[1], kModes[i]) == 0) mode = i;
  if (mode < 0) return false;
  OpenFirstDevice();
  for (int i = 3; i < argc; ++i) SetOption(argv[i]);
  switch (mode) {
    case 0: *rc = Idle(std::atol(argv[2])); break;
    case 1: *rc = InStart(std::atoi(argv[2])); break;
    case 2: *rc = Restart(argv[2]); break;
    case 3: *rc = RefusedOpen(std::atoi(argv[2])); break;
    case 4: *rc = HeldLock(std::atoi(argv[2])); break;
    default: *rc = Trap(argv[2]); break;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  int rc = 0;
  if (OtherMode(argc, argv, &rc)) return rc;
  std::vector<std::string> options, next_options;
  std::vector<std::string> delays;
  int part = 0;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--") == 0)
      ++part;
    else if (part == 0)
      options.push_back(argv[i]);
    else if (part == 1)
      delays.push_back(argv[i]);
    else
      next_options.push_back(argv[i]);
  }
  OpenFirstDevice();
  for (const std::string& o : options) SetOption(o);
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_handler = OnSigint;
  sa.sa_flags = SA_RESTART;
  sigaction(SIGINT, &sa, nullptr);
  for (size_t i = 0; i < delays.size(); ++i) CancelledBatch(static_cast<int>(i), delays[i]);
  for (const std::string& o : next_options) SetOption(o);
  return EndWithANewJob();
}

// The backend writes each trace line with fputs: this one, the probe's,
// comes first for every library the process loads, and raises the armed
// trap's SIGINT inside the backend's call, on the frontend's thread,
// before the line goes out.
extern "C" int fputs(const char* text, FILE* stream) {
  using Fputs = int (*)(const char*, FILE*);
  static Fputs real = reinterpret_cast<Fputs>(dlsym(RTLD_NEXT, "fputs"));
  const char* line = g_trapLine.load();
  if (line && std::strstr(text, line) && g_trapLine.exchange(nullptr) == line) {
    g_trapFired = 1;
    raise(SIGINT);
  }
  return real(text, stream);
}
