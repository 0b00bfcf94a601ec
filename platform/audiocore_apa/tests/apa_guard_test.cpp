// The near-end guard's transforms: with the far end silent and the
// canceller's output equal to the microphone, every bin counts as near end
// and keeps what came, so the analysis and the overlap-add give the input
// back one hop late.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <vector>

#include "apa_guard.h"

namespace {

constexpr unsigned kHop = ApaNearEndGuard::kHop;

struct Input {
    const char *name;
    int amplitude;
    bool farSounds;  // a far end far below the microphone: near end everywhere still
};

TEST(ApaNearEndGuardTest, MicrophoneAloneComesBackOneHopLate)
{
    const Input cases[] = {{"quiet", 30, false}, {"loud", 20000, false}, {"with a faint far end", 8000, true}};
    for (const Input &c : cases) {
        SCOPED_TRACE(c.name);
        ApaNearEndGuard guard;
        std::mt19937 rng(3);
        std::uniform_int_distribution<int> sample(-c.amplitude, c.amplitude);
        std::uniform_int_distribution<int> faint(-1, 1);
        constexpr unsigned kHops = 20;
        std::vector<i16> mic(kHops * kHop);
        std::vector<i16> far(kHops * kHop, 0);
        for (size_t n = 0; n < mic.size(); n++) {
            mic[n] = static_cast<i16>(sample(rng));
            far[n] = c.farSounds ? static_cast<i16>(faint(rng)) : 0;
        }
        std::vector<i16> out(mic.size());
        for (unsigned h = 0; h < kHops; h++) {
            guard.Process(&mic[h * kHop], &mic[h * kHop], &far[h * kHop], &out[h * kHop]);
        }
        for (size_t n = kHop; n < mic.size(); n++) {
            ASSERT_LE(std::abs(out[n] - mic[n - kHop]), 1) << "sample " << n;
        }
    }
}

}  // namespace
