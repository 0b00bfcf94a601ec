// The RTCP APP feedback report: packet framing, its items and the report
// of a receive-role instance.
#include <string.h>

#include "zoveve_internal.h"
#include "zoveve_log.h"

namespace {

// The kind fills the top two bits of an item word. The packer never writes the remaining value, 3,
// and the parser skips it.
constexpr u32 kKindLoss = 0u;
constexpr u32 kKindRun = 1u;
constexpr u32 kKindEnd = 2u;

void PutBe32(u8 *p, u32 v)
{
    p[0] = static_cast<u8>(v >> 24);
    p[1] = static_cast<u8>(v >> 16);
    p[2] = static_cast<u8>(v >> 8);
    p[3] = static_cast<u8>(v);
}

u32 GetBe32(const u8 *p)
{
    return static_cast<u32>(p[0]) << 24 | static_cast<u32>(p[1]) << 16 | static_cast<u32>(p[2]) << 8 | p[3];
}

// Items are little-endian words.
void PutLe32(u8 *p, u32 v)
{
    p[0] = static_cast<u8>(v);
    p[1] = static_cast<u8>(v >> 8);
    p[2] = static_cast<u8>(v >> 16);
    p[3] = static_cast<u8>(v >> 24);
}

// The kind bits need no explicit term because the loss kind is 0. The compact layout gives one
// index bit to the count: 3 bits of index and 13 of count instead of 4 and 12. Index 2, count 5,
// value 9 becomes 0x08014009 in the wide layout and 0x10014009 in the compact one. Larger numbers
// are cut to their field, so they cannot spill into the neighbouring one.
u32 LossItem(u32 index, u32 cnt, u32 value, bool compact)
{
    if (compact) {
        return (index & 7u) << 27 | (cnt & 0x1FFFu) << 14 | (value & 0x3FFFu);
    }
    return (index & 15u) << 26 | (cnt & 0xFFFu) << 14 | (value & 0x3FFFu);
}

// Unlike loss items, run items have a single layout, so the parser reads them without looking at
// the subtype.
u32 RunItem(u32 index, u32 cnt, u32 value)
{
    return kKindRun << 30 | (index % 8u) << 27 | (cnt & 0x1FFFu) << 14 | (value & 0x3FFFu);
}

}  // namespace

// The result is the plain total of the loss entries' values, not a ratio; run entries do not
// count. A null argument leaves *lossRate unwritten.
u32 CalculateLossRate(const ZovEVELossTable *table, u32 *lossRate)
{
    if (table == nullptr || lossRate == nullptr) {
        return JVQ_ZOVEVE_ERR_FAIL;
    }
    u32 sum = 0;
    for (const ZovEVELossEntry &e : table->astLoss) {
        sum += e.uiValue;
    }
    *lossRate = sum;
    return JVQ_ZOVEVE_OK;
}

u32 JVQ_ZovEVE_Base_PackAPP(ZovEVEPktBuf *out, const ZovEVEAppRecord *app, u32 ssrc)
{
    if (out == nullptr || app == nullptr) {
        return JVQ_ZOVEVE_ERR_FAIL;
    }
    // RTCP counts the length in 32-bit words minus one. The 12 header bytes are 3 words, hence the
    // 2: with 8 data bytes the field is 4 and the packet has 5 words, 20 bytes.
    const u32 words = (static_cast<u32>(app->iDataLen) >> 2) + 2;
    PutBe32(out->aucData, 0x80000000u | (app->ucSubtype & 31u) << 24 | JVQ_ZOVEVE_RTCP_APP << 16 | (words & 0xFFFFu));
    PutBe32(out->aucData + 4, ssrc);
    memcpy(out->aucData + 8, app->aucName, 4);
    // The header is already written at this point, but iLen is not. After a failure out may hold a
    // new header with an old length, so callers must go by the return value.
    if (app->iDataLen < 0 || app->iDataLen > JVQ_ZOVEVE_APP_MAX_DATA ||
        (app->iDataLen > 0 && app->pucData == nullptr)) {
        return JVQ_ZOVEVE_ERR_FAIL;
    }
    if (app->iDataLen > 0) {
        memcpy(out->aucData + 12, app->pucData, static_cast<size_t>(app->iDataLen));
    }
    out->iLen = app->iDataLen + 12;
    return JVQ_ZOVEVE_OK;
}

