// The server task: answers before initialisation, admission of senders,
// the dispatch counters, unknown ids and the common message checks.
#include <string.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "media_server_test_support.h"
#include "nuvi_testing_services.h"

namespace {

using srvtest::LogHas;
using srvtest::Reply;
using srvtest::SendAsync;
using srvtest::SendSync;
using srvtest::ServerBlock;
using srvtest::WaitLog;

const uint32_t kAllOnes = 0xFFFFFFFFu;
const uint32_t kShortWaitMs = 500; // for requests that must get no answer

std::string Word(uint32_t value) { return std::string(reinterpret_cast<const char*>(&value), sizeof(value)); }

class DispatchTest : public srvtest::ServerTest {};

TEST_F(DispatchTest, BeforeInitialisationOnlyTheErrorTableAnswers)
{
    InChild([] {
        ASSERT_FALSE(IsInitialized());
        Reply init = SendSync(MEDIA_MSG_INITIALIZE, nullptr, 0);
        EXPECT_EQ(OS_MSG_OK, init.status);
        ASSERT_TRUE(init.answered);
        EXPECT_EQ(Word(kAllOnes), init.payload);

        uint64_t runId = 1;
        Reply callback = SendSync(MEDIA_MSG_CALLBACK, &runId, sizeof(runId));
        EXPECT_EQ(OS_MSG_OK, callback.status);
        EXPECT_TRUE(callback.answered);
        EXPECT_TRUE(callback.payload.empty());

        // Any other synchronous request gets nothing: the caller times out.
        Reply other = SendSync(MEDIA_MSG_GET_SERVER_VERSION, nullptr, 0, kShortWaitMs);
        EXPECT_NE(OS_MSG_OK, other.status);
        EXPECT_FALSE(other.answered);
        EXPECT_TRUE(WaitLog("Cannot find msg:0x700052!"));

        EXPECT_EQ(OS_MSG_OK, SendAsync(MEDIA_MSG_INITIALIZE, nullptr, 0));
        EXPECT_TRUE(WaitLog("Not sync msg."));
        EXPECT_TRUE(LogHas("srv is not initialized!"));
    }, false);
}

TEST_F(DispatchTest, UnknownIdIsLoggedAndNotAnswered)
{
    InChild([] {
        uint32_t before = MediaSrvMsgCount();
        Reply reply = SendSync(MEDIA_MSG_UNASSIGNED_48, nullptr, 0, MEDIA_CLI_SYNC_TIMEOUT_MS);
        EXPECT_NE(OS_MSG_OK, reply.status);
        EXPECT_FALSE(reply.answered);
        EXPECT_TRUE(WaitLog("Cannot find msg:0x700048!"));
        EXPECT_TRUE(nuvi::testing::WaitFor([&] { return MediaSrvMsgCount() == before + 2; }));
        EXPECT_EQ(MEDIA_MSG_UNASSIGNED_48, MediaSrvLastMsgId());
    }, true);
}

TEST_F(DispatchTest, EveryMessageAddsTwoToTheCount)
{
    InChild([] {
        uint32_t before = MediaSrvMsgCount();
        EXPECT_EQ(0u, before % 2);
        for (int i = 0; i < 3; i++) {
            Reply reply = SendSync(MEDIA_MSG_GET_SERVER_VERSION, nullptr, 0);
            EXPECT_TRUE(reply.answered);
        }
        // The count is odd only while a message is handled; the answer comes
        // from inside the handler, so wait for the last way out.
        EXPECT_TRUE(nuvi::testing::WaitFor([&] { return MediaSrvMsgCount() == before + 6; }));
        EXPECT_EQ(MEDIA_MSG_GET_SERVER_VERSION, MediaSrvLastMsgId());
    }, true);
}

TEST_F(DispatchTest, IdWithoutRowIsDropped)
{
    InChild([] {
        EXPECT_EQ(OS_MSG_OK, SendAsync(MEDIA_MSG_UNASSIGNED_48, nullptr, 0));
        EXPECT_TRUE(WaitLog("Cannot find msg:0x700048!"));
        EXPECT_EQ(MEDIA_MSG_UNASSIGNED_48, MediaSrvLastMsgId());
    }, true);
}

// Handlers run one after another on the server task: a handler that
// dispatches another message itself stops at the assert (debug builds).
TEST_F(DispatchTest, AHandlerThatDispatchesAgainStopsAtTheAssert)
{
#ifdef NDEBUG
    GTEST_SKIP() << "the dispatch rule is asserted in debug builds";
#else
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            std::string error;
            (void)nuvi::testing::PrepareServiceRoots(tmp, MEDIA_SRV_PROC_NAME, nullptr, &error);
            std::filesystem::create_directories(tmp.file("cfg/mediacontrol/library"));
            nuvi::testing::WriteFile(tmp.file("cfg/mediacontrol/library/library.xml"),
                                     "<libs><lib>libnuvi_mediacontrol_absent</lib></libs>");
            srvtest::LogStart();
            (void)MediaSrvMsgInit();
            (void)WaitLog("task:MediaCtlSrvTask reg succeed!");
            (void)MediaInitialize("./");
            srvtest::OnTask([] {
                TagMsgBlock inner = ServerBlock(MEDIA_MSG_UNASSIGNED_4A, nullptr, 0);
                inner.kind = OS_MSG_KIND_ASYN;
                (void)MediaSrvMsgHandler(&inner);
            });
        },
        "one after another");
