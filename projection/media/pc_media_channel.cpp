// The share's media channel: its video, cursor and audio-share streams, made
// through the media-control client from the stream records of the media
// control block, and the decode streams of the DOVI block.
#include "pc_media_channel.h"

#include <cjson/cJSON.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "media_client.h"
#include "pc_cfg.h"
#include "pc_media_host.h"
#include "pc_lock_order.h"
#include "pc_log.h"
#include "pc_session.h"
#include "secbnd.h"
#include "pc_media.h"
#include "pc_media_rate.h"
#include "pc_media_caps.h"
#include "pc_media_codec.h"
#include "pc_media_rtp.h"
#include "pc_media_vdev.h"
#include "os_thread.h"

// A macro rather than a function, so that __LINE__ is the line of the logging call and not a line
// of a helper.
#define MEDIA_LOG(level, ...) ProjectionClientLogPrint((level), PC_MEDIA_LOG_SOURCE, __LINE__, __VA_ARGS__)

namespace {

constexpr u32 kPacketModeProfile = 100;  // high profile
constexpr u32 kPacketModeProtocolA = 0;
constexpr u32 kPacketModeProtocolB = 5;
constexpr u32 kReservingChannelMode = 2;
constexpr double kRateReserve = 0.95;
constexpr u32 kAdaptModeFit = 4;  // display mode 0

// Serialises open, close, update and resume of the share's channel.
std::mutex g_mediaLock;

// The share's sound: off, running (its stream started), or lost (its
// device stopped capturing while it ran).
enum ShareSound : int { kShareSoundOff, kShareSoundRunning, kShareSoundLost };
// StartMediaStream moves this to running and StopMediaStream to off. Capture notices only swap
// running and lost, through a compare-exchange, so they take no lock and cannot bring a stopped
// share's sound back.
std::atomic<int> g_shareSound{kShareSoundOff};

// How the encoders of streams made since the open began have started, as
// the media service reported them; the open waits on it for its video
// stream's encoder.
struct EncoderStarts {
    // Separate from g_mediaLock on purpose: the open holds g_mediaLock while it waits for the
    // encoder, so whoever reports an encoder status must be able to get in with this lock alone.
    std::mutex lock;
    std::condition_variable changed;
    bool armed = false;                       // guarded by lock
    std::vector<std::pair<u32, i32>> starts;  // guarded by lock: stream id, status
};
EncoderStarts g_encoderStarts;
// Upper bound of the stored reports. Entries are dropped only by arming or disarming, so without
// the bound the list could grow for as long as an open is waiting; a report that arrives when 16
// are held is discarded.
constexpr size_t kEncoderStartsKept = 16;

// Has to run before the stream is created. The encoder may report before the creating thread has
// learnt the stream id, so reports of every stream are kept and EncoderStarted picks out its own
// later. Clearing removes what an earlier open left.
void ArmEncoderStarts()
{
    std::lock_guard<std::mutex> guard(g_encoderStarts.lock);
    g_encoderStarts.armed = true;
    g_encoderStarts.starts.clear();
}

// Outside an open nobody reads the reports, so PcMediaNoteEncoderStatus drops them from here on
// and the list stays empty.
void DisarmEncoderStarts()
{
    std::lock_guard<std::mutex> guard(g_encoderStarts.lock);
    g_encoderStarts.armed = false;
    g_encoderStarts.starts.clear();
}

// Whether the encoder of the stream sent its first picture by the
// deadline; a failed start or no picture is logged.
bool EncoderStarted(u32 streamId, std::chrono::steady_clock::time_point deadline)
{
    // Keeps this value when the deadline passes without a report for the stream; the last branch
    // below then logs a missing picture instead of a failed creation.
    i32 status = 0;
    {
        // The predicate is tested before the first sleep, so a report stored while the stream was
        // still being created ends the wait at once. A report for another stream wakes the thread,
        // fails the test and lets it sleep again until the same absolute deadline.
        std::unique_lock<std::mutex> guard(g_encoderStarts.lock);
        (void)g_encoderStarts.changed.wait_until(guard, deadline, [streamId, &status] {
            // The earliest report of the stream decides: a failed start followed by a picture
            // still counts as failed.
            for (const auto &start : g_encoderStarts.starts) {
                if (start.first == streamId) {
                    status = start.second;
                    return true;
                }
            }
            return false;
        });
    }
    if (status == NUVZ_ORIZA_ENC_STATUS_FIRST_PICTURE) {
        MEDIA_LOG(PC_LOG_INFO, "video encoder of stream %#x sent its first picture", streamId);
        return true;
    }
    if (status == NUVZ_ORIZA_ENC_STATUS_START_FAILED) {
        MEDIA_LOG(PC_LOG_ERR, "video encoder of stream %#x could not be created", streamId);
    } else {
        MEDIA_LOG(PC_LOG_ERR, "video encoder of stream %#x sent no picture within %u ms", streamId,
                  PC_MEDIA_ENCODER_START_MS);
    }
    return false;
}

bool IsAudioKind(u32 kind)
{
    return kind == WIRELESS_MEDIA_AUDIO_SHARE || kind == WIRELESS_MEDIA_AUDIO;
}

// These adapters give the parameter setters one signature so that they fit the setParam column of
// kStreamTypes; the kind is dropped because each setter already belongs to one sort of stream.
u32 SetAudioEncKind(u32, MediaChanParams *record)
{
    return SetAudioEncParam(record);
}

u32 SetVideoEncKind(u32, MediaChanParams *record)
{
    return SetVideoEncParam(record);
}

u32 SetMouseEncKind(u32, MediaChanParams *record)
{
    return SetMouseEncParam(record);
}

u32 SetVideoDecKind(u32, MediaChanParams *record)
{
    return CastSetVideoDecParam(record);
}

u32 SetAudioDecKind(u32, MediaChanParams *record)
{
    return SetAudioDecParam(record);
}

// Indexed by WirelessMediaType.
const MediaStreamTypeInfo kStreamTypes[WIRELESS_MEDIA_TYPE_NUM] = {
    {CreateAudioEncStream, SetAudioEncKind}, {CreateVideoEncStream, SetVideoEncKind},
    {CreateMouseEncStream, SetMouseEncKind}, {CreateVideoDecStream, SetVideoDecKind},
    {CreateAudioDecStream, SetAudioDecKind}, {CreateAudioEncStream, SetAudioEncKind},
    {CreateVideoDecStream, SetVideoDecKind},
};

// The record of a sent stream kind in the media control block.
MediaChanParams *SentRecord(ProjectionClientMediaBasic *block, u32 kind)
{
    // Both audio kinds share one record, so a stream made for one of them is also seen as existing
    // for the other. The decode kinds have no record in this block and give null; callers that
    // pass a fixed sent kind dereference the result without a test.
    switch (kind) {
        case WIRELESS_MEDIA_AUDIO_SHARE:
        case WIRELESS_MEDIA_AUDIO: return &block->audChannelParams;
        case WIRELESS_MEDIA_VIDEO: return &block->vidChannelParams;
        case WIRELESS_MEDIA_MOUSE: return &block->mouseChannelParams;
        default: return nullptr;
    }
}

i32 AsId(u32 id)
{
    // An id of 0xFFFFFFFF becomes -1, the value that callers of GetStreamId test for as "no
    // stream".
    return static_cast<i32>(id);
}

// Step 10 of the open, shared with the resume: the audio share's policy.
u32 ApplyShareAudioPolicy(const ProjectionClientGlbCfg *cfg)
{
    // Stays 0 when sound is not shared or DOVI is supported. The audio stream has then been
    // created but is left unstarted, and that counts as success.
    u32 ret = 0;
    if (cfg->shareAudio != 0 && !PcHostIsSupportDovi()) {
        ret = StartMediaStream(WIRELESS_MEDIA_AUDIO_SHARE);
        MEDIA_LOG(PC_LOG_INFO, "Enable AudioShareDevice");
    }
    MEDIA_LOG(PC_LOG_INFO, "Share Audio Policy [%d]", static_cast<int>(cfg->shareAudio));
    return ret;
}

// Whether the share's video stream runs: its start request gets no answer,
// and the server handles a state query after it in order.
bool VideoStreamRuns(void)
{
    const i32 streamId = GetStreamId(WIRELESS_MEDIA_VIDEO);
    const NuvzOrizaStreamState state = NuvzOrizaGetStreamState(static_cast<u32>(streamId));
    if (state != NUVZ_STREAM_STATE_RUNNING) {
        MEDIA_LOG(PC_LOG_ERR, "video stream %#x does not run, state %d", static_cast<u32>(streamId),
                  static_cast<int>(state));
        return false;
    }
    return true;
}

}  // namespace

