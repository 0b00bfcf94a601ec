// Doubles of the two master calls the engine interface makes: its readiness
// (settable, counting the checks) and its message record for key/value
// requests (recording every entry).
#ifndef AUD_MASTER_DOUBLE_H
#define AUD_MASTER_DOUBLE_H

#include <string>
#include <vector>

#include "aud_msg.h"

namespace audmdouble {

// Not ready for the next notReadyChecks checks, then ready (or never, with
// ready false). Clears the check count.
void SetReady(bool ready, unsigned notReadyChecks = 0);
unsigned ReadyChecks();

struct RecEntry {
    u32 taskId;
    AudioMsg msg;
    std::string keyName;
};
std::vector<RecEntry> Recorded();
void ClearRecorded();

}  // namespace audmdouble

#endif  // AUD_MASTER_DOUBLE_H
