/*
 * Message ids of the audio engine and their names. Master messages (ids 0
 * to 777) are the reports that reach the master control task; engine
 * messages (ids 1001 to 3800) are the requests and reports between all
 * other tasks. Each id is defined once, in the two lists below, from which
 * the enumerations and the name tables are built. Where one name text
 * stands at two ids, the second constant carries a mark (AUDM_ for the
 * master's copy, a trailing 2 in the engine list); the name text stays.
 */
#ifndef AUD_MSG_ID_H
#define AUD_MSG_ID_H

#include "nuvi_base.h"

/* Turns two lists of message ids into enumerations through one row macro, adds a handful of ids as
   plain macros, and declares the lookups that work on these numbers. Each list row carries the
   constant, the number and the text together, so a change to a row reaches everything expanded
   from that list. The two lists use separate number ranges, 0 to 777 and 1001 upwards, and each
   has its own name lookup, so a caller must know which kind of id it holds before asking for the
   name. The lookups answer an unknown id, mode or task with a fixed text instead of null, which
   lets a trace print the result directly. AudCheckDataMsg decides from the id alone how the two
   message parameters are to be read. */
NUVI_EXTERN_C_BEGIN

/* X(constant, id, name text) */
#define AUD_MASTER_MSG_LIST(X)                                                                                         \
    X(MSG_SLAVE_VERSION, 0, "MSG_SLAVE_VERSION")                                                                       \
    X(AUDM_MSG_HEART_BEAT_TIMER, 1, "MSG_HEART_BEAT_TIMER")                                                            \
    X(MSG_HEART_BEAT_TO_MASTER, 2, "MSG_HEART_BEAT_TO_MASTER")                                                         \
    X(MSG_SLAVE_INIT_OK, 3, "MSG_SLAVE_INIT_OK")                                                                       \
    X(MSG_SLAVE_CFG_OK, 4, "MSG_SLAVE_CFG_OK")                                                                         \
    X(MSG_SLAVE_LOG, 5, "MSG_SLAVE_LOG")                                                                               \
    X(MSG_SLAVE_DEV_TERMINATE_OK, 6, "MSG_SLAVE_DEV_TERMINATE_OK")                                                     \
    X(MSG_SYS_BUTT, 7, "MSG_SYS_BUTT")                                                                                 \
    X(MSG_MA_KEY_SWITCH, 8, "MSG_MA_KEY_SWITCH")                                                                       \
    X(MSG_SYS_GET_AO_DEV_INFO, 9, "MSG_SYS_GET_AO_DEV_INFO")                                                           \
    X(MSG_SYS_GET_AI_DEV_INFO, 10, "MSG_SYS_GET_AI_DEV_INFO")                                                          \
    X(MSG_SYS_INPUT_DEV_EVENT, 11, "MSG_SYS_INPUT_DEV_EVENT")                                                          \
    X(MSG_SYS_OUTPUT_DEV_EVENT, 12, "MSG_SYS_OUTPUT_DEV_EVENT")                                                        \
    X(MSG_SYS_IN_DEV_GAIN_CHANGE, 13, "MSG_SYS_IN_DEV_GAIN_CHANGE")                                                    \
    X(MSG_SYS_OUT_DEV_GAIN_CHANGE, 14, "MSG_SYS_OUT_DEV_GAIN_CHANGE")                                                  \
    X(MSG_SYS_EVENT_IN_DEVICE_DEFAULT_CHANGE, 15, "MSG_SYS_EVENT_IN_DEVICE_DEFAULT_CHANGE")                            \
    X(MSG_SYS_EVENT_OUT_DEVICE_DEFAULT_CHANGE, 16, "MSG_SYS_EVENT_OUT_DEVICE_DEFAULT_CHANGE")                          \
    X(MSG_SYS_DEV_LITS_CHANGE, 17, "MSG_SYS_DEV_LITS_CHANGE")                                                          \
    X(MSG_ENC_STREAM, 20, "MSG_ENC_STREAM")                                                                            \
    X(MSG_SLOT_DATA, 21, "MSG_SLOT_DATA")                                                                              \
    X(MSG_MIC_ARRAY_ACK, 22, "MSG_MIC_ARRAY_ACK")                                                                      \
    X(AUDM_MSG_MA_LINK_STATUS, 23, "MSG_MA_LINK_STATUS")                                                               \
    X(MSG_MA_ENABLE_STATUS, 24, "MSG_MA_ENABLE_STATUS")                                                                \
    X(MSG_CAPTURE_DATA, 25, "MSG_CAPTURE_DATA")                                                                        \
    X(MSG_MAEC_PARAM_RSP, 26, "MSG_MAEC_PARAM_RSP")                                                                    \
    X(MSG_DECODE_ERR, 27, "MSG_DECODE_ERR")                                                                            \
    X(MSG_REPORT_DEC_INFO, 28, "MSG_REPORT_DEC_INFO")                                                                  \
    X(MSG_REPORT_ENC_INFO, 29, "MSG_REPORT_ENC_INFO")                                                                  \
    X(MSG_RESET_DEC_INFO, 30, "MSG_RESET_DEC_INFO")                                                                    \
    X(MSG_RESET_ENC_INFO, 31, "MSG_RESET_ENC_INFO")                                                                    \
    X(MSG_ENCODE_BANDWIDTH, 32, "MSG_ENCODE_BANDWIDTH")                                                                \
    X(AUDM_MSG_RTCP_STREAM, 33, "MSG_RTCP_STREAM")                                                                     \
    X(MSG_ANGLE_RESULT, 34, "MSG_ANGLE_RESULT")                                                                        \
    X(MSG_PHASE_REPORT, 35, "MSG_PHASE_REPORT")                                                                        \
    X(AUDM_MSG_MSC_DELAY_TEST, 36, "MSG_MSC_DELAY_TEST")                                                               \
    X(MSG_MIC_INFO_TO_MC, 768, "MSG_MIC_INFO_TO_MC")                                                                   \
    X(MSG_SYNC_STATUS_TO_MASTER, 769, "MSG_SYNC_STATUS_TO_MASTER")                                                     \
    X(MSG_PLAY_PCM_END_NOTIFY, 770, "MSG_PLAY_PCM_END_NOTIFY")                                                         \
    X(MSG_PLAY_COMPOUND_NOTIFY, 771, "MSG_PLAY_COMPOUND_NOTIFY")                                                       \
    X(MSG_SOFT_UP_DATA, 772, "MSG_SOFT_UP_DATA")                                                                       \
    X(MSG_CLOUD_CONFERENCE_AUX_SWITCH, 773, "MSG_CLOUD_CONFERENCE_AUX_SWITCH")                                         \
    X(AUDM_E_MSG_LOCAL_VAD, 774, "AUDM_E_MSG_LOCAL_VAD")                                                               \
    X(MSG_FENCE_VAD, 775, "MSG_FENCE_VAD")                                                                             \
    X(MSG_AUDIO_CAP, 776, "MSG_AUDIO_CAP")                                                                             \
    X(MSG_IS_HOWL, 777, "MSG_IS_HOWL")

