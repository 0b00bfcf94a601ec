/* Lock ranks: a checked lock order for a library's own locks.
 *
 * A library names its locks in one enum of ranks (its own header, with the
 * table of which lock is taken inside which). A thread takes locks in rising
 * rank only: while it holds a lock it may take only locks of a higher rank
 * (a recursive lock may also take itself again). Locks of one rank are never
 * held together.
 *
 * Debug builds check this at every lock: each thread keeps the locks it
 * holds, one list per rank enum, and taking one out of rank order stops at
 * an assert naming both ranks. Release builds compile the checks away.
 * Each library keeps its lists inside itself: ranks of different enums, or
 * of different libraries, are never compared.
 */
#ifndef OS_LOCK_RANK_H
#define OS_LOCK_RANK_H

#ifdef __cplusplus

#include <cassert>
#include <cstdio>
#include <mutex>

#include "nuvi_base.h"

#ifndef NDEBUG
/* The locks this thread holds of one rank enum, in the order it took them. */
template <typename Rank>
struct OsHeldLocks {
    static const u32 kMax = 16;
    Rank rank[kMax];
    const void *lock[kMax];
    u32 count;
};

/* This thread's list for Rank; kept inside the library: not an export. */
template <typename Rank>
__attribute__((visibility("hidden"))) inline OsHeldLocks<Rank> &OsHeldLocksOf()
{
    static thread_local OsHeldLocks<Rank> held;
    return held;
}

/* True when this thread may take lock (of rank) now; else says which it holds. */
template <typename Rank>
inline bool OsLockRankInOrder(Rank rank, const void *lock, bool recursive)
{
    const OsHeldLocks<Rank> &held = OsHeldLocksOf<Rank>();
    for (u32 i = 0; recursive && i < held.count; ++i) {
        if (held.lock[i] == lock) {
            return true;  // taken again by its holder, which never waits
        }
    }
    for (u32 i = 0; i < held.count; ++i) {
        if (held.rank[i] >= rank) {
            (void)fprintf(stderr, "lock of rank %u taken while holding one of rank %u\n",
                          static_cast<unsigned>(rank), static_cast<unsigned>(held.rank[i]));
            return false;
        }
    }
    return true;
}
#endif

/* Records that this thread takes lock: call it just before the lock is
 * taken. */
template <typename Rank>
inline void OsLockRankTake(Rank rank, const void *lock, bool recursive = false)
{
#ifndef NDEBUG
    assert(OsLockRankInOrder(rank, lock, recursive));
    OsHeldLocks<Rank> &held = OsHeldLocksOf<Rank>();
    assert(held.count < OsHeldLocks<Rank>::kMax);
    held.rank[held.count] = rank;
    held.lock[held.count] = lock;
    held.count++;
#else
    (void)rank;
    (void)lock;
    (void)recursive;
#endif
}

/* Records that this thread gave lock back (the latest take of it). */
template <typename Rank>
inline void OsLockRankGive(Rank rank, const void *lock)
{
#ifndef NDEBUG
    OsHeldLocks<Rank> &held = OsHeldLocksOf<Rank>();
    u32 i = held.count;
    while (i > 0 && !(held.lock[i - 1] == lock && held.rank[i - 1] == rank)) {
        --i;
    }
    assert(i > 0 && "lock given back without being taken");
    for (; i < held.count; ++i) {
        held.rank[i - 1] = held.rank[i];
        held.lock[i - 1] = held.lock[i];
    }
    held.count--;
#else
    (void)rank;
    (void)lock;
#endif
}

/* A take and its give over one scope: declare it just before the lock's
 * guard, so that it ends after the guard has given the lock back. The
 * default one takes nothing until Take. */
template <typename Rank>
class OsLockRankHeld {
public:
    OsLockRankHeld() = default;
    OsLockRankHeld(Rank rank, const void *lock, bool recursive = false) { Take(rank, lock, recursive); }
    ~OsLockRankHeld()
    {
        if (lock_ != nullptr) {
            OsLockRankGive(rank_, lock_);
        }
    }
    OsLockRankHeld(const OsLockRankHeld &) = delete;
    OsLockRankHeld &operator=(const OsLockRankHeld &) = delete;

    void Take(Rank rank, const void *lock, bool recursive = false)
    {
        assert(lock_ == nullptr);
        OsLockRankTake(rank, lock, recursive);
        rank_ = rank;
        lock_ = lock;
    }

private:
    Rank rank_{};
    const void *lock_ = nullptr;
};

/* std::lock_guard with the rank check: the rank is checked before the lock
 * is taken and given back after it is released. */
template <typename Mutex, typename Rank>
class OsLockRankGuard {
public:
    OsLockRankGuard(Mutex &mutex, Rank rank)
        : held_(rank, &mutex, IsRecursive(static_cast<Mutex *>(nullptr))), mutex_(mutex)
    {
        mutex_.lock();
    }
    ~OsLockRankGuard() { mutex_.unlock(); }
    OsLockRankGuard(const OsLockRankGuard &) = delete;
    OsLockRankGuard &operator=(const OsLockRankGuard &) = delete;

private:
    template <typename M>
    static constexpr bool IsRecursive(M *)
    {
        return false;
    }
    static constexpr bool IsRecursive(std::recursive_mutex *) { return true; }

    OsLockRankHeld<Rank> held_;
    Mutex &mutex_;
};

#endif /* __cplusplus */

#endif /* OS_LOCK_RANK_H */
