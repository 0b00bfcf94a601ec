// Audio channel stream tasks.
//
// The control task sets up the records; each running loop-driven record has
// a task loop of its own, a running callback-driven one (a conference send
// task) is run by the engine's stream-read callback, which writes each
// packet into the task's queue on the engine task that produced it. The
// record lock guards the settings the control task writes (use, name, queue
// and engine attributes, codec and report fields, gain, capabilities)
// against readers on other threads, the debug texts above all; the control
// task, their writer, reads them without it. The counters are atomic.
//
// Lock order: a task's run lock, then its callback lock, then the record
// lock, then the logger's and the queues' own locks. The run lock may be
// held while the engine opens or closes a stream; the callback lock and the
// record lock are never held while waiting for the engine or a loop.
#include "aud_stream_task.h"

#include <pthread.h>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>
#include <time.h>

#include <initializer_list>
#include <mutex>

#include "aud_engine_bridge_internal.h"
#include "aud_server_main.h"
#include "os_queue.h"
#include "os_thread.h"

namespace {

// Both macros pass their arguments straight to the logger. Some of these calls run under a task's
// callback lock or the record lock, so the logger's own lock has to stay the innermost one.
#define STREAM_ERR(...) AUD_Q_ERR(__VA_ARGS__)
#define STREAM_INFO(...) AUD_Q_INFO(__VA_ARGS__)

// Indexed by usage, direction and slot. The rtp record at direction d and the RTCP record at
// direction 1 - d of the same slot belong together: they carry the same port id, because reports
// for a received stream travel the other way.
AudStreamTask g_rtpTasks[AUD_USAGE_NUM][AUD_DIRECT_NUM][AUD_STREAM_SLOT_NUM];
AudStreamTask g_rtcpTasks[AUD_USAGE_NUM][AUD_DIRECT_NUM][AUD_STREAM_SLOT_NUM];
// Set by the first AudioStreamCreate. Until then the port lookups return null and the release of
// all channels does nothing, since the records hold no port ids or names yet.
bool g_allInited = false;
std::mutex g_recordLock; /* see the file comment */
using RecordGuard = std::lock_guard<std::mutex>;

// The slot count per usage bounds both AudioStreamCreate and PortAccepted. The 0 of the last usage
// means no channel can be created or looked up under it, although AudioStreamCreate lets the
// number 2 through its range check.
const u32 kSlotNum[AUD_USAGE_NUM] = {AUD_STREAM_SLOT_NUM, 2u, 0u};
// Conference channels are handed out from slot 1, so slot 0 stays unused there, while assistant
// channels start at slot 0.
const u32 kFirstSlot[AUD_USAGE_NUM] = {1u, 0u, 0u};
const char *const kUsageWord[AUD_USAGE_NUM] = {"conf", "ai", "rtcp"};

// The row is a usage and the column a direction, in then out. The last row serves the RTCP records
// of both conference and assistant channels, which is why ConfigureTask takes its row apart from
// the record's usage.
const AudOsQueAttr kQueRows[AUD_USAGE_NUM][AUD_DIRECT_NUM] = {
    {{1, 0, 3, 2, "que_conf_dec"}, {0, 0, 3, 4, "que_conf_enc"}},
    {{1, 0, 3, 2, "que_assistant_in"}, {1, 0, 3, 2, "que_assistant_out"}},
    {{1, 0, 3, 2, "que_rtcp_recv"}, {0, 0, 3, 2, "que_rtcp_send"}},
};
// The engine stream type for each row of the queue table. CheckAttr accepts exactly these three
// values, so a new type must be added there too.
const u32 kNaeTypeRows[AUD_USAGE_NUM] = {1u, 2u, 4u};
// Turns the sample-rate index of a decoder report into Hz, for example index 1 into 16000 and
// index 5 into 48000. The table has eight entries to match the index check in
// AudSerResetStreamInfo.
const u32 kSampleRates[8] = {8000, 16000, 22050, 32000, 44100, 48000, 0, 0};

// Wakes task loops for a change they must see at once: stop, activation,
// reopen, codec or queue. A loop waits on this condition while it may not
// carry data (or polls the engine), and on its queue while it waits for a
// packet; its wake sequence tells it whether anything changed meanwhile.
pthread_cond_t g_wakeCond = PTHREAD_COND_INITIALIZER;
// One mutex and one condition serve all tasks. It guards the step from comparing a wake sequence
// to going to sleep.
pthread_mutex_t g_wakeMutex = PTHREAD_MUTEX_INITIALIZER;

// Reaches a loop in either of its two sleeping places: the broadcast ends WaitControl, the queue
// wake ends a wait for a packet. Change the task's fields before calling this, or the loop may
// wake, see the old state and sleep again.
void WakeTask(AudStreamTask *task)
{
    pthread_mutex_lock(&g_wakeMutex);
    // Counted up while holding the mutex under which WaitControl compares it. Without that, a wake
    // could fall between the comparison and the sleep and be lost.
    task->wakeSeq.fetch_add(1);
    // A broadcast, not a signal: all loops share the condition, and a single signal could wake the
    // wrong one, which would find its own sequence unchanged and go back to sleep.
    pthread_cond_broadcast(&g_wakeCond);
    pthread_mutex_unlock(&g_wakeMutex);
    AudOsStreamWake(task->osStream.load());
}

// The argument for WokenSince. It lives on the stack of InputLoop, which is enough because it is
// used while that wait runs.
struct WakeCheck {
    const AudStreamTask *task;
    u32 seen;
};

// Tested by the queue wait to decide whether to give up waiting: 1 once the sequence has moved on
// from the value the loop read at the start of its pass.
u32 WokenSince(void *arg)
{
    const WakeCheck *check = static_cast<const WakeCheck *>(arg);
    return check->task->wakeSeq.load() != check->seen ? 1u : 0u;
}

// The engine's callback names a packet's stream only by type and the
// stream index of the open request, the task's slot: the conference send
// tasks alone take it, as the assistant slots repeat conference ones.
bool TakesEngineCallback(const AudStreamTask *task)
{
    // Kind is not looked at, so the conference RTCP records with direction out qualify as well as
    // the rtp send tasks.
    return task->usage == AUD_USAGE_CONF && task->direction == AUD_PORT_DIRECT_OUT;
}

// Waits until the task is woken after seen was read, at most ms (OS_SHM_WAIT_FOREVER: no limit).
void WaitControl(const AudStreamTask *task, u32 seen, u32 ms)
{
    struct timespec until;
    // pthread_cond_timedwait takes an absolute time, by default on the realtime clock, so the
    // deadline is built from that clock. For an unlimited wait the value is computed but not used.
    clock_gettime(CLOCK_REALTIME, &until);
    until.tv_sec += ms / 1000u;
    until.tv_nsec += (long)(ms % 1000u) * 1000000L;
    // Carries surplus nanoseconds into seconds, as tv_nsec must stay below one thousand million.
    // With 5 ms added to 999000000 ns the sum is 1004000000, which becomes one more second and
    // 4000000 ns.
    until.tv_sec += until.tv_nsec / 1000000000L;
    until.tv_nsec %= 1000000000L;
    pthread_mutex_lock(&g_wakeMutex);
    // If the task was woken between the caller's read of seen and this point, the loop body is
    // skipped and the call returns at once. A wake meant for another task, or a spurious one,
    // leads to another wait towards the same deadline.
    while (task->wakeSeq.load() == seen) {
        int rc = ms == OS_SHM_WAIT_FOREVER ? pthread_cond_wait(&g_wakeCond, &g_wakeMutex)
                                           : pthread_cond_timedwait(&g_wakeCond, &g_wakeMutex, &until);
        // A time-out ends the wait here, and so does an error, so a failing wait call cannot spin.
        if (rc != 0) {
            break;
        }
    }
    pthread_mutex_unlock(&g_wakeMutex);
}

// The monotonic clock keeps measured idle times right when the wall clock is set during a wait.
u64 MonoUs()
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (u64)ts.tv_sec * 1000000u + (u64)ts.tv_nsec / 1000u;
}

// us must be below 1000000, because the whole value goes into the nanosecond field. The callers
// pass 5000. A signal can end the sleep early, which their polling loops tolerate.
void SleepUs(u32 us)
{
    struct timespec ts = {0, (long)us * 1000L};
    nanosleep(&ts, nullptr);
}

// The data lines of a running stream: one a minute of 20 ms packets.
constexpr i32 kDataLogEvery = 3000;

// True for the first call after a reset and then once every period calls; a period of 0 allows the
// first one alone. With 3000, calls 1, 3001 and 6001 pass. Data lines and time-out lines of a task
// share one record, so a line of one kind also puts off the next of the other.
bool RateAllows(AudStreamRate *rate, i32 period)
{
    rate->total++;
    rate->sinceLast++;
    if (!rate->printed || (period > 0 && rate->sinceLast >= period)) {
        rate->printed = 1;
        rate->sinceLast = 0;
        return true;
    }
    return false;
}

