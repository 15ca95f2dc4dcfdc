/*
 * Builds ITypeInfo objects from an INTERFACEDATA member table and serves late-bound calls through
 * them. CreateDispTypeInfo copies the table into Member records owned by a reference-counted
 * CDispTypeInfo. GetIDsOfNames and GetNames look members up by case-insensitive name or by dispid.
 * Invoke picks the member for the invoke kind, coerces each argument to its declared type, adds a
 * by-reference slot for the member's value and passes everything to DispCallFunc. DispCallFunc
 * sorts the arguments into integer and double registers and calls the vtable slot through a
 * function pointer of the matching shape.
 */
#include "platform/com/disp_type_info.h"

#include <array>
#include <atomic>
#include <new>
#include <string>
#include <utility>
#include <vector>

// The late-bound call passes integer-like arguments in general registers and doubles in
// floating-point registers, each class in order; on these ABIs the two classes are assigned
// independently, so a call shape only needs the count of each.
#if !defined(__x86_64__) && !defined(__aarch64__)
#error "DispCallFunc knows the argument registers of x86-64 and AArch64 only"
#endif

namespace {

// Register-passed arguments allowed besides the object pointer; DispCallFunc answers
// DISP_E_BADPARAMCOUNT beyond these, and every shape from 0x0 up to 4 integers by 2 doubles is
// instantiated below.
constexpr size_t kMaxIntegerArguments = 4;
constexpr size_t kMaxFloatArguments = 2;

using GenericFunction = void (*)();

template <size_t... I, size_t... J>
HRESULT CallShape(GenericFunction function, void* self, const uint64_t* ints, const double* floats,
                  std::index_sequence<I...>, std::index_sequence<J...>) {
    using Shape = HRESULT (*)(void*, decltype((void)I, uint64_t{})..., decltype((void)J, double{})...);
    return reinterpret_cast<Shape>(function)(self, ints[I]..., floats[J]...);
}

template <size_t NI, size_t NF>
HRESULT CallWith(GenericFunction function, void* self, const uint64_t* ints, const double* floats) {
    return CallShape(function, self, ints, floats, std::make_index_sequence<NI>{},
                     std::make_index_sequence<NF>{});
}

// Turns the runtime integer count into a template argument; the default case stands for 4, since
// DispCallFunc stops before a fifth integer argument.
template <size_t NF>
HRESULT CallWithIntegers(size_t ni, GenericFunction f, void* self, const uint64_t* ints,
                         const double* floats) {
    switch (ni) {
    case 0:
        return CallWith<0, NF>(f, self, ints, floats);
    case 1:
        return CallWith<1, NF>(f, self, ints, floats);
    case 2:
        return CallWith<2, NF>(f, self, ints, floats);
    case 3:
        return CallWith<3, NF>(f, self, ints, floats);
    default:
        return CallWith<4, NF>(f, self, ints, floats);
    }
}

// The argument as a general-register value: signed kinds sign-extended, pointers as they are.
bool IntegerRegisterValue(VARTYPE type, const VARIANT& value, uint64_t* out) {
    // A by-reference argument of any type passes only its pointer, whatever type it points to.
    if (type & VT_BYREF) {
        *out = reinterpret_cast<uintptr_t>(value.byref);
        return true;
    }
    switch (type) {
    // Sign-extended, so a 16-bit -1 (a true VARIANT_BOOL) reaches the callee as all 64 bits set.
    case VT_I2:
    case VT_BOOL:
        *out = static_cast<uint64_t>(static_cast<int64_t>(value.iVal));
        return true;
    case VT_I4:
    case VT_INT:
    case VT_ERROR:
        *out = static_cast<uint64_t>(static_cast<int64_t>(value.lVal));
        return true;
    // Unsigned kinds are zero-extended: 0xFFFFFFFF stays 0x00000000FFFFFFFF.
    case VT_UI4:
    case VT_UINT:
        *out = value.ulVal;
        return true;
    case VT_I8:
    case VT_UI8:
        *out = static_cast<uint64_t>(value.llVal);
        return true;
    // Strings and interface pointers share union storage with byref, so reading byref yields the
    // pointer itself.
    case VT_BSTR:
    case VT_UNKNOWN:
    case VT_DISPATCH:
        *out = reinterpret_cast<uintptr_t>(value.byref);
        return true;
    // Any other type, VT_R4 included, makes DispCallFunc answer DISP_E_BADVARTYPE.
    default:
        return false;
    }
}

// Folds only the ASCII letters a to z, so "Name" equals "NAME" but other code units must match
// exactly; strings of different length never match.
bool EqualNoCase(std::u16string_view a, std::u16string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        char16_t x = a[i];
        char16_t y = b[i];
        if (x >= u'a' && x <= u'z') {
            x = static_cast<char16_t>(x - u'a' + u'A');
        }
        if (y >= u'a' && y <= u'z') {
            y = static_cast<char16_t>(y - u'a' + u'A');
        }
        if (x != y) {
            return false;
        }
    }
    return true;
}

