/*
 * What the folders above reach of the HID link and the system adaptation:
 * the HID interface and the process and socket tuning calls.
 */
#ifndef MP_HID_LAYER_H
#define MP_HID_LAYER_H

#include "mp_hid_interface.h"
#include "mp_sys_adaptation.h"

#endif /* MP_HID_LAYER_H */
