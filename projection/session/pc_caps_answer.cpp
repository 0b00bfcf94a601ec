// The handler of the endpoint's 31005 answer: the text parsed into one
// zeroed record, which then goes to each part that takes from it: the media
// side (common capabilities), the cast authorisation, the mirror cast and
// the format selection. It runs on the control channel's receive thread.
#include "pc_caps.h"

#include <memory>
#include <new>

#include "pc_cfg.h"
#include "pc_log.h"
#include "pc_session.h"
#include "pc_trust.h"
#include "pc_util.h"
#include "secbnd.h"

void ProjectionClientDealMediaCapsResult(const u8 *body, u32 bodyLen, u32 param1, u32 param2)
{
    (void)param1;
    (void)param2;
    const char *text = reinterpret_cast<const char *>(body);
    if (!CheckValidString(text, bodyLen)) {
        PC_LOG(PC_LOG_ERR, "check pData failed remote device capabilitys len:%u", bodyLen);
        return;
    }
    ProjectionClientGlbCfg *cfg = ProjectionClientGetGlbCfg();
    if (cfg == nullptr) {
        return;
    }
    PcWordSet(cfg->mediaCapsAnswered, 1);
    cfg->avNegotiated = 1;
    PcWordSet(cfg->mirrorProjection, 1);

    std::unique_ptr<JsonPontivarMediaCapabilitys> record(new (std::nothrow) JsonPontivarMediaCapabilitys);
    if (!record) {
        return;
    }
    (void)memset_s(record.get(), sizeof(*record), 0, sizeof(*record));
    if (ParseMediaCapabilitysJsonString(text, bodyLen, record.get()) != 0) {
        PC_LOG(PC_LOG_ERR, "parse media capability json string fail");
        return;
    }
    ProjectionClientSetMediaCapability(record.get());
    ProjectionClientCastAuthFromMediaCaps(record.get());

    if (PcWordGet(cfg->mirrorProjection) != 0) {
        if (PcCapsMirror().take != nullptr) {
            PcCapsMirror().take(record.get());
        } else {
            PC_LOG(PC_LOG_ERR, "no mirror hook registered: capabilities");
        }
    }
    if (cfg->avNegotiated != 0) {
        ProjectionClientInitVideoCapabilities();
        ProjectionClientInitCapabilitiesAudio();
        ProjectionClientNegotiationCapabilities(record.get());
    }
    // Publishes the negotiated caps to the threads that read them later.
    (void)PcWordBump(cfg->mediaCapsApplied);
}
