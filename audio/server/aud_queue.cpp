// Audio packet queue bindings.
#include "aud_queue.h"

#include <stdio.h>
#include <string.h>

#include <atomic>
#include <new>

#include "aud_stream_task.h"
#include "os_queue.h"
#include "os_timer.h"

namespace {

// Ties the audio server's streams to shared-memory buffer queues of a service it joins as a
// client. AudOsStreamServiceClientInit joins by name, saves the name and sets the ready flag;
// creating, writing, reading and waiting refuse to work until that flag is set. A binding opened
// by AudOsStreamOpen takes an existing queue or creates one, then initialises and activates it for
// this owner, and AudOsStreamClose ends it. Packets are copied into and out of service buffers one
// at a time. For teardown the name can be moved to a history slot, which a timer releases once
// conference RTP streams are idle.
char g_shmServiceName[AUD_OS_SERVICE_NAME_LEN];
char g_shmHistoryName[AUD_OS_SERVICE_NAME_LEN];
// Stored with release after the service name is written and loaded with acquire, so a thread that
// reads 1 also sees the name that belongs to it.
std::atomic<u8> g_serviceReady{0};
u32 g_queReqCount = 0;
// Non-null while the delayed teardown timer exists; AudioStartDeinitTimer uses it to keep to one
// timer at a time.
void *g_deinitTimer = nullptr;
u32 g_deinitTicks = 0;

// Copies a name of 1 to 63 characters; -1 otherwise.
int SaveName(char *dst, const char *name, u32 length)
{
    // A length of 64 is refused because the destination holds 64 bytes and one of them is needed
    // for the closing zero.
    if (name == nullptr || length == 0 || length >= AUD_OS_SERVICE_NAME_LEN) {
        return -1;
    }
    // The name may end before length does: "ab" with length 5 gives n = 2, and the zero goes to
    // dst[2].
    size_t n = strnlen(name, length);
    if (n == 0) {
        return -1;
    }
    memcpy(dst, name, n);
    dst[n] = '\0';
    return 0;
}

u8 ServiceReady()
{
    return g_serviceReady.load(std::memory_order_acquire);
}

// Ticks 1 to 49 check for conference RTP streams in use: while there are some the timer goes on,
// and the first idle tick releases the history service and deletes the timer. Tick 50 deletes the
// timer without that release.
void DeinitTimerTick(OsTmrInfo *)
{
    g_deinitTicks++;
    bool last = g_deinitTicks > AUD_DEINIT_TIMER_MAX_TICKS;
    if (!last) {
        AUD_Q_INFO("AudioDeinitTimerFunc entry times:%d", (int)g_deinitTicks);
        if (AudioStreamAnyConfRtpUsed()) {
            return;
        }
        AudDeinitHistoryOsShmQueue();
    }
    // The handle is cleared before the timer is deleted, so a later AudioStartDeinitTimer finds no
    // timer and creates a new one.
    void *timer = g_deinitTimer;
    g_deinitTimer = nullptr;
    g_deinitTicks = 0;
    (void)OsTmrDelete(timer);
}

}  // namespace

u32 AudOsStreamServiceClientInit(const char *name, u32 length)
{
    // Besides length, the name itself needs a zero within its first 64 bytes, so the caller's
    // buffer must be readable up to that zero even when length is smaller.
    if (name == nullptr || length == 0 || length >= AUD_OS_SERVICE_NAME_LEN ||
        strnlen(name, AUD_OS_SERVICE_NAME_LEN) >= AUD_OS_SERVICE_NAME_LEN) {
        AUD_Q_ERR("[%s] service name or length[%d] for server init invalid", __func__, (int)length);
        return (u32)-1;
    }
    if (ServiceReady()) {
        // A repeated call is logged but goes on: it joins the newly named service and replaces the
        // saved name.
        AUD_Q_ERR("[%s] as client, the service is initialized multiple times", __func__);
    }
    // The join works on a local copy, so a failed join leaves the saved name and the ready flag as
    // they were.
    char joined[AUD_OS_SERVICE_NAME_LEN];
    if (SaveName(joined, name, length) != 0) {
        AUD_Q_ERR("[%s] service name or length[%d] for server init invalid", __func__, (int)length);
        return (u32)-1;
    }
    if (OsShmAdvancedQueueClientInit(joined) != 0) {
        AUD_Q_ERR("que service[%s] client int failed", joined);
        return (u32)-1;
    }
    memcpy(g_shmServiceName, joined, sizeof(joined));
    g_serviceReady.store(1, std::memory_order_release);
    AUD_Q_INFO("save que service name[%s] ok", g_shmServiceName);
    return 0;
}

