/*
 * Implements the host's download calls: they turn handles into CIDownConfig objects, write request
 * bodies in their wire layout, and start or stop the transfer. The setters look the handle up
 * through DownRef and act only on the download type they are meant for. The open functions leave
 * the start to the host, so that callbacks and parameters can be set first, while the command-like
 * ones go through Command, which creates, registers and starts in one call. List counts from the
 * host pass CountOk before they are used in a body length.
 */
#include "down/DownApi.h"

#include <climits>
#include <cstring>
#include <new>
#include <vector>

#include "api/QuorlinGlobal.h"
#include "base/ByteOrder.h"
#include "down/DownConfig.h"
#include "down/DownTableAnalysis.h"
#include "login/DirLogin.h"

namespace {
constexpr int kIdnoField = 32;

// The download of a handle and the reference that keeps it.
struct DownRef {
    // The object pointer may be used only while this DownRef lives, since ref is what keeps the
    // object. ref must stay declared before down, which is initialised from it.
    DownRef(const void* handle, const char* caller)
        : ref(LookupHandle<CIDownConfig>(handle, caller)), down(ref.Get()) {}
    CHandleRef<CIDownConfig> ref;
    CIDownConfig* down;
};

// A host list of count items of size after a header: a count below 0, no
// list for a count above 0, or a body past the int length is refused.
bool CountOk(const void* list, int count, int header, int size) {
    // Dividing instead of multiplying keeps the test itself from overflowing. With a header of 8
    // and items of 32 the largest count let through is 67108863. A null list is fine when count is
    // 0.
    return count >= 0 && (count == 0 || list) && count <= (INT_MAX - header) / size;
}

// Text into a zeroed field, at most max characters.
void PutText(uint8_t* field, size_t width, const char* text, size_t max) {
    std::memset(field, 0, width);
    // max must not exceed width. When the two are equal, a text that fills the field is stored
    // without a terminating zero; callers that need one pass a smaller max. The text itself need
    // not be terminated within max characters.
    if (text) std::memcpy(field, text, strnlen(text, max));
}

// count IDNOs, 32 bytes apart, each cut to its field and zero-filled.
void PutIdnos(uint8_t* at, const char* idnos, int count) {
    for (int i = 0; i < count; ++i) PutText(at + kIdnoField * i, kIdnoField, idnos + kIdnoField * i, kIdnoField);
}

// The download when it is of the given type.
CIDownConfig* OfType(const DownRef& r, const CDownType& type) {
    // Types are compared by address, so a download matches only the very type object it was made
    // with, not an equal copy.
    return r.down && &r.down->Type() == &type ? r.down : nullptr;
}
}  // namespace

int DownSetDataCB(void* handle, void* user, FUNDataCB fn) {
    DownRef r(handle, __func__);
    if (!r.down) return 1;
    r.down->SetDataCB(user, fn);
    return 0;
}

int DownSetDataExCB(void* handle, void* user, FUNDataExCB fn) {
    DownRef r(handle, __func__);
    if (!r.down) return 1;
    r.down->SetDataExCB(user, fn);
    return 0;
}

int DownSetDataConfigCB(void* handle, void* user, FUNDataConfigCB fn) {
    DownRef r(handle, __func__);
    if (!r.down) return 1;
    r.down->SetDataConfigCB(user, fn);
    return 0;
}

int DownStart(void* handle) {
    DownRef r(handle, __func__);
    return r.down ? r.down->Start() : 1;
}

int DownStop(void* handle) {
    DownRef r(handle, __func__);
    return r.down ? r.down->Stop() : 1;
}

int DownRelease(void* handle) {
    {
        // The inner scope gives this reference back before the handle is closed below.
        DownRef r(handle, __func__);
        if (r.down) r.down->Stop();
    }
    return CloseQuorlinObject(handle);
}

