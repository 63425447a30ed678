// The one place where a live task's transport becomes a session, and where
// an RTSP session gets its parameters.
#pragma once

class CIOBase;
class CSessConn;

// New session for the transport (RTSP 0, platform framing 1, JT/T 1078 over
// HTTP 2); *used gets the transport the session speaks.
CSessConn* CreateLiveSession(CIOBase* task, int transport, int* used);
// RTSP parameter on the open session; 1 when sent.
int SendLiveRtspParam(CSessConn* session, const char* name, const char* value);