u8 AudOsStreamServiceIsInited(void)
{
    return ServiceReady();
}

const char *AudGetOsStreamServiceName(void)
{
    return g_shmServiceName;
}

u32 AudioStreamRequestOsQue(void)
{
    AudOsQueAttr attr{};
    attr.isOwner = 1;
    attr.queType = AUD_OS_QUE_REQ_CLASS;
    attr.count = AUD_OS_QUE_REQ_COUNT;
    // Counted before formatting, so the first queue is "que_audio_stream_1" and each further
    // request gets the next number.
    g_queReqCount++;
    int n = snprintf(attr.queName, sizeof(attr.queName), "%s_%d", AUD_OS_QUE_REQ_NAME, (int)g_queReqCount);
    // A result as long as the buffer means the name was cut; it is refused because losing digits
    // could give two requests the same name.
    if (n <= 0 || (size_t)n >= sizeof(attr.queName)) {
        AUD_Q_ERR("create attr for create os que failed, ret:0x%x", (unsigned)n);
        return 0;
    }
    AUD_Q_INFO("[%s] set os que attr[type:%d count:%d name:%s] ok", __func__, (int)attr.queType, (int)attr.count,
               attr.queName);
    return AudioStreamCreateOsQue(&attr);
}

// Only creates the queue; initialising and activating it is left to AudOsStreamOpen or to whoever
// receives the id. Returns 0 on every failure.
u32 AudioStreamCreateOsQue(const AudOsQueAttr *attr)
{
    if (attr == nullptr) {
        return 0;
    }
    if (!ServiceReady()) {
        AUD_Q_ERR("[%s] os que service not init", __func__);
        return 0;
    }
    AUD_Q_INFO("[%s] Create Os Queue: type[%d] count[%d] name[%s]", __func__, (int)attr->queType, (int)attr->count,
               attr->queName);
    OsShmQueAttr req{};
    snprintf(req.name, sizeof(req.name), "%s", attr->queName);
    req.sizeType = attr->queType;
    req.buffNum = attr->count;
    u32 id = 0;
    i32 rc = OsShmAdvancedBuffCreateQueue(&req, &id);
    // Id 0 counts as a failure even when the call reports success, since 0 stands for "no queue"
    // throughout these bindings.
    if (rc != 0 || id == 0) {
        AUD_Q_ERR("create os queue failed, ret[0x%x]", (unsigned)rc);
        return 0;
    }
    AUD_Q_INFO("[%s] create os queid:0x%x ", __func__, id);
    return id;
}

u8 AudOsStreamAttributeIsValid(const AudOsQueAttr *attr)
{
    if (attr == nullptr) {
        return 0;
    }
    // A row that does not own its queue must bring an id. An owner must describe a queue that can
    // be created: class 0 to 14, at least one buffer and a non-empty name.
    if (attr->isOwner == 0) {
        return attr->extQueId != 0 ? 1 : 0;
    }
    return (attr->queType <= AUD_OS_QUE_CLASS_MAX && attr->count > 0 &&
            strnlen(attr->queName, sizeof(attr->queName)) > 0)
               ? 1
               : 0;
}

