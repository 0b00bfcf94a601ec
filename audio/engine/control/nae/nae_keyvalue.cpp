/*
 * The key/value controls of NAEControl: a set request carries text of
 * key=value pairs separated by semicolons, each pair matched against the
 * set table by key prefix and sent to AUDMCTRL as its engine message; a get
 * request carries one key, asked of AUDAM synchronously.
 */
#include <atomic>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "audm_ctrl.h"
#include "nae_internal.h"

namespace {

constexpr size_t kTokenMax = 63;  // characters kept of one key or value
constexpr size_t kPairsMax = 10;
constexpr size_t kKeyNameSkip = 25;  // the record keeps a row's key from its 26th character on

struct KvSetRow {
    const char *key;
    u32 engId;
    i32 min;
    i32 max;
    i32 eqBand;  // -1: not an EQ row
};

// Searched in this order; one pair may match several rows.
const KvSetRow kKvSetRows[] = {
    {"vendor.example-audio-ext-leak-level", MSG_SET_LEAK_LEVEL, 0, 3, -1},
    {"vendor.example-audio-ext-leak-thrd", MSG_LEAK_THD, 0, 100, -1},
    {"vendor.example-audio-ext-mdf-update-thrd", MSG_SET_MAEC_MDF_UPDATE_THRD, 1, 20, -1},
    {"vendor.example-audio-ext-res-makerate", MSG_SET_MAEC_RES_MAKERATE, 4, 64, -1},
    {"vendor.example-audio-ext-res1-upfact", MSG_SET_MAEC_RES1_UPFACT, 10, 30, -1},
    {"vendor.example-audio-ext-res2-upfact", MSG_SET_MAEC_RES2_UPFACT, 5, 20, -1},
    {"vendor.example-audio-ext-res-factor", MSG_SET_MAEC_RES_FACTOR, 4, 25, -1},
    {"vendor.example-audio-ext-age-enable", MSG_AGC_SET, 0, 1, -1},
    {"vendor.example-audio-ext-ans-dyn-enable", MSG_SWITCH_MAEC_ANS_DYN, 0, 1, -1},
    {"vendor.example-audio-ext-linein-mode", MSG_LINEIN_LOCAL_OUT, 0, 1, -1},
    {"vendor.example-audio-dereverb-level", MSG_SET_DEREVERB_PARAM, 0, 3, -1},
    {"vendor.example-audio-ext-music-mode", MSG_MUSIC_MODE, 0, 1, -1},
    {"vendor.example-audio-ext-eq-low-gain", MSG_EQ_SET, -6, 6, 0},
    {"vendor.example-audio-ext-eq-medium-gain", MSG_EQ_SET, -6, 6, 1},
    {"vendor.example-audio-ext-eq-high-gain", MSG_EQ_SET, -6, 6, 2},
    {"vendor.example-audio-ext-linein-snd-remote", MSG_LINEIN_TO_REMOTE, 0, 1, -1},
    {"vendor.example-audio-ext-av-sync-delay", MSG_SYNC_VID_TCP_DELAY, 0, 300, -1},
    {"vendor.example-audio-ext-voice-screen-scope", MSG_SET_FENCE_GRADE, 1, 2, -1},
    {"vendor.example-audio-ext-voice-screen-enable", MSG_SWITCH_FENCE, 0, 1, -1},
    {"vendor.example-audio-ext-up-gain", MSG_ANDROID_UP_AGC_SET, -12, 12, -1},
    {"vendor.example-audio-ext-ans-level", MSG_BURST_DENOISE_LEVEL, 0, 3, -1},
    {"vendor.example-audio-ext-ao-enhance", MSG_AO_ENHANCE, 0, 1, -1},
    {"vendor.example-audio-ext-auxstream-port", MSG_ANDROD_UPSTREAM_PORT, 0, 7, -1},
    {NAE_KEY_AEC_ENABLE, AUD_MSG_ANDROID_FLAG_KEY, 0, 1, -1},
    {NAE_KEY_RECORDPLAY_ENABLE, AUD_MSG_ANDROID_FLAG_KEY, 0, 1, -1},
    {"bt_wbs", MSG_SCO_SAMPLE_SWITCH, 0, 1, -1},
    {"A2dpSuspended", MSG_SCO_PAUSE, 0, 1, -1},
};
static_assert(sizeof(kKvSetRows) / sizeof(kKvSetRows[0]) == 27, "27 key/value set rows");

struct KvGetRow {
    const char *key;
    u32 engId;
};
const KvGetRow kKvGetRows[] = {
    {"vendor.example-audio-ext-voice-screen-vad", MSG_GET_FENCE_VAD},
    {"vendor.example-audio-ext-voice-screen-cap", MSG_GET_FENCE_CAP},
};

// The flags of the two flag keys, read by the android stream on its own thread.
std::atomic<u32> g_aecEnable{0};
std::atomic<u32> g_recordPlayEnable{0};

struct Token {
    char text[kTokenMax + 1];
};

void KeepToken(Token *token, const char *text)
{
    size_t len = strlen(text);
    if (len > kTokenMax) {
        NAE_LOG_ERR("strncpy_s failed, len:%d, pStr:%s", static_cast<int>(len), text);
        len = kTokenMax;
    }
    memcpy(token->text, text, len);
    token->text[len] = '\0';
}

// The integer of a value text; 0 for none, and bounded to 32 bits.
i32 ValueOf(const char *text)
{
    long long value = strtoll(text, nullptr, 10);
    if (value > INT32_MAX) {
        return INT32_MAX;
    }
    if (value < INT32_MIN) {
        return INT32_MIN;
    }
    return static_cast<i32>(value);
}

void Translate(const Token &key, Token *value)
{
    const char *word = nullptr;
    if (strcmp(key.text, "bt_wbs") == 0) {
        word = strcmp(value->text, "off") == 0 ? "0" : (strcmp(value->text, "on") == 0 ? "1" : nullptr);
    } else if (strcmp(key.text, "A2dpSuspended") == 0) {
        word = strcmp(value->text, "false") == 0 ? "0" : (strcmp(value->text, "true") == 0 ? "1" : nullptr);
    }
    if (word != nullptr) {
        KeepToken(value, word);
    }
}

const char *KeyName(const KvSetRow &row)
{
    return strlen(row.key) > kKeyNameSkip ? row.key + kKeyNameSkip : "";
}

// The flag keys also tell AUDAO.
void SetFlag(const KvSetRow &row, i32 value)
{
    u32 flagMsg;
    if (strcmp(row.key, NAE_KEY_AEC_ENABLE) == 0) {
        g_aecEnable.store(static_cast<u32>(value));
        flagMsg = AUD_MSG_ANDROID_AEC_FLAG;
    } else if (strcmp(row.key, NAE_KEY_RECORDPLAY_ENABLE) == 0) {
        g_recordPlayEnable.store(static_cast<u32>(value));
        flagMsg = AUD_MSG_ANDROID_RECORDPLAY_FLAG;
    } else {
        return;
    }
    AudioMsg flag{};
    flag.msgId = static_cast<u16>(flagMsg);
    flag.sdwParam1 = static_cast<u64>(static_cast<i64>(value));
    (void)AudsTransferMsg2DstCpu(AudMsgMasterCpu(), AUD_TASK_AIANDROID, AUD_TASK_AUDAO, &flag, 0);
}

// One matching row: the running message takes its id and the value.
u32 SendRow(const KvSetRow &row, i32 value, AudioMsg *msg)
{
    msg->msgId = static_cast<u16>(row.engId);
    msg->sdwParam1 = static_cast<u64>(static_cast<i64>(value));
    u32 ret;
    if (value < row.min || value > row.max) {
        NAE_LOG_ERR("value overflow Out-of-range[%d, %d], uwMsgID[%d] value[%d]", row.min, row.max,
                    static_cast<int>(msg->msgId), value);
        ret = 1;
    } else {
        if (row.eqBand >= 0) {
            msg->sdwParam2 = static_cast<u64>(static_cast<i64>(value));
            msg->sdwParam1 = static_cast<u64>(row.eqBand);
        }
        SetFlag(row, value);
        ret = AudsTransferMsg2DstCpu(AudMsgMasterCpu(), AUD_TASK_API, AUD_TASK_AUDMCTRL, msg, 0);
    }
    NAE_LOG_INFO("Auds Transfer Msg2DstCpu uwMsgID[%d] sdwParam1[%d] ret[%d]", static_cast<int>(msg->msgId),
                 static_cast<int>(static_cast<i64>(msg->sdwParam1)), static_cast<int>(ret));
    AudmCtrlRecAndroidMsg(AUD_TASK_AUDMCTRL, msg, KeyName(row));
    return ret;
}

u32 NAEFetchAndKeyAndGetValue(const char *key, u32 engId, u32 *valueOut)
{
    AudioMsg msg{};
    msg.taskId = AUD_TASK_AIANDROID;
    msg.msgId = static_cast<u16>(engId);
    TagMsgBlock *response = nullptr;
    u32 ret = AudioTransferSynMsg(AUD_MSG_PROC_NAME, AUD_TASK_AUDAM, &msg, &response, 0);
    if (ret != AUD_ENG_OK) {
        NAE_TRACE_ERR("[%s]trans msg[%d] failed, ret:%d", __func__, static_cast<int>(engId), static_cast<int>(ret));
    } else if (response != nullptr && response->data != nullptr && response->dataLen == sizeof(u32)) {
        u32 value;
        memcpy(&value, response->data, sizeof(value));
        *valueOut = value;
        NAE_LOG_INFO("[%s]=[%d]]", key, static_cast<int>(value));
    } else {
        // No value was read: not a success.
        NAE_TRACE_ERR("[%s]msg[%d] answered without a value", __func__, static_cast<int>(engId));
        ret = NAE_RESULT_FAILED;
    }
    if (response != nullptr) {
        (void)OsMsgSynRespFree(response);
    }
    return ret;
}

}  // namespace