// Queues one value for a port to the control task instead of acting on it here, so the same code
// works from a stream's own thread and from the thread that starts a callback-driven task.
void SendSetting(u32 msgId, u32 port, u32 value)
{
    AudioMsg msg{};
    msg.msgId = (u16)msgId;
    msg.sdwParam1 = port;
    msg.sdwParam2 = value;
    (void)AudioSerTransferMsg(AUD_TASK_API, AUD_TASK_AUDIOCTRL, &msg, 0);
}

// Run after the streams are opened and again after a reopen. The values come from the last
// SetCodecAttr; CloseTask clears volumeEnable and doaEnable but leaves minRate, so a restart
// without a new codec message sends 0, the old rate and 0.
void SendSettings(AudStreamTask *task)
{
    SendSetting(MSG_VOLUME_ENABLE, task->portId, task->volumeEnable);
    STREAM_ERR("[%s] Stream [0x%x] Volume Enable[%d], ret = %d", __func__, task->portId, (int)task->volumeEnable, 0);
    SendSetting(MSG_SET_ZOVEVE_MIN_RATE, task->portId, task->minRate);
    STREAM_ERR("[%s] Stream [0x%x] Set ZovEve MinRate[%d], ret = %d", __func__, task->portId, (int)task->minRate, 0);
    SendSetting(MSG_DOA_ENABLE, task->portId, task->doaEnable);
    STREAM_ERR("[%s] Stream [0x%x] doaEnable[%d], ret = %d", __func__, task->portId, (int)task->doaEnable, 0);
}

// Sends the capabilities collected by AudioSetStreamCodecParams once the streams are open. A
// failed send is logged and the remaining ones still go out.
void ReplayCaps(AudStreamTask *task)
{
    for (const AudRcvCap &cap : task->caps) {
        if (!cap.used) {
            continue;
        }
        AudCodecMsgData data{};
        data.port = task->portId;
        data.param = cap.cap;
        AudioMsg msg{};
        msg.msgId = MSG_SET_RCV_CODEC_CAP;
        // The message carries the address of a local variable and its size. The data is gone at
        // the end of this pass, so the receiver must be done with it before AudioSerTransferMsg
        // returns.
        msg.sdwParam1 = (u64)(uintptr_t)&data;
        msg.sdwParam2 = sizeof(data);
        u32 ret = AudioSerTransferMsg(AUD_TASK_AUDIOCTRL, AUD_TASK_AUDIOCTRL, &msg, 1);
        if (ret != 0) {
            STREAM_ERR("%s send msg Failed! ret[0x%x]", task->name, ret);
        }
    }
}

i32 StreamDataCallback(void *userData, const void *data, u32 len);

// Sets a record to its stopped, unused state. The caller must have filled kind, usage and
// direction first, since the name and the data drive are built from them. A conference receive
// record ends up named from "conf", the word "in" and "rtp".
void ConfigureTask(AudStreamTask *task, u32 row, u32 direction)
{
    memset(&task->queAttr, 0, sizeof(task->queAttr));
    memset(&task->naeAttr, 0, sizeof(task->naeAttr));
    task->used = 0;
    task->isValid = 0;
    // A record starts out closed, so that CanCarry and the engine callback turn packets away until
    // a start has opened the streams.
    task->isClosed = 1;
    task->isActivated = 0;
    task->enable = 1;
    task->volumeEnable = 0;
    task->minRate = 0;
    task->doaEnable = 0;
    task->reportProtocol = AUD_PROTOCOL_NONE;
    task->naeAttr.protocol = AUD_PROTOCOL_NONE;
    snprintf(task->name, sizeof(task->name), "%s_%s_%s", kUsageWord[task->usage],
             AudSerGetStreamDirectName(direction), task->kind == AUD_STREAM_KIND_RTP ? "rtp" : "rtcp");
    task->dataDrive = TakesEngineCallback(task) ? AUD_DATA_DRIVE_CALLBACK : AUD_DATA_DRIVE_LOOP;
    (void)AudioStreamSetOsStreamAttr(&task->queAttr, &kQueRows[row][direction]);
    task->naeAttr.type = kNaeTypeRows[row];
    task->naeAttr.direction = direction;
    task->naeAttr.dataCallback = direction == AUD_PORT_DIRECT_OUT ? StreamDataCallback : nullptr;
    task->naeAttr.userData = task;
}

// Fills the records of the first two usages once. Both usages number their ports from the same
// bases, so conference slot 1 and assistant slot 1 of one direction have the same port id and a
// lookup needs the usage as well.
void InitTable()
{
    RecordGuard guard(g_recordLock);
    for (u32 u = 0; u < 2; u++) {
        for (u32 d = 0; d < AUD_DIRECT_NUM; d++) {
            for (u32 s = 0; s < AUD_STREAM_SLOT_NUM; s++) {
                AudStreamTask *rtp = &g_rtpTasks[u][d][s];
                rtp->kind = AUD_STREAM_KIND_RTP;
                rtp->usage = u;
                rtp->direction = d;
                rtp->slot = s;
                rtp->portId = (d == AUD_PORT_DIRECT_IN ? AUD_PORT_IN_BASE : AUD_PORT_OUT_BASE) + s;
                rtp->peerPort = AUD_INVALID_PORT_ID;
                rtp->gain = AUD_STREAM_GAIN_DEFAULT;
                memset(rtp->caps, 0, sizeof(rtp->caps));
                ConfigureTask(rtp, u, d);
                // The RTCP partner sits in the opposite direction. As d takes both 0 and 1, 1 - d
                // also visits each RTCP record exactly once.
                AudStreamTask *rtcp = &g_rtcpTasks[u][1 - d][s];
                rtcp->kind = AUD_STREAM_KIND_RTCP;
                rtcp->usage = u;
                rtcp->direction = 1 - d;
                rtcp->slot = s;
                rtcp->portId = rtp->portId;
                rtcp->peerPort = AUD_INVALID_PORT_ID;
                rtcp->gain = AUD_STREAM_GAIN_DEFAULT;
                memset(rtcp->caps, 0, sizeof(rtcp->caps));
                ConfigureTask(rtcp, AUD_USAGE_CONF_RTCP, 1 - d);
            }
        }
    }
    // Set after the last record is complete, because the lookups hand out records as soon as they
    // see it.
    g_allInited = true;
}

// Closed first: a task that is not running may be created or deleted meanwhile.
bool CanCarry(const AudStreamTask *task)
{
    // enable is cleared by the destroy command, and isActivated is set by the activate command or,
    // for a conference rtp send task, by being given a queue id. One missing condition is enough
    // to hold back the data while the task itself keeps running.
    return !task->isClosed && task->used && task->isValid && task->enable && task->isActivated;
}

// Opens what is not open yet, so a queue opened early by AUD_STREAM_CTRL_OPEN_QUE and streams left
// over from an earlier run are used as they are. When the engine stream fails, the queue stays
// open and DeleteOne closes it later.
u32 OpenStreams(AudStreamTask *task)
{
    if (task->osStream == nullptr) {
        task->osStream = AudOsStreamOpen(&task->queAttr);
        if (task->osStream == nullptr) {
            STREAM_ERR("create OsStream for streamtask[%s] failed", task->name);
            return (u32)-1;
        }
    }
    if (task->naeStream == nullptr) {
        task->naeStream = NAEStreamOpen(&task->naeAttr);
        if (task->naeStream == nullptr) {
            STREAM_ERR("create NAEStream for streamtask[%s] failed", task->name);
            return (u32)-1;
        }
    }
    return 0;
}

// Marks the end of a run. The two packet counters are cleared now, the others stay readable until
// the next start. Both streams stay open here, so a restart finds them and DeleteOne has to close
// them.
void CloseTask(AudStreamTask *task)
{
    task->cnt.pktRecv = 0;
    task->cnt.pktSend = 0;
    {
        RecordGuard guard(g_recordLock);
        task->volumeEnable = 0;
        task->doaEnable = 0;
    }
    STREAM_INFO("streamtask[%s] set closed[%u]", task->name, 1u);
    STREAM_INFO("task run close");
    // Last: the control task may free the task once it sees it closed.
    task->isClosed = 1;
}

// Replaces the engine stream after AudioStreamMarkAllReopen and leaves the queue, with its id,
// alone. Runs on the task's own loop, where nobody else uses the stream, or under the run lock for
// a callback-driven task.
void Reopen(AudStreamTask *task)
{
    if (!task->reopen.load()) {
        return;
    }
    if (task->naeStream == nullptr) {
        STREAM_INFO("hidl stream %d is null, noneed to reopen", (int)task->slot);
    } else {
        STREAM_INFO("[%s] reopen steamtask[%s channel:%d]", __func__, task->name, (int)task->slot);
        (void)NAEStreamClose(task->naeStream);
        task->naeStream = NAEStreamOpen(&task->naeAttr);
        if (task->naeStream == nullptr) {
            STREAM_ERR("open nae stream failed");
        } else {
            STREAM_INFO("reopen steamtask[%s channel:%d] ok", task->name, (int)task->slot);
        }
    }
    // The request counts as handled even if there was no stream to reopen or the new one failed to
    // open, so the loop does not try again in each pass.
    task->reopen = 0;
    task->cnt.reopenCnt++;
    SendSettings(task);
}