u32 AudioStreamSetOsStreamAttr(AudOsQueAttr *attr, const AudOsQueAttr *row)
{
    // The row's name must end within its 32 bytes before the whole struct is copied, because later
    // code prints it as a string.
    if (attr == nullptr || row == nullptr || strnlen(row->queName, sizeof(row->queName)) >= sizeof(row->queName)) {
        AUD_Q_ERR("[%s] copy os que attr failed", __func__);
        return (u32)-1;
    }
    *attr = *row;
    return 0;
}

AudOsStream *AudOsStreamOpen(const AudOsQueAttr *attr)
{
    if (attr == nullptr) {
        AUD_Q_ERR("[%s] create os stream, failed, invalid params, attr is NULL", __func__);
        return nullptr;
    }
    if (!AudOsStreamAttributeIsValid(attr)) {
        AUD_Q_ERR("[%s] create os stream, failed, invalid params, attr is invalid", __func__);
        return nullptr;
    }
    AudOsStream *stream = new (std::nothrow) AudOsStream{};
    if (stream == nullptr) {
        return nullptr;
    }
    // Each binding keeps the service name as it was at open; a later change of the global name
    // does not reach it.
    memcpy(stream->serviceName, g_shmServiceName, sizeof(stream->serviceName));
    stream->serviceName[sizeof(stream->serviceName) - 1] = '\0';
    // A given id wins even when the row is marked as owner, so a queue is created only when
    // extQueId is 0.
    u32 id = attr->extQueId;
    if (id != 0) {
        AUD_Q_INFO("[%s] create os stream, use exist queid[0x%x]", __func__, id);
    } else {
        id = AudioStreamCreateOsQue(attr);
        if (id == 0) {
            AUD_Q_ERR("[%s] create os stream, create os que failed, queAttr[type:%u,count:%d,name:%s]", __func__,
                      attr->queType, (int)attr->count, attr->queName);
            delete stream;
            return nullptr;
        }
        AUD_Q_INFO("[%s] create os stream, create os que ok, queAttr[type:%u,count:%d,name:%s]", __func__,
                   attr->queType, (int)attr->count, attr->queName);
    }
    stream->open = 1;
    stream->queId = id;
    u32 ret = 0;
    i32 rc = OsShmAdvancedInitQueue(id, AUD_OS_QUE_OWNER);
    if (rc != 0) {
        AUD_Q_ERR("init os queue failed, ret[0x%x]", (unsigned)rc);
        ret = 1;
    } else {
        // Activation follows a successful init. If it fails, the queue is destroyed under the same
        // owner name before the binding is deleted, and the caller gets null.
        rc = OsShmAdvancedActivateQueue(id, 1);
        if (rc != 0) {
            AUD_Q_ERR("OsShmAdvancedActivateQueue failed, ret:0x%x, queId:0x%x, enable:%u", (unsigned)rc, id, 1u);
            ret = 0xE05;
            (void)OsShmAdvancedDestroyQueue(id, AUD_OS_QUE_OWNER);
        }
    }
    if (ret != 0) {
        AUD_Q_ERR("create os stream, activate failed, ret:0x%x", ret);
        delete stream;
        return nullptr;
    }
    stream->activated = 1;
    return stream;
}

void AudOsStreamClose(AudOsStream *stream)
{
    if (stream == nullptr) {
        return;
    }
    if (stream->open && stream->queId != 0) {
        // Queues taken over by id are destroyed here under the server's owner name just like those
        // created at open.
        i32 rc = OsShmAdvancedDestroyQueue(stream->queId, AUD_OS_QUE_OWNER);
        AUD_Q_INFO("AudOsStreamClose os_destroy que:0x%x, ret:0x%x", stream->queId, (unsigned)rc);
        stream->queId = 0;
    }
    delete stream;
}

u32 AudOsStreamGetId(const AudOsStream *stream)
{
    return stream == nullptr ? 0 : stream->queId;
}