#define AUD_ENGINE_MSG_LIST(X)                                                                                         \
    X(MSG_QUIT, 1001, "MSG_QUIT")                                                                                      \
    X(MSG_QUIT_ACK, 1002, "MSG_QUIT_ACK")                                                                              \
    X(MSG_FLASH_DATA, 1003, "MSG_FLASH_DATA")                                                                          \
    X(MSG_TERMINAL_TYPE, 1004, "MSG_TERMINAL_TYPE")                                                                    \
    X(MSG_TERMINAL_SLEEP, 1005, "MSG_TERMINAL_SLEEP")                                                                  \
    X(MSG_TASK_DRIVE_MODE, 1006, "MSG_TASK_DRIVE_MODE")                                                                \
    X(MSG_HEART_BEAT_TO_SLAVE, 1007, "MSG_HEART_BEAT_TO_SLAVE")                                                        \
    X(MSG_SLAVE_HEART_BEAT_TIMER, 1008, "MSG_SLAVE_HEART_BEAT_TIMER")                                                  \
    X(MSG_CPU_CONFIG, 1009, "MSG_CPU_CONFIG")                                                                          \
    X(MSG_CAP_SET, 1010, "MSG_CAP_SET")                                                                                \
    X(MSG_SET_SAMPLERATE_AND_FRAMELEN, 1011, "MSG_SET_SAMPLERATE_AND_FRAMELEN")                                        \
    X(MSG_SET_AUDDEV_TERMINATE, 1012, "MSG_SET_AUDDEV_TERMINATE")                                                      \
    X(MSG_SET_INPUT_GAIN, 1013, "MSG_SET_INPUT_GAIN")                                                                  \
    X(MSG_SET_OUTPUT_GAIN, 1014, "MSG_SET_OUTPUT_GAIN")                                                                \
    X(MSG_GET_INPUT_DEV_STATUS, 1015, "MSG_GET_INPUT_DEV_STATUS")                                                      \
    X(MSG_GET_OUTPUT_DEV_STATUS, 1016, "MSG_GET_OUTPUT_DEV_STATUS")                                                    \
    X(MSG_SYS_GET_DEVICE_CAPS, 1017, "MSG_SYS_GET_DEVICE_CAPS")                                                        \
    X(MSG_SYS_SET_MIC_VOLUME, 1018, "MSG_SYS_SET_MIC_VOLUME")                                                          \
    X(MSG_SYS_SET_MIC_MUTE, 1019, "MSG_SYS_SET_MIC_MUTE")                                                              \
    X(MSG_SYS_SET_SPEAKER_VOLUME, 1020, "MSG_SYS_SET_SPEAKER_VOLUME")                                                  \
    X(MSG_SYS_SET_SPEAKER_MUTE, 1021, "MSG_SYS_SET_SPEAKER_MUTE")                                                      \
    X(MSG_SYS_SET_OUTPUT_DEVICES, 1022, "MSG_SYS_SET_OUTPUT_DEVICES")                                                  \
    X(MSG_SYS_DRIVE_REPORT_AI, 1023, "MSG_SYS_DRIVE_REPORT_AI")                                                        \
    X(MSG_SYS_DRIVE_REPORT_AO, 1024, "MSG_SYS_DRIVE_REPORT_AO")                                                        \
    X(MSG_SYS_CHECK_ENGINE_READY, 1025, "MSG_SYS_CHECK_ENGINE_READY")                                                  \
    X(MSG_INPUT_GAIN, 1202, "MSG_INPUT_GAIN")                                                                          \
    X(MSG_OUTPUT_GAIN, 1203, "MSG_OUTPUT_GAIN")                                                                        \
    X(MSG_INPUT_SWITCH, 1204, "MSG_INPUT_SWITCH")                                                                      \
    X(MSG_OUTPUT_SWITCH, 1205, "MSG_OUTPUT_SWITCH")                                                                    \
    X(MSG_INPUT_INSERT, 1206, "MSG_INPUT_INSERT")                                                                      \
    X(MSG_OUTPUT_INSERT, 1207, "MSG_OUTPUT_INSERT")                                                                    \
    X(MSG_LOCAL_MIC_MUTE, 1208, "MSG_LOCAL_MIC_MUTE")                                                                  \
    X(MSG_LOCAL_SPK_QUIET, 1209, "MSG_LOCAL_SPK_QUIET")                                                                \
    X(MSG_AIO_MAP, 1210, "MSG_AIO_MAP")                                                                                \
    X(MSG_AUDIO_MAP, 1211, "MSG_AUDIO_MAP")                                                                            \
    X(MSG_COMPOUND_GAIN, 1212, "MSG_COMPOUND_GAIN")                                                                    \
    X(MSG_PLAY_COMPOUND, 1213, "MSG_PLAY_COMPOUND")                                                                    \
    X(MSG_MOTOR_STATUS, 1214, "MSG_MOTOR_STATUS")                                                                      \
    X(MSG_LINEOUT_MODE, 1215, "MSG_LINEOUT_MODE")                                                                      \
    X(MSG_OUTPUT_MODE, 1216, "MSG_OUTPUT_MODE")                                                                        \
    X(MSG_LINEIN_MODE, 1217, "MSG_LINEIN_MODE")                                                                        \
    X(MSG_VOL_INFO_SWITCH, 1218, "MSG_VOL_INFO_SWITCH")                                                                \
    X(MSG_VOLUME_SET_DELAY, 1219, "MSG_VOLUME_SET_DELAY")                                                              \
    X(MSG_LINE_OUT_INSERT, 1220, "MSG_LINE_OUT_INSERT")                                                                \
    X(MSG_LINE_IN_INSERT, 1221, "MSG_LINE_IN_INSERT")                                                                  \
    X(MSG_MA_SET_SLEEP, 1222, "MSG_MA_SET_SLEEP")                                                                      \
    X(MSG_SET_UAC_GAIN, 1223, "MSG_SET_UAC_GAIN")                                                                      \
    X(MSG_SYNC_MIC_KEY_CTRL, 1224, "MSG_SYNC_MIC_KEY_CTRL")                                                            \
    X(MSG_RTCP_STREAM, 1225, "MSG_RTCP_STREAM")                                                                        \
    X(MSG_OPS_PERM_SWITCH, 1226, "MSG_OPS_PERM_SWITCH")                                                                \
    X(MSG_SET_SR_ENABLE, 1227, "MSG_SET_SR_ENABLE")                                                                    \
    X(MSG_GAIN_LEVEL_STEP, 1228, "MSG_GAIN_LEVEL_STEP")                                                                \
    X(MSG_GAIN_STEP_BELOW_ZERO, 1229, "MSG_GAIN_STEP_BELOW_ZERO")                                                      \
    X(MSG_TARVO_GAIN_CHANGE, 1230, "MSG_TARVO_GAIN_CHANGE")                                                            \
    X(MSG_ENABLE_AO_SPLIT, 1231, "MSG_ENABLE_AO_SPLIT")                                                                \
    X(MSG_ENABLE_SELECT_SPK, 1232, "MSG_ENABLE_SELECT_SPK")                                                            \
    X(MSG_SET_OUTPUT_DEVICES, 1233, "MSG_SET_OUTPUT_DEVICES")                                                          \
    X(MSG_SET_INPUT_DEVICES, 1234, "MSG_SET_INPUT_DEVICES")                                                            \
    X(MSG_INPUT_CHANNEL_GAIN, 1235, "MSG_INPUT_CHANNEL_GAIN")                                                          \
    X(MSG_OUTPUT_CHANNEL_GAIN, 1236, "MSG_OUTPUT_CHANNEL_GAIN")                                                        \
    X(MSG_CHANNEL_MUTE, 1237, "MSG_CHANNEL_MUTE")                                                                      \
    X(MSG_TERM_SHUT_DOWN, 1238, "MSG_TERM_SHUT_DOWN")                                                                  \
    X(MSG_INIT_MONITOR_DEVICE_CAPS, 1239, "MSG_INIT_MONITOR_DEVICE_CAPS")                                              \
    X(MSG_SEND_TOCODECCPU_AI_DATA, 1240, "MSG_SEND_TOCODECCPU_AI_DATA")                                                \
    X(MSG_GET_DEVICE_VERSION, 1241, "MSG_GET_DEVICE_VERSION")                                                          \
    X(MSG_SET_USB_MIC_STATUS, 1242, "MSG_SET_USB_MIC_STATUS")                                                          \
    X(MSG_SET_USB_MIC_CARD_ID, 1243, "MSG_SET_USB_MIC_CARD_ID")                                                        \
    X(MSG_MONIT_EVENT_DATA, 1244, "MSG_MONIT_EVENT_DATA")                                                              \
    X(MSG_MONIT_EVENT_CTRL, 1245, "MSG_MONIT_EVENT_CTRL")                                                              \
    X(MSG_MIC_ARRAY_MODE, 1246, "MSG_MIC_ARRAY_MODE")                                                                  \
    X(MSG_OPS_INSERT, 1247, "MSG_OPS_INSERT")                                                                          \
    X(MSG_IN_DEVICE_SWITCH, 1248, "MSG_IN_DEVICE_SWITCH")                                                              \
    X(MSG_OUT_DEVICE_SWITCH, 1249, "MSG_OUT_DEVICE_SWITCH")                                                            \
    X(MSG_ANDROID_PLAYING, 1250, "MSG_ANDROID_PLAYING")                                                                \
    X(MSG_ANDROID_RECORDING, 1251, "MSG_ANDROID_RECORDING")                                                            \
    X(MSG_ANDROD_UPSTREAM_PORT, 1252, "MSG_ANDROD_UPSTREAM_PORT")                                                      \
    X(MSG_UAC_STREAM_STATE, 1253, "MSG_UAC_STREAM_STATE")                                                              \
    X(MSG_CANON_POWER, 1254, "MSG_CANON_POWER")                                                                        \
    X(MSG_DEV_STREAM_CONNECT, 1255, "MSG_DEV_STREAM_CONNECT")                                                          \
    X(MSG_DEV_STREAM_DISCONNECT, 1256, "MSG_DEV_STREAM_DISCONNECT")                                                    \
    X(MSG_ANDROID_OUT_DECODE_SOURCE, 1259, "MSG_ANDROID_OUT_DECODE_SOURCE")                                            \
    X(MSG_STREAM_LOOP, 1260, "MSG_STREAM_LOOP")                                                                        \
    X(MSG_TRIGGER_CLOUD_CONF_AUX_EVENT, 1261, "MSG_TRIGGER_CLOUD_CONF_AUX_EVENT")                                      \
    X(MSG_AUTO_MIC_OUT_STATE, 1262, "MSG_AUTO_MIC_OUT_STATE")                                                          \
    X(MSG_GET_DEV_STATUS, 1263, "MSG_GET_DEV_STATUS")                                                                  \
    X(MSG_INPUT_KEY_SWITCH, 1264, "MSG_INPUT_KEY_SWITCH")                                                              \
    X(MSG_SET_STREAM_DELAY, 1265, "MSG_SET_STREAM_DELAY")                                                              \
    X(MSG_DEBUG_INPUT_SWITCH, 1266, "MSG_DEBUG_INPUT_SWITCH")                                                          \
    X(MSG_ACTIVATE_DEVICE, 1267, "MSG_ACTIVATE_DEVICE")                                                                \
    X(MSG_VIDEO_MIRROR_MODE, 1268, "MSG_VIDEO_MIRROR_MODE")                                                            \
    X(MSG_IN_DEVICE_MUTE, 1270, "MSG_IN_DEVICE_MUTE")                                                                  \
    X(MSG_SET_LINEIN_TYPE, 1271, "MSG_SET_LINEIN_TYPE")                                                                \
    X(MSG_BSP_TEMP, 1272, "MSG_BSP_TEMP")                                                                              \
    X(MSG_SET_DRIVE_VQE, 1273, "MSG_SET_DRIVE_VQE")                                                                    \
    X(MSG_SET_OUT_DEVICE_MUTE, 1274, "MSG_SET_OUT_DEVICE_MUTE")                                                        \
    X(MSG_SET_IN_DEVICE_GAIN, 1275, "MSG_SET_IN_DEVICE_GAIN")                                                          \
    X(MSG_SET_OUT_DEVICE_GAIN, 1276, "MSG_SET_OUT_DEVICE_GAIN")                                                        \
    X(MSG_SET_ULTRA_PROJECTION_INFO, 1277, "MSG_SET_ULTRA_PROJECTION_INFO")                                            \
    X(MSG_SET_ULTRASOUND_SEND, 1278, "MSG_SET_ULTRASOUND_SEND")                                                        \
    X(MSG_SET_ULTRASOUND_FIND, 1279, "MSG_SET_ULTRASOUND_FIND")                                                        \
    X(MST_SET_ULTRASOUND_DETECT, 1280, "MST_SET_ULTRASOUND_DETECT")                                                    \
    X(MSG_GET_ULTRAPROJECTION_DETECT_CODE, 1281, "MSG_GET_ULTRAPROJECTION_DETECT_CODE")                                \
    X(MSG_GET_HIGH_FRE_EXIST, 1282, "MSG_GET_HIGH_FRE_EXIST")                                                          \
    X(MSG_SET_AUX_RESULT, 1283, "MSG_SET_AUX_RESULT")                                                                  \
    X(MSG_SET_CONTEXT, 1284, "MSG_SET_CONTEXT")                                                                        \
    X(MSG_SYNC_MAIN_OUTPUT_INFO, 1285, "MSG_SYNC_MAIN_OUTPUT_INFO")                                                    \
    X(MSG_SET_AIO_CALLBACK, 1286, "MSG_SET_AIO_CALLBACK")                                                              \
    X(MSG_SET_HDMI_FORCE_OUT, 1287, "MSG_SET_HDMI_FORCE_OUT")                                                          \
    X(MSG_SET_OUT_HEIGHTEN, 1288, "MSG_SET_OUT_HEIGHTEN")                                                              \
    X(MSG_SOFTMIC_GAIN, 1289, "MSG_SOFTMIC_GAIN")                                                                      \
    X(MSG_SCO_SAMPLE_SWITCH, 1290, "MSG_SCO_SAMPLE_SWITCH")                                                            \
    X(MSG_SCO_PAUSE, 1291, "MSG_SCO_PAUSE")                                                                            \
    X(MSG_SOFTMIC_GAIN_ENABLE, 1292, "MSG_SOFTMIC_GAIN_ENABLE")                                                        \
    X(MSG_CONF_BEGIN, 1501, "MSG_CONF_BEGIN")                                                                          \
    X(MSG_ADD_ENCODER, 1502, "MSG_ADD_ENCODER")                                                                        \
    X(MSG_DEL_ENCODER, 1503, "MSG_DEL_ENCODER")                                                                        \
    X(MSG_ADD_DECODER, 1504, "MSG_ADD_DECODER")                                                                        \
    X(MSG_DEL_DECODER, 1505, "MSG_DEL_DECODER")                                                                        \
    X(MSG_AUTH_DTMF_NO, 1506, "MSG_AUTH_DTMF_NO")                                                                      \
    X(MSG_CHAN_MIC_MUTE, 1507, "MSG_CHAN_MIC_MUTE")                                                                    \
    X(MSG_CHAN_SPK_QUIET, 1508, "MSG_CHAN_SPK_QUIET")                                                                  \
    X(MSG_SET_LOOP, 1509, "MSG_SET_LOOP")                                                                              \
    X(MSG_SYNC_VIDEO_DELAY, 1510, "MSG_SYNC_VIDEO_DELAY")                                                              \
    X(MSG_PLC_SWITCH, 1511, "MSG_PLC_SWITCH")                                                                          \
    X(MSG_ENCODE_STATUS, 1512, "MSG_ENCODE_STATUS")                                                                    \
    X(MSG_RTP_DATA, 1513, "MSG_RTP_DATA")                                                                              \
    X(MSG_JITT_CTRL, 1514, "MSG_JITT_CTRL")                                                                            \
    X(MSG_FEC_SWITCH, 1515, "MSG_FEC_SWITCH")                                                                          \
    X(MSG_ADD_CODEC_CAP, 1516, "MSG_ADD_CODEC_CAP")                                                                    \
    X(MSG_DEL_CODEC_CAP, 1517, "MSG_DEL_CODEC_CAP")                                                                    \
    X(MSG_RTP_ENC_BUF_ID, 1518, "MSG_RTP_ENC_BUF_ID")                                                                  \
    X(MSG_RTP_DEC_BUF_ID, 1519, "MSG_RTP_DEC_BUF_ID")                                                                  \
    X(MSG_RTP_DEC_BUF_CREATE, 1522, "MSG_RTP_DEC_BUF_CREATE")                                                          \
    X(MSG_RTP_BUF_CREATE, 1523, "MSG_RTP_BUF_CREATE")                                                                  \
    X(MSG_RTP_BUF_DESOTRY, 1524, "MSG_RTP_BUF_DESOTRY")                                                                \
    X(MSG_RTP_BUF_ACTIVE_ON, 1526, "MSG_RTP_BUF_ACTIVE_ON")                                                            \
    X(MSG_RTP_BUF_ACTIVE_OFF, 1527, "MSG_RTP_BUF_ACTIVE_OFF")                                                          \
    X(MSG_DEC_SITE_ACTIVE_SWITCH, 1528, "MSG_DEC_SITE_ACTIVE_SWITCH")                                                  \
    X(MSG_ENC_HOLD, 1529, "MSG_ENC_HOLD")                                                                              \
    X(MSG_DEC_HOLD, 1530, "MSG_DEC_HOLD")                                                                              \
    X(MSG_OUT_STREAM_START, 1531, "MSG_OUT_STREAM_START")                                                              \
    X(MSG_IN_STREAM_START, 1532, "MSG_IN_STREAM_START")                                                                \
    X(MSG_GET_ENC_PARAM, 1533, "MSG_GET_ENC_PARAM")                                                                    \
    X(MSG_GET_DEC_PARAM, 1534, "MSG_GET_DEC_PARAM")                                                                    \
    X(MSG_DTMFTONE_ENABLE, 1535, "MSG_DTMFTONE_ENABLE")                                                                \
    X(MSG_SET_ENC_SEND_GAIN, 1537, "MSG_SET_ENC_SEND_GAIN")                                                            \
    X(MSG_VOLUME_ENABLE, 1538, "MSG_VOLUME_ENABLE")                                                                    \
    X(MSG_SET_WATER_MARK_ENABLE, 1539, "MSG_SET_WATER_MARK_ENABLE")                                                    \
    X(MSG_SET_WATER_MARK_INFO, 1540, "MSG_SET_WATER_MARK_INFO")                                                        \
    X(MSG_SET_ZOVEVE_MIN_RATE, 1541, "MSG_SET_ZOVEVE_MIN_RATE")                                                        \
    X(MSG_DOA_ENABLE, 1545, "MSG_DOA_ENABLE")                                                                          \
    X(MSG_BT_ENABLE, 1546, "MSG_BT_ENABLE")                                                                            \
    X(MSG_SET_OUTPUT_MODE, 1547, "MSG_SET_OUTPUT_MODE")                                                                \
    X(MSG_GET_OUTPUT_MODE_NUM, 1548, "MSG_GET_OUTPUT_MODE_NUM")                                                        \
    X(MSG_GET_OUTPUT_MODE_LIST, 1549, "MSG_GET_OUTPUT_MODE_LIST")                                                      \
    X(MSG_SET_LINEOUT_MODE, 1550, "MSG_SET_LINEOUT_MODE")                                                              \
    X(MSG_RESET_DECFEC_PT, 1551, "MSG_RESET_DECFEC_PT")                                                                \
    X(MSG_CREATE_SEND_CHANNEL, 1802, "MSG_CREATE_SEND_CHANNEL")                                                        \
    X(MSG_CREATE_RCV_CHANNEL, 1803, "MSG_CREATE_RCV_CHANNEL")                                                          \
    X(MSG_SET_SEND_CODEC, 1804, "MSG_SET_SEND_CODEC")                                                                  \
    X(MSG_SET_RCV_CODEC, 1805, "MSG_SET_RCV_CODEC")                                                                    \
    X(MSG_SET_RCV_CODEC_CAP, 1806, "MSG_SET_RCV_CODEC_CAP")                                                            \
    X(MSG_DEL_SEND_CHANNEL, 1807, "MSG_DEL_SEND_CHANNEL")                                                              \
    X(MSG_DEL_RCV_CHANNEL, 1808, "MSG_DEL_RCV_CHANNEL")                                                                \
    X(MSG_DEL_SEND_CODEC, 1809, "MSG_DEL_SEND_CODEC")                                                                  \
    X(MSG_DEL_RCV_CODEC, 1810, "MSG_DEL_RCV_CODEC")                                                                    \
    X(MSG_SET_AUDIO_LOOP, 1811, "MSG_SET_AUDIO_LOOP")                                                                  \
    X(MSG_SET_LOCAL_CODEC_LOOP, 1812, "MSG_SET_LOCAL_CODEC_LOOP")                                                      \
    X(MSG_SET_CHANNEL_INPUT_VOL_SCALE, 1813, "MSG_SET_CHANNEL_INPUT_VOL_SCALE")                                        \
    X(MSG_SET_CHANNEL_OUTPUT_VOL_SCALE, 1814, "MSG_SET_CHANNEL_OUTPUT_VOL_SCALE")                                      \
    X(MSG_REMOTE_PKT_LOSS, 1815, "MSG_REMOTE_PKT_LOSS")                                                                \
    X(MSG_DEC_SITE_STREAM_INFO, 1816, "MSG_DEC_SITE_STREAM_INFO")                                                      \
    X(MSG_ENC_SITE_STREAM_INFO, 1817, "MSG_ENC_SITE_STREAM_INFO")                                                      \
    X(MSG_RESET_CODEC, 1818, "MSG_RESET_CODEC")                                                                        \
    X(MSG_DEL_DEC_CAP, 1819, "MSG_DEL_DEC_CAP")                                                                        \
    X(MSG_GET_CODEC_CAPABILITY, 1821, "MSG_GET_CODEC_CAPABILITY")                                                      \
    X(MSG_SYS_GET_VOLUME_RANGE, 1822, "MSG_SYS_GET_VOLUME_RANGE")                                                      \
    X(MSG_LINEIN_LOCAL_OUT, 2002, "MSG_LINEIN_LOCAL_OUT")                                                              \
    X(MSG_LINEIN_TO_REMOTE, 2003, "MSG_LINEIN_TO_REMOTE")                                                              \
    X(MSG_AEC_SET, 2004, "MSG_AEC_SET")                                                                                \
    X(MSG_DNN_RES_SET, 2005, "MSG_DNN_RES_SET")                                                                        \
    X(MSG_ANS_SET, 2006, "MSG_ANS_SET")                                                                                \
    X(MSG_AGC_SET, 2007, "MSG_AGC_SET")                                                                                \
    X(MSG_SET_EFFECT_MIC, 2008, "MSG_SET_EFFECT_MIC")                                                                  \
    X(MSG_EQ_SET, 2009, "MSG_EQ_SET")                                                                                  \
    X(MSG_MUSIC_MODE, 2010, "MSG_MUSIC_MODE")                                                                          \
    X(MSG_DNN_DENOISE_SWITCH, 2011, "MSG_DNN_DENOISE_SWITCH")                                                          \
    X(MSG_LEAK_THD, 2012, "MSG_LEAK_THD")                                                                              \
    X(MSG_SET_LEAK_LEVEL, 2013, "MSG_SET_LEAK_LEVEL")                                                                  \
    X(MSG_SET_MAEC_NLP_THRD, 2014, "MSG_SET_MAEC_NLP_THRD")                                                            \
    X(MSG_SET_MAEC_BLOCK, 2015, "MSG_SET_MAEC_BLOCK")                                                                  \
    X(MSG_SET_MAEC_RES_FACTOR, 2016, "MSG_SET_MAEC_RES_FACTOR")                                                        \
    X(MSG_SET_MAEC_RES_MAKERATE, 2017, "MSG_SET_MAEC_RES_MAKERATE")                                                    \
    X(MSG_SET_MAEC_RES1_UPFACT, 2018, "MSG_SET_MAEC_RES1_UPFACT")                                                      \
    X(MSG_SET_MAEC_RES2_UPFACT, 2019, "MSG_SET_MAEC_RES2_UPFACT")                                                      \
    X(MSG_SET_MAEC_MDF_UPDATE_THRD, 2020, "MSG_SET_MAEC_MDF_UPDATE_THRD")                                              \
    X(MSG_SET_MAEC_SIN_LOW_THRD, 2021, "MSG_SET_MAEC_SIN_LOW_THRD")                                                    \
    X(MSG_SWITCH_MAEC_ANS_DYN, 2022, "MSG_SWITCH_MAEC_ANS_DYN")                                                        \
    X(MSG_NOISE_MODE, 2023, "MSG_NOISE_MODE")                                                                          \
    X(MSG_MIC_RUN_MUTE, 2024, "MSG_MIC_RUN_MUTE")                                                                      \
    X(MSG_ENFORCE_INNER_SPK, 2025, "MSG_ENFORCE_INNER_SPK")                                                            \
    X(MSG_3A_WORK_MODE, 2026, "MSG_3A_WORK_MODE")                                                                      \
    X(MSG_RESET_MAEC_BUF, 2027, "MSG_RESET_MAEC_BUF")                                                                  \
    X(MSG_CAP_DATA_SET, 2028, "MSG_CAP_DATA_SET")                                                                      \
    X(MSG_SET_USB_SPK, 2029, "MSG_SET_USB_SPK")                                                                        \
    X(MSG_SET_USB_SPK_CARD_ID, 2030, "MSG_SET_USB_SPK_CARD_ID")                                                        \
    X(MSG_ANDROID_UP_AGC_SET, 2031, "MSG_ANDROID_UP_AGC_SET")                                                          \
    X(MSG_BURST_DENOISE_LEVEL, 2032, "MSG_BURST_DENOISE_LEVEL")                                                        \
    X(MSG_AO_ENHANCE, 2033, "MSG_AO_ENHANCE")                                                                          \
    X(MSG_SET_DEREVERB_PARAM, 2034, "MSG_SET_DEREVERB_PARAM")                                                          \
    X(MSG_DNN_DEREVERB_SET, 2035, "MSG_DNN_DEREVERB_SET")                                                              \
    X(MSG_DNN_DEREVERB_SET2, 2036, "MSG_DNN_DEREVERB_SET")                                                             \
    X(MSG_SET_INSTTALL_ATION, 2037, "MSG_SET_INSTTALL_ATION")                                                          \
    X(AUD_E_MSG_SET_LOCAL_VAD_SWITCH, 2038, "AUD_E_MSG_SET_LOCAL_VAD_SWITCH")                                          \
    X(MSG_SET_AUDIO_CAP, 2039, "MSG_SET_AUDIO_CAP")                                                                    \
    X(MSG_GET_AUDIO_CAP, 2040, "MSG_GET_AUDIO_CAP")                                                                    \
    X(MSG_SET_FREQ_SHIFT_ENABLE, 2041, "MSG_SET_FREQ_SHIFT_ENABLE")                                                    \
    X(MSG_SET_FREQ_SHIFT, 2042, "MSG_SET_FREQ_SHIFT")                                                                  \
    X(MSG_SET_32MS_ENABLE, 2043, "MSG_SET_32MS_ENABLE")                                                                \
    X(MSG_SET_AECKL_ENABLE, 2044, "MSG_SET_AECKL_ENABLE")                                                              \
    X(MSG_AM_VE_SET, 2045, "MSG_AM_VE_SET")                                                                            \
    X(MSG_START_SF, 2046, "MSG_START_SF")                                                                              \
    X(MSG_STOP_SF, 2047, "MSG_STOP_SF")                                                                                \
    X(MSG_DOVI_WIRE_STATUS, 2050, "MSG_DOVI_WIRE_STATUS")                                                              \
    X(OUT_EFFECT_MODE, 2052, "OUT_EFFECT_MODE")                                                                        \
    X(MSG_HOWL_DECT_SET, 2053, "MSG_HOWL_DECT_SET")                                                                    \
    X(MSG_SET_INPUT_EQ_PARAM, 2054, "MSG_SET_INPUT_EQ_PARAM")                                                          \
    X(MSG_AI_SET_INPUT_DEV, 2502, "MSG_AI_SET_INPUT_DEV")                                                              \
    X(MSG_PLAY_PCM, 2503, "MSG_PLAY_PCM")                                                                              \
    X(MSG_STOP_PLAY_PCM, 2504, "MSG_STOP_PLAY_PCM")                                                                    \
    X(MSG_SDLOCN_BEGIN, 2601, "MSG_SDLOCN_BEGIN")                                                                      \
    X(MSG_SET_MIC_CHECK, 2602, "MSG_SET_MIC_CHECK")                                                                    \
    X(MSG_SET_ANGLE_RANGE, 2603, "MSG_SET_ANGLE_RANGE")                                                                \
    X(MSG_START_CONSISTENCY, 2604, "MSG_START_CONSISTENCY")                                                            \
    X(MSG_CHECK_BOARD_MIC, 2605, "MSG_CHECK_BOARD_MIC")                                                                \
    X(MSG_SET_PHASE_PARAM, 2606, "MSG_SET_PHASE_PARAM")                                                                \
    X(MSG_START_PHASE_CHECK, 2607, "MSG_START_PHASE_CHECK")                                                            \
    X(MSG_START_L_SPK_CHECK, 2608, "MSG_START_L_SPK_CHECK")                                                            \
    X(MSG_START_R_SPK_CHECK, 2609, "MSG_START_R_SPK_CHECK")                                                            \
    X(MSG_SPK_POSITIVE, 2610, "MSG_SPK_POSITIVE")                                                                      \
    X(MSG_SWITCH_BACK_TALK, 2611, "MSG_SWITCH_BACK_TALK")                                                              \
    X(MSG_SET_SPK_PARAM, 2612, "MSG_SET_SPK_PARAM")                                                                    \
    X(MSG_SWITCH_TRACK, 2613, "MSG_SWITCH_TRACK")                                                                      \
    X(MSG_CONFIG_PARAM, 2614, "MSG_CONFIG_PARAM")                                                                      \
    X(MSG_SWITCH_FENCE, 2615, "MSG_SWITCH_FENCE")                                                                      \
    X(MSG_SET_FENCE_GRADE, 2616, "MSG_SET_FENCE_GRADE")                                                                \
    X(MSG_SWITCH_SDLOCN, 2617, "MSG_SWITCH_SDLOCN")                                                                    \
    X(MSG_ENABLE_SDLOCN, 2618, "MSG_ENABLE_SDLOCN")                                                                    \
    X(MSG_GET_FENCE_VAD, 2619, "MSG_GET_FENCE_VAD")                                                                    \
    X(MSG_GET_FENCE_CAP, 2620, "MSG_GET_FENCE_CAP")                                                                    \
    X(MSG_SET_SDLOCN_ANGLE, 2621, "MSG_SET_SDLOCN_ANGLE")                                                              \
    X(MSG_AUD_LAYER_BEGIN, 2701, "MSG_AUD_LAYER_BEGIN")                                                                \
    X(MSG_LAYER_WHOIS_MASTER, 2702, "MSG_LAYER_WHOIS_MASTER")                                                          \
    X(MSG_LAYER_HEARTBEAT, 2703, "MSG_LAYER_HEARTBEAT")                                                                \
    X(MSG_LAYER_CONNECT, 2704, "MSG_LAYER_CONNECT")                                                                    \
    X(MSG_LAYER_DISCONNECT, 2705, "MSG_LAYER_DISCONNECT")                                                              \
    X(MSG_LAYER_SUBSCRIBE_EVENT, 2706, "MSG_LAYER_SUBSCRIBE_EVENT")                                                    \
    X(MSG_LAYER_CANCEL_ALL_EVENT, 2707, "MSG_LAYER_CANCEL_ALL_EVENT")                                                  \
    X(MSG_LAYER_QUERY_SHM_SERVER, 2708, "MSG_LAYER_QUERY_SHM_SERVER")                                                  \
    X(MSG_IIS_TICK, 2802, "MSG_IIS_TICK")                                                                              \
    X(MSG_SET_EFF_SPK, 2803, "MSG_SET_EFF_SPK")                                                                        \
    X(MSG_HEADSETS_SWITCH, 2804, "MSG_HEADSETS_SWITCH")                                                                \
    X(MSG_MIX_START_TIMER, 2805, "MSG_MIX_START_TIMER")                                                                \
    X(MSG_AI_WRITE, 2806, "MSG_AI_WRITE")                                                                              \
    X(MSG_AO_READ, 2807, "MSG_AO_READ")                                                                                \
    X(MSG_AI_DATA, 2808, "MSG_AI_DATA")                                                                                \
    X(MSG_AI_DELAY, 2809, "MSG_AI_DELAY")                                                                              \
    X(MSG_REF_READ, 2810, "MSG_REF_READ")                                                                              \
    X(MSG_DSP_LIVE_TIMER, 2811, "MSG_DSP_LIVE_TIMER")                                                                  \
    X(MSG_AGC_AVGGAIN, 2812, "MSG_AGC_AVGGAIN")                                                                        \
    X(MSG_AAC_LD_PKT_INFO, 2813, "MSG_AAC_LD_PKT_INFO")                                                                \
    X(MSG_PLC_TEST, 2814, "MSG_PLC_TEST")                                                                              \
    X(MSG_MAEC_ROUTER_CFG, 2815, "MSG_MAEC_ROUTER_CFG")                                                                \
    X(MSG_MAEC_ECHO_NUM, 2816, "MSG_MAEC_ECHO_NUM")                                                                    \
    X(MSG_DEF_JIT_NUM, 2817, "MSG_DEF_JIT_NUM")                                                                        \
    X(MSG_ENC_PACK_TIMELEN, 2818, "MSG_ENC_PACK_TIMELEN")                                                              \
    X(MSG_RESET_MAEC, 2819, "MSG_RESET_MAEC")                                                                          \
    X(MSG_MAEC_DELTA, 2820, "MSG_MAEC_DELTA")                                                                          \
    X(MSG_JUST_JOIN_MEETING, 2821, "MSG_JUST_JOIN_MEETING")                                                            \
    X(MSG_FEC_ENC_CTRL, 2822, "MSG_FEC_ENC_CTRL")                                                                      \
    X(MSG_FEC_DEC_CTRL, 2823, "MSG_FEC_DEC_CTRL")                                                                      \
    X(MSG_FEC_ENC_CREATE, 2824, "MSG_FEC_ENC_CREATE")                                                                  \
    X(MSG_FEC_ENC_DEL, 2825, "MSG_FEC_ENC_DEL")                                                                        \
    X(MSG_FEC_DEC_CREATE, 2826, "MSG_FEC_DEC_CREATE")                                                                  \
    X(MSG_FEC_DEC_DEL, 2827, "MSG_FEC_DEC_DEL")                                                                        \
    X(MSG_SR_SWITCH, 2828, "MSG_SR_SWITCH")                                                                            \
    X(MSG_AM_PRO_DATA_TIMER, 2829, "MSG_AM_PRO_DATA_TIMER")                                                            \
    X(MSG_MICARR_NUM, 2830, "MSG_MICARR_NUM")                                                                          \
    X(MSG_MA_LINK_STATUS, 2831, "MSG_MA_LINK_STATUS")                                                                  \
    X(MSG_MA_REPORT_VERSION, 2832, "MSG_MA_REPORT_VERSION")                                                            \
    X(MSG_MIC_ARRAY_DIRECT_LOOP, 2833, "MSG_MIC_ARRAY_DIRECT_LOOP")                                                    \
    X(MSG_NOTIFY_SITE_ENCRYPE, 2834, "MSG_NOTIFY_SITE_ENCRYPE")                                                        \
    X(MSG_NOTIFY_AO_START, 2835, "MSG_NOTIFY_AO_START")                                                                \
    X(MSG_UPDATE_MAEC_SR, 2836, "MSG_UPDATE_MAEC_SR")                                                                  \
    X(MSG_QUE_SCAN, 2837, "MSG_QUE_SCAN")                                                                              \
    X(MSG_PSTN_SEND_DTMF, 2838, "MSG_PSTN_SEND_DTMF")                                                                  \
    X(MSG_ENC_SET_BITRATE, 2839, "MSG_ENC_SET_BITRATE")                                                                \
    X(MSG_ENC_SET_FRAMELEN, 2840, "MSG_ENC_SET_FRAMELEN")                                                              \
    X(MSG_MIC_REG_ACK_HANDLER, 2841, "MSG_MIC_REG_ACK_HANDLER")                                                        \
    X(MSG_MIC_ARRAY_POST_CMD, 2842, "MSG_MIC_ARRAY_POST_CMD")                                                          \
    X(MSG_DELAY_ESTIMATE, 2843, "MSG_DELAY_ESTIMATE")                                                                  \
    X(MSG_ENC_SET_ZOVEVEPARAMS, 2844, "MSG_ENC_SET_ZOVEVEPARAMS")                                                      \
    X(MSG_DEC_SET_ZOVEVEPARAMS, 2845, "MSG_DEC_SET_ZOVEVEPARAMS")                                                      \
    X(MSG_SET_AJB_ENABLE, 2846, "MSG_SET_AJB_ENABLE")                                                                  \
    X(MSG_TOTAL_DELAY_PACKAPP, 2847, "MSG_TOTAL_DELAY_PACKAPP")                                                        \
    X(MSG_TOTAL_DELAY_BITRATE, 2848, "MSG_TOTAL_DELAY_BITRATE")                                                        \
    X(MSG_RESET_MSG_REC, 2849, "MSG_RESET_MSG_REC")                                                                    \
    X(MSG_HEART_BEAT_TIMER, 2850, "MSG_HEART_BEAT_TIMER")                                                              \
    X(MSG_ZELT_INSERT, 2851, "MSG_ZELT_INSERT")                                                                        \
    X(MSG_SYNC_VID_TCP_DELAY, 2852, "MSG_SYNC_VID_TCP_DELAY")                                                          \
    X(MSG_DEC_GET_DATA_TIMER, 2853, "MSG_DEC_GET_DATA_TIMER")                                                          \
    X(MSG_CTRL_TRANFER_TO_ANOTHER_TASK, 2854, "MSG_CTRL_TRANFER_TO_ANOTHER_TASK")                                      \
    X(MSG_CAP_HDMI_CHECKDATA, 2855, "MSG_CAP_HDMI_CHECKDATA")                                                          \
    X(MSG_SDLOCN_WRITE, 2856, "MSG_SDLOCN_WRITE")                                                                      \
    X(MSG_SDL_RESULT_MAEC, 2857, "MSG_SDL_RESULT_MAEC")                                                                \
    X(MSG_ZELT_RESETALL, 2858, "MSG_ZELT_RESETALL")                                                                    \
    X(MSG_MSC_RESET_WRT_POS, 2859, "MSG_MSC_RESET_WRT_POS")                                                            \
    X(MSG_RESET_REF, 2860, "MSG_RESET_REF")                                                                            \
    X(MSG_AIO_TASK_TIME, 2861, "MSG_AIO_TASK_TIME")                                                                    \
    X(MSG_AO_TASK_TIME, 2862, "MSG_AO_TASK_TIME")                                                                      \
    X(MSG_AUDIO_READY, 2863, "MSG_AUDIO_READY")                                                                        \
    X(MSG_SLAVE_CPU_INFO, 2864, "MSG_SLAVE_CPU_INFO")                                                                  \
    X(MSG_CFG_UPDATE, 2865, "MSG_CFG_UPDATE")                                                                          \
    X(MSG_MSC_DELAY_TEST, 2866, "MSG_MSC_DELAY_TEST")                                                                  \
    X(MSG_MSC_DELAY_TEST_ENABLE, 2867, "MSG_MSC_DELAY_TEST_ENABLE")                                                    \
    X(MSG_RESET_IIS, 2868, "MSG_RESET_IIS")                                                                            \
    X(SAVE_FIR_PARAM, 2869, "SAVE_FIR_PARAM")                                                                          \
    X(MSG_CAL_MOS, 2870, "MSG_CAL_MOS")                                                                                \
    X(MSG_SET_MIC_MUTE, 3502, "MSG_SET_MIC_MUTE")                                                                      \
    X(MSG_SET_MIC_VOLUME_SCALE, 3503, "MSG_SET_MIC_VOLUME_SCALE")                                                      \
    X(MSG_SET_SPEAKER_VOLUME_SCALE, 3504, "MSG_SET_SPEAKER_VOLUME_SCALE")                                              \
    X(MSG_SET_WAVEOUT_MUTE, 3505, "MSG_SET_WAVEOUT_MUTE")                                                              \
    X(MSG_GET_WAVEOUT_MUTE, 3506, "MSG_GET_WAVEOUT_MUTE")                                                              \
    X(MSG_CLEAR_MAEC_BUFFER, 3507, "MSG_CLEAR_MAEC_BUFFER")                                                            \
    X(MSG_OTHER_BEGIN, 3601, "MSG_OTHER_BEGIN")                                                                        \
    X(MSG_DIAG_GET_STATUS_INFO, 3602, "MSG_DIAG_GET_STATUS_INFO")                                                      \
    X(MSG_NAE_STREAM, 3603, "MSG_NAE_STREAM")                                                                          \
    X(MSG_GET_DEBUG_INFO, 3604, "MSG_GET_DEBUG_INFO")                                                                  \
    X(MSG_SET_AUDIOPROXY_TRACE_ENABLE, 3605, "MSG_SET_AUDIOPROXY_TRACE_ENABLE")

