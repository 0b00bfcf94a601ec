/*
 * Media capability exchange: the 30005 text that tells the endpoint what the
 * client sends and receives, and the reading of the endpoint's 31005 answer
 * (its handler is in pc_caps_answer.cpp). The answer is parsed with jsoncpp
 * in strict mode into one zeroed record; a member that is missing, null or
 * of another type leaves its field and present flag at 0.
 *
 * The answer runs on the control channel's receive thread; the flags it
 * writes in the configuration block are plain words (pc_cfg.h).
 */
#include "pc_caps.h"

#include <json/reader.h>
#include <json/writer.h>

#include <cstring>
#include <memory>
#include <new>
#include <sstream>
#include <string>

#include "pc_cfg.h"
#include "pc_channel.h"
#include "pc_log.h"
#include "pc_session.h"
#include "pc_util.h"
#include "secbnd.h"
#include "pc_media_face.h"

namespace {

PcCapsMirrorHooks g_mirrorHooks = {nullptr, nullptr};  // set when the library loads

/* Member of an object, or null when obj is no object or lacks it. */
const Json::Value *ObjMember(const Json::Value &obj, const char *key)
{
    if (!obj.isObject()) {
        return nullptr;
    }
    const Json::Value *m = obj.find(key, key + strlen(key));
    if (m == nullptr || m->isNull()) {
        return nullptr;
    }
    return m;
}

/* An unsigned integer member; reals and negative numbers do not count. */
bool GetUnsigned(const Json::Value &obj, const char *key, u32 *out)
{
    const Json::Value *m = ObjMember(obj, key);
    if (m == nullptr || (m->type() != Json::intValue && m->type() != Json::uintValue) || !m->isUInt()) {
        return false;
    }
    *out = m->asUInt();
    return true;
}

void GetPresent(const Json::Value &obj, const char *key, JsonPontivarCapsValue *field)
{
    u32 v = 0;
    if (GetUnsigned(obj, key, &v)) {
        field->present = 1;
        field->value = v;
    }
}

void ReadVideoEntry(const Json::Value &entry, JsonPontivarVideoCap *cap)
{
    (void)GetUnsigned(entry, "codecType", &cap->codecType);
    (void)GetUnsigned(entry, "profile", &cap->profile);
    (void)GetUnsigned(entry, "level", &cap->level);
    const Json::Value *res = ObjMember(entry, "maxResolution");
    if (res != nullptr && res->isObject()) {
        (void)GetUnsigned(*res, "width", &cap->width);
        (void)GetUnsigned(*res, "height", &cap->height);
    }
    (void)GetUnsigned(entry, "frameRate", &cap->frameRate);
    (void)GetUnsigned(entry, "bandWidth", &cap->bandWidth);
    (void)GetUnsigned(entry, "fecs", &cap->fecs);
}

/* The first eight entries of an array "videoEncodeCaps" inside parent. */
void ReadVideoList(const Json::Value &parent, JsonPontivarVideoCap *caps)
{
    const Json::Value *list = ObjMember(parent, "videoEncodeCaps");
    if (list == nullptr || !list->isArray()) {
        return;
    }
    for (Json::ArrayIndex i = 0; i < PC_CAPS_VIDEO_ENTRIES && i < list->size(); ++i) {
        JsonPontivarVideoCap *cap = &caps[i];
        ReadVideoEntry((*list)[i], cap);
        PC_LOG(PC_LOG_INFO, "Video cap: [%u] profile: %u, level: %u, w*h: %u*%u, fs: %u, mbps: %u, fec: %u",
               cap->codecType, cap->profile, cap->level, cap->width, cap->height, cap->frameRate, cap->bandWidth,
               cap->fecs);
    }
}

void ReadAudioSlot(const Json::Value &entry, JsonPontivarAudioSlot *slot)
{
    (void)GetUnsigned(entry, "codecType", &slot->codecType);
    (void)GetUnsigned(entry, "sampleRate", &slot->sampleRate);
    (void)GetUnsigned(entry, "channel", &slot->channel);
    u32 zov = 0;
    if (GetUnsigned(entry, "zovEVE", &zov)) {
        slot->zovEVE = (zov == 1) ? 1 : 0;
    }
}

/* "PCMInfo" into slot 0 of block 0; entry e of "codecInfo" into block e,
 * slots e + 1 up to the entry count or the last slot, whichever is smaller
 * (so a lone entry lands in slot 1 of block 0, and entry 7 on is dropped). */
void ReadAudioList(const Json::Value &audio, const char *key, JsonPontivarAudioBlock *blocks)
{
    const Json::Value *list = ObjMember(audio, key);
    if (list == nullptr || !list->isObject()) {
        return;
    }
    const Json::Value *pcm = ObjMember(*list, "PCMInfo");
    if (pcm != nullptr && pcm->isObject()) {
        JsonPontivarAudioSlot *slot = &blocks[0].slot[0];
        (void)GetUnsigned(*pcm, "sampleRate", &slot->sampleRate);
        (void)GetUnsigned(*pcm, "channel", &slot->channel);
        PC_LOG(PC_LOG_INFO, "Audio cap: [PCM] sampleRate: %u, channel: %u", slot->sampleRate, slot->channel);
    }
    const Json::Value *codecs = ObjMember(*list, "codecInfo");
    if (codecs == nullptr || !codecs->isArray()) {
        return;
    }
    const Json::ArrayIndex n = codecs->size();
    for (Json::ArrayIndex e = 0; e < n && e < PC_CAPS_AUDIO_BLOCKS; ++e) {
        for (Json::ArrayIndex s = e + 1; s <= n && s < PC_CAPS_AUDIO_SLOTS; ++s) {
            ReadAudioSlot((*codecs)[e], &blocks[e].slot[s]);
        }
    }
}

/* The mirror-projection entries at the end of the record, read by the mirror side. */
void ReadMirrorProjection(const Json::Value &root, JsonPontivarMediaCapabilitys *record)
{
    if (g_mirrorHooks.parse == nullptr) {
        PC_LOG(PC_LOG_ERR, "no mirror hook registered: capability section");
        return;
    }
    g_mirrorHooks.parse(root, record);
}

} // namespace

