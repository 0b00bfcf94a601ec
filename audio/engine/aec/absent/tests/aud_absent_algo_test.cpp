// The absent algorithm families: every call gives its fixed result and
// leaves what it was handed as it was.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "aud_absent_algo.h"

namespace {

// Written out instead of using AUD_ABSENT_FAIL, so that a change to the macro's value makes the
// test fail.
constexpr u32 kFail = 0xFFFFFFFFu;

TEST(AbsentAlgoTest, EachCallGivesItsFixedResult)
{
    // The calls that take a pointer get the address of this variable where a stray write should
    // show; the check after the loop proves that it is still 0.
    int dummy = 0;
    void *p = &dummy;
    struct Case {
        const char *name;
        // std::function lets lambdas with and without a capture share one vector, and it delays
        // each call until the loop runs.
        std::function<u32()> call;
        u32 expected;
    };
    // One row for each call with a plain result. Several rows pass null pointers, which works
    // because the functions read no argument. The localisation version, the DSA version record and
    // the two MOS scores are checked in the next test, since they need output variables.
    const std::vector<Case> cases = {
        {"AudAoResolveWaterMarkInfo", [] { return AudAoResolveWaterMarkInfo(); }, 0},
        {"AudInitWaterMark", [] { return AudInitWaterMark(); }, 0},
        {"ZORIZA_DSA_Create", [p] { return ZORIZA_DSA_Create(p); }, kFail},
        {"ZORIZA_DSA_Check", [p] { return ZORIZA_DSA_Check(p); }, kFail},
        {"ZORIZA_DSA_Size", [p] { return ZORIZA_DSA_Size(p); }, kFail},
        {"ZORIZA_DSA_Init", [] { return ZORIZA_DSA_Init(); }, kFail},
        {"ZORIZA_DSA_Process", [p] { return ZORIZA_DSA_Process(p, p, p, 384, 0); }, kFail},
        {"ZORIZA_DSA_SwitchMode", [p] { return ZORIZA_DSA_SwitchMode(p, 1, 2, 3); }, kFail},
        {"ZORIZA_DSA_SwitchQMF", [p] { return ZORIZA_DSA_SwitchQMF(p); }, kFail},
        {"ZORIZA_DSA_SetParams", [p] { return ZORIZA_DSA_SetParams(p, p); }, kFail},
        {"ZORIZA_DSA_GetParams", [p] { return ZORIZA_DSA_GetParams(p, p); }, kFail},
        {"ZORIZA_DSA_SetFenceSwitch", [p] { return ZORIZA_DSA_SetFenceSwitch(p, 1); }, kFail},
        {"ZORIZA_DSA_Delete", [p] { return ZORIZA_DSA_Delete(p); }, kFail},
        {"ZORIZA_DSA_GetVersion", [p] { return ZORIZA_DSA_GetVersion(p); }, kFail},
        {"ZORIZA_Sd_Locn_Check", [p] { return ZORIZA_Sd_Locn_Check(p); }, kFail},
        {"ZORIZA_Sd_Locn_Size", [] { return ZORIZA_Sd_Locn_Size(); }, 0},
        {"ZORIZA_Sd_Locn_Init_API", [p] { return ZORIZA_Sd_Locn_Init_API(p); }, kFail},
        {"ZORIZA_Sd_locn_Process_API", [] { return ZORIZA_Sd_locn_Process_API(); }, kFail},
        {"ZORIZA_Sd_Locn_Control", [p] { return ZORIZA_Sd_Locn_Control(p); }, 0xEF000000u},
        {"ZORIZA_Sd_Locn_SetNewDelayTable", [p] { return ZORIZA_Sd_Locn_SetNewDelayTable(p); }, kFail},
        {"ZORIZA_Sd_Locn_SetParams", [p] { return ZORIZA_Sd_Locn_SetParams(p, p); }, kFail},
        {"ZORIZA_Sd_Locn_GetParams", [p] { return ZORIZA_Sd_Locn_GetParams(p, p); }, kFail},
        {"ZORIZA_Sd_Locn_ControlDspStatus", [p] { return ZORIZA_Sd_Locn_ControlDspStatus(p); }, 0xEF000000u},
        {"SdlocnRegXpuCallBack", [] { return SdlocnRegXpuCallBack(nullptr); }, 0},
        {"ZORIZA_Sd_locn_Process_API_16MS", [] { return ZORIZA_Sd_locn_Process_API_16MS(); }, 0},
        {"ZORIZA_Sd_Locn_SetNewDelayTableEx", [p] { return ZORIZA_Sd_Locn_SetNewDelayTableEx(p); }, 0},
        {"MosInit", [] { return MosInit("a", "b", "c", nullptr); }, 0},
        {"MosCalculateFFT", [] { return MosCalculateFFT(nullptr, nullptr, 0); }, 0},
        {"InitResource", [] { return InitResource(); }, kFail},
        {"AccousticBaffleInitResTwoCall", [] { return AccousticBaffleInitResTwoCall(nullptr); }, kFail},
        {"AbDestroyResource", [] { return AbDestroyResource(); }, kFail},
        {"AbDestroy", [] { return AbDestroy(); }, kFail},
        {"AbProcessAbResTwoCall",
         [] {
             return AbProcessAbResTwoCall(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0, nullptr, nullptr, 1);
         },
         kFail},
        {"AbSetModelPath", [] { return AbSetModelPath(); }, kFail},
    };
    for (const Case &c : cases) {
        // EXPECT and not ASSERT, so that one wrong row does not hide the later ones; the name
        // tells which row failed.
        EXPECT_EQ(c.expected, c.call()) << c.name;
    }
    EXPECT_EQ(0, dummy);
}

TEST(AbsentAlgoTest, OutputsAreLeftAsTheCallerSetThem)
{
    // The localisation version is the one output written.
    const char *version = nullptr;
    // The pointer starts as null, so a non-null value afterwards shows that this call wrote it.
    EXPECT_EQ(0u, ZORIZA_Sd_Locn_Version(&version));
    ASSERT_NE(nullptr, version);
    EXPECT_STREQ("NULL", version);
    // A null output pointer has to be accepted with the same result.
    EXPECT_EQ(0u, ZORIZA_Sd_Locn_Version(nullptr));

    const ZorizaDsaVersion dsa = ZORIZA_DSA_Version();
    const ZorizaDsaVersion zero{};
    // The record is a plain byte array without padding, so memcmp compares exactly its 220 bytes.
    EXPECT_EQ(0, memcmp(&dsa, &zero, sizeof(dsa)));

    // Both values are exact in binary floating point, so the later EXPECT_EQ can compare them
    // without a tolerance.
    float sig = 4.5f;
    float bak = 3.25f;
    int model = 7;
    // The handle starts at a real address and not at null, so clearing it would be noticed as well
    // as replacing it.
    void *handle = &model;
    EXPECT_EQ(0u, MosInit("fft", "sig", "bak", &handle));
    EXPECT_EQ(&model, handle);
    EXPECT_EQ(0u, MosCalculateSig(handle, &sig));
    EXPECT_EQ(0u, MosCalculateBak(handle, &bak));
    MosDel(handle);
    EXPECT_EQ(4.5f, sig);
    EXPECT_EQ(3.25f, bak);

    std::vector<float> in(1536, 0.5f);
    // The fill of -1 differs from the input's 0.5 and from 0, so copying the input or clearing the
    // output would both show.
    std::vector<float> bands(1536, -1.0f);
    std::vector<float> state(64, 2.0f);
    AbThreeBandAnalysisCC(in.data(), bands.data(), state.data(), 1536);
    // The same vector now serves as the synthesis output, so the single comparison below covers
    // both band calls.
    AB_ThreeBandSynthesis(in.data(), bands.data(), 1536);
    EXPECT_EQ(std::vector<float>(1536, -1.0f), bands);
    EXPECT_EQ(std::vector<float>(64, 2.0f), state);

    void *ab = &model;
    // A failed create must leave the caller's handle alone too, not just return the failure code.
    EXPECT_EQ(kFail, AccousticBaffleInitResTwoCall(&ab));
    EXPECT_EQ(&model, ab);

    std::vector<i16> samples(512, 9);
    // The left plane is the first 256 samples and the right plane the other 256 of one vector, so
    // one comparison covers both.
    AudAoWaterMarkProcess(samples.data(), samples.data() + 256, 256);
    AudWaterMarkDel();
    AudSetWaterMarkDelta();
    AudSetWaterMarkXZ();
    AudSetWaterMarkTpl();
    AudSetWaterMarkA();
    EXPECT_EQ(std::vector<i16>(512, 9), samples);
}

}  // namespace
