// Test hooks of the network pool: a recorder of accepted sends, injected
// refusals, and the address UDP sockets bind to. Not for production code.
#pragma once
#include "wirrock/wirrock.h"

// Address that UDP sockets opened from now on bind to (network order);
// INADDR_ANY (the default) or e.g. htonl(INADDR_LOOPBACK) so tests bind only
// to the loopback.
WIRROCK_API void WIRROCK_TestSetUdpBindAddress(uint32_t addrNetOrder);

// Starts (on != 0) or stops recording every accepted send; starting clears
// what was recorded before. Recording keeps a copy of each send's bytes.
WIRROCK_API void WIRROCK_TestRecordSends(int on);
// Number of sends recorded since recording started.
WIRROCK_API int WIRROCK_TestSendCount();
// Send `index` (0-based, in the order accepted): copies up to `size` of its
// bytes to `out` (may be null), its connection to *id and, for UDP, its
// destination to *peer (each may be null; TCP leaves *peer zeroed). Returns
// the send's length in bytes, or -1 when there is no such send.
WIRROCK_API int WIRROCK_TestGetSend(int index, WIRROCK_CONNID* id, sockaddr_in* peer, void* out, int size);

// The next `count` calls of WIRROCK_SendTcpData or WIRROCK_SendUdpData that
// would be accepted are refused instead (non-zero result, buffer left to the
// caller). 0 clears it.
WIRROCK_API void WIRROCK_TestRefuseSends(int count);
