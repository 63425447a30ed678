/*
 * Holds the colours and one size of the user interface in memory and moves them to and from an ini
 * file. InitUIRGB comes first: it sets the file path that the reads and the default save use, then
 * fills the colours from one of two built-in sets, with values in the file taking precedence. One
 * table include produces both the rows, with their ini keys and defaults, and the switch in Slot,
 * so loading, saving and access by index stay in step. The style names for a combo box come from a
 * separate ini file and touch no colour state.
 */
#include "Client/brenlow/ui/UIManager.h"

#include <string>

#include "Client/brenlow/config/ConfigPlenvoINI.h"
#include "Client/brenlow/config/MgrConfig.h"
#include "Client/brenlow/config/SvrVer.h"
#include "Client/brenlow/ui/ComboItems.h"
#include "platform/ini.h"
#include "platform/string.h"
#include "platform/ui.h"

namespace {

constexpr int kUIStyleSetting = 432;
constexpr int kCurrentLanguageSetting = 431;
constexpr int kBlueStyle = 2;
// Counted in characters with the terminating null, so a longer ini value is cut to 258.
constexpr DWORD kValueBuffer = 259;
constexpr int kSplitLimit = 1023;
constexpr int kDefaultSize = 8;
const WCHAR kColorSection[] = u"COLOR";
const WCHAR kSizeSection[] = u"SIZE";
const WCHAR kSizeKey[] = u"m_nSizeVideoInterval";

// One colour of the scheme: the index Slot understands, its ini key, and the value used in each
// style when the file has no such key.
struct ColorRow {
    int index;
    const WCHAR* key;
    uint32_t standard;
    uint32_t blue;
};

// Red sits in the lowest byte: Rgb(255, 250, 0) is 0x00FAFF. Parts must be at most 255, or they
// spill into the next colour.
constexpr uint32_t Rgb(unsigned r, unsigned g, unsigned b) { return r | g << 8 | b << 16; }

// The key is the member's own spelling made into a string, so renaming a member in the table also
// renames its ini key, and values saved under the old key are no longer found.
const ColorRow kColorRows[] = {
#define UI_COLOR(member, index, r, g, b, br, bg, bb) {index, u"" #member, Rgb(r, g, b), Rgb(br, bg, bb)},
#include "Client/brenlow/ui/UIColorTable.inc"
};
static_assert(sizeof kColorRows / sizeof kColorRows[0] == 68, "the scheme has 68 colours");

// Null or empty separators match nothing, which leaves the whole text as one token.
bool IsSeparator(WCHAR c, const WCHAR* separators) {
    for (const WCHAR* s = separators; s && *s; ++s)
        if (*s == c) return true;
    return false;
}

}  // namespace

// Every colour starts at 0, which is black, and the file path starts empty until InitUIRGB runs.
CUIManager::CUIManager()
    : m_dwRGBTreeCtrlBK(0),
      m_dwRGBTreeCtrlText(0),
      m_dwRGBKESTRODlg(0),
      m_dwRGBDlgTopTag{},
      m_dwRGBNormalText(0),
      m_dwRGBOverText(0),
      m_dwRGBDlgPaneNav(0),
      m_dwRGBDlgPaneDev{},
      m_dwRGBPaneChannelGroup(0),
      m_dwRGBDlgPaneMyMapInfo{},
      m_dwRGBDlgPaneCam{},
      m_dwRGBDlgBottom{},
      m_dwRGBDlgPaneEvent(0),
      m_dwRGBDlgPaneView{},
      m_dwRGBPVFramWnd(0),
      m_dwRGBPVTitleWnd{},
      m_dwRGBPVViewWnd{},
      m_dwRGBPaneTrackBackControl{},
      m_dwRGBPaneTrackBackControlTitle{},
      m_dwRGBPaneTrackBackControlBottom{},
      m_dwRGBPaneTrackBackRadio(0),
      m_dwRGBPaneTrackBackSpeed(0),
      m_dwRGBPaneTrackBackPos(0),
      m_dwRGBPaneTrackBackProgress{},
      m_dwRGBResSearch{},
      m_dwRGBRecSearch(0),
      m_dwRGBRecInfoBK(0),
      m_dwRGBPlaybackBK(0),
      m_dwRGBPlaybackSilderCtrl{},
      m_dwRGBTopTagText(0),
      m_dwListHead{},
      m_dwListItem{},
      m_nSizeVideoInterval(0) {}

