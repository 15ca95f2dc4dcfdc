/*
 * Defines the test item descriptors and the fixture that builds items from them. The constructor
 * assembles a host module tree holding the factory, the item registry and the library's module,
 * then publishes its fake item data through a file-level pointer. CreateFakeData hands that data,
 * with an added reference, to every item the library builds. BuildTestItem adds an item to the
 * target and fetches it, and ElementNamed and FirstInterface look up its parts. The destructor
 * clears the pointer and releases everything before checking that no library object is still
 * alive.
 */
#include "tests/tarnbase/test_item.h"

namespace tarnbase::testing {
namespace {

using namespace zeldcam::ids;

// Set by the fixture's constructor and cleared by its destructor. While it is null, CreateFakeData
// yields no item data.
FakeItemData* g_data = nullptr; // the item data the next item is built over

// The value element has two interfaces that read separate data ids of the same fake data.
constexpr InterfaceDescriptor kValueItfs[] = {{FakeItemData::kRange, nullptr, kRangeKind},
                                              {FakeItemData::kAbs, nullptr, kAbsoluteValueKind}};
constexpr InterfaceDescriptor kModeItfs[] = {{FakeItemData::kMap, nullptr, kMapStringsKind}};

// Single interfaces are held in place, as a descriptor may do.
constexpr ElementDescriptor Inline(const GUID& id, const char16_t* name, DataId data, int32_t kind) {
    // A null array with a count of 1 keeps the one interface inside the descriptor.
    return {id, name, nullptr, 1, {data, nullptr, kind}, 0};
}

// The order matches kElementNames with "Gone" added last; its kMissing id is the one the fake data
// reports unavailable.
constexpr ElementDescriptor kElements[] = {
    {VCDID_ValueElement, u"Value", kValueItfs, 2, {}, 0},
    Inline(VCDID_AutoElement, u"Auto", FakeItemData::kSwitch, kSwitchKind),
    Inline(kPushElementId, u"Push", FakeItemData::kButton, kButtonKind),
    {kModeElementId, u"Mode", kModeItfs, 1, {}, 7},
    // A null array means the interface held in place, even with a count of 0.
    {kBitsElementId, u"Bits", nullptr, 0, {FakeItemData::kHex, nullptr, kHexKind}, 0},
    Inline(kGoneElementId, u"Gone", FakeItemData::kMissing, kRangeKind),
};

constexpr ItemDescriptor kTestItem{u"Test",        1,         kTestItemId,          u"Test",
                                   CreateFakeData, kElements, std::size(kElements), {}};
// The single inline element is the unavailable "Gone", so the item has no usable element.
constexpr ItemDescriptor kEmptyItem{nullptr,
                                    1,
                                    kTestItemId,
                                    u"Empty",
                                    CreateFakeData,
                                    nullptr,
                                    1,
                                    Inline(kGoneElementId, u"Gone", FakeItemData::kMissing, kRangeKind)};

} // namespace

// The device context and descriptor are ignored, and the caller owns the reference added here.
VCDAdapterHelper::CVCDItemDataBase* CreateFakeData(IUnknown*, const ItemDescriptor&) {
    if (g_data == nullptr) {
        return nullptr;
    }
    g_data->AddRef();
    return g_data;
}

const ItemDescriptor& TestItemDescriptor() {
    return kTestItem;
}
const ItemDescriptor& EmptyItemDescriptor() {
    return kEmptyItem;
}

// Attach takes over each new object's first reference without adding another.
TestItemEnvironment::TestItemEnvironment(bool offerTypeInfo)
    : liveAtStart_(LiveObjectCount()), root_(ComPtr<Mirolib::HostModule>::Attach(new Mirolib::HostModule)),
      registry_(ComPtr<Mirolib::HostItemRegistry>::Attach(new Mirolib::HostItemRegistry)),
      target_(ComPtr<Mirolib::HostItemTarget>::Attach(new Mirolib::HostItemTarget)),
      data(ComPtr<FakeItemData>::Attach(new FakeItemData)) {
    auto factory = ComPtr<Mirolib::HostFactory>::Attach(new Mirolib::HostFactory(offerTypeInfo));
    root_->AddLocalObject(IID_IDShowFactoryImpl, static_cast<Mirolib::IDShowFactoryImpl*>(factory.Get()));
    root_->AddLocalObject(SID_ItemRegistry, static_cast<Mirolib::IItemRegistry*>(registry_.Get()));
    root_->AttachChild(GetLibraryModuleRep(nullptr));
    // Published only after the tree is complete, so any item a test builds is backed by this data.
    g_data = data.Get();
}

// The pointer is cleared first so no later build picks up the data. The target's items, the data
// and the library module follow, and the live count is checked last.
TestItemEnvironment::~TestItemEnvironment() {
    g_data = nullptr;
    target_->Clear();
    data.Reset();
    ReleaseLibraryModuleRep();
    EXPECT_EQ(LiveObjectCount(), 0) << "objects of the library outlived the test";
}

// Items are indexed from one, so the new item is assumed to sit at before + 1. With 0 items before
// the build, it is fetched at 1.
ComPtr<Mirolib::IVCDPropertyItem> TestItemEnvironment::BuildTestItem(const ItemDescriptor& descriptor) {
    const LONG before = [&] {
        LONG n = 0;
        target_->Count(&n);
        return n;
    }();
    // A failed build records a failure, but the lookup still runs and may return an empty pointer.
    EXPECT_TRUE(BuildItem(descriptor, nullptr, target_.Get()));
    ComPtr<Mirolib::IVCDPropertyItem> item;
    target_->Item(before + 1, item.Out());
    return item;
}

ComPtr<Mirolib::IVCDPropertyElement> TestItemEnvironment::ElementNamed(Mirolib::IVCDPropertyItem* item,
                                                                       const char16_t* name) {
    ComPtr<Mirolib::IVCDPropertyElements> elements;
    item->Elements(elements.Out());
    ComPtr<Mirolib::IVCDPropertyElement> element;
    Bstr text(name);
    // Result codes are not checked, so an unknown name leaves the returned pointer empty.
    elements->FindElement(text.Get(), element.Out());
    return element;
}

ComPtr<Mirolib::IVCDPropertyInterface> TestItemEnvironment::FirstInterface(Mirolib::IVCDPropertyItem* item,
                                                                           const char16_t* element) {
    ComPtr<Mirolib::IVCDPropertyInterface> object;
    // Only an existing element has its first interface, at index 1, fetched. Otherwise the result
    // stays empty.
    if (auto found = ElementNamed(item, element)) {
        found->Item(1, object.Out());
    }
    return object;
}

} // namespace tarnbase::testing
