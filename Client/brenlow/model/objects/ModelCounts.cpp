/*
 * Keeps one atomic tally per kind; relaxed order suffices because no other data is published
 * through it.
 */
#include "Client/brenlow/model/objects/ModelCounts.h"

#include <atomic>

namespace modelcounts {
namespace {
std::atomic<int> g_live[kKinds];
}
void Add(Kind kind, int delta) { g_live[kind].fetch_add(delta, std::memory_order_relaxed); }
int Live(Kind kind) { return g_live[kind].load(std::memory_order_relaxed); }
}  // namespace modelcounts
