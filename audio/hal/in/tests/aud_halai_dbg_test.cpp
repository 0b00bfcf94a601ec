// The input HAL's debug commands through libnuvi_audio_halai loaded by path,
// as the engine's debug module calls them: resolved by name, the text
// collected from the debug-output callback of the registered table. Device
// tests bring the library up on the virtual backend (no sound server) and
// park the capture thread in its frame callback while a command reads.
#include <map>
#include <sstream>

#include "ai_engine_recorder.h"
#include "aud_hal_ai_dbg.h"
#include "hal_dbg_collector.h"
#include "hal_library_test.h"

namespace {

using hal_dbg_test::Collector;
using hal_dbg_test::Gate;
using hal_dbg_test::Piece;
using nuvi::testing::WaitFor;

constexpr char kHalAiFile[] = "libnuvi_audio_halai.so";
constexpr u32 kVirtualBackend = 6;
typedef i32 (*DbgCommand)(u32, char **, u32, u32);

u32 GatedPutFrame(const AudAiPutFrameInfo *)
{
    Gate::Get().Pass();
    return AUD_HAL_OK;
}

class HalAiDbgTest : public HalLibraryTest<kHalAiFile> {
protected:
    // The library stays loaded to the end, as in the engine: its allocation
    // monitor keeps its record tables for the process, and unloading the
    // library would orphan them.
    static void TearDownTestSuite() {}

    void SetUp() override
    {
        ASSERT_NE(nullptr, handle_);
        cmd_ = Resolve<decltype(&AIAdaptCMDControl)>("AIAdaptCMDControl");
        reg_ = Resolve<decltype(&AiAdaptRegCallBackFunc)>("AiAdaptRegCallBackFunc");
        sco_ = Resolve<decltype(&AiAdaptSetScoSampleFunc)>("AiAdaptSetScoSampleFunc");
        for (const char *name : {"AudhaiDbgGetVersion", "AudhaiDbgGetHalAIInfo", "AudhaiDbgGetIISInfo",
                                 "AudhaiDbgShowSlotData", "AudhaiDbgGetPcmDevInfo", "AudhaiDbgGetPcmCallTime"}) {
            commands_[name] = Resolve<DbgCommand>(name);
        }
        ai_test::Recorder::Get().Clear();
        Collector::Get().Clear();
    }
    void TearDown() override
    {
        Gate::Get().Release();
        if (cmd_ != nullptr) {
            u32 zero = 0;
            EXPECT_EQ(AUD_HAL_OK, cmd_(AIADAPT_E_CMD_SET_SLEEP_STATE, &zero));
            EXPECT_EQ(AUD_HAL_OK, cmd_(AIADAPT_E_CMD_SET_SR_ENABLE, &zero));
            EXPECT_EQ(AUD_HAL_OK, cmd_(AIADAPT_E_CMD_UNINIT, nullptr));
            EXPECT_TRUE(WaitFor([] { return ai_test::CaptureThreads() == 0; })) << "capture threads still run";
        }
        // Taken after the threads ended: what they recorded is ordered
        // before the recorder goes at the end of the program.
        ai_test::Recorder::Get().Clear();
    }

    // Command 0, the table (with or without the debug output), the SCO
    // sample and the processor roles, as the engine starts the library.
    void StartAsEngine(bool withDebugOutput = true)
    {
        ASSERT_EQ(AUD_HAL_OK, cmd_(AIADAPT_E_CMD_INIT, nullptr));
        AudAiCallbackFuncs table = ai_test::EngineCallbacks();
        table.putFrameFunc = GatedPutFrame;
        table.debugSendFunc = withDebugOutput ? Collector::Send : nullptr;
        ASSERT_EQ(0u, reg_(&table));
        ASSERT_EQ(AUD_HAL_OK, sco_(1));
        u32 cpu[5] = {1, 1, 1, 0, 0};
        ASSERT_EQ(AUD_HAL_OK, cmd_(AIADAPT_E_CMD_SET_CPU_INFO, cpu));
    }

