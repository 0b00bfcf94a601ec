/*
 * Portable socket wrappers and the poll-based select behind PLOV_Select. The
 * handle layer's OS transport waits through PLOV_Select too, so no wait of
 * this library is bounded by the system library's 1024-descriptor set.
 */
#define _GNU_SOURCE

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

#include "nuvi_common.h"
#include "nuvi_socket.h"

#define IPV6_FAMILY 10
/* Index order is read, write, except throughout: both mask tables, the set pointers and the result
   sets of PLOV_Select are indexed the same way, so a reordering must touch all of them. */
#define SET_COUNT 3
/* Up to this many entries, a select call builds its poll list inside PollList and needs no heap
   allocation. */
#define POLL_STACK_FDS 64
#define USEC_PER_SEC 1000000L

/* What poll reports that select counts as ready, per set (read, write, except). */
static const short s_readyMask[SET_COUNT] = {
    POLLIN | POLLRDNORM | POLLRDBAND | POLLHUP | POLLERR,
    POLLOUT | POLLWRNORM | POLLWRBAND | POLLERR,
    POLLPRI,
};
/* Only what must be asked for: poll reports POLLHUP, POLLERR and POLLNVAL whether or not they were
   requested, so they appear in the ready mask but not here. */
static const short s_wantMask[SET_COUNT] = { POLLIN, POLLOUT, POLLPRI };

int PLOV_InitSocket(void)
{
    return 1;
}

void PLOV_DInitSocket(void)
{
}

int FQZ_Socket_Get_AF_INET6(void)
{
    return IPV6_FAMILY;
}

int PLOV_Socket(int domain, int type, int protocol)
{
    return socket(domain, type, protocol);
}

/* A null address gives -1 without a system call, so errno keeps its earlier value; PLOV_Connect
   behaves the same way. */
int PLOV_Bind(int s, const struct sockaddr *addr, socklen_t len)
{
    return addr == NULL ? -1 : bind(s, addr, len);
}

int PLOV_Listen(int s, int backlog)
{
    return listen(s, backlog);
}

int PLOV_Accept(int s, struct sockaddr *addr, socklen_t *len)
{
    return accept(s, addr, len);
}

int PLOV_Connect(int s, const struct sockaddr *addr, socklen_t len)
{
    return addr == NULL ? -1 : connect(s, addr, len);
}

int PLOV_CloseSocket(int s)
{
    return close(s);
}

/* A null buffer returns -1 with errno unchanged, while a negative length returns -1 with EINVAL.
   The length test has to come before the cast, because -1 as size_t would become the largest
   possible size. PLOV_Recv follows the same rules. */
i32 PLOV_Send(int s, const void *buf, i32 len, int flags)
{
    if (buf == NULL) {
        return -1;
    }
    if (len < 0) {
        errno = EINVAL;
        return -1;
    }
    return (i32)send(s, buf, (size_t)len, flags);
}

i32 PLOV_Recv(int s, void *buf, i32 len, int flags)
{
    if (buf == NULL) {
        return -1;
    }
    if (len < 0) {
        errno = EINVAL;
        return -1;
    }
    return (i32)recv(s, buf, (size_t)len, flags);
}

/* Unlike PLOV_Send, a null buffer here returns 0 and sends nothing, so a caller cannot tell it
   from an empty datagram by the result. */
i32 PLOV_Sendto(int s, const void *buf, i32 len, int flags, const struct sockaddr *addr, socklen_t addrlen)
{
    if (buf == NULL) {
        return 0;
    }
    if (len < 0) {
        errno = EINVAL;
        return -1;
    }
    return (i32)sendto(s, buf, (size_t)len, flags, addr, addrlen);
}

/* A null buffer returns 0 before the system call, so a queued datagram stays queued for the next
   read. */