// Sends one packet as one buffer. The result is len or 0, never a part: a packet that does not fit
// is refused.
u32 AudOsStreamWrite(AudOsStream *stream, const void *packet, u32 len)
{
    if (stream == nullptr || packet == nullptr || len < 1) {
        AUD_Q_ERR("[%s] AudOsStreamWriteData invalid params sizeToWrite:%d", __func__, (int)len);
        return 0;
    }
    if (!ServiceReady()) {
        return 0;
    }
    OsShmBuffer *buffer = OsShmAdvancedMemAllocBuffer(stream->queId, 0);
    if (buffer == nullptr) {
        return 0;
    }
    bool ok = false;
    // In a newly allocated buffer dataLen is taken as the room available. It is then overwritten
    // with the packet length, which is what the reader goes by.
    if (buffer->pData == nullptr || buffer->dataLen < len) {
        AUD_Q_ERR("[%s] sizeToWrite[%d] > queBuf[0]->dataLen[%u]", __func__, (int)len, buffer->dataLen);
    } else {
        memcpy(buffer->pData, packet, len);
        buffer->dataLen = len;
        i32 rc = OsShmAdvancedWriteBulkQueue(stream->queId, &buffer, 1);
        if (rc != 0) {
            AUD_Q_ERR("WriteBulkQueue Failed, ret[%d]", (int)rc);
        } else {
            ok = true;
        }
    }
    // Until the queue accepts the buffer it belongs to this function and must be freed here; after
    // a successful write the queue has it, and freeing it would pull it from under the reader.
    if (!ok) {
        if (OsShmAdvancedMemFreeBuffer(buffer) != 0) {
            AUD_Q_ERR("[%s] OsShmAdvancedMemFreeBuffer Failed", __func__);
        }
        return 0;
    }
    return len;
}

// Takes one packet from the queue. 0 covers an empty queue as well as a packet that cannot be
// delivered.
u32 AudOsStreamRead(AudOsStream *stream, void *buf, u32 size)
{
    if (stream == nullptr || buf == nullptr) {
        AUD_Q_ERR("[%s] AudOsSreamReadData invalid params, bufSize:%d", __func__, (int)size);
        return 0;
    }
    if (!ServiceReady()) {
        return 0;
    }
    OsShmBuffer *buffer = nullptr;
    if (OsShmAdvancedReadBulkQueue(stream->queId, 0, &buffer, 1) != 1 || buffer == nullptr) {
        return 0;
    }
    u32 got = 0;
    // A packet larger than the caller's buffer is dropped, not cut: 200 bytes read with size 160
    // returns 0, and the buffer is still freed below.
    if (buffer->dataLen == 0 || buffer->dataLen > size || buffer->pData == nullptr) {
        AUD_Q_ERR("[%s] bufSize[%d] < dataLen[%u]", __func__, (int)size, buffer->dataLen);
    } else {
        memcpy(buf, buffer->pData, buffer->dataLen);
        got = buffer->dataLen;
    }
    if (OsShmAdvancedMemFreeBuffer(buffer) != 0) {
        AUD_Q_ERR("[%s] OsShmAdvancedMemFreeBuffer Failed", __func__);
    }
    return got;
}

i32 AudOsStreamWaitData(const AudOsStream *stream, u32 timeoutMs, u32 (*done)(void *arg), void *arg)
{
    if (stream == nullptr || stream->queId == 0 || !ServiceReady()) {
        return -1;
    }
    return OsShmAdvancedWaitQueue(stream->queId, timeoutMs, done, arg);
}

void AudOsStreamWake(const AudOsStream *stream)
{
    if (stream != nullptr && stream->queId != 0 && ServiceReady()) {
        (void)OsShmAdvancedWakeQueue(stream->queId);
    }
}

