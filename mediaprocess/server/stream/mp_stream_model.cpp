/*
 * Stream layer data model: the global context with its stream map, the
 * lookups by id, type and stream number, the lock operations that double as
 * liveness checks, channel allocation and the users' queue tables with the
 * peer-queue references behind them.
 */
#include <string.h>

#include "media_process_log.h"
#include "mp_stream_internal.h"
#include "os_queue.h"

// Keeps the records that the data path and the pacing code work on. Callers find a user or channel
// through a lookup, then take its lock through a StrmLock call that also tells whether the record
// is still in use, and release it when done. StrmAllocChannel enters a stream in the global map
// under its stream number, which is what the channel lookup later reads. StrmSetQueue and
// StrmDelQueue change a user's queue table and the shared peer-queue counts together, and
// StrmFreeQueue relies on those counts before it destroys a queue.
#define MP_LOG_SOURCE "mp_stream_model"

StrmGlobal g_strm;

namespace {

const char *const kErrTags[] = {"STRM_ERR_INITUSER", "STRM_ERR_ENABLECHANNEL", "STRM_ERR_BINDADDRESS"};
const char *const kServerModule = "MPServer";

/* Queues the server is attached to as client, with their references;
 * guarded by the stream lock. */
struct {
    // Slots 0 to count - 1 are in use, without gaps, each with a different queue id and at least
    // one reference.
    StrmPeerQueue entries[STRM_PEER_QUEUE_NUM];
    u32 count;
} g_peerQueues;

void AddPeerQueue(u32 queueId)
{
    for (u32 i = 0; i < g_peerQueues.count; ++i) {
        if (g_peerQueues.entries[i].queueId == queueId) {
            g_peerQueues.entries[i].refs++;
            return;
        }
    }
    if (g_peerQueues.count < STRM_PEER_QUEUE_NUM) {
        g_peerQueues.entries[g_peerQueues.count].queueId = queueId;
        g_peerQueues.entries[g_peerQueues.count].refs = 1;
        g_peerQueues.count++;
    }
}

void DelPeerQueue(u32 queueId)
{
    for (u32 i = 0; i < g_peerQueues.count; ++i) {
        if (g_peerQueues.entries[i].queueId != queueId) {
            continue;
        }
        if (g_peerQueues.entries[i].refs > 1) {
            g_peerQueues.entries[i].refs--;
            return;
        }
        // Closes the gap so that the used slots stay contiguous: removing index 1 of 4 moves the
        // two entries behind it down by one.
        memmove(&g_peerQueues.entries[i], &g_peerQueues.entries[i + 1],
                (g_peerQueues.count - i - 1) * sizeof(StrmPeerQueue));
        g_peerQueues.count--;
        g_peerQueues.entries[g_peerQueues.count] = StrmPeerQueue{};
        return;
    }
}

StrmUser *Users()
{
    return __atomic_load_n(&g_strm.pstUserArray, __ATOMIC_ACQUIRE);
}

bool ChannelMatches(const StrmChannel *channel, u32 dir)
{
    return channel->owner != nullptr && MP_STRM_DIR(channel->strmNo) == dir;
}

}  // namespace

bool StrmStrmNoValid(u32 strmNo)
{
    // Bounds the type and the slot before StrmMapIndex computes with them. The mask requires bits
    // 10 to 15 to be clear, so a number with 0x0400 set is refused whatever its other parts are.
    return MP_STRM_TYPE(strmNo) < STRM_SESSION_NUM && (strmNo & 0xFC00u) == 0 && MP_STRM_SLOT(strmNo) < STRM_SLOT_NUM;
}

u32 StrmMapIndex(u32 strmNo)
{
    // The map is laid out by type, then direction, then slot: type 1, direction 1, slot 3 gives
    // (STRM_DIR_NUM + 1) * STRM_SLOT_NUM + 3. Nothing is checked here, so callers run
    // StrmStrmNoValid first.
    return MP_STRM_TYPE(strmNo) * (STRM_DIR_NUM * STRM_SLOT_NUM) + MP_STRM_DIR(strmNo) * STRM_SLOT_NUM +
           MP_STRM_SLOT(strmNo);
}

/* The lookups take the stream lock for the moment of reading; the records
 * never move, and the caller's lock operation checks that one still lives. */
