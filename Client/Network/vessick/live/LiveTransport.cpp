#include "LiveTransport.h"

#include <new>

#include "LiveTypes.h"
#include "jtt1078/SessRTP.h"
#include "sess/SessConn.h"

CSessConn* CreateLiveSession(CIOBase* /*task*/, int transport, int* used) {
    // The RTSP session (CSessRTSP) takes transport 0 here; until it is
    // built, that transport speaks the platform framing.
    if (transport == kLiveTransportHttp) {
        *used = kLiveTransportHttp;
        return new (std::nothrow) CSessRTP();
    }
    *used = kLiveTransportConn;
    return new (std::nothrow) CSessConn();
}

int SendLiveRtspParam(CSessConn* /*session*/, const char* /*name*/, const char* /*value*/) { return 0; }
