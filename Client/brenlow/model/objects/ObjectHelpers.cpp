/*
 * Looks up language texts and turns a record time into a capped age and a lost flag.
 */
#include "Client/brenlow/model/objects/ObjectHelpers.h"

#include <cstdint>

#include "base/Language.h"
#include "base/TimeHelpers.h"
#include "platform/time.h"

namespace objhelp {

CString Text(int id) {
    CLanguage* lang = GetLanguageInstance();
    return lang ? lang->GetString(id) : CString();
}

int LostSeconds(const _tagGPSTime& time, int& seconds, int minutes) {
    const int64_t at = GPSTimeToTime64(time);
    int64_t elapsed = at < 0 ? 0 : Time64Now() - at;
    if (elapsed < 0) elapsed = 0;
    if (elapsed > INT32_MAX) elapsed = INT32_MAX;
    seconds = static_cast<int>(elapsed);
    // Widened before multiplying, so a large limit cannot overflow. The test is strict: with
    // minutes 2, 120 seconds gives 0 and 121 gives 1.
    return FromBool(minutes != 0 && elapsed > static_cast<int64_t>(minutes) * 60);
}

}  // namespace objhelp
