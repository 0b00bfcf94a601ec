// The microphone control adapter through its commands. The test plays the
// engine: it registers the callbacks that post a command to an array, send
// an acknowledgement to the master processor and name that processor, and
// builds each command's argument record byte by byte at the positions the
// engine writes.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "aud_hal_ai_cmd.h"
#include "aud_hal_ai_state.h"
#include "aud_mic_ctrl.h"

namespace {

constexpr u32 kGet = 0;
constexpr u32 kSet = 1;
constexpr u32 kMasterCpu = 5;
constexpr u32 kProfileLen[AUD_MIC_CMD_NUM] = {4, 4, 52, 2, 4, 4, 4, 6};

// What the engine's callbacks saw.
struct Engine {
    std::mutex lock;
    std::vector<std::string> log;
    std::vector<std::vector<u8>> posts;
    u32 postResult = 0;
    struct Sent {
        u32 msgType;
        u32 msgId;
        u64 length;
        std::vector<u8> body;
        u32 dstCpu;
        u32 dstTask;
    };
    std::vector<Sent> sent;
    u32 sendResult = 0;
};
Engine g_engine;

void EngineLog(u32, const char *, u32, const char *format, ...)
{
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    std::lock_guard<std::mutex> lock(g_engine.lock);
    g_engine.log.emplace_back(text);
}

u32 EnginePostMicCmd(const void *command, u32 length)
{
    std::lock_guard<std::mutex> lock(g_engine.lock);
    const u8 *bytes = static_cast<const u8 *>(command);
    g_engine.posts.emplace_back(bytes, bytes + length);
    return g_engine.postResult;
}

u32 EngineTransData(const AudAiTransMsg *message, u32 dstCpu, u32 dstTask)
{
    std::lock_guard<std::mutex> lock(g_engine.lock);
    const u8 *body = static_cast<const u8 *>(message->data);
    g_engine.sent.push_back(
        {message->msgType, message->msgId, message->length, {body, body + message->length}, dstCpu, dstTask});
    return g_engine.sendResult;
}

u32 EngineMasterCpu()
{
    return kMasterCpu;
}

// An argument record as the engine lays it out.
class Record {
public:
    Record &Word(size_t offset, u32 value)
    {
        std::memcpy(bytes_.data() + offset, &value, sizeof(value));
        return *this;
    }
    Record &Pointer(size_t offset, const void *value)
    {
        std::memcpy(bytes_.data() + offset, &value, sizeof(value));
        return *this;
    }
    Record &Bytes(size_t offset, const std::vector<u8> &data)
    {
        if (data.empty()) {
            return *this;
        }
        std::memcpy(bytes_.data() + offset, data.data(), data.size());
        return *this;
    }
    u32 WordAt(size_t offset) const
    {
        u32 value;
        std::memcpy(&value, bytes_.data() + offset, sizeof(value));
        return value;
    }
    template <typename T> T PointerAt(size_t offset) const
    {
        T value;
        std::memcpy(&value, bytes_.data() + offset, sizeof(value));
        return value;
    }
    void *get() { return bytes_.data(); }

private:
    alignas(8) std::array<u8, AUD_MIC_POST_BYTES> bytes_{};
};

u32 ReadWord(const std::vector<u8> &bytes, size_t offset)
{
    u32 value;
    std::memcpy(&value, bytes.data() + offset, sizeof(value));
    return value;
}

std::vector<u8> Pattern(u32 length, u8 first)
{
    std::vector<u8> data(length);
    for (u32 i = 0; i < length; ++i) {
        data[i] = static_cast<u8>(first + i);
    }
    return data;
}

struct CtrlAnswer {
    u32 handler;
    u32 result;
};

class MicCtrlTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        RegisterEngine();
        u32 timeouts[AUD_MIC_CMD_NUM] = {100, 200, 300, 400, 500, 600, 700, 800};
        ASSERT_EQ(AUD_HAL_OK, AIAdaptMicInit(timeouts));
        ClearSeen();
    }

    static void RegisterEngine()
    {
        SetAudAdaptLogFuncPtr(EngineLog);
        AudAiCallbackFuncs table{};
        table.postMicCmdFunc = EnginePostMicCmd;
        table.transDataFunc = EngineTransData;
        table.getMasterCpuIDFunc = EngineMasterCpu;
        table.logFunc = EngineLog;
        AudHalAIInfo *info = AudGetHalAIInfoPtr();
        info->callBack = table;
        info->isMasterCpu = 0;
    }

    static void ClearSeen()
    {
        std::lock_guard<std::mutex> lock(g_engine.lock);
        g_engine.log.clear();
        g_engine.posts.clear();
        g_engine.sent.clear();
        g_engine.postResult = 0;
        g_engine.sendResult = 0;
    }

    // The first log line from `from` on that contains text, or -1.
    static long LogIndex(const std::string &text, size_t from = 0)
    {
        std::lock_guard<std::mutex> lock(g_engine.lock);
        for (size_t i = from; i < g_engine.log.size(); ++i) {
            if (g_engine.log[i].find(text) != std::string::npos) {
                return static_cast<long>(i);
            }
        }
        return -1;
    }
    static bool Logged(const std::string &text) { return LogIndex(text) >= 0; }

    // Command 11: a status report with its data inline.
    static u32 Report(u32 micId, u32 cmdId, const std::vector<u8> &data)
    {
        Record report;
        report.Word(0, micId).Word(4, cmdId).Bytes(24, data);
        return AIAdaptRefreshMicStatus(report.get());
    }
    static u32 Link(u32 micId, u32 word)
    {
        std::vector<u8> data(4);
        std::memcpy(data.data(), &word, sizeof(word));
        return Report(micId, AUDIO_E_MIC_CMD_LINK, data);
    }

    // Command 21: {data at 0, length at 8, result at 12, API command at 16}.
    static CtrlAnswer MicCtrl(u32 micId, u32 cmdId, u32 type, u8 *data, u32 length)
    {
        Record arg;
        arg.Pointer(0, data).Word(8, length).Word(12, 0xA5A5A5A5u).Word(16, micId).Word(20, cmdId).Word(24, type);
        u32 handler = AIAdaptCallMicCtrlFunc(arg.get());
        return {handler, arg.WordAt(12)};
    }

    // Command 22: {data at 0, length at 8, result at 12, mic at 16, command at 20, get/set at 24}.
    static CtrlAnswer StatusCtrl(u32 micId, u32 cmdId, u32 type, u8 *data, u32 length)
    {
        Record arg;
        arg.Pointer(0, data).Word(8, length).Word(12, 0xA5A5A5A5u).Word(16, micId).Word(20, cmdId).Word(24, type);
        u32 handler = AIAdaptCallAudioMicCtrlFunc(arg.get());
        return {handler, arg.WordAt(12)};
    }
    static std::vector<u8> Cached(u32 micId, u32 cmdId)
    {
        std::vector<u8> data(kProfileLen[cmdId], 0xEE);
        CtrlAnswer answer = StatusCtrl(micId, cmdId, kGet, data.data(), static_cast<u32>(data.size()));
        EXPECT_EQ(AUD_HAL_OK, answer.handler);
        EXPECT_EQ(AUD_MIC_OK, answer.result);
        return data;
    }

    // Command 13: {API command at 0, data length at 16, data at 24}.
    static u32 Ack(u32 micId, u32 cmdId, const std::vector<u8> &data, u32 length)
    {
        Record ack;
        ack.Word(0, micId).Word(4, cmdId).Word(8, kSet).Word(16, length).Bytes(24, data);
        return AIAdaptMicAckCallbackHandle(ack.get());
    }

    static size_t PostCount()
    {
        std::lock_guard<std::mutex> lock(g_engine.lock);
        return g_engine.posts.size();
    }
    static u32 LogSum(u32 direction)
    {
        const u32 *sums = nullptr;
        EXPECT_EQ(AUD_HAL_OK, AIAdaptGetMicApiCmdSumFunc(&sums));
        return sums[direction];
    }
};

