// Seeding a user's file from an installed template.
#pragma once
#include "platform/cstring.h"

// Copies from to a new file to, created exclusively: an existing target is
// never touched (another process may have made it a moment ago). A copy that
// fails half way removes what it made, so the next start seeds again. True
// when the new file holds the whole template.
bool SeedFileExclusive(const CString& from, const CString& to);
