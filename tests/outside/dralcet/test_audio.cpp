// G.711 against libavcodec's own coding, the audio player's sink, the
// encoder's codec table and the paced capture.
#include <pthread.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/frame.h>
}

#include "play_session.h"

namespace {

// The samples of a 16-bit mono WAV fixture (our own small reader).
std::vector<int16_t> WavSamples(const std::string& name) {
    const std::vector<uint8_t> d = ReadFileBytes(FixturePath(name));
    std::vector<int16_t> out;
    // Chunks begin at byte 12, after the RIFF header, each with a 4-byte id and a 4-byte
    // little-endian size. A missing file or one without a data chunk gives an empty vector.
    for (size_t at = 12; at + 8 <= d.size();) {
        // The top byte is widened to unsigned first, since shifting an int by 24 could run into
        // the sign bit.
        const uint32_t size = uint32_t(d[at + 4] | d[at + 5] << 8 | d[at + 6] << 16 | uint32_t(d[at + 7]) << 24);
        if (memcmp(&d[at], "data", 4) == 0) {
            // Two limits apply, the end of the chunk and the end of the file, so a chunk size
            // larger than the file yields just the samples that are there.
            for (size_t i = at + 8; i + 1 < at + 8 + size && i + 1 < d.size(); i += 2)
                out.push_back(int16_t(uint16_t(d[i] | d[i + 1] << 8)));
            break;
        }
        at += 8 + size;
    }
    return out;
}

// Opens a codec for 8 kHz mono 16-bit samples. The result is null both when the codec is not built
// in and when it does not open, because avcodec_free_context also clears the pointer. The caller
// frees the context.
AVCodecContext* OpenCodec(AVCodecID id, bool encoder) {
    const AVCodec* c = encoder ? avcodec_find_encoder(id) : avcodec_find_decoder(id);
    if (!c) return nullptr;
    AVCodecContext* ctx = avcodec_alloc_context3(c);
    ctx->sample_rate = 8000;
    ctx->sample_fmt = AV_SAMPLE_FMT_S16;
    av_channel_layout_default(&ctx->ch_layout, 1);
    if (avcodec_open2(ctx, c, nullptr) < 0) avcodec_free_context(&ctx);
    return ctx;
}

// libavcodec's pcm_alaw / pcm_mulaw coding of samples.
std::vector<uint8_t> AvEncode(AVCodecID id, const std::vector<int16_t>& pcm) {
    std::vector<uint8_t> out;
    AVCodecContext* ctx = OpenCodec(id, true);
    if (!ctx) return out;
    AVFrame* frame = av_frame_alloc();
    frame->nb_samples = int(pcm.size());
    frame->format = AV_SAMPLE_FMT_S16;
    frame->sample_rate = 8000;
    av_channel_layout_default(&frame->ch_layout, 1);
    // The sample count, format and channel layout must be set before this call, which sizes the
    // buffer from them.
    av_frame_get_buffer(frame, 0);
    memcpy(frame->data[0], pcm.data(), pcm.size() * 2);
    AVPacket* pkt = av_packet_alloc();
    // The whole input goes in as one frame and comes out as one packet, a byte per sample. On
    // failure the result stays empty, which the caller sees as a size mismatch.
    if (avcodec_send_frame(ctx, frame) == 0 && avcodec_receive_packet(ctx, pkt) == 0)
        out.assign(pkt->data, pkt->data + pkt->size);
    av_packet_free(&pkt);
    av_frame_free(&frame);
    avcodec_free_context(&ctx);
    return out;
}

// The reverse of AvEncode, with one 16-bit sample for each coded byte; empty when the codec does
// not open or decode.
std::vector<int16_t> AvDecode(AVCodecID id, const std::vector<uint8_t>& bytes) {
    std::vector<int16_t> out;
    AVCodecContext* ctx = OpenCodec(id, false);
    if (!ctx) return out;
    AVPacket* pkt = av_packet_alloc();
    // av_new_packet adds the zeroed padding that libavcodec decoders may read past the end of the
    // data, which the plain vector lacks.
    av_new_packet(pkt, int(bytes.size()));
    memcpy(pkt->data, bytes.data(), bytes.size());
    AVFrame* frame = av_frame_alloc();
    if (avcodec_send_packet(ctx, pkt) == 0 && avcodec_receive_frame(ctx, frame) == 0) {
        const int16_t* s = reinterpret_cast<const int16_t*>(frame->data[0]);
        out.assign(s, s + frame->nb_samples);
    }
    av_frame_free(&frame);
    av_packet_free(&pkt);
    avcodec_free_context(&ctx);
    return out;
}

// Keeps the library initialised for the length of a test. The destructor also runs when an ASSERT
// leaves the test early, so the two calls stay paired.
struct Library {
    Library() {
        EXPECT_EQ(DRALCET_OK, DRALCET_Initialize(0));
        lib = DRALCET_GetDecHandle(0);
    }
    ~Library() { DRALCET_UnInitialize(0); }
    DRALCET_HANDLE lib = nullptr;
};

// Codes the samples through an encoder handle, 20 ms a frame, without the
// 4-byte device headers.
std::vector<uint8_t> EncodeThroughLayer(DRALCET_HANDLE lib, int codec, const std::vector<int16_t>& pcm) {
    DRALCET_HANDLE enc = nullptr;
    EXPECT_EQ(DRALCET_OK, DRALCET_OpenAudioEncoder(lib, codec, &enc));
    std::vector<uint8_t> out;
    uint8_t frame[2048];
    // 160 samples are 20 ms at 8 kHz. The last frame may be shorter: 65536 samples make 409 full
    // frames and one of 96, which comes out as 100 bytes with a header count of 48.
    for (size_t at = 0; at < pcm.size(); at += 160) {
        const size_t n = std::min<size_t>(160, pcm.size() - at);
        int length = 0;
        EXPECT_EQ(DRALCET_OK, DRALCET_AudioEncoderFrame(enc, &pcm[at], int(n * 2), frame, sizeof frame, &length));
        EXPECT_EQ(int(4 + n), length);
        EXPECT_EQ(0x00, frame[0]);
        EXPECT_EQ(0x01, frame[1]);
        // Header bytes 2 and 3 give the payload length in 16-bit units, low byte first: 160 coded
        // bytes are written as 80.
        EXPECT_EQ(n / 2, size_t(frame[2] | frame[3] << 8));
        out.insert(out.end(), frame + 4, frame + length);
    }
    DRALCET_CloseAudioEncoder(enc);
    return out;
}

struct Law {
    const char* name;
    int codec;
    AVCodecID id;
    const char* fixture;
};
// The A-law entry must stay first, as the player test picks the laws by index and expects the alaw
// flag for entry 0.
const Law kLaws[] = {{"alaw", DRALCET_ACODEC_G711A, AV_CODEC_ID_PCM_ALAW, "tone_440hz_8k.alaw"},
                     {"ulaw", DRALCET_ACODEC_G711U, AV_CODEC_ID_PCM_MULAW, "tone_440hz_8k.ulaw"}};

TEST(G711, OurCodingEqualsFfmpegsForTheFixtureAndEverySample) {
    Library l;
    const std::vector<int16_t> pcm = WavSamples("tone_440hz_8k.wav");
    // Without this check a missing WAV and a missing coded fixture would compare as empty to empty
    // and pass.
    ASSERT_EQ(16000u, pcm.size());
    std::vector<int16_t> every(65536);
    // Covers the full 16-bit range, from -32768 at index 0 to 32767 at index 65535, so each input
    // value is compared with the reference coding.
    for (int i = 0; i < 65536; ++i) every[size_t(i)] = int16_t(i - 32768);
    for (const Law& law : kLaws) {
        SCOPED_TRACE(law.name);
        EXPECT_EQ(ReadFileBytes(FixturePath(law.fixture)), EncodeThroughLayer(l.lib, law.codec, pcm));
        const std::vector<uint8_t> reference = AvEncode(law.id, every);
        ASSERT_EQ(every.size(), reference.size());
        EXPECT_EQ(reference, EncodeThroughLayer(l.lib, law.codec, every));
    }
}

TEST(G711, ThePlayersPcmEqualsFfmpegsDecodeWithOrWithoutTheDeviceHeader) {
    Library l;
    struct HeadCase {
        const Law* law;
        std::vector<uint8_t> head;
    };
    // Two kinds of head are tried: the one our own encoder writes, for A-law, and a stream head
    // built by hand, for mu-law, where just the leading four bytes and the codec field are filled
    // in.
    std::vector<uint8_t> ours(2048), stream(DRALCET_HEAD_SIZE, 0);
    DRALCET_HANDLE enc = nullptr;
    ASSERT_EQ(DRALCET_OK, DRALCET_OpenAudioEncoder(l.lib, DRALCET_ACODEC_G711A, &enc));
    int headLength = 0;
    ASSERT_EQ(DRALCET_OK, DRALCET_AudioEncoderHead(enc, ours.data(), int(ours.size()), &headLength));
    ours.resize(size_t(headLength));
    DRALCET_CloseAudioEncoder(enc);
    const uint8_t magic[4] = {0x01, 0x00, 0x00, 0x40};
    memcpy(stream.data(), magic, 4);
    stream[DRALCET_HEAD_OFF_ACODEC] = DRALCET_ACODEC_G711U;
    const HeadCase cases[] = {{&kLaws[0], ours}, {&kLaws[1], stream}};
    for (const HeadCase& c : cases) {
        SCOPED_TRACE(c.law->name);
        const std::vector<uint8_t> bytes = ReadFileBytes(FixturePath(c.law->fixture));
        DRALCET_HANDLE player = nullptr;
        ASSERT_EQ(DRALCET_OK, DRALCET_OpenAudioPlayer(&player));
        ASSERT_EQ(DRALCET_OK, DRALCET_InputAudioHead(player, c.head.data(), int(c.head.size())));
        std::vector<uint64_t> stamps;
        for (size_t at = 0, n = 0; at < bytes.size(); at += 160, ++n) {
            std::vector<uint8_t> frame;
            // The count 80 is in 16-bit units and matches the 160 bytes that follow. Alternating
            // the two forms within one stream makes the player tell them apart frame by frame.
            if (n % 2 == 0) frame = {0x00, 0x01, 80, 0x00};  // every other frame with the header
            // Takes a full 160 bytes each time, so the fixture length has to be a multiple of 160.
            frame.insert(frame.end(), bytes.begin() + long(at), bytes.begin() + long(at + 160));
            // The 3 in the upper half makes a stamp that loses its high word fail the comparison
            // below. Each 20 ms frame adds 20000, so the stamps count microseconds.
            const uint64_t stamp = (uint64_t(3) << 32) + 20000 * n;
            stamps.push_back(stamp);
            ASSERT_EQ(DRALCET_OK, DRALCET_InputAudioData(player, frame.data(), int(frame.size()), uint32_t(stamp),
                                                         uint32_t(stamp >> 32)));
        }
        DralcetTestAudioInfo info{};
        ASSERT_EQ(DRALCET_OK, DralcetTest_GetAudioInfo(player, &info));
        EXPECT_EQ(uint32_t(c.law->codec), info.codec);
        EXPECT_EQ(c.law == &kLaws[0] ? 1 : 0, info.alaw);
        EXPECT_EQ(8000, info.sampleRate);
        EXPECT_EQ(int(c.head.size()), info.headLength);
        // One sample per coded byte; device headers that were decoded as sound would raise this
        // number.
        EXPECT_EQ(int64_t(bytes.size()), info.samples);
        std::vector<int16_t> pcm;
        int16_t block[4096];
        int length = 0;
        uint64_t stamp = 0;
        // Reads until the sink has no more blocks. Lengths are in bytes, so a frame of 160 samples
        // gives 320.
        for (size_t n = 0; DralcetTest_ReadAudioBlock(player, block, sizeof block, &length, &stamp) == DRALCET_OK;
             ++n) {
            ASSERT_LT(n, stamps.size());
            EXPECT_EQ(stamps[n], stamp);
            EXPECT_EQ(320, length);
            pcm.insert(pcm.end(), block, block + length / 2);
        }
        // Comparing the joined samples also catches blocks that are missing at the end, which the
        // checks inside the loop would not notice.
        EXPECT_EQ(AvDecode(c.law->id, bytes), pcm);
        DRALCET_CloseAudioPlayer(player);
    }
}

TEST(AudioPlayer, ResetEmptiesTheSinkAndBadInputIsRefused) {
    Library l;
    DRALCET_HANDLE player = nullptr;
    ASSERT_EQ(DRALCET_OK, DRALCET_OpenAudioPlayer(&player));
    const uint8_t data[160] = {0xD5};
    // No head was given, so the player works with its default codec; the alaw check further down
    // shows that this is A-law. Three frames of 160 make the 480 samples expected next.
    for (int i = 0; i < 3; ++i) ASSERT_EQ(DRALCET_OK, DRALCET_InputAudioData(player, data, sizeof data, 0, 0));
    DralcetTestAudioInfo info{};
    ASSERT_EQ(DRALCET_OK, DralcetTest_GetAudioInfo(player, &info));
    EXPECT_EQ(480, info.sinkSamples);
    ASSERT_EQ(DRALCET_OK, DRALCET_ResetAudioPlayer(player));
    int16_t block[256];
    int length = 0;
    // An empty sink answers with a state error, which is also what ends the read loop in the test
    // above.
    EXPECT_EQ(DRALCET_E_STATE, DralcetTest_ReadAudioBlock(player, block, sizeof block, &length, nullptr));
    // A header alone, or nothing, decodes to nothing.
    const uint8_t headerOnly[4] = {0x00, 0x01, 0x00, 0x00};
    EXPECT_EQ(DRALCET_E_PARAM, DRALCET_InputAudioData(player, headerOnly, 4, 0, 0));
    EXPECT_EQ(DRALCET_E_PARAM, DRALCET_InputAudioData(player, data, 0, 0, 0));
    EXPECT_EQ(DRALCET_E_PARAM, DRALCET_InputAudioData(player, data, -5, 0, 0));
    EXPECT_EQ(DRALCET_E_PARAM, DRALCET_InputAudioData(player, nullptr, 160, 0, 0));
    // Lengths no frame has are refused before a byte is read.
    EXPECT_EQ(DRALCET_E_PARAM, DRALCET_InputAudioData(player, data, INT32_MAX, 0, 0));
    EXPECT_EQ(DRALCET_E_PARAM, DRALCET_InputAudioHead(player, data, INT32_MAX));
    // Heads we cannot read leave the codec as it was.
    const uint8_t junk[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    EXPECT_EQ(DRALCET_E_TYPE, DRALCET_InputAudioHead(player, junk, sizeof junk));
    EXPECT_EQ(DRALCET_E_PARAM, DRALCET_InputAudioHead(player, junk, 0));
    EXPECT_EQ(DRALCET_E_PARAM, DRALCET_InputAudioHead(player, junk, -1));
    // Bytes 4 and 5 carry the codec number, where the encoder test reads it too. An unknown codec
    // in a head is told apart from junk by its own error code.
    const uint8_t unknownCodec[8] = {0x01, 0x00, 0x00, 0x60, 77, 0, 104, 0};
    EXPECT_EQ(DRALCET_E_UNSUPPORTED, DRALCET_InputAudioHead(player, unknownCodec, sizeof unknownCodec));
    ASSERT_EQ(DRALCET_OK, DralcetTest_GetAudioInfo(player, &info));
    EXPECT_EQ(1, info.alaw);
    // Still zero after the reset, so none of the refused inputs left samples behind.
    EXPECT_EQ(0, info.sinkSamples);
    EXPECT_EQ(1, info.resets);
    EXPECT_EQ(DRALCET_E_PARAM, DRALCET_SetAudioPlayerGain(player, -1.0));
    DRALCET_CloseAudioPlayer(player);
    EXPECT_EQ(DRALCET_E_HANDLE, DRALCET_InputAudioData(player, data, sizeof data, 0, 0));
}

TEST(AudioEncoder, CodecTableAndAnOutputOneByteShortFailsWritingNothing) {
    Library l;
    // Several codes are accepted but answered with another codec: 1, 2, 8, 12 and 13 open, yet
    // their heads name 10, and for 12 and 13 the rate is 16000. The caller has to go by the head
    // and not by the code it asked for.
    const struct {
        int code;
        int rc;
        int g711;  // what the head names
        uint32_t rate;
    } cases[] = {
        {10, DRALCET_OK, 10, 8000}, {18, DRALCET_OK, 18, 8000}, {1, DRALCET_OK, 10, 8000},
        {2, DRALCET_OK, 10, 8000},  {8, DRALCET_OK, 10, 8000},  {12, DRALCET_OK, 10, 16000},
        {13, DRALCET_OK, 10, 16000}, {0, DRALCET_E_UNSUPPORTED, 0, 0}, {3, DRALCET_E_UNSUPPORTED, 0, 0},
        {99, DRALCET_E_UNSUPPORTED, 0, 0}, {-1, DRALCET_E_UNSUPPORTED, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        // Starts as a non-null dummy, so the null check below proves that a failed open clears the
        // output handle.
        DRALCET_HANDLE enc = reinterpret_cast<DRALCET_HANDLE>(uintptr_t(9));
        ASSERT_EQ(c.rc, DRALCET_OpenAudioEncoder(l.lib, c.code, &enc));
        if (c.rc != DRALCET_OK) {
            EXPECT_EQ(nullptr, enc);
            continue;
        }
        uint8_t head[600];
        int length = 0;
        // The head takes 512 bytes, so a buffer of 511 is the closest one that must be refused.
        EXPECT_EQ(DRALCET_E_PARAM, DRALCET_AudioEncoderHead(enc, head, 511, &length));
        ASSERT_EQ(DRALCET_OK, DRALCET_AudioEncoderHead(enc, head, sizeof head, &length));
        EXPECT_EQ(512, length);
        EXPECT_EQ(c.g711, head[4] | head[5] << 8);
        EXPECT_EQ(c.rate, uint32_t(head[8] | head[9] << 8 | head[10] << 16));
        DRALCET_CloseAudioEncoder(enc);
    }
    DRALCET_HANDLE enc = nullptr;
    ASSERT_EQ(DRALCET_OK, DRALCET_OpenAudioEncoder(l.lib, 10, &enc));
    const int16_t pcm[160] = {1000, -1000};
    // Exactly one coded frame: 4 header bytes and 160 samples at a byte each.
    uint8_t out[164];
    memset(out, 0xEE, sizeof out);
    // The 77 and the 0xEE fill are markers; both must survive the call that is one byte short, so
    // the size has to be checked before anything is written.
    int length = 77;
    EXPECT_EQ(DRALCET_E_PARAM, DRALCET_AudioEncoderFrame(enc, pcm, sizeof pcm, out, 163, &length));
    EXPECT_EQ(77, length);
    EXPECT_EQ(std::vector<uint8_t>(sizeof out, 0xEE), std::vector<uint8_t>(out, out + sizeof out));
    EXPECT_EQ(DRALCET_OK, DRALCET_AudioEncoderFrame(enc, pcm, sizeof pcm, out, 164, &length));
    EXPECT_EQ(164, length);
    // One byte is not a whole 16-bit sample.
    EXPECT_EQ(DRALCET_E_PARAM, DRALCET_AudioEncoderFrame(enc, pcm, 1, out, 164, &length));
    EXPECT_EQ(DRALCET_E_PARAM, DRALCET_AudioEncoderFrame(enc, pcm, -2, out, 164, &length));
    EXPECT_EQ(DRALCET_E_PARAM, DRALCET_AudioEncoderFrame(enc, pcm, sizeof pcm, out, -1, &length));
    EXPECT_EQ(DRALCET_E_PARAM, DRALCET_AudioEncoderFrame(enc, pcm, INT32_MAX, out, INT32_MAX, &length));
    DRALCET_CloseAudioEncoder(enc);
}

// Collects what a capture delivers. On runs on the capture thread while the test thread waits, so
// the vectors are guarded by the mutex; closed and afterClose are atomic and are used without it.
struct Blocks {
    std::mutex m;
    std::vector<std::vector<int16_t>> got;
    std::vector<uintptr_t> threads;
    std::atomic<bool> closed{false};
    std::atomic<int> afterClose{0};
    static void On(const void* data, int length, void* user) {
        Blocks* b = static_cast<Blocks*>(user);
        // Counts callbacks that arrive after the test has marked the capture as closed; the test
        // expects none.
        if (b->closed) ++b->afterClose;
        const int16_t* s = static_cast<const int16_t*>(data);
        std::lock_guard<std::mutex> lock(b->m);
        b->got.emplace_back(s, s + length / 2);
        b->threads.push_back(uintptr_t(pthread_self()));
    }
    size_t Count() {
        std::lock_guard<std::mutex> lock(m);
        return got.size();
    }
};

// Polls until n blocks have arrived or 20 seconds have passed, so a capture that delivers nothing
// fails the test and does not hang it.
bool WaitBlocks(Blocks& b, size_t n) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (b.Count() < n && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return b.Count() >= n;
}

TEST(Capture, PacedSourcesDeliverTwentyMillisecondBlocksOnTheCaptureThread) {
    Library l;
    const struct {
        int rate;  // 0: the plain open
        size_t samples;
    } cases[] = {{0, 160}, {16000, 320}};
    // The source is set without a handle and so applies to the captures opened after it; the test
    // puts it back to none further down.
    ASSERT_EQ(DRALCET_OK, DralcetTest_SetCaptureSource(DRALCET_TEST_SOURCE_TONE, 440, nullptr));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rate);
        // On the heap, so that it can be freed straight after the close.
        auto* b = new Blocks;
        DRALCET_HANDLE cap = nullptr;
        ASSERT_EQ(DRALCET_OK, c.rate ? DRALCET_OpenAudioCaptureEx(l.lib, c.rate, b, &Blocks::On, &cap)
                                     : DRALCET_OpenAudioCapture(l.lib, b, &Blocks::On, &cap));
        EXPECT_EQ(c.rate ? c.rate : 8000, DralcetTest_GetCaptureRate(cap));
        ASSERT_TRUE(WaitBlocks(*b, 3));
        ASSERT_EQ(DRALCET_OK, DRALCET_CloseAudioCapture(cap));
        // Set once the close has returned, so a callback counted from here on is one that the
        // close failed to wait for.
        b->closed = true;
        {
            std::lock_guard<std::mutex> lock(b->m);
            for (const auto& block : b->got) EXPECT_EQ(c.samples, block.size());
            for (uintptr_t t : b->threads) EXPECT_NE(uintptr_t(pthread_self()), t);
            // A tone: the first block starts at zero and swings both ways.
            EXPECT_EQ(0, b->got[0][0]);
            // 20 ms of 440 Hz hold nearly nine full periods, so both peaks fall within the first
            // block.
            EXPECT_GT(*std::max_element(b->got[0].begin(), b->got[0].end()), 4000);
            EXPECT_LT(*std::min_element(b->got[0].begin(), b->got[0].end()), -4000);
        }
        EXPECT_EQ(0, b->afterClose.load());
        // Freed at once: a callback after the close would touch freed memory.
        delete b;
    }
    EXPECT_EQ(DRALCET_E_FILE, DralcetTest_SetCaptureSource(DRALCET_TEST_SOURCE_WAV, 0, "/no/such.wav"));
    ASSERT_EQ(DRALCET_OK, DralcetTest_SetCaptureSource(DRALCET_TEST_SOURCE_WAV, 0,
                                                       FixturePath("tone_440hz_8k.wav").c_str()));
    Blocks b;
    DRALCET_HANDLE cap = nullptr;
    ASSERT_EQ(DRALCET_OK, DRALCET_OpenAudioCapture(l.lib, &b, &Blocks::On, &cap));
    ASSERT_TRUE(WaitBlocks(b, 2));
    ASSERT_EQ(DRALCET_OK, DRALCET_CloseAudioCapture(cap));
    const std::vector<int16_t> wav = WavSamples("tone_440hz_8k.wav");
    EXPECT_EQ(std::vector<int16_t>(wav.begin(), wav.begin() + 160), b.got[0]);
    // The second block has to carry on at sample 160, with nothing dropped or repeated between
    // blocks.
    EXPECT_EQ(std::vector<int16_t>(wav.begin() + 160, wav.begin() + 320), b.got[1]);
    ASSERT_EQ(DRALCET_OK, DralcetTest_SetCaptureSource(DRALCET_TEST_SOURCE_NONE, 0, nullptr));

    // With the device switched off both ways of opening must fail, and the dummy handle must come
    // back as null. The device is switched on again at the end, as this setting too is not tied to
    // a handle.
    DralcetTest_SetCaptureDevice(0);
    cap = reinterpret_cast<DRALCET_HANDLE>(uintptr_t(3));
    EXPECT_NE(DRALCET_OK, DRALCET_OpenAudioCapture(l.lib, &b, &Blocks::On, &cap));
    EXPECT_EQ(nullptr, cap);
    EXPECT_NE(DRALCET_OK, DRALCET_OpenAudioCaptureEx(l.lib, 16000, &b, &Blocks::On, &cap));
    DralcetTest_SetCaptureDevice(1);
}

}  // namespace
