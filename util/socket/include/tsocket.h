/*
 * The socket handle layer: small integer handles in place of descriptors,
 * every operation of a handle dispatched to a pluggable transport (built in:
 * the OS socket transport, type 0), a per-thread last error in errno
 * numbering (1001 unknown) and select over the layer's own handles.
 *
 * Operations return 0 (or a byte count, or a handle) on success and -1 on
 * failure with the last error set (tsocket_getlasterror). The layer is silent
 * until a log output function is registered.
 */
#ifndef TSOCKET_H
#define TSOCKET_H

#include <dirent.h>
#include <pthread.h>
#include <semaphore.h>
#include <stddef.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/types.h>

#include "nuvi_base.h"

NUVI_EXTERN_C_BEGIN

/* ---- codes and limits ---- */

#define TSOCKET_ERR_UNKNOWN 1001
#define TSOCKET_ERR_BADF 9
#define TSOCKET_ERR_NOMEM 12
#define TSOCKET_ERR_INVAL 22
#define TSOCKET_ERR_MFILE 24
#define TSOCKET_ERR_NOSYS 38
#define TSOCKET_ERR_SOCKTNOSUPPORT 94

#define TSOCKET_HANDLEMAP_CAP 1024
#define HANDLE_D_INVALID_ID (-1)
#define TSOCKET_FD_WORDS 16
#define TSOCKET_FD_SETSIZE 1024
/* Type word of a handle set to which no handle was added since it was cleared. */
#define TSOCKET_FDSET_TYPE_EMPTY 4u
#define TSOCKET_TRANSPORT_MAX 4
#define TSOCKET_SD_TYPE_OS 0u
#define TSOCKET_DEFAULT_TOS 1u
/* Marks the configuration word recorded by tsocket_config. */
#define TSOCKET_CONFIGURED_BIT 0x10000u

/* Log levels: trace, details, notices, warnings, errors, results; 6 silences. */
#define TSOCKET_LOG_TRACE 0u
#define TSOCKET_LOG_DEBUG 1u
#define TSOCKET_LOG_INFO 2u
#define TSOCKET_LOG_WARN 3u
#define TSOCKET_LOG_ERROR 4u
#define TSOCKET_LOG_PRINT 5u
#define TSOCKET_LOG_OFF 6u

/* ---- transports ---- */

typedef struct transport_socket_ops {
    const char *name;
    const char *desc;
    u32 type;
    int (*init)(void);
    void (*uninit)(void);
    int (*socket)(int domain, int type, int protocol, u32 tos);
    int (*connect)(int sd, const struct sockaddr *addr, socklen_t addrlen);
    int (*bind)(int sd, const struct sockaddr *addr, socklen_t addrlen);
    int (*listen)(int sd, int backlog);
    int (*accept)(int sd, struct sockaddr *addr, socklen_t *addrlen);
    int (*shutdown)(int sd, int how);
    int (*close)(int sd);
    ssize_t (*recv)(int sd, void *buf, size_t len, int flags);
    ssize_t (*recvfrom)(int sd, void *buf, size_t len, int flags, struct sockaddr *addr, socklen_t *addrlen);
    ssize_t (*send)(int sd, const void *buf, size_t len, int flags);
    ssize_t (*sendto)(int sd, const void *buf, size_t len, int flags, const struct sockaddr *addr,
                      socklen_t addrlen);
    int (*ioctl)(int sd, unsigned long request, void *argp);
    int (*getsockname)(int sd, struct sockaddr *addr, socklen_t *addrlen);
    int (*getpeername)(int sd, struct sockaddr *addr, socklen_t *addrlen);
    int (*getrealsocket)(int sd, int *out);
    int (*getlasterrno)(void);
    int (*setsockopt)(int sd, int level, int name, const void *value, socklen_t len);
    int (*getsockopt)(int sd, int level, int name, void *value, socklen_t *len);
    int (*getsocketinvalid)(void);
    int (*fcntl)(int sd, int cmd, long arg);
} transport_socket_ops;

/* Native descriptor sets of a transport, made by fd_create. */
typedef struct transport_fd_set_ops {
    const char *name;
    const char *desc;
    u32 type;
    void (*fd_zero)(void *set);
    void (*fd_set)(int sd, void *set);
    void (*fd_clr)(int sd, void *set);
    int (*fd_isset)(int sd, void *set);
    void *(*fd_create)(void);
    void (*fd_destroy)(void *set);
    int (*select)(int nfds, void *readset, void *writeset, void *exceptset, struct timeval *timeout);
} transport_fd_set_ops;

typedef struct tsocket_ctrl_module {
    const char *transport_name;
    const char *module_name;
    int (*init)(void);
    void (*uninit)(void);
} tsocket_ctrl_module;