const MediaStreamTypeInfo *GetMediaStreamTypeInfo(u32 kind)
{
    // The kind is used directly as an index into kStreamTypes, so this test is what keeps the
    // lookup inside the table.
    if (kind >= WIRELESS_MEDIA_TYPE_NUM) {
        MEDIA_LOG(PC_LOG_ERR, "not support type %#x", kind);
        return nullptr;
    }
    return &kStreamTypes[kind];
}

i32 GetStreamId(u32 kind)
{
    // The decode streams live in the DOVI block, not in the media control block: video in its
    // video record, audio in its third channel record. They therefore have to be resolved before
    // SentRecord is asked.
    if (kind == WIRELESS_MEDIA_DOVI_VIDEO || kind == WIRELESS_MEDIA_DOVI_AUDIO) {
        ProjectionClientMediaBasic *dovi = PcDoviBlock();
        if (dovi == nullptr) {
            MEDIA_LOG(PC_LOG_ERR, "[DOVI] doviBasic null");
            return -1;
        }
        return AsId(kind == WIRELESS_MEDIA_DOVI_VIDEO ? dovi->vidChannelParams.streamId
                                                      : dovi->thirdChannelParams.streamId);
    }
    if (kind == WIRELESS_MEDIA_MIRROR_VIDEO) {
        ProjectionClientMediaBasic *mirror = PcMirrorBlock();
        if (mirror == nullptr) {
            MEDIA_LOG(PC_LOG_ERR, "[MIRROR] mirrorCastBasic null");
            return -1;
        }
        // The word-wise read pairs with the PcWordSet calls in CreateStream and StopAndFreeStream,
        // which may change the id while another task is here.
        return AsId(PcWordGet(mirror->vidChannelParams.streamId));
    }
    ProjectionClientMediaBasic *block = PcMediaBlock();
    if (block == nullptr) {
        MEDIA_LOG(PC_LOG_ERR, "pstZirBasic null");
        return -1;
    }
    MediaChanParams *record = SentRecord(block, kind);
    // A kind without a record gives the same -1 as a missing block, so callers cannot tell the two
    // apart except by the log.
    return record != nullptr ? AsId(PcWordGet(record->streamId)) : -1;
}

i32 GetDeviceId(u32 kind)
{
    ProjectionClientMediaBasic *block = PcMediaBlock();
    if (block == nullptr) {
        MEDIA_LOG(PC_LOG_ERR, "pstZirBasic null");
        return 1;
    }
    // SentRecord's result is dereferenced below without a null test, which relies on each kind up
    // to the mouse kind having a record. Whoever reorders or extends the kinds must keep that
    // true.
    if (kind > WIRELESS_MEDIA_MOUSE) {
        return -1;
    }
    return AsId(SentRecord(block, kind)->deviceId);
}

