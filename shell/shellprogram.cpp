// The tessel program's run; see shellprogram.h.
#include "shell/shellprogram.h"

#include <dirent.h>
#include <locale.h>
#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "agent/logging/logwriter.h"
#include "common/status.h"
#include "shell/commandparser.h"
#include "shell/lineinput.h"
#include "shell/progress.h"
#include "shell/rootlock.h"
#include "shell/shellhelp.h"
#include "shell/shelloptions.h"
#include "shell/shellsession.h"
#include "shell/workplace.h"
#include "store/base/tesselroot.h"
#include "store/persistence/personalities.h"
#include "store/persistence/personalityfile.h"
#include "store/persistence/tesselstartup.h"

#ifndef KT_SHELL_VERSION
// The version printed when the build defines none.
#define KT_SHELL_VERSION "0"
#endif

namespace {

constexpr const char kPrompt[] = "tessel> ";

int Usage(const std::string& error) {
  fprintf(stderr, "tessel: %s\nTry 'tessel --help' for more information.\n", error.c_str());
  // Usage faults end with the same status as a store that could not start.
  return SHELL_EXIT_NOT_STARTED;
}

std::string CurrentDirectory() {
  std::vector<char> buffer(PATH_MAX + 1);
  // When getcwd fails, "." is returned instead, so relative paths stay relative.
  return getcwd(buffer.data(), buffer.size()) != nullptr ? buffer.data() : ".";
}

// The data folder's personality-*.xml files, in name order.
std::vector<std::string> FoundPersonalityFiles(const std::string& root) {
  std::vector<std::string> files;
  const std::string folder = root + "/data";
  DIR* directory = opendir(folder.c_str());
  // A missing or unreadable data folder yields no files and no error.
  if (directory == nullptr) return files;
  while (const dirent* entry = readdir(directory)) {
    const std::string name = entry->d_name;
    // "personality-" and ".xml" take 16 characters together, so at least one character must lie
    // between them: "personality-a.xml" is found, "personality-.xml" is not.
    if (name.rfind("personality-", 0) == 0 && name.size() > 16 &&
        name.compare(name.size() - 4, 4, ".xml") == 0) {
      files.push_back(folder + "/" + name);
    }
  }
  closedir(directory);
  // readdir returns entries in no set order; sorting makes the reading order repeatable.
  std::sort(files.begin(), files.end());
  return files;
}

// Reads the personality files; false when a file the user named could not be read.
bool ReadPersonalities(const ShellOptions& options, const std::string& root) {
  if (InitPersonality() != KT_STATUS_SUCCESS) {
    return ShellSession::FailSeeLog("the personality list cannot be made");
  }
  const bool named = !options.personalityFiles.empty();
  const std::vector<std::string> files =
      named ? options.personalityFiles : FoundPersonalityFiles(root);
  bool allRead = true;
  for (const std::string& file : files) {
    if (CreatePersonalityFromXMLFile(file.c_str()) != KT_STATUS_SUCCESS) {
      ShellSession::FailSeeLog("the personality file " + file + " cannot be read");
      // A failure makes the result false only for files named with -p; a found file that fails is
      // reported and skipped.
      allRead = !named && allRead;
    }
  }
  return allRead;
}

// The run after the store has started.
class CommandLoop {
 public:
  CommandLoop(const ShellOptions& options, bool interactive)
      : options_(options),
        interactive_(interactive),
        session_(options.format, isatty(STDERR_FILENO) == 1) {}

  // Runs every source; false when a command failed.
  bool Run() {
    if (interactive_) {
      printf("tessel %s on %s. Type help for the commands, quit or Ctrl-D to end.\n",
             KT_SHELL_VERSION, GetTesselRoot());
      fflush(stdout);
      // The terminal source is kept in terminal_ because Finish asks its question and Resume reads
      // on through the same source.
      terminal_ = OpenTerminalInput();
      RunSource(terminal_.get());
      return allSucceeded_;
    }
    // With no scripts and no terminal, commands come from standard input.
    if (options_.scripts.empty()) {
      std::unique_ptr<LineInput> input = OpenStreamInput(stdin, "standard input");
      RunSource(input.get());
      return allSucceeded_;
    }
    for (const ScriptSource& script : options_.scripts) {
      if (stopped_) break;
      std::unique_ptr<LineInput> input = OpenScript(script);
      if (input == nullptr) {
        // A script that cannot be opened counts as a failed command, and with --bail the remaining
        // scripts are skipped.
        Failed();
        continue;
      }
      RunSource(input.get());
    }
    return allSucceeded_;
  }

