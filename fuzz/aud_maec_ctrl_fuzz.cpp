// Fuzz target of AUDMAEC's control messages: one message per input through
// the OS message block the task's handler parses, as AUDCTRL sends it. An
// input is an id pick (one of the control table's 57 ids, or any id), a
// 16-bit sub id (its high byte the sender's padding), a form byte and either
// two raw 64-bit parameters or, with bit 0 of the form, a 16-bit length and
// the data in a buffer of its own size. Without the 3A library the handlers
// only change the task's records; nothing is read or written outside the
// message's data. A frequency-shift test an input starts is stopped at its
// end, so every input starts from the idle test.
#include <cstring>
#include <vector>

#include "aud_apa.h"
#include "aud_apa_chn.h"
#include "aud_msg.h"
#include "aud_msg_block.h"
#include "aud_msg_id.h"
#include "auds_queue.h"
#include "auds_sf.h"
#include "fuzz_common.h"
#include "os_msg.h"

namespace {

// Ends a test the message started: a stop, then one frame to honour it.
void EndSf()
{
    const u32 state = __atomic_load_n(&GetSfData()->state, __ATOMIC_ACQUIRE);
    if (state == SF_START || state == SF_SAVE_DATA) {
        StopSf(nullptr);
        std::vector<float> frame(SF_BLOCK_FLOATS, 0.0f);
        (void)SfProcess(frame.data(), 1, 1);
    }
    if (__atomic_load_n(&GetSfData()->state, __ATOMIC_ACQUIRE) != SF_IDLE || GetSfData()->buffer != nullptr) {
        __builtin_trap();
    }
}

AudApaInfo g_infoAtStart;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    nuvi::fuzz::SetUp();
    (void)AudsInitSysQue();
    (void)AudApaInit();
    g_infoAtStart = *AudsGetApaInfo();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > nuvi::fuzz::kMaxInput) {
        return 0;
    }
    *AudsGetApaInfo() = g_infoAtStart;
    nuvi::fuzz::Input in(data, size);
    const u8 pick = in.Byte();
    AudioMsg msg = {};
    msg.taskId = AUD_TASK_AUDCTRL;
    msg.msgId = pick < AUD_APA_CTRL_ROWS ? static_cast<u16>(g_audApaMsgPro[pick].msgId) : static_cast<u16>(in.Le16());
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
    (void)AudAPAMsgHandler(&block);
    EndSf();
    return 0;
}
