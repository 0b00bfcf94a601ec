/*
 * Portable socket wrappers on OS descriptors. Each function calls the system
 * library's socket function of the same meaning, adding only a guard against
 * null pointers with a fixed result for that case; errno is left as the
 * system library set it (read it with PLOV_GetLastSocketErr). Nothing here
 * logs.
 *
 * Waiting goes through PLOV_Select, which is built on poll: a PLOV_FdSet holds
 * descriptors of any number, and PLOV_Select waits on every descriptor that the
 * sets hold, whatever count it is given, so callers that pass a fixed width of
 * 1024 still wait on descriptors above 1023.
 */
#ifndef NUVI_SOCKET_H
#define NUVI_SOCKET_H

#include <stddef.h>
#include <netdb.h>
#include <sys/socket.h>
#include <sys/time.h>

#include "nuvi_base.h"

NUVI_EXTERN_C_BEGIN

/* Descriptors 0 to 1023 live in the bit words: descriptor d is bit d % 64 of
 * word d / 64. Higher descriptors are kept in a list of PLOV_FD_HIGH_MAX. A
 * descriptor that does not fit marks the set, and PLOV_Select then fails with
 * EINVAL instead of silently not waiting on it. */
#define PLOV_FD_WORDS 16
#define PLOV_FD_LOW_MAX 1024
#define PLOV_FD_HIGH_MAX 256

typedef struct PLOV_FdSet {
    u64 fdsBits[PLOV_FD_WORDS];
    i32 high[PLOV_FD_HIGH_MAX];
    u32 highCount;
    u32 overflow;
} PLOV_FdSet;

/* The system library's address-information node with the canonical-name
 * pointer and the address pointer exchanged: read the address through
 * ai_addr here. Only lists from PLOV_GetAddrInfo have this layout. */
typedef struct PLOV_AddrInfo {
    i32 ai_flags;
    i32 ai_family;
    i32 ai_socktype;
    i32 ai_protocol;
    u32 ai_addrlen;
    char *ai_canonname;
    struct sockaddr *ai_addr;
    struct PLOV_AddrInfo *ai_next;
} PLOV_AddrInfo;

NUVI_STATIC_ASSERT(sizeof(PLOV_AddrInfo) == sizeof(struct addrinfo), "PLOV_AddrInfo mirrors addrinfo");
NUVI_STATIC_ASSERT(offsetof(PLOV_AddrInfo, ai_canonname) == offsetof(struct addrinfo, ai_addr),
                   "the two pointers are exchanged");
NUVI_STATIC_ASSERT(offsetof(PLOV_AddrInfo, ai_addr) == offsetof(struct addrinfo, ai_canonname),
                   "the two pointers are exchanged");
NUVI_STATIC_ASSERT(offsetof(PLOV_AddrInfo, ai_next) == offsetof(struct addrinfo, ai_next), "next pointer");

/* Does nothing; 1. */
NUVI_API int PLOV_InitSocket(void);
NUVI_API void PLOV_DInitSocket(void);
/* The IPv6 address family, 10. */
NUVI_API int FQZ_Socket_Get_AF_INET6(void);

NUVI_API int PLOV_Socket(int domain, int type, int protocol);
/* Null addr: -1. */
NUVI_API int PLOV_Bind(int s, const struct sockaddr *addr, socklen_t len);
NUVI_API int PLOV_Listen(int s, int backlog);
NUVI_API int PLOV_Accept(int s, struct sockaddr *addr, socklen_t *len);
/* Null addr: -1. */
NUVI_API int PLOV_Connect(int s, const struct sockaddr *addr, socklen_t len);
NUVI_API int PLOV_CloseSocket(int s);

/* Null buf: -1. A negative length: -1 with errno EINVAL. */
NUVI_API i32 PLOV_Send(int s, const void *buf, i32 len, int flags);
NUVI_API i32 PLOV_Recv(int s, void *buf, i32 len, int flags);
/* Null buf: 0, the socket is not touched. A negative length: -1 with errno EINVAL. */
NUVI_API i32 PLOV_Sendto(int s, const void *buf, i32 len, int flags, const struct sockaddr *addr,
                         socklen_t addrlen);
NUVI_API i32 PLOV_Recvfrom(int s, void *buf, i32 len, int flags, struct sockaddr *addr, socklen_t *addrlen);

/*
 * select semantics on poll: the ready count (one per descriptor and set), 0
 * when the time-out passed, -1 with errno on failure (the sets are then left
 * as they were; EBADF when a set holds a descriptor that is not open, EINVAL
 * for a negative count, a bad time value or a set that overflowed). On
 * success every given set holds only its ready descriptors. A null time-out
 * waits without limit; the time value is read, never written. nfds is not a
 * limit: every descriptor in the sets is waited on.
 */
NUVI_API int PLOV_Select(int nfds, PLOV_FdSet *readfds, PLOV_FdSet *writefds, PLOV_FdSet *exceptfds,
                         struct timeval *timeout);

/* Null value: -1. */
NUVI_API int PLOV_SetSockOpt(int s, int level, int name, const void *value, socklen_t len);
/* Null value or len: -1. */
NUVI_API int PLOV_GetSockOpt(int s, int level, int name, void *value, socklen_t *len);
/* Null addr or len: -1. */
NUVI_API int PLOV_GetSockName(int s, struct sockaddr *addr, socklen_t *len);
NUVI_API int PLOV_GetPeerName(int s, struct sockaddr *addr, socklen_t *len);
/* ioctl; callers make a socket non-blocking with FIONBIO and a pointer to 1. */
NUVI_API int PLOV_IoctlSocket(int s, unsigned long request, void *argp);

/* IPv4 address in network byte order; null text: 0; no address: all ones. */
NUVI_API u32 PLOV_InetAddr(const char *text);
/* Null text or dst: 0; else 1 valid, 0 invalid text, -1 unknown family. */
NUVI_API int PLOV_Inet_Pton(int family, const char *text, void *dst);
/* buf, or null for a null argument or a failure. */
NUVI_API const char *PLOV_Inet_Ntop(int family, const void *src, char *buf, socklen_t size);

/*
 * getaddrinfo into a list in the PLOV_AddrInfo layout. -1 for a null result or
 * when *result is still null after the call (set it to null beforehand);
 * otherwise the system library's result. Free the list with PLOV_FreeAddrInfo.
 */
NUVI_API int PLOV_GetAddrInfo(const char *host, const char *service, const struct addrinfo *hints,
                              PLOV_AddrInfo **result);
/* Null list: nothing. */
NUVI_API void PLOV_FreeAddrInfo(PLOV_AddrInfo *list);
/* Exchanges the canonical-name and address pointers of every node. */
NUVI_API void plovAddrInfoSwapNameAndAddr(PLOV_AddrInfo *list);

/* Null set: nothing (PLOV_FD_ISSET: 0). Negative descriptors are never held. */
NUVI_API void PLOV_FD_ZERO(PLOV_FdSet *set);
NUVI_API void PLOV_FD_SET(int d, PLOV_FdSet *set);
NUVI_API void PLOV_FD_CLR(int d, PLOV_FdSet *set);
/* 1 when the set holds d, else 0. */
NUVI_API int PLOV_FD_ISSET(int d, const PLOV_FdSet *set);

/* Marks s close-on-exec; the result of the flag write. */
NUVI_API int fqz_set_socketport_no_inherit(int s);

NUVI_EXTERN_C_END

#endif /* NUVI_SOCKET_H */
