// The Windows-decorated export names of the library and the plain names
// they stand for; the load hook registers them with the platform layer so
// GetProcAddress finds either form.
#pragma once
#include <cstddef>

#include "platform/module.h"

const ExportAlias* QuorlinExportAliases(size_t* count);