namespace {

// The audio engine lists its inputs once the audio server has started; a
// share asked for before that waits, bounded, for its sound device to be
// listed.
u32 WaitAudioShareDevice(const char *name)
{
    // The usual case, a device that is already listed, returns here without the waiting log lines
    // and without a sleep.
    u32 id = GetSupportAudioVirtualDevice(PC_MEDIA_DEVICE_MIC, name);
    if (id != PC_MEDIA_INVALID_ID) {
        return id;
    }
    MEDIA_LOG(PC_LOG_INFO, "audio device %s not listed yet, waiting up to %u ms", name,
              PC_MEDIA_AUDIO_DEVICE_WAIT_MS);
    const auto start = std::chrono::steady_clock::now();
    // The steady clock keeps the bound correct when the system time is changed. The open and the
    // resume come here with g_mediaLock held, so a close can be held up for about this long.
    const auto deadline = start + std::chrono::milliseconds(PC_MEDIA_AUDIO_DEVICE_WAIT_MS);
    while (id == PC_MEDIA_INVALID_ID && std::chrono::steady_clock::now() < deadline) {
        (void)OsSleepMs(PC_MEDIA_AUDIO_DEVICE_POLL_MS);
        id = GetSupportAudioVirtualDevice(PC_MEDIA_DEVICE_MIC, name);
    }
    const long long waited =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    if (id == PC_MEDIA_INVALID_ID) {
        MEDIA_LOG(PC_LOG_ERR, "audio device %s not listed after %lld ms", name, waited);
    } else {
        MEDIA_LOG(PC_LOG_INFO, "audio device %s listed after %lld ms: %#x", name, waited, id);
    }
    return id;
}

}  // namespace

u32 CreateAudioEncStream(MediaChanParams *record, u32 *streamId)
{
    if (record == nullptr || streamId == nullptr) {
        return 1;
    }
    // Success without writing *streamId: CreateStream then stores PC_MEDIA_INVALID_ID and skips
    // the codec, RTP and crypto steps. The device id is still recorded, because StartMediaStream
    // and StopMediaStream enable and disable the device through it.
    if (IsSupportHid()) {
        record->deviceId = GetSupportAudioVirtualDevice(PC_MEDIA_DEVICE_MIC, PC_MEDIA_MIC_NAME_KEY);
        return 0;  // the key carries the audio; no stream
    }
    // Stored in the record before the stream is made, since StartMediaStream later reads it back
    // through GetDeviceId to enable the virtual device.
    record->deviceId = WaitAudioShareDevice(PcHostIsSupportDovi() ? PC_MEDIA_MIC_NAME_DOVI : PC_MEDIA_MIC_NAME);
    return NuvzOrizaCreateStreamFromDeviceId(record->deviceId, PC_MEDIA_STREAM_AUD_ENC, streamId);
}

u32 CreateVideoEncStream(MediaChanParams *, u32 *streamId)
{
    if (streamId == nullptr) {
        return 1;
    }
    // Made from the screen input as a source type, not from a device id, so no device is looked up
    // and the record's deviceId is left as it was.
    return NuvzOrizaCreateStreamFromSource(static_cast<NuvzOrizaDeviceType>(PC_MEDIA_DEVICE_SCREEN_IN),
                                           PC_MEDIA_STREAM_VIDEO_ENC, streamId);
}

u32 CreateMouseEncStream(MediaChanParams *, u32 *streamId)
{
    return streamId == nullptr ? 1 : NuvzOrizaCreateStream(PC_MEDIA_STREAM_MOUSE_ENC, streamId);
}

u32 CreateVideoDecStream(MediaChanParams *, u32 *streamId)
{
    return streamId == nullptr ? 1 : NuvzOrizaCreateStream(PC_MEDIA_STREAM_VIDEO_DEC, streamId);
}

u32 CreateAudioDecStream(MediaChanParams *, u32 *streamId)
{
    return streamId == nullptr ? 1 : NuvzOrizaCreateStream(PC_MEDIA_STREAM_AUD_DEC, streamId);
}

// Works on the record it is given, not on the one in the block: CreateStream passes the block's
// record, while ProjectionClientUpdateMediaChannel passes an adjusted copy that carries the same
// stream id.
u32 SetMediaStreamCodecParam(u32 kind, MediaChanParams *record)
{
    const MediaStreamTypeInfo *info = GetMediaStreamTypeInfo(kind);
    if (info == nullptr || record == nullptr) {
        return 1;
    }
    return info->setParam(kind, record);
}

// Makes the stream, then gives it its codec, RTP and crypto parameters, in that order. When one of
// the later steps fails, the stream exists and its id stays in the record; the caller has to
// release it with StopAndFreeStream.
u32 CreateStream(u32 kind, MediaChanParams *record)
{
    if (record == nullptr) {
        return 1;
    }
    // Makes the call repeatable: an existing stream is reported as success and its parameters are
    // not sent again.
    if (record->streamId != PC_MEDIA_INVALID_ID) {
        MEDIA_LOG(PC_LOG_INFO, "type %d exist, streamId %#x", static_cast<int>(kind), record->streamId);
        return 0;
    }
    const MediaStreamTypeInfo *info = GetMediaStreamTypeInfo(kind);
    if (info == nullptr) {
        return 1;
    }
    // Starts out invalid because the HID path of CreateAudioEncStream returns 0 without setting
    // it.
    u32 streamId = PC_MEDIA_INVALID_ID;
    u32 ret = info->create(record, &streamId);
    if (ret != 0) {
        MEDIA_LOG(PC_LOG_ERR, "create type %d deviceId %#x failed, ret %#x", static_cast<int>(kind), record->deviceId,
                  ret);
        MEDIA_LOG(PC_LOG_ERR, "create %d mediaStream failed, ret %d", static_cast<int>(kind), static_cast<int>(ret));
        return 1;
    }
    // The media event task reads the mirror stream's id while it changes.
    PcWordSet(record->streamId, streamId);
    MEDIA_LOG(PC_LOG_INFO, "create type %d stream succ, streamId %#x, deviceId %#x", static_cast<int>(kind), streamId,
              record->deviceId);
    // In the HID case no stream was made, so there is nothing the following setters could be
    // applied to.
    if (IsAudioKind(kind) && IsSupportHid()) {
        MEDIA_LOG(PC_LOG_INFO, "no need create audio stream");
        return 0;
    }
    ret = SetMediaStreamCodecParam(kind, record);
    if (ret != 0) {
        MEDIA_LOG(PC_LOG_ERR, "set %d mediaStream enc param failed, ret %d", static_cast<int>(kind),
                  static_cast<int>(ret));
        return 1;
    }
    ret = SetMediaStreamRtpParam(kind, record);
    if (ret != 0) {
        MEDIA_LOG(PC_LOG_ERR, "set %d mediaStream rtp param failed, ret %d", static_cast<int>(kind),
                  static_cast<int>(ret));
        return 1;
    }
    ret = SetMediaStreamCrypto(kind, record);
    if (ret != 0) {
        MEDIA_LOG(PC_LOG_ERR, "set %d mediaStream crypto param failed, ret %d", static_cast<int>(kind),
                  static_cast<int>(ret));
        return 1;
    }
    return 0;
}

