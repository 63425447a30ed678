/*
 * Creates the session object that matches a task's transport and passes parameters to RTSP
 * sessions.
 */
#include "LiveTransport.h"

#include <new>

#include "LiveTypes.h"
#include "jtt1078/SessRTP.h"
#include "rtsp/SessRTSP.h"
#include "sess/SessConn.h"

CSessConn* CreateLiveSession(CIOBase* /*task*/, int transport, int* used) {
    if (transport == kLiveTransportHttp) {
        *used = kLiveTransportHttp;
        return new (std::nothrow) CSessRTP();
    }
    if (transport == kLiveTransportRtsp) {
        *used = kLiveTransportRtsp;
        return new (std::nothrow) CSessRTSP();
    }
    *used = kLiveTransportConn;
    // Any value other than HTTP or RTSP ends here.
    return new (std::nothrow) CSessConn();
}

int SendLiveRtspParam(CSessConn* session, const char* name, const char* value) {
    // The cast gives null for a null or non-RTSP session, and the result is then 0.
    CSessRTSP* rtsp = dynamic_cast<CSessRTSP*>(session);
    return rtsp ? rtsp->SetParameter(name, value) : 0;
}