int DownOpen(void** out, const CDownType& type) {
    if (!out) return 1;
    CIDownConfig* down = new (std::nothrow) CIDownConfig(type);
    return CheckHandle(out, down);
}

int DownOpenDevList(void** out) {
    // The server version decides the type, and with it which setter has an effect: DownSetCharEx
    // acts on the older list and DownSetStringMode on the JT/T 808 one. Both return 0 for the
    // other type, so a host may call either without knowing the version.
    return DownOpen(out, GetDirLogin()->GetSvrVersion() == 2 ? kDownConfigDevJT808 : kDownConfigDevEx);
}

int DownSetCharEx(void* handle, int /*value*/) {
    // Clears the flag whatever the value (the alternative codes stay unused).
    DownRef r(handle, __func__);
    if (CIDownConfig* d = OfType(r, kDownConfigDevEx)) d->SetMode(0);
    return 0;
}

int DownSetStringMode(void* handle, int mode) {
    DownRef r(handle, __func__);
    CIDownConfig* d = OfType(r, kDownConfigDevJT808);
    if (!d) return 0;
    // The mode is stored even when the body is too short to be patched.
    d->SetMode(mode);
    uint8_t* body = d->ReqBody();
    if (!body || d->ReqBodyLength() < 3) return 0;
    if (mode != 0) {
        // Only the low 16 bits are sent, and the third byte keeps its value. Mode 3 writes 03 00;
        // mode 0 below writes 01 00 01.
        WriteLE16(body, static_cast<uint16_t>(mode));
    } else {
        WriteLE16(body, 1);
        body[2] = 1;
    }
    return 0;
}

int DownSetStatusDevice(void* handle, const char* idnos, int count) {
    DownRef r(handle, __func__);
    CIDownConfig* d = OfType(r, kDownConfigDevStatus);
    if (!d || !CountOk(idnos, count, 8, kIdnoField)) return 1;
    if (!d->SetReqBody(8 + kIdnoField * count)) return 1;
    uint8_t* body = d->ReqBody();
    // For 3 devices the body has 8 + 96 = 104 bytes: the count, the value 2, then the IDNOs from
    // offset 8. The count must stay in front, because the short form of the device states takes
    // its number of records from the first four bytes of the request body.
    WriteLE32(body, static_cast<uint32_t>(count));
    WriteLE32(body + 4, 2);
    PutIdnos(body + 8, idnos, count);
    return 0;
}

