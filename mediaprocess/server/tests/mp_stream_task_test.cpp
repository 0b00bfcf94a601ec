// Stream task start, the message-block pool, posting to the stream task and
// to "MediaProcTask", timers, and the path of a stream event from a session's
// notify callback to OS event 0x1000011.
#include <gtest/gtest.h>

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "mp_stream_fixture.h"

namespace {

using mpstream::InitUser;
using mpstream::RunOnStreamTask;
using mpstream::StreamTest;

// Adds nothing to StreamTest except a suite name for these tests. The bodies run through InChild,
// and none of them clears g_runs, g_traces, g_plainMessages or g_events, so each counts on finding
// those lists empty at its start.
class StrmTaskTest : public StreamTest {};

// What posted functions saw; guarded by g_mutex.
std::mutex g_mutex;
// Shared by the waits on g_runs, g_plainMessages and g_events. Writers therefore use notify_all,
// and each waiter rechecks its own list under g_mutex.
std::condition_variable g_changed;
// The bytes are held as a string of their own, so the checks do not depend on the message block
// once the posted function has returned.
struct PostedRun {
    u64 arg;
    std::string data;
    std::thread::id thread;
};
std::vector<PostedRun> g_runs;

// Has the signature that posts and timers call. It runs on whichever thread executes the block,
// which is why it stores the thread id for the tests to compare.
void Record(u64 arg, void *data, u32 len)
{
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        g_runs.push_back(PostedRun{arg, std::string(static_cast<const char *>(data), len), std::this_thread::get_id()});
    }
    // The entry was added under the mutex, so notifying after the unlock loses no wakeup, and the
    // woken thread finds the lock free.
    g_changed.notify_all();
}

size_t RunCount()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_runs.size();
}

// Returns a copy so that callers can walk the list without holding g_mutex while the stream task
// may still be appending.
std::vector<PostedRun> Runs()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_runs;
}

// Tests for at least n because a repeating timer can add several runs before the waiter wakes.
// After 10 seconds it gives up and returns false, so a lost post fails the test instead of hanging
// it.
bool WaitRuns(size_t n)
{
    std::unique_lock<std::mutex> lock(g_mutex);
    return g_changed.wait_for(lock, std::chrono::seconds(10), [&] { return g_runs.size() >= n; });
}

// Learns the id by running a lambda on the stream task. The lambda writes to a local by reference,
// so this relies on RunOnStreamTask returning only after the lambda has run.
std::thread::id StreamTaskThread()
{
    std::thread::id id;
    EXPECT_TRUE(RunOnStreamTask([&] { id = std::this_thread::get_id(); }));
    return id;
}

TEST_F(StrmTaskTest, StartSetsUpTheTablesOnce)
{
    // Passes false because this body needs a layer that is not running yet: it checks for 0 first
    // and then starts the task itself.
    InChild(
        [] {
            EXPECT_EQ(0u, StreamIsTaskRun());
            ASSERT_EQ(0u, STRM_TaskRun(mpstream::RecordingCallback, nullptr));
            EXPECT_EQ(1u, StreamIsTaskRun());
            StrmUser *users = g_strm.pstUserArray;
            ASSERT_NE(nullptr, users);
            for (u32 i = 0; i < STRM_USER_NUM; ++i) {
                // User ids are one-based: the entry at index 0 has id 1.
                EXPECT_EQ(i + 1, users[i].id);
                EXPECT_EQ(0u, users[i].inUse);
                // Users and channels do not own locks; both point at the single g_strm.lock.
                // Session 2, channel 33 is a sample from deep inside the nested arrays.
                EXPECT_EQ(&g_strm.lock, users[i].lock);
                EXPECT_EQ(&g_strm.lock, users[i].sessions[2].channels[33].lock);
                EXPECT_EQ(2u, users[i].sessions[2].mediaType);
                EXPECT_NE(nullptr, g_strm.g_logPrintTh[i]);
            }
            EXPECT_NE(nullptr, g_strm.g_encryptionSession);
            EXPECT_EQ(STRM_MSG_BLK_NUM, StrmMsgPoolFree());
            EXPECT_EQ(10000u, g_strm.startValue);
            // A second start keeps the running tables and users.
            u32 id = InitUser(MP_USER_CONF);
            ASSERT_EQ(0u, STRM_TaskRun(mpstream::RecordingCallback, nullptr));
            // An unchanged array address, together with the earlier user still being found by its
            // id, shows that the second start rebuilt nothing.
            EXPECT_EQ(users, g_strm.pstUserArray);
            EXPECT_NE(nullptr, StrmCheckUserById(id));
        },
        false);
}

