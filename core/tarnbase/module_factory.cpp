/*
 * Gives the factory its IUnknown and IDShowFactoryImpl faces and makes the first rank query
 * register the library's items.
 */
#include "core/tarnbase/module_factory.h"

namespace tarnbase {

void* CDShowFactoryImpl::FindFace(REFIID iid) {
    return iid == IID_IUnknown || iid == Mirolib::IID_IDShowFactoryImpl
               ? static_cast<Mirolib::IDShowFactoryImpl*>(this)
               : nullptr;
}

int32_t CModuleFactory::getRankOf(REFGUID /*object*/) {
    if (registered_ == 0) {
        if (registrar_ != nullptr && module_ != nullptr) {
            registrar_(module_);
        }
        // Set even when the registrar or module was missing, so no later query registers.
        registered_ = 1;
    }
    return 0;
}

} // namespace tarnbase