#define AUD_MSG_ID_ENUM_ROW(constant, id, text) constant = id,
typedef enum {
    /* A row such as X(MSG_SLAVE_VERSION, 0, ...) expands to "MSG_SLAVE_VERSION = 0," and drops the
       text. The comma comes from the row macro, which is why the maximum follows the list without
       a separator. The maximum is the last id in use, not a count: it equals MSG_IS_HOWL, so a
       range test needs <= and an array indexed by id needs 778 entries. It is written by hand, so
       a row with an id above 777 needs a new value here too. Most numbers from 0 to 777 have no
       row, for example 18, 19 and 37 to 767. */
    AUD_MASTER_MSG_LIST(AUD_MSG_ID_ENUM_ROW) AUDM_MSG_ID_MAX = 777
} AudmMsgId;
/* Enumerators of both types share one scope, so a constant may stand in only one of the two lists;
   a second use does not compile. That is the reason for pairs such as AUDM_MSG_HEART_BEAT_TIMER
   (1) and MSG_HEART_BEAT_TIMER (2850), whose name text is the same. Equal numbers, in contrast,
   are accepted in an enumeration, so a new row that reuses an id is noticed at best as a duplicate
   case label in some switch. Check a new number against the rows and against the macros below. The
   numbers are message contents, so sender and receiver must be built with the same values. */
