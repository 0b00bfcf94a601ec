// Audio server configuration keys.
#include "aud_config.h"

#include <cstdlib>
#include <cstring>

#include "aud_engine_bridge.h"
#include "aud_server_main.h"
#include "nuvi_om_config.h"
#include "om_log_client.h"
#include "secbnd.h"

namespace {

// Settings reach the engine in the order of these rows, because AudioApplyLastConfig walks the
// table from top to bottom. Rows with replay 0 can be found by key, but are never replayed or
// matched by message id. AUD_CFG_ROWS must equal the number of rows: one row more does not
// compile, and a missing one is filled with zeros.
const AudCfgRow kCfgTable[AUD_CFG_ROWS] = {
    {"AUDIO.INPUT_GAIN", 7, 3, 1},
    {"AUDIO.INPUT_ENABLE", 8, 3, 1},
    {"AUDIO.INPUT_DFTGAIN", 0, 0, 0},
    {"AUDIO.MUTE", 11, 1, 1},
    {"AUDIO.OUTPUT_GAIN", 9, 3, 1},
    {"AUDIO.OUTPUT_ENABLE", 10, 3, 1},
    {"AUDIO.QUIET", 12, 1, 1},
    {"AUDIO.COMPOUND_GAIN", 13, 2, 1},
    {"AUDIO.JITVAL", 0, 0, 0},
    {"AUDIO.LINEIN_LOCALOUT", 93, 1, 1},
    {"AUDIO.LINEIN_REMOTEOUT", 94, 1, 1},
    {"AUDIO.MICARR_SWITCH_MODE", 19, 2, 1},
    {"AUDIO.MUSIC_MODE", 99, 1, 1},
    {"AUDIO.OUTPUT_MODE", 15, 2, 1},
    {"AUDIO.REPORTVOL", 17, 2, 1},
    {"AUDIO.OUTPUT_EQ", 98, 3, 1},
    {"AUDIO.FENCE", 132, 1, 1},
    {"AUDIO.FENCE_ANGLE", 133, 2, 1},
    {"AUDIO.RINGTONE", 0, 0, 0},
    {"AUDIO.DTMFTONE_ENABLE", 78, 1, 1},
    {"AUDIO.DTMFTONE_FILE", 0, 0, 0},
    {"AUDIO.AVSYNC", 48, 2, 1},
    {"AUDIO.ECHOLOWTHD", 0, 0, 0},
    {"AUDIO.LEAK_LEVEL", 102, 2, 1},
    {"AUDIO.LEAK_THD", 101, 2, 1},
    {"AUDIO.PTZ_MUTE", 41, 1, 1},
    {"AUDIO.AUDIOSTEP", 85, 2, 1},
    {"AUDIO.AUDIO_BELOW_STEP", 86, 2, 1},
    {"AUDIO.NLPTHD", 103, 2, 1},
    {"AUDIO.NOISE_MODE", 111, 2, 1},
    {"AUDIO.SIN_LOW_THRD", 109, 2, 1},
    {"AUDIO.MDF_UPDATE_THRD", 108, 2, 1},
    {"AUDIO.AGC_ENABLE", 97, 1, 1},
    {"AUDIO.ANS_ENABLE", 96, 1, 1},
    {"AUDIO.OUTPUT_EFFECT_MODE", 123, 2, 1},
    {"AUDIO.AEC_ENABLE", 95, 1, 1},
    {"AUDIO.AUDIOIN_AEC", 16, 1, 1},
    {"AUDIO.RES_FACTOR", 104, 2, 1},
    {"AUDIO.RES_MAKERATE", 105, 2, 1},
    {"AUDIO.RES1_UPFACT", 106, 2, 1},
    {"AUDIO.RES2_UPFACT", 107, 2, 1},
    {"AUDIO.FILTERBAKTHD", 0, 0, 0},
    {"AUDIO.COMPOUNDSLI", 0, 0, 0},
    {"AUDIO.DYNANS", 110, 1, 1},
    {"AUDIO.DEREVERB_TYPE", 113, 2, 1},
    {"AUDIO.STEREO_TO_MONO", 0, 0, 0},
    {"AUDIO.AISRC", 0, 0, 0},
    {"AUDIO.AISWITCH", 0, 0, 0},
    {"AUDIO.SDLOCN", 0, 0, 0},
    {"AI.DIRECTORENABLESTATUS", 134, 1, 1},
    {"SECURITY.ENABLEUVAC", 47, 1, 1},
    {"AUDIO.DNNNOISE_MODE", 100, 1, 1},
    {"AUDIO.UAC_GAIN", 18, 2, 1},
    {"AUDIO.ANDROID_UP_GAIN", 112, 2, 1},
    {"AUDIO.AI_DENOISE", 117, 2, 1},
    {"AUDIO.AO_ENHANCE", 46, 2, 1},
    {"AUDIO.CANON_POWER", 21, 1, 1},
    {"AUDIO.INSTALLATION", 5, 2, 1},
    {"AUDIO.LOCAL_VAD", 116, 1, 1},
    {"VIDEO.MIRROR_MODE", 53, 1, 1},
    {"AUDIO.FREQSHIFT", 121, 2, 1},
    {"AUDIO.FREQSHIFTENABLE", 120, 2, 1},
    {"AUDIO.LOWFREQMODE", 122, 2, 1},
    {"AUDIO.LINEIN_TYPE", 54, 1, 1},
    {"AUDIO.HOWLDECT", 124, 1, 1},
    {"AUDIO.INPUT_EQ", 125, 3, 1},
    {"AUDIO.ULTRASOUND_SEND_SWITCH", 127, 1, 1},
    {"AUDIO.ULTRASOUND_FIND_SWITCH", 128, 1, 1},
    {"AUDIO.LINEOUT_MODE", 62, 2, 1},
    {"AUDIO.HDMI_FORCE_OUT", 64, 2, 1},
    {"AUDIO.OUT_HEIGHTEN", 65, 2, 1},
    {"AUDIO.SOFTMIC_GAIN", 66, 2, 1},
    {"AUDIO.SOFTMIC_GAIN_ENABLE", 67, 2, 1},
};

// Must stay an array: the log calls take its length from sizeof, which on a pointer would give the
// pointer's size.
const char kIfSource[] = "nuvi_om_config_audio_interface";

// A macro rather than a function, so that __LINE__ records the line of the call. The length leaves
// out the terminating zero.
#define AUD_CFG_STORM(...) \
    NuviOmLogStormLogRecord(1, 0, kIfSource, static_cast<u8>(sizeof(kIfSource) - 1), __LINE__, __VA_ARGS__)

// Decimal text to an integer: optional sign, digits, anything after them
// ignored; false when no digit starts the text.
bool ParseDecimal(const char *text, i32 *out)
{
    // On failure *out is left untouched. Callers that ignore the result preset their variable to
    // 0, so unreadable text counts as 0 for them.
    if (text == nullptr) {
        return false;
    }
    char *end = nullptr;
    long v = std::strtol(text, &end, 10);
    // strtol sets end back to the start when it converts nothing, which tells "abc" from a real
    // "0". "12abc" gives 12.
    if (end == text) {
        return false;
    }
    *out = static_cast<i32>(v);
    return true;
}

const AudCfgRow *RowByMsgId(u32 msgId)
{
    for (const AudCfgRow &row : kCfgTable) {
        // The replay test keeps the rows with message id 0 from answering a lookup of id 0.
        if (row.replay != 0 && row.msgId == msgId) {
            return &row;
        }
    }
    return nullptr;
}

const char kModule[] = "Audio";
// The only message id AudioOnConfigUpdate accepts; its trace prints it in decimal, as 65536.
const u32 kChangeNotifyId = 0x10000;

}  // namespace

