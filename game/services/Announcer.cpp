/*
 * Holds the one backend pointer for the whole program, null until SetBackend installs one.
 */
#include "game/services/Announcer.h"

namespace Announcer {
namespace {
AnnouncerBackend* g_backend = nullptr;
} // namespace

void SetBackend(AnnouncerBackend* backend) {
    g_backend = backend;
}

AnnouncerBackend* Backend() {
    return g_backend;
}

} // namespace Announcer
