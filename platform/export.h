// Symbol visibility. Deliverables build with hidden visibility and export
// only what carries one of these macros.
#pragma once
#define FLEET_EXPORT __attribute__((visibility("default")))
#define FLEET_HIDDEN __attribute__((visibility("hidden")))
#define WINPORT_API FLEET_EXPORT
