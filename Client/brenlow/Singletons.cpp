// The singletons of libbrenlow.so. C++ gives template static members no
// start-up order, so every instance is defined here, in the order the
// library builds them at load (and destroys them, in reverse, at unload):
// administrative regions, folders (CMgrConfig), language manager,
// configuration registry, map markers, local database manager, the other
// managers, fonts, user map settings, and last the vehicle registry's change
// lists. Each class adds its line in its place when it comes.
#include "Client/brenlow/config/ConfigPlenvoINI.h"

STATIC_OBJECT_DEFINE(CConfigPlenvoINI);
