/*
 * Implements the leaf module that links the library's factory into the host's module tree. The
 * constructor and destructor tie and untie the factory's back pointer. SetParent stores the parent
 * and fetches the log target through QueryObject, and Shutdown clears that target and tells the
 * parent once. Queries try LocalLookup first, which knows only the factory. Queries and visits are
 * passed up to the parent unless the parent itself is asking.
 */
#include "core/tarnbase/module_rep.h"

#include "core/tarnbase/live_objects.h"
#include "core/tarnbase/log_target.h"
#include "platform/com/task_memory.h"

namespace tarnbase {

CDShowModuleRep_leaf::CDShowModuleRep_leaf(CModuleFactory* factory) : factory_(factory) {
    if (factory_) {
        factory_->SetModule(this);
    }
}

CDShowModuleRep_leaf::~CDShowModuleRep_leaf() {
    if (factory_) {
        factory_->SetModule(nullptr);
    }
}

void CDShowModuleRep_leaf::GetVersion(Mirolib::ModuleVersion* version) {
    if (version != nullptr) {
        *version = {3, 2};
    }
}

bool CDShowModuleRep_leaf::CanUnload() {
    // The factory is counted among live objects but this module is not, so with a factory a count
    // of 1 means nothing else is alive.
    return LiveObjectCount() == (factory_ ? 1 : 0);
}

bool CDShowModuleRep_leaf::Shutdown(bool force) {
    // A second shutdown finds nothing left to do; the parent was told and released once.
    if (shutDown_) {
        return true;
    }
    if (!force && !CanUnload()) {
        return false;
    }
    logutil::target().Clear();
    // Moving parent_ out empties it, and the moved pointer releases the parent at the end of this
    // block.
    if (auto parent = std::move(parent_)) {
        parent->ChildGone(this);
    }
    shutDown_ = true;
    return true;
}

void CDShowModuleRep_leaf::SetParent(Mirolib::IDShowModuleRep* parent) {
    // Stored before the query so a log target not found locally can be asked of the parent.
    parent_ = ComPtr<Mirolib::IDShowModuleRep>(parent);
    // QueryObject returns a referenced object, which Attach adopts; Set adds the log target's own
    // reference.
    auto logTarget = ComPtr<IUnknown>::Attach(QueryObject(Mirolib::SID_LogTarget, this));
    logutil::target().Set(logTarget.Get());
}

IUnknown* CDShowModuleRep_leaf::QueryObject(REFGUID identifier, Mirolib::IDShowModuleRep* requester) {
    IUnknown* local = QueryLocalObject(identifier, requester);
    // A query that came from the parent is not sent back to it, which stops an endless bounce
    // between the two.
    if (local != nullptr || (requester != nullptr && requester == parent_.Get())) {
        if (local != nullptr) {
            local->AddRef();
        }
        return local;
    }
    return parent_ ? parent_->QueryObject(identifier, this) : nullptr;
}

IUnknown* CDShowModuleRep_leaf::QueryLocalObject(REFGUID identifier,
                                                 Mirolib::IDShowModuleRep* /*requester*/) {
    return LocalLookup(identifier);
}

bool CDShowModuleRep_leaf::VisitRoot(Mirolib::IDShowModuleVisitor* visitor,
                                     Mirolib::IDShowModuleRep* requester) {
    if (parent_ && parent_.Get() != requester) {
        return parent_->VisitRoot(visitor, this);
    }
    return visitor != nullptr && visitor->VisitModule(this, requester);
}

bool CDShowModuleRep_leaf::VisitObjects(REFGUID identifier, Mirolib::IDShowModuleVisitor* visitor,
                                        Mirolib::IDShowModuleRep* requester) {
    if (parent_ && parent_.Get() != requester) {
        return parent_->VisitObjects(identifier, visitor, requester);
    }
    if (visitor == nullptr) {
        return false;
    }
    ULONG count = 0;
    IUnknown** objects = LocalList(identifier, &count);
    bool result = true;
    for (ULONG i = 0; i < count && result; ++i) {
        result = visitor->VisitObject(identifier, objects[i]);
    }
    CoTaskMemFree(objects);
    return result;
}

IUnknown* CDShowModuleRep_leaf::LocalLookup(REFGUID identifier) {
    if (identifier == Mirolib::IID_IDShowFactoryImpl && factory_) {
        return static_cast<Mirolib::IDShowFactoryImpl*>(factory_.Get());
    }
    return nullptr;
}

IUnknown** CDShowModuleRep_leaf::LocalList(REFGUID identifier, ULONG* count) {
    *count = 0;
    IUnknown* object = LocalLookup(identifier);
    if (object == nullptr) {
        return nullptr;
    }
    auto** list = static_cast<IUnknown**>(CoTaskMemAlloc(sizeof(IUnknown*)));
    if (list != nullptr) {
        list[0] = object;
        *count = 1;
    }
    return list;
}

} // namespace tarnbase
