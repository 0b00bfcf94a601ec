/*
 * Capability selection: from the endpoint's answer record (pc_caps.h) the
 * client picks the video format it encodes and the audio format of the
 * shared sound, and it keeps the two fixed audio sets, A (Opus) and B (PCM),
 * between which it switches when the endpoint's devices change. The media
 * encryption mode is decided here right before a share request.
 *
 * Everything lives in the client configuration block; its words are written
 * without a lock (pc_cfg.h).
 */
#include "pc_caps.h"

#include "pc_cfg.h"
#include "pc_devices.h"
#include "pc_log.h"
#include "pc_session.h"
#include "pc_media_face.h"

namespace {

const ProjectionClientVideoCaps kVideoDefaults = {1, 66, 301, 1920, 1080, 30, 8192, 2};
const ProjectionClientAudioFormat kAudioSetA = {PC_AUDIO_FORMAT_OPUS, 1, 48000, 16, 0, 0};
const ProjectionClientAudioFormat kAudioSetB = {PC_AUDIO_FORMAT_PCM, 2, 48000, 16, 1, 0};
const u32 kFecMax = 3;
const u32 kFecLocalMax = 2;

u64 Area(const JsonPontivarVideoCap &cap)
{
    return static_cast<u64>(cap.width) * cap.height;
}

/* Index of the entry to send at, and the lower index of the pair that chose it. */
void ChooseVideoEntry(const JsonPontivarMediaCapabilitys *record, u32 *chosen, u32 *lower)
{
    *chosen = 0;
    *lower = 0;
    for (u32 i = 0; i + 1 < PC_CAPS_VIDEO_ENTRIES; ++i) {
        const JsonPontivarVideoCap &a = record->video[i];
        const JsonPontivarVideoCap &b = record->video[i + 1];
        if (a.level == 0 || Area(a) == 0 || Area(b) == 0) {
            continue;
        }
        *lower = i;
        *chosen = (Area(a) < Area(b)) ? i + 1 : i;
    }
}

void NegotiateVideo(ProjectionClientGlbCfg *cfg, const JsonPontivarMediaCapabilitys *record)
{
    u32 chosen = 0;
    u32 lower = 0;
    ChooseVideoEntry(record, &chosen, &lower);
    PC_LOG(PC_LOG_INFO, "maxIndexInArray %u", chosen);
    const JsonPontivarVideoCap &entry = record->video[chosen];
    ProjectionClientVideoCaps &local = cfg->commonVideoCaps;
    /* An answer without any sized entry keeps the defaults: a 0x0 format,
     * level 0 or no bandwidth is nothing the encoder can send. */
    if (Area(entry) == 0) {
        PC_LOG(PC_LOG_WARN, "no video entry with a resolution, keep local video capability");
        return;
    }
    if (static_cast<u64>(local.width) * local.height > Area(entry)) {
        local.width = entry.width;
        local.height = entry.height;
        local.codec = entry.codecType;
        local.profile = entry.profile;
        local.bandwidth = entry.bandWidth;
    }
    if (entry.fecs > kFecLocalMax || local.fec > kFecLocalMax) {
        local.fec = kFecMax;
    } else {
        local.fec = (entry.fecs < local.fec) ? entry.fecs : local.fec;
    }
    PC_LOG(PC_LOG_INFO, "nego fec %u", local.fec);
    if (record->video[lower].level < local.level) {
        local.level = entry.level;
    }
}

void NegotiateAudio(ProjectionClientGlbCfg *cfg, const JsonPontivarMediaCapabilitys *record)
{
    cfg->opusSupported = 0;
    cfg->zovEVESupported = 0;
    const JsonPontivarAudioSlot *opus = nullptr;
    u32 opusI = 0;
    u32 opusJ = 0;
    for (u32 b = 0; b + 1 < PC_CAPS_AUDIO_BLOCKS; ++b) {
        for (u32 s = b + 1; s < PC_CAPS_AUDIO_SLOTS; ++s) {
            const JsonPontivarAudioSlot &slot = record->audioDecode[b].slot[s];
            if (slot.codecType == PC_AUDIO_FORMAT_OPUS) {
                cfg->opusSupported = 1;
                cfg->zovEVESupported = (slot.zovEVE == 1) ? 1 : 0;
                opus = &slot;
                opusI = b;
                opusJ = s;
            }
        }
    }
    const bool dovi = IsSupportDovi();
    PC_LOG(PC_LOG_INFO, "[DOVI] opusIndexI %u,opusIndexJ %u", opusI, opusJ);
    PC_LOG(PC_LOG_INFO, "[DOVI] isSupportOpus %d, isSupportZovEVE %d, issupportDOVI %d",
           static_cast<int>(cfg->opusSupported), static_cast<int>(cfg->zovEVESupported), dovi ? 1 : 0);
    if (!dovi) {
        /* Opus only where the endpoint's Opus entry also speaks zovEVE. */
        cfg->opusSupported = cfg->zovEVESupported;
    }

    ProjectionClientAudioFormat &cur = cfg->currentAudio;
    /* A channel count or rate the endpoint left out keeps the value of the
     * matching audio set rather than a format of 0 Hz. */
    if (cfg->opusSupported != 0 && opus != nullptr) {
        cur.format = PC_AUDIO_FORMAT_OPUS;
        cur.channels = (opus->channel != 0) ? opus->channel : kAudioSetA.channels;
        cur.sampleRate = (opus->sampleRate != 0) ? opus->sampleRate : kAudioSetA.sampleRate;
        cur.zovEVE = opus->zovEVE;
        cur.isPCM = 0;
    } else {
        const JsonPontivarAudioSlot &pcm = record->audioDecode[0].slot[0];
        cur.format = PC_AUDIO_FORMAT_PCM;
        cur.channels = (pcm.channel != 0) ? pcm.channel : kAudioSetB.channels;
        cur.sampleRate = (pcm.sampleRate != 0) ? pcm.sampleRate : kAudioSetB.sampleRate;
        cur.isPCM = 1;
        cur.zovEVE = (opus != nullptr) ? opus->zovEVE : 0;
    }
    PC_LOG(PC_LOG_INFO, "<pre_research> zovEVE: %d", static_cast<int>(cur.zovEVE));
}

} // namespace