// One setting to the engine; the main-output mirrors follow a success.
u32 SendConfig(u32 msgId, i32 p1, i32 p2)
{
    NAEControlInfo info{};
    // The table and the callers use server message ids; the engine has its own, so the id is
    // translated here and nowhere else in this path.
    info.cmd = AudSerMsg2NAEMsg(msgId);
    info.arg1 = p1;
    info.arg2 = p2;
    u32 ret = NAEControl(&info);
    AUD_TRACE(AUDIO_TRACE_INFO, "[%s] Transfer msg ret:[%d] msgId:[%d] p1[%d] p2[%d]", __func__, static_cast<int>(ret),
              static_cast<int>(msgId), p1, p2);
    // The engine's code goes back unchanged, since AudioApplyLastConfig compares it with
    // AUD_ERR_ENGINE_NOT_READY. Returning here also keeps the mirrors at the last values the
    // engine accepted.
    if (ret != 0) {
        AudioTraceInfoPrintfEx(15701, __FILE__, __LINE__, "[%s] NAEControl fail", __func__);
        return ret;
    }
    // The meaning of p1 depends on the message: for the quiet switch it is the value itself, for
    // the output gain it is the instance and p2 is the gain. Gains of other instances leave the
    // main volume mirror alone.
    if (msgId == MSG_LOCAL_SPK_QUIET) {
        AudSetMainOutMute(p1 != 0 ? 1u : 0u);
    } else if (msgId == MSG_OUTPUT_GAIN && p1 == static_cast<i32>(AUD_CFG_MAIN_OUT_INSTANCE)) {
        AudSetMainOutVolume(0, static_cast<u32>(p2));
    }
    return 0;
}