#endif
}

TEST_F(DispatchTest, InitializeAfterBringUpAnswersZero)
{
    InChild([] {
        Reply reply = SendSync(MEDIA_MSG_INITIALIZE, nullptr, 0);
        ASSERT_TRUE(reply.answered);
        EXPECT_EQ(Word(0), reply.payload);
    }, true);
}

// Senders are admitted by their uid: the platform's own (0, 1000) and this
// process's; any other only through the permission service, which here
// grants no further uid.
struct UidCase {
    uint32_t uid;
    bool admitted;
};

TEST_F(DispatchTest, SendersAreAdmittedByUid)
{
    InChild([] {
        const uid_t other = 4242;
        ASSERT_EQ(0, setuid(other)); // the server now runs as another user
        const std::vector<UidCase> cases = {
            {0, true},           {1000, true},       {other, true},
            {other + 1, false},  {9999, false},      {10000, false},
            {kAllOnes, false},   {0x80000000u, false},
        };
        for (const auto& c : cases) {
            srvtest::LogClear();
            TagMsgBlock block = ServerBlock(MEDIA_MSG_UNASSIGNED_4A, nullptr, 0);
            block.kind = OS_MSG_KIND_ASYN;
            block.uid = c.uid;
            (void)MediaSrvMsgHandler(&block);
            EXPECT_EQ(c.admitted, LogHas("Cannot find msg:0x70004a!")) << "uid " << c.uid;
            EXPECT_EQ(!c.admitted, LogHas("Permission deny!")) << "uid " << c.uid;
        }
    }, true);
}

TEST_F(DispatchTest, RefusedSenderLeavesTheLastIdAndIsNotAnswered)
{
    InChild([] {
        TagMsgBlock block = ServerBlock(MEDIA_MSG_STREAM_GET_STATE, nullptr, 0);
        block.uid = 9999;
        (void)MediaSrvMsgHandler(&block);
        EXPECT_TRUE(LogHas("Permission deny! check srcPorcName[] uid[9999] func:0x700029 failed!"));
        EXPECT_NE(MEDIA_MSG_STREAM_GET_STATE, MediaSrvLastMsgId());
        EXPECT_FALSE(LogHas("msg:0x700029, ret"));
    }, true);
}