namespace {
// Reminders: the body is rebuilt from type, range and ids at each start.
class CIDownRemaindInfo : public CIDownConfig {
public:
    CIDownRemaindInfo(uint32_t type, const void* range) : CIDownConfig(kDownRemindInfo), m_type(type) {
        // Reads 16 bytes from the caller; without a range the field stays all zero.
        if (range) std::memcpy(m_range, range, sizeof m_range);
    }
    bool SetIds(const int* ids, int count) {
        try {
            // The ids are copied, so the caller's array is not needed after the call.
            m_ids.assign(ids, ids + count);
        } catch (const std::bad_alloc&) {
            return false;
        }
        return true;
    }
    void GetDownCmd(uint8_t* main, uint16_t* sub, uint16_t* replySub) override {
        const size_t count = m_ids.size();
        // The same bound as in DownSetRemindIds, so the cast to int cannot overflow. The body is
        // type, 16 range bytes, count at 20 and ids from 24; 3 ids make 36 bytes.
        if (count <= (INT_MAX - 24) / 4 && SetReqBody(static_cast<int>(24 + 4 * count))) {
            uint8_t* body = ReqBody();
            WriteLE32(body, m_type);
            std::memcpy(body + 4, m_range, sizeof m_range);
            WriteLE32(body + 20, static_cast<uint32_t>(count));
            for (size_t i = 0; i < count; ++i) WriteLE32(body + 24 + 4 * i, static_cast<uint32_t>(m_ids[i]));
        }
        CIDownConfig::GetDownCmd(main, sub, replySub);
    }

private:
    uint32_t m_type;
    uint8_t m_range[16] = {};
    std::vector<int> m_ids;
};

// The new download into *out with its body of length bytes made by fill;
// 1 (and no object) when it or its body could not be made.
template <class Fill>
int OpenWith(void** out, CIDownConfig* down, int length, Fill fill) {
    // Takes over the object in every case, so the callers never delete it, even when out is null.
    // A length of 0 skips both SetReqBody and fill and leaves the body as the type made it.
    if (!out || !down || (length > 0 && !down->SetReqBody(length))) {
        delete down;
        return 1;
    }
    if (length > 0) fill(down->ReqBody());
    return CheckHandle(out, down);
}
template <class Fill>
int OpenWith(void** out, const CDownType& type, int length, Fill fill) {
    return OpenWith(out, new (std::nothrow) CIDownConfig(type), length, fill);
}

// A command-like download: made, given its callback, started; 0 once made,
// whatever the start gave. The handle is stored before the start, so the
// first report can already name it.
template <class Fill, class Register>
int Command(void** out, const CDownType& type, int length, Fill fill, Register reg) {
    // The new handle stays in a local until everything before the start has worked; on failure the
    // caller's variable is not touched.
    void* h = nullptr;
    if (!out || OpenWith(&h, type, length, fill) != 0) return 1;
    // This reference holds the object through the start, even if the host releases the handle from
    // its first report.
    DownRef r(h, __func__);
    if (!r.down) return 1;
    // The callback is registered before the start so that no report can come ahead of it.
    reg(r.down);
    *out = h;
    r.down->Start();
    return 0;
}
template <class Fill>
int Command(void** out, const CDownType& type, int length, Fill fill, void* user, FUNDataCB fn) {
    return Command(out, type, length, fill, [&](CIDownConfig* d) { d->SetDataCB(user, fn); });
}

// count after a 32-bit count: records of size from the caller.
int CountedCommand(void** out, const CDownType& type, const void* list, int count, int size, void* user,
                   FUNDataCB fn) {
    // Must come before the length is computed below, where 4 + size * count would otherwise
    // overflow. The count is written in little-endian order, but the records are copied byte for
    // byte, so the caller supplies them in wire layout. Five ids of 4 bytes make a body of 24.
    if (!CountOk(list, count, 4, size)) return 1;
    return Command(
        out, type, 4 + size * count,
        [&](uint8_t* body) {
            WriteLE32(body, static_cast<uint32_t>(count));
            if (count) std::memcpy(body + 4, list, static_cast<size_t>(size) * count);
        },
        user, fn);
}

// Stands in where the length is 0; OpenWith then never calls it.
void NoFill(uint8_t*) {}
}  // namespace

int DownSetMapFormat(void* handle, int value) {
    DownRef r(handle, __func__);
    CIDownConfig* d = OfType(r, kDownMapTab);
    if (!d) return 1;
    d->SetMode(value != 0);
    return 0;
}

int DownSetUserInfoMask(void* handle, int mask) {
    DownRef r(handle, __func__);
    CIDownConfig* d = OfType(r, kDownUserConfig);
    if (!d) return 1;
    // A body too short for the mask is left alone, and the call still returns 0.
    if (d->ReqBodyLength() >= 4) WriteLE32(d->ReqBody(), static_cast<uint32_t>(mask));
    return 0;
}

int DownSetTransData(void* handle, const void* data, int length) {
    DownRef r(handle, __func__);
    CIDownConfig* d = OfType(r, kDownTransparent);
    // Header 0 and item size 1 reduce the check to a count that is not negative and data that is
    // present when needed. Length 0 is allowed and gives an empty body.
    if (!d || !CountOk(data, length, 0, 1) || !d->SetReqBody(length)) return 1;
    if (length) std::memcpy(d->ReqBody(), data, static_cast<size_t>(length));
    return 0;
}

