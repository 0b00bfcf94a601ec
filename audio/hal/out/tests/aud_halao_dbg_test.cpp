// The output HAL's debug commands through libnuvi_audio_halao loaded by
// path, as the engine's debug module calls them: resolved by name, the text
// collected from the debug-output callback of the registered table. Device
// tests bring two output devices up on the virtual backend (no sound
// server), one of them open, and park its playback thread in the data
// callback while a command reads.
#include <map>
#include <sstream>

#include "aud_hal_ao.h"
#include "aud_hal_ao_dbg.h"
#include "hal_dbg_collector.h"
#include "hal_library_test.h"

namespace {

using hal_dbg_test::Collector;
using hal_dbg_test::Gate;
using hal_dbg_test::Piece;
using nuvi::testing::WaitFor;

constexpr char kHalAoFile[] = "libnuvi_audio_halao.so";
// The first two parameters are the argument count and vector. The last two are request words that
// come back unchanged with each piece of text a command sends.
typedef i32 (*DbgCommand)(u32, char **, u32, u32);

// Guards g_logs, because playback threads log as well as the test's own thread.
std::mutex g_logMu;
std::vector<std::string> g_logs;

// Keeps only the formatted text and drops the three leading arguments. The line is built before
// the lock is taken, so threads wait for each other only during the push.
void Log(u32, const char *, u32, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    std::string line = FormatHalLog(format, args);
    va_end(args);
    std::lock_guard<std::mutex> lock(g_logMu);
    g_logs.push_back(line);
}
// Joins the lines under the lock into a copy, which BringUp appends to its failure messages.
std::string Logs()
{
    std::lock_guard<std::mutex> lock(g_logMu);
    std::string all;
    for (const std::string &line : g_logs) {
        all += line + "\n";
    }
    return all;
}

// The engine's side: data is one silent period, every setting answers success.
u32 GetData(u32, AudAoDataReq *request, u32)
{
    // Passing the gate comes first, so a parked playback thread is held before it touches the
    // buffer, and a pass counts even when the request or its buffer is null.
    Gate::Get().Pass();
    if (request != nullptr && request->buffer != nullptr) {
        std::memset(request->buffer, 0, request->bytes);
    }
    return AUD_HAL_OK;
}
u32 SetMatrix(const AudAoMatrixCfg *) { return AUD_HAL_OK; }
u32 SetAoInfo(u32, const u32 *) { return AUD_HAL_OK; }
u32 SetOutputMap(u32, u32) { return AUD_HAL_OK; }
u32 SetNeedPlayDev(u32) { return AUD_HAL_OK; }
u32 SetUsbCard(u32) { return AUD_HAL_OK; }
u32 ProcRef(void) { return AUD_HAL_OK; }
u32 ProcTimes(void) { return 0; }
void DriveAo(void) {}
void PortEvent(u32, u32, u32) {}
void PortSupportList(void) {}
void VirtualStream(u32, const void *, u32, u32) {}
u32 UltraSound(void) { return 0; }

// The table starts value-initialised, so an entry not assigned below is null. With withDebugOutput
// false, debugSendFunc is null too, which is how a test takes away the commands' only way to send
// text.
AudAoCallbackFuncs EngineCallbacks(bool withDebugOutput)
{
    AudAoCallbackFuncs table{};
    table.getDataFunc = GetData;
    table.setMatrixMapFunc = SetMatrix;
    table.setAOInfoFunc = SetAoInfo;
    table.setOutputMapUsedFunc = SetOutputMap;
    // One stub serves both output-map entries, since they share a signature and the answer is the
    // same.
    table.setOutputMapEnableFunc = SetOutputMap;
    table.setNeedPlayDevFunc = SetNeedPlayDev;
    table.setUsbSpkCardIdFunc = SetUsbCard;
    table.procRefDataFunc = ProcRef;
    table.getProcTimesFunc = ProcTimes;
    table.driveAoFunc = DriveAo;
    table.logFunc = Log;
    table.outputPortEventFunc = PortEvent;
    table.debugSendFunc = withDebugOutput ? Collector::Send : nullptr;
    table.setPortSupportListFunc = PortSupportList;
    table.virtualIOStreamFunc = VirtualStream;
    table.getUltraSoundEnableFunc = UltraSound;
    return table;
}

// Two devices on the virtual backend: the soft speaker open at bring-up,
// the USB speaker used but closed.
std::string HalAoXml()
{
    // Both devices share this configuration. A period of 384 frames at 48000 Hz lasts 8 ms, which
    // sets how long the call-time test waits and what interval it expects. The device table test
    // looks for these same numbers in the printed text, so change them together.
    const std::string config =
        "<config channels=\"2\" rate=\"48000\" period_size=\"384\" period_count=\"4\" format=\"0\" start=\"0\" "
        "stop=\"0\" silence=\"0\" silence_size=\"0\" avail_min=\"0\" mode=\"0\"/>";
    return "<?xml version=\"1.0\"?>\n<audioconfig>\n<outputCapability terminaltype=\"9\">\n"
           "<item pcmid=\"AUDIO_E_PCM_DEV_SOFT_SPK_OUT\" audioType=\"6\" defaultopen=\"true\" "
           "activeAoThread=\"TRUE\">" +
           config +
           "<monitor type=\"AUDIO_PORT_SOFT_SPK\" outPort=\"AUDIO_OUTPORT_SOFT_SPK\"/><device>"
           "<item outPort=\"AUDIO_OUTPORT_SOFT_SPK\" mapUsed=\"true\" mapEnable=\"true\" channel=\"2\" "
           "equip=\"AUD_OUTPUT_E_SOFT_SPK_L\"/></device></item>\n"
           "<item pcmid=\"AUDIO_E_PCM_DEV_USB_SPK\" audioType=\"6\" defaultopen=\"false\" activeAoThread=\"TRUE\">" +
           config +
           "<monitor type=\"AUDIO_PORT_USB_SPK\" outPort=\"AUDIO_OUTPORT_USB_SPK\"/><device>"
           "<item outPort=\"AUDIO_OUTPORT_USB_SPK\" mapUsed=\"true\" mapEnable=\"true\" channel=\"2\" "
           "equip=\"AUD_OUTPUT_E_USB_SPK_L\"/></device></item>\n"
           "</outputCapability>\n</audioconfig>\n";
}

// Fixture for the debug commands. SetUp resolves the entry points from handle_, StartAsEngine
// registers the callbacks without any device, and BringUp goes on to a running playback thread.
// Each test must leave the library uninitialised for the next one, which TearDown sees to, because
// the library and the file's static state outlive a single test.
class HalAoDbgTest : public HalLibraryTest<kHalAoFile> {
protected:
    // The library stays loaded to the end, as in the engine: its allocation
    // monitor keeps its record tables for the process, and unloading the
    // library would orphan them.
    static void TearDownTestSuite() {}