StrmUser *StrmCheckUserById(u32 userId)
{
    StrmUser *users = Users();
    if (users == nullptr || userId < 1 || userId > STRM_USER_NUM) {
        return nullptr;
    }
    // Ids start at 1, so id 1 is element 0; id 0 was refused above and would have indexed before
    // the array.
    StrmUser *user = &users[userId - 1];
    (void)OsMutexLock(&g_strm.lock);
    bool inUse = user->inUse != 0;
    (void)OsMutexUnLock(&g_strm.lock);
    return inUse ? user : nullptr;
}

StrmUser *StrmCheckUserByStrmId(u32 userType)
{
    StrmUser *users = Users();
    if (users == nullptr) {
        return nullptr;
    }
    StrmUser *found = nullptr;
    (void)OsMutexLock(&g_strm.lock);
    // Stops at the first match, so of two users with one type the lower slot wins. Ending through
    // the condition keeps a single unlock for both outcomes.
    for (u32 i = 0; i < STRM_USER_NUM && found == nullptr; ++i) {
        if (users[i].inUse != 0 && users[i].userType == userType) {
            found = &users[i];
        }
    }
    (void)OsMutexUnLock(&g_strm.lock);
    return found;
}

StrmChannel *StrmCheckChannelByStrmNo(u32 strmNo)
{
    if (Users() == nullptr || !StrmStrmNoValid(strmNo)) {
        return nullptr;
    }
    (void)OsMutexLock(&g_strm.lock);
    StrmChannel *channel = g_strm.map[StrmMapIndex(strmNo)];
    (void)OsMutexUnLock(&g_strm.lock);
    return channel;
}

u32 StreamGetUserIdFromStrmNo(u32 strmNo)
{
    StrmChannel *channel = StrmCheckChannelByStrmNo(strmNo);
    if (channel == nullptr || !StrmLockChannel(channel)) {
        return MP_RESULT_NO_USER;
    }
    // StrmLockChannel has confirmed channel->owner, so only the session's own owner still needs a
    // null test.
    u32 id = channel->owner->owner != nullptr ? channel->owner->owner->id : MP_RESULT_NO_USER;
    StrmUnlockChannel(channel);
    return id;
}

u32 StreamGetUserIdFromStrmUser(u32 userType)
{
    StrmUser *user = StrmCheckUserByStrmId(userType);
    return user != nullptr ? user->id : MP_RESULT_NO_USER;
}

u32 StreamGetStrmNoFromUser(u32 userId, u32 mediaType, u32 dir)
{
    StrmUser *user = StrmCheckUserById(userId);
    // The media type indexes sessions below, so it is checked here, and before the lock, so that
    // this return leaves nothing locked.
    if (user == nullptr || mediaType >= STRM_SESSION_NUM || !StrmLockUser(user)) {
        return STRM_INVALID_STRM_NO;
    }
    StrmChannel *channel = StrmGetChannel(&user->sessions[mediaType], dir);
    u32 strmNo = channel != nullptr ? channel->strmNo : STRM_INVALID_STRM_NO;
    StrmUnlockUser(user);
    return strmNo;
}

u32 StreamGetStrmNoFromOrignal(u32 slot, u32 dir, u32 mediaMask)
{
    if (slot >= STRM_SLOT_NUM || dir >= STRM_DIR_NUM) {
        return STRM_INVALID_STRM_NO;
    }
    // Bit i of mediaMask selects types[i]: mask 1 asks for video, 2 for aux, and 3 tries video
    // first and aux only if video has no channel.
    const u32 types[] = {MP_SESSION_VIDEO, MP_SESSION_AUX};
    for (u32 i = 0; i < 2; ++i) {
        if ((mediaMask & (1u << i)) == 0) {
            continue;
        }
        u32 strmNo = MP_STRM_NO(types[i], dir, slot);
        if (StrmCheckChannelByStrmNo(strmNo) != nullptr) {
            return strmNo;
        }
    }
    return STRM_INVALID_STRM_NO;
}

StrmChannel *StrmGetChannel(StrmSession *session, u32 dir)
{
    return StrmChannelIterator(session, dir, nullptr);
}

StrmChannel *StrmChannelIterator(StrmSession *session, u32 dir, StrmChannel *channel)
{
    if (session == nullptr) {
        return nullptr;
    }
    // The search resumes one past the given channel, so a channel at index 2 continues at 3. The
    // subtraction is defined only for a channel of this same session.
    u32 start = channel == nullptr ? 0 : static_cast<u32>(channel - session->channels) + 1;
    for (u32 i = start; i < STRM_CHANNEL_NUM; ++i) {
        if (ChannelMatches(&session->channels[i], dir)) {
            return &session->channels[i];
        }
    }
    return nullptr;
}