int DownOpenUserList(void** out, int value, bool withCompanies) {
    return OpenWith(out, withCompanies ? kDownUserInfoEx : kDownSubUserInfo, 4,
                    [&](uint8_t* body) { WriteLE32(body, static_cast<uint32_t>(value)); });
}

int DownSetOflFileInfo(void* handle, int a, int b, int c, int d, int e) {
    DownRef r(handle, __func__);
    CIDownConfig* down = OfType(r, kDownOflFileInfo);
    // The 132 bytes are shared with DownSetOflQueryInfo: five values at 0 to 19 here, two 16-byte
    // blocks at 20 and 36 and the text at 52 there. The parts do not overlap, so the two calls may
    // come in either order.
    if (!down || down->ReqBodyLength() != 132) return 1;
    const int values[] = {a, b, c, d, e};
    for (int i = 0; i < 5; ++i) WriteLE32(down->ReqBody() + 4 * i, static_cast<uint32_t>(values[i]));
    return 0;
}

int DownSetOflQueryInfo(void* handle, const char* text, const void* first16, const void* second16) {
    DownRef r(handle, __func__);
    CIDownConfig* down = OfType(r, kDownOflFileInfo);
    if (!down || down->ReqBodyLength() != 132) return 1;
    uint8_t* body = down->ReqBody();
    // A null argument leaves its part of the body as it was, so the parts can be set in separate
    // calls.
    if (first16) std::memcpy(body + 20, first16, 16);
    if (second16) std::memcpy(body + 36, second16, 16);
    // At most 64 characters go into the 80-byte field, so it always ends in zeros.
    if (text) PutText(body + 52, 80, text, 64);
    return 0;
}

int DownSetOflTaskInfo(void* handle, const char* idno, int value) {
    DownRef r(handle, __func__);
    CIDownConfig* down = OfType(r, kDownDevOflTask);
    if (!down) return 1;
    if (down->ReqBodyLength() == 60) {
        // One character less than the field, which keeps a terminating zero. A null idno clears
        // the field.
        PutText(down->ReqBody(), 40, idno, 39);
        WriteLE32(down->ReqBody() + 40, static_cast<uint32_t>(value));
    }
    return 0;
}

int DownSetDriveStatusText(void* handle, int on) {
    DownRef r(handle, __func__);
    CIDownConfig* down = OfType(r, kDownDriveStatus);
    if (!down) return 1;
    // On sends four zero bytes, off sends an empty body.
    if (down->SetReqBody(on ? 4 : 0) && on) std::memset(down->ReqBody(), 0, 4);
    return 0;
}

int DownStartGetDevIP(void* handle, const char* idnos, int count) {
    DownRef r(handle, __func__);
    CIDownConfig* down = OfType(r, kDownDevIP);
    if (!down || !CountOk(idnos, count, 8, kIdnoField) || !down->SetReqBody(8 + kIdnoField * count)) return 1;
    uint8_t* body = down->ReqBody();
    // Bytes 4 to 7 stay zero here, while DownSetStatusDevice puts a 2 there in an otherwise equal
    // layout.
    std::memset(body, 0, 8);
    WriteLE32(body, static_cast<uint32_t>(count));
    PutIdnos(body + 8, idnos, count);
    // Unlike the other setters this one also starts the download, so callbacks have to be
    // registered before it is called.
    return down->Start();
}

int DownOpenRemind(void** out, int type, const void* range) {
    // Length 0 because GetDownCmd builds the body itself, from the ids known at that moment.
    return OpenWith(out, new (std::nothrow) CIDownRemaindInfo(static_cast<uint32_t>(type), range), 0, NoFill);
}

int DownSetRemindIds(void* handle, const int* ids, int count) {
    DownRef r(handle, __func__);
    CIDownConfig* down = OfType(r, kDownRemindInfo);
    if (!down || !CountOk(ids, count, 24, 4)) return 1;
    // The cast holds only for objects made as CIDownRemaindInfo, so this type has to be opened
    // through DownOpenRemind and not through the general DownOpen.
    return static_cast<CIDownRemaindInfo*>(down)->SetIds(ids, count) ? 0 : 1;
}

