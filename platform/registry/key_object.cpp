/*
 * Creates and resolves key objects. OpenKeyHandle gives each open its own object holding the key's
 * row and store generation, owned only by the new handle. KeyReference::Take turns a handle back
 * into that object and holds it until destruction; CheckStore then refuses keys from a replaced
 * store.
 */
#include "platform/registry/key_object.h"

namespace {

OBJECT_TYPE keyType{"Key", kKeyObjectTag, nullptr}; // a key object holds nothing to release
POBJECT_TYPE keyTypePointer = &keyType;

} // namespace

POBJECT_TYPE* CmKeyObjectType = &keyTypePointer;

namespace registry {

NTSTATUS OpenKeyHandle(KeyId key, uint64_t generation, ACCESS_MASK access, PHANDLE handle) {
    auto* object = static_cast<KeyObject*>(kobject::Create(&keyType, sizeof(KeyObject)));
    if (!object)
        return STATUS_INSUFFICIENT_RESOURCES;
    *object = KeyObject{key, generation};
    *handle = kobject::OpenHandle(object, access);
    ObDereferenceObject(object); // the handle's reference is the only one
    return STATUS_SUCCESS;
}

KeyReference::~KeyReference() {
    if (object_)
        ObDereferenceObject(object_);
}

NTSTATUS KeyReference::Take(HANDLE handle, ACCESS_MASK needed) {
    PVOID object = nullptr;
    OBJECT_HANDLE_INFORMATION information{};
    const NTSTATUS status =
        ObReferenceObjectByHandle(handle, needed, *CmKeyObjectType, KernelMode, &object, &information);
    if (!NT_SUCCESS(status))
        return status;
    object_ = static_cast<KeyObject*>(object);
    granted_ = information.GrantedAccess;
    // object_ is kept even when access is denied, so the destructor still releases the reference.
    return (granted_ & needed) == needed ? STATUS_SUCCESS : STATUS_ACCESS_DENIED;
}

NTSTATUS KeyReference::CheckStore(uint64_t generation) const {
    // Needs a successful Take first, since object_ is dereferenced unchecked.
    return object_->generation == generation ? STATUS_SUCCESS : STATUS_KEY_DELETED;
}

} // namespace registry
