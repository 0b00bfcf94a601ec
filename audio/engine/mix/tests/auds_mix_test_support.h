// What the mixer's and the task's tests share: the recorder of the encode
// pipeline's entry, which stands for the encode sites' frame pipeline in
// this program.
#ifndef AUDS_MIX_TEST_SUPPORT_H
#define AUDS_MIX_TEST_SUPPORT_H

#include <vector>

#include "nuvi_base.h"

namespace mixtest {

struct EncFrame {
    u32 site;
    u32 chn;
    u32 samples;
    std::vector<i16> data;
};

// Every frame AudEncProEncData took, in order (AUDAM's thread writes it;
// read it after a frame count the test waited for).
std::vector<EncFrame> &EncFrames();

}  // namespace mixtest

#endif  // AUDS_MIX_TEST_SUPPORT_H
