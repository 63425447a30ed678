/*
 * Computes MD5 over data fed in pieces of any size, with one-call forms for a text and a file.
 * Update counts the bits, tops up a partly filled 64-byte buffer and passes whole blocks to Block,
 * which folds them into the four state words. Digest pads through the same Update, stores the
 * result and marks the object finished; input after that is ignored until Reset.
 */
#include "md5/MD5Digest.h"

#include <cstring>

#include "base/ByteOrder.h"

namespace {

// c must lie between 1 and 31, since a shift by 32 is undefined; the steps use 4 to 23.
inline uint32_t Rol(uint32_t x, int c) { return (x << c) | (x >> (32 - c)); }
// The four rounds of RFC 1321, step by step.
#define MD5_F(x, y, z) ((z) ^ ((x) & ((y) ^ (z))))
// Takes the bit of x where z has a one and the bit of y where it has a zero.
#define MD5_G(x, y, z) ((y) ^ ((z) & ((x) ^ (y))))
#define MD5_H(x, y, z) ((x) ^ (y) ^ (z))
#define MD5_I(x, y, z) ((y) ^ ((x) | ~(z)))
// Expands to three statements, so it needs braces under an if or a loop. The argument a is read
// and rewritten; the other words are only read.
#define MD5_STEP(f, a, b, c, d, x, t, s) \
    (a) += f((b), (c), (d)) + (x) + (t); \
    (a) = Rol((a), (s));                 \
    (a) += (b)

}  // namespace

void CMD5Digest::Reset() {
    m_state[0] = 0x67452301;
    m_state[1] = 0xefcdab89;
    m_state[2] = 0x98badcfe;
    m_state[3] = 0x10325476;
    m_count[0] = m_count[1] = 0;
    std::memset(m_buffer, 0, sizeof m_buffer);
    std::memset(m_result, 0, sizeof m_result);
    m_final = false;
}

