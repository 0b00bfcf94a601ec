/*
 * The encoder plug-in's capability values in the order it writes them over
 * the engine's 76-byte capability record; fields it leaves alone keep what
 * the caller had in them.
 */
#ifndef H264SE_ABILITY_H
#define H264SE_ABILITY_H

#include <cstddef>

#include "nuvi_video_codec_plugin.h"

struct H264SeAbilityView {
    u8 support;
    u8 isEncoder;
    u8 pad2[2];
    u32 blocksPs;
    u32 maxWidth;
    u32 minWidth;
    u32 maxHeight;
    u32 minHeight;
    u32 maxChannel;
    u8 isSvc;
    u8 pad29[3];
    u32 word32;
    u32 word36;
    u32 word40;
    u8 byte44;
    u8 unwritten45;
    u8 byte46;
    u8 unwritten47;
    u32 maxQp;
    u32 word52;
    u8 flag56[4];
    u8 byte60;
    u8 rest[15];
};
static_assert(sizeof(H264SeAbilityView) == sizeof(NuviVideoCodecAbility), "one 76-byte record");
static_assert(offsetof(H264SeAbilityView, maxChannel) == offsetof(NuviVideoCodecAbility, maxChannel), "maxChannel");
static_assert(offsetof(H264SeAbilityView, isSvc) == offsetof(NuviVideoCodecAbility, isSvc), "isSvc");

void H264SeFillAbility(NuviVideoCodecAbility *ability);

#endif /* H264SE_ABILITY_H */
