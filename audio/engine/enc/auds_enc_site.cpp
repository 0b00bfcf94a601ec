/*
 * The encode site array and the reads other units make of it.
 */
#include "auds_enc_site.h"

#include <string.h>

#include <atomic>
#include <mutex>

#include "aud_log.h"

namespace {

AudEncSiteInfo g_audEncSites[AUD_ENC_SITE_NUM];
// Held by the auto-mixer task for each message and by the debug commands
// that read or set the sites (AudEncLockSites).
std::mutex g_sitesLock;
// The sites in use, published after every change of a site's InUse.
std::atomic<u32> g_sitesInUse{0};
std::atomic<AudEncSitesOpenHook> g_sitesOpenHook{nullptr};

} // namespace

extern "C" {

u32 AudEncResetSiteArray(void)
{
    memset(g_audEncSites, 0, sizeof(g_audEncSites));
    AudEncPublishSitesInUse();
    return AUD_ENC_OK;
}

void AudEncPublishSitesInUse(void)
{
    u32 n = 0;
    for (const AudEncSiteInfo &s : g_audEncSites) {
        n += __atomic_load_n(&s.InUse, __ATOMIC_RELAXED) != 0 ? 1u : 0u;
    }
    g_sitesInUse.store(n, std::memory_order_release);
    const AudEncSitesOpenHook hook = g_sitesOpenHook.load(std::memory_order_acquire);
    if (n != 0 && hook != nullptr) {
        hook();
    }
}

u32 AudEncSitesInUse(void)
{
    return g_sitesInUse.load(std::memory_order_acquire);
}

void AudEncSetSitesOpenHook(AudEncSitesOpenHook hook)
{
    g_sitesOpenHook.store(hook, std::memory_order_release);
}

void AudEncLockSites(void)
{
    g_sitesLock.lock();
}

void AudEncUnlockSites(void)
{
    g_sitesLock.unlock();
}

AudEncSiteInfo *AudEncGetSiteInfo(u32 siteIndex)
{
    if (siteIndex >= AUD_ENC_SITE_NUM) {
        AudsTraceInfoPrintf(AUD_TRACE_ERROR, __FILE__, __LINE__, "[%s]Invalid SiteIndex[%u]", __func__, siteIndex);
        return nullptr;
    }
    return &g_audEncSites[siteIndex];
}

u32 AudGetConfSiteEncParamInfo(u32 *rateIndex, u32 *bitRate)
{
    if (rateIndex == nullptr || bitRate == nullptr) {
        AudsTraceInfoPrintf(AUD_TRACE_ERROR, __FILE__, __LINE__, "[%s]Check pointer Failed ! %s is NULL ~!", __func__,
                            rateIndex == nullptr ? "sampleRateLocalPtr" : "bitratePtr");
        return AUD_ENC_ERR_NULL;
    }
    const AudEncSiteInfo *site = &g_audEncSites[AUD_ENC_CONF_SITE];
    if (site->InUse == 0) {
        AudsTraceInfoPrintf(AUD_TRACE_ERROR, __FILE__, __LINE__, "[%s]AudEncGetParamInfo Site is Unuse! ulSiteIndex[%d]",
                            __func__, static_cast<int>(AUD_ENC_CONF_SITE));
        return AUD_ENC_ERR_NULL;
    }
    *rateIndex = site->EncSampleRate;
    *bitRate = site->EncRate;
    return AUD_ENC_OK;
}

} // extern "C"
