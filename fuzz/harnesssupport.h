// Small pieces every fuzz harness and libFuzzer entry point shares: a printable form of input bytes
// for failure descriptions, and the process log opened at the trace level into a discarding stream
// so that every log line's formatting is exercised too.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

#include "agent/logging/logwriter.h"
#include "common/locklist.h"

// The text in double quotes, with printable ASCII as it is and any other byte, a quote or a
// backslash as "\xNN".
inline std::string Printable(std::string_view text) {
  std::string shown = "\"";
  for (unsigned char c : text) {
    if (c >= 32 && c < 127 && c != '"' && c != '\\') {
      shown += static_cast<char>(c);
    } else {
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02x", c);
      shown += hex;
    }
  }
  return shown + "\"";
}

// A stream that accepts every write and keeps nothing: the log writer flushes after each line, and
// a flush into it costs a call instead of a system call, so the harnesses spend their time on the
// code they test.
inline FILE* OpenDiscardingStream() {
  cookie_io_functions_t discard = {};
  discard.write = [](void*, const char*, size_t size) -> ssize_t {
    return static_cast<ssize_t>(size);
  };
  return fopencookie(nullptr, "w", discard);
}

// Opens the process log at the trace level into a discarding stream (the log stays closed when
// the stream cannot be made).
inline void OpenTraceLogIntoNull() {
  InitMutex();
  SetLogDefaults();
  SetLogLevel(4);
  FILE* sink = OpenDiscardingStream();
  if (sink != nullptr) SetLogFilePtr(sink);
}
