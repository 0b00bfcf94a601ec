// The client core through the real message system and threads: start-up and
// its roll-back, the packed message and its bounds, the API dispatch with its
// error table, the synchronous round trip, the notify functions, the wipe of
// the connect request and the masking of what the log receives. Every client
// start runs in a forked child with the in-process log server.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "pc_api_table.h"
#include "pc_glb.h"
#include "pc_log.h"
#include "pc_msg.h"
#include "pc_notify.h"
#include "pc_session.h"
#include "../../om/devm_client/include/om_devm_client.h"
#include "nuvi_testing.h"
#include "os_msg.h"
#include "pc_test_support.h"
#include "pontivar_client.h"

// The media-control service's task main, as the program's boot starts it.
extern "C" void *NuvzOrizaControlTaskMain(void *task);

namespace {

using nuvi::testing::ExpectChildPasses;
using pc_test::Notify;
using pc_test::NotifyCapture;

// Marks table rows whose failure must stay silent: the dispatch tests leave out a row with this
// status when they build the list of expected reports.
constexpr u32 kNone = PONTIVAR_ERROR_NONE;
// Registration, the task routine and SendToSink all find the test's task by this one name, so they
// have to share it.
const char kSinkTask[] = "pcsink";

// Starts the client and waits for its init-finish notification; clears the capture.
NotifyCapture *StartClient()
{
    // Starts non-zero so that a helper that gives back null without writing a result cannot make
    // the failure text read as a success.
    u32 ret = 1;
    NotifyCapture *cap = pc_test::StartClientForTest(&ret);
    if (cap == nullptr) {
        // ADD_FAILURE with a null return stands in for an ASSERT, which gtest allows only in
        // functions returning void. Callers therefore have to check for null themselves.
        ADD_FAILURE() << "start-up returned " << ret;
        return nullptr;
    }
    if (!cap->WaitNotify(PONTIVAR_ON_INIT_FINISH)) {
        ADD_FAILURE() << "no init-finish notification";
        return nullptr;
    }
    // Clearing must follow the wait. If it came first, a late init-finish notification would land
    // in the emptied capture and upset the tests that compare the whole list.
    cap->Clear();
    return cap;
}

// Every notification queued before this call has arrived when it returns.
std::vector<Notify> Drain(NotifyCapture *cap)
{
    // Taken before the marker is sent and handed to the wait, so that a marker left in the capture
    // by an earlier Drain does not end this wait at once.
    size_t before = cap->Count(PONTIVAR_ON_DECODE_FIRST_FRAME_NOTIFY);
    // The first-frame notification serves as the marker: it queues behind everything sent so far,
    // so its arrival means the earlier ones are in. A test that wants to check this notification
    // itself cannot use Drain for it.
    EXPECT_EQ(0u, NotifyDecodeFirstFrame());
    EXPECT_TRUE(cap->WaitNotify(PONTIVAR_ON_DECODE_FIRST_FRAME_NOTIFY, std::chrono::seconds(10), before));
    std::vector<Notify> seen;
    // Filters out markers from earlier drains as well as this one. The capture itself is not
    // cleared, so a second Drain returns the earlier notifications again unless the caller clears
    // in between.
    for (const Notify &n : cap->All()) {
        if (n.id != PONTIVAR_ON_DECODE_FIRST_FRAME_NOTIFY) {
            seen.push_back(n);
        }
    }
    return seen;
}

// As Drain, after the main task has handled every request posted before.
std::vector<Notify> DrainApi(NotifyCapture *cap)
{
    // The 1 before the last argument makes this send wait for the main task, where SendToSink
    // passes 0. The request queues behind those already posted, so they are done when it returns.
    // The main task goes on answering after an uninit request, so the client stays usable.
    EXPECT_EQ(0u, ProjectionClientMsgSend(PC_API_UNINIT, 0, 0, 0, 0, nullptr, 0, PC_TASK_PROCESS, 0, PC_TASK_PROCESS,
                                          0, PC_MSG_RESERVED, 1, 0));
    return Drain(cap);
}

// The bytes are in the machine's own order, as the client writes them, so U32Body(1) is 01 00 00
// 00 on a little-endian host.
std::vector<u8> U32Body(u32 value)
{
    std::vector<u8> body(sizeof(value));
    std::memcpy(body.data(), &value, sizeof(value));
    return body;
}

// Fields other than status stay zero. As the tests compare the whole record byte by byte, a client
// that filled in another field would fail the comparison.
std::vector<u8> ErrorRecordBody(u32 status)
{
    PontivarErrorRecord record{};
    record.status = status;
    const u8 *bytes = reinterpret_cast<const u8 *>(&record);
    return std::vector<u8>(bytes, bytes + sizeof(record));
}

// A task of the test that keeps a copy of every payload it receives; hook
// runs first, on the task's thread, while the message system still holds the block.
struct Sink {
    // Covers payloads and nothing else; hook is read without it.
    std::mutex lock;
    std::condition_variable arrived;
    std::vector<std::vector<u8>> payloads;  // guarded by lock
    // Has to be set before Start, because Handle reads it on the task's thread without the lock.
    // Starting the thread afterwards is what makes the value visible there.
    std::function<void(TagMsgBlock *)> hook;

