/*
 * PontivarRvrsCtl: replays the endpoint's mouse, keyboard and touch input.
 * The projection client starts it with the path of a socket, connects and
 * writes fixed-size input records; each complete record becomes events on
 * the virtual devices. The agent ends when the connection ends, or with its
 * parent through the parent-death signal.
 */
#define _GNU_SOURCE
#include "rvrs_ctl.h"

#include <errno.h>
#include <linux/input.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/prctl.h>
#include <unistd.h>

/* Reads records until the connection ends or fails. A record may arrive in
 * chunks: the bytes are kept until all of it is in, so framing holds. */
static void ServeRecords(int conn, const RvrsCtlDevices *devs)
{
    unsigned char buf[PONTIVAR_RVRS_EVENT_LEN];
    size_t fill = 0;
    for (;;) {
        ssize_t n = read(conn, buf + fill, sizeof(buf) - fill);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return;
        }
        fill += (size_t)n;
        if (fill == sizeof(buf)) {
            PontivarReverseCtrlEvent event;
            memcpy(&event, buf, sizeof(event));
            RvrsCtlDispatch(devs, &event);
            fill = 0;
        }
    }
}

int main(int argc, char **argv)
{
    if (argc < 2) {
        return 0;
    }
    const char *socketPath = argv[1];
    /* Whole lines reach a pipe as they are printed. */
    setvbuf(stdout, NULL, _IOLBF, 0);

    prctl(PR_SET_PDEATHSIG, SIGKILL);

    RvrsCtlDevices devs = {-1, -1, -1};
    if (RvrsCtlCreateDevices(&devs) != 0) {
        return 0;
    }
    UinputEmit(EV_ABS, ABS_MT_SLOT, RVRS_TOUCH_SLOT, 1, devs.touchFd);

    int listenFd = ProjectionReverseCtrlSetupSocket(socketPath);
    int conn = RvrsCtlAcceptParent(listenFd);
    if (conn >= 0) {
        ServeRecords(conn, &devs);
        close(conn);
    }
    if (listenFd >= 0) {
        close(listenFd);
    }
    return 0;
}
