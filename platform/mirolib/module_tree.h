// The host's module tree: every loaded library hangs a module representation into it, offers
// its local objects (factories, services) through it and finds the host's services by asking
// up the tree.
#pragma once

#include "include/zeldcam/identifiers.h"
#include "platform/com/dispatch.h"

namespace Mirolib {

using zeldcam::ids::IID_DeviceContext;
using zeldcam::ids::IID_IDShowFactoryImpl;
using zeldcam::ids::IID_IDShowModuleRep;
using zeldcam::ids::IID_IDShowModuleVisitor;
using zeldcam::ids::SID_ItemRegistry;
using zeldcam::ids::SID_LogTarget;

struct IDShowModuleRep;

// Called back by VisitRoot and VisitObjects. A visitor lives only for the walk that was
// given it; modules never keep it.
struct IDShowModuleVisitor : IUnknown {
    // The root of the tree (and who asked); answers what VisitRoot answers.
    virtual bool VisitModule(IDShowModuleRep* root, IDShowModuleRep* requester) = 0; // 3
    // One object offered for the identifier; false stops the walk.
    virtual bool VisitObject(REFGUID identifier, IUnknown* object) = 0; // 4

protected:
    ~IDShowModuleVisitor() = default;
};

// The two version numbers a module reports.
struct ModuleVersion {
    uint32_t major;
    uint32_t minor;
};

struct IDShowModuleRep : IUnknown {
    virtual void GetVersion(ModuleVersion* version) = 0; // 3
    virtual bool CanUnload() = 0;                        // 4
    virtual bool IsLoaded() = 0;                         // 5
    virtual bool Shutdown(bool force) = 0;               // 6
    virtual void SetParent(IDShowModuleRep* parent) = 0; // 7
    virtual void ChildGone(IDShowModuleRep* child) = 0;  // 8
    // The parent, no reference added.
    virtual IDShowModuleRep* GetParent() = 0; // 9
    // The object for the identifier found here or up the tree, reference added; null if none.
    virtual IUnknown* QueryObject(REFGUID identifier, IDShowModuleRep* requester) = 0; // 10
    // This module's own object for the identifier, no reference added; null if none.
    virtual IUnknown* QueryLocalObject(REFGUID identifier, IDShowModuleRep* requester) = 0; // 11
    virtual bool VisitRoot(IDShowModuleVisitor* visitor, IDShowModuleRep* requester) = 0;   // 12
    virtual bool VisitObjects(REFGUID identifier, IDShowModuleVisitor* visitor,             // 13
                              IDShowModuleRep* requester) = 0;

protected:
    ~IDShowModuleRep() = default;
};

// A module's factory. The host ranks factories for an object and asks the best one for it;
// `enumObjects` hands out descriptive objects (the host's answers type information).
struct IDShowFactoryImpl : IUnknown {
    // A new reference to the object the factory keeps for the identifier, or null.
    virtual IUnknown* enumObjects(REFGUID identifier) = 0; // 3
    // The factory's rank for an object (null: any object); 0 means "not offered".
    virtual int32_t getObjectRank(const GUID* object) = 0;                                 // 4
    virtual IUnknown* getObjectItf(const GUID* object, REFIID iid) = 0;                    // 5
    virtual IUnknown* getObjectItfAddData(const GUID* object, REFIID iid, void* data) = 0; // 6
    // Answers false when it has put type information for the identifier into *typeInfo.
    virtual bool getTypeInfo(REFGUID identifier, ITypeInfo** typeInfo) = 0; // 7
    virtual int32_t getAnyObjectRank() = 0;                                 // 8
    virtual int32_t getRankOf(REFGUID object) = 0;                          // 9
    virtual IUnknown* getAnyObjectItf(REFIID iid) = 0;                      // 10
    virtual IUnknown* getObjectItfOf(REFGUID object, REFIID iid) = 0;       // 11

protected:
    ~IDShowFactoryImpl() = default;
};

} // namespace Mirolib
