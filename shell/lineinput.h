// Where the shell's command lines come from: the terminal through libedit (line editing and
// history), a file or pipe, or the texts of -c.
//
// Each source owns what it opened (libedit's state and history, a file) and releases it when it
// goes; the terminal's history is kept in ~/.tessel_history.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

enum class LineResult { kLine, kEnd, kInterrupted };

class LineInput {
 public:
  virtual ~LineInput() = default;
  // The next line without its line end.
  virtual LineResult ReadLine(const char* prompt, std::string* line) = 0;
  // Where the current line came from, for messages ("script.tsl:3"); "" on the terminal.
  virtual std::string Where() const { return ""; }
};

// The terminal: libedit with emacs key bindings and history; Ctrl-C clears the line.
std::unique_ptr<LineInput> OpenTerminalInput();
// An open stream read line by line (CR LF or LF); name is used in Where(). The stream is closed
// with the source unless it is standard input.
std::unique_ptr<LineInput> OpenStreamInput(FILE* stream, const std::string& name);
// The given texts, one command each.
std::unique_ptr<LineInput> OpenTextInput(std::vector<std::string> texts);