// Frees nothing on failure. The open's callers of this method follow a failure with
// StopAndFreeStream, which also covers a stream that was created but did not start.
u32 CreateAndStartStream(u32 kind, MediaChanParams *record)
{
    u32 ret = CreateStream(kind, record);
    if (ret != 0) {
        MEDIA_LOG(PC_LOG_ERR, "create %d mediaStream failed, ret %d", static_cast<int>(kind), static_cast<int>(ret));
        return 1;
    }
    ret = StartMediaStream(kind);
    if (ret != 0) {
        MEDIA_LOG(PC_LOG_ERR, "start %d mediaStream failed, ret %d", static_cast<int>(kind), static_cast<int>(ret));
        return 1;
    }
    return 0;
}

u32 StartMediaStream(u32 kind)
{
    // The virtual sound device is enabled before its stream starts, and its result is ignored.
    // This also has to come before the stream id test below, since with HID there is a device but
    // no stream.
    if (kind == WIRELESS_MEDIA_AUDIO_SHARE && !PcHostIsSupportDovi()) {
        i32 deviceId = GetDeviceId(WIRELESS_MEDIA_AUDIO_SHARE);
        (void)EnableVirtualDevice(static_cast<u32>(deviceId));
    }
    i32 streamId = GetStreamId(kind);
    // No stream counts as success, which the HID case needs: there the audio share ends here with
    // the device enabled, and g_shareSound is not set to running.
    if (streamId == -1) {
        return 0;
    }
    u32 ret = NuvzOrizaStartStream(static_cast<u32>(streamId));
    if (ret != 0) {
        MEDIA_LOG(PC_LOG_ERR, "NuvzOrizaStartStream failed, ret %d, streamId %#x", static_cast<int>(ret),
                  static_cast<u32>(streamId));
        return 1;
    }
    if (kind == WIRELESS_MEDIA_AUDIO_SHARE) {
        g_shareSound.store(kShareSoundRunning);
    }
    MEDIA_LOG(PC_LOG_INFO, "start type %d stream succ, streamId %#x", static_cast<int>(kind),
              static_cast<u32>(streamId));
    return 0;
}

u32 StopMediaStream(u32 kind)
{
    // Set to off before the stream stops, so that the end of capture caused by this very stop
    // finds no running state in PcMediaNoteShareSoundCapture and is not reported as lost sound.
    if (kind == WIRELESS_MEDIA_AUDIO_SHARE) {
        g_shareSound.store(kShareSoundOff);
    }
    i32 streamId = GetStreamId(kind);
    if (streamId != -1) {
        NuvzOrizaStopStream(static_cast<u32>(streamId));
    }
    // The device is disabled only after its stream has been asked to stop, the reverse of the
    // start order, and also when there was no stream at all.
    if (kind == WIRELESS_MEDIA_AUDIO_SHARE) {
        (void)DisableVirtualDevice(static_cast<u32>(GetDeviceId(WIRELESS_MEDIA_AUDIO_SHARE)));
    }
    MEDIA_LOG(PC_LOG_INFO, "stop type %d stream succ, streamId %#x", static_cast<int>(kind),
              static_cast<u32>(streamId));
    return 0;
}

u32 FreeMediaStream(u32 kind)
{
    i32 streamId = GetStreamId(kind);
    // Unlike starting and stopping, freeing a stream that does not exist is an error, so
    // StopAndFreeStream returns 1 for it.
    if (streamId == -1) {
        MEDIA_LOG(PC_LOG_ERR, "invalid streamId %#x, streamType %d", static_cast<u32>(streamId),
                  static_cast<int>(kind));
        return 1;
    }
    u32 ret = NuvzOrizaFreeStream(static_cast<u32>(streamId));
    if (ret != 0) {
        MEDIA_LOG(PC_LOG_ERR, "NuvzOrizaFreeStream failed, ret %d, streamType %d, streamId %#x",
                  static_cast<int>(ret), static_cast<int>(kind), static_cast<u32>(streamId));
        return 1;
    }
    MEDIA_LOG(PC_LOG_INFO, "free type %d stream succ, streamId %#x", static_cast<int>(kind),
              static_cast<u32>(streamId));
    return 0;
}

// The stop and the free find the stream through the kind, not through the record passed in, so
// record must be the one GetStreamId reads for that kind. For the same reason the ids may only be
// reset afterwards.
u32 StopAndFreeStream(u32 kind, MediaChanParams *record)
{
    (void)StopMediaStream(kind);
    u32 ret = FreeMediaStream(kind);
    if (record != nullptr) {
        // Reset even when the free failed, so the next CreateStream makes a new stream instead of
        // taking the old id for a live one. The caller learns of the failure from the return value
        // alone.
        PcWordSet(record->streamId, PC_MEDIA_INVALID_ID);
        record->deviceId = PC_MEDIA_INVALID_ID;
    }
    return ret;
}

