/*
 * Codec stream sites (auds_codec_stream_process.h): the 30 x 2 user
 * records, the decode direction's accumulation and send-out to the output
 * queues, the connect and disconnect of decode outputs through the playback
 * task's matrix callback and the auto-mixer's input callback, and the
 * printout of the records.
 *
 * Decode-direction records change on the decode task's thread, encode-
 * direction records on the auto-mixer's; the release of an encode stream
 * switches decode records' remote play from the auto-mixer's thread, so
 * the words named in the header go through Load and Store.
 */
#include "auds_codec_stream_process.h"

#include <stdio.h>
#include <string.h>
#include <time.h>

#include <atomic>

#include "aud_common.h"
#include "aud_dev_cfg.h"
#include "aud_dev_table.h"
#include "aud_engine_result.h"
#include "aud_log.h"
#include "aud_msg.h"
#include "auds_queue.h"

// These macros log the name of the function they expand in. SetMatrixMap, which reports for its
// caller, therefore calls AudsTraceInfoPrintf itself with a name passed in.
#define SITE_ERR(fmt, ...) AudsTraceInfoPrintf(AUD_TRACE_ERROR, __FILE__, __LINE__, "[%s]" fmt, __func__, ##__VA_ARGS__)
#define SITE_INFO(fmt, ...) AudsTraceInfoPrintf(AUD_TRACE_INFO, __FILE__, __LINE__, "[%s]" fmt, __func__, ##__VA_ARGS__)
#define SITE_CHECK_PTR(p)                                                                                              \
    AudsTraceInfoPrintf(AUD_TRACE_ERROR, __FILE__, __LINE__, "[%s]Check pointer Failed ! %s is NULL ~!", __func__, #p)

// SetDefaultPorts finds a channel's queue by adding the channel to the first queue id, so the ids
// must be consecutive. A queue inserted in the middle would send a channel's sound to another
// channel's queue; these checks stop the build instead.
static_assert(Q_DEC_OUT30_AO_MATRIX_F == Q_DEC_OUT01_AO_MATRIX_F + 29, "one play queue per channel");
static_assert(Q_DEC_OUT30_AI_MIX_F == Q_DEC_OUT01_AI_MIX_F + 29, "one mix queue per channel");
static_assert(Q_AI_INNER_PROJECTION2_F == Q_AI_INNER_PROJECTION_F + 1 &&
                  Q_AI_INNER_PROJECTION30_F == Q_AI_INNER_PROJECTION2_F + 28,
              "projection queues of channels 1..29 in order");

namespace {

// Size of one channel's frame: 384 samples of 2 bytes are 768 bytes, or 8 ms at 48 kHz.
constexpr u32 kFrameBytes = AUDS_CODEC_FRAME_SAMPLES * sizeof(i16);
constexpr u32 kWorkRateIndex = 5; /* 48 kHz */
constexpr u32 kStreamChannelMin = 1;
constexpr u32 kStreamChannelMax = 29;
constexpr u32 kLowPortMask = 0xFFFFu;
constexpr u32 kTopByteShift = 24;
/* The remote-mixer out-ports a released decode stream is switched off from. */
constexpr u32 kReleaseMixerOutFirst = 25;
// The range is inclusive, so a release makes up to 12 mixer calls, for out-ports 25 to 36.
constexpr u32 kReleaseMixerOutLast = 36;

// Indexed by direction, so the order must follow the AUDS_CODEC_DIRECT_ values; kOutPortNames
// follows the AUDS_CODEC_OUT_ values in the same way.
const char *const kSiteTypeNames[AUDS_CODEC_DIRECT_NUM] = {"decode", "encode"};
const char *const kOutPortNames[AUDS_CODEC_OUT_PORT_NUM] = {"local_play", "remote_play", "android_play"};

// The acquire load pairs with the release in Store: a thread that sees a stored word also sees
// what the storing thread wrote before it. The builtins work on plain integer fields, so the
// record needs no std::atomic members.
template <typename T> T Load(const T &word)
{
    return __atomic_load_n(&word, __ATOMIC_ACQUIRE);
}

template <typename T> void Store(T &word, T value)
{
    __atomic_store_n(&word, value, __ATOMIC_RELEASE);
}

// Holds one record per channel and direction. A stream is added to its record by
// AudsCodecStreamUpdateConfig, started by AudsDecodeStreamSwitchOut and fed by
// AudsDecodeSiteOutDataSendOut, while the connect functions change which out-ports get its frames.
struct SiteTable {
    AudsCodecSiteUser users[AUDS_CODEC_CHANNEL_NUM][AUDS_CODEC_DIRECT_NUM];
    SiteTable()
    {
        memset(users, 0, sizeof(users));
        for (auto &channel : users) {
            for (AudsCodecSiteUser &user : channel) {
                // Zero is not enough for a free record: the searches compare CodecPort without
                // looking at InUsed, so a zeroed record would match a search for port 0.
                user.CodecPort = AUDS_CODEC_PORT_NONE;
                user.Channel = AUDS_CODEC_CHANNEL_NONE;
            }
        }
    }
};
SiteTable g_sites;

// Both callbacks stay null until registered, and the functions that need them then return
// AUD_ENG_ERR_NULL_HANDLE. They are atomic so that registering may happen on another thread than
// the connects.
std::atomic<AudsOutputMatrixMapCtrlCb> g_mapCtrlCb{nullptr};
std::atomic<AudsRemoteMixerInputCtrlCb> g_mixerInCtrlCb{nullptr};

/* One entry of a matrix map: in-port -> out-port. */
struct MapEntry {
    u32 inPort;
    u32 outPort;
};

// Channel 0 is left out: stream ports carry channels 1 to 29 in their low 16 bits.
bool IsStreamChannel(u32 low)
{
    return low >= kStreamChannelMin && low <= kStreamChannelMax;
}

// Compares the top byte and the low 16 bits; bits 16 to 23 play no part. The encode base plus 29
// passes, while the base itself and the base plus 30 do not.
bool IsEncodeStreamPort(u32 port)
{
    return (port >> kTopByteShift) == (AUDS_CODEC_ENC_PORT_BASE >> kTopByteShift) &&
           IsStreamChannel(port & kLowPortMask);
}

// Channel 0 has no projection queue and gets AUD_QUE_NUM. The first projection queue serves
// channel 1, and the rest count from the second: channel 5 gets Q_AI_INNER_PROJECTION2_F + 3.
u32 DefaultAndroidQueue(u32 channel)
{
    if (channel == 0) {
        return AUD_QUE_NUM;
    }
    return channel == 1 ? static_cast<u32>(Q_AI_INNER_PROJECTION_F) : Q_AI_INNER_PROJECTION2_F + (channel - 2);
}

// Puts the out-ports back to their state for a fresh stream, so switches set for the record's
// previous user don't carry over. For channel 4 the queues are Q_DEC_OUT01_AO_MATRIX_F + 4,
// Q_DEC_OUT01_AI_MIX_F + 4 and Q_AI_INNER_PROJECTION2_F + 2.
void SetDefaultPorts(AudsCodecSiteUser *user, u32 channel)
{
    const u32 queues[AUDS_CODEC_OUT_PORT_NUM] = {Q_DEC_OUT01_AO_MATRIX_F + channel, Q_DEC_OUT01_AI_MIX_F + channel,
                                                 DefaultAndroidQueue(channel)};
    for (u32 p = 0; p < AUDS_CODEC_OUT_PORT_NUM; p++) {
        AudsCodecOutPort &port = user->OutPort[p];
        // Channel 0 plays locally at once; the other channels send nothing until a connect
        // switches a port on.
        Store(port.Enable, static_cast<u8>(p == AUDS_CODEC_OUT_LOCAL_PLAY && channel == 0));
        port.DstQueId = queues[p];
        port.SendSuccess = 0;
        port.SendFailed = 0;
    }
}

// The message names the decode task as its sender whichever thread calls this. The braces clear
// the fields that are not set here.
u32 SendToCtrl(u16 msgId, u64 param1, u64 param2)
{
    AudioMsg msg{};
    msg.msgId = msgId;
    msg.sdwParam1 = param1;
    msg.sdwParam2 = param2;
    return AudsTransferMsg(AUD_TASK_AUDDEC, AUD_TASK_AUDCTRL, &msg, 0);
}

/* ---- output switches and callbacks ---- */

u32 SetPortSwitch(u32 decChannel, u32 port, u32 connect)
{
    AudsCodecSiteUser *user = AudsCodecGetSiteUser(decChannel, AUDS_CODEC_DIRECT_DECODE);
    if (user == nullptr || port >= AUDS_CODEC_OUT_PORT_NUM) {
        return AUD_ENG_ERR_BAD_VALUE;
    }
    Store(user->OutPort[port].Enable, static_cast<u8>(connect != 0));
    SITE_INFO("switch[%u] decChannel[%d] outport[%s]", connect, static_cast<int>(decChannel), kOutPortNames[port]);
    return 0;
}

/* Maps the channel's matrix in-ports through mapCtrlCb; an in-port of
 * AUDS_CODEC_MATRIX_INPORT_NONE is skipped. */
u32 SetMatrixMap(u32 decChannel, const u32 outPorts[3], u32 connect, const char *what, const char *caller)
{
    // The pointer is loaded once, so the null test and the calls below use the same callback even
    // if another one is registered meanwhile.
    const AudsOutputMatrixMapCtrlCb cb = g_mapCtrlCb.load(std::memory_order_acquire);
    if (cb == nullptr || decChannel >= AUDS_CODEC_CHANNEL_NUM) {
        AudsTraceInfoPrintf(AUD_TRACE_ERROR, __FILE__, __LINE__, "[%s]mapCtrlCb not register", caller);
        return AUD_ENG_ERR_NULL_HANDLE;
    }
    // Each decode channel owns two neighbouring in-ports: channel 3 has
    // AUDS_CODEC_MATRIX_INPORT_BASE + 6 for outPorts[0] and + 7 for outPorts[2]. The middle entry
    // has no in-port, so outPorts[1] is not mapped.
    const MapEntry map[3] = {{AUDS_CODEC_MATRIX_INPORT_BASE + 2 * decChannel, outPorts[0]},
                             {AUDS_CODEC_MATRIX_INPORT_NONE, outPorts[1]},
                             {AUDS_CODEC_MATRIX_INPORT_BASE + 1 + 2 * decChannel, outPorts[2]}};
    for (const MapEntry &entry : map) {
        if (entry.inPort == AUDS_CODEC_MATRIX_INPORT_NONE) {
            continue;
        }
        // One in-port is mapped per call. The first failure ends the loop and its code goes back
        // to the caller, so the second in-port is tried only after the first succeeded.
        const u32 ret = cb(entry.outPort, &entry.inPort, 1, connect);
        if (ret != 0) {
            AudsTraceInfoPrintf(AUD_TRACE_ERROR, __FILE__, __LINE__,
                                "[%s]set %s inport[%u] map[%u] to outPort[%u] failed, ret:0x%x", caller, what,
                                entry.inPort, connect, entry.outPort, ret);
            return ret;
        }
        AudsTraceInfoPrintf(AUD_TRACE_INFO, __FILE__, __LINE__, "[%s]set %s inport[%u] map[%u] to outPort[%u] success",
                            caller, what, entry.inPort, connect, entry.outPort);
    }
    return 0;
}

u32 AudsCodecStreamSetLocalPlayMap(u32 decChannel, u32 connect)
{
    // With the middle entry skipped, the channel's two in-ports go to out-ports 0 and 2.
    const u32 outPorts[3] = {0, 1, 2};
    return SetMatrixMap(decChannel, outPorts, connect, "local play matrix", __func__);
}

// Uses the same pair of in-ports as local play, but leads them to out-ports 75 and 76; 78 sits in
// the skipped middle place.
u32 AudsDecodeStreamSetSubmixMap(u32 decChannel, u32 connect)
{
    const u32 outPorts[3] = {75, 78, 76};
    return SetMatrixMap(decChannel, outPorts, connect, "dec matrix", __func__);
}

// Switches one mixer in-port, AUDS_CODEC_MIXER_DEC_INPORT_BASE plus the channel, to or from one
// out-port. It doesn't touch the record's Enable word: ConnectRemote and AudsDecStreamRelease set
// that through SetPortSwitch before they call this.
u32 AudsCodecStreamSetRemoteMixer(u32 decChannel, u32 outPort, u32 connect)
{
    const AudsRemoteMixerInputCtrlCb cb = g_mixerInCtrlCb.load(std::memory_order_acquire);
    if (cb == nullptr) {
        SITE_ERR("mixerInCtrlCb not register");
        return AUD_ENG_ERR_NULL_HANDLE;
    }
    if (AudsCodecGetSiteUser(decChannel, AUDS_CODEC_DIRECT_DECODE) == nullptr) {
        SITE_ERR("switch[%u] remote mixer inport for decChannel[%d] failed, get using info failed", connect,
                 static_cast<int>(decChannel));
        return AUD_ENG_ERR_BAD_VALUE;
    }
    const u32 ret = cb(AUDS_CODEC_MIXER_DEC_INPORT_BASE + decChannel, outPort, connect);
    if (ret != 0) {
        SITE_ERR("switch[%u] remote mixer inport for decChannel[%d] failed, ctrl failed, ret:0x%x", connect,
                 static_cast<int>(decChannel), ret);
        return ret;
    }
    SITE_INFO("switch[%u] mixer decChannel[%d] to outport[%d] ok", connect, static_cast<int>(decChannel),
              static_cast<int>(outPort));
    return 0;
}

u32 AudsCodecStreamSetAndroidMixer(u32 decChannel, u32 connect)
{
    const AudsCodecSiteUser *user = AudsCodecGetSiteUser(decChannel, AUDS_CODEC_DIRECT_DECODE);
    if (user == nullptr) {
        SITE_ERR("switch[%u] android mixer inport for decChannel[%d] failed, get using info failed", connect,
                 static_cast<int>(decChannel));
        return AUD_ENG_ERR_BAD_VALUE;
    }
    // The control task is told the queue id and not the channel, so the record's DstQueId must
    // already be set, as SetDefaultPorts does when the stream is added.
    const u32 ret =
        SendToCtrl(MSG_ANDROID_OUT_DECODE_SOURCE, user->OutPort[AUDS_CODEC_OUT_ANDROID_PLAY].DstQueId, connect);
    if (ret != 0) {
        SITE_ERR("switch[%u] android mixer inport for decChannel[%d] failed, send msg failed, ret:0x%x", connect,
                 static_cast<int>(decChannel), ret);
        return ret;
    }
    SITE_INFO("switch[%u] android mixer inport for decChannel[%d] ok", connect, static_cast<int>(decChannel));
    return 0;
}

/* The channel of a decode port that is in use. */
u32 AudsDecodeStreamCheckPort(u32 decodePort, u32 *decChannel)
{
    // Besides local port 0 and the 30 decode ports, the encode base itself is accepted as a decode
    // port, but not the encode ports above it.
    const bool valid =
        decodePort == AUDS_CODEC_LOCAL_PORT0 || decodePort == AUDS_CODEC_ENC_PORT_BASE ||
        (decodePort >= AUDS_CODEC_DEC_PORT_BASE && decodePort <= AUDS_CODEC_DEC_PORT_BASE + AUDS_CODEC_CHANNEL_NUM - 1);
    if (!valid) {
        SITE_ERR("invalid decode port[0x%x]", decodePort);
        return AUD_ENG_ERR_NULL_PTR;
    }
    const u32 channel = AudsCodecGetStreamChannel(decodePort, AUDS_CODEC_DIRECT_DECODE);
    const AudsCodecSiteUser *user = AudsCodecGetSiteUser(channel, AUDS_CODEC_DIRECT_DECODE);
    if (user == nullptr) {
        SITE_ERR("decChannel[%d] for decodePort[0x%x] is invalid", static_cast<int>(channel), decodePort);
        return AUD_ENG_ERR_BAD_VALUE;
    }
    // Stops a connect on a record that was released or never added. Because of this test, a
    // release has to disconnect its outputs before InUsed is cleared. decChannel is written only
    // once the test has passed.
    if (Load(user->InUsed) == 0) {
        SITE_ERR("decChannel[%d][%s] not inused, decodePort[0x%x]", static_cast<int>(channel),
                 kSiteTypeNames[AUDS_CODEC_DIRECT_DECODE], decodePort);
        return AUDS_CODEC_ERR_NOT_IN_USE;
    }
    *decChannel = channel;
    return 0;
}

// Local play needs both halves: the switch lets the send-out post frames to the channel's play
// queue, and the matrix map leads the channel's in-ports to the out-ports. The map is not tried if
// the switch fails.
u32 ConnectLocal(u32 decodePort, u32 decChannel, u32 connect)
{
    u32 ret = SetPortSwitch(decChannel, AUDS_CODEC_OUT_LOCAL_PLAY, connect);
    if (ret != 0) {
        SITE_ERR("set dec out send ao matrix switch[%u] for decChannel[0x%x] decodePort[0x%x] failed, ret:0x%x",
                 connect, decChannel, decodePort, ret);
        return ret;
    }
    ret = AudsCodecStreamSetLocalPlayMap(decChannel, connect);
    if (ret != 0) {
        SITE_ERR("set map[%u] for decChannel[%d] decodePort[0x%x] failed, ret:0x%x", connect,
                 static_cast<int>(decChannel), decodePort, ret);
    }
    return ret;
}

u32 ConnectRemote(u32 decodePort, u32 decChannel, u32 outPort, u32 connect)
{
    const u32 encChannel = AudsCodecStreamCodecChannel(outPort, AUDS_CODEC_DIRECT_ENCODE);
    const AudsCodecSiteUser *enc = AudsCodecGetSiteUser(encChannel, AUDS_CODEC_DIRECT_ENCODE);
    // The encode stream must be in use for a disconnect as well as for a connect, so an encode
    // record may be freed only after the decode streams have been taken off it.
    if (enc == nullptr || Load(enc->InUsed) == 0) {
        SITE_ERR("encChannel[%d] decodePort[0x%x] is invalid or not in used", static_cast<int>(encChannel), decodePort);
        return AUDS_CODEC_ERR_NOT_IN_USE;
    }
    u32 ret = SetPortSwitch(decChannel, AUDS_CODEC_OUT_REMOTE_PLAY, connect);
    if (ret != 0) {
        SITE_ERR("set dec out send remote play switch[%u] for decChannel[%d] decodePort[0x%x] failed, ret:0x%x",
                 connect, static_cast<int>(decChannel), decodePort, ret);
        return ret;
    }
    // The low 16 bits of the port pick the mixer out-port: the encode port with low bits 5 gives
    // AUDS_CODEC_MIXER_ENC_OUTPORT_BASE + 5.
    ret = AudsCodecStreamSetRemoteMixer(decChannel, AUDS_CODEC_MIXER_ENC_OUTPORT_BASE + (outPort & kLowPortMask),
                                        connect);
    if (ret != 0) {
        SITE_ERR("set am mixer input switch[%u] for decChannel[%d] decodePort[0x%x] failed, ret:0x%x", connect,
                 static_cast<int>(decChannel), decodePort, ret);
    }
    return ret;
}

u32 ConnectDevice(u32 decodePort, u32 decChannel, u32 outPort, u32 connect)
{
    bool found = false;
    u32 type = 0;
    {
        // The type is copied out while the guard lives and cap is not used after this block, so
        // the callback, the message and the logging below run without the guard.
        AudmDevCapGuard guard;
        const AudOutDeviceCap *cap = AudioGetDeviceOutPort(outPort);
        if (cap != nullptr) {
            found = true;
            type = cap->adaptId;
        }
    }
    if (!found) {
        SITE_ERR("set decodePort[0x%x] connect[%u] to outPort[0x%x] failed, portCapPtr is NULL", decodePort, connect,
                 outPort);
        return AUD_ENG_ERR_STEP_2;
    }
    // A submix device needs only the matrix map. Its in-ports are those of local play, and no
    // out-port switch changes here.
    if (type == AUDS_CODEC_OUTPORT_SUBMIX) {
        return AudsDecodeStreamSetSubmixMap(decChannel, connect);
    }
    // Device types other than submix and android have no path from a decode stream and are
    // refused.
    if (type != AUDS_CODEC_OUTPORT_ANDROID) {
        return AUD_ENG_ERR_STEP_2;
    }
    u32 ret = SetPortSwitch(decChannel, AUDS_CODEC_OUT_ANDROID_PLAY, connect);
    if (ret != 0) {
        SITE_ERR("set dec out send android matrix switch[%u] for decChannel[0x%x] decodePort[0x%x] failed, ret:0x%x",
                 connect, decChannel, decodePort, ret);
        return ret;
    }
    ret = AudsCodecStreamSetAndroidMixer(decChannel, connect);
    if (ret != 0) {
        SITE_ERR("set android mixer input switch[%u] for decChannel[%d] decodePort[0x%x] failed, ret:0x%x", connect,
                 static_cast<int>(decChannel), decodePort, ret);
    }
    return ret;
}

/* ---- releases before a delete ---- */

u32 AudsDecStreamRelease(u32 port)
{
    u32 ret = AudsDecodeStreamConnectOutput(port, AUDS_CODEC_LOCAL_PORT0, 0);
    if (ret != 0) {
        SITE_ERR("dec stream release, set decodePort[0x%x] disconnect local outPort failed, ret[0x%x]", port, ret);
        return ret;
    }
    SITE_INFO("dec stream release, set decodePort[0x%x] disconnect local outPort success", port);
    const u32 channel = AudsCodecGetStreamChannel(port, AUDS_CODEC_DIRECT_DECODE);
    ret = SetPortSwitch(channel, AUDS_CODEC_OUT_REMOTE_PLAY, 0);
    // The remote switch goes off first, so no new frames are queued for the mixer while its
    // out-ports are disconnected one by one. The first failing call ends the loop.
    for (u32 outPort = kReleaseMixerOutFirst; ret == 0 && outPort <= kReleaseMixerOutLast; outPort++) {
        ret = AudsCodecStreamSetRemoteMixer(channel, outPort, 0);
    }
    if (ret != 0) {
        SITE_ERR("dec stream release, set decodePort[0x%x] disconnect all encodePort failed, ret[0x%x]", port, ret);
        return ret;
    }
    SITE_INFO("dec stream release, set decodePort[0x%x] disconnect all outPort success", port);
    return 0;
}

// Disconnects the decode streams in use from an encode stream that is about to be deleted. It must
// run while the encode record is still in use, because ConnectRemote refuses an unused one.
u32 AudsDecStreamOnEncStreamRelease(u32 port, u32 channel)
{
    // The local loop stream must not reach the loop below: AudsDecodeStreamConnectOutput takes
    // local port 0 as the local play output, so each decode stream in use would lose its local
    // sound.
    if (port <= AUDS_CODEC_LOCAL_PORT1 && channel == 0) {
        SITE_INFO("local loop enc stream release, no need set all dec stream disconnect encodePort[%#x]", port);
        return 0;
    }
    for (u32 c = 0; c < AUDS_CODEC_CHANNEL_NUM; c++) {
        const AudsCodecSiteUser &dec = g_sites.users[c][AUDS_CODEC_DIRECT_DECODE];
        if (Load(dec.InUsed) == 0) {
            continue;
        }
        const u32 decodePort = Load(dec.CodecPort);
        const u32 ret = AudsDecodeStreamConnectOutput(decodePort, port, 0);
        if (ret != 0) {
            SITE_ERR("enc stream release, set decodePort[%#x] disconnect encodePort[%d] failed, ret[0x%x]", decodePort,
                     static_cast<int>(port), ret);
            return ret;
        }
        SITE_INFO("enc stream release, set decodePort[%#x] disconnect encodePort[0x%x] success", decodePort, port);
    }
    return 0;
}

/* ---- the decode direction's buffers ---- */

/* Appends one block (silence for a null pcm); the first blocks after a
 * start are dropped again. */
u32 AudsCodecStreamPutData(AudsCodecSiteUser *user, u32 channels, const i16 *pcm, u32 samples)
{
    if (channels > AUDS_CODEC_BUF_CHANNELS) {
        return AUD_ENG_ERR_STEP_2;
    }
    // The sum is taken in 64 bits so that a huge sample count can't wrap around and pass. The
    // second test keeps a BufLen larger than the planes from letting the copy run past them. A
    // refused block leaves the buffer as it was.
    if (static_cast<u64>(user->WritePos) + samples > user->BufLen || user->BufLen > AUDS_CODEC_BUF_LEN) {
        user->PutFailed++;
        return AUDS_CODEC_ERR_BUF_FULL;
    }
    for (u32 k = 0; k < channels; k++) {
        i16 *dst = user->Buf[k] + user->WritePos;
        if (pcm != nullptr) {
            memcpy(dst, pcm + static_cast<size_t>(k) * samples, static_cast<size_t>(samples) * sizeof(i16));
        } else {
            memset(dst, 0, static_cast<size_t>(samples) * sizeof(i16));
        }
    }
    user->PutSuccess++;
    user->WritePos += samples;
    user->TotalLen += samples;
    // A dropped block is still counted in PutSuccess, which is how the dropping comes to an end.
    // Resetting the positions lets the next block overwrite it.
    if (user->PutSuccess <= AUDS_CODEC_DROP_BLOCKS) {
        user->WritePos = 0;
        user->TotalLen = 0;
    }
    return 0;
}

/* Posts the first 384 samples of each plane as one node; nothing waits. */
u32 AudsCodecStreamPostNode(const AudsCodecSiteUser *user, u32 channels, u32 queue)
{
    if (channels < 1 || channels > AUDS_CODEC_BUF_CHANNELS) {
        return AUD_ENG_ERR_BAD_VALUE;
    }
    AcmQueHander *handle = AudsQueHandlePtr();
    u32 err = 0;
    AcmStQueHeader *node = AcmQueGetEx(handle, Q_RAW_DATA_8MS_E, &err, __FILE__, __LINE__);
    if (node == nullptr) {
        // The queue's own error code is passed on if it gave one; otherwise a code of this unit
        // keeps the caller from reading the failure as 0.
        return err != 0 ? err : AUD_ENG_ERR_STEP_4;
    }
    // The node must hold its header and a 768-byte plane per channel, so two channels need 1536
    // bytes after the header. A node that is too small goes back to its pool, or it would be lost.
    if (node->stride < ACM_QUE_HEADER_SIZE + channels * kFrameBytes) {
        (void)AcmQueReturnEx(handle, node, __FILE__, __LINE__);
        return AUD_ENG_ERR_BAD_VALUE;
    }
    u8 *data = reinterpret_cast<u8 *>(node) + ACM_QUE_HEADER_SIZE;
    for (u32 k = 0; k < channels; k++) {
        memcpy(data + k * kFrameBytes, user->Buf[k], kFrameBytes);
    }
    node->channelNum = channels;
    // The rate is sent as an index into the sample rate table, where 5 stands for 48000, and not
    // in Hz.
    node->frameWord[0] = kWorkRateIndex;
    node->samplesPerChannel = AUDS_CODEC_FRAME_SAMPLES;
    // After a successful post the node belongs to the receiving queue and must not be touched
    // here; after a failed one it is still ours and is returned.
    const u32 ret = AcmQuePostEx(handle, node, queue);
    if (ret != 0) {
        (void)AcmQueReturnEx(handle, node, __FILE__, __LINE__);
    }
    return ret;
}

/* ---- printout ---- */

void AppendUsingRow(AudStrBuff *buffer, u32 channel, u32 direction)
{
    const AudsCodecSiteUser &user = g_sites.users[channel][direction];
    const bool inUse = Load(user.InUsed) != 0;
    // The time is copied to a time_t because localtime_r takes a pointer to one. If the conversion
    // fails, the time column stays empty up to the milliseconds.
    const time_t seconds = user.UpdateTime.tv_sec;
    struct tm local {};
    char when[32] = "";
    if (localtime_r(&seconds, &local) != nullptr) {
        (void)strftime(when, sizeof(when), "%Y/%m/%d %H:%M:%S", &local);
    }
    // A free record shows AUDS_CODEC_PORT_NONE as its port. The milliseconds are cut and not
    // padded: 45678 microseconds print as 45.
    AudStrBuffAppend(buffer, "%-10s %-10u 0x%-8x %-10s %-10s %s:%d\n", kSiteTypeNames[direction], channel,
                     inUse ? Load(user.CodecPort) : AUDS_CODEC_PORT_NONE, inUse ? "1" : "0",
                     Load(user.Start) != 0 ? "1" : "0", when, static_cast<int>(user.UpdateTime.tv_usec / 1000));
}

// Prints the send-out state of one record. The counters are read without Load, so a row taken
// while sound is flowing may mix values from before and after a block.
void AppendBufferRows(AudStrBuff *buffer, u32 channel, u32 direction)
{
    const AudsCodecSiteUser &user = g_sites.users[channel][direction];
    AudStrBuffAppend(buffer, "\n%-10s %-10s %-12s %-12s %-12s %-12s %-12s \n", "SiteType", "Channel", "BufLen",
                     "TotalLen", "WritePos", "PutSuccess", "PutFailed");
    AudStrBuffAppend(buffer, "%-10s %-10d %-12u %-12u %-12u %-12u %-12u \n", kSiteTypeNames[direction],
                     static_cast<int>(channel), user.BufLen, user.TotalLen, user.WritePos, user.PutSuccess,
                     user.PutFailed);
    AudStrBuffAppend(buffer, "%-10s %-20s %-12s %-12s %-12s %-12s\n", " ", "PortName", "Enable", "DstQueId",
                     "SendSuccess", "SendFailed");
    for (u32 p = 0; p < AUDS_CODEC_OUT_PORT_NUM; p++) {
        const AudsCodecOutPort &port = user.OutPort[p];
        AudStrBuffAppend(buffer, "%-10s %-20s %-12u %-12u %-12u %-12u \n", " ", kOutPortNames[p],
                         static_cast<u32>(Load(port.Enable)), port.DstQueId, port.SendSuccess, port.SendFailed);
    }
}

}  // namespace

extern "C" {

// Returns null for a channel or direction out of range, and callers rely on that as their range
// check. The record itself may be free, so InUsed has to be tested separately.
AudsCodecSiteUser *AudsCodecGetSiteUser(u32 channel, u32 direction)
{
    if (direction >= AUDS_CODEC_DIRECT_NUM || channel >= AUDS_CODEC_CHANNEL_NUM) {
        return nullptr;
    }
    return &g_sites.users[channel][direction];
}

// Searches all channels, channel 0 included, unlike AudsCodecStreamCodecChannel. The first match
// wins.
u32 AudsCodecGetStreamChannel(u32 port, u32 direction)
{
    if (direction >= AUDS_CODEC_DIRECT_NUM) {
        return AUDS_CODEC_CHANNEL_NONE;
    }
    for (u32 c = 0; c < AUDS_CODEC_CHANNEL_NUM; c++) {
        const AudsCodecSiteUser &user = g_sites.users[c][direction];
        if (Load(user.CodecPort) == port) {
            // The channel is read after the port matched. An add stores Channel before CodecPort,
            // so a newly added port is not seen with an old channel.
            return Load(user.Channel);
        }
    }
    return AUDS_CODEC_CHANNEL_NONE;
}

u32 AudsCodecStreamCodecChannel(u32 port, u32 direction)
{
    const u32 top = port >> kTopByteShift;
    const bool streamPort =
        (top == (AUDS_CODEC_DEC_PORT_BASE >> kTopByteShift) || top == (AUDS_CODEC_ENC_PORT_BASE >> kTopByteShift)) &&
        IsStreamChannel(port & kLowPortMask);
    // Passes ports up to local port 1 and stream ports of either direction with low bits 1 to 29;
    // the rest are refused without a search.
    if (direction >= AUDS_CODEC_DIRECT_NUM || (port > AUDS_CODEC_LOCAL_PORT1 && !streamPort)) {
        return AUDS_CODEC_CHANNEL_NONE;
    }
    // Starts at channel 1, so a port held by channel 0 is not found here.
    for (u32 c = kStreamChannelMin; c <= kStreamChannelMax; c++) {
        const AudsCodecSiteUser &user = g_sites.users[c][direction];
        if (Load(user.CodecPort) == port) {
            return Load(user.Channel);
        }
    }
    return AUDS_CODEC_CHANNEL_NONE;
}

u32 AudsCodecStreamPortID(u32 channel, u32 direction)
{
    const AudsCodecSiteUser *user = AudsCodecGetSiteUser(channel, direction);
    return user != nullptr ? Load(user->CodecPort) : AUDS_CODEC_PORT_NONE;
}

u32 AudsCodecChannelIsValid(u32 channel)
{
    return channel >= 1 && channel <= AUDS_CODEC_CHANNEL_NUM ? 1u : 0u;
}

// Adds a stream to its record or deletes it. A delete first disconnects the outputs, then clears
// the record; an add fills the record in and makes it visible last.
u32 AudsCodecStreamUpdateConfig(const AudsCodecStreamInfo *streamInfo, u32 direction, u32 add)
{
    if (streamInfo == nullptr) {
        SITE_CHECK_PTR(streamInfo);
        return AUD_ENG_ERR_NULL_PTR;
    }
    const u32 port = streamInfo->port;
    const u32 channel = streamInfo->channel;
    if (add == 0 && direction == AUDS_CODEC_DIRECT_DECODE) {
        const u32 ret = AudsDecStreamRelease(port);
        if (ret != 0) {
            // A failed release is logged and the delete goes on, so the record is freed even if an
            // output could not be disconnected.
            SITE_ERR("dec stream release process failed, ret:0x%x", ret);
        }
    } else if (add == 0 && direction == AUDS_CODEC_DIRECT_ENCODE) {
        const u32 ret = AudsDecStreamOnEncStreamRelease(port, channel);
        if (ret != 0) {
            SITE_ERR("enc stream release process failed, ret:0x%x", ret);
        }
    }
    AudsCodecSiteUser *user = AudsCodecGetSiteUser(channel, direction);
    if (user == nullptr) {
        SITE_ERR("update[%u 0:del 1:add] codec channel using status failed, invalid paramschannel[%d]-codecPort[0x%x]",
                 add, static_cast<int>(channel), port);
        return AUD_ENG_ERR_BAD_VALUE;
    }
    // The mark is dropped before InUsed is cleared, since this test needs the old state. The
    // message goes out once per marked stream, because waterMark is 0 on a repeated delete.
    if (add == 0 && Load(user->InUsed) != 0 && user->waterMark != 0) {
        user->waterMark = 0;
        if (SendToCtrl(MSG_SET_WATER_MARK_ENABLE, 0, 0) != 0) {
            SITE_ERR("transfer watermark enable to dec fail");
        }
    }
    // The send-out is stopped before the fields below change, for an add as well. A new stream
    // therefore stays quiet until AudsDecodeStreamSwitchOut starts it.
    Store(user->Start, static_cast<u8>(0));
    user->zeroFrames = 0;
    if (add == 0) {
        // InUsed goes first, so connects and the send-out refuse the record before its port and
        // channel disappear. The counters are left alone, and the printout shows the last stream's
        // totals until the next add.
        Store(user->InUsed, static_cast<u8>(0));
        Store(user->CodecPort, AUDS_CODEC_PORT_NONE);
        Store(user->Channel, AUDS_CODEC_CHANNEL_NONE);
        (void)AudioGetSystemTimeval(&user->UpdateTime);
    } else {
        (void)AudioGetSystemTimeval(&user->UpdateTime);
        user->StartCnt = 0;
        user->PutSuccess = 0;
        user->PutFailed = 0;
        user->WritePos = 0;
        user->TotalLen = 0;
        user->BufLen = AUDS_CODEC_BUF_LEN;
        SetDefaultPorts(user, channel);
        Store(user->Channel, channel);
        Store(user->CodecPort, port);
        // Stored last: a thread that loads InUsed as 1 also sees the port, channel, queues and
        // buffer positions set above.
        Store(user->InUsed, static_cast<u8>(1));
        // Only the decode stream ports of channels 1 to 29 trigger the event. If the message
        // fails, the stream stays added and the call still returns 0.
        if (port >= AUDS_CODEC_DEC_PORT_BASE + kStreamChannelMin &&
            port <= AUDS_CODEC_DEC_PORT_BASE + kStreamChannelMax) {
            const u32 ret = SendToCtrl(MSG_TRIGGER_CLOUD_CONF_AUX_EVENT, 0, 0);
            if (ret != 0) {
                SITE_ERR("send notify msg for decodePort[0x%x] decodeChannel[%d] failed, ret:0x%x", port,
                         static_cast<int>(channel), ret);
            }
        }
    }
    SITE_INFO("%s codec chnl, chnl[%d]-codecPort[0x%x] success", add != 0 ? "add" : "del", static_cast<int>(channel),
              port);
    return 0;
}

// Starts or stops the output of a decode stream that has already been added; a port without a
// record is an error.
u32 AudsDecodeStreamSwitchOut(u32 port, u32 start)
{
    AudsCodecSiteUser *user =
        AudsCodecGetSiteUser(AudsCodecGetStreamChannel(port, AUDS_CODEC_DIRECT_DECODE), AUDS_CODEC_DIRECT_DECODE);
    if (user == nullptr) {
        SITE_ERR("no decode channel for port[0x%x]", port);
        return AUD_ENG_ERR_STEP_2;
    }
    user->StartCnt = 0;
    // Clearing PutSuccess makes the first blocks after a start be dropped again, and that dropping
    // also clears TotalLen, which is not reset here.
    user->PutSuccess = 0;
    user->WritePos = 0;
    // The count of silent blocks restarts only on a stop, so a second start without a stop in
    // between doesn't mute the stream again.
    if (start == 0) {
        user->zeroFrames = 0;
    }
    // Stored after the resets, so a thread that sees the stream started sees the cleared positions
    // too.
    Store(user->Start, static_cast<u8>(start != 0));
    return 0;
}

// Chooses the path by the out-port: local port 0 is local play, local port 1 and the encode stream
// ports go to the remote mixer, and the rest is looked up as a device. The encode base plus 29 is
// thus remote, while plus 30 is tried as a device.
u32 AudsDecodeStreamConnectOutput(u32 decodePort, u32 outPort, u32 connect)
{
    u32 decChannel = AUDS_CODEC_CHANNEL_NONE;
    u32 ret = AudsDecodeStreamCheckPort(decodePort, &decChannel);
    if (ret != 0) {
        SITE_ERR("check decode port[0x%x] failed, ret:0x%x", decodePort, ret);
    } else if (outPort == AUDS_CODEC_LOCAL_PORT0) {
        ret = ConnectLocal(decodePort, decChannel, connect);
    } else if (outPort == AUDS_CODEC_LOCAL_PORT1 || IsEncodeStreamPort(outPort)) {
        ret = ConnectRemote(decodePort, decChannel, outPort, connect);
    } else {
        ret = ConnectDevice(decodePort, decChannel, outPort, connect);
    }
    if (ret != 0) {
        SITE_ERR("set decodePort[0x%x] connect[%u] to outPort[0x%x] failed, ret[0x%x]", decodePort, connect, outPort,
                 ret);
        return ret;
    }
    SITE_INFO("set decodePort[0x%x] connect[%u] to outPort[0x%x] success", decodePort, connect, outPort);
    return 0;
}

u32 AudsDecodeSiteOutDataSendOut(u32 channel, u32 channels, const i16 *pcm, u32 samples)
{
    AudsCodecSiteUser *user = AudsCodecGetSiteUser(channel, AUDS_CODEC_DIRECT_DECODE);
    if (user == nullptr) {
        return AUD_ENG_ERR_NULL_PTR;
    }
    // Null has to be refused here, because AudsCodecStreamPutData takes a null pcm as a request
    // for silence.
    if (pcm == nullptr) {
        SITE_CHECK_PTR(pcm);
        return AUD_ENG_ERR_NULL_PTR;
    }
    // Sound for a stream that is not in use or not started is discarded and counts as success, so
    // the decoder may keep calling.
    if (Load(user->InUsed) == 0 || Load(user->Start) == 0) {
        return 0;
    }
    // The first AUDS_CODEC_ZERO_FRAMES blocks are stored as silence. They keep their length, so
    // the timing of the output stays the same.
    const bool silent = user->zeroFrames < AUDS_CODEC_ZERO_FRAMES;
    if (silent) {
        user->zeroFrames++;
    }
    const u32 ret = AudsCodecStreamPutData(user, channels, silent ? nullptr : pcm, samples);
    if (ret != 0) {
        return ret;
    }
    // Blocks of 480 samples leave as frames of 384: the rest grows 96, 192, 288, 384. TotalLen
    // must exceed 384, so that last full frame waits; the next block brings 864, which gives two
    // frames and leaves 96.
    while (user->TotalLen > AUDS_CODEC_FRAME_SAMPLES && user->WritePos >= AUDS_CODEC_FRAME_SAMPLES) {
        for (AudsCodecOutPort &port : user->OutPort) {
            if (Load(port.Enable) == 0) {
                continue;
            }
            if (AudsCodecStreamPostNode(user, channels, port.DstQueId) == 0) {
                // A frame that one port can't take is counted and lost for that port; the others
                // still get it, and the frame is removed below either way. A full queue therefore
                // can't hold up the buffer.
                port.SendSuccess++;
            } else {
                port.SendFailed++;
            }
        }
        user->WritePos -= AUDS_CODEC_FRAME_SAMPLES;
        user->TotalLen -= AUDS_CODEC_FRAME_SAMPLES;
        // The rest moves to the front because a node is always filled from the start of the
        // planes. memmove is needed, as source and target overlap when more than 384 samples
        // remain.
        for (i16 *plane : user->Buf) {
            memmove(plane, plane + AUDS_CODEC_FRAME_SAMPLES, static_cast<size_t>(user->WritePos) * sizeof(i16));
        }
    }
    return 0;
}

// A later call replaces the callback, and null takes it away again, after which the matrix
// connects fail.
u32 AudsCodecStreamRegOutputMatrixMapCtrlCb(AudsOutputMatrixMapCtrlCb cb)
{
    g_mapCtrlCb.store(cb, std::memory_order_release);
    SITE_INFO("register mapCtrlCb");
    return 0;
}

u32 AudsCodecStreamRegRemoteMixerInputCtrlCb(AudsRemoteMixerInputCtrlCb cb)
{
    g_mixerInCtrlCb.store(cb, std::memory_order_release);
    SITE_INFO("register mixerInCtrlCb");
    return 0;
}

// The rows are gathered in a buffer of the caller's size and then copied out. Returns the length
// without the closing zero, or 0 with text untouched for a null text, a size below 1 or a failed
// allocation.
i32 AudsCodecSitePrintUsingStatus(char *text, i32 size)
{
    if (text == nullptr || size <= 0) {
        return 0;
    }
    AudStrBuff *buffer = AudStrBuffCreate(static_cast<u32>(size));
    if (buffer == nullptr) {
        return 0;
    }
    AudStrBuffAppend(buffer, "%-10s %-10s %-10s %-10s %-10s %s \n", "SiteType", "Channel", "CodecPort", "InUsed",
                     "Start", "UpdateTime");
    for (u32 c = 0; c < AUDS_CODEC_CHANNEL_NUM; c++) {
        for (u32 d = 0; d < AUDS_CODEC_DIRECT_NUM; d++) {
            AppendUsingRow(buffer, c, d);
        }
    }
    // A second pass, so the short status table of the 60 records stays in one piece ahead of the
    // longer buffer rows.
    for (u32 c = 0; c < AUDS_CODEC_CHANNEL_NUM; c++) {
        for (u32 d = 0; d < AUDS_CODEC_DIRECT_NUM; d++) {
            AppendBufferRows(buffer, c, d);
        }
    }
    const u32 length = AudStrBufLen(buffer);
    memcpy(text, buffer->text, length);
    text[length] = '\0';
    AudStrBuffDestroy(buffer);
    return static_cast<i32>(length);
}

}  // extern "C"
