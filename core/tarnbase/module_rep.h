// The library's module representation: what the host hangs into its module tree. It holds
// the library's factory and its parent module, answers the tree's queries and walks, and
// decides whether the library may unload.
#pragma once

#include <atomic>

#include "core/tarnbase/module_factory.h"
#include "platform/com/com_ptr.h"

namespace tarnbase {

// Reference counting for the library's static object: it is not counted among the live
// objects, so that "only the factory is alive" can be seen while the module exists.
//
// The module's slots are a binary contract (the leaf's own operations follow slot 13), so no
// virtual destructor may come between them: the last Release deletes the object as `Derived`.
template <class Derived> class CUnkImplStaticObject : public Mirolib::IDShowModuleRep {
public:
    HRESULT QueryInterface(REFIID iid, void** object) override {
        if (object == nullptr) {
            return E_POINTER;
        }
        if (iid == IID_IUnknown || iid == Mirolib::IID_IDShowModuleRep) {
            *object = static_cast<Mirolib::IDShowModuleRep*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return refs_.fetch_add(1, std::memory_order_relaxed) + 1; }
    ULONG Release() override {
        const ULONG left = refs_.fetch_sub(1, std::memory_order_acq_rel) - 1;
        if (left == 0) {
            delete static_cast<Derived*>(this);
        }
        return left;
    }

protected:
    CUnkImplStaticObject() = default;
    ~CUnkImplStaticObject() = default;

private:
    std::atomic<ULONG> refs_{1};
};

class CDShowModuleRep_leaf final : public CUnkImplStaticObject<CDShowModuleRep_leaf> {
public:
    // Takes a reference to the factory and tells it which module it belongs to.
    explicit CDShowModuleRep_leaf(CModuleFactory* factory);
    ~CDShowModuleRep_leaf();

    void GetVersion(Mirolib::ModuleVersion* version) override;
    bool CanUnload() override;
    bool IsLoaded() override { return true; }
    bool Shutdown(bool force) override;
    void SetParent(Mirolib::IDShowModuleRep* parent) override;
    void ChildGone(Mirolib::IDShowModuleRep*) override {}
    Mirolib::IDShowModuleRep* GetParent() override { return parent_.Get(); }
    IUnknown* QueryObject(REFGUID identifier, Mirolib::IDShowModuleRep* requester) override;
    IUnknown* QueryLocalObject(REFGUID identifier, Mirolib::IDShowModuleRep* requester) override;
    bool VisitRoot(Mirolib::IDShowModuleVisitor* visitor, Mirolib::IDShowModuleRep* requester) override;
    bool VisitObjects(REFGUID identifier, Mirolib::IDShowModuleVisitor* visitor,
                      Mirolib::IDShowModuleRep* requester) override;

    // After the interface's slots: the local object for an identifier (no reference), all of
    // them as a task-memory array (the caller frees it; *count 0 and null when none), and
    // whether a factory is held.
    virtual IUnknown* LocalLookup(REFGUID identifier);                      // 14
    virtual IUnknown** LocalList(REFGUID identifier, ULONG* count);         // 15
    virtual bool HasFactory() const { return static_cast<bool>(factory_); } // 16

    bool IsShutDown() const { return shutDown_; }

private:
    ComPtr<CModuleFactory> factory_;
    ComPtr<Mirolib::IDShowModuleRep> parent_;
    bool shutDown_ = false;
};

} // namespace tarnbase