    void SetUp() override
    {
        // A failed assertion here ends SetUp with cmd_ still null. GoogleTest runs TearDown all
        // the same, hence the null check there.
        ASSERT_NE(nullptr, handle_);
        cmd_ = Resolve<decltype(&AoAdaptCmdControl)>("AoAdaptCmdControl");
        reg_ = Resolve<decltype(&AoAdaptRegCallbackFunc)>("AoAdaptRegCallbackFunc");
        sco_ = Resolve<decltype(&AoAdaptSetScoSample)>("AoAdaptSetScoSample");
        // Run finds commands by these exact names. A name absent from this list would get a null
        // pointer from the map's operator[], so add new commands here first.
        for (const char *name :
             {"AudhaoDbgGetVersion", "AudhaoDbgGetHalAOInfo", "AudhaoDbgGetPcmDevInfo", "AudhaoDbgGetPcmCallTime"}) {
            commands_[name] = Resolve<DbgCommand>(name);
        }
        // Text and log lines of an earlier test would otherwise still be there, as both stores are
        // static.
        Collector::Get().Clear();
        std::lock_guard<std::mutex> lock(g_logMu);
        g_logs.clear();
    }
    void TearDown() override
    {
        // The gate opens before the uninit command: a thread still parked in GetData could not
        // finish, and the wait for zero playback threads would run out. Tests may therefore end
        // with the gate parked.
        Gate::Get().Release();
        if (cmd_ != nullptr) {
            EXPECT_EQ(AUD_HAL_OK, cmd_(AOADAPT_E_CMD_UNINIT, nullptr));
            // An expectation rather than an assertion, so the log is still cleared when a thread
            // lingers.
            EXPECT_TRUE(WaitFor([] { return PlaybackThreads() == 0; })) << "playback threads still run";
        }
        // Taken after the threads ended: what they logged is ordered before
        // the log goes at the end of the program.
        std::lock_guard<std::mutex> lock(g_logMu);
        g_logs.clear();
    }