// One member as the type information keeps it (its own copies of the names).
struct Member {
    // The member's own copy of its name, matched case-insensitively by GetIDsOfNames.
    std::u16string name;
    // Parameter names in declaration order; a name's index is the id GetIDsOfNames answers for it.
    std::vector<std::u16string> parameterNames;
    std::vector<VARTYPE> parameterTypes;
    // Several members may share a dispid, such as a property's get and put; flags tells them
    // apart.
    DISPID dispid;
    // Vtable slot index; Invoke multiplies it by the pointer size to get DispCallFunc's byte
    // offset.
    UINT slot;
    WORD flags;
    // VT_EMPTY means no trailing out parameter and no value in Invoke's result.
    VARTYPE returnType;
};

// Starts with one reference, owned by whoever CreateDispTypeInfo hands it to; members_ is const,
// so the Member pointers the lookups return stay valid for the object's lifetime.
class CDispTypeInfo final : public ITypeInfo {
public:
    explicit CDispTypeInfo(std::vector<Member> members) : members_(std::move(members)) {}

    HRESULT QueryInterface(REFIID iid, void** object) override {
        if (object == nullptr) {
            return E_POINTER;
        }
        // Only IUnknown and ITypeInfo are answered; all other interfaces give E_NOINTERFACE and a
        // null out pointer.
        if (iid == IID_IUnknown || iid == IID_ITypeInfo) {
            *object = static_cast<ITypeInfo*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++refs_; }
    // The last Release deletes the object, which also frees every Member.
    ULONG Release() override {
        const ULONG left = --refs_;
        if (left == 0) {
            delete this;
        }
        return left;
    }

    // The full description records are not built, so every call that would return one answers
    // E_NOTIMPL.
    HRESULT GetTypeAttr(TYPEATTR**) override { return E_NOTIMPL; }
    HRESULT GetTypeComp(ITypeComp**) override { return E_NOTIMPL; }
    HRESULT GetFuncDesc(UINT, FUNCDESC**) override { return E_NOTIMPL; }
    HRESULT GetVarDesc(UINT, VARDESC**) override { return E_NOTIMPL; }
    HRESULT GetRefTypeOfImplType(UINT, HREFTYPE*) override { return E_NOTIMPL; }
    HRESULT GetImplTypeFlags(UINT, INT*) override { return E_NOTIMPL; }

    // Writes the member name, then its parameter names, stopping at capacity; with capacity 2 and
    // three parameters the caller gets the name and the first parameter and count 2. Each entry is
    // a new BSTR the caller must free.
    HRESULT GetNames(MEMBERID id, BSTR* names, UINT capacity, UINT* count) override {
        if (names == nullptr || count == nullptr) {
            return E_POINTER;
        }
        // Any invoke kind matches here, so for a shared dispid the first member in table order
        // names it.
        const Member* member = FindMember(id, DISPATCH_METHOD | DISPATCH_PROPERTYGET | DISPATCH_PROPERTYPUT);
        if (member == nullptr) {
            return TYPE_E_ELEMENTNOTFOUND;
        }
        UINT written = 0;
        if (written < capacity) {
            names[written++] = SysAllocString(member->name.c_str());
        }
        for (const auto& parameter : member->parameterNames) {
            if (written < capacity) {
                names[written++] = SysAllocString(parameter.c_str());
            }
        }
        *count = written;
        return S_OK;
    }

    HRESULT GetIDsOfNames(LPOLESTR* names, UINT count, MEMBERID* ids) override {
        if (names == nullptr || ids == nullptr) {
            return E_POINTER;
        }
        if (count == 0) {
            return E_INVALIDARG;
        }
        // Preset so that every name not resolved when the loop below stops reads DISPID_UNKNOWN.
        for (UINT i = 0; i < count; ++i) {
            ids[i] = DISPID_UNKNOWN;
        }
        const Member* member = FindMemberByName(names[0]);
        if (member == nullptr) {
            return DISP_E_UNKNOWNNAME;
        }
        ids[0] = member->dispid;
        HRESULT hr = S_OK;
        // Further names are the member's parameter names; their ids are their positions.
        for (UINT i = 1; i < count; ++i) {
            hr = DISP_E_UNKNOWNNAME;
            for (size_t p = 0; p < member->parameterNames.size(); ++p) {
                if (names[i] != nullptr && EqualNoCase(member->parameterNames[p], names[i])) {
                    ids[i] = static_cast<DISPID>(p);
                    hr = S_OK;
                    break;
                }
            }
            if (FAILED(hr)) {
                return hr;
            }
        }
        return S_OK;
    }

    HRESULT Invoke(void* instance, MEMBERID id, WORD flags, DISPPARAMS* params, VARIANT* result,
                   EXCEPINFO* exception, UINT* argumentError) override;

private:
    // The first member with this dispid sharing at least one flag bit; with flags
    // METHOD|PROPERTYGET either kind matches.
    const Member* FindMember(DISPID id, WORD flags) const {
        for (const auto& member : members_) {
            if (member.dispid == id && (member.flags & flags) != 0) {
                return &member;
            }
        }
        return nullptr;
    }
    // Ignores the invoke kind, so a property's get and put resolve to the dispid of whichever
    // comes first in the table.
    const Member* FindMemberByName(LPCOLESTR name) const {
        if (name == nullptr) {
            return nullptr;
        }
        for (const auto& member : members_) {
            if (EqualNoCase(member.name, name)) {
                return &member;
            }
        }
        return nullptr;
    }

    // Atomic so AddRef and Release may run on different threads.
    std::atomic<ULONG> refs_{1};
    const std::vector<Member> members_;
};

// Arguments coerced to their declared types; cleared on every way out.
class CoercedArguments {
public:
    // Each value starts empty so the destructor's VariantClear has a defined value to clear even
    // for entries never filled when coercion stops early.
    explicit CoercedArguments(size_t count) : values_(count) {
        for (auto& v : values_) {
            VariantInit(&v);
        }
    }
    ~CoercedArguments() {
        for (auto& v : values_) {
            VariantClear(&v);
        }
    }
    CoercedArguments(const CoercedArguments&) = delete;
    CoercedArguments& operator=(const CoercedArguments&) = delete;
    VARIANT& operator[](size_t i) { return values_[i]; }

private:
    std::vector<VARIANT> values_;
};

// The only named argument accepted is a single DISPID_PROPERTYPUT on a put; otherwise a put gets
// DISP_E_PARAMNOTFOUND and every other kind DISP_E_NONAMEDARGS.
HRESULT CheckNamedArguments(const DISPPARAMS& params, WORD flags) {
    if (params.cNamedArgs == 0) {
        return S_OK;
    }
    const bool put = (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) != 0;
    if (put && params.cNamedArgs == 1 && params.rgdispidNamedArgs != nullptr &&
        params.rgdispidNamedArgs[0] == DISPID_PROPERTYPUT) {
        return S_OK;
    }
    return put ? DISP_E_PARAMNOTFOUND : DISP_E_NONAMEDARGS;
}

HRESULT CDispTypeInfo::Invoke(void* instance, MEMBERID id, WORD flags, DISPPARAMS* params, VARIANT* result,
                              EXCEPINFO* exception, UINT* argumentError) {
    if (instance == nullptr || params == nullptr) {
        return E_POINTER;
    }
    // PUT or PUTREF both look up the member declared as a put; other flags keep only their METHOD
    // and PROPERTYGET bits, so flags 3 matches either kind.
    const WORD kinds = (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF))
                           ? DISPATCH_PROPERTYPUT
                           : static_cast<WORD>(flags & (DISPATCH_METHOD | DISPATCH_PROPERTYGET));
    const Member* member = FindMember(id, kinds);
    if (member == nullptr) {
        return DISP_E_MEMBERNOTFOUND;
    }
    if (HRESULT hr = CheckNamedArguments(*params, flags); FAILED(hr)) {
        return hr;
    }
    const size_t declared = member->parameterTypes.size();
    // The argument count must equal the declared count exactly; there are no optional parameters.
    if (params->cArgs != declared || (declared != 0 && params->rgvarg == nullptr)) {
        return DISP_E_BADPARAMCOUNT;
    }

