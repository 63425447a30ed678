/*
 * Pins the text side of an RTSP client: base64, the URL whose path is an encoded list of fields,
 * the request texts and the reader of server answers. Everything works on strings and buffers in
 * memory, and no socket takes part. Requests are compared byte for byte, because one missing
 * header line or slash changes what the server is asked. The reader gets the bytes received so far
 * and tells whether to take an answer, step over a message, wait for more bytes or give up.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "rtsp/proto/RtspText.h"

TEST(RtspBase64, KnownVectors) {
    // The inputs end with one, two or three bytes in the last group, which gives two, one or no
    // padding signs. The bytes FB FF split into the six-bit values 62, 63 and 60, so they reach
    // both letters that are not alphanumeric and catch bytes widened with their sign.
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {{"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},          {"foo", "Zm9v"},
                 {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}, {"\xfb\xff", "+/8="}};
    for (const Case& c : cases) EXPECT_EQ(RtspBase64Encode(c.in, std::string(c.in).size()), c.out) << c.in;
}

TEST(RtspUrl, PathTextAndUrl) {
    RtspPathInfo info;
    info.session = "S123";
    info.devIDNO = "10001";
    info.channel = 2;
    info.streamType = 0x1FF;  // low byte 0xFF is -1 when sign-extended
    // Printed as a flag: 7 comes out as 1 in the sixth place, and the 0 set further down stays 0.
    info.decFlag = 7;
    info.requestFlag1 = 1;
    EXPECT_EQ(RtspPathText(info), "S123,3,10001,2,-1,1,1,0");
    // The path is the base64 form of the text above: 23 bytes become 32 characters with one
    // padding sign.
    EXPECT_EQ(RtspBuildUrl("127.0.0.1", 6604, info), "rtsp://127.0.0.1:6604/UzEyMywzLDEwMDAxLDIsLTEsMSwxLDA=");
    info.streamType = 1;
    info.decFlag = 0;
    EXPECT_EQ(RtspPathText(info), "S123,3,10001,2,1,0,1,0");
}

TEST(RtspRequest, ExactTexts) {
    const char* url = "rtsp://1.2.3.4:554/QUJD";
    const std::string ua = "User-Agent: Mirevant (6.1.0.1 2012-06-14)\r\n";
    // The wanted texts show the rules for optional parts. An empty session drops the whole Session
    // line. An empty control still adds a slash to the URL, a relative one is put after that
    // slash, an absolute one replaces the URL whatever the case of its scheme, and a star leaves
    // the URL as it is.
    struct Case {
        std::function<int(char*, size_t)> format;
        std::string want;
    } cases[] = {
        {[&](char* b, size_t n) { return RtspFormatOptions(b, n, url, 1); },
         "OPTIONS rtsp://1.2.3.4:554/QUJD RTSP/1.0\r\nCSeq: 1\r\n" + ua + "\r\n"},
        {[&](char* b, size_t n) { return RtspFormatDescribe(b, n, url, 2); },
         "DESCRIBE rtsp://1.2.3.4:554/QUJD RTSP/1.0\r\nCSeq: 2\r\n" + ua + "\r\n"},
        {[&](char* b, size_t n) { return RtspFormatSetup(b, n, url, "", 3, "", 0, 1); },
         "SETUP rtsp://1.2.3.4:554/QUJD/ RTSP/1.0\r\nCSeq: 3\r\n" + ua +
             "Transport: RTP/AVP/TCP;unicast;interleaved=0-1\r\n\r\n"},
        {[&](char* b, size_t n) { return RtspFormatSetup(b, n, url, "", 4, "ab12", 2, 3); },
         "SETUP rtsp://1.2.3.4:554/QUJD/ RTSP/1.0\r\nCSeq: 4\r\n" + ua +
             "Session: ab12\r\nTransport: RTP/AVP/TCP;unicast;interleaved=2-3\r\n\r\n"},
        // Controls of a standard server's description: relative, absolute, "*".
        {[&](char* b, size_t n) { return RtspFormatSetup(b, n, url, "stream=0", 4, "", 2, 3); },
         "SETUP rtsp://1.2.3.4:554/QUJD/stream=0 RTSP/1.0\r\nCSeq: 4\r\n" + ua +
             "Transport: RTP/AVP/TCP;unicast;interleaved=2-3\r\n\r\n"},
        {[&](char* b, size_t n) { return RtspFormatSetup(b, n, url, "RTSP://5.6.7.8/cam/trackID=1", 4, "", 2, 3); },
         "SETUP RTSP://5.6.7.8/cam/trackID=1 RTSP/1.0\r\nCSeq: 4\r\n" + ua +
             "Transport: RTP/AVP/TCP;unicast;interleaved=2-3\r\n\r\n"},
        {[&](char* b, size_t n) { return RtspFormatSetup(b, n, url, "*", 4, "", 2, 3); },
         "SETUP rtsp://1.2.3.4:554/QUJD RTSP/1.0\r\nCSeq: 4\r\n" + ua +
             "Transport: RTP/AVP/TCP;unicast;interleaved=2-3\r\n\r\n"},
        {[&](char* b, size_t n) { return RtspFormatPlay(b, n, url, 5, "ab12"); },
         "PLAY rtsp://1.2.3.4:554/QUJD RTSP/1.0\r\nCSeq: 5\r\n" + ua + "Session: ab12\r\nRange: npt=0.000-\r\n\r\n"},
        {[&](char* b, size_t n) { return RtspFormatSetParameter(b, n, url, 6, "ab12", "PtzCtrl", "1,2,3"); },
         "SET_PARAMETER rtsp://1.2.3.4:554/QUJD RTSP/1.0\r\nCSeq: 6\r\n" + ua + "Session: ab12\r\nPtzCtrl: 1,2,3\r\n\r\n"},
        {[&](char* b, size_t n) { return RtspFormatTeardown(b, n, url, 7, "ab12"); },
         "TEARDOWN rtsp://1.2.3.4:554/QUJD RTSP/1.0\r\nCSeq: 7\r\n" + ua + "Session: ab12\r\n\r\n"},
    };
    for (const Case& c : cases) {
        char buf[2048];
        int n = c.format(buf, sizeof buf);
        // Fatal, because the string below is built from n, and -1 turned into a size_t would read
        // far past the buffer.
        ASSERT_GT(n, 0) << c.want;
        EXPECT_EQ(std::string(buf, static_cast<size_t>(n)), c.want);
        // The returned length leaves out the terminating zero, which must still be written right
        // behind the text.
        EXPECT_EQ(buf[n], 0);
    }
}

TEST(RtspRequest, TooSmallBufferFails) {
    // The method and the URL alone take 37 bytes, so the text cannot fit. The call returns -1 and
    // leaves an empty string rather than a cut request.
    char buf[32];
    EXPECT_EQ(RtspFormatOptions(buf, sizeof buf, "rtsp://127.0.0.1:554/abcdefgh", 1), -1);
    EXPECT_EQ(buf[0], 0);
}

TEST(RtspAnswerReader, Table) {
    const std::string big(5000, 'x');
    // consumed counts the header block with its empty line plus the body, which is where the next
    // message begins: in the body row 47 and 5 bytes give 52, and NEXT stays unread. A skipped
    // message is counted too, like the 44 bytes of the request row. A length that is negative, too
    // large, malformed or given twice is fatal, since the end of the message would be unknown.
    struct Case {
        const char* name;
        std::string in;
        RtspAnswer::Result result;
        unsigned status, cseq;
        size_t consumed, bodyLength;
        const char* session;
    } cases[] = {
        {"plain", "RTSP/1.0 200 OK\r\nCSeq: 3\r\n\r\n", RtspAnswer::ANSWER, 200, 3, 28, 0, ""},
        {"case and tabs", "RTSP/1.0 200 OK\r\ncseq:\t 9\r\nsession: \tab12;timeout=60\r\n\r\n", RtspAnswer::ANSWER, 200,
         9, 56, 0, "ab12"},
        {"body", "RTSP/1.0 200 OK\r\nCSeq: 2\r\nContent-Length: 5\r\n\r\nv=0\r\nNEXT", RtspAnswer::ANSWER, 200, 2, 52, 5,
         ""},
        {"body incomplete", "RTSP/1.0 200 OK\r\nCSeq: 2\r\nContent-Length: 5\r\n\r\nv=0", RtspAnswer::NEED_MORE, 0,
         0, 0, 0, ""},
        {"header incomplete", "RTSP/1.0 200 OK\r\nCSeq: 2\r\n", RtspAnswer::NEED_MORE, 0, 0, 0, 0, ""},
        {"error status", "RTSP/1.0 454 Session Not Found\r\nCSeq: 4\r\n\r\n", RtspAnswer::ANSWER, 454, 4, 43, 0, ""},
        {"not a status line", "GET_PARAMETER rtsp://x RTSP/1.0\r\nCSeq: 1\r\n\r\n", RtspAnswer::SKIP, 0, 1, 44, 0, ""},
        {"no cseq", "RTSP/1.0 200 OK\r\n\r\n", RtspAnswer::SKIP, 200, 0, 19, 0, ""},
        {"zero cseq", "RTSP/1.0 200 OK\r\nCSeq: 0\r\n\r\n", RtspAnswer::SKIP, 200, 0, 28, 0, ""},
        {"length past cap", "RTSP/1.0 200 OK\r\nCSeq: 2\r\nContent-Length: 65537\r\n\r\n", RtspAnswer::FATAL, 200, 2,
         0, 0, ""},
        {"length huge", "RTSP/1.0 200 OK\r\nCSeq: 2\r\nContent-Length: 99999999999999999999999\r\n\r\n",
         RtspAnswer::FATAL, 200, 2, 0, 0, ""},
        {"length negative", "RTSP/1.0 200 OK\r\nCSeq: 2\r\nContent-Length: -1\r\n\r\n", RtspAnswer::FATAL, 200, 2, 0,
         0, ""},
        {"length junk", "RTSP/1.0 200 OK\r\nCSeq: 2\r\nContent-Length: 12abc\r\n\r\n", RtspAnswer::FATAL, 200, 2, 0,
         0, ""},
        {"two lengths", "RTSP/1.0 200 OK\r\nCSeq: 2\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\nab",
         RtspAnswer::FATAL, 200, 2, 0, 0, ""},
        {"long line complete", "RTSP/1.0 200 OK\r\nX-A: " + big + "\r\nCSeq: 2\r\n\r\n", RtspAnswer::FATAL, 200, 0, 0,
         0, ""},
        {"long line incomplete", "RTSP/1.0 200 OK\r\nX-A: " + big, RtspAnswer::FATAL, 0, 0, 0, 0, ""},
    };
    for (const Case& c : cases) {
        RtspAnswer a = RtspReadAnswer(c.in.data(), c.in.size());
        EXPECT_EQ(a.result, c.result) << c.name;
        // For these two results only the result itself is compared; the other numbers in their
        // rows are not checked.
        if (c.result == RtspAnswer::FATAL || c.result == RtspAnswer::NEED_MORE) continue;
        EXPECT_EQ(a.status, c.status) << c.name;
        EXPECT_EQ(a.cseq, c.cseq) << c.name;
        EXPECT_EQ(a.consumed, c.consumed) << c.name;
        EXPECT_EQ(a.bodyLength, c.bodyLength) << c.name;
        EXPECT_EQ(a.session, c.session) << c.name;
    }
}

TEST(RtspAnswerReader, HeaderBlockCap) {
    std::string block = "RTSP/1.0 200 OK\r\n";
    while (block.size() < kRtspMaxHeaderBlock + 10) block += "X-Pad: 0123456789\r\n";
    // Without its empty line the block is waited for up to the cap, then fails.
    RtspAnswer a = RtspReadAnswer(block.data(), kRtspMaxHeaderBlock - 1);
    EXPECT_EQ(a.result, RtspAnswer::NEED_MORE);
    a = RtspReadAnswer(block.data(), block.size());
    EXPECT_EQ(a.result, RtspAnswer::FATAL);
    // A complete block at the cap's edge is read.
    std::string ok = "RTSP/1.0 200 OK\r\nCSeq: 5\r\n";
    while (ok.size() + 19 + 2 < kRtspMaxHeaderBlock) ok += "X-Pad: 0123456789\r\n";
    ok += "\r\n";
    a = RtspReadAnswer(ok.data(), ok.size());
    EXPECT_EQ(a.result, RtspAnswer::ANSWER);
    EXPECT_EQ(a.cseq, 5u);
}

TEST(RtspAnswerReader, SessionCutTo259) {
    std::string in = "RTSP/1.0 200 OK\r\nCSeq: 1\r\nSession: " + std::string(300, 'k') + "\r\n\r\n";
    RtspAnswer a = RtspReadAnswer(in.data(), in.size());
    ASSERT_EQ(a.result, RtspAnswer::ANSWER);
    // An overlong session is shortened and the answer still counts.
    EXPECT_EQ(a.session, std::string(259, 'k'));
}
