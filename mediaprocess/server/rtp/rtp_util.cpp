/*
 * RTP stack utilities: product type, memory hooks, address records, time,
 * wrap-aware differences, RTT, averages, sequence indexes, the sorted-array
 * search, thread priority, the local port probe and random numbers. The
 * text builders are in rtp_util_text.cpp.
 */
#include "rtp_util.h"

#include <arpa/inet.h>
#include <sched.h>
#include <stdio.h>
#include <string.h>
#include <time.h>

#include <atomic>

#include <openssl/rand.h>

#include "om_keym_client.h"
#include "os_mem.h"
#include "os_thread.h"
#include "rtp_util_internal.h"

namespace {

std::atomic<u32> g_product{0};
/* Installed at start-up, before the first allocation; read afterwards. */
RtpUtilMallocFunc g_extMalloc = nullptr;
RtpUtilFreeFunc g_extFree = nullptr;

const u32 kNtpEpochOffset = 2208988800u; /* seconds from 1900 to 1970 */
const u32 kNtpFracPerMs = 4294967u;      /* 2^32 / 1000 */
const i64 kRttMaxMs = 2999;
const u32 kHalfRange = 0x7FFFFFFEu; /* largest forward distance */
const u32 kHalfSeq = 32768u;
const char kProcNetRoot[] = "/proc/net/";
const u32 kPortLineChunk = 64u; /* 63 characters at a time */

u64 MonotonicUsec()
{
    struct timespec ts;
    if (clock_gettime(CLOCK_MONOTONIC, &ts) != 0) {
        return 0;
    }
    return (u64)ts.tv_sec * 1000000u + (u64)ts.tv_nsec / 1000u;
}

bool AddressIsZero(const RtpNwAddr *addr)
{
    const u8 *bytes = reinterpret_cast<const u8 *>(addr);
    size_t from = offsetof(struct sockaddr_in, sin_addr);
    size_t len = sizeof(addr->v4.sin_addr);
    if (addr->family == AF_INET6) {
        from = offsetof(struct sockaddr_in6, sin6_addr);
        len = sizeof(addr->v6.sin6_addr);
    } else if (addr->family != AF_INET) {
        len = sizeof(*addr) - from;
    }
    for (size_t i = 0; i < len; ++i) {
        if (bytes[from + i] != 0) {
            return false;
        }
    }
    return true;
}

}  // namespace

u32 RtpUtilGetProduct(void)
{
    return g_product.load();
}

void RtpUtilSetProduct(u32 type)
{
    g_product.store(type);
    RTP_UTIL_LOG(RTP_UTIL_LOG_INFO, "set product %d", (int)type);
}

void RtpUtilUseExternalMem(RtpUtilMallocFunc alloc, RtpUtilFreeFunc release)
{
    g_extMalloc = alloc;
    g_extFree = release;
}

void *RtpUtilMemMalloc(u32 size, const char *file, const char *function, u32 line)
{
    (void)function;
    if (g_extMalloc != nullptr) {
        void *p = g_extMalloc(size);
        if (p != nullptr) {
            memset(p, 0, size);
        }
        return p;
    }
    return OsMemMallocSetCharMon(size, 0, 0, 0, line, file != nullptr ? file : "rtp_util");
}

void RtpUtilMemFree(void *p)
{
    if (p == nullptr) {
        return;
    }
    if (g_extFree != nullptr) {
        g_extFree(p);
        return;
    }
    (void)OSMemTypeFreeMon(p, 0, 0, __LINE__, "rtp_util");
}

u32 RtpUtilFillNwAddress(RtpNwAddr *addr, const char *text, u16 port)
{
    if (addr == nullptr) {
        return 1;
    }
    if (text != nullptr) {
        struct in_addr v4;
        struct in6_addr v6;
        if (inet_pton(AF_INET, text, &v4) == 1) {
            addr->v4.sin_family = AF_INET;
            addr->v4.sin_addr = v4;
        } else if (inet_pton(AF_INET6, text, &v6) == 1) {
            addr->v6.sin6_family = AF_INET6;
            addr->v6.sin6_addr = v6;
        }
    }
    if (AddressIsZero(addr)) {
        return 1;
    }
    addr->v4.sin_port = htons(port);
    return 0;
}

