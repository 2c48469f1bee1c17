/*
 * The current services are a copy, starting as the null table. Setting copies the whole table in,
 * and resetting copies the null table back.
 */
#include "physics/joints/AnchorServices.h"

namespace {

const AnchorServices kNullServices = {
    [](Pivot*) -> RigidBody* { return nullptr; },
    [](Pivot*) { return 0.0f; },
    [](Pivot*) { return 0.0f; },
    [](Pivot*, Pivot*) {},
    [](RigidBody*, RigidBody*) {},
};

AnchorServices current = kNullServices;

}  // namespace

const AnchorServices& GetAnchorServices() { return current; }
void SetAnchorServices(const AnchorServices& services) { current = services; }
void ResetAnchorServices() { current = kNullServices; }
