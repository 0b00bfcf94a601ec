/*
 * What the files of the reverse-control input agent share: the three
 * virtual devices, the one event writer, the record dispatcher and the
 * listening socket. Nothing here is seen outside the program.
 */
#ifndef RVRS_CTL_H
#define RVRS_CTL_H

#include "pontivar_types.h"

/* Device used in place of the kernel's uinput node when the variable is set. */
#define RVRS_CTL_UINPUT_ENV "PONTIVAR_UINPUT_PATH"
#define RVRS_CTL_UINPUT_DEFAULT "/dev/uinput"

#define RVRS_CTL_KBD_NAME "virtual_mouse_kbd"
#define RVRS_CTL_ABS_NAME "virtual_mouse_abs"
#define RVRS_CTL_TOUCH_NAME "nuvi_virtual_touch"

/* Record actions (the action word at byte 4). */
#define RVRS_ACT_PRESS 0
#define RVRS_ACT_RELEASE 1
#define RVRS_ACT_MOVE 2
#define RVRS_ACT_MOVE_ALT 7
#define RVRS_ACT_PRESS_ALT 11
#define RVRS_ACT_RELEASE_ALT 12
/* Wheel actions and their bound: PONTIVAR_RVRS_ACT_WHEEL_UP/DOWN and
 * PONTIVAR_RVRS_WHEEL_COUNT_MAX of the record's header. */

/* Mouse buttons (the button word at byte 48). */
#define RVRS_BUTTON_LEFT 1
#define RVRS_BUTTON_RIGHT 2
#define RVRS_BUTTON_MIDDLE 4

/* Touch kinds (the word at byte 200). */
#define RVRS_TOUCH_SINGLE 1
#define RVRS_TOUCH_MOVE_ONLY_A 2
#define RVRS_TOUCH_MOVE_ONLY_B 3

/* Every touch event goes to this multi-touch slot, with this tracking id. */
#define RVRS_TOUCH_SLOT 2
#define RVRS_TOUCH_TRACKING_ID 3
#define RVRS_TOUCH_PRESSURE_MAX 255

/* Descriptors of the three devices; -1 when not open. */
typedef struct {
    int kbdFd;   /* "virtual_mouse_kbd": buttons, keys, wheel */
    int absFd;   /* "virtual_mouse_abs": the absolute pointer */
    int touchFd; /* "nuvi_virtual_touch" */
} RvrsCtlDevices;

/* rvrs_ctl_device.c */
/* Writes one input event, and a SYN_REPORT after it when sync is set;
 * a failed write is printed and the event is lost. */
void UinputEmit(int type, int code, int value, int sync, int fd);
/* Opens and creates the three devices in order; 0 when every open worked,
 * -1 (after printing) when one failed. Failed ioctls are printed and
 * set-up goes on. */
int RvrsCtlCreateDevices(RvrsCtlDevices *devs);

/* rvrs_ctl_dispatch.c */
/* Key table: (Linux key code, USB HID usage id) per key; only the code is
 * used, and entries with code 0 are empty. */
#define RVRS_CTL_KEY_TABLE_LEN 108
extern const unsigned char g_rvrsCtlKeyTable[RVRS_CTL_KEY_TABLE_LEN][2];
/* Replays one complete record on the devices. */
void RvrsCtlDispatch(const RvrsCtlDevices *devs, const PontivarReverseCtrlEvent *event);

/* rvrs_ctl_socket.c */
/* Binds, listens on and restricts the socket at path; the listening
 * descriptor, or -1 after printing why. */
int ProjectionReverseCtrlSetupSocket(const char *path);
/* Accepts until the parent process connects; the connection, or -1 when
 * there is no listening socket to accept on. */
int RvrsCtlAcceptParent(int listenFd);

#endif /* RVRS_CTL_H */
