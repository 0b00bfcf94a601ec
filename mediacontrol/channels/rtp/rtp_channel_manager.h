/*
 * RtpChannelManager: the media object 0x3000000 ("RtpChannel") of the RTP
 * channel module. It creates and owns the RtpChannel controls (at most 128,
 * one per slot; a channel id's low byte is its slot, and so is the low byte
 * of its media-process stream number), starts the media-process client,
 * keeps the media-process stream users of its channels, owns the network
 * buffer pool that every channel shares, and moves media-process events onto
 * the media-control server task to the channel they name.
 *
 * StaticFunc holds the four RTP-buffer callbacks that the video engine calls
 * from its own threads; they touch only the queue-to-stream map (under its
 * own mutex) and the media-process client's direct buffer calls.
 *
 * Threads: everything else runs on the media-control server task. Create,
 * destroy and event delivery hold the media lock (Media::GetLock), which is
 * also every channel's lock. The delayed pool release waits on one worker
 * thread of the manager (made at the first release, joined when the manager
 * goes) and hands its work to the server task through SyncCallback;
 * cancelling it never waits for that hand-over (see PoolReleaser).
 */
#ifndef RTP_CHANNEL_MANAGER_H
#define RTP_CHANNEL_MANAGER_H

#include <stdint.h>

#include <chrono>
#include <condition_variable>
#include <list>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "media.h"
#include "media_control.h"
#include "media_module_interfaces.h"
#include "media_rtp_parameters.h"
#include "media_utils.h"
#include "mediaprocess_msg.h"
#include "nuvi_base.h"
#include "nuvi_video_notify.h"

class RtpChannel;

#define RTP_CHANNEL_MEDIA_ID 0x3000000
#define RTP_CHANNEL_MEDIA_NAME "RtpChannel"
#define RTP_CHANNEL_MAX 128u
#define RTP_LOG_LINE_NUM 6u
/* Delay of the pool release when the video engine moves the packets. */
#define RTP_POOL_RELEASE_DELAY_MS 3000
/* Buffers of the pool when the capability gives none. */
#define RTP_POOL_DEFAULT_BUFFERS 12000u
#define RTP_POOL_QUEUE_OWNER "MCServer"
#define RTP_CAP_VIDEO_CALLBACK "is_support_videocallback"
#define RTP_CAP_POOL_BUFFERS "network_pool_queue_num"

class NUVI_API RtpChannelManager : public Media, public RtpManagerInterface {
public:
    RtpChannelManager();
    ~RtpChannelManager() override;

    /* ---- Media ---- */
    MediaInterface::AsInterface* Interfaces() override;
    /* Keeps the load text (the server's shared-memory name) and starts the
     * media-process client. */
    void OnRegisterMedia(const Parameters& parameters) override;
    void OnDeregisterMedia() override;
    /* A new channel in the first free slot; null with "No resource" when all
     * 128 are taken. The argument is not used. */
    MediaControl* CreateControl(unsigned id) override;
    void DestoryControl(MediaControl& control) override;

    /* ---- RtpManagerInterface: 0 success, 0xFFFFFFFF (-1) failure ---- */
    unsigned InitializeMediaProcess() override;
    /* One multi-flow request for every (stream id, bit rate). */
    unsigned RequestMultiFlowControl(std::unordered_map<unsigned, unsigned>& bitrates) override;
    /* lineId below RTP_LOG_LINE_NUM; sent at once when the media process is
     * initialised, else at initialisation. */
    int SetLogPrintTh(unsigned lineId, const RtpLogPrintTh& th) override;
    /* Fills the real-time statistics of each record, keyed by stream id. */
    unsigned UpdateRtpStatisticInfo(std::unordered_map<unsigned, std::unique_ptr<RtpParameters>>& records) override;
    unsigned DispatchMsg(const char* data, unsigned length) override;

    /* ---- what the channels and the module entry use ---- */
    /* The manager once the media process was initialised, else null. */
    static RtpChannelManager* GetInstance();
    uint32_t GetGlobalBufferPool() const;
    /* The channel of a stream number: its slot, when the channel there has
     * that stream number; else null. */
    RtpChannel* GetChannelController(uint32_t strmNo) const;
    /* The channel whose control part is control, else null. */
    RtpChannel* GetChannel(ZOrizaControl& control) const;
    /* Every other channel drops a fixed SSRC equal to ssrc. */
    void CheckFixedSsrc(uint32_t strmNo, uint32_t ssrc);
    /* Puts the channel into its user context's list, creating the
     * media-process user for the first one (after initialising the media
     * process again when that failed before). */
    void AttachStrmUser(RtpChannel& channel);
    /* Takes it out; the last one releases the media-process user. */
    void DetachStrmUser(RtpChannel& channel);
    static void UpdateStrmNoMap(uint32_t queue, uint32_t strmNo);
    static void DelStrmNoMap(uint32_t queue);

