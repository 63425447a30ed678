// The bodies of the HTTP command exports (api/HttpCmdExports.cpp forwards).
// Every call but the open looks its handle up first: a null, closed or
// foreign handle gives 1.
#pragma once
#include "quorlin_api.h"

int HttpCmdOpen(void** out, const char* name, const char* query, const char* body);
int HttpCmdSetCB(void* handle, void* user, FUNHttpCmdCB fn);
int HttpCmdStart(void* handle);
int HttpCmdStop(void* handle);
int HttpCmdClose(void* handle);
