// The resource tables of the loaded modules, and the string and icon loaders.
#include <algorithm>
#include <deque>
#include <map>
#include <mutex>
#include <vector>

#include "platform/win32/last_error.h"
#include "platform/win32/resource_loading.h"
#include "platform/win32/resource_lookup.h"
#include "platform/win32/text_buffers.h"

namespace {

// A loaded icon keeps its own copy of the pixels, so its handle stays good after the module that
// supplied them is unloaded (icons loaded from resources are shared and never freed).
struct LoadedIcon {
    HMODULE module;
    int id;
    int width;
    int height;
    std::vector<uint32_t> pixels;
};

struct ResourceRegistry {
    std::mutex lock; // guards modules and icons
    std::map<HMODULE, const ModuleResources*> modules;
    std::deque<LoadedIcon> icons; // a handle is the index plus one; entries never move
};

// Never destroyed: a module still loaded when the process exits takes its resources back while
// the exit runs, after the statics of this library are gone.
ResourceRegistry& TheRegistry() {
    static auto* registry = new ResourceRegistry;
    return *registry;
}

// Looks `id` up in one table of the module's resources; `table` picks the table.
template <class Entry, class Key>
const Entry* FindEntry(HMODULE module, Key id, std::span<const Entry> ModuleResources::*table) {
    ResourceRegistry& registry = TheRegistry();
    std::lock_guard lock(registry.lock);
    const auto found = registry.modules.find(module);
    if (found == registry.modules.end() || found->second == nullptr) {
        SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
        return nullptr;
    }
    const std::span<const Entry> entries = found->second->*table;
    const auto entry =
        std::find_if(entries.begin(), entries.end(), [id](const Entry& e) { return e.id == id; });
    if (entry == entries.end()) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return nullptr;
    }
    return &*entry;
}

std::u16string_view StringOf(HINSTANCE instance, UINT id) {
    const char16_t* text = FindStringResource(instance, id);
    return text != nullptr ? std::u16string_view(text) : std::u16string_view();
}

} // namespace

void RegisterModuleResources(HMODULE module, const ModuleResources* resources) {
    ResourceRegistry& registry = TheRegistry();
    std::lock_guard lock(registry.lock);
    registry.modules[module] = resources;
}

void UnregisterModuleResources(HMODULE module) {
    ResourceRegistry& registry = TheRegistry();
    std::lock_guard lock(registry.lock);
    registry.modules.erase(module);
}

const DialogTemplate* FindDialogResource(HMODULE module, int id) {
    const DialogResource* entry = FindEntry(module, id, &ModuleResources::dialogs);
    return entry != nullptr ? entry->dialog : nullptr;
}

const char16_t* FindStringResource(HMODULE module, UINT id) {
    const StringResource* entry = FindEntry(module, id, &ModuleResources::strings);
    return entry != nullptr ? entry->text : nullptr;
}

const IconResource* FindIconResource(HMODULE module, int id) {
    return FindEntry(module, id, &ModuleResources::icons);
}

int LoadStringW(HINSTANCE instance, UINT id, LPWSTR buffer, int capacity) {
    const char16_t* text = FindStringResource(instance, id);
    if (buffer == nullptr) {
        return 0;
    }
    if (text == nullptr) {
        if (capacity > 0) {
            buffer[0] = u'\0';
        }
        return 0;
    }
    if (capacity == 0) {
        *reinterpret_cast<LPCWSTR*>(buffer) = text;
        return static_cast<int>(std::u16string_view(text).size());
    }
    return CopyToBuffer(text, buffer, capacity);
}

int LoadStringA(HINSTANCE instance, UINT id, LPSTR buffer, int capacity) {
    if (buffer == nullptr || capacity < 1) {
        return 0;
    }
    return CopyUtf8ToBuffer(StringOf(instance, id), buffer, capacity);
}

HICON LoadIconW(HINSTANCE instance, LPCWSTR name) {
    if (!IS_INTRESOURCE(name)) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND); // resources are named by number only
        return nullptr;
    }
    const int id = static_cast<int>(reinterpret_cast<uintptr_t>(name));
    const IconResource* icon = FindIconResource(instance, id);
    if (icon == nullptr) {
        return nullptr;
    }
    ResourceRegistry& registry = TheRegistry();
    std::lock_guard lock(registry.lock);
    auto& icons = registry.icons;
    auto loaded = std::find_if(icons.begin(), icons.end(),
                               [&](const LoadedIcon& l) { return l.module == instance && l.id == id; });
    if (loaded == icons.end()) {
        const size_t count = icon->pixels != nullptr ? static_cast<size_t>(std::max(icon->width, 0)) *
                                                           static_cast<size_t>(std::max(icon->height, 0))
                                                     : 0;
        icons.push_back({instance, id, count != 0 ? icon->width : 0, count != 0 ? icon->height : 0,
                         std::vector<uint32_t>(icon->pixels, icon->pixels + count)});
        loaded = icons.end() - 1;
    }
    return reinterpret_cast<HICON>(static_cast<uintptr_t>(loaded - icons.begin()) + 1);
}

const uint32_t* IconPixels(HICON icon, int& width, int& height) {
    ResourceRegistry& registry = TheRegistry();
    std::lock_guard lock(registry.lock);
    const auto index = reinterpret_cast<uintptr_t>(icon);
    if (index == 0 || index > registry.icons.size()) {
        return nullptr;
    }
    const LoadedIcon& loaded = registry.icons[index - 1];
    width = loaded.width;
    height = loaded.height;
    return loaded.pixels.data();
}
