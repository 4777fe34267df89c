// Tests of the Windows platform layer on the real system services: full 32-bit exit codes,
// timed waits and termination, the system registry, file and directory calls, timer queues,
// system message texts, the mutex with its condition, and thread suspension.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <string>

#include "platform/clock.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "platform/sync.h"
#include "platform/sysmessages.h"
#include "platform/timerqueue.h"
#include "support/testsupport.h"

namespace {

using kttest::TempDir;

// Same conversion as in the handler tests: a leading '/' gets "Z:" and every '/' becomes '\'.
std::string WindowsPath(const char* path) {
  std::string windows = path[0] == '/' ? std::string("Z:") + path : std::string(path);
  for (char& c : windows)
    if (c == '/') c = '\\';
  return windows;
}

// Runs the stand-in program with the given environment settings in place.
struct StandInRun {
  // Left null when creation fails; each test asserts that it is non-null before using it.
  PlProcess* process = nullptr;
  explicit StandInRun(const char* exitCode, const char* sleepMs = "0") {
    // The variables are set only around the PlCreateProcess call and removed right after, so later
    // runs and other tests do not see them.
    SetEnvironmentVariableA("KT_STANDIN_EXIT_CODE", exitCode);
    SetEnvironmentVariableA("KT_STANDIN_SLEEP_MS", sleepMs);
    std::string commandLine = "\"" + WindowsPath(KT_STANDIN_EXE) + "\" /X{X} /q";
    PlStartupInfo startup{0, 0};
    EXPECT_TRUE(PlCreateProcess(commandLine.data(), nullptr,
                                PL_CREATE_NO_WINDOW | PL_CREATE_DEFAULT_ERROR_MODE, &startup,
                                &process))
        << PlGetLastError();
    SetEnvironmentVariableA("KT_STANDIN_EXIT_CODE", nullptr);
    SetEnvironmentVariableA("KT_STANDIN_SLEEP_MS", nullptr);
  }
  ~StandInRun() { PlCloseProcess(process); }
};

TEST(WindowsProcess, ExitCodesKeepAll32Bits) {
  // 3221225477 is above 2^31, so it checks that the high bit survives; std::stoul parses it
  // without overflow.
  for (const char* code : {"258", "1605", "3010", "3221225477"}) {
    StandInRun run(code);
    ASSERT_NE(run.process, nullptr);
    EXPECT_EQ(PlWaitForProcess(run.process, PL_INFINITE), PL_WAIT_OBJECT_0);
    uint32_t exitCode = 0;
    ASSERT_TRUE(PlGetExitCodeProcess(run.process, &exitCode));
    EXPECT_EQ(exitCode, std::stoul(code));
  }
}

TEST(WindowsProcess, TimedOutProcessIsTerminatedWithTheGivenCode) {
  StandInRun run("7", "600000");
  ASSERT_NE(run.process, nullptr);
  // A 50 ms wait on a child that sleeps 600000 ms must time out.
  EXPECT_EQ(PlWaitForProcess(run.process, 50), PL_WAIT_TIMEOUT);
  uint32_t exitCode = 0;
  ASSERT_TRUE(PlGetExitCodeProcess(run.process, &exitCode));
  // While the child runs, the exit code query succeeds and reports PL_STILL_ACTIVE.
  EXPECT_EQ(exitCode, PL_STILL_ACTIVE);
  ASSERT_TRUE(PlTerminateProcess(run.process, 0));
  ASSERT_TRUE(PlGetExitCodeProcess(run.process, &exitCode));
  EXPECT_EQ(exitCode, 0u);
}

TEST(WindowsProcess, MissingProgramFailsWithFileNotFound) {
  char commandLine[] = "no-such-program-kt.exe /q";
  PlStartupInfo startup{0, 0};
  // Starts out non-null so the test can see PlCreateProcess set it to nullptr on failure.
  PlProcess* process = reinterpret_cast<PlProcess*>(1);
  EXPECT_FALSE(PlCreateProcess(commandLine, nullptr, PL_CREATE_NO_WINDOW, &startup, &process));
  EXPECT_EQ(PlGetLastError(), KT_ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(process, nullptr);
}

TEST(WindowsProcess, CurrentDirectoryRoundTrip) {
  TempDir dir;
  char saved[4096];
  uint32_t length = PlGetCurrentDirectory(sizeof saved, saved);
  ASSERT_GT(length, 0u);
  // On success, the returned length excludes the terminating zero and stays below the buffer size.
  ASSERT_LT(length, sizeof saved);
  char tiny[2];
  // When the buffer is too small, the call returns the size needed instead of a length, so the
  // result is larger than the buffer.
  EXPECT_GT(PlGetCurrentDirectory(sizeof tiny, tiny), sizeof tiny) << "too small: the size needed";
  ASSERT_TRUE(PlSetCurrentDirectory(dir.path().c_str()));
  char now[4096];
  PlGetCurrentDirectory(sizeof now, now);
  // Compared without regard to letter case, because the system may report the directory's case
  // differently.
  EXPECT_EQ(_stricmp(now, dir.path().c_str()), 0) << now;
  EXPECT_FALSE(PlSetCurrentDirectory((dir.path() + "\\missing").c_str()));
  EXPECT_EQ(PlGetLastError(), KT_ERROR_FILE_NOT_FOUND);
  // Restores the starting directory so that later tests run where they began.
  ASSERT_TRUE(PlSetCurrentDirectory(saved));
}

class WindowsRegistryTest : public ::testing::Test {
 protected:
  // Created fresh for each test under HKEY_LOCAL_MACHINE and deleted with its whole tree in
  // TearDown.
  const char* kKey = "Software\\Quillon\\KtPlatformTest";
  void SetUp() override {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, kKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key,
                              nullptr),
              ERROR_SUCCESS);
    DWORD level = 10;
    RegSetValueExA(key, "Level", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&level), sizeof level);
    RegSetValueExA(key, "Dir", 0, REG_SZ, reinterpret_cast<const BYTE*>("C:\\kt\\"), 7);
    RegCloseKey(key);
  }
  void TearDown() override { RegDeleteTreeA(HKEY_LOCAL_MACHINE, kKey); }
};