i32 PLOV_Recvfrom(int s, void *buf, i32 len, int flags, struct sockaddr *addr, socklen_t *addrlen)
{
    if (buf == NULL) {
        return 0;
    }
    if (len < 0) {
        errno = EINVAL;
        return -1;
    }
    return (i32)recvfrom(s, buf, (size_t)len, flags, addr, addrlen);
}

int PLOV_SetSockOpt(int s, int level, int name, const void *value, socklen_t len)
{
    return value == NULL ? -1 : setsockopt(s, level, name, value, len);
}

int PLOV_GetSockOpt(int s, int level, int name, void *value, socklen_t *len)
{
    return (value == NULL || len == NULL) ? -1 : getsockopt(s, level, name, value, len);
}

int PLOV_GetSockName(int s, struct sockaddr *addr, socklen_t *len)
{
    return (addr == NULL || len == NULL) ? -1 : getsockname(s, addr, len);
}

int PLOV_GetPeerName(int s, struct sockaddr *addr, socklen_t *len)
{
    return (addr == NULL || len == NULL) ? -1 : getpeername(s, addr, len);
}

int PLOV_IoctlSocket(int s, unsigned long request, void *argp)
{
    return ioctl(s, request, argp);
}

u32 PLOV_InetAddr(const char *text)
{
    return text == NULL ? 0 : (u32)inet_addr(text);
}

/* Null arguments share the result 0 with text that does not parse; -1 is left to inet_pton for an
   unknown family. */
int PLOV_Inet_Pton(int family, const char *text, void *dst)
{
    return (text == NULL || dst == NULL) ? 0 : inet_pton(family, text, dst);
}

const char *PLOV_Inet_Ntop(int family, const void *src, char *buf, socklen_t size)
{
    return (src == NULL || buf == NULL) ? NULL : inet_ntop(family, src, buf, size);
}

/* Exchanges the two pointers in place along the whole chain. Running it twice restores the list,
   which PLOV_FreeAddrInfo relies on. */
void plovAddrInfoSwapNameAndAddr(PLOV_AddrInfo *list)
{
    for (PLOV_AddrInfo *node = list; node != NULL; node = node->ai_next) {
        void *name = node->ai_canonname;
        node->ai_canonname = (char *)node->ai_addr;
        node->ai_addr = (struct sockaddr *)name;
    }
}

int PLOV_GetAddrInfo(const char *host, const char *service, const struct addrinfo *hints,
                     PLOV_AddrInfo **result)
{
    if (result == NULL) {
        return -1;
    }
    /* The incoming *result seeds the list pointer and is tested after the call, so callers should
       start with a null pointer. A lookup that leaves it null returns -1 instead of the
       getaddrinfo code. */
    struct addrinfo *list = (struct addrinfo *)*result;
    int ret = getaddrinfo(host, service, hints, &list);
    *result = (PLOV_AddrInfo *)list;
    if (*result == NULL) {
        return -1;
    }
    if (ret == 0) {
        plovAddrInfoSwapNameAndAddr(*result);
    }
    return ret;
}

void PLOV_FreeAddrInfo(PLOV_AddrInfo *list)
{
    if (list == NULL) {
        return;
    }
    /* The swap made by PLOV_GetAddrInfo must be undone first, since freeaddrinfo expects both
       pointers where the system library put them. */
    plovAddrInfoSwapNameAndAddr(list);
    freeaddrinfo((struct addrinfo *)list);
}

/* ---- descriptor sets ---- */

static int highIndex(const PLOV_FdSet *set, int d)
{
    /* The second bound keeps the scan inside the array even if highCount holds more than the array
       can. */
    for (u32 i = 0; i < set->highCount && i < PLOV_FD_HIGH_MAX; i++) {
        if (set->high[i] == d) {
            return (int)i;
        }
    }
    return -1;
}

void PLOV_FD_ZERO(PLOV_FdSet *set)
{
    if (set != NULL) {
        memset(set, 0, sizeof(*set));
    }
}

