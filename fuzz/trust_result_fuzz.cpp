// Fuzz target of the endpoint's trust result (61000). The first byte sets
// what the result is read against (an endpoint serial number or none,
// mirror control on or off, the session status); the rest is the body,
// handed to the 61000 handler as it came, with its own length, and then as
// a NUL-terminated copy. The settings are made afresh for each input.
//
// The token store the handler reads and writes lies in this program's
// scratch folder; the key-management service is not running, so no token
// is ever deciphered or stored and the store keeps nothing between inputs.
// Whatever the body holds, the trust timer is released and every trust
// status stays one of its four values.
#include <cstring>
#include <vector>

#include "fuzz_common.h"
#include "om_cust_util.h"
#include "pc_cfg.h"
#include "pc_session.h"
#include "pc_trust.h"

namespace {

const char kSerial[] = "SN-FUZZ-0001";

void CheckWords(const tagProjectionCConnectCGlbMngrT *conn)
{
    for (const u32 *word : {&conn->deviceTrustStatus, &conn->mirrorTrustStatus, &conn->projectionTrustStatus}) {
        if (PcWordGet(*word) > ZIR_CLIENT_TRUST_REJECT) {
            __builtin_trap();
        }
    }
    if (PcWordGet(conn->trustTimer) != nullptr) {
        __builtin_trap();  // every result releases the timer
    }
}

void Run(tagProjectionCConnectCGlbMngrT *conn, u8 setting, const u8 *body, u32 length)
{
    static const u32 kStatus[] = {PC_STATUS_FREE, PC_STATUS_CONNECT, PC_STATUS_SEND, PC_STATUS_MIRRORING};
    char *serial = conn->remoteDevCap.serialNumber;
    std::memset(serial, 0, sizeof(conn->remoteDevCap.serialNumber));
    if ((setting & 1u) != 0) {
        std::memcpy(serial, kSerial, sizeof(kSerial));
    }
    PcWordSet(ProjectionClientGetGlbCfg()->trustSwitch, (setting >> 1) & 1u);
    SetZirStatus(kStatus[(setting >> 2) & 3u]);
    ProjectionClientClearTrustState();
    PcWordSet(conn->deviceTrustStatus, ZIR_CLIENT_TRUST_BUSY);

    ProjectionTrustResult(body, length, 0, 0);
    CheckWords(conn);
}

}  // namespace

int LLVMFuzzerInitialize(int *, char ***)
{
    nuvi::fuzz::SetUp();
    const std::string storage = nuvi::fuzz::ScratchDir("storage");
    if (ProjectionClientTcpInit() != 0 || ProjectionClientCfgInit() != 0 ||
        NuviOmCustUtilSetStoragePath(storage.c_str(), static_cast<u32>(storage.size() + 1)) != 0) {
        __builtin_trap();
    }
    return 0;
}

int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0 || size > nuvi::fuzz::kMaxInput) {
        return 0;
    }
    tagProjectionCConnectCGlbMngrT *conn = ProjectionClientGetTcpClientGlbMngr();
    const u8 setting = data[0];
    std::vector<u8> raw(data + 1, data + size);  // a block of exactly its size
    if (!raw.empty()) {
        Run(conn, setting, raw.data(), static_cast<u32>(raw.size()));
    }
    std::vector<u8> text(raw);
    text.push_back('\0');
    Run(conn, setting, text.data(), static_cast<u32>(text.size()));
    ProjectionClientClearTrustState();
    SetZirStatus(PC_STATUS_FREE);
    return 0;
}