    // Brings the staged devices up with the share input open on the virtual
    // backend, and waits until its thread hands frames over.
    void BringUpShareOpen()
    {
        StartAsEngine();
        ai_test::XmlOptions options;
        options.shareBackend = kVirtualBackend;
        options.shareDefaultOpen = true;
        std::string root = ai_test::StageConfig(dir_.path(), options);
        ASSERT_EQ(AUD_HAL_OK, cmd_(AIADAPT_E_CMD_SET_TERM_TYPE, const_cast<char *>(root.c_str())));
        ASSERT_TRUE(Gate::Get().WaitPasses(5)) << ai_test::Recorder::Get().Logs();
    }

    i32 Run(const char *name, std::vector<const char *> args, u32 a = 0x11, u32 b = 0x22)
    {
        std::vector<char *> argv;
        for (const char *arg : args) {
            argv.push_back(const_cast<char *>(arg));
        }
        return commands_[name]((u32)argv.size(), argv.empty() ? nullptr : argv.data(), a, b);
    }
    std::string RunText(const char *name, std::vector<const char *> args, i32 expected = 0)
    {
        Collector::Get().Clear();
        EXPECT_EQ(expected, Run(name, args)) << name;
        return Collector::Get().Text();
    }

    nuvi::testing::TempDir dir_;
    decltype(&AIAdaptCMDControl) cmd_ = nullptr;
    decltype(&AiAdaptRegCallBackFunc) reg_ = nullptr;
    decltype(&AiAdaptSetScoSampleFunc) sco_ = nullptr;
    std::map<std::string, DbgCommand> commands_;
};

// Positions of labels in text, each after the one before; npos once missing.
void ExpectInOrder(const std::string &text, const std::vector<std::string> &labels)
{
    size_t at = 0;
    for (const std::string &label : labels) {
        size_t found = text.find(label, at);
        ASSERT_NE(std::string::npos, found) << label << " missing or out of order in\n" << text;
        at = found + label.size();
    }
}

// The values of one history text (title removed): its lines of values.
std::vector<std::vector<std::string>> HistoryLines(const std::string &body)
{
    std::vector<std::vector<std::string>> lines;
    size_t at = 0;
    while (at < body.size()) {
        size_t end = body.find("\r\n", at);
        std::string line = body.substr(at, end == std::string::npos ? std::string::npos : end - at);
        if (!line.empty()) {
            std::istringstream words(line);
            std::vector<std::string> values;
            for (std::string word; words >> word;) {
                values.push_back(word);
            }
            lines.push_back(values);
        }
        at = end == std::string::npos ? body.size() : end + 2;
    }
    return lines;
}

TEST_F(HalAiDbgTest, ExportsTheCommandsButNotThePrinters)
{
    for (const auto &command : commands_) {
        EXPECT_NE(nullptr, command.second) << command.first;
    }
    for (const char *name : {"AudhaiSendHalAIBaseStatus1", "AudhaiSendHalAICntInfo", "AudhaiPrintPcmDevInfo",
                             "AudHalDbgSend", "AudHalDbgSendHistory"}) {
        EXPECT_EQ(nullptr, dlsym(handle_, name)) << name;
    }
}

TEST_F(HalAiDbgTest, ArgumentsAreCheckedAndTheRequestWordsGoBack)
{
    StartAsEngine();
    struct Case {
        const char *command;
        std::vector<const char *> args;
        bool nullVector;  // argument count as given, no vector
        i32 result;
        const char *text;  // the one piece sent, null for nothing
    };
    const Case cases[] = {
        {"AudhaiDbgGetVersion", {}, false, 0, "Hal AI version: V2.1.0"},
        {"AudhaiDbgGetVersion", {"1"}, false, -1, "invalid param\r\n"},
        {"AudhaiDbgGetHalAIInfo", {"0"}, false, -1, "invalid param\r\n"},
        {"AudhaiDbgGetIISInfo", {"a", "b"}, false, -1, "invalid param\r\n"},
        {"AudhaiDbgGetPcmCallTime", {"1"}, false, -1, "invalid param\r\n"},
        {"AudhaiDbgGetPcmCallTime", {}, false, 0, nullptr},  // no device open
        {"AudhaiDbgGetPcmDevInfo", {}, false, -1, "invalid param\r\n"},
        {"AudhaiDbgGetPcmDevInfo", {"1"}, true, -1, "invalid param\r\n"},
        {"AudhaiDbgGetPcmDevInfo", {nullptr}, false, -1, "invalid param\r\n"},
        {"AudhaiDbgGetPcmDevInfo", {"true"}, false, -1, "invalid param\r\n"},
        {"AudhaiDbgGetPcmDevInfo", {"2"}, false, -1, "invalid param\r\n"},
        {"AudhaiDbgGetPcmDevInfo", {""}, false, -1, "invalid param\r\n"},
        {"AudhaiDbgGetPcmDevInfo", {"01"}, false, -1, "invalid param\r\n"},
        {"AudhaiDbgGetPcmDevInfo", {"1", "1"}, false, -1, "invalid param\r\n"},
        {"AudhaiDbgGetPcmDevInfo", {"1"}, false, 0, nullptr},  // no device open
        {"AudhaiDbgShowSlotData", {"x", "y", "z"}, false, 0, nullptr},
        {"AudhaiDbgShowSlotData", {}, false, 0, nullptr},
    };
    u32 word = 0x5000;
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.command) + " with " + std::to_string(c.args.size()) + " arguments");
        Collector::Get().Clear();
        u32 a = ++word;
        u32 b = 0xFFFF0000u | word;
        if (c.nullVector) {
            EXPECT_EQ(c.result, commands_[c.command]((u32)c.args.size(), nullptr, a, b));
        } else {
            EXPECT_EQ(c.result, Run(c.command, c.args, a, b));
        }
        std::vector<Piece> pieces = Collector::Get().Pieces();
        if (c.text == nullptr) {
            EXPECT_TRUE(pieces.empty()) << pieces.front().text;
            continue;
        }
        ASSERT_EQ(1u, pieces.size());
        EXPECT_EQ(c.text, pieces[0].text);
        EXPECT_EQ(strlen(c.text) + 1, pieces[0].length);
        EXPECT_EQ(a, pieces[0].a);
        EXPECT_EQ(b, pieces[0].b);
    }
}

