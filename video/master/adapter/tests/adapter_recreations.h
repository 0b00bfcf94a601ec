// Main control's recreation requests as its test counters show them: each
// request counts 0 at its entry, 2 once its stream and port passed, and 3
// once it is no update in place. 'R' a recreation, 'U' an update in place,
// '-' one refused before; in order, since the last JvqvLaterReset.
#ifndef ADAPTER_RECREATIONS_H
#define ADAPTER_RECREATIONS_H

#include <string>
#include <vector>

#include "jvqv_m_later_parts.h"

namespace adtest {

inline std::string ReCreations()
{
    const u32 n = JvqvLaterCalls("JVQV_McTestDotAdd", nullptr, 0);
    std::vector<JvqvLaterCall> dots(n);
    (void)JvqvLaterCalls("JVQV_McTestDotAdd", dots.data(), n);
    std::string out;
    for (const JvqvLaterCall &d : dots) {
        if (d.arg[0] == 0) {
            out += '-';
        } else if (d.arg[0] == 2 && !out.empty()) {
            out.back() = 'U';
        } else if (d.arg[0] == 3 && !out.empty()) {
            out.back() = 'R';
        }
    }
    return out;
}

}  // namespace adtest

#endif  // ADAPTER_RECREATIONS_H
