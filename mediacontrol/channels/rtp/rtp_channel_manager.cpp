/*
 * The RTP channel manager (see rtp_channel_manager.h): channel slots, stream
 * users, the shared network buffer pool with its delayed release, event
 * delivery to the channels, and the video engine's buffer callbacks.
 *
 * Lock order: a stream's own lock, then the media lock, then the pool
 * releaser's lock; the queue-to-stream map's mutex is taken alone. Events
 * reach the channels, and through them the streams, with the media lock
 * released.
 */
#include "rtp_channel_manager.h"

#include <assert.h>
#include <string.h>
#include <time.h>

#include <algorithm>
#include <new>
#include <system_error>

#include "media_capability.h"
#include "media_logger.h"
#include "media_parameters.h"
#include "media_stream.h"
#include "media_sync_callback.h"
#include "mediaprocess_client.h"
#include "os_queue.h"
#include "rtp_channel.h"

namespace {

const char kSource[] = "RtpChannelManager";

// The macro expands inside the calling function, so __FUNCTION__ and __LINE__ name the caller;
// level is given without its MediaLogger prefix.
#define RTP_MGR_LOG(level, ...) \
    MediaLogger::LogPrint(MediaLogger::level, __FUNCTION__, kSource, __LINE__, __VA_ARGS__)
// Declares a local object called note that lives to the end of the enclosing scope, so use it at
// most once per scope.
#define RTP_MGR_NOTE() InvokeNote note(kSource, __FUNCTION__, __LINE__)

// The same bits as -1, so the unsigned interface results match the int ones.
const unsigned kFailed = 0xFFFFFFFFu;
const uint32_t kSlotMask = 0xffu;
// 24 bits, because GenerateId shifts them left by 8 and the id must still fit in 32 bits.
const uint32_t kRandomMask = 0xffffffu;

RtpChannelManager* g_instance = nullptr; /* server task only */
std::string g_octValue;                  /* server task only */

std::mutex g_strmNoMapLock;
// Allocated on first use and never deleted, so a video engine thread that calls back during
// process exit still finds a live map. The returned reference may be used only while the mutex is
// held.
std::unordered_map<uint32_t, uint32_t>& StrmNoMap() /* guarded by g_strmNoMapLock */
{
    static std::unordered_map<uint32_t, uint32_t>* map = new std::unordered_map<uint32_t, uint32_t>();
    return *map;
}

} // namespace

// The slot table gets its full size here with null entries; channels are later placed into slots
// and never appended. The time seed makes the random part of the ids differ between runs.
RtpChannelManager::RtpChannelManager()
    : Media(RTP_CHANNEL_MEDIA_ID, RTP_CHANNEL_MEDIA_NAME), channels_(RTP_CHANNEL_MAX, nullptr),
      logThresholds_(RTP_LOG_LINE_NUM, MediaProcessLogThreshold{0, 0, 0}),
      random_(static_cast<std::minstd_rand::result_type>(time(nullptr)))
{
}

// Cancel only disarms. The worker is joined when releaser_ is destroyed, which happens before the
// pool id and the slot table go because it is declared after them.
RtpChannelManager::~RtpChannelManager() { releaser_.Cancel(); }

MediaInterface::AsInterface* RtpChannelManager::Interfaces() { return static_cast<RtpManagerInterface*>(this); }

/* ---- registration ---- */

void RtpChannelManager::OnRegisterMedia(const Parameters& parameters)
{
    g_octValue = parameters.GetOctValue();
    RTP_MGR_LOG(LEVEL_INFO, "on register rtp channel %s", g_octValue.c_str());
    // With delayed initialisation nothing starts here; the first CreateControl then calls
    // InitMediaProcess.
    if (!IsNeedDelayInitMp()) {
        InitMediaProcess();
    }
}

void RtpChannelManager::OnDeregisterMedia()
{
    /* The channels go first, while the tables still find them: each deletes
     * its media-process stream and releases its user. */
    ClearController();
    // A delayed release may be armed by now. It is dropped because the pool is released directly
    // in the next step.
    releaser_.Cancel();
    DeInitGlobalBufferPoolExecute();
    // Must come after the pool release: AllSlotsEmpty is also true for a table without slots, so
    // clearing first would hide a channel that is still in place.
    channels_.clear();
    users_.clear();
    // Another manager may be the registered one; its pointer is left alone.
    if (g_instance == this) {
        g_instance = nullptr;
    }
    mpInitialised_ = false;
    mpRetryLogged_ = false;
}

