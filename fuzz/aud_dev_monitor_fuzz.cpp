// Fuzz target of what the device monitor takes from outside: the first byte
// picks the input. Even: a control request (784 bytes, short input padded
// with zeros) carried out with no sound server, so the request is checked
// and every operation refused as not ready. Odd: two names split at the
// first zero byte, given to the module-argument builders and the field copy.
#include <string.h>

#include <string>

#include "aud_dev_monitor.h"
#include "aud_pa_client.h"
#include "fuzz_common.h"

int LLVMFuzzerInitialize(int *, char ***)
{
    return 0;
}

int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1) {
        return 0;
    }
    const uint8_t *body = data + 1;
    size_t len = size - 1;
    if ((data[0] & 1) == 0) {
        AudioMonitorCtrlRequest req;
        memset(&req, 0, sizeof(req));
        memcpy(&req, body, len < sizeof(req) ? len : sizeof(req));
        // Un-muting waits 1.5 s before it asks the server: nothing to find there.
        if (req.ctrlId == AUD_MONIT_CTL_UN_MUTE_SHARE) {
            req.ctrlId = AUD_MONIT_CTL_GET_SINK_INPUTS;
        }
        (void)AudioMonDevControl(&req);
        (void)MonitPortTypeName(req.portType);
        (void)MonitEventTypeName(req.value);
        return 0;
    }
    std::string text(reinterpret_cast<const char *>(body), len);
    size_t cut = text.find('\0');
    std::string first = text.substr(0, cut);
    std::string second = cut == std::string::npos ? std::string() : text.substr(cut + 1);
    second = second.substr(0, second.find('\0'));
    char args[512];
    (void)AudioPaNullSinkArgs(args, sizeof(args), first.c_str(), second.c_str());
    (void)AudioPaVirtualSourceArgs(args, sizeof(args), first.c_str(), second.c_str(), 48000);
    char field[64];
    (void)AudPaCopyText(field, sizeof(field), first.c_str());
    (void)AudIsShareKeyDevice(second.c_str());
    return 0;
}