namespace {

// Replays one row from the configuration store to the engine. Single values go out as p1 with p2
// at 0; a multi row sends one message per instance, with the instance in p1 and its value in p2.
u32 ApplyRow(const AudCfgRow &row)
{
    if (row.type == AUD_CFG_TYPE_SWITCH || row.type == AUD_CFG_TYPE_INT) {
        u32 value = 0;
        u32 ret = ConfigGetInt(row.key, &value, 0);
        if (ret != 0) {
            AUD_TRACE(AUDIO_TRACE_ERROR, "get config from om failed, cfgName[%s], ret:0x%x", row.key, ret);
            return ret;
        }
        // ConfigGetInt hands the number over as unsigned; the cast brings the sign back, so a
        // stored -3 arrives as 4294967293 and is sent as -3.
        return SendConfig(row.msgId, static_cast<i32>(value), 0);
    }
    if (row.type == AUD_CFG_TYPE_MULTI) {
        NuviOmConfigKey key{};
        if (NuviOmConfigcopyStr2Key(&key, row.key) != 0) {
            return 1;
        }
        // The array that the getter hands out is released here with std::free, on the error path
        // too. Starting from null makes that free harmless when nothing was allocated.
        NuviOmConfigVal *values = nullptr;
        u32 count = 0;
        u32 ret = NuviOmConfigStringInstGet(&key, &values, &count);
        if (ret != 0) {
            AUD_TRACE(AUDIO_TRACE_ERROR, "get config from om failed, cfgName[%s], ret:0x%x", row.key, ret);
            std::free(values);
            return ret;
        }
        // The position in the array serves as the instance number. With no entries the loop is
        // skipped and ret is still 0 from the read, so an empty setting counts as applied.
        for (u32 i = 0; i < count && values != nullptr; i++) {
            i32 v = 0;
            (void)ParseDecimal(values[i].text, &v);
            ret = SendConfig(row.msgId, static_cast<i32>(i), v);
            if (ret != 0) {
                AUD_TRACE(AUDIO_TRACE_ERROR, "send config failed, cfgName[%s] item_idx[%u] val[%d], ret:0x%x", row.key,
                          i, v, ret);
                // The first refused instance ends the row. Leaving by break rather than return
                // lets the array be freed before the engine's code goes back.
                break;
            }
        }
        std::free(values);
        return ret;
    }
    AUD_TRACE(AUDIO_TRACE_WARN, "[%s] invalid config type: %d, will be ignored", __func__, static_cast<int>(row.type));
    return 0;
}

// Copies the line-in type from the older key once.
void UpgradeLineInType()
{
    // The value 2 in AUDIO.LINEIN_TYPE is the mark that the copy is still due. With 2 stored and
    // AUDIO.AUDIOIN_AEC at 1, the type becomes 1, and the next start leaves at the test below. If
    // the save fails the 2 stays and the next start tries again.
    u32 lineInType = 0;
    u32 ret = ConfigGetInt("AUDIO.LINEIN_TYPE", &lineInType, 0);
    if (ret != 0 || lineInType != 2) {
        AUD_TRACE(AUDIO_TRACE_INFO, "Maybe it doesn't need to be updated. lineInType:%d, ret:%u",
                  static_cast<int>(lineInType), ret);
        return;
    }
    u32 aec = 0;
    ret = ConfigGetInt("AUDIO.AUDIOIN_AEC", &aec, 0);
    if (ret != 0) {
        AUD_TRACE(AUDIO_TRACE_ERROR, "get aec value failed. ret:%u", ret);
        return;
    }
    // Instance -1 writes the plain key, without an instance suffix.
    ret = AudioConfigSaveValue("AUDIO.LINEIN_TYPE", -1, static_cast<i32>(aec));
    AUD_TRACE(AUDIO_TRACE_INFO, "Audio In Type Upgrade Config. ret:%u", ret);
}

}  // namespace