// The refusals are logged: in a child, so that the parent starts no log
// thread that a later fork could catch inside the allocator.
TEST(MessageCheck, ReceiverAndIdMustMatch)
{
    nuvi::testing::ExpectChildPasses([] {
        struct Case {
            const char* name;
            const char* proc;
            const char* task;
            uint32_t id;
            bool ok;
        };
        const std::vector<Case> cases = {
            {"match", MEDIA_SRV_PROC_NAME, MEDIA_SRV_TASK_NAME, MEDIA_MSG_CALLBACK, true},
            {"other process", "MediaCtlSrvPrx", MEDIA_SRV_TASK_NAME, MEDIA_MSG_CALLBACK, false},
            {"empty process", "", MEDIA_SRV_TASK_NAME, MEDIA_MSG_CALLBACK, false},
            {"other task", MEDIA_SRV_PROC_NAME, "MediaCtlHeart", MEDIA_MSG_CALLBACK, false},
            {"task prefix", MEDIA_SRV_PROC_NAME, "MediaCtlSrv", MEDIA_MSG_CALLBACK, false},
            {"other id", MEDIA_SRV_PROC_NAME, MEDIA_SRV_TASK_NAME, MEDIA_MSG_INITIALIZE, false},
        };
        for (const auto& c : cases) {
            TagMsgBlock block = ServerBlock(c.id, nullptr, 0);
            memset(block.recvProcName, 0, sizeof(block.recvProcName));
            memset(block.recvTaskName, 0, sizeof(block.recvTaskName));
            strncpy(block.recvProcName, c.proc, sizeof(block.recvProcName) - 1);
            strncpy(block.recvTaskName, c.task, sizeof(block.recvTaskName) - 1);
            EXPECT_EQ(c.ok, MediaSrvCheckMsgData(&block, MEDIA_MSG_CALLBACK)) << c.name;
        }
        EXPECT_FALSE(MediaSrvCheckMsgData(nullptr, MEDIA_MSG_CALLBACK));

        // Name fields without a terminator are read only within their 16 bytes.
        TagMsgBlock full = ServerBlock(MEDIA_MSG_CALLBACK, nullptr, 0);
        memset(full.recvProcName, 'A', sizeof(full.recvProcName));
        memset(full.recvTaskName, 'B', sizeof(full.recvTaskName));
        EXPECT_FALSE(MediaSrvCheckMsgData(&full, MEDIA_MSG_CALLBACK));
    });
}

// Between the logical processes of one program the message system names the
// hosting process as receiver; that name passes, others still fail.
TEST(MessageCheck, HostingProcessNamePasses)
{
    nuvi::testing::ExpectChildPasses([] {
        ASSERT_EQ(OS_MSG_OK, OsMsgInit("hostproc"));
        TagMsgBlock block = ServerBlock(MEDIA_MSG_CALLBACK, nullptr, 0);
        memset(block.recvProcName, 0, sizeof(block.recvProcName));
        strcpy(block.recvProcName, "hostproc");
        EXPECT_TRUE(MediaSrvCheckMsgData(&block, MEDIA_MSG_CALLBACK));
        strcpy(block.recvProcName, "otherproc");
        EXPECT_FALSE(MediaSrvCheckMsgData(&block, MEDIA_MSG_CALLBACK));
    });
}

TEST(MessageCheck, TextsMustBeTerminatedWithinTheirLength)
{
    std::vector<char> big(MEDIA_SRV_MAX_STRING_LEN + 1, 'x');
    struct Case {
        const char* name;
        unsigned length;
        int nulAt; // -1: none
        bool ok;
    };
    const std::vector<Case> cases = {
        {"nul last of 10240", 10240, 10239, true},
        {"10241 bytes", 10241, 10240, false},
        {"no nul", 100, -1, false},
        {"nul just past the length", 100, 100, false},
        {"nul first", 1, 0, true},
        {"length 0", 0, 0, false},
    };
    for (const auto& c : cases) {
        std::fill(big.begin(), big.end(), 'x');
        if (c.nulAt >= 0) {
            big[static_cast<size_t>(c.nulAt)] = '\0';
        }
        EXPECT_EQ(c.ok, MediaCheckValidString(big.data(), c.length)) << c.name;
    }
    EXPECT_FALSE(MediaCheckValidString(nullptr, 10));
}

} // namespace
