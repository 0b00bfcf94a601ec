// libnuvi_audio_halai loaded as the engine loads it: by absolute path from
// the build's library folder, its entry points resolved by name.
#include <string>
#include <vector>

#include "aud_hal_ai.h"
#include "hal_library_test.h"

namespace {

std::vector<std::string> g_log;

void CaptureLog(u32, const char *, u32, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    g_log.push_back(FormatHalLog(format, args));
    va_end(args);
}

constexpr char kHalAiFile[] = "libnuvi_audio_halai.so";

class HalAiTest : public HalLibraryTest<kHalAiFile> {
protected:
    void SetUp() override
    {
        ASSERT_NE(nullptr, handle_);
        cmd_ = Resolve<decltype(&AIAdaptCMDControl)>("AIAdaptCMDControl");
        reg_ = Resolve<decltype(&AiAdaptRegCallBackFunc)>("AiAdaptRegCallBackFunc");
        sco_ = Resolve<decltype(&AiAdaptSetScoSampleFunc)>("AiAdaptSetScoSampleFunc");
        g_log.clear();
    }
    decltype(&AIAdaptCMDControl) cmd_ = nullptr;
    decltype(&AiAdaptRegCallBackFunc) reg_ = nullptr;
    decltype(&AiAdaptSetScoSampleFunc) sco_ = nullptr;
};

TEST_F(HalAiTest, ExportsOnlyItsEntryPoints)
{
    for (const char *name : {"g_halAIInfo", "AIAdaptInit", "AudsAIAdaptInit"}) {
        EXPECT_EQ(nullptr, dlsym(handle_, name)) << name;
    }
}

TEST_F(HalAiTest, InitialisationSucceedsAndEveryOtherCommandHasNoHandler)
{
    u32 word = 1;
    EXPECT_EQ(AUD_HAL_OK, cmd_(AIADAPT_E_CMD_INIT, nullptr));
    for (u32 command : {1u, 2u, 3u, 7u, 24u, 29u, 31u, 34u, 35u, 0xFFFFFFFFu}) {
        EXPECT_EQ(AUD_HAL_ERR_NO_HANDLER, cmd_(command, &word)) << command;
        EXPECT_EQ(AUD_HAL_ERR_NO_HANDLER, cmd_(command, nullptr)) << command;
    }
}

TEST_F(HalAiTest, RegistrationTakesTheTableAndInitialisationKeepsTheLogSlot)
{
    EXPECT_NE(0u, reg_(nullptr));

    AudAiCallbackFuncs table{};
    table.logFunc = CaptureLog;
    ASSERT_EQ(0u, reg_(&table));
    EXPECT_EQ(AUD_HAL_OK, sco_(1));
    ASSERT_EQ(1u, g_log.size());
    EXPECT_EQ("AI adapt set SCO sample[1]", g_log[0]);

    // Command 0 clears slots 0 to 9 only: the log slot stays.
    EXPECT_EQ(AUD_HAL_OK, cmd_(AIADAPT_E_CMD_INIT, nullptr));
    EXPECT_EQ(AUD_HAL_OK, sco_(0));
    ASSERT_EQ(2u, g_log.size());
    EXPECT_EQ("AI adapt set SCO sample[0]", g_log[1]);

    AudAiCallbackFuncs silent{};
    ASSERT_EQ(0u, reg_(&silent));
    EXPECT_EQ(AUD_HAL_OK, sco_(1));
    EXPECT_EQ(2u, g_log.size());
}

}  // namespace