TEST_F(WindowsRegistryTest, ReadsValuesAsTheSystemStoresThem) {
  PlRegKey* key = nullptr;
  ASSERT_EQ(PlRegOpenKey(PL_HKEY_LOCAL_MACHINE, kKey, PL_KEY_QUERY_VALUE, &key), 0u);
  uint32_t level = 0, type = 0, size = sizeof level;
  EXPECT_EQ(PlRegQueryValue(key, "Level", &type, &level, &size), 0u);
  EXPECT_EQ(level, 10u);
  EXPECT_EQ(type, static_cast<uint32_t>(PL_REG_DWORD));
  // A size of 0 with a null buffer asks only for the value's size.
  size = 0;
  EXPECT_EQ(PlRegQueryValue(key, "Dir", &type, nullptr, &size), 0u);
  EXPECT_EQ(size, 7u) << "string sizes count the terminating zero";
  char small[3];
  size = sizeof small;
  // A buffer too small for the value fails with KT_ERROR_MORE_DATA but still reports the 7 bytes
  // needed.
  EXPECT_EQ(PlRegQueryValue(key, "Dir", nullptr, small, &size), KT_ERROR_MORE_DATA);
  EXPECT_EQ(size, 7u);
  char text[16] = {};
  size = sizeof text;
  EXPECT_EQ(PlRegQueryValue(key, "Dir", nullptr, text, &size), 0u);
  EXPECT_STREQ(text, "C:\\kt\\");
  EXPECT_EQ(PlRegQueryValue(key, "Missing", nullptr, nullptr, &size), KT_ERROR_FILE_NOT_FOUND);
  PlRegCloseKey(key);

  EXPECT_EQ(PlRegOpenKey(PL_HKEY_LOCAL_MACHINE, "Software\\Quillon\\NoSuchKey", PL_KEY_QUERY_VALUE,
                         &key),
            KT_ERROR_FILE_NOT_FOUND);
  // A failed open leaves the key pointer null.
  EXPECT_EQ(key, nullptr);
}

