// The library's factory. It offers no objects of its own; the host's first rank query makes it
// register the library's items (once).
#pragma once

#include "core/tarnbase/live_objects.h"
#include "platform/com/com_object.h"
#include "platform/mirolib/module_tree.h"

namespace tarnbase {

// IDShowFactoryImpl with every operation answering "nothing offered"; the rank and object
// queries dispatch on whether an object was named.
class CDShowFactoryImpl : public ComObject<Mirolib::IDShowFactoryImpl> {
public:
    IUnknown* enumObjects(REFGUID) override { return nullptr; }
    int32_t getObjectRank(const GUID* object) override {
        return object ? getRankOf(*object) : getAnyObjectRank();
    }
    IUnknown* getObjectItf(const GUID* object, REFIID iid) override {
        return object ? getObjectItfOf(*object, iid) : getAnyObjectItf(iid);
    }
    IUnknown* getObjectItfAddData(const GUID*, REFIID, void*) override { return nullptr; }
    bool getTypeInfo(REFGUID, ITypeInfo**) override { return true; }
    int32_t getAnyObjectRank() override { return 0; }
    int32_t getRankOf(REFGUID) override { return 0; }
    IUnknown* getAnyObjectItf(REFIID) override { return nullptr; }
    IUnknown* getObjectItfOf(REFGUID, REFIID) override { return nullptr; }

protected:
    void* FindFace(REFIID iid) override;

private:
    CLiveObject live_;
};

// Registers the library's items with the host, starting from the library's module.
using ItemRegistrar = void (*)(Mirolib::IDShowModuleRep* module);

class CModuleFactory final : public CDShowFactoryImpl {
public:
    explicit CModuleFactory(ItemRegistrar registrar) : registrar_(registrar) {}

    // The module the factory belongs to (not referenced: the module holds the factory).
    void SetModule(Mirolib::IDShowModuleRep* module) { module_ = module; }
    // The first call registers the library's items; answers 0 (the factory offers nothing).
    int32_t getRankOf(REFGUID object) override;

private:
    const ItemRegistrar registrar_;
    Mirolib::IDShowModuleRep* module_ = nullptr;
    uint8_t registered_ = 0;
};

} // namespace tarnbase
