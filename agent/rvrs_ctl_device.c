/*
 * The three virtual input devices and the one routine that writes events
 * to them. Each device is its own descriptor of the uinput node, described
 * with the legacy uinput_user_dev record written before UI_DEV_CREATE. A
 * failed ioctl is printed and set-up goes on, so the agent still serves
 * records (and a plain file in place of the node records every write).
 */
#define _GNU_SOURCE
#include "rvrs_ctl.h"

#include <errno.h>
#include <fcntl.h>
#include <linux/uinput.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "secbnd.h"

#define RVRS_CTL_ABS_MAX 65536
#define RVRS_CTL_TOUCH_MAJOR_MAX 2202
#define RVRS_CTL_ORIENTATION_MAX 1
#define RVRS_CTL_SLOT_MAX 9
#define RVRS_CTL_ARRAY_LEN(a) (sizeof(a) / sizeof((a)[0]))

NUVI_STATIC_ASSERT(sizeof(struct input_event) == 24, "input event is 24 bytes");
NUVI_STATIC_ASSERT(sizeof(struct uinput_user_dev) == 1116, "device description is 1116 bytes");

static int WriteWhole(int fd, const void *data, size_t len)
{
    ssize_t n;
    do {
        n = write(fd, data, len);
    } while (n < 0 && errno == EINTR);
    if (n < 0) {
        return -1;
    }
    if ((size_t)n != len) {
        errno = EIO;
        return -1;
    }
    return 0;
}

void UinputEmit(int type, int code, int value, int sync, int fd)
{
    struct input_event ev;
    memset(&ev, 0, sizeof(ev));
    ev.type = (__u16)type;
    ev.code = (__u16)code;
    ev.value = value;
    if (WriteWhole(fd, &ev, sizeof(ev)) != 0) {
        printf("UinputEmit write error. %d\n", errno);
    }
    if (!sync) {
        return;
    }
    memset(&ev, 0, sizeof(ev));
    ev.type = EV_SYN;
    ev.code = SYN_REPORT;
    if (WriteWhole(fd, &ev, sizeof(ev)) != 0) {
        printf("UinputEmit write error.\n");
    }
}

static int OpenUinput(void)
{
    const char *path = getenv(RVRS_CTL_UINPUT_ENV);
    if (path == NULL || path[0] == '\0') {
        path = RVRS_CTL_UINPUT_DEFAULT;
    }
    /* O_APPEND keeps every write in order when a plain file stands in. */
    return open(path, O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_APPEND);
}

static void SetEvBit(int fd, int type, const char *typeName)
{
    if (ioctl(fd, UI_SET_EVBIT, type) < 0) {
        fprintf(stderr, "UI_SET_EVBIT %s failed\n", typeName);
    }
}

/* Enables every code of a list; a failure names the code's index in it. */
static void SetCodeBits(int fd, unsigned long request, const char *requestName,
                        const int *codes, size_t count)
{
    for (size_t i = 0; i < count; i++) {
        if (ioctl(fd, request, codes[i]) < 0) {
            fprintf(stderr, "%s %u failed\n", requestName, (unsigned)i);
        }
    }
}

static void SetPropBit(int fd, int prop)
{
    if (ioctl(fd, UI_SET_PROPBIT, prop) < 0) {
        fprintf(stderr, "UI_SET_PROPBIT %d failed\n", prop);
    }
}

/* Names the device, writes its description whole and creates it. */
static void CreateDevice(int fd, const char *name, struct uinput_user_dev *dev)
{
    if (strcpy_s(dev->name, sizeof(dev->name), name) != EOK) {
        printf("strcpy_s failed\n");
    }
    dev->id.bustype = BUS_VIRTUAL;
    dev->id.vendor = 1;
    dev->id.product = 1;
    dev->id.version = 1;
    if (WriteWhole(fd, dev, sizeof(*dev)) != 0 || ioctl(fd, UI_DEV_CREATE) < 0) {
        printf("UI_DEV_CREATE ioctl failed\n");
    }
}

