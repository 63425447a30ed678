#include "Client/brenlow/model/tree/FillTree.h"

// Placeholder so the fleet fill links; the push-to-talk fill replaces it.
void filltree::FillPttTree(const _tagFillTreeParamEx_S&) {}