TEST(WindowsFiles, CopySizeSearchAndDelete) {
  TempDir dir;
  std::string live = dir.path() + "\\a.log";
  kttest::WriteWholeFile(live, "12345");
  // Read-control access only does not conflict with a handle open without sharing.
  PlFile* exclusive = nullptr;
  ASSERT_TRUE(PlCreateFile(live.c_str(), PL_GENERIC_READ | PL_GENERIC_WRITE, 0, PL_OPEN_EXISTING,
                           PL_FILE_ATTRIBUTE_NORMAL, &exclusive));
  PlFile* attributes = nullptr;
  ASSERT_TRUE(PlCreateFile(live.c_str(), PL_READ_CONTROL, 0, PL_OPEN_EXISTING, 0, &attributes));
  int64_t size = 0;
  EXPECT_TRUE(PlGetFileSize(attributes, &size));
  EXPECT_EQ(size, 5);
  PlCloseFile(attributes);
  PlCloseFile(exclusive);

  // The destination uses a forward slash, which the copy accepts.
  ASSERT_TRUE(PlCopyFile(live.c_str(), (dir.path() + "/a1.log").c_str(), false));
  // With the "fail if it exists" flag set, copying onto an existing a1.log fails with
  // KT_ERROR_FILE_EXISTS.
  EXPECT_FALSE(PlCopyFile(live.c_str(), (dir.path() + "\\a1.log").c_str(), true));
  EXPECT_EQ(PlGetLastError(), KT_ERROR_FILE_EXISTS);
  // b.log is created so that the "A*.*" search below has a file it must not match.
  kttest::WriteWholeFile(dir.path() + "\\b.log", "");

  PlFindData data;
  PlFindHandle* search = nullptr;
  ASSERT_TRUE(PlFindFirstFile((dir.path() + "\\\\A*.*").c_str(), &data, &search));
  EXPECT_NE(PlFindHandleValue(search), -1);
  // Counting starts at 1 for the file that PlFindFirstFile already returned.
  int count = 1;
  while (PlFindNextFile(search, &data)) ++count;
  EXPECT_EQ(PlGetLastError(), KT_ERROR_NO_MORE_FILES);
  PlFindClose(search);
  EXPECT_EQ(count, 2) << "a.log and a1.log, without regard to letter case";

  EXPECT_FALSE(PlFindFirstFile((dir.path() + "\\zz*.*").c_str(), &data, &search));
  EXPECT_EQ(PlGetLastError(), KT_ERROR_FILE_NOT_FOUND);

  EXPECT_TRUE(PlDeleteFile((dir.path() + "\\a1.log").c_str()));
  EXPECT_FALSE(PlDeleteFile((dir.path() + "\\a1.log").c_str()));
  EXPECT_EQ(PlGetLastError(), KT_ERROR_FILE_NOT_FOUND);
  EXPECT_TRUE(PlCreateDirectory((dir.path() + "\\logs").c_str()));
  EXPECT_FALSE(PlCreateDirectory((dir.path() + "\\logs").c_str()));
  EXPECT_EQ(PlGetLastError(), KT_ERROR_ALREADY_EXISTS);
  // A missing parent directory is not created along the way; the call fails with
  // KT_ERROR_PATH_NOT_FOUND.
  EXPECT_FALSE(PlCreateDirectory((dir.path() + "\\x\\y").c_str()));
  EXPECT_EQ(PlGetLastError(), KT_ERROR_PATH_NOT_FOUND);
}

struct TimerProbe {
  // A manual-reset event, initially unset, raised by the callback when it has run.
  HANDLE fired = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  PlTimerQueue* queue = nullptr;
  std::atomic<int> calls{0};
  bool deletedOwnQueue = false;
  ~TimerProbe() { CloseHandle(fired); }
};

void DeleteOwnQueue(void* parameter, bool timerFired) {
  TimerProbe* probe = static_cast<TimerProbe*>(parameter);
  // A call with timerFired false adds 100, so any such call shows up as a count other than 1.
  probe->calls += timerFired ? 1 : 100;
  // The callback deletes the very queue that runs it; the test expects that to succeed.
  probe->deletedOwnQueue = PlDeleteTimerQueue(probe->queue);
  SetEvent(probe->fired);
}