TEST_F(StrmTaskTest, BlockIdsNameTheirIndexWithBitNineClear)
{
    InChild([] {
        StrmMsgPool *pool = g_strm.pStrmMsg;
        for (u32 i = 0; i < STRM_MSG_BLK_NUM; ++i) {
            u32 id = pool->blocks[i].id;
            EXPECT_EQ(i, id & STRM_MSG_ID_INDEX_MASK);
            EXPECT_EQ(0u, id & STRM_MSG_ID_INVALID_BIT);
            EXPECT_EQ(&pool->blocks[i], StrmGetMsgBlk(id));
            // One changed bit above the index must make the lookup return null, so an id has to
            // match the block's own and not merely point at a valid slot.
            EXPECT_EQ(nullptr, StrmGetMsgBlk(id ^ 0x10000u)) << i;
            EXPECT_EQ(nullptr, StrmGetMsgBlk(id | STRM_MSG_ID_INVALID_BIT)) << i;
        }
        // The ring starts full, in index order.
        EXPECT_EQ(pool->blocks[0].id, pool->ring[0]);
        EXPECT_EQ(pool->blocks[511].id, pool->ring[511]);
    });
}

TEST_F(StrmTaskTest, PoolExhaustionIsCountedAndReported)
{
    InChild([] {
        std::vector<StrmMsgBlk *> taken;
        for (u32 i = 0; i < STRM_MSG_BLK_NUM; ++i) {
            StrmMsgBlk *blk = StrmGetFreeMsgBlk();
            ASSERT_NE(nullptr, blk) << i;
            taken.push_back(blk);
        }
        // Taken as a baseline, so the checks below count only the refusals made here.
        u32 misses = StrmMsgPoolMisses();
        EXPECT_EQ(nullptr, StrmGetFreeMsgBlk());
        EXPECT_EQ(misses + 1, StrmMsgPoolMisses());
        // Every poster sees the refusal.
        EXPECT_EQ(1u, StrmAsyncFunction(Record, 1, nullptr, 0));
        EXPECT_EQ(1u, StrmAsyncOsMsgFunction(Record, 1, nullptr, 0, MP_MSG_ASYNC_FUNCTION));
        // A timer reports failure as handle 0, the reverse of the posting functions, where 0 is
        // success and 1 is failure.
        EXPECT_EQ(0u, StrmStartTimer(Record, 100, 1, nullptr, 0));
        // One direct miss plus one from each of the three posters gives 4. The count matters for
        // the OS message post, whose result of 1 alone would not tell an empty pool from a missing
        // task.
        EXPECT_EQ(misses + 4, StrmMsgPoolMisses());

        for (StrmMsgBlk *blk : taken) {
            StrmFreeMsgBlk(blk->id);
        }
        EXPECT_EQ(STRM_MSG_BLK_NUM, StrmMsgPoolFree());
        // Returning a block twice does not put its id twice into the ring.
        StrmFreeMsgBlk(taken[0]->id);
        EXPECT_EQ(STRM_MSG_BLK_NUM, StrmMsgPoolFree());
        // Repeats the check on a block that has just been in use: the first return fills the pool
        // again and the second must leave the count alone.
        StrmMsgBlk *again = StrmGetFreeMsgBlk();
        ASSERT_NE(nullptr, again);
        StrmFreeMsgBlk(again->id);
        StrmFreeMsgBlk(again->id);
        EXPECT_EQ(STRM_MSG_BLK_NUM, StrmMsgPoolFree());
        // After the duplicate returns the pool must still hand out a block that can be posted and
        // run.
        EXPECT_EQ(0u, StrmAsyncFunction(Record, 2, nullptr, 0));
        EXPECT_TRUE(WaitRuns(1));
    });
}

