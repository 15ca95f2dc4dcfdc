/*
 * Fills a static descriptor table with the two items and hands it to the host with a rank function
 * and a build callback. It later answers each build request by looking the identifier up in that
 * table.
 */
#include "plugin/registration.h"

#include "core/tarnbase/IVCDProperty_inl.h"
#include "plugin/item_descriptors.h"

namespace VCDAdapter {
namespace {

// Because it is constinit, the table is initialised before any of the library's code can call Add
// or Find.
constinit tarnbase::RegistrationTable g_registrations;

// Rank base of the registrations, from the library's own file version; computed once.
int32_t VersionCode() {
    static const int32_t code = tarnbase::ComputeVersionCode(tarnbase::LibraryModuleHandle());
    return code;
}

} // namespace

void RegisterItems(Mirolib::IDShowModuleRep* module) {
    g_registrations.Add(&kExposureItem);
    g_registrations.Add(&kGainItem);
    tarnbase::RegisterTableWithHost(module, g_registrations, VersionCode, CreateItemCallback);
}

bool CreateItemCallback(REFGUID itemId, IUnknown* deviceContext, Mirolib::IItemTarget* target) {
    const tarnbase::ItemDescriptor* descriptor = g_registrations.Find(itemId);
    return descriptor != nullptr && tarnbase::BuildItem(*descriptor, deviceContext, target);
}

} // namespace VCDAdapter
