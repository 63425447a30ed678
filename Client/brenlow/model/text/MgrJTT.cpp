/*
 * Turns alarm masks and codes into texts, either by adding a bit number to a base text id or by
 * searching a small code table. The single-bit and mask methods share BitText, so they agree on
 * every bit; channel and storage masks go through ChannelList, and media, stream and storage codes
 * through TypeText.
 */
#include "Client/brenlow/model/text/MgrJTT.h"

#include "Client/brenlow/model/objects/ObjectHelpers.h"
#include "Client/brenlow/model/objects/PendingServices.h"
#include "Client/brenlow/model/text/CodeTextTable.h"
#include "Client/brenlow/model/text/DisplayFormat.h"

namespace {

using objhelp::Text;

// Each base claims 31 consecutive text ids, 63100 to 63130 and 63140 to 63170.
constexpr int kAlarmBitBase = 63100, kVideoAlarmBitBase = 63140;
constexpr int kVideoLostLabel = 10004, kMainStorageLabel = 63179, kBackupStorageLabel = 63180;
constexpr int kDriveCountLabel = 63181, kDriveBit1 = 63182, kDriveBit2 = 63183;
// The interface term that leads the abnormal-driving count.
constexpr int kDriveTerm = 14;

constexpr CodeText kMediaTypes[] = {{0, 63173}, {1, 63174}, {2, 63175}, {3, 63176}};
constexpr int kMediaTypeLabel = 63172, kMediaLog = 80;
constexpr CodeText kStreamTypes[] = {{0, 63177}, {1, 16054}, {2, 16055}};
constexpr int kStreamTypeLabel = 67207;
constexpr CodeText kStorageTypes[] = {{0, 63178}, {1, 63179}, {2, 63180}};
constexpr int kStorageTypeLabel = 67208;

CString BitText(int base, int bit) { return bit >= 0 && bit <= 30 ? Text(base + bit) : CString(); }

CString MaskList(int base, uint32_t mask) {
    CString out;
    // Stops once no higher bit is set: mask 0x5 adds texts 63100 and 63102 and ends at bit 3.
    for (int bit = 0; bit <= 30 && (mask >> bit) != 0; ++bit)
        if (mask & (1u << bit)) AddStringStatus(out, BitText(base, bit), u",");
    return out;
}

// Channels k + 1 of the set bits among the lowest count bits, led by the label.
CString ChannelList(int label, uint32_t bits, int count) {
    CString list;
    // count must not exceed 32, or the shift would pass the width of the mask.
    for (int k = 0; k < count; ++k) {
        if (!(bits & (1u << k))) continue;
        CString n;
        n.Format(u"%d", k + 1);
        AddStringStatus(list, n, u",");
    }
    return list.IsEmpty() ? list : Text(label) + list;
}

template <size_t N>
CString TypeText(const CodeText (&rows)[N], int label, int code) {
    // FindCodeText answers 0 for no match, so a row cannot use text id 0. A row whose language
    // text is empty is treated like an unknown code and shows label and number.
    if (int id = FindCodeText(rows, code)) {
        CString text = Text(id);
        if (!text.IsEmpty()) return text;
    }
    CString s;
    s.Format(u"%s:%d", Text(label), code);
    return s;
}

}  // namespace

CMgrJTT::CMgrJTT() = default;

CString CMgrJTT::GetAlarmBitString(int bit) { return BitText(kAlarmBitBase, bit); }
CString CMgrJTT::GetAlarmMaskString(uint32_t mask) { return MaskList(kAlarmBitBase, mask); }
CString CMgrJTT::GetVideoAlarmBitString(int bit) { return BitText(kVideoAlarmBitBase, bit); }
CString CMgrJTT::GetVideoAlarmMaskString(uint32_t mask) { return MaskList(kVideoAlarmBitBase, mask); }
CString CMgrJTT::GetVideoLostString(uint32_t mask) { return ChannelList(kVideoLostLabel, mask, 32); }
CString CMgrJTT::GetVideoMaskString(uint32_t mask) { return GetVideoLostString(mask); }
CString CMgrJTT::GetMainStorage(uint32_t mask) { return ChannelList(kMainStorageLabel, mask, 12); }
CString CMgrJTT::GetDisasterRecoveryStorage(uint32_t mask) {
    // Bits 12 to 15 are moved down so that numbering restarts at 1: 0x5000 becomes 0x5 and lists
    // 1,3. Higher bits are ignored.
    return ChannelList(kBackupStorageLabel, mask >> 12, 4);
}

CString CMgrJTT::GetMediaType(int type) {
    return type == kMediaLog ? CString(u"Log") : TypeText(kMediaTypes, kMediaTypeLabel, type);
}
CString CMgrJTT::GetCodeStreamType(int type) { return TypeText(kStreamTypes, kStreamTypeLabel, type); }
CString CMgrJTT::GetStorageType(int type) { return TypeText(kStorageTypes, kStorageTypeLabel, type); }

CString CMgrJTT::GetAbnormalDrive(uint32_t flags, int value) {
    CString out;
    // value is shown only when bit 0 is set; flags 5 gives the count followed by text 63183.
    if (flags & 1u) {
        CString count;
        count.Format(u"%s(%s:%d)", pendingservices::GetLanguageStr(kDriveTerm), Text(kDriveCountLabel), value);
        AddStringStatus(out, count, u",");
    }
    if (flags & 2u) AddStringStatus(out, Text(kDriveBit1), u",");
    if (flags & 4u) AddStringStatus(out, Text(kDriveBit2), u",");
    return out;
}
