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
#include "stmproc_test_support.h"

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

using sptest::EncConfig;

}  // namespace adtest

#endif  // ADAPTER_ENC_RECORDS_H
