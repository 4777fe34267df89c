// Small pieces every fuzz harness and libFuzzer entry point shares: a printable form of input bytes
// for failure descriptions, and the process log opened at the trace level into /dev/null so that
// every log line's formatting is exercised too.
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

// Opens the process log at the trace level into /dev/null (the log stays closed when /dev/null
// cannot be opened).
inline void OpenTraceLogIntoNull() {
  InitMutex();
  SetLogDefaults();
  SetLogLevel(4);
  FILE* sink = std::fopen("/dev/null", "w");
  if (sink != nullptr) SetLogFilePtr(sink);
}
