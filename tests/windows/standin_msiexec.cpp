// Stand-in for the Windows Installer command line (MsiExec.exe) in the handler's end-to-end
// tests. It writes the command line it was started with to the file named by
// KT_STANDIN_ARGS_FILE, waits KT_STANDIN_SLEEP_MS milliseconds, and exits with the 32-bit code in
// KT_STANDIN_EXIT_CODE (0 when unset). The handler passes its environment on, so a test sets
// these for the handler's run.
#include <windows.h>

#include <cstdio>
#include <cstdlib>

namespace {

unsigned long NumberFromEnvironment(const char* name) {
  const char* text = getenv(name);
  return text != nullptr ? strtoul(text, nullptr, 10) : 0;
}

void RecordCommandLine() {
  const char* path = getenv("KT_STANDIN_ARGS_FILE");
  if (path == nullptr) return;
  FILE* out = fopen(path, "wb");
  if (out == nullptr) return;
  fputs(GetCommandLineA(), out);
  fclose(out);
}

}  // namespace

int main() {
  RecordCommandLine();
  Sleep(NumberFromEnvironment("KT_STANDIN_SLEEP_MS"));
  ExitProcess(static_cast<UINT>(NumberFromEnvironment("KT_STANDIN_EXIT_CODE")));
}
