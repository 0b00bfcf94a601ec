/*
 * Video channel records: the channel map (stream number to VidChanInfo,
 * the per-poll state of the receive path) and g_stmNoToChanMgnt (stream
 * number to VidStreamParam, the configuration as the client last sent it),
 * each with its own lock.
 *
 * Lock order: the channel map's lock before g_stmChanMgntLock. Create and
 * delete take them one after the other, never both at once; a receive poll
 * holds the channel map's lock throughout and the packet functions it calls
 * take only g_stmChanMgntLock, for single lookups and copies.
 *
 * The maps are created on first use and never destroyed, so a stream-layer
 * thread still running at process exit never meets a destroyed map.
 */
#include <assert.h>
#include <string.h>

#include <atomic>
#include <map>
#include <mutex>
#include <thread>

#include "vid_channel.h"
#include "vid_log.h"

namespace {

/* A mutex that knows its holder, so that the users of a record handed out
 * under it can assert that it is held. */
class OwnedMutex {
public:
    void lock()
    {
        mutex_.lock();
        owner_.store(std::this_thread::get_id(), std::memory_order_relaxed);
    }
    void unlock()
    {
        owner_.store(std::thread::id(), std::memory_order_relaxed);
        mutex_.unlock();
    }
    bool HeldByMe() const { return owner_.load(std::memory_order_relaxed) == std::this_thread::get_id(); }

private:
    std::mutex mutex_;
    std::atomic<std::thread::id> owner_{};
};

struct ChanInfoMap {
    OwnedMutex lock;
    std::map<u32, VidChanInfo> records;   /* guarded by lock */
};

ChanInfoMap &ChanMap()
{
    static ChanInfoMap *map = new ChanInfoMap();
    return *map;
}

std::mutex &g_stmChanMgntLock()
{
    static std::mutex *lock = new std::mutex();
    return *lock;
}

/* Guarded by g_stmChanMgntLock. */
std::map<u32, VidStreamParam> &g_stmNoToChanMgnt()
{
    static std::map<u32, VidStreamParam> *map = new std::map<u32, VidStreamParam>();
    return *map;
}

}  // namespace

u32 VidProcCreateChannel(u32 strmNo)
{
    {
        ChanInfoMap &chans = ChanMap();
        std::lock_guard<OwnedMutex> guard(chans.lock);
        if (chans.records.find(strmNo) == chans.records.end()) {
            VidChanInfo info;
            memset(&info, 0, sizeof(info));
            info.strmNo = strmNo;
            chans.records.emplace(strmNo, info);
            VID_LOG(VID_LOG_INFO, "rtpStmNo[%u] vidchannelInfo init success", strmNo);
        } else {
            VID_LOG(VID_LOG_INFO, "rtpStmNo[%u] vidchannelInfo has been inited!", strmNo);
        }
    }
    std::lock_guard<std::mutex> guard(g_stmChanMgntLock());
    std::map<u32, VidStreamParam> &params = g_stmNoToChanMgnt();
    if (params.find(strmNo) == params.end()) {
        VidStreamParam param;
        memset(&param, 0, sizeof(param));
        params.emplace(strmNo, param);
        VID_LOG(VID_LOG_INFO, "rtpStmNo[%u] ChanMgnt init success", strmNo);
    } else {
        VID_LOG(VID_LOG_INFO, "rtpStmNo[%u] ChanMgnt has been inited!", strmNo);
    }
    return 0;
}

u32 VidProcDeleteChannel(u32 strmNo)
{
    {
        ChanInfoMap &chans = ChanMap();
        std::lock_guard<OwnedMutex> guard(chans.lock);
        if (chans.records.erase(strmNo) != 0) {
            VID_LOG(VID_LOG_INFO, "vidchannelInfo rtpStmNo[%u] delete success", strmNo);
        } else {
            VID_LOG(VID_LOG_INFO, "vidchannelInfo rtpStmNo[%u] not exist!", strmNo);
        }
    }
    std::lock_guard<std::mutex> guard(g_stmChanMgntLock());
    if (g_stmNoToChanMgnt().erase(strmNo) != 0) {
        VID_LOG(VID_LOG_INFO, "ChanMgnt rtpStmNo[%u] delete success", strmNo);
    } else {
        VID_LOG(VID_LOG_INFO, "ChanMgnt rtpStmNo[%u] not exist!", strmNo);
    }
    return 0;
}

u32 VidSetStreamParam(u32 strmNo, const VidStreamParam *param)
{
    if (param == nullptr) {
        VID_LOG_NULL("param");
        return 1;
    }
    std::lock_guard<std::mutex> guard(g_stmChanMgntLock());
    auto it = g_stmNoToChanMgnt().find(strmNo);
    if (it == g_stmNoToChanMgnt().end()) {
        VID_LOG(VID_LOG_ERR, "this vidchan is not create %u", strmNo);
        return 1;
    }
    VidStreamParam &stored = it->second;
    stored.payload = param->payload;
    stored.dtmfPayload = param->dtmfPayload;
    stored.ssrc = param->ssrc;
    stored.isFixed = param->isFixed;
    stored.bitrate = param->bitrate;
    stored.lineBitrate = param->lineBitrate;
    stored.jbms = param->jbms;
    stored.sample = param->sample;
    stored.extendId = param->extendId;
    stored.arq = param->arq;
    stored.reserved = param->reserved;
    stored.antiloss = param->antiloss;
    stored.proto = param->proto;
    stored.configured = 1;
    stored.streamType = VID_STRM_MEDIA(strmNo);
    return 0;
}

u32 VidCopyStreamParam(u32 strmNo, VidStreamParam *out)
{
    if (out == nullptr) {
        return 1;
    }
    std::lock_guard<std::mutex> guard(g_stmChanMgntLock());
    auto it = g_stmNoToChanMgnt().find(strmNo);
    if (it == g_stmNoToChanMgnt().end()) {
        return 1;
    }
    *out = it->second;
    return 0;
}

void VidLockChanInfoMap(void)
{
    ChanMap().lock.lock();
}

void VidUnlockChanInfoMap(void)
{
    ChanMap().lock.unlock();
}

VidChanInfo *VidGetChanInfoByChanNo(u32 strmNo)
{
    ChanInfoMap &chans = ChanMap();
    assert(chans.lock.HeldByMe());
    auto it = chans.records.find(strmNo);
    return it != chans.records.end() ? &it->second : nullptr;
}