/* ---- channels ---- */

uint32_t RtpChannelManager::GenerateId()
{
    // Takes the lowest free slot. Example: random bits 0xABCDEF and free slot 5 give 0xABCDEF00 |
    // 0x05 = 0xABCDEF05. The 128 slots fit in the low byte, so slot and random bits never overlap.
    for (uint32_t slot = 0; slot < channels_.size(); slot++) {
        if (channels_[slot] == nullptr) {
            return (static_cast<uint32_t>(random_()) & kRandomMask) << 8 | slot;
        }
    }
    return 0;
}

MediaControl* RtpChannelManager::CreateControl(unsigned)
{
    // The lock is held from choosing the slot to filling it, since GenerateId does not reserve the
    // slot it returns.
    std::lock_guard<std::recursive_mutex> guard(GetLock());
    uint32_t id = GenerateId();
    if (id == 0) {
        RTP_MGR_LOG(LEVEL_ERROR, "No resource");
        return nullptr;
    }
    RtpChannel* channel = new (std::nothrow) RtpChannel(*this, id);
    if (channel == nullptr) {
        RTP_MGR_LOG(LEVEL_ERROR, "create controller failed.");
        return nullptr;
    }
    // Filled before the pool steps below: a release that was already handed over then sees an
    // occupied slot and leaves the pool alone.
    channels_[id & kSlotMask] = channel;
    // Does nothing once a manager is registered, so this matters only for the first channel after
    // a delayed initialisation.
    InitMediaProcess();
    // A pool still waiting for its delayed release is kept and reused; InitGlobalBufferPool
    // creates one only when the id is 0.
    releaser_.Cancel();
    InitGlobalBufferPool();
    return channel;
}

void RtpChannelManager::DestoryControl(MediaControl& control)
{
    std::lock_guard<std::recursive_mutex> guard(GetLock());
    // A control that is not in the slot table is ignored, so a second call for the same channel
    // finds nothing as long as the slot is empty.
    RtpChannel* channel = GetChannel(control);
    if (channel == nullptr) {
        return;
    }
    uint32_t slot = channel->GetChannelId() & kSlotMask;
    if (slot < channels_.size() && channels_[slot] == channel) {
        // Cleared before the delete, so lookups by stream number or by control no longer return
        // the channel while its destructor runs.
        channels_[slot] = nullptr;
        delete channel;
    }
    // Has an effect only when the channel just removed was the last one.
    DeInitGlobalBufferPool();
}

RtpChannelManager* RtpChannelManager::GetInstance() { return g_instance; }

uint32_t RtpChannelManager::GetGlobalBufferPool() const { return globalBufferPool_; }

RtpChannel* RtpChannelManager::GetChannelController(uint32_t strmNo) const
{
    // The low byte picks the slot and the whole number is then compared. With 0xABCDEF05 in slot
    // 5, a late event for 0x12345605 also leads to slot 5 but gets null. The bound check is needed
    // because a byte reaches 255 and the table ends at 127.
    uint32_t slot = strmNo & kSlotMask;
    if (slot >= channels_.size() || channels_[slot] == nullptr || channels_[slot]->GetStrmNo() != strmNo) {
        return nullptr;
    }
    return channels_[slot];
}

RtpChannel* RtpChannelManager::GetChannel(ZOrizaControl& control) const
{
    // Compares addresses after converting each channel to its control base, as an object with
    // several bases can have a different address for each. The argument is never cast down, so a
    // control of another kind simply yields null.
    for (RtpChannel* channel : channels_) {
        if (channel != nullptr && static_cast<ZOrizaControl*>(channel) == &control) {
            return channel;
        }
    }
    return nullptr;
}

bool RtpChannelManager::AllSlotsEmpty() const
{
    return std::all_of(channels_.begin(), channels_.end(), [](const RtpChannel* c) { return c == nullptr; });
}