    const bool hasValue = member->returnType != VT_EMPTY;
    CoercedArguments arguments(declared);
    std::vector<VARTYPE> types(member->parameterTypes);
    std::vector<VARIANTARG*> pointers;
    for (size_t i = 0; i < declared; ++i) {
        // With three declared parameters, the first (i = 0) is read from rgvarg[2] and the last
        // from rgvarg[0]; argumentError reports this rgvarg index.
        const UINT position = static_cast<UINT>(declared - 1 - i); // rgvarg is last-first
        const HRESULT hr = VariantChangeType(&arguments[i], &params->rgvarg[position], 0, types[i]);
        if (FAILED(hr)) {
            if (argumentError != nullptr) {
                *argumentError = position;
            }
            // Every coercion failure except overflow is reported as a type mismatch.
            return hr == DISP_E_OVERFLOW ? hr : DISP_E_TYPEMISMATCH;
        }
        pointers.push_back(&arguments[i]);
    }

    // The member writes its value through valueSlot into value's union storage; value gets its
    // type only after the call succeeds, so a failed call leaves it empty with nothing to clear.
    VARIANT value;
    VariantInit(&value);
    VARIANT valueSlot;
    VariantInit(&valueSlot);
    if (hasValue) {
        valueSlot.vt = static_cast<VARTYPE>(VT_BYREF | member->returnType);
        valueSlot.byref = &value.llVal;
        types.push_back(valueSlot.vt);
        pointers.push_back(&valueSlot);
    }