void RtpUtilNwAddressString(const RtpNwAddr *addr, char *text, u32 size)
{
    if (addr == nullptr || text == nullptr || size == 0) {
        return;
    }
    if (addr->family == AF_INET) {
        (void)inet_ntop(AF_INET, &addr->v4.sin_addr, text, size);
    } else if (addr->family == AF_INET6) {
        (void)inet_ntop(AF_INET6, &addr->v6.sin6_addr, text, size);
    }
}

u32 RtpUtilMsTime(void)
{
    return (u32)(MonotonicUsec() / 1000u);
}

u32 RtpUtilUsec(void)
{
    return (u32)MonotonicUsec();
}

u32 RtpUtilU32Dif(u32 a, u32 b)
{
    /* Serial-number arithmetic: a forward distance below 2^31 - 1 is time
     * that passed; a larger one means a lies behind b across the wrap, and
     * the result stays negative as a signed number. */
    u32 d = a - b;
    if (a < b || d <= kHalfRange) {
        return d;
    }
    return d | 0x80000000u;
}

u64 RtpUtilUsecDif(u64 a, u64 b)
{
    const u64 half = 0x7FFFFFFFFFFFFFFEull;
    if (a < b) {
        return a - b;
    }
    u64 d = a - b;
    if (d <= half) {
        return d;
    }
    return b + 0x7FFFFFFFFFFFFFFFull - a;
}

u32 RtpUtilGetNTPTime(u32 *sec, u32 *frac)
{
    // Peers synchronise on the wall clock; the answer stays the monotonic time.
    struct timespec wall = {};
    (void)clock_gettime(CLOCK_REALTIME, &wall);
    if (sec != nullptr) {
        *sec = static_cast<u32>(wall.tv_sec) + kNtpEpochOffset;
    }
    if (frac != nullptr) {
        *frac = static_cast<u32>(wall.tv_nsec / 1000000) * kNtpFracPerMs;
    }
    return RtpUtilMsTime();
}

void RtpUtilCalcRTT(const RtpReportBlock *block, u32 *rtt)
{
    if (block == nullptr || rtt == nullptr) {
        return;
    }
    u32 sec = 0;
    u32 frac = 0;
    (void)RtpUtilGetNTPTime(&sec, &frac);
    u32 now = (sec << 16) | (frac >> 16);
    i32 sinceSr = (i32)RtpUtilU32Dif(now, block->lsr);
    if (sinceSr <= 0 || block->lsr == 0) {
        return;
    }
    i32 round = (i32)RtpUtilU32Dif((u32)sinceSr, block->dlsr);
    if (round <= 0) {
        return;
    }
    i64 ms = ((i64)round * 1000) >> 16;
    if (ms >= 1 && ms <= kRttMaxMs) {
        *rtt = (u32)ms;
    }
}

RtpUtilAvg *RtpUtilInitAvg(i64 window)
{
    RtpUtilAvg *avg = static_cast<RtpUtilAvg *>(RtpUtilMemMalloc(sizeof(RtpUtilAvg), "rtp_util", __func__, __LINE__));
    if (avg == nullptr) {
        return nullptr;
    }
    memset(avg, 0, sizeof(*avg));
    avg->window = window;
    return avg;
}

u32 RtpUtilAddAvgVal(RtpUtilAvg *avg, i64 v)
{
    if (avg == nullptr) {
        return 0;
    }
    if (avg->count >= avg->window && avg->count > 0) {
        /* The mean of the full window becomes the first sample of the next. */
        avg->sum = avg->sum / avg->count + v;
        avg->count = 2;
        avg->max = v;
        avg->min = v;
        return avg->window <= 2 ? 1 : 0;
    }
    if (avg->count == 0) {
        avg->max = v;
        avg->min = v;
    } else if (v > avg->max) {
        avg->max = v;
    } else if (v < avg->min) {
        avg->min = v;
    }
    avg->count += 1;
    avg->sum += v;
    return avg->count >= avg->window ? 1 : 0;
}

i64 RtpUtilAvgVal(const RtpUtilAvg *avg)
{
    if (avg == nullptr || avg->count == 0) {
        return 0;
    }
    return avg->sum / avg->count;
}