// Adds one fixed wait to the idle sum and counts a time-out when it reaches 50 ms. With waits of
// 5000 us the tenth gives the first time-out; the sum then restarts at 5000, so later ones follow
// after nine waits.
void IdleWait(AudStreamTask *task, u32 waitUs, u32 *idleUs, const char *what)
{
    *idleUs += waitUs;
    if (*idleUs > 49999u) {
        task->cnt.dataTimeoutCnt++;
        if (RateAllows(&task->cnt.rate, 20)) {
            STREAM_INFO("%s: chnl[%d] type[%s] usage[%s] direct[%s] dataTimeoutCnt[%d]", what, (int)task->slot,
                        AudSerGetStreamTypeName(task->kind), AudGetStreamUsageName(task->usage),
                        AudSerGetStreamDirectName(task->direction), (int)task->cnt.dataTimeoutCnt);
        }
        *idleUs = waitUs;
    }
}

// Counts an untimed idle stretch as the fixed idle waits of waitUs that it
// replaces (at least one), with one log line for the time-outs it holds.
void IdleFor(AudStreamTask *task, u64 elapsedUs, u32 waitUs, u32 *idleUs, const char *what)
{
    // The result equals calling IdleWait waits times. Example with waitUs 10000, an idle sum of 0
    // and 130 ms elapsed: 13 waits, first is 5, period is 4, so there are 1 + 8 / 4 = 3 time-outs
    // and the sum is left at 10000.
    u64 waits = elapsedUs / waitUs;
    if (waits == 0) {
        waits = 1;
    }
    const u64 limit = 49999u;
    // Needs an idle sum of at most 49999, or the unsigned subtraction would wrap. Both ways out of
    // this function keep to that: the sum stays at 45000 or less for 5000 us waits and at 40000 or
    // less for 10000 us.
    u64 first = (limit - *idleUs) / waitUs + 1;  // waits until the sum passes the limit
    if (waits < first) {
        *idleUs += (u32)(waits * waitUs);
        return;
    }
    u64 period = (limit - waitUs) / waitUs + 1;  // after a time-out the sum restarts at one wait
    u64 timeouts = 1 + (waits - first) / period;
    *idleUs = waitUs + (u32)(((waits - first) % period) * waitUs);
    bool log = false;
    // The time-outs go through RateAllows one by one so that its count moves on as it would have
    // with real waits. An hour without packets at 10 ms waits makes about 90000 short passes.
    for (u64 i = 0; i < timeouts; i++) {
        task->cnt.dataTimeoutCnt++;
        log = RateAllows(&task->cnt.rate, 20) || log;
    }
    if (log) {
        STREAM_INFO("%s: chnl[%d] type[%s] usage[%s] direct[%s] dataTimeoutCnt[%d]", what, (int)task->slot,
                    AudSerGetStreamTypeName(task->kind), AudGetStreamUsageName(task->usage),
                    AudSerGetStreamDirectName(task->direction), (int)task->cnt.dataTimeoutCnt);
    }
}

// Moves packets from the task's queue to the engine stream. In each pass it reads the wake
// sequence, tests for a stop, reopens if asked, checks that data may flow and then takes one
// packet or sleeps.
void InputLoop(AudStreamTask *task)
{
    // Static and thread-local: the buffer takes no room on the loop's stack, and tasks running at
    // the same time do not share it.
    static thread_local u8 packet[AUD_STREAM_PACKET_MAX];
    u32 idleUs = 0;
    for (;;) {
        // Read before the checks, so that a change made after them ends the wait.
        u32 seen = task->wakeSeq.load();
        if (!task->taskRunning.load()) {
            break;
        }
        task->cnt.runtimes++;
        Reopen(task);
        if (!CanCarry(task)) {
            // There is no time limit here, so whoever makes CanCarry true for a running loop must
            // call WakeTask afterwards, as the control commands do. Otherwise the loop sleeps on.
            WaitControl(task, seen, OS_SHM_WAIT_FOREVER);
            continue;
        }
        // Packets are taken until a read gives 0. The loop goes to sleep after that, so a backlog
        // is worked off without waits between packets.
        u32 len = AudOsStreamRead(task->osStream, packet, sizeof(packet));
        if (len > 0) {
            task->cnt.readOk++;
            task->cnt.pktRecv++;
            // The engine answers -1 for a packet it did not take; what it
            // took gives 0 (rtp, rtcp) or the bytes of its own period (pcm).
            i32 wrote = NAEStreamWrite(task->naeStream, packet, len);
            if (wrote < 0) {
                STREAM_ERR("[%s] NAEStreamWrite Failed, error[%d]", task->name, (int)wrote);
            } else {
                task->cnt.writeOk++;
                if (RateAllows(&task->cnt.rate, kDataLogEvery)) {
                    STREAM_INFO("%s: chnl[%d] type[%s] usage[%s] direct[%s] dataProOk[%d] Len[%d]",
                                "audioserver receive ok", (int)task->slot, AudSerGetStreamTypeName(task->kind),
                                AudGetStreamUsageName(task->usage), AudSerGetStreamDirectName(task->direction),
                                (int)task->cnt.writeOk, (int)len);
                }
            }
            // A packet the engine refused also ends the idle stretch: idle means that the queue
            // had nothing to give.
            idleUs = 0;
            continue;
        }
        // The unit in which idle time is counted, 5 ms for pcm and 10 ms for the rest, and the
        // length of the fallback wait when the queue cannot be waited on.
        u32 waitMs = task->naeAttr.protocol == AUD_PROTOCOL_PCM ? 5u : 10u;
        // A written packet and every control change wake the task: no periodic pass.
        WakeCheck check{task, seen};
        u64 start = MonoUs();
        if (AudOsStreamWaitData(task->osStream, OS_SHM_WAIT_FOREVER, WokenSince, &check) < 0) {
            WaitControl(task, seen, waitMs);  // no queue to wait on
        }
        IdleFor(task, MonoUs() - start, waitMs * 1000u, &idleUs, "audioserver receive timeout");
    }
    // Comes before CloseTask sets isClosed. StopTask waits for that flag and DeleteOne closes the
    // queue after the stop, so the queue is still open here.
    AudioClearOSBuffQ(AudOsStreamGetId(task->osStream), task->portId);
}

// Moves packets from the engine stream to the task's queue by polling. It serves the assistant's
// outgoing records, and the conference ones when the engine accepted no stream-read callback.
void OutputLoop(AudStreamTask *task)
{
    static thread_local u8 packet[AUD_STREAM_PACKET_MAX];
    u32 idleUs = 0;
    for (;;) {
        u32 seen = task->wakeSeq.load();
        if (!task->taskRunning.load()) {
            break;
        }
        task->cnt.runtimes++;
        Reopen(task);
        if (!CanCarry(task)) {
            WaitControl(task, seen, OS_SHM_WAIT_FOREVER);
            continue;
        }
        i32 len = NAEStreamRead(task->naeStream, packet, sizeof(packet));
        // A negative result, 0 and a length beyond the buffer are all handled as no packet, which
        // leads to the 5 ms wait below.
        if (len > 0 && (u32)len <= sizeof(packet)) {
            task->cnt.readOk++;
            // A packet counts as sent when the queue took all of it. A short write leaves readOk
            // ahead of writeOk, and the difference shows in the debug text.
            if (AudOsStreamWrite(task->osStream, packet, (u32)len) == (u32)len) {
                task->cnt.writeOk++;
                task->cnt.pktSend++;
                if (RateAllows(&task->cnt.rate, kDataLogEvery)) {
                    STREAM_INFO("%s: chnl[%d] type[%s] usage[%s] direct[%s] dataProOk[%d] Len[%d]",
                                "audioserver send ok", (int)task->slot, AudSerGetStreamTypeName(task->kind),
                                AudGetStreamUsageName(task->usage), AudSerGetStreamDirectName(task->direction),
                                (int)task->cnt.writeOk, (int)len);
                }
            }
            idleUs = 0;
            continue;
        }
        // The engine tells nobody when it has data: poll it, a control change ends the wait.
        WaitControl(task, seen, 5);
        IdleWait(task, 5000u, &idleUs, "audioserver send timeout");
    }
}