TEST_F(StrmTaskTest, PostedFunctionsRunOnTheStreamTaskWithACopyOfTheData)
{
    InChild([] {
        std::string data = "hello stream task";
        ASSERT_EQ(0u, StrmAsyncFunction(Record, 42, data.data(), static_cast<u32>(data.size())));
        data.assign(data.size(), 'x');  // the poster's buffer is free at once
        // Exactly STRM_MSG_DATA_LEN bytes is the largest payload accepted; the post further down
        // with one byte more is refused.
        std::string full(STRM_MSG_DATA_LEN, 'f');
        ASSERT_EQ(0u, StrmAsyncFunction(Record, 43, full.data(), STRM_MSG_DATA_LEN));
        ASSERT_TRUE(WaitRuns(2));
        std::thread::id streamTask = StreamTaskThread();
        auto runs = Runs();
        // Checking by position also pins the order: the first function posted is the first to run.
        EXPECT_EQ(42u, runs[0].arg);
        EXPECT_EQ("hello stream task", runs[0].data);
        EXPECT_EQ(full, runs[1].data);
        EXPECT_EQ(streamTask, runs[0].thread);
        EXPECT_NE(std::this_thread::get_id(), runs[0].thread);

        u32 freeBlocks = StrmMsgPoolFree();
        EXPECT_EQ(1u, StrmAsyncFunction(nullptr, 0, nullptr, 0));
        std::string over(STRM_MSG_DATA_LEN + 1, 'o');
        EXPECT_EQ(1u, StrmAsyncFunction(Record, 44, over.data(), static_cast<u32>(over.size())));
        EXPECT_EQ(freeBlocks, StrmMsgPoolFree());  // the refused block went back
    });
}

TEST_F(StrmTaskTest, StaleOrForeignMessagesRunNothing)
{
    InChild([] {
        u32 failures = g_strm.asyncFailures;
        StrmMsgBlk *blk = StrmGetFreeMsgBlk();
        ASSERT_NE(nullptr, blk);
        u32 id = blk->id;
        // Set so that a wrongly accepted id would really call Record and show up in the run count
        // below.
        blk->function = Record;
        StrmFreeMsgBlk(id);
        EXPECT_EQ(1u, StrmAsyncFuncProc(id));                            // freed in between
        EXPECT_EQ(1u, StrmAsyncFuncProc(id | STRM_MSG_ID_INVALID_BIT));  // never valid
        // Both refusals are counted, the freed id and the one with the invalid bit.
        EXPECT_EQ(failures + 2, g_strm.asyncFailures);

        TagMsgBlock msg;
        memset(&msg, 0, sizeof(msg));
        // This block stays taken through all the refused messages, so the last one can still run
        // it.
        StrmMsgBlk *live = StrmGetFreeMsgBlk();
        live->function = Record;
        u32 liveId = live->id;
        msg.data = &liveId;
        msg.dataLen = sizeof(liveId);
        msg.msgId = MP_MSG_ASYNC_FUNCTION;  // not the stream task's id
        // A message id the stream task does not know is ignored with 0, whereas its own id with a
        // bad payload returns 1.
        EXPECT_EQ(0u, STRM_MsgHandle(&msg));
        msg.msgId = STRM_MSG_ASYNC_FUNC;
        msg.data = nullptr;
        EXPECT_EQ(1u, STRM_MsgHandle(&msg));
        msg.data = &liveId;
        msg.dataLen = 2;  // too short for an id
        EXPECT_EQ(1u, STRM_MsgHandle(&msg));
        // Covers every attempt so far: neither the stale ids nor the malformed messages reached
        // Record.
        EXPECT_EQ(0u, RunCount());
        msg.dataLen = sizeof(liveId);
        // The handler is called directly here, so Record runs on this thread before the call
        // returns and the count can be read without waiting.
        EXPECT_EQ(0u, STRM_MsgHandle(&msg));
        EXPECT_EQ(1u, RunCount());
        EXPECT_EQ(STRM_MSG_BLK_NUM, StrmMsgPoolFree());
    });
}

