// Fuzz target of the projection-code lookup's answer parser: the input is the
// body a lookup server sent. It is parsed as the receive handler hands it
// over (a NUL-terminated copy in a buffer one byte longer than the body) and
// as it came, with its own size, which the parser must refuse unless a NUL
// lies inside. Whatever is accepted leaves NUL-terminated texts and at most
// one address in the code-match manager.
#include <cstring>
#include <vector>

#include "fuzz_common.h"
#include "pc_code.h"

namespace {

void CheckResult()
{
    const PontivarDiscoverResult &r = ProjectionClientGetCodeMatchGlbMngr()->result;
    if (r.addrNum != 1 || std::memchr(r.addrs[0], '\0', sizeof(r.addrs[0])) == nullptr ||
        std::memchr(r.password, '\0', sizeof(r.password)) == nullptr) {
        __builtin_trap();
    }
}

}  // namespace

int LLVMFuzzerInitialize(int *, char ***)
{
    nuvi::fuzz::SetUp();
    if (ProjectionClientInitHttpsToZwu() != 0) {
        __builtin_trap();
    }
    return 0;
}

int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > nuvi::fuzz::kMaxInput) {
        return 0;
    }
    std::vector<char> text(data, data + size);
    text.push_back('\0');
    if (ParseSearchProjectionCodeResult(text.data(), static_cast<u32>(text.size())) == 0) {
        CheckResult();
    } else if (text.size() <= PC_ZWU_RESPONSE_MAX) {
        __builtin_trap();  // a NUL-terminated answer within the limit is always taken
    }
    // As it came: no terminating NUL of its own.
    std::vector<char> raw(data, data + size);
    bool hasEnd = !raw.empty() && std::memchr(raw.data(), 0, raw.size()) != nullptr;
    u32 ret = ParseSearchProjectionCodeResult(raw.empty() ? nullptr : raw.data(), static_cast<u32>(raw.size()));
    if (ret == 0 && (!hasEnd || raw.size() > PC_ZWU_RESPONSE_MAX)) {
        __builtin_trap();
    }
    if (ret == 0) {
        CheckResult();
    }
    return 0;
}