typedef enum {
    /* Here the maximum lies above the last row: the list ends at 3605 and 3606 to 3800 have no
       row, so new ids can be appended in that range without touching it. An id at or below the
       maximum therefore need not have a name; 1026 to 1201, for example, belong to no row. Two
       rows, 2035 and 2036, carry the same text, so a printed name does not always identify the id,
       and a trace that must tell them apart has to print the number as well. The row macro is
       undefined right after this type, so another list must be expanded before that point. */
    AUD_ENGINE_MSG_LIST(AUD_MSG_ID_ENUM_ROW) AUD_MSG_ID_MAX = 3800
} AudsMsgId;
#undef AUD_MSG_ID_ENUM_ROW

/* Engine ids that are used but have no name in the name table. */
#define AUD_MSG_STOP_SEND_STREAM 1536u        /* to AUDSWH: stop a send stream */
/* This value and the next two fill the gap between MSG_SET_ZOVEVE_MIN_RATE (1541) and
   MSG_DOA_ENABLE (1545). Being a macro, it is not an enumerator of AudsMsgId: AudGetAudsMsgStr
   gives "UnknowMsg" for it, and a handler that switches on the id needs a case with this macro. To
   give it a name, move it into the engine list as a row and delete the macro. If both stayed under
   the same identifier, the preprocessor would replace the constant in the expanded enumeration by
   1542u and the enumeration would not compile. */
