// Service events, keep-alive messages and version queries; the supervision
// of the services below the server and the accounting of client processes.
//
// Test services are tasks of this program named like the services; they
// publish their start and exit through the message system's broadcast, to
// which the server task subscribed at its start.
#include <dlfcn.h>
#include <string.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "media_json.h"
#include "media_server_test_support.h"

namespace {

using srvtest::LogDump;
using srvtest::LogHas;
using srvtest::OnTask;
using srvtest::Reply;
using srvtest::SendSync;
using srvtest::ServerBlock;
using srvtest::WaitLog;

// All bits set is the failure value in these tests, the unsigned form of -1. It appears both as a
// handler's return value and, through Word, as a four-byte answer.
const uint32_t kAllOnes = 0xFFFFFFFFu;
const uint32_t kProcStart = 0x200002u;
const uint32_t kProcExit = 0x200003u;
const int kAudEnc = 0x4070000;
const int kVideoEnc = 0x4010000;
// Upper limits for polling, not delays: WaitFor ends as soon as its condition holds. The exit
// bound has to outlast the grace period before streams are freed, the retry bound a full run of
// ten initialisation attempts.
const auto kExitBound = std::chrono::seconds(15);
const auto kRetryBound = std::chrono::seconds(20);

// The four bytes of the value in memory order, for comparison with a reply payload. The explicit
// length keeps zero bytes, so Word(0) is a string of four NULs and not an empty one.
std::string Word(uint32_t value) { return std::string(reinterpret_cast<const char*>(&value), sizeof(value)); }

// Counts occurrences that do not overlap, because the search resumes behind each match: "aa" is
// found once in "aaa". `what` must not be empty, since the position would then never advance.
size_t Count(const std::string& text, const std::string& what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) {
        n++;
    }
    return n;
}

// A service task asked with this id sends PROC_START synchronously from its
// own loop, so the request carries the service's task name.
const uint32_t kAskStart = 0x7ff001u;
// Service tasks append replies on their own threads while the test's thread reads them.
std::mutex g_askMutex;
std::vector<Reply> g_askReplies; // guarded by g_askMutex

uint32_t ServiceHandler(TagMsgBlock* block)
{
    if (block->msgId == kAskStart) {
        // The request is finished before the lock is taken, so SendAs can keep polling
        // g_askReplies while the server's answer is outstanding.
        Reply reply = SendSync(kProcStart, nullptr, 0);
        std::lock_guard<std::mutex> lock(g_askMutex);
        g_askReplies.push_back(reply);
    }
    return 0;
}

// A service task of this program that publishes its start and exit.
void StartService(const char* name)
{
    // Registration happens on the calling thread, so the name exists before the new thread looks
    // it up. A failed ASSERT leaves this helper only; the calling test continues.
    ASSERT_EQ(OS_MSG_OK, OsMsgRegTask(name, 0, ServiceHandler));
    // The thread is detached and can outlive the caller's pointer, so the lambda owns a copy of
    // the name.
    std::string task(name);
    std::thread([task] { (void)OsMsgTaskRoutineByName(task.c_str()); }).detach();
}

// PROC_START as a synchronous request of the service task `task`.
Reply SendAs(const char* task)
{
    // Replies of all services share one vector and carry no sender. The size noted here separates
    // the new reply from older ones: with one reply stored, the wait ends at two and back() is the
    // new one. Calls therefore have to follow one another; overlapping calls could take each
    // other's reply.
    size_t before = 0;
    {
        std::lock_guard<std::mutex> lock(g_askMutex);
        before = g_askReplies.size();
    }
    TagMsgBlock block;
    memset(&block, 0, sizeof(block));
    // The service tasks are threads of this process, so they are addressed under the server's
    // process name. sizeof includes the terminator in the copy.
    memcpy(block.recvProcName, MEDIA_SRV_PROC_NAME, sizeof(MEDIA_SRV_PROC_NAME));
    // At most OS_MSG_NAME_LEN - 1 characters are copied, and the memset above supplies the
    // terminator even for a name that is cut off.
    strncpy(block.recvTaskName, task, OS_MSG_NAME_LEN - 1);
    block.msgId = kAskStart;
    EXPECT_EQ(OS_MSG_OK, OsMsgAsynSend(&block));
    EXPECT_TRUE(nuvi::testing::WaitFor([&] {
        std::lock_guard<std::mutex> lock(g_askMutex);
        return g_askReplies.size() > before;
    }));
    std::lock_guard<std::mutex> lock(g_askMutex);
    // After a timeout this returns a default Reply instead of back(), which would be the answer to
    // an earlier request. Callers assert `answered` before they look at the payload.
    return g_askReplies.size() > before ? g_askReplies.back() : Reply();
}