    // The handler is a plain function without a context argument, so it reaches its state through
    // this single object. It is deliberately not destroyed: the detached task thread may still use
    // it while the process exits.
    static Sink &Get()
    {
        static Sink *sink = new Sink();
        return *sink;
    }
    static u32 Handle(TagMsgBlock *block)
    {
        Sink &s = Get();
        if (s.hook) {
            s.hook(block);
        }
        // Read after the hook has run, so the copy shows what the hook left in the block and not
        // what was sent. The wipe test depends on this order.
        const u8 *bytes = static_cast<const u8 *>(block->data);
        std::vector<u8> copy;
        if (bytes != nullptr) {
            copy.assign(bytes, bytes + block->dataLen);
        }
        {
            // The inner scope releases the lock before the notify, so a woken waiter does not
            // block on it straight away.
            std::lock_guard<std::mutex> guard(s.lock);
            s.payloads.push_back(std::move(copy));
        }
        s.arrived.notify_all();
        return 0;
    }
    bool Start()
    {
        // The name has to be registered before the thread looks it up. If it is already taken,
        // Start returns false and no thread is created.
        if (OsMsgRegTask(kSinkTask, 0, Handle) != 0) {
            return false;
        }
        // Detached because nothing joins the task; it lives until the forked child ends.
        std::thread([] { (void)OsMsgTaskRoutineByName(kSinkTask); }).detach();
        return true;
    }
    bool WaitCount(size_t n)
    {
        std::unique_lock<std::mutex> guard(lock);
        // The predicate is tested under the lock before sleeping, so messages that arrived earlier
        // count and no wake-up is lost. It accepts more than n payloads, and false means that ten
        // seconds passed without enough of them.
        return arrived.wait_for(guard, std::chrono::seconds(10), [&] { return payloads.size() >= n; });
    }
    // Returns a copy, since a reference could dangle when the task's thread appends and the vector
    // reallocates. An index that has not arrived yet throws, so WaitCount comes first.
    std::vector<u8> At(size_t i)
    {
        std::lock_guard<std::mutex> guard(lock);
        return payloads.at(i);
    }
};

// Posts without waiting for the handler; a result of 0 says that the message was accepted, and
// WaitCount tells when it has arrived. The fixed 7 is param0, which the header test looks for.
u32 SendToSink(u32 id, const void *body, u32 bodyLen, u32 p1 = 0, u32 p2 = 0, u32 p3 = 0)
{
    return ProjectionClientMsgSend(id, 7, p1, p2, p3, body, bodyLen, kSinkTask, 0, kSinkTask, 0, PC_MSG_RESERVED, 0, 0);
}

// Copies the bytes out instead of casting the buffer, which avoids alignment and aliasing trouble.
// A payload shorter than the header gives an all-zero head, so it shows up as message id 0 instead
// of an overread.
ProjectionClientMsg HeadOf(const std::vector<u8> &payload)
{
    ProjectionClientMsg head{};
    if (payload.size() >= sizeof(head)) {
        std::memcpy(&head, payload.data(), sizeof(head));
    }
    return head;
}

// ---- start-up ----

TEST(ClientStartUp, InitFinishComesOnceAndASecondStartIsRefused)
{
    // The client keeps its state in process-wide records, so each start gets a forked child and
    // leaves nothing for the next test.
    ExpectChildPasses([] {
        u32 ret = 1;
        NotifyCapture *cap = pc_test::StartClientForTest(&ret);
        ASSERT_NE(nullptr, cap);
        ASSERT_TRUE(cap->WaitNotify(PONTIVAR_ON_INIT_FINISH));
        ProjectionClientGlbMngr *mngr = ProjectionClientGetGlbMngr();
        ASSERT_NE(nullptr, mngr);
        EXPECT_STREQ("pctest", mngr->appName);
        // 3 means that the two lowest bits are set; the exact comparison would also fail on any
        // further bit.
        EXPECT_EQ(3u, mngr->initBits);
        EXPECT_EQ(1u, mngr->mainInitFlag);
        EXPECT_EQ(1u, mngr->notifyFlag);
        EXPECT_EQ(0u, ProjectionClientGetModuleType());
        tagProjectionCConnectCGlbMngrT *conn = ProjectionClientGetTcpClientGlbMngr();
        ASSERT_NE(nullptr, conn);
        EXPECT_EQ(1u, conn->mirrorType);
        EXPECT_EQ(1u, conn->deviceTrustStatus);
        EXPECT_EQ(1u, conn->mirrorTrustStatus);

        NuviAppInfo app{};
        std::strcpy(app.appName, "second");
        // The refusal alone is not enough: the manager's address and the stored name are compared
        // afterwards to show that the running client was neither replaced nor renamed.
        EXPECT_EQ(1u, ProjectionClientInit(&app, &NotifyCapture::Callback));
        EXPECT_EQ(mngr, ProjectionClientGetGlbMngr());
        EXPECT_STREQ("pctest", mngr->appName);
        (void)Drain(cap);
        // Counted after the drain, so that a second init-finish queued by the refused start would
        // already have arrived and made this 2.
        EXPECT_EQ(1u, cap->Count(PONTIVAR_ON_INIT_FINISH));
    });
}

// A task name held by another owner makes one step of the start-up fail:
// "process" the main task's registration, "notify" the notify task's, after
// the main task is up.
struct BlockedStart {
    // The test registers this name before the start-up, which makes the client's own registration
    // of it fail.
    const char *heldTask;
    // The task that is not held. Once the start-up has failed, this name must be free again,
    // whether the start-up had registered it or had not got that far.
    const char *otherTask;
    // Text the client log must contain, which ties the failure to the intended step and not to
    // some other one.
    const char *logLine;
};
// The two rows fail at different depths: the second needs the main task to be taken down again,
// the first fails on that task itself.
const BlockedStart kBlockedStarts[] = {
    {PC_TASK_PROCESS, PC_TASK_NOTIFY, "thread main proc init fail"},
    {PC_TASK_NOTIFY, PC_TASK_PROCESS, "register app msg failed"},
};

TEST(ClientStartUp, FailedStartLeavesNothingBehindAndARetrySucceeds)
{
    for (const BlockedStart &c : kBlockedStarts) {
        SCOPED_TRACE(c.heldTask);
        ExpectChildPasses([&c] {
            ASSERT_TRUE(pc_test::StartLogServer());
            // The handler does nothing; holding the name is all that counts. It has to be
            // registered before PontivarInitialize runs.
            ASSERT_EQ(0u, OsMsgRegTask(c.heldTask, 0, [](TagMsgBlock *) -> u32 { return 0; }));
            NuviAppInfo app{};
            std::strcpy(app.appName, "pctest");
            EXPECT_EQ(1u, PontivarInitialize(&app, &NotifyCapture::Callback));
            EXPECT_EQ(nullptr, ProjectionClientGetGlbMngr());
            EXPECT_EQ(nullptr, ProjectionClientGetTcpClientGlbMngr());
            // Reads 2 with no client in place, against the 0 that the first test sees while one is
            // running.
            EXPECT_EQ(2u, ProjectionClientGetModuleType());
            // The task the start-up did register is gone again: its name can be had.
            ASSERT_EQ(0u, OsMsgRegTask(c.otherTask, 0, [](TagMsgBlock *) -> u32 { return 0; }));
            // The probe registration has to go again, or the retry below would fail on the name
            // that the test itself holds.
            ASSERT_EQ(0u, OsMsgUnregTask(nullptr, 0, c.otherTask));
            std::string log = pc_test::ClientLogText();
            EXPECT_NE(std::string::npos, log.find(c.logLine)) << log;

            // Removes the cause of the failure, so the retry runs in the same process that saw the
            // failed start and would trip over anything left behind.
            ASSERT_EQ(0u, OsMsgUnregTask(nullptr, 0, c.heldTask));
            EXPECT_EQ(0u, PontivarInitialize(&app, &NotifyCapture::Callback));
            EXPECT_TRUE(NotifyCapture::Instance().WaitNotify(PONTIVAR_ON_INIT_FINISH));
            ASSERT_NE(nullptr, ProjectionClientGetGlbMngr());
            EXPECT_EQ(1u, ProjectionClientGetGlbMngr()->mainInitFlag);
            // The capture is not cleared between the attempts, so a count of 1 also shows that the
            // failed start sent no init-finish of its own.
            EXPECT_EQ(1u, NotifyCapture::Instance().Count(PONTIVAR_ON_INIT_FINISH));
            // The new main task answers.
            EXPECT_EQ(0u, PontivarUninitialize());
        });
    }
}

// The media-control service, with its stream module only.
void StartMediaService()
{
    const std::string dir = pc_test::TestRoot() + "/config/mediacontrol";
    ASSERT_TRUE(mkdir(dir.c_str(), 0700) == 0 || errno == EEXIST);
    // mkdir makes one level at a time, so the parent directory comes first. A directory that
    // already exists is accepted in both calls.
    ASSERT_TRUE(mkdir((dir + "/library").c_str(), 0700) == 0 || errno == EEXIST);
    // The library list has to be on disk before the service's thread starts. An ASSERT failing
    // above returns from this function only: the service is then not started, while the calling
    // test runs on.
    nuvi::testing::WriteFile(dir + "/library/library.xml", "<libs><lib>libnuvi_mcsrv_stream</lib></libs>");
    std::thread([] { (void)NuvzOrizaControlTaskMain(nullptr); }).detach();
}

// A main task that has not come up within the start-up's wait fails the
// start-up, which leaves nothing behind, whatever the task does after the
// wait. Without the media-control service it fails later; with the service
// started as the start-up gives up it comes up later (and takes its init
// back) when the service is up within the task's own bound, else it fails
// too. Once the service runs, a start-up succeeds.
TEST(ClientStartUp, AMainTaskNotUpWithinTheWaitFailsTheStartUp)
{
    // Both runs must fail the first start. They differ in what the main task does after the
    // start-up has stopped waiting for it.
    for (bool serviceAtGiveUp : {true, false}) {
        SCOPED_TRACE(serviceAtGiveUp ? "service starts as the start-up gives up" : "no service");
        ExpectChildPasses([serviceAtGiveUp] {
            // Has to come before the start, so that the main task finds no service and is still
            // not up when the wait runs out.
            pc_test::SetMediaService(false);
            ASSERT_TRUE(pc_test::StartLogServer());
            // PontivarInitialize blocks the calling thread until it gives up, so a second thread
            // has to watch the log and start the service at that moment.
            std::thread service([serviceAtGiveUp] {
                // The client log is read once the start-up has opened it and made its manager.
                EXPECT_TRUE(nuvi::testing::WaitFor([] { return ProjectionClientGetGlbMngr() != nullptr; },
                                                   std::chrono::seconds(30)));
                EXPECT_TRUE(pc_test::WaitClientLog("main bussiness thread init timeout", std::chrono::seconds(30)));
                if (serviceAtGiveUp) {
                    StartMediaService();
                }
            });
            NuviAppInfo app{};
            std::strcpy(app.appName, "pctest");
            EXPECT_EQ(1u, PontivarInitialize(&app, &NotifyCapture::Callback));
            // Joined before the checks, so the service has been started, where that is wanted,
            // before the log is judged, and the thread is not still running when the second start
            // begins.
            service.join();
            EXPECT_EQ(nullptr, ProjectionClientGetGlbMngr());
            EXPECT_EQ(nullptr, ProjectionClientGetTcpClientGlbMngr());
            // The main task's registration is gone again: its name can be had.
            ASSERT_EQ(0u, OsMsgRegTask(PC_TASK_PROCESS, 0, [](TagMsgBlock *) -> u32 { return 0; }));
            ASSERT_EQ(0u, OsMsgUnregTask(nullptr, 0, PC_TASK_PROCESS));
            std::string log = pc_test::ClientLogText();
            const bool cameUpLate = log.find("came up after the start-up gave it up") != std::string::npos;
            const bool failedLate = log.find("thread main proc init fail") != std::string::npos;
            // Comparing two flags for inequality demands exactly one of them: true and false
            // passes, while both lines or neither line in the log fails.
            EXPECT_NE(cameUpLate, failedLate);
            // With the service started at give-up, either late outcome is allowed, as it depends
            // on timing. Without it the main task cannot have come up, so the failure line is
            // required.
            EXPECT_TRUE(serviceAtGiveUp || failedLate);
            EXPECT_EQ(0u, NotifyCapture::Instance().Count(PONTIVAR_ON_INIT_FINISH));

            // In the other run the helper thread has already started the service, and a second one
            // must not be started beside it.
            if (!serviceAtGiveUp) {
                StartMediaService();
            }
            EXPECT_EQ(0u, PontivarInitialize(&app, &NotifyCapture::Callback));
            EXPECT_TRUE(NotifyCapture::Instance().WaitNotify(PONTIVAR_ON_INIT_FINISH));
            ASSERT_NE(nullptr, ProjectionClientGetGlbMngr());
            EXPECT_EQ(1u, ProjectionClientGetGlbMngr()->mainInitFlag);
            EXPECT_EQ(0u, PontivarUninitialize());
        });
    }
}

TEST(ClientStartUp, KeyAppTeardownFreesTheManagerAndTheConnectionRecord)
{
    ExpectChildPasses([] {
        ASSERT_TRUE(pc_test::StartLogServer());
        // The log is opened by hand because the first call below runs before any client start-up.
        ASSERT_EQ(0u, ProjectionClientLogInit());
        EXPECT_EQ(0u, KeyAppUninitialize());  // nothing to tear down yet
        NuviAppInfo app{};
        std::strcpy(app.appName, "keyapp");
        ASSERT_EQ(0u, KeyAppInitialize(&app, &NotifyCapture::Callback, nullptr));
        EXPECT_TRUE(NotifyCapture::Instance().WaitNotify(PONTIVAR_ON_INIT_FINISH));
        // The second start is refused while the first client is up, and the teardown after it
        // still has to work on that first one.
        EXPECT_EQ(1u, KeyAppInitialize(&app, &NotifyCapture::Callback, nullptr));
        // Unlike PontivarUninitialize, after which the main task still answers, this teardown must
        // leave neither record behind.
        EXPECT_EQ(0u, KeyAppUninitialize());
        EXPECT_EQ(nullptr, ProjectionClientGetGlbMngr());
        EXPECT_EQ(nullptr, ProjectionClientGetTcpClientGlbMngr());
    });
}

// ---- the packed message ----

TEST(ClientMessage, BodyBoundsAndHeaderAsReceived)
{
    ExpectChildPasses([] {
        ASSERT_TRUE(pc_test::StartLogServer());
        // No client is started here: the log and the sink task are enough to send a message and
        // see the bytes that arrive.
        ASSERT_EQ(0u, ProjectionClientLogInit());
        Sink &sink = Sink::Get();
        ASSERT_TRUE(sink.Start());

        // Exactly sized bodies: a read past the end shows under the address sanitizer.
        std::vector<u8> largest(PC_MSG_BODY_MAX);
        for (size_t i = 0; i < largest.size(); ++i) {
            // The pattern runs 1, 8, 15 and wraps at 256, so index 37 holds 260 - 256 = 4. As 7 is
            // odd, it repeats only every 256 bytes, and a body shifted by fewer bytes would not
            // compare equal.
            largest[i] = static_cast<u8>(i * 7 + 1);
        }
        // Pins the limit as a number, so a change to the header, tail or buffer size that moves it
        // is noticed here.
        ASSERT_EQ(10176u, PC_MSG_BODY_MAX);
        EXPECT_EQ(0u, SendToSink(41, largest.data(), static_cast<u32>(largest.size()), 11, 22, 33));
        // One byte over the limit, 10177, is the smallest body that must be refused.
        std::vector<u8> tooLarge(PC_MSG_BODY_MAX + 1);
        EXPECT_EQ(PROJECTION_E_ERROR_MSG_TOO_LARGE,
                  SendToSink(42, tooLarge.data(), static_cast<u32>(tooLarge.size())));
        // A null body with a length of 5 is accepted, but the length must not be believed: the
        // message goes out with an empty body.
        EXPECT_EQ(0u, SendToSink(43, nullptr, 5));
        // Two and not three, since the oversized message must not arrive. If it did, it would take
        // index 1 and the id check on the second payload would fail.
        ASSERT_TRUE(sink.WaitCount(2));

        std::vector<u8> first = sink.At(0);
        ASSERT_EQ(PC_MSG_BUF_LEN, first.size());
        ProjectionClientMsg head = HeadOf(first);
        EXPECT_EQ(41u, head.msgId);
        EXPECT_EQ(7u, head.param0);
        EXPECT_EQ(11u, head.param1);
        EXPECT_EQ(22u, head.param2);
        EXPECT_EQ(33u, head.param3);
        // The tags and the three lengths are not passed in by SendToSink; the packing writes them,
        // and a receiver finds the same values whatever the parameters are.
        EXPECT_EQ(1u, head.tag1);
        EXPECT_EQ(2u, head.tag2);
        EXPECT_EQ(3u, head.tag3);
        EXPECT_EQ(4u, head.tag4);
        EXPECT_EQ(4u, head.len1);
        EXPECT_EQ(4u, head.len2);
        EXPECT_EQ(4u, head.len3);
        EXPECT_EQ(PC_MSG_BODY_MAX, head.bodyLen);
        // The body starts directly behind the header. Only as many bytes as were sent are
        // compared, so the tail behind them is not checked here.
        EXPECT_TRUE(std::equal(largest.begin(), largest.end(), first.begin() + PC_MSG_HEAD_LEN));

        // The refused message was never queued; the null body arrived with length 0.
        std::vector<u8> second = sink.At(1);
        EXPECT_EQ(43u, HeadOf(second).msgId);
        EXPECT_EQ(0u, HeadOf(second).bodyLen);
        EXPECT_EQ(PC_MSG_HEAD_LEN + PC_MSG_TAIL_LEN, second.size());
    });
}

// ---- dispatch ----

// Ids posted to "process" whose handlers fail, and the error status the
// application is told (kNone: nothing).
struct ErrorCase {
    u32 id;
    u32 status;
};
// Rows are posted in this order and the reports are compared as a sequence, so with the kNone rows
// left out the statuses must come back as 31, 4, 6, 9, 7 and so on. Moving a row moves its
// expected report too.
const ErrorCase kErrorCases[] = {
    {PC_API_PLAY, 31},  // refused in a free session: the play request reports the bad network itself
    {PC_API_STOP, 4},
    {PC_API_REMOTE_MIC_MUTE, 6},
    {PC_API_REMOTE_CAMERA_MUTE, 9},
    {PC_API_REMOTE_SPEAKER_VOLUME, 7},
    {PC_API_LEAVE_CONFERENCE, 10},
    {PC_API_REMOTE_SPEAKER_MUTE, 8},
    {PC_API_END_CONFERENCE, 11},
    {PC_API_GET_REMOTE_SERVICE_STATUS, 5},
    {PC_API_SHARING_PPT, kNone},
    {PC_API_SEND_4K_SUPPORT, kNone},
    {PC_API_SET_MOUSE_SHAPE, kNone},  // the word 1 is no cursor shape mode: ignored, not a failure
    {PC_API_SET_TOKEN, 413},
    {PC_API_START_REVERSE_SHARING, kNone},  // the mirror start reports its own outcome
    {PC_API_STOP_REVERSE_SHARING, kNone},   // the mirror stop always succeeds
    {PC_API_BIND_RENDER, 416},              // a 4-byte body is no window handle
    {PC_API_UNBIND_RENDER, kNone},          // unbinding always succeeds
    {PC_API_MIRROR_CONTROL, 400},
    {PC_API_MIRROR_SWITCH_SCREEN, 402},
    {PC_API_MIRROR_ROLLBACK, 403},
    {PC_API_MIRROR_BACK_HOME_PAGE, 401},
    {PC_API_SET_REMOTE_BRIGHTNESS, kNone},
    {PC_API_MIRROR_ANNOTATION, kNone},
    {PC_API_SYNC_DOVI_STATUS, kNone},
    {PC_API_SET_CAST_AUTH, kNone},
    {PC_API_MULTICAST_INSPECT, kNone},
    {30, kNone},  // no handler
};

// The status each id's failure reports, whatever its handler does.
TEST(ClientDispatch, ErrorTableGivesTheStatusOfEachId)
{
    // Here status is what the table holds for an id, without running its handler. That is why
    // PC_API_SET_MOUSE_SHAPE has 29 here but kNone in kErrorCases, where its handler does not
    // fail.
    struct TableCase {
        u32 id;
        u32 status;
    };
    const TableCase cases[] = {
        {PC_API_CONNECT, 1}, {PC_API_DISCONNECT, 2}, {PC_API_GET_LATEST_VERSION, 12}, {PC_API_CLOSE_CONNECTION, kNone},
        {PC_API_RECONNECT, kNone}, {PC_API_SEND_4K_SUPPORT, kNone}, {PC_API_SET_MOUSE_SHAPE, 29},
        {PC_API_MIRROR_BACK_HOME_PAGE, 401}, {27, kNone}, {PC_API_UNINIT, kNone}, {PC_API_MULTICAST_INSPECT, kNone},
    };
    ExpectChildPasses([&] {
        NotifyCapture *cap = StartClient();
        ASSERT_NE(nullptr, cap);
        std::vector<u32> expected;
        // The call's return value is dropped on purpose, as the test judges by what the
        // application receives: one report for each row with a status and none for a kNone row.
        for (const TableCase &c : cases) {
            (void)ProjectionClientNotifyError(c.id);
            if (c.status != kNone) {
                expected.push_back(c.status);
            }
        }
        std::vector<u32> reported;
        for (const Notify &n : DrainApi(cap)) {
            EXPECT_EQ(PONTIVAR_ON_ERROR_NOTIFY, n.id);
            reported.push_back(n.param1);
        }
        // Comparing whole lists catches a missing, an extra and a misplaced report alike.
        EXPECT_EQ(expected, reported);
    });
}

// Handlers that fail and report nothing themselves: the dispatch reports the table's status.
TEST(ClientDispatch, FailedHandlersReportTheErrorTableStatus)
{
    ExpectChildPasses([] {
        NotifyCapture *cap = StartClient();
        ASSERT_NE(nullptr, cap);
        // The same 4-byte body goes to all ids. For several rows the value or the length is itself
        // the reason for the outcome noted in the table.
        u32 word = 1;
        std::vector<u32> expected;
        for (const ErrorCase &c : kErrorCases) {
            // The zero only says that the request was queued. The handler's failure comes later,
            // as a notification from the main task, which is why DrainApi and not Drain collects
            // the results.
            ASSERT_EQ(0u, ProjectionClientPostApi(c.id, &word, sizeof(word), 1)) << c.id;
            if (c.status != kNone) {
                expected.push_back(c.status);
            }
        }
        std::vector<u32> reported;
        for (const Notify &n : DrainApi(cap)) {
            // The mirror stop's own notices (conference state, channel closed, stopped).
            if (n.id != PONTIVAR_ON_ERROR_NOTIFY) {
                continue;
            }
            // These reports carry the status in param1 and no body, unlike the error notifications
            // in the ClientNotify tests, which mostly repeat it in a record.
            EXPECT_TRUE(n.body.empty());
            reported.push_back(n.param1);
        }
        EXPECT_EQ(expected, reported);
    });
}

TEST(ClientDispatch, IdsWithASecondByteAreDroppedUnlogged)
{
    ExpectChildPasses([] {
        NotifyCapture *cap = StartClient();
        ASSERT_NE(nullptr, cap);
        // 0x103 would fail as id 3 does if its second byte were not read.
        ASSERT_EQ(0u, ProjectionClientPostApi(0x103, nullptr, 0, 0));
        // 0x1000111 is 16777489 in decimal. Its lowest byte is 0x11 and its second byte 0x01, so
        // it must be dropped just as 0x103, decimal 259, is.
        ASSERT_EQ(0u, ProjectionClientPostApi(0x1000111, nullptr, 0, 0));
        // A valid request goes last. Its report shows that the main task got past the two dropped
        // ones and still works.
        ASSERT_EQ(0u, ProjectionClientPostApi(PC_API_PLAY, nullptr, 0, 0));
        std::vector<Notify> seen = DrainApi(cap);
        ASSERT_EQ(1u, seen.size());
        EXPECT_EQ(31u, seen[0].param1);  // the play request in a free session
        std::string log = pc_test::ClientLogText();
        EXPECT_NE(std::string::npos, log.find("recv interface msg msgid[3]"));
        // The dropped ids would appear in decimal if their arrival were logged, hence 259 here and
        // 16777489 below.
        EXPECT_EQ(std::string::npos, log.find("msgid[259]"));
        EXPECT_EQ(std::string::npos, log.find("msgid[16777489]"));
    });
}

TEST(ClientDispatch, QuietIdsAreHandledWithoutTheArrivalLine)
{
    ExpectChildPasses([] {
        NotifyCapture *cap = StartClient();
        ASSERT_NE(nullptr, cap);
        u32 word = 0;
        // This request fails as well but has no status to report, so its failure shows in the log
        // alone, as the last check of this test confirms.
        ASSERT_EQ(0u, ProjectionClientPostApi(PC_API_SHARING_PPT, &word, sizeof(word), 0));
        ASSERT_EQ(0u, ProjectionClientPostApi(PC_API_MIRROR_CONTROL, &word, sizeof(word), 0));
        ASSERT_EQ(0u, ProjectionClientPostApi(PC_API_STOP, nullptr, 0, 0));
        ASSERT_EQ(2u, DrainApi(cap).size());  // 400 for id 23, 4 for id 4
        std::string log = pc_test::ClientLogText();
        EXPECT_NE(std::string::npos, log.find("recv interface msg msgid[4]"));
        EXPECT_EQ(std::string::npos, log.find("recv interface msg msgid[13]"));
        EXPECT_EQ(std::string::npos, log.find("recv interface msg msgid[23]"));
        EXPECT_NE(std::string::npos, log.find("msg proc fail: msgid(13)"));
    });
}

TEST(ClientDispatch, SynchronousRoundTripReportsTheAnswer)
{
    ExpectChildPasses([] {
        ASSERT_NE(nullptr, StartClient());
        EXPECT_EQ(0u, PontivarUninitialize());
        // The same request built by hand, with the last argument 1 where DrainApi passes 0. Its
        // success also shows that the first uninit left the main task running.
        EXPECT_EQ(0u, ProjectionClientMsgSend(PC_API_UNINIT, 0, 0, 0, 0, nullptr, 0, PC_TASK_PROCESS, 0,
                                              PC_TASK_PROCESS, 0, PC_MSG_RESERVED, 1, 1));
        // Without the main task the round trip fails.
        ASSERT_EQ(0u, OsMsgUnregTask(nullptr, 0, PC_TASK_PROCESS));
        EXPECT_NE(0u, PontivarUninitialize());
    });
}

TEST(ClientDispatch, ConnectRequestIsWipedAfterItsHandlerRan)
{
    ExpectChildPasses([] {
        NotifyCapture *cap = StartClient();
        ASSERT_NE(nullptr, cap);
        Sink &sink = Sink::Get();
        // The sink hands every message to the main handler first and then keeps
        // what is left of the block the message system frees after it.
        sink.hook = [](TagMsgBlock *block) { (void)ProjectionClientMainMsgProc(block); };
        // Started after the hook is in place, because the handler reads the hook without a lock
        // and must not see the first message without it.
        ASSERT_TRUE(sink.Start());
        PontivarConnectDevInfo dev{};
        // This text and the address below are searched for in the log at the end, so they are
        // chosen to be unlikely to occur there by chance.
        std::strcpy(dev.password, "S3cretPw!");
        dev.addrNum = 1;
        dev.port = 1444;
        // A loopback address nothing answers on.
        std::strcpy(dev.addrs[0], "127.0.0.213");
        u32 word = 1;
        ASSERT_EQ(0u, SendToSink(PC_API_CONNECT, &dev, sizeof(dev)));
        // The counterpart to the connect request: it passes through the same handler and must keep
        // its bytes, which shows that the wipe is limited to the request carrying the password.
        ASSERT_EQ(0u, SendToSink(PC_API_REMOTE_MIC_MUTE, &word, sizeof(word)));
        ASSERT_TRUE(sink.WaitCount(2));
        std::vector<u8> connect = sink.At(0);
        // Checked before the contents, since an empty payload would equal an empty vector of zeros
        // and let the wipe check pass without testing anything.
        ASSERT_EQ(sizeof(dev) + PC_MSG_HEAD_LEN + PC_MSG_TAIL_LEN, connect.size());
        // The vector of zeros has the full message length, so header and tail must be wiped along
        // with the connect record.
        EXPECT_EQ(std::vector<u8>(connect.size(), 0), connect);
        // Other requests are left as they came.
        EXPECT_EQ(PC_API_REMOTE_MIC_MUTE, HeadOf(sink.At(1)).msgId);
        // The microphone request failed and was reported.
        std::vector<Notify> seen = Drain(cap);
        // Searches for the one report instead of comparing the list, as the connect request may
        // cause notifications of its own. Drain is enough here because both handlers ran on the
        // sink's thread, not on the main task.
        bool micReported = false;
        for (const Notify &n : seen) {
            micReported = micReported || (n.id == PONTIVAR_ON_ERROR_NOTIFY && n.param1 == 6u);
        }
        EXPECT_TRUE(micReported);
        std::string log = pc_test::ClientLogText();
        EXPECT_EQ(std::string::npos, log.find("S3cretPw!"));
        EXPECT_EQ(std::string::npos, log.find("127.0.0.213"));
    });
}

// ---- notify functions ----

struct NotifyCase {
    // Added to each failure text, since all cases share one loop.
    const char *name;
    std::function<u32()> call;
    // What the call itself returns. A refused argument gives 1 and no notification, while a call
    // that reports a failure to the application still returns 0.
    u32 result;
    // The complete list in order of arrival; an empty list demands that nothing is sent.
    std::vector<Notify> expected;
};

Notify N(u32 id, u32 p1, u32 p2 = 0, std::vector<u8> body = {})
{
    Notify n;
    n.id = id;
    n.param1 = p1;
    n.param2 = p2;
    n.body = std::move(body);
    return n;
}

// Five words make the 20 bytes that the notify functions expect. Updates carry their value in the
// third word and set results in the second, so each test helper fills one and leaves the other
// zero.
std::vector<u32> Conference(u32 type, u32 second, u32 third)
{
    return {type, second, third, 0, 0};
}

void ExpectNotifyCases(NotifyCapture *cap, const std::vector<NotifyCase> &cases)
{
    for (const NotifyCase &c : cases) {
        // Clears the notifications but not the client's state. What one case stores is still there
        // for the next, so the order of the rows matters.
        cap->Clear();
        EXPECT_EQ(c.result, c.call()) << c.name;
        std::vector<Notify> seen = Drain(cap);
        // An ASSERT, because the loop below indexes both lists by the same position. It leaves the
        // function, so the remaining cases are skipped after a wrong count.
        ASSERT_EQ(c.expected.size(), seen.size()) << c.name;
        for (size_t i = 0; i < seen.size(); ++i) {
            EXPECT_EQ(c.expected[i].id, seen[i].id) << c.name;
            EXPECT_EQ(c.expected[i].param1, seen[i].param1) << c.name;
            EXPECT_EQ(c.expected[i].param2, seen[i].param2) << c.name;
            EXPECT_EQ(c.expected[i].body, seen[i].body) << c.name;
        }
    }
}

TEST(ClientNotify, ConferenceUpdatesAndSetResults)
{
    ExpectChildPasses([] {
        NotifyCapture *cap = StartClient();
        ASSERT_NE(nullptr, cap);
        // The inner lambda copies type and value, since it runs later from the case table, when
        // the arguments of the outer call are gone.
        auto update = [](u32 type, u32 value) {
            return [=] {
                std::vector<u32> r = Conference(type, 0, value);
                return ProjectionClientNotifyConferenceUpdate(r.data(), 20);
            };
        };
        auto setResult = [](u32 type, u32 result) {
            return [=] {
                std::vector<u32> r = Conference(type, result, 0);
                return ProjectionClientNotifyConferenceSetResult(r.data(), 20);
            };
        };
        // Switch-like updates are turned into 0 or 1: microphone 1 becomes 0 and 2 becomes 1,
        // while volume 7 passes unchanged. For set results 0 means refused and becomes an error,
        // so control 3 gives 10. The length must be exactly 20: the update with 16 is refused, and
        // so is the result with 24, although its name says short.
        std::vector<NotifyCase> cases = {
            {"mic update 1", update(0, 1), 0, {N(13, 0, 0, U32Body(0))}},
            {"mic update 2", update(0, 2), 0, {N(13, 0, 0, U32Body(1))}},
            {"camera update", update(1, 5), 0, {N(14, 0, 0, U32Body(1))}},
            {"volume update", update(2, 7), 0, {N(15, 0, 0, U32Body(7))}},
            {"leave update", update(3, 9), 0, {N(11, 0, 0, U32Body(9))}},
            {"speaker update", update(4, 1), 0, {N(16, 0, 0, U32Body(0))}},
            {"chairman update", update(5, 3), 0, {N(17, 0, 0, U32Body(3))}},
            {"unknown update", update(6, 3), 0, {}},
            {"short update", [] {
                 std::vector<u32> r = Conference(0, 0, 1);
                 return ProjectionClientNotifyConferenceUpdate(r.data(), 16);
             }, 1, {}},
            {"leave refused", setResult(3, 0), 0, {N(0, 10, 0, ErrorRecordBody(10))}},
            {"leave result", setResult(3, 5), 0, {N(11, 0, 0, U32Body(5))}},
            {"mic result", setResult(0, 1), 0, {N(7, 0, 0, U32Body(1))}},
            {"end refused", setResult(5, 0), 0, {N(0, 11, 0, ErrorRecordBody(11))}},
            {"unknown control", setResult(9, 1), 0, {N(0, 6, 0, ErrorRecordBody(6))}},
            {"short result", [] {
                 std::vector<u32> r = Conference(0, 1, 0);
                 return ProjectionClientNotifyConferenceSetResult(r.data(), 24);
             }, 1, {}},
        };
        ExpectNotifyCases(cap, cases);
    });
}

TEST(ClientNotify, StateDedupAuxMappingAndSnapshots)
{
    ExpectChildPasses([] {
        NotifyCapture *cap = StartClient();
        ASSERT_NE(nullptr, cap);
        auto state = [](u32 conf, u32 aux) { return [=] { return ProjectionClientNotifyConferenceState(conf, aux); }; };
        auto aux = [](u32 result, u32 reason) { return [=] { return ProjectionClientNotifyAuxResult(result, reason); }; };
        // Builds the expected body of a state notification: the conference word first, then the
        // auxiliary word, 8 bytes in all.
        auto stateBody = [](u32 conf, u32 aux) {
            std::vector<u8> body = U32Body(conf);
            std::vector<u8> second = U32Body(aux);
            body.insert(body.end(), second.begin(), second.end());
            return body;
        };
        // Static, so lambdas without captures can use it. The snapshot record is accepted at its
        // full 24 bytes and refused at 23.
        static const u8 kPixels[24] = {1, 2, 3};
        // States are reduced to 0 or 1 before they are compared with the last one sent: 5 0
        // becomes 1 0 and is dropped as a repeat, while 0 7 goes out as 0 1. For auxiliary results
        // the reason counts only when the result is non-zero, and the unlisted reason 99 gives 22,
        // the same as reason 11.
        std::vector<NotifyCase> cases = {
            {"state 1 0", state(1, 0), 0, {N(21, 0, 0, stateBody(1, 0))}},
            {"state 1 0 again", state(1, 0), 0, {}},
            {"state 5 0 reduces to 1 0", state(5, 0), 0, {}},
            {"state 0 7", state(0, 7), 0, {N(21, 0, 0, stateBody(0, 1))}},
            {"aux granted", aux(0, 43), 0, {}},
            {"aux 43", aux(1, 43), 0, {N(0, 34, 0, ErrorRecordBody(34))}},
            {"aux 12", aux(1, 12), 0, {N(0, 20, 0, ErrorRecordBody(20))}},
            {"aux 11", aux(2, 11), 0, {N(0, 22, 0, ErrorRecordBody(22))}},
            {"aux 38", aux(1, 38), 0, {N(0, 24, 0, ErrorRecordBody(24))}},
            {"aux 44", aux(1, 44), 0, {N(0, 40, 0, ErrorRecordBody(40))}},
            {"aux other", aux(1, 99), 0, {N(0, 22, 0, ErrorRecordBody(22))}},
            {"token refused", [] { return ProjectionClientNotifyReqTokenResult(3); }, 0,
             {N(0, 26, 0, ErrorRecordBody(26))}},
            {"token granted", [] { return ProjectionClientNotifyReqTokenResult(0); }, 0, {}},
            {"snapshot failed", [] { return NotifySnapshotResult(1, nullptr, 0); }, 0, {N(0, 33, 0, U32Body(1))}},
            {"snapshot", [] {
                 return NotifySnapshotResult(2, reinterpret_cast<const PontivarSnapshotData *>(kPixels),
                                             sizeof(kPixels));
             }, 0, {N(33, 2, 0, std::vector<u8>(kPixels, kPixels + sizeof(kPixels)))}},
            {"snapshot record of another length", [] {
                 return NotifySnapshotResult(2, reinterpret_cast<const PontivarSnapshotData *>(kPixels),
                                             sizeof(kPixels) - 1);
             }, 1, {}},
            {"dovi device 4", [] { return NotifyOpenDOVIMirroring(4); }, 0, {N(0, 36, 4)}},
            {"dovi device 2", [] { return NotifyOpenDOVIMirroring(2); }, 0, {N(0, 35, 2)}},
            {"dovi reason 8", [] { return ProjectionNotifyDoviErrorReason(8); }, 0, {N(0, 200)}},
            {"dovi reason 4", [] { return ProjectionNotifyDoviErrorReason(4); }, 0, {N(0, 203)}},
            {"dovi reason 7", [] { return ProjectionNotifyDoviErrorReason(7); }, 1, {}},
            {"issuer unknown", [] { return ProjectionClientNotifyVerifyCertfileIssuerInfo(nullptr); }, 1, {}},
        };
        ExpectNotifyCases(cap, cases);
        tagProjectionCConnectCGlbMngrT *conn = ProjectionClientGetTcpClientGlbMngr();
        ASSERT_NE(nullptr, conn);
        // The stored pair is the reduced form of the last state sent, 0 7, so the auxiliary word
        // reads 1 and not 7.
        EXPECT_EQ(0u, PcWordGet(conn->confState));
        EXPECT_EQ(1u, PcWordGet(conn->auxState));
    });
}

TEST(ClientNotify, StatusRecordsTextsAndStoredReason)
{
    ExpectChildPasses([] {
        NotifyCapture *cap = StartClient();
        ASSERT_NE(nullptr, cap);
        // The lambda owns a copy of the record, so the pointer it passes on stays valid when the
        // case runs.
        auto status = [](std::vector<u8> record) {
            return [=] {
                return ProjectionClientNotifyConferenceQueryResult(record.data(), static_cast<u32>(record.size()));
            };
        };
        // u16 microphone 0 (muted), u16 camera 1 (muted), volume 9, speaker 1, chairman 1, base 1.
        std::vector<u8> twenty = {0, 0, 1, 0, 9, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
        // The same record without its last word. It is still accepted, and the missing field is
        // reported as 0 where the long record gives 1.
        std::vector<u8> sixteen(twenty.begin(), twenty.begin() + 16);
        // The fields do not all keep their value: microphone 0 comes out as 1 and speaker 1 as 0,
        // while camera 1, volume 9 and the rest pass unchanged.
        auto statusBody = [](PontivarRemoteServiceStatus s) {
            const u8 *b = reinterpret_cast<const u8 *>(&s);
            return std::vector<u8>(b, b + sizeof(s));
        };
        // sizeof counts the terminator, so the expected text body is 6 bytes long, and 6 is also
        // the length given in the failed upgrade case.
        static const char kVersion[] = "2.1.0";
        // Texts arrive with their terminator, so the device name is 13 bytes for 12 characters.
        // Reverse control data is raw: 3 bytes without a terminator, with the length in param2. A
        // failed version query sends its result, 5, and no text.
        std::vector<NotifyCase> cases = {
            {"status 20", status(twenty), 0, {N(6, 0, 0, statusBody({1, 1, 9, 0, 1, 1}))}},
            {"status 16", status(sixteen), 0, {N(6, 0, 0, statusBody({1, 1, 9, 0, 1, 0}))}},
            {"status 12", status(std::vector<u8>(12)), 1, {}},
            {"status null", [] { return ProjectionClientNotifyConferenceQueryResult(nullptr, 20); }, 1, {}},
            {"version text", [] { return NotifyKeyVersionInfo(kVersion, 1); }, 0,
             {N(19, 0, 0, std::vector<u8>(kVersion, kVersion + sizeof(kVersion)))}},
            {"version without flag", [] { return NotifyKeyVersionInfo(kVersion, 0); }, 1, {}},
            {"version failed", [] { return ProjectionClientNotifyUpgradeInfo(5, kVersion, 6); }, 0, {N(19, 5)}},
            {"audio device", [] { return NotifyAudioDeviceStatus(7, "Pontivar 2ch"); }, 0,
             {N(36, 1, 0, std::vector<u8>({'P', 'o', 'n', 't', 'i', 'v', 'a', 'r', ' ', '2', 'c', 'h', 0}))}},
            {"reverse data", [] { return NotifyPontivarKeyOriginReverseControlData("abc", 3); }, 0,
             {N(42, 0, 3, std::vector<u8>({'a', 'b', 'c'}))}},
            {"updating", [] { return NotifyTerminalStatusChanged(17); }, 0, {N(0, 20)}},
        };
        ExpectNotifyCases(cap, cases);
        ProjectionClientHttpClientGlbMngrT *https = ProjectionClientGetHttpsClientGlbMngr();
        ASSERT_NE(nullptr, https);
        // The application is told status 20, while the 17 that caused it is kept here; the
        // notification alone would not show it.
        EXPECT_EQ(17u, https->connectUpdatingReason);
    });
}

// ---- session status and the network callback ----

TEST(ClientStatus, NamesAndShareStatusOfTheSessionStatus)
{
    ExpectChildPasses([] {
        ASSERT_TRUE(pc_test::StartLogServer());
        ASSERT_EQ(0u, ProjectionClientLogInit());
        // Starts at a value that is not in the table, so a call that succeeds without writing its
        // result would be caught by the first case.
        i32 share = -1;
        EXPECT_EQ(PC_STATUS_FREE, GetZirStatus());  // no record yet
        // Creates the connection record alone, without starting the client, as the status
        // functions work on that record.
        ASSERT_EQ(0u, ProjectionClientTcpInit());
        // Sharing status is 3 for free, 1 for send and 0 for the other rows. The unknown status 9
        // is included to show that it gets a placeholder name and does not fail.
        struct {
            u32 status;
            const char *name;
            i32 share;
        } const cases[] = {
            {PC_STATUS_FREE, "free", 3},        {PC_STATUS_CONNECTING, "connecting", 0},
            {PC_STATUS_VERIFYING, "verifying", 0}, {PC_STATUS_VERIFY, "verify", 0},
            {PC_STATUS_CONNECT, "connect", 0},  {PC_STATUS_SEND, "send", 1},
            {PC_STATUS_MIRRORING, "mirroring", 0}, {PC_STATUS_DISCONNECTING, "disconnecting", 0},
            {PC_STATUS_BUTT, "butt", 0},        {9, "???", 0},
        };
        for (const auto &c : cases) {
            // Must precede the checks, since GetServStatus takes no status and judges by the
            // stored one. The value is stored as given: even 9 is read back unchanged.
            SetZirStatus(c.status);
            EXPECT_EQ(c.status, GetZirStatus());
            EXPECT_STREQ(c.name, GetZirStatusName(c.status));
            EXPECT_EQ(0u, GetServStatus(&share));
            EXPECT_EQ(c.share, share) << c.name;
        }
        EXPECT_EQ(PROJECTION_E_ERROR_PARAM_ERROR, GetServStatus(nullptr));
        ProjectionClientTcpUninit();
        EXPECT_EQ(nullptr, ProjectionClientGetTcpClientGlbMngr());
    });
}

TEST(ClientDevm, NetworkChangeLogsTheAddressMasked)
{
    ExpectChildPasses([] {
        ASSERT_TRUE(pc_test::StartLogServer());
        ASSERT_EQ(0u, ProjectionClientLogInit());
        NuviDevmNetworkAdapterInfo info{};
        std::strcpy(info.name, "eth7");
        std::strcpy(info.ipv4, "192.168.7.21");
        // The four calls take one branch each: an adapter to log, a missing adapter record, a
        // second argument of 0 for a lost network, and a message id that is not the network
        // change.
        ProjectionClientDevmCallback(PC_DEVM_CB_MSG_NETWORK_CHANGE, 1, 3, &info);
        ProjectionClientDevmCallback(PC_DEVM_CB_MSG_NETWORK_CHANGE, 1, 3, nullptr);
        ProjectionClientDevmCallback(PC_DEVM_CB_MSG_NETWORK_CHANGE, 0, 3, &info);
        ProjectionClientDevmCallback(7, 1, 3, &info);
        std::string log = pc_test::ClientLogText();
        EXPECT_NE(std::string::npos, log.find("network changed, current network adapter[eth7], ip addr[***.168.7.**]"))
            << log;
        // Searches the whole log, so the full address must not appear in the lines of the other
        // three calls either.
        EXPECT_EQ(std::string::npos, log.find("192.168.7.21"));
        EXPECT_NE(std::string::npos, log.find("NuviOmDevmNetworkAdapterInfo is null."));
        EXPECT_NE(std::string::npos, log.find("network loss"));
        EXPECT_NE(std::string::npos, log.find("receive devm callback, msgid[7]."));
    });
}

}  // namespace
