// Texts that name a vehicle: record alarm kinds, channel lists, device and
// channel names, and download folders made from server texts.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <vector>

#include "Client/brenlow/config/ConfigPlenvoINI.h"
#include "Client/brenlow/config/HostCallbackTable.h"
#include "Client/brenlow/model/objects/RegistryLookup.h"
#include "Client/brenlow/model/objects/VehicleFunc.h"
#include "Client/brenlow/model/text/VehicleDisplay.h"
#include "base/TextHelpers.h"
#include "model_support/TestFleet.h"
#include "model_support/AlarmTextRecorder.h"
#include "model_support/TestLanguage.h"
#include "support/TempDir.h"
#include "support/U16Printers.h"

namespace fs = std::filesystem;

namespace {

// Checks the functions that turn a vehicle, a recorded file or an alarm mask into display text or
// a folder path. The fixture builds one vehicle, DEV1 with device id 77, and installs two finder
// functions, so lookups by IDNO or by id end at g_vehicle and are counted in g_lookups. Texts
// asked from the host go through RecordAlarmText, whose calls are read back through g_calls. The
// folder test works on real directories below a temporary one.
CString L(int id) { return TestLanguage::L(id); }

// A global, because the finders are plain function pointers and cannot capture the fixture. It is
// null outside a running test.
CVehicleBase* g_vehicle = nullptr;
int g_lookups = 0;
CVehicleBase* ByIdno(const char* idno) {
    ++g_lookups;
    return std::strcmp(idno, "DEV1") == 0 ? g_vehicle : nullptr;
}
CVehicleBase* ById(int id) {
    ++g_lookups;
    return id == 77 ? g_vehicle : nullptr;
}

// A reference to the recorder's own list, so the clear() in SetUp empties what RecordAlarmText
// fills.
std::vector<AlarmTextCall>& g_calls = AlarmTextCalls();

class VehicleDisplay : public ::testing::Test {
protected:
    void SetUp() override {
        CConfigPlenvoINI::GetInstance()->Init();
        g_vehicle = MakeVehicle(DevSpec{"DEV1", 0, 1, u"", 0, 0, 77});
        Name(u"Car 1");
        registrylookup::SetTestVehicleFinder(ByIdno, ById);
        g_lookups = 0;
        g_calls.clear();
    }
    void TearDown() override {
        // The finders go first, so that no lookup can return the vehicle once it is deleted.
        registrylookup::SetTestVehicleFinder(nullptr, nullptr);
        SetFormatAlarmString(nullptr);
        CFactory::GetInstance()->DeleteVehicleObject(g_vehicle);
        g_vehicle = nullptr;
    }
    // Replaces the whole client info, so a test may call it again to rename the vehicle. Two
    // channels exist and only index 1 has a name, which leaves the first to the numbered fallback
    // text.
    static void Name(const char16_t* name) {
        _tagGPSDevInfoClient info;
        InitDevInfoClient(&info);
        info.strVehiName = name;
        info.cChnCount = 2;
        info.strChnName[1] = u"Rear";
        info.strIoInName[0] = u"Door";
        g_vehicle->SetDevInfoClient(&info);
    }
    TestLanguage lang{{}, {{27001, L(27001)}, {27002, L(27002)}, {31004, L(31004)}, {31171, L(31171)},
                           {10004, L(10004)}}};
};

TEST_F(VehicleDisplay, FileTypeTexts) {
    SetFormatAlarmString(RecordAlarmText);
    // Bit 0x200 takes its text from the vehicle's first input name, Door. Without a vehicle it
    // yields nothing, and a mask that yields no text falls back to 27002, the plain text of file
    // type 1.
    const int mask = 0x1 | 0x200 | 0x400000;
    const struct {
        bool withVehicle;
        int fileType, alarm, form;
        CString expect;
    } cases[] = {
        {true, 1, mask, 1, u"L31004; L31171; Door"},
        {false, 1, mask, 1, u"L31004; L31171"},
        {false, 1, 0x200, 1, L(27002)},
        {true, 1, 0, 1, L(27002)},
        {true, 1, 0, 0, L(27002)},
        {true, 0, mask, 1, L(27001)},
        {true, 2, mask, 1, CString()},
        {true, -1, 0, 0, CString()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GetFileTypeEx(c.withVehicle ? g_vehicle : nullptr, c.fileType, c.alarm, c.form), c.expect)
            << c.withVehicle << " " << c.fileType << " " << c.alarm << " " << c.form;
    // Each case above has form 1 or an alarm of 0, and neither may reach the host.
    EXPECT_TRUE(g_calls.empty());

    // The alarm-type form asks the host with the main device's id.
    EXPECT_EQ(GetFileTypeEx(g_vehicle, 1, 55, 0), u"host");
    // Without a vehicle the host is still asked, with device id 0. Form 2 behaves like form 0.
    EXPECT_EQ(GetFileTypeEx(nullptr, 1, 56, 2), u"host");
    // Must stop the test on failure, since the lines below index both entries.
    ASSERT_EQ(g_calls.size(), 2u);
    EXPECT_EQ(g_calls[0].a, 77);
    EXPECT_EQ(g_calls[0].type, 55);
    EXPECT_EQ(g_calls[0].b, 0);
    EXPECT_EQ(g_calls[1].a, 0);
    EXPECT_EQ(g_calls[1].type, 56);
}

TEST_F(VehicleDisplay, ChannelLists) {
    EXPECT_EQ(GetChannelString(77, 0), u"");
    // An empty mask returns before any vehicle is looked up.
    EXPECT_EQ(g_lookups, 0);
    // Bit 2 lies beyond the vehicle's two channels and is dropped. Channel 1 has no name, so it
    // reads as the text of 10004 followed by 1.
    EXPECT_EQ(GetChannelString(77, 0x5), u"L100041");
    EXPECT_EQ(GetChannelString(77, 0x7), u"L100041,Rear");
    EXPECT_EQ(GetChannelString(77, -1), u"L100041,Rear");
    EXPECT_EQ(GetChannelString(78, 0x7), u"");
}

TEST_F(VehicleDisplay, DeviceAndChannelName) {
    CString dev = u"keep", chn = u"keep";
    // A failed lookup returns 0 and leaves both output strings as they were.
    EXPECT_EQ(GetDevAndChnName(u"DEV2", 1, dev, chn), 0);
    EXPECT_EQ(dev, u"keep");
    EXPECT_EQ(chn, u"keep");
    EXPECT_EQ(GetDevAndChnName(u"DEV1", 1, dev, chn), 1);
    EXPECT_EQ(dev, u"DEV1");
    // The channel argument counts from 0, so 1 is the second channel.
    EXPECT_EQ(chn, u"Rear");
    EXPECT_EQ(GetDevAndChnName(nullptr, 1, dev, chn), 0);
}

std::vector<std::string> Entries(const fs::path& p) {
    // Directory order is unspecified, which does not matter here because each caller expects
    // exactly one entry.
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(p)) out.push_back(e.path().filename().string());
    return out;
}

TEST_F(VehicleDisplay, DownloadFolderStaysInsideTheRoot) {
    TempDir base;
    const fs::path root = fs::path(base.path()) / "down";
    fs::create_directory(root);
    const CString rootText(UTF8ToUnicode(root.string() + "/").c_str());
    // Fills the IDNO field without a terminating zero, so the reader has to stop at the field's
    // size.
    const std::string full32(32, 'Z');
    const struct {
        const char16_t* vehicleName;
        std::string idno;
        std::string folder;
    } cases[] = {
        {u"Car 1", "DEV1", "Car 1(DEV1)"},
        {u"../../x", "DEV1", "..-..-x(DEV1)"},
        {u"..", "DEV1", "-(DEV1)"},
        {u".", "DEV1", "-(DEV1)"},
        {u"a\\b\tc", "DEV1", "a-b-c(DEV1)"},
        {u"", "a/b", "a-b(a-b)"},
        {u"", "..", "-(-)"},
        {u"", full32, full32 + "(" + full32 + ")"},
    };
    // Slashes, backslashes and control characters become a dash, and a name that is only dots
    // becomes a single dash. An empty vehicle name is replaced by the IDNO, so a/b gives a-b(a-b).
    for (const auto& c : cases) {
        Name(c.vehicleName);
        _tagGPSFile file;
        std::memset(&file, 0, sizeof file);
        // Copies no more than the field holds. Shorter IDNOs keep a terminator from the memset
        // above.
        std::memcpy(file.szDevIDNO, c.idno.data(), std::min(c.idno.size(), sizeof file.szDevIDNO));
        file.nChn = 0x41414141;  // no zero right after a full IDNO
        file.nYear = 2024;
        file.nMonth = 3;
        file.nDay = 5;
        const CString path = GetDownFilePath(rootText.GetString(), &file);
        const std::string expect = root.string() + "/" + c.folder + "/2024-03-05/";
        EXPECT_EQ(UnicodeToUTF8(path.GetString()), expect) << c.folder;
        EXPECT_TRUE(fs::is_directory(expect)) << c.folder;
        // A folder created above the root would show up here as a second entry beside down.
        EXPECT_EQ(Entries(base.path()), std::vector<std::string>{"down"}) << c.folder;
        EXPECT_EQ(Entries(root), std::vector<std::string>{c.folder});
        EXPECT_EQ(Entries(root / c.folder), std::vector<std::string>{"2024-03-05"});
        // Empties the root so that the next case again finds exactly one folder.
        for (const auto& e : fs::directory_iterator(root)) fs::remove_all(e.path());
    }
}

}  // namespace
