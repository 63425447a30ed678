/*
 * Checks MD5 digests three ways: against published test strings, against the same data hashed in
 * one piece, and against the md5sum tool. Texts go through the Hex helper, files through Md5OfFile
 * and through a stream handed to Update. Each Hex call builds a fresh CMD5Digest, since HexDigest
 * finalises the object and later updates no longer count until Reset.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "md5/MD5Digest.h"
#include "support/TempDir.h"

namespace {

std::string Hex(const std::string& s) {
    CMD5Digest d;
    d.Update(s.data(), s.size());
    return d.HexDigest();
}

TEST(MD5Digest, Rfc1321Suite) {
    const struct {
        const char* text;
        const char* hex;
    } cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.hex, Hex(c.text)) << c.text;
        char out[40];
        // The filler has no zero byte, so EXPECT_STREQ passes only if Md5Encrypt writes its own
        // terminator after the 32 digits; 33 is the smallest size that holds both.
        std::memset(out, 'x', sizeof out);
        ASSERT_EQ(0, Md5Encrypt(c.text, out, 33));
        EXPECT_STREQ(c.hex, out);
    }
}

TEST(MD5Digest, PiecesFinalisationAndBuffers) {
    std::mt19937 rng(5);
    std::string data(1 << 20, 0);
    for (auto& c : data) c = static_cast<char>(rng());
    const std::string whole = Hex(data);
    CMD5Digest d;
    for (size_t at = 0; at < data.size();) {
        // Pieces of 1 to 200 bytes start and end at odd places within MD5's 64-byte blocks; min
        // trims the last one to what is left.
        size_t n = std::min<size_t>(1 + rng() % 200, data.size() - at);
        d.Update(data.data() + at, n);
        at += n;
    }
    EXPECT_EQ(whole, d.HexDigest());
    // Finalised once: later updates and calls change nothing.
    d.Update("more", 4);
    EXPECT_EQ(whole, d.HexDigest());
    d.Reset();
    EXPECT_EQ("d41d8cd98f00b204e9800998ecf8427e", d.HexDigest());

    char out[33];
    std::memset(out, 'k', sizeof out);
    // 32 has no room for the terminator, so the call fails with 1 and leaves the buffer as it was.
    EXPECT_EQ(1, Md5Encrypt("abc", out, 32));
    for (char c : out) EXPECT_EQ('k', c);
    EXPECT_EQ(1, Md5Encrypt(nullptr, out, 33));
}

std::string Md5sum(const std::string& path) {
    std::string cmd = "md5sum '" + path + "'";
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return "";
    char line[256] = {};
    std::string out = fgets(line, sizeof line, p) ? std::string(line, 32) : "";
    pclose(p);
    return out;
}

TEST(MD5Digest, FilesAgainstMd5sum) {
    TempDir dir;
    std::mt19937 rng(11);
    // MD5 padding adds a marker byte and an 8-byte length: 55 + 1 + 8 = 64 fills one block, while
    // 56 spills into a second; 119 and 120 do the same one block later.
    for (size_t size : {0, 1, 55, 56, 57, 63, 64, 65, 119, 120, 127, 128, 129, 1023, 1024, 1025, 1 << 20}) {
        const std::string path = dir.file("f" + std::to_string(size));
        {
            // The stream must close before the file is read, or buffered bytes could still be
            // missing from it.
            std::ofstream f(path, std::ios::binary);
            for (size_t i = 0; i < size; ++i) f.put(static_cast<char>(rng()));
        }
        char field[33];
        Md5OfFile(path.c_str(), field, sizeof field);
        EXPECT_EQ(Md5sum(path), std::string(field)) << size;

        std::ifstream in(path, std::ios::binary);
        CMD5Digest d;
        d.Update(in);
        EXPECT_FALSE(in.is_open());
        EXPECT_EQ(std::string(field), d.HexDigest()) << size;
    }
    // A file that cannot be opened gives the digest of no bytes; a short field is cut.
    char field[17];
    Md5OfFile(dir.file("missing").c_str(), field, sizeof field);
    EXPECT_STREQ("d41d8cd98f00b204", field);
    // A stream already at its end adds nothing.
    std::ifstream ended(dir.file("f64"), std::ios::binary);
    ended.seekg(0, std::ios::end);
    // Reading past the end sets the fail bit too, so Update gets a stream that can't be read at
    // all.
    ended.get();
    CMD5Digest d;
    d.Update(ended);
    EXPECT_EQ("d41d8cd98f00b204e9800998ecf8427e", d.HexDigest());
}

}  // namespace