u32 JVQ_ZovEVE_BASE_ParseAPP(const ZovEVEPktBuf *in, ZovEVEAppRecord *app)
{
    if (in == nullptr || app == nullptr) {
        return JVQ_ZOVEVE_ERR_FAIL;
    }
    // An empty packet counts as success and leaves app untouched. Callers that need a report must
    // test iLen themselves, as both callers here do.
    if (in->iLen < 1) {
        return JVQ_ZOVEVE_OK;
    }
    // The fixed header must lie inside the received bytes.
    if (in->iLen < 12 || in->iLen > JVQ_ZOVEVE_MAX_PKT) {
        return JVQ_ZOVEVE_ERR_FAIL;
    }
    const u32 w0 = GetBe32(in->aucData);
    if ((w0 >> 16 & 0xFFu) != JVQ_ZOVEVE_RTCP_APP || (w0 >> 30) != 2u) {
        return JVQ_ZOVEVE_ERR_FAIL;
    }
    const u32 lenField = w0 & 0xFFFFu;
    // This inverts the packing: a field of 4 means 8 data bytes, and 0 to 2 mean none.
    const i32 dataLen = lenField <= 2 ? 0 : static_cast<i32>((lenField - 2) * 4);
    // The declared length must fit the received bytes; extra bytes behind it are ignored. Since
    // iLen is capped as well, a pucData buffer of JVQ_ZOVEVE_MAX_PKT bytes holds whatever passes
    // here.
    if (dataLen > JVQ_ZOVEVE_MAX_PKT || 12 + dataLen > in->iLen || (dataLen > 0 && app->pucData == nullptr)) {
        return JVQ_ZOVEVE_ERR_FAIL;
    }
    app->ucSubtype = static_cast<u8>(w0 >> 24 & 31u);
    memcpy(app->aucName, in->aucData + 8, 4);
    app->iDataLen = dataLen;
    if (dataLen > 0) {
        memcpy(app->pucData, in->aucData + 12, static_cast<size_t>(dataLen));
    }
    return JVQ_ZOVEVE_OK;
}

// *valid is cleared before the parse, so it reads 0 after each later failure. app can be filled in
// even when the report is then refused for its subtype or name.
u32 JVQ_ZovEVE_CheckAppTypeValid(const ZovEVEPktBuf *in, ZovEVEAppRecord *app, u32 *valid)
{
    if (valid == nullptr) {
        return JVQ_ZOVEVE_ERR_FAIL;
    }
    *valid = 0;
    if (in == nullptr || app == nullptr || in->iLen < 1 || JVQ_ZovEVE_BASE_ParseAPP(in, app) != JVQ_ZOVEVE_OK) {
        return JVQ_ZOVEVE_ERR_FAIL;
    }
    // 31 is the largest value the 5-bit subtype can hold. A FEC3 statistics report leaves subtype
    // and name zero and is therefore refused here.
    if (app->ucSubtype < 26 || app->ucSubtype > 31 || app->aucName[1] != 0 ||
        (app->aucName[0] != 'S' && app->aucName[0] != 'L')) {
        return JVQ_ZOVEVE_ERR_FAIL;
    }
    *valid = 1;
    return JVQ_ZOVEVE_OK;
}

// There is no capacity argument, so data must have room for the longest list: 10 loss items, 10
// run items and the end item, 21 words or 84 bytes.
u32 JVQ_ZovEVE_PackAppItems(const ZovEVELossTable *table, u32 delay, u8 *data, i32 *dataLen, u16 endSn, u32 version)
{
    if (table == nullptr || data == nullptr || dataLen == nullptr) {
        return JVQ_ZOVEVE_ERR_FAIL;
    }
    u32 n = 0;
    auto put = [&](u32 w) {
        PutLe32(data + 4 * n, w);
        n++;
    };
    // Entries with a zero count are left out; the parser clears its table first, so they read back
    // as zero.
    if (version <= 26) {
        for (u32 i = 0; i < 10; i++) {
            if (table->astLoss[i].uiCnt != 0) {
                put(LossItem(i, table->astLoss[i].uiCnt, table->astLoss[i].uiValue, false));
            }
            if (table->astRun[i].uiCnt != 0) {
                put(RunItem(i, table->astRun[i].uiCnt, table->astRun[i].uiValue));
            }
        }
    } else {
        for (u32 i = 0; i < 3; i++) {
            u32 lc = 0, lv = 0, rc = 0, rv = 0;
            // Entries 0 and 1 keep their own item, while 2 to 9 are summed into index 2. Counts of
            // 1 at entry 2 and 3 at entry 5 go out as one item with count 4.
            for (u32 j = i; j < (i < 2 ? i + 1 : 10); j++) {
                lc += table->astLoss[j].uiCnt;
                lv += table->astLoss[j].uiValue;
                rc += table->astRun[j].uiCnt;
                rv += table->astRun[j].uiValue;
            }
            if (lc != 0) {
                put(LossItem(i, lc, lv, true));
            }
            if (rc != 0) {
                put(RunItem(i, rc, rv));
            }
        }
    }
    // The end item is written even for an empty table, so the data is at least 4 bytes long. Only
    // the low 8 bits of the delay fit: 300 goes out as 44.
    put(kKindEnd << 30 | (delay & 255u) << 22 | static_cast<u32>(endSn) << 6);
    *dataLen = static_cast<i32>(4 * n);
    return JVQ_ZOVEVE_OK;
}