TEST_F(HalAiDbgTest, WithoutTheDebugOutputCommandsAnswerAndSendNothing)
{
    StartAsEngine(false);
    EXPECT_EQ(0, Run("AudhaiDbgGetVersion", {}));
    EXPECT_EQ(0, Run("AudhaiDbgGetHalAIInfo", {}));
    EXPECT_EQ(0, Run("AudhaiDbgGetIISInfo", {}));
    EXPECT_EQ(-1, Run("AudhaiDbgGetPcmDevInfo", {"true"}));
    EXPECT_TRUE(Collector::Get().Pieces().empty());
}

TEST_F(HalAiDbgTest, HalAIInfoSendsTheBaseStatusThenTheCounts)
{
    StartAsEngine();
    u32 one = 1;
    ASSERT_EQ(AUD_HAL_OK, cmd_(AIADAPT_E_CMD_SET_SLEEP_STATE, &one));
    ASSERT_EQ(AUD_HAL_OK, cmd_(AIADAPT_E_CMD_SET_SR_ENABLE, &one));
    ASSERT_EQ(0, Run("AudhaiDbgGetHalAIInfo", {}));
    std::vector<Piece> pieces = Collector::Get().Pieces();
    ASSERT_EQ(2u, pieces.size());

    const std::string &base = pieces[0].text;
    EXPECT_EQ(0u, base.find("\r\n-------------------------HalAI Base Status---------------------\r\n")) << base;
    // Three cells a row, in order; values left-aligned in their widths.
    EXPECT_NE(std::string::npos, base.find("| terminalType        : 9       | aiThreadRunFlag     : 1       "
                                           "| audSleepState       : 1       \r\n"))
        << base;
    EXPECT_NE(std::string::npos, base.find("| isCodecCpu          : 1       | is3ACpu             : 1       "
                                           "| isMasterCpu         : 1       \r\n"))
        << base;
    ExpectInOrder(base, {"| isOpsOnCpu          : 0", "| srEnable            : 1", "| bLineInInsert",
                         "| bIIS1InResetFlag    : 1", "| iisNeedReset", "| iisReopenTest",
                         "| bAIOActiveAiThread  : 1", "| bPcmReopenScheme    : 1", "| audMicRcvEnable",
                         "| arrayMicCtrl        : 0", "| scoSample           : 1       "});

    const std::string &counts = pieces[1].text;
    EXPECT_EQ(0u, counts.find("\r\n-------------------------HalAI Count Info---------------------\r\n")) << counts;
    ExpectInOrder(counts, {"| iis1InProCnt        : 0         ", "| hdmi1InProCnt", "| uacInProCnt      ",
                           "\r\n| iisResetCnt", "| driveAICnt          : 0         "});
}

