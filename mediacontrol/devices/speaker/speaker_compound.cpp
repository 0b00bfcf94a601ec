/*
 * Prompt tones of the speaker manager: the 27 built-in tones loaded into
 * the audio server from the tone folder of the configuration root, user
 * tones loaded by path on first use (only files inside the tone folder),
 * the key-tone switch, the speaker test tone that blocks key tones while it
 * plays, and the end-of-tone event.
 */
#include <limits.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>

#include "media_json.h"
#include "nuvi_audio.h"
#include "om_cust_util.h"
#include "speaker_internal.h"
#include "speaker_manager.h"

namespace {

/* Built-in tones: id i + 1 is kToneFiles[i]. */
const char* const kToneFiles[SPEAKER_COMPOUND_COUNT] = {
    "aitalk.wav",      "button.wav",   "capture_hint.wav", "dial.wav",    "dtmf.wav",    "finish.wav",
    "home.wav",        "info.wav",     "manager.wav",      "music.wav",   "mute.wav",    "notify_info.wav",
    "notify_warn.wav", "reboot.wav",   "ring.wav",         "ring1.wav",   "ring2.wav",   "ring3.wav",
    "ring4.wav",       "ring5.wav",    "snap.wav",         "start.wav",   "test.wav",    "volume.wav",
    "warn.wav",        "hold.wav",     "sintone.wav",
};

/* button, home, info, manager, volume, mute */
const int kKeyTones[] = {2, 7, 8, 9, 24, 11};

/* One list per module, shared by every manager of the process. */
struct UserTone {
    std::string given; /* the path as the caller gave it */
    SpeakerCompound record;
};
std::vector<UserTone> g_userTones;
int g_userToneCounter = SPEAKER_USER_COMPOUND_BASE;

bool IsKeyTone(int id) { return std::find(std::begin(kKeyTones), std::end(kKeyTones), id) != std::end(kKeyTones); }

void Slashes(std::string& path) { std::replace(path.begin(), path.end(), '\\', '/'); }

/* A zeroed record of id and path; the caller checked the length. */
SpeakerCompound MakeRecord(int id, const std::string& path)
{
    SpeakerCompound record;
    memset(&record, 0, sizeof(record));
    record.id = id;
    memcpy(record.path, path.data(), std::min<size_t>(path.size(), sizeof(record.path) - 1));
    return record;
}

/* The real path of a user tone when it lies inside the tone folder; links
 * and ".." are resolved first, so neither leads out of it. */
bool ResolveUserTone(const std::string& path, std::string& resolved)
{
    const std::string folder = SpeakerToneFolder();
    if (folder.empty() || path.size() >= PATH_MAX) {
        return false;
    }
    char root[PATH_MAX];
    char real[PATH_MAX];
    if (realpath(folder.c_str(), root) == nullptr || realpath(path.c_str(), real) == nullptr) {
        return false;
    }
    std::string prefix(root);
    if (prefix.back() != '/') {
        prefix += '/';
    }
    const std::string candidate(real);
    if (candidate.size() <= prefix.size() || candidate.compare(0, prefix.size(), prefix) != 0) {
        return false;
    }
    resolved = candidate;
    return true;
}

} // namespace

std::string SpeakerToneFolder()
{
    const char* root = NuviOmCustUtilGetCfgPath();
    if (root == nullptr || root[0] == '\0') {
        return std::string();
    }
    std::string folder(root);
    Slashes(folder);
    if (folder.back() != '/') {
        folder += '/';
    }
    return folder + SPEAKER_TONE_DIR;
}

void SpeakerManager::LoadAudio()
{
    const std::string folder = SpeakerToneFolder();
    if (folder.empty()) {
        SPK_LOG(LEVEL_ERROR, "NuviOmCustUtilGetCfgPath error!");
        return;
    }
    for (int i = 0; i < SPEAKER_COMPOUND_COUNT; i++) {
        const int id = i + 1;
        std::string path = folder + kToneFiles[i];
        if (path.size() >= SPEAKER_COMPOUND_PATH_SIZE) {
            SPK_LOG(LEVEL_ERROR, "filePath is too long");
            continue;
        }
        Slashes(path);
        const SpeakerCompound record = MakeRecord(id, path);
        const u32 ret = NuviAudioLoadCompound(&record);
        if (ret != 0) {
            SPK_LOG(LEVEL_ERROR, "load speaker, id:%d, failed:%#x!", id, ret);
        }
    }
}

