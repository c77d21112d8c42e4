#pragma once
// Ref<T>: a weak, checked reference to an object or component. It reads as absent once the
// entity is destroyed; this is the only kind of reference kept across frames.

#include "platform/scene/Entity.h"

#include <typeinfo>

namespace platform {

// Stops the program with a message naming the type: dereferencing an absent handle is a bug
// that must not go on as undefined behaviour, in any build type.
[[noreturn]] void DereferencedAbsentRef(const std::type_info& type);

template <class T> class Ref {
public:
    Ref() = default;
    Ref(T* p) : m_handle(p ? p->GetHandle() : Handle{}) {}

    T* get() const { return static_cast<T*>(Entity::Resolve(m_handle)); }
    explicit operator bool() const { return get() != nullptr; }
    T* operator->() const {
        T* p = get();
        if (!p) [[unlikely]] {
            DereferencedAbsentRef(typeid(T));
        }
        return p;
    }
    T& operator*() const { return *operator->(); }
    void reset() { m_handle = {}; }
    Handle handle() const { return m_handle; }

    friend bool operator==(const Ref& a, const Ref& b) { return a.m_handle == b.m_handle; }

private:
    Handle m_handle;
};

} // namespace platform
