// Frame-type codes, the window controls and the calls that record what they
// are told, as tests of the calling libraries will read them.
#include <pthread.h>

#include <atomic>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <string>
#include <thread>

#include "play_session.h"
#include "support/TempDir.h"

namespace {

// Checks the frame-type mapping, window controls, call log, record writer, audio capture and
// encoder, and the multi-channel player by their return codes and recorded values. The log tests
// clear the log, make calls in a fixed order and compare the whole text, so one more logged call
// in between would fail them. CallLog asks for the length with a null buffer, then fetches the
// text with room for the terminating zero and cuts that off. Several tests also use a handle after
// closing it and expect a handle error.
std::string CallLog() {
    int n = DralcetTest_GetCallLog(nullptr, 0);
    std::string s(size_t(n) + 1, '\0');
    DralcetTest_GetCallLog(&s[0], n + 1);
    s.resize(size_t(n));
    return s;
}

// Writes a pointer the way the call log does. Null becomes 0x0, whereas the output of %p differs
// between C libraries.
std::string Hex(const void* h) {
    char buf[32];
    snprintf(buf, sizeof buf, "0x%" PRIxPTR, reinterpret_cast<uintptr_t>(h));
    return buf;
}

TEST(FrameType, MediaTypesMapToDecoderTypesWithOrWithoutChannelBits) {
    // The low digit can carry a channel, so 0x63643005 maps like 0x63643000. 0x63643010 sets a bit
    // above that digit and is refused, as is 0x63643200, which lacks the 0x30 of the audio type.
    const struct {
        uint32_t frameType;
        int rc;
        int decoderType;
    } cases[] = {
        {1, DRALCET_OK, DRALCET_DEC_HEAD},
        {0x63643000, DRALCET_OK, DRALCET_DEC_VIDEO_I},
        {0x63643005, DRALCET_OK, DRALCET_DEC_VIDEO_I},
        {0x63643100, DRALCET_OK, DRALCET_DEC_VIDEO_P},
        {0x6364310F, DRALCET_OK, DRALCET_DEC_VIDEO_P},
        {0x63643230, DRALCET_OK, DRALCET_DEC_AUDIO},
        {0x63643930, DRALCET_OK, DRALCET_DEC_USERDATA},
        {0x63643939, DRALCET_OK, DRALCET_DEC_USERDATA},
        {0, DRALCET_E_TYPE, DRALCET_DEC_UNKNOWN},
        {2, DRALCET_E_TYPE, DRALCET_DEC_UNKNOWN},
        {0x63643200, DRALCET_E_TYPE, DRALCET_DEC_UNKNOWN},
        {0x63643010, DRALCET_E_TYPE, DRALCET_DEC_UNKNOWN},
    };
    for (const auto& c : cases) {
        // Starts at a value no row expects, which shows that the output is set to
        // DRALCET_DEC_UNKNOWN on a refusal too.
        int type = 12345;
        EXPECT_EQ(c.rc, DRALCET_GetFrmType(0, c.frameType, &type)) << std::hex << c.frameType;
        EXPECT_EQ(c.decoderType, type) << std::hex << c.frameType;
    }
    EXPECT_EQ(DRALCET_E_PARAM, DRALCET_GetFrmType(0, 1, nullptr));
}

TEST(WindowControls, RecordTheirArgumentsOnAnOpenHandleAndRefuseAClosedOne) {
    PlaySession s;
    // Cleared after the session has opened its handle, so the log compared below starts with
    // SetPlayWnd.
    DralcetTest_ClearCallLog();
    HWND window = reinterpret_cast<HWND>(uintptr_t(0x5150));
    EXPECT_EQ(DRALCET_OK, DRALCET_SetPlayWnd(s.play, window));
    EXPECT_EQ(DRALCET_OK, DRALCET_SetStreamMode(s.play, 3));
    EXPECT_EQ(DRALCET_OK, DRALCET_SetDelayTime(s.play, 40, -2));
    EXPECT_EQ(DRALCET_OK, DRALCET_AdjustedWndRect(s.play));
    EXPECT_EQ(DRALCET_OK, DRALCET_AdjustedWndRect(s.play));
    EXPECT_EQ(DRALCET_OK, DRALCET_PlaySound(s.play));
    EXPECT_EQ(DRALCET_OK, DRALCET_SetVolume(s.play, 0xFFFF));
    EXPECT_EQ(DRALCET_OK, DRALCET_FlashWnd(s.play));
    // The fourth value is as wide as a pointer. Kept in 32 bits it would lose its upper part, and
    // the check on osd[3] would fail.
    EXPECT_EQ(DRALCET_OK, DRALCET_ShowOSDText(s.play, 1, -2, 3, intptr_t(0x7f0000001234), 5, 6));
    // Read before StopSound, so soundOn is 1 here and 0 in the next read. The two AdjustedWndRect
    // calls show up as a count of 2.
    DralcetTestPlayInfo info = s.Info();
    EXPECT_EQ(window, info.window);
    EXPECT_EQ(3, info.streamMode);
    EXPECT_EQ(40, info.delayA);
    EXPECT_EQ(-2, info.delayB);
    EXPECT_EQ(2, info.adjustCount);
    EXPECT_EQ(1, info.soundOn);
    EXPECT_EQ(0xFFFF, info.volume);
    EXPECT_EQ(1, info.flashCount);
    EXPECT_EQ(1, info.osdCount);
    EXPECT_EQ(intptr_t(0x7f0000001234), info.osd[3]);
    EXPECT_EQ(-2, info.osd[1]);
    EXPECT_EQ(DRALCET_OK, DRALCET_StopSound(s.play));
    EXPECT_EQ(0, s.Info().soundOn);

    const std::string h = Hex(s.play);
    // Each line holds the call's name, its handle, its arguments and the result. The window is in
    // hex but plain numbers are in decimal, so 0xFFFF reads 65535. Reading the session's info adds
    // no line.
    EXPECT_EQ("SetPlayWnd " + h + " 0x5150 =0\n"
              "SetStreamMode " + h + " 3 =0\n"
              "SetDelayTime " + h + " 40 -2 =0\n"
              "AdjustedWndRect " + h + " =0\n"
              "AdjustedWndRect " + h + " =0\n"
              "PlaySound " + h + " =0\n"
              "SetVolume " + h + " 65535 =0\n"
              "FlashWnd " + h + " =0\n"
              "ShowOSDText " + h + " 1 -2 3 " + std::to_string(intptr_t(0x7f0000001234)) + " 5 6 =0\n"
              "StopSound " + h + " =0\n",
              CallLog());

    // Keeps the old value for the refusals below, while s.play is cleared so the session no longer
    // holds a closed handle.
    DRALCET_HANDLE stale = s.play;
    ASSERT_EQ(DRALCET_OK, DRALCET_ClosePlayHandle(s.play));
    s.play = nullptr;
    EXPECT_EQ(DRALCET_E_HANDLE, DRALCET_SetPlayWnd(stale, window));
    EXPECT_EQ(DRALCET_E_HANDLE, DRALCET_SetStreamMode(stale, 1));
    EXPECT_EQ(DRALCET_E_HANDLE, DRALCET_SetDelayTime(stale, 1, 2));
    EXPECT_EQ(DRALCET_E_HANDLE, DRALCET_AdjustedWndRect(stale));
    EXPECT_EQ(DRALCET_E_HANDLE, DRALCET_PlaySound(stale));
    EXPECT_EQ(DRALCET_E_HANDLE, DRALCET_StopSound(stale));
    EXPECT_EQ(DRALCET_E_HANDLE, DRALCET_SetVolume(stale, 1));
    EXPECT_EQ(DRALCET_E_HANDLE, DRALCET_FlashWnd(stale));
    EXPECT_EQ(DRALCET_E_HANDLE, DRALCET_ShowOSDText(stale, 0, 0, 0, 0, 0, 0));
    EXPECT_EQ(DRALCET_E_HANDLE, DRALCET_CaptureBMP(stale, "x.bmp"));
    EXPECT_EQ(DRALCET_E_HANDLE, DRALCET_ResetStream(stale));
    EXPECT_EQ(DRALCET_E_HANDLE, DRALCET_OpenStream(stale, nullptr, 0, 0, 0));
    EXPECT_EQ(DRALCET_E_HANDLE, DRALCET_SetDecCallBack(stale, nullptr, nullptr));
}

TEST(CallLog, NamesTheLiveChannelsOpeningSequenceWithItsValues) {
    ASSERT_EQ(DRALCET_OK, DRALCET_Initialize(7));
    // Initialize has already run, so it does not appear in the expected text.
    DralcetTest_ClearCallLog();
    DRALCET_HANDLE play = nullptr;
    ASSERT_EQ(DRALCET_OK, DRALCET_OpenPlayHandle(0, &play));
    ASSERT_EQ(DRALCET_OK, DRALCET_OpenStream(play, 0, 0, 0x200000, 2));
    int user = 0;
    // A null callback is accepted together with a user pointer, and both are logged.
    ASSERT_EQ(DRALCET_OK, DRALCET_SetUsrDataBack(play, &user, nullptr));
    ASSERT_EQ(DRALCET_OK, DRALCET_SetAudioGain(0, 1.5));
    ASSERT_EQ(DRALCET_OK, DRALCET_ClosePlayHandle(play));
    ASSERT_EQ(DRALCET_OK, DRALCET_UnInitialize(0));
    // The handle is closed by now, but just its value is formatted. The log itself outlives
    // UnInitialize, whose own line is the last one.
    const std::string h = Hex(play);
    EXPECT_EQ("OpenPlayHandle 0x0 " + h + " =0\n"
              "OpenStream " + h + " 0x0 0 2097152 2 =0\n"
              "SetUsrDataBack " + h + " " + Hex(&user) + " 0x0 =0\n"
              "SetAudioGain 0 1.5 =0\n"
              "ClosePlayHandle " + h + " =0\n"
              "UnInitialize 0 =0\n",
              CallLog());
}

TEST(RecordWriter, WritesTheHeadAndFramesAndReportsTheWrittenSpan) {
    ASSERT_EQ(DRALCET_OK, DRALCET_Initialize(0));
    TempDir dir;
    DRALCET_HANDLE writer = nullptr;
    // The same name twice: UTF-16 for the call and its UTF-8 bytes for reading back. Finding the
    // file under path shows that the name was converted correctly.
    const std::u16string wide = u"rec_\u5f55\u50cf.bin";
    const std::string path = dir.file("rec_\xe5\xbd\x95\xe5\x83\x8f.bin");
    // Widens the directory byte by byte, which is right only while the temporary path is plain
    // ASCII.
    std::u16string widePath(dir.path().begin(), dir.path().end());
    widePath += u"/" + wide;
    ASSERT_EQ(DRALCET_OK, DRALCET_OpenWriterW(widePath.c_str(), &writer));
    ASSERT_NE(nullptr, writer);
    EXPECT_EQ(DRALCET_OK, DRALCET_SetFileBeginTime(writer, 1, 2024, 5, 6, 7, 8, 9));
    uint8_t head[DRALCET_HEAD_SIZE] = {1, 0, 0, 0x40};
    EXPECT_EQ(DRALCET_OK, DRALCET_SetFileHead(writer, head, sizeof head));
    int span = -1;
    const char a[] = "key", b[] = "other";
    // The first frame has nothing before it, so the span is 0. The next stamp is 2500000 higher
    // and gives 2500, a thousandth of the difference.
    EXPECT_EQ(DRALCET_OK, DRALCET_WriteFrame(writer, a, 3, DRALCET_FRAME_VIDEO_KEY, 1000000, 0, &span));
    EXPECT_EQ(0, span);
    EXPECT_EQ(DRALCET_OK, DRALCET_WriteFrame(writer, b, 5, DRALCET_FRAME_VIDEO_OTHER, 3500000, 0, &span));
    EXPECT_EQ(2500, span);
    // A refused write must leave nothing behind; the exact file size below counts two frames.
    EXPECT_EQ(DRALCET_E_PARAM, DRALCET_WriteFrame(writer, nullptr, 5, DRALCET_FRAME_VIDEO_OTHER, 0, 0, &span));
    EXPECT_EQ(DRALCET_OK, DRALCET_CloseWriter(writer));
    EXPECT_EQ(DRALCET_E_HANDLE, DRALCET_WriteFrame(writer, a, 3, DRALCET_FRAME_VIDEO_KEY, 0, 0, &span));

    std::vector<uint8_t> file = ReadFileBytes(path);
    // The file holds a four-byte head length, the head, and then for each frame a 16-byte header
    // and its data.
    ASSERT_EQ(size_t(4 + DRALCET_HEAD_SIZE + 16 + 3 + 16 + 5), file.size());
    EXPECT_EQ(uint8_t(DRALCET_HEAD_SIZE & 0xFF), file[0]);
    EXPECT_EQ(0x40, file[4 + 3]);
    // The frame header starts with the type, lowest byte first: 00 30 64 63 is 0x63643000. The
    // data length follows at offset 4 and the data itself at offset 16.
    const size_t f1 = 4 + DRALCET_HEAD_SIZE;
    EXPECT_EQ(0x00, file[f1]);
    EXPECT_EQ(0x30, file[f1 + 1]);
    EXPECT_EQ(0x64, file[f1 + 2]);
    EXPECT_EQ(0x63, file[f1 + 3]);
    EXPECT_EQ(3, file[f1 + 4]);
    EXPECT_EQ(std::string("key"), std::string(file.begin() + long(f1) + 16, file.begin() + long(f1) + 19));

    // Starts non-null, so the check after the failed open shows that the output was cleared.
    DRALCET_HANDLE bad = reinterpret_cast<DRALCET_HANDLE>(uintptr_t(1));
    EXPECT_EQ(DRALCET_E_FILE, DRALCET_OpenWriter(dir.file("missing/x.bin").c_str(), &bad));
    EXPECT_EQ(nullptr, bad);
    EXPECT_EQ(DRALCET_E_PARAM, DRALCET_OpenWriter(nullptr, &bad));
    EXPECT_EQ(DRALCET_OK, DRALCET_UnInitialize(0));
}

// Atomic fields, because the callback runs on another thread while the test polls.
struct Captured {
    std::atomic<int> blocks{0};
    std::atomic<int> bytes{0};
    std::atomic<uintptr_t> thread{0};
    static void On(const void*, int length, void* user) {
        Captured* c = static_cast<Captured*>(user);
        c->bytes += length;
        c->thread = uintptr_t(pthread_self());
        // Raised last, so once the test sees a block, its bytes and thread are already stored.
        ++c->blocks;
    }
};

TEST(Audio, CaptureEncoderAndEchoCancellerOpenOnTheLibraryHandle) {
    ASSERT_EQ(DRALCET_OK, DRALCET_Initialize(0));
    DRALCET_HANDLE lib = DRALCET_GetDecHandle(0);
    DRALCET_HANDLE player = nullptr, capture = nullptr, encoder = nullptr, echo = nullptr;
    Captured got;
    ASSERT_EQ(DRALCET_OK, DRALCET_OpenAudioPlayer(&player));
    // Capture needs the library handle and refuses null, while a player can be opened without one.
    EXPECT_EQ(DRALCET_E_HANDLE, DRALCET_OpenAudioCaptureEx(nullptr, 16000, &got, &Captured::On, &capture));
    ASSERT_EQ(DRALCET_OK, DRALCET_OpenAudioCaptureEx(lib, 16000, &got, &Captured::On, &capture));
    ASSERT_EQ(DRALCET_OK, DRALCET_OpenEchoCancellation(lib, player, capture, &echo));
    ASSERT_EQ(DRALCET_OK, DRALCET_OpenAudioEncoder(lib, 10, &encoder));

    const int16_t pcm[160] = {0, -1, 32767, -32768, 1000, -1000};
    ASSERT_EQ(DRALCET_OK, DralcetTest_FeedCapture(capture, pcm, sizeof pcm));
    // Delivery happens on another thread, so the test allows about two seconds for the block to
    // arrive.
    for (int i = 0; i < 2000 && got.blocks == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(1, got.blocks.load());
    EXPECT_EQ(int(sizeof pcm), got.bytes.load());
    EXPECT_NE(uintptr_t(pthread_self()), got.thread.load());

    uint8_t head[2048];
    int length = 0;
    ASSERT_EQ(DRALCET_OK, DRALCET_AudioEncoderHead(encoder, head, sizeof head, &length));
    EXPECT_EQ(512, length);
    EXPECT_EQ(0x01, head[0]);
    EXPECT_EQ(0x60, head[3]);
    EXPECT_EQ(10, head[4]);
    EXPECT_EQ(104, head[6]);
    uint8_t frame[2048];
    ASSERT_EQ(DRALCET_OK, DRALCET_AudioEncoderFrame(encoder, pcm, sizeof pcm, frame, sizeof frame, &length));
    // Each 16-bit sample becomes one A-law byte, so 160 samples give 160 bytes behind a four-byte
    // header.
    ASSERT_EQ(4 + 160, length);
    EXPECT_EQ((std::vector<uint8_t>{0x00, 0x01, 80, 0x00}), std::vector<uint8_t>(frame, frame + 4));
    // G.711 A-law of 0, -1, the two extremes, +1000 and -1000.
    EXPECT_EQ((std::vector<uint8_t>{0xD5, 0x55, 0xAA, 0x2A, 0xFA, 0x7A}), std::vector<uint8_t>(frame + 4, frame + 10));
    // The frame needs 164 bytes and 100 are offered. It is refused and not cut short.
    EXPECT_EQ(DRALCET_E_PARAM, DRALCET_AudioEncoderFrame(encoder, pcm, sizeof pcm, frame, 100, &length));

    // The echo canceller was opened on the player and the capture, so it is closed before either
    // of them.
    EXPECT_EQ(DRALCET_OK, DRALCET_CloseEchoCancellation(echo));
    EXPECT_EQ(DRALCET_OK, DRALCET_CloseAudioEncoder(encoder));
    EXPECT_EQ(DRALCET_OK, DRALCET_CloseAudioCapture(capture));
    EXPECT_EQ(DRALCET_E_HANDLE, DralcetTest_FeedCapture(capture, pcm, sizeof pcm));
    EXPECT_EQ(DRALCET_OK, DRALCET_CloseAudioPlayer(player));

    // With the device switched off, opening must fail and clear the handle. It is switched on
    // again below, as the setting is not tied to a handle and would carry over to later tests.
    DralcetTest_SetCaptureDevice(0);
    capture = reinterpret_cast<DRALCET_HANDLE>(uintptr_t(1));
    EXPECT_NE(DRALCET_OK, DRALCET_OpenAudioCapture(lib, &got, &Captured::On, &capture));
    EXPECT_EQ(nullptr, capture);
    DralcetTest_SetCaptureDevice(1);
    // The failed open must not leave a handle counted. The library handle is still in use here and
    // does not count.
    EXPECT_EQ(0, DralcetTest_OpenHandleCount());
    EXPECT_EQ(DRALCET_OK, DRALCET_UnInitialize(0));
}

}  // namespace

namespace {

TEST(MultiPlayer, TakesFramesOnlyForTheChannelsOfItsStream) {
    ASSERT_EQ(DRALCET_OK, DRALCET_Initialize(0));
    DRALCET_HANDLE mpb = nullptr;
    // 17 channels are refused at opening. With 2, the later attempt to open a stream of three
    // fails and leaves the player ready for a valid one.
    EXPECT_EQ(DRALCET_E_PARAM, DRALCET_MPBOpenPlayHandle(17, &mpb));
    ASSERT_EQ(DRALCET_OK, DRALCET_MPBOpenPlayHandle(2, &mpb));
    const uint32_t channels[2] = {1, 3};
    const uint8_t frame[8] = {0, 0, 0, 1, 0x65};
    // Channel 1 belongs to the stream opened below, but without an open stream the answer is a
    // state error.
    EXPECT_EQ(DRALCET_E_STATE, DRALCET_MPBInputFrameData(mpb, 1, frame, 8, DRALCET_DEC_VIDEO_I, 5, 0));
    const uint32_t three[3] = {1, 3, 5};
    EXPECT_EQ(DRALCET_E_PARAM, DRALCET_MPBOpenStream(mpb, three, 3, 0x200000, 0));
    ASSERT_EQ(DRALCET_OK, DRALCET_MPBOpenStream(mpb, channels, 2, 0x200000, 0));
    EXPECT_EQ(DRALCET_OK, DRALCET_MPBInputFrameData(mpb, 3, frame, 8, DRALCET_DEC_VIDEO_I, 5, 1));
    // Channels are matched by number and not by position: 2 is not in {1, 3}, although the stream
    // has two channels.
    EXPECT_EQ(DRALCET_E_PARAM, DRALCET_MPBInputFrameData(mpb, 2, frame, 8, DRALCET_DEC_VIDEO_I, 5, 0));
    EXPECT_EQ(DRALCET_E_TYPE, DRALCET_MPBInputFrameData(mpb, 1, frame, 8, DRALCET_DEC_UNKNOWN, 5, 0));
    // Counts the accepted frame alone; the three refused calls do not add to it.
    EXPECT_EQ(1, DralcetTest_GetInputCount(mpb));
    ASSERT_EQ(DRALCET_OK, DralcetTest_WaitIdle(mpb, 20000));
    uint64_t stamp = 0;
    EXPECT_EQ(DRALCET_OK, DRALCET_MPBGetPlayStamp(mpb, -1, &stamp));
    // The frame was given with high part 1 and low part 5, which makes 4294967301.
    EXPECT_EQ((uint64_t(1) << 32) + 5, stamp);
    int64_t queued = -1;
    // Returns 1 for success and 0 for a bad handle, so it must not be compared with DRALCET_OK.
    EXPECT_EQ(1, DRALCET_MPBGetVideoFrameNum(mpb, -1, &queued));
    EXPECT_EQ(0, queued);
    EXPECT_EQ(0, DRALCET_MPBGetVideoFrameNum(nullptr, -1, &queued));
    // The status is the reverse of what one might expect: 1 while not recording, 0 while
    // recording.
    EXPECT_EQ(1, DRALCET_MPBGetPlayRecordStatus(mpb, 3));
    TempDir dir;
    // Starting needs a single channel and refuses -1, whereas stopping takes -1 and ends the
    // recording on channel 3.
    EXPECT_EQ(DRALCET_E_PARAM, DRALCET_MPBStartPlayRecord(mpb, -1, dir.file("all.bin").c_str()));
    EXPECT_EQ(DRALCET_OK, DRALCET_MPBStartPlayRecord(mpb, 3, dir.file("rec.bin").c_str()));
    EXPECT_EQ(0, DRALCET_MPBGetPlayRecordStatus(mpb, 3));
    EXPECT_EQ(1, DRALCET_MPBGetPlayRecordStatus(mpb, 1));
    EXPECT_EQ(DRALCET_OK, DRALCET_MPBStopPlayRecord(mpb, -1));
    EXPECT_EQ(1, DRALCET_MPBGetPlayRecordStatus(mpb, 3));
    EXPECT_EQ(DRALCET_OK, DRALCET_MPBClosePlayHandle(mpb));
    EXPECT_EQ(DRALCET_E_HANDLE, DRALCET_MPBPause(mpb, -1, 1));
    EXPECT_EQ(DRALCET_OK, DRALCET_UnInitialize(0));
}

}  // namespace
