/*
 * Stands in for the codec path and the clock that ZovEVE instances call back into, and builds the
 * packets the tests feed them. Codec state per site, the time and the printed lines live in
 * file-scope globals that outlive an instance, so a test resets its site before creating one. The
 * instance constructor registers the callbacks; from then on codec requests land in the site of
 * the instance's channel, where the test reads them or plants a failure code. The packet helpers
 * build RTP and APP reports and read fields back.
 */
#include "zoveve_test_support.h"

#include <string.h>

namespace zovtest {

namespace {

Site g_sites[kSites];
u32 g_now = 0;
std::vector<std::string> g_lines;

}  // namespace

Site &SiteOf(u32 channel)
{
    // Channels a multiple of kSites apart share a site: with 4 sites, channels 1 and 5 both use
    // index 1.
    return g_sites[channel % kSites];
}

void ResetSite(u32 channel, const char *name, u32 freq, u32 rate, u32 duration)
{
    Site &s = SiteOf(channel);
    // This also clears the set count, the recorded calls and planted failures. The zeroed name
    // field supplies the terminator that strncpy leaves out for a long name.
    s = Site{};
    strncpy(s.info.acName, name, sizeof(s.info.acName) - 1);
    s.info.ulSampleFreq = freq;
    s.info.ulBitRate = rate;
    s.info.ulPacketDuration = duration;
}

u32 GetCodec(u32 channel, ZovEVECodecInfo *info)
{
    const Site &s = SiteOf(channel);
    // A planted failure returns before *info is written.
    if (s.failGet != 0) {
        return s.failGet;
    }
    *info = s.info;
    return 0;
}

u32 SetCodec(u32 channel, ZovEVECodecInfo *info)
{
    Site &s = SiteOf(channel);
    // A failed set changes neither the codec state nor sets or setCalls.
    if (s.failSet != 0) {
        return s.failSet;
    }
    // Only these four fields take effect; name and sampling frequency stay as reset, while
    // setCalls records the whole request.
    s.info.ulBitRate = info->ulBitRate;
    s.info.ulPacketDuration = info->ulPacketDuration;
    s.info.ucInbandFec = info->ucInbandFec;
    s.info.ucInbandFecLoss = info->ucInbandFecLoss;
    s.sets++;
    s.setCalls.push_back(*info);
    return 0;
}

void SetNow(u32 ms)
{
    g_now = ms;
}

u32 Now()
{
    return g_now;
}

u32 Print(u32 level, const char *text)
{
    (void)level;
    // The cap bounds memory in long runs; later lines are dropped and Printed cannot find them.
    if (g_lines.size() < 200000) {
        g_lines.emplace_back(text);
    }
    return 0;
}

std::vector<std::string> &Lines()
{
    return g_lines;
}

bool Printed(const std::string &part)
{
    for (const std::string &l : g_lines) {
        if (l.find(part) != std::string::npos) {
            return true;
        }
    }
    return false;
}

std::vector<u8> Rtp(u8 pt, u16 sn, u32 ts, u32 ssrc, size_t payload, u8 fill)
{
    std::vector<u8> d = {0x80,
                         pt,
                         static_cast<u8>(sn >> 8),
                         static_cast<u8>(sn),
                         static_cast<u8>(ts >> 24),
                         static_cast<u8>(ts >> 16),
                         static_cast<u8>(ts >> 8),
                         static_cast<u8>(ts),
                         static_cast<u8>(ssrc >> 24),
                         static_cast<u8>(ssrc >> 16),
                         static_cast<u8>(ssrc >> 8),
                         static_cast<u8>(ssrc)};
    for (size_t i = 0; i < payload; i++) {
        // The bytes depend on the sequence number, so neighbouring packets differ: fill 0x5a with
        // sn 1 starts at 0x5b.
        d.push_back(static_cast<u8>(fill + sn + i));
    }
    return d;
}

u16 Sn(const std::vector<u8> &p)
{
    return static_cast<u16>(p[2] << 8 | p[3]);
}

u32 Be32(const u8 *p)
{
    return static_cast<u32>(p[0]) << 24 | static_cast<u32>(p[1]) << 16 | static_cast<u32>(p[2]) << 8 | p[3];
}

std::vector<u8> AppReport(const char *name, u8 subtype, const ZovEVELossTable &table, u16 endSn, u32 delay,
                          u32 ssrc)
{
    u8 items[1000];
    i32 n = 0;
    if (JVQ_ZovEVE_PackAppItems(&table, delay, items, &n, endSn, subtype) != 0) {
        return {};
    }
    ZovEVEAppRecord app{};
    app.ucSubtype = subtype;
    // A name shorter than the field keeps zero bytes behind it, and the receiving check requires
    // the second byte to be zero.
    memcpy(app.aucName, name, strnlen(name, sizeof(app.aucName)));
    app.iDataLen = n;
    app.pucData = items;
    ZovEVEPktBuf b{};
    if (JVQ_ZovEVE_Base_PackAPP(&b, &app, ssrc) != 0) {
        return {};
    }
    return std::vector<u8>(b.aucData, b.aucData + b.iLen);
}

RedBlocks RedOf(const std::vector<u8> &packet)
{
    RedBlocks r;
    // Block headers (F bit set) of four bytes, then the primary's one byte.
    for (size_t at = 12; at + 4 <= packet.size() && (packet[at] & 0x80) != 0; at += 4) {
        if (r.count == 0) {
            r.offset = Be32(packet.data() + at) >> 22 & 3u;
        }
        r.count++;
    }
    return r;
}

Instance::Instance(Role role, u32 channel, u8 fec3) : mem_(JVQ_ZOVEVE_MEM_BYTES)
{
    ZovEVEInitParam p{};
    p.uiChannel = channel;
    p.uiLogLevel = 4;
    p.pfGetCodec = GetCodec;
    p.pfSetCodec = SetCodec;
    p.pfGetTime = Now;
    p.pfPrintf = Print;
    p.pvMem = mem_.data();
    p.ucFec3 = fec3;
    // A constructor has no return value, so the result is kept for the test to check before it
    // uses z().
    initResult_ = role == Role::kSend ? JVQ_ZovEVE_Send_Init(&z_, &p) : JVQ_ZovEVE_Recv_Init(&z_, &p);
}

u32 Instance::SetAdaptive(u32 freq, i32 maxIp, i32 maxRate)
{
    // 50 packets a second: 16000 Hz gives 320 samples.
    const i32 ps = static_cast<i32>(freq / 50);
    // 20-ms packets only: the test streams do not change their duration.
    i32 params[JVQ_ZOVEVE_PARAM_WORDS] = {1, maxRate, 7000, maxIp, ps, ps, 0, 10, 950, 50};
    return JVQ_ZovEVE_SetParams(z_, params);
}

}  // namespace zovtest