    // Threads of this process named after a playback device ("AudPlay_").
    static int PlaybackThreads()
    {
        int count = 0;
        for (const std::string &tid : nuvi::testing::DirEntries("/proc/self/task")) {
            // rfind with start position 0 matches only at the beginning, so this is a prefix test.
            // Linux cuts thread names to 15 characters, which leaves the 8 of the prefix whole but
            // may shorten the device name after it.
            count += nuvi::testing::ReadFile("/proc/self/task/" + tid + "/comm").rfind("AudPlay_", 0) == 0 ? 1 : 0;
        }
        return count;
    }

    // Follows the engine's order: init, callback table, SCO sample, CPU roles. No configuration is
    // loaded, so no device is open afterwards. The function returns void because the ASSERT_
    // macros need it.
    void StartAsEngine(bool withDebugOutput = true)
    {
        ASSERT_EQ(AUD_HAL_OK, cmd_(AOADAPT_E_CMD_INIT, nullptr));
        AudAoCallbackFuncs table = EngineCallbacks(withDebugOutput);
        ASSERT_EQ(AUD_HAL_OK, reg_(&table));
        ASSERT_EQ(AUD_HAL_OK, sco_(1));
        // The status text is expected to show is3ACpu, isCodecCpu and isMasterCpu as 1 and
        // isOpsOnCpu as 0, so these words and the labels in the HalAOInfo test belong together.
        u32 cpu[4] = {1, 1, 1, 0};
        ASSERT_EQ(AUD_HAL_OK, cmd_(AOADAPT_E_CMD_SET_CPU_INFO, cpu));
    }

    void BringUp()
    {
        StartAsEngine();
        // The root ends in a slash because the command gets it as it stands, while the XML file is
        // staged below it in audio/.
        std::string root = dir_.path() + "/config/";
        nuvi::testing::RunProgram({"mkdir", "-p", root + "audio"});
        nuvi::testing::WriteFile(root + "audio/nuvi_audio_hal_ao.xml", HalAoXml());
        ASSERT_EQ(AUD_HAL_OK, cmd_(AOADAPT_E_CMD_TERMINAL_TYPE, const_cast<char *>(root.c_str()))) << Logs();
        // Five passes through the gate show that the open device's thread is really asking for
        // data, so a later Park has a thread to catch.
        ASSERT_TRUE(Gate::Get().WaitPasses(5)) << Logs();
    }

    // Copies the arguments into a plain char pointer vector that lives for the call. An empty list
    // goes over as count 0 with a null vector. The default request words serve tests that do not
    // check them.
    i32 Run(const char *name, std::vector<const char *> args, u32 a = 0x11, u32 b = 0x22)
    {
        std::vector<char *> argv;
        for (const char *arg : args) {
            argv.push_back(const_cast<char *>(arg));
        }
        return commands_[name]((u32)argv.size(), argv.empty() ? nullptr : argv.data(), a, b);
    }
    // Clears the collector first, so the text is this command's alone and the pieces can still be
    // examined afterwards, until the next run. A wrong result is recorded but the text is returned
    // anyway.
    std::string RunText(const char *name, std::vector<const char *> args, i32 expected = 0)
    {
        Collector::Get().Clear();
        EXPECT_EQ(expected, Run(name, args)) << name;
        return Collector::Get().Text();
    }

