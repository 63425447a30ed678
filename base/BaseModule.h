// Identity of this copy of the base library. Every deliverable links its own
// hidden copy; the tag tells them apart (two libraries never share one).
#pragma once
const void* BaseModuleTag();
