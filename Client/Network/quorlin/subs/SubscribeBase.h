// Subscriptions of the outside subscription client (talvane): vehicle
// alarms (kind 3) and running states (kind 2). The construction opens the
// subscription, points it at the directory server the login holds at that
// moment and registers the dispatcher, which hands each record to
// OnSubsData on talvane's own thread.
//
// A subclass closes the subscription at the start of its own destructor
// (CloseSubscription), so no record reaches an object half destroyed. A
// close of the handle from inside one of its own deliveries is refused
// (OnOwnThread), since closing the subscription waits for its deliveries.
#pragma once
#include <cstdint>

#include "api/QuorlinGlobal.h"

class CSubscribeBase : public CQuorlinObject {
public:
    static constexpr const char* kHandleFamily = "subscription";
    static constexpr int kKindRunning = 2;
    static constexpr int kKindAlarm = 3;

    explicit CSubscribeBase(int kind);
    ~CSubscribeBase() override;

    // One delivery; a and d are talvane's and not read.
    virtual void OnSubsData(int a, const void* data, int length, int d) = 0;

    int StartWork();
    int StopWork();
    void* SubsHandle() const { return m_hSubs; }
    bool OnOwnThread() const override;

protected:
    void CloseSubscription();

private:
    static void Dispatch(int a, const void* data, int length, int d, void* user);

    void* m_hSubs = nullptr;
};

// Marks the calling thread as running a host callback of an object for the
// scope's length (OnOwnThread of the subscriptions and the status poll).
class CHostCallScope {
public:
    explicit CHostCallScope(const CQuorlinObject* object);
    ~CHostCallScope();
    CHostCallScope(const CHostCallScope&) = delete;
    CHostCallScope& operator=(const CHostCallScope&) = delete;
    static bool InCallOf(const CQuorlinObject* object);

private:
    const CQuorlinObject* m_previous;
};

// Copies an IDNO of at most 31 characters (never reading past them) into a
// 32-byte field, zero-filled.
void CopyIdno31(char* field32, const char* idno);