    VARIANT callResult;
    VariantInit(&callResult);
    // The member's HRESULT comes back in callResult.scode; hr here only tells whether the call
    // could be made at all.
    HRESULT hr = DispCallFunc(instance, member->slot * sizeof(void*), CC_STDCALL, VT_HRESULT,
                              static_cast<UINT>(types.size()), types.data(), pointers.data(), &callResult);
    if (SUCCEEDED(hr)) {
        hr = callResult.scode;
    }
    // A failure from DispCallFunc or from the member becomes DISP_E_EXCEPTION, with the real code
    // in exception->scode when the caller asked for it.
    if (FAILED(hr)) {
        if (exception != nullptr) {
            *exception = EXCEPINFO{};
            exception->scode = hr;
        }
        return DISP_E_EXCEPTION;
    }
    // Ownership of the value passes to result after its old content is cleared; with no result the
    // value is cleared here.
    if (hasValue) {
        value.vt = member->returnType;
        if (result != nullptr) {
            VariantClear(result);
            *result = value;
        } else {
            VariantClear(&value);
        }
    }
    // The member's own success code, so an S_FALSE from the member reaches the caller.
    return hr;
}

} // namespace

// The calling convention is ignored; the call always follows the platform's native convention.
HRESULT DispCallFunc(void* instance, size_t vtableOffset, CALLCONV /*convention*/, VARTYPE returnType,
                     UINT count, const VARTYPE* types, VARIANTARG** arguments, VARIANT* result) {
    if (instance == nullptr || result == nullptr ||
        (count != 0 && (types == nullptr || arguments == nullptr))) {
        return E_INVALIDARG;
    }
    // Only HRESULT-returning members and whole-slot offsets are accepted.
    if (returnType != VT_HRESULT || vtableOffset % sizeof(void*) != 0) {
        return DISP_E_BADVARTYPE;
    }
    std::array<uint64_t, kMaxIntegerArguments> ints{};
    std::array<double, kMaxFloatArguments> floats{};
    size_t ni = 0;
    size_t nf = 0;
    for (UINT i = 0; i < count; ++i) {
        // VT_R8 arguments go to floats in order; every other type must convert to an integer
        // register value.
        if (types[i] == VT_R8) {
            if (nf == floats.size()) {
                return DISP_E_BADPARAMCOUNT;
            }
            floats[nf++] = arguments[i]->dblVal;
            continue;
        }
        if (ni == ints.size()) {
            return DISP_E_BADPARAMCOUNT;
        }
        if (!IntegerRegisterValue(types[i], *arguments[i], &ints[ni++])) {
            return DISP_E_BADVARTYPE;
        }
    }
    // The object's first word points to its vtable; an offset of 56 on a 64-bit target selects
    // entry 7.
    auto* const* vtable = *static_cast<GenericFunction* const*>(instance);
    const GenericFunction function = vtable[vtableOffset / sizeof(void*)];
    HRESULT hr = S_OK;
    switch (nf) {
    case 0:
        hr = CallWithIntegers<0>(ni, function, instance, ints.data(), floats.data());
        break;
    case 1:
        hr = CallWithIntegers<1>(ni, function, instance, ints.data(), floats.data());
        break;
    default:
        hr = CallWithIntegers<2>(ni, function, instance, ints.data(), floats.data());
        break;
    }
    // The member's HRESULT is stored as VT_ERROR and S_OK returned even when the member failed;
    // callers read result->scode.
    VariantInit(result);
    result->vt = VT_ERROR;
    result->scode = hr;
    return S_OK;
}

