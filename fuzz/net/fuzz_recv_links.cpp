// Both receive links' packet handling over arbitrary bytes fed in pieces
// whose sizes come from the input, without sockets: every payload handed to
// OnRecvData lies inside the packet (its length is never negative), and the
// address-answer reader takes a record only from a whole one.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "net/links/IDataRecv.h"
#include "net/links/IDirRecv.h"

namespace {

void Touch(const char* p, int n) {
    if (n < 0) std::abort();
    if (n > 0) {
        volatile char first = p[0];
        volatile char last = p[n - 1];
        (void)first;
        (void)last;
    }
}

struct DataLink : CIDataRecv {
    using CIDataRecv::Parser;
    std::string GetDirSvrAddr() override { return ""; }
    uint16_t GetDirSvrPort() override { return 0; }
    std::string GetSession() override { return ""; }
    void OnReconnect() override {}
    void OnRecvData(const char* sub, const char* payload, int n) override {
        Touch(sub, 8);
        if (payload != sub + 8) std::abort();
        Touch(payload, n);
    }
};

struct DirLink : CIDirRecv {
    std::string GetDirSvrAddr() override { return ""; }
    uint16_t GetDirSvrPort() override { return 0; }
    std::string GetSession() override { return ""; }
    int OnRecvData(const char* body, const char* payload, int n) override {
        Touch(body, 8);
        if (payload != body + 8) std::abort();
        Touch(payload, n);
        return 1;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    MediaServerRecord rec{};
    int retry = -1;
    const int code = ReadLinkAddrAnswer(data[0] & 1 ? 0 : data[0], data + 2, size - 2, &rec, &retry);
    if (code == 0 && size - 2 < kMediaServerRecordSize) std::abort();

    DataLink dataLink;
    DirLink dirLink;
    std::unique_ptr<CAVParse> parse(new CAVParse);
    parse->SetBufferSize(64);
    parse->SetMaxFrameLength(1 << 16);
    dirLink.SetParser(std::move(parse));
    dataLink.Parser().SetMaxFrameLength(1 << 16);
    const size_t step = 1 + data[1] % 61;
    for (size_t at = 2; at < size; at += step) {
        const size_t n = size - at < step ? size - at : step;
        const int c = dataLink.HandleRecvBytes(data + at, n);
        if (c != 0 && c != kLinkErrReconnect) std::abort();
        dirLink.HandleRecvBytes(data + at, n);
    }
    return 0;
}