// Body of a loop-driven task's thread. It tells the starter of success through isValid and
// taskRunning; if the streams do not open it ends with taskRunning still 0, and
// AudioStreamTaskStart gives up after its wait.
void *TaskLoop(void *arg)
{
    AudStreamTask *task = static_cast<AudStreamTask *>(arg);
    u32 ret = OpenStreams(task);
    if (ret != 0) {
        STREAM_ERR("open que for stream[%s] failed, ret:%d", task->name, (int)ret);
        return nullptr;
    }
    // Done after both streams are open, as the loops use them without a check once CanCarry holds.
    task->isClosed = 0;
    task->isValid = 1;
    SendSettings(task);
    ReplayCaps(task);
    // Set last, since this is what the starter waits for. isValid alone would not do: it stays 1
    // after a stop and would let a restart return too early.
    task->taskRunning = 1;
    STREAM_INFO("task running");
    (void)OsPthreadSetName(task->name);
    if (task->direction == AUD_PORT_DIRECT_IN) {
        InputLoop(task);
    } else {
        OutputLoop(task);
    }
    STREAM_INFO("[%s] audio stream[%s] task stop", __func__, task->name);
    CloseTask(task);
    return nullptr;
}

// A pass of a callback-driven task: one packet of the engine, written into
// the task's queue before the engine goes on.
i32 StreamDataCallback(void *userData, const void *data, u32 len)
{
    AudStreamTask *task = static_cast<AudStreamTask *>(userData);
    if (task == nullptr) {
        STREAM_ERR("call conf out channel callback, userData null, no stream task");
        return -1;
    }
    // Held for the whole pass, including the queue write, so that CloseByCallback can wait for a
    // packet in progress by taking the same lock.
    std::lock_guard<std::mutex> guard(task->cbLock);
    if (task->isClosed.load()) {
        return 0;  // stopped, or not started: its engine stream is going
    }
    task->cnt.runtimes++;
    AudOsStream *os = task->osStream.load();
    if (os == nullptr) {
        STREAM_ERR("call conf out channel callback, streamTask->osStream is null");
        return -1;
    }
    // Returns 0 for a packet that is dropped because the task is inactive or the length is out of
    // range; -1 is kept for a missing task or queue, and the length for a packet the queue took.
    if (!CanCarry(task) || len == 0 || len > AUD_STREAM_PACKET_MAX) {
        return 0;
    }
    task->cnt.readOk++;
    if (AudOsStreamWrite(os, data, len) != len) {
        return 0;
    }
    task->cnt.writeOk++;
    task->cnt.pktSend++;
    if (RateAllows(&task->cnt.rate, kDataLogEvery)) {
        STREAM_INFO("%s: chnl[%d] type[%s] usage[%s] direct[%s] dataProOk[%d] Len[%d]", "audioserver send ok",
                    (int)task->slot, AudSerGetStreamTypeName(task->kind), AudGetStreamUsageName(task->usage),
                    AudSerGetStreamDirectName(task->direction), (int)task->cnt.writeOk, (int)len);
    }
    return (i32)len;
}

// The engine's stream-read callback: rtp packets go to the conference send
// task of the stream index, rtcp packets to the conference RTCP partner
// that sends (the partner of a receive channel).
i32 OnEngineSendData(void *context, u32 type, u32 streamIndex, const void *data, u32 len)
{
    (void)context;
    AudStreamTask *task = nullptr;
    if (streamIndex < AUD_STREAM_SLOT_NUM && type == NAE_STREAM_RTP) {
        // The index picks a slot directly, which fits because SetCodecAttr gives the engine the
        // slot as the stream index.
        task = &g_rtpTasks[AUD_USAGE_CONF][AUD_PORT_DIRECT_OUT][streamIndex];
    } else if (streamIndex < AUD_STREAM_SLOT_NUM && type == NAE_STREAM_RTCP) {
        task = &g_rtcpTasks[AUD_USAGE_CONF][AUD_PORT_DIRECT_OUT][streamIndex];
    }
    // The reader is registered with the engine once for all streams. A task that polls instead
    // must not get its packets here too, or they would be delivered twice. With task null,
    // StreamDataCallback logs and answers -1.
    if (task != nullptr && task->dataDrive.load() != AUD_DATA_DRIVE_CALLBACK) {
        task = nullptr;
    }
    return StreamDataCallback(task, data, len);
}

// The callback-driven start: the streams open now, and the task runs.
u32 RunByCallback(AudStreamTask *task)
{
    // Opens on the caller's thread, as there is no task thread. A failure leaves isClosed at 1, so
    // the callback goes on ignoring the engine's packets.
    u32 ret = OpenStreams(task);
    if (ret != 0) {
        STREAM_ERR("open que for stream[%s] failed, ret:%d", task->name, (int)ret);
        return (u32)-1;
    }
    {
        // A callback running at this moment sees either the closed task or the open and valid one,
        // and not a state in between.
        std::lock_guard<std::mutex> guard(task->cbLock);
        task->isClosed = 0;
        task->isValid = 1;
    }
    SendSettings(task);
    ReplayCaps(task);
    task->taskRunning = 1;
    STREAM_INFO("task running");
    return 0;
}

// The callback-driven close: after it the callback writes nothing more.
void CloseByCallback(AudStreamTask *task)
{
    STREAM_INFO("[%s] audio stream[%s] task stop", __func__, task->name);
    {
        // Taking the lock waits for a callback that is in the middle of a packet; those that come
        // later see isClosed and return. CloseTask can therefore clear the packet counters without
        // one counting up again behind it.
        std::lock_guard<std::mutex> guard(task->cbLock);
        task->isClosed = 1;
    }
    CloseTask(task);
}

u32 StopTask(AudStreamTask *task);

// The slot limit depends on the usage: a port with slot 2 is accepted for a conference channel but
// not for the assistant, which has slots 0 and 1.
bool PortAccepted(u32 usage, u32 port)
{
    return usage < AUD_USAGE_NUM && AUD_PORT_ID_ACCEPTED(port) && AUD_PORT_SLOT(port) < kSlotNum[usage];
}

// Translates a codec message into the engine's open attributes; the caller holds the record lock.
// It writes the record alone: the attributes are handed over at the next NAEStreamOpen, on the
// first start or a reopen.
void SetCodecAttr(AudStreamTask *task, const AudCodecMsgData *data)
{
    const AudCodecParam &p = data->param;
    task->naeAttr.track = task->usage == AUD_USAGE_ASSIST ? data->port : task->portId;
    task->naeAttr.streamIndex = task->slot;
    // Keeps the codec as the sender named it, while the engine may get a rate-specific variant
    // below. protocolTrans records that the two differ, and ProtocolTrans uses it to give back the
    // sender's name.
    task->reportProtocol = p.codec;
    u32 protocol = p.codec;
    u32 channels = 1;
    u32 redPT = p.redPT, pt = p.pt, sample = p.sample, rate = p.rate;
    task->protocolTrans = 0;
    // The engine has separate protocols for some rates. AUD_PROTOCOL_G7221_C at 24000 becomes
    // AUD_PROTOCOL_G7221_C24 and at 32000 AUD_PROTOCOL_G7221_C32; at another rate it passes
    // through unchanged and protocolTrans stays 0.
    if (p.codec == AUD_PROTOCOL_G7221_C && (p.rate == 24000 || p.rate == 32000)) {
        protocol = p.rate == 24000 ? AUD_PROTOCOL_G7221_C24 : AUD_PROTOCOL_G7221_C32;
        task->protocolTrans = 1;
    } else if (p.codec == AUD_PROTOCOL_G722_48K && (p.rate == 56000 || p.rate == 64000)) {
        protocol = p.rate == 56000 ? AUD_PROTOCOL_G722_56K : AUD_PROTOCOL_G722_64K;
        task->protocolTrans = 1;
    } else if (p.codec == AUD_PROTOCOL_AAC_LD) {
        channels = p.chnl;
    } else if (p.codec == AUD_PROTOCOL_PCM) {
        channels = p.chnl;
        // For pcm the payload types, sample rate and bit rate are fixed and the values in the
        // message are ignored; the channel count is still taken from it.
        redPT = 127;
        pt = 116;
        sample = 48000;
        rate = 64000;
    }
    NAEStreamAttr &a = task->naeAttr;
    a.protocol = protocol;
    a.redPayloadType = redPT;
    a.payloadType = pt;
    a.sampleFreq = sample;
    a.channels = channels;
    a.bitRate = rate;
    a.fecFlag = p.fecFlag;
    a.zovEveEnable = p.zoveve;
    a.aacLdSubFrameNum = p.aacldFrame;
    a.packetMode = p.aacldPkt;
    a.latmBand = p.aacldLatmBand;
    a.bitRateMode = p.aacldBR;
    a.windowType = p.aacldWinType;
    a.g7221cCodeMode = p.g7221CCode;
    a.opusTimestamp = p.opusTimestamp;
    task->volumeEnable = p.volumeEnable;
    task->minRate = p.minRate;
    task->doaEnable = p.doaFlag;
    STREAM_INFO("set codec attribute[Type[%s][%d],direct[%s][%d], codec:%s redPT:%d pt:%d sample:%d chnl:%u rate:%d "
                "fecFlag:%d zoveve:%d aacld{SubFrameNum:%u PktMode:%u LatmBand:%u BR:%u WinType:%u} g7221CCode:%u "
                "opusTimestamp:%u]",
                AudSerGetStreamTypeName(task->kind), (int)task->kind, AudSerGetStreamDirectName(task->direction),
                (int)task->direction, AudSerGetProtocolName(a.protocol), (int)a.redPayloadType, (int)a.payloadType,
                (int)a.sampleFreq, a.channels, (int)a.bitRate, (int)a.fecFlag, (int)a.zovEveEnable,
                a.aacLdSubFrameNum, a.packetMode, a.latmBand, a.bitRateMode, a.windowType, a.g7221cCodeMode,
                a.opusTimestamp);
}

