// The debug trace lines written after some download reports.
#pragma once
#include <cstdint>

#include "down/DownReports.h"

// Formats the line of trace from its record (whose kind the trace names,
// and which the analysis found whole in the reply); nothing for none.
void WriteDownTrace(DownTrace trace, const uint8_t* record);