// Runs first: the module cannot be put back to its loaded state.
TEST(MicCtrlBeforeInit, ArrayCommandsWaitForTheModuleInitialisation)
{
    if (AudioMicIsInit() != 0) {
        GTEST_SKIP() << "the module was initialised by an earlier test";
    }
    SetAudAdaptLogFuncPtr(EngineLog);
    AudAiCallbackFuncs table{};
    table.postMicCmdFunc = EnginePostMicCmd;
    AudGetHalAIInfoPtr()->callBack = table;

    u32 word = 0;
    EXPECT_EQ(0u, AIAdaptMicIsInit(&word));
    AudioMicApiCmd cmd{0, AUDIO_E_MIC_CMD_FPGA, kGet};
    EXPECT_EQ(AUD_MIC_ERR_NOT_INIT, AUDIO_MicCtrl(&cmd, nullptr, 0));

    // Without the time-out table the module stays uninitialised and the command answers 0.
    EXPECT_EQ(0u, AIAdaptMicInit(nullptr));
    EXPECT_EQ(0u, AIAdaptMicIsInit(&word));

    u32 timeouts[AUD_MIC_CMD_NUM] = {};
    EXPECT_EQ(AUD_HAL_OK, AIAdaptMicInit(timeouts));
    EXPECT_EQ(AUD_HAL_OK, AIAdaptMicIsInit(&word));
}

TEST_F(MicCtrlTest, GainBytesReadAsHalfDecibelsAbove215)
{
    const struct {
        u8 byte;
        float db;
    } cases[AUD_MIC_GAIN_NUM] = {{215, 0.0f}, {255, 20.0f}, {0, -107.5f}, {216, 0.5f}, {214, -0.5f}, {1, -107.0f}};
    alignas(4) u8 flash[52] = {};
    for (u32 i = 0; i < AUD_MIC_GAIN_NUM; ++i) {
        flash[28 + i] = cases[i].byte;
    }
    float gains[AUD_MIC_GAIN_NUM] = {};
    Record arg;
    arg.Pointer(0, flash).Pointer(8, gains).Word(16, AUD_MIC_GAIN_NUM);
    ASSERT_EQ(AUD_HAL_OK, AIAdaptGetMicGainFunc(arg.get()));
    for (u32 i = 0; i < AUD_MIC_GAIN_NUM; ++i) {
        EXPECT_FLOAT_EQ(cases[i].db, gains[i]) << "byte " << unsigned(cases[i].byte);
    }
}

TEST_F(MicCtrlTest, GainQueryRefusesMissingBuffersOtherCountsAndUnalignedFlash)
{
    alignas(4) u8 flash[56] = {};
    float gains[8] = {};
    const struct {
        const u8 *flash;
        float *gains;
        u32 count;
        u32 code;
    } cases[] = {
        {nullptr, gains, 6, AUD_MIC_ERR_NULL},    {flash, nullptr, 6, AUD_MIC_ERR_NULL},
        {flash, gains, 5, AUD_MIC_ERR_GAIN_NUM},  {flash, gains, 7, AUD_MIC_ERR_GAIN_NUM},
        {flash, gains, 0, AUD_MIC_ERR_GAIN_NUM},  {flash + 1, gains, 6, AUD_MIC_ERR_ALIGN},
        {flash + 2, gains, 6, AUD_MIC_ERR_ALIGN},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(::testing::Message() << "count " << c.count);
        EXPECT_EQ(c.code, AUDIO_MicGainGetFloat(c.flash, c.gains, c.count));
        ClearSeen();
        Record arg;
        arg.Pointer(0, c.flash).Pointer(8, c.gains).Word(16, c.count);
        EXPECT_EQ(0xFFFFFFFFu, AIAdaptGetMicGainFunc(arg.get()));
        EXPECT_TRUE(Logged("AUDIO_MicGainGetFloat Failed!"));
    }
}

