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
#include <pthread.h>
#include <sane/sane.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

SANE_Handle g_handle = nullptr;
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

SANE_Handle OpenFirstDevice() {
  SANE_Int version = 0;
  if (sane_init(&version, nullptr) != SANE_STATUS_GOOD) Fail("sane_init");
  const SANE_Device** devices = nullptr;
  if (sane_get_devices(&devices, SANE_TRUE) != SANE_STATUS_GOOD || !devices || !devices[0]) Fail("no device");
  if (sane_open(devices[0]->name, &g_handle) != SANE_STATUS_GOOD) Fail("sane_open");
  return g_handle;
}

void Page(const char* what) {
  const SANE_Status st = sane_start(g_handle);
  if (st != SANE_STATUS_GOOD) Fail(std::string(what) + ": sane_start: " + sane_strstatus(st));
  SANE_Parameters p;
  sane_get_parameters(g_handle, &p);
  std::vector<unsigned char> image;
  const SANE_Status end = ReadImage(&image);
  if (end != SANE_STATUS_EOF) Fail(std::string(what) + ": sane_read: " + sane_strstatus(end));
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
  WholePage();
  sane_close(g_handle);
  sane_exit();
  std::printf("PROBE_DONE\n");
  return 0;
}

// The GUI frontend's modes: --idle WAIT_MS and --in-start PAGES.
bool OtherMode(int argc, char** argv, int* rc) {
  if (argc < 3 || (std::strcmp(argv[1], "--idle") != 0 && std::strcmp(argv[1], "--in-start") != 0)) return false;
  OpenFirstDevice();
  for (int i = 3; i < argc; ++i) SetOption(argv[i]);
  *rc = std::strcmp(argv[1], "--idle") == 0 ? Idle(std::atol(argv[2])) : InStart(std::atoi(argv[2]));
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
  WholePage();
  sane_close(g_handle);
  sane_exit();
  std::printf("PROBE_DONE\n");
  return 0;
}
