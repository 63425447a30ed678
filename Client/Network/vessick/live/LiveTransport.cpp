#include "LiveTransport.h"

#include <new>

#include "LiveTypes.h"
#include "sess/SessConn.h"

CSessConn* CreateLiveSession(CIOBase* /*task*/, int transport, int* used) {
    // The RTSP (CSessRTSP) and JT/T 1078 (CSessRTP) sessions take transports
    // 0 and 2 here; until they are built, every transport speaks the
    // platform framing.
    (void)transport;
    *used = kLiveTransportConn;
    return new (std::nothrow) CSessConn();
}

int SendLiveRtspParam(CSessConn* /*session*/, const char* /*name*/, const char* /*value*/) { return 0; }