TEST_F(MicCtrlTest, SetsArePostedOnlyWithTheProfileLength)
{
    ASSERT_EQ(AUD_HAL_OK, Link(0, 1));
    const u32 settable[] = {AUDIO_E_MIC_CMD_FPGA, AUDIO_E_MIC_CMD_FLASH, AUDIO_E_MIC_CMD_LED, AUDIO_E_MIC_CMD_SLEEP,
                            AUDIO_E_MIC_CMD_GAIN};
    for (u32 cmdId : settable) {
        SCOPED_TRACE(::testing::Message() << "command " << cmdId);
        const u32 length = kProfileLen[cmdId];
        std::vector<u8> data = Pattern(length + 1, 0x40);

        for (u32 wrong : {length + 1, length - 1}) {
            ClearSeen();
            CtrlAnswer answer = MicCtrl(0, cmdId, kSet, data.data(), wrong);
            EXPECT_EQ(AUD_HAL_OK, answer.handler);
            EXPECT_EQ(AUD_MIC_ERR_DATA, answer.result) << "length " << wrong;
            EXPECT_EQ(0u, PostCount());
            EXPECT_TRUE(Logged("(dataLen == g_audioMicCmdProfile[apiCmd->enCmdId].ulCmdDataLen)"));
            EXPECT_TRUE(Logged("AudioMicSet failed."));
        }

        ClearSeen();
        g_engine.postResult = 0x77;
        CtrlAnswer answer = MicCtrl(0, cmdId, kSet, data.data(), length);
        EXPECT_EQ(0x77u, answer.result);  // the post's own answer
        ASSERT_EQ(1u, PostCount());
        const std::vector<u8> &post = g_engine.posts[0];
        ASSERT_EQ(AUD_MIC_POST_BYTES, post.size());
        EXPECT_EQ(0u, ReadWord(post, 0));
        EXPECT_EQ(cmdId, ReadWord(post, 4));
        EXPECT_EQ(kSet, ReadWord(post, 8));
        EXPECT_EQ(length, ReadWord(post, 16));
        EXPECT_TRUE(std::equal(data.begin(), data.begin() + length, post.begin() + 24));
        EXPECT_TRUE(std::all_of(post.begin() + 24 + length, post.end(), [](u8 b) { return b == 0; }));
    }
}

