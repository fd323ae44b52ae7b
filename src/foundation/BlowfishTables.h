#pragma once

#include <cstdint>

namespace ondrevo {

// The cipher's published starting state, before a key is mixed in.
extern const uint32_t kBlowfishInitialP[18];
extern const uint32_t kBlowfishInitialS[4][256];

} // namespace ondrevo
