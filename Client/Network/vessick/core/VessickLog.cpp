/*
 * Passes the log module name to the writer, if there is one.
 */
#include "VessickLog.h"

void VessickLogSetModuleName(const char* name) {
    if (CLogWriter* log = GetLogWriter()) log->SetModuleName(name);
}
