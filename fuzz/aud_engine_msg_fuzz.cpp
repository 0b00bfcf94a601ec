// Fuzz target of the audio engine's message adapter and its control tasks'
// handlers: one OS message block as an engine task takes it. The first 168
// bytes are the block as it arrives (the data pointer and length are the
// message system's: bit 0 of byte 92 of the input chooses whether the rest
// of the input is the block's data, with its own length); the block is
// parsed, its data looked up at the lengths a handler asks for, and handed
// to the master's and the slave's handlers.
#include <unistd.h>

#include <cstring>
#include <vector>

#include "aud_msg.h"
#include "aud_xml_cfg.h"
#include "audm_ctrl.h"
#include "auds_ctrl.h"
#include "fuzz_common.h"
#include "om_cust_util.h"
#include "os_msg.h"

namespace {

constexpr size_t kBlock = sizeof(TagMsgBlock);

// Ids the handlers take as the end of the engine (the quit, which ends the
// control tasks' message loops and the process's message system) or that
// wait out a fixed time (the terminal's sleep) stand for another id; so
// does, for the slave, the cpu configuration, whose answer the slave sends
// until the master (not running here) takes it. The handlers take the low
// 16 bits of the block's id, so the ids are told apart by those.
u32 Playable(u32 msgId)
{
    const u32 id = msgId & 0xFFFFu;
    return id == MSG_QUIT || id == MSG_QUIT_ACK || id == MSG_TERMINAL_SLEEP ? static_cast<u32>(MSG_TERMINAL_TYPE) : msgId;
}

}  // namespace

// The shipped engine file under a configuration root of the target's own,
// read; the master's record and its cpu table made, as its task does.
extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    nuvi::fuzz::SetUp();
    const std::string root = nuvi::fuzz::ScratchDir("cfg");
    (void)nuvi::fuzz::ScratchDir("cfg/audio");
    const std::string text = nuvi::fuzz::ReadSourceFile(NUVI_SOURCE_DIR "/config/audio/nuviui_audiocfg.xml");
    (void)nuvi::fuzz::WriteScratchFile(root + "/audio/nuviui_audiocfg.xml", text.data(), text.size());
    (void)NuviOmCustUtilSetCfgPath(root.c_str(), static_cast<u32>(root.size()));
    (void)AudmReadXml();
    AudMsgSetCpuRoute(AudmCpuRoute());
    (void)AudmInitSynCfgInfo();
    (void)AudmInitCpuRes();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < kBlock) {
        return 0;
    }
    TagMsgBlock block;
    std::memcpy(&block, data, kBlock);
    block.msgId = Playable(block.msgId);
    const bool withData = (data[92] & 1u) != 0;
    // the payload lives in a buffer of its own size, so a read past it is caught
    std::vector<u8> payload(data + kBlock, data + size);
    block.data = withData && !payload.empty() ? payload.data() : nullptr;
    block.dataLen = block.data != nullptr ? static_cast<u32>(payload.size()) : 0u;
    if ((data[93] & 0x80u) != 0) {
        block.uid = static_cast<u32>(getuid());  // a sender of this process
    }

    AudioMsg msg;
    (void)AudioParseOsMsgBlock(&block, &msg);
    (void)AudioParseOsMsgBlockSafely(&block, &msg);
    (void)AudGetTaskName(msg.taskId);
    (void)AudCheckDataMsg(msg.msgId);
    (void)AudGetAudmMsgStr(msg.msgId);
    (void)AudGetAudsMsgStr(msg.msgId);
    const u32 lengths[] = {0, 4, 12, 24, static_cast<u32>(msg.sdwParam2), block.dataLen};
    for (u32 length : lengths) {
        volatile const u8 *got = static_cast<const u8 *>(AudioMsgGetData(&msg, length));
        if (got != nullptr && length != 0) {
            (void)got[0];
            (void)got[length - 1];
        }
    }
    // the handlers parse the block again themselves
    TagMsgBlock forMaster = block;
    (void)AudmCtrlMsgHandler(&forMaster);
    TagMsgBlock forSlave = block;
    if ((forSlave.msgId & 0xFFFFu) == MSG_CPU_CONFIG) {
        forSlave.msgId = MSG_TERMINAL_TYPE;
    }
    (void)AudCtrlMsgHandler(&forSlave);
    return 0;
}