void PLOV_FD_SET(int d, PLOV_FdSet *set)
{
    if (set == NULL || d < 0) {
        return;
    }
    if (d < PLOV_FD_LOW_MAX) {
        /* Descriptor 70 lands in word 1, bit 6. The u64 cast is needed because shifts of up to 63
           do not fit an int. */
        set->fdsBits[d / 64] |= (u64)1 << (d % 64);
        return;
    }
    /* A high descriptor is stored once, so one removal in PLOV_FD_CLR is enough and PLOV_Select
       does not count it twice. */
    if (highIndex(set, d) >= 0) {
        return;
    }
    /* A full list cannot take the descriptor, so the set is marked instead and pollBuild later
       refuses it with EINVAL rather than waiting on an incomplete set. */
    if (set->highCount >= PLOV_FD_HIGH_MAX) {
        set->overflow = 1;
        return;
    }
    set->high[set->highCount++] = d;
}

void PLOV_FD_CLR(int d, PLOV_FdSet *set)
{
    if (set == NULL || d < 0) {
        return;
    }
    if (d < PLOV_FD_LOW_MAX) {
        set->fdsBits[d / 64] &= ~((u64)1 << (d % 64));
        return;
    }
    int i = highIndex(set, d);
    if (i >= 0) {
        /* The last entry fills the gap, so order is not kept: clearing 1500 from {1024, 1500,
           70000} leaves {1024, 70000}. If the entry is itself the last one, it is copied onto
           itself and dropped by the count. */
        set->high[i] = set->high[set->highCount - 1];
        set->highCount--;
    }
}

int PLOV_FD_ISSET(int d, const PLOV_FdSet *set)
{
    if (set == NULL || d < 0) {
        return 0;
    }
    if (d < PLOV_FD_LOW_MAX) {
        return (int)((set->fdsBits[d / 64] >> (d % 64)) & 1u);
    }
    return highIndex(set, d) >= 0 ? 1 : 0;
}

/* ---- select on poll ---- */

/* The poll list of one select call: one entry per descriptor of any set. */
typedef struct {
    /* Points either to local or to a heap block. A PollList must not be copied by value, as the
       copy would still point into the original's local array. */
    struct pollfd *fds;
    nfds_t count;
    nfds_t cap;
    nfds_t highStart; /* entries from here on came from the high lists */
    struct pollfd local[POLL_STACK_FDS];
} PollList;

/* Appends an entry, or merges the events when a high descriptor is already listed. Low descriptors
   skip the search because pollBuild has already merged their sets word by word. Descriptor 3000 in
   the read and write sets becomes one entry with POLLIN | POLLOUT. */
static void pollAdd(PollList *list, int fd, short events)
{
    for (nfds_t i = list->highStart; fd >= PLOV_FD_LOW_MAX && i < list->count; i++) {
        if (list->fds[i].fd == fd) {
            list->fds[i].events |= events;
            return;
        }
    }
    /* The list was sized for every descriptor of every set. */
    list->fds[list->count].fd = fd;
    list->fds[list->count].events = events;
    list->fds[list->count].revents = 0;
    list->count++;
}

/* Returns -1 with errno set and nothing allocated, so the caller must not release the list after a
   failure. */
