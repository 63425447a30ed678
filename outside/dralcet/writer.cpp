// The record writer: a record file written as the frames come.
#include <deque>

#include "outside/dralcet/dralcet_internal.h"
#include "outside/dralcet/dralcet_test.h"
#include "outside/dralcet/record_file.h"

namespace dralcet {
namespace {

// Once a 65th writer has been closed, the oldest entry drops out of the list.
const size_t kClosedKept = 64;

// The mutex guards both file and info; code in this file takes it before touching either.
struct Writer : Object {
    Writer() : Object(Kind::Writer) {}
    // Taking the lock keeps the close from cutting into a write on another thread. A call that
    // gets the lock afterwards is stopped by the IsOpen check in WithWriter.
    void Shutdown() override {
        std::lock_guard<std::mutex> lock(m);
        file.Close();
    }
    std::mutex m;
    RecordFile file;
    DralcetTestWriterInfo info{};
};

// What closed writers were told, for tests that look after the close.
struct ClosedWriters {
    std::mutex m;
    std::deque<std::pair<DRALCET_HANDLE, DralcetTestWriterInfo>> list;
};

// Allocated on first use and never freed, so a writer closed late in process exit still finds a
// live list.
ClosedWriters& Closed() {
    static ClosedWriters* c = new ClosedWriters;
    return *c;
}

// Clears *out before the other checks, so a failed open leaves the caller with a null handle.
// Registration comes last: no handle ever leads to a writer whose file did not open.
int OpenWriterAt(const std::string& path, DRALCET_HANDLE* out) {
    if (!out) return DRALCET_E_PARAM;
    *out = nullptr;
    if (!IsInitialized()) return DRALCET_E_STATE;
    if (path.empty()) return DRALCET_E_PARAM;
    auto writer = std::make_shared<Writer>();
    if (!writer->file.Open(path)) return DRALCET_E_FILE;
    writer->info.open = 1;
    *out = Register(writer);
    return DRALCET_OK;
}

// Runs fn with the writer's mutex held. The mutex is not recursive, so fn must not call anything
// that locks the same writer again.
template <class F>
int WithWriter(DRALCET_HANDLE h, F&& fn) {
    auto w = FindAs<Writer>(h, Kind::Writer);
    if (!w) return DRALCET_E_HANDLE;
    std::lock_guard<std::mutex> lock(w->m);
    // Checked under the lock, since the file may have been closed between the lookup and this
    // point.
    if (!w->file.IsOpen()) return DRALCET_E_STATE;
    return fn(*w);
}

}  // namespace
}  // namespace dralcet

using namespace dralcet;

DRALCET_API int DRALCET_OpenWriter(const char* path, DRALCET_HANDLE* writer) {
    int rc = OpenWriterAt(NarrowPathToFs(path), writer);
    return Log("OpenWriter").S(path).H(writer ? *writer : nullptr).Done(rc);
}

DRALCET_API int DRALCET_OpenWriterW(const WCHAR* path, DRALCET_HANDLE* writer) {
    std::string fsPath = WidePathToFs(path);
    int rc = OpenWriterAt(fsPath, writer);
    // Logs the converted path, but keeps a null argument visible as null.
    return Log("OpenWriterW").S(path ? fsPath.c_str() : nullptr).H(writer ? *writer : nullptr).Done(rc);
}

DRALCET_API int DRALCET_SetFileBeginTime(DRALCET_HANDLE writer, int flag, int year, int month, int day, int hour,
                                         int minute, int second) {
    // The values go only into info, where DralcetTest_GetWriterInfo reads them; the file is not
    // touched.
    int rc = WithWriter(writer, [&](Writer& w) {
        DralcetTestWriterInfo& i = w.info;
        i.beginTimeSet = 1;
        i.flag = flag;
        i.year = year;
        i.month = month;
        i.day = day;
        i.hour = hour;
        i.minute = minute;
        i.second = second;
        return DRALCET_OK;
    });
    return Log("SetFileBeginTime").H(writer).I(flag).I(year).I(month).I(day).I(hour).I(minute).I(second).Done(rc);
}

DRALCET_API int DRALCET_SetFileHead(DRALCET_HANDLE writer, const void* head, int length) {
    // Arguments are checked before the handle, so a null head gives DRALCET_E_PARAM even with an
    // unknown handle. Refusing negative lengths also keeps the size_t cast from producing a huge
    // size.
    int rc = !head || length <= 0 ? DRALCET_E_PARAM : WithWriter(writer, [&](Writer& w) {
        return w.file.WriteHead(static_cast<const uint8_t*>(head), size_t(length)) ? DRALCET_OK : DRALCET_E_FILE;
    });
    return Log("SetFileHead").H(writer).I(length).Done(rc);
}

DRALCET_API int DRALCET_WriteFrame(DRALCET_HANDLE writer, const void* data, int length, uint32_t frameType,
                                   uint32_t stampLow, uint32_t stampHigh, int* spanMs) {
    if (!data || length <= 0) return DRALCET_E_PARAM;
    return WithWriter(writer, [&](Writer& w) {
        // The cast must come before the shift, because shifting a 32-bit value by 32 is undefined.
        // High 1 and low 5 give 4294967301.
        const uint64_t stamp = uint64_t(stampHigh) << 32 | stampLow;
        if (!w.file.WriteFrame(frameType, static_cast<const uint8_t*>(data), size_t(length), stamp))
            return DRALCET_E_FILE;
        // Reached only after a successful write: a failed one leaves info and *spanMs as they
        // were.
        w.info.frames = w.file.frames();
        w.info.spanMs = w.file.SpanMs();
        if (spanMs) *spanMs = w.info.spanMs;
        return DRALCET_OK;
    });
}

DRALCET_API int DRALCET_CloseWriter(DRALCET_HANDLE writer) {
    // Unregistering comes first, so a handle that has already been closed ends in DRALCET_E_HANDLE
    // and adds no second entry to the list.
    std::shared_ptr<Object> o = Unregister(writer, Kind::Writer);
    int rc = DRALCET_E_HANDLE;
    if (o) {
        auto w = std::static_pointer_cast<Writer>(o);
        DralcetTestWriterInfo info;
        {
            std::lock_guard<std::mutex> lock(w->m);
            rc = w->file.Close() ? DRALCET_OK : DRALCET_E_FILE;
            w->info.open = 0;
            info = w->info;
        }
        // The writer's lock was released with the scope above, so the two mutexes are never held
        // together. The entry is added even when closing the file failed.
        std::lock_guard<std::mutex> lock(Closed().m);
        Closed().list.emplace_back(writer, info);
        while (Closed().list.size() > kClosedKept) Closed().list.pop_front();
    }
    return Log("CloseWriter").H(writer).Done(rc);
}

DRALCET_API int DralcetTest_GetWriterInfo(DRALCET_HANDLE writer, DralcetTestWriterInfo* info) {
    if (!info) return DRALCET_E_PARAM;
    if (auto w = FindAs<Writer>(writer, Kind::Writer)) {
        std::lock_guard<std::mutex> lock(w->m);
        *info = w->info;
        return DRALCET_OK;
    }
    std::lock_guard<std::mutex> lock(Closed().m);
    for (const auto& entry : Closed().list) {
        if (entry.first != writer) continue;
        *info = entry.second;
        return DRALCET_OK;
    }
    return DRALCET_E_HANDLE;
}