void RtpChannelManager::CheckFixedSsrc(uint32_t strmNo, uint32_t ssrc)
{
    // The stream that reports the SSRC is skipped; otherwise it would reset its own value.
    for (RtpChannel* channel : channels_) {
        if (channel != nullptr && channel->GetStrmNo() != strmNo) {
            channel->CheckFixedSsrc(strmNo, ssrc);
        }
    }
}

/* ---- stream users ---- */

void RtpChannelManager::AttachStrmUser(RtpChannel& channel)
{
    RTP_MGR_NOTE();
    const RtpParameters& parameters = channel.GetParameters();
    // Without a user context the channel joins no list and its user handle stays as it was.
    if (!parameters.IsSet(RtpParameters::USER_CONTEXT_ID)) {
        return;
    }
    uint32_t user = parameters.userContextId;
    if (user < users_.size()) {
        const std::list<RtpChannel*>& list = users_[user];
        // Attaching twice is harmless to the list: a channel appears in it once, so one detach is
        // enough.
        if (std::find(list.begin(), list.end(), &channel) != list.end()) {
            return;
        }
    } else {
        /* The id is the media-process user type: one beyond the types is
         * refused before the table grows to it. */
        if (user > MP_USER_RDC) {
            RTP_MGR_LOG(LEVEL_ERROR, "user context id %u is out of range", user);
            return;
        }
        // The id is used as an index, so an accepted id 3 grows an empty table to four lists, 0 to
        // 3.
        users_.resize(static_cast<size_t>(user) + 1);
    }
    // Looked up only after the resize, because growing the vector can move the lists and
    // invalidate earlier references.
    std::list<RtpChannel*>& list = users_[user];
    // An empty list means that no media-process user exists for this id. When creation fails the
    // list stays empty, so the next attach tries again.
    if (list.empty()) {
        RetryMediaProcess();
        uint32_t handle = 0;
        if (NuvzOrizaProcessInitUser(user, &handle) != 0) {
            RTP_MGR_LOG(LEVEL_ERROR, "NuvzOrizaProcessInitUser error userid = %u", user);
            return;
        }
        userHandles_[user] = handle;
    }
    list.push_back(&channel);
    // Channels with the same user context share one handle; the first of them created it.
    channel.SetStrmUser(userHandles_[user]);
}

void RtpChannelManager::DetachStrmUser(RtpChannel& channel)
{
    RTP_MGR_NOTE();
    const RtpParameters& parameters = channel.GetParameters();
    // The list is found through the current userContextId, so it must still be the id used at
    // attach. The lists hold plain pointers, so a channel has to be detached before it is deleted.
    uint32_t user = parameters.userContextId;
    if (user >= users_.size()) {
        return;
    }
    std::list<RtpChannel*>& list = users_[user];
    auto it = std::find(list.begin(), list.end(), &channel);
    if (it == list.end()) {
        return;
    }
    list.erase(it);
    // The handle is read from the channel, which therefore must keep it until this call. Erasing
    // the map entry goes with the empty list: the next attach creates a new user.
    if (list.empty()) {
        (void)NuvzOrizaProcessDeInitStrmUser(channel.GetStrmUser());
        userHandles_.erase(user);
    }
}

/* ---- media process ---- */

void RtpChannelManager::InitMediaProcess()
{
    if (g_instance != nullptr) {
        return;
    }
    // Set whether or not the initialisation succeeds, so this function does its work once; after a
    // failure the further attempts come from RetryMediaProcess. While it is null, ProcessEvent
    // drops every event.
    g_instance = this;
    mpInitialised_ = InitializeMediaProcess() == 0;
    SendLogThresholds();
}

void RtpChannelManager::RetryMediaProcess()
{
    // Nothing to retry when the client is up, when this manager has not been through
    // InitMediaProcess, or when no server name was registered.
    if (mpInitialised_ || g_instance != this || g_octValue.empty()) {
        return;
    }
    u32 ret = NuvzOrizaProcessInitialize(2, g_octValue.c_str(), ProcessCallBack);
    if (ret != 0) {
        if (!mpRetryLogged_) {
            mpRetryLogged_ = true;
            RTP_MGR_LOG(LEVEL_ERROR, "MediaProcess init at user attach failed:%#x, retried at the next users!", ret);
        }
        return;
    }
    mpInitialised_ = true;
    RTP_MGR_LOG(LEVEL_INFO, "MediaProcess:%s init succeed!", g_octValue.c_str());
    // Sent again after a late start, including values that SetLogPrintTh stored in the meantime.
    SendLogThresholds();
}

