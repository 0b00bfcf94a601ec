// Fuzz target of the playback task's messages: OS message blocks as AUDAO's
// handler takes them, through its control table, the slot and soft up-data
// messages, the decode task's messages and the frame cycle. The input is a
// run of steps, each:
//  a sender pick (AUDCTRL, AUDAO, MSC, MCMSG, AUDDEC, AIANDROID, AUDHALAO,
//  AUDAI, or the next byte as the task id), a 16-bit little-endian message
//  id, a 16-bit sub id (its high byte the sender's padding), a flag byte
//  (bit 0: data, bit 1: a sender of another user), then two 32-bit
//  parameters or a 16-bit length and the data in a buffer of its own size.
// The task record, its matrix and the device tables are made once and keep
// their state from input to input, as on the device; the HAL-out library
// is absent, so its commands are refused.
#include <unistd.h>

#include <cstring>
#include <memory>
#include <vector>

#include "aud_dev_cfg.h"
#include "aud_msg.h"
#include "aud_msg_block.h"
#include "aud_msg_id.h"
#include "auds_aotask_info.h"
#include "auds_aotask_test_support.h"
#include "auds_queue.h"
#include "fuzz_common.h"
#include "os_msg.h"

namespace {

const u32 kSenders[] = {AUD_TASK_AUDCTRL, AUD_TASK_AUDAO,    AUD_TASK_MSC,     AUD_TASK_MCMSG,
                        AUD_TASK_AUDDEC,  AUD_TASK_AIANDROID, AUD_TASK_AUDHALAO, AUD_TASK_AUDAI};
constexpr u32 kSteps = 64;

// An output device of three sub-devices and an input device of one, so that
// the device messages find something.
void AddDevices()
{
    auto out = std::make_unique<AudOutDeviceCap>();
    std::memset(out.get(), 0, sizeof(AudOutDeviceCap));
    out->caps.portId = 0x1001;
    out->caps.subCount = 3;
    const u32 subs[] = {AUD_OUTPUT_E_TRS1_L, AUD_OUTPUT_E_TRS1_R, AUD_OUTPUT_E_ALL};
    for (u32 k = 0; k < 3; k++) {
        out->sub[k].subDev = subs[k];
        out->sub[k].equipId = subs[k];
    }
    (void)AudmAddOutDeviceCapacity(out.get());
    auto in = std::make_unique<AudInDeviceCap>();
    std::memset(in.get(), 0, sizeof(AudInDeviceCap));
    in->caps.portId = 0x0001;
    in->caps.subCount = 1;
    in->sub[0].subDev = 100;
    in->sub[0].equipId = AUD_INPUT_E_TRS1_L;
    (void)AudmAddInDeviceCapacity(in.get());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    nuvi::fuzz::SetUp();
    (void)AudsInitSysQue();
    AddDevices();
    (void)AudAoInit();
    MatrixMap map({{AUD_INPUT_E_RCV_L, AUD_OUTPUT_E_MAINOUT_L},
                   {AUD_INPUT_E_RCV_R, AUD_OUTPUT_E_MAINOUT_R},
                   {AUD_INPUT_E_COMPOUND, AUD_OUTPUT_E_MAINOUT_L}});
    (void)AudSetMatrixMap(&map.cfg);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > nuvi::fuzz::kMaxInput) {
        return 0;
    }
    nuvi::fuzz::Input in(data, size);
    for (u32 step = 0; in.Left() > 0 && step < kSteps; step++) {
        const u32 pick = in.Byte() % (sizeof(kSenders) / sizeof(kSenders[0]) + 1);
        const u32 src = pick < sizeof(kSenders) / sizeof(kSenders[0]) ? kSenders[pick] : in.Byte();
        const u16 msgId = static_cast<u16>(in.Le16());
        const u16 sub = static_cast<u16>(in.Le16());
        const u8 flags = in.Byte();
        const u32 uid = (flags & 2u) != 0 ? static_cast<u32>(getuid()) + 1u : static_cast<u32>(getuid());
        if ((flags & 1u) != 0) {
            u32 length = in.Le16();
            if (length > in.Left()) {
                length = static_cast<u32>(in.Left());
            }
            std::vector<u8> body(in.Rest(), in.Rest() + length);
            in.Skip(length);
            TagMsgBlock block = AudMsgBlockOf(AudMsgOf(src, msgId, 0, 0, &body, sub), true, uid);
            (void)AudAOMsgHandler(&block);
        } else {
            const u32 p1 = in.Le32();
            const u32 p2 = in.Le32();
            TagMsgBlock block = AudMsgBlockOf(AudMsgOf(src, msgId, p1, p2, nullptr, sub), false, uid);
            (void)AudAOMsgHandler(&block);
        }
    }
    return 0;
}
