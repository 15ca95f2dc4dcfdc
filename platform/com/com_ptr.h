// ComPtr: owns one reference to an interface and releases it when it goes.
#pragma once

#include <utility>

#include "platform/com/unknown.h"

template <class T> class ComPtr {
public:
    ComPtr() = default;
    // Adds a reference to the given object (use Attach to take over an existing one).
    explicit ComPtr(T* object) : p_(object) {
        if (p_) {
            p_->AddRef();
        }
    }
    ComPtr(const ComPtr& other) : ComPtr(other.p_) {}
    ComPtr(ComPtr&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
    ComPtr& operator=(ComPtr other) noexcept {
        std::swap(p_, other.p_);
        return *this;
    }
    ~ComPtr() { Reset(); }

    static ComPtr Attach(T* object) {
        ComPtr result;
        result.p_ = object;
        return result;
    }
    T* Detach() { return std::exchange(p_, nullptr); }
    void Reset() {
        if (T* old = std::exchange(p_, nullptr)) {
            old->Release();
        }
    }
    // Releases what is held and hands out the slot for an out parameter.
    T** Out() {
        Reset();
        return &p_;
    }
    // The held object with a reference added for the caller, or null.
    T* Copy() const {
        if (p_) {
            p_->AddRef();
        }
        return p_;
    }
    template <class U> ComPtr<U> As(REFIID iid) const {
        ComPtr<U> result;
        if (p_) {
            p_->QueryInterface(iid, reinterpret_cast<void**>(result.Out()));
        }
        return result;
    }

    T* Get() const { return p_; }
    T* operator->() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }

private:
    T* p_ = nullptr;
};