#define AUD_MSG_FMQ_UP 1542u                  /* to AUDFMQUP: host PCM up */
/* The two directions have separate ids and separate tasks, so a message for one direction sent to
   the other's task arrives with an id meant for a different handler. In a trace by name both
   directions read "UnknowMsg"; only the number, 1542 or 1543, or the task tells them apart. */
#define AUD_MSG_FMQ_DOWN 1543u                /* to AUDFMQDOWN: host PCM down */
/* Last free number of this gap, since 1545 is MSG_DOA_ENABLE. A further id of this group cannot
   follow on directly and has to take an unused number elsewhere; 1552 to 1801, for example, hold
   no row and no macro. */
#define AUD_MSG_FMQ_SUBMIX 1544u              /* to AUDFMQSUBMIX */
/* Together with 1258 this fills the gap between MSG_DEV_STREAM_DISCONNECT (1256) and
   MSG_ANDROID_OUT_DECODE_SOURCE (1259). Neither number may be given to a new list row, although
   the list alone makes them look free: the compiler accepts the equal value, and the receiving
   task could then no longer tell the two messages apart. */
#define AUD_MSG_ANDROID_AEC_FLAG 1257u        /* to AUDAO: echo-cancellation flag of the android stream */
/* A separate id from the echo-cancellation flag although both go to the same task, so each message
   changes one flag and the receiver chooses between them by id. The name lookup returns the same
   text for both, so a trace needs the number to show which flag was sent. */
