#pragma once
// Checked handles: every object and component is registered under a slot index and a
// generation. A handle whose generation no longer matches reads as absent.

#include <cstdint>

namespace platform {

struct Handle {
    uint32_t index = 0;
    uint32_t generation = 0;
    friend bool operator==(Handle, Handle) = default;
};

class Entity {
public:
    Entity();
    Entity(const Entity&) = delete;
    Entity& operator=(const Entity&) = delete;
    virtual ~Entity();

    Handle GetHandle() const { return m_handle; }

    // Looks a handle up; nullptr once the entity is gone or its handle was renewed. Inline:
    // every Ref is read through it, many times a frame.
    static Entity* Resolve(Handle handle) {
        if (handle.index == 0 || handle.index >= s_slotCount) {
            return nullptr;
        }
        const Slot& s = s_slots[handle.index];
        return s.generation == handle.generation ? s.entity : nullptr;
    }

protected:
    // Retires the handle ahead of destruction (the object is being freed).
    void RetireHandle();

private:
    friend struct EntityRegistry;
    struct Slot {
        Entity* entity = nullptr;
        uint32_t generation = 1;
    };
    // The registry's table as Resolve reads it; zero (no entity) before the first one is made.
    static inline const Slot* s_slots = nullptr;
    static inline uint32_t s_slotCount = 0;

    Handle m_handle;
};

} // namespace platform