static int pollBuild(PollList *list, PLOV_FdSet *const sets[SET_COUNT])
{
    /* An upper bound: a descriptor that is in two sets counts twice here but takes one entry
       later. That is why pollAdd needs no capacity check. */
    nfds_t need = 0;
    for (int s = 0; s < SET_COUNT; s++) {
        if (sets[s] == NULL) {
            continue;
        }
        if (sets[s]->overflow != 0 || sets[s]->highCount > PLOV_FD_HIGH_MAX) {
            errno = EINVAL;
            return -1;
        }
        for (int w = 0; w < PLOV_FD_WORDS; w++) {
            need += (nfds_t)__builtin_popcountll(sets[s]->fdsBits[w]);
        }
        need += sets[s]->highCount;
    }
    list->count = 0;
    list->cap = need;
    list->fds = list->local;
    if (need > POLL_STACK_FDS) {
        list->fds = malloc(need * sizeof(struct pollfd));
        if (list->fds == NULL) {
            errno = ENOMEM;
            return -1;
        }
    }
    for (int w = 0; w < PLOV_FD_WORDS; w++) {
        u64 bits[SET_COUNT];
        u64 any = 0;
        for (int s = 0; s < SET_COUNT; s++) {
            bits[s] = sets[s] != NULL ? sets[s]->fdsBits[w] : 0;
            any |= bits[s];
        }
        /* Takes the lowest set bit each round, and any & (any - 1) clears it. With bits 1 and 3
           set, b is 1 and then 3; in word 1 these are descriptors 65 and 67. */
        while (any != 0) {
            int b = __builtin_ctzll(any);
            any &= any - 1;
            short events = 0;
            for (int s = 0; s < SET_COUNT; s++) {
                if ((bits[s] >> b) & 1u) {
                    events |= s_wantMask[s];
                }
            }
            pollAdd(list, w * 64 + b, events);
        }
    }
    /* Must follow the low descriptors and precede the high ones: pollAdd searches for duplicates
       from this index on. */
    list->highStart = list->count;
    for (int s = 0; s < SET_COUNT; s++) {
        for (u32 i = 0; sets[s] != NULL && i < sets[s]->highCount; i++) {
            pollAdd(list, sets[s]->high[i], s_wantMask[s]);
        }
    }
    return 0;
}

static void pollRelease(PollList *list)
{
    if (list->fds != list->local) {
        free(list->fds);
    }
    list->fds = NULL;
}

/* Carries whole seconds out of the microseconds: {0, 1000001} becomes 1 s and 1000 ns. Without
   that, ppoll would reject a tv_nsec of a billion or more. A negative part after the carry, as in
   {0, -5}, returns -1. */
static int timeoutFromTimeval(const struct timeval *tv, struct timespec *ts)
{
    long long sec = (long long)tv->tv_sec + tv->tv_usec / USEC_PER_SEC;
    long usec = tv->tv_usec % USEC_PER_SEC;
    if (sec < 0 || usec < 0) {
        return -1;
    }
    ts->tv_sec = (time_t)sec;
    ts->tv_nsec = usec * 1000L;
    return 0;
}

static void remainingTime(const struct timespec *deadline, struct timespec *left)
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    left->tv_sec = deadline->tv_sec - now.tv_sec;
    left->tv_nsec = deadline->tv_nsec - now.tv_nsec;
    /* Borrows one second when the nanoseconds go negative: 5 s 100 ns minus 3 s 200 ns gives 2 s
       -100 ns, then 1 s 999999900 ns. */
    if (left->tv_nsec < 0) {
        left->tv_nsec += 1000000000L;
        left->tv_sec--;
    }
    /* A deadline already passed becomes a zero wait, so ppoll checks once more and returns instead
       of failing on a negative time. */
    if (left->tv_sec < 0) {
        left->tv_sec = 0;
        left->tv_nsec = 0;
    }
}

/* Counts the ready (descriptor, set) pairs of the poll result; when out is
 * given, fills it with the ready descriptors of each set. */
static int readyPairs(const PollList *list, PLOV_FdSet *const sets[SET_COUNT], PLOV_FdSet *out)
{
    int count = 0;
    for (nfds_t i = 0; i < list->count; i++) {
        const struct pollfd *p = &list->fds[i];
        for (int s = 0; s < SET_COUNT; s++) {
            /* The membership test is needed because one entry can serve several sets, and poll may
               report conditions its set did not ask for. */
            if (sets[s] == NULL || (p->revents & s_readyMask[s]) == 0 || !PLOV_FD_ISSET(p->fd, sets[s])) {
                continue;
            }
            count++;
            if (out != NULL) {
                PLOV_FD_SET(p->fd, &out[s]);
            }
        }
    }
    return count;
}

