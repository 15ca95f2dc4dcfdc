// The library's module in the host's tree: queries, walks, registration, shutdown.
#include "platform/win32/module.h"
#include "tests/tarnbase/test_item.h"

namespace tarnbase::testing {
namespace {

using namespace Mirolib;

// Tests the library's module object on its own and as a child in a host module tree. The tests
// cover interface queries and the version, attaching and shutting down (which hands the log target
// over and back), object walks forwarded to the root, item registration on the factory's first
// rank query, and the registration table. The ModuleTree fixture puts a host factory and a host
// log target into the host root and then obtains the library module with CountingRegistrar. Its
// destructor releases the module and requires that no counted objects remain and that the log
// target is cleared. Global counters let the tests see when the library calls back.
int g_registrations = 0;
// Counts how often the library runs its registration; the fixture resets the count because the
// counter is shared by every test.
void CountingRegistrar(IDShowModuleRep*) {
    ++g_registrations;
}

int g_rankBaseCalls = 0;
// Returns the largest int32_t so that adding a positive descriptor rank wraps; the call counter
// shows when the base is never asked for.
int32_t HighRankBase() {
    ++g_rankBaseCalls;
    return 0x7FFFFFFF;
}

// A creation callback that never produces an item.
bool NoItem(REFGUID, IUnknown*, IItemTarget*) {
    return false;
}

// Records what a walk visits.
class RecordingVisitor final : public IDShowModuleVisitor {
public:
    // The visitor lives on the stack, so reference counting is a no-op and no interface other than
    // its own is offered.
    HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    ULONG AddRef() override { return 1; }
    ULONG Release() override { return 1; }
    // Records the root of the tree; returning true lets the walk go on.
    bool VisitModule(IDShowModuleRep* root, IDShowModuleRep*) override {
        rootSeen = root;
        return true;
    }
    // Returning false once stopAfter objects have been seen ends the walk early; the default of
    // 100 never stops these walks.
    bool VisitObject(REFGUID, IUnknown* object) override {
        objects.push_back(object);
        return objects.size() < stopAfter;
    }
    IDShowModuleRep* rootSeen = nullptr;
    std::vector<IUnknown*> objects;
    size_t stopAfter = 100;
};

class ModuleTree : public ::testing::Test {
protected:
    ModuleTree() {
        g_registrations = 0;
        root_->AddLocalObject(IID_IDShowFactoryImpl, static_cast<IDShowFactoryImpl*>(hostFactory_.Get()));
        root_->AddLocalObject(SID_LogTarget, static_cast<ILogTarget*>(log_.Get()));
        module_ = GetLibraryModuleRep(CountingRegistrar);
    }
    ~ModuleTree() override {
        ReleaseLibraryModuleRep();
        EXPECT_EQ(LiveObjectCount(), 0);
        EXPECT_EQ(logutil::target().Get(), nullptr);
    }
    // Looks the factory up among the module's own local objects only, passing no asking module.
    IDShowFactoryImpl* LibraryFactory() {
        return static_cast<IDShowFactoryImpl*>(module_->QueryLocalObject(IID_IDShowFactoryImpl, nullptr));
    }