// Broadcasts a single record in the name of the service. The service's thread is not stopped by
// this, so a test can publish an exit, even twice, without ending the task.
void Publish(const char* service, uint32_t event)
{
    OsMsgEventRecord record;
    memset(&record, 0, sizeof(record));
    strncpy(record.taskName, service, OS_MSG_NAME_LEN - 1);
    record.eventId = event;
    ASSERT_EQ(OS_MSG_OK, OsMsgBroadcastEvent(&record, 1));
}

// Subscriber of the server's events: keeps the texts of SERVICE_STATUS.
const char kWatchTask[] = "mcSvcWatch";
std::mutex g_watchMutex;
std::vector<std::string> g_status; // guarded by g_watchMutex

// Runs on the watcher's own task. Blocks shorter than the header are dropped first, as the text
// length is computed as dataLen - sizeof(head) and would wrap around for them.
uint32_t WatchHandler(TagMsgBlock* block)
{
    if (block->msgId != MEDIA_SRV_EVENT_MSG || block->data == nullptr || block->dataLen < sizeof(NotifyDataInfo)) {
        return 0;
    }
    NotifyDataInfo head;
    // The header is copied out because the data pointer need not be aligned for NotifyDataInfo.
    memcpy(&head, block->data, sizeof(head));
    if (head.event == static_cast<uint32_t>(MEDIA_SRV_EVENT_SERVICE_STATUS)) {
        std::lock_guard<std::mutex> lock(g_watchMutex);
        // The length comes from the block, not from strlen, so a terminator that was sent stays
        // part of the stored string. Comparisons with these texts have to include it.
        g_status.emplace_back(static_cast<const char*>(block->data) + sizeof(head), block->dataLen - sizeof(head));
    }
    return 0;
}

// Has to run before the action whose events a test counts, since g_status is filled by this
// subscription alone. In the entry, procName and taskName name the publishing server task and
// recvTaskName the receiving one.
void StartWatcher()
{
    ASSERT_EQ(OS_MSG_OK, OsMsgRegTask(kWatchTask, 0, WatchHandler));
    std::thread([] { (void)OsMsgTaskRoutineByName(kWatchTask); }).detach();
    OsMsgSubscribeEntry entry;
    memset(&entry, 0, sizeof(entry));
    entry.eventId = MEDIA_SRV_EVENT_MSG;
    memcpy(entry.procName, MEDIA_SRV_PROC_NAME, sizeof(MEDIA_SRV_PROC_NAME));
    memcpy(entry.taskName, MEDIA_SRV_TASK_NAME, sizeof(MEDIA_SRV_TASK_NAME));
    memcpy(entry.recvTaskName, kWatchTask, sizeof(kWatchTask));
    ASSERT_EQ(OS_MSG_OK, OsMsgSubscribeEvent(&entry, 1));
}

// Returns a copy made under the lock, so a caller can index and iterate while the watcher appends
// further events.
std::vector<std::string> StatusEvents()
{
    std::lock_guard<std::mutex> lock(g_watchMutex);
    return g_status;
}

// Creates the stream on the server task. ret starts as a failure, so the expectation holds only if
// the call ran and succeeded. After a failure the test goes on with whatever id was left, 0 if it
// was never set.
uint32_t MakeStream(int type)
{
    unsigned id = 0;
    uint32_t ret = kAllOnes;
    OnTask([&] { ret = MediaCreateStream(type, id); });
    EXPECT_EQ(0u, ret) << LogDump();
    return id;
}

// The lookup runs on the server task and hands out just the comparison with null, never the
// pointer, because the stream may be freed as soon as the task continues.
bool StreamExists(uint32_t id)
{
    bool found = false;
    OnTask([&] { found = ZOrizaStream::QueryStreamById(id) != nullptr; });
    return found;
}

// How many media-process initialisations the stream test module refuses.
void SetMpFailures(unsigned count)
{
    // The hook is found by name at run time, so the compiler cannot check the signature written in
    // this cast; it has to match the function in the module.
    auto set = reinterpret_cast<void (*)(unsigned)>(
        srvtest::ModuleEntry("libnuvi_mcsrv_stream", "stream_test_set_mp_failures"));
    ASSERT_NE(nullptr, set);
    set(count);
}

// ---- version queries ----

class VersionTest : public srvtest::ServerTest {};

