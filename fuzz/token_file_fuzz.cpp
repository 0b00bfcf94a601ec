// Fuzz target of the token file the token store reads back from disk: the
// input is written as "token.dat" in the per-user folder below this
// program's storage root, and the store loads it afresh (its map emptied and
// marked unloaded first, so nothing is kept from one input to the next).
//
// The store's source compiles into this program (its names stay inside the
// library). The key-management service is replaced here by a cipher that
// leaves the bytes as they are, within the service's own bounds, so the input
// is the file as the store sees it once deciphered.
//
// Checked: a token looked up fits the caller's buffer; the store writes back
// what it took, so loading its own file again gives the same entries and
// writing them once more gives the same file, byte for byte.
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "fuzz_common.h"
#include "om_cust_util.h"
#include "om_keym_client.h"
#include "pc_token.h"

// The key-management calls of the store, with the service's bounds.
extern "C" {
u32 NuviOmKeymIsExsit(const char *)
{
    return NUVI_OM_KEYM_KEY_EXIST;
}

u32 NuviOmKeymRegister(const char *)
{
    return NUVI_OM_KEYM_OK;
}

u32 NuviOmKeymEncrypt(const char *keyId, const char *text, u32 textLen, u8 *out, u32 *outLen)
{
    if (keyId == nullptr || text == nullptr || out == nullptr || outLen == nullptr ||
        textLen >= NUVI_OM_KEYM_SECRET_TEXT_MAX) {
        return NUVI_OM_KEYM_ERR;
    }
    std::memcpy(out, text, textLen);
    *outLen = textLen;
    return NUVI_OM_KEYM_OK;
}

u32 NuviOmKeymDecrypt(const char *keyId, const u8 *data, u32 dataLen, char *out, u32 *outLen)
{
    if (keyId == nullptr || data == nullptr || out == nullptr || outLen == nullptr ||
        dataLen > NUVI_OM_KEYM_SECRET_DATA_LEN || dataLen >= NUVI_OM_KEYM_PLAIN_DATA_LEN) {
        return NUVI_OM_KEYM_ERR;
    }
    std::memcpy(out, data, dataLen);
    out[dataLen] = '\0';
    *outLen = dataLen;
    return NUVI_OM_KEYM_OK;
}
}

namespace {

std::string g_file;

std::string ReadBack()
{
    std::ifstream in(g_file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void Load()
{
    CTokenAdapter &store = CTokenAdapter::GetInst();
    store.Clear();
    store.ResetLoaded();
    store.Init();
}

}  // namespace

int LLVMFuzzerInitialize(int *, char ***)
{
    nuvi::fuzz::SetUp();
    const std::string storage = nuvi::fuzz::ScratchDir("storage");
    if (NuviOmCustUtilSetStoragePath(storage.c_str(), static_cast<u32>(storage.size() + 1)) != 0) {
        __builtin_trap();
    }
    (void)nuvi::fuzz::ScratchDir(std::string("storage/") + PC_TOKEN_DIR_NAME + "/" + std::to_string(geteuid()));
    g_file = CTokenAdapter::GetInst().GetConfigFile();
    if (g_file.empty()) {
        __builtin_trap();
    }
    return 0;
}

int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > nuvi::fuzz::kMaxInput) {
        return 0;
    }
    if (!nuvi::fuzz::WriteScratchFile(g_file, data, size)) {
        __builtin_trap();
    }
    CTokenAdapter &store = CTokenAdapter::GetInst();
    Load();
    const size_t count = store.Count();

    for (const char *serial : {"SN-FUZZ", "SN2100A7", ""}) {
        u8 token[PC_TOKEN_BUF_LEN];
        u32 len = sizeof(token);
        if (store.Get(serial, token, &len) && len > sizeof(token)) {
            __builtin_trap();
        }
    }

    store.Flush();
    const std::string written = ReadBack();
    Load();
    if (store.Count() != count) {
        __builtin_trap();  // its own file gives back what it took
    }
    store.Flush();
    if (ReadBack() != written) {
        __builtin_trap();  // and every entry of it as it was
    }
    store.Clear();
    (void)unlink(g_file.c_str());
    return 0;
}