    nuvi::testing::TempDir dir_;
    decltype(&AoAdaptCmdControl) cmd_ = nullptr;
    decltype(&AoAdaptRegCallbackFunc) reg_ = nullptr;
    decltype(&AoAdaptSetScoSample) sco_ = nullptr;
    std::map<std::string, DbgCommand> commands_;
};

// Each search starts where the previous label ended, so a label listed twice must occur twice, and
// other text may stand between labels. With "a b a", the labels a, b, a pass, while b, a, b fail
// at the last one.
void ExpectInOrder(const std::string &text, const std::vector<std::string> &labels)
{
    size_t at = 0;
    for (const std::string &label : labels) {
        size_t found = text.find(label, at);
        ASSERT_NE(std::string::npos, found) << label << " missing or out of order in\n" << text;
        at = found + label.size();
    }
}

// Splits a history into rows at each CR LF and rows into words. For "1 2\r\n\r\n3\r\n" the row
// starts are 0, 5 and 7, the row at 5 is blank and dropped, and the result is {1, 2} and {3}.
std::vector<std::vector<std::string>> HistoryLines(const std::string &body)
{
    std::vector<std::vector<std::string>> lines;
    size_t at = 0;
    while (at < body.size()) {
        size_t end = body.find("\r\n", at);
        // Without a closing CR LF the rest of the text is the last row, and the position then
        // moves to the end, which stops the loop.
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

TEST_F(HalAoDbgTest, ExportsTheCommandsButNotThePrinters)
{
    for (const auto &command : commands_) {
        EXPECT_NE(nullptr, command.second) << command.first;
    }
    // These helpers must stay hidden: dlsym returns null for a symbol the library does not export.
    for (const char *name : {"AudhaoSendHalAOBaseStatus", "AudhaoSendHalAOCntInfo", "AudhaoPrintPcmDevInfo",
                             "AudHalDbgSend", "AudHalDbgSendHistory"}) {
        EXPECT_EQ(nullptr, dlsym(handle_, name)) << name;
    }
}

// Runs without a device, so an accepted device query answers 0 and sends nothing, while a refused
// one answers -1 and sends its message.
TEST_F(HalAoDbgTest, ArgumentsAreCheckedAndTheRequestWordsGoBack)
{
    StartAsEngine();
    struct Case {
        const char *command;
        std::vector<const char *> args;
        // Passes a null vector together with a non-zero count. This differs from the case with
        // {nullptr}, where the vector exists but its first entry is null.
        bool nullVector;
        i32 result;
        const char *text;  // the one piece sent, null for nothing
    };
    // Only AudhaoDbgGetPcmDevInfo takes an argument, and exactly one. Words, a sign, or a leading
    // blank before the digit are refused, so the text is matched strictly rather than parsed
    // leniently as a number.
    const Case cases[] = {
        {"AudhaoDbgGetVersion", {}, false, 0, "Hal AO version: V2.1.0"},
        {"AudhaoDbgGetVersion", {"0"}, false, -1, "invalid param\r\n"},
        {"AudhaoDbgGetHalAOInfo", {"1"}, false, -1, "invalid param\r\n"},
        {"AudhaoDbgGetPcmCallTime", {"x", "y"}, false, -1, "invalid param\r\n"},
        {"AudhaoDbgGetPcmCallTime", {}, false, 0, nullptr},  // no device open
        {"AudhaoDbgGetPcmDevInfo", {}, false, -1, "invalid param\r\n"},
        {"AudhaoDbgGetPcmDevInfo", {"0"}, true, -1, "invalid param\r\n"},
        {"AudhaoDbgGetPcmDevInfo", {nullptr}, false, -1, "invalid param\r\n"},
        {"AudhaoDbgGetPcmDevInfo", {"true"}, false, -1, "invalid param\r\n"},
        {"AudhaoDbgGetPcmDevInfo", {"TRUE"}, false, -1, "invalid param\r\n"},
        {"AudhaoDbgGetPcmDevInfo", {"-1"}, false, -1, "invalid param\r\n"},
        {"AudhaoDbgGetPcmDevInfo", {" 1"}, false, -1, "invalid param\r\n"},
        {"AudhaoDbgGetPcmDevInfo", {"0", "1"}, false, -1, "invalid param\r\n"},
        {"AudhaoDbgGetPcmDevInfo", {"1"}, false, 0, nullptr},  // no device open
    };
    u32 word = 0x9000;
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.command) + " with " + std::to_string(c.args.size()) + " arguments");
        Collector::Get().Clear();
        // Every case gets its own pair, the second word being the complement of the first: 0x9001
        // goes with 0xFFFF6FFE. Swapped words or words left from an earlier case therefore show
        // up.
        u32 a = ++word;
        u32 b = ~word;
        if (c.nullVector) {
            EXPECT_EQ(c.result, commands_[c.command]((u32)c.args.size(), nullptr, a, b));
        } else {
            EXPECT_EQ(c.result, Run(c.command, c.args, a, b));
        }
        std::vector<Piece> pieces = Collector::Get().Pieces();
        if (c.text == nullptr) {
            // The streamed part is evaluated only when the check fails, that is when there is a
            // piece, so front() never runs on an empty vector.
            EXPECT_TRUE(pieces.empty()) << pieces.front().text;
            continue;
        }
        ASSERT_EQ(1u, pieces.size());
        EXPECT_EQ(c.text, pieces[0].text);
        // The reported length counts the terminating zero: "invalid param\r\n" has 15 characters
        // and is sent as 16.
        EXPECT_EQ(strlen(c.text) + 1, pieces[0].length);
        EXPECT_EQ(a, pieces[0].a);
        EXPECT_EQ(b, pieces[0].b);
    }
}

