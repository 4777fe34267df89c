// The shell's line sources; see lineinput.h.
#include "shell/lineinput.h"

#include <histedit.h>

#include <cerrno>
#include <cstdlib>

#include "shell/progress.h"

namespace {

// The editline prompt callback receives no user data, so ReadLine stores the current prompt here
// before each el_gets.
const char* gv_prompt = "";

char* PromptOf(EditLine*) { return const_cast<char*>(gv_prompt); }

class TerminalInput : public LineInput {
 public:
  TerminalInput() {
    const char* home = getenv("HOME");
    // Without HOME, history is kept for the session only: nothing is loaded or saved.
    if (home != nullptr && *home != '\0') historyPath_ = std::string(home) + "/.tessel_history";
    history_ = history_init();
    HistEvent event;
    history(history_, &event, H_SETSIZE, 1000);
    // An entry identical to the previous one is not entered again. The list holds at most 1000
    // entries.
    history(history_, &event, H_SETUNIQUE, 1);
    if (!historyPath_.empty()) history(history_, &event, H_LOAD, historyPath_.c_str());
    editLine_ = el_init("tessel", stdin, stdout, stderr);
    el_set(editLine_, EL_EDITOR, "emacs");
    el_set(editLine_, EL_PROMPT, PromptOf);
    el_set(editLine_, EL_HIST, history, history_);
  }
  ~TerminalInput() override {
    HistEvent event;
    // History is saved before the editline and history handles are released.
    if (!historyPath_.empty()) history(history_, &event, H_SAVE, historyPath_.c_str());
    el_end(editLine_);
    history_end(history_);
  }

  LineResult ReadLine(const char* prompt, std::string* line) override {
    gv_prompt = prompt;
    int count = 0;
    // errno is cleared first, so a stale EINTR from an earlier call is not taken for an interrupt.
    errno = 0;
    const char* text = el_gets(editLine_, &count);
    // No text means either an interrupt or the end of input, such as Ctrl-D on an empty line. An
    // interrupt is checked first, so only the real end of input returns kEnd.
    if (text == nullptr || count <= 0) {
      if (InterruptRequested() || errno == EINTR) {
        // The line typed so far is dropped: the next read starts on a fresh one.
        el_reset(editLine_);
        fputc('\n', stdout);
        fflush(stdout);
        return LineResult::kInterrupted;
      }
      return LineResult::kEnd;
    }
    *line = text;
    while (!line->empty() && (line->back() == '\n' || line->back() == '\r')) line->pop_back();
    // Blank lines are returned to the caller but are not entered into history.
    if (line->find_first_not_of(" \t") != std::string::npos) {
      HistEvent event;
      history(history_, &event, H_ENTER, line->c_str());
    }
    return LineResult::kLine;
  }

 private:
  std::string historyPath_;
  History* history_ = nullptr;
  EditLine* editLine_ = nullptr;
};

class StreamInput : public LineInput {
 public:
  StreamInput(FILE* stream, std::string name) : stream_(stream), name_(std::move(name)) {}
  ~StreamInput() override {
    free(buffer_);
    // stdin is left open; any other stream is owned and closed here.
    if (stream_ != stdin) fclose(stream_);
  }

  LineResult ReadLine(const char*, std::string* line) override {
    errno = 0;
    // getline reuses and grows buffer_ across calls. The buffer is freed once, in the destructor.
    const ssize_t length = getline(&buffer_, &capacity_, stream_);
    if (length < 0) {
      if (errno == EINTR || InterruptRequested()) return LineResult::kInterrupted;
      return LineResult::kEnd;
    }
    // lineNumber_ counts the lines read so far, so Where() names the line just returned.
    ++lineNumber_;
    line->assign(buffer_, static_cast<size_t>(length));
    while (!line->empty() && (line->back() == '\n' || line->back() == '\r')) line->pop_back();
    return LineResult::kLine;
  }

  std::string Where() const override { return name_ + ":" + std::to_string(lineNumber_); }

 private:
  FILE* stream_;
  std::string name_;
  char* buffer_ = nullptr;
  size_t capacity_ = 0;
  int lineNumber_ = 0;
};

class TextInput : public LineInput {
 public:
  explicit TextInput(std::vector<std::string> texts) : texts_(std::move(texts)) {}
  LineResult ReadLine(const char*, std::string* line) override {
    // The prompt is ignored; once every text has been given, each further call returns kEnd.
    if (next_ >= texts_.size()) return LineResult::kEnd;
    *line = texts_[next_++];
    return LineResult::kLine;
  }

 private:
  std::vector<std::string> texts_;
  size_t next_ = 0;
};

}  // namespace

std::unique_ptr<LineInput> OpenTerminalInput() { return std::make_unique<TerminalInput>(); }

std::unique_ptr<LineInput> OpenStreamInput(FILE* stream, const std::string& name) {
  // The stream's ownership passes to the input, which closes it unless it is stdin.
  return std::make_unique<StreamInput>(stream, name);
}

std::unique_ptr<LineInput> OpenTextInput(std::vector<std::string> texts) {
  return std::make_unique<TextInput>(std::move(texts));
}
