/*
 * Keeps a set of devices, one entry per IDNO and channel, and tells the server about it over a
 * talkback session. AddDevice and DelDevice only edit the set and raise a changed flag; SendList,
 * run from Reset and from the work step, takes a snapshot and sends the whole list. The device-set
 * lock covers the set, the flag's hand-over and the request descriptors. Received audio is not
 * played here: only device status packets are read, and they are just traced.
 */
#include "audio/IOBroadcast.h"

#include "audio/AudioSend.h"
#include "base/LogWriter.h"
#include "core/VessickLog.h"
#include "net/AVParse.h"
#include "sess/SessConn.h"

CIOBroadcast::CIOBroadcast() : m_nChanged(0), m_nListReady(0) {
    m_nMediaType = 4;
    m_nRequestFlag2 = 1;
}

// Stopped here, while the device set and the overrides still exist; the base destructors run after
// both are gone.
CIOBroadcast::~CIOBroadcast() { Stop(); }

int CIOBroadcast::AddDevice(const char* devIDNO, int channel) {
    if (!devIDNO) return 1;
    CAutoLock lock(&m_lockDevices);
    const std::string key = BroadcastKey(devIDNO, channel);
    if (m_devices.count(key)) return 1;
    m_devices.emplace(key, BroadcastDeviceEntry::Make(devIDNO, channel));
    // Size 1 straight after an insert means the set was empty before. A second device leaves the
    // name set by the first.
    if (m_devices.size() == 1) {
        // A set of one names its device in the address request.
        const BroadcastDeviceEntry& only = m_devices.begin()->second;
        SetDevice(only.IDNO().c_str(), GetChannel(), GetStreamType(), m_nFourth.load());
    }
    // Sent with the next work step while the broadcast runs.
    m_nChanged = 1;
    return 0;
}

int CIOBroadcast::DelDevice(const char* devIDNO, int channel) {
    if (!devIDNO) return 1;
    CAutoLock lock(&m_lockDevices);
    if (m_devices.erase(BroadcastKey(devIDNO, channel)) == 0) return 1;
    m_nChanged = 1;
    return 0;
}

std::vector<BroadcastDeviceEntry> CIOBroadcast::Devices() {
    CAutoLock lock(&m_lockDevices);
    std::vector<BroadcastDeviceEntry> out;
    for (const auto& kv : m_devices) out.push_back(kv.second);
    return out;
}

void CIOBroadcast::FillAddrRequest(uint8_t* body) {
    CAutoLock lock(&m_lockDevices);
    CIOBase::FillAddrRequest(body);
}

int CIOBroadcast::FillStreamRequest(uint8_t* body, int capacity) {
    CAutoLock lock(&m_lockDevices);
    return CIOBase::FillStreamRequest(body, capacity);
}

void CIOBroadcast::Reset() {
    // Lowered before the talkback reset marks the session ready, so a work step on another thread
    // cannot send the list ahead of message 0.
    m_nListReady = 0;
    CIOTalkback::Reset();
    OnMessage(0);
    // Raised even when the set is the same as before, because the new connection has not been told
    // of it.
    m_nChanged = 1;
    m_nListReady = 1;
    SendList();
}

void CIOBroadcast::DoWork() {
    CIOTalkback::DoWork();
    // The talkback's flag is down from the open and every lost link until
    // the next Reset.
    if (SessionReady() && m_nListReady.load()) SendList();
}

void CIOBroadcast::SendList() {
    CSessConn* session = GetSessionLink();
    if (!session) return;
    CAutoLock lock(&m_lockDevices);
    // Tested and cleared under the lock that edits hold: of two threads arriving together one
    // sends, and an edit made after the snapshot raises the flag again. An empty set is sent too,
    // as a list without entries.
    if (!m_nChanged.load()) return;
    m_nChanged = 0;
    std::vector<BroadcastDeviceEntry> entries;
    entries.reserve(m_devices.size());
    for (const auto& kv : m_devices) entries.push_back(kv.second);
    const std::vector<uint8_t> frame = BuildDeviceListFrame(entries);
    CAutoLock send(&m_lockSend);
    if (!SendInPieces(session, frame.data(), frame.size()))
        VessickLog(1, "CIOBroadcast[%08X] device list of %d bytes not sent whole", LogId(this),
                   static_cast<int>(frame.size()));
}

void CIOBroadcast::OnRecvPack(const uint8_t* header, const char* body, int bodyLength) {
    if (!header || GetAVPacketType(header) != kAudioPackDeviceStatus) return;
    std::string device;
    int32_t status = 0;
    if (!ReadDeviceStatus(body, bodyLength, &device, &status)) {
        VessickLog(1, "CIOBroadcast[%08X]::OnRecvPack status body of %d bytes dropped", LogId(this), bodyLength);
        return;
    }
    DebugTrace("CIOBroadcast::OnRecvPack Device:%s, Status:%d", device.c_str(), status);
}