    // Attach takes over the reference from new, so the ComPtr holds the only one.
    ComPtr<HostModule> root_ = ComPtr<HostModule>::Attach(new HostModule);
    ComPtr<HostFactory> hostFactory_ = ComPtr<HostFactory>::Attach(new HostFactory(true));
    ComPtr<HostLogTarget> log_ = ComPtr<HostLogTarget>::Attach(new HostLogTarget);
    IDShowModuleRep* module_ = nullptr;
};

TEST_F(ModuleTree, IsOneObjectWithTheModuleFace) {
    // A second request returns the same module object.
    EXPECT_EQ(GetLibraryModuleRep(CountingRegistrar), module_);
    // Points face at itself so the test can see that a failed query writes nullptr.
    void* face = &face;
    EXPECT_EQ(module_->QueryInterface(IID_IDShowFactoryImpl, &face), E_NOINTERFACE);
    EXPECT_EQ(face, nullptr);
    // A null out-pointer is refused before the interface is looked up.
    EXPECT_EQ(module_->QueryInterface(IID_IDShowModuleRep, nullptr), E_POINTER);
    ASSERT_EQ(module_->QueryInterface(IID_IDShowModuleRep, &face), S_OK);
    static_cast<IUnknown*>(face)->Release();
    ModuleVersion version{};
    module_->GetVersion(&version);
    EXPECT_EQ(version.major, 3u);
    EXPECT_EQ(version.minor, 2u);
    EXPECT_TRUE(module_->IsLoaded());
    EXPECT_EQ(LiveObjectCount(), 1); // the factory; the module itself is not counted
    EXPECT_TRUE(module_->CanUnload());
}

TEST_F(ModuleTree, AttachingTakesTheLogTargetAndShutdownGivesItBack) {
    root_->AttachChild(module_);
    EXPECT_EQ(module_->GetParent(), root_.Get());
    EXPECT_EQ(logutil::target().Get(), static_cast<ILogTarget*>(log_.Get()));
    auto found = ComPtr<IUnknown>::Attach(module_->QueryObject(SID_LogTarget, nullptr));
    EXPECT_EQ(found.Get(), static_cast<ILogTarget*>(log_.Get()));
    EXPECT_EQ(module_->QueryObject(SID_ItemRegistry, nullptr), nullptr);
    EXPECT_EQ(module_->QueryObject(SID_LogTarget, root_.Get()), nullptr); // the parent asks: local only

    // Shutdown succeeds here because only the factory is alive; it detaches from the parent and
    // gives the log target back.
    EXPECT_TRUE(module_->Shutdown(false));
    EXPECT_EQ(logutil::target().Get(), nullptr);
    EXPECT_EQ(module_->GetParent(), nullptr);
    EXPECT_EQ(root_->ChildCount(), 0u);
    EXPECT_EQ(log_->MessageCount(), 0u); // the plug-in sends its log target nothing
}

TEST_F(ModuleTree, WalksAreForwardedToTheRoot) {
    RecordingVisitor visitor;
    // Before attaching, a walk sees only the library's own factory.
    EXPECT_TRUE(module_->VisitObjects(IID_IDShowFactoryImpl, &visitor, nullptr));
    ASSERT_EQ(visitor.objects.size(), 1u); // alone: its own factory
    EXPECT_EQ(visitor.objects[0], static_cast<IUnknown*>(LibraryFactory()));

    root_->AttachChild(module_);
    visitor.objects.clear();
    EXPECT_TRUE(module_->VisitObjects(IID_IDShowFactoryImpl, &visitor, nullptr));
    ASSERT_EQ(visitor.objects.size(), 2u); // the host's factory, then the library's
    EXPECT_EQ(visitor.objects[0], static_cast<IDShowFactoryImpl*>(hostFactory_.Get()));
    EXPECT_EQ(visitor.objects[1], static_cast<IUnknown*>(LibraryFactory()));

    visitor.objects.clear();
    visitor.stopAfter = 1;
    // With stopAfter at 1, the visitor refuses after the first object, and the walk reports false.
    EXPECT_FALSE(module_->VisitObjects(IID_IDShowFactoryImpl, &visitor, nullptr));
    EXPECT_EQ(visitor.objects.size(), 1u);

    // VisitRoot reaches the host root through the parent link.
    EXPECT_TRUE(module_->VisitRoot(&visitor, nullptr));
    EXPECT_EQ(visitor.rootSeen, root_.Get());
    EXPECT_TRUE(module_->VisitObjects(SID_ItemRegistry, &visitor, root_.Get())); // nothing to visit
}

TEST_F(ModuleTree, FactoryRegistersItemsOnItsFirstRankQueryOnly) {
    IDShowFactoryImpl* factory = LibraryFactory();
    ASSERT_NE(factory, nullptr);
    EXPECT_EQ(factory->getObjectRank(nullptr), 0); // no object named: nothing happens
    EXPECT_EQ(g_registrations, 0);
    const GUID object = IID_IVCDPropertyItem;
    // The registrar runs on the first rank query that names an object; the second query leaves the
    // count at 1.
    EXPECT_EQ(factory->getObjectRank(&object), 0);
    EXPECT_EQ(factory->getObjectRank(&object), 0);
    EXPECT_EQ(g_registrations, 1);
    // The library factory enumerates nothing and hands out no objects, but it reports type
    // information for the item interface.
    EXPECT_EQ(factory->enumObjects(IID_IVCDPropertyItem), nullptr);
    EXPECT_EQ(factory->getObjectItf(&object, IID_IUnknown), nullptr);
    EXPECT_TRUE(factory->getTypeInfo(IID_IVCDPropertyItem, nullptr));

    // The factory query finds the host's type information through the tree.
    root_->AttachChild(module_);
    // Once attached, the static factory query reaches the host's factory through the tree and
    // returns its type information.
    auto typeInfo = ComPtr<IUnknown>::Attach(CDShowFactoryQuery::enumObjects(IID_IVCDRangeProperty));
    EXPECT_TRUE(typeInfo.As<ITypeInfo>(IID_ITypeInfo));
    EXPECT_EQ(CDShowFactoryQuery::getObjectItf(&object, IID_IUnknown), nullptr); // nobody ranks above 0
}

TEST_F(ModuleTree, TableRegistersInOrderWithWrappingRanks) {
    // The first descriptor has a name and rank 3; the second has no name and rank -0x7FFFFFFF,
    // which the registration test below relies on.
    static constexpr ItemDescriptor kFirst{u"First", 3, kTestItemId, u"First", nullptr, nullptr, 0, {}};
    static constexpr ItemDescriptor kSecond{nullptr, -0x7FFFFFFF, kPushElementId, u"Second", nullptr, nullptr,
                                            0,       {}};
    RegistrationTable table;
    EXPECT_TRUE(table.Add(&kFirst));
    EXPECT_TRUE(table.Add(&kSecond));
    EXPECT_EQ(table.Find(kPushElementId), &kSecond);
    EXPECT_EQ(table.Find(kModeElementId), nullptr);

    g_rankBaseCalls = 0;
    // Without an item registry in the tree, registration stops before asking for the rank base.
    RegisterTableWithHost(module_, table, HighRankBase, NoItem); // no registry in the tree
    EXPECT_EQ(g_rankBaseCalls, 0);

    auto registry = ComPtr<HostItemRegistry>::Attach(new HostItemRegistry);
    root_->AddLocalObject(SID_ItemRegistry, static_cast<IItemRegistry*>(registry.Get()));
    root_->AttachChild(module_);
    RegisterTableWithHost(module_, table, HighRankBase, NoItem);
    const auto& registered = registry->Registrations();
    ASSERT_EQ(registered.size(), 2u);
    EXPECT_EQ(registered[0].itemId, kTestItemId);
    EXPECT_EQ(registered[0].name, u"First");
    EXPECT_EQ(registered[0].rank, INT32_MIN + 2); // 0x7FFFFFFF + 3 wraps around
    EXPECT_FALSE(registered[1].hasName);
    // Rank base plus descriptor rank: 0x7FFFFFFF + (-0x7FFFFFFF) gives 0.
    EXPECT_EQ(registered[1].rank, 0);

    // Fills every remaining slot with duplicates; Add accepts the same descriptor again until the
    // table is full.
    for (size_t i = table.Entries().size(); i < RegistrationTable::kSlots; ++i) {
        EXPECT_TRUE(table.Add(&kFirst));
    }
    EXPECT_FALSE(table.Add(&kSecond)); // full
    EXPECT_EQ(table.Entries().size(), RegistrationTable::kSlots);
}

// A registry that answers no further identifier: the tree's answer is the registry.
class BareRegistry final : public ComObject<IItemRegistry> {
public:
    // Counts registrations and accepts each one.
    HRESULT RegisterItem(REFGUID, LPCOLESTR, REFGUID, CreateItemCallbackFn, int32_t) override {
        ++registered;
        return S_OK;
    }
    int registered = 0;

private:
    // Offers no interface beyond the base, so the tree's lookup must hand back this object itself
    // for registration to reach it.
    void* FindFace(REFIID) override { return nullptr; }
};

TEST_F(ModuleTree, TheTreesAnswerIsTheRegistry) {
    static constexpr ItemDescriptor kOnly{u"Only", 0, kTestItemId, u"Only", nullptr, nullptr, 0, {}};
    RegistrationTable table;
    table.Add(&kOnly);
    auto registry = ComPtr<BareRegistry>::Attach(new BareRegistry);
    root_->AddLocalObject(SID_ItemRegistry, static_cast<IItemRegistry*>(registry.Get()));
    root_->AttachChild(module_);
    // The single descriptor reaches the bare registry once.
    RegisterTableWithHost(module_, table, HighRankBase, NoItem);
    EXPECT_EQ(registry->registered, 1);
}

TEST(ModuleVersion, MissingRecordGivesTheFallbackCode) {
    // The test program carries no version record.
    EXPECT_EQ(ComputeVersionCode(ModuleFromAddress(reinterpret_cast<const void*>(&CountingRegistrar))), 2);
    // A null module gives the same fallback code, 2, as a module without a version record.
    EXPECT_EQ(ComputeVersionCode(nullptr), 2);
}

} // namespace
} // namespace tarnbase::testing
