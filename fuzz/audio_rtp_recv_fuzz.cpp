// Fuzz target of the decode task's receive path: packets from the switch
// task into AudDecProAudioData (through the task's handler) on a decode
// site, then output ticks. The input is a site byte (0: A-law 8 kHz, 1:
// G.722 16 kHz, 2: mu-law 8 kHz with the private extension in network order
// and simulated loss 25 %, 3: A-law in a stream loop, fed from the
// auto-mixer, all on the adaptive jitter buffer; 4: Opus 48 kHz through a
// ZovEVE receiver of redundant audio, 5: the same with FEC3, 6: A-law on the
// fixed jitter buffer), then steps, each a flag byte (bit 0: an output tick after
// it, bit 1: the size word of the data record says one more byte than the
// packet holds), a 16-bit little-endian length and the packet, in a buffer
// of its own size. The site is made afresh for every input.
#include <unistd.h>

#include <cstring>
#include <vector>

#include "aud_dyn_library.h"
#include "aud_msg.h"
#include "aud_msg_block.h"
#include "aud_msg_id.h"
#include "auds_dectask.h"
#include "auds_queue.h"
#include "fuzz_common.h"
#include "os_msg.h"

namespace {

const u32 kSite = 2;
const u32 kPicks = 7;

void Handle(u32 src, u16 msgId, u64 p1, u64 p2, const std::vector<u8> *data, u16 sub = 0)
{
    TagMsgBlock block = AudMsgBlockOf(AudMsgOf(src, msgId, p1, p2, data, sub), data != nullptr);
    (void)AudDecMsgHandler(&block);
}

void MakeSite(u32 pick)
{
    AudDecParam p{};
    p.siteIndex = kSite;
    p.FecDecRtpPt = 120;
    p.redPT = 127;
    p.chnNum = 1;
    p.bitRate = 64;
    p.packTimeLen = 20.0f;
    AudDecSetAjbSwitch(pick % kPicks == 6 ? 0 : 1);
    switch (pick % kPicks) {
    case 4:
    case 5:
        p.protocol = 17;
        p.sampleRate = 5;
        p.PTVal = 97;
        p.zovEVEEnable = 1;
        p.FecVer = pick % kPicks == 5 ? 3 : 0;
        break;
    case 1:
        p.protocol = 4;
        p.sampleRate = 1;
        p.PTVal = 9;
        break;
    case 2:
        p.protocol = 0;
        p.PTVal = 0;
        p.FecVer = 2;
        break;
    default:
        p.protocol = 1;
        p.PTVal = 8;
        break;
    }
    std::vector<u8> data(256, 0);
    std::memcpy(data.data(), &p, sizeof(p));
    Handle(AUD_TASK_AUDCTRL, MSG_ADD_DECODER, 0, 0, &data, static_cast<u16>((256 - sizeof(p)) << 8));
    Handle(AUD_TASK_AUDCTRL, MSG_DEC_HOLD, kSite, 0, nullptr);
    if (pick % kPicks == 2) {
        Handle(AUD_TASK_AUDCTRL, MSG_PLC_TEST, kSite, 1, nullptr, 25);
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    nuvi::fuzz::SetUp();
    // The sites decode through the codec libraries of the library folder.
    for (const char *lib : {"libnuvi_codec_g711.so", "libnuvi_codec_g722.so", "libnuvi_codec_opus.so"}) {
        if (DynLibraryMgrCreate(AUD_FUZZ_LIB_DIR, lib) != DYN_LIB_OK) {
            __builtin_trap();
        }
    }
    (void)AudsInitSysQue();
    (void)AudDecInit();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > nuvi::fuzz::kMaxInput) {
        return 0;
    }
    nuvi::fuzz::Input in(data, size);
    const u32 pick = in.Byte();
    MakeSite(pick);
    AudDecSiteInfo *site = AudDecGetSiteInfo(kSite);
    if (site != nullptr && pick % kPicks == 3) {
        site->inLoop = 1;
    }
    const u32 src = (pick % kPicks == 3) ? AUD_TASK_AUDAM : AUD_TASK_AUDSWH;
    for (u32 steps = 0; in.Left() > 0 && steps < 256; steps++) {
        const u32 flags = in.Byte();
        u32 length = in.Le16();
        if (length > in.Left()) {
            length = static_cast<u32>(in.Left());
        }
        std::vector<u8> record(8 + length);
        const u32 head[2] = {kSite, length + ((flags & 2u) != 0 ? 1u : 0u)};
        std::memcpy(record.data(), head, sizeof(head));
        for (u32 i = 0; i < length; i++) {
            record[8 + i] = in.Byte();
        }
        Handle(src, MSG_RTP_DATA, 0, 0, &record);
        if ((flags & 1u) != 0) {
            Handle(AUD_TASK_AUDHALAO, MSG_DEC_GET_DATA_TIMER, 0, 0, nullptr);
        }
    }
    Handle(AUD_TASK_AUDCTRL, MSG_DEL_DECODER, kSite, 0, nullptr);
    return 0;
}