void RtpChannelManager::SendLogThresholds()
{
    for (uint32_t line = 0; line < logLineNum_; line++) {
        const MediaProcessLogThreshold& th = logThresholds_[line];
        // A failure is only logged, and the remaining lines are still sent.
        u32 ret = NuvzOrizaProcessSetLogThreshold(line, &th);
        RTP_MGR_LOG(LEVEL_INFO, "set log threshold ret %d, lineId %u, loss %u, jitter %u, delay %u",
                    static_cast<int>(ret), line, th.loss, th.jitter, th.delay);
    }
}

unsigned RtpChannelManager::InitializeMediaProcess()
{
    RTP_MGR_NOTE();
    if (g_octValue.empty()) {
        RTP_MGR_LOG(LEVEL_ERROR, "Init mp failed, g_octValue is empty!");
        return kFailed;
    }
    u32 ret = NuvzOrizaProcessInitialize(2, g_octValue.c_str(), ProcessCallBack);
    if (ret != 0) {
        RTP_MGR_LOG(LEVEL_ERROR, "MediaProcess init failed:%#x!", ret);
        return kFailed;
    }
    RTP_MGR_LOG(LEVEL_INFO, "MediaProcess:%s init succeed!", g_octValue.c_str());
    return 0;
}

int RtpChannelManager::SetLogPrintTh(unsigned lineId, const RtpLogPrintTh& th)
{
    RTP_MGR_NOTE();
    // Six lines, so ids 0 to 5 pass and 6 is refused.
    if (lineId >= logLineNum_) {
        RTP_MGR_LOG(LEVEL_ERROR, "invalid lineId %d", static_cast<int>(lineId));
        return -1;
    }
    // Stored before anything is sent, so the value survives a failed send and goes out again with
    // the next SendLogThresholds.
    MediaProcessLogThreshold& stored = logThresholds_[lineId];
    stored.loss = th.loss;
    stored.jitter = th.jitter;
    stored.delay = th.delay;
    // No manager has started the client yet. Storing counts as success, because InitMediaProcess
    // sends the whole table.
    if (g_instance == nullptr) {
        return 0;
    }
    u32 ret = NuvzOrizaProcessSetLogThreshold(lineId, &stored);
    RTP_MGR_LOG(LEVEL_INFO, "NuvzOrizaProcessSetLogThreshold ret %d, lineId %u, loss %u, jitter %u, delay %u",
                static_cast<int>(ret), lineId, stored.loss, stored.jitter, stored.delay);
    return ret == 0 ? 0 : -1;
}

unsigned RtpChannelManager::DispatchMsg(const char* data, unsigned length)
{
    return NuvzOrizaProcesssMsgDispatch(data, length);
}

/* ---- flows and statistics ---- */

namespace {

/* The RTP channel in the stream of a stream id, or null (logged). */
RtpChannel* ChannelOfStream(RtpChannelManager& manager, unsigned streamId, const char* noStream,
                            const char* noChannel)
{
    // Both text arguments are used as format strings and must each hold exactly one unsigned
    // conversion, for the stream id.
    ZOrizaStream* stream = ZOrizaStream::QueryStreamById(streamId);
    if (stream == nullptr) {
        MediaLogger::LogPrint(MediaLogger::LEVEL_ERROR, "ChannelOfStream", kSource, __LINE__, noStream, streamId);
        return nullptr;
    }
    ZOrizaControl* control = stream->GetController(RTP_CHANNEL_MEDIA_ID);
    if (control == nullptr) {
        MediaLogger::LogPrint(MediaLogger::LEVEL_ERROR, "ChannelOfStream", kSource, __LINE__, noChannel,
                              stream->StreamId());
        return nullptr;
    }
    return manager.GetChannel(*control);
}

} // namespace