TEST(WindowsTimerQueue, OneShotTimerFiresAndItsCallbackMayDeleteTheQueue) {
  TimerProbe probe;
  probe.queue = PlCreateTimerQueue();
  ASSERT_NE(probe.queue, nullptr);
  PlTimer* timer = nullptr;
  // Due in 10 ms with a period of 0, so the timer fires once.
  ASSERT_TRUE(PlCreateTimerQueueTimer(&timer, probe.queue, DeleteOwnQueue, &probe, 10, 0,
                                      PL_WT_EXECUTEDEFAULT));
  EXPECT_NE(timer, nullptr);
  ASSERT_EQ(WaitForSingleObject(probe.fired, 60000), WAIT_OBJECT_0);
  EXPECT_EQ(probe.calls.load(), 1);
  EXPECT_TRUE(probe.deletedOwnQueue);
}

void CountCall(void* parameter, bool) { ++*static_cast<std::atomic<int>*>(parameter); }

TEST(WindowsTimerQueue, DeletingCancelsTimersThatHaveNotFired) {
  std::atomic<int> calls{0};
  PlTimerQueue* queue = PlCreateTimerQueue();
  ASSERT_NE(queue, nullptr);
  PlTimer* timer = nullptr;
  // Due in one hour, so it cannot fire during the test; deleting the queue must cancel it, leaving
  // calls at 0.
  ASSERT_TRUE(PlCreateTimerQueueTimer(&timer, queue, CountCall, &calls, 3600000, 0, 0));
  EXPECT_TRUE(PlDeleteTimerQueue(queue));
  // A null queue fails and sets KT_ERROR_INVALID_HANDLE.
  EXPECT_FALSE(PlDeleteTimerQueue(nullptr));
  EXPECT_EQ(PlGetLastError(), KT_ERROR_INVALID_HANDLE);
  EXPECT_EQ(calls.load(), 0);
}

TEST(WindowsSystemMessages, TheSystemSpeaksForItsOwnCodes) {
  std::wstring wide;
  // With true, the text is expected on one line ending in a space; with false, as in the next
  // call, it keeps its CR LF ending.
  ASSERT_TRUE(PlFormatSystemMessageW(KT_ERROR_FILE_NOT_FOUND, true, &wide));
  ASSERT_FALSE(wide.empty());
  EXPECT_EQ(wide.back(), L' ') << "one line, ending in a space";
  EXPECT_EQ(wide.find(L'\n'), std::wstring::npos);
  std::string narrow;
  ASSERT_TRUE(PlFormatSystemMessageA(KT_ERROR_ACCESS_DENIED, false, &narrow));
  EXPECT_EQ(narrow.substr(narrow.size() - 2), "\r\n");
  // A code the system has no message text for fails with KT_ERROR_MR_MID_NOT_FOUND.
  EXPECT_FALSE(PlFormatSystemMessageA(10003, true, &narrow));
  EXPECT_EQ(PlGetLastError(), KT_ERROR_MR_MID_NOT_FOUND);
}

TEST(WindowsSystemMessages, Utf8ConversionOfUtf16) {
  const wchar_t text[] = L"a\u00e9\U0001F600";  // a, e acute, a character beyond 16 bits
  // A null buffer of size 0 asks for the bytes needed, terminating zero included: 1 for 'a', 2 for
  // e acute, 4 for the character beyond 16 bits and 1 for the zero, 8 in all.
  int needed = PlWideToUtf8(text, nullptr, 0);
  ASSERT_EQ(needed, 1 + 2 + 4 + 1);
  std::string out(needed, '?');
  EXPECT_EQ(PlWideToUtf8(text, out.data(), needed), needed);
  EXPECT_EQ(out, std::string("a\xC3\xA9\xF0\x9F\x98\x80", needed - 1) + '\0');
  // A high surrogate with no low surrogate after it cannot be converted and fails with
  // KT_ERROR_NO_UNICODE_TRANSLATION.
  const wchar_t lone[] = {L'a', static_cast<wchar_t>(0xD800), L'\0'};
  char buffer[16];
  EXPECT_EQ(PlWideToUtf8(lone, buffer, sizeof buffer), 0);
  EXPECT_EQ(PlGetLastError(), KT_ERROR_NO_UNICODE_TRANSLATION);
  // Three bytes cannot hold the 8 needed, so the call returns 0 with KT_ERROR_INSUFFICIENT_BUFFER.
  EXPECT_EQ(PlWideToUtf8(text, buffer, 3), 0);
  EXPECT_EQ(PlGetLastError(), KT_ERROR_INSUFFICIENT_BUFFER);
}

