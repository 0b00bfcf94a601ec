/*
 * Small wrappers that the socket layer uses for memory, strings, locks,
 * semaphores, threads, time, directories and address logging.
 */
#define _GNU_SOURCE

#include <arpa/inet.h>
#include <errno.h>
#include <netinet/in.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <time.h>
#include <unistd.h>

#include "nuvi_common.h"
#include "secbnd.h"
#include "tsocket_internal.h"

/* Gives the socket layer one set of calls for memory, strings, locks, semaphores, threads and
   time, most of them thin covers over the C library and POSIX. Whatever the create and duplicate
   functions return comes from tsocket_malloc and belongs to the caller, who releases it with the
   matching destroy function or tsocket_free. The string wrappers that only forward do not test for
   NULL, while the lock and semaphore calls do. Failures are reported by NULL or a nonzero result,
   in many cases with a log line. */
void *tsocket_malloc(size_t size)
{
    return malloc(size);
}

void tsocket_free(void *p)
{
    free(p);
}

int tsocket_memcmp(const void *a, const void *b, size_t n)
{
    return memcmp(a, b, n);
}

size_t tsocket_strlen(const char *s)
{
    return strlen(s);
}

int tsocket_strcmp(const char *a, const char *b)
{
    return strcmp(a, b);
}

int tsocket_strncmp(const char *a, const char *b, size_t n)
{
    return strncmp(a, b, n);
}

char *tsocket_strstr(const char *haystack, const char *needle)
{
    return strstr(haystack, needle);
}

char *tsocket_strchr(const char *s, int c)
{
    return strchr(s, c);
}

char *tsocket_strrchr(const char *s, int c)
{
    return strrchr(s, c);
}

/* Text without a leading number gives 0, which cannot be told apart from a real "0". */
int tsocket_atoi(const char *s)
{
    return atoi(s);
}

/* Returns 1 on success, 0 for malformed text and -1 for an unsupported family, so success has to
   be tested as 1 and not as nonzero. */
int tsocket_inet_pton(int family, const char *text, void *dst)
{
    return inet_pton(family, text, dst);
}

int tsocket_strricmp(const char *s, const char *suffix)
{
    if (s == NULL || suffix == NULL || *s == '\0' || *suffix == '\0') {
        return 1;
    }
    size_t len = strlen(s);
    size_t slen = strlen(suffix);
    if (slen > len) {
        return 1;
    }
    return strcasecmp(s + (len - slen), suffix);
}

char *tsocket_strdup(const char *s)
{
    if (s == NULL) {
        return NULL;
    }
    size_t size = strlen(s) + 1;
    char *copy = tsocket_malloc(size);
    if (copy == NULL) {
        TSOCKET_LOG(TSOCKET_LOG_ERROR, "malloc failed size=%zu", size);
        return NULL;
    }
    if (strcpy_s(copy, size, s) != 0) {
        TSOCKET_LOG(TSOCKET_LOG_ERROR, "strcpy_s err");
        tsocket_free(copy);
        return NULL;
    }
    return copy;
}

char *tsocket_strndup(const char *s, size_t n)
{
    if (s == NULL) {
        return NULL;
    }
    /* strnlen reads at most n bytes, so s needs no terminator within them. "abcdef" with n = 3
       gives a 4-byte block holding "abc". */
    size_t len = strnlen(s, n);
    char *copy = tsocket_malloc(len + 1);
    if (copy == NULL) {
        TSOCKET_LOG(TSOCKET_LOG_ERROR, "malloc failed size=%zu", len + 1);
        return NULL;
    }
    if (len > 0 && memcpy_s(copy, len + 1, s, len) != 0) {
        TSOCKET_LOG(TSOCKET_LOG_ERROR, "memcpy_s faild");
        tsocket_free(copy);
        return NULL;
    }
    copy[len] = '\0';
    return copy;
}

/* Differs from the C library's realloc: a NULL p yields NULL and allocates nothing, and a request
   that is not larger returns the same block. old_size must be the true size of p, because that
   many bytes are copied and cleared. Bytes past old_size in the new block are uninitialised. */
void *tsocket_realloc(void *p, size_t old_size, size_t new_size)
{
    if (p == NULL || new_size <= old_size) {
        return p;
    }
    void *block = tsocket_malloc(new_size);
    /* The old block is still valid here and still belongs to the caller, so the result should not
       overwrite the only pointer to it. */
    if (block == NULL) {
        TSOCKET_LOG(TSOCKET_LOG_ERROR, "malloc failed size=%zu", new_size);
        return NULL;
    }
    if (old_size > 0 && memcpy_s(block, new_size, p, old_size) != 0) {
        TSOCKET_LOG(TSOCKET_LOG_ERROR, "memcpy_s faild");
        tsocket_free(block);
        return NULL;
    }
    /* The old contents are zeroed before the block goes back to the heap. */
    if (old_size > 0) {
        (void)memset_s(p, old_size, 0, old_size);
    }
    tsocket_free(p);
    return block;
}

int tsocket_int_abs(int v)
{
    /* In unsigned arithmetic, so that INT_MIN comes back unchanged instead of overflowing. */
    return v < 0 ? (int)(0u - (unsigned)v) : v;
}

pthread_mutex_t *tsocket_mutex_create(void)
{
    pthread_mutex_t *m = tsocket_malloc(sizeof(*m));
    if (m == NULL) {
        return NULL;
    }
    /* Default attributes: a thread that already holds the mutex must not lock it again. */
    if (pthread_mutex_init(m, NULL) != 0) {
        tsocket_free(m);
        return NULL;
    }
    return m;
}