TEST_F(VersionTest, ServerVersionIsTheTextWithItsTerminator)
{
    InChild([] {
        Reply reply = SendSync(MEDIA_MSG_GET_SERVER_VERSION, nullptr, 0);
        ASSERT_TRUE(reply.answered);
        // Seven characters and the terminator make eight bytes. Without the explicit 8 the string
        // would end before the NUL and compare unequal.
        EXPECT_EQ(std::string("4.1.0.1\0", 8), reply.payload);
        EXPECT_TRUE(LogHas("Get version:4.1.0.1."));
    }, true);
}

// The client's call reads the answer the way the server sends it.
TEST_F(VersionTest, ClientReadsTheServerVersion)
{
    InChild([] {
        srvtest::ClientLibrary client;
        auto getVersion = client.Get<u32(char*, u32)>("NuvzOrizaGetVersion");
        ASSERT_NE(nullptr, getVersion) << dlerror();
        char buffer[64];
        // The buffer is filled with a non-zero byte so that the text comparison passes only if the
        // call itself wrote the terminator.
        memset(buffer, 'x', sizeof(buffer));
        EXPECT_EQ(0u, getVersion(buffer, sizeof(buffer)));
        EXPECT_STREQ("4.1.0.1", buffer);
    }, true);
}

// Both outcomes are accepted, as the answer depends on a service outside the test: either the
// server logs the failed platform call and stays silent, or the payload must be well formed.
TEST_F(VersionTest, PlatformVersionIsOneTerminatedText)
{
    InChild([] {
        Reply reply = SendSync(MEDIA_MSG_GET_PLATFORM_VERSION, nullptr, 0, 2000);
        if (!reply.answered) {
            // Without the device-management service there is no answer.
            EXPECT_TRUE(WaitLog("Call NuviOmDevmGetPlatformVersion error!")) << LogDump();
            return;
        }
        ASSERT_FALSE(reply.payload.empty());
        EXPECT_LE(reply.payload.size(), 64u);
        EXPECT_EQ('\0', reply.payload.back());
        // The first NUL must be the last byte, which rules out padding or a second text: "abc"
        // with its terminator has size 4 and strlen 3.
        EXPECT_EQ(reply.payload.size() - 1, strlen(reply.payload.c_str()));
    }, true);
}

TEST_F(VersionTest, MisaddressedQueriesFailWithoutAnAnswer)
{
    InChild([] {
        for (uint32_t id : {MEDIA_MSG_GET_SERVER_VERSION, MEDIA_MSG_GET_PLATFORM_VERSION}) {
            srvtest::LogClear();
            TagMsgBlock block = ServerBlock(id, nullptr, 0);
            memcpy(block.recvTaskName, "otherTask", sizeof("otherTask"));
            uint32_t ret = kAllOnes;
            // The handler is fetched from the message table and called directly, because a block
            // addressed to another task would not be routed to the server task.
            OnTask([&] { ret = MediaSrvMsgTable().at(id).handler(&block); });
            EXPECT_EQ(kAllOnes, ret) << std::hex << id;
            EXPECT_TRUE(LogHas("check failed!")) << std::hex << id;
            EXPECT_FALSE(LogHas("Get version")) << std::hex << id;
        }
    }, true);
}

// ---- service start and exit ----

class ServiceEventTest : public srvtest::ServerTest {};

// `answer` is the status the server sends back as payload. It is separate from the handler's own
// result, which counts as success even when the status is all ones.
struct StartCase {
    const char* service;
    uint32_t answer;
    const char* line; // logged, or null
};

TEST_F(ServiceEventTest, ProcStartAnswersTheSupervisionStatus)
{
    InChild([] {
        const std::vector<StartCase> cases = {
            {"omdevm", 0, "Om devm process start!"},
            {"omssh", 0, "Om ssh process start!"},
            {"ominspect", 0, "Om inspect process start!"},
            {"nobody", kAllOnes, nullptr},
            {"NuviUIConf", kAllOnes, nullptr}, // has an exit row only
            {"CP_SERVICE", kAllOnes, "OnCpProcessStart get t120 interface failed!"},
        };
        for (const auto& c : cases) {
            StartService(c.service);
        }
        for (const auto& c : cases) {
            // Cleared for every case, so that a line logged for an earlier service cannot satisfy
            // or break the checks of this one.
            srvtest::LogClear();
            Reply reply = SendAs(c.service);
            ASSERT_TRUE(reply.answered) << c.service;
            EXPECT_EQ(Word(c.answer), reply.payload) << c.service;
            if (c.line != nullptr) {
                EXPECT_TRUE(LogHas(c.line)) << c.service << "\n" << LogDump();
            }
            // The handler itself succeeded either way.
            EXPECT_FALSE(LogHas("Resp failed or invalid msg:0x200002")) << c.service;
        }
    }, true);
}

