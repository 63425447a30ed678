// The session with a JT/T 1078 gateway: the connection logic of CSessConn,
// one HTTP GET in place of the platform's stream request, and the answer
// bytes cut into the library's frames by the JT/T 1078 parser.
#pragma once
#include "jtt1078/MediaParseRtp.h"
#include "sess/SessConn.h"

class CSessRTP : public CSessConn, public CMediaParseJT1078 {
public:
    CSessRTP();
    ~CSessRTP() override;

    // Network pool: every receive of an established session is parsed.
    void ProcRecvData(const char* data, int length, int extra) override;
    // The gateway knows no stop request.
    int SendStop() override;
    // Sends the GET; once the pool took it the session is established (no
    // answer header is waited for).
    void OnConnSuc() override;

    // Frames go to the task's OnFrame under the owner lock.
    void DeliverFrame(const char* data, int length, int frameType, unsigned stampLow, unsigned stampHigh,
                      int extra) override;
    int IsLiveVideo() override;
    int IsListen() override;

    // The request as sent last (for the log and the tests).
    std::string GetLastRequest();

private:
    CMutexLock m_lockRequest;
    std::string m_lastRequest;
};
