// The RTP stack's instance table: handle layout, the 255 slots, stale and
// foreign handles, references, creation defaults, lock sharing and taking,
// using and releasing handles from several threads. Each test runs in a
// forked child with the key-management stand-in, which gives the random
// tags of the handles.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <functional>
#include <set>
#include <thread>
#include <vector>

#include "nuvi_testing.h"
#include "rtp_instance.h"
#include "rtp_buffer.h"
#include "rtp_recv.h"
#include "rtp_rtcp.h"
#include "rtp_send.h"
#include "rtp_trace.h"
#include "rtp_transport.h"
#include "rtp_test_env.h"

namespace {

// Runs fn in a child whose stack is started and whose random numbers come
// from the key-management stand-in.
void WithStack(const std::function<void()> &fn)
{
    // A new child starts with an empty table, so tests can count on the first handle being in slot
    // 0 and cannot disturb one another through the global slots.
    rtp_test::WithStackChild(fn);
}

using rtp_test::Lock;

// The handle stays 0 if creation fails, so callers can test the return value. The failure is
// recorded with EXPECT because ASSERT cannot be used in a function that returns a value.
u32 Create(OsMutex *lock, u32 dir = RTP_DIR_SEND, void *owner = nullptr, u32 streamNo = 0x10100)
{
    u32 handle = 0;
    EXPECT_EQ(0u, RtpCreateInstance(owner, lock, RTP_KIND_RTP, dir, &handle, streamNo));
    return handle;
}

// Looks a handle up by taking a reference and giving it back, so the reference count ends where it
// began. The release works on the local copy because it sets its argument to 0, and the caller's
// handle must survive.
bool Valid(u32 handle)
{
    u32 copy = RtpCopyInstance(handle);
    if (copy == 0) {
        return false;
    }
    EXPECT_EQ(handle, copy);
    EXPECT_EQ(0u, RtpDestoryInstance(&copy));   // drop the reference just taken
    return true;
}

TEST(RtpInstanceTable, HandleNamesSlotKindAndDirection)
{
    WithStack([] {
        Lock lock;
        // The four directions are the values 0 to 3 in order and each iteration creates one
        // instance, so dir also serves as the expected slot number.
        for (u32 dir : { RTP_DIR_UNKNOWN, RTP_DIR_SEND, RTP_DIR_RECV, RTP_DIR_SENDRECV }) {
            u32 h = Create(&lock.mutex, dir);
            ASSERT_NE(0u, h);
            EXPECT_EQ(RTP_KIND_RTP, RTP_HANDLE_KIND(h));
            EXPECT_EQ(dir, RTP_HANDLE_DIR(h));
            EXPECT_EQ(dir, RTP_HANDLE_SLOT(h));   // slots are taken in index order
            EXPECT_EQ(h, g_astRtpCtx[RTP_HANDLE_SLOT(h)].handle.load());
        }
        EXPECT_STREQ("rtp", RtpKindName(RTP_KIND_RTP));
        EXPECT_STREQ("transport", RtpKindName(RTP_KIND_TRANSPORT));
        EXPECT_STREQ("unkown", RtpDirName(RTP_DIR_UNKNOWN));
        EXPECT_STREQ("sendrecv", RtpDirName(RTP_DIR_SENDRECV));
        EXPECT_STREQ("waring", RtpLevelName(1));
    });
}

TEST(RtpInstanceTable, HoldsExactly255AndThe256thFails)
{
    WithStack([] {
        Lock lock;
        std::vector<u32> handles;
        // The 255 slots have the numbers 0 to 254. The slot byte 255 therefore names no slot,
        // which the foreign-handle test below makes use of.
        for (u32 i = 0; i < RTP_CTX_NUM; i++) {
            handles.push_back(Create(&lock.mutex));
            ASSERT_NE(0u, handles.back()) << i;
            EXPECT_EQ(i, RTP_HANDLE_SLOT(handles.back()));
        }
        u32 extra = 0x1234;
        EXPECT_EQ(1u, RtpCreateInstance(nullptr, &lock.mutex, RTP_KIND_RTP, RTP_DIR_RECV, &extra, 0));
        EXPECT_EQ(0x1234u, extra);   // nothing written
        for (u32 h : handles) {
            EXPECT_TRUE(Valid(h));
        }
        // A freed slot is taken again.
        u32 freed = handles[100];
        // Slot 100 is now the only free one, so the next creation must land there. The old handle
        // was copied beforehand because this call sets the vector's entry to 0.
        ASSERT_EQ(0u, RtpDestoryInstance(&handles[100]));
        u32 again = Create(&lock.mutex);
        EXPECT_EQ(100u, RTP_HANDLE_SLOT(again));
        EXPECT_FALSE(Valid(freed));
        for (u32 &h : handles) {
            // Entry 100 was cleared by the release above. Its slot now belongs to the newer
            // handle, which is released separately after the loop.
            if (h != 0) {
                EXPECT_EQ(0u, RtpDestoryInstance(&h));
            }
        }
        EXPECT_EQ(0u, RtpDestoryInstance(&again));
    });
}

TEST(RtpInstanceTable, StaleHandleOfReusedSlotIsRefused)
{
    WithStack([] {
        Lock lock;
        u32 first = Create(&lock.mutex);
        // The release clears the variable it is given, so the old value has to be saved first to
        // play the part of a forgotten handle.
        u32 stale = first;
        ASSERT_EQ(0u, RtpDestoryInstance(&first));
        EXPECT_EQ(0u, first);
        u32 second = Create(&lock.mutex);
        ASSERT_EQ(RTP_HANDLE_SLOT(stale), RTP_HANDLE_SLOT(second));
        ASSERT_NE(stale, second);   // the random tags differ (65535 in 65536)
        EXPECT_EQ(0u, RtpCopyInstance(stale));
        // A refused copy returns handle 0, while the other functions report refusal with 1. They
        // must check the whole handle and not only its slot, since the slot is in use again.
        EXPECT_EQ(1u, RtpSetRtcpHandle(stale, 0));
        u32 kept = stale;
        EXPECT_EQ(1u, RtpDestoryInstance(&kept));
        EXPECT_EQ(stale, kept);   // the caller's handle stays
        // The new holder is untouched.
        EXPECT_TRUE(Valid(second));
        // A count of 1 shows that the refused release did not take away the new holder's
        // reference.
        EXPECT_EQ(1u, g_astRtpCtx[RTP_HANDLE_SLOT(second)].refCount);
    });
}

TEST(RtpInstanceTable, ForeignHandlesAreRefused)
{
    WithStack([] {
        Lock lock;
        u32 h = Create(&lock.mutex);
        // From the low end a handle has eight bits of slot, four of kind, four of direction and
        // then the tag. Starting from a valid handle, each case but zero changes a single part, so
        // a check that ignored that part would let it through.
        const struct {
            const char *what;
            u32 handle;
        } cases[] = {
            { "zero", 0 },
            { "slot byte 255", (h & ~0xFFu) | 0xFFu },
            { "free slot", (h & ~0xFFu) | 7u },
            { "other kind bits", (h & ~0xF00u) | (RTP_KIND_RTCP << 8) },
            { "other direction bits", (h & ~0xF000u) | (RTP_DIR_RECV << 12) },
            { "other tag", h ^ 0x10000u },
        };
        for (const auto &c : cases) {
            EXPECT_EQ(0u, RtpCopyInstance(c.handle)) << c.what;
            EXPECT_EQ(1u, RtpSetRtcpHandle(c.handle, 5)) << c.what;
            EXPECT_EQ(1u, RtpComSetSync(c.handle, &lock.mutex)) << c.what;
            // Releasing works on a copy, which shows that a refused release leaves the caller's
            // variable alone instead of clearing it.
            u32 kept = c.handle;
            EXPECT_EQ(1u, RtpDestoryInstance(&kept)) << c.what;
            EXPECT_EQ(c.handle, kept) << c.what;
        }
        EXPECT_EQ(1u, RtpDestoryInstance(nullptr));
        EXPECT_TRUE(Valid(h));
        // The refused calls tried to store 5, so the 0 here shows that none of them reached the
        // live instance.
        EXPECT_EQ(0u, static_cast<RtpInstance *>(g_astRtpCtx[RTP_HANDLE_SLOT(h)].instance)->rtcp);
    });
}

TEST(RtpInstanceTable, HandleWithoutSlotTouchesNoLock)
{
    WithStack([] {
        // Held by another thread, this lock would block whoever took it.
        Lock lock;
        u32 h = Create(&lock.mutex);
        std::atomic<bool> held{ false }, done{ false };
        std::thread holder([&] {
            (void)OsMutexLock(&lock.mutex);
            held = true;
            while (!done) {
                std::this_thread::yield();
            }
            (void)OsMutexUnLock(&lock.mutex);
        });
        // Without this wait the lookups could run before the other thread has the lock, and the
        // test would pass without testing anything.
        ASSERT_TRUE(nuvi::testing::WaitFor([&] { return held.load(); }));
        // The holder lets go only when done is set, and done is set after both lookups. A lookup
        // that took the lock would therefore hang here: zero and slot byte 255 must be turned away
        // first.
        EXPECT_EQ(0u, RtpCopyInstance(0));
        EXPECT_EQ(0u, RtpCopyInstance((h & ~0xFFu) | 0xFFu));
        done = true;
        holder.join();
    });
}

TEST(RtpInstanceTable, CreationRefusesBadArgumentsAndFailedInits)
{
    WithStack([] {
        Lock lock;
        u32 h = 0x55;
        // Each case has one bad argument and is otherwise complete. The value 0x55 set above must
        // still be there afterwards, so a failed creation does not write to its output.
        const struct {
            const char *what;
            OsMutex *lock;
            u32 kind, dir;
            u32 *out;
        } cases[] = {
            { "no lock", nullptr, RTP_KIND_RTP, RTP_DIR_SEND, &h },
            { "no out", &lock.mutex, RTP_KIND_RTP, RTP_DIR_SEND, nullptr },
            { "kind 4", &lock.mutex, 4, RTP_DIR_SEND, &h },
            { "direction 4", &lock.mutex, RTP_KIND_RTP, 4, &h },
            { "common kind", &lock.mutex, RTP_KIND_COMMON, RTP_DIR_SEND, &h },
        };
        for (const auto &c : cases) {
            EXPECT_EQ(1u, RtpCreateInstance(nullptr, c.lock, c.kind, c.dir, c.out, 0)) << c.what;
            EXPECT_EQ(0x55u, h) << c.what;
        }
        // A creation that fails after claiming a slot has to give it back, with both handle and
        // lock cleared. Otherwise repeated failures would use up the table.
        for (u32 i = 0; i < RTP_CTX_NUM; i++) {
            EXPECT_EQ(0u, g_astRtpCtx[i].handle.load()) << i;
            EXPECT_EQ(nullptr, g_astRtpCtx[i].lock.load()) << i;
        }
        EXPECT_EQ(0u, RTP_HANDLE_SLOT(Create(&lock.mutex)));
    });
}

TEST(RtpInstanceTable, NewInstanceHasItsDefaults)
{
    WithStack([] {
        Lock lock;
        int owner = 0;
        u32 h = Create(&lock.mutex, RTP_DIR_RECV, &owner, 0x10203);
        const RtpComCtx &slot = g_astRtpCtx[RTP_HANDLE_SLOT(h)];
        EXPECT_EQ(&owner, slot.owner);
        EXPECT_EQ(&lock.mutex, slot.lock.load());
        EXPECT_EQ(1u, slot.refCount);
        EXPECT_EQ(0x10203u, slot.streamNo);
        ASSERT_EQ(sizeof(RtpInstance), slot.instanceSize);
        const RtpInstance *inst = static_cast<const RtpInstance *>(slot.instance);
        ASSERT_NE(nullptr, inst);
        // The instance points back to its slot, so the link between the two can be followed from
        // either end.
        EXPECT_EQ(&slot, inst->slot);
        EXPECT_EQ(RTP_CREATE_PT, inst->payloadType);
        EXPECT_EQ(RTP_CREATE_CLOCK_RATE, inst->clockRate);
        EXPECT_EQ(RTP_CREATE_MAX_RETRANS, inst->maxRetrans);
        // Random numbers may turn out to be 0, so a single zero is accepted and only both being
        // zero counts as failure.
        EXPECT_FALSE(inst->ulSsrc == 0 && inst->appSsrc == 0);
        EXPECT_NE(nullptr, inst->queueAvg);
        EXPECT_EQ(RTP_QUEUE_AVG_WINDOW, inst->queueAvg->window);
        // An empty list is a ring of one: next, prev and self point at the head itself. Those are
        // addresses inside the instance, so a head copied elsewhere would still point to the old
        // place.
        for (const RtpBufList *list : { &inst->retransList, &inst->recoveryList, &inst->queueList, &inst->directList }) {
            EXPECT_EQ(list, list->next);
            EXPECT_EQ(list, list->prev);
            EXPECT_EQ(list, list->self);
            EXPECT_EQ(0u, list->count);
        }
        EXPECT_EQ(0u, inst->transport);
        EXPECT_EQ(0u, inst->rtcp);
        EXPECT_EQ(0u, inst->running);
        EXPECT_EQ(nullptr, inst->sendJitter);
        EXPECT_EQ(nullptr, inst->recvJitter);
        // Stored and cleared by the RTCP instance.
        EXPECT_EQ(0u, RtpSetRtcpHandle(h, 0x1234));
        EXPECT_EQ(0x1234u, inst->rtcp);
        EXPECT_EQ(0u, RtpSetRtcpHandle(h, 0));
        EXPECT_EQ(0u, inst->rtcp);
    });
}

TEST(RtpInstanceTable, SecondReferenceKeepsInstanceForTheOtherHolder)
{
    WithStack([] {
        Lock lock;
        u32 mine = Create(&lock.mutex);
        // The second reference has the same handle value as the first. What sets the two holders
        // apart is the count, now 2, and not the handle.
        u32 theirs = RtpCopyInstance(mine);
        ASSERT_EQ(mine, theirs);
        EXPECT_EQ(2u, g_astRtpCtx[RTP_HANDLE_SLOT(mine)].refCount);
        // Clears only this holder's variable and drops one reference. The instance must stay
        // usable through the other one, which the next call checks.
        ASSERT_EQ(0u, RtpDestoryInstance(&mine));
        EXPECT_EQ(0u, mine);
        EXPECT_EQ(0u, RtpSetRtcpHandle(theirs, 9));
        EXPECT_EQ(1u, g_astRtpCtx[RTP_HANDLE_SLOT(theirs)].refCount);
        u32 copy = theirs;
        ASSERT_EQ(0u, RtpDestoryInstance(&theirs));
        EXPECT_EQ(1u, RtpSetRtcpHandle(copy, 9));
        // The last release frees the instance and empties the slot's pointer, so the saved handle
        // no longer leads to anything.
        EXPECT_EQ(nullptr, g_astRtpCtx[RTP_HANDLE_SLOT(copy)].instance);
    });
}

TEST(RtpInstanceTable, InitTwiceKeepsTheTableAndInitAfterDeInitClearsIt)
{
    WithStack([] {
        Lock lock;
        u32 h = Create(&lock.mutex);
        // Init on a stack that is already running reports success and must not clear the table, or
        // live handles would be lost.
        EXPECT_EQ(0u, RtpInit());
        EXPECT_TRUE(Valid(h));
        RtpDeInit();
        EXPECT_TRUE(Valid(h));   // slots are left as they are
        // After the shutdown, init starts from an empty table. Handles from before are refused
        // even though nobody released them, and slot 0 is given out again.
        EXPECT_EQ(0u, RtpInit());
        EXPECT_FALSE(Valid(h));
        EXPECT_EQ(0u, RTP_HANDLE_SLOT(Create(&lock.mutex)));
    });
}

TEST(RtpInstanceTable, SetSyncMovesTheSlotToTheNewLock)
{
    WithStack([] {
        // Two separate locks, so it can be seen which of them the slot uses after each move.
        Lock mine, shared;
        u32 h = Create(&mine.mutex);
        ASSERT_EQ(0u, RtpComSetSync(h, &shared.mutex));
        EXPECT_EQ(&shared.mutex, g_astRtpCtx[RTP_HANDLE_SLOT(h)].lock.load());
        // A null lock is refused and the slot stays on the shared one, which the validity check
        // further down relies on.
        EXPECT_EQ(1u, RtpComSetSync(h, nullptr));
        // The old lock is free again and the slot works under the new one.
        EXPECT_EQ(0, OsMutexTryLock(&mine.mutex));
        (void)OsMutexUnLock(&mine.mutex);
        EXPECT_TRUE(Valid(h));
        // A user waiting on the old lock follows the slot to the new one.
        (void)OsMutexLock(&shared.mutex);
        std::atomic<u32> copied{ 0 };
        // The thread may reach the lock before or after the move below, and both orders must give
        // the handle. If it was already waiting, it has to look at the slot's lock again once it
        // gets through, because the slot has moved on.
        std::thread user([&] { copied = RtpCopyInstance(h); });
        ASSERT_EQ(0u, RtpComSetSync(h, &mine.mutex));   // re-entrant: this thread holds shared
        (void)OsMutexUnLock(&shared.mutex);
        user.join();
        EXPECT_EQ(h, copied.load());
    });
}

TEST(RtpInstanceTable, TransportAttachFailureKeepsNoTransport)
{
    WithStack([] {
        Lock lock;
        // This instance takes slot 0, so the transport handle 0x301 used below names slot 1, which
        // is still free.
        u32 h = Create(&lock.mutex, RTP_DIR_RECV);
        // No transport has that handle: attaching fails and nothing is stored.
        EXPECT_EQ(1u, RtpConfigTransport(h, 0x0000301u));
        // The transport must be stored only once attaching has worked; a handle kept after a
        // failure would point to nothing.
        EXPECT_EQ(0u, static_cast<RtpInstance *>(g_astRtpCtx[RTP_HANDLE_SLOT(h)].instance)->transport);
        EXPECT_EQ(1u, RtpConfigTransportMultiplex(h, 1, 4));   // attached to none
        EXPECT_EQ(1u, RtpConfigTransport(0, 0x301u));
    });
}

// Threads take, use and release handles of their own and try each other's
// handles, stale or not, on one shared lock and on locks of their own that
// they give up for the shared one.
TEST(RtpInstanceTable, TakingUsingAndReleasingFromSeveralThreads)
{
    WithStack([] {
        const u32 kThreads = 4;
        const u32 kRounds = 150;
        Lock shared;
        Lock own[kThreads];
        std::atomic<u32> published[kThreads];
        // Starts every entry at 0, a handle that is refused, so a thread may look at its neighbour
        // before that one has published anything.
        for (auto &p : published) {
            p = 0;
        }
        std::atomic<u32> failures{ 0 };
        std::vector<std::thread> threads;
        for (u32 t = 0; t < kThreads; t++) {
            threads.emplace_back([&, t] {
                // Even threads create on the shared lock from the start. Odd ones begin on their
                // own lock and move over, so moves happen while neighbours are looking the handle
                // up.
                OsMutex *lock = (t % 2 == 0) ? &shared.mutex : &own[t].mutex;
                for (u32 r = 0; r < kRounds; r++) {
                    u32 h = 0;
                    // A thread holds at most its own instance and one borrowed reference, so four
                    // threads come nowhere near 255 slots and a failed creation is a real failure.
                    if (RtpCreateInstance(nullptr, lock, RTP_KIND_RTP, RTP_DIR_SEND, &h, t) != 0) {
                        failures++;
                        continue;
                    }
                    published[t] = h;
                    if (RtpSetRtcpHandle(h, r) != 0) {
                        failures++;
                    }
                    // Attached objects share one lock: move to the shared one
                    // while others may be waiting on the old lock.
                    if (lock != &shared.mutex && RtpComSetSync(h, &shared.mutex) != 0) {
                        failures++;
                    }
                    // Someone else's handle: valid, stale or freed; never a crash.
                    u32 other = published[(t + 1) % kThreads].load();
                    // A nonzero result is a real reference and has to be given back. If it were
                    // not, the neighbour's instance would outlive its owner's release and the slot
                    // check at the end would fail.
                    u32 copy = RtpCopyInstance(other);
                    if (copy != 0) {
                        (void)RtpDestoryInstance(&copy);
                    }
                    (void)RtpSetRtcpHandle(other, r);
                    // The owner's release must succeed even while a neighbour holds a reference.
                    // In that case the instance goes away with the neighbour's release instead.
                    if (RtpDestoryInstance(&h) != 0 || h != 0) {
                        failures++;
                    }
                }
            });
        }
        for (auto &th : threads) {
            th.join();
        }
        EXPECT_EQ(0u, failures.load());
        // With all threads joined, each slot must be empty again. A handle left here would mean a
        // lost reference or a release that missed its slot.
        for (u32 i = 0; i < RTP_CTX_NUM; i++) {
            EXPECT_EQ(0u, g_astRtpCtx[i].handle.load()) << i;
        }
    });
}

}  // namespace
