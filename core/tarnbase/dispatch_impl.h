// IDispatch for the library's objects, served from the type information the host keeps for
// the object's host interface. Without type information the object still works through its
// vtable; IDispatch then reports no type information and refuses calls (E_NOTIMPL).
#pragma once

#include "core/tarnbase/live_objects.h"
#include "platform/com/com_object.h"
#include "platform/com/com_ptr.h"
#include "platform/com/dispatch.h"

namespace tarnbase {

class CDispatchImpl {
public:
    // Obtains the type information for the host interface through the factory query.
    explicit CDispatchImpl(REFIID hostInterface);

    HRESULT GetTypeInfoCount(UINT* count);
    HRESULT GetTypeInfo(UINT index, LCID locale, ITypeInfo** typeInfo);
    HRESULT GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID locale, DISPID* ids);
    // `face` is the object's host-interface face, whose vtable the type information names.
    HRESULT Invoke(void* face, DISPID id, REFIID iid, LCID locale, WORD flags, DISPPARAMS* params,
                   VARIANT* result, EXCEPINFO* exception, UINT* argumentError);

private:
    ComPtr<ITypeInfo> typeInfo_; // null when the host has none for the interface
};

// A counted, reference-counted object whose first face `Itf` is a host dispatch interface.
template <class Itf, class... MoreFaces> class CDispatchObject : public ComObject<Itf, MoreFaces...> {
public:
    HRESULT GetTypeInfoCount(UINT* count) override { return dispatch_.GetTypeInfoCount(count); }
    HRESULT GetTypeInfo(UINT index, LCID locale, ITypeInfo** typeInfo) override {
        return dispatch_.GetTypeInfo(index, locale, typeInfo);
    }
    HRESULT GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID locale, DISPID* ids) override {
        return dispatch_.GetIDsOfNames(iid, names, count, locale, ids);
    }
    HRESULT Invoke(DISPID id, REFIID iid, LCID locale, WORD flags, DISPPARAMS* params, VARIANT* result,
                   EXCEPINFO* exception, UINT* argumentError) override {
        return dispatch_.Invoke(static_cast<Itf*>(this), id, iid, locale, flags, params, result, exception,
                                argumentError);
    }

protected:
    explicit CDispatchObject(REFIID hostInterface) : dispatch_(hostInterface) {}

private:
    CDispatchImpl dispatch_;
    CLiveObject live_;
};

} // namespace tarnbase