TEST_F(ServiceEventTest, RefusedEventsAreLoggedAndChangeNothing)
{
    InChild([] {
        TagMsgBlock block = ServerBlock(kProcStart, nullptr, 0);
        memcpy(block.sendTaskName, "omdevm", sizeof("omdevm"));
        memcpy(block.recvTaskName, "otherTask", sizeof("otherTask"));
        // Starts at 0 so that the all-ones result below can only come from the handler.
        uint32_t ret = 0;
        OnTask([&] { ret = MediaSrvAppStartHandler(&block); });
        EXPECT_EQ(kAllOnes, ret);
        EXPECT_TRUE(LogHas("msg data check failed!"));
        EXPECT_FALSE(LogHas("Om devm process start!"));

        srvtest::LogClear();
        // The same block is reused and still names the wrong receiving task, so the exit handler
        // has to refuse it on the address alone.
        block.msgId = kProcExit;
        OnTask([&] { ret = MediaSrvAppQuitHandler(&block); });
        EXPECT_EQ(kAllOnes, ret);
        EXPECT_TRUE(LogHas("msg data check failed!"));

        // An exit of a service without a row is returned as its status.
        srvtest::LogClear();
        TagMsgBlock unknown = ServerBlock(kProcExit, nullptr, 0);
        memcpy(unknown.sendProcName, "nobody", sizeof("nobody"));
        OnTask([&] { ret = MediaSrvAppQuitHandler(&unknown); });
        EXPECT_EQ(kAllOnes, ret);
        // The logged -1 and the returned all ones are the same 32 bits, once signed and once
        // unsigned.
        EXPECT_TRUE(LogHas("OnProcExitEvent error: -1"));
    }, true);
}

TEST_F(ServiceEventTest, AudioStartWithoutSpeakerManagerFails)
{
    InChild([] {
        StartWatcher();
        StartService("AUDIO_MAIN");
        Reply reply = SendAs("AUDIO_MAIN");
        ASSERT_TRUE(reply.answered);
        EXPECT_EQ(Word(kAllOnes), reply.payload);
        EXPECT_TRUE(LogHas("speaker interface is null!"));
        EXPECT_FALSE(LogHas("Audio process restart succeed!"));
        // The watcher was subscribed before the request, so an empty list means that the failed
        // start announced no service status.
        EXPECT_TRUE(StatusEvents().empty());
    }, true);
}

class SupervisionStreamTest : public srvtest::StreamServerTest {};

// The audio server's exit, published by its task: after the grace period
// both audio encoder streams are announced and freed, and the server task
// answers requests meanwhile.
TEST_F(SupervisionStreamTest, AudioExitAnnouncesAndFreesItsStreamsOnce)
{
    InChild([] {
        StartWatcher();
        StartService("AUDIO_MAIN");
        const uint32_t first = MakeStream(kAudEnc);
        const uint32_t second = MakeStream(kAudEnc);
        // The video stream is the control: the count of 2 below must leave it out, and it must
        // still exist at the end.
        const uint32_t video = MakeStream(kVideoEnc);

        Publish("AUDIO_MAIN", kProcExit);
        ASSERT_TRUE(WaitLog("Audio stream num:2!")) << LogDump();
        // A second exit within the grace period schedules nothing again.
        Publish("AUDIO_MAIN", kProcExit);
        // Both streams are already waiting for their release, so the repeated exit finds none left
        // to schedule and logs 0.
        ASSERT_TRUE(WaitLog("Audio stream num:0!")) << LogDump();

        // Sent while the release is pending: an answer within the timeout shows that the grace
        // period does not block the server task.
        Reply state = SendSync(MEDIA_MSG_STREAM_GET_STATE, &first, sizeof(first), 3000);
        EXPECT_TRUE(state.answered);
        EXPECT_EQ(4u, state.payload.size());

        // Waits for at least two events; the exact count is asserted afterwards on a snapshot, so
        // a third event shows up as a wrong number and not as a timeout.
        ASSERT_TRUE(nuvi::testing::WaitFor([] { return StatusEvents().size() >= 2; }, kExitBound)) << LogDump();
        // The log prints stream ids in hexadecimal with a prefix, so id 18 would appear as "stream
        // id:0x12".
        EXPECT_TRUE(WaitLog("stream id:" + [&] {
            char text[16];
            snprintf(text, sizeof(text), "%#x", second);
            return std::string(text);
        }() + " type:AUD_ENC destroy!"));
        std::vector<std::string> events = StatusEvents();
        ASSERT_EQ(2u, events.size());
        for (uint32_t id : {first, second}) {
            MediaJson expected;
            expected["streamId"] = MediaJson(id);
            expected["status"] = MediaJson(1);
            expected["streamType"] = MediaJson(kAudEnc);
            std::string text = expected.ToStyledString();
            // The size plus one takes in the terminator that the stored events carry. Counting
            // each text instead of comparing positions leaves the order of the two events open.
            EXPECT_EQ(1u, std::count(events.begin(), events.end(), std::string(text.c_str(), text.size() + 1)))
                << text;
        }
        EXPECT_TRUE(nuvi::testing::WaitFor([&] { return !StreamExists(first) && !StreamExists(second); }));
        EXPECT_TRUE(StreamExists(video));
        std::string log = LogDump();
        // Lines ending in the destroy text, less the process-exit notifications, must come to two,
        // one for each audio stream: four such lines and two notifications would give 2.
        EXPECT_EQ(2u, Count(log, "type:AUD_ENC destroy!\n") - Count(log, "Notify process exit"));
        // Starts at 1 so that the expected 0 has to be read from the server, and it is read on the
        // server task.
        size_t pending = 1;
        OnTask([&] { pending = MediaSrvPendingDestroyCount(); });
        EXPECT_EQ(0u, pending);
    });
}

