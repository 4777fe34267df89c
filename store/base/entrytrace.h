// The store's entry line: the [TRACE] line a store operation writes when it starts.
#pragma once

// Writes [TRACE] "@@@ Inside <operation> @@@\n". Operations whose entry line has another shape
// (more at signs, a tab, parentheses) write it themselves, because the log texts are fixed.
void LogEntry(const char* operation);