// With debugSendFunc null the commands keep their normal results, 0 for accepted and -1 for
// refused arguments, and must not call through the missing entry.
TEST_F(HalAoDbgTest, WithoutTheDebugOutputCommandsAnswerAndSendNothing)
{
    StartAsEngine(false);
    EXPECT_EQ(0, Run("AudhaoDbgGetVersion", {}));
    EXPECT_EQ(0, Run("AudhaoDbgGetHalAOInfo", {}));
    EXPECT_EQ(-1, Run("AudhaoDbgGetPcmDevInfo", {"true"}));
    EXPECT_TRUE(Collector::Get().Pieces().empty());
}

TEST_F(HalAoDbgTest, HalAOInfoSendsStatusCountsPortsThenTheOutputEquipments)
{
    StartAsEngine();
    u32 one = 1;
    ASSERT_EQ(AUD_HAL_OK, cmd_(AOADAPT_E_CMD_SET_WA_ON, &one));
    ASSERT_EQ(AUD_HAL_OK, cmd_(AOADAPT_E_CMD_SET_SYS_SPEAK_MUTE, &one));
    // Each pair is an equipment id and its switch: id 0 off, id 1 on. Opposite values let the
    // equipment table below prove that each switch reached its own entry.
    u32 mainLeftOff[2] = {0, 0};
    u32 mainCentreOn[2] = {1, 1};
    ASSERT_EQ(AUD_HAL_OK, cmd_(AOADAPT_E_CMD_SET_OUTPUT_SWITCH, mainLeftOff));
    ASSERT_EQ(AUD_HAL_OK, cmd_(AOADAPT_E_CMD_SET_OUTPUT_SWITCH, mainCentreOn));
    ASSERT_EQ(0, Run("AudhaoDbgGetHalAOInfo", {}));
    std::vector<Piece> pieces = Collector::Get().Pieces();
    // Status, counts together with ports, and equipments each arrive as one piece, in that order,
    // and the checks below index them so.
    ASSERT_EQ(3u, pieces.size());

    const std::string &base = pieces[0].text;
    EXPECT_EQ(0u, base.find("\r\n-------------------------HalAO Base Status---------------------\r\n")) << base;
    // No configuration is loaded in this test, so the 9 does not come from the terminaltype in
    // HalAoXml.
    EXPECT_NE(std::string::npos, base.find("| terminalType          : 9      | is3ACpu               : 1      "
                                           "| waOn                  : 1      \r\n"))
        << base;
    ExpectInOrder(base, {"| srEnable", "| isCodecCpu            : 1", "| isOpsOnCpu            : 0", "| aioMapTest",
                         "| isMasterCpu           : 1", "| waLocalPlay", "| enableFarrow", "| activeAoThread",
                         "| audSleepState", "| iisNeedReset", "| iisReopenTest", "| lineOutInsert", "| usbSpkInsert",
                         "| freqSplitReady        : 0", "| aoThreadRunFlag       : 1", "| mainOutPutType",
                         "| mainLineOutMode", "| PcmReopenScheme       : 1", "| farrowFilterReady     : 0",
                         "| spkFreqSplitEnable", "| sysSpeakMute          : 1", "| lowFreqSpkSplitEnable :",
                         "| scoSample             : 1      "});

    const std::string &counts = pieces[1].text;
    EXPECT_EQ(0u, counts.find("\r\n-------------------------HalAO Count Info---------------------\r\n")) << counts;
    ExpectInOrder(counts, {"| iis1OutProCnt        : ", "| iisOut1RunTime       : ", "| iisResetCnt",
                           "| pcmDeviceReopenTimes : 0         ", "| pcmReOpenSecTime     : 0", "| driveAOCnt",
                           "| procOutputDataCnt", "| wrongPorcDataLenCnt", "| spkFreqSplitCnt",
                           "| spkFreqSplitFailCnt", "| farrowFilterCnt", "| farrowFilterFailCnt",
                           "\r\n-------------------------HalAO Port Info---------------------\r\n"
                           "| outPortId            : isert | outPortId            : isert "
                           "| outPortId            : isert \r\n"
                           "| OUTPORT_MAIN         : 0     ",
                           "| OUTPORT_HDMI1        : 0     ", "| OUTPORT_LOCAL_ALL    : ", "| OUTPORT_UVAC         : "});
    EXPECT_EQ(std::string::npos, counts.find("OUTPORT_SOFT_JVQA")) << "ports 0..21 only";
    EXPECT_EQ(std::string::npos, counts.find("AUDIO_OUTPORT")) << "names without their prefix";

    const std::string &equips = pieces[2].text;
    // Fills a column heading up to 27 characters, so the middle heading, one blank shorter, still
    // takes the same width. The text must not exceed 27, or the unsigned subtraction would wrap.
    auto pad = [](std::string text) { return text + std::string(27 - text.size(), ' '); };
    const std::string heading = "\r\n-------------------------HalAO output equip Info---------------------\r\n"
                                "\r\n  " +
                                pad("[id] name          enable") + " " + pad("[id] name         enable") + " " +
                                pad("[id] name          enable") + "\r\n" + std::string(73, '-') + "\n";
    ASSERT_EQ(0u, equips.find(heading)) << equips;
    // Searching from the end of the heading and expecting that same position means the first row
    // follows at once. It shows id 0 off and id 1 on, as switched above.
    EXPECT_EQ(heading.size(), equips.find("| [0 ]MAINOUT_L       :0    | [1 ]MAINOUT_C       :1    | [2 ]MAINOUT_R "
                                          "      :",
                                          heading.size()))
        << equips;
    EXPECT_NE(std::string::npos, equips.find("    \r\n| [3 ]AUXOUT_L        :")) << "three entries a row";
    EXPECT_NE(std::string::npos, equips.find("| [36]")) << equips;
    EXPECT_EQ(std::string::npos, equips.find("| [37]")) << "the equipment named ALL is left out";
    EXPECT_NE(std::string::npos, equips.find("| [38]")) << equips;
    EXPECT_NE(std::string::npos, equips.find("| [77]")) << equips;
}

