// The generic class factory of a server built on the base classes: a table of the classes the
// server makes (CFactoryTemplate), one factory object per request for a class, and the counts that
// decide whether the server may be unloaded.
#pragma once

#include <span>

#include "platform/com/activation.h"
#include "platform/com/class_factory.h"
#include "platform/dshow/base_object.h"
#include "platform/win32/types.h"

// Makes a new object aggregated by `outer` (or standing alone); null on failure with the reason
// written to `result`.
using LPFNNewCOMObject = CUnknown* (*)(IUnknown* outer, HRESULT* result);
// Run when the server is loaded (true) or unloaded (false); this stack's servers have none.
using LPFNInitRoutine = void (*)(BOOL loading, const CLSID* clsid);

// One class of the server.
struct CFactoryTemplate {
    const WCHAR* m_Name; // display name, registered as the class key's default value
    const CLSID* m_ClsID;
    LPFNNewCOMObject m_lpfnNew;
    LPFNInitRoutine m_lpfnInit;        // may be null
    const void* m_pAMovieSetup_Filter; // filter set-up data; null for classes that are no filters
};

class CClassFactory final : public IClassFactory, public CBaseObject {
public:
    explicit CClassFactory(const CFactoryTemplate* factoryTemplate) : template_(factoryTemplate) {}

    HRESULT QueryInterface(REFIID iid, void** object) override;
    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** object) override;
    HRESULT LockServer(BOOL lock) override;

    // The server's locks: raised and lowered by LockServer, from any thread.
    static LONG ServerLocks() { return locks_.load(); }

private:
    ~CClassFactory() override = default;

    const CFactoryTemplate* template_;
    std::atomic<LONG> refCount_{0};
    static std::atomic<LONG> locks_;
};

// DllGetClassObject over a class table: a new factory for `clsid` with one reference.
// E_NOINTERFACE for an interface other than IUnknown and IClassFactory (before any lookup),
// CLASS_E_CLASSNOTAVAILABLE for a class the table lacks.
HRESULT GetClassObjectFromTemplates(std::span<const CFactoryTemplate> templates, REFCLSID clsid, REFIID iid,
                                    void** object);
// DllCanUnloadNow: S_OK when no object of the server lives and no lock is held, S_FALSE otherwise.
HRESULT CanUnloadServerNow();
