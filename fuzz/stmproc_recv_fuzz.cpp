// Fuzz target of stream processing's receive entry (0x6014): a settings byte
// (bit 0 H.265, or with H.263 the H.263+ payload; bit 1 stream type 2, bits
// 2-3 output mode, bits 4-5 discard mode, bits 6-7 the payload: 0 H.264 or
// H.265, 1 H.263, 2 RTV, 3 UC264), then RTP packets, each a 16-bit big-endian length and that many
// bytes. Each packet is copied into a received-RTP pool buffer with the
// trailer naming the channel's decoder behind it, and posted as VSPR's
// handler would. No task runs: frames and requests fail to send and their
// buffers go back. After the input the channel is deleted; both pools must
// then hold every buffer they began with.
#include <cstring>
#include <string>

#include "fuzz_common.h"
#include "jvqv_base.h"
#include "jvqv_stmproc.h"
#include "jvqv_trace.h"
#include "rfc3984.h"
#include "stmproc_recv_harness.h"
#include "video_fuzz_queues.h"

namespace {

constexpr u32 kDecNo = 3;

const char kQueues[] =
    "<video_memmory_queue terminal=\"10\"><platform chip=\"1\">"
    "<item name=\"QSDE\"><needInit>1</needInit><heapId>2</heapId><count>64</count><size>2048</size><isMsc>0</isMsc></item>"
    "<item name=\"QIDE\"><needInit>1</needInit><heapId>5</heapId><count>4</count><size>1048576</size><isMsc>0</isMsc>"
    "</item><item name=\"QIEE\"><needInit>1</needInit><heapId>6</heapId><count>1</count><size>65536</size>"
    "<isMsc>0</isMsc></item></platform></video_memmory_queue>";

void Check(bool ok)
{
    if (!ok) {
        __builtin_trap();
    }
}

u32 FreeOf(u32 type)
{
    return JVQV_GetQueueTblPtr()[type].curCount;
}

JVQV_STMPROC_RECV_CHN_S *Create(u8 settings)
{
    g_ulJvqvDecodeFrameMode = (settings >> 4) & 3u;
    JVQV_STMPROC_RECV_CHN_S *chn = sptest::CreateRecvChannel(
        kDecNo, (settings & 1u) != 0 ? RFC3984_PROTO_H265 : RFC3984_PROTO_H264, (settings & 2u) != 0 ? 2u : 0u,
        (settings >> 2) & 3u, 0);
    Check(chn != nullptr);
    // The older payloads use the channel as made; only their receive branch reads the settings below.
    switch (settings >> 6) {
    case 1:
        chn->stDecConfig.udwDecProto = JVQV_STMPROC_PROTO_H263;
        chn->stDecConfig.udwRTPPacketMode = settings & 1u;
        break;
    case 2:
        chn->stDecConfig.udwDecProto = JVQV_STMPROC_PROTO_RTV;
        break;
    case 3:
        chn->stDecConfig.udwDecProto = RFC3984_PROTO_H264;
        chn->stRunInfo.udwLyncUC264 = 1;
        break;
    default:
        break;
    }
    return chn;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    JVQV_SetVideoTracLevel(JVQV_TRACE_OFF);
    Check(nuvi::fuzz::CreateVideoQueues("stmproc_recv", kQueues));
    JVQVStmProcInitChnTables();
    JVQVStmProcRegFunx(JVQVStmProcAdaptGetBuf, JVQVStmProcAdaptRtnBuf);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const u8 *data, size_t size)
{
    if (size < 1) {
        return 0;
    }
    const u32 rtpFree = FreeOf(JVQV_STMPROC_BUF_RECV_RTP);
    const u32 frameFree = FreeOf(JVQV_STMPROC_BUF_RAW_FRAME);
    JVQV_STMPROC_RECV_CHN_S *chn = Create(data[0]);
    size_t pos = 1;
    while (pos + 2 <= size) {
        const size_t n = static_cast<size_t>(data[pos] << 8 | data[pos + 1]);
        pos += 2;
        if (n > size - pos || n + JVQV_STMPROC_TRAILER_LEN > 2048) {
            break;
        }
        u32 bufLen = 2048;
        auto *buf = static_cast<u8 *>(JVQVStmProcAdaptGetBuf(&bufLen, JVQV_STMPROC_BUF_RECV_RTP));
        Check(buf != nullptr);
        std::memcpy(buf, data + pos, n);
        (void)sptest::EnterRecvRtp(buf, static_cast<u32>(n), kDecNo);
        pos += n;
        // Nothing the channel builds outgrows the pool's buffer.
        Check(chn->stRawStmInfo.udwCurDataSize <= JVQVStmProcRawFrameCapacity());
    }
    Check(sptest::DeleteRecvChannel(chn) == 0);
    Check(FreeOf(JVQV_STMPROC_BUF_RECV_RTP) == rtpFree);
    Check(FreeOf(JVQV_STMPROC_BUF_RAW_FRAME) == frameFree);
    return 0;
}
