/*
 * Engine-API message ids of NAEControl and the engine message ids they stand
 * for, and the two request classes: the response commands, answered
 * synchronously, and the engine-interface messages that carry data.
 */
#include <cstddef>

#include "nae_internal.h"

namespace {

struct NaeMsgPair {
    u32 naeId;
    u32 engId;
};

// Searched in order, first match wins.
const NaeMsgPair kNaeMsgMap[] = {
    {1002, MSG_FLASH_DATA},
    {2004, MSG_JITT_CTRL},
    {2006, MSG_ENC_HOLD},
    {2007, MSG_DEC_HOLD},
    {2008, MSG_GET_ENC_PARAM},
    {2009, MSG_GET_DEC_PARAM},
    {1005, MSG_SET_INSTTALL_ATION},
    {1501, MSG_INPUT_GAIN},
    {1502, MSG_INPUT_SWITCH},
    {1503, MSG_SET_OUTPUT_GAIN},
    {1504, MSG_OUTPUT_SWITCH},
    {1505, MSG_LOCAL_MIC_MUTE},
    {1506, MSG_LOCAL_SPK_QUIET},
    {1507, MSG_COMPOUND_GAIN},
    {1508, MSG_PLAY_COMPOUND},
    {1509, MSG_OUTPUT_MODE},
    {1510, MSG_LINEIN_MODE},
    {1511, MSG_VOL_INFO_SWITCH},
    {1512, MSG_SET_UAC_GAIN},
    {1513, MSG_MIC_ARRAY_MODE},
    {1514, MSG_OPS_INSERT},
    {1515, MSG_CANON_POWER},
    {1516, MSG_DEV_STREAM_CONNECT},
    {1517, MSG_DEV_STREAM_DISCONNECT},
    {1539, MSG_SET_STREAM_DELAY},
    {1541, MSG_SET_ENC_SEND_GAIN},
    {1542, MSG_VOLUME_ENABLE},
    {1551, MSG_DOA_ENABLE},
    {1552, MSG_BT_ENABLE},
    {1553, MSG_SET_OUTPUT_MODE},
    {1554, MSG_GET_OUTPUT_MODE_NUM},
    {1555, MSG_GET_OUTPUT_MODE_LIST},
    {1556, MSG_SET_LINEOUT_MODE},
    {1557, MSG_SYNC_MAIN_OUTPUT_INFO},
    {1518, MSG_SET_LOOP},
    {1519, MSG_SYS_SET_SPEAKER_VOLUME},
    {1520, MSG_SYS_SET_MIC_VOLUME},
    {1521, MSG_SYS_SET_MIC_MUTE},
    {1522, MSG_SYS_SET_SPEAKER_MUTE},
    {1523, MSG_IN_DEVICE_SWITCH},
    {1524, MSG_OUT_DEVICE_SWITCH},
    {1544, MSG_IN_DEVICE_MUTE},
    {1546, MSG_SET_OUT_DEVICE_MUTE},
    {1547, MSG_SET_IN_DEVICE_GAIN},
    {1548, MSG_SET_OUT_DEVICE_GAIN},
    {1545, MSG_SET_LINEIN_TYPE},
    {1525, MSG_GET_INPUT_DEV_STATUS},
    {1526, MSG_GET_OUTPUT_DEV_STATUS},
    {1527, MSG_SYS_GET_DEVICE_CAPS},
    {1528, MSG_MIC_RUN_MUTE},
    {1529, MSG_MOTOR_STATUS},
    {1530, MSG_SET_AUDIO_CAP},
    {1531, MSG_GET_AUDIO_CAP},
    {1532, MSG_GET_DEV_STATUS},
    {1533, MSG_AO_ENHANCE},
    {1534, MSG_OPS_PERM_SWITCH},
    {1535, MSG_SYNC_VID_TCP_DELAY},
    {1536, MSG_SET_INPUT_DEVICES},
    {1537, MSG_MA_REPORT_VERSION},
    {1538, MSG_MA_LINK_STATUS},
    {1543, MSG_ACTIVATE_DEVICE},
    {2001, MSG_OUT_STREAM_START},
    {2002, MSG_IN_STREAM_START},
    {2003, MSG_AUTH_DTMF_NO},
    {2005, MSG_FEC_SWITCH},
    {2010, MSG_DTMFTONE_ENABLE},
    {2011, MSG_SET_RCV_CODEC_CAP},
    {2022, MSG_GET_CODEC_CAPABILITY},
    {2012, MSG_SET_AUDIO_LOOP},
    {2013, MSG_REMOTE_PKT_LOSS},
    {2014, MSG_RESET_CODEC},
    {2015, MSG_CHAN_MIC_MUTE},
    {2016, MSG_CHAN_SPK_QUIET},
    {2017, MSG_GAIN_LEVEL_STEP},
    {2018, MSG_GAIN_STEP_BELOW_ZERO},
    {2019, MSG_RTP_DEC_BUF_CREATE},
    {2021, MSG_SET_ZOVEVE_MIN_RATE},
    {2501, MSG_LINEIN_LOCAL_OUT},
    {2502, MSG_LINEIN_TO_REMOTE},
    {2503, MSG_AEC_SET},
    {2504, MSG_ANS_SET},
    {2533, OUT_EFFECT_MODE},
    {2505, MSG_AGC_SET},
    {2506, MSG_EQ_SET},
    {2507, MSG_MUSIC_MODE},
    {2508, MSG_DNN_DENOISE_SWITCH},
    {2509, MSG_LEAK_THD},
    {2510, MSG_SET_LEAK_LEVEL},
    {2511, MSG_SET_MAEC_NLP_THRD},
    {2512, MSG_SET_MAEC_RES_FACTOR},
    {2513, MSG_SET_MAEC_RES_MAKERATE},
    {2514, MSG_SET_MAEC_RES1_UPFACT},
    {2515, MSG_SET_MAEC_RES2_UPFACT},
    {2516, MSG_SET_MAEC_MDF_UPDATE_THRD},
    {2517, MSG_SET_MAEC_SIN_LOW_THRD},
    {2518, MSG_SWITCH_MAEC_ANS_DYN},
    {2519, MSG_NOISE_MODE},
    {2520, MSG_ANDROID_UP_AGC_SET},
    {2521, MSG_SET_DEREVERB_PARAM},
    {2522, MSG_DNN_RES_SET},
    {2523, MSG_DNN_DEREVERB_SET},
    {2524, AUD_E_MSG_SET_LOCAL_VAD_SWITCH},
    {2525, MSG_BURST_DENOISE_LEVEL},
    {3001, MSG_SWITCH_FENCE},
    {3002, MSG_SET_FENCE_GRADE},
    {3003, MSG_SWITCH_SDLOCN},
    {3501, MSG_DIAG_GET_STATUS_INFO},
    {3502, MSG_SET_AUDIOPROXY_TRACE_ENABLE},
    {1001, MSG_TERM_SHUT_DOWN},
    {1003, MSG_SYS_CHECK_ENGINE_READY},
    {1004, MSG_TERMINAL_SLEEP},
    {1540, MSG_VIDEO_MIRROR_MODE},
    {2528, MSG_SET_FREQ_SHIFT_ENABLE},
    {2529, MSG_SET_FREQ_SHIFT},
    {2526, MSG_START_SF},
    {2527, MSG_STOP_SF},
    {2530, AUD_MSG_UNNAMED_2048},
    {2531, AUD_MSG_UNNAMED_2049},
    {2532, AUD_MSG_UNNAMED_2051},
    {2020, MSG_SET_WATER_MARK_INFO},
    {3004, MSG_SET_SDLOCN_ANGLE},
    {2534, MSG_HOWL_DECT_SET},
    {2535, MSG_SET_INPUT_EQ_PARAM},
    {2536, MSG_SET_ULTRA_PROJECTION_INFO},
    {2537, MSG_SET_ULTRASOUND_SEND},
    {2538, MSG_SET_ULTRASOUND_FIND},
    {2539, MSG_GET_ULTRAPROJECTION_DETECT_CODE},
    {2540, MSG_GET_HIGH_FRE_EXIST},
    {1549, MSG_SET_AUX_RESULT},
    {1550, MSG_SET_CONTEXT},
    {2023, MSG_SYS_GET_VOLUME_RANGE},
    {1558, MSG_SET_AIO_CALLBACK},
    {1559, MSG_SET_HDMI_FORCE_OUT},
    {1560, MSG_SET_OUT_HEIGHTEN},
    {1561, MSG_SOFTMIC_GAIN},
    {1562, MSG_SOFTMIC_GAIN_ENABLE},
};
static_assert(sizeof(kNaeMsgMap) / sizeof(kNaeMsgMap[0]) == 136, "136 engine-API id pairs");

// Engine-API ids above this pass unchanged; engine ids above the second.
constexpr u32 kNaeIdMax = 3502;
constexpr u32 kEngIdMax = 3800;

const u32 kResponseCmds[] = {
    MSG_GET_ENC_PARAM,        MSG_GET_DEC_PARAM,        MSG_GET_CODEC_CAPABILITY, MSG_GET_OUTPUT_DEV_STATUS,
    MSG_GET_INPUT_DEV_STATUS, MSG_DIAG_GET_STATUS_INFO, MSG_SYS_GET_DEVICE_CAPS,  MSG_GET_AUDIO_CAP,
    MSG_GET_DEV_STATUS,       MSG_SYS_GET_VOLUME_RANGE,
};
static_assert(sizeof(kResponseCmds) / sizeof(kResponseCmds[0]) == 10, "ten response commands");


template <size_t N> u32 InList(const u32 (&list)[N], u32 id)
{
    for (u32 entry : list) {
        if (entry == id) {
            return 1;
        }
    }
    return 0;
}

}  // namespace

extern "C" {

u32 AudNaeMsg2EngMsg(u32 naeId)
{
    if (naeId > kNaeIdMax) {
        return naeId;
    }
    for (const NaeMsgPair &pair : kNaeMsgMap) {
        if (pair.naeId == naeId) {
            return pair.engId;
        }
    }
    return naeId;
}

u32 AudEngMsg2NaeMsg(u32 engId)
{
    if (engId > kEngIdMax) {
        return engId;
    }
    for (const NaeMsgPair &pair : kNaeMsgMap) {
        if (pair.engId == engId) {
            return pair.naeId;
        }
    }
    return engId;
}

u32 AudIsResponseCmd(u32 naeId)
{
    return InList(kResponseCmds, AudNaeMsg2EngMsg(naeId));
}

}  // extern "C"