bool SpeakerManager::LoadUserCompound(int& id, const std::string& path)
{
    for (const UserTone& tone : g_userTones) {
        if (tone.given == path) {
            id = tone.record.id;
            return true;
        }
    }
    if (path.empty()) {
        return true;
    }
    if (path.size() >= SPEAKER_COMPOUND_PATH_SIZE) {
        SPK_LOG(LEVEL_ERROR, "path is too long");
        return false;
    }
    std::string converted = path;
    Slashes(converted);
    std::string resolved;
    if (!ResolveUserTone(converted, resolved) || resolved.size() >= SPEAKER_COMPOUND_PATH_SIZE) {
        SPK_LOG(LEVEL_ERROR, "user compound path[%s] is not in the tone folder", path.c_str());
        return false;
    }
    const int newId = ++g_userToneCounter;
    const SpeakerCompound record = MakeRecord(newId, resolved);
    SPK_LOG(LEVEL_INFO, "load user compound id[%d] path[%s]", newId, record.path);
    const u32 ret = NuviAudioLoadCompound(&record);
    if (ret != 0) {
        g_userToneCounter--;
        SPK_LOG(LEVEL_ERROR, "load compound Id:[%d] path[%s] failed:[%#x]!", newId, record.path, ret);
        return false;
    }
    g_userTones.push_back(UserTone{path, record});
    id = newId;
    return true;
}

bool SpeakerManager::IsValidCompound(int id) const
{
    if (static_cast<unsigned>(id) <= static_cast<unsigned>(SPEAKER_COMPOUND_COUNT)) {
        return true;
    }
    for (const UserTone& tone : g_userTones) {
        if (tone.record.id == id) {
            return true;
        }
    }
    return false;
}

unsigned SpeakerManager::PlayCompound(int id, SpeakerOpt::CycleType cycle, std::string path)
{
    if (!LoadUserCompound(id, path)) {
        return SPEAKER_FAIL;
    }
    const int keyToneMode = MediaConfigGetIntValue(SPEAKER_KEY_KEYTONEMODE);
    if (IsKeyTone(id) && (testing_ || (keyToneMode == 0 && id != SPEAKER_COMPOUND_VOLUME))) {
        SPK_LOG(LEVEL_ERROR, "play [%d] is blocked by audio test", id);
        return SPEAKER_FAIL;
    }
    if (!IsValidCompound(id)) {
        SPK_LOG(LEVEL_ERROR, "compound id:%d is out of range :%d", id, SPEAKER_COMPOUND_COUNT);
        return SPEAKER_FAIL;
    }
    if (testing_) {
        (void)static_cast<SpeakerManagerInterface*>(this)->StopCompound();
    }
    const u32 ret = NuviAudioPlayCompound(static_cast<u32>(id), static_cast<u32>(cycle));
    if (ret != 0) {
        SPK_LOG(LEVEL_ERROR, "speaker call api failed:%#x, id:%d, type:%d!", ret, id, static_cast<int>(cycle));
        return SPEAKER_FAIL;
    }
    UpdateDiagnoseStatus(id);
    MediaLogger::TracePrint(MediaLogger::LEVEL_INFO, __func__, "SpeakerManager", __LINE__, "play compound %d, type %d",
                            id, static_cast<int>(cycle));
    return 0;
}

unsigned SpeakerManager::StopCompound()
{
    const u32 ret = NuviAudioPlayCompound(0, 2);
    if (ret != 0) {
        SPK_LOG(LEVEL_ERROR, "speaker stop compound failed:%#x!", ret);
        return SPEAKER_FAIL;
    }
    UpdateDiagnoseStatus(0);
    SPK_LOG(LEVEL_INFO, "speaker stop succeed!");
    return 0;
}

void SpeakerManager::UpdateDiagnoseStatus(int id)
{
    if (id == SPEAKER_COMPOUND_TEST) {
        testing_ = true;
        NotifyDiagnoseStatus(true);
        SPK_LOG(LEVEL_INFO, "speaker is testing, file id [%d]", id);
    } else if (testing_) {
        testing_ = false;
        NotifyDiagnoseStatus(false);
        SPK_LOG(LEVEL_INFO, "speaker stop testing");
    }
}

void SpeakerManager::OnCompoundEnd(const void* data)
{
    int32_t id = 0;
    memcpy(&id, data, sizeof(id));
    std::string path;
    for (const UserTone& tone : g_userTones) {
        if (tone.record.id == id) {
            path = std::string(tone.record.path, strnlen(tone.record.path, sizeof(tone.record.path)));
            break;
        }
    }
    MediaJson json;
    json["event"] = MediaJson(7);
    json["data"] = MediaJson(path);
    NotifyBusiness(json.ToStyledString());
}
