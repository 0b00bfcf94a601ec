/*
 * The media-process client's direct RTP-buffer calls: no message, the
 * server library's own operations run on the caller's thread.
 */
#include "mediaprocess_server.h"
#include "mp_client_internal.h"

u32 NuvzOrizaProcessWriteRtpBuffer(u32 strmNo, void **buffers, u32 count)
{
    return MediaProcessWriteRtpBuffer(strmNo, buffers, count);
}

u32 NuvzOrizaProcessReadRtpBuffer(u32 strmNo, void **buffers, u32 count)
{
    return MediaProcessReadRtpBuffer(strmNo, buffers, count);
}

void *NuvzOrizaProcessAllocateRtpBuffer(void)
{
    return MediaProcessAllocateRtpBuffer();
}

u32 NuvzOrizaProcessFreeRtpBuffer(void *buffer)
{
    if (buffer == nullptr) {
        MP_CLI_ERR("NuvzOrizaProcessFreeRtpBuffer buff is NULL");
        return MP_RESULT_FAIL;
    }
    (void)MediaProcessFreeRtpBuffer(buffer);
    return MP_RESULT_OK;
}
