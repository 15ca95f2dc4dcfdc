/*
 * Implements the per-class factory and the server's two exports: GetClassObjectFromTemplates finds
 * the CLSID in the class table and hands out a new CClassFactory, whose CreateInstance calls that
 * template's creation function. A factory is itself a CBaseObject, so a live factory also keeps
 * CanUnloadServerNow answering S_FALSE.
 */
#include "platform/dshow/class_factory.h"

#include <new>

std::atomic<LONG> CClassFactory::locks_{0};

HRESULT CClassFactory::QueryInterface(REFIID iid, void** object) {
    if (!object)
        return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IClassFactory) {
        *object = static_cast<IClassFactory*>(this);
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

ULONG CClassFactory::AddRef() {
    return ULONG(refCount_.fetch_add(1) + 1);
}

ULONG CClassFactory::Release() {
    const LONG left = refCount_.fetch_sub(1) - 1;
    if (left == 0)
        delete this;
    return ULONG(left);
}

HRESULT CClassFactory::CreateInstance(IUnknown* outer, REFIID iid, void** object) {
    if (!object)
        return E_POINTER;
    *object = nullptr;
    // An aggregated object can only be handed to its outer object as its own IUnknown.
    if (outer && iid != IID_IUnknown)
        return E_NOINTERFACE;
    HRESULT result = S_OK;
    // A creator may return an object together with a failure code; that object is still destroyed
    // below.
    CUnknown* created = template_->m_lpfnNew(outer, &result);
    if (!created)
        return FAILED(result) ? result : E_OUTOFMEMORY;
    IUnknown* face = created->NonDelegatingFace();
    if (FAILED(result)) {
        // Through the count, so the object goes the way it would at its last release.
        face->AddRef();
        face->Release();
        return result;
    }
    // The new object's count starts at zero: AddRef makes it 1, a successful QueryInterface 2, and
    // Release brings it back to 1, the caller's reference; a failed QueryInterface leaves 1, and
    // the Release deletes the object.
    face->AddRef();
    result = face->QueryInterface(iid, object);
    face->Release();
    return result;
}

HRESULT CClassFactory::LockServer(BOOL lock) {
    if (lock)
        locks_.fetch_add(1);
    else
        locks_.fetch_sub(1);
    return S_OK;
}

HRESULT GetClassObjectFromTemplates(std::span<const CFactoryTemplate> templates, REFCLSID clsid, REFIID iid,
                                    void** object) {
    if (!object)
        return E_POINTER;
    *object = nullptr;
    if (iid != IID_IUnknown && iid != IID_IClassFactory)
        return E_NOINTERFACE;
    // The first table entry with this CLSID wins.
    for (const CFactoryTemplate& entry : templates) {
        if (*entry.m_ClsID != clsid)
            continue;
        // One new factory per request; its count stays at zero until the AddRef below.
        auto* factory = new (std::nothrow) CClassFactory(&entry);
        if (!factory)
            return E_OUTOFMEMORY;
        factory->AddRef();
        *object = static_cast<IClassFactory*>(factory);
        return S_OK;
    }
    return CLASS_E_CLASSNOTAVAILABLE;
}

HRESULT CanUnloadServerNow() {
    return CClassFactory::ServerLocks() > 0 || CBaseObject::ObjectsActive() != 0 ? S_FALSE : S_OK;
}
