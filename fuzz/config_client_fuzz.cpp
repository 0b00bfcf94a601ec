// Fuzz target of the configuration client's task handler: the change
// notifications and custom-check requests that the configuration server
// sends to a module's process.
//
// Input: byte 0 chooses the message (bit 0: custom check, else change
// notification; bit 1: a sender of another process with a foreign uid,
// which must be refused; bit 2: byte 1 gives a record count, up to 1020,
// and the records given are repeated to fill it, so that long lists are
// reached), the rest is the message's payload as it arrives inline: the
// 16-byte module or process name, then the records.
// The client's source is compiled into this target (config_client_hook.c),
// so that the handler and its module table are reached without the message
// system; two modules are registered, one with callbacks and one without.
#include <string.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "fuzz_common.h"
#include "nuvi_om_config.h"
#include "os_msg.h"
#include "secbnd.h"

extern "C" {
u32 FuzzConfigClientHandle(TagMsgBlock *msg);
u32 FuzzConfigClientRegister(const char *module, const char *proc, NuviOmConfigNotifyFunc notify,
                             NuviOmConfigCheckFunc checker);
}

namespace {

volatile u32 g_sink;

void Touch(const void *p, size_t n)
{
    const u8 *b = static_cast<const u8 *>(p);
    u32 sum = 0;
    for (size_t i = 0; i < n; i++) {
        sum += b[i];
    }
    g_sink += sum;
}

void OnNotify(u32 msgId, u32, u32, void *data)
{
    if (msgId != NUVI_OM_CONFIG_NOTIFY || data == nullptr) {
        __builtin_trap();
    }
    const auto *set = static_cast<const NuviOmConfigCollections *>(data);
    if (set->count == 0 || set->count > NUVI_OM_CONFIG_MAX_ITEMS) {
        __builtin_trap();
    }
    for (u32 i = 0; i < set->count; i++) {
        const NuviOmConfigCollection &e = set->entries[i];
        if (strnlen(e.name, sizeof(e.name)) != e.length) {
            __builtin_trap();
        }
        for (u32 j = 0; j < e.valueCount; j++) {
            Touch(e.values[j].value.text, strnlen(e.values[j].value.text, sizeof(e.values[j].value.text)));
        }
    }
}

u32 OnCheck(const NuviOmConfigKey *key, const NuviOmConfigVal *values, u32 count)
{
    Touch(key->name, strnlen(key->name, sizeof(key->name)));
    for (u32 i = 0; i < count; i++) {
        if (strnlen(values[i].text, sizeof(values[i].text)) == sizeof(values[i].text)) {
            __builtin_trap(); /* every value reaches the checker terminated */
        }
        Touch(values[i].text, strlen(values[i].text));
    }
    return count & 1u;
}

void Register(const char *module, const char *proc, bool callbacks)
{
    if (FuzzConfigClientRegister(module, proc, callbacks ? OnNotify : nullptr, callbacks ? OnCheck : nullptr) != 0) {
        __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    nuvi::fuzz::SetUp();
    Register("audio", "fuzzproc", true);
    Register("Video", "quietproc", false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    nuvi::fuzz::Input in(data, size);
    u8 choice = in.Byte();
    size_t records = (choice & 4u) != 0 ? (size_t)in.Byte() * 4u : 0u;
    if (in.Left() > (size_t)NUVI_OM_CONFIG_NAME_SIZE + 600u * sizeof(NuviOmConfigItemWithIndex)) {
        return 0;
    }
    /* the payload in a buffer of its own size, as the message system hands it over */
    std::vector<u8> payload(in.Rest(), in.Rest() + in.Left());
    const size_t record = (choice & 1u) != 0 ? sizeof(NuviOmConfigItem) : sizeof(NuviOmConfigItemWithIndex);
    if (records != 0 && payload.size() >= NUVI_OM_CONFIG_NAME_SIZE + record) {
        const std::vector<u8> given(payload.begin() + NUVI_OM_CONFIG_NAME_SIZE, payload.end());
        payload.resize(NUVI_OM_CONFIG_NAME_SIZE);
        for (size_t i = 0; i < records * record; i++) {
            payload.push_back(given[i % given.size()]);
        }
    }
    TagMsgBlock msg;
    std::memset(&msg, 0, sizeof(msg));
    msg.kind = OS_MSG_KIND_ASYN;
    msg.msgId = (choice & 1u) != 0 ? NUVI_OM_CONFIG_CUSTOMCHECK : NUVI_OM_CONFIG_NOTIFY;
    msg.pid = (choice & 2u) != 0 ? (u32)getpid() + 1u : (u32)getpid();
    msg.uid = (choice & 2u) != 0 ? 4242u : 0u;
    (void)strcpy_s(msg.sendProcName, sizeof(msg.sendProcName), NUVI_OM_CONFIG_SERVER_PROC);
    (void)strcpy_s(msg.sendTaskName, sizeof(msg.sendTaskName), NUVI_OM_CONFIG_SERVER_TASK);
    (void)strcpy_s(msg.recvProcName, sizeof(msg.recvProcName), "fuzzproc");
    (void)strcpy_s(msg.recvTaskName, sizeof(msg.recvTaskName), NUVI_OM_CONFIG_CLIENT_TASK);
    msg.flag = NUVI_OM_CONFIG_FLAG_INLINE; /* a shared block would name a region outside the scratch folder */
    msg.dataLen = (u32)payload.size();
    msg.data = payload.empty() ? nullptr : payload.data();
    u32 rc = FuzzConfigClientHandle(&msg);
    if ((choice & 2u) != 0 && rc != NUVI_OM_CONFIG_INVALID_LEN) {
        __builtin_trap(); /* a foreign sender is refused */
    }
    return 0;
}
