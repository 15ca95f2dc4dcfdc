// The root of the host's module tree and the host's own factory.
#pragma once

#include <utility>
#include <vector>

#include "platform/com/com_object.h"
#include "platform/com/com_ptr.h"
#include "platform/mirolib/module_tree.h"

namespace Mirolib {

// The host's factory: it offers no objects; `enumObjects` answers the type information of the
// property interfaces (unless the host was built without it).
class HostFactory final : public ComObject<IDShowFactoryImpl> {
public:
    explicit HostFactory(bool offersTypeInfo) : offersTypeInfo_(offersTypeInfo) {}

    IUnknown* enumObjects(REFGUID identifier) override;
    int32_t getObjectRank(const GUID*) override { return 0; }
    IUnknown* getObjectItf(const GUID*, REFIID) override { return nullptr; }
    IUnknown* getObjectItfAddData(const GUID*, REFIID, void*) override { return nullptr; }
    bool getTypeInfo(REFGUID identifier, ITypeInfo** typeInfo) override;
    int32_t getAnyObjectRank() override { return 0; }
    int32_t getRankOf(REFGUID) override { return 0; }
    IUnknown* getAnyObjectItf(REFIID) override { return nullptr; }
    IUnknown* getObjectItfOf(REFGUID, REFIID) override { return nullptr; }

private:
    void* FindFace(REFIID iid) override;
    const bool offersTypeInfo_;
};

// The root module: keeps the host's services as local objects and the attached plug-in modules
// as children (one reference each, given back when a child reports ChildGone).
class HostModule final : public ComObject<IDShowModuleRep> {
public:
    // Offers `object` (reference added) under the identifier.
    void AddLocalObject(REFGUID identifier, IUnknown* object);
    // Hangs a module into the tree: keeps it and makes this module its parent.
    void AttachChild(IDShowModuleRep* child);
    size_t ChildCount() const { return children_.size(); }

    void GetVersion(ModuleVersion* version) override;
    bool CanUnload() override { return children_.empty(); }
    bool IsLoaded() override { return true; }
    bool Shutdown(bool force) override;
    void SetParent(IDShowModuleRep*) override {}
    void ChildGone(IDShowModuleRep* child) override;
    IDShowModuleRep* GetParent() override { return nullptr; }
    IUnknown* QueryObject(REFGUID identifier, IDShowModuleRep* requester) override;
    IUnknown* QueryLocalObject(REFGUID identifier, IDShowModuleRep* requester) override;
    bool VisitRoot(IDShowModuleVisitor* visitor, IDShowModuleRep* requester) override;
    bool VisitObjects(REFGUID identifier, IDShowModuleVisitor* visitor, IDShowModuleRep* requester) override;

private:
    void* FindFace(REFIID iid) override;
    std::vector<std::pair<GUID, ComPtr<IUnknown>>> locals_;
    std::vector<ComPtr<IDShowModuleRep>> children_;
};

} // namespace Mirolib
