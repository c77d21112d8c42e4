/*
 * Gives each entity a handle made of a slot index and a generation, so that a handle kept after
 * its entity is gone can be told from a current one. Constructing an entity registers it and
 * destroying it retires its slot for reuse. The slot table is also published through static
 * members of Entity, which must follow the vector whenever it grows.
 */
#include "platform/scene/Entity.h"

#include "platform/scene/Ref.h"

#include <cstdio>
#include <cstdlib>
#include <cxxabi.h>
#include <vector>

namespace platform {

struct EntityRegistry {
    using Slot = Entity::Slot;
    std::vector<Slot> slots{Slot{}}; // slot 0 is the null handle
    std::vector<uint32_t> freeSlots;

    EntityRegistry() { Publish(); }
    // What is freed after the registry reads as absent.
    ~EntityRegistry() {
        Entity::s_slots = nullptr;
        Entity::s_slotCount = 0;
    }
    void Publish() {
        Entity::s_slots = slots.data();
        Entity::s_slotCount = static_cast<uint32_t>(slots.size());
    }

    Handle Register(Entity* e) {
        uint32_t index;
        if (!freeSlots.empty()) {
            index = freeSlots.back();
            freeSlots.pop_back();
        } else {
            index = static_cast<uint32_t>(slots.size());
            slots.push_back({});
            // Growing may move the vector's storage, so the published pointer and count are
            // renewed; reusing a free slot changes neither.
            Publish();
        }
        slots[index].entity = e;
        return {index, slots[index].generation};
    }

    void Retire(Handle h) {
        if (h.index == 0 || h.index >= slots.size() || slots[h.index].generation != h.generation) {
            return;
        }
        slots[h.index].entity = nullptr;
        // Raising the generation outdates old handles: after {5, 2} is retired, slot 5 is reused
        // as {5, 3}. It also makes a second Retire of the same handle return early, so a slot is
        // not listed free twice.
        ++slots[h.index].generation;
        freeSlots.push_back(h.index);
    }
};

namespace {

EntityRegistry& TheRegistry() {
    static EntityRegistry registry;
    return registry;
}

} // namespace

Entity::Entity() : m_handle(TheRegistry().Register(this)) {}

Entity::~Entity() {
    RetireHandle();
}

void Entity::RetireHandle() {
    TheRegistry().Retire(m_handle);
    m_handle = {};
}

void DereferencedAbsentRef(const std::type_info& type) {
    int status = 0;
    char* name = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    std::fprintf(stderr, "pebbleford: dereferenced an absent Ref<%s> (destroyed, or never set)\n",
                 status == 0 && name ? name : type.name());
    // __cxa_demangle allocates the name with malloc, so it is released with free, which accepts
    // null when demangling failed.
    std::free(name);
    std::fflush(stderr);
    std::abort();
}

} // namespace platform