// Only a failed NuviOmConfigInit makes this fail. The results of the watches and of the line-in
// upgrade are traced, and start-up goes on.
u32 AudioOmConfigInit(void)
{
    AUD_TRACE(AUDIO_TRACE_INFO, "[%s] Audio OmConfig Init enter", __func__);
    u32 ret = NuviOmConfigInit(0, AUD_SERVER_PROC_NAME, kModule);
    AUD_TRACE(AUDIO_TRACE_INFO, "Audio OmConfig Init NuviOmConfigInit %u", ret);
    if (ret != 0) {
        AUD_TRACE(AUDIO_TRACE_ERROR, "Audio OmConfig Init failed: %u", ret);
        return ret;
    }
    // The number passed with each watched key equals the length of its text without the
    // terminating zero, 19 here and 17 below, so it has to change along with the key.
    ret = NuviOmConfigWatch("Security.enableUVAC", 19, kModule);
    AUD_TRACE(AUDIO_TRACE_INFO, "NuviOmConfigWatch Security.enableUVAC ret: %u", ret);
    ret = NuviOmConfigWatch("VIDEO.MIRROR_MODE", 17, kModule);
    AUD_TRACE(AUDIO_TRACE_INFO, "NuviOmConfigWatch VIDEO.MIRROR_MODE ret: %u\r\n", ret);
    // The upgrade may save a value, so it runs before the change callback is registered; the other
    // way round, its own save could come back as a change.
    UpgradeLineInType();
    NuviOmConfigNotifyCallback(AudioOnConfigUpdate, kModule);
    AUD_TRACE(AUDIO_TRACE_INFO, "Audio OmConfig Init Success");
    return 0;
}

u32 AudioOmConfigReInit(void)
{
    // The teardown is an argument of this trace, so the line is more than logging and must stay
    // ahead of the new init. Its result does not stop the init.
    AUD_TRACE(AUDIO_TRACE_INFO, "NuviOmConfigUnInit %d", static_cast<int>(NuviOmConfigUnInit(kModule)));
    u32 ret = AudioOmConfigInit();
    AUD_TRACE(AUDIO_TRACE_INFO, "Audio OmConfig ReInit result = %d", static_cast<int>(ret));
    return ret;
}

// A nonzero result means the engine was not ready and the remaining rows were not sent; a later
// call starts again from the first row. Other failures are logged per row and still end in 0, so
// one bad setting does not hold back the rest.
u32 AudioApplyLastConfig(void)
{
    for (const AudCfgRow &row : kCfgTable) {
        if (row.replay == 0) {
            continue;
        }
        u32 ret = ApplyRow(row);
        if (ret == 0) {
            AUD_TRACE(AUDIO_TRACE_INFO, "apply config[%s] successfully", row.key);
        } else if (ret == AUD_ERR_ENGINE_NOT_READY) {
            AUD_TRACE(AUDIO_TRACE_ERROR, "apply config[%s] failed[engine not ready], error:0x%x", row.key, ret);
            return ret;
        } else {
            AUD_TRACE(AUDIO_TRACE_ERROR, "apply config[%s] failed, error:0x%x", row.key, ret);
        }
    }
    return 0;
}

