#include "platform/scene/Entity.h"

#include <vector>

namespace platform {
namespace {

struct Slot {
    Entity* entity = nullptr;
    uint32_t generation = 1;
};

struct Registry {
    std::vector<Slot> slots{Slot{}}; // slot 0 is the null handle
    std::vector<uint32_t> freeSlots;

    Handle Register(Entity* e) {
        uint32_t index;
        if (!freeSlots.empty()) {
            index = freeSlots.back();
            freeSlots.pop_back();
        } else {
            index = static_cast<uint32_t>(slots.size());
            slots.push_back({});
        }
        slots[index].entity = e;
        return {index, slots[index].generation};
    }

    void Retire(Handle h) {
        if (h.index == 0 || h.index >= slots.size() || slots[h.index].generation != h.generation) {
            return;
        }
        slots[h.index].entity = nullptr;
        ++slots[h.index].generation;
        freeSlots.push_back(h.index);
    }
};

Registry& TheRegistry() {
    static Registry registry;
    return registry;
}

} // namespace

Entity::Entity() : m_handle(TheRegistry().Register(this)) {}

Entity::~Entity() {
    RetireHandle();
}

Entity* Entity::Resolve(Handle h) {
    auto& slots = TheRegistry().slots;
    if (h.index == 0 || h.index >= slots.size()) {
        return nullptr;
    }
    const Slot& s = slots[h.index];
    return s.generation == h.generation ? s.entity : nullptr;
}

void Entity::RetireHandle() {
    TheRegistry().Retire(m_handle);
    m_handle = {};
}

} // namespace platform