int DownOpenOnline(void** out, const char* text, int value) {
    return OpenWith(out, kDownUserOnline, 64, [&](uint8_t* body) {
        // A text of 32 characters fills the field and has no terminator; the value follows
        // directly at offset 32.
        PutText(body, 32, text, 32);
        WriteLE32(body + 32, static_cast<uint32_t>(value));
    });
}

int DownOpenDriverFace(void** out, int value, const char* idno) {
    return OpenWith(out, kDownDriverFace, 40, [&](uint8_t* body) {
        WriteLE32(body, static_cast<uint32_t>(value));
        // The field is 36 wide but takes at most 32 characters, so at least four zeros end it.
        PutText(body + 4, 36, idno, kIdnoField);
    });
}

int DownOpenAlarmCustomName(void** out, const char* language) {
    // Without a language the request names "chinese". The limit of 63 keeps a terminating zero in
    // the 64-byte field.
    return OpenWith(out, kDownAlarmCustomName, 64,
                    [&](uint8_t* body) { PutText(body, 64, language ? language : "chinese", 63); });
}

int DownOpenRiskScore(void** out, const int* ids, int count) {
    if (!CountOk(ids, count, 64, 4)) return 1;
    return OpenWith(out, kDownRiskScore, 64 + 4 * count, [&](uint8_t* body) {
        WriteLE32(body, static_cast<uint32_t>(count));
        // The ids start at offset 64, not right after the count; 3 ids make a body of 76 bytes.
        if (count) std::memcpy(body + 64, ids, 4u * count);
    });
}

int DownAddMapLine(const void* line, void* user, FUNDataCB fn, void** out) {
    if (!line) return 1;
    return Command(
        out, kDownAddMapLine, static_cast<int>(kDownMapLineSize),
        [&](uint8_t* body) { std::memcpy(body, line, kDownMapLineSize); }, user, fn);
}

int DownAddMapMarker(const char* t1, const char* t2, const char* t3, void* user, FUNDataCB fn, void** out) {
    const char* texts[] = {t1, t2, t3};
    // The 12 are the three 4-byte length prefixes, which are sent even for null or empty texts.
    size_t lengths[3], total = 12;
    for (int i = 0; i < 3; ++i) {
        lengths[i] = texts[i] ? std::strlen(texts[i]) : 0;
        // Checked before the addition, so total never passes the int range that SetReqBody takes.
        if (lengths[i] > static_cast<size_t>(INT_MAX) - total) return 1;
        total += lengths[i];
    }
    return Command(
        out, kDownAddMapMarker, static_cast<int>(total),
        [&](uint8_t* body) {
            for (int i = 0; i < 3; ++i) {
                // Each text is its length followed by its characters without a terminator. For
                // "ab", null and "xyz" the parts start at 0, 6 and 10 and the body has 17 bytes.
                WriteLE32(body, static_cast<uint32_t>(lengths[i]));
                if (lengths[i]) std::memcpy(body + 4, texts[i], lengths[i]);
                body += 4 + lengths[i];
            }
        },
        user, fn);
}

int DownSetOilResistance(const void* records, int count, bool older, void* user, FUNDataCB fn, void** out) {
    // The flag only picks the record size; the caller's records must really have that size, as
    // they are copied in one block.
    return CountedCommand(out, kDownSetOilResistance, records, count,
                          static_cast<int>(older ? kDownOilOldSize : kDownOilSize), user, fn);
}

int DownSetSnapshotPlans(const void* plans, int count, void* user, FUNDataCB fn, void** out) {
    return CountedCommand(out, kDownSetSnapshotPlan, plans, count, static_cast<int>(kDownSnapshotPlanSize), user, fn);
}

