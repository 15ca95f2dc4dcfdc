// Items built from descriptors: structure, collections, enumerators, lifetimes, and the same
// operations reached through IDispatch by name and through the vtables.
#include <algorithm>

#include "platform/com/guid_text.h"
#include "tests/tarnbase/test_item.h"

namespace tarnbase::testing {
namespace {

using namespace Mirolib;

// Tests items built from descriptors by BuildTestItem in TestItemEnvironment, which provides the
// fake item data `data`, the host target `target_`, the host root and the starting live-object
// count. The tests walk the element collection, look up elements and interfaces by path, and step
// IEnumVARIANT enumerators. They check that each property kind's vtable calls reach the data and
// that the same members reached by name through IDispatch agree with the vtables. They also cover
// objects kept alive after their parents are released, and LiveObjectCount together with module
// unload and shutdown. InvokeByName, Long, Double and Get form the dispatch path, and
// WithoutTypeInfo builds the environment without type information, so dispatch by name fails while
// vtable calls still work.
class ObjectModel : public TestItemEnvironment {};

// A failure an item data might answer.
constexpr HRESULT E_ACCESSDENIED_FOR_TEST = MakeHresult(0x80070005u);

// Invokes a member by name on an IDispatch: GetIDsOfNames, then Invoke.
HRESULT InvokeByName(IDispatch* object, const char16_t* name, WORD flags, std::vector<VARIANT> args,
                     VARIANT* result) {
    DISPID id = DISPID_UNKNOWN;
    auto* names = const_cast<LPOLESTR>(name);
    // Resolves a single name to a DISPID; a failure here, such as an unknown name, is returned
    // unchanged and Invoke is never called.
    HRESULT hr = object->GetIDsOfNames(IID_NULL, &names, 1, LOCALE_USER_DEFAULT, &id);
    if (FAILED(hr)) {
        return hr;
    }
    // IDispatch expects arguments from last to first, so reversing them lets callers list
    // arguments in their natural order.
    std::reverse(args.begin(), args.end());
    // A property put must mark its single argument with the DISPID_PROPERTYPUT named argument;
    // gets and method calls pass no named arguments.
    DISPID put = DISPID_PROPERTYPUT;
    DISPPARAMS params{args.data(), flags == DISPATCH_PROPERTYPUT ? &put : nullptr,
                      static_cast<UINT>(args.size()), flags == DISPATCH_PROPERTYPUT ? 1u : 0u};
    VariantInit(result);
    EXCEPINFO exception{};
    hr = object->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &params, result, &exception, nullptr);
    // When Invoke reports DISP_E_EXCEPTION, the member's own failure code is taken from EXCEPINFO,
    // so tests can compare it with the code the data returned.
    return hr == DISP_E_EXCEPTION ? exception.scode : hr;
}

// A VT_I4 VARIANT that needs no clearing.
VARIANT Long(LONG v) {
    VARIANT x;
    VariantInit(&x);
    x.vt = VT_I4;
    x.lVal = v;
    return x;
}

// A VT_R8 VARIANT that needs no clearing.
VARIANT Double(double v) {
    VARIANT x;
    VariantInit(&x);
    x.vt = VT_R8;
    x.dblVal = v;
    return x;
}

// A property read by name, as a VARIANT the caller clears.
VARIANT Get(IDispatch* object, const char16_t* name) {
    // A failed get is recorded as a test failure, but the VARIANT is still returned, so the test
    // goes on.
    VARIANT result;
    EXPECT_EQ(InvokeByName(object, name, DISPATCH_PROPERTYGET, {}, &result), S_OK) << "get of name";
    return result;
}

TEST_F(ObjectModel, BuildsOneElementPerAvailableDescriptorAndSkipsEmptyItems) {
    auto item = BuildTestItem();
    ASSERT_TRUE(item);
    ComPtr<IVCDPropertyElements> elements;
    ASSERT_EQ(item->Elements(elements.Out()), S_OK);
    LONG count = 0;
    elements->Count(&count);
    // The count equals the number of names in kElementNames, one element per available descriptor.
    ASSERT_EQ(count, static_cast<LONG>(std::size(kElementNames)));
    // Collection indices start at 1; both 0 and count + 1 are refused with E_INVALIDARG, and no
    // object is written.
    for (LONG i = 1; i <= count; ++i) {
        ComPtr<IVCDPropertyElement> element;
        ASSERT_EQ(elements->Item(i, element.Out()), S_OK);
        Bstr name;
        element->Name(name.Out());
        EXPECT_EQ(name.Text(), kElementNames[i - 1]);
    }
    ComPtr<IVCDPropertyElement> none;
    EXPECT_EQ(elements->Item(0, none.Out()), E_INVALIDARG);
    EXPECT_EQ(elements->Item(count + 1, none.Out()), E_INVALIDARG);
    EXPECT_FALSE(none);

    // An item whose only element has no available value is not handed to the host.
    LONG before = 0;
    target_->Count(&before);
    // BuildItem returns nothing for the empty descriptor, and the host target's count stays the
    // same.
    EXPECT_FALSE(BuildItem(EmptyItemDescriptor(), nullptr, target_.Get()));
    LONG after = 0;
    target_->Count(&after);
    EXPECT_EQ(after, before);

    GUID id{};
    item->Id(&id);
    EXPECT_EQ(id, kTestItemId);
    Bstr idText;
    item->IdText(idText.Out());
    EXPECT_EQ(idText.Text(), GuidToText(kTestItemId));
    // The Mode element also answers the UI-info interface.
    auto ui = ElementNamed(item.Get(), u"Mode").As<IVCDPropertyUIInfo>(IID_IVCDPropertyUIInfo);
    LONG flags = 0;
    ASSERT_TRUE(ui);
    ui->UIFlags(&flags);
    EXPECT_EQ(flags, 7);
}

TEST_F(ObjectModel, FindsElementsAndInterfacesByNamePathAndIdentifier) {
    auto item = BuildTestItem();
    ComPtr<IVCDPropertyElements> elements;
    item->Elements(elements.Out());
    const std::u16string rangeId = GuidToText(IID_IVCDRangeProperty);
    const std::u16string absId = GuidToText(IID_IVCDAbsoluteValueProperty);
    const struct {
        std::u16string path;
        HRESULT expected;
        GUID kind; // of the object found
    } cases[] = {
        {u"Value:", S_OK, IID_IVCDRangeProperty}, // empty interface part: the first one
        {u"Value", S_OK, IID_IVCDRangeProperty},
        {u"Value:" + absId, S_OK, IID_IVCDAbsoluteValueProperty},
        {GuidToText(zeldcam::ids::VCDID_ValueElement) + u":" + absId, S_OK, IID_IVCDAbsoluteValueProperty},
        {u"Value:" + GuidToText(GUID_NULL), S_OK, IID_IVCDRangeProperty},
        {u"Value:not an identifier", S_FALSE, GUID_NULL},
        {u"Value:" + GuidToText(IID_IVCDHexPropertyInterface), S_FALSE, GUID_NULL},
        {u"value:", S_FALSE, GUID_NULL}, // names are case-sensitive
        {u"Gone:", S_FALSE, GUID_NULL},
        {u"Auto:" + rangeId, S_FALSE, GUID_NULL},
    };
    for (const auto& c : cases) {
        Bstr path(c.path.c_str());
        ComPtr<IVCDPropertyInterface> object;
        EXPECT_EQ(elements->FindInterface(path.Get(), object.Out()), c.expected);
        GUID kind = GUID_NULL;
        if (object) {
            object->Id(&kind);
        }
        EXPECT_EQ(kind, c.kind);
    }
    auto value = ElementNamed(item.Get(), u"Value");
    ComPtr<IVCDPropertyInterface> object;
    // A null path is an invalid argument, while a null out-pointer is E_POINTER even when the path
    // is empty.
    EXPECT_EQ(value->FindInterface(nullptr, object.Out()), E_INVALIDARG);
    EXPECT_EQ(value->FindInterface(Bstr(u"").Get(), nullptr), E_POINTER);
    EXPECT_EQ(elements->FindElement(nullptr, nullptr), E_POINTER);
}

TEST_F(ObjectModel, EnumeratorsDeliverWhatIsLeftAndReportShortReads) {
    auto item = BuildTestItem();
    ComPtr<IVCDPropertyElements> elements;
    item->Elements(elements.Out());
    ComPtr<IUnknown> unknown;
    ASSERT_EQ(elements->NewEnum(unknown.Out()), S_OK);
    auto enumerator = unknown.As<IEnumVARIANT>(IID_IEnumVARIANT);
    ASSERT_TRUE(enumerator);

    // With five elements, Skip(2) leaves three, so Next(5) delivers three and returns S_FALSE for
    // the short read.
    ASSERT_EQ(enumerator->Skip(2), S_OK);
    ComPtr<IEnumVARIANT> clone;
    ASSERT_EQ(enumerator->Clone(clone.Out()), S_OK);
    VARIANT items[5];
    // Starts at 99 so the test can see that fetched is overwritten.
    ULONG fetched = 99;
    EXPECT_EQ(enumerator->Next(5, items, &fetched), S_FALSE);
    ASSERT_EQ(fetched, 3u);
    for (ULONG i = 0; i < fetched; ++i) {
        EXPECT_EQ(items[i].vt, VT_DISPATCH);
        auto element = ComPtr<IDispatch>(items[i].pdispVal).As<IVCDPropertyElement>(IID_IVCDPropertyElement);
        Bstr name;
        element->Name(name.Out());
        EXPECT_EQ(name.Text(), kElementNames[i + 2]);
        // Each delivered VARIANT holds a dispatch reference that VariantClear releases.
        VariantClear(&items[i]);
    }
    EXPECT_EQ(enumerator->Next(1, items, &fetched), S_FALSE);
    EXPECT_EQ(fetched, 0u);

    // The clone stands where the original stood when cloned.
    EXPECT_EQ(clone->Next(1, items, &fetched), S_OK);
    VariantClear(&items[0]);
    // Skipping past the end gives S_FALSE; Reset then makes the first element available again.
    EXPECT_EQ(clone->Skip(10), S_FALSE);
    EXPECT_EQ(clone->Reset(), S_OK);
    // A null fetched count is accepted when exactly one item is asked for.
    EXPECT_EQ(clone->Next(1, items, nullptr), S_OK);
    VariantClear(&items[0]);

    // Strings come out as system strings.
    auto mode = InterfaceOf<IVCDMapStringsProperty>(item.Get(), u"Mode", IID_IVCDMapStringsProperty);
    ComPtr<IBSTRCollection> strings;
    ASSERT_EQ(mode->Strings(strings.Out()), S_OK);
    ComPtr<IUnknown> stringEnum;
    strings->NewEnum(stringEnum.Out());
    auto texts = stringEnum.As<IEnumVARIANT>(IID_IEnumVARIANT);
    // The first three Mode strings come back as BSTRs, and the third is "Continuous".
    ASSERT_EQ(texts->Next(3, items, &fetched), S_OK);
    EXPECT_EQ(items[2].vt, VT_BSTR);
    EXPECT_EQ(std::u16string(items[2].bstrVal), u"Continuous");
    for (int i = 0; i < 3; ++i) {
        VariantClear(&items[i]);
    }
}

TEST_F(ObjectModel, InterfaceObjectsPassEveryOperationToTheItemData) {
    auto item = BuildTestItem();
    auto range = InterfaceOf<IVCDRangeProperty>(item.Get(), u"Value", IID_IVCDRangeProperty);
    auto sw = InterfaceOf<IVCDSwitchProperty>(item.Get(), u"Auto", IID_IVCDSwitchProperty);
    auto button = InterfaceOf<IVCDButtonProperty>(item.Get(), u"Push", IID_IVCDButtonProperty);
    auto map = InterfaceOf<IVCDMapStringsProperty>(item.Get(), u"Mode", IID_IVCDMapStringsProperty);
    auto hex = InterfaceOf<IVCDHexPropertyInterface>(item.Get(), u"Bits", IID_IVCDHexPropertyInterface);
    ASSERT_TRUE(range && sw && button && map && hex);

    LONG v = 0;
    // SetValue writes the data's value, and Value reads the same field back.
    range->SetValue(60);
    range->Value(&v);
    EXPECT_EQ(v, 60);
    range->Step(&v);
    EXPECT_EQ(v, 2);

    VARIANT_BOOL on = VARIANT_FALSE;
    sw->SetSwitch(5); // any non-zero is on
    sw->Switch(&on);
    EXPECT_EQ(on, VARIANT_TRUE);
    VARIANT_BOOL available = 1;
    range->Available(&available);
    EXPECT_EQ(available, VARIANT_FALSE); // under automatic control
    sw->SetSwitch(VARIANT_FALSE);
    range->Available(&available);
    EXPECT_EQ(available, VARIANT_TRUE);

    // A failing IsEnabled is answered and the out value stays as it was.
    data->enabledAnswer = E_ACCESSDENIED_FOR_TEST;
    // A sentinel value: a failing call must leave it untouched.
    available = 3;
    EXPECT_EQ(range->Available(&available), E_ACCESSDENIED_FOR_TEST);
    EXPECT_EQ(available, 3);
    data->enabledAnswer = S_OK;

    button->Push();
    EXPECT_EQ(data->pushes, 1);

    // MapStrings: value 3 with Min 1 is the third text; setting the first text sets 1.
    data->range.Min = 1;
    // Value 3 minus Min 1 picks the third text, "Continuous".
    data->value = 3;
    Bstr text;
    ASSERT_EQ(map->String(text.Out()), S_OK);
    EXPECT_EQ(text.Text(), u"Continuous");
    EXPECT_EQ(map->SetString(Bstr(u"Off").Get()), S_OK);
    EXPECT_EQ(data->value, 1);
    // A text that is not in the list is refused.
    EXPECT_EQ(map->SetString(Bstr(u"Never").Get()), E_INVALIDARG);
    // Value 9 with Min 1 has no text, so String fails.
    data->value = 9;
    EXPECT_EQ(map->String(text.Out()), E_INVALIDARG);

    LONGLONG big = 0;
    // The hex kind carries 64-bit values, so a value beyond the range of LONG still round-trips.
    hex->SetValue(-(1LL << 40));
    hex->Value(&big);
    EXPECT_EQ(big, -(1LL << 40));
    hex->Extra(&big);
    EXPECT_EQ(big, 0xFF);

    // Faces: the kind, the common face, IDispatch, helper, serializer (not for a button).
    void* face = nullptr;
    EXPECT_EQ(button->QueryInterface(IID_IVCDPropertySerializer, &face), E_NOINTERFACE);
    EXPECT_EQ(face, nullptr);
    EXPECT_EQ(range->QueryInterface(IID_IVCDSwitchProperty, &face), E_NOINTERFACE);
    EXPECT_EQ(map->QueryInterface(IID_IVCDRangeProperty, &face), E_NOINTERFACE);
    // The range object answers all six interfaces, and each reference taken is released at once.
    for (const IID* iid : {&IID_IVCDPropertyInterface, &IID_IDispatch, &IID_IUnknown, &IID_IVCDRangeProperty,
                           &IID_IVCDPropertySerializer, &IID_IVCDPropertyInterfaceHelper}) {
        ASSERT_EQ(range->QueryInterface(*iid, &face), S_OK);
        static_cast<IUnknown*>(face)->Release();
    }
    EXPECT_EQ(range->QueryInterface(IID_IUnknown, nullptr), E_POINTER);
}

TEST_F(ObjectModel, DispatchByNameReachesTheSameSlotsAsTheVtables) {
    auto item = BuildTestItem();
    data->range.Min = 40; // so the current value 40 selects the first text
    VARIANT result;

    // Walk: item.Elements.Item(4) is "Mode", whose first interface has the MapStrings members.
    VARIANT elements = Get(item.Get(), u"Elements");
    ASSERT_EQ(elements.vt, VT_DISPATCH);
    // Index 4 picks Mode, as the comment above says; the result is an element dispatch.
    ASSERT_EQ(InvokeByName(elements.pdispVal, u"Item", DISPATCH_METHOD, {Long(4)}, &result), S_OK);
    ASSERT_EQ(result.vt, VT_DISPATCH);
    VARIANT name = Get(result.pdispVal, u"name"); // names are not case-sensitive
    EXPECT_EQ(std::u16string(name.bstrVal), u"Mode");
    VariantClear(&name);
    VARIANT mode;
    // Item(1) on an element gives its first interface, whose String reads "Off" because the value
    // 40 equals Min.
    ASSERT_EQ(InvokeByName(result.pdispVal, u"Item", DISPATCH_METHOD, {Long(1)}, &mode), S_OK);
    VariantClear(&result);
    VARIANT text = Get(mode.pdispVal, u"String");
    EXPECT_EQ(std::u16string(text.bstrVal), u"Off");
    VariantClear(&text);
    VariantClear(&mode);
    VariantClear(&elements);

    // Every kind: the value written by name is the value read through the vtable.
    auto range = InterfaceOf<IVCDRangeProperty>(item.Get(), u"Value", IID_IVCDRangeProperty);
    // A put by name writes the same field that the vtable's Value reads.
    EXPECT_EQ(InvokeByName(range.Get(), u"Value", DISPATCH_PROPERTYPUT, {Long(77)}, &result), S_OK);
    LONG v = 0;
    range->Value(&v);
    EXPECT_EQ(v, 77);
    VARIANT max = Get(range.Get(), u"Max");
    EXPECT_EQ(max.vt, VT_I4);
    EXPECT_EQ(max.lVal, 100);

    ComPtr<IVCDPropertyInterface> absItf;
    // Item(2) of the Value element is its absolute-value interface, as the path lookup test also
    // shows.
    ElementNamed(item.Get(), u"Value")->Item(2, absItf.Out());
    EXPECT_EQ(InvokeByName(absItf.Get(), u"Value", DISPATCH_PROPERTYPUT, {Double(0.25)}, &result), S_OK);
    EXPECT_EQ(data->absValue, 0.25);
    VARIANT unit = Get(absItf.Get(), u"Unit");
    EXPECT_EQ(std::u16string(unit.bstrVal), u"dB");
    VariantClear(&unit);
    VARIANT scale = Get(absItf.Get(), u"Scale");
    EXPECT_EQ(scale.lVal, 1);
    VARIANT minimum = Get(absItf.Get(), u"Min");
    EXPECT_EQ(minimum.dblVal, 0.5);

    auto sw = FirstInterface(item.Get(), u"Auto");
    VARIANT on;
    VariantInit(&on);
    on.vt = VT_BOOL;
    on.boolVal = VARIANT_TRUE;
    // Switching automatic control on by name makes Available read false by name, matching the
    // vtable behaviour tested earlier.
    EXPECT_EQ(InvokeByName(sw.Get(), u"Switch", DISPATCH_PROPERTYPUT, {on}, &result), S_OK);
    EXPECT_TRUE(data->autoOn);
    VARIANT available = Get(range.Get(), u"Available");
    EXPECT_EQ(available.vt, VT_BOOL);
    EXPECT_EQ(available.boolVal, VARIANT_FALSE);

    auto button = FirstInterface(item.Get(), u"Push");
    EXPECT_EQ(InvokeByName(button.Get(), u"Push", DISPATCH_METHOD, {}, &result), S_OK);
    EXPECT_EQ(data->pushes, 1);

    auto hex = FirstInterface(item.Get(), u"Bits");
    VARIANT wide;
    VariantInit(&wide);
    wide.vt = VT_I8;
    wide.llVal = 1LL << 50;
    // A VT_I8 argument reaches the 64-bit hex field without truncation.
    EXPECT_EQ(InvokeByName(hex.Get(), u"Value", DISPATCH_PROPERTYPUT, {wide}, &result), S_OK);
    EXPECT_EQ(data->hex, 1LL << 50);

    // Parent by name is the element; IdText by name is the kind's identifier.
    VARIANT parent = Get(hex.Get(), u"Parent");
    VARIANT parentName = Get(parent.pdispVal, u"Name");
    EXPECT_EQ(std::u16string(parentName.bstrVal), u"Bits");
    VariantClear(&parentName);
    VariantClear(&parent);
    VARIANT idText = Get(hex.Get(), u"IdText");
    EXPECT_EQ(std::u16string(idText.bstrVal), GuidToText(IID_IVCDHexPropertyInterface));
    VariantClear(&idText);

    // Failures: unknown names, a failing member, a wrong argument count.
    EXPECT_EQ(InvokeByName(range.Get(), u"NoSuchMember", DISPATCH_METHOD, {}, &result), DISP_E_UNKNOWNNAME);
    // Push takes no arguments, so passing one is refused with DISP_E_BADPARAMCOUNT.
    EXPECT_EQ(InvokeByName(button.Get(), u"Push", DISPATCH_METHOD, {Long(1)}, &result), DISP_E_BADPARAMCOUNT);
    VARIANT save;
    // Save is reachable by name and returns its text as a BSTR.
    ASSERT_EQ(InvokeByName(item.Get(), u"Save", DISPATCH_METHOD, {}, &save), S_OK);
    EXPECT_EQ(save.vt, VT_BSTR);
    VariantClear(&save);

    UINT count = 0;
    ComPtr<ITypeInfo> typeInfo;
    EXPECT_EQ(item->GetTypeInfoCount(&count), S_OK);
    EXPECT_EQ(count, 1u);
    // The item has one type-info entry, so index 1 is out of range; a null out-pointer is
    // E_POINTER.
    EXPECT_EQ(item->GetTypeInfo(1, 0, typeInfo.Out()), DISP_E_BADINDEX);
    EXPECT_EQ(item->GetTypeInfo(0, 0, nullptr), E_POINTER);
    EXPECT_EQ(item->GetTypeInfo(0, 0, typeInfo.Out()), S_OK);
}

TEST_F(ObjectModel, ObjectsTheHostKeepsOutliveTheirParentsAsOrphans) {
    ComPtr<IVCDPropertyElement> element;
    ComPtr<IVCDPropertyInterface> object;
    {
        auto item = BuildTestItem();
        element = ElementNamed(item.Get(), u"Value");
        element->Item(1, object.Out());
        ComPtr<IVCDPropertyItem> parent;
        ASSERT_EQ(element->Parent(parent.Out()), S_OK);
        EXPECT_EQ(parent.Get(), item.Get());
        // Drops the host target's references so that the item is released at the end of this
        // scope.
        target_->Clear();
    }
    // The item is gone; the element (still held) holds its interface objects.
    ComPtr<IVCDPropertyItem> parent;
    // With the item gone, the element's parent link reports E_UNEXPECTED and writes no object.
    EXPECT_EQ(element->Parent(parent.Out()), E_UNEXPECTED);
    EXPECT_FALSE(parent);
    ComPtr<IVCDPropertyElement> owner;
    ASSERT_EQ(object->Parent(owner.Out()), S_OK);
    EXPECT_EQ(owner.Get(), element.Get());
    owner.Reset();
    // Releasing the element orphans the interface object, whose parent query then fails the same
    // way.
    element.Reset();
    EXPECT_EQ(object->Parent(owner.Out()), E_UNEXPECTED);
    EXPECT_FALSE(owner);
    LONG v = 0;
    EXPECT_EQ(static_cast<IVCDRangeProperty*>(object.Get())->Value(&v), S_OK); // still reaches its data
}

TEST_F(ObjectModel, LiveObjectCountFollowsEveryObject) {
    const int32_t withModule = LiveObjectCount();
    EXPECT_EQ(withModule, liveAtStart_ + 2); // the factory and the fake item data
    {
        auto item = BuildTestItem();
        // A built item and its elements and interfaces add more than ten counted objects.
        EXPECT_GT(LiveObjectCount(), withModule + 10);
        auto* module = LibraryModuleRep();
        // While item objects are alive the module cannot unload, and Shutdown refuses.
        EXPECT_FALSE(module->CanUnload());
        EXPECT_FALSE(module->Shutdown(false));
        EXPECT_NE(module->GetParent(), nullptr); // refused shutdown keeps the parent
        // Asking for the elements without a place to put them takes no reference (else the
        // collection, and with it the whole item, would never go).
        EXPECT_EQ(item->Elements(nullptr), E_POINTER);
        target_->Clear();
    }
    // Releasing the fake data leaves only the factory among the counted objects.
    data.Reset();
    EXPECT_EQ(LiveObjectCount(), liveAtStart_ + 1); // only the factory
    auto* module = LibraryModuleRep();
    EXPECT_TRUE(module->CanUnload());
    EXPECT_EQ(root_->ChildCount(), 1u);
    // Shutdown succeeds now, detaches the module from the root and leaves the root with no
    // children.
    EXPECT_TRUE(module->Shutdown(false));
    EXPECT_EQ(module->GetParent(), nullptr);
    EXPECT_EQ(root_->ChildCount(), 0u);
    EXPECT_TRUE(module->Shutdown(false)); // a second shutdown does nothing
}

class WithoutTypeInfo : public TestItemEnvironment {
protected:
    // Passing false builds the environment without type information.
    WithoutTypeInfo() : TestItemEnvironment(false) {}
};

TEST_F(WithoutTypeInfo, ObjectsWorkThroughVtablesButRefuseDispatch) {
    auto item = BuildTestItem();
    // A sentinel value that GetTypeInfoCount must overwrite with 0.
    UINT count = 5;
    EXPECT_EQ(item->GetTypeInfoCount(&count), S_OK);
    EXPECT_EQ(count, 0u);
    ComPtr<ITypeInfo> typeInfo;
    EXPECT_EQ(item->GetTypeInfo(0, 0, typeInfo.Out()), E_NOTIMPL);
    VARIANT result;
    // Without type information, dispatch by name fails with E_NOTIMPL, while the vtable call below
    // still works.
    EXPECT_EQ(InvokeByName(item.Get(), u"Name", DISPATCH_PROPERTYGET, {}, &result), E_NOTIMPL);
    Bstr name;
    EXPECT_EQ(item->Name(name.Out()), S_OK);
    EXPECT_EQ(name.Text(), u"Test");
}

} // namespace
} // namespace tarnbase::testing
