/*
 * Builds the root of the module tree and the host's factory. HostModule keeps the host's services
 * as local objects and the plug-in modules as children, and answers lookups and walks from that
 * state. The walks and the shutdown loop run over a copy of the children, so a child that reports
 * ChildGone during the call changes only the member list. HostFactory offers no objects and only
 * answers type information for the property interfaces.
 */
#include "platform/mirolib/host_module.h"

#include <algorithm>

#include "platform/mirolib/property_type_info.h"

namespace Mirolib {

IUnknown* HostFactory::enumObjects(REFGUID identifier) {
    ITypeInfo* typeInfo = nullptr;
    // Null when type information is turned off or CreatePropertyTypeInfo fails, so a caller never
    // gets a half-made object.
    if (!offersTypeInfo_ || FAILED(CreatePropertyTypeInfo(identifier, &typeInfo))) {
        return nullptr;
    }
    return typeInfo;
}

bool HostFactory::getTypeInfo(REFGUID identifier, ITypeInfo** typeInfo) {
    // The interface's answer is inverted: true means no type information was put into *typeInfo,
    // false means it was.
    if (typeInfo == nullptr || !offersTypeInfo_) {
        return true;
    }
    return FAILED(CreatePropertyTypeInfo(identifier, typeInfo));
}

void* HostFactory::FindFace(REFIID iid) {
    return iid == IID_IUnknown || iid == IID_IDShowFactoryImpl ? static_cast<IDShowFactoryImpl*>(this)
                                                               : nullptr;
}

void HostModule::AddLocalObject(REFGUID identifier, IUnknown* object) {
    locals_.emplace_back(identifier, object);
}

void HostModule::AttachChild(IDShowModuleRep* child) {
    children_.emplace_back(child);
    child->SetParent(this);
}

void HostModule::GetVersion(ModuleVersion* version) {
    if (version != nullptr) {
        *version = {1, 0};
    }
}

bool HostModule::Shutdown(bool force) {
    // Children are told first; a child that refuses keeps the tree loaded unless forced.
    auto children = children_;
    bool all = true;
    for (auto& child : children) {
        // The call comes before `&& all`, so every child is asked even after one refuses; with two
        // children where the first refuses, all ends false and the result is `force`.
        all = child->Shutdown(force) && all;
    }
    return all || force;
}

void HostModule::ChildGone(IDShowModuleRep* child) {
    std::erase_if(children_, [child](const ComPtr<IDShowModuleRep>& c) { return c.Get() == child; });
}

IUnknown* HostModule::QueryObject(REFGUID identifier, IDShowModuleRep* requester) {
    // The root has no parent, so only local objects are searched; the borrowed pointer gets the
    // reference that QueryObject promises.
    IUnknown* object = QueryLocalObject(identifier, requester);
    if (object != nullptr) {
        object->AddRef();
    }
    return object;
}

IUnknown* HostModule::QueryLocalObject(REFGUID identifier, IDShowModuleRep* /*requester*/) {
    for (const auto& [id, object] : locals_) {
        if (id == identifier) {
            return object.Get();
        }
    }
    return nullptr;
}

bool HostModule::VisitRoot(IDShowModuleVisitor* visitor, IDShowModuleRep* requester) {
    return visitor != nullptr && visitor->VisitModule(this, requester);
}

bool HostModule::VisitObjects(REFGUID identifier, IDShowModuleVisitor* visitor, IDShowModuleRep* requester) {
    if (visitor == nullptr) {
        return false;
    }
    bool result = true;
    for (const auto& [id, object] : locals_) {
        if (id == identifier) {
            result = visitor->VisitObject(identifier, object.Get());
            if (!result) {
                return false;
            }
        }
    }
    // Each child is asked with this module as requester, so it visits its own objects only.
    auto children = children_;
    for (auto& child : children) {
        // The child that asked is skipped, so the walk does not go back into the module it came
        // from.
        if (child.Get() != requester) {
            result = child->VisitObjects(identifier, visitor, this);
            if (!result) {
                return false;
            }
        }
    }
    return result;
}

void* HostModule::FindFace(REFIID iid) {
    return iid == IID_IUnknown || iid == IID_IDShowModuleRep ? static_cast<IDShowModuleRep*>(this) : nullptr;
}

} // namespace Mirolib
