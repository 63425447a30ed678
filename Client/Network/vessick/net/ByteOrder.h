// The library's wire code reads and writes little-endian through the base.
#pragma once
#include "base/ByteOrder.h"
