// The instance's calls into its redundant-audio state.
#include "zoveve_internal.h"

// Passes the instance's redundancy work on to its stRed state, mostly by casting arguments and
// unpacking results. Init picks the combined, pack-only or parse-only set-up, and takes parse-only
// when both flags are zero. Init, pack, parse and packet fetch hand the callee's status back,
// while the setters and ZovEVERedPutPkt drop it. The functions use z directly, so it must point to
// a valid instance.
u32 ZovEVERedInit(ZovEVEInstance *z, u32 pack, u32 parse)
{
    if (pack != 0 && parse != 0) {
        return JVQ_RED_Init(&z->stRed, z->pfGetTime);
    }
    return pack != 0 ? JVQ_RED_Pack_Init(&z->stRed) : JVQ_RED_Parse_Init(&z->stRed, z->pfGetTime);
}

void ZovEVERedSetParams(ZovEVEInstance *z, u32 depth, u32 offset)
{
    (void)JVQ_RED_SetREDParams(&z->stRed, depth, static_cast<u8>(offset));
}

void ZovEVERedGetParams(ZovEVEInstance *z, u32 *max, u32 *depth, u32 *offset)
{
    (void)JVQ_RED_GetREDParams(&z->stRed, max, depth);
    if (offset != nullptr) {
        *offset = z->stRed.ucOffset;
    }
}

// Writes the field directly, so the current depth is not compared with the new maximum here.
void ZovEVERedSetMax(ZovEVEInstance *z, u32 max)
{
    z->stRed.ulMax = max;
}

void ZovEVERedSetMode(ZovEVEInstance *z, u32 mode)
{
    (void)JVQ_RED_SetREDMode(&z->stRed, mode);
}

void ZovEVERedSetPt(ZovEVEInstance *z, u8 pt)
{
    (void)JVQ_RED_SetREDPt(&z->stRed, pt);
}

u8 ZovEVERedGetPt(ZovEVEInstance *z)
{
    // The getter's status is dropped, so 0 is the answer if it leaves pt unwritten.
    u8 pt = 0;
    (void)JVQ_RED_GetREDPt(&z->stRed, &pt);
    return pt;
}

u32 ZovEVERedPack(ZovEVEInstance *z, JvqRtpPacket *packet, i32 *len)
{
    return JVQ_ZovEVE_RED_RedundancyPack(&z->stRed, packet, len);
}

u32 ZovEVERedParse(ZovEVEInstance *z, const JvqRtpPacket *packet, u32 *blocks)
{
    u8 redDelay = 0;
    // The sample rate comes from the measurement state, so it has to be set there before parsing.
    // stDec is handed over as an array of u32, which ties its layout to the words the parser
    // writes.
    return JVQ_ZovEVE_RED_RFC2198Parse(&z->stRed, z->stNmi.uiSampleFreq, packet, static_cast<i32>(packet->ulLength),
                                       blocks, &redDelay, reinterpret_cast<u32 *>(&z->stDec));
}

void ZovEVERedPutPkt(ZovEVEInstance *z, const u8 *packet, i32 len, u32 redIndex)
{
    (void)JVQ_ZovEVE_DA_PutPkt(&z->stRed.stArrival, packet, len, redIndex);
}

u32 ZovEVERedGetPkt(ZovEVEInstance *z, u8 *buffer, i32 *len, u32 *got)
{
    return JVQ_ZovEVE_RED_GetPkt(&z->stRed, buffer, len, got);
}

void ZovEVERedSetPktDelay(ZovEVEInstance *z, u32 ms)
{
    (void)JVQ_ZovEVE_RED_SetPacketDelay(&z->stRed, static_cast<i32>(ms));
}

void ZovEVERedSetRedNum(ZovEVEInstance *z, u32 number)
{
    (void)JVQ_ZovEVE_DA_SetRedPktNum(&z->stRed.stArrival, static_cast<i32>(number), 0);
}

void ZovEVERedSetFec3Loss(ZovEVEInstance *z, u32 rate)
{
    z->stRed.stArrival.ulFec3LossRate = rate;
}

// Each output may be null if the caller does not want it.
void ZovEVERedBufInfo(ZovEVEInstance *z, u32 *validRed, u32 *count, u32 *pktDelay, u32 *fec3Loss)
{
    const JvqRedArrival &a = z->stRed.stArrival;
    if (validRed != nullptr) {
        *validRed = static_cast<u32>(a.iValidRedNum);
    }
    if (count != nullptr) {
        *count = static_cast<u32>(a.iPktCount);
    }
    if (pktDelay != nullptr) {
        *pktDelay = static_cast<u32>(a.iPktDelay);
    }
    if (fec3Loss != nullptr) {
        *fec3Loss = a.ulFec3LossRate;
    }
}

u32 ZovEVERedInitDAPool(ZovEVEInstance *z)
{
    return JVQ_RED_InitDAPool(&z->stRed);
}