#define AUD_MSG_ANDROID_RECORDPLAY_FLAG 1258u /* to AUDAO: record-play flag of the android stream */
/* Takes the single number left between MSG_VIDEO_MIRROR_MODE (1268) and MSG_IN_DEVICE_MUTE (1270).
   Code that walks or tests ranges of ids must expect such an id in the middle of the named ones:
   1269 is below AUD_MSG_ID_MAX and in use, yet has no enumerator and no name text. */
#define AUD_MSG_XPU_DRIVE 1269u               /* to AUDXPU: drive the DSP */
/* This number and 2049 lie between MSG_STOP_SF (2047) and MSG_DOVI_WIRE_STATUS (2050). The
   constant repeats the number because there is no name text for it, so the two must stay equal:
   changing the value alone would make the identifier misleading, and every sender and the
   receiving task must use the same value. */
#define AUD_MSG_UNNAMED_2048 2048u            /* effect ids of the engine interface, to AUDAO */
/* Directly follows 2048 but is a message of its own. A receiver that tests for the unnamed effect
   ids has to list them one by one, because 2050, a named id, stands between this one and 2051. A
   range test from 2048 to 2051 would also catch MSG_DOVI_WIRE_STATUS. */
#define AUD_MSG_UNNAMED_2049 2049u
/* Stands alone between MSG_DOVI_WIRE_STATUS (2050) and OUT_EFFECT_MODE (2052). With it the numbers
   from 2002 to 2054 are all taken, by rows or by these three macros, so the next free number for
   an id of this group is 2055. */