// The table is cleared even when there is no data. delay and endSn are written only when an end
// item turns up, so the caller must preset them.
u32 JVQ_ZovEVE_ParseAppItems(ZovEVELossTable *table, u32 *delay, u16 *endSn, const u8 *data, i32 dataLen,
                             u32 subtype)
{
    if (table == nullptr || delay == nullptr || endSn == nullptr) {
        return JVQ_ZOVEVE_ERR_FAIL;
    }
    memset(table, 0, sizeof(*table));
    if (dataLen < 1 || data == nullptr) {
        return JVQ_ZOVEVE_OK;
    }
    for (i32 at = 0; at < dataLen; at += 4) {
        // A trailing partial word is read with zeros past the data.
        u8 b[4] = {0, 0, 0, 0};
        memcpy(b, data + at, static_cast<size_t>(dataLen - at < 4 ? dataLen - at : 4));
        const u32 w = static_cast<u32>(b[0]) | static_cast<u32>(b[1]) << 8 | static_cast<u32>(b[2]) << 16 |
                      static_cast<u32>(b[3]) << 24;
        switch (w >> 30) {
        case kKindLoss: {
            // The kind bits are 0 in this case, so the bare shift leaves just the index.
            const u32 index = subtype >= 27 ? w >> 27 : w >> 26;
            const u32 cnt = subtype >= 27 ? (w >> 14 & 0x1FFFu) : (w >> 14 & 0xFFFu);
            // A 4-bit index can reach 15 but the table has 10 entries, so the remainder keeps the
            // write inside it: 12 lands in entry 2. A repeated index overwrites the earlier item.
            table->astLoss[index % 10].uiCnt = cnt;
            table->astLoss[index % 10].uiValue = w & 0x3FFFu;
            break;
        }
        case kKindRun:
            table->astRun[w >> 27 & 7u].uiCnt = w >> 14 & 0x1FFFu;
            table->astRun[w >> 27 & 7u].uiValue = w & 0x3FFFu;
            break;
        case kKindEnd:
            *delay = w >> 22 & 0xFFu;
            *endSn = static_cast<u16>(w >> 6 & 0xFFFFu);
            break;
        default:
            break;
        }
    }
    return JVQ_ZOVEVE_OK;
}

u32 JVQ_ZovEVE_GetRTCPofAPPForSend(ZovEVEInstance *z, u8 *buffer, i32 *len, u32 ssrc, u32 *subtype26)
{
    if (z == nullptr || buffer == nullptr || len == nullptr) {
        return JVQ_ZOVEVE_ERR_NULL;
    }
    ZovEVEAppRecord app{};
    ZovEVEPktBuf *pkt = &z->stAppOut;
    // In FEC3 mode the report carries decoder statistics, and subtype26 is not written. Without a
    // decoder the statistics are empty and a bare 12-byte packet still goes out.
    if (z->ucFec3Recv != 0) {
        u8 stats[16] = {0};
        i32 statsLen = 0;
        ZovEVEFec3GetRtcp(z, stats, &statsLen);
        app.iDataLen = statsLen;
        app.pucData = stats;
        if (JVQ_ZovEVE_Base_PackAPP(pkt, &app, ssrc) != JVQ_ZOVEVE_OK || pkt->iLen > JVQ_ZOVEVE_MAX_PKT) {
            return JVQ_ZOVEVE_ERR_FAIL;
        }
        memcpy(buffer, pkt->aucData, static_cast<size_t>(pkt->iLen));
        *len = pkt->iLen;
        return JVQ_ZOVEVE_OK;
    }
    ZovEVELossTable table;
    u16 endSn = 0;
    i32 type = -1;
    (void)JVQ_ZovEVE_NMI_GetNetInfo(&z->stNmi, &table, &endSn, &type);
    // type was preset to -1, so a negative value means there is nothing to report now. The caller
    // gets length 0 and a code of its own.
    if (type < 0) {
        *len = 0;
        return JVQ_ZOVEVE_ERR_NO_REPORT;
    }
    app.aucName[0] = type == 1 ? 'L' : 'S';
    if (z->ucVersion <= 27) {
        app.ucSubtype = 26;
        if (subtype26 != nullptr) {
            *subtype26 = 1;
        }
    } else {
        app.ucSubtype = z->ucVersion;
        if (subtype26 != nullptr) {
            *subtype26 = 0;
        }
    }
    u8 items[1000];
    i32 itemsLen = 0;
    (void)JVQ_ZovEVE_PackAppItems(&table, z->uiPktDelay, items, &itemsLen, endSn, z->ucVersion);
    app.iDataLen = itemsLen;
    app.pucData = items;
    // The length is checked before the copy because buffer comes without a size; it must hold
    // JVQ_ZOVEVE_MAX_PKT bytes.
    if (JVQ_ZovEVE_Base_PackAPP(pkt, &app, ssrc) != JVQ_ZOVEVE_OK || pkt->iLen > JVQ_ZOVEVE_MAX_PKT) {
        return JVQ_ZOVEVE_ERR_FAIL;
    }
    memcpy(buffer, pkt->aucData, static_cast<size_t>(pkt->iLen));
    *len = pkt->iLen;
    return JVQ_ZOVEVE_OK;
}