// Type 1 needs a complete codec. As AudioStreamCreate clears these attributes, a conference rtp
// task cannot start before AUD_STREAM_CTRL_SET_CODEC has filled them. For types 2 and 4 the
// direction alone is checked.
u32 CheckAttr(const AudStreamTask *task)
{
    if (!AudOsStreamAttributeIsValid(&task->queAttr)) {
        STREAM_ERR("invalid os stream attr");
        return (u32)-1;
    }
    const NAEStreamAttr &a = task->naeAttr;
    if (a.type == 1 || a.type == 4 || a.type == 2) {
        if (a.direction > 1) {
            STREAM_ERR("invalid nae stream direct:0x%x", a.direction);
            return (u32)-1;
        }
        if (a.type == 1 && (a.protocol > AUD_PROTOCOL_PCM || a.sampleFreq == 0 || a.channels == 0 || a.bitRate == 0)) {
            STREAM_ERR("invalid nae stream codec info[protocol:%d sampleFreq:%d channels:%d rate:%d]", (int)a.protocol,
                       (int)a.sampleFreq, (int)a.channels, (int)a.bitRate);
            return (u32)-1;
        }
        return 0;
    }
    STREAM_ERR("invalid nae stream type:0x%x", a.type);
    return (u32)-1;
}

// Stops the task if needed, closes its streams and then clears the record, so the slot is marked
// free when nothing uses the streams any more.
u32 DeleteOne(AudStreamTask *task)
{
    if (task == nullptr || !task->used) {
        STREAM_ERR("streamtask[%s] not inused", task != nullptr ? task->name : "");
        return AUD_ERR_STREAM_UNUSED;
    }
    std::lock_guard<std::mutex> run(task->runLock);
    if (!task->isClosed) {
        // StopTask and not AudioStreamTaskStop, because the run lock is already held here and a
        // std::mutex cannot be locked twice by one thread.
        u32 ret = StopTask(task);
        if (ret != 0) {
            STREAM_ERR("streamtask stop failed ret:%d", (int)ret);
        }
    }
    if (task->taskRunning.load() != 0 && !task->isClosed) {
        STREAM_ERR("streamtask in running[taskRunning:%u, isClosed:%u], can not destroy", task->taskRunning.load(),
                   (unsigned)task->isClosed.load());
        return (u32)-1;
    }
    if (task->osStream != nullptr) {
        STREAM_INFO("[%s] destroy osStrem for streamtask[%s]", __func__, task->name);
        AudOsStreamClose(task->osStream);
        task->osStream = nullptr;
    }
    if (task->naeStream != nullptr) {
        (void)NAEStreamClose(task->naeStream);
        task->naeStream = nullptr;
    }
    // Taken after the streams are closed: the record lock must not be held while waiting for the
    // engine. Port id, name, kind and slot are left in place, since InitTable fills them once and
    // AudioStreamCreate relies on them.
    RecordGuard guard(g_recordLock);
    task->queAttr.extQueId = 0;
    task->used = 0;
    task->isValid = 0;
    task->isClosed = 1;
    task->isActivated = 0;
    task->enable = 0;
    task->protocolTrans = 0;
    task->volumeEnable = 0;
    task->minRate = 0;
    task->doaEnable = 0;
    memset(task->caps, 0, sizeof(task->caps));
    return 0;
}

}  // namespace

// Takes the first free slot for an rtp record and its RTCP partner and returns their common port
// id, or AUD_INVALID_PORT_ID if the numbers are invalid or no slot is free. The first conference
// receive channel gets AUD_PORT_IN_BASE + 1.
u32 AudioStreamCreate(u32 usage, u32 direction)
{
    if (usage > 2 || direction > 1) {
        STREAM_ERR("invalid stream, usage: %d, direct: %d", (int)usage, (int)direction);
        return AUD_INVALID_PORT_ID;
    }
    STREAM_INFO("[%s] start create stream, usage[%s]:%u, direct[%s]:%u", __func__, AudGetStreamUsageName(usage), usage,
                AudSerGetStreamDirectName(direction), direction);
    if (!g_allInited) {
        InitTable();
    }
    for (u32 s = kFirstSlot[usage]; s < kSlotNum[usage]; s++) {
        AudStreamTask *rtp = &g_rtpTasks[usage][direction][s];
        AudStreamTask *rtcp = &g_rtcpTasks[usage][1 - direction][s];
        // The rtp record alone decides whether the slot is free; its partner is then claimed along
        // with it.
        if (rtp->used) {
            continue;
        }
        RecordGuard guard(g_recordLock);
        for (AudStreamTask *t : {rtp, rtcp}) {
            t->used = 1;
            t->enable = 1;
            t->protocolTrans = 0;
            t->gain = AUD_STREAM_GAIN_DEFAULT;
            t->queAttr.extQueId = 0;
            // The callback and direction were set by InitTable and must survive the clearing
            // below. The type is looked up again instead, because AudioStreamSetStreamType may
            // have changed it for the previous user of the slot.
            NAEStreamDataFn cb = t->naeAttr.dataCallback;
            u32 type = kNaeTypeRows[t->kind == AUD_STREAM_KIND_RTP ? usage : AUD_USAGE_CONF_RTCP];
            u32 dir = t->naeAttr.direction;
            memset(&t->naeAttr, 0, sizeof(t->naeAttr));
            t->naeAttr.type = type;
            t->naeAttr.direction = dir;
            t->naeAttr.dataCallback = cb;
            t->naeAttr.userData = t;
            t->naeAttr.protocol = AUD_PROTOCOL_NONE;
            t->reportProtocol = AUD_PROTOCOL_NONE;
            memset(t->caps, 0, sizeof(t->caps));
        }
        STREAM_INFO("create stream success, portId[0x%x idx:%d], usage[%s]:%u, direct[%s]:%u", rtp->portId, (int)s,
                    AudGetStreamUsageName(usage), usage, AudSerGetStreamDirectName(direction), direction);
        return rtp->portId;
    }
    STREAM_ERR("create stream failed, usage[%s]:%u, direct[%s]:%u", AudGetStreamUsageName(usage), usage,
               AudSerGetStreamDirectName(direction), direction);
    return AUD_INVALID_PORT_ID;
}

// Deletes just the record it is given. An rtp task and its RTCP partner need one call each.
u32 AudioStreamDelete(AudStreamTask *task)
{
    return DeleteOne(task);
}