#define AUD_MSG_UNNAMED_2051 2051u
/* One above AUD_MSG_ID_MAX (3800) and far above AUDM_MSG_ID_MAX (777), so a test against either
   maximum rejects it. Code that filters ids by range before handling them has to let this one
   through by an explicit comparison. It goes to the master control task but is not in the master
   list, so both name lookups answer "UnknowMsg". Raising AUD_MSG_ID_MAX beyond 3800 would bring
   this number into the engine range, where a new row must not use it again. */
#define AUD_MSG_ANDROID_FLAG_KEY 3801u /* to AUDMCTRL: a flag key of the key/value controls */

/* Name of an id that has none, or of one beyond a table. */
#define AUD_MSG_UNKNOWN_NAME "UnknowMsg"
/* Output modes 0 to 5 and the name of every other mode. */
#define AUD_OUTPUT_MODE_NUM 6u
/* Returned for mode 6 and above; mode 5 is the last with a name, "BT". AUD_OUTPUT_MODE_NUM is a
   count, so the test for a named mode is mode < 6, unlike the two id maxima, which are themselves
   the last values of their ranges. The mode parameter is a u32, so a caller's -1 arrives as
   4294967295 and gets this text as well. It differs from the text for unknown messages, so a trace
   shows which of the lookups found nothing. */
