/*
 * FEC3 loss statistics of the receiving side: one window for the FR
 * packets (the channel) and one for the media packets after repair, each
 * evaluated once it spans two window lengths.
 */
#include <new>

#include "fec3_internal.h"

void StatisticInfo::LossInfo::Clear()
{
    first = 0;
    last = 0;
    bursts.clear();
    largest = 0;
    lost = 0;
    count = 0;
    rate = 0.0;
}

void StatisticInfo::Init(unsigned int length)
{
    windowLength = length;
}

void StatisticInfo::Clean()
{
    updated = 0;
    loss.Clear();
    packets.clear();
}

void StatisticInfo::SaveLossInfo(unsigned int gap)
{
    if (gap == 0) {
        return;
    }
    loss.bursts[(u16)gap]++;
    loss.lost = (u16)(loss.lost + gap);
    loss.count++;
}

void StatisticInfo::Add(unsigned short sequence, unsigned int ssrc, unsigned int time)
{
    lastSsrc = ssrc;
    if (packets.count(sequence) != 0) {
        return;
    }
    if (windowStart == 0) {
        windowStart = time;
    }
    packets[sequence] = time;
    if (time - windowStart > 2u * windowLength) {
        UpdateLoss();
        updated = 1;
    }
}

/* Pairs are taken over the packets of the window alone, so a later packet
 * whose number lies between (the next ones after a wrap) does not hide the
 * wrap. */
void StatisticInfo::UpdateLoss()
{
    if (packets.size() < 2) {
        return;
    }
    auto inWindow = [this](u32 t) { return t - windowStart <= windowLength; };
    loss.Clear();
    auto it = packets.begin();
    loss.first = it->first;
    loss.last = it->first;
    u32 lastTime = it->second;
    const std::pair<const u16, u32> *cur = nullptr;
    const std::pair<const u16, u32> *lowest = nullptr;
    const std::pair<const u16, u32> *highest = nullptr;
    for (const auto &next : packets) {
        if (!inWindow(next.second)) {
            continue;
        }
        lowest = lowest == nullptr ? &next : lowest;
        highest = &next;
        if (cur == nullptr) {
            loss.first = next.first;
            loss.last = next.first;
            lastTime = next.second;
            cur = &next;
            continue;
        }
        if (loss.last >= loss.first) {
            loss.last = next.first;
            lastTime = next.second;
        }
        u32 gap = (u32)(next.first - cur->first - 1);
        if (gap > 32768u) {
            loss.first = next.first;
            loss.last = cur->first;
            lastTime = cur->second;
        } else {
            SaveLossInfo(gap);
        }
        cur = &next;
    }
    if (loss.first > loss.last && lowest != nullptr) {
        SaveLossInfo((u16)(lowest->first - highest->first - 1));
    }
    u16 span = (u16)(loss.last - loss.first);
    loss.rate = span != 0 ? (double)loss.lost / span : 0.0;
    loss.largest = loss.bursts.empty() ? 0 : loss.bursts.rbegin()->first;
    for (auto p = packets.begin(); p != packets.end();) {
        p = inWindow(p->second) ? packets.erase(p) : std::next(p);
    }
    windowStart = lastTime;
}

StatisticManager *FEC3_NC_CreateStatHandle(void)
{
    StatisticManager *m = new (std::nothrow) StatisticManager();
    if (m != nullptr) {
        m->media.Init(FEC3_STAT_WINDOW_MS);
        m->channel.Init(FEC3_STAT_WINDOW_MS);
    }
    return m;
}

void FEC3_NC_DeleteStatHandle(StatisticManager **handle)
{
    if (handle != nullptr) {
        delete *handle;
        *handle = nullptr;
    }
}

void FeC3NcDecodeAddPack(StatisticManager *handle, u32 ssrc, u16 sequence, u32 time, u32 kind)
{
    if (handle == nullptr) {
        return;
    }
    (kind == FEC3_STAT_CHANNEL ? handle->channel : handle->media).Add(sequence, ssrc, time);
    if (handle->channel.updated != 0 && handle->media.updated != 0) {
        handle->media.updated = 0;
        handle->mediaLost += handle->media.loss.lost;
        handle->mediaBursts += handle->media.loss.largest;
        handle->channelLossRate = (u32)(handle->channel.loss.rate * 1000.0);
        handle->mediaLossRate = (u32)(handle->media.loss.rate * 1000.0);
    }
}

void FeC3NcDecodeGetStatInfo(const StatisticManager *handle, u32 out[4])
{
    if (handle == nullptr || out == nullptr) {
        return;
    }
    out[0] = handle->channelLossRate;
    out[1] = handle->mediaLossRate;
    out[2] = handle->mediaLost;
    out[3] = handle->mediaBursts;
}

u32 FeC3NcDecodeGetRtcpPackInfo(StatisticManager *handle, Fec3Report *payload)
{
    if (handle == nullptr || payload == nullptr || handle->channel.updated == 0) {
        return 0;
    }
    payload->ulBurst = handle->channel.loss.largest;
    payload->ulLossRate = (u32)(handle->channel.loss.rate * 1000.0);
    handle->channel.updated = 0;
    return 1;
}

u32 FEC3NcDecodeGetLossRate(const StatisticManager *handle)
{
    return handle != nullptr ? (u32)(handle->channel.loss.rate * 1000.0) : 0;
}
