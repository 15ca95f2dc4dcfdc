// ComObject: reference counting and QueryInterface for a class implementing one or more
// interfaces. A new object starts with one reference, owned by its creator; it deletes itself
// when the last reference goes. The class answers FindFace with the face for an identifier.
#pragma once

#include <atomic>

#include "platform/com/unknown.h"

template <class... Faces> class ComObject : public Faces... {
public:
    HRESULT QueryInterface(REFIID iid, void** object) override {
        if (object == nullptr) {
            return E_POINTER;
        }
        *object = FindFace(iid);
        if (*object == nullptr) {
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return refs_.fetch_add(1, std::memory_order_relaxed) + 1; }
    ULONG Release() override {
        const ULONG left = refs_.fetch_sub(1, std::memory_order_acq_rel) - 1;
        if (left == 0) {
            delete this;
        }
        return left;
    }

    ComObject(const ComObject&) = delete;
    ComObject& operator=(const ComObject&) = delete;

protected:
    ComObject() = default;
    virtual ~ComObject() = default;
    // The face answering the identifier (no reference added), or null.
    virtual void* FindFace(REFIID iid) = 0;

private:
    std::atomic<ULONG> refs_{1};
};