#define AUD_OUTPUT_MODE_UNKNOWN_NAME "UnknowMode"

/* Master message name; AUD_MSG_UNKNOWN_NAME without a row. */
const char *AudGetAudmMsgStr(u32 msgId);
/* Engine message name; AUD_MSG_UNKNOWN_NAME without a row. */
const char *AudGetAudsMsgStr(u32 msgId);
/* "AUTO", "Built-in Speaker", "USB", "LINE OUT", "HDMI", "BT"; else "UnknowMode". */
const char *AudGetAudsOutPutStr(u32 mode);
/* 1 when the engine message carries data (its parameters are the data's
 * address and length), else 0. */
u32 AudCheckDataMsg(u32 msgId);
/* 1 when the id is one of the 19 engine-interface messages that carry data. */
u32 AudIsApiDataMsg(u32 msgId);

/* Task name of an id; "UNKNOW" for AUD_TASK_BUTT and above. */
const char *AudGetTaskName(u32 taskId);
/* Task id of a name; AUD_TASK_BUTT for null or a name in no row. */
u32 AudGetTaskIdByName(const char *name);

/* Closes the block opened before the lists and must stay paired with it. New function declarations
   belong above this line: a C++ source would otherwise expect a C++ name for a function defined in
   C, and the program would fail at link time, not when compiling. The macros and enumerations are
   not affected by linkage; it matters only for the lookup functions. With C linkage these
   functions cannot be overloaded, so a lookup for another kind of id needs a name of its own. */
NUVI_EXTERN_C_END

#endif /* AUD_MSG_ID_H */
