// The end-to-end handler fixture (see handlerrunfixture.h).
#include "handlerrunfixture.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <map>

// POSIX declares environ in no header, so the program declares it itself; CurrentEnvironment
// copies the test process's variables from it.
extern char** environ;

namespace kttest {

namespace {

std::string HandlerPath() {
  // KT_BIN_DIR names the directory holding the built handler; without it the path is the relative
  // "bin/ktprereqhandler", resolved against the directory the tests run in.
  const char* dir = getenv("KT_BIN_DIR");
  return std::string(dir != nullptr ? dir : "bin") + "/ktprereqhandler";
}

std::map<std::string, std::string> CurrentEnvironment() {
  std::map<std::string, std::string> env;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    std::string text = *entry;
    size_t eq = text.find('=');
    // Each entry is split at its first '=', so a value holding '=' stays whole; an entry with no
    // '=' is dropped.
    if (eq != std::string::npos) env[text.substr(0, eq)] = text.substr(eq + 1);
  }
  return env;
}

}  // namespace

void HandlerRunFixture::SetUp() {
  // installDir_ keeps its trailing '/' so LogsDirectory can append "logs" directly; this default
  // registry sets log level 4, and a test may replace it with WriteRegistry.
  installDir_ = dir_.file("KTAgent") + "/";
  bin_ = dir_.file("bin");
  mkdir(installDir_.c_str(), 0755);
  mkdir(bin_.c_str(), 0755);
  WriteRegistry({"\"KTAgentInstallDir\"=\"" + installDir_ + "\"", "\"KTAgentLogLevel\"=dword:00000004"});
}

void HandlerRunFixture::WriteRegistry(const std::vector<std::string>& values) {
  WriteWholeFile(dir_.file("registry.reg"), AgentRegistryText(values));
}

void HandlerRunFixture::StandInUninstaller(const std::string& body) {
  std::string path = bin_ + "/MsiExec.exe";
  WriteWholeFile(path, "#!/bin/sh\n" + body + "\n");
  chmod(path.c_str(), 0755);
}

int HandlerRunFixture::RunHandler(const std::string& minuteMs) {
  std::map<std::string, std::string> env = CurrentEnvironment();
  env["PATH"] = bin_ + ":/usr/bin:/bin";
  env["KT_REGISTRY_FILE"] = dir_.file("registry.reg");
  // An inherited KT_TEST_MINUTE_MS is removed first, so a run that passes no minute uses real
  // minutes.
  env.erase("KT_TEST_MINUTE_MS");
  if (!minuteMs.empty()) env["KT_TEST_MINUTE_MS"] = minuteMs;
  std::vector<std::string> texts;
  for (const auto& [name, value] : env) texts.push_back(name + "=" + value);
  std::vector<char*> envp;
  // envp points into the strings held by texts, which must stay unchanged until posix_spawn has
  // used them.
  for (std::string& text : texts) envp.push_back(text.data());
  envp.push_back(nullptr);
  std::string program = HandlerPath();
  char* argv[] = {program.data(), nullptr};
  pid_t pid = 0;
  if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, envp.data()) != 0) {
    ADD_FAILURE() << "cannot start " << program;
    return -1;
  }
  int status = 0;
  waitpid(pid, &status, 0);
  // A handler ended by a signal also answers -1, as does a failed start.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace kttest