// Takes the changes from the configuration store and forwards them to the engine through
// SendConfig. An entry that fails is logged and the next one is still handled. param1 and param2
// are only traced.
void AudioOnConfigUpdate(u32 msgId, u32 param1, u32 param2, void *change)
{
    AUD_TRACE(AUDIO_TRACE_INFO, "AudioOnConfigUpdate enter msgId: %u, param1: %u, param2: %u", msgId, param1, param2);
    if (msgId != kChangeNotifyId || change == nullptr) {
        AUD_TRACE(AUDIO_TRACE_ERROR, "[%s] AudioOnConfigUpdate invalid msgId: %u or data", __func__, msgId);
        return;
    }
    const auto *items = static_cast<const NuviOmConfigCollections *>(change);
    for (u32 i = 0; i < items->count && items->entries != nullptr; i++) {
        const NuviOmConfigCollection &item = items->entries[i];
        // The buffer starts zeroed and the copy takes one byte less than item.name, so a key
        // buffer of the same size keeps its terminating zero for the lookup and the traces.
        char key[NUVI_OM_CONFIG_KEY_SIZE] = {};
        (void)memcpy_s(key, sizeof(key), item.name, sizeof(item.name) - 1);
        u32 cfgMsgId = 0;
        u32 type = 0;
        if (AudioGetCfgMsgid(key, &cfgMsgId, &type) != 0) {
            AUD_TRACE(AUDIO_TRACE_ERROR, "[%s] Get config Msgid failed!!!", __func__);
            continue;
        }
        // Entries without values are passed over, because the next step reads values[0].
        if (item.valueCount == 0 || item.values == nullptr) {
            continue;
        }
        i32 value = 0;
        (void)ParseDecimal(item.values[0].value.text, &value);
        u32 ret = 0;
        // Only 0 and 1 reach the engine for a switch. A 2 is refused here, and the result 1 makes
        // the error trace below report it.
        if (type == AUD_CFG_TYPE_SWITCH && (value < 0 || value > 1)) {
            AUD_TRACE(AUDIO_TRACE_ERROR, "[%s] invalid switch value: %d", __func__, value);
            ret = 1;
        } else if (type == AUD_CFG_TYPE_SWITCH || type == AUD_CFG_TYPE_INT) {
            ret = SendConfig(cfgMsgId, value, 0);
        } else if (type == AUD_CFG_TYPE_MULTI) {
            // A change may carry only some instances, so the instance comes from the value's own
            // index, not from its position as in ApplyRow. The first failure skips the entry's
            // remaining values.
            for (u32 v = 0; v < item.valueCount; v++) {
                i32 instValue = 0;
                (void)ParseDecimal(item.values[v].value.text, &instValue);
                ret = SendConfig(cfgMsgId, static_cast<i32>(item.values[v].index), instValue);
                if (ret != 0) {
                    break;
                }
            }
            AUD_TRACE(AUDIO_TRACE_INFO, "[%s] ApplyMultiConfigUpdate ret:[%d] msgId:[%d]", __func__,
                      static_cast<int>(ret), static_cast<int>(cfgMsgId));
        } else {
            AUD_TRACE(AUDIO_TRACE_WARN, "Not suport value type[%u]", type);
            continue;
        }
        AUD_TRACE(AUDIO_TRACE_INFO, "HandleCfg key.buf = [%s], msgId = [%d], type = [%u], handle ret = [0x%x]\n", key,
                  static_cast<int>(cfgMsgId), type, ret);
        if (ret != 0) {
            AUD_TRACE(AUDIO_TRACE_ERROR,
                      "HandleCfg error key.buf = [%s], msgId = [%d], type = [%u], handle ret = [0x%x]\n", key,
                      static_cast<int>(cfgMsgId), type, ret);
        }
    }
}

// The pointer refers to the static table, so the caller must not free it. count may be null.
const AudCfgRow *AudioGetCfgTable(u32 *count)
{
    if (count != nullptr) {
        *count = AUD_CFG_ROWS;
    }
    return kCfgTable;
}

bool AudioIsConfigMsg(u32 msgId) { return RowByMsgId(msgId) != nullptr; }