  // Unsaved changes at the end: asked about on a terminal, named and failed in a script. False
  // when the session should go on instead (the user cancelled the end).
  bool Finish() {
    const auto unsaved = ShellSession::UnsavedTables();
    if (unsaved.empty()) return true;
    const std::string names = ShellSession::DescribeUnsaved(unsaved);
    if (!interactive_ || TerminationRequested()) {
      ShellSession::Fail("unsaved changes were not saved: " + names);
      allSucceeded_ = false;
      return true;
    }
    // Any answer other than y, yes, n or no, in any case, asks the question again.
    while (true) {
      // Clearing before each question keeps a Ctrl-C from an earlier command from cancelling the
      // answer.
      ClearInterrupt();
      std::string answer;
      const std::string question = "Save the changes to " + names + "? [y/n] ";
      const LineResult result = terminal_->ReadLine(question.c_str(), &answer);
      if (result == LineResult::kInterrupted) return false;   // back to the prompt
      if (result == LineResult::kEnd) {
        ShellSession::Fail("unsaved changes were not saved: " + names);
        allSucceeded_ = false;
        return true;
      }
      if (strcasecmp(answer.c_str(), "y") == 0 || strcasecmp(answer.c_str(), "yes") == 0) {
        if (session_.SaveTables(unsaved)) return true;
        // What could not be saved is still in memory: the user decides again at the prompt.
        return false;
      }
      if (strcasecmp(answer.c_str(), "n") == 0 || strcasecmp(answer.c_str(), "no") == 0) {
        return true;
      }
    }
  }

  // After the user cancelled the end: the terminal session goes on.
  void Resume() {
    // stopped_ and the quit request are reset first; otherwise RunSource would leave at once.
    stopped_ = false;
    session_.CancelQuit();
    RunSource(terminal_.get());
  }

  bool allSucceeded() const { return allSucceeded_; }

 private:
  std::unique_ptr<LineInput> OpenScript(const ScriptSource& script) {
    if (!script.isFile) {
      std::vector<std::string> lines;
      size_t start = 0;
      // A -c text with line ends becomes one command per line: "load A\nselect A" gives two, and a
      // trailing line end adds an empty last line.
      for (size_t end; (end = script.text.find('\n', start)) != std::string::npos;
           start = end + 1) {
        lines.push_back(script.text.substr(start, end - start));
      }
      lines.push_back(script.text.substr(start));
      return OpenTextInput(std::move(lines));
    }
    // RunShellProgram leaves "-" unresolved, so here it still means standard input.
    if (script.text == "-") return OpenStreamInput(stdin, "standard input");
    FILE* file = fopen(script.text.c_str(), "r");
    if (file == nullptr) {
      ShellSession::Fail("cannot read " + script.text + ": " + strerror(errno));
      return nullptr;
    }
    return OpenStreamInput(file, script.text);
  }

  void Failed() {
    allSucceeded_ = false;
    // With --bail, stopped_ ends the current source's loop, and Run then skips the remaining
    // scripts.
    if (options_.bail) stopped_ = true;
  }

