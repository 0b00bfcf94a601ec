// Encoder and decoder requests through VCTL against a recording codec
// adapter that hands out the twelve send and 28 receive streams and can
// refuse any call.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "jvqv_mc_test_support.h"

namespace {

using mctest::Answer;
using mctest::Bytes;
using mctest::BytesOf;
using mctest::Engine;
using mctest::TheFakes;
using nuvi::testing::ExpectChildPasses;

// The adapter's side: what it holds and what it was handed.
struct Adapter {
    // Guards the fields below. The callbacks and the test's own helpers both take it, because
    // requests are carried out by the engine while the test body reads and changes these records.
    std::mutex m;
    std::set<u32> busy;     // send streams
    std::set<u32> decBusy;  // receive streams
    JVQ_V_DEC_PARAMS dec{};
    NuviVideoDecParamEx decEx{};
    u32 decQueHandle = 0;
    // A call that is missing here, or set to 0, succeeds. Other values are returned to the engine
    // as the adapter's own result.
    std::map<std::string, u32> fail;  // call name -> result
    std::map<std::string, u32> calls;
    // The records below hold the last parameters the adapter accepted, one slot per kind and not
    // one per stream, so a set on a second stream would overwrite them.
    JVQ_V_ENC_PARAMS params{};
    JVQ_V_H263_PARAMS h263{};
    JVQ_V_H264_PARAMS h264{};
    JVQ_V_H265_PARAMS h265{};
    JVQ_V_ENC_PARAMS_EX ex{};
    JVQ_V_FEC_PARAMS fec{};
    u32 fr = 0;
    u32 queHandle = 0;