    /* ---- events ---- */
    /* Client event thread: runs ProcessEvent on the server task and waits. */
    static void ProcessCallBack(StreamNotifyType event, u32 strmNo, void* data);
    /* Server task: hands the event to the channel of strmNo. */
    static void ProcessEvent(StreamNotifyType event, uint32_t strmNo, void* data);
    /* Calls OnHidNotify on every RtpManagerNotify observer. */
    void RecvHidNotify(const char* data, uint32_t length);

    /* A pool exists and its delayed release is under way. */
    bool IsPoolReleasePending() const;

private:
    /* The delayed release of the pool: one worker thread that sleeps until
     * a release is armed, waits out its delay and then runs the release on
     * the server task. Arm and Cancel never wait for the worker; a release
     * that is handed over after a cancel finds a channel (or no pool) and
     * does nothing. The worker lives until the releaser goes, so no finished
     * thread is ever left unjoined. */
    class PoolReleaser {
    public:
        explicit PoolReleaser(RtpChannelManager& owner) : manager_(owner) {}
        /* Joins the worker; a hand-over under way ends first (the server
         * task answers it or the hand-over times out). */
        ~PoolReleaser();
        PoolReleaser(const PoolReleaser&) = delete;
        PoolReleaser& operator=(const PoolReleaser&) = delete;
        /* (Re)arms the release for delay from now; false when no worker
         * could be started. */
        bool Arm(std::chrono::milliseconds delay);
        void Cancel();
        /* Armed and not yet handed over. */
        bool Armed() const;

    private:
        void Run();
        RtpChannelManager& manager_;
        mutable std::mutex lock_;
        std::condition_variable wake_;
        bool armed_ = false;                           /* guarded by lock_ */
        bool quit_ = false;                            /* guarded by lock_ */
        std::chrono::steady_clock::time_point due_;    /* guarded by lock_ */
        std::thread worker_;                           /* server task only */
    };

    using Media::GenerateId;
    /* (random 24 bits) << 8 | first free slot; 0 when every slot is taken. */
    uint32_t GenerateId();
    void InitMediaProcess();
    /* The media-process service may come up after this module: a user that
     * is about to be made first initialises it again when that failed.
     * Only the first failed retry is logged. */
    void RetryMediaProcess();
    void SendLogThresholds();
    void InitGlobalBufferPool();
    void DeInitGlobalBufferPool();
    void DeInitGlobalBufferPoolExecute();
    void OnDestroyQueueTimerTimeout();
    void StartPoolRelease();
    bool AllSlotsEmpty() const;

    std::vector<RtpChannel*> channels_;                         /* slot table */
    std::vector<std::list<RtpChannel*>> users_;                 /* by user context id */
    std::unordered_map<uint32_t, uint32_t> userHandles_;        /* user context id -> user handle */
    const uint32_t logLineNum_ = RTP_LOG_LINE_NUM;
    std::vector<MediaProcessLogThreshold> logThresholds_;
    uint32_t globalBufferPool_ = 0;
    bool mpInitialised_ = false; /* the last initialisation succeeded */
    bool mpRetryLogged_ = false;
    PoolReleaser releaser_{*this};
    std::minstd_rand random_;
};

/* The callbacks handed to the video engine (NuviVideoSetCallback). */
class NUVI_API StaticFunc {
public:
    static u32 ReadRtpBuffer(u32 queueId, NuviVideoQueueBuffer** buffers, u32 count);
    static u32 WriteRtpBuffer(u32 queueId, NuviVideoQueueBuffer** buffers, u32 count);
    static NuviVideoQueueBuffer* AllocateRtpBuffer(u32 size);
    static u32 FreeRtpBuffer(NuviVideoQueueBuffer* buffer);
    /* The stream number mapped to a queue, 0 when none is. */
    static uint32_t GetStrmNoByQueueId(uint32_t queueId);
    static void SetVideoCallback();
};

#endif /* RTP_CHANNEL_MANAGER_H */