// The gate stays parked for the whole body and TearDown releases it, so the open device's thread
// stands still in GetData while the tables are read.
TEST_F(HalAoDbgTest, DeviceTablesShowEveryUsedDeviceOrOnlyTheOpenOnes)
{
    BringUp();
    ASSERT_TRUE(Gate::Get().Park());

    std::string all = RunText("AudhaoDbgGetPcmDevInfo", {"0"});
    const std::string usbTitle = "**********UsbSpk INFO***********************";
    const std::string softTitle = "**********SOFT_SPK INFO***********************";
    // The USB speaker is listed first although the XML names the soft speaker first, so the order
    // does not follow the configuration.
    EXPECT_EQ((std::vector<std::string>{usbTitle, softTitle}), hal_dbg_test::Titles(all, " INFO*"));
    // Has to come before the next RunText, which clears the collector.
    EXPECT_EQ(2u, Collector::Get().Pieces().size()) << "one piece per device";

    std::string open = RunText("AudhaoDbgGetPcmDevInfo", {"1"});
    ASSERT_EQ(std::vector<std::string>{softTitle}, hal_dbg_test::Titles(open, " INFO*"));
    // Audio type, channels, rate and period figures repeat what HalAoXml sets. The open flag,
    // status and thread entries show that bring-up really started the device.
    ExpectInOrder(open, {"| pcmDevID             : 11        ", "| deviceIsUsed         : 1         ",
                         "| pcmOpenFlag          : 1         \r\n", "| isReady", "| pcmStatus            : 1  ",
                         "| cardId", "| retryCount", "| devicesId", "| subDvcId", "| enaleTimeRecord",
                         "| threadCreated        : 1         ", "| createTheadFiledCnt", "| tryCreateTheadCnt",
                         "| processFailedCnt", "| runTimes", "| fillZeroTimes", "| retNoneZreoTime",
                         "| pcmMaxBlockTime", "| pcmBlockTime", "| pcmCallTime", "| pcmMaxCallTime", "| blockTimeOut",
                         "| callTimeOut", "| blockTimeLess", "| pcmReturnErrTimes", "| reOpenPcmDevTimes",
                         "| taskAffinity", "| isDriver", "| streamMaxErrCnt", "| getEmptyCnt", "| contEmptyCnt",
                         "| AudioType            : 6         ", "| pcmCfg.channels      : 2         ",
                         "| pcmCfg.rate          : 48000     ", "| reOpenCnt            : 0         ",
                         "| pcmCfg.format", "| pcmCfg.period_size   : 384       ", "| pcmCfg.period_count  : 4  ",
                         "| halBlockMaxTime"});
    EXPECT_EQ(std::string::npos, all.find("streamProcMaxErrCnt")) << "the input devices' label";

    Collector::Get().Clear();
    EXPECT_EQ(-1, Run("AudhaoDbgGetPcmDevInfo", {"true"}));
    EXPECT_EQ("invalid param\r\n", Collector::Get().Text());
}

