/*
 * Decodes one user-data block of a recorded stream into a position record, a value record, both or
 * neither. ParseStreamGps picks a form from the leading words, the device type and the length, and
 * hands the block to that form's function. Those functions read through Block, which yields 0
 * beyond the end, and most share ReadPosition, steered by a GpsLayout table. Records go to Output,
 * which appends them after a four-byte header and fills that header in Finish, so Finish has to be
 * the last call.
 */
#include "playback/StreamGps.h"

#include <cmath>
#include <cstring>

#include "base/ByteOrder.h"

double StreamGpsAxis(int degrees, int minutes, int64_t fraction) {
    // Works in units of 10^-7 degree. With 22 degrees, 30 minutes and a fraction of 3600000, t is
    // 5000000 + 1000 = 5001000 and the result is 22.5001.
    const double t = std::trunc(minutes / 60.0 * 10000000.0 + static_cast<double>(fraction) / 3600.0);
    // The step through int64_t makes a negative t wrap modulo 2^32; converting a negative double
    // straight to an unsigned type is undefined.
    const uint32_t u = static_cast<uint32_t>(static_cast<int64_t>(t));
    return degrees + u * 0.0000001;
}

namespace {

// The data given to the parser; a field outside it reads as absent (0).
struct Block {
    const uint8_t* p;
    size_t n;
    // Compares by subtraction so that a large offset cannot overflow a sum and pass the check.
    bool Has(size_t off, size_t width) const { return off <= n && width <= n - off; }
    uint8_t U8(size_t off) const { return Has(off, 1) ? p[off] : 0; }
    int8_t I8(size_t off) const { return static_cast<int8_t>(U8(off)); }
    uint16_t U16(size_t off) const { return Has(off, 2) ? ReadLE16(p + off) : 0; }
    uint32_t U32(size_t off) const { return Has(off, 4) ? ReadLE32(p + off) : 0; }
    int32_t I32(size_t off) const { return static_cast<int32_t>(U32(off)); }
};

// Where the fields of one device block lie, relative to its start, and
// whether its degree and minute bytes are signed.
struct GpsLayout {
    size_t fix, status, speed, latDeg, latMin, lonDeg, lonMin, latFrac, lonFrac, dir, ns, ew;
    bool signedDegrees;   // latitude degrees and both minutes signed
    bool signedFraction;  // both fraction fields signed
};
constexpr GpsLayout kLayoutA = {0, 1, 2, 4, 5, 6, 7, 8, 12, 16, 18, 19, true, true};
// Same offsets as layout A; only the signedness of the fields differs.
constexpr GpsLayout kLayoutB = {0, 1, 2, 4, 5, 6, 7, 8, 12, 16, 18, 19, false, false};
// Layout A moved by four bytes, since Typed reads its kind from the start of the block and uses
// these offsets from 0.
constexpr GpsLayout kLayoutC = {4, 5, 6, 8, 9, 10, 11, 12, 16, 20, 22, 23, true, true};
// Here the hemisphere letters come before the direction. The status offset is not used: Magic sets
// the status itself.
constexpr GpsLayout kLayoutM = {0, 0, 2, 4, 5, 6, 7, 8, 12, 18, 16, 17, false, true};

// Collects records in the caller's buffer, which it does not own. The order of the calls is the
// order in the output, so Gps must be called before Value when both are present.
class Output {
public:
    explicit Output(uint8_t* out) : m_out(out) {}
    void Gps(const StreamGpsRecord& r) { Add(&r, sizeof r, kStreamGpsHasGps); }
    void Value(const StreamValueRecord& r) { Add(&r, sizeof r, kStreamGpsHasValue); }
    int Finish() {
        WriteLE16(m_out, m_flags);
        WriteLE16(m_out + 2, 0);
        return static_cast<int>(m_length);
    }

private:
    void Add(const void* r, size_t size, uint16_t flag) {
        // A record that does not fit is left out whole and its flag stays clear, so the flags
        // describe just what was written.
        if (m_length + size > kStreamGpsOutSize) return;
        std::memcpy(m_out + m_length, r, size);
        m_length += size;
        m_flags |= flag;
    }
    uint8_t* m_out;
    // Starts behind the header, so an output without records has length 4.
    size_t m_length = 4;
    uint16_t m_flags = 0;
};

// The position of a valid fix: coordinates, direction and signs.
void ReadPosition(const Block& b, size_t at, const GpsLayout& l, StreamGpsRecord* r) {
    int latDeg, latMin, lonMin;
    int64_t latFrac, lonFrac;
    if (l.signedDegrees) {
        latDeg = b.I8(at + l.latDeg);
        latMin = b.I8(at + l.latMin);
        lonMin = b.I8(at + l.lonMin);
    } else {
        latDeg = b.U8(at + l.latDeg);
        latMin = b.U8(at + l.latMin);
        lonMin = b.U8(at + l.lonMin);
    }
    if (l.signedFraction) {
        latFrac = b.I32(at + l.latFrac);
        lonFrac = b.I32(at + l.lonFrac);
    } else {
        latFrac = b.U32(at + l.latFrac);
        lonFrac = b.U32(at + l.lonFrac);
    }
    r->dLatitude = StreamGpsAxis(latDeg, latMin, latFrac);
    // The longitude degrees are unsigned in every layout, because values up to 180 do not fit a
    // signed byte.
    r->dLongitude = StreamGpsAxis(b.U8(at + l.lonDeg), lonMin, lonFrac);
    // The sign comes from the hemisphere letter and is applied after degrees, minutes and fraction
    // are added up; any other letter leaves the value as it is.
    if (b.U8(at + l.ns) == 'S') r->dLatitude = -r->dLatitude;
    if (b.U8(at + l.ew) == 'W') r->dLongitude = -r->dLongitude;
    r->nDirection = b.U16(at + l.dir);
}

// A flagged block (layouts A and B) at the offset: status and speed always,
// the position only for a valid fix.
void FlaggedGps(const Block& b, size_t at, const GpsLayout& l, Output* out) {
    if (!b.Has(at, 1)) return;  // not even the fix byte
    StreamGpsRecord r{};
    r.nStatus = b.I8(at + l.status);
    r.nSpeed = b.U16(at + l.speed);
    if (b.U8(at + l.fix) == 'A') {
        r.nValid = 1;
        ReadPosition(b, at, l, &r);
    }
    out->Gps(r);
}

void FlaggedWithOffset(const Block& b, Output* out) {
    const uint16_t flags = b.U16(0);
    // The block start is read from the data, but ParseStreamGps only comes here when that word is
    // 4, so the fix byte is at offset 4.
    if (flags & 0x08) FlaggedGps(b, b.U16(2), kLayoutA, out);
}

void FlaggedComputed(const Block& b, Output* out) {
    const uint16_t flags = b.U16(0);
    if (!(flags & 0x08)) return;
    // Without a stored offset the position is found by adding up the optional parts in front of
    // it: flags 0x0B give 12 + 8 + 4 = 24.
    size_t at = 12;
    if (flags & 0x01) at += 8;
    if (flags & 0x02) at += 4;
    if (flags & 0x04) at += 12;
    FlaggedGps(b, at, kLayoutB, out);
}

void Typed(const Block& b, Output* out) {
    const uint16_t kind = b.U16(0);
    if (kind == 1 && b.n >= 44) {
        StreamGpsRecord r{};
        r.nStatus = b.I8(kLayoutC.status);
        const uint16_t speed = b.U16(kLayoutC.speed);
        // Small speeds are taken as whole units and scaled to the record's hundredths, larger ones
        // as already scaled: 60 becomes 6000, while 3000 stays 3000.
        r.nSpeed = static_cast<uint16_t>(speed <= 250 ? speed * 100 : speed);
        if (b.U8(kLayoutC.fix) == 'A') {
            r.nValid = 1;
            ReadPosition(b, 0, kLayoutC, &r);
            r.nDirection = static_cast<uint16_t>(r.nDirection / 100);
        }
        out->Gps(r);
    } else if (kind == 2 && b.n >= 10) {
        StreamValueRecord v{};
        v.nValue[0] = b.U16(4);
        v.nValue[1] = b.U16(6);
        v.nValue[2] = b.U16(8);
        // The block supplies three values; the fourth is a constant.
        v.nValue[3] = 100;
        out->Value(v);
    }
}

void Form72(const Block& b, Output* out) {
    StreamGpsRecord r{};
    // Longitude is stored before latitude, both as signed millionths of a degree, so no hemisphere
    // letters are needed. Two zeros mean no fix.
    const int32_t lon = b.I32(40);
    const int32_t lat = b.I32(44);
    r.nValid = (lon != 0 || lat != 0) ? 1 : 0;
    r.nStatus = 1;
    r.dLongitude = lon / 1000000.0;
    r.dLatitude = lat / 1000000.0;
    // The low 14 bits are tenths, and the factor brings them to the record's hundredths: 605
    // becomes 6050.
    r.nSpeed = static_cast<uint16_t>((b.U32(4) & 0x3FFF) * 10);
    r.nDirection = static_cast<uint16_t>(b.U32(12) & 0x1FF);
    out->Gps(r);
}

void Magic(const Block& b, Output* out) {
    const uint16_t flags = b.U16(4);
    // Each flag bit announces a part of fixed size, and pos walks over those present. With flags
    // 0x0A the position is at 8 and the values at 32.
    size_t pos = (flags & 0x01) ? 28 : 8;
    StreamGpsRecord r{};
    bool haveValue = false;
    StreamValueRecord v{};
    if (flags & 0x02) {
        if (b.Has(pos, 24) && b.U8(pos + kLayoutM.fix) == 'A') {
            r.nValid = 1;
            r.nStatus = 1;
            r.nSpeed = b.U16(pos + kLayoutM.speed);
            ReadPosition(b, pos, kLayoutM, &r);
            // Accepts whole degrees as well as hundredths: 90 stays 90 and 9000 becomes 90.
            if (r.nDirection >= 360) r.nDirection = static_cast<uint16_t>(r.nDirection / 100);
        }
        // Advances even when the fix was invalid, because the part still takes up its space.
        pos += 24;
    }
    if (flags & 0x04) pos += 12;
    // The values count only when the last of the four is not zero.
    if ((flags & 0x08) && b.Has(pos, 8) && b.U16(pos + 6) != 0) {
        for (size_t i = 0; i < 4; ++i) v.nValue[i] = b.U16(pos + 2 * i);
        haveValue = true;
    }
    // Written even without a fix, as a record of zeros, so this form reports a position record for
    // every block.
    out->Gps(r);
    if (haveValue) out->Value(v);
}

}  // namespace

void ParseStreamGps(int deviceType, const uint8_t* data, int length, uint8_t* out, int* outLength) {
    if (!out) return;
    Output o(out);
    if (data && length > 0) {
        const Block b{data, static_cast<size_t>(length)};
        // The order of these tests matters. The magic word wins over any device type, and device
        // type 4 reaches the 72-byte form or the flagged forms only when its length is neither 44
        // nor 10.
        if (length >= 9 && b.U32(0) == kStreamGpsMagic)
            Magic(b, &o);
        else if (deviceType == 14 || deviceType == 27 ||
                 ((deviceType == 4 || deviceType == 0) && (length == 44 || length == 10)))
            Typed(b, &o);
        else if (deviceType == 21)
            ;  // its blocks carry no position
        else if (deviceType == 4 && length > 72)
            Form72(b, &o);
        else if (b.U16(2) == 4)
            FlaggedWithOffset(b, &o);
        else
            FlaggedComputed(b, &o);
    }
    const int n = o.Finish();
    if (outLength) *outLength = n;
}
