// Base of every object the thread pool runs: the media tasks and CGlobal.
#pragma once
#include <cstdint>

#include "skennow/skennow.h"

class CSkennowThreadBase : public CSkennowTask {
public:
    CSkennowThreadBase() : m_dwReserved{0, 0, 0} {}
    ~CSkennowThreadBase() override {}
    CSkennowThreadBase(const CSkennowThreadBase&) = delete;
    CSkennowThreadBase& operator=(const CSkennowThreadBase&) = delete;

    // One short step on a pool thread; never blocks, returns 1.
    int Run() override = 0;

private:
    // Kept for the pool's layout; the library does not use them.
    uint32_t m_dwReserved[3];
};