// Returns 0 on a match, 1 for an unknown key and -1 for a null argument; the outputs are written
// only on a match. The comparison is exact and covers rows with replay 0 too. "AUDIO.OUTPUT_GAIN"
// matches, while "AUDIO.OUTPUT_GAIN.37" does not.
i32 AudioGetCfgMsgid(const char *key, u32 *msgId, u32 *type)
{
    if (key == nullptr || msgId == nullptr || type == nullptr) {
        AUD_TRACE(AUDIO_TRACE_INFO, "[%s] null config name", __func__);
        return -1;
    }
    for (const AudCfgRow &row : kCfgTable) {
        if (std::strcmp(row.key, key) == 0) {
            *msgId = row.msgId;
            *type = row.type;
            return 0;
        }
    }
    AUD_TRACE(AUDIO_TRACE_INFO, "[%s] unmatch config name: %s", __func__, key);
    return 1;
}

// Writes the message's value to the configuration store and does not call the engine itself.
// Returns -1 when the message cannot be turned into an item, otherwise the result of the store.
i32 AudioApplyConfig(const AudioMsg *msg)
{
    if (msg == nullptr) {
        return -1;
    }
    const i32 p1 = static_cast<i32>(msg->sdwParam1);
    const i32 p2 = static_cast<i32>(msg->sdwParam2);
    AUD_TRACE(AUDIO_TRACE_INFO, "[%s] AudioApplyConfig msg id: %d, p1: %d, p2: %d", __func__, msg->msgId, p1, p2);
    const AudCfgRow *row = RowByMsgId(msg->msgId);
    if (row == nullptr) {
        AUD_TRACE(AUDIO_TRACE_INFO, "[%s] AudioApplyConfig failed to get config name", __func__);
        return -1;
    }
    char key[NUVI_OM_CONFIG_KEY_SIZE] = {};
    char value[32] = {};
    int keyLen = -1;
    int valLen = -1;
    switch (row->type) {
        case AUD_CFG_TYPE_SWITCH:
            if (p1 < 0 || p1 > 1) {
                AUD_TRACE(AUDIO_TRACE_INFO, "[%s] invalid switch value: %d", __func__, p1);
                return -1;
            }
            // After the range check a switch is stored just like an integer.
            [[fallthrough]];
        case AUD_CFG_TYPE_INT:
            keyLen = snprintf_s(key, sizeof(key), sizeof(key) - 1, "%s", row->key);
            valLen = snprintf_s(value, sizeof(value), sizeof(value) - 1, "%d", p1);
            break;
        // The instance becomes part of the key. Message 9 with p1 37 and p2 5 stores "5" under
        // "AUDIO.OUTPUT_GAIN.37".
        case AUD_CFG_TYPE_MULTI:
            keyLen = snprintf_s(key, sizeof(key), sizeof(key) - 1, "%s.%d", row->key, p1);
            valLen = snprintf_s(value, sizeof(value), sizeof(value) - 1, "%d", p2);
            AUD_TRACE(AUDIO_TRACE_INFO, "[%s] config multi val key: %s, value: %s", __func__, key, value);
            break;
        default:
            AUD_TRACE(AUDIO_TRACE_INFO, "[%s] Unsupport type of  CFG. type:[%d]", __func__, static_cast<int>(row->type));
            return -1;
    }
    // A negative length means that the text did not fit or could not be formatted; a cut-off key
    // must not be stored, as it would name another setting.
    if (keyLen < 0 || valLen < 0) {
        AUD_TRACE(AUDIO_TRACE_INFO, "[%s] Transfer cfg item failed. msgId:[%d] p1[%d] p2[%d]", __func__, msg->msgId, p1, p2);
        return -1;
    }
    NuviOmConfigItem item{};
    if (NuviOmConfigcopyStr2Key(&item.key, key) != 0 || NuviOmConfigcopyStr2Val(&item.value, value) != 0) {
        AUD_TRACE(AUDIO_TRACE_INFO, "[%s] Transfer cfg item failed. msgId:[%d] p1[%d] p2[%d]", __func__, msg->msgId, p1, p2);
        return -1;
    }
    return static_cast<i32>(NuviOmConfigStringSet(&item));
}

