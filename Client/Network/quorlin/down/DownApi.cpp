#include "down/DownApi.h"

#include <climits>
#include <cstring>
#include <new>

#include "api/QuorlinGlobal.h"
#include "base/ByteOrder.h"
#include "down/DownConfig.h"
#include "login/DirLogin.h"

namespace {
constexpr int kIdnoField = 32;

// The download of a handle and the reference that keeps it.
struct DownRef {
    explicit DownRef(const void* handle) : ref(handle), down(ref.As<CIDownConfig>()) {}
    CQuorlinRef ref;
    CIDownConfig* down;
};

// The download when it is of the given type.
CIDownConfig* OfType(const DownRef& r, const CDownType& type) {
    return r.down && &r.down->Type() == &type ? r.down : nullptr;
}
}  // namespace

int DownSetDataCB(void* handle, void* user, FUNDataCB fn) {
    DownRef r(handle);
    if (!r.down) return 1;
    r.down->SetDataCB(user, fn);
    return 0;
}

int DownSetDataExCB(void* handle, void* user, FUNDataExCB fn) {
    DownRef r(handle);
    if (!r.down) return 1;
    r.down->SetDataExCB(user, fn);
    return 0;
}

int DownSetDataConfigCB(void* handle, void* user, FUNDataConfigCB fn) {
    DownRef r(handle);
    if (!r.down) return 1;
    r.down->SetDataConfigCB(user, fn);
    return 0;
}

int DownStart(void* handle) {
    DownRef r(handle);
    return r.down ? r.down->Start() : 1;
}

int DownStop(void* handle) {
    DownRef r(handle);
    return r.down ? r.down->Stop() : 1;
}

int DownRelease(void* handle) {
    {
        DownRef r(handle);
        if (r.down) r.down->Stop();
    }
    return CloseQuorlinObject(handle);
}

int DownOpen(void** out, const CDownType& type) {
    if (!out) return 1;
    CIDownConfig* down = new (std::nothrow) CIDownConfig(type);
    return CheckHandle(out, static_cast<void*>(static_cast<CQuorlinObject*>(down)));
}

int DownOpenDevList(void** out) {
    return DownOpen(out, GetDirLogin()->GetSvrVersion() == 2 ? kDownConfigDevJT808 : kDownConfigDevEx);
}

int DownSetCharEx(void* handle, int /*value*/) {
    // Clears the flag whatever the value (the alternative codes stay unused).
    DownRef r(handle);
    if (CIDownConfig* d = OfType(r, kDownConfigDevEx)) d->SetMode(0);
    return 0;
}

int DownSetStringMode(void* handle, int mode) {
    DownRef r(handle);
    CIDownConfig* d = OfType(r, kDownConfigDevJT808);
    if (!d) return 0;
    d->SetMode(mode);
    uint8_t* body = d->ReqBody();
    if (!body || d->ReqBodyLength() < 3) return 0;
    if (mode != 0) {
        WriteLE16(body, static_cast<uint16_t>(mode));
    } else {
        WriteLE16(body, 1);
        body[2] = 1;
    }
    return 0;
}

int DownSetStatusDevice(void* handle, const char* idnos, int count) {
    DownRef r(handle);
    CIDownConfig* d = OfType(r, kDownConfigDevStatus);
    if (!d || count < 0 || (count > 0 && !idnos) || count > (INT_MAX - 8) / kIdnoField) return 1;
    if (!d->SetReqBody(8 + kIdnoField * count)) return 1;
    uint8_t* body = d->ReqBody();
    WriteLE32(body, static_cast<uint32_t>(count));
    WriteLE32(body + 4, 2);
    for (int i = 0; i < count; ++i) {
        uint8_t* field = body + 8 + kIdnoField * i;
        const char* idno = idnos + kIdnoField * i;
        std::memset(field, 0, kIdnoField);
        std::memcpy(field, idno, strnlen(idno, kIdnoField));
    }
    return 0;
}