NUVI_API extern const transport_socket_ops transport_os_socket;
NUVI_API extern const transport_fd_set_ops transport_fd_set_os;
NUVI_API extern const tsocket_ctrl_module ctrl_os;

/* Puts the three entries into the first free of TSOCKET_TRANSPORT_MAX slots
 * (the OS transport holds slot 0); -1 when none is free. */
NUVI_API int transport_register_socket(const transport_socket_ops *socket_ops, const transport_fd_set_ops *set_ops,
                                       const tsocket_ctrl_module *ctrl);
/* Clears the socket and set entries of the named transport; -1 when unknown. */
NUVI_API int transport_unregister_socket(const char *name);
/* Null when no transport has the type. */
NUVI_API const transport_socket_ops *transport_get_socket_ops(u32 type);
NUVI_API const transport_fd_set_ops *transport_get_fd_set_ops(u32 type);
/* Sum of the transports' init results; non-zero is a failure. */
NUVI_API int transport_init(void);
NUVI_API void transport_uninit(void);
/* Control modules in slot order; the first non-zero result, -1 for a module
 * without init or an empty table. */
NUVI_API int ctrl_init(void);
NUVI_API void ctrl_uninit(void);

typedef int (*tsocket_event_func)(int a, int b, int c);
/* Newest first; entries are never removed. */
NUVI_API int tsocket_register_event_func(tsocket_event_func fn);
/* The newest registered function's result, -1 when there is none. */
NUVI_API int tsocket_ctrl_event_notify(int a, int b, int c);

/* The OS transport. */
NUVI_API int os_socket_init(void);
NUVI_API void os_socket_uninit(void);
NUVI_API int os_socket(int domain, int type, int protocol, u32 tos);
NUVI_API int os_connect(int sd, const struct sockaddr *addr, socklen_t addrlen);
NUVI_API int os_bind(int sd, const struct sockaddr *addr, socklen_t addrlen);
NUVI_API int os_listen(int sd, int backlog);
NUVI_API int os_accept(int sd, struct sockaddr *addr, socklen_t *addrlen);
NUVI_API int os_close(int sd);
NUVI_API ssize_t os_recv(int sd, void *buf, size_t len, int flags);
NUVI_API ssize_t os_recvfrom(int sd, void *buf, size_t len, int flags, struct sockaddr *addr,
                             socklen_t *addrlen);
NUVI_API ssize_t os_send(int sd, const void *buf, size_t len, int flags);
NUVI_API ssize_t os_sendto(int sd, const void *buf, size_t len, int flags, const struct sockaddr *addr,
                           socklen_t addrlen);
NUVI_API int os_ioctl(int sd, unsigned long request, void *argp);
NUVI_API int os_getsockname(int sd, struct sockaddr *addr, socklen_t *addrlen);
NUVI_API int os_getpeername(int sd, struct sockaddr *addr, socklen_t *addrlen);
NUVI_API int os_getrealsocket(int sd, int *out);
NUVI_API int os_getlasterrno(void);
NUVI_API int os_setsockopt(int sd, int level, int name, const void *value, socklen_t len);
NUVI_API int os_getsockopt(int sd, int level, int name, void *value, socklen_t *len);
NUVI_API int os_getsocketinvalid(void);
NUVI_API int os_fcntl(int sd, int cmd, long arg);
NUVI_API int os_ctrl_init(void);
NUVI_API void os_ctrl_uninit(void);
/* OS native sets are PLOV_FdSet records (nuvi_socket.h), which hold any
 * descriptor; os_select waits on every descriptor in them, whatever nfds. */
NUVI_API void os_fd_zero(void *set);
NUVI_API void os_fd_set(int sd, void *set);
NUVI_API void os_fd_clr(int sd, void *set);
NUVI_API int os_fd_isset(int sd, void *set);
NUVI_API void *os_fd_create(void);
NUVI_API void os_fd_destory(void *set);
NUVI_API int os_select(int nfds, void *readset, void *writeset, void *exceptset, struct timeval *timeout);

/* ---- records ---- */

typedef struct tsocket_socket_attr {
    u32 sd_type;
    u32 tos;
} tsocket_socket_attr;

typedef struct tsocket_socket_info {
    u32 sd_type;
    u32 tos;
    i32 real_sd;
    const transport_socket_ops *socket_ops;
    i32 id;
} tsocket_socket_info;

/* Handle h is bit h % 64 of word h / 64. */
typedef struct tsocket_fdset {
    u64 fds_bits[TSOCKET_FD_WORDS];
    u32 type;
} tsocket_fdset;