TEST_F(MicCtrlTest, GetsOfCachedFieldsCopyTheCacheAndTheOthersArePosted)
{
    ASSERT_EQ(AUD_HAL_OK, Link(1, 1));
    ASSERT_EQ(AUD_HAL_OK, Report(1, AUDIO_E_MIC_CMD_VER, {0x44, 0x33, 0x22, 0x11}));
    ASSERT_EQ(AUD_HAL_OK, Report(1, AUDIO_E_MIC_CMD_KEY, {1, 0, 0, 0}));
    ASSERT_EQ(AUD_HAL_OK, Report(1, AUDIO_E_MIC_CMD_FLASH, Pattern(52, 0x80)));
    const struct {
        u32 cmdId;
        bool posted;
        std::vector<u8> cached;
    } cases[] = {
        {AUDIO_E_MIC_CMD_VER, false, {0x44, 0x33, 0x22, 0x11}},
        {AUDIO_E_MIC_CMD_KEY, false, {1, 0, 0, 0}},
        {AUDIO_E_MIC_CMD_GAIN, false, Pattern(6, 0x80 + 28)},  // flash bytes 28..33
        {AUDIO_E_MIC_CMD_FPGA, true, {}},
        {AUDIO_E_MIC_CMD_FLASH, true, {}},
        {AUDIO_E_MIC_CMD_SLEEP, true, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(::testing::Message() << "command " << c.cmdId);
        ClearSeen();
        g_engine.postResult = 0x55;
        std::vector<u8> data(64, 0xEE);
        // A longer buffer is fine for a cached get; only the field is written.
        CtrlAnswer answer = MicCtrl(1, c.cmdId, kGet, data.data(), static_cast<u32>(data.size()));
        EXPECT_EQ(AUD_HAL_OK, answer.handler);
        if (c.posted) {
            EXPECT_EQ(0x55u, answer.result);
            ASSERT_EQ(1u, PostCount());
            EXPECT_EQ(1u, ReadWord(g_engine.posts[0], 0));
            EXPECT_EQ(c.cmdId, ReadWord(g_engine.posts[0], 4));
            EXPECT_EQ(kGet, ReadWord(g_engine.posts[0], 8));
            EXPECT_EQ(0u, ReadWord(g_engine.posts[0], 16));
            continue;
        }
        EXPECT_EQ(AUD_MIC_OK, answer.result);
        EXPECT_EQ(0u, PostCount());
        EXPECT_TRUE(std::equal(c.cached.begin(), c.cached.end(), data.begin()));
        EXPECT_EQ(0xEE, data[c.cached.size()]);

        answer = MicCtrl(1, c.cmdId, kGet, data.data(), kProfileLen[c.cmdId] - 1);
        EXPECT_EQ(AUD_MIC_ERR_LENGTH, answer.result);
        answer = MicCtrl(1, c.cmdId, kGet, nullptr, kProfileLen[c.cmdId]);
        EXPECT_EQ(AUD_MIC_ERR_DATA, answer.result);
    }
}

TEST_F(MicCtrlTest, RefusedCommandsPostNothing)
{
    ASSERT_EQ(AUD_HAL_OK, Link(0, 1));
    ASSERT_EQ(AUD_HAL_OK, Link(1, 0));
    u8 data[64] = {};
    const struct {
        u32 micId;
        u32 cmdId;
        u32 type;
        u8 *data;
        u32 length;
        u32 code;
        bool logged;  // reached the command log
    } cases[] = {
        {0, AUDIO_E_MIC_CMD_LED, kGet, data, 2, AUD_MIC_ERR_CMD_TYPE, false},
        {0, AUDIO_E_MIC_CMD_VER, kSet, data, 4, AUD_MIC_ERR_CMD_TYPE, false},
        {0, AUDIO_E_MIC_CMD_KEY, kSet, data, 4, AUD_MIC_ERR_CMD_TYPE, false},
        {0, AUDIO_E_MIC_CMD_LINK, kSet, data, 4, AUD_MIC_ERR_CMD_TYPE, false},
        {0, AUDIO_E_MIC_CMD_BUTT, kGet, data, 4, AUD_MIC_ERR_CMD_TYPE, false},
        {0, AUDIO_E_MIC_CMD_FPGA, 2, data, 4, AUD_MIC_ERR_CMD_TYPE, false},
        {3, AUDIO_E_MIC_CMD_FPGA, kGet, data, 4, AUD_MIC_ERR_MIC_ID, false},
        {1, AUDIO_E_MIC_CMD_VER, kGet, data, 4, AUD_MIC_ERR_NOT_LINKED, true},
        {1, AUDIO_E_MIC_CMD_FPGA, kGet, data, 4, AUD_MIC_ERR_NOT_LINKED, true},
        {1, AUDIO_E_MIC_CMD_FPGA, kSet, data, 4, AUD_MIC_ERR_NOT_LINKED, true},
        {0, AUDIO_E_MIC_CMD_FPGA, kSet, nullptr, 4, AUD_MIC_ERR_DATA, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(::testing::Message() << "mic " << c.micId << " command " << c.cmdId << " type " << c.type);
        ClearSeen();
        const u32 before = LogSum(0);
        CtrlAnswer answer = MicCtrl(c.micId, c.cmdId, c.type, c.data, c.length);
        EXPECT_EQ(AUD_HAL_OK, answer.handler);
        EXPECT_EQ(c.code, answer.result);
        EXPECT_EQ(0u, PostCount());
        if (before < AUD_MIC_LOG_LEN) {
            EXPECT_EQ(before + (c.logged ? 1u : 0u), LogSum(0));
        }
        if (c.code == AUD_MIC_ERR_NOT_LINKED) {
            EXPECT_TRUE(Logged("MicCtrl cmd[" + std::to_string(c.cmdId) + "] failed. MicId[1] is not linked yet."));
        }
    }
}

TEST_F(MicCtrlTest, LinkQueryAnswersTheCacheWithoutPosting)
{
    ASSERT_EQ(AUD_HAL_OK, Link(2, 0));
    u32 micId = 2;
    EXPECT_EQ(0u, AIAdaptMicIsLink(&micId));

    u8 data[8];
    std::memset(data, 0xFF, sizeof(data));
    CtrlAnswer answer = MicCtrl(2, AUDIO_E_MIC_CMD_LINK, kGet, data, sizeof(data));
    EXPECT_EQ(AUD_MIC_OK, answer.result);
    EXPECT_EQ(0u, ReadWord(std::vector<u8>(data, data + 4), 0));
    EXPECT_EQ(0u, PostCount());

    EXPECT_EQ(AUD_MIC_ERR_DATA, MicCtrl(2, AUDIO_E_MIC_CMD_LINK, kGet, nullptr, 4).result);
    EXPECT_EQ(AUD_MIC_ERR_LENGTH, MicCtrl(2, AUDIO_E_MIC_CMD_LINK, kGet, data, 3).result);

    ASSERT_EQ(AUD_HAL_OK, Link(2, 7));
    EXPECT_EQ(AUD_HAL_OK, AIAdaptMicIsLink(&micId));
    answer = MicCtrl(2, AUDIO_E_MIC_CMD_LINK, kGet, data, 4);
    EXPECT_EQ(AUD_MIC_OK, answer.result);
    EXPECT_EQ(7u, ReadWord(std::vector<u8>(data, data + 4), 0));
    EXPECT_EQ(0u, PostCount());
}

TEST_F(MicCtrlTest, LinkedArraysAreCounted)
{
    const struct {
        u32 links[AUD_MIC_ARRAY_NUM];
        u32 count;
    } cases[] = {{{0, 0, 0}, 0}, {{1, 0, 0}, 1}, {{0, 0, 9}, 1}, {{1, 1, 0}, 2}, {{1, 1, 1}, 3}};
    for (const auto &c : cases) {
        for (u32 micId = 0; micId < AUD_MIC_ARRAY_NUM; ++micId) {
            ASSERT_EQ(AUD_HAL_OK, Link(micId, c.links[micId]));
        }
        u32 count = 0xFFu;
        EXPECT_EQ(AUD_HAL_OK, AIAdaptGetLinkedMicNumFunc(&count));
        EXPECT_EQ(c.count, count);
        u32 outOfRange = 3;
        EXPECT_EQ(0u, AIAdaptMicIsLink(&outOfRange));
    }
}

TEST_F(MicCtrlTest, WithoutThePostCallbackArrayCommandsAnswerOne)
{
    AudGetHalAIInfoPtr()->callBack.postMicCmdFunc = nullptr;
    u8 data[4] = {};
    EXPECT_EQ(1u, MicCtrl(0, AUDIO_E_MIC_CMD_FPGA, kGet, data, 4).result);
    EXPECT_TRUE(Logged("Check pointer Failed ! halAIInfoPtr->callBack.postMicCmdFunc is NULL ~!"));
}

TEST_F(MicCtrlTest, StatusReportsFillEachFieldOfTheCache)
{
    // Written in this order, the gain overwrites bytes 28..33 of the flash block.
    const struct {
        u32 cmdId;
        std::vector<u8> data;
    } cases[] = {
        {AUDIO_E_MIC_CMD_VER, Pattern(4, 0x10)},    {AUDIO_E_MIC_CMD_FPGA, Pattern(4, 0x20)},
        {AUDIO_E_MIC_CMD_FLASH, Pattern(52, 0x30)}, {AUDIO_E_MIC_CMD_LED, Pattern(2, 0x70)},
        {AUDIO_E_MIC_CMD_KEY, Pattern(4, 0x80)},    {AUDIO_E_MIC_CMD_LINK, Pattern(4, 0x90)},
        {AUDIO_E_MIC_CMD_SLEEP, Pattern(4, 0xA0)},  {AUDIO_E_MIC_CMD_GAIN, Pattern(6, 0xB0)},
    };
    for (u32 micId = 0; micId < AUD_MIC_ARRAY_NUM; ++micId) {
        for (const auto &c : cases) {
            std::vector<u8> data = c.data;
            data[0] = static_cast<u8>(data[0] + micId);
            ASSERT_EQ(AUD_HAL_OK, Report(micId, c.cmdId, data)) << c.cmdId;
        }
    }
    for (u32 micId = 0; micId < AUD_MIC_ARRAY_NUM; ++micId) {
        for (const auto &c : cases) {
            SCOPED_TRACE(::testing::Message() << "mic " << micId << " command " << c.cmdId);
            std::vector<u8> expected = c.data;
            expected[0] = static_cast<u8>(expected[0] + micId);
            if (c.cmdId == AUDIO_E_MIC_CMD_FLASH) {
                std::vector<u8> gain = Pattern(6, 0xB0);
                gain[0] = static_cast<u8>(gain[0] + micId);
                std::copy(gain.begin(), gain.end(), expected.begin() + 28);
            }
            EXPECT_EQ(expected, Cached(micId, c.cmdId));
        }
    }
}

TEST_F(MicCtrlTest, StatusReportsOutsideTheTablesFail)
{
    const struct {
        u32 micId;
        u32 cmdId;
    } cases[] = {
        {3, AUDIO_E_MIC_CMD_VER}, {0xFFFFFFFFu, AUDIO_E_MIC_CMD_LINK}, {0, AUDIO_E_MIC_CMD_BUTT}, {0, 0xFFFFFFFFu}};
    for (const auto &c : cases) {
        SCOPED_TRACE(::testing::Message() << "mic " << c.micId << " command " << c.cmdId);
        EXPECT_EQ(AUD_HAL_ERR_FAILED, Report(c.micId, c.cmdId, {0, 0, 0, 0}));
    }
    EXPECT_EQ(AUD_MIC_ERR_NULL, AudioMicRefreshStatus(nullptr, nullptr));
    Record report;
    EXPECT_EQ(AUD_MIC_ERR_DATA, AudioMicRefreshStatus(report.get(), nullptr));
}

TEST_F(MicCtrlTest, LinkReportOfZeroClearsVersionAndKeyBeforeTheLink)
{
    ASSERT_EQ(AUD_HAL_OK, Link(2, 1));
    ASSERT_EQ(AUD_HAL_OK, Report(2, AUDIO_E_MIC_CMD_VER, {1, 2, 3, 4}));
    ASSERT_EQ(AUD_HAL_OK, Report(2, AUDIO_E_MIC_CMD_KEY, {1, 0, 0, 0}));
    ASSERT_EQ(AUD_HAL_OK, Report(2, AUDIO_E_MIC_CMD_FPGA, {9, 9, 9, 9}));
    ClearSeen();

    ASSERT_EQ(AUD_HAL_OK, Link(2, 0));
    const std::vector<u8> zero(4, 0);
    EXPECT_EQ(zero, Cached(2, AUDIO_E_MIC_CMD_VER));
    EXPECT_EQ(zero, Cached(2, AUDIO_E_MIC_CMD_KEY));
    EXPECT_EQ(zero, Cached(2, AUDIO_E_MIC_CMD_LINK));
    EXPECT_EQ(std::vector<u8>(4, 9), Cached(2, AUDIO_E_MIC_CMD_FPGA));

    long ver = LogIndex("Ver11(type conversion): 0x0 ");
    long key = LogIndex("Key11(type conversion): 0x0 ");
    long link = LogIndex("Linked11(type conversion): 0x0 ");
    ASSERT_GE(ver, 0);
    EXPECT_LT(ver, key);
    EXPECT_LT(key, link);

    // A link report that is not 0 keeps version and key.
    ASSERT_EQ(AUD_HAL_OK, Report(2, AUDIO_E_MIC_CMD_VER, {1, 2, 3, 4}));
    ASSERT_EQ(AUD_HAL_OK, Link(2, 1));
    EXPECT_EQ(std::vector<u8>({1, 2, 3, 4}), Cached(2, AUDIO_E_MIC_CMD_VER));
}

TEST_F(MicCtrlTest, CacheFieldAccessChecksItsArguments)
{
    u8 data[64] = {};
    const struct {
        u32 micId;
        u32 cmdId;
        u32 type;
        u8 *data;
        u32 length;
        u32 code;
    } cases[] = {
        {3, AUDIO_E_MIC_CMD_VER, kGet, data, 4, AUD_MIC_ERR_MIC_ID},
        {0, AUDIO_E_MIC_CMD_VER, kGet, nullptr, 4, AUD_MIC_ERR_DATA},
        {0, AUDIO_E_MIC_CMD_VER, 2, data, 4, AUD_MIC_ERR_CMD_TYPE},
        {0, AUDIO_E_MIC_CMD_BUTT, kGet, data, 4, AUD_MIC_ERR_CMD_ID},
        {0, AUDIO_E_MIC_CMD_VER, kGet, data, 3, AUD_MIC_ERR_LENGTH},
        {0, AUDIO_E_MIC_CMD_FLASH, kSet, data, 51, AUD_MIC_ERR_LENGTH},
        {0, AUDIO_E_MIC_CMD_FLASH, kSet, data, 52, AUD_MIC_OK},
        {0, AUDIO_E_MIC_CMD_LED, kGet, data, 64, AUD_MIC_OK},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(::testing::Message() << "mic " << c.micId << " command " << c.cmdId << " length " << c.length);
        CtrlAnswer answer = StatusCtrl(c.micId, c.cmdId, c.type, c.data, c.length);
        EXPECT_EQ(AUD_HAL_OK, answer.handler);
        EXPECT_EQ(c.code, answer.result);
    }
    EXPECT_TRUE(Logged("AudioMicCtrl: invalid cmd id[8]"));
    EXPECT_TRUE(Logged("AudioMicCtrl: AudioFillCmdData failed["));
}

TEST_F(MicCtrlTest, AcknowledgementsGoToTheMasterWithTheCommandAhead)
{
    const struct {
        u32 cmdId;
        u32 length;
        u32 handler;
        bool forwarded;
    } cases[] = {
        {AUDIO_E_MIC_CMD_FPGA, 4, AUD_HAL_OK, true},          {AUDIO_E_MIC_CMD_FLASH, 52, AUD_HAL_OK, true},
        {AUDIO_E_MIC_CMD_LED, 2, AUD_HAL_OK, true},           {AUDIO_E_MIC_CMD_GAIN, 6, AUD_HAL_OK, true},
        {AUDIO_E_MIC_CMD_VER, 4, AUD_HAL_OK, false},  // its acknowledgement stays here
        {AUDIO_E_MIC_CMD_FPGA, 5, AUD_HAL_ERR_FAILED, false}, {AUDIO_E_MIC_CMD_FLASH, 0, AUD_HAL_ERR_FAILED, false},
        {AUDIO_E_MIC_CMD_BUTT, 4, AUD_HAL_ERR_FAILED, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(::testing::Message() << "command " << c.cmdId << " length " << c.length);
        ClearSeen();
        const std::vector<u8> data = Pattern(c.length, 0x61);
        EXPECT_EQ(c.handler, Ack(1, c.cmdId, data, c.length));
        if (!c.forwarded) {
            EXPECT_TRUE(g_engine.sent.empty());
            continue;
        }
        ASSERT_EQ(1u, g_engine.sent.size());
        const Engine::Sent &sent = g_engine.sent[0];
        EXPECT_EQ(4u, sent.msgType);
        EXPECT_EQ(0x300u, sent.msgId);
        EXPECT_EQ(kMasterCpu, sent.dstCpu);
        EXPECT_EQ(4u, sent.dstTask);
        ASSERT_EQ(12u + c.length, sent.length);
        EXPECT_EQ(1u, ReadWord(sent.body, 0));
        EXPECT_EQ(c.cmdId, ReadWord(sent.body, 4));
        EXPECT_EQ(kSet, ReadWord(sent.body, 8));
        EXPECT_TRUE(std::equal(data.begin(), data.end(), sent.body.begin() + 12));
        EXPECT_TRUE(Logged("CallbackAckHandler:AUDIO_E_MIC_ACK_HANDLER_MC"));
        EXPECT_FALSE(Logged("CallbackAckHandler: failed."));
    }
}

TEST_F(MicCtrlTest, AFailedForwardIsLoggedWhileTheAcknowledgementIsTaken)
{
    const std::vector<u8> data = {1, 2, 3, 4};
    g_engine.sendResult = 1;
    EXPECT_EQ(AUD_HAL_OK, Ack(0, AUDIO_E_MIC_CMD_SLEEP, data, 4));
    EXPECT_TRUE(Logged("Send Data Msg To Master AI Task Ctrl Failed! "));
    EXPECT_TRUE(Logged("CallbackAckHandler: failed. Module[2]"));

    ClearSeen();
    AudGetHalAIInfoPtr()->callBack.transDataFunc = nullptr;
    EXPECT_EQ(AUD_HAL_OK, Ack(0, AUDIO_E_MIC_CMD_SLEEP, data, 4));
    EXPECT_TRUE(Logged("halAIInfoPtr->callBack.transDataFunc is NULL"));
    EXPECT_TRUE(Logged("CallbackAckHandler: failed. Module[2]"));
    RegisterEngine();

    AudioMicApiCmd ack{0, AUDIO_E_MIC_CMD_SLEEP, kSet};
    g_engine.sendResult = 1;
    EXPECT_EQ(AUD_MIC_FWD_ERR_SEND, AudioMic_SendAckToMaster(&ack, data.data(), 4));
    EXPECT_EQ(AUD_MIC_FWD_ERR_NULL, AudioMic_SendAckToMaster(nullptr, data.data(), 4));
    EXPECT_EQ(AUD_MIC_FWD_ERR_NULL, AudioMic_SendAckToMaster(&ack, nullptr, 4));
    std::vector<u8> big(4096);
    EXPECT_EQ(AUD_MIC_FWD_ERR_COPY, AudioMic_SendAckToMaster(&ack, big.data(), 0xFFFFFFF8u));
    EXPECT_EQ(AUD_MIC_ERR_NULL, AudioMicCallbackAckHandler(nullptr, data.data(), 4));
    EXPECT_EQ(AUD_MIC_ERR_DATA, AudioMicCallbackAckHandler(&ack, nullptr, 4));
}

TEST_F(MicCtrlTest, CommandLogKeepsTheNewest200PerDirection)
{
    for (u32 i = 0; i < AUD_MIC_LOG_LEN; ++i) {
        AudioMicApiCmd cmd{i, 1000 + i, 0};
        AudMicAddApiCmdLog(1, &cmd);
    }
    AudioMicApiCmd newest{7, 7777, 1};
    AudMicAddApiCmdLog(1, &newest);
    AudMicAddApiCmdLog(2, &newest);  // no such direction
    AudMicAddApiCmdLog(1, nullptr);
    EXPECT_EQ(AUD_MIC_LOG_LEN, LogSum(1));

    Record arg;
    arg.Word(16, 1);
    ASSERT_EQ(AUD_HAL_OK, AIAdaptGetMicApiCmdLogFunc(arg.get()));
    const AudioMicApiCmd *log = arg.PointerAt<const AudioMicApiCmd *>(8);
    ASSERT_NE(nullptr, log);
    std::vector<u32> ids;
    for (u32 i = 0; i < AUD_MIC_LOG_LEN; ++i) {
        ids.push_back(log[i].enCmdId);
    }
    EXPECT_EQ(1u, std::count(ids.begin(), ids.end(), 7777u));
    EXPECT_EQ(0u, std::count(ids.begin(), ids.end(), 1000u));  // the oldest went
    for (u32 i = 1; i < AUD_MIC_LOG_LEN; ++i) {
        EXPECT_EQ(1u, std::count(ids.begin(), ids.end(), 1000u + i)) << i;
    }

    // Direction 0 records what the API sent.
    ASSERT_EQ(AUD_HAL_OK, Link(0, 1));
    const u32 before = LogSum(0);
    u8 data[4] = {};
    MicCtrl(0, AUDIO_E_MIC_CMD_SLEEP, kGet, data, 4);
    if (before < AUD_MIC_LOG_LEN) {
        EXPECT_EQ(before + 1, LogSum(0));
    }

    Record bad;
    bad.Word(16, 2);
    EXPECT_EQ(AUD_HAL_ERR_FAILED, AIAdaptGetMicApiCmdLogFunc(bad.get()));
}

TEST_F(MicCtrlTest, QueriesReadTheirArgumentsAtTheirPositions)
{
    // Command 15: command id at byte 8, type at byte 16.
    const struct {
        u32 cmdId;
        u32 type;
        u32 answer;
    } valid[] = {{AUDIO_E_MIC_CMD_VER, kGet, AUD_HAL_OK},
                 {AUDIO_E_MIC_CMD_VER, kSet, 0},
                 {AUDIO_E_MIC_CMD_LED, kGet, 0},
                 {AUDIO_E_MIC_CMD_LED, kSet, AUD_HAL_OK},
                 {AUDIO_E_MIC_CMD_GAIN, kSet, AUD_HAL_OK},
                 {AUDIO_E_MIC_CMD_LINK, kSet, 0},
                 {AUDIO_E_MIC_CMD_FPGA, 2, 0},
                 {AUDIO_E_MIC_CMD_BUTT, kGet, 0}};
    for (const auto &c : valid) {
        Record arg;
        arg.Word(0, 0xFFFFFFFFu).Word(4, 0xFFFFFFFFu).Word(8, c.cmdId).Word(16, c.type);
        EXPECT_EQ(c.answer, AIAdaptMicIsCmdValid(arg.get())) << c.cmdId << "/" << c.type;
    }

    // Command 18: command id at byte 4, length out at byte 16.
    for (u32 cmdId = 0; cmdId <= AUD_MIC_CMD_NUM; ++cmdId) {
        Record arg;
        arg.Word(4, cmdId).Word(16, 0xFFFFFFFFu);
        ASSERT_EQ(AUD_HAL_OK, AIAdaptGetCmdDataLen(arg.get()));
        EXPECT_EQ(cmdId < AUD_MIC_CMD_NUM ? kProfileLen[cmdId] : 0u, arg.WordAt(16)) << cmdId;
    }

    // Command 20: the processor id out at byte 12.
    Record ap;
    ASSERT_EQ(AUD_HAL_OK, AIAdaptMicGetAPID(ap.get()));
    EXPECT_EQ(2u, ap.WordAt(12));
    EXPECT_EQ(0u, ap.WordAt(8));

    u32 word = 0;
    EXPECT_EQ(AUD_HAL_OK, AIAdaptMicIsInit(&word));
}

TEST_F(MicCtrlTest, HandlersRefuseAMissingArgument)
{
    const struct {
        const char *name;
        AudAiCmdHandler handler;
    } handlers[] = {
        {"refresh", AIAdaptRefreshMicStatus},
        {"sync", AIAdaptSyncMicStatusFunc},
        {"ack", AIAdaptMicAckCallbackHandle},
        {"valid", AIAdaptMicIsCmdValid},
        {"link", AIAdaptMicIsLink},
        {"init?", AIAdaptMicIsInit},
        {"length", AIAdaptGetCmdDataLen},
        {"ap", AIAdaptMicGetAPID},
        {"ctrl", AIAdaptCallMicCtrlFunc},
        {"status ctrl", AIAdaptCallAudioMicCtrlFunc},
        {"linked", AIAdaptGetLinkedMicNumFunc},
        {"gain", AIAdaptGetMicGainFunc},
        {"text", AIAdaptGetMicAllStatusFunc},
        {"sum", AIAdaptGetMicApiCmdSumFunc},
        {"log", AIAdaptGetMicApiCmdLogFunc},
    };
    for (const auto &h : handlers) {
        ClearSeen();
        EXPECT_EQ(AUD_HAL_ERR_NULL, h.handler(nullptr)) << h.name;
        EXPECT_TRUE(Logged("Check pointer Failed ! data is NULL ~!")) << h.name;
    }
    ClearSeen();
    EXPECT_EQ(1u, AIAdaptInitMicCtrl(nullptr));
    EXPECT_TRUE(Logged("pstAdaptCtrl"));
    EXPECT_EQ(0u, AIAdaptMicInit(nullptr));
}

TEST_F(MicCtrlTest, StatusCopyReplacesTheWholeCache)
{
    std::vector<u8> status(AUD_MIC_ALL_STATUS_BYTES, 0);
    status[74 + 0] = 0x42;   // array 1: version
    status[74 + 66] = 1;     // array 1: link word
    status[148 + 60] = 0x3;  // array 2: LED
    Record arg;
    arg.Pointer(8, status.data()).Word(16, AUD_MIC_ALL_STATUS_BYTES);
    ASSERT_EQ(AUD_HAL_OK, AIAdaptSyncMicStatusFunc(arg.get()));
    u32 micId = 1;
    EXPECT_EQ(AUD_HAL_OK, AIAdaptMicIsLink(&micId));
    EXPECT_EQ(std::vector<u8>({0x42, 0, 0, 0}), Cached(1, AUDIO_E_MIC_CMD_VER));
    EXPECT_EQ(std::vector<u8>({0x3, 0}), Cached(2, AUDIO_E_MIC_CMD_LED));

    for (u32 length : {AUD_MIC_ALL_STATUS_BYTES - 1, AUD_MIC_ALL_STATUS_BYTES + 1, 0u}) {
        ClearSeen();
        Record wrong;
        wrong.Pointer(8, status.data()).Word(16, length);
        EXPECT_EQ(1u, AIAdaptSyncMicStatusFunc(wrong.get())) << length;
        EXPECT_TRUE(Logged("AIAdapt Sync Mic Status Failed!"));
    }
    Record none;
    none.Word(16, AUD_MIC_ALL_STATUS_BYTES);
    EXPECT_EQ(1u, AIAdaptSyncMicStatusFunc(none.get()));
    EXPECT_EQ(0xFFFFFFFFu, AudioMicSyncMicStatus(nullptr, AUD_MIC_ALL_STATUS_BYTES));
}

TEST_F(MicCtrlTest, StatusTextShowsStateTimeOutsAndCache)
{
    ASSERT_EQ(AUD_HAL_OK, Report(0, AUDIO_E_MIC_CMD_VER, {0x04, 0x03, 0x02, 0x01}));
    ASSERT_EQ(AUD_HAL_OK, Link(0, 1));
    std::vector<char> text(4096, 'x');
    Record arg;
    arg.Pointer(8, text.data()).Word(16, static_cast<u32>(text.size()));
    ASSERT_EQ(AUD_HAL_OK, AIAdaptGetMicAllStatusFunc(arg.get()));
    const std::string shown(text.data());
    for (const char *line : {"bInit           : 1\r\n", "ApId            : 2\r\n", "AckHandler[0]: null[YES ] \r\n",
                             "AckHandler[2]: null[NO ] \r\n", "Index CmdId TimeOut\r\n", "1     1     200    \r\n",
                             "Index MicId Ver        Fpga Led Key Link Sleep\r\n",
                             "0     0     0x1020304  0x0  0x0 0x0 0x1  0x0   \r\n", "Index MicId Flash  \r\n"}) {
        EXPECT_NE(std::string::npos, shown.find(line)) << line << "\n" << shown;
    }

    // Too small: the caller's buffer is left alone.
    std::vector<char> small(64, 'x');
    Record tight;
    tight.Pointer(8, small.data()).Word(16, static_cast<u32>(small.size()));
    EXPECT_EQ(AUD_HAL_OK, AIAdaptGetMicAllStatusFunc(tight.get()));
    EXPECT_TRUE(std::all_of(small.begin(), small.end(), [](char c) { return c == 'x'; }));
    EXPECT_EQ(nullptr, AudioMicGetAllStatus(small.data(), static_cast<u32>(small.size())));
}

TEST_F(MicCtrlTest, FlashReportsAreTracedForEveryArray)
{
    std::vector<u8> flash(52, 0);
    for (u32 i = 0; i < 20; ++i) {
        flash[i] = static_cast<u8>(0xA0 + i);
    }
    for (u32 i = 0; i < 8; ++i) {
        flash[20 + i] = static_cast<u8>(i);
    }
    for (u32 i = 0; i < 6; ++i) {
        flash[28 + i] = 215;
    }
    for (u32 micId = 0; micId < AUD_MIC_ARRAY_NUM; ++micId) {
        ClearSeen();
        ASSERT_EQ(AUD_HAL_OK, Report(micId, AUDIO_E_MIC_CMD_FLASH, flash));
        long trace = LogIndex("CMD_FLASH: \r\n SN---: \r\na0a1a2");
        ASSERT_GE(trace, 0) << micId;
        const std::string &line = g_engine.log[static_cast<size_t>(trace)];
        EXPECT_NE(std::string::npos, line.find("\r\nDate---: \r\n01234567\r\nVolume ---: \r\n0.000000 "));
        EXPECT_FALSE(Logged("AUDIO_MicGainGetFloat failed.")) << micId;
    }

    ClearSeen();
    char tiny[16];
    alignas(4) u8 block[52] = {};
    AudioMicTraceFlash(tiny, block, sizeof(tiny));
    EXPECT_TRUE(Logged("Secure Function Check Failed  !. \r\n"));
}

TEST_F(MicCtrlTest, AdaptationCopiesTheMicControlConfigurationOnce)
{
    AudAiMicCtrlConfig *config = AudsGetMicCtrlAdaptConfig();
    ASSERT_NE(nullptr, config);
    const AudAiMicCtrlConfig saved = *config;
    config->usedMicNum = 3;
    config->aiSlotNum = 16;
    config->aoSlotNum = 8;
    config->ctrlSlotOffset = 14;
    for (u32 i = 0; i < AUD_AI_MIC_CTRL_ITEMS; ++i) {
        config->ctrlItems[i] = {10 + i, 20 + i};
        config->ctrlBits[i] = {static_cast<u8>(i), static_cast<u8>(4 + i), static_cast<u8>(0x10 << i)};
    }
    config->micKeyBit = {2, 5, 0x20};

    AudMicAdaptCtrl record{};
    ASSERT_EQ(AUD_HAL_OK, AIAdaptInitMicCtrl(&record));
    EXPECT_EQ(1u, record.bAdapted);
    EXPECT_EQ(3u, record.ulMicNum);
    EXPECT_EQ(16u, record.ulAiSlot);
    EXPECT_EQ(8u, record.ulAoSlot);
    EXPECT_EQ(14u, record.ulCtrlSlotOffset);
    for (u32 i = 0; i < AUD_AI_MIC_CTRL_ITEMS; ++i) {
        EXPECT_EQ(10 + i, record.ctrlItems[i].ctrlFir);
        EXPECT_EQ(20 + i, record.ctrlItems[i].ctrlSec);
        EXPECT_EQ(i, record.ctrlKeyBits[i][0]);
        EXPECT_EQ(4 + i, record.ctrlKeyBits[i][1]);
        EXPECT_EQ(0x10u << i, record.ctrlKeyBits[i][2]);
    }
    EXPECT_EQ(2, record.micKeyBit[0]);
    EXPECT_EQ(5, record.micKeyBit[1]);
    EXPECT_EQ(0x20, record.micKeyBit[2]);

    record.ulMicNum = 99;
    EXPECT_EQ(1u, AIAdaptInitMicCtrl(&record));
    EXPECT_EQ(99u, record.ulMicNum);
    EXPECT_TRUE(Logged("AudMic is already adapted. "));
    EXPECT_TRUE(Logged("AIAdapt Init MicCtrl Failed! <1>"));
    *config = saved;
}

TEST_F(MicCtrlTest, ReportsAndQueriesFromTwoTasksShareTheCache)
{
    constexpr u32 kRounds = 300;
    std::thread arrays([] {
        for (u32 i = 0; i < kRounds; ++i) {
            const u32 micId = i % AUD_MIC_ARRAY_NUM;
            Link(micId, i % 2);
            Report(micId, AUDIO_E_MIC_CMD_VER, {static_cast<u8>(i), 0, 0, 0});
        }
    });
    u32 answered = 0;
    for (u32 i = 0; i < kRounds; ++i) {
        u8 data[8] = {};
        if (MicCtrl(i % AUD_MIC_ARRAY_NUM, AUDIO_E_MIC_CMD_LINK, kGet, data, sizeof(data)).result == AUD_MIC_OK) {
            ++answered;
        }
        u32 count = 0;
        AIAdaptGetLinkedMicNumFunc(&count);
        EXPECT_LE(count, AUD_MIC_ARRAY_NUM);
        char text[2048];
        EXPECT_NE(nullptr, AudioMicGetAllStatus(text, sizeof(text)));
    }
    arrays.join();
    EXPECT_EQ(kRounds, answered);
}

}  // namespace