TEST_F(HalAiDbgTest, IisInfoListsTheFrameHeaderCheckAndEachI2sInput)
{
    StartAsEngine();
    std::string expected =
        "-------------------------HalAI IIS Info---------------------\r\n"
        "ulSlotDataCnt: 0\r\nlSlotHeadIndex: 0\r\nlLostMach: 0\r\n";
    for (int i = 0; i < 3; i++) {
        std::string n = "iis" + std::to_string(i);
        expected += "-----------------------------------\r\n" + n + " badSlotDataCnt : 0\r\n" + n +
                    " frameConnectCnt: 0\r\n" + n + " continuityBadSlotCnt: 0\r\n" + n + " d0d1NotSyncCnt : 0\r\n" +
                    n + " d0d1Gap(d1-d0) : 0 0 0\r\n" + n + " d0d1MaxGap(d1-d0) : 0[0]\r\n";
    }
    expected += "\r\n";
    std::vector<Piece> pieces;
    ASSERT_EQ(0, Run("AudhaiDbgGetIISInfo", {}));
    pieces = Collector::Get().Pieces();
    ASSERT_EQ(1u, pieces.size());
    EXPECT_EQ(expected, pieces[0].text);
}

TEST_F(HalAiDbgTest, DeviceTablesShowEveryUsedDeviceOrOnlyTheOpenOnes)
{
    BringUpShareOpen();
    ASSERT_TRUE(Gate::Get().Park());

    std::string all = RunText("AudhaiDbgGetPcmDevInfo", {"0"});
    std::vector<std::string> titles = hal_dbg_test::Titles(all, " INFO*");
    std::vector<std::string> expected;
    for (const char *name : {"HDMI1", "UsbMic1", "UsbMic2", "UsbMic3", "UsbMic4", "UsbMic5", "UsbMic6", "OpsIn",
                             "ShareIn", "UltraMic"}) {
        expected.push_back(std::string("**********") + name + " INFO****************************");
    }
    EXPECT_EQ(expected, titles);
    EXPECT_EQ(10u, Collector::Get().Pieces().size()) << "one piece per device";

    std::string open = RunText("AudhaiDbgGetPcmDevInfo", {"1"});
    ASSERT_EQ(std::vector<std::string>{expected[8]}, hal_dbg_test::Titles(open, " INFO*"));
    ExpectInOrder(open, {"| pcmDevID             :19       ", "| deviceIsUsed         :1        ",
                         "| pcmOpenFlag          :1        \r\n", "| isReady", "| pcmStatus            :1        ",
                         "| cardId", "| devicesId", "| subDvcId", "| enaleTimeRecord",
                         "| threadCreated        :1        ", "| createTheadFiledCnt", "| tryCreateTheadCnt",
                         "| processFailedCnt", "| runTimes", "| retNoneZreoTime", "| pcmMaxBlockTime",
                         "| pcmBlockTime", "| pcmCallTime", "| pcmMaxCallTime", "| blockTimeOut", "| callTimeOut",
                         "| blockTimeLess", "| pcmReturnErrTimes", "| reOpenPcmDevTimes", "| taskAffinity         :255",
                         "| isDriver             :1        ", "| streamProcMaxErrCnt", "| AudioType            :6        ",
                         "| pcmCfg.channels      :2        ", "| pcmCfg.rate          :48000    ", "| reOpenCnt",
                         "| pcmCfg.format        :0        ", "| pcmCfg.period_size   :384      ",
                         "| pcmCfg.period_count  :4        ", "| halBlockMaxTime"});
    EXPECT_EQ("\r\n", open.substr(open.size() - 2));
    for (const char *outputOnly : {"retryCount", "fillZeroTimes", "getEmptyCnt", "contEmptyCnt", "streamMaxErrCnt"}) {
        EXPECT_EQ(std::string::npos, all.find(outputOnly)) << outputOnly;
    }
}

