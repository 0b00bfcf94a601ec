// The noise suppressor's instance: sizes, creation in both memory modes,
// every error code from the call that gives it, the control commands, the
// scratch stack, the curves and the frame pipeline on tones.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "ans_internal.h"
#include "ans_signal.h"
#include "nuvi_testing.h"

using namespace anstest;

namespace {

// Checks the suppressor's C interface from outside through its return codes and status record, and
// from inside by casting the handle to AnsHead and reading the state behind it. Tests that need
// caller memory build it with CallerBlocks; most others hold an Ans object, whose destructor
// deletes the instance and expects success, so a test that damages the head or the scratch stack
// has to repair it first. Signal tests run whole frames and compare levels with the output taken
// kDelay samples later. Expected curve and gain values follow from bins of 31.25 Hz, so 2 kHz is
// bin 64.
AnsState *StateOf(void *handle) { return static_cast<AnsHead *>(handle)->state; }

// Blocks of the caller's memory (memory mode 1), 16-byte aligned, with a
// given shortfall and misalignment.
struct CallerBlocks {
  // The deltas alter only the lengths written in the record and the offset moves only the
  // persistent pointer; the blocks themselves keep their full size. With 32 spare bytes, an offset
  // of up to 32 still leaves persistLen bytes inside the allocation.
  CallerBlocks(uint32_t channels, int32_t persistDelta = 0, int32_t scratchDelta = 0, uintptr_t offset = 0)
  {
    // This has to come first: the allocations and the record are both derived from the two lengths
    // it fills in.
    EXPECT_EQ(ANS_OK, ANS_GetChanLen(channels, ANS_RATE_32K, &persistLen, &scratchLen));
    persist.reset(static_cast<uint8_t *>(std::aligned_alloc(16, persistLen + 32)));
    scratch.reset(static_cast<uint8_t *>(std::aligned_alloc(16, scratchLen + 32)));
    rec.persistMem = persist.get() + offset;
    rec.persistLen = persistLen + persistDelta;
    rec.scratchMem = scratch.get();
    rec.scratchLen = scratchLen + scratchDelta;
    rec.channels = channels;
    rec.rateCode = ANS_RATE_32K;
    rec.memMode = ANS_MEM_CALLER;
  }
  // Memory from std::aligned_alloc must go back through std::free; the default deleter of
  // unique_ptr would use delete, which does not match.
  struct Free {
    void operator()(uint8_t *p) const { std::free(p); }
  };
  uint32_t persistLen = 0, scratchLen = 0;
  // These own the blocks, while rec holds plain pointers into them. A CallerBlocks object must
  // therefore outlive an instance created from its record.
  std::unique_ptr<uint8_t, Free> persist, scratch;
  ANS_CREATE_PARAM_S rec{};
};

TEST(AnsInstance, SizesForEachChannelCount)
{
  struct Case {
    uint32_t channels, rate, status, persist;
  };
  // Zero channels is a valid request and gives the size of the common part alone, 53184 bytes. Too
  // many channels shares its code with a wrong rate: 9 is just past the limit, and 0xFFFFFFFF
  // would expose a size computed in 32 bits that wraps round before the limit is checked.
  const Case cases[] = {
      {1, 1, ANS_OK, 111536},     {2, 1, ANS_OK, 169856},    {0, 1, ANS_OK, 53184},
      {8, 1, ANS_OK, 53184 + 8 * 58336}, {2, 0, ANS_ERR_RATE, 0}, {2, 2, ANS_ERR_RATE, 0},
      {9, 1, ANS_ERR_RATE, 0},    {0xFFFFFFFFu, 1, ANS_ERR_RATE, 0},
  };
  for (const Case &c : cases) {
    uint32_t persist = 0, scratch = 0;
    EXPECT_EQ(c.status, ANS_GetChanLen(c.channels, c.rate, &persist, &scratch)) << c.channels << " " << c.rate;
    // The sizes are compared only after success, so the 0 in the refused cases is a filler and not
    // an expected output. The scratch length is 16512 whatever the channel count.
    if (c.status == ANS_OK) {
      EXPECT_EQ(c.persist, persist) << c.channels;
      EXPECT_EQ(16512u, scratch);
    }
  }
  uint32_t n = 0;
  EXPECT_EQ(ANS_ERR_NULL, ANS_GetChanLen(2, 1, nullptr, &n));
  EXPECT_EQ(ANS_ERR_NULL, ANS_GetChanLen(2, 1, &n, nullptr));
}

// Each case takes a valid record and breaks one thing in it, so the code that comes back belongs
// to that one rule.
TEST(AnsInstance, CreateRefusals)
{
  struct Case {
    const char *name;
    std::function<void(CallerBlocks *)> change;
    uint32_t status;
  };
  // Lengths must match exactly: one byte too many is refused just like one too few. The alignment
  // cases move a pointer that is 16-byte aligned by 8 and leave the length alone, so the length
  // check cannot answer in place of the alignment check.
  const Case cases[] = {
      {"rate code 0", [](CallerBlocks *b) { b->rec.rateCode = 0; }, ANS_ERR_RATE},
      {"memory mode 2", [](CallerBlocks *b) { b->rec.memMode = 2; }, ANS_ERR_MEM_MODE},
      {"no persistent block", [](CallerBlocks *b) { b->rec.persistMem = nullptr; }, ANS_ERR_NULL},
      {"no scratch block", [](CallerBlocks *b) { b->rec.scratchMem = nullptr; }, ANS_ERR_NULL},
      {"persistent one byte short", [](CallerBlocks *b) { --b->rec.persistLen; }, ANS_ERR_LENGTH},
      {"persistent one byte long", [](CallerBlocks *b) { ++b->rec.persistLen; }, ANS_ERR_LENGTH},
      {"scratch one byte short", [](CallerBlocks *b) { --b->rec.scratchLen; }, ANS_ERR_LENGTH},
      {"persistent 8- not 16-aligned",
       [](CallerBlocks *b) { b->rec.persistMem = static_cast<uint8_t *>(b->rec.persistMem) + 8; }, ANS_ERR_ALIGN},
      {"scratch 8- not 16-aligned",
       [](CallerBlocks *b) { b->rec.scratchMem = static_cast<uint8_t *>(b->rec.scratchMem) + 8; }, ANS_ERR_ALIGN},
  };
  for (const Case &c : cases) {
    CallerBlocks b(2);
    // The pattern makes a write visible. Byte 100 is sampled after the refused call and must still
    // hold 0x5a, because a refusal has to come before the block is touched.
    std::memset(b.persist.get(), 0x5a, b.persistLen);
    c.change(&b);
    uint32_t err = 0;
    EXPECT_EQ(nullptr, ANS_Create(&b.rec, &err)) << c.name;
    EXPECT_EQ(c.status, err) << c.name;
    EXPECT_EQ(0x5a, b.persist.get()[100]) << c.name << ": nothing written";
  }
  uint32_t err = 0;
  EXPECT_EQ(nullptr, ANS_Create(nullptr, &err));
  EXPECT_EQ(ANS_ERR_NULL, err);
  CallerBlocks b(2);
  EXPECT_EQ(nullptr, ANS_Create(&b.rec, nullptr)) << "no error pointer, no instance";
}

TEST(AnsInstance, CallerMemoryIsTheHandleAndIsZeroedAtDelete)
{
  CallerBlocks b(1);
  uint32_t err = 1;
  void *h = ANS_Create(&b.rec, &err);
  ASSERT_EQ(ANS_OK, err);
  // In caller mode no separate head is allocated: the handle is the address of the persistent
  // block itself, which is why that block must stay in place until the delete.
  EXPECT_EQ(static_cast<void *>(b.persist.get()), h);
  ANS_CTRL_PARAM_S r{};
  ASSERT_EQ(ANS_OK, ANS_Control(h, ANS_CMD_GET_STATUS, &r));
  EXPECT_EQ(b.rec.persistMem, r.persistMem);
  EXPECT_EQ(b.persistLen, r.persistLen);
  EXPECT_EQ(b.rec.scratchMem, r.scratchMem);
  EXPECT_EQ(16512u, r.scratchLen);
  EXPECT_EQ(1u, r.channels);
  EXPECT_EQ(1u, r.rateCode);
  EXPECT_EQ(ANS_MEM_CALLER, r.memMode);
  // Non-zero samples go through one frame first, so the zero checks after the delete look at
  // blocks that have really been worked in.
  std::vector<int16_t> frame(kFrame, 1000), out(kFrame);
  ASSERT_EQ(ANS_OK, ANS_Process(h, frame.data(), out.data(), kFrame, 1.0f));
  ASSERT_EQ(ANS_OK, ANS_Delete(h));
  for (uint32_t i = 0; i < b.persistLen; ++i) ASSERT_EQ(0, b.persist.get()[i]) << "persistent byte " << i;
  for (uint32_t i = 0; i < b.scratchLen; ++i) ASSERT_EQ(0, b.scratch.get()[i]) << "scratch byte " << i;
  // Reading the handle again is valid here only because b still owns the block. The delete has
  // zeroed it, magic number included, so the second call is refused by the magic check.
  EXPECT_EQ(ANS_ERR_MAGIC, ANS_Delete(h)) << "a deleted instance has no magic number";
}

TEST(AnsInstance, DefaultsInTheStatus)
{
  Ans ans(2);
  const ANS_CTRL_PARAM_S r = ans.Status();
  EXPECT_EQ(1u, r.iAnsSwitch);
  EXPECT_EQ(1u, r.iHPSwitch);
  EXPECT_EQ(0u, r.longTermSwitch);
  EXPECT_EQ(1u, r.tonalSwitch);
  EXPECT_EQ(1u, r.directEqSwitch);
  EXPECT_EQ(1u, r.aeqSwitch);
  EXPECT_EQ(169856u, r.persistLen);
  EXPECT_EQ(2u, r.channels);
  EXPECT_EQ(ANS_MEM_INSTANCE, r.memMode);
  EXPECT_EQ(0u, r.minGainLevel);
  EXPECT_FLOAT_EQ(70.0f, r.longTermLow);
  EXPECT_FLOAT_EQ(84.0f, r.longTermHigh);
  EXPECT_EQ(0u, r.tonalMode);
  EXPECT_EQ(0u, r.strongMode);
  // The noise flag already reads 1 before a frame has been processed.
  EXPECT_EQ(1u, r.noiseFlag[0]);
  EXPECT_EQ(1u, r.noiseFlag[1]);
  const char *version = nullptr;
  ASSERT_EQ(0, ANS_GetVersion(&version));
  EXPECT_STREQ("ANS V200R001C01SPC800B0696\r\n", version);
}

// Every code of the control, process, delete and version calls.
TEST(AnsInstance, ErrorCodeOfEachCall)
{
  Ans ans(2);
  void *h = ans.handle();
  // The first gain is acceptable and the second is too high, so the gain check has to look past
  // the first entry. The two frequencies form a valid pair.
  float badGain[2] = {0.0f, 20.5f};
  int32_t freqs[2] = {0, 16000};
  struct Case {
    const char *name;
    std::function<uint32_t(ANS_CTRL_PARAM_S *)> call;
    uint32_t status;
    bool runsFrame = false;  // a completed frame may change the noise flags
  };
  // Each call gets a copy of the current status record and spoils only the fields it names.
  // Ans::Status starts from a zeroed record, and the cases with a missing gain pointer or count
  // rely on those fields not having been filled in.
  const Case cases[] = {
      {"control without handle", [](ANS_CTRL_PARAM_S *r) { return ANS_Control(nullptr, 0, r); }, ANS_ERR_NULL},
      {"control without record", [&](ANS_CTRL_PARAM_S *) { return ANS_Control(h, 0, nullptr); }, ANS_ERR_NULL},
      {"ans switch 2", [&](ANS_CTRL_PARAM_S *r) { r->iAnsSwitch = 2; return ANS_Control(h, 1, r); }, ANS_ERR_SWITCH},
      {"long-term switch 2", [&](ANS_CTRL_PARAM_S *r) { r->longTermSwitch = 2; return ANS_Control(h, 2, r); },
       ANS_ERR_SWITCH},
      {"tonal switch 2", [&](ANS_CTRL_PARAM_S *r) { r->tonalSwitch = 2; return ANS_Control(h, 3, r); },
       ANS_ERR_SWITCH},
      {"min gain 6", [&](ANS_CTRL_PARAM_S *r) { r->minGainLevel = 6; return ANS_Control(h, 4, r); },
       ANS_ERR_MIN_GAIN},
      {"thresholds low = high",
       [&](ANS_CTRL_PARAM_S *r) { r->longTermLow = r->longTermHigh = 75; return ANS_Control(h, 5, r); },
       ANS_ERR_THRESHOLDS},
      {"thresholds low < 0",
       [&](ANS_CTRL_PARAM_S *r) { r->longTermLow = -1; r->longTermHigh = 75; return ANS_Control(h, 5, r); },
       ANS_ERR_THRESHOLDS},
      {"thresholds NaN",
       [&](ANS_CTRL_PARAM_S *r) { r->longTermLow = 1; r->longTermHigh = NAN; return ANS_Control(h, 5, r); },
       ANS_ERR_THRESHOLDS},
      {"spare switch 2", [&](ANS_CTRL_PARAM_S *r) { r->spareSwitch = 2; return ANS_Control(h, 8, r); },
       ANS_ERR_SWITCH},
      {"hp switch 2", [&](ANS_CTRL_PARAM_S *r) { r->iHPSwitch = 2; return ANS_Control(h, 9, r); }, ANS_ERR_SWITCH},
      {"eq switch 2", [&](ANS_CTRL_PARAM_S *r) { r->directEqSwitch = 2; return ANS_Control(h, 10, r); },
       ANS_ERR_SWITCH},
      {"direct eq without gains",
       [&](ANS_CTRL_PARAM_S *r) { r->eqFreqs = freqs; r->eqCount = 2; return ANS_Control(h, 12, r); },
       ANS_ERR_NULL},
      {"direct eq without count",
       [&](ANS_CTRL_PARAM_S *r) { r->eqGains = badGain; r->eqFreqs = freqs; return ANS_Control(h, 12, r); },
       ANS_ERR_NULL},
      {"direct eq gain 20.5 dB",
       [&](ANS_CTRL_PARAM_S *r) {
         // Gains, frequencies and count are all supplied here, so the call gets past the
         // missing-argument check and is refused for the value 20.5.
         r->eqGains = badGain;
         r->eqFreqs = freqs;
         r->eqCount = 2;
         return ANS_Control(h, 12, r);
       },
       ANS_ERR_EQ_GAIN},
      {"frame of 767", [&](ANS_CTRL_PARAM_S *) {
         // Both buffers have room for two channels of 769 samples, so even a wrongly accepted
         // length stays inside them. The output is preset to 3, and the case returns 0 in place of
         // the code if a sample of it was changed.
         std::vector<int16_t> in(2 * 769, 7), out(2 * 769, 3);
         const uint32_t rc = ANS_Process(h, in.data(), out.data(), 767, 1.0f);
         return std::all_of(out.begin(), out.end(), [](int16_t v) { return v == 3; }) ? rc : 0u;
       },
       ANS_ERR_FRAME_LENGTH},
      {"frame of 769", [&](ANS_CTRL_PARAM_S *) {
         std::vector<int16_t> in(2 * 769, 7), out(2 * 769, 3);
         const uint32_t rc = ANS_Process(h, in.data(), out.data(), 769, 1.0f);
         return std::all_of(out.begin(), out.end(), [](int16_t v) { return v == 3; }) ? rc : 0u;
       },
       ANS_ERR_FRAME_LENGTH},
      {"scratch stack full", [&](ANS_CTRL_PARAM_S *) {
         std::vector<int16_t> in(2 * kFrame, 7), out(2 * kFrame, 3);
         // This leaves 2 * 4128 - 16 = 8240 bytes, 16 fewer than two blocks of 4128 need, so an
         // allocation within the frame fails. The output must still hold its 3s afterwards.
         StateOf(h)->stackTop = kAnsStackBytes - 2 * 4128 + 16;
         const uint32_t rc = ANS_Process(h, in.data(), out.data(), kFrame, 1.0f);
         // The top is put back by hand, since otherwise the cases that follow would start from a
         // nearly full stack.
         StateOf(h)->stackTop = 0;
         return std::all_of(out.begin(), out.end(), [](int16_t v) { return v == 3; }) ? rc : 0u;
       },
       ANS_ERR_STACK_FULL},
      {"scratch stack not at its start after the frame", [&](ANS_CTRL_PARAM_S *) {
         std::vector<int16_t> in(2 * kFrame, 7), out(2 * kFrame, 3);
         // With 16 bytes already taken the frame still has room and runs to its end, but its
         // balanced releases bring the top back to 16 and not to 0, which is reported as an order
         // error. The output is not checked because the frame was completed.
         StateOf(h)->stackTop = 16;
         const uint32_t rc = ANS_Process(h, in.data(), out.data(), kFrame, 1.0f);
         StateOf(h)->stackTop = 0;
         return rc;
       },
       ANS_ERR_STACK_ORDER, true},
      {"delete without handle", [](ANS_CTRL_PARAM_S *) { return ANS_Delete(nullptr); }, ANS_ERR_NULL},
      {"delete with a memory mode of 3", [&](ANS_CTRL_PARAM_S *) {
         static_cast<AnsHead *>(h)->memMode = 3;
         const uint32_t rc = ANS_Delete(h);
         // Without this the destructor of ans would be refused for the same memory mode.
         static_cast<AnsHead *>(h)->memMode = ANS_MEM_INSTANCE;
         return rc;
       },
       ANS_ERR_MEM_MODE},
      {"version without pointer", [](ANS_CTRL_PARAM_S *) { return static_cast<uint32_t>(ANS_GetVersion(nullptr)); },
       ANS_ERR_NULL},
  };
  for (const Case &c : cases) {
    // The record serves twice: as the starting point of the case, and as the reference for a
    // bytewise comparison showing that a refused call left the reported settings alone.
    const ANS_CTRL_PARAM_S before = ans.Status();
    ANS_CTRL_PARAM_S r = before;
    EXPECT_EQ(c.status, c.call(&r)) << c.name;
    const ANS_CTRL_PARAM_S after = ans.Status();
    if (!c.runsFrame) {
      EXPECT_EQ(0, std::memcmp(&before, &after, sizeof(before))) << c.name << " changed the instance";
    }
  }
  // A wrong magic number, for control and delete.
  AnsHead *head = static_cast<AnsHead *>(h);
  // Flipping one bit breaks the magic number, and flipping it again below restores it so that the
  // destructor can delete the instance. In between, ans.Status() would fail its own expectation,
  // so ANS_Control is called directly.
  head->magic ^= 1u;
  ANS_CTRL_PARAM_S r{};
  EXPECT_EQ(ANS_ERR_MAGIC, ANS_Control(h, ANS_CMD_GET_STATUS, &r));
  EXPECT_EQ(ANS_ERR_MAGIC, ANS_Delete(h));
  head->magic ^= 1u;
}

TEST(AnsInstance, UnknownCommandsChangeNothing)
{
  Ans ans(2);
  for (int32_t command : {15, 16, 100, 0x7fffffff, -1}) {
    const ANS_CTRL_PARAM_S before = ans.Status();
    ANS_CTRL_PARAM_S r{};
    // With every byte at 0xff, a command that stored some field of the record would show up in the
    // status comparison.
    std::memset(&r, 0xff, sizeof(r));
    EXPECT_EQ(ANS_OK, ans.Set(command, r)) << command;
    const ANS_CTRL_PARAM_S after = ans.Status();
    EXPECT_EQ(0, std::memcmp(&before, &after, sizeof(before))) << command;
  }
}

// The status writes the noise flags of the record's six channels and nothing
// past them, whatever the instance's channel count.
TEST(AnsInstance, StatusOfEightChannelsStaysInTheRecord)
{
  Ans ans(8);
  // The four words directly behind the record catch a write that runs past its end, as eight flags
  // in a record with room for six might do.
  struct Guarded {
    ANS_CTRL_PARAM_S rec;
    uint32_t after[4];
  } g;
  std::memset(&g, 0xab, sizeof(g));
  ASSERT_EQ(ANS_OK, ANS_Control(ans.handle(), ANS_CMD_GET_STATUS, &g.rec));
  for (uint32_t c = 0; c < ANS_FLAG_CHANNELS; ++c) EXPECT_EQ(1u, g.rec.noiseFlag[c]);
  uint32_t lf;
  // The bits are copied out so that the fill pattern can be compared as an integer. The status
  // call leaves lfGain as the caller had it.
  std::memcpy(&lf, &g.rec.lfGain, 4);
  EXPECT_EQ(0xababababu, lf);
  for (uint32_t v : g.after) EXPECT_EQ(0xababababu, v);
  std::vector<int16_t> frame(8 * kFrame, 500), out(8 * kFrame);
  EXPECT_EQ(ANS_OK, ANS_Process(ans.handle(), frame.data(), out.data(), kFrame, 1.0f)) << "eight channels fit";
}

TEST(AnsInstance, SwitchesAndSettingsAreStored)
{
  Ans ans(2);
  struct Case {
    int32_t command;
    std::function<void(ANS_CTRL_PARAM_S *)> set;
    std::function<bool(const ANS_CTRL_PARAM_S &)> check;
  };
  // Three cases store something other than a plain copy or accept more than might be expected. The
  // tonal mode keeps 7 as given; the spare value sent with its switch at 0 reads back as 0, not 9;
  // and the aeq switch turns 5 into 1 where the other switches would refuse it.
  const Case cases[] = {
      {1, [](ANS_CTRL_PARAM_S *r) { r->iAnsSwitch = 0; }, [](const ANS_CTRL_PARAM_S &r) { return r.iAnsSwitch == 0; }},
      {2, [](ANS_CTRL_PARAM_S *r) { r->longTermSwitch = 1; },
       [](const ANS_CTRL_PARAM_S &r) { return r.longTermSwitch == 1; }},
      {3, [](ANS_CTRL_PARAM_S *r) { r->tonalSwitch = 0; }, [](const ANS_CTRL_PARAM_S &r) { return r.tonalSwitch == 0; }},
      {4, [](ANS_CTRL_PARAM_S *r) { r->minGainLevel = 5; }, [](const ANS_CTRL_PARAM_S &r) { return r.minGainLevel == 5; }},
      {5, [](ANS_CTRL_PARAM_S *r) { r->longTermLow = 0; r->longTermHigh = 1; },
       [](const ANS_CTRL_PARAM_S &r) { return r.longTermLow == 0 && r.longTermHigh == 1; }},
      {6, [](ANS_CTRL_PARAM_S *r) { r->tonalMode = 7; }, [](const ANS_CTRL_PARAM_S &r) { return r.tonalMode == 7; }},
      {7, [](ANS_CTRL_PARAM_S *r) { r->strongMode = 1; }, [](const ANS_CTRL_PARAM_S &r) { return r.strongMode == 1; }},
      {8, [](ANS_CTRL_PARAM_S *r) { r->spareSwitch = 0; r->spareValue = 9; },
       [](const ANS_CTRL_PARAM_S &r) { return r.spareSwitch == 0 && r.spareValue == 0; }},
      {8, [](ANS_CTRL_PARAM_S *r) { r->spareSwitch = 1; r->spareValue = 9; },
       [](const ANS_CTRL_PARAM_S &r) { return r.spareSwitch == 1 && r.spareValue == 9; }},
      {9, [](ANS_CTRL_PARAM_S *r) { r->iHPSwitch = 0; }, [](const ANS_CTRL_PARAM_S &r) { return r.iHPSwitch == 0; }},
      {10, [](ANS_CTRL_PARAM_S *r) { r->directEqSwitch = 0; },
       [](const ANS_CTRL_PARAM_S &r) { return r.directEqSwitch == 0; }},
      {14, [](ANS_CTRL_PARAM_S *r) { r->aeqSwitch = 5; }, [](const ANS_CTRL_PARAM_S &r) { return r.aeqSwitch == 1; }},
      {14, [](ANS_CTRL_PARAM_S *r) { r->aeqSwitch = 0; }, [](const ANS_CTRL_PARAM_S &r) { return r.aeqSwitch == 0; }},
  };
  for (const Case &c : cases) {
    ANS_CTRL_PARAM_S r = ans.Status();
    c.set(&r);
    EXPECT_EQ(ANS_OK, ans.Set(c.command, r)) << c.command;
    EXPECT_TRUE(c.check(ans.Status())) << c.command;
  }
}

TEST(AnsInstance, MinimumGainLevels)
{
  Ans ans(2);
  // The levels run from about -6 dB (0.5) down to about -18 dB (0.125), and each must reach the
  // core of both channels.
  const float expected[6] = {0.5f, 0.3535f, 0.25f, 0.2f, 0.16f, 0.125f};
  AnsState *st = StateOf(ans.handle());
  for (uint32_t level = 0; level < 6; ++level) {
    ANS_CTRL_PARAM_S r{};
    r.minGainLevel = level;
    ASSERT_EQ(ANS_OK, ans.Set(ANS_CMD_SET_MIN_GAIN, r));
    for (uint32_t c = 0; c < 2; ++c) EXPECT_FLOAT_EQ(expected[level], st->ch[c].core.minGain) << level;
  }
  // Strong mode off sets the gains again from the stored level.
  st->ch[0].core.minGain = st->ch[1].core.minGain = 0.9f;
  // The loop left level 5 stored, while this record carries level 0. Getting 0.125 and not 0.5
  // shows that the strong mode command uses the stored level and ignores the one in the record.
  ANS_CTRL_PARAM_S r{};
  ASSERT_EQ(ANS_OK, ans.Set(ANS_CMD_SET_STRONG_MODE, r));
  EXPECT_FLOAT_EQ(0.125f, st->ch[0].core.minGain);
  EXPECT_FLOAT_EQ(0.125f, st->ch[1].core.minGain);
}

TEST(AnsStack, TakesRoundedBlocksAndReleasesInOrder)
{
  Ans ans(1);
  AnsState *st = StateOf(ans.handle());
  // One byte takes 16, because sizes are rounded up to multiples of 16.
  void *a = AnsAllocComArray(st, 1);
  ASSERT_NE(nullptr, a);
  EXPECT_EQ(16u, st->stackTop);
  // Together with the 16 bytes already taken this leaves exactly 16 free. A request for 17 is
  // refused without moving the top, so the request for 16 after it still fits.
  void *b = AnsAllocComArray(st, kAnsStackBytes - 32);
  ASSERT_NE(nullptr, b);
  EXPECT_EQ(static_cast<uint8_t *>(a) + 16, b);
  EXPECT_EQ(nullptr, AnsAllocComArray(st, 17)) << "past the end";
  EXPECT_NE(nullptr, AnsAllocComArray(st, 16)) << "up to the end";
  // A release names a size and not a pointer, so blocks must be given back in reverse order with
  // sizes that round to what was taken. After two releases 16 bytes remain: 32 is refused and
  // changes nothing, and 3 rounds to 16 and empties the stack.
  EXPECT_EQ(ANS_OK, AnsFreeComArray(st, 16));
  EXPECT_EQ(ANS_OK, AnsFreeComArray(st, kAnsStackBytes - 32));
  EXPECT_EQ(ANS_ERR_STACK_ORDER, AnsFreeComArray(st, 32)) << "more than is taken";
  EXPECT_EQ(ANS_OK, AnsFreeComArray(st, 3));
  EXPECT_EQ(0u, st->stackTop);
}

TEST(AnsCore, PowerTables)
{
  struct Case {
    float x, y, expect, tol;
  };
  // The results come from tables, hence the loose tolerances, and 0 to the power 1 gives 0.01
  // instead of 0. An x above 1, a negative y or a NaN gives the marker -2000, which a caller must
  // not take for a power.
  const Case cases[] = {
      {0.25f, 1.0f, 0.25f, 0.01f}, {0.5f, 0.5f, 0.7071f, 0.02f}, {0.3f, 0.0f, 1.0f, 0.001f},
      {1.0f, 1.0f, 1.0f, 0.001f},  {0.0f, 1.0f, 0.01f, 0.001f},  {1.5f, 0.5f, -2000.0f, 0.0f},
      {0.5f, -0.1f, -2000.0f, 0.0f}, {NAN, 0.5f, -2000.0f, 0.0f},
  };
  for (const Case &c : cases) EXPECT_NEAR(c.expect, AnsPow(c.x, c.y), c.tol) << c.x << "^" << c.y;
}

// Floor factor of a channel by its first bin.
float FloorFactor(int c)
{
  int bin = 0;
  // Each pair is a number of channels and their width in bins; together they are 128 channels over
  // 512 bins. Channel 62, for example, follows 61 channels of one bin and one of two, so it starts
  // at bin 61 + 2 = 63.
  const int runs[][2] = {{61, 1}, {17, 2}, {9, 3}, {8, 4},  {7, 5},  {5, 6},  {4, 7},  {2, 8},  {2, 9},  {2, 10}, {1, 11},
                         {1, 12}, {1, 13}, {1, 14}, {1, 16}, {1, 17}, {1, 19}, {1, 22}, {1, 25}, {1, 29}, {1, 33}};
  for (const auto &r : runs)
    for (int i = 0; i < r[0] && c > 0; ++i, --c) bin += r[1];
  // The limits are first bins, so a wide channel takes the factor of its lower edge. Channel 62 at
  // bin 63 gets 1.0, and the last channel, which starts at bin 512 - 33 = 479, gets 0.35.
  return bin < 2     ? 0.707f
         : bin < 128 ? 1.0f
         : bin < 192 ? 0.85f
         : bin < 256 ? 0.75f
         : bin < 320 ? 0.65f
         : bin < 384 ? 0.5f
                     : 0.35f;
}

// Digital silence: every energy sits at the floor of 2048, the frames are
// noise, the speech probability is 0 and every channel gain settles at its
// floor (minimum gain times floor factor) times the level-control factor.
TEST(AnsCore, SilenceSettlesEveryChannelAtItsFloor)
{
  struct Case {
    const char *name;
    uint32_t level;
    float agcGain;
    float floor;  // minimum gain times the level-control factor
  };
  // Level-control gains of 2 and 4 give the same factor of 0.707, so level 3 with a gain of 2
  // expects 0.2 * 0.707 = 0.141 before the channel's own factor.
  const Case cases[] = {
      {"level 0", 0, 1.0f, 0.5f},
      {"level 5", 5, 1.0f, 0.125f},
      {"level 3, agc gain 2", 3, 2.0f, 0.2f * 0.707f},
      {"level 0, agc gain 4", 0, 4.0f, 0.5f * 0.707f},
  };
  for (const Case &c : cases) {
    Ans ans(1);
    ANS_CTRL_PARAM_S r{};
    r.minGainLevel = c.level;
    ASSERT_EQ(ANS_OK, ans.Set(ANS_CMD_SET_MIN_GAIN, r));
    const AnsCoreState &cs = StateOf(ans.handle())->ch[0].core;
    // 250 frames last 4 s: long enough for the gains to settle, yet below the 300 noise frames at
    // which noiseSeg would be expected to move on.
    std::vector<int16_t> zeros(250 * kFrame, 0);
    (void)ans.Run({zeros}, [&](size_t f) {
      if (f == 0) {
        // The value is 256 times the energy floor of 2048. It has to be read in the callback of
        // frame 0, since later frames go on updating the noise. A failing ASSERT here leaves only
        // the callback, not the test.
        for (int ch = 0; ch < kAnsChans; ++ch) ASSERT_EQ(524288.0f, cs.N[ch]) << "the first frames start the noise";
      }
    }, c.agcGain);
    EXPECT_EQ(0u, cs.vadState) << c.name;
    EXPECT_EQ(0.0f, cs.q) << c.name;
    EXPECT_EQ(0u, cs.noiseSeg) << c.name << ": fewer than 300 noise frames";
    for (int ch = 0; ch < kAnsChans; ++ch) {
      ASSERT_EQ(2048.0f, cs.E[ch]) << c.name;
      // The power tables step by 0.01 in x.
      const double floor = c.floor * FloorFactor(ch);
      // The tolerance is 6 percent, but at least 0.006, which takes over for floors below 0.1. The
      // lowest floor, 0.125 * 0.35 = 0.044, would otherwise be allowed only 0.0026.
      ASSERT_NEAR(floor, cs.G[ch], std::max(0.06 * floor, 0.006)) << c.name << " channel " << ch;
    }
  }
}

TEST(AnsCurves, BreakpointPairsAreCheckedAndInterpolated)
{
  struct Case {
    const char *name;
    std::vector<int32_t> f;
    std::vector<float> g;
    uint32_t status;
  };
  // A frequency becomes a bin by dividing by 31.25 and dropping the fraction: 16100 Hz gives 515,
  // past the last bin 512, while 100 and 110 Hz both give 3. Two points on one bin are accepted
  // only if their gains agree, since the bin can hold just one value.
  const Case cases[] = {
      {"negative frequency", {-10, 100}, {0, 0}, ANS_ERR_FRAME_LENGTH},
      {"past 24 kHz", {100, 24001}, {0, 0}, ANS_ERR_FRAME_LENGTH},
      {"past bin 512", {100, 16100}, {0, 0}, ANS_ERR_FRAME_LENGTH},
      {"falling", {200, 100}, {0, 0}, ANS_ERR_FRAME_LENGTH},
      {"one bin, two gains", {100, 110}, {0, 1}, ANS_ERR_FRAME_LENGTH},
      {"one bin, one gain", {100, 110}, {6, 6}, ANS_OK},
      {"one point", {100}, {6}, ANS_OK},
      {"ramp", {0, 1000, 16000}, {0, 6, 6}, ANS_OK},
  };
  for (const Case &c : cases) {
    float curve[kAnsCurveLen] = {};
    EXPECT_EQ(c.status, ANS_EQ_SetEqParam(curve, static_cast<int32_t>(c.f.size()), c.f.data(), c.g.data()))
        << c.name;
  }
  float curve[kAnsCurveLen] = {};
  const int32_t f[3] = {0, 1000, 16000};
  const float g[3] = {0, 6, 6};
  ASSERT_EQ(ANS_OK, ANS_EQ_SetEqParam(curve, 3, f, g));
  EXPECT_FLOAT_EQ(1.0f, curve[0]);
  // The curve is linear in amplitude, not in dB. Halfway from 0 to 6 dB it is 1 + 0.995 / 2 =
  // 1.498, where a ramp in dB would give 1.413.
  EXPECT_NEAR(1.0 + (std::pow(10.0, 0.3) - 1.0) * 16 / 32, curve[16], 1e-5);
  EXPECT_NEAR(std::pow(10.0, 0.3), curve[32], 1e-5);
  EXPECT_NEAR(std::pow(10.0, 0.3), curve[512], 1e-5);
  // The curve starts at zero so that a bin outside the points can be told from one set to 0 dB,
  // which would be 1.
  float one[kAnsCurveLen] = {};
  const int32_t f1[2] = {100, 110};
  const float g1[2] = {6, 6};
  ASSERT_EQ(ANS_OK, ANS_EQ_SetEqParam(one, 2, f1, g1));
  EXPECT_NEAR(std::pow(10.0, 0.3), one[3], 1e-5);
  EXPECT_EQ(0.0f, one[2]) << "bins not covered keep their values";
}

TEST(AnsCurves, DirectEqualiserCommands)
{
  Ans ans(1);
  AnsState *st = StateOf(ans.handle());
  ANS_CTRL_PARAM_S r{};
  ASSERT_EQ(ANS_OK, ANS_Control(ans.handle(), ANS_CMD_GET_DIRECT_EQ, &r));
  ASSERT_EQ(20, r.eqCount);
  EXPECT_EQ(250, r.eqFreqs[5]);
  EXPECT_FLOAT_EQ(4.0f, r.eqGains[5]);
  // Point 5 of the default curve is 250 Hz at 4 dB, and 250 / 31.25 is bin 8.
  EXPECT_NEAR(std::pow(10.0, 4.0 / 20), st->direct[8], 1e-5) << "250 Hz";
  EXPECT_NEAR(std::pow(10.0, -2.0 / 20), st->direct[70], 1e-5) << "2.2 kHz";

  float gains[3] = {-6, -6, -6};
  int32_t freqs[3] = {0, 8000, 16000};
  r.eqGains = gains;
  r.eqFreqs = freqs;
  r.eqCount = 3;
  ASSERT_EQ(ANS_OK, ANS_Control(ans.handle(), ANS_CMD_SET_DIRECT_EQ, &r));
  for (int k = 0; k <= 512; ++k) ASSERT_NEAR(std::pow(10.0, -6.0 / 20), st->direct[k], 1e-5) << k;
  ANS_CTRL_PARAM_S got{};
  ASSERT_EQ(ANS_OK, ANS_Control(ans.handle(), ANS_CMD_GET_DIRECT_EQ, &got));
  // These compare addresses, not contents: the instance hands back the pointers it was given. The
  // arrays therefore have to live as long as someone may read them through this command.
  EXPECT_EQ(gains, got.eqGains);
  EXPECT_EQ(freqs, got.eqFreqs);
  EXPECT_EQ(3, got.eqCount);

  // A gain out of range keeps the old curve; a rejected pair is success.
  float bad[3] = {0, 20.5f, 0};
  r.eqGains = bad;
  EXPECT_EQ(ANS_ERR_EQ_GAIN, ANS_Control(ans.handle(), ANS_CMD_SET_DIRECT_EQ, &r));
  EXPECT_NEAR(std::pow(10.0, -6.0 / 20), st->direct[100], 1e-5);
  float flat[2] = {0, 0};
  int32_t falling[2] = {8000, 100};
  r.eqGains = flat;
  r.eqFreqs = falling;
  r.eqCount = 2;
  // The points fall from bin 256 to bin 3. Had they been used, bin 100 between them would now be
  // 1.0; it still holds the 0.501 of the earlier -6 dB curve, although the call reports success.
  EXPECT_EQ(ANS_OK, ANS_Control(ans.handle(), ANS_CMD_SET_DIRECT_EQ, &r));
  EXPECT_NEAR(std::pow(10.0, -6.0 / 20), st->direct[100], 1e-5) << "nothing built";

  // The low-frequency gain lifts the points up to 200 Hz.
  r.lfGain = 6.0f;
  ASSERT_EQ(ANS_OK, ANS_Control(ans.handle(), ANS_CMD_SET_LF_GAIN, &r));
  EXPECT_NEAR(std::pow(10.0, 0.3), st->lowFreq[4], 1e-5) << "125 Hz";
  EXPECT_NEAR(std::pow(10.0, 0.3), st->lowFreq[6], 1e-5) << "200 Hz";
  EXPECT_NEAR(1.0, st->lowFreq[8], 1e-5) << "250 Hz";
  EXPECT_NEAR(1.0, st->lowFreq[100], 1e-5);
}

// Level of a steady tone through an instance, output over input (dB), from
// 1 s on.
double ToneGainDb(Ans &ans, double hz, double dbfs)
{
  // The instance must have one channel, because Run reads one input signal per channel. Settings
  // and filter state carry over from whatever ans did before.
  const auto in = ToPcm(Tone(hz, dbfs, 3 * kRate));
  const auto out = ans.Run({in});
  // The first second is left out so that filters and gains can settle. The window of exactly 1 s
  // holds whole periods of a tone with an integer frequency, so its position in the wave does not
  // change the level.
  const double ei = Energy(in, kRate, 2 * kRate), eo = Energy(out[0], kRate + kDelay, 2 * kRate + kDelay);
  return Db(eo / ei);
}

TEST(AnsPipeline, SwitchedOffPassesATone)
{
  Ans ans(1);
  ans.Switches(0, 0, 0);
  ANS_CTRL_PARAM_S hpOff{};
  ASSERT_EQ(ANS_OK, ans.Set(ANS_CMD_SET_HP_SWITCH, hpOff));  // its phase would hide the delay
  const auto in = ToPcm(Tone(1000, -20, 3 * kRate));
  const auto out = ans.Run({in});
  double err = 0.0, sig = 0.0;
  for (size_t i = kRate; i < 2u * kRate; ++i) {
    const double d = out[0][i + kDelay] - in[i];
    err += d * d;
    sig += double(in[i]) * in[i];
  }
  // 40 dB means an error below one percent of the signal's amplitude, which pins the delay to the
  // sample: at 1 kHz a shift of a single sample would already bring the ratio down to about 18 dB.
  EXPECT_GE(Db(sig / err), 40.0) << "the output is the input, " << kDelay << " samples later";
}

TEST(AnsPipeline, TonesThroughTheFixedCurvesAndTheHighPass)
{
  struct Case {
    const char *name;
    double hz;
    uint32_t hp, eq;
    float lfGain;
    double expectDb, tolDb;
  };
  // Gains in series add in dB, so 100 Hz expects 6 from the low-frequency curve plus 2 from the
  // direct curve. At -70 dB the 25 Hz tone has an amplitude of about one step of the 16-bit
  // output, so rounding weighs heavily and the tolerance is wide.
  const Case cases[] = {
      {"1 kHz, all off", 1000, 1, 0, 0, 0.0, 0.1},
      {"250 Hz through the direct curve", 250, 1, 1, 0, 4.0, 0.3},
      {"2.4 kHz through the direct curve", 2400, 1, 1, 0, -2.0, 0.3},
      {"100 Hz with a low-frequency gain of 6 dB", 100, 1, 1, 6, 6.0 + 2.0, 0.4},
      {"25 Hz with the high-pass", 25, 1, 0, 0, -70.0, 8.0},
      {"25 Hz without the high-pass", 25, 0, 0, 0, 0.0, 0.3},
  };
  for (const Case &c : cases) {
    // A new instance per case keeps the switches, curves and filter state of one case out of the
    // next.
    Ans ans(1);
    ans.Switches(0, c.eq, 0);
    ANS_CTRL_PARAM_S r{};
    r.iHPSwitch = c.hp;
    r.lfGain = c.lfGain;
    ASSERT_EQ(ANS_OK, ans.Set(ANS_CMD_SET_HP_SWITCH, r));
    ASSERT_EQ(ANS_OK, ans.Set(ANS_CMD_SET_LF_GAIN, r));
    EXPECT_NEAR(c.expectDb, ToneGainDb(ans, c.hz, -20), c.tolDb) << c.name;
  }
}

// The band above 16 kHz bypasses the filter bank, scaled by 0.9 times the
// gain of bin 511, one frame late like the rest.
TEST(AnsPipeline, ResidualBandFollowsTheLastBinGain)
{
  for (uint32_t suppress : {0u, 1u}) {
    Ans ans(1);
    ans.Switches(suppress, 0, 0);
    const double gainDb = ToneGainDb(ans, 18000, -20);
    // The bin gain is read after the whole 3 s run but compared with the level between 1 s and 2
    // s, so the check depends on the gain having settled within the first second.
    const double g = 0.9 * StateOf(ans.handle())->ch[0].core.binGain[kAnsBins - 1];
    EXPECT_NEAR(20.0 * std::log10(g), gainDb, 0.5) << suppress;
    EXPECT_LT(gainDb, -6.0) << "the core sees no signal below 16 kHz and keeps its floor";
  }
}

TEST(AnsPipeline, AgcGainIsClamped)
{
  const auto in = ToPcm(Add(Tone(700, -30, 4 * kRate), WhiteNoise(-40, 4 * kRate, 3)));
  // Every run gets its own instance, so the outputs can be compared sample for sample and differ
  // only through the gain.
  auto run = [&](float agc) {
    Ans ans(1);
    return ans.Run({in}, agc)[0];
  };
  EXPECT_EQ(run(0.01f), run(0.05f));
  EXPECT_EQ(run(10.0f), run(4.0f));
  // A NaN behaves like the lower limit 0.05, so it cannot spread into the output.
  EXPECT_EQ(run(NAN), run(0.05f));
  EXPECT_NE(run(1.0f), run(4.0f)) << "the gain reaches the gain rule";
}

TEST(AnsPipeline, InputAndOutputMayBeOneBuffer)
{
  const auto in0 = ToPcm(Add(Tone(440, -20, 2 * kRate), WhiteNoise(-40, 2 * kRate, 1)));
  const auto in1 = ToPcm(Add(Tone(1320, -25, 2 * kRate), WhiteNoise(-40, 2 * kRate, 2)));
  // Two instances with equal settings and equal input must give identical samples, so a difference
  // can come only from sharing the buffer.
  Ans a(2), b(2);
  const auto apart = a.Run({in0, in1});
  std::vector<int16_t> buf(2 * kFrame);
  for (size_t f = 0; f + kFrame <= in0.size(); f += kFrame) {
    std::copy_n(&in0[f], kFrame, buf.begin());
    std::copy_n(&in1[f], kFrame, buf.begin() + kFrame);
    // The buffer is planar, channel 0 in the first kFrame samples and channel 1 behind it. Output
    // for channel 0 written before channel 1 had been read would be harmless, but a write into the
    // second half too early would show up in the comparison.
    ASSERT_EQ(ANS_OK, ANS_Process(b.handle(), buf.data(), buf.data(), kFrame, 1.0f));
    ASSERT_TRUE(std::equal(buf.begin(), buf.begin() + kFrame, apart[0].begin() + f)) << f;
    ASSERT_TRUE(std::equal(buf.begin() + kFrame, buf.end(), apart[1].begin() + f)) << f;
  }
}

TEST(AnsDebugWriters, WriteOnlyWithinTheirCounts)
{
  nuvi::testing::TempDir dir;
  const std::string path = dir.file("same.pcm");
  FILE *f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(nullptr, f);
  // Three samples of 100 * 2.5 = 250 are written. The calls with counts of 2048 and 257 add
  // nothing, and a value of 1e6 is held at 32767.
  ANS_Write_SamePoint(f, 3, 100.0f, 2.5f);
  ANS_Write_SamePoint(f, 2048, 1.0f, 1.0f);
  ANS_Write_SamePoint(f, 1, 1e6f, 1.0f);
  // The four values are two pairs of sample and gain: 1 * -3 gives -3 on the left, and 1e6 * -1e6
  // is held at -32768 on the right, both written twice.
  ANS_Write_SamePointStereo(f, 2, 1.0f, -3.0f, 1e6f, -1e6f);
  ANS_Write_SamePointStereo(f, 257, 1.0f, 1.0f, 1.0f, 1.0f);
  ANS_Write_SamePoint(nullptr, 3, 1.0f, 1.0f);
  // Closing flushes the buffered samples, which must happen before the file is read back.
  std::fclose(f);
  const std::string bytes = nuvi::testing::ReadFile(path);
  // Eight samples of two bytes are expected. The ASSERT also protects the copy below, which would
  // read past the end of a shorter file.
  ASSERT_EQ(2u * (3 + 1 + 4), bytes.size());
  int16_t v[8];
  std::memcpy(v, bytes.data(), sizeof(v));
  const int16_t expected[8] = {250, 250, 250, 32767, -3, -32768, -3, -32768};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(expected[i], v[i]) << i;
}

}  // namespace
