// Ctrl-C and progress; see progress.h.
#include "shell/progress.h"

#include <unistd.h>

#include <csignal>
#include <cstdio>

#include "store/persistence/persistenceprogress.h"

namespace {

// The flags are volatile sig_atomic_t because the handlers write them asynchronously; they are the
// only state the handlers touch.
volatile sig_atomic_t gv_interrupted = 0;
volatile sig_atomic_t gv_terminated = 0;

void OnInterrupt(int) { gv_interrupted = 1; }
// A termination also raises the interrupt flag, so anything that stops on Ctrl-C stops here as
// well.
void OnTerminate(int) {
  gv_interrupted = 1;
  gv_terminated = 1;
}

void Handle(int signalNumber, void (*handler)(int)) {
  struct sigaction action = {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;   // no SA_RESTART: a read waiting for input returns with EINTR
  sigaction(signalNumber, &action, nullptr);
}

// A plain function matching the store's callback; the context is the ProgressDisplay that
// registered itself in its constructor.
bool Trampoline(const PersistenceProgress* progress, void* context) {
  return static_cast<ProgressDisplay*>(context)->OnProgress(
      progress->operation, progress->tableName, progress->rowsDone, progress->rowsTotal,
      progress->finished != 0);
}

// Limits the progress line to one update per 100 ms.
constexpr std::chrono::milliseconds kRefresh(100);

}  // namespace

void InstallSignalHandlers() {
  Handle(SIGINT, OnInterrupt);
  Handle(SIGTERM, OnTerminate);
  Handle(SIGHUP, OnTerminate);
  signal(SIGPIPE, SIG_IGN);
}

bool InterruptRequested() { return gv_interrupted != 0; }
void ClearInterrupt() {
  // Once a termination has arrived the interrupt stays raised, so clearing it before the next
  // command cannot undo the end.
  if (gv_terminated == 0) gv_interrupted = 0;
}
bool TerminationRequested() { return gv_terminated != 0; }

ProgressDisplay::ProgressDisplay(bool showProgress)
    : showProgress_(showProgress), start_(std::chrono::steady_clock::now()), lastShown_(start_) {
  SetPersistenceProgressCallback(Trampoline, this);
}

ProgressDisplay::~ProgressDisplay() {
  // Unregistering comes before erasing so the store cannot call back into a display that is being
  // destroyed.
  SetPersistenceProgressCallback(nullptr, nullptr);
  Erase();
}

bool ProgressDisplay::OnProgress(uint8_t operation, const char* tableName, int32_t done,
                                 int32_t total, bool finished) {
  // A finished table adds its done count to the totals and is answered with true even after
  // Ctrl-C.
  if (finished) {
    rows_ += done;
    ++tables_;
    return true;
  }
  if (InterruptRequested()) {
    stopped_ = true;
    // False is the stop answer; stopped_ makes Summary add "(stopped by Ctrl-C)".
    return false;
  }
  const auto now = std::chrono::steady_clock::now();
  if (showProgress_ && now - lastShown_ >= kRefresh) {
    lastShown_ = now;
    Show(std::string(operation == PERSISTENCE_SAVING ? "saving " : "loading ") + tableName + ": " +
         std::to_string(done) + "/" + std::to_string(total) + " rows (Ctrl-C stops)");
  }
  return true;
}

std::string ProgressDisplay::Summary(const char* verb) const {
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
  char text[160];
  snprintf(text, sizeof text, "%s %d table%s, %lld row%s in %.2f s%s", verb, tables_,
           tables_ == 1 ? "" : "s", static_cast<long long>(rows_), rows_ == 1 ? "" : "s",
           seconds, stopped_ ? " (stopped by Ctrl-C)" : "");
  return text;
}

void ProgressDisplay::Show(const std::string& line) {
  // \r returns to the line start and ESC [K clears to its end, so each update overwrites the
  // previous one on the same line.
  fprintf(stderr, "\r\033[K%s", line.c_str());
  fflush(stderr);
  shown_ = true;
}

void ProgressDisplay::Erase() {
  // Nothing is written when no line was shown, so standard error gets no stray escape codes.
  if (!shown_) return;
  fprintf(stderr, "\r\033[K");
  fflush(stderr);
  shown_ = false;
}