unsigned RtpChannelManager::RequestMultiFlowControl(std::unordered_map<unsigned, unsigned>& bitrates)
{
    RTP_MGR_NOTE();
    std::lock_guard<std::recursive_mutex> guard(GetLock());
    // Refusing an empty map guarantees that last is set when the request is sent; the upper bound
    // keeps count inside flows.items.
    if (bitrates.empty() || bitrates.size() > MP_FLOW_ITEM_MAX) {
        RTP_MGR_LOG(LEVEL_ERROR, "flow count %zu is out of range", bitrates.size());
        return kFailed;
    }
    StreamMultiFlow flows;
    memset(&flows, 0, sizeof(flows));
    uint32_t count = 0;
    RtpChannel* last = nullptr;
    for (const auto& entry : bitrates) {
        RtpChannel* channel = ChannelOfStream(*this, entry.first, "get stream error, streamId %#x",
                                              "Get rtp from stream failed, streamId %#x.");
        // One unresolved stream fails the whole request. Nothing has been sent at that point, so
        // no stream gets a partial change.
        if (channel == nullptr) {
            return kFailed;
        }
        flows.items[count].ssrc = channel->GetParameters().ssrc;
        flows.items[count].rate = entry.second;
        count++;
        last = channel;
    }
    flows.num = count;
    // A single request carries all flows, each named by its SSRC, and goes out on the stream
    // visited last. The map is unordered, so which stream that is must not matter. Two entries
    // give num = 2 and one send.
    if (NuvzOrizaProcessSendMultiFlowRequest(last->GetStrmNo(), &flows) != 0) {
        RTP_MGR_LOG(LEVEL_ERROR, "NuvzOrizaProcessSendMultiFlowRequest failed.");
        return kFailed;
    }
    return 0;
}

unsigned RtpChannelManager::UpdateRtpStatisticInfo(
    std::unordered_map<unsigned, std::unique_ptr<RtpParameters>>& records)
{
    std::lock_guard<std::recursive_mutex> guard(GetLock());
    size_t n = records.size();
    if (n == 0) {
        return 0;
    }
    // Bounds the fixed array below, which gets one entry per record.
    if (n > MP_STAT_INFO_MAX) {
        RTP_MGR_LOG(LEVEL_ERROR, "stream count %zu is over %u", n, MP_STAT_INFO_MAX);
        return kFailed;
    }
    StreamStatisticInfo infos[MP_STAT_INFO_MAX];
    memset(infos, 0, sizeof(infos));
    // The results are matched by stream number, while the caller's records are keyed by stream id;
    // this map leads back.
    std::unordered_map<uint32_t, unsigned> streamIds; /* stream number -> stream id */
    size_t i = 0;
    for (const auto& entry : records) {
        RtpChannel* channel = ChannelOfStream(*this, entry.first, "get inst failed! streamId:%#x",
                                              "get rtp control failled! streamId:%#x");
        if (channel != nullptr) {
            infos[i].strmNo = channel->GetStrmNo();
            streamIds[channel->GetStrmNo()] = entry.first;
        }
        // Advances even without a channel, leaving a zeroed entry. With three records and no
        // channel for the second, infos[1].strmNo stays 0, three entries are still queried, and
        // the loop below skips the middle one.
        i++;
    }
    (void)NuvzOrizaProcessGetStatisticInfos(static_cast<u32>(n), infos);
    for (size_t k = 0; k < n; k++) {
        if (infos[k].strmNo == 0) {
            continue;
        }
        RtpChannel* channel = GetChannelController(infos[k].strmNo);
        auto id = streamIds.find(infos[k].strmNo);
        if (channel == nullptr || id == streamIds.end()) {
            continue;
        }
        auto record = records.find(id->second);
        // A null record in the caller's map is passed over; the others are still filled.
        if (record != records.end() && record->second) {
            channel->UpdateRealFromRtpManager(*record->second, infos[k].stats);
        }
    }
    return 0;
}

/* ---- events ---- */

void RtpChannelManager::ProcessCallBack(StreamNotifyType event, u32 strmNo, void* data)
{
    SyncCallback callback;
    // Only the data pointer is handed over, so the client's buffer must stay valid until Run
    // returns.
    callback.SetCallback(&RtpChannelManager::ProcessEvent, event, static_cast<uint32_t>(strmNo), data);
    (void)callback.Run();
}

