// One address lookup and its answer, as the geocoding manager queues them
// and the address cache stores them: coordinates in millionths of a degree
// (the vehicle's own, unconverted), the address and the city.
#pragma once
#include <cstdint>

#include "platform/cstring.h"

struct _tagGPSAddressInfoEx_S {
    int32_t nJingDu = 0;
    int32_t nWeiDu = 0;
    CString strAddress;
    CString strCity;
};