int PLOV_Select(int nfds, PLOV_FdSet *readfds, PLOV_FdSet *writefds, PLOV_FdSet *exceptfds,
                struct timeval *timeout)
{
    PLOV_FdSet *const sets[SET_COUNT] = { readfds, writefds, exceptfds };
    struct timespec wait;
    struct timespec deadline;
    /* nfds is checked for its sign alone. The sets decide what is waited for, so a width of 1024
       does not hide descriptor 3000. */
    if (nfds < 0 || (timeout != NULL && timeoutFromTimeval(timeout, &wait) != 0)) {
        errno = EINVAL;
        return -1;
    }
    if (timeout != NULL) {
        /* The deadline is fixed once on the monotonic clock, so repeated waits in the loop do not
           add up to more than the requested time and wall clock changes do not matter. */
        clock_gettime(CLOCK_MONOTONIC, &deadline);
        deadline.tv_sec += wait.tv_sec;
        deadline.tv_nsec += wait.tv_nsec;
        if (deadline.tv_nsec >= 1000000000L) {
            deadline.tv_nsec -= 1000000000L;
            deadline.tv_sec++;
        }
    }

    PollList list;
    if (pollBuild(&list, sets) != 0) {
        return -1;
    }
    int ret;
    for (;;) {
        /* With no entries this is a plain sleep, and a null timeout waits without limit. Zero
           means time-out and a negative result is an error, an interrupting signal included; both
           leave the loop. */
        ret = ppoll(list.count > 0 ? list.fds : NULL, list.count, timeout != NULL ? &wait : NULL, NULL);
        if (ret <= 0) {
            break;
        }
        for (nfds_t i = 0; i < list.count; i++) {
            /* poll flags a descriptor that is not open in its entry, whereas select fails as a
               whole. EBADF restores that behaviour, and the caller's sets are still untouched
               here. */
            if ((list.fds[i].revents & POLLNVAL) != 0) {
                pollRelease(&list);
                errno = EBADF;
                return -1;
            }
        }
        if (readyPairs(&list, sets, NULL) > 0) {
            break;
        }
        /* Only conditions that no set asked for (a hang-up of a descriptor
         * that waits for urgent data alone): select would go on waiting. */
        for (nfds_t i = 0; i < list.count; i++) {
            if (list.fds[i].revents != 0) {
                /* poll ignores negative descriptors. Left in place, a lasting hang-up would wake
                   ppoll again at once and turn the wait into a busy loop. */
                list.fds[i].fd = -1;
            }
        }
        if (timeout != NULL) {
            remainingTime(&deadline, &wait);
        }
    }
    if (ret < 0) {
        /* free may change errno, so the ppoll error is kept across the release. */
        int err = errno;
        pollRelease(&list);
        errno = err;
        return -1;
    }

    /* Results are collected apart from the caller's sets because readyPairs still reads those to
       test membership. */
    PLOV_FdSet ready[SET_COUNT];
    for (int s = 0; s < SET_COUNT; s++) {
        PLOV_FD_ZERO(&ready[s]);
    }
    /* The result counts pairs, so a descriptor both readable and writable adds 2. After a time-out
       it is 0, and the empty sets copied below clear the caller's sets. */
    int count = ret > 0 ? readyPairs(&list, sets, ready) : 0;
    pollRelease(&list);
    for (int s = 0; s < SET_COUNT; s++) {
        if (sets[s] != NULL) {
            *sets[s] = ready[s];
        }
    }
    return count;
}

int fqz_set_socketport_no_inherit(int s)
{
    /* Reading the flags first keeps the other descriptor flags. For a descriptor that is not open
       the second call fails as well, which gives the caller -1. */
    int flags = PLOV_Fcntl(s, F_GETFD, 0);
    return PLOV_Fcntl(s, F_SETFD, flags | FD_CLOEXEC);
}
