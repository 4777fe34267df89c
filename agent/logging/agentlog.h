// Opening the agent's own log: the writer set up with the level that the agent's registry key
// names.
//
// Kept apart from the log writer so that the writer does not depend on the registry reader, which
// itself writes to the log. Owns nothing: the settings it makes belong to the writer, and the lock
// list's mutex it creates belongs to the lock list.
#pragma once

// Creates the lock list's mutex, reads the event-enabled flag (KTEventEnabled) into
// gv_eventEnabled, sets the writer's defaults, then configures fileName in logDirectory at the
// level of "KTAgentLogLevel" (2 when the value cannot be read) and opens the file: truncated when
// openMode is 2, appended to otherwise. 0 when the log is open, or was open already; 13 when the
// settings cannot be stored or the file cannot be opened (then no log is open, and the settings
// stay until FreeLogSettings). Close with CloseLogFile and FreeLogSettings.
int OpenAgentLog(const char* fileName, const char* logDirectory, int openMode);
