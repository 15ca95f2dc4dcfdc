/*
 * CDShowFactoryQuery runs each query with a visitor on the stack that walks the library module's
 * objects exposing the factory interface. EnumObjects stops at the first factory that returns an
 * object. Rank visits every factory and keeps the one with the highest positive rank, which then
 * serves the getObjectItf calls. TypeInfo stops at the first factory that handles the request.
 * With no library module, every query finds nothing.
 */
#include "core/tarnbase/factory_query.h"

#include "core/tarnbase/library_module.h"
#include "platform/com/com_ptr.h"

namespace tarnbase {
namespace {

// Visits the factories of the tree for one query. It lives on the query's stack for one walk,
// so its reference count is not used.
class CDShowModuleFactoryEnum final : public Mirolib::IDShowModuleVisitor {
public:
    enum class Operation { EnumObjects, Rank, TypeInfo };

    CDShowModuleFactoryEnum(Operation operation, REFGUID identifier, const GUID* object, ITypeInfo** typeInfo)
        : operation_(operation), identifier_(identifier), object_(object), typeInfo_(typeInfo) {}

    HRESULT QueryInterface(REFIID iid, void** object) override {
        if (object == nullptr) {
            return E_POINTER;
        }
        if (iid == IID_IUnknown || iid == Mirolib::IID_IDShowModuleVisitor) {
            *object = static_cast<Mirolib::IDShowModuleVisitor*>(this);
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    // The visitor lives on the caller's stack, so its counts are fixed at 1 and never free it.
    ULONG AddRef() override { return 1; }
    ULONG Release() override { return 1; }

    // Returning true continues the walk into every module.
    bool VisitModule(Mirolib::IDShowModuleRep*, Mirolib::IDShowModuleRep*) override { return true; }

    bool VisitObject(REFGUID, IUnknown* object) override {
        ComPtr<Mirolib::IDShowFactoryImpl> factory;
        // Objects that do not answer to the factory interface are skipped, and the walk goes on.
        if (object == nullptr || FAILED(object->QueryInterface(Mirolib::IID_IDShowFactoryImpl,
                                                               reinterpret_cast<void**>(factory.Out())))) {
            return true;
        }
        switch (operation_) {
        case Operation::EnumObjects:
            found_ = ComPtr<IUnknown>::Attach(factory->enumObjects(identifier_));
            // Returning false stops the walk once a factory has produced an object.
            return !found_;
        case Operation::Rank: {
            const int32_t rank = factory->getObjectRank(object_);
            // A rank of 0 or less is never chosen, and ties keep the earlier factory: for ranks 2,
            // 5 and 5, the first factory of rank 5 is kept.
            if (rank > 0 && (!best_ || rank > bestRank_)) {
                best_ = factory;
                bestRank_ = rank;
            }
            return true;
        }
        case Operation::TypeInfo:
            // The factory returns false when it handled the request, so handled_ is the inverse
            // and stops the walk.
            handled_ = !factory->getTypeInfo(identifier_, typeInfo_);
            return !handled_;
        }
        return true;
    }

    // Detach gives the caller the visitor's reference.
    IUnknown* TakeFound() { return found_.Detach(); }
    Mirolib::IDShowFactoryImpl* Best() const { return best_.Get(); }
    bool Handled() const { return handled_; }

private:
    const Operation operation_;
    const GUID identifier_;
    const GUID* const object_;
    ITypeInfo** const typeInfo_;
    ComPtr<IUnknown> found_;
    ComPtr<Mirolib::IDShowFactoryImpl> best_;
    int32_t bestRank_ = 0;
    bool handled_ = false;
};

void Walk(CDShowModuleFactoryEnum& visitor) {
    if (Mirolib::IDShowModuleRep* module = LibraryModuleRep()) {
        module->VisitObjects(Mirolib::IID_IDShowFactoryImpl, &visitor, nullptr);
    }
}

} // namespace

IUnknown* CDShowFactoryQuery::enumObjects(REFGUID identifier) {
    CDShowModuleFactoryEnum visitor(CDShowModuleFactoryEnum::Operation::EnumObjects, identifier, nullptr,
                                    nullptr);
    Walk(visitor);
    return visitor.TakeFound();
}

IUnknown* CDShowFactoryQuery::getObjectItf(const GUID* object, REFIID iid) {
    CDShowModuleFactoryEnum visitor(CDShowModuleFactoryEnum::Operation::Rank, GUID_NULL, object, nullptr);
    Walk(visitor);
    // Null when no factory ranked the object above 0.
    return visitor.Best() ? visitor.Best()->getObjectItf(object, iid) : nullptr;
}

IUnknown* CDShowFactoryQuery::getObjectItfAddData(const GUID* object, REFIID iid, void* data) {
    CDShowModuleFactoryEnum visitor(CDShowModuleFactoryEnum::Operation::Rank, GUID_NULL, object, nullptr);
    Walk(visitor);
    return visitor.Best() ? visitor.Best()->getObjectItfAddData(object, iid, data) : nullptr;
}

bool CDShowFactoryQuery::getTypeInfo(REFGUID identifier, ITypeInfo** typeInfo) {
    CDShowModuleFactoryEnum visitor(CDShowModuleFactoryEnum::Operation::TypeInfo, identifier, nullptr,
                                    typeInfo);
    Walk(visitor);
    // Returns false when some factory handled the request, which is the same convention as the
    // factory's own getTypeInfo.
    return !visitor.Handled();
}

} // namespace tarnbase
