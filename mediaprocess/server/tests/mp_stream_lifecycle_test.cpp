// Stream lifecycle: users, streams, queues, enabling, disabling, deleting
// and cleaning, with the timers each step starts and stops.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "mp_stream_fixture.h"
#include "rtp_util.h"

namespace {

using mpstream::InitUser;
using mpstream::StreamTest;
using mpstream::StrmNos;

// Drives the stream layer's user and stream calls inside the fixture's forked child, so the
// process-wide tables one case fills are not seen by the next. A case usually follows the layer's
// own order: a user is created, streams are added to it, then bound to a queue and enabled, and
// teardown undoes this. Results are checked through return codes, through the live records that
// the lookup calls return, and through the number of free message blocks. A started timer holds a
// block until it is stopped, so a drop or rise in that number shows which timers a step started or
// stopped.
class StrmLifecycleTest : public StreamTest {};

// Counts slots by looking up each id. Ids start at 1 and run up to and including STRM_USER_NUM, so
// the loop must not start at 0 or stop one short.
u32 UsersInUse()
{
    u32 n = 0;
    for (u32 id = 1; id <= STRM_USER_NUM; ++id) {
        n += StrmCheckUserById(id) != nullptr ? 1u : 0u;
    }
    return n;
}

TEST_F(StrmLifecycleTest, InitUserTwiceWithOneTypeReturnsTheSameId)
{
    InChild([] {
        u32 first = InitUser(MP_USER_WIREDLESS);
        // Taken after the first call, whose timers already hold their blocks, so any further drop
        // could only come from the second call.
        u32 freeBlocks = StrmMsgPoolFree();
        u32 second = 0;
        ASSERT_EQ(0u, StreamInitStrmUser(MP_USER_WIREDLESS, &second));
        EXPECT_EQ(first, second);
        EXPECT_EQ(1u, UsersInUse());
        EXPECT_EQ(freeBlocks, StrmMsgPoolFree());  // no timer started either
        EXPECT_NE(first, InitUser(MP_USER_CONF));
        EXPECT_EQ(2u, UsersInUse());
    });
}

TEST_F(StrmLifecycleTest, ASeventhUserFindsNoSlot)
{
    InChild([] {
        // One user per type value fills the table. The value STRM_USER_NUM used below is then a
        // type no user has yet, so the call needs a new slot and cannot be answered with an
        // existing id.
        for (u32 t = 0; t < STRM_USER_NUM; ++t) {
            InitUser(t);
        }
        // A marker value: it must survive the failed call, which shows that the output is written
        // only on success.
        u32 id = 0xABCD;
        EXPECT_EQ(1u, StreamInitStrmUser(STRM_USER_NUM, &id));
        EXPECT_EQ(0xABCDu, id);
        // Id 3 becomes the only free slot in a full table, so the next new user must receive
        // exactly that id.
        ASSERT_EQ(0u, StreamDeInitStrmUser(3));
        EXPECT_EQ(0u, StreamInitStrmUser(STRM_USER_NUM, &id));
        EXPECT_EQ(3u, id);
    });
}

TEST_F(StrmLifecycleTest, NothingRunsBeforeTheLayerStarts)
{
    InChild(
        [] {
            u32 id = 0;
            EXPECT_EQ(0u, StreamIsTaskRun());
            EXPECT_EQ(1u, StreamInitStrmUser(MP_USER_CONF, &id));
            EXPECT_EQ(1u, StreamAddStrmToUser(1, MP_STRM_NO(0, 1, 0)));
            EXPECT_EQ(1u, StreamBindStrmToQueue(MP_STRM_NO(0, 1, 0), 7, 0));
            EXPECT_EQ(1u, StreamEnableStrm(MP_STRM_NO(0, 1, 0)));
            EXPECT_EQ(1u, StreamDisableStrm(MP_STRM_NO(0, 1, 0), 0));
            // Deleting a stream that does not exist returns 0, unlike enabling or disabling one,
            // which returns 1.
            EXPECT_EQ(0u, StreamDelStrm(MP_STRM_NO(0, 1, 0)));
            EXPECT_EQ(1u, StreamDeInitStrmUser(1));
            EXPECT_EQ(1u, StrmFreeQueue(7));
            EXPECT_EQ(MP_RESULT_NO_USER, StreamGetUserIdFromStrmNo(MP_STRM_NO(0, 1, 0)));
            // The fixture cleans again after the body, so this also runs the cleanup twice on a
            // layer that was never started.
            StrmCleanAllResource();
        },
        false);
}

TEST_F(StrmLifecycleTest, UserTypeSetsTheProductType)
{
    InChild([] {
        EXPECT_EQ(0u, RtpUtilGetProduct());
        // Must come before the other types: it shows that this type leaves the product at its
        // default, which could not be seen once another user had set it.
        InitUser(MP_USER_RDC);
        EXPECT_EQ(STRM_PRODUCT_DEFAULT, RtpUtilGetProduct());  // rdc leaves it
        EXPECT_NE(0u, g_strm.tickTimer);                       // product 0 ticks on the stream task
        // The product is process-wide and follows the latest user that sets it: it goes from 1 to
        // 2 with the conference user and back to 1 with the next one.
        const struct {
            u32 userType;
            u32 product;
        } cases[] = {{MP_USER_WIREDLESS, 1}, {MP_USER_CONF, 2}, {MP_USER_BYOM, 1}, {MP_USER_SCREEN, 1}};
        for (const auto &c : cases) {
            InitUser(c.userType);
            EXPECT_EQ(c.product, RtpUtilGetProduct()) << c.userType;
        }
    });
}

TEST_F(StrmLifecycleTest, AddingAMappedStreamKeepsItWithItsUser)
{
    InChild([] {
        u32 conf = InitUser(MP_USER_CONF);
        u32 screen = InitUser(MP_USER_SCREEN);
        u32 strmNo = MP_STRM_NO(MP_SESSION_VIDEO, MP_DIR_RECV, 8);
        ASSERT_EQ(0u, StreamAddStrmToUser(conf, strmNo));
        StrmChannel *channel = StrmCheckChannelByStrmNo(strmNo);
        // Adding a stream that another user already holds reports success but moves nothing: the
        // owner and the channel pointer stay as they were.
        EXPECT_EQ(0u, StreamAddStrmToUser(screen, strmNo));
        EXPECT_EQ(conf, StreamGetUserIdFromStrmNo(strmNo));
        EXPECT_EQ(channel, StrmCheckChannelByStrmNo(strmNo));
        EXPECT_EQ(STRM_DEFAULT_CLOCK_RATE, channel->clockRate);
        EXPECT_EQ(STRM_DEFAULT_JITTER_LEN, channel->jitterLen);
        // Two different refusals: an id past the end of the table, and below it an id within range
        // whose slot holds no user.
        EXPECT_EQ(1u, StreamAddStrmToUser(STRM_USER_NUM + 1, MP_STRM_NO(0, 1, 1)));
        EXPECT_EQ(1u, StreamAddStrmToUser(5, MP_STRM_NO(0, 1, 1)));  // a free slot
    });
}

TEST_F(StrmLifecycleTest, WiredlessVideoChannelsKeepTheirOwnLatency)
{
    InChild([] {
        u32 wiredless = InitUser(MP_USER_WIREDLESS);
        u32 conf = InitUser(MP_USER_CONF);
        // The flag needs both the wiredless user and the video session. The second row changes
        // only the session, the third the user. The third also takes slot 2, because slot 1 of
        // received video already belongs to the first user and adding it again would leave it
        // there.
        const struct {
            u32 user;
            u32 strmNo;
            u8 own;
        } cases[] = {
            {wiredless, MP_STRM_NO(MP_SESSION_VIDEO, MP_DIR_RECV, 1), 1},
            {wiredless, MP_STRM_NO(MP_SESSION_AUX, MP_DIR_RECV, 1), 0},
            {conf, MP_STRM_NO(MP_SESSION_VIDEO, MP_DIR_RECV, 2), 0},
        };
        for (const auto &c : cases) {
            ASSERT_EQ(0u, StreamAddStrmToUser(c.user, c.strmNo));
            EXPECT_EQ(c.own, StrmCheckChannelByStrmNo(c.strmNo)->ownLatency) << std::hex << c.strmNo;
        }
    });
}

TEST_F(StrmLifecycleTest, AddingToAFreedSessionAllocatesItAgain)
{
    InChild([] {
        u32 user = InitUser(MP_USER_CONF);
        StrmSession *session = &StrmCheckUserById(user)->sessions[MP_SESSION_AUX];
        // The session is cleaned with its lock held, and the lock is released before the add below
        // works on the same session.
        ASSERT_TRUE(StrmLockSession(session));
        StrmCleanSession(session);
        StrmUnlockSession(session);
        EXPECT_EQ(nullptr, session->owner);
        // Adding a stream is enough to bring the session back: its owner is set and its statistics
        // timer runs again without the user being created anew.
        ASSERT_EQ(0u, StreamAddStrmToUser(user, MP_STRM_NO(MP_SESSION_AUX, MP_DIR_SEND, 0)));
        EXPECT_EQ(StrmCheckUserById(user), session->owner);
        EXPECT_NE(0u, session->nwStaticTimer);
    });
}

TEST_F(StrmLifecycleTest, BindingRecordsTheQueueOfALiveStreamOnly)
{
    InChild([] {
        u32 user = InitUser(MP_USER_CONF);
        u32 strmNo = MP_STRM_NO(MP_SESSION_AUDIO, MP_DIR_RECV, 3);
        EXPECT_EQ(1u, StreamBindStrmToQueue(strmNo, 0x77, 1));  // not added
        ASSERT_EQ(0u, StreamAddStrmToUser(user, strmNo));
        EXPECT_EQ(0u, StreamBindStrmToQueue(strmNo, 0x77, 1));
        StrmUser *record = StrmCheckUserById(user);
        EXPECT_EQ(0x77u, StrmCheckChannelByStrmNo(strmNo)->codecQueueId);
        // An assertion rather than an expectation, because the next lines read the first queue
        // entry.
        ASSERT_EQ(1u, record->queueNum);
        EXPECT_EQ(1u, record->queues[0].serverTransfer);
        EXPECT_EQ(0u, record->queues[0].lastSeq);
        // Deleting the stream also removes its queue entry from the user, without a separate
        // unbind call.
        ASSERT_EQ(0u, StreamDelStrm(strmNo));
        EXPECT_EQ(0u, record->queueNum);
        // The channel is gone: the bind fails and leaves nothing behind.
        EXPECT_EQ(1u, StreamBindStrmToQueue(strmNo, 0x77, 1));
        EXPECT_EQ(0u, record->queueNum);
        EXPECT_FALSE(IsPeerQueue(0x77));
    });
}

// A bind that loses its channel to a delete on another thread fails, and no
// queue entry or peer reference outlives the stream.
TEST_F(StrmLifecycleTest, BindRacingWithDeleteLeavesNoQueueBehind)
{
    InChild([] {
        u32 user = InitUser(MP_USER_CONF);
        StrmUser *record = StrmCheckUserById(user);
        u32 strmNo = MP_STRM_NO(MP_SESSION_VIDEO, MP_DIR_SEND, 1);
        // Which thread gets ahead is left to the scheduler, so many rounds are run to meet
        // different interleavings.
        for (int round = 0; round < 200; ++round) {
            ASSERT_EQ(0u, StreamAddStrmToUser(user, strmNo));
            // Starts at 2, a value other than the 0 and 1 seen from bind elsewhere, so the check
            // after the join shows that the thread stored a result.
            std::atomic<u32> bindResult{2};
            std::thread binder([&] { bindResult = StreamBindStrmToQueue(strmNo, 0x55, 0); });
            ASSERT_EQ(0u, StreamDelStrm(strmNo));
            // The join must precede the checks, since until then the bind may still be adding or
            // undoing its entry. Either result is accepted: a bind that came first has its entry
            // removed by the delete, and a late one fails.
            binder.join();
            EXPECT_NE(2u, bindResult.load());
            ASSERT_EQ(0u, record->queueNum) << round;
            ASSERT_FALSE(IsPeerQueue(0x55)) << round;
        }
    });
}

TEST_F(StrmLifecycleTest, EnableAndDisableCountOnceEach)
{
    InChild([] {
        u32 user = InitUser(MP_USER_CONF);
        StrmUser *record = StrmCheckUserById(user);
        u32 send = MP_STRM_NO(MP_SESSION_VIDEO, MP_DIR_SEND, 1);
        u32 recv = MP_STRM_NO(MP_SESSION_VIDEO, MP_DIR_RECV, 1);
        ASSERT_EQ(0u, StreamAddStrmToUser(user, send));
        ASSERT_EQ(0u, StreamAddStrmToUser(user, recv));
        // Disabling an idle stream succeeds and must not touch the count, which stays at 0.
        EXPECT_EQ(0u, StreamDisableStrm(send, 0));  // not enabled
        EXPECT_EQ(0u, record->enabledByDir[MP_DIR_SEND]);

        u32 freeBlocks = StrmMsgPoolFree();
        EXPECT_EQ(0u, StreamEnableStrm(send));
        EXPECT_EQ(0u, StreamEnableStrm(send));
        EXPECT_EQ(0u, StreamEnableStrm(recv));
        EXPECT_EQ(1u, record->enabledByDir[MP_DIR_SEND]);
        EXPECT_EQ(1u, record->enabledByDir[MP_DIR_RECV]);
        StrmChannel *channel = StrmCheckChannelByStrmNo(send);
        EXPECT_EQ(1u, channel->enabled);
        EXPECT_NE(0u, channel->logTimer);
        // The three enable calls do not cost one block each: the first takes two for the sending
        // stream, its repeat takes none, and the receiving stream takes one.
        EXPECT_EQ(freeBlocks - 3, StrmMsgPoolFree());  // one channel log timer each, the send channel's queue tick

        EXPECT_EQ(0u, StreamDisableStrm(send, 0));
        EXPECT_EQ(0u, StreamDisableStrm(send, 0));
        EXPECT_EQ(0u, record->enabledByDir[MP_DIR_SEND]);
        EXPECT_EQ(0u, channel->enabled);
        EXPECT_EQ(0u, channel->logTimer);
        // Deleting an enabled stream disables it first.
        ASSERT_EQ(0u, StreamDelStrm(recv));
        EXPECT_EQ(0u, record->enabledByDir[MP_DIR_RECV]);
        // All three blocks are back: two from disabling the sending stream and one from deleting
        // the receiving stream while it was enabled.
        EXPECT_EQ(freeBlocks, StrmMsgPoolFree());

        const u32 unknown = MP_STRM_NO(MP_SESSION_AUDIO, MP_DIR_SEND, 9);
        EXPECT_EQ(1u, StreamEnableStrm(unknown));
        EXPECT_EQ(1u, StreamDisableStrm(unknown, 0));
        EXPECT_EQ(0u, StreamDelStrm(unknown));
    });
}

TEST_F(StrmLifecycleTest, DeInitFreesEveryStreamAndTimerOfTheUser)
{
    InChild([] {
        // Read before the first user exists, so the process-wide stream log timer that this user
        // starts is part of the difference.
        u32 before = StrmMsgPoolFree();
        u32 user = InitUser(MP_USER_CONF);
        // The user log timer, the line retransmission timer, three session
        // statistics timers and the process-wide stream log timer.
        EXPECT_EQ(before - 6, StrmMsgPoolFree());
        std::vector<u32> streams = StrmNos(MP_SESSION_VIDEO, MP_DIR_SEND, 0, 3);
        streams.push_back(MP_STRM_NO(MP_SESSION_AUDIO, MP_DIR_RECV, 0));
        streams.push_back(MP_STRM_NO(MP_SESSION_AUX, MP_DIR_SENDRECV, 0));  // any direction goes
        for (u32 strmNo : streams) {
            ASSERT_EQ(0u, StreamAddStrmToUser(user, strmNo));
            ASSERT_EQ(0u, StreamBindStrmToQueue(strmNo, 0x300, 0));
            ASSERT_EQ(0u, StreamEnableStrm(strmNo));
        }
        // All five streams share one queue id and each holds a reference, 3 + 1 + 1 = 5, so the
        // queue stops being a peer only when the last of them is released.
        EXPECT_EQ(static_cast<u32>(streams.size()), StrmPeerQueueRefs(0x300));

        EXPECT_EQ(1u, StreamDeInitStrmUser(user + 1));
        ASSERT_EQ(0u, StreamDeInitStrmUser(user));
        for (u32 strmNo : streams) {
            EXPECT_EQ(nullptr, StrmCheckChannelByStrmNo(strmNo)) << std::hex << strmNo;
        }
        EXPECT_EQ(nullptr, StrmCheckUserById(user));
        EXPECT_FALSE(IsPeerQueue(0x300));
        // Of the six blocks taken at creation five return, along with those that enabling the
        // streams took.
        EXPECT_EQ(before - 1, StrmMsgPoolFree());  // only the stream log timer runs on
        EXPECT_EQ(1u, StreamDeInitStrmUser(user));

        // The slot serves the next user.
        EXPECT_EQ(user, InitUser(MP_USER_SCREEN));
        EXPECT_EQ(0u, StreamAddStrmToUser(user, streams[0]));
    });
}

TEST_F(StrmLifecycleTest, TheTickTimerStopsWithTheLastUser)
{
    InChild([] {
        u32 a = InitUser(MP_USER_RDC);
        u32 tick = static_cast<u32>(g_strm.tickTimer != 0);
        EXPECT_EQ(1u, tick);
        // A different type value gives a second user instead of returning the first one's id.
        u32 b = InitUser(MP_USER_RDC + 1);  // product stays 0: one tick timer
        (void)b;
        ASSERT_EQ(0u, StreamDeInitStrmUser(a));
        // No transport is left in the stack, so the tick stops already.
        EXPECT_EQ(0u, g_strm.tickTimer);
    });
}

TEST_F(StrmLifecycleTest, CleanAllResourceFreesEveryUser)
{
    InChild([] {
        for (u32 t = 0; t < 4; ++t) {
            u32 id = InitUser(t);
            // The loop value serves as both user type and slot, so the four users get four
            // distinct stream numbers and none finds its stream already mapped.
            ASSERT_EQ(0u, StreamAddStrmToUser(id, MP_STRM_NO(MP_SESSION_VIDEO, MP_DIR_SEND, t)));
        }
        StrmCleanAllResource();
        EXPECT_EQ(0u, UsersInUse());
        for (u32 t = 0; t < 4; ++t) {
            EXPECT_EQ(nullptr, StrmCheckChannelByStrmNo(MP_STRM_NO(MP_SESSION_VIDEO, MP_DIR_SEND, t)));
        }
    });
}

TEST_F(StrmLifecycleTest, SessionsCarryTheServerCallback)
{
    InChild([] {
        u32 user = InitUser(MP_USER_CONF);
        StrmUser *record = StrmCheckUserById(user);
        // The callback given when the layer started must reach every session of a user created
        // later. The index must equal the media type, because other cases pick a session by using
        // the media type as the index.
        for (u32 s = 0; s < STRM_SESSION_NUM; ++s) {
            EXPECT_EQ(&mpstream::RecordingCallback, record->sessions[s].notify) << s;
            EXPECT_EQ(record, record->sessions[s].owner) << s;
            EXPECT_EQ(s, record->sessions[s].mediaType) << s;
        }
    });
}

}  // namespace
