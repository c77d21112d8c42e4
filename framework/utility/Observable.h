#pragma once
// A value whose changes are pushed to subscribers. A subscriber gets the current value at
// once; each subscription belongs to a scene object and ends when that object is destroyed.

#include "platform/scene/Object.h"

#include <functional>
#include <vector>

namespace Vornhale {

template <class T> class Observable {
public:
    explicit Observable(T initial = T{}) : m_value(std::move(initial)) {}

    const T& Value() const { return m_value; }
    void SetValue(const T& v) {
        if (v == m_value) {
            return;
        }
        m_value = v;
        auto subs = m_subs; // a subscriber may subscribe others
        for (auto& s : subs) {
            if (s.owner) {
                s.callback(m_value);
            }
        }
        Prune();
    }
    Observable& operator=(const T& v) {
        SetValue(v);
        return *this;
    }
    operator const T&() const { return m_value; }

    void Subscribe(platform::Object* owner, std::function<void(const T&)> callback) {
        m_subs.push_back({owner, callback});
        callback(m_value);
    }
    size_t SubscriberCount() {
        Prune();
        return m_subs.size();
    }

private:
    struct Sub {
        platform::Ref<platform::Object> owner;
        std::function<void(const T&)> callback;
    };
    void Prune() {
        std::erase_if(m_subs, [](const Sub& s) { return !s.owner; });
    }
    T m_value;
    std::vector<Sub> m_subs;
};

} // namespace Vornhale