// p must hold blocks * 64 bytes. The bit count is not touched here; Update has already raised it.
void CMD5Digest::Block(const uint8_t* p, size_t blocks) {
    uint32_t a = m_state[0], b = m_state[1], c = m_state[2], d = m_state[3];
    for (; blocks; --blocks, p += 64) {
        uint32_t x[16];
        // Casting p to a word pointer would need an alignment that the caller's data does not
        // promise.
        for (int i = 0; i < 16; ++i) x[i] = ReadLE32(p + 4 * i);
        const uint32_t sa = a, sb = b, sc = c, sd = d;
        // The roles of a, b, c and d shift by one at each step, so every word is rewritten four
        // times in a round. This round takes the input words in order.
        MD5_STEP(MD5_F, a, b, c, d, x[0], 0xd76aa478, 7);
        MD5_STEP(MD5_F, d, a, b, c, x[1], 0xe8c7b756, 12);
        MD5_STEP(MD5_F, c, d, a, b, x[2], 0x242070db, 17);
        MD5_STEP(MD5_F, b, c, d, a, x[3], 0xc1bdceee, 22);
        MD5_STEP(MD5_F, a, b, c, d, x[4], 0xf57c0faf, 7);
        MD5_STEP(MD5_F, d, a, b, c, x[5], 0x4787c62a, 12);
        MD5_STEP(MD5_F, c, d, a, b, x[6], 0xa8304613, 17);
        MD5_STEP(MD5_F, b, c, d, a, x[7], 0xfd469501, 22);
        MD5_STEP(MD5_F, a, b, c, d, x[8], 0x698098d8, 7);
        MD5_STEP(MD5_F, d, a, b, c, x[9], 0x8b44f7af, 12);
        MD5_STEP(MD5_F, c, d, a, b, x[10], 0xffff5bb1, 17);
        MD5_STEP(MD5_F, b, c, d, a, x[11], 0x895cd7be, 22);
        MD5_STEP(MD5_F, a, b, c, d, x[12], 0x6b901122, 7);
        MD5_STEP(MD5_F, d, a, b, c, x[13], 0xfd987193, 12);
        MD5_STEP(MD5_F, c, d, a, b, x[14], 0xa679438e, 17);
        MD5_STEP(MD5_F, b, c, d, a, x[15], 0x49b40821, 22);

        // The word index starts at 1 and moves by 5 modulo 16: 1, 6, 11, 0, 5 and so on.
        MD5_STEP(MD5_G, a, b, c, d, x[1], 0xf61e2562, 5);
        MD5_STEP(MD5_G, d, a, b, c, x[6], 0xc040b340, 9);
        MD5_STEP(MD5_G, c, d, a, b, x[11], 0x265e5a51, 14);
        MD5_STEP(MD5_G, b, c, d, a, x[0], 0xe9b6c7aa, 20);
        MD5_STEP(MD5_G, a, b, c, d, x[5], 0xd62f105d, 5);
        MD5_STEP(MD5_G, d, a, b, c, x[10], 0x02441453, 9);
        MD5_STEP(MD5_G, c, d, a, b, x[15], 0xd8a1e681, 14);
        MD5_STEP(MD5_G, b, c, d, a, x[4], 0xe7d3fbc8, 20);
        MD5_STEP(MD5_G, a, b, c, d, x[9], 0x21e1cde6, 5);
        MD5_STEP(MD5_G, d, a, b, c, x[14], 0xc33707d6, 9);
        MD5_STEP(MD5_G, c, d, a, b, x[3], 0xf4d50d87, 14);
        MD5_STEP(MD5_G, b, c, d, a, x[8], 0x455a14ed, 20);
        MD5_STEP(MD5_G, a, b, c, d, x[13], 0xa9e3e905, 5);
        MD5_STEP(MD5_G, d, a, b, c, x[2], 0xfcefa3f8, 9);
        MD5_STEP(MD5_G, c, d, a, b, x[7], 0x676f02d9, 14);
        MD5_STEP(MD5_G, b, c, d, a, x[12], 0x8d2a4c8a, 20);

        // The index starts at 5 and moves by 3 modulo 16: 5, 8, 11, 14, 1.
        MD5_STEP(MD5_H, a, b, c, d, x[5], 0xfffa3942, 4);
        MD5_STEP(MD5_H, d, a, b, c, x[8], 0x8771f681, 11);
        MD5_STEP(MD5_H, c, d, a, b, x[11], 0x6d9d6122, 16);
        MD5_STEP(MD5_H, b, c, d, a, x[14], 0xfde5380c, 23);
        MD5_STEP(MD5_H, a, b, c, d, x[1], 0xa4beea44, 4);
        MD5_STEP(MD5_H, d, a, b, c, x[4], 0x4bdecfa9, 11);
        MD5_STEP(MD5_H, c, d, a, b, x[7], 0xf6bb4b60, 16);
        MD5_STEP(MD5_H, b, c, d, a, x[10], 0xbebfbc70, 23);
        MD5_STEP(MD5_H, a, b, c, d, x[13], 0x289b7ec6, 4);
        MD5_STEP(MD5_H, d, a, b, c, x[0], 0xeaa127fa, 11);
        MD5_STEP(MD5_H, c, d, a, b, x[3], 0xd4ef3085, 16);
        MD5_STEP(MD5_H, b, c, d, a, x[6], 0x04881d05, 23);
        MD5_STEP(MD5_H, a, b, c, d, x[9], 0xd9d4d039, 4);
        MD5_STEP(MD5_H, d, a, b, c, x[12], 0xe6db99e5, 11);
        MD5_STEP(MD5_H, c, d, a, b, x[15], 0x1fa27cf8, 16);
        MD5_STEP(MD5_H, b, c, d, a, x[2], 0xc4ac5665, 23);

        // The index starts at 0 and moves by 7 modulo 16: 0, 7, 14, 5, 12.
        MD5_STEP(MD5_I, a, b, c, d, x[0], 0xf4292244, 6);
        MD5_STEP(MD5_I, d, a, b, c, x[7], 0x432aff97, 10);
        MD5_STEP(MD5_I, c, d, a, b, x[14], 0xab9423a7, 15);
        MD5_STEP(MD5_I, b, c, d, a, x[5], 0xfc93a039, 21);
        MD5_STEP(MD5_I, a, b, c, d, x[12], 0x655b59c3, 6);
        MD5_STEP(MD5_I, d, a, b, c, x[3], 0x8f0ccc92, 10);
        MD5_STEP(MD5_I, c, d, a, b, x[10], 0xffeff47d, 15);
        MD5_STEP(MD5_I, b, c, d, a, x[1], 0x85845dd1, 21);
        MD5_STEP(MD5_I, a, b, c, d, x[8], 0x6fa87e4f, 6);
        MD5_STEP(MD5_I, d, a, b, c, x[15], 0xfe2ce6e0, 10);
        MD5_STEP(MD5_I, c, d, a, b, x[6], 0xa3014314, 15);
        MD5_STEP(MD5_I, b, c, d, a, x[13], 0x4e0811a1, 21);
        MD5_STEP(MD5_I, a, b, c, d, x[4], 0xf7537e82, 6);
        MD5_STEP(MD5_I, d, a, b, c, x[11], 0xbd3af235, 10);
        MD5_STEP(MD5_I, c, d, a, b, x[2], 0x2ad7d2bb, 15);
        MD5_STEP(MD5_I, b, c, d, a, x[9], 0xeb86d391, 21);

        // The words from before the block are added back, and the sums are the start of the next
        // block.
        a += sa;
        b += sb;
        c += sc;
        d += sd;
    }
    m_state[0] = a;
    m_state[1] = b;
    m_state[2] = c;
    m_state[3] = d;
}

