#include "platform/kernel/object_manager.h"

#include <atomic>
#include <map>
#include <mutex>
#include <new>

#include "platform/kernel/irql.h"

namespace {

// In front of every object's body, in the same pool block.
struct alignas(16) ObjectHeader {
    uint32_t magic;
    POBJECT_TYPE type;
    std::atomic<LONG_PTR> references; // handles and pointer references together
};
constexpr uint32_t kLiveObject = 0x6A624F4C; // "LObj"

ObjectHeader* HeaderOf(PVOID object) {
    auto* header = static_cast<ObjectHeader*>(object) - 1;
    if (!object || header->magic != kLiveObject)
        KeBugCheckEx("INVALID_OBJECT_REFERENCE", "a reference to something that is not a live object");
    return header;
}

// One open handle: the object it holds a reference on and the access it was opened with.
struct HandleEntry {
    PVOID object;
    ACCESS_MASK grantedAccess;
};

struct HandleTable {
    std::mutex lock; // guards entries and nextHandle; no other lock is taken while it is held
    std::map<ULONG_PTR, HandleEntry> entries;
    ULONG_PTR nextHandle = 4; // handle values are multiples of 4, never 0
};

// Never destroyed: threads of the stand-ins may still close handles while the process exits.
HandleTable& Handles() {
    static auto* table = new HandleTable;
    return *table;
}

} // namespace

PVOID kobject::Create(POBJECT_TYPE type, size_t bodyBytes) {
    void* block = ExAllocatePoolWithTag(NonPagedPool, sizeof(ObjectHeader) + bodyBytes, type->PoolTag);
    if (!block)
        return nullptr;
    auto* header = new (block) ObjectHeader;
    header->magic = kLiveObject;
    header->type = type;
    header->references.store(1, std::memory_order_relaxed);
    return header + 1;
}

HANDLE kobject::OpenHandle(PVOID object, ACCESS_MASK access) {
    ObfReferenceObject(object);
    HandleTable& table = Handles();
    std::lock_guard guard(table.lock);
    ULONG_PTR value = table.nextHandle;
    table.nextHandle += 4;
    table.entries.emplace(value, HandleEntry{object, access});
    return reinterpret_cast<HANDLE>(value);
}

POBJECT_TYPE kobject::TypeOf(PVOID object) {
    return HeaderOf(object)->type;
}

NTSTATUS ObReferenceObjectByHandle(HANDLE handle, ACCESS_MASK desiredAccess, POBJECT_TYPE objectType,
                                   KPROCESSOR_MODE accessMode, PVOID* object,
                                   POBJECT_HANDLE_INFORMATION handleInformation) {
    HandleTable& table = Handles();
    std::lock_guard guard(table.lock);
    auto found = table.entries.find(reinterpret_cast<ULONG_PTR>(handle));
    if (found == table.entries.end())
        return STATUS_INVALID_HANDLE;
    const HandleEntry& entry = found->second;
    if (objectType && kobject::TypeOf(entry.object) != objectType)
        return STATUS_OBJECT_TYPE_MISMATCH;
    if (accessMode == UserMode && (desiredAccess & ~entry.grantedAccess) != 0)
        return STATUS_ACCESS_DENIED;
    // The handle's own reference keeps the object alive while the table lock is held.
    ObfReferenceObject(entry.object);
    *object = entry.object;
    if (handleInformation)
        *handleInformation = OBJECT_HANDLE_INFORMATION{0, entry.grantedAccess};
    return STATUS_SUCCESS;
}

LONG_PTR ObfReferenceObject(PVOID object) {
    return HeaderOf(object)->references.fetch_add(1, std::memory_order_relaxed) + 1;
}

LONG_PTR ObfDereferenceObject(PVOID object) {
    ObjectHeader* header = HeaderOf(object);
    const LONG_PTR remaining = header->references.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (remaining < 0)
        KeBugCheckEx("REFERENCE_BY_POINTER", "object dereferenced more often than referenced");
    if (remaining == 0) {
        POBJECT_TYPE type = header->type;
        if (type->DeleteProcedure)
            type->DeleteProcedure(object);
        header->~ObjectHeader();
        ExFreePoolWithTag(header, type->PoolTag);
    }
    return remaining;
}

NTSTATUS ZwClose(HANDLE handle) {
    AssertIrqlAtMost(PASSIVE_LEVEL, "ZwClose above passive level");
    PVOID object;
    {
        HandleTable& table = Handles();
        std::lock_guard guard(table.lock);
        auto found = table.entries.find(reinterpret_cast<ULONG_PTR>(handle));
        if (found == table.entries.end())
            return STATUS_INVALID_HANDLE;
        object = found->second.object;
        table.entries.erase(found);
    }
    ObfDereferenceObject(object);
    return STATUS_SUCCESS;
}
