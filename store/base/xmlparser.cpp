// libxml2's one-time set-up; see xmlparser.h.
#include "store/base/xmlparser.h"

#include <libxml/parser.h>

#include <mutex>

void InitXmlParserOnce() {
  static std::once_flag initialised;
  std::call_once(initialised, [] { xmlInitParser(); });
}
