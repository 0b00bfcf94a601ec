/*
 * The desktop platform's capability and encode policy callbacks: the local
 * video capabilities offered to the endpoint, and the picture size and frame
 * rate the encoder is given for the agreed codec information. Also the list
 * of the computer's IPv4 addresses.
 */
#ifndef PC_MEDIA_POLICY_H
#define PC_MEDIA_POLICY_H

#include "nuvi_base.h"
#include "pc_media_face.h"
#include "pc_media_caps.h"

NUVI_EXTERN_C_BEGIN

#define PC_POLICY_DEFAULT_LEVEL 40u

/* Fills the 676-byte local capability record at caps. */
NUVI_API void SetMediaCapCallBack(void *caps, bool isNewTerminal);
/* pPolicyEncCap: a ZirPolicyEncCapS. */
NUVI_API void SetPolicyCapsCallBack(const ZirS2CCodecInfoS *pAuxEncCaps, bool isNewTerminal, bool policyFlag,
                                    void *pPolicyEncCap);

NUVI_API void InitMediaVideoLocalCaps(ZirLocalVideoCapS *caps, u32 level, bool inConf);
/* 0, or 1 for a zero screen size (the record keeps what the callback gave). */
NUVI_API u32 GetPolicyCapsScreenInfo(ZirScreenInfoS *screenInfo);
NUVI_API void AdjPolicyCapsParam(const ZirS2CCodecInfoS *pAuxEncCaps, const ZirH264LevelLimitS *levelLimit,
                                 const ZirScreenInfoS *screenInfo, ZirPolicyEncCapS *pPolicyEncCap);
NUVI_API void GetMaxFrameRateLimit(u32 width, u32 height, bool policyFlag, u32 protocol, bool restricted,
                                   u32 *frameRate);
/* Caps *frameRate by the limit of the macroblock row: a above 8100, b above
 * 3600, c above 1584, d otherwise. */
NUVI_API void CalcMaxFrameRateLimit(u32 a, u32 b, u32 c, u32 d, u32 *frameRate, u32 macroblocks);
NUVI_API void ProjectionClientLimitCapabilityFrameRate(u32 width, u32 height, bool support4K, u32 *frameRate);

NUVI_EXTERN_C_END

#endif /* PC_MEDIA_POLICY_H */
