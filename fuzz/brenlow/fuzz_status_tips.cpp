// The tool-tips of the status fuzz target: the input's record under fixture
// vehicles of each device kind (ordinary, people kind, DVS, mobile), with
// vehicle name, phone, lines text, driver and address texts taken from the
// input. Each tool-tip may hold only the tool-tips' own tags; anything else
// is a fault.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "Client/brenlow/config/SvrVer.h"
#include "Client/brenlow/model/objects/Factory.h"
#include "Client/brenlow/model/records/ClientRecords.h"
#include "Client/brenlow/model/registry/VehicleBaseMgr.h"
#include "Client/brenlow/model/status/GPSStatusParse.h"
#include "tests/model_support/TipMarkup.h"

namespace {

// Texts cut from the input: each a length byte, then that many UTF-16
// units (two bytes each); short input gives short or empty texts.
struct TextReader {
    const uint8_t* p;
    size_t n;
    CString Next() {
        if (n == 0) return CString();
        size_t units = p[0] % 24;
        ++p;
        --n;
        if (units * 2 > n) units = n / 2;
        CString s;
        for (size_t i = 0; i < units; ++i) s.AppendChar(static_cast<char16_t>(p[2 * i] | p[2 * i + 1] << 8));
        p += units * 2;
        n -= units * 2;
        return s;
    }
};

void Check(const CString& tip) {
    if (tipmarkup::FirstForeignMarkup(tip) >= 0) std::abort();
}

CDevBase* Device(int id, int type, int protocol, const char* idno) {
    CDevBase* d = CFactory::GetInstance()->CreateDeviceObject(type);
    _tagGPSDeviceClient c;
    InitDeviceClient(&c);
    c.nID = id;
    c.nDevType = type;
    c.cProtocol = static_cast<uint8_t>(protocol);
    c.nCapability = 0x7FFF;
    SetLongText(c.szDevIDNO, idno);
    d->SetDeviceClient(&c);
    return d;
}

// Hands an ordinary and a people-kind vehicle with the input's texts
// (devices 9031 and 9032) to the push-to-talk registry, which lookups ask
// after the fleet's: the vehicles the other parts of the target registered
// stay as they are.
void RegisterVehicles(TextReader& in) {
    CVehicleBase* vs[2];
    for (int i = 0; i < 2; ++i) {
        CVehicleBase* v = CFactory::GetInstance()->CreateVehicleObject();
        _tagGPSDevInfoClient info;
        InitDevInfoClient(&info);
        info.nID = 9030 + i;
        SetLongText(info.szVehiName, i ? "TP" : "TO");
        info.strVehiName = in.Next();
        info.strText[5] = in.Next();
        info.strText[6] = in.Next();
        info.strText[2] = i ? u"4" : u"";
        info.strLinesOperation = in.Next();
        info.cSensorCount = 8;
        info.strSensorName[0] = in.Next();
        v->SetDevInfoClient(&info);
        v->AddDevice(Device(9031 + i, 0, 6, i ? "TP1" : "TO1"));
        vs[i] = v;
    }
    CVehicleBaseMgr::GetInstance()->UpdatePttVehiAndGroupInfo(vs, 2, nullptr, 0);
    for (CVehicleBase*& v : vs) CFactory::GetInstance()->DeleteVehicleObject(v);
}

}  // namespace

void ExerciseTips(const _tagGPSVehicleGps& record, const uint8_t* data, size_t size) {
    static CDevBase* const dvs = Device(9041, 3, 1, "TD");
    static CDevBase* const mobile = Device(9042, 2, 2, "TM");
    TextReader in{data, size};
    CSvrVer* server = CSvrVer::GetInstance();
    const int version = server->GetSvrVer(), mode = server->GetSvrMode();
    server->SetSvrMode(1002);
    server->SetSvrVer(size & 1 ? 2 : 0);
    // The base-info and the no-speed editions by the input's length.
    CVersionsMgr::GetInstance()->SetVersionValue((size & 2 ? 1 << 27 : 0) | (size & 4 ? 1 << 12 : 0));
    RegisterVehicles(in);
    CVehicleBaseMgr* mgr = CVehicleBaseMgr::GetInstance();
    CVehicleFunc ordinary = mgr->FindVechicleFromDevID(9031), people = mgr->FindVechicleFromDevID(9032);
    const CString address = in.Next(), driver = in.Next(), detail = in.Next();
    ordinary.SetGPSAddress(address);
    ordinary.SetDriverNameEx(driver);
    ordinary.SetDriverPhone(detail);
    ordinary.SetEleDeclaration(in.Next());
    people.SetGPSAddress(address);
    const CDevFunc own = ordinary.GetDevInfo(5, 9031), person = people.GetDevInfo(5, 9032);
    CDevBase* devices[] = {own.GetData(), person.GetData(), dvs, mobile, nullptr};
    CGPSStatusParse p(record);
    for (CDevBase* d : devices) {
        Check(p.GetVehicleRunningStatus(d));
        Check(p.GetVehicleTrackStatus(d, 12.5f, 0, address, driver, detail));
        Check(p.GetVehicleTrackStatus(d, 1.0f, 1, CString(), driver, CString()));
    }
    CVersionsMgr::GetInstance()->SetVersionValue(0);
    server->SetSvrVer(version);
    server->SetSvrMode(mode);
}
