// Stream-processing tests: the engine's buffer queues loaded from the staged
// video files, a recording owner behind the payload module's three buffer
// callbacks, Annex-B splitting and clips made by ffmpeg/x264.
#ifndef STMPROC_TEST_SUPPORT_H
#define STMPROC_TEST_SUPPORT_H

#include <set>
#include <string>
#include <vector>

#include "jvqv_stmproc.h"
#include "rfc3984.h"
#include "nuvi_testing.h"

namespace sptest {

using Bytes = std::vector<u8>;

// Loads the engine's buffer queues once per process (buffer type 6 bounds a unit).
void LoadQueues();

// The owner of every buffer the module sees: inputs, empties and packets.
struct Owner {
    std::set<u8 *> live;          // buffers out with the module
    std::vector<Bytes> sent;      // packets handed on, in order
    u32 returned = 0;             // buffers given back
    u32 dropped = 0;              // length-0 hand-ons (a held buffer dropped)
    u32 lostSignals = 0;          // null packets of length 0
    int failGets = 0;             // the next n gets fail
    std::set<int> failGetAt;      // gets (counted from 0) that fail
    int gets = 0;
    bool foreignInputs = false;  // inputs point into a frame the test owns
    ~Owner();
};
// The owner the callbacks below report to.
void SetOwner(Owner *owner);
u32 GetFreeRtpBuf(u32 chn, u8 **buf, i32 *size);
u32 RtnStmBuf(u32 chn, u8 *buf, i32 len);
u32 SndFullRtpBuf(u32 chn, u8 *buf, i32 len);
// A 2048-byte buffer holding data, out with the module.
u8 *Give(Owner &owner, const Bytes &data);

// A raw-input pack channel or an RTP-input unpack channel.
Rfc3984InitParam PackParam(u32 mode, u32 maxPack, u32 forced, u32 protocol = RFC3984_PROTO_H264);
Rfc3984InitParam UnpackParam(u32 protocol, u32 chn = 12, u32 decNo = 0);
Rfc3984Handle *MakeHandle(Rfc3984InitParam param);

// A NAL unit of n bytes whose header byte is head.
Bytes Nal(size_t n, u8 head, u8 fill = 0x5a);
// An RTP packet (12-byte header) around payload.
Bytes Rtp(u16 seq, u32 ts, bool marker, const Bytes &payload, u8 pt = 96);

// The units as one Annex-B stream, each behind a four-byte start code.
Bytes AnnexB(const std::vector<Bytes> &units);
// A 0x6020 record of encoder encNo: the 656-byte head, then data.
Bytes EncRecord(u32 encNo, u32 ts, const Bytes &data);
// The same with the units as Annex B.
Bytes EncFrame(u32 encNo, u32 ts, const std::vector<Bytes> &units);

// NAL units of an Annex-B stream, start codes removed, with the index of their access unit.
struct Unit {
    Bytes nal;
    size_t au;
};
std::vector<Unit> SplitAnnexB(const Bytes &stream, bool h265);
// Runs a program with fixed arguments; its exit status (-1 when it did not run).
int Run(const std::vector<std::string> &argv, const std::string &outFile = "");
// An x264 (or x265) elementary stream made by ffmpeg from testsrc2.
Bytes MakeClip(const nuvi::testing::TempDir &tmp, const std::string &name, const std::string &size, double seconds,
               bool h265, const std::string &bitrate = "2M");

// The free buffers of an engine buffer type, read under the queue's lock
// (its owners count them while the test reads).
u32 FreeBuffers(u32 type);

// Loopback UDP: a port free now, and whether some socket is bound to it.
u16 FreeUdpPort();
bool UdpPortBound(u16 port);
// Bytes waiting in the receive queue of the loopback UDP socket bound to port; -1 when none is bound.
long UdpRxQueued(u16 port);
// The hash column of an ffmpeg framemd5 listing.
std::vector<std::string> Md5Column(const std::string &framemd5);

// What the debug commands sent towards the debug client since the last take.
std::vector<std::string> TakeDebugSends();
// The same, joined into one text.
std::string TakeDebugText();
// A debug command run with args, as the debug channel calls it.
u32 DebugCmd(u32 (*cmd)(u32, char **, u32, u32), std::vector<std::string> args);

// A 1280x720 30 fps H.264 baseline encoder's configuration on the local CPU.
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

}  // namespace sptest

#endif  // STMPROC_TEST_SUPPORT_H