void RtpChannelManager::ProcessEvent(StreamNotifyType event, uint32_t strmNo, void* data)
{
    RtpChannelManager* manager = g_instance;
    if (manager == nullptr) {
        return;
    }
    /* Channels are made and closed on this task only, so the channel found
     * stays while its event is delivered without the media lock. */
    RtpChannel* channel = nullptr;
    {
        std::lock_guard<std::recursive_mutex> guard(manager->GetLock());
        channel = manager->GetChannelController(strmNo);
    }
    // Handled before the channel check, because this event goes to the manager's observers and
    // needs no matching channel. Its data must hold MP_HID_NOTIFY_LEN bytes, as no length comes
    // with it.
    if (event == STREAM_NOTIFY_HID) {
        if (data != nullptr) {
            manager->RecvHidNotify(static_cast<const char*>(data), MP_HID_NOTIFY_LEN);
        }
        return;
    }
    // Reached for instance when an event arrives after its channel has left the slot table.
    if (channel == nullptr) {
        RTP_MGR_LOG(LEVEL_ERROR, "ProcessEvent not find controller, strmNo = %#x, eventId:%d.", strmNo,
                    static_cast<int>(event));
        return;
    }
    switch (event) {
    case STREAM_NOTIFY_FLOW_REQUEST:
        if (data != nullptr) {
            channel->RecvFlowRequest(*static_cast<const StreamMultiFlow*>(data));
        }
        break;
    case STREAM_NOTIFY_FLOW_INDICATION:
        if (data != nullptr) {
            channel->RecvFlowIndication(*static_cast<const StreamMultiFlow*>(data));
        }
        break;
    case STREAM_NOTIFY_IFRAME_REQUEST:
        channel->RecvIframeRequest();
        break;
    case STREAM_NOTIFY_BITRATE_REQUEST:
    case STREAM_NOTIFY_REDUCE_BITRATE:
        if (data != nullptr) {
            uint32_t rate = 0;
            // Copied bytewise, so the event data need not be aligned for a 32-bit read. Both bit
            // rate events carry the same four bytes and differ only in the method called.
            memcpy(&rate, data, sizeof(rate));
            if (event == STREAM_NOTIFY_BITRATE_REQUEST) {
                channel->RecvBitrateReq(rate);
            } else {
                channel->RecvReduceSendBitRate(rate);
            }
        }
        break;
    case STREAM_NOTIFY_PAYLOAD_CHANGED:
        if (data != nullptr) {
            channel->RecvPayloadChanged(*static_cast<const uint8_t*>(data));
        }
        break;
    case STREAM_NOTIFY_FEC_REQUEST:
        if (data != nullptr) {
            StreamFecAdjust fec;
            memcpy(&fec, data, sizeof(fec));
            channel->RecvFecRequest(fec);
        }
        break;
    default:
        break;
    }
}

void RtpChannelManager::RecvHidNotify(const char* data, uint32_t length)
{
    ForEachObserver<RtpManagerNotify>([&](RtpManagerNotify& notify) { notify.OnHidNotify(data, length); });
}

/* ---- the network buffer pool ---- */

void RtpChannelManager::InitGlobalBufferPool()
{
    RTP_MGR_NOTE();
    // Every channel creation comes through here; a non-zero id means the shared pool exists
    // already.
    if (globalBufferPool_ != 0) {
        return;
    }
    int32_t count = MediaGetCapability(RTP_CAP_POOL_BUFFERS);
    // A missing, zero or negative capability value falls back to the default of 12000 buffers.
    uint32_t buffers = count > 0 ? static_cast<uint32_t>(count) : RTP_POOL_DEFAULT_BUFFERS;
    (void)NuvzOrizaProcessBuffCreateQueue(0, &globalBufferPool_, buffers);
    (void)OsShmAdvancedInitQueue(globalBufferPool_, RTP_POOL_QUEUE_OWNER);
    (void)OsShmAdvancedActivateQueue(globalBufferPool_, 1);
    RTP_MGR_LOG(LEVEL_INFO, "create buffer pool size %u id %u ", buffers, globalBufferPool_);
}

