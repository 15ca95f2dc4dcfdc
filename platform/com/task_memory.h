// Task memory: blocks that one side allocates and the receiver frees (texts handed out through
// an interface, arrays of object pointers).
#pragma once

#include <cstddef>
#include <string_view>

#include "platform/com/types.h"

void* CoTaskMemAlloc(size_t bytes);
void* CoTaskMemRealloc(void* block, size_t bytes);
void CoTaskMemFree(void* block);

// A zero-terminated task-memory copy of the text; null when memory runs out.
LPOLESTR CoTaskMemDupText(std::u16string_view text);
