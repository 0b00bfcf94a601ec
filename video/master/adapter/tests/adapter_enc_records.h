// The records a road test hands stream processing: an H.264 encoder's
// configuration (1280x720 baseline, payload 96, single NAL and FU-A packets
// of at most 1188 bytes) and the 0x6020 record of one access unit.
#ifndef ADAPTER_ENC_RECORDS_H
#define ADAPTER_ENC_RECORDS_H

#include <cstring>
#include <vector>

#include "jvqv_base.h"
#include "jvqv_codec_enc.h"
#include "jvqv_stmproc.h"

namespace adtest {

// A 0x6020 record of encoder encNo: the record head and the Annex B units of one access unit.
inline std::vector<u8> EncFrame(u32 encNo, u32 ts, const std::vector<const std::vector<u8> *> &units)
{
    std::vector<u8> data;
    for (const std::vector<u8> *u : units) {
        data.insert(data.end(), { 0, 0, 0, 1 });
        data.insert(data.end(), u->begin(), u->end());
    }
    JVQV_STMPROC_ENC_RAW_STM_S head{};
    head.udwEncNo = encNo;
    head.udwTimeStamp = ts;
    head.udwStmDataSize = static_cast<u32>(data.size());
    std::vector<u8> rec(sizeof(head));
    std::memcpy(rec.data(), &head, sizeof(head));
    rec.insert(rec.end(), data.begin(), data.end());
    return rec;
}

inline tagJVQV_STMPROC_ENC_CONFIG_S EncConfig(u32 encNo)
{
    tagJVQV_STMPROC_ENC_CONFIG_S c{};
    c.udwEncNo = encNo;
    c.udwEncProto = RFC3984_PROTO_H264;
    c.udwH264EncProfile = 66;
    c.udwImgWidth = 1280;
    c.udwImgHeight = 720;
    c.udwViFramRate = 30;
    c.udwEncFrmRate = 30;
    c.udwEncBitRate = 2000000;
    c.udwH264EncPT = 96;
    c.udwRTPPacketMode = 4;
    c.udwMaxSliceSize = 1188;
    c.udwIFrameInterval = 2000;
    c.udwEncCpuId = JVQV_GetLocalCpuId();
    return c;
}

}  // namespace adtest

#endif  // ADAPTER_ENC_RECORDS_H