void PcCapsSetMirrorHooks(const PcCapsMirrorHooks &hooks)
{
    g_mirrorHooks = hooks;
}

const PcCapsMirrorHooks &PcCapsMirror()
{
    return g_mirrorHooks;
}

u32 ProjectionClientMakeMediaCapabilityJsonString(const ClientMediaCapability *capability, char *buffer, u32 size)
{
    if (buffer == nullptr || capability == nullptr) {
        PC_LOG(PC_LOG_ERR, "jsonString is null");
        return 1;
    }
    Json::Value root(Json::objectValue);
    root["rootType"] = "MediaCaps";
    Json::Value &common = root["commonCaps"];
    common["EncryptCTR"] = capability->encryptCtr;
    common["projectPort"] = capability->rtpSourcePort;
    common["supportMirroAuth"] = 1;
    common["supportCastAuth"] = 1;
    common["supportRTPPriority"] = 1;
    const ProjectionClientHttpClientGlbMngrT *https = ProjectionClientGetHttpsClientGlbMngr();
    if (https != nullptr) {
        common["projectIp"] = std::string(https->localAddr, strnlen(https->localAddr, sizeof(https->localAddr)));
    }
    root["multiSourceCastCaps"]["isSupport"] = 1;
    Json::Value audio(Json::objectValue);
    audio["codecType"] = PC_AUDIO_FORMAT_OPUS;
    audio["maxChannel"] = 1;
    audio["sampleRate"] = 48000;
    audio["zovEVE"] = 1;
    root["audioCaps"]["audioEncodeCaps"] = audio;
    root["audioCaps"]["audioDecodeCaps"] = audio;
    root["videoCaps"]["videoEncodeCaps"]["codecType"] = 1;
    root["videoCaps"]["videoEncodeCaps"]["fec"] = 2;
    root["videoCaps"]["IframeUseRTCP"] = 1;

    const std::string text = JsonStyledText(root);
    if (size > 0) {
        buffer[0] = '\0';
    }
    if (text.size() >= PC_CAPS_JSON_MAX || text.size() >= size) {
        PC_LOG(PC_LOG_ERR, "jsonString maxLength is not enough");
        return 1;
    }
    if (strcpy_s(buffer, size, text.c_str()) != 0) {
        buffer[0] = '\0';
        return 1;
    }
    return 0;
}

u32 ProjectionClientNegotiateMediaCapability(void)
{
    PC_LOG(PC_LOG_INFO, "ProjectionClientNegotiateMediaCapability [In]");
    ProjectionClientHttpClientGlbMngrT *https = ProjectionClientGetHttpsClientGlbMngr();
    ProjectionClientGlbCfg *cfg = ProjectionClientGetGlbCfg();
    if (ProjectionClientGetTcpClientGlbMngr() == nullptr || https == nullptr || cfg == nullptr) {
        PC_LOG(PC_LOG_ERR, "connect or https manager is null");
        return 1;
    }
    ClientMediaCapability capability = {1, 1, https->localRtpPort};
    PC_LOG(PC_LOG_INFO, "App rtp source port is %u", capability.rtpSourcePort);

    UpdateVideoEncCap(true);
    UpdateCustomFormat();

    char text[PC_CAPS_JSON_MAX];
    (void)memset_s(text, sizeof(text), 0, sizeof(text));
    if (ProjectionClientMakeMediaCapabilityJsonString(&capability, text, sizeof(text)) != 0) {
        PC_LOG(PC_LOG_ERR, "make jsonstring fail");
    }

    if (PcWordGet(cfg->mediaCapsAnswered) == 0) {
        ProjectionClientResetAudioCapability();
    }
    PcWordSet(cfg->mediaCapsAnswered, 0);
    cfg->displayMode = 0;

    const u32 len = static_cast<u32>(strnlen(text, sizeof(text) - 1)) + 1;
    const u32 ret = ProjectionClientSentTlsCtrlMessage(PROJECTION_C_TCP_CLT_2_SRV_MEDIA_CAP, 0, len, text);
    if (ret != 0) {
        PC_LOG(PC_LOG_ERR, "projection_client_send_ctrlmessage[%d] send submit data error",
               static_cast<int>(PROJECTION_C_TCP_CLT_2_SRV_MEDIA_CAP));
        return ret;
    }
    (void)ReleaseRtpPort();
    PC_LOG(PC_LOG_INFO, "ProjectionClientNegotiateMediaCapability [Out]");
    return 0;
}

