// Opening the agent's own log with the level read from the agent's registry key (see agentlog.h).
#include "agent/logging/agentlog.h"

#include <cstdint>

#include "agent/logging/logwriter.h"
#include "agent/settings/registrysettings.h"
#include "common/locklist.h"

namespace {

const int kOpenFailed = 13;
const int32_t kOpenTruncated = 2;
// The level when the registry does not name one: errors and information.
const uint32_t kFallbackLevel = 2;

}  // namespace

int OpenAgentLog(const char* fileName, const char* directory, int openMode) {
  InitMutex();
  ReadEventEnabled(&gv_eventEnabled);
  if (!SetLogDefaults()) return kOpenFailed;
  uint32_t level = 0;
  if (ReadDwordRegistryData(PL_HKEY_LOCAL_MACHINE, gv_agentRegistryKeys[0], "KTAgentLogLevel",
                            &level) != 0)
    level = kFallbackLevel;
  if (!ConfigureLog(fileName, directory, level)) return kOpenFailed;
  bool opened = openMode == kOpenTruncated ? OpenNewLogFile() : OpenLogFileForAppend();
  return opened ? 0 : kOpenFailed;
}