void RtpChannelManager::DeInitGlobalBufferPool()
{
    RTP_MGR_NOTE();
    if (globalBufferPool_ == 0 || !AllSlotsEmpty()) {
        return;
    }
    // With the video callback capability the pool outlives the last channel by 3000 ms; a channel
    // created in that time cancels the release and takes the pool over. Otherwise it is freed at
    // once.
    if (MediaGetCapability(RTP_CAP_VIDEO_CALLBACK) != 0) {
        StartPoolRelease();
        return;
    }
    DeInitGlobalBufferPoolExecute();
}

void RtpChannelManager::DeInitGlobalBufferPoolExecute()
{
    std::lock_guard<std::recursive_mutex> guard(GetLock());
    // Checked again because the delayed path gets here later: a channel may have been created, or
    // the pool released, since the timer was armed. The lock is recursive, so DestoryControl can
    // get here while holding it.
    if (globalBufferPool_ == 0 || !AllSlotsEmpty()) {
        return;
    }
    (void)OsShmAdvancedActivateQueue(globalBufferPool_, 0);
    (void)OsShmAdvancedDestroyQueue(globalBufferPool_, RTP_POOL_QUEUE_OWNER);
    (void)NuvzOrizaProcessBuffFreeQueue(globalBufferPool_);
    RTP_MGR_LOG(LEVEL_INFO, "release buffer pool id %u", globalBufferPool_);
    // Zero marks the pool as gone, which makes a second release do nothing and lets
    // InitGlobalBufferPool create a new one.
    globalBufferPool_ = 0;
}

void RtpChannelManager::OnDestroyQueueTimerTimeout()
{
    // Runs on the releaser's worker thread; the slot table and the pool id are touched only after
    // the switch to the server task.
    SyncCallback callback;
    callback.SetCallback(&RtpChannelManager::DeInitGlobalBufferPoolExecute, this);
    (void)callback.Run();
}

void RtpChannelManager::StartPoolRelease()
{
    // Without a worker nobody would ever run the delayed release, so the pool is freed immediately
    // instead.
    if (!releaser_.Arm(std::chrono::milliseconds(RTP_POOL_RELEASE_DELAY_MS))) {
        DeInitGlobalBufferPoolExecute();
    }
}

bool RtpChannelManager::IsPoolReleasePending() const
{
    return globalBufferPool_ != 0 && releaser_.Armed();
}

RtpChannelManager::PoolReleaser::~PoolReleaser()
{
    {
        // The flag changes under the lock, so the worker cannot miss the wake-up between testing
        // quit_ and starting to wait.
        std::lock_guard<std::mutex> guard(lock_);
        quit_ = true;
        armed_ = false;
    }
    wake_.notify_all();
    if (worker_.joinable()) {
        worker_.join();
    }
}

bool RtpChannelManager::PoolReleaser::Arm(std::chrono::milliseconds delay)
{
    // Joinable from the first start until the destructor joins it, so repeated arming reuses the
    // one thread.
    if (!worker_.joinable()) {
        try {
            worker_ = std::thread(&PoolReleaser::Run, this);
        } catch (const std::system_error&) {
            RTP_MGR_LOG(LEVEL_ERROR, "pool release worker not started");
            return false;
        }
    }
    {
        std::lock_guard<std::mutex> guard(lock_);
        armed_ = true;
        // Due time and flag change together under the lock. Re-arming replaces the time: armed at
        // 0 ms and again at 2000 ms with a delay of 3000 ms, the release falls due at 5000 ms.
        due_ = std::chrono::steady_clock::now() + delay;
    }
    wake_.notify_all();
    return true;
}

void RtpChannelManager::PoolReleaser::Cancel()
{
    {
        std::lock_guard<std::mutex> guard(lock_);
        armed_ = false;
    }
    wake_.notify_all();
}

bool RtpChannelManager::PoolReleaser::Armed() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return armed_;
}

