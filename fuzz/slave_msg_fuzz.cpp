// Fuzz target of the unpacking of a marked payload from the other video chip
// (ParseSlaveMsg): the input is the payload as it came. A payload that is
// taken must land whole in one message buffer of its type, with the head's
// first eight bytes as the message; one that is refused must leave the
// message and the buffer pools alone. After each input the pools hold every
// buffer they began with (seeds: a marked message, its head alone, a wrong
// marker, an unknown type).
#include <cstring>
#include <string>

#include "fuzz_common.h"
#include "jvqv_base.h"
#include "jvqv_trace.h"
#include "video_fuzz_queues.h"

namespace {

constexpr u32 kMsgType = 1;

const char kQueues[] =
    "<video_memmory_queue terminal=\"10\"><platform chip=\"1\">"
    "<item name=\"QMSG\"><needInit>1</needInit><heapId>1</heapId><count>2</count><size>65536</size>"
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

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    JVQV_SetVideoTracLevel(JVQV_TRACE_OFF);
    Check(nuvi::fuzz::CreateVideoQueues("slave_msg", kQueues));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const u8 *data, size_t size)
{
    if (size > 0xFFFFFFFFu) {
        return 0;
    }
    // The buffer type the head names, when it reaches that far and the table has it.
    u32 type = kMsgType;
    if (size >= 20) {
        std::memcpy(&type, data + 16, sizeof(type));
    }
    const bool known = type < JVQV_BUFFER_BUTT;
    const u32 before = known ? FreeOf(type) : 0;
    const u32 msgBefore = FreeOf(kMsgType);
    JVQV_S_MESSAGE msg;
    std::memset(&msg, 0xA5, sizeof(msg));
    const JVQV_S_MESSAGE untouched = msg;
    const u32 rc = ParseSlaveMsg(static_cast<u32>(size), data, &msg);
    if (rc != 0) {
        Check(std::memcmp(&msg, &untouched, sizeof(msg)) == 0);
        Check(FreeOf(kMsgType) == msgBefore);
        return 0;
    }
    Check(known && size > JVQV_DATA_HEAD_LEN);
    const u32 dataLen = static_cast<u32>(size) - JVQV_DATA_HEAD_LEN;
    Check(msg.ulParam2 == dataLen);
    Check(std::memcmp(&msg, data, 8) == 0);
    void *buf = reinterpret_cast<void *>(static_cast<uintptr_t>(msg.ulParam1));
    Check(std::memcmp(buf, data + JVQV_DATA_HEAD_LEN, dataLen) == 0);
    Check(JVQV_ReturnBuffer(buf, dataLen, type) == 1);
    Check(FreeOf(type) == before);
    return 0;
}