TEST_F(StrmTaskTest, TimersRunOnTheStreamTaskUntilStopped)
{
    InChild([] {
        // A zero interval and a null function are each refused with handle 0.
        EXPECT_EQ(0u, StrmStartTimer(Record, 9, 0, nullptr, 0));
        EXPECT_EQ(0u, StrmStartTimer(nullptr, 100, 0, nullptr, 0));
        u32 freeBlocks = StrmMsgPoolFree();
        const char data[] = "timer data";
        StrmTimerHandle timer = StrmStartTimer(Record, 10, 7, data, sizeof(data));
        ASSERT_NE(0u, timer);
        // A timer keeps one block for as long as it runs, not one for each expiry.
        EXPECT_EQ(freeBlocks - 1, StrmMsgPoolFree());
        // The handle is the address of the timer's block carried as an integer, which lets the
        // test look inside it.
        StrmMsgBlk *blk = reinterpret_cast<StrmMsgBlk *>(static_cast<uintptr_t>(timer));
        // The block stores a handle of STRM_TMR_HANDLE_LEN bytes along with the caller's data.
        // Record must see only the latter: 11 bytes here, "timer data" and its terminator.
        EXPECT_EQ(STRM_TMR_HANDLE_LEN + sizeof(data), blk->length);
        ASSERT_TRUE(WaitRuns(3));

        // Takes the handle's address so that it can zero it, which turns the second stop below
        // into a call on handle 0.
        StrmStopTimer(&timer);
        EXPECT_EQ(0u, timer);
        StrmStopTimer(&timer);  // harmless
        StrmStopTimer(nullptr);
        // Whatever expired before the stop has run once this has.
        ASSERT_TRUE(RunOnStreamTask([] {}));
        // Read after the stream task has been flushed, so it is the final count that the check at
        // the end compares with.
        size_t seen = RunCount();
        std::thread::id streamTask = StreamTaskThread();
        for (const PostedRun &run : Runs()) {
            EXPECT_EQ(7u, run.arg);
            EXPECT_EQ(std::string(data, sizeof(data)), run.data);
            EXPECT_EQ(streamTask, run.thread);
        }
        // A second timer's ticks pass while the stopped one stays silent.
        static std::atomic<int> ticks{0};
        StrmTimerHandle other = StrmStartTimer([](u64, void *, u32) { ticks.fetch_add(1); }, 10, 0, nullptr, 0);
        ASSERT_NE(0u, other);
        ASSERT_TRUE(nuvi::testing::WaitFor([] { return ticks.load() >= 5; }));
        StrmStopTimer(&other);
        ASSERT_TRUE(RunOnStreamTask([] {}));
        EXPECT_EQ(seen, RunCount());
        // Both timers' blocks must be back, so stopping a timer also releases its block.
        EXPECT_EQ(freeBlocks, StrmMsgPoolFree());
    });
}

std::vector<std::string> g_traces;  // written on the calling thread only
// The buffer is larger than the 1536 bytes a trace line may take, so a cut seen in g_traces comes
// from StrmTrace and not from this hook.
void TraceHook(const char *format, ...)
{
    va_list ap;
    va_start(ap, format);
    char line[2048];
    vsnprintf(line, sizeof(line), format, ap);
    va_end(ap);
    g_traces.push_back(line);
}

TEST_F(StrmTaskTest, TraceReachesTheHookOnlyWhileItsLevelIsOn)
{
    InChild([] {
        g_strm.sockCfg.dbgTrace = TraceHook;
        StrmTrace(2, "stream %#x", 0x10102u);
        EXPECT_TRUE(g_traces.empty());
        g_strm.sockCfg.traceSwitch[2] = 1;
        StrmTrace(2, "stream %#x", 0x10102u);
        StrmTrace(0, "off");
        StrmTrace(4, "no such level");
        // Of the four calls only the second counts: the first came before level 2 was switched on,
        // level 0 is still off, and level 4 does not exist.
        ASSERT_EQ(1u, g_traces.size());
        EXPECT_NE(std::string::npos, g_traces[0].find("[Stream]["));
        EXPECT_NE(std::string::npos, g_traces[0].find("][info ]stream 0x10102\r\n"));
        // A long message is cut to the line's 1536 bytes.
        g_strm.sockCfg.traceSwitch[0] = 1;
        StrmTrace(0, "%s", std::string(4000, 'x').c_str());
        ASSERT_EQ(2u, g_traces.size());
        // 1535 characters and a terminator fill the 1536 bytes, and the line end "\r\n" comes on
        // top, which makes 1537.
        EXPECT_EQ(1535u + 2, g_traces[1].size());
    });
}

