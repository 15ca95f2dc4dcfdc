// The DirectShow base classes' object model: CBaseObject counts the live objects of the library
// it is linked into (so the library knows when it may be unloaded), and CUnknown adds the
// non-delegating IUnknown that aggregation needs. This library is linked statically into each
// server, so every server has its own counts, as each server links the base classes itself.
#pragma once

#include <atomic>

#include "platform/com/unknown.h"

// The IUnknown of an object that may be aggregated: the outer object's IUnknown answers for the
// interfaces, this one keeps the object's own count. Slots in declaration order.
struct INonDelegatingUnknown {
    virtual HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) = 0;
    virtual ULONG NonDelegatingAddRef() = 0;
    virtual ULONG NonDelegatingRelease() = 0;

protected:
    ~INonDelegatingUnknown() = default;
};

class CBaseObject {
public:
    // The library's live objects: raised by every construction, lowered by every destruction.
    static LONG ObjectsActive() { return objectsActive_.load(); }

    CBaseObject(const CBaseObject&) = delete;
    CBaseObject& operator=(const CBaseObject&) = delete;

protected:
    CBaseObject() { objectsActive_.fetch_add(1); }
    virtual ~CBaseObject() { objectsActive_.fetch_sub(1); }

private:
    static std::atomic<LONG> objectsActive_;
};

class CUnknown : public INonDelegatingUnknown, public CBaseObject {
public:
    // `outer` is the aggregating object's IUnknown, or null when the object stands alone (its own
    // non-delegating face then answers for it).
    explicit CUnknown(IUnknown* outer);
    ~CUnknown() override = default;

    // Answers IID_IUnknown with the non-delegating face; everything else is E_NOINTERFACE.
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override;
    ULONG NonDelegatingAddRef() override;
    // Deletes the object when the count reaches zero.
    ULONG NonDelegatingRelease() override;

    // The IUnknown that answers for the object: the outer one, or the non-delegating face.
    IUnknown* GetOwner() const { return owner_; }
    // The non-delegating face as an IUnknown, the reference a creator hands out.
    IUnknown* NonDelegatingFace() { return &nonDelegatingFace_; }

protected:
    // The object's own count of references.
    std::atomic<LONG> refCount_{0};

private:
    // IUnknown's three slots over the non-delegating operations.
    class NonDelegatingFace_ final : public IUnknown {
    public:
        explicit NonDelegatingFace_(CUnknown& object) : object_(object) {}
        HRESULT QueryInterface(REFIID iid, void** out) override {
            return object_.NonDelegatingQueryInterface(iid, out);
        }
        ULONG AddRef() override { return object_.NonDelegatingAddRef(); }
        ULONG Release() override { return object_.NonDelegatingRelease(); }

    private:
        CUnknown& object_;
    };

    NonDelegatingFace_ nonDelegatingFace_{*this};
    IUnknown* owner_; // the outer unknown, or nonDelegatingFace_
};

// Hands out `face` with a reference taken through IUnknown::AddRef.
HRESULT GetInterface(IUnknown* face, void** object);
