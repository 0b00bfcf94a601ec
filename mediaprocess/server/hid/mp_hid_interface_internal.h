/*
 * Internals of the HID stream interface shared with its tests: the resend
 * cache and the switch-status handling at a given time of the monotonic clock.
 */
#ifndef MP_HID_INTERFACE_INTERNAL_H
#define MP_HID_INTERFACE_INTERNAL_H

#include "mp_hid_interface.h"

typedef struct {
    u32 msgId;
    u8 msg[USB_MSG_LEN];
    u32 length;
} HidResendEntry;

typedef struct {
    u8 count;      /* messages saved since the cache was last cleared */
    u8 writeIndex; /* 0..9 */
    HidResendEntry entries[HID_RESEND_CACHE_NUM];
} HidResendCache;

/* The cache as it is now (touched only on the message task). */
const HidResendCache *HidGetResendCache(void);
/* HidSwitchStatusMsg with the time nowMs in place of the monotonic clock. */
u32 HidHandleSwitchStatus(u8 status, u32 nowMs);
/* Sends one message as HidDispatchMsg does, without keeping it on failure. */
u32 HidDispatchWriteData(const u8 *data, u32 length);

#endif /* MP_HID_INTERFACE_INTERNAL_H */
