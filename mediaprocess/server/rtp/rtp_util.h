/*
 * Small services shared by the RTP stack and the stream layer: the product
 * type, memory, network address records, monotonic and NTP time, wrap-aware
 * differences, the round-trip time of a report block, running averages,
 * sequence index extension, a sorted-array search, bounded text building
 * for logs and debug tables, a local port probe and random numbers.
 */
#ifndef RTP_UTIL_H
#define RTP_UTIL_H

#include <netinet/in.h>
#include <pthread.h>
#include <stddef.h>

#include "nuvi_base.h"

NUVI_EXTERN_C_BEGIN

/* ---- product type ---- */
u32 RtpUtilGetProduct(void);
/* Stores the type and logs it. */
void RtpUtilSetProduct(u32 type);

/* ---- memory ---- */
typedef void *(*RtpUtilMallocFunc)(u32 size);
typedef void (*RtpUtilFreeFunc)(void *p);

/* Installs (or, with nulls, removes) the external allocate and free hooks;
 * set at start-up, before any allocation. */
void RtpUtilUseExternalMem(RtpUtilMallocFunc alloc, RtpUtilFreeFunc release);
/* Zero-filled block of the external hook, else of monitored OS memory
 * tagged with file and line; null on failure. */
void *RtpUtilMemMalloc(u32 size, const char *file, const char *function, u32 line);
/* Null is ignored. */
void RtpUtilMemFree(void *p);

/* ---- network address records ---- */
/* A socket address: family, port in network order, IPv4 address at bytes
 * 4..7 or IPv6 address at bytes 8..23. */
typedef union {
    sa_family_t family;
    struct sockaddr_in v4;
    struct sockaddr_in6 v6;
} RtpNwAddr;
NUVI_STATIC_ASSERT(sizeof(RtpNwAddr) == 28, "RtpNwAddr is 28 bytes");

/* Parses text as IPv4, else as IPv6, into addr (a null or unparsable text
 * leaves it as it was). 1 when the address is then all zero (the port is
 * not set); otherwise stores the port in network order and gives 0. */
u32 RtpUtilFillNwAddress(RtpNwAddr *addr, const char *text, u16 port);
/* The address as text for IPv4 and IPv6; text untouched for other families. */
void RtpUtilNwAddressString(const RtpNwAddr *addr, char *text, u32 size);

/* ---- time ---- */
/* Monotonic milliseconds / microseconds, modulo 2^32. */
u32 RtpUtilMsTime(void);
u32 RtpUtilUsec(void);
/* a - b of two wrapping u32 times, read as a signed number by the callers:
 * positive when a is later than b, otherwise not positive. */
u32 RtpUtilU32Dif(u32 a, u32 b);
/* The same for 64-bit values. */
u64 RtpUtilUsecDif(u64 a, u64 b);
/* NTP seconds and fraction of the wall clock; gives RtpUtilMsTime. */
u32 RtpUtilGetNTPTime(u32 *sec, u32 *frac);

/* A report block in host order. */
typedef struct {
    u32 ssrc;
    u32 lost; /* fraction lost (top 8 bits), cumulative lost (low 24) */
    u32 extHighSeq;
    u32 jitter;
    u32 lsr;  /* middle 32 bits of the NTP time of the last SR */
    u32 dlsr; /* delay since that SR, 1/65536 s */
} RtpReportBlock;
NUVI_STATIC_ASSERT(sizeof(RtpReportBlock) == 24, "RtpReportBlock is 24 bytes");

/* Sets *rtt to the round-trip time in ms the block gives when it is 1..2999;
 * else leaves it. */
void RtpUtilCalcRTT(const RtpReportBlock *block, u32 *rtt);

/* ---- running average ---- */
typedef struct {
    i64 window;
    i64 count;
    i64 sum;
    i64 max;
    i64 min;
} RtpUtilAvg;

/* A zeroed record with its window, or null. */
RtpUtilAvg *RtpUtilInitAvg(i64 window);
/* Adds a sample; 1 when the window is full. */
u32 RtpUtilAddAvgVal(RtpUtilAvg *avg, i64 v);
/* sum / count, 0 when the count is 0. */
i64 RtpUtilAvgVal(const RtpUtilAvg *avg);
i64 RtpUtilAvgHistoryMax(const RtpUtilAvg *avg);
i64 RtpUtilAvgHistoryMin(const RtpUtilAvg *avg);
/* Count and sum to 0; window, maximum and minimum stay. */
void RtpUtilAvgRest(RtpUtilAvg *avg);
/* Frees the record and clears the reference. */
void RtpUtilAvgFree(RtpUtilAvg **avg);

/* ---- sequence numbers and arrays ---- */
/* Sequence index (cycles << 16 | sequence) of seq near the previous index p. */
u32 RtpUtilSeq2Idx(u32 p, u16 seq);
/* 1 when v is one of the n values of arr, sorted ascending or descending. */
u32 RtpUtilCheckSortedArray(const u32 *arr, u32 n, u32 v);
/* The slot of a second counter in a six-slot per-second history. */
u32 FracConterToIdx(u32 v);

/* ---- threads ---- */
/* Round-robin real-time attributes at the policy's highest priority minus
 * 1; 0, or 1 with the attributes destroyed. */
u32 RtpUtilSetMaxPriority(pthread_attr_t *attr);

/* ---- text ---- */
/* Appends printf-formatted text behind the text already in text, only when
 * all of it fits; the characters appended, 0 when nothing was. */
u32 RtpUtilStringCat(char *text, u32 size, const char *fmt, ...) __attribute__((format(printf, 3, 4)));

#define RTP_UTIL_FMT_TEXT 0u /* value.text */
#define RTP_UTIL_FMT_UINT 1u
#define RTP_UTIL_FMT_HEX 2u
#define RTP_UTIL_FMT_DECIMAL 3u /* unsigned, shown with one decimal */
#define RTP_UTIL_FMT_BOOL 4u
#define RTP_UTIL_FMT_INT 5u

typedef struct {
    u32 kind; /* RTP_UTIL_FMT_* */
    const char *name;
    union {
        u64 num;
        const char *text;
    } value;
    const char *unit; /* none: empty */
} RtpUtilFmtItem;

typedef struct {
    const char *name; /* none: no title */
    const RtpUtilFmtItem *items;
    u32 itemNum;
} RtpUtilFmtRow;

/* Appends the rows as an aligned table of name = value pairs; the
 * characters appended. */
u32 RtpUtilStringCatFmtString(char *text, u32 size, const RtpUtilFmtRow *rows, u32 n);

/* ---- ports and random numbers ---- */
/* 1 when the port appears in the kernel's socket table of that family
 * (AF_INET or another: the IPv6 table) and protocol (6 tcp, 17 udp, else raw). */
u32 RtpUtilCheckLocalPort(u32 family, u32 protocol, u16 port);
/* From the key-management service; 0 (logged) when it gives none. */
u32 RtpUtilRand(void);
/* From the crypto library's random bytes. */
u32 RtpUtilRandWithoutSeed(void);

NUVI_EXTERN_C_END

#endif /* RTP_UTIL_H */
