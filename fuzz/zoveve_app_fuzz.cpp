// The ZovEVE APP report as the send role receives it from the peer: the
// framing and item parsers on the bytes themselves, then a send-role
// instance in adaptive mode taking them as RTCP, which runs the network
// control and the quality modes on what parses.
#include <string.h>

#include <vector>

#include "fuzz_common.h"
#include "jvq_zoveve.h"

namespace {

ZovEVECodecInfo g_codec;

u32 GetCodec(u32, ZovEVECodecInfo *info)
{
    *info = g_codec;
    return 0;
}

u32 SetCodec(u32, ZovEVECodecInfo *info)
{
    g_codec.ulBitRate = info->ulBitRate;
    g_codec.ulPacketDuration = info->ulPacketDuration;
    return 0;
}

u32 g_now = 0;

u32 Now()
{
    return g_now;
}

}  // namespace

int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    (void)argc;
    (void)argv;
    (void)nuvi::fuzz::Scratch();
    return 0;
}

int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > JVQ_ZOVEVE_MAX_PKT) {
        size = JVQ_ZOVEVE_MAX_PKT;
    }
    ZovEVEPktBuf in{};
    memcpy(in.aucData, data, size);
    in.iLen = static_cast<i32>(size);
    u8 appData[JVQ_ZOVEVE_MAX_PKT];
    ZovEVEAppRecord app{};
    app.pucData = appData;
    u32 valid = 0;
    if (JVQ_ZovEVE_CheckAppTypeValid(&in, &app, &valid) == 0) {
        ZovEVELossTable t;
        u32 delay = 0;
        u16 endSn = 0;
        (void)JVQ_ZovEVE_ParseAppItems(&t, &delay, &endSn, app.pucData, app.iDataLen, app.ucSubtype);
        u32 loss = 0;
        (void)CalculateLossRate(&t, &loss);
    }

    static std::vector<u8> mem(JVQ_ZOVEVE_MEM_BYTES);
    memset(&g_codec, 0, sizeof(g_codec));
    strcpy(g_codec.acName, "opus");
    g_codec.ulSampleFreq = 16000;
    g_codec.ulBitRate = 30000;
    g_codec.ulPacketDuration = 320;
    ZovEVEInitParam p{};
    p.pfGetCodec = GetCodec;
    p.pfSetCodec = SetCodec;
    p.pfGetTime = Now;
    p.pvMem = mem.data();
    ZovEVEInstance *z = nullptr;
    if (JVQ_ZovEVE_Send_Init(&z, &p) != 0) {
        return 0;
    }
    i32 params[JVQ_ZOVEVE_PARAM_WORDS] = {1, 64000, 7000, size % 2 != 0 ? 150000 : 60000, 960, 320, 0, 10, 950, 50};
    (void)JVQ_ZovEVE_SetParams(z, params);
    // The same report five times makes the quality modes act.
    for (u32 i = 0; i < 5 && size > 0; i++) {
        g_now += 1000;
        u32 consumed = 0;
        (void)JVQ_ZovEVE_Recv_PutRTCP(z, data, static_cast<i32>(size), &consumed);
    }
    return 0;
}