NUVI_STATIC_ASSERT(offsetof(tsocket_fdset, type) == 128, "type word follows the 1024 bits");

/* ---- handle map ---- */

typedef struct tsocket_handle_slot {
    i32 id;
    i32 next_free_id;
    i32 ref;
    i32 used;
    void *data;
} tsocket_handle_slot;

typedef struct tsocket_handlemap {
    size_t cap;
    size_t n;
    i32 min_free_id;
    tsocket_handle_slot *slots;
    pthread_mutex_t *mutex;
} tsocket_handlemap;

typedef void (*tsocket_handlemap_free_func)(void *data);
typedef void (*tsocket_handlemap_output_func)(int id, void *data, const tsocket_handle_slot *slot, size_t used,
                                              size_t cap);

/* cap: a power of two from 2 to 1024; null otherwise or on failure. */
NUVI_API tsocket_handlemap *tsocket_handlemap_init(size_t cap);
NUVI_API void tsocket_handlemap_uninit(tsocket_handlemap *map, tsocket_handlemap_free_func free_func);
/* The lowest free id, -1 when full or for null arguments. */
NUVI_API int tsocket_handlemap_malloc(tsocket_handlemap *map, void *data);
/* The slot's data, or null while an open reference is held or for a bad id. */
NUVI_API void *tsocket_handlemap_free(tsocket_handlemap *map, int id);
NUVI_API void *tsocket_handlemap_open_data(tsocket_handlemap *map, int id);
NUVI_API int tsocket_handlemap_close_data(tsocket_handlemap *map, int id);
NUVI_API void tsocket_handlemap_output_all_handle(tsocket_handlemap *map, tsocket_handlemap_output_func fn);

/* ---- layer ---- */

NUVI_API int tsocket_init(void);
NUVI_API int tsocket_uninit(void);
NUVI_API int tsocket_uninit_force(void);
NUVI_API int tsocket_config(u32 word);

/* attr may be null: type 0, tos 1. */
NUVI_API int tsocket_socket(int domain, int type, int protocol, const tsocket_socket_attr *attr);
NUVI_API int tsocket_connect(int sockfd, const struct sockaddr *addr, socklen_t addrlen);
NUVI_API int tsocket_bind(int sockfd, const struct sockaddr *addr, socklen_t addrlen);
NUVI_API int tsocket_listen(int sockfd, int backlog);
NUVI_API int tsocket_accept(int sockfd, struct sockaddr *addr, socklen_t *addrlen);
NUVI_API int tsocket_close(int sockfd);
NUVI_API ssize_t tsocket_recv(int sockfd, void *buf, size_t len, int flags);
NUVI_API ssize_t tsocket_recvfrom(int sockfd, void *buf, size_t len, int flags, struct sockaddr *addr,
                                  socklen_t *addrlen);
NUVI_API ssize_t tsocket_send(int sockfd, const void *buf, size_t len, int flags);
NUVI_API ssize_t tsocket_sendto(int sockfd, const void *buf, size_t len, int flags, const struct sockaddr *addr,
                                socklen_t addrlen);
NUVI_API int tsocket_shutdown(int sockfd, int how);
NUVI_API int tsocket_ioctl(int sockfd, unsigned long request, void *argp);
NUVI_API int tsocket_getsockname(int sockfd, struct sockaddr *addr, socklen_t *addrlen);
NUVI_API int tsocket_getpeername(int sockfd, struct sockaddr *addr, socklen_t *addrlen);
NUVI_API int tsocket_setsockopt(int sockfd, int level, int name, const void *value, socklen_t len);
NUVI_API int tsocket_getsockopt(int sockfd, int level, int name, void *value, socklen_t *len);
NUVI_API int tsocket_fcntl(int sockfd, int cmd, long arg);
NUVI_API int tsocket_getrealsocket(int sockfd, int *out);
NUVI_API int tsocket_getsocketettype(int sockfd, u32 *out);
NUVI_API void tsocket_debug_print_tsocket(int sockfd);

NUVI_API void tsocket_fd_zero(tsocket_fdset *set);
NUVI_API void tsocket_fd_set(int sockfd, tsocket_fdset *set);
NUVI_API void tsocket_fd_clr(int sockfd, tsocket_fdset *set);
NUVI_API int tsocket_fd_isset(int sockfd, tsocket_fdset *set);
/* nfds is only logged; timeout goes to the transport unchanged (null: no limit). */
NUVI_API int tsocket_select(int nfds, tsocket_fdset *readset, tsocket_fdset *writeset, tsocket_fdset *exceptset,
                            struct timeval *timeout);

/* ---- last error ---- */

