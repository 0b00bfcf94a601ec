// What the ZovEVE tests share: the codec callbacks of a site as the codec
// path registers them, a clock the test moves, a print hook that keeps the
// lines, RTP building and an instance in its own block.
#ifndef ZOVEVE_TEST_SUPPORT_H
#define ZOVEVE_TEST_SUPPORT_H

#include <string>
#include <vector>

#include "jvq_zoveve.h"

namespace zovtest {

constexpr u32 kSites = 4;

// One site's codec as the callbacks see it.
struct Site {
    ZovEVECodecInfo info{};
    u32 sets = 0;
    std::vector<ZovEVECodecInfo> setCalls;  // what each successful set asked for
    u32 failGet = 0;  // returned by the get callback when not 0
    u32 failSet = 0;
};
Site &SiteOf(u32 channel);
void ResetSite(u32 channel, const char *name, u32 freq, u32 rate, u32 duration);
u32 GetCodec(u32 channel, ZovEVECodecInfo *info);
u32 SetCodec(u32 channel, ZovEVECodecInfo *info);

// Milliseconds the test sets.
void SetNow(u32 ms);
u32 Now();

// Keeps what the instances print; the first init takes it.
u32 Print(u32 level, const char *text);
std::vector<std::string> &Lines();
bool Printed(const std::string &part);

std::vector<u8> Rtp(u8 pt, u16 sn, u32 ts, u32 ssrc, size_t payload, u8 fill = 0x5a);
u16 Sn(const std::vector<u8> &p);
u32 Be32(const u8 *p);

// An APP report named "S" or "L" carrying the table's items, encoded as a
// peer of version subtype encodes them.
std::vector<u8> AppReport(const char *name, u8 subtype, const ZovEVELossTable &table, u16 endSn, u32 delay,
                          u32 ssrc);

// The redundant blocks of a RED packet (RTP header of 12 bytes) and the
// offset its first block header carries.
struct RedBlocks {
    u32 count = 0;
    u32 offset = 0;
};
RedBlocks RedOf(const std::vector<u8> &packet);

enum class Role { kSend, kRecv };

class Instance {
public:
    Instance(Role role, u32 channel, u8 fec3 = 0);
    ZovEVEInstance *z() const { return z_; }
    u32 initResult() const { return initResult_; }
    // Parameters as the codec path sets them for a codec of freq Hz.
    u32 SetAdaptive(u32 freq, i32 maxIp = 120000, i32 maxRate = 64000);

private:
    std::vector<u8> mem_;
    ZovEVEInstance *z_ = nullptr;
    u32 initResult_ = 0;
};

}  // namespace zovtest

#endif