// The copy takes the file path along with the colours, so both objects save to the same file by
// default.
CUIManager::CUIManager(const CUIManager& other) = default;
CUIManager& CUIManager::operator=(const CUIManager& other) = default;
CUIManager::~CUIManager() = default;

// Maps a table index to the member holding that colour, or null for an index the table lacks. Two
// rows with the same index would not compile, as the case labels would clash.
uint32_t* CUIManager::Slot(int index) {
    switch (index) {
#define UI_COLOR(member, index, ...) \
    case index:                      \
        return &member;
#include "Client/brenlow/ui/UIColorTable.inc"
        default:
            return nullptr;
    }
}

// The file name is appended as it is, so folder must end with a path separator.
void CUIManager::InitUIRGB(const CString& folder) {
    m_strColorFile = folder + u"color_config.ini";
    InitDufaultUISize();
    if (CConfigPlenvoINI::GetInstance()->ReadIniInt(kUIStyleSetting) == kBlueStyle)
        InitBlueUIRGB();
    else
        InitDufaultUIRGB();
    // These overrides come after the load because ReadSet writes every table colour; run earlier,
    // they could be lost. They replace what the file says, and a later save writes the current
    // values.
    CVersionsMgr* v = CVersionsMgr::GetInstance();
    if (v->IsVersions(18)) {
        m_dwRGBPlaybackSilderCtrl[1] = Rgb(255, 255, 255);
        if (v->IsSubVersions(0)) {
            m_dwRGBPlaybackSilderCtrl[0] = Rgb(138, 138, 138);
            m_dwRGBPlaybackSilderCtrl[2] = Rgb(225, 117, 42);
        } else {
            m_dwRGBPlaybackSilderCtrl[0] = Rgb(79, 145, 205);
            m_dwRGBPlaybackSilderCtrl[2] = Rgb(40, 117, 187);
        }
    } else if (v->IsVersions(12)) {
        m_dwRGBPlaybackSilderCtrl[0] = Rgb(111, 90, 209);
        m_dwRGBPlaybackSilderCtrl[1] = Rgb(89, 92, 107);
        m_dwRGBPlaybackSilderCtrl[2] = Rgb(255, 250, 0);
        m_dwRGBRecSearch = Rgb(240, 240, 240);
    }
}

void CUIManager::InitDufaultUISize() { m_nSizeVideoInterval = GetUISize(kSizeKey); }

// Gives 8 when the file or the key is missing. The result is cached by InitDufaultUISize, so an
// edit to the file shows only after another initialisation.
int CUIManager::GetUISize(const WCHAR* key) {
    return static_cast<int>(GetPrivateProfileIntW(kSizeSection, key, kDefaultSize, m_strColorFile.GetString()));
}

int CUIManager::GetVideoInterval() { return m_nSizeVideoInterval; }

// Indexes 1 to 20 have a numbering of their own here, while the others use the table's. SetUIColor
// always uses the table's, so a colour set under a low index need not be the one read back here.
uint32_t CUIManager::GetUIColorEx(int index) {
    switch (index) {
        case 1: return GetTreeCtrlBK();
        case 2: return GetDlgPaneEventBKRGB();
        case 3: return GetDlgRecSearchRGB();
        case 4: return GetPaneTrackBackSpeedRGB();
        case 5: return GetPaneTrackBackPosRGB();
        case 6: return GetPaneTrackProgressRGB();
        case 7: return GetPaneTrackProgressBKRGB();
        case 8: return GetPaneTrackBackRadioRGB();
        case 9: return GetPlaybackSliderCtrlBKColor();
        case 10: return GetPlaybackSliderCtrlThumbColor();
        case 11: return GetPlaybackSliderCtrlChColor();
        case 12: return GetTopTagLogoTextColor();
        case 13: return GetListHeadColorStart();
        case 14: return GetListHeadColorEnd();
        case 15: return GetListHeadColorStartfFocus();
        case 16: return GetListHeadColorEndFocus();
        case 17: return GetListItemBKColorOdd();
        case 18: return GetListItemBKColorEven();
        case 19: return GetListItemBKColorFocus();
        case 20: return GetHeadCtrlTextColor();
        default: return GetDefaultColor(index);
    }
}