TEST_F(SupervisionStreamTest, MediaProcessExitFreesItsStreamsAtOnce)
{
    InChild([] {
        StartWatcher();
        StartService("MediaProcess");
        const uint32_t audio = MakeStream(kAudEnc);
        const uint32_t video = MakeStream(kVideoEnc);
        Publish("MediaProcess", kProcExit);
        // This exit covers audio and video alike, hence a count of 2 for one stream of each type.
        ASSERT_TRUE(WaitLog("MediaProcess stream num:2!")) << LogDump();
        EXPECT_TRUE(nuvi::testing::WaitFor([] { return StatusEvents().size() == 2; })) << LogDump();
        // Checked without a further wait: once both events have arrived, the streams must already
        // be gone.
        EXPECT_FALSE(StreamExists(audio));
        EXPECT_FALSE(StreamExists(video));
    });
}

TEST_F(SupervisionStreamTest, VideoExitFreesVideoStreamsOnly)
{
    InChild([] {
        StartService("VIDEO");
        const uint32_t audio = MakeStream(kAudEnc);
        const uint32_t video = MakeStream(kVideoEnc);
        Publish("VIDEO", kProcExit);
        ASSERT_TRUE(WaitLog("Video stream num:1!")) << LogDump();
        // Video streams go after a delay like audio ones, so the test polls up to the exit bound.
        // No watcher runs here; the stream's disappearance is the evidence.
        ASSERT_TRUE(nuvi::testing::WaitFor([&] { return !StreamExists(video); }, kExitBound)) << LogDump();
        EXPECT_TRUE(WaitLog("Not found display device"));
        EXPECT_TRUE(StreamExists(audio));
    });
}

// `failures` is how many initialisations the module is told to refuse, `refused` how many refusals
// the log must show. They differ once the limit is reached: 1000 against 10.
struct RetryCase {
    unsigned failures;
    size_t refused;
    const char* last;
    bool southernStart;
};

// The media-process initialisation is retried on "tryInitMp", at most ten
// times.
TEST_F(SupervisionStreamTest, MediaProcessStartRetriesInitialisationAtMostTenTimes)
{
    const std::vector<RetryCase> cases = {
        {0, 0, "InitializeMediaProcess succeed", true},
        {2, 2, "InitializeMediaProcess succeed", true},
        {1000, 10, "try to init MP 10 time, all attempts failed", false},
    };
    for (const auto& c : cases) {
        // Each case gets its own child so that log lines and events do not add up. The last case
        // must count 10 refusals, not 12 including those of the case before.
        InChild([&c] {
            StartWatcher();
            StartService("MediaProcess");
            // Has to be set before the start request below, because that request sets off the
            // first initialisation.
            SetMpFailures(c.failures);
            Reply reply = SendAs("MediaProcess");
            ASSERT_TRUE(reply.answered);
            // The answer is 0 in all three cases, even where initialisation finally fails, so it
            // does not report the outcome of the retries.
            EXPECT_EQ(Word(0), reply.payload);
            ASSERT_TRUE(nuvi::testing::WaitFor([&] { return LogHas(c.last); }, kRetryBound)) << LogDump();
            std::string log = LogDump();
            EXPECT_EQ(c.refused, Count(log, "rtp init media process refused")) << c.failures;
            // With two failures the log shows two refusals and then one success on the third
            // attempt. With 1000 it shows ten refusals and no success, and no start event is
            // expected.
            EXPECT_EQ(c.southernStart ? 1u : 0u, Count(log, "rtp init media process done")) << c.failures;
            if (c.southernStart) {
                ASSERT_TRUE(nuvi::testing::WaitFor([] { return StatusEvents().size() == 1; })) << c.failures;
                MediaJson json;
                EXPECT_EQ(0, json.Deserialize(StatusEvents()[0].c_str()));
                EXPECT_EQ(1, json["southernStart"].AsInt());
            }
        });
    }
}

