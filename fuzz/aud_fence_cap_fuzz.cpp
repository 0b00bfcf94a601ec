// Fuzz target of the fence capability message: one MSG_SET_AUDIO_CAP per
// input through the OS message block AUDAM's handler parses, as AUDCTRL
// sends it. An input is a 16-bit sub id (its high byte the sender's
// padding), a form byte and either the two raw 64-bit parameters (slot and
// switch) or, with bit 0 of the form, a 16-bit length and data of its own
// size. Every input starts from the configured capability record with
// every feature offered; after it, no slot is on that the configuration
// does not offer, every slot changed holds 0 or 1, only the slot the
// message names changed (and, when it names slot 0 or 1, slot 1 holds the
// fence capability limit of the report), and the fence's switch is 0 or 1.
#include <cstring>
#include <vector>

#include "aud_audio_cap.h"
#include "aud_dev_cfg.h"
#include "aud_fence.h"
#include "aud_msg.h"
#include "aud_msg_block.h"
#include "aud_msg_id.h"
#include "aud_xml_cfg.h"
#include "auds_automixertask.h"
#include "fuzz_common.h"
#include "os_msg.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    nuvi::fuzz::SetUp();
    AudmGetSysXmlInfo()->sdlocn.enable = 1;
    AudmGetFenceCfg()->enable = 1;
    AudDnnCfg *dnn = AudmGetDnnCfgInfo();
    dnn->support = 1;
    dnn->dnnres = 1;
    dnn->dnndenoise = 1;
    dnn->dnndereverb = 0;
    AudmGetApaCfgInfo()->mcseSwitch = 1;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > nuvi::fuzz::kMaxInput) {
        return 0;
    }
    AudAMInitAudioCap();
    __atomic_store_n(&g_stFenceInfo.switchFenceEnable, 0u, __ATOMIC_RELAXED);
    const AudAudioCap before = *AudAMGetAudioCap();
    nuvi::fuzz::Input in(data, size);
    AudioMsg msg = {};
    msg.taskId = AUD_TASK_AUDCTRL;
    msg.msgId = MSG_SET_AUDIO_CAP;
    msg.uwSubMsgID = static_cast<u16>(in.Le16());
    const u8 form = in.Byte();
    std::vector<u8> payload;
    const bool withData = (form & 1u) != 0;
    if (withData) {
        u32 length = in.Le16();
        if (length > in.Left()) {
            length = static_cast<u32>(in.Left());
        }
        payload.assign(in.Rest(), in.Rest() + length);
        in.Skip(length);
        msg.sdwParam1 = reinterpret_cast<uintptr_t>(payload.empty() ? nullptr : payload.data());
        msg.sdwParam2 = payload.size();
    } else {
        msg.sdwParam1 = in.Le64();
        msg.sdwParam2 = in.Le64();
    }
    TagMsgBlock block = AudMsgBlockOf(msg, withData);
    AudioMsg parsed = {};
    if (AudioParseOsMsgBlock(&block, &parsed) != 0) {
        __builtin_trap();
    }
    (void)AudAMMsgHandler(&block);
    const AudAudioCap &after = *AudAMGetAudioCap();
    const AudAudioCap &cfg = *AudAMGetCfgAudioCap();
    // Naming slot 0 or 1 reports the record, with slot 1 the fence limit.
    const bool reported = parsed.sdwParam1 <= AUD_CAP_FENCE;
    if (reported && after.slot[AUD_CAP_FENCE] != (AudsGetFenceCapOfLimit() & 0xFFu)) {
        __builtin_trap();
    }
    for (u32 k = 0; k < AUD_CAP_SLOTS; k++) {
        if (after.slot[k] == before.slot[k] || (reported && k == AUD_CAP_FENCE)) {
            continue;
        }
        // Only the named slot, only to 0 or 1, never on when not offered.
        if (k != parsed.sdwParam1 || after.slot[k] > 1 || (cfg.slot[k] == 0 && after.slot[k] != 0)) {
            __builtin_trap();
        }
    }
    if (__atomic_load_n(&g_stFenceInfo.switchFenceEnable, __ATOMIC_RELAXED) > 1) {
        __builtin_trap();
    }
    return 0;
}
