/*
 * What the FEC3 files share: little- and big-endian byte helpers, the
 * sequence comparison, the loss statistics classes and the rate control's
 * steps.
 */
#ifndef FEC3_INTERNAL_H
#define FEC3_INTERNAL_H

#include <map>

#include "jvq_fec3.h"

static inline u16 Fec3Le16(const u8 *p)
{
    return (u16)(p[0] | (p[1] << 8));
}

static inline u32 Fec3Le32(const u8 *p)
{
    return (u32)p[0] | ((u32)p[1] << 8) | ((u32)p[2] << 16) | ((u32)p[3] << 24);
}

static inline void Fec3PutLe16(u8 *p, u16 v)
{
    p[0] = (u8)v;
    p[1] = (u8)(v >> 8);
}

static inline void Fec3PutLe32(u8 *p, u32 v)
{
    p[0] = (u8)v;
    p[1] = (u8)(v >> 8);
    p[2] = (u8)(v >> 16);
    p[3] = (u8)(v >> 24);
}

static inline u16 Fec3Be16(const u8 *p)
{
    return (u16)((p[0] << 8) | p[1]);
}

static inline u32 Fec3Be32(const u8 *p)
{
    return ((u32)p[0] << 24) | ((u32)p[1] << 16) | ((u32)p[2] << 8) | p[3];
}

static inline void Fec3PutBe16(u8 *p, u16 v)
{
    p[0] = (u8)(v >> 8);
    p[1] = (u8)v;
}

static inline void Fec3PutBe32(u8 *p, u32 v)
{
    p[0] = (u8)(v >> 24);
    p[1] = (u8)(v >> 16);
    p[2] = (u8)(v >> 8);
    p[3] = (u8)v;
}

/* 1 when a is after b (16-bit wrap). */
static inline bool Fec3SeqAfter(u16 a, u16 b)
{
    i32 d = (i32)a - (i32)b;
    return (d > 0 && d < 32769) || d < -32768;
}

/* One loss window. */
class StatisticInfo {
public:
    struct LossInfo {
        u16 first = 0;
        u16 last = 0;
        std::map<u16, i16> bursts;  /* burst length -> count */
        u16 largest = 0;
        u16 lost = 0;
        u16 count = 0;
        double rate = 0.0;
        void Clear();
    };

    void Init(unsigned int windowLength);
    void Add(unsigned short sequence, unsigned int ssrc, unsigned int time);
    void UpdateLoss();
    void SaveLossInfo(unsigned int gap);
    void Clean();

    u32 windowStart = 0;            /* 0 = not started */
    std::map<u16, u32> packets;     /* sequence -> arrival time */
    u32 windowLength = FEC3_STAT_WINDOW_MS;
    u32 updated = 0;
    LossInfo loss;
    u32 lastSsrc = 0;
};

class StatisticManager {
public:
    StatisticInfo media;
    StatisticInfo channel;
    u32 channelLossRate = 0;   /* per mille */
    u32 mediaLossRate = 0;
    u32 mediaLost = 0;         /* accumulated */
    u32 mediaBursts = 0;       /* accumulated largest bursts */
};

/* fec3_rate.cpp */
u32 JVQ_ZOVEVE_FEC3_Calculate_Redundancy(Fec3RateCtrl *rate, u32 burst, u32 loss);
double JVQ_ZOVEVE_FEC3_Calculate_BlockRate(const Fec3RateCtrl *rate);
void JVQ_ZovEVE_NetCtrl_CalSendBWAndRecord(Fec3RateCtrl *rate, u32 bitRate);

#endif