// ---- state synchronisation and heartbeats ----

class SyncTest : public srvtest::ServerTest {};

// `payload` is a std::string so that it can hold zero bytes and odd lengths. `handlerResult` is
// the handler's return value: 0 even for a wrong length or unknown event, all ones for a wrong
// address.
struct SyncCase {
    const char* name;
    std::string payload;
    const char* recvTask;
    uint32_t handlerResult;
    const char* line; // logged, or null
};

TEST_F(SyncTest, StateSyncChecksAddressAndPayload)
{
    InChild([] {
        const std::vector<SyncCase> cases = {
            {"two bytes", std::string("\x0c\x00", 2), MEDIA_SRV_TASK_NAME, 0, "wrong datalen!"},
            {"empty", std::string(), MEDIA_SRV_TASK_NAME, 0, "wrong datalen!"},
            {"five bytes", Word(12) + "x", MEDIA_SRV_TASK_NAME, 0, "wrong datalen!"},
            {"unknown event", Word(3), MEDIA_SRV_TASK_NAME, 0, nullptr},
            {"slave uvc without uvc", Word(10), MEDIA_SRV_TASK_NAME, 0, "uvc interface is null!"},
            {"master log exit", Word(9), MEDIA_SRV_TASK_NAME, 0, "OnProcSyncEvent 9!"},
            {"heart task", Word(10), MEDIA_SRV_HEART_TASK_NAME, kAllOnes, "task:MediaCtlHeart failed!"},
        };
        for (const auto& c : cases) {
            srvtest::LogClear();
            TagMsgBlock block = ServerBlock(MEDIA_MSG_SERVICE_STATE_SYNC, c.payload.empty() ? nullptr : c.payload.data(),
                                            static_cast<uint32_t>(c.payload.size()));
            // The name is copied without its terminator, so the field is zeroed first; otherwise a
            // shorter name would keep the tail of the one ServerBlock put there.
            memset(block.recvTaskName, 0, sizeof(block.recvTaskName));
            memcpy(block.recvTaskName, c.recvTask, strlen(c.recvTask));
            // 1 is neither of the expected results, so a handler that never ran would fail the
            // check in every case.
            uint32_t ret = 1;
            OnTask([&] { ret = MediaSrvServiceStateSyncHandler(&block); });
            EXPECT_EQ(c.handlerResult, ret) << c.name;
            if (c.line != nullptr) {
                EXPECT_TRUE(LogHas(c.line)) << c.name << "\n" << LogDump();
            } else {
                EXPECT_FALSE(LogHas("OnProcSyncEvent")) << c.name;
            }
        }
        uint32_t event = 3;
        TagMsgBlock block = ServerBlock(MEDIA_MSG_SERVICE_STATE_SYNC, &event, sizeof(event));
        uint32_t ret = 0;
        // The inner function reports the unknown event 3 as all ones, while the handler returned 0
        // for the same event in the table above. The handler does not pass this error on.
        OnTask([&] { ret = ResourceImpl::OnProcSyncEvent(block); });
        EXPECT_EQ(kAllOnes, ret);
        // The process name is checked as well as the task name: here the task is right and the
        // process alone is wrong.
        TagMsgBlock other = ServerBlock(MEDIA_MSG_SERVICE_STATE_SYNC, &event, sizeof(event));
        memcpy(other.recvProcName, "otherProc", sizeof("otherProc"));
        OnTask([&] { ret = MediaSrvServiceStateSyncHandler(&other); });
        EXPECT_EQ(kAllOnes, ret);
        EXPECT_TRUE(LogHas("service state recvProcName:otherProc error!"));
    }, true);
}

