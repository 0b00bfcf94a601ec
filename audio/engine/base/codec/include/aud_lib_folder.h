/*
 * The folder the engine opens its libraries from by name (the two HAL
 * libraries, the 3A library, the DSP libraries): the engine library's own
 * folder, or an absolute folder a test set before the tasks start.
 */
#ifndef AUD_LIB_FOLDER_H
#define AUD_LIB_FOLDER_H

#include "nuvi_base.h"

NUVI_EXTERN_C_BEGIN

/* Sets the folder; null or "" returns to the own folder. 0, or 0xFFFFFFFF
 * for a relative or too long folder (the folder is then the own one). */
u32 AudCtrlSetLibraryFolder(const char *folder);
/* The folder, absolute, into folder (size bytes with the terminator): 0,
 * or 0xFFFFFFFF when it is unknown or does not fit. */
u32 AudCtrlGetLibraryFolder(char *folder, u32 size);

NUVI_EXTERN_C_END

#endif /* AUD_LIB_FOLDER_H */
