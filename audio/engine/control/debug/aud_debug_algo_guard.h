// Holds the playback algorithm lock for a control call on the playback
// task's noise suppression, AGC or VE objects.
#ifndef AUD_DEBUG_ALGO_GUARD_H
#define AUD_DEBUG_ALGO_GUARD_H

#include "auds_aotask_info.h"

namespace auddbg {

class AlgoGuard {
public:
    AlgoGuard() { AudsAoAlgoLock(); }
    ~AlgoGuard() { AudsAoAlgoUnlock(); }
    AlgoGuard(const AlgoGuard &) = delete;
    AlgoGuard &operator=(const AlgoGuard &) = delete;
};

}  // namespace auddbg

#endif  // AUD_DEBUG_ALGO_GUARD_H