void ProjectionClientInitVideoCapabilities(void)
{
    ProjectionClientGlbCfg *cfg = ProjectionClientGetGlbCfg();
    if (cfg == nullptr) {
        return;
    }
    cfg->commonVideoCaps = kVideoDefaults;
    cfg->currentAudio.sampleRate = kAudioSetB.sampleRate;
}

void ProjectionClientInitCapabilitiesAudio(void)
{
    ProjectionClientGlbCfg *cfg = ProjectionClientGetGlbCfg();
    if (cfg == nullptr) {
        return;
    }
    cfg->currentAudio.format = PC_AUDIO_FORMAT_PCM;
    cfg->currentAudio.channels = kAudioSetB.channels;
    cfg->currentAudio.sampleRate = kAudioSetB.sampleRate;
}

void ProjectionFreshAudioCapability(bool force)
{
    ProjectionClientGlbCfg *cfg = ProjectionClientGetGlbCfg();
    if (cfg == nullptr) {
        return;
    }
    const u32 wantB = (IsSupportDovi() || cfg->zovEVESupported != 0) ? 0 : 1;
    if (!force && cfg->setBInUse == wantB) {
        return;
    }
    ProjectionClientAudioFormat &cur = cfg->currentAudio;
    const ProjectionClientAudioFormat &set = (wantB != 0) ? cfg->audioSetB : cfg->audioSetA;
    cfg->setBInUse = wantB;
    cur.format = set.format;
    cur.channels = set.channels;
    cur.sampleRate = set.sampleRate;
    cur.isPCM = set.isPCM;
    cur.zovEVE = (wantB != 0) ? 0 : cfg->zovEVESupported;
    PC_LOG(PC_LOG_INFO, "ProjectionFreshAudioCapability %d", static_cast<int>(cfg->setBInUse));
}

void ProjectionClientResetAudioCapability(void)
{
    ProjectionClientGlbCfg *cfg = ProjectionClientGetGlbCfg();
    if (cfg == nullptr) {
        return;
    }
    cfg->opusSupported = 0;
    cfg->zovEVESupported = 0;
    cfg->setBInUse = IsSupportDovi() ? 0 : 1;
    cfg->audioSetA = kAudioSetA;
    cfg->audioSetB = kAudioSetB;
    ProjectionFreshAudioCapability(true);
}

void ProjectionClientNegotiationCapabilities(const JsonPontivarMediaCapabilitys *record)
{
    ProjectionClientGlbCfg *cfg = ProjectionClientGetGlbCfg();
    if (cfg == nullptr || record == nullptr) {
        return;
    }
    NegotiateVideo(cfg, record);
    NegotiateAudio(cfg, record);
}

void CheckMediaCapabilityNegotiateCallBackAndSetEncyptMode(void)
{
    ProjectionClientGlbCfg *cfg = ProjectionClientGetGlbCfg();
    const ProjectionClientHttpClientGlbMngrT *https = ProjectionClientGetHttpsClientGlbMngr();
    u32 mode = 0;
    if (cfg != nullptr && PcWordGet(cfg->mediaCapsAnswered) != 0) {
        mode = (https != nullptr && https->aesMode != 0) ? 1 : 0;
    } else {
        PC_LOG(PC_LOG_WARN, "not getMediaCapabilityResp");
    }
    SetCryptoMode(mode);
}
