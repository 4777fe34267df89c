// StringBuffer: a growable text in which SQL statements, stored queries and key strings are built.
//
// The buffer owns one heap block of capacity + 1 bytes that always holds a zero-terminated text.
// It grows by whole increments, computed in one step, so one long append reallocates once. The
// record and its block belong to whoever initialised it; the block is released with free().
// A buffer has no lock.
#pragma once

#include <cstdint>

struct StringBuffer {
  int32_t length;     // bytes of text held, without the terminator
  char* text;         // capacity + 1 bytes, always zero-terminated
  int32_t capacity;   // text bytes that fit without growing
  int32_t increment;  // growth step, at least 1
};

// Sets the buffer empty with a zero-filled block of capacity + 1 bytes. Answers 1, 99 when the
// block cannot be allocated, 0 for a null buffer, a negative capacity or an increment below 1.
int InitStringBuffer(StringBuffer* buffer, int32_t capacity, int32_t increment);
// InitStringBuffer with capacity 10000 and increment 1000.
int InitDefaultStringBuffer(StringBuffer* buffer);
// Appends a zero-terminated text. Answers 1, 99 when the grown block cannot be allocated or the
// text would not fit in 32 bits (the buffer is then unchanged), 0 for a null buffer or text.
int AppendStringBuffer(StringBuffer* buffer, const char* text);
