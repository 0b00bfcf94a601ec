/*
 * The RFC 2190 packer of H.263 send channels: one picture at a time cut at GOB
 * boundaries (mode A) and inside too large GOBs at macroblock boundaries (mode
 * B). The send callback adds the RTP header and sends each packet.
 */
#ifndef H263_PACK_H
#define H263_PACK_H

#include "nuvi_base.h"

NUVI_EXTERN_C_BEGIN

#define H263_PACK_MAX_PAYLOAD 1200u
#define H263_PACK_BUF_LEN 1512u
#define H263_PACK_MAX_PKT 1500u
#define H263_MODE_A_LEN 4u
#define H263_MODE_B_LEN 8u

/* Called with the context, the packet (payload header and data), its length and the marker. */
typedef u32 (*H263PackSendFn)(void *ctx, u8 *packet, i32 length, u32 marker);

typedef struct {
    u32 udwChnNo;
    u32 udwMaxPayloadLen;
    void *pSendCtx;
    H263PackSendFn pfnSendPacket;
} H263PackConfig;

typedef struct H263PackHandle H263PackHandle;

/* 1: the Cisco-compatible cutting; 0 at start. */
NUVI_API extern u32 g_JvqvStmH263TermType;

NUVI_API H263PackHandle *H263PACK_Create(const H263PackConfig *config);
NUVI_API void H263PACK_Delete(H263PackHandle *handle);
/* 0 on success, 0xFFFFFFFF when the picture could not be cut (packets already sent stay sent). */
NUVI_API u32 H263PACK_Pack(H263PackHandle *handle, const u8 *picture, i32 length);

NUVI_EXTERN_C_END

#endif /* H263_PACK_H */
