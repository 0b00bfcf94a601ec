/*
 * The "config" child of a capability item, read the same way for both HAL
 * files: the PCM parameters of one device as AudPcmConfig holds them.
 */
#ifndef AUD_HAL_PCM_CFG_H
#define AUD_HAL_PCM_CFG_H

#include "aud_common_xml.h"
#include "aud_hal_pcm.h"

#define AUD_PCM_CFG_FORMAT_NONE 0xFFFFFFFFu /* "format" absent: -1 */
#define AUD_PCM_CFG_STOP_NONE 0xFFFFFFFFu   /* "stop" absent */

/* Sets channels, rate, period size and count, format, start, stop, silence,
 * silence size, avail min and mode from the element's attributes: integers
 * default 0, "format" -1, "stop" is hexadecimal (0xFFFFFFFF when absent or
 * not "0x" and digits). Name, address and extra are left as they are. */
void AudHalReadPcmConfig(const AudXmlNode *node, AudPcmConfig *config);

#endif /* AUD_HAL_PCM_CFG_H */