StrmChannel *StrmGetActiveChannel(StrmSession *session, u32 dir)
{
    for (StrmChannel *c = StrmGetChannel(session, dir); c != nullptr; c = StrmChannelIterator(session, dir, c)) {
        if (c->rtp != 0) {
            return c;
        }
    }
    return nullptr;
}

u32 StrmActiveChannel(StrmSession *session, u32 dir)
{
    u32 n = 0;
    for (StrmChannel *c = StrmGetChannel(session, dir); c != nullptr; c = StrmChannelIterator(session, dir, c)) {
        n += c->rtp != 0 ? 1u : 0u;
    }
    return n;
}

StrmChannel *StrmGetChannelByHandle(StrmSession *session, u64 rtp)
{
    // Handle 0 means no RTP instance and would match idle channels, so it is refused. The search
    // below covers both directions.
    if (session == nullptr || rtp == 0) {
        return nullptr;
    }
    for (u32 i = 0; i < STRM_CHANNEL_NUM; ++i) {
        if (session->channels[i].owner != nullptr && session->channels[i].rtp == rtp) {
            return &session->channels[i];
        }
    }
    return nullptr;
}

const char *StrmGetErrTag(u32 index)
{
    return index < sizeof(kErrTags) / sizeof(kErrTags[0]) ? kErrTags[index] : "";
}

bool StrmLockUser(StrmUser *user)
{
    if (user == nullptr || user->lock == nullptr || OsMutexLock(user->lock) != 0) {
        return false;
    }
    // Tested only once the lock is held, because the user may have been released while this thread
    // waited. True leaves the lock held for StrmUnlockUser; false leaves nothing held.
    if (user->inUse == 0) {
        (void)OsMutexUnLock(user->lock);
        return false;
    }
    return true;
}

void StrmUnlockUser(StrmUser *user)
{
    (void)OsMutexUnLock(user->lock);
}

bool StrmLockSession(StrmSession *session)
{
    if (session == nullptr || session->lock == nullptr || OsMutexLock(session->lock) != 0) {
        return false;
    }
    if (session->owner == nullptr) {
        (void)OsMutexUnLock(session->lock);
        return false;
    }
    return true;
}

void StrmUnlockSession(StrmSession *session)
{
    (void)OsMutexUnLock(session->lock);
}

bool StrmLockChannel(StrmChannel *channel)
{
    if (channel == nullptr || channel->lock == nullptr || OsMutexLock(channel->lock) != 0) {
        return false;
    }
    // Past this test callers may follow channel->owner without a null check for as long as they
    // hold the lock.
    if (channel->owner == nullptr) {
        (void)OsMutexUnLock(channel->lock);
        return false;
    }
    return true;
}

void StrmUnlockChannel(StrmChannel *channel)
{
    (void)OsMutexUnLock(channel->lock);
}

StrmChannel *StrmAllocChannel(StrmSession *session, u32 strmNo)
{
    if (session == nullptr || !StrmStrmNoValid(strmNo)) {
        return nullptr;
    }
    StrmChannel *result = nullptr;
    (void)OsMutexLock(session->lock);
    u32 index = StrmMapIndex(strmNo);
    // The map condition does two jobs: a number already in use never enters the loop, and filling
    // the map entry ends it after one slot. The result stays null for a taken number or a session
    // with no free slot.
    for (u32 i = 0; i < STRM_CHANNEL_NUM && g_strm.map[index] == nullptr; ++i) {
        StrmChannel *channel = &session->channels[i];
        if (channel->owner != nullptr) {
            continue;
        }
        g_strm.map[index] = channel;
        channel->strmNo = strmNo;
        channel->clockRate = STRM_DEFAULT_CLOCK_RATE;
        channel->jitterLen = STRM_DEFAULT_JITTER_LEN;
        channel->owner = session;
        channel->codecQueueId = 0;
        channel->lastReadSeq = 0;
        result = channel;
    }
    (void)OsMutexUnLock(session->lock);
    return result;
}

/* Every queue-table entry holds one peer reference of its queue id, so a
 * rebind moves the reference and a stream the full table cannot record
 * holds none: a queue is busy exactly while a recorded stream names it. */