// ---- the path of a stream event ----

// "MediaProcTask" as the server runs it for posted blocks: 0x7f001b runs the
// block, 0x7f001c is recorded.
std::vector<std::string> g_plainMessages;  // guarded by g_mutex
// A posted function travels as the 4-byte id of its block, so any other length is ignored. The
// block runs without g_mutex held; Record, for one, takes that mutex itself and would deadlock.
u32 ServerTask(TagMsgBlock *msg)
{
    if (msg->msgId == MP_MSG_ASYNC_FUNCTION && msg->data != nullptr && msg->dataLen == sizeof(u32)) {
        u32 id;
        memcpy(&id, msg->data, sizeof(id));
        (void)StrmAsyncFuncProc(id);
    } else if (msg->msgId == MP_MSG_HID_SWITCH_STATUS) {
        std::lock_guard<std::mutex> lock(g_mutex);
        g_plainMessages.push_back(std::string(static_cast<const char *>(msg->data), msg->dataLen));
        g_changed.notify_all();
    }
    return 0;
}

std::thread::id g_serverThread;  // written on the server task before any broadcast

// Runs on the server task from a posted block and turns the block's data into an OS event.
void Broadcast(u64, void *data, u32 len)
{
    g_serverThread = std::this_thread::get_id();
    OsMsgEventRecord record;
    memset(&record, 0, sizeof(record));
    strcpy(record.taskName, MP_SERVER_TASK_NAME);
    record.eventId = MP_EVENT_ID;
    record.dataLen = static_cast<i32>(len);
    // Only borrowed: the record points into the data the function was handed.
    record.data = data;
    EXPECT_EQ(0u, OsMsgBroadcastEvent(&record, 1));
}

// The server's event sink: builds the event body and posts it to the
// message task, whatever thread raised the event.
void ServerCallback(u32 eventId, u32 strmNo, u64 data)
{
    MediaProcessEventBody body;
    memset(&body, 0, sizeof(body));
    body.eventId = eventId;
    body.strmNo = strmNo;
    // For the event raised below, data is the rate itself and not a pointer to it. It goes into
    // the first four bytes of the body, where the test reads it back.
    u32 rate = static_cast<u32>(data);
    memcpy(body.data, &rate, sizeof(rate));
    // The body is a local that ends with this call, so the post has to take its own copy.
    EXPECT_EQ(0u, StrmAsyncOsMsgFunction(Broadcast, 0, &body, sizeof(body), MP_MSG_ASYNC_FUNCTION));
}

std::vector<MediaProcessEventBody> g_events;  // guarded by g_mutex
// Accepts only a complete event body and copies it out, since the checks run later on the test's
// thread.
u32 ClientTask(TagMsgBlock *msg)
{
    if (msg->msgId == MP_EVENT_ID && msg->dataLen == sizeof(MediaProcessEventBody)) {
        MediaProcessEventBody body;
        memcpy(&body, msg->data, sizeof(body));
        std::lock_guard<std::mutex> lock(g_mutex);
        g_events.push_back(body);
        g_changed.notify_all();
    }
    return 0;
}

