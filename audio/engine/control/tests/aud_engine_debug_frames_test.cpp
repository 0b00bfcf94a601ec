// The microphone-array test frames as the playback task sends them: the
// handlers and the task's slot step linked from the engine's units, the
// frame read back from the control byte of each of the 384 output frames.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "aud_debug_cmds.h"
#include "auds_aotask_info.h"
#include "auds_automixertask.h"

namespace {

constexpr size_t kFrames = 384;
constexpr size_t kFrameBytes = 32;  // one output frame of the slot bus
constexpr size_t kCmdByte = 9;      // where the control byte rides

i32 RunHandler(i32 (*handler)(u32, char **, u32, u32), std::vector<std::string> args)
{
    std::vector<char *> argv;
    for (std::string &a : args) {
        argv.push_back(&a[0]);
    }
    return handler(static_cast<u32>(argv.size()), argv.data(), 0, 0);
}

// One playback period's slots after the task's step; the frame it carried.
std::vector<u8> SendOnePeriod(std::vector<u8> *slots)
{
    slots->assign(kFrames * kFrameBytes, 0);
    AudProcMicSendData(slots->data());
    std::vector<u8> frame(kFrames);
    for (size_t i = 0; i < kFrames; i++) {
        frame[i] = (*slots)[i * kFrameBytes + kCmdByte];
    }
    return frame;
}

u8 Xor(const std::vector<u8> &frame, size_t length)
{
    u8 x = 0;
    for (size_t i = 0; i < length; i++) {
        x ^= frame[i];
    }
    return x;
}

// Without an array nothing is armed and the slots stay as they were; with
// one, the LED frame goes out whole in the next period.
TEST(MicArrayTestFrames, LedFrameReachesTheSlotsOnlyWithALinkedArray)
{
    std::vector<u8> slots;
    ASSERT_EQ(0u, __atomic_load_n(&g_stAutoMixerInfo.ulMicArrayNum, __ATOMIC_RELAXED));
    EXPECT_EQ(-1, RunHandler(AudMicDbgTestLed, {"1", "14"}));
    EXPECT_EQ(0u, __atomic_load_n(AudAoGetMicCmdTest(), __ATOMIC_ACQUIRE));
    (void)SendOnePeriod(&slots);
    EXPECT_EQ(std::vector<u8>(kFrames * kFrameBytes, 0), slots);

    __atomic_store_n(&g_stAutoMixerInfo.ulMicArrayNum, 1u, __ATOMIC_RELAXED);
    ASSERT_EQ(0, RunHandler(AudMicDbgTestLed, {"1", "14"}));
    EXPECT_EQ(1u, __atomic_load_n(AudAoGetMicCmdTest(), __ATOMIC_ACQUIRE));
    const std::vector<u8> frame = SendOnePeriod(&slots);
    EXPECT_EQ(3, frame[66]);
    EXPECT_EQ(14, frame[67]);
    EXPECT_EQ(0, frame[68]);
    EXPECT_EQ(0, frame[13]);
    EXPECT_EQ(Xor(frame, kFrames - 1), frame[kFrames - 1]);
    EXPECT_EQ(std::vector<u8>(4, 0xAA), std::vector<u8>(frame.begin(), frame.begin() + 4));
    EXPECT_EQ(std::vector<u8>(kFrames - 1 - 94, 0x55), std::vector<u8>(frame.begin() + 94, frame.end() - 1));
    // Only the control byte of each frame is written.
    for (size_t i = 0; i < slots.size(); i++) {
        if (i % kFrameBytes != kCmdByte) {
            ASSERT_EQ(0, slots[i]) << i;
        }
    }
    // A refused LED value leaves the armed frame as it was.
    EXPECT_EQ(-1, RunHandler(AudMicDbgTestLed, {"1", "15"}));
    EXPECT_EQ(frame, SendOnePeriod(&slots));
}

}  // namespace