u32 AudioStreamTaskStart(AudStreamTask *task, u8 start)
{
    (void)start;
    if (task == nullptr) {
        STREAM_ERR("start streamtask[%s] failed, inused[%d] inRun[%d]", "", 0, 0);
        return AUD_ERR_STREAM_UNUSED;
    }
    // Held until the start has succeeded or failed, which can take two seconds for a loop-driven
    // task. A stop or delete from another thread waits for that and does not meet a half-started
    // task.
    std::lock_guard<std::mutex> run(task->runLock);
    if (!task->used || task->taskRunning.load() != 0) {
        STREAM_ERR("start streamtask[%s] failed, inused[%d] inRun[%d]", task != nullptr ? task->name : "",
                   task != nullptr ? (int)task->used : 0, task != nullptr ? (int)task->taskRunning.load() : 0);
        return AUD_ERR_STREAM_UNUSED;
    }
    task->cnt.runtimes = 0;
    task->cnt.readOk = 0;
    task->cnt.writeOk = 0;
    task->cnt.pktRecv = 0;
    task->cnt.pktSend = 0;
    task->cnt.reopenCnt = 0;
    task->cnt.dataTimeoutCnt = 0;
    // Starts the log limiter afresh, so the first packet of the new run is logged again.
    task->cnt.rate = AudStreamRate{1000, 0, 0, 0};
    STREAM_INFO("start streamtask at begin");
    if (CheckAttr(task) != 0) {
        STREAM_ERR("check status&attr for stream[%s] failed", task->name);
        return (u32)-1;
    }
    if (task->kind == AUD_STREAM_KIND_RTP) {
        (void)AudSerSetCodecReportInfo(task);
    }
    task->reopen = 0;
    // A send task runs on the engine's callback, polling only an engine without one.
    const bool byCallback = TakesEngineCallback(task) && AudioSetEngineStreamReader(OnEngineSendData, nullptr) == 0;
    if (TakesEngineCallback(task) && !byCallback) {
        STREAM_ERR("[%s] no engine stream callback, streamtask[%s] polls its stream", __func__, task->name);
    }
    // Set before the streams open, because OnEngineSendData drops packets for a task not marked
    // callback-driven. StopTask reads the same field later to choose how to end the task.
    task->dataDrive = byCallback ? AUD_DATA_DRIVE_CALLBACK : AUD_DATA_DRIVE_LOOP;
    if (byCallback) {
        if (RunByCallback(task) != 0) {
            return (u32)-1;
        }
        STREAM_INFO("start stremtask[%s] portId:0x%x chnl:%d usage[%s]:%u direct[%s]:%u success", task->name,
                    task->portId, (int)task->slot, AudGetStreamUsageName(task->usage), task->usage,
                    AudSerGetStreamDirectName(task->direction), task->direction);
        return 0;
    }
    task->taskRunning = 0;
    STREAM_INFO("[%s] to create steamtask[%s] thread", __func__, task->name);
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    // Detached, as nobody joins the thread. Its end is seen through isClosed.
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    int rc = OsPthreadCreate(&task->threadId, &attr, TaskLoop, task);
    pthread_attr_destroy(&attr);
    if (rc != 0) {
        STREAM_ERR("crate thread for steamtask[%s] failed, ret:%d", task->name, rc);
        return (u32)-1;
    }
    // Until the task runs its loop a stop would not reach it: wait for both.
    for (int i = 0; i < 400 && !(task->isValid.load() && task->taskRunning.load() != 0); i++) {
        // 400 rounds of 5 ms make the 2000000 us given in the message below.
        SleepUs(5000);
    }
    if (!task->isValid.load() || task->taskRunning.load() == 0) {
        STREAM_ERR("wait for stream being opened failed,stremtask[%s] portId:0x%x waitUs[%d]", task->name,
                   task->portId, 2000000);
        return (u32)-1;
    }
    STREAM_INFO("start stremtask[%s] portId:0x%x chnl:%d usage[%s]:%u direct[%s]:%u success", task->name,
                task->portId, (int)task->slot, AudGetStreamUsageName(task->usage), task->usage,
                AudSerGetStreamDirectName(task->direction), task->direction);
    return 0;
}

// Public entry to StopTask that takes the run lock first, so it waits for a start in progress.
u32 AudioStreamTaskStop(AudStreamTask *task)
{
    if (task == nullptr) {
        STREAM_ERR("stop streamtask[%s] failed, not inused", "");
        return AUD_ERR_STREAM_UNUSED;
    }
    std::lock_guard<std::mutex> run(task->runLock);
    return StopTask(task);
}

namespace {

// The caller holds the task's run lock.
u32 StopTask(AudStreamTask *task)
{
    if (!task->used) {
        STREAM_ERR("stop streamtask[%s] failed, not inused", task->name);
        return AUD_ERR_STREAM_UNUSED;
    }
    if (task->taskRunning.load() == 0) {
        STREAM_ERR("streamtask[%s] not in running", task->name);
        return (u32)-1;
    }
    STREAM_INFO("[%s] stop thread for stremtask[%s]", "AudioStreamTaskStop", task->name);
    // Cleared before the wake. The loop reads its wake sequence ahead of this flag, so it either
    // sees the 0 or finds the sequence changed and does not go to sleep.
    task->taskRunning = 0;
    if (task->dataDrive.load() == AUD_DATA_DRIVE_CALLBACK) {
        CloseByCallback(task);
        if (!task->isClosed.load()) {
            STREAM_ERR("close steamtask[%s] failed", task->name);
            STREAM_ERR("steamtask[%s] thread stop failed", task->name);
            return (u32)-1;
        }
        return 0;
    }
    WakeTask(task);
    // Up to 40 rounds of 5 ms, 200 ms in all, for the loop to set isClosed, its last write to the
    // record. The streams are still open afterwards.
    for (int i = 0; i < 40 && !task->isClosed.load(); i++) {
        SleepUs(5000);
    }
    if (!task->isClosed.load()) {
        STREAM_ERR("wait steamtask[%s] thread stop failed, waitUs[%d]", task->name, 200000);
        STREAM_ERR("steamtask[%s] thread stop failed", task->name);
        return (u32)-1;
    }
    return 0;
}

}  // namespace

// Applies one command to a record in use. The type behind arg depends on cmd: u32 for the two
// queue commands, u8 for activation and an AudioMsg for the codec; destroy ignores it and opening
// the queue accepts null.
u32 AudioStreamTaskCtrl(AudStreamTask *task, u32 cmd, void *arg)
{
    if (task == nullptr || (arg == nullptr && cmd != AUD_STREAM_CTRL_DESTROY && cmd != AUD_STREAM_CTRL_OPEN_QUE)) {
        STREAM_ERR("task_is_null[%u] or data_is_null[%u] for cmd[%d]", task == nullptr ? 1u : 0u,
                   arg == nullptr ? 1u : 0u, (int)cmd);
        return AUD_ERR_NO_STREAM;
    }
    if (!task->used) {
        STREAM_ERR("ctrl cmd[0x%x] for streamtask[%s] failed, not inused", cmd, task->name);
        return AUD_ERR_STREAM_UNUSED;
    }
    u32 ret = 0;
    switch (cmd) {
        case AUD_STREAM_CTRL_SET_QUE_ID: {
            {
                RecordGuard guard(g_recordLock);
                task->queAttr.extQueId = *static_cast<const u32 *>(arg);
            }
            if (task->kind == AUD_STREAM_KIND_RTP && task->usage == AUD_USAGE_CONF &&
                task->direction == AUD_PORT_DIRECT_OUT) {
                // For a conference rtp send task the queue id is also the go-ahead. Other tasks
                // wait for AUD_STREAM_CTRL_SET_ACTIVE.
                task->isActivated = 1;
            }
            WakeTask(task);
            break;
        }
        case AUD_STREAM_CTRL_OPEN_QUE:
            // Lets a caller learn the queue id before the task starts. OpenStreams later finds
            // this queue open and keeps it.
            if (task->osStream == nullptr) {
                task->osStream = AudOsStreamOpen(&task->queAttr);
            }
            if (task->osStream == nullptr) {
                ret = (u32)-1;
            } else if (arg != nullptr) {
                *static_cast<u32 *>(arg) = AudOsStreamGetId(task->osStream);
            }
            break;
        case AUD_STREAM_CTRL_SET_ACTIVE:
            // After a destroy command the task cannot be activated again until AudioStreamCreate
            // hands out the record anew and sets enable.
            if (!task->enable) {
                STREAM_ERR("AudioStreamIsDestroyed, return");
                ret = (u32)-1;
            } else {
                task->isActivated = *static_cast<const u8 *>(arg) ? 1 : 0;
                WakeTask(task);
            }
            break;
        case AUD_STREAM_CTRL_DESTROY:
            // Stops the flow of data and no more. The thread and the streams remain until the task
            // is stopped and deleted.
            task->enable = 0;
            WakeTask(task);
            break;
        case AUD_STREAM_CTRL_SET_CODEC: {
            const AudioMsg *msg = static_cast<const AudioMsg *>(arg);
            // The message holds the address of the codec data in its first parameter and the size
            // in its second. Both are checked before the address is used.
            if (msg->sdwParam1 == 0 || msg->sdwParam2 < sizeof(AudCodecMsgData)) {
                ret = (u32)-1;
                break;
            }
            {
                RecordGuard guard(g_recordLock);
                SetCodecAttr(task, reinterpret_cast<const AudCodecMsgData *>((uintptr_t)msg->sdwParam1));
            }
            WakeTask(task);
            break;
        }
        default:
            STREAM_ERR("unkonw ctrl cmd[0x%x] for streamtask[%s]", cmd, task->name);
            return AUD_ERR_UNKNOWN_CMD;
    }
    if (ret != 0) {
        STREAM_ERR("ctrl cmd[0x%x] for streamtask[%s] failed", cmd, task->name);
    }
    return ret;
}

// Returns the record whether or not it is in use, so callers have to check used. Null before the
// first create, or when usage, direction or port is out of range.
AudStreamTask *AudioGetStreamTask(u32 usage, u32 direction, u32 port)
{
    if (!g_allInited || direction > 1 || !PortAccepted(usage, port)) {
        return nullptr;
    }
    return &g_rtpTasks[usage][direction][AUD_PORT_SLOT(port)];
}

// direction is that of the rtp channel. Asking with direction in gives the RTCP record stored
// under out, the partner that answers the received stream.
AudStreamTask *AudioGetRtcpStreamTask(u32 usage, u32 direction, u32 port)
{
    if (!g_allInited || direction > 1 || !PortAccepted(usage, port)) {
        return nullptr;
    }
    return &g_rtcpTasks[usage][1 - direction][AUD_PORT_SLOT(port)];
}