static void SetupKbd(int fd)
{
    static const int buttons[] = {BTN_LEFT, BTN_RIGHT, BTN_MIDDLE};
    static const int rels[] = {REL_X, REL_Y, REL_Z, REL_WHEEL, REL_HWHEEL};
    int keys[RVRS_CTL_KEY_TABLE_LEN];
    for (size_t i = 0; i < RVRS_CTL_KEY_TABLE_LEN; i++) {
        keys[i] = g_rvrsCtlKeyTable[i][0];
    }

    SetEvBit(fd, EV_KEY, "EV_KEY");
    SetCodeBits(fd, UI_SET_KEYBIT, "UI_SET_KEYBIT", buttons, RVRS_CTL_ARRAY_LEN(buttons));
    SetCodeBits(fd, UI_SET_KEYBIT, "UI_SET_KEYBIT", keys, RVRS_CTL_KEY_TABLE_LEN);
    SetEvBit(fd, EV_REL, "EV_REL");
    SetCodeBits(fd, UI_SET_RELBIT, "UI_SET_RELBIT", rels, RVRS_CTL_ARRAY_LEN(rels));

    struct uinput_user_dev dev;
    memset(&dev, 0, sizeof(dev));
    CreateDevice(fd, RVRS_CTL_KBD_NAME, &dev);
}

static void SetupAbs(int fd)
{
    static const int buttons[] = {BTN_LEFT};
    static const int axes[] = {ABS_X, ABS_Y};

    SetEvBit(fd, EV_KEY, "EV_KEY");
    SetCodeBits(fd, UI_SET_KEYBIT, "UI_SET_KEYBIT", buttons, RVRS_CTL_ARRAY_LEN(buttons));
    SetEvBit(fd, EV_ABS, "EV_ABS");
    SetCodeBits(fd, UI_SET_ABSBIT, "UI_SET_ABSBIT", axes, RVRS_CTL_ARRAY_LEN(axes));

    struct uinput_user_dev dev;
    memset(&dev, 0, sizeof(dev));
    dev.absmax[ABS_X] = RVRS_CTL_ABS_MAX;
    dev.absmax[ABS_Y] = RVRS_CTL_ABS_MAX;
    CreateDevice(fd, RVRS_CTL_ABS_NAME, &dev);
}

static void SetupTouch(int fd)
{
    static const int buttons[] = {BTN_TOUCH};
    static const int axes[] = {ABS_MT_SLOT, ABS_MT_TRACKING_ID, ABS_MT_TOUCH_MAJOR,
                               ABS_MT_TOUCH_MINOR, ABS_MT_ORIENTATION, ABS_MT_POSITION_X,
                               ABS_MT_POSITION_Y, ABS_MT_PRESSURE};

    SetEvBit(fd, EV_KEY, "EV_KEY");
    SetCodeBits(fd, UI_SET_KEYBIT, "UI_SET_KEYBIT", buttons, RVRS_CTL_ARRAY_LEN(buttons));
    SetEvBit(fd, EV_ABS, "EV_ABS");
    SetCodeBits(fd, UI_SET_ABSBIT, "UI_SET_ABSBIT", axes, RVRS_CTL_ARRAY_LEN(axes));
    SetPropBit(fd, INPUT_PROP_DIRECT);

    struct uinput_user_dev dev;
    memset(&dev, 0, sizeof(dev));
    dev.absmax[ABS_MT_SLOT] = RVRS_CTL_SLOT_MAX;
    dev.absmax[ABS_MT_TRACKING_ID] = 0;
    dev.absmax[ABS_MT_TOUCH_MAJOR] = RVRS_CTL_TOUCH_MAJOR_MAX;
    dev.absmax[ABS_MT_TOUCH_MINOR] = RVRS_CTL_TOUCH_MAJOR_MAX;
    dev.absmax[ABS_MT_ORIENTATION] = RVRS_CTL_ORIENTATION_MAX;
    dev.absmax[ABS_MT_POSITION_X] = RVRS_CTL_ABS_MAX;
    dev.absmax[ABS_MT_POSITION_Y] = RVRS_CTL_ABS_MAX;
    dev.absmax[ABS_MT_PRESSURE] = RVRS_TOUCH_PRESSURE_MAX;
    CreateDevice(fd, RVRS_CTL_TOUCH_NAME, &dev);
}

int RvrsCtlCreateDevices(RvrsCtlDevices *devs)
{
    static void (*const setups[])(int) = {SetupKbd, SetupAbs, SetupTouch};
    int *const fds[] = {&devs->kbdFd, &devs->absFd, &devs->touchFd};

    for (size_t i = 0; i < RVRS_CTL_ARRAY_LEN(setups); i++) {
        *fds[i] = OpenUinput();
        if (*fds[i] < 0) {
            printf("failed to open uinput device\n");
            return -1;
        }
        setups[i](*fds[i]);
    }
    return 0;
}