    // Counts the call before looking up its result, so refused calls are counted too. It takes no
    // lock itself: the caller must already hold m, and locking again here would deadlock.
    u32 Call(const std::string &name)
    {
        calls[name]++;
        auto it = fail.find(name);
        return it != fail.end() ? it->second : 0;
    }
};
Adapter g_adp;

// Common body of the setters. The slot changes only when the call succeeds, so after a refusal a
// test still finds the parameters accepted before it.
template <typename T>
u32 Keep(const char *name, T &slot, const T *given)
{
    std::lock_guard<std::mutex> lock(g_adp.m);
    const u32 ret = g_adp.Call(name);
    if (ret == 0) {
        slot = *given;
    }
    return ret;
}

// Common body of the getters. The record is copied out even when the call is set to fail, so the
// engine has to go by the result and not by what the output holds.
template <typename T>
u32 Give(const char *name, const T &slot, T *out)
{
    std::lock_guard<std::mutex> lock(g_adp.m);
    *out = slot;
    return g_adp.Call(name);
}

u32 Create(u32 *n, u32 extSend, u32)
{
    std::lock_guard<std::mutex> lock(g_adp.m);
    // The encoder creates in this file are all expected to pass 1 here.
    EXPECT_EQ(1u, extSend);
    const u32 ret = g_adp.Call("create");
    if (ret != 0) {
        return ret;
    }
    // insert reports false for a number already held, so the loop hands out the lowest free stream
    // of 96..107. With 96..99 busy and 100 deleted, the next create gets 100 again.
    for (u32 s = 96; s < 108; s++) {
        if (g_adp.busy.insert(s).second) {
            *n = s;
            return 0;
        }
    }
    // All twelve are busy. The engine turns this 1 into the answer 9.
    return 1;
}
u32 Delete(u32 n)
{
    std::lock_guard<std::mutex> lock(g_adp.m);
    const u32 ret = g_adp.Call("delete");
    // A refused delete keeps the stream busy, matching the engine, which keeps its slot in that
    // case. DecDelete below differs on purpose of its request: it frees the number whatever it
    // returns.
    if (ret == 0) {
        g_adp.busy.erase(n);
    }
    return ret;
}
u32 SetParams(u32, const JVQ_V_ENC_PARAMS *p) { return Keep("setParams", g_adp.params, p); }
u32 PreProcess(u32, const JVQ_V_PRE_PROCESS_PARAMS *)
{
    std::lock_guard<std::mutex> lock(g_adp.m);
    return g_adp.Call("preProcess");
}
u32 SetH263(u32, const JVQ_V_H263_PARAMS *p) { return Keep("h263", g_adp.h263, p); }
u32 SetH264(u32, const JVQ_V_H264_PARAMS *p) { return Keep("h264", g_adp.h264, p); }
u32 SetH265(u32, const JVQ_V_H265_PARAMS *p) { return Keep("h265", g_adp.h265, p); }
u32 SetEx(u32, const JVQ_V_ENC_PARAMS_EX *p) { return Keep("setEx", g_adp.ex, p); }
u32 GetParams(u32, JVQ_V_ENC_PARAMS *out) { return Give("getParams", g_adp.params, out); }
u32 GetH263(const u32 *, JVQ_V_H263_PARAMS *out) { return Give("getH263", g_adp.h263, out); }
u32 GetH264(const u32 *, JVQ_V_H264_PARAMS *out) { return Give("getH264", g_adp.h264, out); }
u32 GetH265(const u32 *, JVQ_V_H265_PARAMS *out) { return Give("getH265", g_adp.h265, out); }
u32 GetEx(u32, JVQ_V_ENC_PARAMS_EX *out) { return Give("getEx", g_adp.ex, out); }
// The handle comes by value, so its local copy is passed by address; Keep copies it before the
// call returns.
u32 QueHandle(u32, u32 h) { return Keep("queHandle", g_adp.queHandle, &h); }
u32 Stop(u32)
{
    std::lock_guard<std::mutex> lock(g_adp.m);
    return g_adp.Call("stop");
}
u32 KeyFrame(const u32 *)
{
    std::lock_guard<std::mutex> lock(g_adp.m);
    return g_adp.Call("keyFrame");
}
u32 Fec(u32, const JVQ_V_FEC_PARAMS *p) { return Keep("fec", g_adp.fec, p); }
u32 ModifyFr(u32, u32 fr) { return Keep("fr", g_adp.fr, &fr); }

// Same scheme as Create, over streams 0..27. Since 0 is a real decoder number, it cannot serve as
// a sign of failure.
u32 DecCreate(u32 *n, u32)
{
    std::lock_guard<std::mutex> lock(g_adp.m);
    const u32 ret = g_adp.Call("decCreate");
    if (ret != 0) {
        return ret;
    }
    for (u32 s = 0; s < 28; s++) {
        if (g_adp.decBusy.insert(s).second) {
            *n = s;
            return 0;
        }
    }
    return 1;
}
u32 DecDelete(u32 n)
{
    std::lock_guard<std::mutex> lock(g_adp.m);
    // The number is released before the result is looked up, so a decoder whose delete is refused
    // can still be handed out again.
    g_adp.decBusy.erase(n);
    return g_adp.Call("decDelete");
}
u32 DecSetParams(u32, const JVQ_V_DEC_PARAMS *p) { return Keep("decSetParams", g_adp.dec, p); }
u32 DecSetEx(u32, const NuviVideoDecParamEx *p) { return Keep("decSetEx", g_adp.decEx, p); }
u32 DecQueHandle(u32, u32 h) { return Keep("decQueHandle", g_adp.decQueHandle, &h); }
u32 DecGetParams(const u32 *, JVQ_V_DEC_PARAMS *out) { return Give("decGetParams", g_adp.dec, out); }
u32 DecPause(u32)
{
    std::lock_guard<std::mutex> lock(g_adp.m);
    return g_adp.Call("decPause");
}

// Both fixtures call this before Init, so the first create request already reaches these
// callbacks.
void InstallAdapter()
{
    const JvqvMcCodecAdapter adapter = {
        .encCreate = Create,
        .encDelete = Delete,
        .encSetParams = SetParams,
        .encSetPreProcessParams = PreProcess,
        .encSetH263Params = SetH263,
        .encSetH264Params = SetH264,
        .encSetH265Params = SetH265,
        .encSetParamsEx = SetEx,
        .encGetParams = GetParams,
        .encGetH263Params = GetH263,
        .encGetH264Params = GetH264,
        .encGetH265Params = GetH265,
        .encGetParamsEx = GetEx,
        .encSetQueHandle = QueHandle,
        .encStop = Stop,
        .encForceKeyFrame = KeyFrame,
        .encSetFecParams = Fec,
        .encModifyFR = ModifyFr,
        .decCreate = DecCreate,
        .decDelete = DecDelete,
        .decSetParams = DecSetParams,
        .decSetParamsEx = DecSetEx,
        .decSetQueHandle = DecQueHandle,
        .decGetParams = DecGetParams,
        .decPause = DecPause,
    };
    JvqvMcSetCodecAdapter(&adapter);
}

void Fail(const std::string &name, u32 result)
{
    std::lock_guard<std::mutex> lock(g_adp.m);
    // The result stays in force until it is set back to 0. The name must match the string used in
    // the callback; a misspelt one changes nothing and raises no error.
    g_adp.fail[name] = result;
}

u32 Calls(const std::string &name)
{
    std::lock_guard<std::mutex> lock(g_adp.m);
    // Indexing the map adds a zero count for a call not made yet, which is why a name can be asked
    // for before its first use.
    return g_adp.calls[name];
}

// The field arrives by reference and is copied only after the lock is taken. Taking it by value
// would read the shared record outside the lock.
template <typename T>
T Held(const T &field)
{
    std::lock_guard<std::mutex> lock(g_adp.m);
    return field;
}

// A valid H.264 record: codec 0, 1280x720 at 30, 2048 kbit/s, profile 100.
NuviVideoEncParam Valid()
{
    NuviVideoEncParam p{};
    p.codecType = 0;
    p.pt = 106;
    p.w = 1280;
    p.h = 720;
    p.fr = 30;
    p.br = 2048;
    p.codec.h26x.rtpType = 0;
    p.codec.h26x.profile = 100;
    p.codec.h26x.level = 12;
    p.codec.h26x.sliceMode = 0;
    return p;
}

// The stream number travels as ulParam1 and the record as the request's data. The caller gets only
// the result, and a missing answer is reported here.
u16 SetParam(Engine &engine, u32 n, const NuviVideoEncParam &p)
{
    const Answer a = engine.Sync(0x20, BytesOf(p), n);
    EXPECT_TRUE(a.ok);
    return a.result;
}

// Boots the engine with the adapter and creates stream 96.
struct Booted {
    Engine engine;
    Booted()
    {
        InstallAdapter();
        EXPECT_EQ(0u, engine.Init().result);
        const Answer a = engine.Sync(0x1e);
        EXPECT_EQ(0u, a.result);
        // Stream 96 is the first one, and the tests below find its record in slot 0 of
        // g_encStmManager.
        EXPECT_EQ(96u, a.head.ulParam1);
    }
};

TEST(McEncoderTest, CreateTakesTheAdaptersStreamsUntilAllAreBusy)
{
    ExpectChildPasses([] {
        Booted b;
        // With 96 taken by the fixture, these eleven creates use up 97..107. The number is checked
        // in both places the answer carries it: the head and the 4-byte data.
        for (u32 n = 97; n < 108; n++) {
            const Answer a = b.engine.Sync(0x1e);
            ASSERT_EQ(0u, a.result) << n;
            EXPECT_EQ(n, a.head.ulParam1);
            ASSERT_EQ(4u, a.data.size());
            u32 data = 0;
            std::memcpy(&data, a.data.data(), 4);
            EXPECT_EQ(n, data);
        }
        Answer a = b.engine.Sync(0x1e);
        // A failed create still answers four data bytes, all zero, so the result is what tells a
        // caller that no stream was given.
        EXPECT_EQ(9u, a.result);
        EXPECT_EQ(0u, a.head.ulParam1);
        ASSERT_EQ(4u, a.data.size());
        EXPECT_EQ((Bytes{ 0, 0, 0, 0 }), a.data);

        // Delete: a bad number, a refusing adapter (the slot stays), then a free stream 100.
        EXPECT_EQ(11u, b.engine.Sync(0x1f, {}, 95).result);
        // 95 and 108 lie just outside 96..107 and answer 11. A number inside the range whose
        // stream does not exist answers 8 instead, as the second delete of 100 shows.
        EXPECT_EQ(11u, b.engine.Sync(0x1f, {}, 108).result);
        Fail("delete", 5);
        // The adapter's 5 is not passed on: a refused delete answers 1. The slot survives, so the
        // repeated delete succeeds.
        EXPECT_EQ(1u, b.engine.Sync(0x1f, {}, 100).result);
        Fail("delete", 0);
        EXPECT_EQ(0u, b.engine.Sync(0x1f, {}, 100).result);
        EXPECT_EQ(8u, b.engine.Sync(0x1f, {}, 100).result);
        EXPECT_EQ(8u, b.engine.Sync(0x25, {}, 100).result);  // start on a deleted stream
        a = b.engine.Sync(0x1e);
        EXPECT_EQ(0u, a.result);
        EXPECT_EQ(100u, a.head.ulParam1);
        b.engine.Stop();
    });
}

TEST(McEncoderTest, SetParametersChecksEveryFieldBeforeTheAdapter)
{
    ExpectChildPasses([] {
        Booted b;
        // Each row changes a valid H.264 record just enough to test one rule. Rows that switch the
        // codec type also set the fields needed to get that far, such as br for H.263, where 8000
        // is accepted but 9 and 12 are not.
        const struct {
            const char *name;
            void (*change)(NuviVideoEncParam &);
            u16 result;
        } cases[] = {
            { "valid", [](NuviVideoEncParam &) {}, 0 },
            { "largest picture", [](NuviVideoEncParam &p) { p.w = 7680; p.h = 4320; }, 0 },
            { "width 7681", [](NuviVideoEncParam &p) { p.w = 7681; }, 2 },
            { "height 89", [](NuviVideoEncParam &p) { p.h = 89; }, 2 },
            { "payload 128", [](NuviVideoEncParam &p) { p.pt = 128; }, 2 },
            { "frame rate 0", [](NuviVideoEncParam &p) { p.fr = 0; }, 2 },
            { "negative secType", [](NuviVideoEncParam &p) { p.secType = static_cast<u32>(-1); }, 2 },
            { "effect 3", [](NuviVideoEncParam &p) { p.effect = 3; }, 2 },
            { "H.263 at 12", [](NuviVideoEncParam &p) { p.codecType = 2; p.br = 12; }, 2 },
            { "H.263 at 9", [](NuviVideoEncParam &p) { p.codecType = 2; p.br = 9; }, 2 },
            { "H.263 at 8000", [](NuviVideoEncParam &p) { p.codecType = 2; p.br = 8000; p.codec.h263.auxFmt = 2; }, 0 },
            { "H.263 aux format 3", [](NuviVideoEncParam &p) { p.codecType = 2; p.codec.h263.auxFmt = 3; }, 2 },
            { "software SVC", [](NuviVideoEncParam &p) { p.codecType = 3; }, 2 },
            { "codec 7", [](NuviVideoEncParam &p) { p.codecType = 7; }, 2 },
            { "negative codec", [](NuviVideoEncParam &p) { p.codecType = static_cast<u32>(-1); }, 2 },
            { "H.264 profile 88", [](NuviVideoEncParam &p) { p.codec.h26x.profile = 88; }, 2 },
            { "H.264 level 16", [](NuviVideoEncParam &p) { p.codec.h26x.level = 16; }, 2 },
            { "H.264 slice mode 3", [](NuviVideoEncParam &p) { p.codec.h26x.sliceMode = 3; }, 2 },
            { "H.265 profile 4", [](NuviVideoEncParam &p) { p.codecType = 4; p.codec.h26x.profile = 4; }, 2 },
            { "H.265 level 27", [](NuviVideoEncParam &p) { p.codecType = 5; p.codec.h26x.profile = 1; p.codec.h26x.level = 27; }, 2 },
            { "codec 6", [](NuviVideoEncParam &p) { p.codecType = 6; p.codec.quality.quality = 77; }, 0 },
        };
        for (const auto &c : cases) {
            // A fresh record for each row keeps one row's change from leaking into the next.
            NuviVideoEncParam p = Valid();
            c.change(p);
            const u32 before = Calls("setParams");
            EXPECT_EQ(c.result, SetParam(b.engine, 96, p)) << c.name;
            // A refused record must leave the setParams count as it was. The aux format row is
            // exempt, so this test does not say whether the adapter was called before that
            // refusal.
            if (c.result != 0 && std::string(c.name) != "H.263 aux format 3") {
                EXPECT_EQ(before, Calls("setParams")) << c.name << ": refused before the adapter";
            }
        }
        EXPECT_EQ(11u, SetParam(b.engine, 95, Valid()));
        EXPECT_EQ(8u, SetParam(b.engine, 100, Valid()));
        // Only a 72-byte record is taken: a shorter one is answered 1.
        Bytes shortRecord = BytesOf(Valid());
        // One byte less than the record, 71 instead of 72, is enough for the refusal; the length
        // must match exactly.
        shortRecord.pop_back();
        EXPECT_TRUE(mctest::AnsweredOne(b.engine.Sync(0x20, shortRecord, 96)));
        b.engine.Stop();
    });
}

TEST(McEncoderTest, SetParametersReachTheAdapterConverted)
{
    ExpectChildPasses([] {
        Booted b;
        NuviVideoEncParam p = Valid();
        p.br = 12000;
        ASSERT_EQ(0u, SetParam(b.engine, 96, p));
        EXPECT_EQ(10000u, Held(g_adp.params).BitRate);  // H.264 is held to 10000 kbit/s
        EXPECT_EQ(100u, Held(g_adp.h264).eProfile);
        EXPECT_EQ(12u, Held(g_adp.h264).uiLevel);
        // The next line reads the engine's slot directly and not through an answer, so Drain comes
        // first. The slot holds the reduced 10000, not the requested 12000.
        b.engine.Drain();
        EXPECT_EQ(10000u, g_encStmManager[0].encParams.BitRate);

        p = Valid();
        p.codecType = 4;
        p.codec.h26x.profile = 3;
        ASSERT_EQ(0u, SetParam(b.engine, 96, p));
        // The request asked for profile 3. Because the adapter only ever sees 1, the read-back
        // below also gives 1, so a caller does not get its own value back.
        EXPECT_EQ(1u, Held(g_adp.h265).eProfile);  // an H.265 profile reaches the adapter as 1

        // Get parameters reads the adapter's records back.
        Answer a = b.engine.Sync(0x24, {}, 96);
        ASSERT_EQ(0u, a.result);
        ASSERT_EQ(sizeof(NuviVideoEncParam), a.data.size());
        NuviVideoEncParam got{};
        std::memcpy(&got, a.data.data(), sizeof(got));
        EXPECT_EQ(4u, got.codecType);
        EXPECT_EQ((std::vector<u32>{ 1280, 720, 30 }), (std::vector<u32>{ got.w, got.h, got.fr }));
        EXPECT_EQ(1u, got.codec.h26x.profile);
        a = b.engine.Sync(0x24, {}, 101);
        EXPECT_EQ(8u, a.result);
        EXPECT_EQ(sizeof(NuviVideoEncParam), a.data.size());  // answered with the zeroed record

        // The first two records of a stream go to the input/output control; a new create counts again.
        EXPECT_EQ(2u, TheFakes().recordedEncParams.load());
        // This is the third accepted record for stream 96, and the count of records passed on
        // stays at 2.
        ASSERT_EQ(0u, SetParam(b.engine, 96, Valid()));
        EXPECT_EQ(2u, TheFakes().recordedEncParams.load());
        // Deleting and creating the stream again restarts that count, so the next record is passed
        // on and the total becomes 3.
        ASSERT_EQ(0u, b.engine.Sync(0x1f, {}, 96).result);
        ASSERT_EQ(96u, b.engine.Sync(0x1e).head.ulParam1);
        ASSERT_EQ(0u, SetParam(b.engine, 96, Valid()));
        EXPECT_EQ(3u, TheFakes().recordedEncParams.load());

        // While the shield is set nothing changes and the answer is 0.
        JVQV_SetEncParamShield(1);
        p = Valid();
        p.w = 640;
        // The caller cannot tell a shielded set from a real one by the answer. Only the adapter's
        // record shows it: the width is still 1280 and not 640.
        EXPECT_EQ(0u, SetParam(b.engine, 96, p));
        EXPECT_EQ(1280u, Held(g_adp.params).uiWidth);
        JVQV_SetEncParamShield(0);
        b.engine.Stop();
    });
}

TEST(McEncoderTest, RefusedAdapterStepsAnswerOneAndKeepTheSlot)
{
    ExpectChildPasses([] {
        Booted b;
        // An accepted record comes first, so that the slot holds known values for the refusals
        // below to leave alone.
        ASSERT_EQ(0u, SetParam(b.engine, 96, Valid()));
        b.engine.Drain();
        const JVQ_V_H264_PARAMS kept = g_encStmManager[0].h264;
        Fail("h264", 3);
        NuviVideoEncParam p = Valid();
        // Profile 77 is valid but differs from the stored 100, so a slot overwritten in spite of
        // the refusal would be noticed. The adapter's 3 is answered as 1.
        p.codec.h26x.profile = 77;
        EXPECT_EQ(1u, SetParam(b.engine, 96, p));
        b.engine.Drain();
        EXPECT_EQ(kept.eProfile, g_encStmManager[0].h264.eProfile);
        Fail("h264", 0);
        Fail("setParams", 1);
        EXPECT_EQ(1u, SetParam(b.engine, 96, Valid()));
        Fail("setParams", 0);
        Fail("preProcess", 1);
        p = Valid();
        p.w = 640;
        EXPECT_EQ(1u, SetParam(b.engine, 96, p));
        b.engine.Drain();
        // The width of 640 passed the field checks but a step failed in the adapter, so the slot
        // still shows 1280 from the first record.
        EXPECT_EQ(1280u, g_encStmManager[0].encParams.uiWidth);  // the slot keeps its record
        b.engine.Stop();
    });
}

TEST(McEncoderTest, ExtendedParametersTravelWithoutTheRateControlMode)
{
    ExpectChildPasses([] {
        Booted b;
        NuviVideoEncParamEx ex{};
        ex.lineBdw = 4096;
        ex.FlowCtrlMode = 2;
        // This 3 is expected back as 0, because the rate control mode is not carried to the
        // adapter and back.
        ex.rcMode = 3;
        ex.SkipFrame = 1;
        ex.enSurperFr = 7;
        ex.enAuxDelay = 1;
        ex.adaptMode = 4;
        ASSERT_EQ(0u, b.engine.Sync(0x87, BytesOf(ex), 96).result);
        // enSurperFr reaches the adapter as frAdaptMode with its value 7 intact, but reads back as
        // 1: on the way back it is only a flag.
        EXPECT_EQ(7u, Held(g_adp.ex).frAdaptMode);
        EXPECT_EQ(1u, Held(g_adp.ex).enableSkipFrame);
        const Answer a = b.engine.Sync(0x88, {}, 96);
        ASSERT_EQ(0u, a.result);
        ASSERT_EQ(sizeof(NuviVideoEncParamEx), a.data.size());
        NuviVideoEncParamEx got{};
        std::memcpy(&got, a.data.data(), sizeof(got));
        EXPECT_EQ((std::vector<u32>{ 4096, 2, 0, 1, 1, 1, 4 }),
                  (std::vector<u32>{ got.lineBdw, got.FlowCtrlMode, got.rcMode, got.SkipFrame, got.enSurperFr,
                                     got.enAuxDelay, got.adaptMode }));
        Fail("setEx", 6);
        // Setting passes the adapter's code through, here 6. Getting, tested below with the same
        // code, answers a plain 1.
        EXPECT_EQ(6u, b.engine.Sync(0x87, BytesOf(ex), 96).result);  // the adapter's code
        EXPECT_EQ(8u, b.engine.Sync(0x87, BytesOf(ex), 99).result);
        EXPECT_TRUE(mctest::AnsweredOne(b.engine.Sync(0x87, Bytes(23, 0), 96)));
        EXPECT_TRUE(mctest::AnsweredOne(b.engine.Sync(0x87, {}, 96)));
        Fail("getEx", 6);
        EXPECT_EQ(1u, b.engine.Sync(0x88, {}, 96).result);
        b.engine.Stop();
    });
}

TEST(McEncoderTest, QueueStartStopKeyFramesFecAndFrameRate)
{
    ExpectChildPasses([] {
        Booted b;
        Engine &e = b.engine;
        // The stream exists but is not started, and this gives 8, the same answer as for a stream
        // that was never created.
        EXPECT_EQ(8u, e.Sync(0x60, {}, 96).result);  // a key frame before the start
        Fail("queHandle", 1);
        // The handle is kept although the answer is 1, so after a refusal the engine's slot and
        // the adapter can hold different handles until the next successful set.
        EXPECT_EQ(1u, e.Sync(0x23, {}, 96, 0x55).result);
        e.Drain();
        EXPECT_EQ(0x55u, g_encStmManager[0].queHandle);  // stored before the adapter is asked
        Fail("queHandle", 0);
        EXPECT_EQ(0u, e.Sync(0x23, {}, 96, 0x56).result);
        EXPECT_EQ(0x56u, Held(g_adp.queHandle));

        TheFakes().encStartResult = 1;
        EXPECT_EQ(1u, e.Sync(0x25, {}, 96).result);
        // A failed start leaves the stream not started, so a key frame is still refused with 8.
        EXPECT_EQ(8u, e.Sync(0x60, {}, 96).result);
        TheFakes().encStartResult = 0;
        EXPECT_EQ(0u, e.Sync(0x25, {}, 96).result);
        EXPECT_EQ(0u, e.Sync(0x60, {}, 96).result);
        Fail("keyFrame", 1);
        EXPECT_EQ(1u, e.Sync(0x60, {}, 96).result);
        EXPECT_EQ(0u, e.Sync(0x26, {}, 96).result);
        // After the stop the stream counts as not started again. The key frame is turned down with
        // 8 before the adapter's own refusal, still set to 1, could show.
        EXPECT_EQ(8u, e.Sync(0x60, {}, 96).result);
        Fail("stop", 1);
        // The stream is already stopped, yet the second stop still asks the adapter and answers
        // its refusal with 1.
        EXPECT_EQ(1u, e.Sync(0x26, {}, 96).result);

        NuviVideoFecParam fec{ 12.5f, 3 };
        EXPECT_EQ(0u, e.Sync(0x27, BytesOf(fec), 96).result);
        EXPECT_EQ(12.5f, Held(g_adp.fec).lLostRate);
        EXPECT_EQ(3u, Held(g_adp.fec).constLostNum);
        EXPECT_TRUE(mctest::AnsweredOne(e.Sync(0x27, Bytes(7, 0), 96)));

        // Frame rate: the stream is the sub id, the rate ulParam1.
        for (u32 fr : { 1u, 120u, 255u }) {
            // Rates 1..120 are accepted, and 255 is a single extra value outside that range; 121
            // and 254 are refused below.
            EXPECT_EQ(0u, e.Sync(0x61, {}, fr, 0, 96).result) << fr;
        }
        e.Drain();
        // 255 is stored as it came and not replaced by a rate within 1..120.
        EXPECT_EQ(255.0f, g_encStmManager[0].encParams.fFrameRate);
        for (u32 fr : { 0u, 121u, 254u, 256u }) {
            EXPECT_EQ(2u, e.Sync(0x61, {}, fr, 0, 96).result) << fr;
        }
        EXPECT_EQ(11u, e.Sync(0x61, {}, 30, 0, 95).result);
        EXPECT_EQ(8u, e.Sync(0x61, {}, 30, 0, 100).result);
        Fail("fr", 1);
        EXPECT_EQ(1u, e.Sync(0x61, {}, 30, 0, 96).result);
        e.Stop();
    });
}

// A valid decoder record: H.264 decoding (7), 1920x1080.
NuviVideoDecParam ValidDec()
{
    // The value-initialised record leaves the fields not named here at 0, so each test row starts
    // from the same bytes.
    NuviVideoDecParam p{};
    p.codecType = 7;
    p.payloadType = 106;
    p.w = 1920;
    p.h = 1080;
    p.secType = 1;
    p.strmTyp = 0;
    return p;
}

// Boots the engine with the adapter and creates decoder 0.
struct DecBooted {
    Engine engine;
    DecBooted()
    {
        InstallAdapter();
        EXPECT_EQ(0u, engine.Init().result);
        const Answer a = engine.Sync(0x28);
        EXPECT_EQ(0u, a.result);
        EXPECT_EQ(0u, a.head.ulParam1);
    }
};

TEST(McDecoderTest, CreateAndDeleteFollowTheAdapter)
{
    ExpectChildPasses([] {
        DecBooted b;
        Answer a = b.engine.Sync(0x28);
        EXPECT_EQ(0u, a.result);
        EXPECT_EQ(1u, a.head.ulParam1);
        Fail("decCreate", 1);
        a = b.engine.Sync(0x28);
        EXPECT_EQ(10u, a.result);
        // This 0 is the same number the first decoder got, so only the result 10 tells a failed
        // create from decoder 0.
        EXPECT_EQ(0u, a.head.ulParam1);
        EXPECT_EQ((Bytes{ 0, 0, 0, 0 }), a.data);
        Fail("decCreate", 0);
        // Every request for stream 28 answers 12; for 27, never created, 8.
        for (u16 id : { 0x29, 0x2c, 0x2d, 0x2e, 0x2f, 0x67 }) {
            // Out of range comes first: 28 is one past the last stream and answers 12, while 27 is
            // in range but was never created and answers 8. The requests carry no data, so both
            // answers come without a record.
            EXPECT_EQ(12u, b.engine.Sync(id, {}, 28).result) << id;
            EXPECT_EQ(8u, b.engine.Sync(id, {}, 27).result) << id;
        }
        EXPECT_EQ(12u, b.engine.Sync(0x2a, BytesOf(ValidDec()), 28).result);
        // Delete, start and the queue handle answer 0 whatever the others said.
        Fail("decDelete", 1);
        EXPECT_EQ(0u, b.engine.Sync(0x2e, {}, 1).result);
        EXPECT_EQ(0u, b.engine.Sync(0x2c, {}, 1, 0x77).result);
        EXPECT_EQ(0x77u, Held(g_adp.decQueHandle));
        // The adapter refuses this delete with 1, yet the answer is 0 and the engine drops its
        // record, which is why the repeated delete below answers 8.
        EXPECT_EQ(0u, b.engine.Sync(0x29, {}, 1).result);
        EXPECT_EQ(1u, TheFakes().decPortOpens.load());
        EXPECT_EQ(1u, TheFakes().decPortCloses.load());
        EXPECT_EQ(8u, b.engine.Sync(0x29, {}, 1).result);
        b.engine.Stop();
    });
}

TEST(McDecoderTest, SetParametersChecksTheRecord)
{
    ExpectChildPasses([] {
        DecBooted b;
        const struct {
            const char *name;
            void (*change)(NuviVideoDecParam &);
            u16 result;
        } cases[] = {
            { "valid", [](NuviVideoDecParam &) {}, 0 },
            { "H.265 decoding", [](NuviVideoDecParam &p) { p.codecType = 13; }, 0 },
            { "software SVC", [](NuviVideoDecParam &p) { p.codecType = 10; }, 2 },
            { "encoder type 6", [](NuviVideoDecParam &p) { p.codecType = 6; }, 2 },
            { "type 14", [](NuviVideoDecParam &p) { p.codecType = 14; }, 2 },
            { "stream type 3", [](NuviVideoDecParam &p) { p.strmTyp = 3; }, 2 },
            { "width 119", [](NuviVideoDecParam &p) { p.w = 119; }, 2 },
            { "height 4321", [](NuviVideoDecParam &p) { p.h = 4321; }, 2 },
            { "payload 128", [](NuviVideoDecParam &p) { p.payloadType = 128; }, 2 },
            { "negative secType", [](NuviVideoDecParam &p) { p.secType = static_cast<u32>(-1); }, 2 },
        };
        for (const auto &c : cases) {
            NuviVideoDecParam p = ValidDec();
            c.change(p);
            const u32 before = Calls("decSetParams");
            EXPECT_EQ(c.result, b.engine.Sync(0x2a, BytesOf(p), 0).result) << c.name;
            // An accepted record adds exactly one adapter call and a refused one adds none, so the
            // checks are shown to run before the adapter is asked.
            EXPECT_EQ(before + (c.result == 0 ? 1 : 0), Calls("decSetParams")) << c.name;
        }
        EXPECT_EQ(1920u, Held(g_adp.dec).uiMaxWidth);
        // A refusing adapter: 1, and the record keeps the last accepted parameters.
        Fail("decSetParams", 1);
        NuviVideoDecParam p = ValidDec();
        p.w = 640;
        EXPECT_EQ(1u, b.engine.Sync(0x2a, BytesOf(p), 0).result);
        b.engine.Drain();
        EXPECT_EQ(1920u, g_decStmManager[0].decParams.uiMaxWidth);
        // The last row accepted was the H.265 one, type 13, so that is what the engine's record
        // still holds and what the read-back below returns.
        EXPECT_EQ(13u, g_decStmManager[0].decParams.eCodecType);
        // Only a 32-byte record is taken: anything else is answered 1.
        EXPECT_TRUE(mctest::AnsweredOne(b.engine.Sync(0x2a, Bytes(31, 0), 0)));
        EXPECT_TRUE(mctest::AnsweredOne(b.engine.Sync(0x2a, {}, 0)));

        // Get parameters reads the adapter's record back.
        const Answer a = b.engine.Sync(0x2d, {}, 0);
        ASSERT_EQ(0u, a.result);
        ASSERT_EQ(sizeof(NuviVideoDecParam), a.data.size());
        NuviVideoDecParam got{};
        std::memcpy(&got, a.data.data(), sizeof(got));
        EXPECT_EQ((std::vector<u32>{ 13, 106, 1920, 1080, 1 }),
                  (std::vector<u32>{ got.codecType, got.payloadType, got.w, got.h, got.secType }));
        Fail("decGetParams", 1);
        EXPECT_EQ(1u, b.engine.Sync(0x2d, {}, 0).result);

        // The extended parameters go as they come.
        NuviVideoDecParamEx ex{ 0x0807060504030201ull };
        EXPECT_EQ(0u, b.engine.Sync(0x2b, BytesOf(ex), 0).result);
        // The eight bytes of the handle all differ, so a shortened or reordered copy could not
        // pass this comparison.
        EXPECT_EQ(ex.winHandle, Held(g_adp.decEx).winHandle);
        EXPECT_TRUE(mctest::AnsweredOne(b.engine.Sync(0x2b, Bytes(7, 0), 0)));
        Fail("decSetEx", 1);
        EXPECT_EQ(1u, b.engine.Sync(0x2b, BytesOf(ex), 0).result);
        b.engine.Stop();
    });
}

TEST(McDecoderTest, StopPausesAndTheMoveStateFindsTheDecodersPort)
{
    ExpectChildPasses([] {
        DecBooted b;
        // The stop request is carried out as the adapter's decPause, so a refusal of that call
        // turns the answer into 1.
        EXPECT_EQ(0u, b.engine.Sync(0x2f, {}, 0).result);
        Fail("decPause", 1);
        EXPECT_EQ(1u, b.engine.Sync(0x2f, {}, 0).result);

        // No plugged-in port among 52..60 shows stream 0.
        EXPECT_EQ(12u, b.engine.Sync(0x67, {}, 0, 1).result);
        // Three ports show stream 0, and only 55 qualifies. Port 53 is in the range but has link
        // state 0, and 61 is plugged in but lies past 60.
        g_inPortManager[53].info.stmNo = 0;
        g_inPortManager[53].info.linkState = 0;
        g_inPortManager[55].info.videoPort = 55;
        g_inPortManager[55].info.stmNo = 0;
        g_inPortManager[55].info.linkState = 1;
        g_inPortManager[61].info.stmNo = 0;  // past the decoder-fed ports
        g_inPortManager[61].info.linkState = 1;
        TheFakes().moveStateResult = 4;
        // The state 9 is handed on as 1 and 0 stays 0, so a nonzero state reaches the control as
        // 1. The control's own result, 4, is answered unchanged in both cases.
        EXPECT_EQ(4u, b.engine.Sync(0x67, {}, 0, 9).result);  // its result passes through
        EXPECT_EQ(55u, TheFakes().lastMovePort.load());
        EXPECT_EQ(1u, TheFakes().lastMoveState.load());
        EXPECT_EQ(4u, b.engine.Sync(0x67, {}, 0, 0).result);
        EXPECT_EQ(0u, TheFakes().lastMoveState.load());
        b.engine.Stop();
    });
}

}  // namespace