TEST_F(SyncTest, HeartbeatCountsOnlyWhenAddressedToTheHeartTask)
{
    InChild([] {
        const uint32_t pid = 4711;
        TagMsgBlock block = ServerBlock(MEDIA_MSG_HEART_BEAT, nullptr, 0);
        block.pid = pid;
        memcpy(block.sendProcName, "clientProc", sizeof("clientProc"));
        KeepAliveManager::TickInfo tick{0, 0};

        // ServerBlock addresses the server task, not the heart task, so this beat is refused and
        // must not create a tick entry for the pid.
        EXPECT_EQ(kAllOnes, MediaSrvKeepAliveHandler(&block));
        EXPECT_TRUE(LogHas("task:MediaCtlSrvTask failed!"));
        EXPECT_FALSE(KeepAliveManager::GetInstance().GetTick(pid, tick));
        EXPECT_EQ(kAllOnes, MediaSrvKeepAliveHandler(nullptr));
        EXPECT_TRUE(LogHas("keep alive msg is null!"));

        memset(block.recvTaskName, 0, sizeof(block.recvTaskName));
        memcpy(block.recvTaskName, MEDIA_SRV_HEART_TASK_NAME, sizeof(MEDIA_SRV_HEART_TASK_NAME));
        EXPECT_EQ(0u, MediaSrvKeepAliveHandler(&block));
        EXPECT_EQ(0u, MediaSrvKeepAliveHandler(&block));
        ASSERT_TRUE(KeepAliveManager::GetInstance().GetTick(pid, tick));
        // Two beats leave the countdown at its full 86400 and raise the counter to 2. The pid is
        // counted before any process has been registered for it.
        EXPECT_EQ(86400u, tick.countdown);
        EXPECT_EQ(2u, tick.heartCnt);
        // Only registered names are listed.
        EXPECT_EQ(" processId   |       processName  |  countdown  | heartCnt \n", ResourceImpl::PrintHeartbeat());
        KeepAliveManager::ProcessInfo info{pid, "clientProc"};
        // Registering an already counted pid starts it afresh: the counter goes from 2 back to 0,
        // and the pid now has a name to be listed under.
        KeepAliveManager::GetInstance().RegisterProcess(info);
        ASSERT_TRUE(KeepAliveManager::GetInstance().GetTick(pid, tick));
        EXPECT_EQ(0u, tick.heartCnt);
        char line[128];
        snprintf(line, sizeof(line), "%8u %25s %8u %8u\n", pid, "clientProc", 86400u, 0u);
        EXPECT_NE(std::string::npos, ResourceImpl::PrintHeartbeat().find(line));
        KeepAliveManager::GetInstance().DeregisterProcess(info);
        EXPECT_FALSE(KeepAliveManager::GetInstance().GetTick(pid, tick));
        EXPECT_TRUE(LogHas("Process[clientProc:4711] dereg keepalive succeed!"));
    }, true);
}

// ---- resource accounting ----

class ResourceTest : public srvtest::ServerTest {};

// Returns the list of the first entry with this pid. An empty result can mean an unknown pid or a
// process without streams, and a second registration of the same pid is not looked at.
std::vector<uint32_t> StreamsOf(uint32_t pid)
{
    for (const auto& entry : MediaResourceManager::GetInstance().Snapshot()) {
        if (entry.pid == pid) {
            return entry.streams;
        }
    }
    return {};
}

TEST_F(ResourceTest, StreamListsFollowRegistrations)
{
    InChild([] {
        MediaResourceManager& manager = MediaResourceManager::GetInstance();
        // A stream cannot be registered before its process: the call is logged and must not create
        // an entry for pid 77.
        manager.RegisterStream(77, 1);
        EXPECT_TRUE(LogHas("77 is not init!"));
        EXPECT_TRUE(manager.Snapshot().empty());

        manager.RegProcess("client", 100);
        for (uint32_t id : {7u, 8u, 7u}) {
            manager.RegisterStream(100, id);
        }
        EXPECT_EQ((std::vector<uint32_t>{7, 8, 7}), StreamsOf(100));
        // Duplicates are kept on registration, but one deregistration removes all entries with
        // that id: {7, 8, 7} becomes {8}.
        manager.DeregisterStream(100, 7);
        EXPECT_EQ((std::vector<uint32_t>{8}), StreamsOf(100));
        manager.DeregisterStream(100, 99); // unknown stream
        manager.DeregisterStream(55, 8);   // unknown process
        EXPECT_EQ((std::vector<uint32_t>{8}), StreamsOf(100));
        // The argument type selects the overload: a std::string releases by name, an unsigned
        // value by pid. Unknown ones are logged and change nothing.
        manager.DeregProcess(std::string("ghost"));
        EXPECT_TRUE(LogHas("process:ghost is not init!"));
        manager.DeregProcess(55u);
        EXPECT_TRUE(LogHas("pid:55 is not exists!"));
    }, true);
}