u32 CreateAudioShareStream(void)
{
    MEDIA_LOG(PC_LOG_INFO, "CreateAudioShareStream in");
    ProjectionClientMediaBasic *block = PcMediaBlock();
    if (block == nullptr) {
        MEDIA_LOG(PC_LOG_ERR, "pstZirBasic null");
        return 1;
    }
    return CreateStream(WIRELESS_MEDIA_AUDIO_SHARE, &block->audChannelParams);
}

u32 FreeAudioShareStream(void)
{
    ProjectionClientMediaBasic *block = PcMediaBlock();
    if (block == nullptr) {
        MEDIA_LOG(PC_LOG_ERR, "pstZirBasic null");
        return 1;
    }
    u32 ret = FreeMediaStream(WIRELESS_MEDIA_AUDIO_SHARE);
    if (ret != 0) {
        MEDIA_LOG(PC_LOG_ERR, "free audio mediaStream failed, ret %d", static_cast<int>(ret));
    }
    // Cleared whether or not the free succeeded; otherwise CreateStream would treat the old id as
    // an existing stream and make no new one.
    block->audChannelParams.streamId = PC_MEDIA_INVALID_ID;
    block->audChannelParams.deviceId = PC_MEDIA_INVALID_ID;
    return ret;
}

u32 ResumeAudioShareStream(void)
{
    // Taken before encOpened is read, so a close cannot free the streams between the test and the
    // creation of the audio stream.
    PcLockGuard<std::mutex> hold(g_mediaLock, PC_LOCK_MEDIA_CHANNEL);
    ProjectionClientMediaBasic *block = PcMediaBlock();
    if (block == nullptr) {
        MEDIA_LOG(PC_LOG_ERR, "pstZirBasic null");
        return 1;
    }
    if (block->encOpened == 0) {
        MEDIA_LOG(PC_LOG_INFO, "not enc now, return!");
        return 0;
    }
    const ProjectionClientGlbCfg *cfg = ProjectionClientGetGlbCfg();
    if (cfg == nullptr) {
        MEDIA_LOG(PC_LOG_ERR, "ProjectionClientGetGlbCfg fail!");
        return 1;
    }
    // An audio stream that still exists is kept, since CreateStream returns 0 for it; the resume
    // then comes down to starting it again if the policy allows.
    if (CreateAudioShareStream() != 0) {
        u32 ret = StopAndFreeStream(WIRELESS_MEDIA_AUDIO_SHARE, &block->audChannelParams);
        MEDIA_LOG(PC_LOG_ERR, "FreeMediaStream ret[%d]!", static_cast<int>(ret));
        return 1;
    }
    MEDIA_LOG(PC_LOG_INFO, "CreateAndStartStream mediaType[%d] ret [%d]", 0, 0);
    return ApplyShareAudioPolicy(cfg);
}

// Returns -1 when running sound is lost, 1 when lost sound is back, and 0 when nothing changed.
// Example: while running, false gives -1, a second false gives 0, and a following true gives 1.
// With the sound off, both values give 0.
i32 PcMediaNoteShareSoundCapture(bool capturing)
{
    int from = capturing ? kShareSoundLost : kShareSoundRunning;
    const int to = capturing ? kShareSoundRunning : kShareSoundLost;
    // Test and change are one atomic step, so of several notices arriving at once only one reports
    // the transition, and a stop in between is not overwritten.
    if (!g_shareSound.compare_exchange_strong(from, to)) {
        return 0;
    }
    return capturing ? 1 : -1;
}

void PcMediaNoteEncoderStatus(u32 streamId, i32 status)
{
    // Only the two statuses that settle a start are kept; others would use up the 16 places and
    // could hide the deciding report, as EncoderStarted takes the first entry of its stream.
    if (status != NUVZ_ORIZA_ENC_STATUS_FIRST_PICTURE && status != NUVZ_ORIZA_ENC_STATUS_START_FAILED) {
        return;
    }
    {
        std::lock_guard<std::mutex> guard(g_encoderStarts.lock);
        if (!g_encoderStarts.armed || g_encoderStarts.starts.size() >= kEncoderStartsKept) {
            return;
        }
        g_encoderStarts.starts.emplace_back(streamId, status);
    }
    // Notified after the lock is released, so the woken open does not block on it straight away.
    g_encoderStarts.changed.notify_all();
}

