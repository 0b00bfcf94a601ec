// Fuzz target of the configuration server's request decoding: one request to
// "MSG_TASK" as the dispatcher receives it. The handlers check the payload's
// size and records and forward to a fresh manager
// (nuvi::fuzz::ScopedConfigMgr); answers and notifications fail quietly, as
// the message system is not started in this process.
//
// Input: byte 0 picks the request id among those that carry a payload (or
// none), byte 1 sets the header (bit 0 synchronous, bit 1 a foreign uid,
// which must be refused, bit 2 a sender process name of a registered
// module, bit 3: byte 2 gives a length in kilobytes, up to 1020, and the
// payload given is repeated to fill it, so that long lists are reached),
// the rest is the payload, inline.
#include <unistd.h>

#include <cstring>
#include <vector>

#include "config_server_fuzz.h"
#include "config_server_internal.h"
#include "secbnd.h"

namespace {

// Reset, backup, restore, export, "recoverable" and the debug-shell
// registration read no payload and work on the store files: left out.
const u32 kIds[] = {
    NUVI_OM_CONFIG_INIT,          NUVI_OM_CONFIG_WATCH,         NUVI_OM_CONFIG_UNWATCH,
    NUVI_OM_CONFIG_IMPORT,        NUVI_OM_CONFIG_STRINGGET,     NUVI_OM_CONFIG_STRINGGETDEFAULT,
    NUVI_OM_CONFIG_STRINGMGET,    NUVI_OM_CONFIG_STRINGMGETDEFAULT, NUVI_OM_CONFIG_STRINGINSGET,
    NUVI_OM_CONFIG_STRINGINSGETDEFAULT, NUVI_OM_CONFIG_STRINGSET, NUVI_OM_CONFIG_STRINGMSET,
    NUVI_OM_CONFIG_SETCOLLECTIONS, NUVI_OM_CONFIG_GET,          NUVI_OM_CONFIG_GETDEFAULT,
    NUVI_OM_CONFIG_GETIMPORTERR,  NUVI_OM_CONFIG_GETATTRIBUTE,  NUVI_OM_CONFIG_GETVERSION,
    NUVI_OM_CONFIG_REGCHECKER,    0x12345u,
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    nuvi::fuzz::ConfigServerSetUp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    nuvi::fuzz::Input in(data, size);
    u32 id = kIds[in.Byte() % (sizeof(kIds) / sizeof(kIds[0]))];
    u8 header = in.Byte();
    size_t kilobytes = (header & 8u) != 0 ? (size_t)in.Byte() * 4u : 0u;
    if (in.Left() > 600u * sizeof(NuviOmConfigItem)) {
        return 0;
    }
    std::vector<u8> payload(in.Rest(), in.Rest() + in.Left());
    if (kilobytes != 0 && !payload.empty()) {
        const std::vector<u8> given = payload;
        payload.resize(kilobytes * 1024u);
        for (size_t i = given.size(); i < payload.size(); i++) {
            payload[i] = given[i % given.size()];
        }
    }

    nuvi::fuzz::ScopedConfigMgr scope;
    g_moduleInfo.clear();
    ModuleInfo audio{};
    (void)strcpy_s(audio.name, sizeof(audio.name), "AUDIO");
    (void)strcpy_s(audio.procName, sizeof(audio.procName), "audioproc");
    (void)strcpy_s(audio.taskName, sizeof(audio.taskName), NUVI_OM_CONFIG_CLIENT_TASK);
    g_moduleInfo.emplace("AUDIO", audio);

    TagMsgBlock msg;
    std::memset(&msg, 0, sizeof(msg));
    msg.kind = (header & 1u) != 0 ? OS_MSG_KIND_SYN_REQ : OS_MSG_KIND_ASYN;
    msg.msgId = id;
    msg.uid = (header & 2u) != 0 ? 4242u : 0u;
    msg.pid = (u32)getpid();
    (void)strcpy_s(msg.sendProcName, sizeof(msg.sendProcName), (header & 4u) != 0 ? "audioproc" : "someproc");
    (void)strcpy_s(msg.sendTaskName, sizeof(msg.sendTaskName), NUVI_OM_CONFIG_CLIENT_TASK);
    (void)strcpy_s(msg.recvProcName, sizeof(msg.recvProcName), NUVI_OM_CONFIG_SERVER_PROC);
    (void)strcpy_s(msg.recvTaskName, sizeof(msg.recvTaskName), NUVI_OM_CONFIG_SERVER_TASK);
    msg.flag = NUVI_OM_CONFIG_FLAG_INLINE; /* a shared block would name a region outside the scratch folder */
    msg.dataLen = (u32)payload.size();
    msg.data = payload.empty() ? nullptr : payload.data();
    u32 rc = NuviOmMsgProcess(&msg);
    if ((header & 2u) != 0 && getuid() != 4242u && rc != NUVI_OM_CONFIG_INVALID_LEN) {
        __builtin_trap(); /* a foreign uid is refused */
    }
    g_moduleInfo.clear();
    return 0;
}
