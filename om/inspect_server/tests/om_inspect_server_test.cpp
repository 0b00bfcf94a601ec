// The inspection server as services meet it: its task main runs "ominspect"
// in a forked child, items are registered and requested through the real
// inspection clients, and a watcher task records the broadcast events.
// The task runner, the item pipeline and the request helpers are also
// exercised on their own.
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "inspect_server_internal.h"
#include "nuvi_testing.h"
#include "om_cust_util.h"
#include "om_inspect_client.h"
#include "om_inspect_engine_client.h"
#include "om_inspect_server.h"
#include "os_thread.h"

namespace {

using nuvi::testing::ExpectChildPasses;
using nuvi::testing::TempDir;
using nuvi::testing::WaitFor;
using nuvi::testing::WriteFile;

using namespace std::chrono_literals;

// The record is zeroed before InspectSetResult fills it, so whatever bytes the call leaves alone
// are zero and not stack contents. Tests send such records as raw messages and compare them with
// memcmp.
tagNuviOmInspectionResult MakeResult(const char *name, const char *state, const char *text)
{
    tagNuviOmInspectionResult r{};
    InspectSetResult(&r, name, state, text);
    return r;
}

// Record fields have a fixed size and may be full without a terminating NUL. strnlen stops at the
// field's end, so a 32-byte state holding 32 letters gives a 32-character string instead of a read
// into the next field.
std::string Text(const char *field, size_t size)
{
    return std::string(field, strnlen(field, size));
}

// ---- events seen by a subscriber of the server ----

struct Event {
    u32 id;
    std::string state; // event 8: the record's state; event 9: "busy"/"idle"
    std::string text;
};

// Guards g_events: WatcherHandler appends on the watcher's thread while the test's own thread
// reads.
std::mutex g_eventLock;
std::vector<Event> g_events;

// Runs on the watcher's thread for each message that task receives. The length is checked before
// the payload is read. A message with another id or size is still recorded, with empty state and
// text, so a test that counts events notices it.
u32 WatcherHandler(TagMsgBlock *msg)
{
    Event e{ msg->msgId, "", "" };
    if (msg->msgId == INSPECT_EVENT_RESULT && msg->dataLen == sizeof(tagNuviOmInspectionResult)) {
        auto *r = (const tagNuviOmInspectionResult *)msg->data;
        e.state = Text(r->state, sizeof(r->state));
        e.text = Text(r->text, sizeof(r->text));
    } else if (msg->msgId == INSPECT_EVENT_SERVER_STATE && msg->dataLen == sizeof(u32)) {
        u32 v = 0;
        memcpy(&v, msg->data, sizeof(v));
        // A value other than INSPECT_SERVER_STATE_BUSY is recorded as "idle".
        e.state = v == INSPECT_SERVER_STATE_BUSY ? "busy" : "idle";
    }
    std::lock_guard<std::mutex> hold(g_eventLock);
    g_events.push_back(e);
    return 0;
}

// Returns a copy taken under the lock, so callers can walk it while the watcher keeps appending.
std::vector<Event> Events()
{
    std::lock_guard<std::mutex> hold(g_eventLock);
    return g_events;
}

// The task is registered before its routine thread looks it up by name, and both happen before the
// subscription can deliver an event. Tests call this after StartServer and before their first
// request, so that the first "busy" event is seen. A failing ASSERT here returns from this helper
// but not from the calling test.
void StartWatcher()
{
    ASSERT_EQ(OsMsgRegTask("watcher", 64, WatcherHandler), 0u);
    // The thread is not joined: the message loop runs on until the child process ends.
    std::thread([] { OsMsgTaskRoutineByName("watcher"); }).detach();
    OsMsgSubscribeEntry subs[2]{};
    const u32 ids[2] = { INSPECT_EVENT_RESULT, INSPECT_EVENT_SERVER_STATE };
    for (int i = 0; i < 2; ++i) {
        subs[i].eventId = ids[i];
        strcpy(subs[i].procName, INSPECT_SERVER_PROC_NAME);
        strcpy(subs[i].taskName, INSPECT_SERVER_TASK_NAME);
        strcpy(subs[i].recvTaskName, "watcher");
    }
    ASSERT_EQ(OsMsgSubscribeEvent(subs, 2), 0u);
}

// ---- the server and its items in the child ----

// Starts the server task main on a thread and waits until it answers.
void StartServer()
{
    std::thread([] { NuviInspectTaskMain(nullptr); }).detach();
    // A name the server doesn't know answers idle, so this poll succeeds once the server handles
    // messages. The length 6 is the five letters of "probe" plus the NUL. The client is set up
    // after that, when there is a server to talk to.
    ASSERT_TRUE(WaitFor([] { return NuviOmInspectGetServerState("probe", 6) == INSPECT_STATE_IDLE; }));
    ASSERT_EQ(NuviOmInspectClientInit("test"), 0u);
}

// Item handlers: one answers at once, one goes on asynchronously.
u32 SuccessHandler(const char *, u32, tagNuviOmInspectionResult *r)
{
    strcpy(r->state, "success");
    strcpy(r->text, "all good");
    return 0;
}

// The return value 0 is the same as in SuccessHandler; only the state text makes the difference.
// "running" is not a final state, so the run stays open until the owner sends a final record or
// the item's timeout ends it.
u32 RunningHandler(const char *, u32, tagNuviOmInspectionResult *r)
{
    strcpy(r->state, "running");
    strcpy(r->text, "working");
    return 0;
}

// A timeoutMs of 0 registers the item without a limit: its run then ends only by a result of its
// owner or by a stop or unregistration, while 5000 lets the server close it with "timeout".
void Register(const char *name, NuviOmInspectHandler handler, u32 timeoutMs)
{
    NuviOmInspectItem item{};
    strcpy(item.name, name);
    item.handler = handler;
    item.timeout = timeoutMs;
    ASSERT_EQ(NuviOmInspectRegHandler(&item, 1), 0u);
}

// Blocks until the server has a final record. The status tells whether the exchange worked, not
// how the inspection went: an unknown item gives status 0 together with a "fail" record. The
// request points into text, which outlives the call.
tagNuviOmInspectionResult SyncRequest(const std::string &text, u32 *status = nullptr)
{
    tagNuviOmInspectionRequestMsg req{};
    // The length counts the NUL: {"name":"quick_item"} has 21 characters and is sent as 22 bytes.
    req.len = (u32)text.size() + 1;
    req.data = text.c_str();
    tagNuviOmInspectionResult result{};
    u32 ret = NuviOmInspectSyncRequest(&req, &result);
    if (status != nullptr) {
        *status = ret;
    }
    return result;
}

// The name goes in without JSON escaping, so it must not contain quotes or backslashes.
std::string NameRequest(const char *name)
{
    return std::string("{\"name\":\"") + name + "\"}";
}

// A raw synchronous message to the server; the answer's length, or -1 for
// a failed exchange (11: the server answered without data).
long RawSync(u32 msgId, const void *data, u32 len, u32 option = 0, std::vector<u8> *out = nullptr,
             u32 *status = nullptr)
{
    TagMsgBlock header{};
    header.msgId = msgId;
    header.option = option;
    header.dataLen = len;
    header.data = const_cast<void *>(data);
    // One static buffer serves all calls, so RawSync must not run on two threads at once. The next
    // call overwrites the answer, which is why callers who need the bytes get a copy through out.
    static std::vector<u8> buf(16384);
    InspectAnswerBuf answer{ buf.data(), 0, (u32)buf.size() };
    u32 ret = SendSyncMsgToInspectServer(&header, &answer);
    if (status != nullptr) {
        *status = ret;
    }
    if (ret != 0) {
        return -1;
    }
    if (out != nullptr) {
        // Copies just the answer.len bytes of this answer; what follows them in the buffer may be
        // left from an earlier, longer one.
        out->assign(buf.begin(), buf.begin() + answer.len);
    }
    return answer.len;
}

// Gives 0xFFFFFFFF when the exchange fails (RawSync returns -1) or when the answer is not exactly
// four bytes long, so a wrongly sized answer is not read as a state or a count.
u32 RawSyncU32(u32 msgId, const void *data, u32 len, u32 option = 0)
{
    std::vector<u8> out;
    if (RawSync(msgId, data, len, option, &out) != 4) {
        return 0xFFFFFFFFu;
    }
    u32 v = 0;
    memcpy(&v, out.data(), 4);
    return v;
}

// Checks only that the message was accepted for sending. The server may still drop it later, so
// tests must look for the effect in the log or in a result.
void RawAsync(u32 msgId, const void *data, u32 len)
{
    TagMsgBlock header{};
    header.msgId = msgId;
    header.dataLen = len;
    header.data = const_cast<void *>(data);
    ASSERT_EQ(SendASyncMsgToInspectServer(&header), 0u);
}

// Log records of the server, seen through its test observer.
std::mutex g_logLock;
std::vector<std::string> g_logs;

// Called wherever the server logs, hence the lock. Just the text is kept; the other two arguments
// are ignored.
void LogObserver(u8, const char *, const char *text)
{
    std::lock_guard<std::mutex> hold(g_logLock);
    g_logs.push_back(text);
}

// Compares whole lines, not parts of them, so the text must match the log record exactly,
// punctuation included. Tests use it inside WaitFor to learn that the server has reached a certain
// point.
bool Logged(const std::string &text)
{
    std::lock_guard<std::mutex> hold(g_logLock);
    for (const std::string &line : g_logs) {
        if (line == text) {
            return true;
        }
    }
    return false;
}

// ---- end to end ----

TEST(InspectServer, ItemAnsweringAtOnceReturnsItsRecordAndBroadcastsTheRunInOrder)
{
    // The child gets its own copy of the process, so g_events, g_logs, g_groups and the other
    // globals start out empty here and nothing has to be reset between tests.
    ExpectChildPasses([] {
        StartServer();
        StartWatcher();
        Register("quick_item", SuccessHandler, 0);
        // Starts at 99 so that a status nobody wrote cannot pass for the success value 0.
        u32 status = 99;
        tagNuviOmInspectionResult r = SyncRequest(NameRequest("quick_item"), &status);
        ASSERT_EQ(status, 0u);
        EXPECT_EQ(Text(r.name, 32), "quick_item");
        EXPECT_EQ(Text(r.state, 32), "success");
        EXPECT_EQ(Text(r.text, 128), "all good");

        // The watcher records events on its own thread, possibly after the synchronous answer is
        // back, so the test polls for them. The exact size check on the snapshot then also catches
        // surplus events that have arrived by that time.
        ASSERT_TRUE(WaitFor([] { return Events().size() >= 4; }));
        std::vector<Event> ev = Events();
        ASSERT_EQ(ev.size(), 4u);
        EXPECT_EQ(ev[0].id, INSPECT_EVENT_SERVER_STATE);
        EXPECT_EQ(ev[0].state, "busy");
        EXPECT_EQ(ev[1].id, INSPECT_EVENT_RESULT);
        EXPECT_EQ(ev[1].state, "running");
        EXPECT_EQ(ev[1].text, "begin");
        EXPECT_EQ(ev[2].id, INSPECT_EVENT_RESULT);
        EXPECT_EQ(ev[2].state, "success");
        EXPECT_EQ(ev[2].text, "all good");
        EXPECT_EQ(ev[3].id, INSPECT_EVENT_SERVER_STATE);
        EXPECT_EQ(ev[3].state, "idle");
    });
}

TEST(InspectServer, RequestsForUnknownOrMalformedItemsAnswerNoSupport)
{
    ExpectChildPasses([] {
        StartServer();
        const std::vector<std::string> texts = { NameRequest("never_registered"), "not json at all",
                                                 "{\"name\":\"" + std::string(40, 'x') + "\"}" };
        for (const std::string &text : texts) {
            u32 status = 99;
            // The three texts fail for different reasons: a name without a handler, text that is
            // no JSON, and a 40-character name that cannot fit the 32-byte name field. The
            // requester cannot tell them apart by the answer.
            tagNuviOmInspectionResult r = SyncRequest(text, &status);
            EXPECT_EQ(status, 0u) << text;
            EXPECT_EQ(Text(r.state, 32), "fail") << text;
            EXPECT_EQ(Text(r.text, 128), "no support") << text;
        }
        // An empty payload gets an empty answer.
        u32 status = 0;
        EXPECT_EQ(RawSync(INSPECT_MSG_SYNC_SINGLE, nullptr, 0, 0, nullptr, &status), -1);
        EXPECT_EQ(status, 11u);
    });
}

TEST(InspectServer, AsynchronousItemTimesOutAfterItsTimeout)
{
    ExpectChildPasses([] {
        StartServer();
        Register("slow_item", RunningHandler, 5000);
        // The handler answers "running" and nobody sends a result, so this call stays blocked
        // until the server itself writes the "timeout" record after 5000 ms.
        tagNuviOmInspectionResult r = SyncRequest(NameRequest("slow_item"));
        EXPECT_EQ(Text(r.state, 32), "fail");
        EXPECT_EQ(Text(r.text, 128), "timeout");
        // The run is closed: the recorded state is final, not idle.
        EXPECT_EQ(NuviOmInspectGetServerState("slow_item", 10), INSPECT_STATE_BUSY);
    });
}

TEST(InspectServer, ItemWithoutTimeoutWaitsForItsOwnersResultWithoutBlockingTheServer)
{
    ExpectChildPasses([] {
        StartServer();
        StartWatcher();
        // Must be installed before the request is made, or the "start wait" line that the test
        // waits for could be logged unseen.
        InspectSetLogObserverForTest(LogObserver);
        Register("endless_item", RunningHandler, 0);
        // The flag is atomic because this thread polls it while the requester sets it. The plain
        // record r is read only after join.
        std::atomic<bool> done{ false };
        tagNuviOmInspectionResult r{};
        // SyncRequest blocks until the run is over, so it needs its own thread while this one
        // queries the server and plays the owner.
        std::thread requester([&] {
            r = SyncRequest(NameRequest("endless_item"));
            done = true;
        });
        // The owner answered "running" and the server waits for the result;
        // it keeps answering meanwhile.
        ASSERT_TRUE(WaitFor([] { return Logged("start wait[endless_item]"); }));
        // These two lengths leave out the NUL: "endless_item" has 12 letters and "other" has 5.
        // Elsewhere the NUL is counted, so the state query has to accept names both with and
        // without it.
        EXPECT_EQ(NuviOmInspectGetServerState("endless_item", 12), INSPECT_STATE_BUSY);
        EXPECT_EQ(NuviOmInspectGetServerState("other", 5), INSPECT_STATE_IDLE);
        EXPECT_FALSE(done.load());

        tagNuviOmInspectionResult final = MakeResult("endless_item", "success", "finished later");
        ASSERT_EQ(NuviOmInspectSendResult(&final), 0u);
        ASSERT_TRUE(WaitFor([&] { return done.load(); }));
        requester.join();
        EXPECT_EQ(Text(r.state, 32), "success");
        EXPECT_EQ(Text(r.text, 128), "finished later");
        // The last event closes the run and the server is idle again.
        ASSERT_TRUE(WaitFor([] {
            // The idle event may come after the requester has its answer, so the test polls until
            // the newest event is that one. Looking at the last event, rather than a count, leaves
            // open how many progress events came before.
            std::vector<Event> ev = Events();
            return !ev.empty() && ev.back().id == INSPECT_EVENT_SERVER_STATE && ev.back().state == "idle";
        })) << [] {
            // Builds the text of the failure message, evaluated only if the wait fails. Each event
            // is printed as id, state and text, for example "9:idle: " for a state event, whose
            // text is empty.
            std::string all;
            for (const Event &e : Events()) {
                all += std::to_string(e.id) + ":" + e.state + ":" + e.text + " ";
            }
            return all;
        }();
    });
}

TEST(InspectServer, OwnerResultsOfTheWrongShapeAreDropped)
{
    ExpectChildPasses([] {
        InspectSetLogObserverForTest(LogObserver);
        StartServer();
        Register("shaped_item", RunningHandler, 0);
        std::atomic<bool> done{ false };
        tagNuviOmInspectionResult r{};
        std::thread requester([&] {
            r = SyncRequest(NameRequest("shaped_item"));
            done = true;
        });
        ASSERT_TRUE(WaitFor([] { return Logged("start wait[shaped_item]"); }));

        // The record is 32 + 32 + 128 = 192 bytes. The buffer starts with a good record, so the
        // sends of 191 and 193 bytes are wrong by their length alone. The third message has the
        // right length, but its state is 32 letters without a NUL.
        std::vector<u8> wrong(193, 0);
        tagNuviOmInspectionResult final = MakeResult("shaped_item", "success", "x");
        memcpy(wrong.data(), &final, sizeof(final));
        RawAsync(INSPECT_MSG_ASYNC_RESULT, wrong.data(), 191);
        RawAsync(INSPECT_MSG_ASYNC_RESULT, wrong.data(), 193);
        tagNuviOmInspectionResult unterminated = final;
        memset(unterminated.state, 'a', sizeof(unterminated.state));
        RawAsync(INSPECT_MSG_ASYNC_RESULT, &unterminated, sizeof(unterminated));
        ASSERT_TRUE(WaitFor([] { return Logged("err result data."); }));
        // None of them ended the run: a poll of the requester runs each second.
        EXPECT_FALSE(WaitFor([&] { return done.load(); }, 1500ms));

        // The same good record at its proper length goes down the same path and ends the run,
        // which shows that the shape of the earlier messages was the reason they were dropped.
        RawAsync(INSPECT_MSG_ASYNC_RESULT, &final, sizeof(final));
        ASSERT_TRUE(WaitFor([&] { return done.load(); }));
        requester.join();
        EXPECT_EQ(Text(r.state, 32), "success");
        EXPECT_FALSE(Logged("now send result to [aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa]"));
    });
}

TEST(InspectServer, StateQueryAnswersByRecordedState)
{
    ExpectChildPasses([] {
        StartServer();
        Register("state_item", SuccessHandler, 0);
        // A query without a name has an answer of its own. A name the server has no run for reads
        // idle, whether it is registered or not.
        EXPECT_EQ(RawSyncU32(INSPECT_MSG_GET_STATE, nullptr, 0), INSPECT_STATE_NO_NAME);
        EXPECT_EQ(RawSyncU32(INSPECT_MSG_GET_STATE, "nobody", 7), INSPECT_STATE_IDLE);
        EXPECT_EQ(RawSyncU32(INSPECT_MSG_GET_STATE, "state_item", 11), INSPECT_STATE_IDLE);
        SyncRequest(NameRequest("state_item"));
        // The run is already over, yet the answer is busy: the query reports the recorded state,
        // and a finished record is not idle. Callers cannot take busy to mean that the item is
        // still working.
        EXPECT_EQ(RawSyncU32(INSPECT_MSG_GET_STATE, "state_item", 11), INSPECT_STATE_BUSY);
        // "done" sets the recorded state back to idle.
        SyncRequest("{\"name\":\"state_item\",\"cmd\":\"done\"}");
        // The 16 bytes are "state_item", a NUL, "junk" and the literal's own NUL. The name ends at
        // the first NUL, so the rest has no effect.
        EXPECT_EQ(RawSyncU32(INSPECT_MSG_GET_STATE, "state_item\0junk", 16), INSPECT_STATE_IDLE);
    });
}

TEST(InspectServer, UnknownAndReservedIdsGetEmptyAnswers)
{
    ExpectChildPasses([] {
        StartServer();
        const u32 ids[] = { 10, 11, 12, 13, 1000, 0x77, INSPECT_MSG_EVENT_REPORT, INSPECT_MSG_IGNORED };
        for (u32 id : ids) {
            u32 status = 0;
            EXPECT_EQ(RawSync(id, "x", 2, 0, nullptr, &status), -1) << id;
            EXPECT_EQ(status, 11u) << id;
        }
        // The synchronous group form answers zeros and runs nothing.
        std::vector<u8> out;
        // The payload is two texts of "{}", each with its NUL, and the literal's own NUL: 3 + 3 +
        // 1 = 7 bytes. As the answer is 6688 bytes long, counting 6688 zeros shows that no slot
        // was filled.
        EXPECT_EQ(RawSync(INSPECT_MSG_SYNC_GROUP, "{}\0{}\0", 7, 0, &out), 6688);
        EXPECT_EQ(std::count(out.begin(), out.end(), 0), 6688);
    });
}

TEST(InspectServer, LogDirectoryItemAnswersTheInstallationsLogFolder)
{
    ExpectChildPasses([] {
        // Set before the server starts, so the variable is in place whenever the server reads it.
        // The change stays in the child process.
        setenv("NUVI_SYSLOG_ROOT", "/tmp/syslog-root", 1);
        StartServer();
        // No handler is registered for this name, so the answer comes from the server itself. The
        // second text shows that a command and an extra member make no difference.
        for (const char *text : { "{\"name\":\"nuvi_om_get_log_dir\"}",
                                  "{\"name\":\"nuvi_om_get_log_dir\",\"cmd\":\"anything\",\"x\":[1,2]}" }) {
            tagNuviOmInspectionResult r = SyncRequest(text);
            EXPECT_EQ(Text(r.name, 32), "nuvi_om_get_log_dir");
            EXPECT_EQ(Text(r.state, 32), "success");
            EXPECT_EQ(Text(r.text, 128), "/tmp/syslog-root/com.varnok.pontivar");
        }
    });
}

// Group results reach the requester's custom handlers as message 1.
std::mutex g_groupLock;
std::vector<tagNuviOmInspectionGroupResult> g_groups;

// May run on another thread than the test's, hence the lock. Messages with other ids are ignored
// because the single results use the same kind of callback. The data must hold a whole group
// record, as it is copied without a length check.
void GroupCallback(u32 msgId, u32, u32, void *data)
{
    if (msgId != INSPECT_MSG_GROUP_RESULT || data == nullptr) {
        return;
    }
    std::lock_guard<std::mutex> hold(g_groupLock);
    g_groups.emplace_back();
    memcpy(&g_groups.back(), data, sizeof(tagNuviOmInspectionGroupResult));
}

TEST(InspectServer, GroupRunAnswersTaskIdRefusesASecondStartAndDeliversItsResult)
{
    ExpectChildPasses([] {
        StartServer();
        NuviOmInspectNotifyCallback(GroupCallback);
        Register("group_a", SuccessHandler, 0);
        Register("group_b", SuccessHandler, 0);
        const std::string a = NameRequest("group_a");
        const std::string b = NameRequest("group_b");
        tagNuviOmInspectionRequestMsg reqs[3]{};
        // The requests hold bare pointers, so a and b must outlive them. "group_a" is asked for
        // twice on purpose: a repeated name is not merged, and the result has to count three
        // items.
        const std::string *texts[3] = { &a, &b, &a };
        for (int i = 0; i < 3; ++i) {
            reqs[i].len = (u32)texts[i]->size() + 1;
            reqs[i].data = texts[i]->c_str();
        }
        u32 id = 0;
        ASSERT_EQ(NuviOmInspectASyncGroupRequest(reqs, 3, &id), 0u);
        EXPECT_GT(id, 16u);
        u32 second = 99;
        // This does not race with quick items finishing. A group stays in place after its result
        // is delivered, until it is stopped: the stop further down still finds it. The refused
        // call also overwrites second, changing 99 to 0.
        EXPECT_EQ(NuviOmInspectASyncGroupRequest(reqs, 2, &second), INSPECT_GROUP_RUNNING);
        EXPECT_EQ(second, 0u);

        ASSERT_TRUE(WaitFor([] {
            std::lock_guard<std::mutex> hold(g_groupLock);
            return !g_groups.empty();
        }));
        tagNuviOmInspectionGroupResult g;
        {
            std::lock_guard<std::mutex> hold(g_groupLock);
            ASSERT_EQ(g_groups.size(), 1u);
            g = g_groups[0];
        }
        EXPECT_EQ(g.taskId, id);
        ASSERT_EQ(g.count, 3u);
        EXPECT_EQ(Text(g.items[0].result.name, 32), "group_a");
        EXPECT_EQ(Text(g.items[1].result.name, 32), "group_b");
        for (u32 i = 0; i < g.count; ++i) {
            EXPECT_EQ(Text(g.items[i].result.state, 32), "success") << i;
            EXPECT_NE(g.items[i].endTime, 0u) << i;
        }
        // Slots past count must have an empty name, so that a reader who walks the full array can
        // recognise the unused ones.
        for (u32 i = g.count; i < INSPECT_GROUP_MAX; ++i) {
            EXPECT_EQ(g.items[i].result.name[0], '\0') << i;
        }

        // Stopping ends the group; its items read idle and it may run again.
        EXPECT_EQ(NuviOmInspectStop(id), INSPECT_STOP_DONE);
        // The first stop only asks the group to end; the poll repeats the call until the server no
        // longer knows the id. The new start must come after that, or it could be refused as still
        // running.
        ASSERT_TRUE(WaitFor([&] { return NuviOmInspectStop(id) == INSPECT_STOP_NONE; }));
        ASSERT_TRUE(WaitFor([] { return NuviOmInspectGetServerState("group_b", 8) == INSPECT_STATE_IDLE; }));
        u32 again = 0;
        EXPECT_EQ(NuviOmInspectASyncGroupRequest(reqs, 1, &again), 0u);
        // Task ids come from a rising counter, so a later group has a larger id unless the counter
        // wraps.
        EXPECT_GT(again, id);
        EXPECT_EQ(NuviOmInspectStop(again), INSPECT_STOP_DONE);
    });
}

// An owner that finishes when it is asked to stop; it keeps the texts it saw.
std::mutex g_argLock;
std::vector<std::string> g_args;

// Depends on r->name being filled in on entry, as it names the item in the final record. The lock
// covers just the push, so it is not held while a message is sent to the server.
u32 StoppableHandler(const char *arg, u32 argLen, tagNuviOmInspectionResult *r)
{
    std::string text(arg, strnlen(arg, argLen));
    {
        std::lock_guard<std::mutex> hold(g_argLock);
        g_args.push_back(text);
    }
    // A plain substring search, so it needs "cmd":"stop" without a space after the colon. The
    // space after the comma in the server's text does not matter.
    if (text.find("\"cmd\":\"stop\"") != std::string::npos) {
        tagNuviOmInspectionResult final = MakeResult(r->name, "stopped", "by request");
        (void)NuviOmInspectSendResult(&final);
        strcpy(r->state, "stopped");
        return 0;
    }
    strcpy(r->state, "running");
    return 0;
}

TEST(InspectServer, StoppedGroupAsksRunningItemsToStopAndStillReports)
{
    ExpectChildPasses([] {
        InspectSetLogObserverForTest(LogObserver);
        StartServer();
        NuviOmInspectNotifyCallback(GroupCallback);
        Register("long_item", StoppableHandler, 0);
        const std::string text = NameRequest("long_item");
        tagNuviOmInspectionRequestMsg req{};
        req.len = (u32)text.size() + 1;
        req.data = text.c_str();
        u32 id = 0;
        ASSERT_EQ(NuviOmInspectASyncGroupRequest(&req, 1, &id), 0u);
        // Stopping before the item is under way could end the group without asking the handler to
        // stop. Waiting for this line makes sure that there is an open run, so the handler sees
        // two texts: the request and the stop.
        ASSERT_TRUE(WaitFor([] { return Logged("start wait[long_item]"); }));
        EXPECT_EQ(NuviOmInspectStop(id), INSPECT_STOP_DONE);

        ASSERT_TRUE(WaitFor([] {
            std::lock_guard<std::mutex> hold(g_groupLock);
            return !g_groups.empty();
        }));
        std::lock_guard<std::mutex> hold(g_groupLock);
        ASSERT_EQ(g_groups[0].count, 1u);
        EXPECT_EQ(Text(g_groups[0].items[0].result.state, 32), "stopped");
        // Both locks are held together here. That cannot deadlock, as the callback takes only
        // g_groupLock and the handler only g_argLock.
        std::lock_guard<std::mutex> args(g_argLock);
        ASSERT_EQ(g_args.size(), 2u);
        EXPECT_EQ(g_args[1], "{\"name\":\"long_item\", \"cmd\":\"stop\"}");
    });
}

// Results of asynchronous single requests reach the custom handlers as message 0.
std::mutex g_singleLock;
std::vector<tagNuviOmInspectionResult> g_singles;

// Works like GroupCallback for single records: other ids and null data are skipped, and data must
// hold a whole record.
void SingleCallback(u32 msgId, u32, u32, void *data)
{
    if (msgId != INSPECT_MSG_SINGLE_RESULT || data == nullptr) {
        return;
    }
    std::lock_guard<std::mutex> hold(g_singleLock);
    g_singles.emplace_back();
    memcpy(&g_singles.back(), data, sizeof(tagNuviOmInspectionResult));
}

size_t SinglesSeen()
{
    std::lock_guard<std::mutex> hold(g_singleLock);
    return g_singles.size();
}

TEST(InspectServer, AsynchronousRequestReportsProgressThenTheFinalResult)
{
    ExpectChildPasses([] {
        InspectSetLogObserverForTest(LogObserver);
        StartServer();
        NuviOmInspectNotifyCallback(SingleCallback);
        Register("async_item", RunningHandler, 0);
        tagNuviOmInspectionRequestMsg req{};
        const std::string text = NameRequest("async_item");
        req.len = (u32)text.size() + 1;
        req.data = text.c_str();
        ASSERT_EQ(NuviOmInspectASyncRequest(&req), 0u);
        // Waits for two things: the handler's own "running" record has arrived, and the server is
        // waiting for the owner. A progress record sent earlier might not find the waiting
        // requester.
        ASSERT_TRUE(WaitFor([] { return SinglesSeen() >= 1 && Logged("start wait[async_item]"); }));
        // A progress record is forwarded to the waiting requester at once.
        tagNuviOmInspectionResult progress = MakeResult("async_item", "running", "half way");
        ASSERT_EQ(NuviOmInspectSendResult(&progress), 0u);
        // The final record is sent only after the progress record has been delivered, so the order
        // checked below is certain and the progress text cannot be overtaken.
        ASSERT_TRUE(WaitFor([] { return SinglesSeen() >= 2; }));
        tagNuviOmInspectionResult final = MakeResult("async_item", "success", "finished");
        ASSERT_EQ(NuviOmInspectSendResult(&final), 0u);
        ASSERT_TRUE(WaitFor([] { return SinglesSeen() >= 3; }));

        std::lock_guard<std::mutex> hold(g_singleLock);
        ASSERT_EQ(g_singles.size(), 3u);
        EXPECT_EQ(Text(g_singles[0].state, 32), "running");
        EXPECT_EQ(Text(g_singles[1].text, 128), "half way");
        EXPECT_EQ(Text(g_singles[2].state, 32), "success");
        EXPECT_EQ(Text(g_singles[2].text, 128), "finished");
    });
}

TEST(InspectServer, ItemListComesFromTheBuiltInTableWithoutConfigurationFile)
{
    ExpectChildPasses([] {
        TempDir cfg;
        // The path is set before the server starts, so it can find the empty directory and no
        // configuration in it. cfg has to live to the end of the test, as it owns the directory.
        ASSERT_EQ(NuviOmCustUtilSetCfgPath(cfg.path().c_str(), (u32)cfg.path().size()), 0u);
        StartServer();
        u32 n = RawSyncU32(INSPECT_MSG_GET_ITEM_NUM, nullptr, 0);
        EXPECT_EQ(n, 25u);
        std::vector<u8> out;
        ASSERT_EQ(RawSync(INSPECT_MSG_GET_ITEM_LIST, nullptr, 0, 0, &out), (long)INSPECT_ITEM_LIST_ANSWER_LEN);
        auto *items = (const tagNuviOmInspectionItem *)out.data();
        // With 25 items, slots 0 to 24 carry names and slot 25 is the first empty one. The answer
        // has the same length whatever the number of items, so an empty name marks the end.
        EXPECT_NE(items[0].name[0], '\0');
        EXPECT_NE(items[n - 1].name[0], '\0');
        EXPECT_EQ(items[n].name[0], '\0');
    });
}

TEST(InspectServer, ItemListAnswerCarriesAtMost256Records)
{
    ExpectChildPasses([] {
        TempDir cfg;
        mkdir(cfg.file("om").c_str(), 0755);
        std::string xml = "<?xml version=\"1.0\"?>\n<config>\n<DiagnoseList>\n";
        for (int i = 0; i < 300; ++i) {
            xml += "<DiagnoseItem name=\"item_" + std::to_string(i) + "\" level=\"warn\" isSync=\"true\"/>\n";
        }
        xml += "</DiagnoseList>\n</config>\n";
        WriteFile(cfg.file("om/inspect_config.xml"), xml);
        ASSERT_EQ(NuviOmCustUtilSetCfgPath(cfg.path().c_str(), (u32)cfg.path().size()), 0u);
        StartServer();
        // The count and the list can disagree: the count says 300 while the list carries just the
        // first 256 records. Whoever indexes the list by the count must cap it first.
        EXPECT_EQ(RawSyncU32(INSPECT_MSG_GET_ITEM_NUM, nullptr, 0), 300u);
        std::vector<u8> out;
        ASSERT_EQ(RawSync(INSPECT_MSG_GET_ITEM_LIST, nullptr, 0, 0, &out), (long)INSPECT_ITEM_LIST_ANSWER_LEN);
        auto *items = (const tagNuviOmInspectionItem *)out.data();
        EXPECT_EQ(Text(items[0].name, 32), "item_0");
        EXPECT_EQ(Text(items[255].name, 32), "item_255");
        EXPECT_EQ(Text(items[255].level, 8), "warn");
        EXPECT_EQ(items[255].feature, 1);
        size_t used = 256 * sizeof(tagNuviOmInspectionItem);
        // The rest of the answer after the 256 records has to be zero, so no part of the 257th
        // item may show up there.
        EXPECT_EQ(std::count(out.begin() + used, out.end(), 0), (long)(out.size() - used));
    });
}

// ---- result manager on its own (owners are fake tasks of the test) ----

// A fake owner task: answers message 4 with a chosen payload and keeps the
// last request it saw.
std::mutex g_ownerLock;
std::vector<u8> g_ownerRequest;
std::vector<u8> g_ownerAnswer;
// Runs on the owner's thread between taking a run message and answering it. An empty function
// means the owner answers straight away.
std::function<void()> g_ownerBeforeAnswer; // what the owner does before it answers

// The request, the answer and the hook are handled under the lock, but the hook itself runs
// without it. A hook may block for long or call into a manager, and the test must still be able to
// use the owner's data meanwhile. Messages other than a run are taken and left unanswered.
u32 OwnerHandler(TagMsgBlock *msg)
{
    if (msg->msgId != INSPECT_MSG_RUN_ITEM) {
        return 0;
    }
    std::vector<u8> answer;
    std::function<void()> before;
    {
        std::lock_guard<std::mutex> hold(g_ownerLock);
        g_ownerRequest.assign((u8 *)msg->data, (u8 *)msg->data + msg->dataLen);
        answer = g_ownerAnswer;
        before = g_ownerBeforeAnswer;
    }
    if (before) {
        before();
    }
    (void)OsMsgSynSendResp(msg, answer.empty() ? nullptr : answer.data(), (u32)answer.size());
    return 0;
}

// For tests that use the managers directly, without a server. The test process takes the name
// "ominspect" itself, so the process and task names used here must match kOwner, or runs would not
// reach the fake owner. The task's queue holds 64 messages.
void StartOwner()
{
    ASSERT_EQ(OsMsgInit("ominspect"), 0u);
    ASSERT_EQ(OsMsgRegTask("owner", 64, OwnerHandler), 0u);
    std::thread([] { OsMsgTaskRoutineByName("owner"); }).detach();
}

// Copies the bytes, so the caller's record may go out of scope. A null pointer with length 0 makes
// the owner answer without payload.
void SetOwnerAnswer(const void *data, size_t len)
{
    std::lock_guard<std::mutex> hold(g_ownerLock);
    g_ownerAnswer.assign((const u8 *)data, (const u8 *)data + len);
}

// The result points into text and is valid only as long as text lives. Passing a literal is fine
// inside one call expression, because the temporary string lives until that expression ends.
tagNuviOmInspectionRequestMsg Request(const char *name, const std::string &text)
{
    tagNuviOmInspectionRequestMsg r{};
    strcpy(r.name, name);
    r.len = (u32)text.size() + 1;
    r.data = text.c_str();
    return r;
}

const InspectClientMsg kOwner{ "ominspect", "owner" };

// Registers "item" with the fake owner, which answers a run of it with a
// running result of text.
void AddRunningItem(ResultMgr *mgr, const char *text)
{
    mgr->AddItem("item", 0, kOwner);
    tagNuviOmInspectionResult running = MakeResult("item", "running", text);
    SetOwnerAnswer(&running, sizeof(running));
}

TEST(InspectPipeline, BuildsTheRunItemRequestAndTakesTheOwnersAnswer)
{
    ExpectChildPasses([] {
        StartOwner();
        PipeliningMgr pipe;
        pipe.RegInspectItem("item", kOwner);
        // The owner's answer carries another name on purpose: the result must keep the name that
        // was asked for and take only the outcome from the owner.
        tagNuviOmInspectionResult answer = MakeResult("other", "success", "ok");
        SetOwnerAnswer(&answer, sizeof(answer));

        const std::string text = "{}";
        tagNuviOmInspectionResult result = MakeResult("item", "fail", "run err");
        ASSERT_EQ(pipe.GetInspectResult(Request("item", text), &result), 0u);
        EXPECT_EQ(Text(result.name, 32), "item");
        EXPECT_EQ(Text(result.state, 32), "success");

        // The layout is a 32-byte name, a 4-byte length and the text, padded with zeros to a
        // multiple of four. "{}" with its NUL is 3 bytes, so byte 32 holds 3 (lowest byte first)
        // and 32 + 4 + 3 = 39 is rounded up to 40.
        std::vector<u8> expected(40, 0);
        memcpy(expected.data(), "item", 4);
        expected[32] = 3;
        memcpy(expected.data() + 36, "{}", 2);
        std::lock_guard<std::mutex> hold(g_ownerLock);
        EXPECT_EQ(g_ownerRequest, expected);
    });
}

TEST(InspectPipeline, FailedRunsLeaveTheCallersFailureRecord)
{
    ExpectChildPasses([] {
        StartOwner();
        PipeliningMgr pipe;
        pipe.RegInspectItem("item", kOwner);
        const tagNuviOmInspectionResult failure = MakeResult("item", "fail", "run err");
        const std::string text = "{}";

        // No owner for the name.
        tagNuviOmInspectionResult result = failure;
        EXPECT_EQ(pipe.GetInspectResult(Request("nobody", text), &result), (u32)INSPECT_ERR_NO_OWNER);
        EXPECT_EQ(memcmp(&result, &failure, sizeof(result)), 0);

        // An answer without payload is no result.
        SetOwnerAnswer(nullptr, 0);
        result = failure;
        EXPECT_NE(pipe.GetInspectResult(Request("item", text), &result), 0u);
        EXPECT_EQ(Text(result.state, 32), "fail");
        EXPECT_EQ(Text(result.text, 128), "run err");

        // An answer too long for the record is not copied.
        std::vector<u8> big(300, 'z');
        SetOwnerAnswer(big.data(), big.size());
        result = failure;
        // The return value is 0 although nothing was copied: 300 bytes do not fit the 192-byte
        // record. Callers therefore have to fill in a failure record before the call, as 0 alone
        // does not mean that a result was written.
        EXPECT_EQ(pipe.GetInspectResult(Request("item", text), &result), 0u);
        EXPECT_EQ(memcmp(&result, &failure, sizeof(result)), 0);
    });
}

// The owner's task also takes the server's progress events, so its queue
// can be full for a moment when a run is sent: the run waits for room
// instead of failing.
TEST(InspectPipeline, ARunWaitsForRoomAtABusyOwner)
{
    ExpectChildPasses([] {
        InspectSetLogObserverForTest(LogObserver);
        StartOwner();
        PipeliningMgr pipe;
        pipe.RegInspectItem("item", kOwner);
        tagNuviOmInspectionResult answer = MakeResult("item", "success", "ok");
        SetOwnerAnswer(&answer, sizeof(answer));
        std::mutex gateLock;
        std::condition_variable gateCond;
        bool open = false;
        std::atomic<bool> entered{ false };
        {
            std::lock_guard<std::mutex> hold(g_ownerLock);
            // The first run waits here until the gate opens, which keeps the owner from taking
            // anything else off its queue. The limit of 10 s lets the owner go on if the test
            // gives up early. The second run finds the gate open and passes at once.
            g_ownerBeforeAnswer = [&] {
                entered = true;
                std::unique_lock<std::mutex> wait(gateLock);
                gateCond.wait_for(wait, 10s, [&] { return open; });
            };
        }
        const std::string text = "{}";
        auto run = [&](u32 *status, tagNuviOmInspectionResult *result) {
            *result = MakeResult("item", "fail", "run err");
            *status = pipe.GetInspectResult(Request("item", text), result);
        };

        // The first run holds the owner while its queue is filled.
        u32 firstStatus = 99;
        tagNuviOmInspectionResult first{};
        std::thread firstRun(run, &firstStatus, &first);
        ASSERT_TRUE(WaitFor([&] { return entered.load(); }));
        TagMsgBlock filler{};
        strcpy(filler.recvProcName, kOwner.procName.c_str());
        strcpy(filler.recvTaskName, kOwner.taskName.c_str());
        filler.msgId = INSPECT_EVENT_RESULT;
        u32 sent = 0;
        // The owner has already taken the first run off the queue, so all 64 places are free. The
        // 65th send has to fail. The bound on sent ends the loop if no send is ever refused, and
        // the check below then fails.
        while (sent <= 64 && OsMsgAsynSend(&filler) == 0u) {
            ++sent;
        }
        ASSERT_EQ(sent, 64u);

        std::atomic<bool> secondDone{ false };
        u32 secondStatus = 99;
        tagNuviOmInspectionResult second{};
        std::thread secondRun([&] {
            run(&secondStatus, &second);
            secondDone = true;
        });
        // Also ends when the second run returns early. A run that fails instead of waiting for
        // room is then reported by its status below, and not as a wait that timed out.
        ASSERT_TRUE(WaitFor([&] { return secondDone.load() || Logged("owner queue full, run [item] waits"); }));
        {
            // The flag is changed under the gate's lock, so the owner cannot miss the notification
            // between testing the flag and going to sleep.
            std::lock_guard<std::mutex> hold(gateLock);
            open = true;
        }
        gateCond.notify_all();
        firstRun.join();
        secondRun.join();
        EXPECT_EQ(firstStatus, 0u);
        EXPECT_EQ(secondStatus, 0u);
        EXPECT_EQ(Text(second.state, 32), "success");
        EXPECT_EQ(Text(second.text, 128), "ok");
    });
}

TEST(InspectPipeline, FirstOwnerStaysUntilUnregistered)
{
    // Needs no child and no owner task, as it registers and looks up names without running an
    // item.
    PipeliningMgr pipe;
    pipe.RegInspectItem("item", InspectClientMsg{ "p1", "t1" });
    // A second registration does not replace the owner. Another process can take over an item only
    // after it has been unregistered.
    pipe.RegInspectItem("item", InspectClientMsg{ "p2", "t2" });
    InspectClientMsg owner;
    ASSERT_TRUE(pipe.OwnerOf("item", &owner));
    EXPECT_EQ(owner.procName, "p1");
    pipe.UnRegInspectItem("item");
    EXPECT_FALSE(pipe.OwnerOf("item", &owner));
    pipe.RegInspectItem("item", InspectClientMsg{ "p2", "t2" });
    ASSERT_TRUE(pipe.OwnerOf("item", &owner));
    EXPECT_EQ(owner.procName, "p2");
}

TEST(InspectResult, JoinedRequestsShareOneRunAndTheLastPollClosesIt)
{
    ExpectChildPasses([] {
        StartOwner();
        ResultMgr mgr;
        AddRunningItem(&mgr, "step 1");

        const std::string text = "{\"name\":\"item\"}";
        tagNuviOmInspectionDataItem first{};
        mgr.GetResult(Request("item", text), &first);
        EXPECT_EQ(Text(first.result.state, 32), "running");
        EXPECT_NE(first.startTime, 0u);
        tagNuviOmInspectionDataItem second{};
        mgr.GetResult(Request("item", text), &second);
        ResultData entry;
        ASSERT_TRUE(mgr.EntryForTest("item", &entry));
        // The second request joined the open run: startCount counts the two requesters, while the
        // running count has one entry for the item. waitTaskId is not 0 as long as a task waits
        // for the owner's result.
        EXPECT_EQ(entry.startCount, 2u);
        EXPECT_NE(entry.waitTaskId, 0u);
        EXPECT_EQ(mgr.RunningCountForTest(), 1u);

        // A progress record keeps the run open; a final one ends the wait.
        mgr.SetResult(MakeResult("item", "running", "step 2"));
        tagNuviOmInspectionDataItem poll{};
        // Copies the current record and returns 0 while the run is open, 1 once it is final. A
        // requester repeats the call until it gets 1.
        EXPECT_EQ(mgr.UnLockResult("item", &poll), 0u);
        EXPECT_EQ(Text(poll.result.text, 128), "step 2");
        mgr.SetResult(MakeResult("item", "success", "done"));
        ASSERT_TRUE(mgr.EntryForTest("item", &entry));
        EXPECT_EQ(entry.waitTaskId, 0u);

        // The final record ended the wait task but not the entry. Each poll that returns 1 gives
        // back one start, so startCount goes 2, 1, 0 and the item leaves the running count with
        // the second requester.
        EXPECT_EQ(mgr.UnLockResult("item", &poll), 1u);
        EXPECT_EQ(mgr.RunningCountForTest(), 1u);
        EXPECT_EQ(mgr.UnLockResult("item", &poll), 1u);
        EXPECT_EQ(mgr.RunningCountForTest(), 0u);
        EXPECT_EQ(Text(poll.result.state, 32), "success");
        // A late progress record does not reopen a final result.
        mgr.SetResult(MakeResult("item", "running", "late"));
        mgr.GetResultStatic("item", &poll);
        EXPECT_EQ(Text(poll.result.state, 32), "success");
    });
}

TEST(InspectResult, AFinalResultSentWhileTheItemRunsIsKept)
{
    ExpectChildPasses([] {
        StartOwner();
        ResultMgr mgr;
        // The owner's own final result reaches the server before its answer
        // to the run, which says "running".
        AddRunningItem(&mgr, "working");
        {
            std::lock_guard<std::mutex> hold(g_ownerLock);
            // SetResult is called from the owner's thread while GetResult still waits for the
            // owner's answer. GetResult must therefore not hold a lock that SetResult needs during
            // the exchange, or both would wait for each other.
            g_ownerBeforeAnswer = [&mgr] { mgr.SetResult(MakeResult("item", "success", "done")); };
        }
        tagNuviOmInspectionDataItem item{};
        mgr.GetResult(Request("item", "{\"name\":\"item\"}"), &item);
        {
            std::lock_guard<std::mutex> hold(g_ownerLock);
            g_ownerBeforeAnswer = nullptr;
        }
        EXPECT_EQ(Text(item.result.state, 32), "success");
        EXPECT_EQ(Text(item.result.text, 128), "done");
        EXPECT_NE(item.endTime, 0u);
        ResultData entry;
        ASSERT_TRUE(mgr.EntryForTest("item", &entry));
        EXPECT_EQ(Text(entry.item.result.state, 32), "success");
        // The run is complete when GetResult returns, so no start is left to give back and no wait
        // task is created. The requester has nothing to poll for.
        EXPECT_EQ(entry.startCount, 0u);
        EXPECT_EQ(entry.waitTaskId, 0u);
        EXPECT_EQ(mgr.RunningCountForTest(), 0u);
    });
}

TEST(InspectResult, UnregisteringAnItemClosesItsOpenRun)
{
    ExpectChildPasses([] {
        StartOwner();
        ResultMgr mgr;
        AddRunningItem(&mgr, "");
        tagNuviOmInspectionDataItem item{};
        mgr.GetResult(Request("item", "{}"), &item);
        ASSERT_EQ(mgr.RunningCountForTest(), 1u);
        ResultData entry;
        ASSERT_TRUE(mgr.EntryForTest("item", &entry));
        // Saved now because the entry, and the id with it, is gone after DelItem.
        u32 waitId = entry.waitTaskId;
        ASSERT_NE(waitId, 0u);

        mgr.DelItem("item");
        EXPECT_EQ(mgr.RunningCountForTest(), 0u);
        EXPECT_FALSE(mgr.EntryForTest("item", &entry));
        // The wait task ends once it sees its stop flag.
        ASSERT_TRUE(WaitFor([&] { return InspacetTask::StopTask(waitId, true) == 1u; }));
        // Polling an item that no longer exists returns 1 with a "no support" record, so a
        // requester that was still waiting stops polling instead of going round forever.
        EXPECT_EQ(mgr.UnLockResult("item", &item), 1u);
        EXPECT_EQ(Text(item.result.text, 128), "no support");
    });
}

TEST(InspectResult, GroupsStartOnceAndStopWhenTheLastStartIsGivenBack)
{
    ResultMgr mgr;
    mgr.AddGroup(GetGroupList());
    tagNuviOmInspectionDataItem item{};
    mgr.GetResultStatic(INSPECT_GROUP_TRACE, &item);
    EXPECT_EQ(Text(item.result.state, 32), "success");
    EXPECT_EQ(Text(item.result.text, 128), "init");

    // Returns the number of starts now held. The group reads "running" until the count is back at
    // zero: two starts and one stop leave 1, and the second stop sets it to "success".
    EXPECT_EQ(mgr.StartGroup(INSPECT_GROUP_UNKNOWN), 1u);
    EXPECT_EQ(mgr.StartGroup(INSPECT_GROUP_UNKNOWN), 2u);
    mgr.StopGroup(INSPECT_GROUP_UNKNOWN);
    mgr.GetResultStatic(INSPECT_GROUP_UNKNOWN, &item);
    EXPECT_EQ(Text(item.result.state, 32), "running");
    EXPECT_EQ(Text(item.result.text, 128), INSPECT_GROUP_UNKNOWN);
    mgr.StopGroup(INSPECT_GROUP_UNKNOWN);
    mgr.GetResultStatic(INSPECT_GROUP_UNKNOWN, &item);
    EXPECT_EQ(Text(item.result.state, 32), "success");
    EXPECT_EQ(mgr.RunningCountForTest(), 0u);
    // A group that was not added gives 0, which no successful start returns.
    EXPECT_EQ(mgr.StartGroup("no_such_group"), 0u);
}

TEST(InspectResult, GroupNameFollowsTheFirstRecognisedRequest)
{
    struct Case {
        std::vector<std::string> requests;
        const char *group;
    };
    // Requests are read in order. A readable name that is not recognised is passed over, so
    // "other" followed by a known name still gives the trace group. A text without a readable name
    // ends the search, so "not json" gives the unknown group even with a known name behind it.
    const Case cases[] = {
        { { "{\"name\":\"nuvi_om_diag_msg\"}" }, INSPECT_GROUP_TRACE },
        { { "{\"name\":\"other\"}", "{\"name\":\"nuvi_devm_uwb_log\"}" }, INSPECT_GROUP_TRACE },
        { { "{\"name\":\"other\"}", "{\"name\":\"another\"}" }, INSPECT_GROUP_UNKNOWN },
        { { "not json", "{\"name\":\"nuvi_om_diag_msg\"}" }, INSPECT_GROUP_UNKNOWN },
        { { "{\"cmd\":\"x\"}" }, INSPECT_GROUP_UNKNOWN },
    };
    for (const Case &c : cases) {
        EXPECT_EQ(GetGroupName(c.requests), c.group) << c.requests[0];
    }
    EXPECT_EQ(GetGroupList(), (std::vector<std::string>{ INSPECT_GROUP_UNKNOWN, INSPECT_GROUP_TRACE }));
}

// ---- helpers ----

TEST(InspectJson, ReadsStringMembersThatFit)
{
    struct Case {
        const char *text;
        const char *key;
        u32 size;
        u32 ret;
        const char *value;
    };
    // The size includes the NUL: "abcd" needs 5 bytes and is refused for 4, while "abc" just fits.
    // Numbers, arrays, unclosed or single-quoted texts and strings with an embedded NUL are
    // refused too. After a refusal the buffer must read as empty.
    const Case cases[] = {
        { "{\"name\":\"abc\"}", "name", 32, 0, "abc" },
        { "{\"name\":\"abc\",\"cmd\":\"stop\"}", "cmd", 128, 0, "stop" },
        { "{\"name\":\"abcd\"}", "name", 4, 1, "" },  // does not fit with its NUL
        { "{\"name\":\"abc\"}", "name", 4, 0, "abc" },
        { "{\"name\":7}", "name", 32, 1, "" },
        { "{\"other\":\"x\"}", "name", 32, 1, "" },
        { "[\"name\"]", "name", 32, 1, "" },
        { "{\"name\":\"abc\"", "name", 32, 1, "" },
        { "{'name':'abc'}", "name", 32, 1, "" },
        { "{\"name\":\"a\\u0000b\"}", "name", 32, 1, "" },
    };
    for (const Case &c : cases) {
        char buf[128] = { 0 };
        EXPECT_EQ(JsonGetValue(c.text, c.key, buf, c.size), c.ret) << c.text;
        EXPECT_STREQ(buf, c.value) << c.text;
    }
    char buf[8] = { 0 };
    EXPECT_EQ(JsonGetValue(nullptr, "name", buf, sizeof(buf)), 1u);
}

// ---- task runner ----

TEST(InspectTaskRunner, IdsStayAbove16SkipRunningTasksAndWrap)
{
    std::atomic<bool> release{ false };
    // Ignores the stop flag, so these tasks keep their ids in use until release is set. It refers
    // to release on this test's stack, which is why the test waits at the end until the tasks are
    // gone.
    auto block = [&release](TaskData &) {
        while (!release.load()) {
            OsSleepMs(5);
        }
    };
    // The counter wraps from its largest value, and the ids 0 to 16 are not handed out, so the
    // next task gets 17.
    InspacetTask::SetCounterForTest(0xFFFFFFFFu);
    u32 a = InspacetTask::CreateTask(block, false);
    EXPECT_EQ(a, 17u);
    u32 b = InspacetTask::CreateTask(block, false);
    EXPECT_EQ(b, 18u);
    // Set back to 16, the counter would give 17 again, but 17 and 18 belong to running tasks, so
    // the new one gets 19.
    InspacetTask::SetCounterForTest(16);
    u32 c = InspacetTask::CreateTask(block, false);
    EXPECT_EQ(c, 19u);
    release = true;
    for (u32 id : { a, b, c }) {
        EXPECT_TRUE(WaitFor([id] { return InspacetTask::StopTask(id, true) == 1u; }));
    }
}

TEST(InspectTaskRunner, StopRequestsRespectForceOnlyTasks)
{
    std::atomic<int> stopsSeen{ 0 };
    auto wait = [&stopsSeen](TaskData &task) {
        while (task.stop.load() == 0) {
            OsSleepMs(5);
        }
        ++stopsSeen;
    };
    // The second argument makes a task that can be stopped only by force. StopTask returns 0 when
    // the request was taken and 1 when it was refused or no such task exists, so a 1 alone does
    // not tell which.
    u32 forced = InspacetTask::CreateTask(wait, true);
    u32 plain = InspacetTask::CreateTask(wait, false);
    ASSERT_NE(forced, 0u);
    ASSERT_NE(plain, 0u);
    EXPECT_EQ(InspacetTask::StopTask(forced, false), 1u);
    EXPECT_EQ(InspacetTask::StopTask(plain, false), 0u);
    // A count of exactly 1 shows that the plain task has ended while the refused request left the
    // other one running.
    ASSERT_TRUE(WaitFor([&] { return stopsSeen.load() == 1; }));
    EXPECT_EQ(InspacetTask::StopTask(forced, true), 0u);
    ASSERT_TRUE(WaitFor([&] { return stopsSeen.load() == 2; }));
    // Ended tasks are gone.
    EXPECT_TRUE(WaitFor([&] { return InspacetTask::StopTask(forced, true) == 1u; }));
    EXPECT_TRUE(WaitFor([&] { return InspacetTask::StopTask(plain, true) == 1u; }));
    // 0 is not the id of a task, as both creations above rely on, so even a forced stop finds
    // nothing.
    EXPECT_EQ(InspacetTask::StopTask(0, true), 1u);
}

}  // namespace