extern "C" {

u32 NAEGetAecEnableFlag(void)
{
    return g_aecEnable.load();
}

u32 NAEGetRecordPlayFlag(void)
{
    return g_recordPlayEnable.load();
}

u32 NAESetKeyValue(NAEControlInfo *info, const AudioMsg *request)
{
    u32 respMsgId = AudNaeMsg2EngMsg(info->cmd);
    if (info->extArgs == nullptr || info->extLen < 1 || static_cast<u32>(info->extLen) > NAE_KV_TEXT_MAX) {
        NAE_TRACE_ERR("[%s]no key/value text, len[%d]", __func__, info->extLen);
        NAEFinishControl(info, respMsgId, 1, nullptr, 0);
        return 1;
    }
    char text[NAE_KV_TEXT_MAX + 1] = {0};
    memcpy(text, info->extArgs, static_cast<size_t>(info->extLen));
    NAE_LOG_INFO("receive len[%d] keyvalue: [%s]", info->extLen, text);

    Token tokens[kPairsMax * 2];
    size_t count = 0;
    char *save = nullptr;
    for (char *word = strtok_r(text, ";=", &save); word != nullptr && count < kPairsMax * 2;
         word = strtok_r(nullptr, ";=", &save)) {
        KeepToken(&tokens[count++], word);
    }

    AudioMsg msg = *request;
    u32 result = 1;
    for (size_t i = 0; i + 1 < count; i += 2) {
        const Token &key = tokens[i];
        Token &value = tokens[i + 1];
        Translate(key, &value);
        size_t keyLen = strlen(key.text);
        for (const KvSetRow &row : kKvSetRows) {
            if (strncmp(row.key, key.text, keyLen) != 0) {
                continue;
            }
            result = SendRow(row, ValueOf(value.text), &msg);
            respMsgId = msg.msgId;
        }
    }
    NAEFinishControl(info, respMsgId, result, nullptr, 0);
    return result;
}

u32 NAEGetKeyValue(NAEControlInfo *info)
{
    if (info->extArgs == nullptr) {
        NAE_TRACE_ERR("[%s]Check pointer Failed ! %s is NULL ~!", __func__, "extArgs");
        return NAE_RESULT_FAILED;
    }
    bool lengthOk = info->extLen >= 1 && static_cast<u32>(info->extLen) <= NAE_KV_TEXT_MAX;
    NAE_LOG_INFO("receive len[%d] keyvalue: [%.*s]", info->extLen, lengthOk ? info->extLen : 0,
                 static_cast<const char *>(info->extArgs));
    u32 code = 1;  // nothing asked
    if (lengthOk) {
        char key[NAE_KV_TEXT_MAX + 1] = {0};
        memcpy(key, info->extArgs, static_cast<size_t>(info->extLen));
        for (const KvGetRow &row : kKvGetRows) {
            if (strncmp(row.key, key, static_cast<size_t>(info->extLen)) == 0) {
                code = NAEFetchAndKeyAndGetValue(key, row.engId, &info->result);
                break;
            }
        }
    }
    NAE_LOG_INFO("NAEFetch And Key And GetValue value: [%d], ret[%d]", static_cast<int>(info->result),
                 static_cast<int>(code));
    NAEFinishControl(info, code, info->result, nullptr, 0);
    return code;
}

}  // extern "C"