NUVI_API int tsocket_errno_init(void);
NUVI_API void tsocket_errno_uninit(void);
NUVI_API void tsocket_setlasterror(int code);
NUVI_API int tsocket_getlasterror(void);
NUVI_API void tsocket_setlasterror_from_errno(void);
NUVI_API void tsocket_setlasterror_from_sys_error(void);
NUVI_API int tsocket_error_from_errno(int err);
NUVI_API void tsocket_set_syserror(int err);

/* ---- log ---- */

/* Receives each finished line with its level. */
typedef void (*tsocket_log_func)(u32 level, const char *text);

NUVI_API extern const char *const tsocket_log_level[6];

NUVI_API void tsocket_register_log_output(tsocket_log_func fn);
NUVI_API tsocket_log_func tsocket_get_register_log_output(void);
NUVI_API void tsocket_set_log_level(u32 level);
NUVI_API u32 tsocket_get_log_level(void);
/* Stored and returned, never called. */
NUVI_API void tsocket_register_caas_log_output(tsocket_log_func fn);
NUVI_API tsocket_log_func tsocket_get_register_caas_log_output(void);
NUVI_API void tsocket_log_set_level(u32 level);
NUVI_API u32 tsocket_log_get_level(void);
NUVI_API void tsocket_log_register_func(tsocket_log_func fn);
NUVI_API tsocket_log_func tsocket_get_log_register_func(void);
NUVI_API void tsocket_caas_log_register_func(tsocket_log_func fn);
NUVI_API tsocket_log_func tsocket_get_caas_log_register_func(void);
NUVI_API void tsocket_log_output(u32 level, int line, const char *file, const char *fmt, ...)
    __attribute__((format(printf, 4, 5)));

/* ---- small wrappers ---- */

NUVI_API void *tsocket_malloc(size_t size);
NUVI_API void tsocket_free(void *p);
NUVI_API int tsocket_memcmp(const void *a, const void *b, size_t n);
NUVI_API size_t tsocket_strlen(const char *s);
NUVI_API int tsocket_strcmp(const char *a, const char *b);
NUVI_API int tsocket_strncmp(const char *a, const char *b, size_t n);
NUVI_API char *tsocket_strstr(const char *haystack, const char *needle);
NUVI_API char *tsocket_strchr(const char *s, int c);
NUVI_API char *tsocket_strrchr(const char *s, int c);
NUVI_API int tsocket_atoi(const char *s);
NUVI_API int tsocket_inet_pton(int family, const char *text, void *dst);
/* 0 when s ends with suffix ignoring case; 1 for a null or empty argument or
 * a longer suffix; else the case-insensitive comparison of the tail. */
NUVI_API int tsocket_strricmp(const char *s, const char *suffix);
/* Free the copies with tsocket_free. */
NUVI_API char *tsocket_strdup(const char *s);
NUVI_API char *tsocket_strndup(const char *s, size_t n);
/* p itself when p is null or new_size is not larger; else a new block with
 * the old bytes (the old one wiped and freed). Null when the new block cannot
 * be had; p is then left as it was and still belongs to the caller. */
NUVI_API void *tsocket_realloc(void *p, size_t old_size, size_t new_size);
NUVI_API int tsocket_int_abs(int v);
NUVI_API pthread_mutex_t *tsocket_mutex_create(void);
NUVI_API int tsocket_mutex_lock(pthread_mutex_t *m);
NUVI_API int tsocket_mutex_unlock(pthread_mutex_t *m);
NUVI_API void tsocket_mutex_destroy(pthread_mutex_t **m);
NUVI_API int tsocket_gettime(struct timeval *tv);
NUVI_API sem_t *tsocket_sem_create(unsigned int value);
NUVI_API void tsocket_sem_destroy(sem_t **s);
NUVI_API int tsocket_sem_p(sem_t *s);
NUVI_API int tsocket_sem_v(sem_t *s);
/* Starts a detached thread; 0 or -1. */
NUVI_API int tsocket_pthread_create(void *(*start)(void *), void *arg);
NUVI_API int tsocket_get_pthread_id(void);
NUVI_API void tsocket_sleepms(u32 ms);
NUVI_API DIR *tsocket_opendir(const char *path);
NUVI_API int tsocket_closedir(DIR *dir);
NUVI_API struct dirent *tsocket_readdir(DIR *dir);
NUVI_API int tsocket_printf(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
NUVI_API void tsocket_debug_sockaddr(const struct sockaddr *addr, socklen_t len);
/* Logs the broken invariant and aborts the process. */
NUVI_API void tsocket_assert_in(const char *expr, const char *file, int line) __attribute__((noreturn));

NUVI_EXTERN_C_END

#endif /* TSOCKET_H */
