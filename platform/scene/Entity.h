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

    // Looks a handle up; nullptr once the entity is gone or its handle was renewed.
    static Entity* Resolve(Handle handle);

protected:
    // Retires the handle ahead of destruction (the object is being freed).
    void RetireHandle();

private:
    Handle m_handle;
};

} // namespace platform
