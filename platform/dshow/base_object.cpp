/*
 * Defines the library-wide live-object count and CUnknown's reference counting: the count starts
 * at zero, each AddRef through the non-delegating face raises it, and the Release that brings it
 * to zero deletes the object.
 */
#include "platform/dshow/base_object.h"

std::atomic<LONG> CBaseObject::objectsActive_{0};

CUnknown::CUnknown(IUnknown* outer) : owner_(outer ? outer : &nonDelegatingFace_) {}

HRESULT CUnknown::NonDelegatingQueryInterface(REFIID iid, void** object) {
    if (!object)
        return E_POINTER;
    if (iid == IID_IUnknown)
        return GetInterface(NonDelegatingFace(), object);
    *object = nullptr;
    return E_NOINTERFACE;
}

ULONG CUnknown::NonDelegatingAddRef() {
    return ULONG(refCount_.fetch_add(1) + 1);
}

ULONG CUnknown::NonDelegatingRelease() {
    const LONG left = refCount_.fetch_sub(1) - 1;
    if (left == 0) {
        delete this;
        return 0;
    }
    return ULONG(left > 1 ? left : 1);
}

HRESULT GetInterface(IUnknown* face, void** object) {
    if (!object)
        return E_POINTER;
    *object = face;
    face->AddRef();
    return S_OK;
}
