// MD5 (RFC 1321) of texts and files, written as lowercase hexadecimal.
#pragma once
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>

class CMD5Digest {
public:
    CMD5Digest() { Reset(); }
    virtual ~CMD5Digest() = default;

    void Reset();
    void Update(const void* data, size_t length);
    // Reads the stream in 1024-byte pieces to its end, then closes it; a
    // stream already failed or at its end adds nothing.
    void Update(std::ifstream& in);
    // Finalises once; later calls return the same 16 bytes.
    const uint8_t* Digest();
    // 32 lowercase hexadecimal digits, high half of each byte first.
    std::string HexDigest();

private:
    void Block(const uint8_t* p, size_t blocks);

    uint32_t m_state[4];
    uint32_t m_count[2];  // bits taken, low and high halves
    uint8_t m_buffer[64];
    uint8_t m_result[16];
    bool m_final;
};

// The digest of text up to its terminator into out as 32 digits and a zero:
// 0 when outLen is 33 or more; else 1 and out is left as it was (also for a
// null text or buffer).
int Md5Encrypt(const char* text, char* out, int outLen);
// The digest of a file's bytes (of no bytes when it cannot be opened) into a
// field of fieldLen: at most fieldLen - 1 digits and a zero.
void Md5OfFile(const char* path, char* out, int fieldLen);
