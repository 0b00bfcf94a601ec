// Audio inspection items against a stand-in control task in this process.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "aud_inspect.h"
#include "audio_msg.h"
#include "nuvi_testing.h"
#include "nuvi_testing_msg.h"
#include "os_msg.h"

// The projection code the server last received, as the test sets it.
static const char *g_projectionCode = nullptr;
// C linkage and default visibility export the function under its plain name. It hands back the
// pointer the test stored last, so null reaches the caller as null.
extern "C" __attribute__((visibility("default"))) const char *AudioGetProjectionCode(void)
{
    return g_projectionCode;
}

namespace {

// "AUDIOCTRL" of the test: keeps every message and answers the device
// status query with the status set by the test (none: no answer at all,
// so the sender's wait fails once the task is gone).
struct Ctrl {
    // Guards got, which the control task fills while the test body reads it. status and replyLen
    // are atomics and need no lock.
    std::mutex mutex;
    std::vector<AudioMsg> got;
    std::atomic<int> status{1};
    // Number of answer bytes sent back. It must stay within the 8-byte buffer in Handler; a value
    // other than 4 plays a reply of the wrong length.
    std::atomic<u32> replyLen{4};

    // Handler is a plain function without a context argument, so it finds its state through this
    // one instance. All tests share it, which is why SetUp clears it.
    static Ctrl &Get()
    {
        static Ctrl ctrl;
        return ctrl;
    }
    // Records the message before answering it, so a sender that waits for the reply finds its own
    // query in got as soon as its call returns.
    static u32 Handler(TagMsgBlock *block)
    {
        // Zeroed first, because the result of the parse is not looked at.
        AudioMsg head{};
        (void)AudSerParseOsMsgBlock(block, &head);
        {
            // The lock ends with this block, before the answer goes out, so the sender it wakes
            // can call Got() at once.
            std::lock_guard<std::mutex> lock(Get().mutex);
            Get().got.push_back(head);
        }
        if (head.msgId == MSG_INSPECT_GET_DEV_STATUS) {
            // Only the first byte carries the status, so a case value must fit in 8 bits: 255 goes
            // out as FF 00 00 00 when replyLen is 4.
            u8 answer[8] = {static_cast<u8>(Get().status.load()), 0, 0, 0, 0, 0, 0, 0};
            (void)OsMsgSynSendResp(block, answer, Get().replyLen.load());
        }
        return 0;
    }
    // Returns a copy made under the lock, so callers can walk it while Handler appends further
    // messages.
    std::vector<AudioMsg> Got()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return got;
    }
    // Polls copies of the record and hands out the first message with this id. If none comes in
    // time it returns false and leaves *out alone.
    bool WaitForId(u32 id, AudioMsg *out)
    {
        return nuvi::testing::WaitFor([&] {
            for (const AudioMsg &m : Got()) {
                if (m.msgId == id) {
                    *out = m;
                    return true;
                }
            }
            return false;
        });
    }
    // Also puts status and replyLen back to their defaults, so a case has to set its own values
    // after this call, not before.
    void Clear()
    {
        std::lock_guard<std::mutex> lock(mutex);
        got.clear();
        status = 1;
        replyLen = 4;
    }
};

class AudInspect : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_EQ(0u, OsMsgInit(AUD_SERVER_PROC_NAME)); }
    void SetUp() override { Ctrl::Get().Clear(); }

    // The "untouched" state lets a test tell a handler that wrote no result from one that did. The
    // text stays empty from the memset.
    static tagNuviOmInspectionResult Item(const char *name)
    {
        tagNuviOmInspectionResult item;
        memset(&item, 0, sizeof(item));
        snprintf(item.name, sizeof(item.name), "%s", name);
        snprintf(item.state, sizeof(item.state), "%s", "untouched");
        return item;
    }
};