// Returns the colour as it is now, not the built-in default. An unknown index gives 0, which can't
// be told from black.
uint32_t CUIManager::GetDefaultColor(int index) {
    const uint32_t* slot = Slot(index);
    return slot ? *slot : 0;
}

// Changes memory only: the value reaches the file through SavaUIColorToFile, and an unknown index
// is ignored.
void CUIManager::SetUIColor(int index, uint32_t colour) {
    if (uint32_t* slot = Slot(index)) *slot = colour;
}

// Without a file name the colours go back to the file they were loaded from; before InitUIRGB that
// path is empty and nothing is written.
void CUIManager::SavaUIColorToFile(const WCHAR* file) {
    const CString target = file && *file ? CString(file) : m_strColorFile;
    if (target.IsEmpty()) return;
    for (const ColorRow& row : kColorRows)
        WriteUIColor(row.key, static_cast<int>(GetDefaultColor(row.index)), target.GetString());
}

// Writes decimal parts in red, green, blue order: 0x2A75E1 becomes 225,117,42. The top byte is
// dropped.
void CUIManager::WriteUIColor(const WCHAR* key, int colour, const WCHAR* file) {
    const uint32_t c = static_cast<uint32_t>(colour);
    CString text;
    text.Format(u"%d,%d,%d", static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF),
                static_cast<int>((c >> 16) & 0xFF));
    WritePrivateProfileStringW(kColorSection, key, text.GetString(), file);
}

// The default is turned into the same text form the file uses, so a missing key takes the same
// parsing path as a stored one.
int CUIManager::GetUIColor(const WCHAR* key, int colour) {
    const uint32_t d = static_cast<uint32_t>(colour);
    CString defaultText;
    defaultText.Format(u"%d,%d,%d", static_cast<int>(d & 0xFF), static_cast<int>((d >> 8) & 0xFF),
                       static_cast<int>((d >> 16) & 0xFF));
    WCHAR buf[kValueBuffer] = {};
    GetPrivateProfileStringW(kColorSection, key, defaultText.GetString(), buf, kValueBuffer,
                             m_strColorFile.GetString());
    // Parts the text lacks stay 0 rather than taking the default: 10,20 gives blue 0. Each part
    // keeps only its low byte, so 300 becomes 44.
    uint32_t rgb[3] = {0, 0, 0};
    SplitStringToIntEx(CString(buf), u",", rgb, 3);
    return static_cast<int>((rgb[0] & 0xFF) | (rgb[1] & 0xFF) << 8 | (rgb[2] & 0xFF) << 16);
}

// Fills values from the left and leaves the rest untouched. Runs of separators count as one, so
// 255,,7 yields 255 and 7, with 7 in the second place.
void CUIManager::SplitStringToIntEx(CString text, const WCHAR* separators, uint32_t* values, size_t capacity) {
    if (!values) return;
    if (text.GetLength() > kSplitLimit) text = text.Left(kSplitLimit);
    const WCHAR* p = text.GetString();
    const WCHAR* end = p + text.GetLength();
    size_t n = 0;
    while (p < end && n < capacity) {
        while (p < end && IsSeparator(*p, separators)) ++p;
        // Stops a trailing separator from adding an extra zero value.
        if (p == end) break;
        const WCHAR* start = p;
        while (p < end && !IsSeparator(*p, separators)) ++p;
        values[n++] = static_cast<uint32_t>(Wtoi(std::u16string(start, p).c_str()));
    }
}

// Slot can't return null here, since the rows and its cases come from the same table.
void CUIManager::ReadSet(bool blue) {
    for (const ColorRow& row : kColorRows)
        *Slot(row.index) = static_cast<uint32_t>(GetUIColor(row.key, static_cast<int>(blue ? row.blue : row.standard)));
}

