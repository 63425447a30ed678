// Timed-snapshot jobs. A CDownSnapshot takes the pictures of one device
// channel on its schedule: the manager's timer thread calls Run; when the
// job is due it opens a CIOSnapshot whose pieces and messages come back to
// the job on the network pool's threads (AddData, OnTaskMessage), and a
// finished picture goes to the manager's delivery queue.
//
// Assembly: pieces land at their offsets in one buffer (1 MiB to begin
// with, grown to the largest offset + length); a repeated piece overwrites
// its bytes. Only a picture whose pieces cover [0, extent) without a gap is
// delivered, and then exactly its extent; a gap, or a piece reaching past
// kMaxPictureBytes, finishes the picture without delivery (logged), and
// nothing of the asked size is allocated.
//
// Locks: the job lock guards the schedule, the buffer and the task pointer;
// it is taken after the manager's device lock and before its queue lock.
// No task call that waits for the task's callbacks (setting or clearing
// them, stopping) is made under the job lock, since those callbacks take it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

#include "base/MutexLock.h"

class CIOSnapshot;
class CMgrSnapshot;

// Base of the download jobs: the device, its channel, its media task.
class CDownObject {
public:
    static constexpr size_t kIDNOChars = 40;

    CDownObject();
    virtual ~CDownObject();
    CDownObject(const CDownObject&) = delete;
    CDownObject& operator=(const CDownObject&) = delete;

    virtual int Run() { return 0; }
    virtual void Stop() {}
    virtual void AddData(const void*, int, uint32_t) {}

    // Cut to 40 characters, always terminated.
    void SetDevice(const char* devIDNO, int channel);
    const char* GetDevIDNO() const { return m_szDevIDNO; }
    int GetChannel() const { return m_nChannel; }

protected:
    char m_szDevIDNO[kIDNOChars + 1];
    int m_nChannel;
};

class CDownSnapshot : public CDownObject {
public:
    static constexpr size_t kInitialCapacity = 1048576;
    static constexpr size_t kMaxPictureBytes = 8 * 1048576;

    CDownSnapshot();
    ~CDownSnapshot() override;

    // When due: stops the previous task, opens and starts a new one and
    // marks the job busy. 1 when a picture was begun, else 0.
    int Run() override;
    // Clears the task's callbacks, stops and closes it; the job is idle.
    void Stop() override;
    // One piece of the current picture (network pool thread).
    void AddData(const void* data, int length, uint32_t offset) override;
    // A message of the job's task: -12 finishes with delivery; -7, -5 and 0
    // change nothing; any other finishes without delivery.
    void OnTaskMessage(int code);

    // Before use: the manager that receives its pictures.
    void SetManager(CMgrSnapshot* manager) { m_pManager = manager; }
    // Seconds between series, seconds between the pictures of a series, and
    // pictures per series. Clears the job's state; the series starts now.
    void SetSchedule(int intervalSeconds, int gapSeconds, int pictures);

    // Tests and the manager.
    bool IsBusy();
    int TakenInSeries();
    bool HasTask();
    size_t BufferCapacity();

private:
    // Under m_lock.
    bool IsDueLocked();
    void FinishLocked(bool deliver);
    bool CoveredWithoutGap(size_t* extent) const;
    void FreeBufferLocked();

    static void MsgThunk(int code, void* user);
    static void DataThunk(const void* data, int length, int offset, void* user);

    CMutexLock m_lock;
    CMgrSnapshot* m_pManager;
    CIOSnapshot* m_pTask;
    bool m_bBusy;
    std::vector<uint8_t> m_buffer;
    size_t m_nReceived;
    std::map<uint64_t, uint64_t> m_covered;  // start -> end, merged
    bool m_bSpoiled;  // a piece past the cap: no delivery for this picture
    uint32_t m_dwSeriesTick;
    uint32_t m_dwPictureTick;
    int m_nInterval;
    int m_nGap;
    int m_nPictures;
    int m_nTaken;
};
