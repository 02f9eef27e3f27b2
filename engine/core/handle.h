// Weak references to objects that may be destroyed while others still point at them.
#pragma once

#include <cstddef>
#include <memory>
#include <type_traits>

namespace eng {

// Owned by an object that handles may point at; it marks the object dead in its destructor
// (or earlier, through end()), and every Handle made from it then reads empty.
class Lifetime {
public:
    Lifetime() = default;
    Lifetime(const Lifetime&) = delete;
    Lifetime& operator=(const Lifetime&) = delete;
    ~Lifetime() { *alive_ = false; }

    void end() { *alive_ = false; }
    bool alive() const { return *alive_; }
    const std::shared_ptr<bool>& token() const { return alive_; }

private:
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

template <class T>
class Handle {
public:
    Handle() = default;
    Handle(std::nullptr_t) {}
    Handle(T* object, const Lifetime& lifetime) : object_(object), alive_(lifetime.token()) {}
    template <class U>
        requires std::is_convertible_v<U*, T*>
    Handle(const Handle<U>& other) : object_(other.object_), alive_(other.alive_) {}

    T* get() const { return alive_ && *alive_ ? object_ : nullptr; }
    T* operator->() const { return get(); }
    T& operator*() const { return *get(); }
    explicit operator bool() const { return get() != nullptr; }
    template <class U>
    bool operator==(const Handle<U>& o) const { return get() == o.get(); }
    void reset() { *this = Handle(); }

    // The same object seen as a derived type; empty when it is not one.
    template <class U>
    Handle<U> as() const {
        Handle<U> h;
        if (U* p = dynamic_cast<U*>(get())) {
            h.object_ = p;
            h.alive_ = alive_;
        }
        return h;
    }

private:
    template <class U>
    friend class Handle;
    T* object_ = nullptr;
    std::shared_ptr<bool> alive_;
};

}  // namespace eng
