// Sec6 receiver tests: a receiver over a counting pool whose forwarded
// packets are kept in order, a trace capture, and Sec6 packet builders.
#ifndef SEC6_DEC_TEST_SUPPORT_H
#define SEC6_DEC_TEST_SUPPORT_H

#include <memory>
#include <string>
#include <vector>

#include "fec_test_support.h"
#include "jvqv_sec6_dec_adapt.h"

struct JvqvSec6DecAdaptTestPeer {
    static TagJvqvSec6DecMgnt &Mgnt(JvqvSec6DecAdapt &d) { return d.m_sec6DecMgnt; }
    static i32 NumToDec(JvqvSec6DecAdapt &d, const TagJvqvSec6DecPkgItem &r) { return d.caculateNumToDec(&r); }
};

namespace sec6rx {

using fectest::Bytes;

// Everything the Sec6 trace printed since the last Clear.
std::string &Trace();
void ClearTrace();

// One receiver on channel chan (WS 3, RS 8, 24 + 24) over a pool of 2048-byte
// buffers; forwarded packets are copied into `out` and their buffers go
// back to the pool.
class Rx {
public:
    explicit Rx(u32 protocol = 2, u32 chan = 12, size_t poolSize = 512);
    ~Rx();
    Rx(const Rx &) = delete;
    Rx &operator=(const Rx &) = delete;
    // Hands a pool copy of the packet over; a refused one goes back to the
    // pool here, as the caller would free it.
    u32 Feed(const Bytes &rtp);
    TagJvqvSec6DecMgnt &M() { return JvqvSec6DecAdaptTestPeer::Mgnt(*dec); }
    // Pool buffers neither free nor forwarded: what the receiver holds.
    size_t Held() const { return pool.Size() - pool.Free(); }

    fectest::Pool pool;
    std::unique_ptr<JvqvSec6DecAdapt> dec;
    std::vector<Bytes> out;
    u32 chan;
    u32 initRc = 1;
};

// An H.264 (or H.265) data packet: NAL type nal, then `size` bytes of pattern.
Bytes DataPkt(u16 seq, u32 ts, bool marker, u8 nal = 1, size_t size = 100, bool h265 = false);

struct CheckFields {
    u32 groupNo = 1;
    u32 windowSize = 3;
    u32 sendCheckNum = 2;
    u32 groupCheckSeq = 0;
    u32 preGroupDataNum = 0;
    u32 preGroupCheckNum = 0;
    u32 sendDataNum = 5;
    u32 lenParity = 0x10;
    u8 seiType = 175;
    bool h265 = false;
};
// A check packet: NAL header, SEI type, size field, the parity block, the
// RS extension, the length parity, sendDataNum and 0x80, escaped after the
// RTP header.
Bytes CheckPkt(u16 seq, u32 ts, const CheckFields &f, const Bytes &parity);
// Emulation prevention after the 12-byte header.
Bytes Escape(const Bytes &rtp);

} // namespace sec6rx

#endif
