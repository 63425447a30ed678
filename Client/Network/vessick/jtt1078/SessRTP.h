// The session with a JT/T 1078 gateway: the connection logic of CSessConn,
// one HTTP GET in place of the platform's stream request, and the answer
// bytes cut into the library's frames by the JT/T 1078 parser.
#pragma once
#include "jtt1078/HttpBodyReader.h"
#include "jtt1078/MediaParseRtp.h"
#include "sess/SessConn.h"

class CSessRTP : public CSessConn, public CMediaParseJT1078 {
public:
    CSessRTP();
    ~CSessRTP() override;

    // Network pool: every receive of an established session is parsed; an
    // HTTP answer in front of the packets must carry a 2xx status.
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

    // Bounds of the gateway's HTTP answer: its status line and its whole
    // header block up to the blank line.
    static constexpr size_t kStatusLineMax = 4096;
    static constexpr size_t kAnswerMax = 16384;

private:
    // The fuzz targets drive the receive path without a connection.
    friend struct FuzzAccess;
    enum AnswerState { kAnswerUnknown, kAnswerStatus, kAnswerHeaders, kAnswerDone };
    // Consumes the answer in front of the packets (under the owner lock):
    // -1 failed (logged), 0 more bytes needed, 1 done with the bytes that
    // follow it in *stream.
    int ReadAnswer(const char* data, int length, std::string* stream);
    // Body bytes to the packet parser through the answer's framing; false
    // (logged) when the framing is broken.
    bool FeedBody(const char* data, size_t length);

    AnswerState m_answerState = kAnswerUnknown;
    std::string m_answer;  // the answer as far as it came
    CHttpBodyReader m_body;
    CMutexLock m_lockRequest;
    std::string m_lastRequest;
};
