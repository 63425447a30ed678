/*
 * Writes one line of debug trace from a raw record, its layout chosen by the trace value. Fields
 * are read at fixed offsets and no length is passed in, so a relation record must hold at least
 * 268 bytes.
 */
#include "down/DownTrace.h"

#include <cstring>
#include <string>

#include "base/ByteOrder.h"
#include "base/LogWriter.h"

namespace {
// A text field, terminated or not, read no further than its width.
std::string Field(const uint8_t* p, size_t width) {
    const char* text = reinterpret_cast<const char*>(p);
    return std::string(text, strnlen(text, width));
}
}  // namespace

void WriteDownTrace(DownTrace trace, const uint8_t* r) {
    switch (trace) {
    case kTraceNone: return;
    case kTraceCompany: DebugTrace("Compamny:%s", Field(r + 4, 32)); return;
    case kTraceVehicle: DebugTrace("Vehilce:%s", Field(r + 4, 32)); return;
    case kTraceRelation:
        DebugTrace("Relation:%s-%s-%d-%d-%d-%d", Field(r + 4, 32), Field(r + 36, 32), static_cast<int8_t>(r[256]),
                   static_cast<int32_t>(ReadLE32(r + 264)), static_cast<int8_t>(r[257]), static_cast<int8_t>(r[260]));
        return;
    case kTraceState: {
        // Bits 0 to 5 count years from 2000 and bits 6 to 9 hold the month: 729 (11 * 64 + 25)
        // prints as 2025-11.
        const uint32_t word = ReadLE32(r + 32);
        DebugTrace("CIDownConfigDevStatus::SAnalyDownRet(IDNO:%s,Time:%d-%d)", Field(r, 32),
                   static_cast<int>(2000 + (word & 0x3f)), static_cast<int>((word >> 6) & 0xf));
        return;
    }
    }
}