void AudioClearOSBuffQ(u32 queId, u32 portId)
{
    if (queId == 0) {
        AUD_Q_INFO("AudioClearOSBuffQ queId[0x%x]", 0u);
        return;
    }
    if (!ServiceReady()) {
        return;
    }
    // Buffers are taken out singly until a read yields none. A failed free is logged and still
    // counted, so the loop goes on to the next buffer; portId serves only the log.
    int freed = 0;
    for (;;) {
        OsShmBuffer *buffer = nullptr;
        if (OsShmAdvancedReadBulkQueue(queId, 0, &buffer, 1) != 1 || buffer == nullptr) {
            break;
        }
        i32 rc = OsShmAdvancedMemFreeBuffer(buffer);
        if (rc != 0) {
            AUD_Q_ERR("OsShmAdvancedMemFreeBuffer Failed, ret[0x%x], queId[0x%x]", (unsigned)rc, queId);
        }
        freed++;
    }
    AUD_Q_INFO("AudioClearOSBuffQ queId[0x%x] freeTimes[%d] portId[0x%x]", queId, freed, portId);
}

void AudDeinitOsShmQueue(void)
{
    AUD_Q_INFO("enter");
    // The flag drops first, so calls that check it from here on turn back before the service is
    // left. The name is wiped last because the deinit and the log still need it.
    g_serviceReady.store(0, std::memory_order_release);
    i32 rc = OsShmAdvancedQueueDeinit(g_shmServiceName);
    AUD_Q_INFO("OsShmAdvancedQueueDeinit ret[0x%x], g_shmServiceName[%s]", (unsigned)rc, g_shmServiceName);
    memset(g_shmServiceName, 0, sizeof(g_shmServiceName));
}

// Must run before the service name is cleared: an empty name gives an empty history, and
// AudDeinitHistoryOsShmQueue then has no service to leave.
void AudSetHistoryOsShmQueue(void)
{
    int n = snprintf(g_shmHistoryName, sizeof(g_shmHistoryName), "%s", g_shmServiceName);
    if (n < 0) {
        AUD_Q_ERR("SetHistoryOsShm strcpy_s fail, ret:%d!", n);
    }
}

void AudDeinitHistoryOsShmQueue(void)
{
    if (g_shmHistoryName[0] != '\0') {
        (void)OsShmAdvancedQueueDeinit(g_shmHistoryName);
    }
    memset(g_shmHistoryName, 0, sizeof(g_shmHistoryName));
}

// Only stops new queue work through the flag; the name stays and the service is not left.
void AudDeinitService(void)
{
    AUD_Q_INFO("AudDeinitService");
    g_serviceReady.store(0, std::memory_order_release);
}

void AudOsStreamDeInit(void)
{
    memset(g_shmServiceName, 0, sizeof(g_shmServiceName));
}

void AudioStreamTaskDeinit(void)
{
    memset(g_shmServiceName, 0, sizeof(g_shmServiceName));
}

u32 AudioStartDeinitTimer(void)
{
    AUD_Q_INFO("AudioStartDeinitTimer");
    // A running timer counts as success and keeps its tick count, so repeated calls do not extend
    // the wait.
    if (g_deinitTimer != nullptr) {
        return 0;
    }
    OsTmrInfo info{};
    info.interval10Ms = 2;
    info.tmrType = 1;
    info.callback = DeinitTimerTick;
    // Reset before the timer is created, because the callback may run as soon as it exists.
    g_deinitTicks = 0;
    return OsTmrCreate(&info, &g_deinitTimer) == 0 ? 0u : (u32)-1;
}

u32 AudOsStreamInit(void)
{
    // This server is never the host of the queue service.
    g_serviceReady.store(0, std::memory_order_release);
    memset(g_shmServiceName, 0, sizeof(g_shmServiceName));
    return 0;
}

void AudioStreamTaskInit(void)
{
    memset(g_shmServiceName, 0, sizeof(g_shmServiceName));
}

u32 AudOsStreamServiceServerInit(const char *name, u32 length)
{
    (void)name;
    (void)length;
    AUD_Q_ERR("[%s] not a os que service server", __func__);
    return (u32)-1;
}
