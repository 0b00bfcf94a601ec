// The RTP channel module's test world (see rtp_channel_fixture.h).
#include "rtp_channel_fixture.h"

#include <execinfo.h>
#include <signal.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <mutex>
#include <condition_variable>

#include "media_capability.h"
#include "media_json.h"
#include "mediaprocess_client.h"
#include "mediaprocess_server.h"
#include "nuvi_video_notify.h"
#include "om_cust_util.h"
#include "os_log.h"
#include "os_msg.h"
#include "os_queue.h"
#include "os_timer.h"

namespace rtptest {

namespace {

// Builds one complete process world per test case inside a forked child and drives it from a
// single task thread. InChild forks and constructs RtpWorld, whose constructor brings up logging,
// messages, timers, the optional video engine, the queue server, the media-process tasks, the
// executor and finally the module. LoadModule, OpenChannel and the other manager calls go through
// OnTask, which hands a job to that thread and waits for it. The destructor unloads the module but
// leaves alive what late threads may still touch.
const char kCapabilityXml[] =
    "<?xml version=\"1.0\"?>\n<capabilities>\n  <is_support_videocallback capability=\"1\"/>\n</capabilities>\n";

// Whether the message system has a task of that name: its dump then ends
// with the task's total line.
bool TaskRegistered(const char* name)
{
    // The length handed over is one less than the buffer, which keeps the last byte free for the
    // terminator that strstr needs.
    std::vector<char> text(1 << 16, '\0');
    u32 length = static_cast<u32>(text.size() - 1);
    (void)SimpleMsgGetAllMsgInfo(name, text.data(), &length);
    text.back() = '\0';
    // The closing bracket is part of the search text, so a task whose name merely begins with this
    // one does not match.
    return strstr(text.data(), ("Total:task[" + std::string(name) + "]").c_str()) != nullptr;
}

void StageVideoCallback(const nuvi::testing::TempDir& tmp)
{
    // mkdir makes one level at a time, so the parents come first. A failed ASSERT leaves only this
    // function and the constructor carries on; InChild then stops before the test body.
    const std::string cfg = tmp.path() + "/cfg";
    ASSERT_EQ(0, mkdir(cfg.c_str(), 0700));
    ASSERT_EQ(0, mkdir((cfg + "/mediacontrol").c_str(), 0700));
    ASSERT_EQ(0, mkdir((cfg + "/mediacontrol/capability").c_str(), 0700));
    nuvi::testing::WriteFile(cfg + "/" MEDIA_CAPABILITY_FILE, kCapabilityXml);
    ASSERT_EQ(0u, NuviOmCustUtilSetCfgPath(cfg.c_str(), static_cast<u32>(cfg.size())));
    ASSERT_TRUE(MediaCapabilityInit(0));
    ASSERT_EQ(1, MediaGetCapability(RTP_CAP_VIDEO_CALLBACK));
}

// A crash in the child prints its stack, then ends the child as it would.
void PrintStackAndDie(int signal)
{
    void* frames[64];
    int n = backtrace(frames, 64);
    // Writes straight to descriptor 2 without calling malloc, whose heap may be damaged after a
    // crash.
    backtrace_symbols_fd(frames, n, 2);
    ::signal(signal, SIG_DFL);
    // With the default action restored, the repeated signal ends the child instead of entering
    // this handler again.
    raise(signal);
}

}  // namespace

bool QueueExists(unsigned queueId)
{
    // Id 0 is what MakeCodecQueue returns on failure, so it counts as absent without a lookup.
    OsShmQueInfo info;
    memset(&info, 0, sizeof(info));
    return queueId != 0 && OSShmAdvancedGetQueinfoByID(queueId, &info) == 0;
}


RtpWorld::RtpWorld(const nuvi::testing::TempDir& tmp, const WorldOptions& options)
{
    signal(SIGSEGV, PrintStackAndDie);
    LogLines::Start();
    EXPECT_EQ(0u, OsSetLogPath(tmp.path().c_str(), static_cast<u32>(tmp.path().size())));
    EXPECT_EQ(0u, OsMsgInit(MP_PROCESS_NAME));
    EXPECT_EQ(0, OsTmrManagerInit(0, 10000, 0));
    if (options.videoCallback || options.engineStandin) {
        if (options.videoCallback) {
            StageVideoCallback(tmp);
        }
        // The real engine leaves engine_ null. Either engine has to be up before NuviVideoInit
        // below.
        if (options.bootEngine) {
            EXPECT_TRUE(options.bootEngine()) << "the video engine did not start";
        } else {
            engine_.reset(new nuvi::video::VideoEngineStandin());
            EXPECT_TRUE(engine_->Running());
        }
        EXPECT_EQ(0u, NuviVideoInit());
    }
    const char* server = OsShmAdvancedQueueServerInit(nuvi::testing::UniqueName("rtpq").c_str());
    EXPECT_NE(nullptr, server);
    // A null name becomes an empty string, since std::string must not be built from a null
    // pointer.
    queueServer_ = server != nullptr ? server : "";

    if (options.mediaProcessFirst) {
        StartMediaProcess();
    }

    task_.reset(new mc_test::ServerTask());
    // The executor is installed before the module loads, so work the module hands over finds the
    // server task.
    RegisterSyncFunction(task_->Executor());
    modules_.reset(new MediaModules(queueServer_, MP_PROCESS_NAME));
    if (options.loadModule) {
        EXPECT_EQ(0, LoadModule());
        EXPECT_NE(nullptr, Manager());
    }
}

RtpWorld::~RtpWorld()
{
    UnloadModule();
    // The media-process server's threads may still read the queues: the
    // map stays mapped to the child's end, only the names of this process's
    // regions ("<base>_ashmem#<pid>.<serial>") go.
    const std::string regions = queueServer_.substr(0, queueServer_.rfind('.') + 1);
    // The prefix keeps its final dot: "rtpq_ashmem#12.3" gives "rtpq_ashmem#12.", which does not
    // match the regions of process 123.
    for (const std::string& entry : nuvi::testing::ShmEntries(regions)) {
        (void)shm_unlink(("/" + entry).c_str());
    }
    // The executor and its task stay too: a late server event may still be
    // handed over on the client's event thread.
    (void)task_.release();
}

void RtpWorld::StartMediaProcess()
{
    // The media-process server's two tasks, as its service main starts them.
    pthread_t thread;
    // Neither thread is joined, so one handle serves for both; they run until the child ends.
    EXPECT_EQ(0, pthread_create(&thread, nullptr, MediaProcessMsgTask, nullptr));
    EXPECT_EQ(0, pthread_create(&thread, nullptr, MediaProcessStreamTask, nullptr));
    EXPECT_TRUE(nuvi::testing::WaitFor([] {
        return TaskRegistered(MP_SERVER_TASK_NAME) && TaskRegistered(MP_STREAM_TASK_NAME);
    })) << "the media-process tasks never registered";
}

int RtpWorld::LoadModule()
{
    int result = -1;
    EXPECT_TRUE(OnTask([&] { result = modules_->RegisterModule(kModuleName); }));
    return result;
}

void RtpWorld::UnloadModule()
{
    // modules_ stays set after an unload, so the destructor reaches UnregisterModule again when a
    // test has already unloaded.
    if (modules_) {
        EXPECT_TRUE(OnTask([&] { modules_->UnregisterModule(); }));
    }
}

RtpChannelManager* RtpWorld::Manager() const
{
    // Looked up afresh at each call: after an unload the manager is still found while a channel is
    // open, and null comes back once it is gone.
    return dynamic_cast<RtpChannelManager*>(Media::GetRegisterMedia(RTP_CHANNEL_MEDIA_ID));
}

bool RtpWorld::OnTask(const std::function<void()>& fn)
{
    struct Done {
        std::mutex lock;
        std::condition_variable changed;
        bool ran = false;
    };
    // Shared with the job, because after a timeout the caller's frame is gone while the job may
    // still run and signal. Calling OnTask from the server task itself would wait out the 30
    // seconds, as the job queues behind its caller.
    auto done = std::make_shared<Done>();
    task_->PostJob([fn, done] {
        fn();
        // Taken only after fn has run, so fn never executes under this lock. The flag covers a job
        // that finishes before the wait begins.
        std::lock_guard<std::mutex> guard(done->lock);
        done->ran = true;
        done->changed.notify_all();
    });
    std::unique_lock<std::mutex> guard(done->lock);
    return done->changed.wait_for(guard, std::chrono::seconds(30), [&] { return done->ran; });
}

RtpChannel* RtpWorld::OpenChannel()
{
    RtpChannel* channel = nullptr;
    EXPECT_TRUE(OnTask([&] {
        RtpChannelManager* manager = Manager();
        ZOrizaControl* control = manager != nullptr ? manager->OpenControl(0) : nullptr;
        if (control != nullptr) {
            channel = manager->GetChannel(*control);
        }
    }));
    return channel;
}

void RtpWorld::CloseChannel(RtpChannel* channel)
{
    EXPECT_TRUE(OnTask([&] {
        RtpChannelManager* manager = Manager();
        if (manager != nullptr && channel != nullptr) {
            manager->CloseControl(*channel);
        }
    }));
}

std::string RtpWorld::ChannelText(int type, int direction, unsigned user)
{
    MediaJson json;
    json["userContextId"] = MediaJson(user);
    json["type"] = MediaJson(type);
    json["direction"] = MediaJson(direction);
    return json.ToStyledString();
}

unsigned RtpWorld::MakeCodecQueue(unsigned buffers)
{
    OsShmQueAttr attr;
    memset(&attr, 0, sizeof(attr));
    (void)snprintf(attr.name, sizeof(attr.name), "%s", "codec_");
    attr.sizeType = 1;
    attr.buffNum = buffers;
    u32 id = 0;
    if (OsShmAdvancedBuffCreateQueue(&attr, &id) != 0) {
        return 0;
    }
    (void)OsShmAdvancedInitQueue(id, RTP_POOL_QUEUE_OWNER);
    return id;
}

void RtpChannelTest::InChild(const std::function<void(RtpWorld&)>& body, const WorldOptions& options)
{
    nuvi::testing::ExpectChildPasses([&] {
        // A hung child is ended by SIGALRM after 120 seconds, well beyond OnTask's own bound of
        // 30.
        alarm(120);
        RtpWorld world(tmp, options);
        // Only ASSERT failures during construction skip the body; after a failed EXPECT it still
        // runs, and the child fails at its end.
        if (::testing::Test::HasFatalFailure()) {
            return;
        }
        body(world);
    });
}

}  // namespace rtptest
