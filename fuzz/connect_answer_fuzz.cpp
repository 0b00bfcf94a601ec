// Fuzz target of the endpoint's HTTPS answers in the connect sequence. The
// first byte picks the reader (session id, certificate, authorisation result,
// the grant's fields and key material); the rest is the body as the receive
// handler hands it over: a NUL-terminated copy in a 4097-byte buffer. The
// same bytes without their end are refused. Whatever is accepted leaves the
// record's texts terminated inside their fields.
#include <cstring>
#include <vector>

#include "fuzz_common.h"
#include "pc_connect.h"
#include "pc_session.h"

namespace {

template <size_t N>
void CheckText(const char (&field)[N])
{
    if (std::memchr(field, '\0', N) == nullptr) {
        __builtin_trap();
    }
}

void CheckRecords()
{
    const ProjectionClientHttpClientGlbMngrT *m = ProjectionClientGetHttpsClientGlbMngr();
    CheckText(m->sessionId);
    CheckText(m->controlId);
    CheckText(m->siteName);
    CheckText(m->terminalVer);
    const tagProjectionCConnectCGlbMngrT *c = ProjectionClientGetTcpClientGlbMngr();
    CheckText(c->transmitId);
    if (c->mediaKey.index != -1 && c->mediaKey.index != 0) {
        __builtin_trap();
    }
}

// The grant's fields and key material as the connect completion reads them.
void ReadGrant(const char *text)
{
    char key[PC_GRANT_KEY_LEN] = {0};
    char iv[PC_GRANT_IV_LEN] = {0};
    char aad[PC_GRANT_AAD_LEN] = {0};
    u32 serial = 0;
    (void)GetHeaderStrValue(text, "\"key\":\"", 1, key, sizeof(key));
    (void)GetHeaderStrValue(text, "\"IV\":\"", 1, iv, sizeof(iv));
    (void)GetHeaderStrValue(text, "\"aad\":\"", 1, aad, sizeof(aad));
    (void)GetHeadIntValue(text, "\"serial\":", &serial);
    (void)GetHeadIntValue(text, "\"AES-MODE\":", &serial);
    tagProjectionCConnectCGlbMngrT *c = ProjectionClientGetTcpClientGlbMngr();
    for (u32 standard : {0u, 1u}) {
        c->useStandEncrypt = standard;
        GetIVAndKeyAndAad(key, static_cast<u32>(std::strlen(key)), iv, static_cast<u32>(std::strlen(iv)), aad,
                          static_cast<u32>(std::strlen(aad)));
    }
}

}  // namespace

int LLVMFuzzerInitialize(int *, char ***)
{
    nuvi::fuzz::SetUp();
    // Without a started client the HTTPS client is inert: nothing reaches the network.
    if (ProjectionClientTcpInit() != 0 || ProjectionClientInitHttps() != 0) {
        __builtin_trap();
    }
    return 0;
}

int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0 || size > nuvi::fuzz::kMaxInput) {
        return 0;
    }
    u32 (*const readers[])(const char *, u32) = {ProjectionClientParseSessionIdRsp,
                                                 ProjectionClientParseCertificateRsp,
                                                 ProjectionClientParseAuthResultRsp};
    const u8 pick = data[0] % 4;
    std::vector<char> body(data + 1, data + size);
    std::vector<char> text(PC_HTTPS_BODY_LEN, '\0');
    const bool fits = body.size() < PC_HTTPS_BODY_MAX;
    if (fits && !body.empty()) {
        std::memcpy(text.data(), body.data(), body.size());
    }
    if (pick == 3) {
        if (fits) {
            ReadGrant(text.data());
        }
    } else {
        u32 ret = readers[pick](text.data(), static_cast<u32>(text.size()));
        if (ret == 0 && ProjectionClientGetHttpsClientGlbMngr()->responseStatus != 0) {
            __builtin_trap();  // accepted but marked refused
        }
        // As it came: without an end of its own it is never read.
        if (!body.empty() && std::memchr(body.data(), '\0', body.size()) == nullptr &&
            readers[pick](body.data(), static_cast<u32>(body.size())) == 0) {
            __builtin_trap();
        }
    }
    CheckRecords();
    (void)ProjectionClientCloseHttpConnect();
    return 0;
}
