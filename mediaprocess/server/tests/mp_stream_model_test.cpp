// Stream layer data model: stream-number checks, lookups by id, type and
// number, the lock operations as liveness checks, the channel and queue
// table limits, peer-queue references and the screen-send-active flag.
#include <gtest/gtest.h>

#include "mp_stream_fixture.h"
#include "rtp_buffer.h"

namespace {

using mpstream::InitUser;
using mpstream::StreamTest;
using mpstream::StrmNos;

// Adds nothing to StreamTest but a suite name. The plain TEST at the end uses another suite name,
// because gtest does not allow TEST and TEST_F in one suite.
class StrmModelTest : public StreamTest {};

TEST_F(StrmModelTest, NumbersOutOfRangeAreFoundByNoLookup)
{
    InChild([] {
        u32 user = InitUser(MP_USER_CONF);
        // Each of the first four values breaks one field and keeps the others in range, so a
        // refusal can be traced to that field's check.
        const u32 bad[] = {
            MP_STRM_NO(MP_SESSION_VIDEO, 4, 1),     // direction 4
            MP_STRM_NO(3, MP_DIR_SEND, 1),          // media type 3
            MP_STRM_NO(MP_SESSION_AUDIO, MP_DIR_SEND, 255),  // slot 255
            MP_STRM_NO(MP_SESSION_AUDIO, 0x40, 1),  // a high direction bit
            0xFFFFFFFFu,
        };
        for (u32 strmNo : bad) {
            // The add is refused with 1, and the two lookups below must agree with it. A number
            // that a lookup took but the add refused would name a stream that cannot exist.
            EXPECT_EQ(1u, StreamAddStrmToUser(user, strmNo)) << std::hex << strmNo;
            EXPECT_EQ(nullptr, StrmCheckChannelByStrmNo(strmNo)) << std::hex << strmNo;
            EXPECT_EQ(MP_RESULT_NO_USER, StreamGetUserIdFromStrmNo(strmNo)) << std::hex << strmNo;
        }
        // The edges of the valid range are taken.
        for (u32 strmNo : {MP_STRM_NO(MP_SESSION_AUX, MP_DIR_SENDRECV, 254), MP_STRM_NO(0, 0, 0)}) {
            // Slot 254 is the last one taken, as 255 is refused above. The all-zero number is a
            // valid stream, so 0 cannot be used to mean "no stream".
            EXPECT_EQ(0u, StreamAddStrmToUser(user, strmNo)) << std::hex << strmNo;
            EXPECT_EQ(user, StreamGetUserIdFromStrmNo(strmNo)) << std::hex << strmNo;
        }
    });
}

TEST_F(StrmModelTest, UsersAreNumberedOneToSix)
{
    InChild([] {
        EXPECT_EQ(nullptr, StrmCheckUserById(1));  // not in use yet
        u32 ids[STRM_USER_NUM];
        for (u32 t = 0; t < STRM_USER_NUM; ++t) {
            // Types count from 0 and ids from 1: type 0 gets id 1, and the last type gets id
            // STRM_USER_NUM. Mixing the two up reaches the neighbouring user.
            ids[t] = InitUser(t);
            EXPECT_EQ(t + 1, ids[t]);
            EXPECT_EQ(ids[t], StrmCheckUserById(ids[t])->id);
            EXPECT_EQ(ids[t], StreamGetUserIdFromStrmUser(t));
        }
        // Id 0 belongs to no user, so a zeroed id is not taken for the first one.
        EXPECT_EQ(nullptr, StrmCheckUserById(0));
        EXPECT_EQ(nullptr, StrmCheckUserById(7));
        EXPECT_EQ(MP_RESULT_NO_USER, StreamGetUserIdFromStrmUser(STRM_USER_NUM));
    });
}

TEST_F(StrmModelTest, CleanedRecordsRefuseTheirLock)
{
    InChild([] {
        u32 user = InitUser(MP_USER_CONF);
        u32 strmNo = MP_STRM_NO(MP_SESSION_VIDEO, MP_DIR_SEND, 3);
        ASSERT_EQ(0u, StreamAddStrmToUser(user, strmNo));
        // The channel, user and session pointers are fetched while the stream exists. Deleting it
        // wipes its number from the record, so a later lookup could not lead back to the same
        // memory.
        StrmChannel *channel = StrmCheckChannelByStrmNo(strmNo);
        ASSERT_NE(nullptr, channel);
        StrmUser *record = StrmCheckUserById(user);
        StrmSession *session = channel->owner;
        ASSERT_TRUE(StrmLockChannel(channel));
        StrmUnlockChannel(channel);

        ASSERT_EQ(0u, StreamDelStrm(strmNo));
        // The record is still readable after the delete, and the refused lock is what tells a
        // holder of an old pointer that it is dead. A refused lock is not held, so no unlock
        // follows.
        EXPECT_FALSE(StrmLockChannel(channel));
        EXPECT_EQ(STRM_INVALID_STRM_NO, channel->strmNo);
        // Deleting the session's only stream leaves the session alive; it ends with its user
        // below.
        ASSERT_TRUE(StrmLockSession(session));
        StrmUnlockSession(session);

        ASSERT_EQ(0u, StreamDeInitStrmUser(user));
        EXPECT_FALSE(StrmLockSession(session));
        EXPECT_FALSE(StrmLockUser(record));
        EXPECT_EQ(STRM_INVALID_USER_TYPE, record->userType);
    });
}

TEST_F(StrmModelTest, ASessionHoldsThirtyFourChannels)
{
    InChild([] {
        u32 user = InitUser(MP_USER_CONF);
        for (u32 strmNo : StrmNos(MP_SESSION_VIDEO, MP_DIR_SEND, 0, STRM_CHANNEL_NUM)) {
            ASSERT_EQ(0u, StreamAddStrmToUser(user, strmNo)) << std::hex << strmNo;
        }
        // The number itself is valid and differs from the first video stream only in direction.
        // Its refusal shows that send and receive channels share one table per session.
        u32 extra = MP_STRM_NO(MP_SESSION_VIDEO, MP_DIR_RECV, 0);
        EXPECT_EQ(1u, StreamAddStrmToUser(user, extra));
        EXPECT_EQ(nullptr, StrmCheckChannelByStrmNo(extra));
        // Another session of the user still has room.
        EXPECT_EQ(0u, StreamAddStrmToUser(user, MP_STRM_NO(MP_SESSION_AUDIO, MP_DIR_RECV, 0)));
        // A freed slot is taken again.
        ASSERT_EQ(0u, StreamDelStrm(MP_STRM_NO(MP_SESSION_VIDEO, MP_DIR_SEND, 7)));
        // The same number that was refused above now fits, although the deleted stream had another
        // slot number and direction. A place in the table is tied to neither.
        EXPECT_EQ(0u, StreamAddStrmToUser(user, extra));
    });
}

TEST_F(StrmModelTest, ChannelsAreWalkedInSlotOrderByDirection)
{
    InChild([] {
        u32 user = InitUser(MP_USER_CONF);
        // Directions alternate and the slot numbers fall (9, 5, 2, 1), so a walk sorted by number
        // would give a different result from one in order of adding.
        const u32 added[] = {MP_STRM_NO(1, MP_DIR_RECV, 9), MP_STRM_NO(1, MP_DIR_SEND, 5), MP_STRM_NO(1, MP_DIR_RECV, 2),
                             MP_STRM_NO(1, MP_DIR_SEND, 1)};
        for (u32 strmNo : added) {
            ASSERT_EQ(0u, StreamAddStrmToUser(user, strmNo));
        }
        StrmSession *session = &StrmCheckUserById(user)->sessions[MP_SESSION_VIDEO];
        std::vector<u32> recv;
        for (StrmChannel *c = StrmGetChannel(session, MP_DIR_RECV); c != nullptr;
             c = StrmChannelIterator(session, MP_DIR_RECV, c)) {
            recv.push_back(c->strmNo);
        }
        // Channel slots are taken in order of adding.
        EXPECT_EQ((std::vector<u32>{added[0], added[2]}), recv);
        // With send slots 5 and 1 present the answer is 5, the first one added and not the lowest
        // number.
        EXPECT_EQ(added[1], StreamGetStrmNoFromUser(user, MP_SESSION_VIDEO, MP_DIR_SEND));
        EXPECT_EQ(STRM_INVALID_STRM_NO, StreamGetStrmNoFromUser(user, MP_SESSION_AUX, MP_DIR_SEND));
        EXPECT_EQ(STRM_INVALID_STRM_NO, StreamGetStrmNoFromUser(user + 1, MP_SESSION_VIDEO, MP_DIR_SEND));

        // Only channels with an RTP instance are active.
        EXPECT_EQ(nullptr, StrmGetActiveChannel(session, MP_DIR_SEND));
        StrmChannel *c5 = StrmCheckChannelByStrmNo(added[1]);
        // The handle is a made-up marker with no RTP instance behind it, so it is set back to 0
        // before the body ends.
        c5->rtp = 0x1234;
        EXPECT_EQ(c5, StrmGetActiveChannel(session, MP_DIR_SEND));
        EXPECT_EQ(1u, StrmActiveChannel(session, MP_DIR_SEND));
        EXPECT_EQ(c5, StrmGetChannelByHandle(session, 0x1234));
        // Three channels still have a handle of 0, yet a search for 0 must not return one of them:
        // 0 means there is no instance.
        EXPECT_EQ(nullptr, StrmGetChannelByHandle(session, 0));
        c5->rtp = 0;
    });
}

TEST_F(StrmModelTest, OriginalSlotIsLookedUpInVideoThenAux)
{
    InChild([] {
        u32 user = InitUser(MP_USER_SCREEN);
        u32 aux = MP_STRM_NO(MP_SESSION_AUX, MP_DIR_SEND, 4);
        ASSERT_EQ(0u, StreamAddStrmToUser(user, aux));
        // The last argument limits the sessions searched: 3 reaches aux, while 1 stops at video
        // and so misses this stream.
        EXPECT_EQ(aux, StreamGetStrmNoFromOrignal(4, MP_DIR_SEND, 3));
        EXPECT_EQ(STRM_INVALID_STRM_NO, StreamGetStrmNoFromOrignal(4, MP_DIR_SEND, 1));  // video only
        u32 video = MP_STRM_NO(MP_SESSION_VIDEO, MP_DIR_SEND, 4);
        ASSERT_EQ(0u, StreamAddStrmToUser(user, video));
        // Both sessions now have a send stream in slot 4. Video wins although aux was added first.
        EXPECT_EQ(video, StreamGetStrmNoFromOrignal(4, MP_DIR_SEND, 3));
        EXPECT_EQ(STRM_INVALID_STRM_NO, StreamGetStrmNoFromOrignal(255, MP_DIR_SEND, 3));
        EXPECT_EQ(STRM_INVALID_STRM_NO, StreamGetStrmNoFromOrignal(4, 4, 3));
    });
}

TEST_F(StrmModelTest, QueueTableKeepsSixtyFourStreams)
{
    InChild([] {
        u32 user = InitUser(MP_USER_CONF);
        // One session holds at most 34 channels, so two are needed to pass the table's limit: 34 +
        // 31 = 65 streams, one more than the 64 entries.
        std::vector<u32> streams = StrmNos(MP_SESSION_VIDEO, MP_DIR_SEND, 0, 34);
        for (u32 strmNo : StrmNos(MP_SESSION_AUX, MP_DIR_SEND, 0, 31)) {
            streams.push_back(strmNo);
        }
        for (u32 i = 0; i < streams.size(); ++i) {
            ASSERT_EQ(0u, StreamAddStrmToUser(user, streams[i]));
            // The bind returns 0 for the 65th stream too, so its result does not tell a caller
            // that the table was full.
            ASSERT_EQ(0u, StreamBindStrmToQueue(streams[i], 0x100 + i, 0));
        }
        StrmUser *record = StrmCheckUserById(user);
        EXPECT_EQ(STRM_QUEUE_NUM, record->queueNum);
        // Index 63 takes the last entry, with queue 0x13F. Index 64 finds none, and the lookup
        // answers with all bits set.
        EXPECT_EQ(0x100u + 63, StrmGetQueueId(record, streams[63]));
        EXPECT_EQ(0xFFFFFFFFu, StrmGetQueueId(record, streams[64]));
        // The channel keeps its queue even where the table is full.
        EXPECT_EQ(0x100u + 64, StrmCheckChannelByStrmNo(streams[64])->codecQueueId);

        // Removing an entry keeps the table dense; rebinding replaces in place.
        ASSERT_EQ(0u, StreamDelStrm(streams[0]));
        // 64 - 1 = 63: the freed entry is not handed to streams[64], which was left out earlier.
        EXPECT_EQ(63u, record->queueNum);
        EXPECT_EQ(streams[1], record->queues[0].strmNo);
        ASSERT_EQ(0u, StreamBindStrmToQueue(streams[5], 0x999, 1));
        EXPECT_EQ(63u, record->queueNum);
        EXPECT_EQ(0x999u, StrmGetQueueId(record, streams[5]));
        // The later entries moved down by one and kept their order, so streams[5] is now at index
        // 4. An index kept across a delete would point at the wrong stream.
        EXPECT_EQ(1u, record->queues[4].serverTransfer);
    });
}

TEST_F(StrmModelTest, PeerQueueReferencesFollowTheBoundStreams)
{
    InChild([] {
        u32 conf = InitUser(MP_USER_CONF);
        u32 screen = InitUser(MP_USER_SCREEN);
        const u32 queue = 0x4242;
        u32 a = MP_STRM_NO(MP_SESSION_AUDIO, MP_DIR_SEND, 1);
        u32 b = MP_STRM_NO(MP_SESSION_AUX, MP_DIR_RECV, 2);
        ASSERT_EQ(0u, StreamAddStrmToUser(conf, a));
        ASSERT_EQ(0u, StreamAddStrmToUser(screen, b));
        ASSERT_EQ(0u, StreamBindStrmToQueue(a, queue, 0));
        ASSERT_EQ(0u, StreamBindStrmToQueue(b, queue, 0));
        // The count spans users: one reference comes from the conference user's stream and one
        // from the screen user's.
        EXPECT_EQ(2u, StrmPeerQueueRefs(queue));
        // A busy queue stays.
        EXPECT_EQ(0u, StrmFreeQueue(queue));
        EXPECT_TRUE(IsPeerQueue(queue));
        ASSERT_EQ(0u, StreamDelStrm(a));
        EXPECT_EQ(1u, StrmPeerQueueRefs(queue));
        // Ending the user also drops the references of its streams, with no StreamDelStrm for
        // each.
        ASSERT_EQ(0u, StreamDeInitStrmUser(screen));
        EXPECT_FALSE(IsPeerQueue(queue));
    });
}

// Freeing the RTP pool's queue drops the server's reference: the last one
// destroys the pool; a queue of the map that no stream names is destroyed.
TEST_F(StrmModelTest, FreeQueueReleasesTheRtpPool)
{
    InChild([] {
        (void)InitUser(MP_USER_CONF);
        // A unique prefix keeps other runs' shared memory out of the check for leftovers at the
        // end.
        const std::string base = nuvi::testing::UniqueName("smq");
        ASSERT_NE(nullptr, OsShmAdvancedQueueServerInit(base.c_str()));
        ASSERT_EQ(0u, RtpApiAddBufferPool(16));
        ASSERT_EQ(0u, RtpApiAddBufferPool(16));
        u32 pool = RtpApiGetBufferPool();
        ASSERT_NE(0u, pool);
        // Two adds gave one pool two creators, so the first free takes the count from 2 to 1 and
        // the pool id stays valid; the second destroys it.
        EXPECT_EQ(0u, StrmFreeQueue(pool));
        EXPECT_EQ(pool, RtpApiGetBufferPool());   // one creator is left
        EXPECT_EQ(0u, StrmFreeQueue(pool));
        EXPECT_EQ(0u, RtpApiGetBufferPool());
        EXPECT_EQ(nullptr, osGetMapQueue(pool));
        EXPECT_EQ(0, OsShmAdvancedQueueDeinit("test"));
        EXPECT_TRUE(nuvi::testing::ShmEntries(base + "_").empty());
    });
}

// A queue is busy exactly while a recorded stream names it: rebinding moves
// the reference, and a stream the full table cannot record holds none.
TEST_F(StrmModelTest, RebindingAndAFullTableKeepPeerReferencesExact)
{
    InChild([] {
        u32 user = InitUser(MP_USER_CONF);
        u32 strmNo = MP_STRM_NO(MP_SESSION_VIDEO, MP_DIR_RECV, 0);
        ASSERT_EQ(0u, StreamAddStrmToUser(user, strmNo));
        ASSERT_EQ(0u, StreamBindStrmToQueue(strmNo, 0x10, 0));
        ASSERT_EQ(0u, StreamBindStrmToQueue(strmNo, 0x10, 0));
        // Binding the same queue twice still counts once. A count of 2 would keep the queue busy
        // after its only stream had gone.
        EXPECT_EQ(1u, StrmPeerQueueRefs(0x10));
        ASSERT_EQ(0u, StreamBindStrmToQueue(strmNo, 0x20, 0));
        EXPECT_FALSE(IsPeerQueue(0x10));
        EXPECT_EQ(1u, StrmPeerQueueRefs(0x20));

        // 34 + 30 = 64 streams join the one already recorded, which makes 65 for 64 entries, so
        // the last of them gets none.
        std::vector<u32> more = StrmNos(MP_SESSION_AUDIO, MP_DIR_SEND, 0, 34);
        for (u32 s : StrmNos(MP_SESSION_AUX, MP_DIR_SEND, 0, 30)) {
            more.push_back(s);
        }
        for (u32 s : more) {
            ASSERT_EQ(0u, StreamAddStrmToUser(user, s));
            ASSERT_EQ(0u, StreamBindStrmToQueue(s, 0x30, 0));
        }
        EXPECT_EQ(STRM_QUEUE_NUM, StrmCheckUserById(user)->queueNum);
        EXPECT_EQ(63u, StrmPeerQueueRefs(0x30));  // the 64th of them was not recorded
        // The unrecorded stream is deleted last, when the count of 0x30 is already 0. Dropping a
        // reference for it would take the count below zero.
        for (u32 s : more) {
            ASSERT_EQ(0u, StreamDelStrm(s));
        }
        EXPECT_FALSE(IsPeerQueue(0x30));
        ASSERT_EQ(0u, StreamDelStrm(strmNo));
        EXPECT_FALSE(IsPeerQueue(0x20));
    });
}

TEST_F(StrmModelTest, ScreenSendsWhileConfSendsOnFewerThanFourChannels)
{
    InChild([] {
        u32 conf = InitUser(MP_USER_CONF);
        u32 screen = InitUser(MP_USER_SCREEN);
        u32 screenSend = MP_STRM_NO(MP_SESSION_AUX, MP_DIR_SEND, 0);
        ASSERT_EQ(0u, StreamAddStrmToUser(screen, screenSend));
        // Adding the stream is not enough; the flag waits until it is enabled.
        EXPECT_EQ(0u, g_strm.screenSendActive);
        ASSERT_EQ(0u, StreamEnableStrm(screenSend));
        EXPECT_EQ(1u, g_strm.screenSendActive);

        std::vector<u32> confSend = StrmNos(MP_SESSION_VIDEO, MP_DIR_SEND, 10, 4);
        for (u32 i = 0; i < confSend.size(); ++i) {
            ASSERT_EQ(0u, StreamAddStrmToUser(conf, confSend[i]));
            ASSERT_EQ(0u, StreamEnableStrm(confSend[i]));
            // The flag is worked out again on each enable: i = 0 to 2 gives one to three
            // conference channels and leaves it at 1, and i = 3 gives the fourth and clears it.
            EXPECT_EQ(i + 1 < STRM_SCREEN_CONF_SEND_MAX ? 1u : 0u, g_strm.screenSendActive) << i;
        }
        // Below four conf send channels the screen sends again.
        ASSERT_EQ(0u, StreamDisableStrm(confSend[0], 0));
        EXPECT_EQ(1u, g_strm.screenSendActive);
        // Deleting the enabled screen stream clears the flag without a disable first, even though
        // the conference is below its limit with three channels.
        ASSERT_EQ(0u, StreamDelStrm(screenSend));
        EXPECT_EQ(0u, g_strm.screenSendActive);
    });
}

TEST(StrmModel, ErrorTags)
{
    EXPECT_STREQ("STRM_ERR_INITUSER", StrmGetErrTag(STRM_ERR_INITUSER));
    EXPECT_STREQ("STRM_ERR_ENABLECHANNEL", StrmGetErrTag(STRM_ERR_ENABLECHANNEL));
    EXPECT_STREQ("STRM_ERR_BINDADDRESS", StrmGetErrTag(STRM_ERR_BINDADDRESS));
    // A code without a tag gives an empty string and not a null pointer, so the result can be
    // printed unchecked.
    EXPECT_STREQ("", StrmGetErrTag(3));
}

}  // namespace
