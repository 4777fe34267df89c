// StringBuffer: growth by whole increments, one reallocation per append at most.
#include "store/db/stringbuffer.h"

#include <cstdlib>
#include <cstring>

#include "common/status.h"

namespace {

// Defaults for InitDefaultStringBuffer: room for 10000 characters, grown 1000 at a time.
constexpr int32_t kDefaultCapacity = 10000;
constexpr int32_t kDefaultIncrement = 1000;

}  // namespace

int InitStringBuffer(StringBuffer* buffer, int32_t capacity, int32_t increment) {
  // A capacity of 0 is allowed. The increment must be at least 1 so that growth always makes
  // progress.
  if (buffer == nullptr || capacity < 0 || increment < 1) return KT_STATUS_FAILURE;
  // The extra zero-filled byte keeps the text terminated even when it is empty or exactly full.
  char* block = static_cast<char*>(calloc(static_cast<size_t>(capacity) + 1, 1));
  if (block == nullptr) return KT_STATUS_NO_MEMORY;
  buffer->length = 0;
  buffer->text = block;
  buffer->capacity = capacity;
  buffer->increment = increment;
  return KT_STATUS_SUCCESS;
}

int InitDefaultStringBuffer(StringBuffer* buffer) {
  return InitStringBuffer(buffer, kDefaultCapacity, kDefaultIncrement);
}

int AppendStringBuffer(StringBuffer* buffer, const char* text) {
  if (buffer == nullptr || buffer->text == nullptr || text == nullptr) return KT_STATUS_FAILURE;
  const int64_t added = static_cast<int64_t>(strlen(text));
  const int64_t needed = static_cast<int64_t>(buffer->length) + added;
  // A text that exactly fills the capacity still fits, since the block has one byte beyond
  // capacity for the terminator.
  if (needed <= buffer->capacity) {
    memcpy(buffer->text + buffer->length, text, static_cast<size_t>(added) + 1);
    buffer->length = static_cast<int32_t>(needed);
    return KT_STATUS_SUCCESS;
  }
  if (buffer->increment < 1) return KT_STATUS_FAILURE;
  // The smallest whole number of increments that makes room for the text.
  const int64_t missing = needed - buffer->capacity;
  // Example: capacity 10000, length 9990, adding 25 gives needed 10015, missing 15, steps 1 and
  // grown 11000.
  const int64_t steps = (missing + buffer->increment - 1) / buffer->increment;
  const int64_t grown = buffer->capacity + steps * static_cast<int64_t>(buffer->increment);
  // The sizes are computed in 64 bits, and the result is refused when it cannot fit the int32
  // capacity.
  if (grown > INT32_MAX) return KT_STATUS_NO_MEMORY;
  char* block = static_cast<char*>(calloc(static_cast<size_t>(grown) + 1, 1));
  if (block == nullptr) return KT_STATUS_NO_MEMORY;
  memcpy(block, buffer->text, static_cast<size_t>(buffer->length));
  memcpy(block + buffer->length, text, static_cast<size_t>(added) + 1);
  // The old block is freed only after the new one holds everything, so on failure the buffer is
  // left unchanged.
  free(buffer->text);
  buffer->text = block;
  buffer->capacity = static_cast<int32_t>(grown);
  buffer->length = static_cast<int32_t>(needed);
  return KT_STATUS_SUCCESS;
}