u32 ProjectionClientOpenMediaChannel(u32, u32 adjust)
{
    const ProjectionClientGlbCfg *cfg = ProjectionClientGetGlbCfg();
    if (cfg == nullptr) {
        MEDIA_LOG(PC_LOG_ERR, "ProjectionClientGetGlbCfg fail!");
        return 1;
    }
    ProjectionClientMediaBasic *block = PcMediaBlock();
    if (block == nullptr) {
        MEDIA_LOG(PC_LOG_ERR, "pstZirBasic null");
        return 1;
    }
    PcLockGuard<std::mutex> hold(g_mediaLock, PC_LOCK_MEDIA_CHANNEL);
    // Opening an open channel is a success and changes nothing, neither the streams nor the
    // record.
    if (block->encOpened != 0) {
        MEDIA_LOG(PC_LOG_INFO, "zir enc had opened");
        return 0;
    }
    MediaChanParams *video = &block->vidChannelParams;
    // This and the changes to rates and frame rate below are made in the block's record before the
    // stream is created, because CreateStream hands that record to the codec setter.
    if (video->profile == kPacketModeProfile &&
        (video->protocol == kPacketModeProtocolA || video->protocol == kPacketModeProtocolB)) {
        video->enPacketMode = 1;
    }
    MEDIA_LOG(PC_LOG_INFO, "enPacketMode:%d uiBandwidth:%u", static_cast<int>(video->enPacketMode),
              video->uiAvgDataRate);
    // The encoder's skip-frame setting goes to the video stream before the
    // stream exists; it is refused there and only logged.
    NuvzOrizaVideoEncoderParamEx skip;
    (void)memset_s(&skip, sizeof(skip), 0, sizeof(skip));
    skip.skipFrame = static_cast<u8>(block->insertSkipFrame != 0);
    u32 skipRet = NuvzOrizaSetVideoEncoderParamEx(video->streamId, &skip);
    if (skipRet != 0) {
        MEDIA_LOG(PC_LOG_ERR, "NuvzOrizaSetVideoEncoderParamEx Error %d, when set insert skip frame",
                  static_cast<int>(skipRet));
    }
    if (adjust != 0) {
        AdjustFrameRateByTable(video);
    }
    // Both rates are cut to 95 percent in the record itself, and the cast drops the fraction:
    // 1000001 gives 950000.95 and is stored as 950000.
    if (video->channelMode == kReservingChannelMode) {
        video->effectPriority = 1;
        video->uiAvgDataRate = static_cast<u32>(video->uiAvgDataRate * kRateReserve);
        video->uiMaxDataRate = static_cast<u32>(video->uiMaxDataRate * kRateReserve);
    }
    video->shareType = cfg->shareType;
    video->appHandle = reinterpret_cast<uintptr_t>(cfg->shareAppHandle);
    MEDIA_LOG(PC_LOG_INFO, "Open appHandle Channel [pstCfg->shareType: %u]", cfg->shareType);

    // The share runs once its encoder has sent a first picture: an encoder
    // that cannot be made (its plug-in missing, its creation refused) or
    // sends nothing fails the open before the endpoint is asked to start.
    // A video stream kept from an earlier open that failed after it passed
    // this test.
    const bool kept = video->streamId != PC_MEDIA_INVALID_ID;
    ArmEncoderStarts();
    // Taken before the stream is created, so the time spent on creating and starting counts
    // towards the limit and the wait gets only what is left.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(PC_MEDIA_ENCODER_START_MS);
    u32 ret = CreateAndStartStream(WIRELESS_MEDIA_VIDEO, video);
    if (ret == 0 && !VideoStreamRuns()) {
        ret = 1;
    }
    // A kept stream is not waited for: its encoder reported its first picture during the earlier
    // open and that report has been cleared, so the wait could run to its deadline although the
    // stream works.
    if (ret == 0 && !kept && !EncoderStarted(static_cast<u32>(GetStreamId(WIRELESS_MEDIA_VIDEO)), deadline)) {
        ret = 1;
    }
    DisarmEncoderStarts();
    MEDIA_LOG(PC_LOG_INFO, "CreateAndStartStream, type [%d] ret [%d]", static_cast<int>(WIRELESS_MEDIA_VIDEO),
              static_cast<int>(ret));
    if (ret != 0) {
        // ret is reused for the clean-up result, which is only logged; the open fails with 1 even
        // when the clean-up succeeds.
        ret = StopAndFreeStream(WIRELESS_MEDIA_VIDEO, video);
        MEDIA_LOG(PC_LOG_ERR, "StopAndFreeStream ret[%d]!", static_cast<int>(ret));
        return 1;
    }
    // A failure here or at the audio stream releases only the stream that failed. encOpened is
    // still 0, so a later open takes up the streams already made and a close frees them.
    if (CreateAndStartStream(WIRELESS_MEDIA_MOUSE, &block->mouseChannelParams) != 0) {
        ret = StopAndFreeStream(WIRELESS_MEDIA_MOUSE, &block->mouseChannelParams);
        MEDIA_LOG(PC_LOG_ERR, "FreeMediaStream ret[%d]!", static_cast<int>(ret));
        return 1;
    }
    if (CreateAudioShareStream() != 0) {
        ret = StopAndFreeStream(WIRELESS_MEDIA_AUDIO_SHARE, &block->audChannelParams);
        MEDIA_LOG(PC_LOG_ERR, "FreeMediaStream ret[%d]!", static_cast<int>(ret));
        return 1;
    }
    MEDIA_LOG(PC_LOG_INFO, "CreateAndStartStream mediaType[%d] ret [%d]", 0, 0);
    ret = ApplyShareAudioPolicy(cfg);
    // Set last and with release order, so that ProjectionClientMediaChannelIsOpen, which reads it
    // without the lock, sees 1 only after the streams are set up. The audio policy's result does
    // not hold it back: the channel is open with video and cursor even when the sound did not
    // start.
    __atomic_store_n(&block->encOpened, 1u, __ATOMIC_RELEASE);
    return ret;
}