i64 RtpUtilAvgHistoryMax(const RtpUtilAvg *avg)
{
    return avg != nullptr ? avg->max : 0;
}

i64 RtpUtilAvgHistoryMin(const RtpUtilAvg *avg)
{
    return avg != nullptr ? avg->min : 0;
}

void RtpUtilAvgRest(RtpUtilAvg *avg)
{
    if (avg != nullptr) {
        avg->count = 0;
        avg->sum = 0;
    }
}

void RtpUtilAvgFree(RtpUtilAvg **avg)
{
    if (avg == nullptr || *avg == nullptr) {
        return;
    }
    RtpUtilMemFree(*avg);
    *avg = nullptr;
}

u32 RtpUtilSeq2Idx(u32 p, u16 seq)
{
    u32 low = p & 0xFFFFu;
    u32 cycles = p >> 16;
    if (low >= kHalfSeq) {
        if ((u32)seq + kHalfSeq < low) {
            return ((cycles + 1) << 16) | seq;
        }
        return (cycles << 16) | seq;
    }
    if (low + kHalfSeq >= (u32)seq) {
        return (cycles << 16) | seq;
    }
    return cycles == 0 ? (u32)seq : ((cycles - 1) << 16) | seq;
}

u32 RtpUtilCheckSortedArray(const u32 *arr, u32 n, u32 v)
{
    if (arr == nullptr || n == 0) {
        return 0;
    }
    const bool ascending = arr[0] <= arr[n - 1];
    const u32 lowest = ascending ? arr[0] : arr[n - 1];
    const u32 highest = ascending ? arr[n - 1] : arr[0];
    if (v < lowest || v > highest) {
        return 0;
    }
    u32 lo = 0;
    u32 hi = n;
    while (lo < hi) {
        u32 mid = lo + (hi - lo) / 2;
        if (arr[mid] == v) {
            return 1;
        }
        if ((arr[mid] < v) == ascending) {
            lo = mid + 1;
        } else {
            hi = mid;
        }
    }
    return 0;
}

u32 FracConterToIdx(u32 v)
{
    return v % 6u;
}

u32 RtpUtilSetMaxPriority(pthread_attr_t *attr)
{
    if (attr == nullptr || OsPthreadAttrInit(attr) != 0) {
        return 1;
    }
    struct sched_param param;
    memset(&param, 0, sizeof(param));
    param.sched_priority = OsSchedGetPriorityMax(SCHED_RR) - 1;
    if (OsPthreadAttrSetSchedpolicy(attr, SCHED_RR) != 0 || OsPthreadAttrSetSchedparam(attr, &param) != 0) {
        (void)OsPthreadAttrDestroy(attr);
        return 1;
    }
    return 0;
}

u32 RtpUtilCheckLocalPort(u32 family, u32 protocol, u16 port)
{
    const char *table = protocol == IPPROTO_TCP ? "tcp" : protocol == IPPROTO_UDP ? "udp" : "raw";
    char path[64];
    (void)snprintf(path, sizeof(path), "%s%s%s", kProcNetRoot, table, family == AF_INET ? "" : "6");
    FILE *file = fopen(path, "r");
    if (file == nullptr) {
        return 0;
    }
    char needle[8];
    (void)snprintf(needle, sizeof(needle), ":%04X", (u32)port);
    char chunk[kPortLineChunk];
    u32 found = 0;
    while (found == 0 && fgets(chunk, sizeof(chunk), file) != nullptr) {
        found = strstr(chunk, needle) != nullptr ? 1 : 0;
    }
    (void)fclose(file);
    return found;
}

u32 RtpUtilRand(void)
{
    u32 value = 0;
    NuviOmKeymBuffer buffer = {reinterpret_cast<u8 *>(&value), sizeof(value)};
    if (NuviOmKeymGenRealRandom(sizeof(value), &buffer) != 0) {
        RTP_UTIL_LOG(RTP_UTIL_LOG_ERR, "RtpUtilRand get random number is fail");
        return 0;
    }
    return value;
}

u32 RtpUtilRandWithoutSeed(void)
{
    u32 value = 0;
    if (RAND_bytes(reinterpret_cast<unsigned char *>(&value), sizeof(value)) != 1) {
        return 0;
    }
    return value;
}