AudStreamTask *AudioGetSpeficTypeStreamTask(u32 usage, u32 direction, u32 port, u32 queType)
{
    if (queType == AUD_QUE_TYPE_RTP) {
        return AudioGetStreamTask(usage, direction, port);
    }
    if (queType == AUD_QUE_TYPE_RTCP) {
        return AudioGetRtcpStreamTask(usage, direction, port);
    }
    STREAM_ERR("invalid queType:%u", queType);
    return nullptr;
}

u8 AudioCheckStreamTaskWithQue(const AudStreamTask *task, u32 queueId)
{
    // Id 0 stands for no external queue in extQueId, so it must not match; otherwise tasks without
    // one would all claim it.
    if (task == nullptr || queueId == 0) {
        return 0;
    }
    return (task->queAttr.extQueId == queueId || AudOsStreamGetId(task->osStream) == queueId) ? 1 : 0;
}

// Remembers a receive capability for ReplayCaps to send at the next start. capability must point
// to a whole AudCodecParam; it is copied first, which also removes any need for alignment.
u32 AudioSetStreamCodecParams(AudStreamTask *task, const void *capability)
{
    if (task == nullptr || capability == nullptr) {
        return AUD_ERR_NO_STREAM;
    }
    if (!task->used) {
        STREAM_ERR("streamtask[%s] failed, not inused", task->name);
        return AUD_ERR_STREAM_UNUSED;
    }
    AudCodecParam cap;
    memcpy(&cap, capability, sizeof(cap));
    for (const AudRcvCap &c : task->caps) {
        // A capability already stored counts as success and takes no second entry. The comparison
        // covers the first AUD_CODEC_WORDS words.
        if (c.used && memcmp(&c.cap, &cap, AUD_CODEC_WORDS * sizeof(u32)) == 0) {
            return 0;
        }
    }
    RecordGuard guard(g_recordLock);
    for (AudRcvCap &c : task->caps) {
        if (!c.used) {
            c.used = 1;
            c.cap = cap;
            return 0;
        }
    }
    return (u32)-1;
}

u32 AudioSetEncStreamGain(AudStreamTask *task, u32 gain)
{
    if (task == nullptr) {
        return AUD_ERR_NULL_STREAM;
    }
    RecordGuard guard(g_recordLock);
    task->gain = gain;
    return 0;
}

// Accepts the six types named by AudGetArrStreamTypeName, but CheckAttr lets a task start with 1,
// 2 or 4 alone. The change lasts until the record is created anew.
u32 AudioStreamSetStreamType(AudStreamTask *task, u32 type)
{
    if (task == nullptr) {
        return AUD_ERR_NULL_STREAM;
    }
    if (type > 5) {
        return AUD_ERR_NO_STREAM;
    }
    RecordGuard guard(g_recordLock);
    task->naeAttr.type = type;
    return 0;
}

// Notes the other end of a connection in the first used record found, rtp before RTCP and
// direction in before out, and stops there. If portA is a used receive port, its record gets portB
// as peer; a disconnect puts AUD_INVALID_PORT_ID there instead.
u32 AudSetConnectPort(u32 portA, u32 portB, u8 disconnect)
{
    AudStreamTask *(*const finders[2])(u32, u32, u32) = {AudioGetStreamTask, AudioGetRtcpStreamTask};
    for (auto find : finders) {
        const struct {
            u32 port, other, direction;
        } order[4] = {{portA, portB, 0}, {portB, portA, 0}, {portA, portB, 1}, {portB, portA, 1}};
        for (const auto &o : order) {
            AudStreamTask *task = find(AUD_USAGE_CONF, o.direction, o.port);
            if (task != nullptr && task->used) {
                task->peerPort = disconnect ? AUD_INVALID_PORT_ID : o.other;
                return 0;
            }
        }
    }
    return (u32)-1;
}

// Gives the protocol under the name the sender used. A stream set up with AUD_PROTOCOL_G722_48K at
// 56000 runs as AUD_PROTOCOL_G722_56K in the engine, and this returns AUD_PROTOCOL_G722_48K.
static u32 ProtocolTrans(u32 port, u32 direction, u32 *protocol)
{
    AudStreamTask *task = AudioGetStreamTask(AUD_USAGE_CONF, direction, port);
    if (task == nullptr || protocol == nullptr) {
        return AUD_ERR_NO_STREAM;
    }
    *protocol = task->protocolTrans ? task->reportProtocol : task->naeAttr.protocol;
    return 0;
}

u32 AudEncProtocolTrans(u32 port, u32 *protocol)
{
    return ProtocolTrans(port, AUD_PORT_DIRECT_OUT, protocol);
}

u32 AudDecProtocolTrans(u32 port, u32 *protocol)
{
    return ProtocolTrans(port, AUD_PORT_DIRECT_IN, protocol);
}

// Brings a conference receive record in line with what the decoder reports. The port comes from
// the report itself; the port, direction and usage arguments are not used.
u32 AudSerResetStreamInfo(u32 port, u32 direction, u32 usage, const void *decReport)
{
    (void)direction;
    (void)usage;
    if (decReport == nullptr) {
        return AUD_ERR_NULL;
    }
    AudDecReportInfo report;
    memcpy(&report, decReport, sizeof(report));
    (void)port;
    AudStreamTask *task = AudioGetStreamTask(AUD_USAGE_CONF, AUD_PORT_DIRECT_IN, report.portId);
    if (task == nullptr) {
        return AUD_ERR_NO_STREAM;
    }
    u32 protocol = report.protocol;
    RecordGuard guard(g_recordLock);
    // A translated codec has two valid names, so a report that matches either one is no change and
    // leaves the record alone.
    if (protocol != task->reportProtocol && protocol != task->naeAttr.protocol) {
        task->naeAttr.protocol = protocol;
        task->naeAttr.payloadType = report.ptVal;
        task->naeAttr.channels = report.chnNum;
        // The report's bit rate is a thousandth of the record's unit: 64 becomes 64000.
        task->naeAttr.bitRate = report.bitRate * 1000u;
        task->reportProtocol = protocol;
        if (report.sampleRate <= 7) {
            task->naeAttr.sampleFreq = kSampleRates[report.sampleRate];
        }
    }
    return 0;
}

u32 AudSerSetCodecReportInfo(AudStreamTask *task)
{
    if (task == nullptr) {
        return AUD_ERR_NULL_STREAM;
    }
    // The report of the task's slot names its port and the protocol the engine stream opens with.
    AudioSetCodecReportInfo(task->portId, task->direction, task->slot, task->naeAttr.protocol);
    return 0;
}

// This and the name lookups below return static text, with "Unknow" for a value out of range and
// no null, so the result can go straight into a log format.
const char *AudGetStreamUsageName(u32 usage)
{
    static const char *const names[] = {"conf", "assistant", "conf_rtcp"};
    return usage < 3 ? names[usage] : "Unknow";
}

const char *AudSerGetStreamDirectName(u32 direction)
{
    return direction == 0 ? "in" : direction == 1 ? "out" : "Unknow";
}

const char *AudGetQueTypeName(u32 queType)
{
    return queType == 0 ? "rtp" : queType == 1 ? "rtcp" : "Unknow";
}

// Reuses the queue type names, so the text is right as long as the stream kinds are numbered like
// the queue types, rtp 0 and rtcp 1.
const char *AudSerGetStreamTypeName(u32 kind)
{
    return AudGetQueTypeName(kind);
}

const char *AudGetArrStreamTypeName(u32 type)
{
    static const char *const names[] = {"raw", "rtp", "vad", "android", "rtcp", "submix"};
    return type < 6 ? names[type] : "Unknow";
}

const char *AudSerGetSampleRateName(u32 index)
{
    static const char *const names[] = {"8000", "16000", "22050", "32000", "44100", "48000"};
    return index < 6 ? names[index] : "Unknow";
}

// The position in the table is the protocol number, so the order must follow the AUD_PROTOCOL
// constants and the limit below must follow the number of names.
const char *AudSerGetProtocolName(u32 protocol)
{
    static const char *const names[] = {"g711u",   "g711a",     "g722_48k",  "g722_56k", "g722_64k",
                                        "g7231",   "g728",      "g729",      "g729a",    "aac_ld",
                                        "aac_lc",  "qza_ld",    "arm",       "g7221_c",  "g7221_b24",
                                        "g7221_b32", "g719",    "opus",      "pcm"};
    return protocol < 19 ? names[protocol] : "Unknow";
}

