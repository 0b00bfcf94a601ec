// Sec6 sender tests: a sender over a counting pool of 2048-byte buffers
// with its two buffer callbacks recording what leaves, the Sec6 trace
// captured as lines, and a reader of check packets off the wire.
#ifndef SEC6_ENC_TEST_SUPPORT_H
#define SEC6_ENC_TEST_SUPPORT_H

#include <memory>
#include <string>
#include <vector>

#include "fec_test_support.h"
#include "jvqv_sec6_enc.h"

namespace sec6test {

using Bytes = std::vector<u8>;

// A check packet as read off the wire (payload unescaped).
struct Check {
    u16 seq = 0;
    u32 ts = 0;
    bool marker = false;
    u8 firstByte = 0;   // version, padding, extension, CC
    u8 pt = 0;
    u32 ssrc = 0;
    u32 sizeField = 0;  // the SEI size bytes' value (P - 1)
    bool escaped = false;
    Bytes payload;      // P bytes
    u32 L = 0;          // parity bytes
    u16 groupNo = 0;
    u8 windowSize = 0, chkNum = 0, checkSeq = 0, preData = 0, preChk = 0;
    u8 tail67[2] = {};
    u8 lenParity[2] = {}; // wire order: element bytes 1, 0
    u8 dataCount = 0, stop = 0;
};
// True when pkt is a Sec6 check packet of the protocol; fills *c.
bool ReadCheck(const Bytes &pkt, bool h265, Check *c);

// Data packets followed by their check packets (wire indexes).
struct WireGroup {
    std::vector<size_t> data;
    std::vector<size_t> checks;
};
std::vector<WireGroup> SplitGroups(const std::vector<Bytes> &wire, bool h265);

// Trace lines since the last ClearTrace (the sender's trace function).
void TraceFn(const char *format, ...);
std::vector<std::string> TraceLines();
void ClearTrace();
bool TraceHas(const std::string &text);

// A control record with the same counts in every set.
TagSec6EncControlParam Control(u32 open, u32 dataNum, u32 chkNum, u32 multiFrm = 0, u32 cutLen = 1200);

// One sender on channel chn; the destructor deletes it and checks that
// every buffer came back.
class Sender {
public:
    Sender(u32 chn, u32 proto = SEC6_ENC_PROTO_H264, u32 windowSize = 3, size_t poolSize = 600);
    ~Sender();
    Sender(const Sender &) = delete;
    Sender &operator=(const Sender &) = delete;
    // SetSec6Param with Control(...).
    u32 Set(u32 open, u32 dataNum, u32 chkNum, u32 multiFrm = 0);
    // Copies pkt into a pool buffer and hands it over.
    u32 Feed(const Bytes &pkt, Sec6FrmRef ref = SEC6_FRM_REF_DEFAULT);
    TagJvqvSec6EncStatusParam Status();
    size_t Given() const { return given_; }

    u32 chn;
    u32 initRc = 0;
    fectest::Pool pool;
    std::unique_ptr<JvqvSec6EncAdapt> enc;
    std::vector<Bytes> wire;   // sent, in order
    size_t returned = 0;       // given back unsent
    int checkBufLen = 2048;    // size the get callback reports
    bool noCheckBufs = false;  // the get callback gives none
    size_t gets = 0;

private:
    size_t given_ = 0;
};

// An H.264 packet of the NAL type (a single NAL unit) of `size` bytes.
Bytes H264Packet(u16 seq, u32 ts, bool marker, u8 nalType, size_t size);

} // namespace sec6test

#endif
