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
class CUnkImplStaticObject : public Mirolib::IDShowModuleRep {
public:
    HRESULT QueryInterface(REFIID iid, void** object) override;
    ULONG AddRef() override;
    ULONG Release() override;

protected:
    CUnkImplStaticObject() = default;
    virtual ~CUnkImplStaticObject() = default;

private:
    std::atomic<ULONG> refs_{1};
};

class CDShowModuleRep_leaf final : public CUnkImplStaticObject {
public:
    // Takes a reference to the factory and tells it which module it belongs to.
    explicit CDShowModuleRep_leaf(CModuleFactory* factory);
    ~CDShowModuleRep_leaf() override;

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
    virtual IUnknown* LocalLookup(REFGUID identifier);
    virtual IUnknown** LocalList(REFGUID identifier, ULONG* count);
    virtual bool HasFactory() const { return static_cast<bool>(factory_); }

    bool IsShutDown() const { return shutDown_; }

private:
    ComPtr<CModuleFactory> factory_;
    ComPtr<Mirolib::IDShowModuleRep> parent_;
    bool shutDown_ = false;
};

} // namespace tarnbase
