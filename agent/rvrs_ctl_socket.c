/*
 * The agent's listening socket: an AF_UNIX stream socket at the path the
 * parent chose (inside the parent's private folder), owner-only, that
 * serves one connection from the parent process and nobody else.
 */
#define _GNU_SOURCE
#include "rvrs_ctl.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "secbnd.h"

#define RVRS_CTL_BACKLOG 1
#define RVRS_CTL_SOCKET_MODE 0600

static int BindAndListen(int fd, const struct sockaddr_un *addr)
{
    int one = 1;
    if (setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one)) != 0) {
        perror("setsockopt");
        return -1;
    }
    if (bind(fd, (const struct sockaddr *)addr, sizeof(*addr)) != 0) {
        perror("bind failed");
        return -1;
    }
    /* Owner-only before it listens: the parent connects as soon as it can,
     * and then removes the name. */
    if (chmod(addr->sun_path, RVRS_CTL_SOCKET_MODE) != 0) {
        perror("failed to change socket permission");
        goto bound;
    }
    if (listen(fd, RVRS_CTL_BACKLOG) != 0) {
        perror("listen");
        goto bound;
    }
    return 0;

bound:
    unlink(addr->sun_path);
    return -1;
}

int ProjectionReverseCtrlSetupSocket(const char *path)
{
    struct sockaddr_un addr;
    memset(&addr, 0, sizeof(addr));
    addr.sun_family = AF_UNIX;
    if (path == NULL || path[0] == '\0' || strlen(path) >= sizeof(addr.sun_path) ||
        strcpy_s(addr.sun_path, sizeof(addr.sun_path), path) != EOK) {
        printf("ProjectionReverseCtrlSetupSocket: invalid input!\n");
        return -1;
    }

    struct stat st;
    if (lstat(path, &st) == 0 && unlink(path) != 0) {
        printf("ProjectionReverseCtrlSetupSocket: socket exist, remove failed\n");
        return -1;
    }

    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        perror("socket creation failed");
        return -1;
    }
    if (BindAndListen(fd, &addr) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

/* One accept; the connection when it comes from the parent, else -1. */
static int AcceptOnce(int listenFd)
{
    printf("Waiting for a connection...\n");
    int fd = accept4(listenFd, NULL, NULL, SOCK_CLOEXEC);
    if (fd < 0) {
        perror("accept");
        return -1;
    }
    struct ucred cred;
    socklen_t len = sizeof(cred);
    memset(&cred, 0, sizeof(cred));
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) {
        printf("getsockopt error errno : %d\n", errno);
        close(fd);
        return -1;
    }
    pid_t parent = getppid();
    if (cred.pid != parent) {
        printf("pid not equal: %d %d \n", (int)cred.pid, (int)parent);
        close(fd);
        return -1;
    }
    return fd;
}

int RvrsCtlAcceptParent(int listenFd)
{
    for (;;) {
        int fd = AcceptOnce(listenFd);
        if (fd >= 0) {
            printf("connect success\n");
            return fd;
        }
        printf("AcceptSocket error\n");
        /* Without a listening socket no connection can ever come. */
        if (listenFd < 0) {
            return -1;
        }
    }
}