void StrmSetQueue(StrmUser *user, u32 queueId, u32 strmNo, u8 serverTransfer)
{
    i32 ret = OsShmAdvancedInitQueue(queueId, kServerModule);
    if (ret != 0) {
        MP_LOG(MP_LOG_ERROR, "init queue %#x as %s failed:%d", queueId, kServerModule, ret);
    }
    for (u32 i = 0; i < user->queueNum; ++i) {
        if (user->queues[i].strmNo == strmNo) {
            // The new reference is taken before the old one is dropped, so rebinding to the same
            // queue counts 1, 2, 1 and the entry does not leave the table in between.
            AddPeerQueue(queueId);
            DelPeerQueue(user->queues[i].queueId);
            // Only these two fields change; lastSeq and dropFlag carry over to the new queue.
            user->queues[i].queueId = queueId;
            user->queues[i].serverTransfer = serverTransfer;
            return;
        }
    }
    if (user->queueNum >= STRM_QUEUE_NUM) {
        MP_LOG(MP_LOG_ERROR, "queue table of user %u full, stream %#x not recorded", user->id, strmNo);
        return;
    }
    AddPeerQueue(queueId);
    // queueNum is both the length and the first free index: with 3 entries the new one takes index
    // 3 and the length becomes 4.
    StrmQueueEntry *entry = &user->queues[user->queueNum++];
    *entry = StrmQueueEntry{};
    entry->queueId = queueId;
    entry->strmNo = strmNo;
    entry->serverTransfer = serverTransfer;
}

void StrmDelQueue(StrmUser *user, u32 strmNo)
{
    for (u32 i = 0; i < user->queueNum; ++i) {
        if (user->queues[i].strmNo != strmNo) {
            continue;
        }
        // Copied first, because the shift overwrites this entry.
        u32 queueId = user->queues[i].queueId;
        memmove(&user->queues[i], &user->queues[i + 1], (user->queueNum - i - 1) * sizeof(StrmQueueEntry));
        user->queueNum--;
        user->queues[user->queueNum] = StrmQueueEntry{};
        DelPeerQueue(queueId);
        return;
    }
}

u32 StrmGetQueueId(StrmUser *user, u32 strmNo)
{
    for (u32 i = 0; i < user->queueNum; ++i) {
        if (user->queues[i].strmNo == strmNo) {
            return user->queues[i].queueId;
        }
    }
    // Marks a stream without a recorded queue; callers must test for it before using the result as
    // an id.
    return 0xFFFFFFFFu;
}

bool IsPeerQueue(u32 queueId)
{
    return StrmPeerQueueRefs(queueId) != 0;
}

u32 StrmPeerQueueRefs(u32 queueId)
{
    for (u32 i = 0; i < g_peerQueues.count; ++i) {
        if (g_peerQueues.entries[i].queueId == queueId) {
            return g_peerQueues.entries[i].refs;
        }
    }
    return 0;
}

u32 StrmFreeQueue(u32 queueId)
{
    if (Users() == nullptr) {
        return MP_RESULT_FAIL;
    }
    (void)OsMutexLock(&g_strm.lock);
    u32 pool = RtpApiGetBufferPool();
    // The buffer pool is removed by its own call, and the test for 0 keeps queue id 0 from
    // matching an absent pool. A busy queue is left alone, yet the caller gets MP_RESULT_OK, so
    // that result does not prove the queue is gone.
    if (pool != 0 && pool == queueId) {
        (void)RtpApiRemoveBufferPool();
    } else if (IsPeerQueue(queueId)) {
        MP_LOG(MP_LOG_WARNING, "queue %#x is busy", queueId);
    } else {
        (void)OsShmAdvancedDestroyQueue(queueId, kServerModule);
    }
    (void)OsMutexUnLock(&g_strm.lock);
    return MP_RESULT_OK;
}

// Must run again after a change to enabledByDir: the stored flag is a snapshot, and while it is 1
// StrmRecvThread posts a screen send pass in each round.
void StrmUpdateScreenSendActive(void)
{
    StrmUser *screen = StrmCheckUserByStrmId(MP_USER_SCREEN);
    StrmUser *conf = StrmCheckUserByStrmId(MP_USER_CONF);
    u32 confSend = conf != nullptr ? conf->enabledByDir[MP_DIR_SEND] : 0;
    // read by the receive thread without the stream lock
    __atomic_store_n(
        &g_strm.screenSendActive,
        (screen != nullptr && screen->enabledByDir[MP_DIR_SEND] > 0 && confSend < STRM_SCREEN_CONF_SEND_MAX) ? 1u : 0u,
        __ATOMIC_RELEASE);
}