u32 CloseMediaChannel(void)
{
    if (ProjectionClientGetTcpClientGlbMngr() == nullptr) {
        return 1;
    }
    ProjectionClientMediaBasic *block = PcMediaBlock();
    if (block == nullptr) {
        MEDIA_LOG(PC_LOG_ERR, "pstZirBasic null");
        return 1;
    }
    PcLockGuard<std::mutex> hold(g_mediaLock, PC_LOCK_MEDIA_CHANNEL);
    if (block->encOpened == 0) {
        // An open that failed half-way keeps the streams made before the
        // failing one; closing frees them.
        for (u32 kind : {WIRELESS_MEDIA_VIDEO, WIRELESS_MEDIA_MOUSE}) {
            MediaChanParams *record = SentRecord(block, kind);
            if (record->streamId != PC_MEDIA_INVALID_ID) {
                (void)StopAndFreeStream(kind, record);
            }
        }
        MEDIA_LOG(PC_LOG_INFO, "zir enc had closed");
        return 0;
    }
    u32 audioRet = 0;
    if (PcHostIsSupportDovi()) {
        MEDIA_LOG(PC_LOG_INFO, "support byom, do nothing");
    } else if (IsSupportHid()) {
        (void)StopMediaStream(WIRELESS_MEDIA_AUDIO_SHARE);
        block->audChannelParams.deviceId = PC_MEDIA_INVALID_ID;
    } else {
        audioRet = StopAndFreeStream(WIRELESS_MEDIA_AUDIO_SHARE, &block->audChannelParams);
        if (audioRet != 0) {
            MEDIA_LOG(PC_LOG_ERR, "StopAndFreeStream audio failed[%d]!", static_cast<int>(audioRet));
        }
    }
    u32 videoRet = StopAndFreeStream(WIRELESS_MEDIA_VIDEO, &block->vidChannelParams);
    if (videoRet != 0) {
        MEDIA_LOG(PC_LOG_ERR, "StopAndFreeStream video failed[%d]!", static_cast<int>(videoRet));
    }
    u32 mouseRet = StopAndFreeStream(WIRELESS_MEDIA_MOUSE, &block->mouseChannelParams);
    if (mouseRet != 0) {
        MEDIA_LOG(PC_LOG_ERR, "StopAndFreeStream mouse failed[%d]!", static_cast<int>(mouseRet));
    }
    // Only video and cursor decide whether the channel counts as closed; a failed audio release is
    // logged and does not keep it open.
    if (videoRet == 0 && mouseRet == 0) {
        __atomic_store_n(&block->encOpened, 0u, __ATOMIC_RELEASE);
    }
    if (audioRet != 0) {
        MEDIA_LOG(PC_LOG_ERR, "StopAndFreeStream audio failed[%d]!", static_cast<int>(audioRet));
    }
    MEDIA_LOG(PC_LOG_INFO, "close media channel success");
    return 0;
}

u32 ProjectionClientCloseMediaChannel(void)
{
    CloseReportEncodeParamTimer();
    return CloseMediaChannel();
}

u32 ProjectionClientMediaChannelIsOpen(void)
{
    // Reads the flag without g_mediaLock, so it does not wait while an open is held up by the
    // encoder or the sound device. During an open it still answers 0, and a missing block also
    // counts as closed.
    ProjectionClientMediaBasic *block = PcMediaBlock();
    return block != nullptr && __atomic_load_n(&block->encOpened, __ATOMIC_ACQUIRE) != 0 ? 1u : 0u;
}

// Runs the encode policy again on a copy of the video record and applies the result to the stream.
// The session id is only logged when it is 0 and has no other effect.
u32 ProjectionClientUpdateMediaChannel(u32 sessionId, u32 adjust)
{
    if (sessionId == 0) {
        MEDIA_LOG(PC_LOG_INFO, "uzOrizaSessId 0");
    }
    ProjectionClientMediaBasic *block = PcMediaBlock();
    if (block == nullptr) {
        MEDIA_LOG(PC_LOG_ERR, "pstZirBasic null");
        return 1;
    }
    std::unique_ptr<MediaChanParams> dest(new (std::nothrow) MediaChanParams);
    if (dest == nullptr) {
        MEDIA_LOG(PC_LOG_ERR, "pDestCaps null");
        return 1;
    }
    std::unique_ptr<ZirInCodecInfoS> src(new (std::nothrow) ZirInCodecInfoS);
    if (src == nullptr) {
        MEDIA_LOG(PC_LOG_ERR, "pSrcCaps null");
        return 1;
    }
    *src = block->commonCodecInfo;
    ZirDataFormatS format;
    (void)memset_s(&format, sizeof(format), 0, sizeof(format));
    {
        // The lock is held just for the copy and released while the encode policy runs, so the
        // policy's callback is not called with g_mediaLock held. It is taken again below to apply
        // the result.
        PcLockGuard<std::mutex> hold(g_mediaLock, PC_LOCK_MEDIA_CHANNEL);
        *dest = block->vidChannelParams;
    }
    ProjectionClientAdjEncPolicy(block, dest.get(), &format, src.get());
    PcLockGuard<std::mutex> hold(g_mediaLock, PC_LOCK_MEDIA_CHANNEL);
    // Saved before the table adjustment, so that baseFrameRate holds the rate the policy decided
    // and not the one reduced for the bandwidth.
    block->baseFrameRate = dest->uiFrameRate;
    if (adjust != 0) {
        AdjustFrameRateByTable(dest.get());
    }
    MEDIA_LOG(PC_LOG_INFO, "pDestCaps isNeedDeleteEncoder %d", static_cast<int>(dest->isNeedDeleteEncoder));
    MEDIA_LOG(PC_LOG_INFO, "SetMediaStreamCodecParam uiFrameWidth:%u, uiFrameHeight:%u, uiFrameRate:%u",
              dest->uiFrameWidth, dest->uiFrameHeight, dest->uiFrameRate);
    (void)SetMediaStreamCodecParam(WIRELESS_MEDIA_VIDEO, dest.get());
    (void)SetMediaStreamRtpParam(WIRELESS_MEDIA_VIDEO, dest.get());
    // Only the size and frame rate go back into the block. The rest of the copy may be out of
    // date, as the lock was released in between: writing all of it back could restore the stream
    // id of a stream that has since been freed.
    MediaChanParams &video = block->vidChannelParams;
    video.uiFrameWidth = dest->uiFrameWidth;
    video.uiFrameHeight = dest->uiFrameHeight;
    video.uiFrameRate = dest->uiFrameRate;
    block->dataFormatWidth = format.width;
    block->dataFormatHeight = format.height;
    block->dataFormatFrameRate = format.frameRate;
    return 0;
}