void RtpChannelManager::PoolReleaser::Run()
{
    std::unique_lock<std::mutex> guard(lock_);
    while (!quit_) {
        if (!armed_) {
            // Idle until Arm or the destructor notifies; a spurious wake-up just repeats the
            // checks.
            wake_.wait(guard);
            continue;
        }
        if (wake_.wait_until(guard, due_) != std::cv_status::timeout) {
            continue; /* re-armed, cancelled or told to quit: look again */
        }
        // A timeout alone is not enough: while the worker was getting the lock back, the release
        // may have been cancelled or moved to a later time.
        if (!armed_ || std::chrono::steady_clock::now() < due_) {
            continue;
        }
        // Cleared before the hand-over, so an Arm that arrives during it is not overwritten and
        // leads to a further round.
        armed_ = false;
        // The lock must be free here: the server task that has to answer the hand-over may itself
        // be in Arm or Cancel waiting for this lock, and both threads would block.
        guard.unlock();
        manager_.OnDestroyQueueTimerTimeout();
        guard.lock();
    }
}

/* ---- queue map and video engine callbacks ---- */

void RtpChannelManager::UpdateStrmNoMap(uint32_t queue, uint32_t strmNo)
{
    std::lock_guard<std::mutex> guard(g_strmNoMapLock);
    // An existing mapping of the queue is replaced, so a queue leads to one stream at a time.
    StrmNoMap()[queue] = strmNo;
}

void RtpChannelManager::DelStrmNoMap(uint32_t queue)
{
    std::lock_guard<std::mutex> guard(g_strmNoMapLock);
    StrmNoMap().erase(queue);
}

uint32_t StaticFunc::GetStrmNoByQueueId(uint32_t queueId)
{
    // The number is returned by value and the mutex released, so the callers below do not hold it
    // during their buffer calls.
    std::lock_guard<std::mutex> guard(g_strmNoMapLock);
    auto it = StrmNoMap().find(queueId);
    return it == StrmNoMap().end() ? 0 : it->second;
}

u32 StaticFunc::ReadRtpBuffer(u32 queueId, NuviVideoQueueBuffer** buffers, u32 count)
{
    // For example, with queue 7 mapped to stream 0xABCDEF05 the read goes to that stream. An
    // unmapped queue passes stream number 0.
    return NuvzOrizaProcessReadRtpBuffer(GetStrmNoByQueueId(queueId), reinterpret_cast<void**>(buffers), count);
}

u32 StaticFunc::WriteRtpBuffer(u32 queueId, NuviVideoQueueBuffer** buffers, u32 count)
{
    return NuvzOrizaProcessWriteRtpBuffer(GetStrmNoByQueueId(queueId), reinterpret_cast<void**>(buffers), count);
}

NuviVideoQueueBuffer* StaticFunc::AllocateRtpBuffer(u32 size)
{
    (void)size; /* every pool buffer has the pool's size */
    return static_cast<NuviVideoQueueBuffer*>(NuvzOrizaProcessAllocateRtpBuffer());
}

u32 StaticFunc::FreeRtpBuffer(NuviVideoQueueBuffer* buffer) { return NuvzOrizaProcessFreeRtpBuffer(buffer); }

void StaticFunc::SetVideoCallback()
{
    NuviVideoCallback callbacks;
    // Clears the whole structure first, so a member not assigned below is handed over as zero.
    memset(&callbacks, 0, sizeof(callbacks));
    callbacks.eventCallback = nullptr;
    // The static_cast makes the compiler check the signature against the callback type before the
    // cast to void* discards it; without it a changed parameter list would go unnoticed. The same
    // holds for the next three.
    callbacks.readRtpBuffers = reinterpret_cast<void*>(static_cast<NuviVideoRtpBuffersFunc>(ReadRtpBuffer));
    callbacks.writeRtpBuffers = reinterpret_cast<void*>(static_cast<NuviVideoRtpBuffersFunc>(WriteRtpBuffer));
    callbacks.allocRtpBuffer = reinterpret_cast<void*>(static_cast<NuviVideoAllocRtpBufferFunc>(AllocateRtpBuffer));
    callbacks.freeRtpBuffer = reinterpret_cast<void*>(static_cast<NuviVideoFreeRtpBufferFunc>(FreeRtpBuffer));
    u32 ret = NuviVideoSetCallback(&callbacks);
    if (ret != 0) {
        MediaLogger::LogPrint(MediaLogger::LEVEL_ERROR, __FUNCTION__, kSource, __LINE__,
                              "set video callback error[%#x]", ret);
    }
}