// A negative instance means the plain key; from 0 up it is appended, so AUDIO.INPUT_ENABLE with
// instance 3 becomes "AUDIO.INPUT_ENABLE.3". Local failures return 1, otherwise the store's own
// result is passed on.
u32 AudioConfigSaveValue(const char *key, i32 instance, i32 value)
{
    if (key == nullptr) {
        AUD_CFG_STORM("configName is null\n");
        return 1;
    }
    char name[NUVI_OM_CONFIG_KEY_SIZE] = {};
    int res = instance >= 0 ? snprintf_s(name, sizeof(name), sizeof(name) - 1, "%s.%d", key, instance)
                            : snprintf_s(name, sizeof(name), sizeof(name) - 1, "%s", key);
    if (res < 0) {
        AUD_CFG_STORM("sprintf failed res:[%d]", res);
        return 1;
    }
    NuviOmConfigItem item{};
    if (NuviOmConfigcopyStr2Key(&item.key, name) != 0) {
        AUD_CFG_STORM("Copy %s to config error.", name);
        return 1;
    }
    if (NuviOmConfigsetIntValue(&item.value, value) != 0) {
        AUD_CFG_STORM("Copy %d to config error.", static_cast<int>(value));
        return 1;
    }
    return NuviOmConfigStringSet(&item);
}

// *value is written only on success, so a caller's preset survives a failure. Negative numbers
// come back in unsigned form and have to be cast by the caller.
u32 ConfigGetInt(const char *key, u32 *value, u8 useDefault)
{
    if (key == nullptr) {
        AUD_CFG_STORM("configName is null\n");
        return 1;
    }
    if (value == nullptr) {
        AUD_CFG_STORM("value is null\n");
        return 1;
    }
    // One item serves both ways: it carries the key into the getter and the text back out.
    NuviOmConfigItem item{};
    if (NuviOmConfigcopyStr2Key(&item.key, key) != 0) {
        AUD_CFG_STORM("Copy %s to config error.", key);
        return 1;
    }
    u32 ret = useDefault != 0 ? NuviOmConfigStringGetDefault(&item) : NuviOmConfigStringGet(&item);
    if (ret != 0) {
        AUD_CFG_STORM("Get %s: failed ret = %u.", key, ret);
        return ret;
    }
    // "0" and "0abc" are accepted as 0, while "-0" and " 0" are refused because their first
    // character is not '0'.
    i32 number = 0;
    // a text that reads as 0 counts only when it is written as 0
    if (!ParseDecimal(item.value.text, &number) || (number == 0 && item.value.text[0] != '0')) {
        AUD_CFG_STORM("Copy Config Value to %s failed.", key);
        return 1;
    }
    *value = static_cast<u32>(number);
    return 0;
}

u32 NuviOmConfigSetAudioMicMute(u32 type, u8 mute)
{
    // This number selects the plain AUDIO.MUTE key. The numbers below it are instances of
    // AUDIO.INPUT_ENABLE, so type 5 is stored under "AUDIO.INPUT_ENABLE.5".
    const u32 kMainMic = 82;
    if (type > kMainMic || mute > 1) {
        AUD_CFG_STORM("Set MicMute failed, Bad param type[%u] enable[%u].", type, static_cast<u32>(mute));
        return 1;
    }
    if (type == kMainMic) {
        return AudioConfigSaveValue("AUDIO.MUTE", -1, mute);
    }
    return AudioConfigSaveValue("AUDIO.INPUT_ENABLE", static_cast<i32>(type), mute);
}

u32 NuviOmConfigGetAudioOutputMainGain(u8 *gain)
{
    if (gain == nullptr) {
        AUD_CFG_STORM("gain should not be null");
        return 1;
    }
    u32 value = 0;
    // The suffix is the instance, in the same key form that AudioApplyConfig and
    // AudioConfigSaveValue write.
    u32 ret = ConfigGetInt("AUDIO.OUTPUT_GAIN.37", &value, 0);
    if (ret != 0) {
        return ret;
    }
    // The comparison is unsigned, so a stored -1 arrives as 4294967295 and is refused too. It has
    // to come before the cast to u8, which would cut a larger number down to its low byte. On
    // failure *gain stays unchanged.
    if (value > AUD_CFG_MAIN_OUT_GAIN_MAX) {
        AUD_CFG_STORM("Got OutputMainGain invalid value[%d].", static_cast<int>(value));
        return 1;
    }
    *gain = static_cast<u8>(value);
    NuviOmLogStormLogRecord(3, 0, kIfSource, static_cast<u8>(sizeof(kIfSource) - 1), __LINE__,
                            "Got AudioOutputMainGain:%d success.", static_cast<int>(value));
    return 0;
}
