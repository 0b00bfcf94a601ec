/*
 * The stream functions of the engine interface, until the stream interface
 * is built: each refuses every call.
 */
#include "nae_internal.h"

extern "C" {

NUVI_API void *NAEStreamOpen(const NAEStreamAttr *attr)
{
    (void)attr;
    NAE_TRACE_ERR("[%s]not built", __func__);
    return nullptr;
}

NUVI_API void *NAEStreamClose(void *stream)
{
    NAE_TRACE_ERR("[%s]not built", __func__);
    return stream;
}

NUVI_API i32 NAEStreamWrite(void *stream, const void *data, u32 len)
{
    (void)stream;
    (void)data;
    (void)len;
    NAE_TRACE_ERR("[%s]not built", __func__);
    return -1;
}

NUVI_API i32 NAEStreamRead(void *stream, void *buf, u32 size)
{
    (void)stream;
    (void)buf;
    (void)size;
    NAE_TRACE_ERR("[%s]not built", __func__);
    return -1;
}

}  // extern "C"