void CMD5Digest::Update(const void* data, size_t length) {
    if (m_final || !data || length == 0) return;
    const auto* p = static_cast<const uint8_t*>(data);
    // Bytes waiting in m_buffer, read before the count grows: after 100 bytes the count is 800
    // bits, and 100 & 63 gives 36.
    size_t have = (m_count[0] >> 3) & 63;
    // Joined to 64 bits so that a carry out of the low half reaches the high half.
    const uint64_t bits = (static_cast<uint64_t>(m_count[1]) << 32 | m_count[0]) + (static_cast<uint64_t>(length) << 3);
    m_count[0] = static_cast<uint32_t>(bits);
    m_count[1] = static_cast<uint32_t>(bits >> 32);
    if (have) {
        size_t take = 64 - have;
        // With 36 bytes waiting, take is 28: 20 new bytes are only appended, while 28 or more
        // complete a block.
        if (length < take) {
            std::memcpy(m_buffer + have, p, length);
            return;
        }
        std::memcpy(m_buffer + have, p, take);
        Block(m_buffer, 1);
        p += take;
        length -= take;
    }
    if (length >= 64) {
        Block(p, length / 64);
        // Clears the low six bits of the length: for 200 bytes p moves on by 192, and 8 remain.
        p += length & ~static_cast<size_t>(63);
        length &= 63;
    }
    // The buffer holds nothing unhashed at this point, so the rest goes to its start.
    if (length) std::memcpy(m_buffer, p, length);
}

void CMD5Digest::Update(std::ifstream& in) {
    if (!in.is_open() || !in.good()) return;
    char piece[1024];
    while (in) {
        in.read(piece, sizeof piece);
        std::streamsize n = in.gcount();
        // The last read normally sets the fail state yet still delivers a short piece, so the
        // count is used before the loop tests the stream again.
        if (n > 0) Update(piece, static_cast<size_t>(n));
    }
    in.close();
}

const uint8_t* CMD5Digest::Digest() {
    if (m_final) return m_result;
    uint8_t length[8];
    // Taken before the padding, because Update adds the padding to m_count as well.
    WriteLE32(length, m_count[0]);
    WriteLE32(length + 4, m_count[1]);
    const size_t have = (m_count[0] >> 3) & 63;
    // Fills up to 56 modulo 64, leaving 8 bytes for the length, and adds at least one byte. With
    // 36 waiting it is 20; with 56 it is 64, which runs into a further block.
    const size_t pad = have < 56 ? 56 - have : 120 - have;
    static const uint8_t kPadding[64] = {0x80};
    Update(kPadding, pad);
    Update(length, 8);
    for (int i = 0; i < 4; ++i) WriteLE32(m_result + 4 * i, m_state[i]);
    // Set only after both Update calls, which would otherwise drop the padding and the length.
    m_final = true;
    std::memset(m_buffer, 0, sizeof m_buffer);
    return m_result;
}

std::string CMD5Digest::HexDigest() {
    static const char kHex[] = "0123456789abcdef";
    const uint8_t* d = Digest();
    std::string s(32, '0');
    for (int i = 0; i < 16; ++i) {
        s[2 * i] = kHex[d[i] >> 4];
        s[2 * i + 1] = kHex[d[i] & 15];
    }
    return s;
}

int Md5Encrypt(const char* text, char* out, int outLen) {
    if (!text || !out || outLen < 33) return 1;
    CMD5Digest md5;
    md5.Update(text, std::strlen(text));
    const std::string hex = md5.HexDigest();
    std::memcpy(out, hex.c_str(), 33);
    return 0;
}

void Md5OfFile(const char* path, char* out, int fieldLen) {
    if (!out || fieldLen <= 0) return;
    CMD5Digest md5;
    // A null path is treated like a file that cannot be opened: the result is the digest of no
    // bytes.
    if (path) {
        std::ifstream in(path, std::ios::in | std::ios::binary);
        md5.Update(in);
    }
    const std::string hex = md5.HexDigest();
    // A field of 33 or more takes all 32 digits; a field of 17 takes the first 16.
    const size_t n = hex.size() < static_cast<size_t>(fieldLen - 1) ? hex.size() : static_cast<size_t>(fieldLen - 1);
    std::memcpy(out, hex.data(), n);
    out[n] = 0;
}