void ParseCommonCaps(const Json::Value &json, JsonPontivarMediaCapabilitys *record)
{
    const Json::Value *common = ObjMember(json, "commonCaps");
    if (common == nullptr || record == nullptr) {
        return;
    }
    GetPresent(*common, "EncryptCTR", &record->encryptCtr);
    GetPresent(*common, "displayMode", &record->displayMode);
    GetPresent(*common, "projectPort", &record->projectPort);
    GetPresent(*common, "castAuthValue", &record->castAuthValue);
    GetPresent(*common, "projectionControlType", &record->projectionControlType);
    GetPresent(*common, "mirrorControlType", &record->mirrorControlType);
}

u32 ParseMediaCapabilitysJsonString(const char *text, u32 length, JsonPontivarMediaCapabilitys *record)
{
    if (text == nullptr || length == 0 || record == nullptr) {
        PC_LOG(PC_LOG_ERR, "json input error len:%u", length);
        return 1;
    }
    ProjectionClientGlbCfg *cfg = ProjectionClientGetGlbCfg();
    if (cfg == nullptr) {
        return 1;
    }
    Json::Value root;
    if (!JsonParseStrict(text, strnlen(text, length), &root) || !root.isObject()) {
        return 0;
    }
    const Json::Value *rootType = ObjMember(root, "rootType");
    if (rootType != nullptr && rootType->isString()) {
        const char *begin = nullptr;
        const char *end = nullptr;
        if (rootType->getString(&begin, &end) && begin != nullptr &&
            static_cast<size_t>(end - begin) < sizeof(record->rootType)) {
            (void)memcpy_s(record->rootType, sizeof(record->rootType), begin, static_cast<size_t>(end - begin));
        }
    }
    if (ObjMember(root, "commonCaps") == nullptr) {
        PC_LOG(PC_LOG_ERR, "mediaCap or commonCaps is null");
        return 1;
    }
    ParseCommonCaps(root, record);

    const Json::Value *video = ObjMember(root, "videoCaps");
    const Json::Value *audio = ObjMember(root, "audioCaps");
    if (video == nullptr && audio == nullptr) {
        PC_LOG(PC_LOG_ERR, "Json string does not contain videoEncCaps and audioDecCaps");
        cfg->avNegotiated = 0;
    } else if (cfg->avNegotiated != 0) {
        if (video != nullptr) {
            ReadVideoList(*video, record->video);
        }
        if (audio != nullptr) {
            ReadAudioList(*audio, "audioEncodeCaps", record->audioEncode);
            ReadAudioList(*audio, "audioDecodeCaps", record->audioDecode);
        }
    }

    if (ObjMember(root, "mirrorProjection") == nullptr) {
        PC_LOG(PC_LOG_ERR, "Json string does not contain mirrorProjection");
        PcWordSet(cfg->mirrorProjection, 0);
    } else if (PcWordGet(cfg->mirrorProjection) != 0) {
        ReadMirrorProjection(root, record);
    }
    return 0;
}

void ProjectionClientSetMediaCapability(const JsonPontivarMediaCapabilitys *record)
{
    if (record == nullptr) {
        return;
    }
    PC_LOG(PC_LOG_INFO, "media device capabilitys : rootType[%s], EncryptCTR[%u], rtpRemotePort[%u]",
           record->rootType, record->encryptCtr.value, record->projectPort.value);
    if (record->encryptCtr.present != 0) {
        ProjectionClientSetUINTEncyptMode(record->encryptCtr.value);
    }
    // Both reach the share's streams when they exist: on the media worker,
    // in this order, behind the media work queued before.
    if (record->projectPort.present != 0) {
        PC_LOG(PC_LOG_INFO, "Remote rtp port is valid after parsing. App tries to reset rtp remote port");
        const u32 port = record->projectPort.value;
        (void)ProjectionMediaWorker::Post([port] { (void)ProjectionClientResetRemotePort(port); });
    }
    if (record->displayMode.present != 0) {
        PC_LOG(PC_LOG_INFO, "displayMode valid");
        const u32 mode = record->displayMode.value;
        (void)ProjectionMediaWorker::Post([mode] { (void)ProjectionClientResetDisplayMode(mode); });
    } else {
        PC_LOG(PC_LOG_INFO, "displayMode invalid");
    }
}