/* Errors are -1 for NULL or a positive pthread error code, so test for nonzero. */
int tsocket_mutex_lock(pthread_mutex_t *m)
{
    return m == NULL ? -1 : pthread_mutex_lock(m);
}

int tsocket_mutex_unlock(pthread_mutex_t *m)
{
    return m == NULL ? -1 : pthread_mutex_unlock(m);
}

/* The mutex must be unlocked and out of use by then, because its memory is released whatever
   pthread_mutex_destroy returns. */
void tsocket_mutex_destroy(pthread_mutex_t **m)
{
    if (m == NULL || *m == NULL) {
        return;
    }
    int ret = pthread_mutex_destroy(*m);
    if (ret != 0) {
        TSOCKET_LOG(TSOCKET_LOG_ERROR, "phtread_muxte_destroy failed! errno=%d", ret);
    }
    tsocket_free(*m);
    *m = NULL;
}

/* This is wall-clock time, which can jump when the system clock is set. */
int tsocket_gettime(struct timeval *tv)
{
    return (tv == NULL || gettimeofday(tv, NULL) != 0) ? -1 : 0;
}

sem_t *tsocket_sem_create(unsigned int value)
{
    sem_t *s = tsocket_malloc(sizeof(*s));
    if (s == NULL) {
        TSOCKET_LOG(TSOCKET_LOG_ERROR, "malloc failed size=%zu", sizeof(*s));
        return NULL;
    }
    /* The 0 makes the semaphore private to the threads of this process. */
    if (sem_init(s, 0, value) != 0) {
        TSOCKET_LOG(TSOCKET_LOG_ERROR, "sem_init failed! errno=%d", errno);
        tsocket_free(s);
        return NULL;
    }
    return s;
}

void tsocket_sem_destroy(sem_t **s)
{
    if (s == NULL || *s == NULL) {
        return;
    }
    sem_destroy(*s);
    tsocket_free(*s);
    *s = NULL;
}

int tsocket_sem_p(sem_t *s)
{
    if (s == NULL) {
        TSOCKET_LOG(TSOCKET_LOG_ERROR, "sem is NULL");
        return -1;
    }
    /* A signal handler can interrupt the wait; the result is then -1 with errno EINTR and the
       semaphore has not been taken. */
    return sem_wait(s);
}

int tsocket_sem_v(sem_t *s)
{
    if (s == NULL) {
        TSOCKET_LOG(TSOCKET_LOG_ERROR, "sem is NULL");
        return -1;
    }
    return sem_post(s);
}

/* The thread starts detached, so it cannot be joined and frees its resources when it ends. Its id
   is not handed out, and arg has to stay valid for as long as the thread uses it. */
int tsocket_pthread_create(void *(*start)(void *), void *arg)
{
    pthread_attr_t attr;
    pthread_t tid;
    if (start == NULL || pthread_attr_init(&attr) != 0) {
        TSOCKET_LOG(TSOCKET_LOG_ERROR, "pthread_create failed! errno");
        return -1;
    }
    (void)pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    int ret = pthread_create(&tid, &attr, start, arg);
    (void)pthread_attr_destroy(&attr);
    if (ret != 0) {
        TSOCKET_LOG(TSOCKET_LOG_ERROR, "pthread_create failed! errno");
        return -1;
    }
    return 0;
}

/* The kernel's thread id, the same number that log lines carry in their first bracket. */
int tsocket_get_pthread_id(void)
{
    return (int)gettid();
}

void tsocket_sleepms(u32 ms)
{
    /* 1500 ms becomes 1 s and 500000000 ns; the remainder keeps the nanoseconds below one second,
       as nanosleep requires. */
    struct timespec left = { (time_t)(ms / 1000u), (long)(ms % 1000u) * 1000000L };
    /* An interrupted nanosleep writes the remaining time to left, so the next round sleeps only
       for the rest. */
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

DIR *tsocket_opendir(const char *path)
{
    return PLOV_OpenDir(path);
}

int tsocket_closedir(DIR *dir)
{
    return PLOV_CloseDir(dir);
}

struct dirent *tsocket_readdir(DIR *dir)
{
    return PLOV_ReadDir(dir);
}

int tsocket_printf(const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    int n = vprintf(fmt, ap);
    va_end(ap);
    return n;
}

void tsocket_debug_sockaddr(const struct sockaddr *addr, socklen_t len)
{
    if (addr == NULL) {
        TSOCKET_LOG(TSOCKET_LOG_ERROR, "addr is NULL addrlen=%d", (int)len);
        return;
    }
    /* sa_family may be read only if len covers it. */
    if (len < sizeof(sa_family_t)) {
        TSOCKET_LOG(TSOCKET_LOG_DEBUG, "socket addr is not ipv4 or ipv6");
        return;
    }
    if (addr->sa_family == AF_INET) {
        return;
    }
    /* A shorter IPv6 address falls through to the last log line, since its port may not be covered
       by len. */
    if (addr->sa_family == AF_INET6 && len >= sizeof(struct sockaddr_in6)) {
        const struct sockaddr_in6 *in6 = (const struct sockaddr_in6 *)addr;
        TSOCKET_LOG(TSOCKET_LOG_DEBUG, "AF_INET6:family=%d port=%d", (int)in6->sin6_family, (int)ntohs(in6->sin6_port));
        return;
    }
    TSOCKET_LOG(TSOCKET_LOG_DEBUG, "socket addr is not ipv4 or ipv6");
}

void tsocket_assert_in(const char *expr, const char *file, int line)
{
    TSOCKET_LOG(TSOCKET_LOG_ERROR, "=====Assertion %s failed,  file %s line %d=====", expr != NULL ? expr : "",
                file != NULL ? file : "", line);
    /* The process ends here even if the level or a missing output function suppressed the line
       above. */
    abort();
}