TEST_F(HalAiDbgTest, CallTimeSwitchesRecordingOnAndSendsBothHistoriesInPieces)
{
    BringUpShareOpen();
    // An open device records its first 1000 periods, then stops recording.
    const std::string recordOff = "| enaleTimeRecord      :0        ";
    const std::string recordOn = "| enaleTimeRecord      :1        ";
    ASSERT_TRUE(WaitFor(
        [&] {
            bool parked = Gate::Get().Park();
            std::string table = RunText("AudhaiDbgGetPcmDevInfo", {"1"});
            Gate::Get().Release();
            return parked && table.find(recordOff) != std::string::npos;
        },
        std::chrono::seconds(30)));

    ASSERT_TRUE(Gate::Get().Park());
    Collector::Get().Clear();
    ASSERT_EQ(0, Run("AudhaiDbgGetPcmCallTime", {}, 0x77, 0x88));
    std::vector<Piece> pieces = Collector::Get().Pieces();
    ASSERT_GE(pieces.size(), 4u) << "each history of 1000 values takes more than one piece";
    std::string text;
    for (const Piece &piece : pieces) {
        EXPECT_LE(piece.length, 2048u);
        EXPECT_EQ(0x77u, piece.a);
        EXPECT_EQ(0x88u, piece.b);
        text += piece.text;
    }
    const std::string callTitle = "\r\n*****ShareIn Call Interval****: \r\n";
    const std::string blockTitle = "\r\n*****ShareIn Block Interval****: \r\n";
    ASSERT_EQ(0u, text.find(callTitle)) << text.substr(0, 80);
    size_t block = text.find(blockTitle);
    ASSERT_NE(std::string::npos, block);
    std::string bodies[2] = {text.substr(callTitle.size(), block - callTitle.size()),
                             text.substr(block + blockTitle.size())};
    for (const std::string &body : bodies) {
        std::vector<std::vector<std::string>> lines = HistoryLines(body);
        ASSERT_EQ(50u, lines.size());
        for (const std::vector<std::string> &line : lines) {
            EXPECT_EQ(20u, line.size());
            for (const std::string &value : line) {
                EXPECT_EQ(std::string::npos, value.find_first_not_of("0123456789")) << value;
            }
        }
    }
    // The recorded call intervals are about one period of 8000 us each.
    std::vector<std::vector<std::string>> calls = HistoryLines(bodies[0]);
    EXPECT_GE(std::stoul(calls[49][19]), 1000u);
    EXPECT_GE(std::stoul(calls[25][0]), 1000u);

    std::string table = RunText("AudhaiDbgGetPcmDevInfo", {"1"});
    EXPECT_NE(std::string::npos, table.find(recordOn)) << table;
}

}  // namespace
