// libnuvi_audio_halao loaded as the engine loads it: by absolute path from
// the build's library folder, its entry points resolved by name.
#include <string>
#include <vector>

#include "aud_hal_ao.h"
#include "hal_library_test.h"

namespace {

std::vector<std::string> g_firstLog;
std::vector<std::string> g_secondLog;

void FirstLog(u32, const char *, u32, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    g_firstLog.push_back(FormatHalLog(format, args));
    va_end(args);
}
void SecondLog(u32, const char *, u32, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    g_secondLog.push_back(FormatHalLog(format, args));
    va_end(args);
}

constexpr char kHalAoFile[] = "libnuvi_audio_halao.so";

class HalAoTest : public HalLibraryTest<kHalAoFile> {
protected:
    void SetUp() override
    {
        ASSERT_NE(nullptr, handle_);
        cmd_ = Resolve<decltype(&AoAdaptCmdControl)>("AoAdaptCmdControl");
        reg_ = Resolve<decltype(&AoAdaptRegCallbackFunc)>("AoAdaptRegCallbackFunc");
        proc_ = Resolve<decltype(&AoAdaptProcOutputData)>("AoAdaptProcOutputData");
        sco_ = Resolve<decltype(&AoAdaptSetScoSample)>("AoAdaptSetScoSample");
        lineIn_ = Resolve<decltype(&AoAdaptSetLineInToMainOut)>("AoAdaptSetLineInToMainOut");
        g_firstLog.clear();
        g_secondLog.clear();
    }
    decltype(&AoAdaptCmdControl) cmd_ = nullptr;
    decltype(&AoAdaptRegCallbackFunc) reg_ = nullptr;
    decltype(&AoAdaptProcOutputData) proc_ = nullptr;
    decltype(&AoAdaptSetScoSample) sco_ = nullptr;
    decltype(&AoAdaptSetLineInToMainOut) lineIn_ = nullptr;
};

TEST_F(HalAoTest, ExportsOnlyItsEntryPoints)
{
    for (const char *name : {"g_halAOInfo", "AudGetHalAOInfoPtr", "AoAdaptInit"}) {
        EXPECT_EQ(nullptr, dlsym(handle_, name)) << name;
    }
}

TEST_F(HalAoTest, InitialisationSucceedsAndEveryOtherCommandHasNoHandler)
{
    u32 word = 1;
    EXPECT_EQ(AUD_HAL_OK, cmd_(AOADAPT_E_CMD_INIT, nullptr));
    EXPECT_EQ(AUD_HAL_OK, cmd_(AOADAPT_E_CMD_INIT, &word));
    for (u32 command : {1u, 2u, 3u, 10u, 27u, 35u, 43u, 44u, 48u, 49u, 0xFFFFFFFFu}) {
        EXPECT_EQ(AUD_HAL_ERR_NO_HANDLER, cmd_(command, &word)) << command;
        EXPECT_EQ(AUD_HAL_ERR_NO_HANDLER, cmd_(command, nullptr)) << command;
    }
}

TEST_F(HalAoTest, RegistrationTakesTheTableAndItsLogSink)
{
    EXPECT_EQ(AUD_HAL_ERR_NULL, reg_(nullptr));

    AudAoCallbackFuncs first{};
    first.logFunc = FirstLog;
    ASSERT_EQ(AUD_HAL_OK, reg_(&first));
    ASSERT_EQ(1u, g_firstLog.size());
    EXPECT_EQ("RegCallbackFunc success!!!", g_firstLog[0]);
    EXPECT_EQ(AUD_HAL_OK, sco_(1));
    EXPECT_EQ("Adapt Set ScoSample[1]", g_firstLog.back());

    // A second registration replaces the whole table, the log sink with it.
    AudAoCallbackFuncs second{};
    second.logFunc = SecondLog;
    ASSERT_EQ(AUD_HAL_OK, reg_(&second));
    const size_t before = g_firstLog.size();
    EXPECT_EQ(AUD_HAL_OK, sco_(0));
    EXPECT_EQ(before, g_firstLog.size());
    EXPECT_EQ("Adapt Set ScoSample[0]", g_secondLog.back());

    // Without a log slot nothing is written anywhere.
    AudAoCallbackFuncs silent{};
    ASSERT_EQ(AUD_HAL_OK, reg_(&silent));
    EXPECT_EQ(AUD_HAL_OK, sco_(1));
    EXPECT_EQ(2u, g_secondLog.size());
}

TEST_F(HalAoTest, AnOutputPeriodIsNotReportedAsFilled)
{
    static i16 buffers[AUD_AO_OUTPUT_EQUIP_NUM][AUD_AO_PERIOD_SAMPLES];
    AudAoOutData data{};
    for (u32 i = 0; i < AUD_AO_OUTPUT_EQUIP_NUM; i++) {
        data.outDataPtr[i] = buffers[i];
    }
    data.dataLen = AUD_AO_PERIOD_SAMPLES * sizeof(i16);
    EXPECT_EQ(1u, proc_(&data));
    EXPECT_EQ(1u, proc_(nullptr));
    lineIn_(nullptr, 2, 1);
}

}  // namespace