TEST_F(ResourceTest, SecondRegistrationIsKeptAndReleasedSeparately)
{
    InChild([] {
        MediaResourceManager& manager = MediaResourceManager::GetInstance();
        manager.RegProcess("client", 100);
        // An identical registration adds a second entry instead of replacing the first. Each
        // release then removes one entry, whether it goes by pid or by name: 2, 1, 0.
        manager.RegProcess("client", 100);
        ASSERT_EQ(2u, manager.Snapshot().size());
        manager.DeregProcess(100u);
        EXPECT_EQ(1u, manager.Snapshot().size());
        EXPECT_TRUE(LogHas("pid:100 clean up resource!"));
        manager.DeregProcess(std::string("client"));
        EXPECT_TRUE(manager.Snapshot().empty());
        EXPECT_TRUE(LogHas("process:client clean up resource!"));
    }, true);
}

class ResourceStreamTest : public srvtest::StreamServerTest {};

TEST_F(ResourceStreamTest, LeavingProcessReleasesItsStreams)
{
    InChild([] {
        // Never registered for pid 300, so the release must leave this stream alone.
        const uint32_t kept = MakeStream(kAudEnc);
        const uint32_t owned = MakeStream(kVideoEnc);
        MediaRegisterFmea("client", 300);
        MediaRegisterStream(300, owned);
        // As the server task does when the client leaves; the release reaches
        // the task through SyncCallback.
        MediaDeRegisterFmea("client", 300);
        // Checked directly after the call, so the deregistration may return only when the server
        // task has freed the stream.
        EXPECT_FALSE(StreamExists(owned)) << LogDump();
        EXPECT_TRUE(StreamExists(kept));
        char line[64];
        snprintf(line, sizeof(line), "pid:300 crash, free stream:%#x!", owned);
        EXPECT_TRUE(LogHas(line)) << LogDump();
        EXPECT_TRUE(LogHas("Proc client:300 deregister fmea succeed!"));
    });
}

TEST_F(ResourceStreamTest, NewPidOfAKnownNameReleasesTheOldStreams)
{
    InChild([] {
        const uint32_t stream = MakeStream(kAudEnc);
        MediaResourceManager::GetInstance().RegProcess("A", 100);
        MediaResourceManager::GetInstance().RegisterStream(100, stream);
        KeepAliveManager::ProcessInfo first{100, "A"};
        KeepAliveManager::GetInstance().RegisterProcess(first);
        KeepAliveManager::ProcessInfo second{200, "A"};
        // Two managers work together here: keep-alive notices that "A" moved from pid 100 to 200,
        // and the resource manager frees what was registered under 100. The stream must be
        // registered before this call.
        KeepAliveManager::GetInstance().RegisterProcess(second);
        EXPECT_TRUE(LogHas("Process[A] pid change:100->200, release resource!")) << LogDump();
        EXPECT_FALSE(StreamExists(stream));
        KeepAliveManager::TickInfo tick{0, 0};
        EXPECT_TRUE(KeepAliveManager::GetInstance().GetTick(200, tick));
    });
}

TEST_F(ResourceStreamTest, ConferenceAppExitReleasesTheProcessInItsPayload)
{
    InChild([] {
        const uint32_t stream = MakeStream(kAudEnc);
        MediaResourceManager::GetInstance().RegProcess("NuviUIConf", 321);
        MediaResourceManager::GetInstance().RegisterStream(321, stream);
        uint32_t pid = 321;
        // The pid of the leaving process travels as the payload, while sendProcName selects the
        // service. Without the pid in the data the handler could not tell whose streams to free.
        TagMsgBlock block = ServerBlock(kProcExit, &pid, sizeof(pid));
        memcpy(block.sendProcName, "NuviUIConf", sizeof("NuviUIConf"));
        EXPECT_EQ(0u, MediaSrvAppQuitHandler(&block)) << LogDump();
        EXPECT_TRUE(LogHas("NuviUIConf exit!"));
        EXPECT_TRUE(LogHas("pid:321 clean up resource!"));
        EXPECT_FALSE(StreamExists(stream));
    });
}

} // namespace
