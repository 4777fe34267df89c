// Helpers shared by the store's test programs: a log captured at the trace level and the log's
// form of a message.
#pragma once

#include <string>

#include "support/testsupport.h"

namespace storetest {

using kttest::AsLogged;

// The log opened at the trace level in a temporary directory for the life of the object.
class CapturedLog {
 public:
  CapturedLog() : log_(dir_.path(), "store.log", 4) {}
  std::string Text() const { return log_.Contents(); }
  // True when the log holds the message written with the given tag ("[ERROR]" ...).
  bool Has(const std::string& tag, const std::string& message) const {
    return Text().find(tag + " " + AsLogged(message)) != std::string::npos;
  }
  size_t Count(const std::string& tag, const std::string& message) const {
    std::string text = Text();
    std::string needle = tag + " " + AsLogged(message);
    size_t count = 0;
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) {
      ++count;
    }
    return count;
  }
  bool HasErrors() const { return Text().find("[ERROR]") != std::string::npos; }
  const kttest::TempDir& dir() const { return dir_; }

 private:
  kttest::TempDir dir_;
  kttest::ScopedTestLog log_;
};

}  // namespace storetest