TEST_F(AudInspect, EngineQueryStatusGivesTheResult)
{
    nuvi::testing::TaskLoop ctrl("AUDIOCTRL", Ctrl::Handler);
    // index is the item number expected in the query's first parameter. state says whether the
    // query was usable, text what it found: status 1 gives success and normal, 0 gives success and
    // abnormal, 7 or 255 gives fail. A 2-byte reply fails although its status is 1.
    struct Case {
        const char *name;
        u32 index;
        int status;
        u32 replyLen;
        const char *result;
        const char *data;
    } const cases[] = {
        {"aud_MicHwLink_ft", 1, 1, 4, "success", "normal"},
        {"aud_aecCaps_ft", 5, 0, 4, "success", "abnormal"},
        {"aud_lineOut_ft", 13, 7, 4, "fail", "abnormal"},
        {"aud_outModeEx_ft", 11, 1, 2, "fail", "abnormal"},  // a reply of another length
        {"aud_deviceModeEx_ft", 10, 255, 4, "fail", "abnormal"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Ctrl::Get().Clear();
        Ctrl::Get().status = c.status;
        Ctrl::Get().replyLen = c.replyLen;
        tagNuviOmInspectionResult item = Item(c.name);
        // The return value is 0 in the failing rows too: it says the record was handled, and the
        // outcome stands in the record.
        EXPECT_EQ(0u, AudProcInspectEventHandler("", 0, &item));
        EXPECT_STREQ(c.result, item.state);
        EXPECT_STREQ(c.data, item.text);
        std::vector<AudioMsg> got = Ctrl::Get().Got();
        // No wait is needed, since the query is synchronous and recorded before its answer. The
        // assert also protects got[0] below.
        ASSERT_EQ(1u, got.size());
        EXPECT_EQ(MSG_INSPECT_GET_DEV_STATUS, got[0].msgId);
        EXPECT_EQ(static_cast<u32>(AUD_TASK_API), got[0].taskId);
        EXPECT_EQ(c.index, got[0].sdwParam1);
    }
    EXPECT_EQ(1u, AudProcInspectEventHandler("", 0, nullptr));
}

TEST_F(AudInspect, EngineQueryWithoutAControlTaskFails)
{
    // No TaskLoop is started here, so nobody takes the query. The handler still returns 0 and
    // reports the failure in the record.
    tagNuviOmInspectionResult item = Item("aud_MicHwLink_ft");
    EXPECT_EQ(0u, AudProcInspectEventHandler("", 0, &item));
    EXPECT_STREQ("fail", item.state);
    EXPECT_STREQ("abnormal", item.text);
}

TEST_F(AudInspect, HighFrequencyCheckEndsAtOnceOrStartsTheDetection)
{
    nuvi::testing::TaskLoop ctrl("AUDIOCTRL", Ctrl::Handler);
    struct Case {
        int status;
        const char *result;
        const char *data;
        // True when a second message, id 130, must follow the status query. Statuses 1 and 2 end
        // the item with an error text; 0 and 9 let it go on.
        bool detects;
    } const cases[] = {
        {1, "success", "UseErr", false},
        {2, "success", "RateErr", false},
        {0, "running", "", true},
        {9, "running", "", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.status);
        Ctrl::Get().Clear();
        Ctrl::Get().status = c.status;
        tagNuviOmInspectionResult item = Item("aud_ultraSoundHighFreExist_ft");
        EXPECT_EQ(0u, AudUltraHighFreExistFt("", 0, &item));
        EXPECT_STREQ(c.result, item.state);
        EXPECT_STREQ(c.data, item.text);
        AudioMsg m{};
        if (c.detects) {
            // This message has no reply to wait for, so the handler can return before the control
            // task has taken it; counting must come after the wait.
            ASSERT_TRUE(Ctrl::Get().WaitForId(130, &m));
            EXPECT_EQ(static_cast<u32>(AUD_TASK_API), m.taskId);
        }
        std::vector<AudioMsg> got = Ctrl::Get().Got();
        ASSERT_EQ(c.detects ? 2u : 1u, got.size());
        EXPECT_EQ(17u, got[0].sdwParam1);
    }
}

TEST_F(AudInspect, EchoDetectionFollowsTheCommandText)
{
    nuvi::testing::TaskLoop ctrl("AUDIOCTRL", Ctrl::Handler);
    // Start and an empty text both send the start message and set "running". Stop sends its
    // message but leaves the state alone, and an unlisted command does neither.
    struct Case {
        const char *cmd;
        int sent; // message id, or 0 for none
        const char *result;
    } const cases[] = {
        {"{\"cmd\":\"start\"}", MSG_START_SF, "running"},
        {"", MSG_START_SF, "running"},
        {"{\"cmd\":\"stop\"}", MSG_STOP_SF, "untouched"},
        {"{\"cmd\":\"done\"}", 0, "untouched"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.cmd);
        Ctrl::Get().Clear();
        tagNuviOmInspectionResult item = Item("aud_echoDetect_ft");
        // The length counts the terminating zero: 15 for the 14 characters of the stop text, 1 for
        // the empty one.
        EXPECT_EQ(0u, AudEchoDetectFt(c.cmd, static_cast<u32>(strlen(c.cmd) + 1), &item));
        EXPECT_STREQ(c.result, item.state);
        if (c.sent != 0) {
            AudioMsg m{};
            ASSERT_TRUE(Ctrl::Get().WaitForId(static_cast<u32>(c.sent), &m));
        } else {
            // A later start shows that nothing was queued before it.
            tagNuviOmInspectionResult other = Item("aud_echoDetect_ft");
            AudEchoDetectFt("go", 3, &other);
            AudioMsg m{};
            ASSERT_TRUE(Ctrl::Get().WaitForId(MSG_START_SF, &m));
        }
        // One message in either branch: the case's own, or the later start with nothing before it.
        EXPECT_EQ(1u, Ctrl::Get().Got().size());
    }
    // The text is read only within its length.
    Ctrl::Get().Clear();
    // With length 3 only "sto" may be read, so the text must not pass for a stop, and the
    // detection starts.
    const char notEnded[4] = {'s', 't', 'o', 'p'};
    tagNuviOmInspectionResult item = Item("aud_echoDetect_ft");
    AudEchoDetectFt(notEnded, 3, &item);
    AudioMsg m{};
    ASSERT_TRUE(Ctrl::Get().WaitForId(MSG_START_SF, &m));
    EXPECT_STREQ("running", item.state);
}

TEST_F(AudInspect, ProjectionCodeSameStartsTheDetection)
{
    nuvi::testing::TaskLoop ctrl("AUDIOCTRL", Ctrl::Handler);
    tagNuviOmInspectionResult item = Item("aud_ultraSoundProjectionSame_ft");
    EXPECT_EQ(0u, AudUltraProjectionSameFt("", 0, &item));
    // "running" is set by the time the call returns; the start message is waited for only
    // afterwards.
    EXPECT_STREQ("running", item.state);
    AudioMsg m{};
    ASSERT_TRUE(Ctrl::Get().WaitForId(129, &m));
    EXPECT_EQ(0u, m.sdwParam1);
    EXPECT_EQ(0u, m.sdwParam2);
}

TEST_F(AudInspect, ProjectionCodeIsShownMasked)
{
    // The first four characters become stars and the rest is shown, so 12345678 gives ****5678. A
    // shorter code becomes as many stars as it has characters. Thirteen characters are cut to nine
    // first and give ****56789.
    struct Case {
        const char *code;
        const char *data;
    } const cases[] = {
        {"12345678", "****5678"},
        {"123456789", "****56789"},
        {"123", "***"},
        {"", ""},
        {nullptr, ""},
        {"1234567890123", "****56789"}, // at most 9 characters are read
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.code != nullptr ? c.code : "null");
        g_projectionCode = c.code;
        tagNuviOmInspectionResult item = Item("aud_ultraSoundProjectionShow_ft");
        EXPECT_EQ(0u, AudUltraProjectionShowFt("", 0, &item));
        EXPECT_STREQ("success", item.state);
        EXPECT_STREQ(c.data, item.text);
    }
    // The pointer outlives the test, so it is put back to null for the tests that follow.
    g_projectionCode = nullptr;
}

TEST_F(AudInspect, NullRecordsAreRefused)
{
    // One table serves since the handlers share a signature. A null record gives 1, unlike an item
    // that ran and failed, which gives 0.
    u32 (*const handlers[])(const char *, u32, tagNuviOmInspectionResult *) = {AudMicAllFt,    AudMicSwitchFt,           AudLineLocalFt,
                                       AudLineRemoteFt, AudSpkQuietFt,           AudEchoDetectFt,
                                       AudUltraProjectionShowFt, AudUltraProjectionSameFt, AudUltraHighFreExistFt};
    for (auto h : handlers) {
        EXPECT_EQ(1u, h("", 0, nullptr));
    }
    EXPECT_TRUE(Ctrl::Get().Got().empty());
}

// No configuration service runs in this program: the keys cannot be read.
TEST_F(AudInspect, ConfigurationItemsWithoutTheKeysFail)
{
    tagNuviOmInspectionResult item = Item("aud_MicAll_ft");
    // Keys that cannot be read are reported in the record, while the call itself still returns 0.
    EXPECT_EQ(0u, AudMicAllFt("", 0, &item));
    EXPECT_STREQ("fail", item.state);
    EXPECT_STREQ("abnormal", item.text);
}

}  // namespace