TEST_F(StrmTaskTest, AStreamEventLeavesAsOsEventFromTheMessageTask)
{
    InChild(
        [] {
            // Both loops must exist before the subscription and the first event: one broadcasts
            // under the server's name, the other receives.
            nuvi::testing::TaskLoop server(MP_SERVER_TASK_NAME, ServerTask);
            nuvi::testing::TaskLoop client("MpStrmTestCli", ClientTask);
            OsMsgSubscribeEntry entry;
            memset(&entry, 0, sizeof(entry));
            entry.eventId = MP_EVENT_ID;
            strcpy(entry.procName, MP_PROCESS_NAME);
            strcpy(entry.taskName, MP_SERVER_TASK_NAME);
            strcpy(entry.recvTaskName, "MpStrmTestCli");
            // The entry names the broadcaster by process and task, and the receiver by task alone.
            ASSERT_EQ(0u, OsMsgSubscribeEvent(&entry, 1));

            ASSERT_EQ(0u, STRM_TaskRun(ServerCallback, nullptr));
            u32 user = InitUser(MP_USER_WIREDLESS);
            u32 strmNo = MP_STRM_NO(MP_SESSION_VIDEO, MP_DIR_SEND, 2);
            ASSERT_EQ(0u, StreamAddStrmToUser(user, strmNo));
            StrmSession *session = StrmCheckChannelByStrmNo(strmNo)->owner;
            // The callback given to STRM_TaskRun is what a session ends up with as notify, so
            // raising an event through the session enters ServerCallback.
            ASSERT_EQ(&ServerCallback, session->notify);

            // Raised on a thread of the layer's own, as the receive path does;
            // repeated until the subscription has reached the broadcaster.
            bool seen = false;
            // 200 rounds of at most 50 ms bound the wait to about 10 seconds.
            for (int i = 0; i < 200 && !seen; ++i) {
                std::thread raiser([&] { session->notify(STREAM_NOTIFY_BITRATE_REQUEST, strmNo, 768); });
                raiser.join();
                std::unique_lock<std::mutex> lock(g_mutex);
                seen = g_changed.wait_for(lock, std::chrono::milliseconds(50), [] { return !g_events.empty(); });
            }
            ASSERT_TRUE(seen);
            // Needed even after the wait: several events may have been raised, and a late one
            // could still be appended while the first is read.
            std::lock_guard<std::mutex> lock(g_mutex);
            EXPECT_EQ(static_cast<u32>(STREAM_NOTIFY_BITRATE_REQUEST), g_events[0].eventId);
            EXPECT_EQ(strmNo, g_events[0].strmNo);
            u32 rate;
            memcpy(&rate, g_events[0].data, sizeof(rate));
            EXPECT_EQ(768u, rate);
            EXPECT_NE(std::this_thread::get_id(), g_serverThread);
        },
        false);
}

TEST_F(StrmTaskTest, PlainMessagesReachTheMessageTask)
{
    InChild([] {
        nuvi::testing::TaskLoop server(MP_SERVER_TASK_NAME, ServerTask);
        u8 status = 1;
        // Carries the raw status byte instead of a block id, so it reaches the recording branch of
        // ServerTask.
        ASSERT_EQ(0u, StrmAsyncMsgToMain(MP_MSG_HID_SWITCH_STATUS, &status, sizeof(status)));
        status = 9;  // copied by the message system
        std::unique_lock<std::mutex> lock(g_mutex);
        ASSERT_TRUE(g_changed.wait_for(lock, std::chrono::seconds(10), [] { return !g_plainMessages.empty(); }));
        // A single byte of value 1 shows that the 9 stored after the post did not reach the
        // receiver.
        EXPECT_EQ(std::string(1, '\x01'), g_plainMessages[0]);
    });
}

TEST_F(StrmTaskTest, PostingToTheMessageTaskFailsWithoutIt)
{
    InChild([] {
        u32 freeBlocks = StrmMsgPoolFree();
        EXPECT_EQ(1u, StrmAsyncOsMsgFunction(nullptr, 0, nullptr, 0, MP_MSG_ASYNC_FUNCTION));
        // No "MediaProcTask" is registered in this child.
        EXPECT_EQ(1u, StrmAsyncOsMsgFunction(Record, 0, nullptr, 0, MP_MSG_ASYNC_FUNCTION));
        // Neither failed post may keep a block, whether the function was null or the receiving
        // task was absent.
        EXPECT_EQ(freeBlocks, StrmMsgPoolFree());
        u8 status = 0;
        EXPECT_EQ(1u, StrmAsyncMsgToMain(MP_MSG_HID_SWITCH_STATUS, &status, sizeof(status)));
    });
}

}  // namespace
