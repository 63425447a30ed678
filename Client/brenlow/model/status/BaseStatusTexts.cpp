// The literal texts of the base status list, as the system writes them.
// UTF-8 source; the tables are read by the base list and its tests.
#include "Client/brenlow/model/status/BaseStatusTexts.h"

namespace basestatus {

// Load state, bits 0-1 of the bus status word.
const char16_t* const kLoadStates[4] = {u"空车", u"半载", u"保留", u"满载"};

// Doors 1 to 5, bits 2-6 of the bus status word.
const DoorTexts kBusDoors[5] = {
    {u"门 1 开（前门）", u"门 1 关（前门）"},
    {u"门 2 开（中门）", u"门 2 关（中门）"},
    {u"门 3 开（后门）", u"门 3 关（后门）"},
    {u"门 4 开（驾驶席门）", u"门 4 关（驾驶席门）"},
    {u"门 5 开（自定义）", u"门 5 关（自定义）"},
};

const char16_t kControlOn[] = u"管制开启:";
const char16_t kControlOff[] = u"管制关闭";
// Control types 1 to 7 (bits 1-3 of the control word); type 0 names nothing.
const char16_t* const kControlTypes[8] = {
    u"",
    u"平台管制",
    u"超速管制",
    u"一级围栏内超速管制",
    u"进入二级围栏管制",
    u"进入三级围栏管制",
    u"SIM 卡异常管制",
    u"人脸抓拍摄像头异常管制",
};
// Control reasons, bit k of the reason word.
const char16_t* const kControlReasons[11] = {
    u"SIM 卡异常",
    u"主机强拆报警",
    u"管制控制器强拆报警",
    u"人脸抓拍摄像头异常报警",
    u"非法启动报警",
    u"频繁地不打转向灯变道预警",
    u"撞击行人报警",
    u"撞击车辆报警",
    u"有意撞击报警",
    u"无意撞击报警",
    u"燃油异常报警",
};

const char16_t kStandbyBattery[] = u"超长待机设备电池剩余电量:%d%%";
const char16_t kStandbyModeVibration[] = u"超长待机设备上报模式:震动检测模式";
const char16_t kStandbyModeFixed[] = u"超长待机设备上报模式:固定上报模式";
const char16_t kStandbyCell[] = u"MCC:%d,LAC:%d,CELL ID:%d";

}  // namespace basestatus