struct Gate {
  PlMutex* mutex = PlCreateMutex();
  std::atomic<bool> open{false};
  std::atomic<int> progress{0};
};

unsigned WaitAtGate(void* parameter) {
  Gate* gate = static_cast<Gate*>(parameter);
  PlLockMutex(gate->mutex);
  while (!gate->open) PlWaitOnMutex(gate->mutex);
  PlUnlockMutex(gate->mutex);
  // 42 becomes the thread's exit code, which the test reads back with GetExitCodeThread.
  return 42;
}

TEST(WindowsSync, WaiterWakesWhenTheGateOpens) {
  Gate gate;
  ASSERT_NE(gate.mutex, nullptr);
  PlThreadHandle thread = PlCreateThread(WaitAtGate, &gate);
  ASSERT_NE(thread, 0u);
  // A 20 ms timeout shows the thread is still blocked at the closed gate.
  EXPECT_EQ(PlWaitForThread(thread, 20), static_cast<uint32_t>(PL_WAIT_TIMEOUT));
  PlLockMutex(gate.mutex);
  // open is set under the mutex before the notify, so the waiter cannot check it and then miss the
  // wake-up.
  gate.open = true;
  PlNotifyAll(gate.mutex);
  PlUnlockMutex(gate.mutex);
  EXPECT_EQ(PlWaitForThread(thread, PL_INFINITE), static_cast<uint32_t>(PL_WAIT_OBJECT_0));
  DWORD code = 0;
  // The platform thread handle is an integer; here it is turned back into the system HANDLE it
  // carries.
  GetExitCodeThread(reinterpret_cast<HANDLE>(static_cast<uintptr_t>(thread)), &code);
  EXPECT_EQ(code, 42u);
  EXPECT_TRUE(PlCloseThreadHandle(thread));
  PlCloseMutex(gate.mutex);
}

unsigned Spin(void* parameter) {
  Gate* gate = static_cast<Gate*>(parameter);
  while (!gate->open) {
    ++gate->progress;
    // Sleep(1) keeps the loop from spinning at full speed while the test suspends and resumes the
    // thread.
    Sleep(1);
  }
  return 0;
}

TEST(WindowsSync, SuspendAndResumeCount) {
  Gate gate;
  PlThreadHandle thread = PlCreateThread(Spin, &gate);
  ASSERT_NE(thread, 0u);
  // Each call returns the suspend count from before the call: suspending twice gives 0 then 1, and
  // resuming gives 2, 1, and finally 0 for a thread that is no longer suspended.
  EXPECT_EQ(PlSuspendThread(thread), 0u);
  EXPECT_EQ(PlSuspendThread(thread), 1u);
  EXPECT_EQ(PlResumeThread(thread), 2u);
  EXPECT_EQ(PlResumeThread(thread), 1u);
  EXPECT_EQ(PlResumeThread(thread), 0u);
  // Spin reads the atomic flag without the mutex, so no notify is needed to end it.
  gate.open = true;
  EXPECT_EQ(PlWaitForThread(thread, PL_INFINITE), static_cast<uint32_t>(PL_WAIT_OBJECT_0));
  PlCloseThreadHandle(thread);
  PlCloseMutex(gate.mutex);
}

TEST(WindowsClock, MinuteSeamAndLocalTime) {
  // 25 sets a test minute length; 0 restores the real 60000 ms minute.
  PlSetMillisecondsPerMinuteForTesting(25);
  EXPECT_EQ(PlMillisecondsPerMinute(), 25u);
  PlSetMillisecondsPerMinuteForTesting(0);
  EXPECT_EQ(PlMillisecondsPerMinute(), 60000u);
  PlLocalTime now{};
  PlGetLocalTime(&now);
  SYSTEMTIME system;
  GetLocalTime(&system);
  EXPECT_EQ(now.year, system.wYear);
  EXPECT_GE(now.month, 1);
  EXPECT_LE(now.milliseconds, 999);
}

}  // namespace
