// One HTTP command of the platform's web interface: a GET (or, with a body,
// a POST) of "/2/74?<query>" to the logged-in directory server, retried
// within the retry budget on its own worker thread, ending with exactly one
// callback (status and body) unless it is stopped.
//
// Threads: the host opens, sets the callback and starts; the worker does
// all network work and delivers under the callback lock. Stop (a host
// thread) clears the callback pair under that lock, so no callback follows,
// then stops the worker; every socket wait of the worker watches the stop
// event. A stop or close from inside the callback is refused (it would wait
// for the thread it runs on).
//
// A command serves one run: Start returns 1 until it has been stopped, and
// since the attempt count and the finished flag are never reset, a start
// after a run that got an answer, used its budget or sent its POST delivers
// 1 at once without a request.
#pragma once
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "api/QuorlinGlobal.h"
#include "base/MutexLock.h"
#include "base/ThreadBase.h"
#include "http/HttpAnswer.h"
#include "platform/socket.h"
#include "quorlin_api.h"

class CIHttpCmd : public CQuorlinObject {
public:
    static constexpr const char* kHandleFamily = "HTTP command";
    static constexpr uint32_t kConnectMs = 10000;
    static constexpr uint32_t kSendMs = 10000;
    static constexpr uint32_t kWaitMs = 200;
    static constexpr uint32_t kSilenceMs = 30000;
    static constexpr int kReadBytes = 1460;

    // Result codes of a run.
    static constexpr int kOk = 0;
    static constexpr int kNotOk = 1;
    static constexpr int kNotHttp = 6;
    static constexpr int kNoConnection = 101;
    static constexpr int kLost = 110;

    // The request is built here, with the date of the open; a null or empty
    // body makes it a GET.
    CIHttpCmd(const char* name, const char* query, const char* body);
    ~CIHttpCmd() override;

    bool OnOwnThread() const override;
    const char* Name() const { return m_name; }

    void SetCallback(void* user, FUNHttpCmdCB fn);
    // 1 while a run's thread is held or when it cannot start; else 0.
    int Start();
    // Clears the callback, then stops the worker without limit: 0; 1 on the
    // worker itself.
    int Stop();

    // The request as it goes to the given "address:port".
    std::string RequestFor(const std::string& host) const;

private:
    class CWorker : public CThreadBase {
    public:
        bool IsCurrent() const;
    };

    static uint32_t ThreadProc(void* self);
    uint32_t RecvProcess();
    int RecvFromSvr(SOCKET s);
    void Append(const char* data, size_t n);
    std::string StatusLineText() const;
    void Deliver(int result);

    char m_name[32] = {};
    bool m_post = false;
    std::string m_requestLine;  // up to and with its line end
    std::string m_requestRest;  // the headers after Host, the body

    int m_attempts = 0;
    bool m_finished = false;
    bool m_posted = false;   // a POST went out whole: never again
    bool m_refused = false;  // past a limit: no further attempt
    std::vector<char> m_answer;  // kept zero-terminated
    size_t m_answerLength = 0;
    HttpAnswerInfo m_info;

    CMutexLock m_cbLock;
    FUNHttpCmdCB m_fn = nullptr;
    void* m_user = nullptr;

    std::mutex m_runLock;  // Start against Stop from other host threads
    CWorker m_thread;
};
