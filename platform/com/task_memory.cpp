/*
 * Task memory on the C heap: a request for zero bytes, fresh or in a reallocation, asks for one
 * byte instead, so success gives a non-null block, and a text copy gets a zero terminator.
 */
#include "platform/com/task_memory.h"

#include <cstdlib>
#include <cstring>

void* CoTaskMemAlloc(size_t bytes) {
    return std::malloc(bytes == 0 ? 1 : bytes);
}

void* CoTaskMemRealloc(void* block, size_t bytes) {
    return std::realloc(block, bytes == 0 ? 1 : bytes);
}

void CoTaskMemFree(void* block) {
    std::free(block);
}

LPOLESTR CoTaskMemDupText(std::u16string_view text) {
    auto* copy = static_cast<LPOLESTR>(CoTaskMemAlloc((text.size() + 1) * sizeof(OLECHAR)));
    if (copy == nullptr) {
        return nullptr;
    }
    std::memcpy(copy, text.data(), text.size() * sizeof(OLECHAR));
    copy[text.size()] = u'\0';
    return copy;
}