void CUIManager::InitDufaultUIRGB() { ReadSet(false); }
void CUIManager::InitBlueUIRGB() { ReadSet(true); }

void CUIManager::InitUIArray(std::vector<CString>& names) {
    names.clear();
    const CString file = CMgrConfig::GetInstance()->GetAppPath() + u"UIStyle.ini";
    const int count = static_cast<int>(GetPrivateProfileIntW(u"CONFIG", u"UI_COUNT", 1, file.GetString()));
    // The setting counts languages from 0 and the keys from 1: setting 0 reads NAME1 in each STYLE
    // section.
    const int lang = CConfigPlenvoINI::GetInstance()->ReadIniInt(kCurrentLanguageSetting) + 1;
    CString key;
    key.Format(u"NAME%d", lang);
    for (int i = 1; i <= count; ++i) {
        CString section;
        section.Format(u"STYLE%d", i);
        WCHAR buf[kValueBuffer] = {};
        GetPrivateProfileStringW(section.GetString(), key.GetString(), u"", buf, kValueBuffer, file.GetString());
        // A missing name is kept as an empty entry, so position i - 1 still belongs to section
        // STYLEi.
        names.push_back(CString(buf));
    }
}

// The item data is the style's section number: the third name sits at position 2 with data 3. The
// box isn't cleared first, so items already in it end up after the styles.
void CUIManager::InitUICombx(CComboBox& box) {
    std::vector<CString> names;
    InitUIArray(names);
    for (size_t i = 0; i < names.size(); ++i)
        InsertComboItem(&box, static_cast<int>(i), names[i].GetString(), static_cast<DWORD_PTR>(i + 1));
}

uint32_t CUIManager::GetTreeCtrlBK() { return m_dwRGBTreeCtrlBK; }
uint32_t CUIManager::GetDlgPaneEventBKRGB() { return m_dwRGBDlgPaneEvent; }
uint32_t CUIManager::GetDlgRecSearchRGB() { return m_dwRGBRecSearch; }
uint32_t CUIManager::GetPaneTrackBackSpeedRGB() { return m_dwRGBPaneTrackBackSpeed; }
uint32_t CUIManager::GetPaneTrackBackPosRGB() { return m_dwRGBPaneTrackBackPos; }
uint32_t CUIManager::GetPaneTrackProgressRGB() { return m_dwRGBPaneTrackBackProgress[0]; }
uint32_t CUIManager::GetPaneTrackProgressBKRGB() { return m_dwRGBPaneTrackBackProgress[1]; }
uint32_t CUIManager::GetPaneTrackBackRadioRGB() { return m_dwRGBRecSearch; }
// InitUIRGB sets the three slider colours directly for versions 18 and 12, so there these getters
// don't return the file's values.
uint32_t CUIManager::GetPlaybackSliderCtrlBKColor() { return m_dwRGBPlaybackSilderCtrl[0]; }
uint32_t CUIManager::GetPlaybackSliderCtrlThumbColor() { return m_dwRGBPlaybackSilderCtrl[1]; }
uint32_t CUIManager::GetPlaybackSliderCtrlChColor() { return m_dwRGBPlaybackSilderCtrl[2]; }
uint32_t CUIManager::GetTopTagLogoTextColor() { return m_dwRGBTopTagText; }
uint32_t CUIManager::GetListHeadColorStart() { return m_dwListHead[0]; }
uint32_t CUIManager::GetListHeadColorEnd() { return m_dwListHead[1]; }
uint32_t CUIManager::GetListHeadColorStartfFocus() { return m_dwListHead[2]; }
uint32_t CUIManager::GetListHeadColorEndFocus() { return m_dwListHead[3]; }
uint32_t CUIManager::GetListItemBKColorOdd() { return m_dwListItem[0]; }
uint32_t CUIManager::GetListItemBKColorEven() { return m_dwListItem[1]; }
uint32_t CUIManager::GetListItemBKColorFocus() { return m_dwListItem[2]; }
uint32_t CUIManager::GetHeadCtrlTextColor() { return m_dwListHead[4]; }