u32 AudioStreamDetailedInfo(char *buf, u32 len, u32 usage, u32 direction, u32 slot, u8 rtp)
{
    if (buf == nullptr || len == 0 || usage > 1 || direction > 1 || slot >= AUD_STREAM_SLOT_NUM) {
        return 0;
    }
    // direction is the record's own here, also for RTCP. AudioGetRtcpStreamTask, by contrast,
    // takes the rtp direction and turns it round.
    const AudStreamTask *t = rtp ? &g_rtpTasks[usage][direction][slot] : &g_rtcpTasks[usage][direction][slot];
    RecordGuard guard(g_recordLock);
    const NAEStreamAttr &a = t->naeAttr;
    int n = snprintf(
        buf, len,
        "usage [%u:conf %u:assistant %u:conf_rtcp] direct [%d:in %d:out] dataDrive [%d:callback %d:loop]\n"
        "initOsShmQueue[%u]\n"
        "name:%-16s channel:%-4d port:0x%-8x usage:%-4u direct:%-4u dataDrive:%u\n"
        "used:%-4u isValid:%-4u taskRunning:%-4u enable:%-4u isActivated:%-4u isClosed:%u\n"
        "os attr[isOwner:%d  extQueId:0x%x  queType:0x%x  count:%d  queName:%s] \n"
        "nae attr[type:%d  direct:%d  track:%d  protocol:%d  redPT:%d  payloadType:%d  sampleFreq:%d  channels:%d  "
        "rate:%d  fecFlag:%d  zoveveEnable:%d volumeEnable:%d gain:%d minRate:%d] reportProtocol[%d] "
        "protocolTrans[%u] doaEnable:%d\n"
        "runtimes:%-10d reOpenCnt:%-10d dataTimeoutCnt:%d \n"
        "DataProcessCnt[ readOk:%-10d writeOk:%d ]\n"
        "PktProcess    [ recv  :%-10d send   :%d ]\n",
        0u, 1u, 2u, 0, 1, 0, 1, (unsigned)AudOsStreamServiceIsInited(), t->name, (int)t->slot, t->portId, t->usage,
        t->direction, t->dataDrive.load(), (unsigned)t->used, (unsigned)t->isValid.load(), t->taskRunning.load(),
        (unsigned)t->enable.load(), (unsigned)t->isActivated.load(), (unsigned)t->isClosed.load(),
        (int)t->queAttr.isOwner, t->queAttr.extQueId, t->queAttr.queType, (int)t->queAttr.count, t->queAttr.queName,
        (int)a.type, (int)a.direction, (int)a.track, (int)a.protocol, (int)a.redPayloadType, (int)a.payloadType,
        (int)a.sampleFreq, (int)a.channels, (int)a.bitRate, (int)a.fecFlag, (int)a.zovEveEnable,
        (int)t->volumeEnable, (int)t->gain, (int)t->minRate, (int)t->reportProtocol, (unsigned)t->protocolTrans,
        (int)t->doaEnable, (int)t->cnt.runtimes.load(), (int)t->cnt.reopenCnt.load(), (int)t->cnt.dataTimeoutCnt,
        (int)t->cnt.readOk, (int)t->cnt.writeOk, (int)t->cnt.pktRecv, (int)t->cnt.pktSend);
    if (n < 0) {
        return 0;
    }
    // snprintf returns the length the full text would have had. If it was cut, the stored length
    // is returned: with len 100 and a text of 900 characters that is 99.
    return (u32)n < len ? (u32)n : len - 1;
}

u32 AudioStreamUsingInfo(char *buf, u32 len)
{
    if (buf == nullptr || len == 0) {
        return 0;
    }
    u32 off = 0;
    // The appending calls below get the start of the buffer each time, not a moved pointer, so it
    // must hold an empty string first.
    buf[0] = '\0';
    RecordGuard guard(g_recordLock);
    for (int k = 0; k < 2; k++) {
        off += OSUtilStringCat(buf, len, "[%s]\n%-10s %-8s %-6s %-6s %-6s %-6s\n", k == 0 ? "rtp" : "rtcp", "usage",
                               "channel", "direct", "inUse", "direct", "inUse");
        AudStreamTask(*table)[AUD_DIRECT_NUM][AUD_STREAM_SLOT_NUM] = k == 0 ? g_rtpTasks : g_rtcpTasks;
        for (u32 u = 0; u < 2; u++) {
            // Walks the same slots that AudioStreamCreate hands out, so conference slot 0 does not
            // appear in the list.
            for (u32 s = kFirstSlot[u]; s < kSlotNum[u]; s++) {
                off += OSUtilStringCat(buf, len, "%-10s %-8u %-6s %-6u %-6s %-6u\n", AudGetStreamUsageName(u), s, "in",
                                       (unsigned)table[u][0][s].used, "out", (unsigned)table[u][1][s].used);
            }
        }
    }
    return off;
}

void AudioStreamTraceStremTask(const AudStreamTask *task, const char *label)
{
    if (task == nullptr) {
        return;
    }
    char text[4096];
    // AudioStreamDetailedInfo wants a flag that is 1 for rtp, while the kind names in this code
    // count rtp as 0, so the value cannot be passed on directly.
    u32 k = task->kind == AUD_STREAM_KIND_RTP ? 1 : 0;
    (void)AudioStreamDetailedInfo(text, sizeof(text), task->usage, task->direction, task->slot, (u8)k);
    STREAM_INFO("[%s] ---AudioStream Info[%s]---\n%s", task->name, label != nullptr ? label : "", text);
}

// Takes down the conference channels by posting the messages to the control task, which is the
// writer of these records; nothing is changed here. Assistant channels are left alone, and a
// failed send is logged without stopping the rest.
void AudioReleaseAllChannel(void)
{
    if (!g_allInited) {
        return;
    }
    auto send = [](u32 id, u64 p1, u64 p2) {
        AudioMsg msg{};
        msg.msgId = (u16)id;
        msg.sdwParam1 = p1;
        msg.sdwParam2 = p2;
        u32 ret = AudioSerTransferMsg(AUD_TASK_API, AUD_TASK_AUDIOCTRL, &msg, 0);
        if (ret != 0) {
            STREAM_ERR("send msg Failed! ret[0x%x]", ret);
        }
    };
    for (u32 s = 1; s < AUD_STREAM_SLOT_NUM; s++) {
        const AudStreamTask &t = g_rtpTasks[AUD_USAGE_CONF][AUD_PORT_DIRECT_OUT][s];
        if (t.used) {
            send(MSG_OUT_STREAM_START, t.portId, 0);
            // The receive port goes first and the send port second, so a send channel passes its
            // peer before itself. The receive loop below has the two the other way round for the
            // same reason.
            send(MSG_DEV_STREAM_DISCONNECT, t.peerPort, t.portId);
            send(MSG_DEL_SEND_CODEC, t.portId, 0);
            send(MSG_DEL_SEND_CHANNEL, t.portId, 0);
        }
    }
    for (u32 s = 1; s < AUD_STREAM_SLOT_NUM; s++) {
        const AudStreamTask &t = g_rtpTasks[AUD_USAGE_CONF][AUD_PORT_DIRECT_IN][s];
        if (t.used) {
            send(MSG_DEV_STREAM_DISCONNECT, t.portId, t.peerPort);
            send(MSG_IN_STREAM_START, t.portId, 0);
            send(MSG_DEL_RCV_CODEC, t.portId, 0);
            send(MSG_DEL_RCV_CHANNEL, t.portId, 0);
        }
    }
}

// Requests a new engine stream for the rtp records; the RTCP table is not touched. A mark on a
// stopped task has no effect, as the next start clears it.
void AudioStreamMarkAllReopen(void)
{
    for (u32 u = 0; u < AUD_USAGE_NUM; u++) {
        for (u32 d = 0; d < AUD_DIRECT_NUM; d++) {
            for (u32 s = 0; s < AUD_STREAM_SLOT_NUM; s++) {
                AudStreamTask *task = &g_rtpTasks[u][d][s];
                // Set before the wake, so that the woken loop finds the flag when it comes to
                // Reopen.
                task->reopen = 1;
                WakeTask(task);
                // No loop acts on a callback-driven task's flag: it reopens here.
                if (task->dataDrive.load() == AUD_DATA_DRIVE_CALLBACK && task->taskRunning.load() != 0) {
                    // The first test ran without the lock and a stop may have come in between, so
                    // the test is repeated under it. The callback lock is not needed, because the
                    // callback uses the queue and not the engine stream being replaced.
                    std::lock_guard<std::mutex> run(task->runLock);
                    if (task->dataDrive.load() == AUD_DATA_DRIVE_CALLBACK && task->taskRunning.load() != 0) {
                        Reopen(task);
                    }
                }
                STREAM_INFO("[%s] mark to reopen task usage: %s, direct: %s, idx: %d", __func__,
                            AudGetStreamUsageName(u), AudSerGetStreamDirectName(d), (int)s);
            }
        }
    }
}

// Looks at both directions and at every slot. Before the first create the tables are still zero,
// so the answer is 0 without a check of g_allInited.
u32 AudioStreamAnyConfRtpUsed(void)
{
    for (u32 d = 0; d < AUD_DIRECT_NUM; d++) {
        for (u32 s = 0; s < AUD_STREAM_SLOT_NUM; s++) {
            if (g_rtpTasks[AUD_USAGE_CONF][d][s].used) {
                return 1;
            }
        }
    }
    return 0;
}