  void RunSource(LineInput* input) {
    std::string line;
    while (!stopped_ && !session_.quitRequested() && !TerminationRequested()) {
      // Cleared before each read, so a Ctrl-C that stopped the previous command does not count
      // against the next one.
      ClearInterrupt();
      const LineResult result = input->ReadLine(kPrompt, &line);
      if (result == LineResult::kEnd) break;
      if (result == LineResult::kInterrupted) {
        if (interactive_) continue;   // Ctrl-C at the prompt clears the line
        ShellSession::Fail("interrupted");
        allSucceeded_ = false;
        stopped_ = true;
        break;
      }
      ShellCommand command;
      std::string error;
      if (!ParseShellCommand(line, &command, &error)) {
        const std::string where = input->Where();
        // Parse errors are prefixed with Where(), as in "script.tsl:3: ...", and get no prefix on
        // the terminal.
        ShellSession::Fail((where.empty() ? "" : where + ": ") + error);
        Failed();
        continue;
      }
      if (!session_.Run(command)) Failed();
      // In a script, a Ctrl-C during a command ends the whole run instead of going on to the next
      // line; on the terminal it only stops that command.
      if (!interactive_ && InterruptRequested()) {
        ShellSession::Fail("interrupted");
        allSucceeded_ = false;
        stopped_ = true;
      }
    }
  }

  const ShellOptions& options_;
  bool interactive_;
  ShellSession session_;
  std::unique_ptr<LineInput> terminal_;
  bool allSucceeded_ = true;
  bool stopped_ = false;
};

// Starts the store on root; false (reported, and everything released) when it cannot start.
bool StartStore(const std::string& root, const ShellOptions& options) {
  if (!InitTessel(root.c_str())) {
    // The log path may be unknown when the start failed early; the root's logs/tessel.log is named
    // instead.
    const char* log = GetLogFullPath();
    ShellSession::Fail("the store could not start on " + root + "; see " +
                       (log != nullptr ? std::string(log) : root + "/logs/tessel.log"));
    // DeInitTessel after a failed start releases whatever InitTessel had already set up.
    DeInitTessel();
    return false;
  }
  // The text was checked by ParseShellOptions, so ParseLogLevel returns 0 to 4 here.
  if (!options.logLevel.empty()) SetLogLevel(static_cast<uint32_t>(ParseLogLevel(options.logLevel)));
  if (!ReadPersonalities(options, root)) {
    DeInitTessel();
    return false;
  }
  return true;
}

}  // namespace

int RunShellProgram(int argc, const char* const* argv) {
  ShellOptions options;
  std::string error;
  if (!ParseShellOptions(argc, argv, &options, &error)) return Usage(error);
  // --help wins over --version, and both are answered before the root is prepared or locked.
  if (options.help) {
    fputs(ShellUsageText().c_str(), stdout);
    return SHELL_EXIT_OK;
  }
  if (options.version) {
    printf("tessel %s\n", KT_SHELL_VERSION);
    return SHELL_EXIT_OK;
  }
  // Paths the user gave are taken from where the shell started, before it moves.
  const std::string started = CurrentDirectory();
  for (ScriptSource& script : options.scripts) {
    if (script.isFile && script.text != "-") script.text = AbsolutePath(script.text, started);
  }
  for (std::string& file : options.personalityFiles) file = AbsolutePath(file, started);

  std::string root;
  if (!PrepareWorkplace(options.root, &root, &error)) {
    ShellSession::Fail(error);
    return SHELL_EXIT_NOT_STARTED;
  }
  RootLock lock;
  // The lock is taken before the store starts, so a second shell is refused before it touches the
  // root; it is held until RunShellProgram returns, after DeInitTessel.
  if (!lock.Take(root + "/logs/tessel.lock", &error)) {
    ShellSession::Fail(error);
    return SHELL_EXIT_NOT_STARTED;
  }
  // Any -c or -f makes the run non-interactive, even on a terminal.
  const bool interactive = options.scripts.empty() && isatty(STDIN_FILENO) == 1;
  // libedit reads and shows characters by the locale; the store never depends on it.
  if (interactive) setlocale(LC_CTYPE, "");
  // From here on, Ctrl-C, SIGTERM and SIGHUP set flags instead of ending the process, and a closed
  // output gives failed writes.
  InstallSignalHandlers();
  if (!StartStore(root, options)) return SHELL_EXIT_NOT_STARTED;

  CommandLoop loop(options, interactive);
  loop.Run();
  while (!loop.Finish()) loop.Resume();
  DeInitTessel();
  // allSucceeded is also false when Finish reported unsaved changes.
  return loop.allSucceeded() ? SHELL_EXIT_OK : SHELL_EXIT_FAILED;
}