HRESULT CreateDispTypeInfo(const INTERFACEDATA* description, LCID /*locale*/, ITypeInfo** typeInfo) {
    if (typeInfo == nullptr) {
        return E_POINTER;
    }
    *typeInfo = nullptr;
    if (description == nullptr || (description->cMembers != 0 && description->pmethdata == nullptr)) {
        return E_INVALIDARG;
    }
    try {
        std::vector<Member> members;
        for (UINT m = 0; m < description->cMembers; ++m) {
            const METHODDATA& data = description->pmethdata[m];
            // One malformed entry fails the whole table and nothing is created.
            if (data.szName == nullptr || (data.cArgs != 0 && data.ppdata == nullptr)) {
                return E_INVALIDARG;
            }
            Member member{data.szName, {}, {}, data.dispid, data.iMeth, data.wFlags, data.vtReturn};
            for (UINT p = 0; p < data.cArgs; ++p) {
                // A null parameter name is kept as an empty string.
                member.parameterNames.emplace_back(data.ppdata[p].szName ? data.ppdata[p].szName : u"");
                member.parameterTypes.push_back(data.ppdata[p].vt);
            }
            members.push_back(std::move(member));
        }
        *typeInfo = new CDispTypeInfo(std::move(members));
    } catch (const std::bad_alloc&) {
        // Whatever members were built are freed on the way out.
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

// Forwards to the type information, which checks the other arguments itself.
HRESULT DispGetIDsOfNames(ITypeInfo* typeInfo, LPOLESTR* names, UINT count, DISPID* ids) {
    if (typeInfo == nullptr) {
        return E_INVALIDARG;
    }
    return typeInfo->GetIDsOfNames(names, count, ids);
}

// Forwards to the type information's Invoke; instance is the object whose vtable is called.
HRESULT DispInvoke(void* instance, ITypeInfo* typeInfo, DISPID id, WORD flags, DISPPARAMS* params,
                   VARIANT* result, EXCEPINFO* exception, UINT* argumentError) {
    if (typeInfo == nullptr) {
        return E_INVALIDARG;
    }
    return typeInfo->Invoke(instance, id, flags, params, result, exception, argumentError);
}