u32 UpdateVideoDisplayScreen(void)
{
    const ProjectionClientGlbCfg *cfg = ProjectionClientGetGlbCfg();
    if (cfg == nullptr) {
        MEDIA_LOG(PC_LOG_ERR, "ProjectionClientGetGlbCfg failure!");
        return 1;
    }
    u32 mode = cfg->displayMode == 0 ? kAdaptModeFit : 0;
    // The window and the screen-size timer change it while the share runs.
    const u32 screen = __atomic_load_n(&cfg->displayScreen, __ATOMIC_RELAXED);
    // Stays empty when any cJSON step fails, which stands for the error below. With display mode 0
    // and screen 1 it becomes {"screenId":1,"adaptMode":4}.
    std::string text;
    if (cJSON *root = cJSON_CreateObject()) {
        if (cJSON_AddNumberToObject(root, "screenId", screen) != nullptr &&
            cJSON_AddNumberToObject(root, "adaptMode", mode) != nullptr) {
            if (char *printed = cJSON_PrintUnformatted(root)) {
                text = printed;
                // The text has been copied into the string, so the buffer cJSON allocated is
                // released here with cJSON's own free function.
                cJSON_free(printed);
            }
        }
        cJSON_Delete(root);
    }
    i32 streamId = GetStreamId(WIRELESS_MEDIA_VIDEO);
    // The result is only logged. The method returns 0 even when the parameter could not be built
    // or set, so callers see an error only for a missing configuration.
    u32 ret = text.empty() ? 1u
                           : NuvzOrizaStreamSetParam(static_cast<u32>(streamId), PC_MEDIA_DEVICE_SCREEN_IN,
                                                     text.c_str());
    MEDIA_LOG(PC_LOG_INFO, "set NUVI_MEDIA_DEVICE_SCREEN_IN ret %d id %d mode %d strmId %#x %s",
              static_cast<int>(ret), static_cast<int>(screen), static_cast<int>(mode),
              static_cast<u32>(streamId), text.c_str());
    return 0;
}

u32 UpdateDisplayScreen(void)
{
    ProjectionClientMediaBasic *block = PcMediaBlock();
    // Remembered up front, because StopAndFreeStream resets the id and the test after the screen
    // change could no longer tell whether there was a cursor stream to make again.
    bool cursor = block != nullptr && block->mouseChannelParams.streamId != PC_MEDIA_INVALID_ID;
    if (cursor) {
        (void)StopAndFreeStream(WIRELESS_MEDIA_MOUSE, &block->mouseChannelParams);
    }
    if (UpdateVideoDisplayScreen() != 0) {
        MEDIA_LOG(PC_LOG_ERR, "UpdateVideoDisplayScreen failure!");
        return 1;
    }
    // The cursor stream is made anew once the video stream has its new screen. A failure is logged
    // but does not fail the call.
    if (cursor && CreateAndStartStream(WIRELESS_MEDIA_MOUSE, &block->mouseChannelParams) != 0) {
        MEDIA_LOG(PC_LOG_ERR, "CreateAndStartStream failure!");
    }
    return 0;
}

u32 ProjectionClientResetDisplayMode(u32 mode)
{
    ProjectionClientGlbCfg *cfg = ProjectionClientGetGlbCfg();
    if (cfg == nullptr) {
        MEDIA_LOG(PC_LOG_ERR, "ProjectionClientGetGlbCfg failure!");
        return 1;
    }
    // Stored before the stream is looked up, so without a video stream the call returns 0xFFFFFFFF
    // but the mode is kept for the next UpdateVideoDisplayScreen.
    cfg->displayMode = mode;
    if (GetStreamId(WIRELESS_MEDIA_VIDEO) == -1) {
        MEDIA_LOG(PC_LOG_ERR, "streamId invalid");
        return static_cast<u32>(-1);
    }
    return UpdateVideoDisplayScreen();
}

u32 ProjectionClientResetRemotePort(u32 port)
{
    ProjectionClientHttpClientGlbMngrT *http = ProjectionClientGetHttpsClientGlbMngr();
    if (http == nullptr) {
        MEDIA_LOG(PC_LOG_ERR, "App gets httpGlbMngr failed.");
        return 1;
    }
    if (port == http->remoteRtpPort) {
        MEDIA_LOG(PC_LOG_INFO, "Current rtp port %u is the same with remote port app wants to reset.", port);
        return 0;
    }
    // Stored before the streams are updated, because SetMediaStreamRtpParam is passed only the
    // kind and the record and not the port.
    http->remoteRtpPort = port;
    ProjectionClientMediaBasic *block = PcMediaBlock();
    if (block == nullptr) {
        MEDIA_LOG(PC_LOG_ERR, "pstZirBasic null");
        return 1;
    }
    bool failed = false;
    const u32 kinds[] = {WIRELESS_MEDIA_AUDIO_SHARE, WIRELESS_MEDIA_VIDEO, WIRELESS_MEDIA_MOUSE};
    for (u32 kind : kinds) {
        MediaChanParams *record = SentRecord(block, kind);
        // Streams that do not exist yet are skipped, as CreateStream sets their RTP parameters
        // when it makes them. One failure does not end the loop, so the remaining streams still
        // get their update.
        if (record->streamId != PC_MEDIA_INVALID_ID && SetMediaStreamRtpParam(kind, record) != 0) {
            failed = true;
        }
    }
    MEDIA_LOG(PC_LOG_INFO, "reset remote port %u ret %d", port, failed ? 1 : 0);
    return failed ? 1 : 0;
}

// Sends the block's current video record to the stream again. Callers get 0 in each case, also
// without a block or when the setter fails.
u32 ProjectionClientCapUpdateVidCodecParam(void)
{
    ProjectionClientMediaBasic *block = PcMediaBlock();
    if (block == nullptr) {
        MEDIA_LOG(PC_LOG_ERR, "pstZirBasic null");
        return 0;
    }
    (void)SetMediaStreamCodecParam(WIRELESS_MEDIA_VIDEO, &block->vidChannelParams);
    return 0;
}