int DownSetFence(const void* fence, const char* idnos, int count, void* user, FUNDataCB fn, void** out) {
    if (!fence || !CountOk(idnos, count, 608, kIdnoField)) return 1;
    return Command(
        out, kDownSetFence, 608 + kIdnoField * count,
        [&](uint8_t* body) {
            std::memcpy(body, fence, kDownFenceSize);
            // The count sits directly behind the fence record, and the IDNOs start at the fixed
            // offset 608 whatever the fence size. A larger fence record must still leave room for
            // the count before 608.
            WriteLE32(body + kDownFenceSize, static_cast<uint32_t>(count));
            PutIdnos(body + 608, idnos, count);
        },
        user, fn);
}

int DownDelFences(const int* ids, int count, void* user, FUNDataCB fn, void** out) {
    return CountedCommand(out, kDownDelFence, ids, count, 4, user, fn);
}

int DownSetOflTask(const void* task, void* user, FUNDataCB fn, void** out) {
    if (!task) return 1;
    return Command(
        out, kDownSetOflTask, static_cast<int>(kDownOflTaskSize),
        [&](uint8_t* body) { std::memcpy(body, task, kDownOflTaskSize); }, user, fn);
}

int DownSetMulOflTask(const char* idnos, int count, int first, int second, void* user, FUNDataCB fn, void** out) {
    if (!CountOk(idnos, count, 100, kIdnoField)) return 1;
    return Command(
        out, kDownSetMulOflTask, 100 + kIdnoField * count,
        [&](uint8_t* body) {
            WriteLE32(body, static_cast<uint32_t>(first));
            WriteLE32(body + 4, static_cast<uint32_t>(second));
            WriteLE32(body + 8, static_cast<uint32_t>(count));
            PutIdnos(body + 44, idnos, count);
        },
        user, fn);
}

int DownCopyOflTask(const char* idnos, int value, int count, const char* name, void* user, FUNDataCB fn,
                    void** out) {
    if (!CountOk(idnos, count, 80, kIdnoField)) return 1;
    return Command(
        out, kDownCopyOflTask, 80 + kIdnoField * count,
        [&](uint8_t* body) {
            // A name of 40 characters fills its field without a terminator. The value at 40 and
            // the count at 44 follow, and the IDNOs start at 80.
            PutText(body, 40, name, 40);
            WriteLE32(body + 40, static_cast<uint32_t>(value));
            WriteLE32(body + 44, static_cast<uint32_t>(count));
            PutIdnos(body + 80, idnos, count);
        },
        user, fn);
}

int DownDelOflTask(const char* idnos, int count, void* user, FUNDataCB fn, void** out) {
    if (!CountOk(idnos, count, 4, kIdnoField)) return 1;
    return Command(
        out, kDownDelOflTask, 4 + kIdnoField * count,
        [&](uint8_t* body) {
            // No fixed part here: the IDNOs follow the count at once, so 2 of them make 68 bytes.
            // CountedCommand is not used because PutIdnos cleans each field of whatever follows
            // its terminator.
            WriteLE32(body, static_cast<uint32_t>(count));
            PutIdnos(body + 4, idnos, count);
        },
        user, fn);
}

int DownAddDloadTasks(const void* tasks, int count, void* user, FUNDataCB fn, void** out) {
    return CountedCommand(out, kDownSetDloadTask, tasks, count, static_cast<int>(kDownDloadTaskSize), user, fn);
}

int DownDelDloadTasks(const int* ids, int count, void* user, FUNDataCB fn, void** out) {
    return CountedCommand(out, kDownDelDloadTask, ids, count, 4, user, fn);
}

int DownBatchData(void* user, FUNDataConfigCB fn, void** out) {
    // The body the type is made with stays as it is.
    return Command(out, kDownBatchData, 0, NoFill, [&](CIDownConfig* d) { d->SetDataConfigCB(user, fn); });
}
