// Fuzz target of the endpoint's device-capability text (the body of a
// received 40004): parsed as it came, with its own size, and as the
// control channel hands it over (a NUL-terminated copy), into a zeroed
// record and into one a previous input filled. The root type and the
// serial number stay terminated whatever the text holds.
#include <cstring>
#include <vector>

#include "fuzz_common.h"
#include "pc_devices.h"

namespace {

PontivarRemoteDevCapParse g_previous;

void CheckTerminated(const PontivarRemoteDevCapParse &record)
{
    if (std::memchr(record.rootType, '\0', sizeof(record.rootType)) == nullptr ||
        std::memchr(record.cap.serialNumber, '\0', sizeof(record.cap.serialNumber)) == nullptr) {
        __builtin_trap();
    }
}

}  // namespace

int LLVMFuzzerInitialize(int *, char ***)
{
    nuvi::fuzz::SetUp();
    std::memset(&g_previous, 0, sizeof(g_previous));
    return 0;
}

int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > nuvi::fuzz::kMaxInput) {
        return 0;
    }
    std::vector<char> raw(data, data + size);
    PontivarRemoteDevCapParse record;
    std::memset(&record, 0, sizeof(record));
    (void)ParseRemoteDevCapabilitysJsonString(raw.data(), static_cast<u32>(raw.size()), &record);
    CheckTerminated(record);

    std::vector<char> text(raw);
    text.push_back('\0');
    (void)ParseRemoteDevCapabilitysJsonString(text.data(), static_cast<u32>(text.size()), &g_previous);
    CheckTerminated(g_previous);
    return 0;
}