TEST_F(HalAoDbgTest, CallTimeSwitchesRecordingOnAndSendsBothHistoriesInPieces)
{
    BringUp();
    // An open device records its first 1000 periods, then stops recording.
    const std::string recordOff = "| enaleTimeRecord      : 0         ";
    const std::string recordOn = "| enaleTimeRecord      : 1         ";
    // Recording 1000 periods of 8 ms takes about 8 s, so 30 s leaves room for a slow machine. Each
    // try parks the thread, reads the table and releases it again, because recording cannot
    // advance while the thread is held. A table read without a successful park does not count.
    ASSERT_TRUE(WaitFor(
        [&] {
            bool parked = Gate::Get().Park();
            std::string table = RunText("AudhaoDbgGetPcmDevInfo", {"1"});
            Gate::Get().Release();
            return parked && table.find(recordOff) != std::string::npos;
        },
        std::chrono::seconds(30)));

    // Parked again so that the thread completes no period between the command switching recording
    // on and the checks that read the result.
    ASSERT_TRUE(Gate::Get().Park());
    Collector::Get().Clear();
    ASSERT_EQ(0, Run("AudhaoDbgGetPcmCallTime", {}, 0x31, 0x32));
    std::vector<Piece> pieces = Collector::Get().Pieces();
    // A row of 20 one-digit values needs at least 20 digits, 19 gaps and a CR LF, 41 characters.
    // Fifty rows make 2050, more than the 2047 that fit a 2048-byte piece with its terminating
    // zero. Each history thus needs two pieces or more, and both together at least four.
    ASSERT_GE(pieces.size(), 4u) << "each history of 1000 values takes more than one piece";
    std::string text;
    for (const Piece &piece : pieces) {
        EXPECT_LE(piece.length, 2048u);
        EXPECT_EQ(0x31u, piece.a);
        EXPECT_EQ(0x32u, piece.b);
        // The pieces are joined before parsing, so the checks do not depend on where the text was
        // cut.
        text += piece.text;
    }
    const std::string callTitle = "\r\n*****SOFT_SPK Call Interval****: \r\n";
    const std::string blockTitle = "\r\n*****SOFT_SPK Block Interval****: \r\n";
    ASSERT_EQ(0u, text.find(callTitle)) << text.substr(0, 80);
    size_t block = text.find(blockTitle);
    ASSERT_NE(std::string::npos, block);
    // The first body runs from the end of the call title to the block title, the second from the
    // end of the block title to the end of the text.
    std::string bodies[2] = {text.substr(callTitle.size(), block - callTitle.size()),
                             text.substr(block + blockTitle.size())};
    for (const std::string &body : bodies) {
        std::vector<std::vector<std::string>> lines = HistoryLines(body);
        // Fifty rows of twenty values make the 1000 recorded periods. An assertion, since the row
        // index 49 used below depends on it.
        ASSERT_EQ(50u, lines.size());
        for (const std::vector<std::string> &line : lines) {
            EXPECT_EQ(20u, line.size());
            for (const std::string &value : line) {
                EXPECT_EQ(std::string::npos, value.find_first_not_of("0123456789")) << value;
            }
        }
    }
    std::vector<std::vector<std::string>> calls = HistoryLines(bodies[0]);
    // The last value of the call history. The bound is far below the expected 8000 us, so it
    // tolerates uneven scheduling but still catches a history left at zero.
    EXPECT_GE(std::stoul(calls[49][19]), 1000u) << "recorded periods of about 8000 us";

    // Every open device records again; the closed one is not printed.
    std::string table = RunText("AudhaoDbgGetPcmDevInfo", {"1"});
    EXPECT_NE(std::string::npos, table.find(recordOn)) << table;
    // Looks at the call-time text, not the table: the USB speaker is used but closed, so it has no
    // history there.
    EXPECT_EQ(std::string::npos, text.find("UsbSpk"));
}

}  // namespace
