// C run-time file access (streams and directory creation) with Windows path separators.
//
// The log writer works with C streams and the C run time's directory creation, as the agent's
// tools always have. Paths may use "\\" or "/" between components; both separate them here.
#pragma once

#include <cstdio>

// fopen with the path's separators made native. Null on failure (errno and last error set).
FILE* PlOpenStream(const char* path, const char* mode);

// Creates one directory. Answers 0 when created, otherwise the C run time's error number
// (17 when it exists already, 2 when its parent is missing).
int PlMakeDirectory(const char* path);
