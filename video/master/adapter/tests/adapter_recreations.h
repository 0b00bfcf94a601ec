// Main control's recreation requests as its test counters show them: each
// request counts 0 at its entry, 2 once its stream and port passed, and 3
// once it is no update in place. 'R' a recreation, 'U' an update in place,
// '-' one refused before. Each call adds the requests counted since the
// call before (in that order when several came between two calls); the
// string runs from the process start or the last ForgetReCreations.
#ifndef ADAPTER_RECREATIONS_H
#define ADAPTER_RECREATIONS_H

#include <string>

#include "jvqv_main_ctrl.h"

namespace adtest {

struct ReCreationDots {
    u32 entry = 0;
    u32 passed = 0;
    u32 recreated = 0;
    std::string seen;
};

inline ReCreationDots &Dots()
{
    static ReCreationDots dots;
    return dots;
}

inline void ForgetReCreations()
{
    ReCreationDots &d = Dots();
    d.entry = JVQV_McGetTestDot(0);
    d.passed = JVQV_McGetTestDot(2);
    d.recreated = JVQV_McGetTestDot(3);
    d.seen.clear();
}

inline std::string ReCreations()
{
    ReCreationDots &d = Dots();
    const u32 entry = JVQV_McGetTestDot(0) - d.entry;
    const u32 passed = JVQV_McGetTestDot(2) - d.passed;
    const u32 recreated = JVQV_McGetTestDot(3) - d.recreated;
    d.seen.append(entry - passed, '-');
    d.seen.append(passed - recreated, 'U');
    d.seen.append(recreated, 'R');
    d.entry += entry;
    d.passed += passed;
    d.recreated += recreated;
    return d.seen;
}

}  // namespace adtest

#endif  // ADAPTER_RECREATIONS_H
