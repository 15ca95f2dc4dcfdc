/*
 * CDispatchImpl looks up the host interface's type information once, at construction, through the
 * factory query. Each later IDispatch call answers from that type information. Without type
 * information a call returns E_NOTIMPL; with it, a call goes to the standard Disp helpers.
 */
#include "core/tarnbase/dispatch_impl.h"

#include "core/tarnbase/object_helpers.h"

#include "core/tarnbase/factory_query.h"
#include "platform/com/disp_type_info.h"

namespace tarnbase {

CDispatchImpl::CDispatchImpl(REFIID hostInterface) {
    // enumObjects hands back a reference the caller owns, so Attach takes it over without adding
    // another.
    auto answer = ComPtr<IUnknown>::Attach(CDShowFactoryQuery::enumObjects(hostInterface));
    if (answer) {
        typeInfo_ = answer.As<ITypeInfo>(IID_ITypeInfo);
    }
}

HRESULT CDispatchImpl::GetTypeInfoCount(UINT* count) {
    return WriteOut(count, typeInfo_ ? 1 : 0);
}

HRESULT CDispatchImpl::GetTypeInfo(UINT index, LCID /*locale*/, ITypeInfo** typeInfo) {
    if (typeInfo == nullptr) {
        return E_POINTER;
    }
    *typeInfo = nullptr;
    if (!typeInfo_) {
        return E_NOTIMPL;
    }
    // There is at most one type information, so only index 0 is valid.
    if (index != 0) {
        return DISP_E_BADINDEX;
    }
    *typeInfo = typeInfo_.Copy();
    return S_OK;
}

HRESULT CDispatchImpl::GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID /*locale*/, DISPID* ids) {
    if (!typeInfo_) {
        return E_NOTIMPL;
    }
    // IDispatch reserves this parameter; anything other than IID_NULL is refused.
    if (iid != IID_NULL) {
        return DISP_E_UNKNOWNINTERFACE;
    }
    return DispGetIDsOfNames(typeInfo_.Get(), names, count, ids);
}

HRESULT CDispatchImpl::Invoke(void* face, DISPID id, REFIID iid, LCID /*locale*/, WORD flags,
                              DISPPARAMS* params, VARIANT* result, EXCEPINFO* exception,
                              UINT* argumentError) {
    if (!typeInfo_) {
        return E_NOTIMPL;
    }
    if (iid != IID_NULL) {
        return DISP_E_UNKNOWNINTERFACE;
    }
    // DispInvoke calls through `face`'s vtable at the slot the type information gives for the
    // DISPID.
    return DispInvoke(face, typeInfo_.Get(), id, flags, params, result, exception, argumentError);
}

} // namespace tarnbase
