/*
 * The mouse message handlers' neighbours: the local mouse's running flag
 * and the marking of the sub-pictures that carry the remote mouse.
 */
#ifndef VIO_MOUSE_H
#define VIO_MOUSE_H

#include "vio_interface.h"

/* 1 while the local mouse (stream 200) is started; VIO task only. */
u32 VioLocalMouseRunning(void);

/* Marks the sub-pictures of record that show the remote-mouse input and
 * selects port as the mouse display (SET_VO_SRC, before the layout). */
void SetMouseIndependFlag(u32 port, VIO_S_VO_MULTIPIC *record);
void VIO_SetMouseDisplay(u32 port);

#endif /* VIO_MOUSE_H */
