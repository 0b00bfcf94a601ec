/*
 * Prompt tones of the playback task: loading WAV files into 48 kHz flash
 * nodes, starting and stopping them, and mixing them into playback frames.
 */
#include "aud_tone.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "acm_decoder.h"
#include "acm_resample.h"
#include "aud_common.h"
#include "aud_engine_result.h"
#include "aud_log.h"
#include "aud_msg_id.h"
#include "aud_task_table.h"
#include "nae_interface.h"

// This has to be a macro, because __FILE__ and __LINE__ must expand at the call site for the log
// to name the right place.
#define TONE_TRACE(level, ...) AudsTraceInfoPrintf(level, __FILE__, __LINE__, __VA_ARGS__)
#define TONE_LOG(level, ...) AudsDebugLog(level, __FILE__, __LINE__, __VA_ARGS__)
// Returns ret from the function that uses it, so anything acquired before the check must already
// be released. The do/while wrapper makes it one statement, which keeps it correct under an
// unbraced if.
#define TONE_CHECK_PTR(ptr, name, ret)                                                                                 \
    do {                                                                                                               \
        if ((ptr) == nullptr) {                                                                                        \
            TONE_TRACE(AUD_TRACE_ERROR, "[%s]Check pointer Failed ! %s is NULL ~!", __func__, name);                   \
            return ret;                                                                                                \
        }                                                                                                              \
    } while (0)

// AudGetCompoundInfo checks the caller's buffer against this constant and copies that many bytes,
// so a change to the struct's layout has to show up here at build time.
static_assert(sizeof(AudCompoundInfo) == AUD_COMPOUND_INFO_SIZE, "the compound record is 376 bytes");

// The node table. used counts the nodes with inUse set, and capacity is the allocated length. Each
// used node owns the malloc'd 48 kHz buffer at its start; AudCompoundDel frees the buffers
// together with the table.
AudFlashInfo g_stFlashInfo;
// Remembers one interrupted looping tone, so that it can be asked for again once the tone that
// replaced it ends. A toneId of 0 means nothing is remembered.
AudLastFlashInfo g_stLastFlashInfo;
// Its playing word is the master switch: while it is 0, AudGetCompound returns at once without
// looking at the nodes.
AudCompoundInfo g_stCompoundInfo;

namespace {

// Hooks into the playback side, set by AudToneSetPlayback. Either may be null, in which case the
// matching call below does nothing.
std::atomic<void (*)(void)> g_wakePlay{nullptr};
std::atomic<void (*)(u32)> g_setPlayStatus{nullptr};

void WakePlay()
{
    // The pointer is loaded once into a local, so the null check and the call use the same value
    // even if the hook is cleared in between.
    void (*const wake)(void) = g_wakePlay.load(std::memory_order_acquire);
    if (wake != nullptr) {
        wake();
    }
}

void SetPlayStatus(u32 playing)
{
    void (*const set)(u32) = g_setPlayStatus.load(std::memory_order_acquire);
    if (set != nullptr) {
        set(playing);
    }
}

// The extra entry at index AUD_COMPOUND_TYPE_NUM is the fallback for an out-of-range type. Shorter
// names are padded with a blank so that log columns line up.
const char kCompoundTypeNames[AUD_COMPOUND_TYPE_NUM + 1][AUD_COMPOUND_TYPE_NAME_LEN + 1] = {
    "AUDIO_E_COMPOUND_NONE ", "AUDIO_E_COMPOUND_START", "AUDIO_E_COMPOUND_DIAL ", "AUDIO_E_COMPOUND_WARN ",
    "AUDIO_E_COMPOUND_TEST ", "AUDIO_E_COMPOUND_SNAP ", "AUDIO_E_COMPOUND_RING1", "AUDIO_E_COMPOUND_BUTT ",
};

constexpr u32 kOutRate = 48000;
constexpr u32 kFlushSamples = 128;
// 12 bytes of RIFF and WAVE identification, 8 of the fmt chunk head and 16 of basic format fields:
// 12 + 8 + 16 = 36. Whatever follows the basic fields starts at this offset.
constexpr u32 kWavHeadLen = 36;
constexpr u32 kChunkHeadLen = 8;
constexpr u16 kFormatPcm = 1;
constexpr u16 kFormatAlaw = 6;
constexpr u16 kFormatMulaw = 7;
constexpr u16 kFormatG729 = 307;

// ---- resampling ----
// The codec path's converter (AcmSrc), one channel, blocks of 10 ms.
constexpr u32 kSrcBlockMs = 10;
constexpr u32 kSrcSampleBytes = 2;
constexpr u32 kRateIndex16k = AUD_COMPOUND_SLOT_RATE_INDEX;
constexpr u32 kRateIndex48k = 5;
// Longest 10 ms block of a file rate below 48 kHz (44.1 kHz).
constexpr u32 kMaxBlock = 441;

// A rate the table does not know gives an index of at least AUD_SAMPLE_RATE_NUM, which must not
// reach the converter.
bool RateHasIndex(u32 rate)
{
    return AudioGetIdxBySampleRate(rate) < AUD_SAMPLE_RATE_NUM;
}

// ---- the WAV file ----
u16 Le16(const u8 *p)
{
    // WAV fields are little-endian and may sit at odd addresses, so they are put together byte by
    // byte. Bytes 0x44 0xAC give 0xAC44, which is 44100.
    return static_cast<u16>(p[0] | (p[1] << 8));
}

u32 Le32(const u8 *p)
{
    // Each byte is widened to u32 before its shift; shifting a promoted int left by 24 could run
    // into the sign bit.
    return static_cast<u32>(p[0]) | (static_cast<u32>(p[1]) << 8) | (static_cast<u32>(p[2]) << 16) |
           (static_cast<u32>(p[3]) << 24);
}

// Filled by CheckWavHeader. FindWavData needs fmtSize to find the end of the format fields, and
// the conversion steps use the rest.
struct WavFormat {
    u16 format;
    u16 channels;
    u32 rate;
    u16 bits;
    u32 fmtSize;
};

// Reads fixed offsets, so the fmt chunk must come straight after WAVE. fmt may be partly filled
// when the result is false, so callers should use it only after true.
bool CheckWavHeader(const u8 *file, u32 size, WavFormat *fmt)
{
    // The last field read below is bits, at bytes 34 and 35, so 36 bytes cover every access in
    // this function.
    if (size < kWavHeadLen) {
        TONE_LOG(AUD_LOG_ERROR, "WAV file buffer size is not big enough for WAV file header.");
        return false;
    }
    if (std::memcmp(file, "RIFF", 4) != 0) {
        TONE_LOG(AUD_LOG_ERROR, "WAV file header riff is null or riff Value is not right.");
        return false;
    }
    if (std::memcmp(file + 8, "WAVE", 4) != 0) {
        TONE_LOG(AUD_LOG_ERROR, "WAV file header wave is null or wave Value is not right.");
        return false;
    }
    if (std::memcmp(file + 12, "fmt ", 4) != 0) {
        TONE_LOG(AUD_LOG_ERROR, "WAV file header fmt is null or fmt Value is not right.");
        return false;
    }
    fmt->fmtSize = Le32(file + 16);
    if (fmt->fmtSize < 16) {
        TONE_LOG(AUD_LOG_ERROR, "WAV file header fmt size is null or fmt size is not right.");
        return false;
    }
    // The RIFF size leaves out its own first 8 bytes. With a 16-byte fmt chunk and an empty data
    // chunk it is 4 + 24 + 8 = 36, so 37 asks for at least one byte more.
    if (Le32(file + 4) < 37) {
        TONE_LOG(AUD_LOG_ERROR, "WAV file header file size is not right.");
        return false;
    }
    fmt->format = Le16(file + 20);
    fmt->channels = Le16(file + 22);
    fmt->rate = Le32(file + 24);
    fmt->bits = Le16(file + 34);
    if (fmt->channels != 1 && fmt->channels != 2) {
        TONE_LOG(AUD_LOG_ERROR, "WAV file header channels number is null or channels number is not supported.");
        return false;
    }
    const u32 r = fmt->rate;
    if (r != 8000 && r != 16000 && r != 32000 && r != 44100 && r != 48000) {
        TONE_LOG(AUD_LOG_ERROR, "WAV file header sample rate is not supported.");
        return false;
    }
    if (fmt->bits != 8 && fmt->bits != 16) {
        TONE_LOG(AUD_LOG_ERROR, "WAV file header bits per sample is not supported.");
        return false;
    }
    // PCM is done here with any accepted mix of rate, channels and width. The checks after this
    // point bind only the compressed formats.
    if (fmt->format == kFormatPcm) {
        return true;
    }
    if (fmt->format != kFormatAlaw && fmt->format != kFormatMulaw && fmt->format != kFormatG729) {
        TONE_LOG(AUD_LOG_ERROR, "WAV file header audio format is not supported.");
        return false;
    }
    // G.729 is exempt from the 8-bit rule; its width field is not used later, because DecodeG729
    // works in whole frames.
    if (fmt->format != kFormatG729 && fmt->bits != 8) {
        TONE_LOG(AUD_LOG_ERROR, "WAV file header bits per sample is not supported for PCMA or PCMU format.");
        return false;
    }
    // This check and the rate check below apply to A-law and mu-law as well as to G.729: all three
    // must be mono at 8000 Hz.
    if (fmt->channels != 1) {
        TONE_LOG(AUD_LOG_ERROR, "WAV file header channels number is not supported for G729 format.");
        return false;
    }
    if (fmt->rate != 8000) {
        TONE_LOG(AUD_LOG_ERROR, "WAV file header sample rate is not supported for G729 format.");
        return false;
    }
    return true;
}

// The sample data: its offset and the length its chunk gives, which must
// lie inside the file.
bool FindWavData(const u8 *file, u32 size, const WavFormat *fmt, u32 *offset, u32 *length)
{
    if (size <= 35) {
        TONE_LOG(AUD_LOG_ERROR, "WAV file buffer size is not big enough for WAV file header.");
        return false;
    }
    if (std::memcmp(file, "RIFF", 4) != 0 || std::memcmp(file + 8, "WAVE", 4) != 0) {
        TONE_LOG(AUD_LOG_ERROR, "Invalid WAV file: RIFF or WAVE ID mismatch.");
        return false;
    }
    // Kept in 64 bits so that adding the extra length or the chunk head cannot wrap before it is
    // compared with the 32-bit size.
    u64 pos = kWavHeadLen;
    // A fmt chunk longer than 16 bytes carries a 2-byte count at offset 36 and then that many
    // extra bytes. A size of 18 with a count of 0 moves the search start to 38; a plain 16-byte
    // chunk leaves it at 36.
    if (fmt->fmtSize >= 17) {
        if (pos + 2 > size) {
            TONE_LOG(AUD_LOG_ERROR, "Copy WAV extra header failed.");
            return false;
        }
        const u16 extra = Le16(file + pos);
        pos += 2u + extra;
        if (pos > size) {
            TONE_LOG(AUD_LOG_ERROR, "Copy WAV extra header failed.");
            return false;
        }
    }
    // Steps one byte at a time instead of by chunk sizes, so other chunks ahead of the data are
    // passed over without being parsed.
    for (;; ++pos) {
        if (pos >= size) {
            TONE_LOG(AUD_LOG_ERROR, "Data block not found. The WAV header may be in a non-standard format.");
            return false;
        }
        // The 4-byte tag and the 4-byte length behind it must both fit; without this the compare
        // and the Le32 read below could run past the file.
        if (pos + kChunkHeadLen > size) {
            TONE_LOG(AUD_LOG_ERROR, "Buffer out-of-bounds, invalid WAV header.");
            return false;
        }
        if (std::memcmp(file + pos, "data", 4) == 0) {
            break;
        }
    }
    const u32 claimed = Le32(file + pos + 4);
    const u64 start = pos + kChunkHeadLen;
    // start is at most size here, because the loop checked that the chunk head fits, so the
    // subtraction cannot wrap. A file of 1044 bytes with start at 44 accepts a length of up to
    // 1000.
    if (claimed > size - start) {
        TONE_LOG(AUD_LOG_ERROR, "WAV data chunk size %u is beyond the file's %u bytes.", claimed,
                 static_cast<u32>(size - start));
        return false;
    }
    *offset = static_cast<u32>(start);
    *length = claimed;
    return true;
}

// ---- G.729 ----
// The codec manager's decoder over the G.729 library the codec-library
// manager registered: one 10-byte frame in, 80 samples out.
constexpr u32 kG729FrameSamples = 80;
constexpr u32 kG729FrameMs = 10;

// Adapters that give the decoder manager plain malloc and free. The two extra arguments are
// ignored, and the pair must stay matched.
void *DecMalloc(u32 size, const char *, u32)
{
    return std::malloc(size);
}

void DecFree(void *address, const char *, u32)
{
    std::free(address);
}

// Decodes the whole frames of data into out (frames x 80 samples); false
// when the decoder cannot be created or a frame does not decode to 80.
bool DecodeG729(const u8 *data, u32 frames, i16 *out)
{
    ACM_S_DEC_PARA para;
    // Fields not set below must read as zero.
    std::memset(&para, 0, sizeof(para));
    para.ulFrameLen = kG729FrameSamples;
    para.enAllocMemMode = ACM_ALLOC_MEM_BY_MANAGER;
    para.pfMalloc = DecMalloc;
    para.pfFree = DecFree;
    para.stDecInfo.enProtocol = AUD_E_PROTOCOL_G729A;
    para.stDecInfo.enSampleRate = ACM_RATE_IDX_8K;
    para.stDecInfo.enTrack = 1;
    para.stDecInfo.enBitrate = 8;
    para.stDecInfo.fPackTimeLen = static_cast<float>(kG729FrameMs);
    para.stDecInfo.ulSubFrameNum = 1;
    u32 err = 0;
    ACM_S_DEC_OBJ *dec = AcmDec_Create(&para, &err);
    if (dec == nullptr) {
        TONE_LOG(AUD_LOG_ERROR, "Trans wav file to pcm, Decoder Create Failed!");
        return false;
    }
    // The decoder writes up to its temporary buffer into the output.
    const size_t scratchSamples = dec->lTmpBufSize > 0 ? static_cast<size_t>(dec->lTmpBufSize) / sizeof(i16) : 0u;
    // Room for the decoder's temporary area plus one frame of 80 samples. Decoding straight into
    // out could overrun it on the last frame, since out is sized for the samples alone.
    i16 *scratch = static_cast<i16 *>(std::malloc((scratchSamples + kG729FrameSamples) * sizeof(i16)));
    // A failed allocation does not return here: ok skips the loop, and the shared cleanup at the
    // end still deletes the decoder.
    bool ok = scratch != nullptr;
    if (!ok) {
        TONE_LOG(AUD_LOG_ERROR, "Trans wav file to pcm, Malloc Failed !!!");
    }
    // Every frame is reported as received, since a file has no lost packets to conceal.
    const u32 received = ACM_PACKET_RECEIVED;
    for (u32 f = 0; ok && f < frames; ++f) {
        u32 produced = 0;
        // Frames must go in file order through the same decoder object, because G.729 predicts
        // each frame from the state left by earlier ones.
        const u32 ret = AcmDec_Process(dec, data + static_cast<size_t>(f) * ACM_G729_FRAME_BYTES,
                                       ACM_G729_FRAME_BYTES, scratch, &produced, &received);
        // A short frame is treated as failure, not padded: the output position is computed as
        // frame times 80, so a frame with fewer samples would leave a hole of uninitialised
        // memory.
        if (ret != ACM_DEC_OK || produced != kG729FrameSamples) {
            TONE_LOG(AUD_LOG_ERROR, "Trans wav file to pcm Failed, G.729 frame %u gave %u samples, Ret = %#x.", f,
                     produced, ret);
            ok = false;
            break;
        }
        std::memcpy(out + static_cast<size_t>(f) * kG729FrameSamples, scratch, kG729FrameSamples * sizeof(i16));
    }
    std::free(scratch);
    (void)AcmDec_Delete(dec);
    return ok;
}

// 16-bit mono PCM of the sample data (malloc'd, *samples set); null on failure.
i16 *TransWavToPcm(const u8 *data, u32 length, const WavFormat *fmt, u32 *samples)
{
    if (data == nullptr || length == 0) {
        TONE_LOG(AUD_LOG_ERROR, "Trans wav file to pcm Failed, wav data is null.");
        return nullptr;
    }
    if (fmt->format == kFormatG729) {
        // Whole 10-byte frames; a trailing partial frame is dropped.
        const u32 frames = length / ACM_G729_FRAME_BYTES;
        if (frames == 0) {
            TONE_LOG(AUD_LOG_ERROR, "Trans wav file to pcm Failed, wav data is null.");
            return nullptr;
        }
        // Each 10-byte frame becomes 80 samples. 105 bytes of data hold 10 whole frames, which
        // give 800 samples or 100 ms at 8 kHz.
        i16 *out = static_cast<i16 *>(std::malloc(static_cast<size_t>(frames) * kG729FrameSamples * sizeof(i16)));
        if (out == nullptr) {
            TONE_LOG(AUD_LOG_ERROR, "Trans wav file to pcm, Malloc Failed !!!");
            return nullptr;
        }
        // out still belongs to this function when decoding fails, so it is freed here; after
        // success the caller owns it.
        if (!DecodeG729(data, frames, out)) {
            std::free(out);
            return nullptr;
        }
        *samples = frames * kG729FrameSamples;
        return out;
    }
    if (fmt->bits == 16) {
        length &= ~1u;
    }
    // Bytes for one sample of every channel: 16-bit stereo gives 2 * 16 / 8 = 4, 8-bit mono gives
    // 1. The header check limits channels and bits to non-zero values, so the division below is
    // defined.
    const u32 frameBytes = static_cast<u32>(fmt->channels) * fmt->bits / 8u;
    const u32 frames = length / frameBytes;
    // Catches data shorter than one frame, such as 3 bytes of 16-bit stereo, before a zero-length
    // buffer is made.
    if (frames == 0) {
        TONE_LOG(AUD_LOG_ERROR, "Trans wav file to pcm Failed, wav data is null.");
        return nullptr;
    }
    i16 *out = static_cast<i16 *>(std::malloc(static_cast<size_t>(frames) * sizeof(i16)));
    if (out == nullptr) {
        TONE_LOG(AUD_LOG_ERROR, "Trans wav file to pcm, Malloc Failed !!!");
        return nullptr;
    }
    if (fmt->format == kFormatPcm && fmt->bits == 16) {
        if (fmt->channels == 1) {
            // Copies the file's little-endian samples as they are, which relies on a little-endian
            // host.
            std::memcpy(out, data, static_cast<size_t>(frames) * sizeof(i16));
        } else {
            for (u32 i = 0; i < frames; ++i) {
                // Stereo is reduced by keeping the first channel of each frame; the second is
                // skipped, not mixed in.
                out[i] = static_cast<i16>(Le16(data + static_cast<size_t>(i) * frameBytes));
            }
        }
    } else if (fmt->format == kFormatPcm) {
        for (u32 i = 0; i < frames; ++i) {
            // 8-bit WAV samples are unsigned with silence at 128. 128 becomes 0, 0 becomes -32768
            // and 255 becomes 32512, so the result always fits in 16 bits.
            out[i] = static_cast<i16>((static_cast<i32>(data[static_cast<size_t>(i) * frameBytes]) - 128) * 256);
        }
    } else {
        // G.711 is mono with 8 bits here, so one input byte gives one output sample and frames
        // equals the byte count. The third argument selects A-law with 1 and mu-law with 0.
        AudConvertG711WavToPCM(data, frames, fmt->format == kFormatAlaw ? 1u : 0u, out);
    }
    *samples = frames;
    return out;
}

// The PCM at 48 kHz: pcm itself for a 48 kHz file, else a new buffer (pcm
// is then the caller's to free); null on failure.
i16 *TransDataTo48K(i16 *pcm, u32 samples, u32 rate, u32 *outSamples)
{
    if (pcm == nullptr || samples == 0) {
        TONE_LOG(AUD_LOG_ERROR, "Trans data to 48K Failed, data is null.");
        return nullptr;
    }
    if (rate == kOutRate) {
        *outSamples = samples;
        // The returned pointer is the input itself, so the caller must compare the two before
        // freeing, or it would free the samples it is about to keep.
        return pcm;
    }
    if (rate == 0) {
        TONE_LOG(AUD_LOG_ERROR, "Failed to trans data to 48K, data rate is zero.");
        return nullptr;
    }
    if (!RateHasIndex(rate)) {
        TONE_LOG(AUD_LOG_ERROR, "Unsupported data rate: %u", rate);
        return nullptr;
    }
    const u32 rateIndex = AudioGetIdxBySampleRate(rate);
    void *src = AcmSrc_Create(1, rateIndex, kRateIndex48k, kSrcBlockMs, kSrcSampleBytes);
    if (src == nullptr) {
        TONE_LOG(AUD_LOG_ERROR, "Trans data to 48K Failed, Create SRC error!");
        return nullptr;
    }
    // The output length rounded up, so that no fraction of a sample is lost: 441 samples at 44100
    // Hz give exactly 480, and 100 samples give 109 from 108.8.
    const u64 capacity64 = (static_cast<u64>(samples) * kOutRate + rate - 1) / rate;
    // The cap is tested on the 64-bit value, before it is narrowed to u32 below. A length that is
    // too large takes the same exit as a failed allocation.
    i16 *out = capacity64 <= 0x7FFFFFFFu ? static_cast<i16 *>(std::malloc(capacity64 * sizeof(i16))) : nullptr;
    if (out == nullptr) {
        TONE_LOG(AUD_LOG_ERROR, "Failed to allocate output buffer.");
        AcmSrc_Del(src);
        return nullptr;
    }
    const u32 capacity = static_cast<u32>(capacity64);
    // 10 ms of input: 80 samples at 8 kHz, 320 at 32 kHz, 441 at 44.1 kHz. This never exceeds
    // kMaxBlock, the size of the padding buffer, as the header check admits no other rate below 48
    // kHz.
    const u32 block = rate / 100u;
    u32 done = 0;
    for (u32 pos = 0; pos < samples && done < capacity; pos += block) {
        const u32 n = samples - pos < block ? samples - pos : block;
        // The converter takes whole blocks (44.1 kHz only 441 samples): the
        // last one is padded with silence and its output cut to its length.
        i16 padded[kMaxBlock] = {};
        const i16 *in = pcm + pos;
        if (n < block) {
            std::memcpy(padded, pcm + pos, n * sizeof(i16));
            in = padded;
        }
        i16 *converted = nullptr;
        u32 produced = 0;
        const u32 ret = AcmSrc_Process(src, in, block, 1, rateIndex, &converted, &produced, kRateIndex48k);
        if (ret != ACM_SRC_OK) {
            TONE_LOG(AUD_LOG_ERROR, "SRC process %u to 48K failed, Ret = %#x!", rate, ret);
            std::free(out);
            AcmSrc_Del(src);
            return nullptr;
        }
        // The output that n real samples are worth. For a last block of 30 samples at 8 kHz this
        // is 180 of the 480 converted, and the rest comes from the padding.
        const u32 wanted = static_cast<u32>((static_cast<u64>(n) * kOutRate + rate - 1) / rate);
        // Bounded three ways: by what the converter gave, by what the input is worth and by the
        // room left. The last bound matters because rounding up in each block could otherwise add
        // up to more than the capacity.
        u32 keep = produced < wanted ? produced : wanted;
        keep = keep < capacity - done ? keep : capacity - done;
        std::memcpy(out + done, converted, keep * sizeof(i16));
        done += keep;
    }
    AcmSrc_Del(src);
    *outSamples = done;
    return out;
}

// The words the debug page reads while the playback task plays.
void NodeSet(u32 &word, u32 value)
{
    // Relaxed order makes each word whole for a reader in another thread but sets no order between
    // words, so a reader may see a new remaining beside an old active.
    __atomic_store_n(&word, value, __ATOMIC_RELAXED);
}

// Stops and rewinds a node but keeps its tone and samples, so it can be played again. It also
// suits unused nodes, whose start is null and length 0.
void ResetNode(AudFlashNode *node)
{
    node->cursor = node->start;
    NodeSet(node->remaining, node->length);
    NodeSet(node->active, 0);
    node->playType = AUD_COMPOUND_PLAY_STOPPED;
}

void ResetSlots()
{
    for (u32 i = 0; i < AUD_COMPOUND_TYPE_NUM; ++i) {
        AudCompoundSlot *slot = &g_stCompoundInfo.slot[i];
        slot->cursor = slot->data;
        slot->state = 0;
        slot->playCount = 0;
    }
}

// Tells the engine's client that a tone has finished. The callers use it for a natural end, a stop
// and a replacement alike.
void EndNotify(u32 id)
{
    TONE_LOG(AUD_LOG_INFO, "End PlayCompound compoundId[%u].", id);
    // Ids up to this limit are logged but raise no event.
    if (id <= AUD_COMPOUND_EVENT_MIN_ID) {
        return;
    }
    u32 data = id;
    NAEEvent event = {};
    event.type = NAE_EVENT_CLIENT;
    event.subType = AUD_EVENT_COMPOUND_PLAY_END;
    event.data = &data;
    event.dataLen = static_cast<i32>(sizeof(data));
    NAEOnEvent(&event);
}

// Runs silence through the compound converter to push out what it still holds from earlier audio.
// The output is discarded, and a failure is only logged, so starting a tone does not depend on it.
void FlushSrc()
{
    if (g_stCompoundInfo.src == nullptr) {
        return;
    }
    const i16 zeros[kFlushSamples] = {};
    i16 *out = nullptr;
    u32 produced = 0;
    const u32 ret = AcmSrc_Process(g_stCompoundInfo.src, zeros, kFlushSamples, 1, kRateIndex16k, &out, &produced,
                                   kRateIndex48k);
    if (ret != ACM_SRC_OK) {
        TONE_TRACE(AUD_TRACE_ERROR, "[%s]SRC process failed ,Ret = %#x !", __func__, ret);
    }
}

// Adds one frame of a node into buffer and moves the node on. Lengths in the node are in bytes
// while samples counts 16-bit values, hence the factors of 2 below.
u32 GetFlashData(AudFlashNode *node, i16 *buffer, u32 samples)
{
    TONE_CHECK_PTR(buffer, "outDataPtr", AUD_ENG_ERR_NULL_PTR);
    TONE_CHECK_PTR(node, "flashNodePtr", AUD_ENG_ERR_NULL_PTR);
    if (samples == 0) {
        TONE_TRACE(AUD_TRACE_ERROR, "[%s]Error : ulOutDataLen == 0.", __func__);
        return AUD_ENG_ERR_NULL_PTR;
    }
    // Also refuses a play type outside the accepted range, so a node must be given a valid type by
    // AudSetCompound before it is mixed.
    if (node->playType > AUD_COMPOUND_PLAY_STOP) {
        TONE_TRACE(AUD_TRACE_ERROR, "[%s]Parameter enCompoundPlayType is invalid.", __func__);
        return AUD_ENG_ERR_BAD_VALUE;
    }
    if (node->rateIndex != AUD_FLASH_RATE_INDEX_48K) {
        TONE_TRACE(AUD_TRACE_ERROR, "[%s]Parameter enCompoundSampleRate is invalid.", __func__);
        return AUD_ENG_ERR_BAD_VALUE;
    }
    const u32 r = node->remaining;
    const u32 want = 2u * samples;
    // With 480 samples a frame needs 960 bytes. If 2000 remain, 1040 are left for the next call;
    // if exactly 960 or fewer remain, this is the last frame and the code below handles it.
    if (r > want) {
        AudSum(buffer, buffer, node->cursor, samples);
        node->cursor += samples;
        NodeSet(node->remaining, node->remaining - want);
        return AUD_ENG_OK;
    }
    // The tail: with 100 bytes left, 50 samples are added and the rest of the frame gets nothing
    // from this node. A looping tone starts again with the next frame, not inside this one.
    if (r >= 2) {
        AudSum(buffer, buffer, node->cursor, r / 2u);
    }
    // The rewind happens for every play type: it lets a loop go on and leaves a finished one-shot
    // ready to be played again.
    node->cursor = node->start;
    NodeSet(node->remaining, node->length);
    // The node is made inactive before the end event and the resume request go out, so both find
    // it already stopped.
    if (node->playType == AUD_COMPOUND_PLAY_ONCE) {
        NodeSet(node->active, 0);
        node->playType = AUD_COMPOUND_PLAY_STOPPED;
        EndNotify(node->toneId);
        AudPlayLastCompound();
    }
    return AUD_ENG_OK;
}

}  // namespace

// A null playback clears both hooks. The release stores pair with the acquire loads in WakePlay
// and SetPlayStatus.
void AudToneSetPlayback(const AudTonePlayback *playback)
{
    g_wakePlay.store(playback != nullptr ? playback->wakePlay : nullptr, std::memory_order_release);
    g_setPlayStatus.store(playback != nullptr ? playback->setPlayStatus : nullptr, std::memory_order_release);
}

const char *AudGetCompoundTypeName(u32 type)
{
    return kCompoundTypeNames[type < AUD_COMPOUND_TYPE_NUM ? type : AUD_COMPOUND_TYPE_NUM];
}

// Builds the converter first and the node table second. If the table fails the converter is
// deleted again, so a failed start leaves neither behind.
u32 AudCompoundInit(void)
{
    // Clears the playing switch as well as the slots. It also overwrites the src pointer, so an
    // earlier converter must have been released by AudCompoundDel first.
    std::memset(&g_stCompoundInfo, 0, sizeof(g_stCompoundInfo));
    for (u32 i = 0; i < AUD_COMPOUND_TYPE_NUM; ++i) {
        g_stCompoundInfo.slot[i].type = i;
        g_stCompoundInfo.enable[i] = 1;
    }
    g_stCompoundInfo.src = AcmSrc_Create(1, kRateIndex16k, kRateIndex48k, kSrcBlockMs, kSrcSampleBytes);
    if (g_stCompoundInfo.src == nullptr) {
        TONE_TRACE(AUD_TRACE_ERROR, "[%s]Compound Create SRC Failed!", __func__);
        return AUD_ENG_ERR_STEP_3;
    }
    g_stFlashInfo.flashType = 0;
    g_stFlashInfo.capacity = AUD_FLASH_NODE_STEP;
    g_stFlashInfo.used = 0;
    g_stFlashInfo.nodes = static_cast<AudFlashNode *>(std::calloc(AUD_FLASH_NODE_STEP, sizeof(AudFlashNode)));
    if (g_stFlashInfo.nodes == nullptr) {
        TONE_TRACE(AUD_TRACE_ERROR, "[%s]Malloc failed, Can't Init Flash Data Info", __func__);
        // capacity and nodes must agree: loops over the table use capacity as their bound.
        g_stFlashInfo.capacity = 0;
        AcmSrc_Del(g_stCompoundInfo.src);
        g_stCompoundInfo.src = nullptr;
        return AUD_ENG_ERR_STEP_4;
    }
    for (u32 i = 0; i < AUD_FLASH_NODE_STEP; ++i) {
        // calloc leaves playType at 0, so the idle value is written explicitly. AudAddFlashNode
        // does the same for the nodes it adds when growing.
        g_stFlashInfo.nodes[i].playType = AUD_COMPOUND_PLAY_STOPPED;
    }
    NodeSet(g_stLastFlashInfo.toneId, 0);
    NodeSet(g_stLastFlashInfo.state, 0);
    TONE_TRACE(AUD_TRACE_INFO, "[%s]Init Flash Data Info Success!", __func__);
    return AUD_ENG_OK;
}

// Frees the samples before the array that points to them. Pointers and counts are cleared, so a
// second call finds nothing to release. No end events are sent, and the remembered loop is left as
// it is.
void AudCompoundDel(void)
{
    if (g_stFlashInfo.nodes != nullptr) {
        for (u32 i = 0; i < g_stFlashInfo.capacity; ++i) {
            // start is null in nodes that were never filled, and free accepts null.
            std::free(g_stFlashInfo.nodes[i].start);
        }
        std::free(g_stFlashInfo.nodes);
    }
    g_stFlashInfo.nodes = nullptr;
    g_stFlashInfo.capacity = 0;
    g_stFlashInfo.used = 0;
    if (g_stCompoundInfo.src != nullptr) {
        AcmSrc_Del(g_stCompoundInfo.src);
    }
    g_stCompoundInfo.src = nullptr;
    g_stCompoundInfo.playing = 0;
}

// Takes a record out of a task message: a head followed by the WAV file. Only the head's type is
// checked here; AudAddFlashNode checks the file size against the record.
u32 AudProFlashData(const AudioMsg *msg)
{
    TONE_CHECK_PTR(msg, "msg", AUD_ENG_ERR_NULL_PTR);
    const i64 dataLen = msg->sdwParam2;
    const void *data = nullptr;
    // The 64-bit length is tested before the narrowing cast. A bad length leaves data null, so the
    // pointer check below reports it together with a message that has no data.
    if (dataLen >= static_cast<i64>(sizeof(AudFlashDataHead)) && dataLen <= 0x7FFFFFFF) {
        data = AudioMsgGetData(msg, static_cast<u32>(dataLen));
    }
    TONE_CHECK_PTR(data, "flashFramePtr", AUD_ENG_ERR_NULL_PTR);
    AudFlashDataHead head;
    // Copied out instead of read through a cast pointer, so the message data needs no particular
    // alignment.
    std::memcpy(&head, data, sizeof(head));
    TONE_TRACE(AUD_TRACE_INFO,
               "[%s]Audio Receive Flash Data Msg! SubMsg=%d Param1=0x%x Param2=%d Frame Data: type=%d ID=%d Len=%d",
               __func__, msg->uwSubMsgID, static_cast<u32>(msg->sdwParam1), static_cast<int>(dataLen),
               head.flashType, head.toneId, head.fileSize);
    if (head.flashType != 0) {
        TONE_TRACE(AUD_TRACE_ERROR, "[%s]Invalid Flash Data Type, enFlashDataType=%d", __func__, head.flashType);
        return AUD_ENG_ERR_BAD_VALUE;
    }
    if (AudAddFlashNode(data, static_cast<u32>(dataLen)) != AUD_ENG_OK) {
        TONE_TRACE(AUD_TRACE_ERROR, "[%s]AudAddFlashNode ERROR.", __func__);
        return AUD_ENG_ERR_STEP_3;
    }
    return AUD_ENG_OK;
}

u32 AudAoProFlashData(const AudioMsg *msg)
{
    const u32 ret = AudProFlashData(msg);
    if (ret != AUD_ENG_OK) {
        TONE_LOG(AUD_LOG_ERROR, "ao pro flash data fail");
    }
    return ret;
}

// Checks the record, finds a free node, converts the file and only then fills the node. Any
// failure in the conversion therefore leaves the node free and used unchanged. The record is only
// read, and the caller keeps it.
u32 AudAddFlashNode(const void *record, u32 length)
{
    TONE_CHECK_PTR(record, "flashFramePtr", AUD_ENG_ERR_NULL_PTR);
    if (length < sizeof(AudFlashDataHead)) {
        TONE_TRACE(AUD_TRACE_ERROR, "[%s]Flash data length %u is shorter than its head.", __func__, length);
        return AUD_ENG_ERR_BAD_VALUE;
    }
    AudFlashDataHead head;
    std::memcpy(&head, record, sizeof(head));
    // length is known to be at least the head's size, so the subtraction cannot wrap.
    if (head.fileSize > length - sizeof(AudFlashDataHead)) {
        TONE_TRACE(AUD_TRACE_ERROR, "[%s]Flash file size %u is beyond the data's %u bytes.", __func__, head.fileSize,
                   static_cast<u32>(length - sizeof(AudFlashDataHead)));
        return AUD_ENG_ERR_BAD_VALUE;
    }
    if (head.flashType != g_stFlashInfo.flashType) {
        TONE_TRACE(AUD_TRACE_ERROR, "[%s]Invalid Flash Type, Add Node Failed! FlashInfoType=%d, AddType=%d", __func__,
                   g_stFlashInfo.flashType, head.flashType);
        return AUD_ENG_ERR_NULL_PTR;
    }
    // Tone ids must be unique, because lookup and stop take the first match. Loading an id again
    // is refused and the existing tone stays.
    for (u32 i = 0; i < g_stFlashInfo.capacity && g_stFlashInfo.nodes != nullptr; ++i) {
        if (g_stFlashInfo.nodes[i].inUse != 0 && g_stFlashInfo.nodes[i].toneId == head.toneId) {
            TONE_TRACE(AUD_TRACE_ERROR, "[%s]Node[%d] has exist.", __func__, head.toneId);
            return AUD_ENG_ERR_NULL_PTR;
        }
    }
    if (g_stFlashInfo.capacity == 0 || g_stFlashInfo.nodes == nullptr) {
        TONE_TRACE(AUD_TRACE_ERROR, "[%s]Can't Get Flash Node, Add Failed!", __func__);
        return AUD_ENG_ERR_BAD_VALUE;
    }
    // The table grows by a fixed step when full. This moves the array, so node pointers obtained
    // earlier, for example from AudGetFlashNodeByID, must not be kept across an add.
    if (g_stFlashInfo.used >= g_stFlashInfo.capacity) {
        const u32 grown = g_stFlashInfo.capacity + AUD_FLASH_NODE_STEP;
        AudFlashNode *nodes = static_cast<AudFlashNode *>(std::calloc(grown, sizeof(AudFlashNode)));
        if (nodes == nullptr) {
            TONE_TRACE(AUD_TRACE_ERROR, "[%s]Add Flash Node ,Malloc Failed !!!", __func__);
            return AUD_ENG_ERR_STEP_3;
        }
        // The copied nodes take over the sample buffers, so only the old array is freed below.
        // Cursors stay valid because they point into those buffers, not into the array.
        std::memcpy(nodes, g_stFlashInfo.nodes, g_stFlashInfo.capacity * sizeof(AudFlashNode));
        for (u32 i = g_stFlashInfo.capacity; i < grown; ++i) {
            nodes[i].playType = AUD_COMPOUND_PLAY_STOPPED;
        }
        std::free(g_stFlashInfo.nodes);
        g_stFlashInfo.nodes = nodes;
        g_stFlashInfo.capacity = grown;
    }
    AudFlashNode *node = nullptr;
    // Must come after the growth step, since the pointer has to refer to the new array.
    for (u32 i = 0; i < g_stFlashInfo.capacity; ++i) {
        if (g_stFlashInfo.nodes[i].inUse == 0) {
            node = &g_stFlashInfo.nodes[i];
            break;
        }
    }
    if (node == nullptr) {
        TONE_TRACE(AUD_TRACE_ERROR, "[%s]Can't Get Flash Node, Add Failed! bUse=%d;", __func__, 1);
        return AUD_ENG_ERR_BAD_VALUE;
    }
    const u8 *file = static_cast<const u8 *>(record) + sizeof(AudFlashDataHead);
    WavFormat fmt = {};
    if (!CheckWavHeader(file, head.fileSize, &fmt)) {
        TONE_LOG(AUD_LOG_ERROR, "Add Flash Node Failed, Unsupported WAV File Format");
        return AUD_ENG_ERR_STEP_2;
    }
    u32 dataOffset = 0;
    u32 dataLen = 0;
    if (!FindWavData(file, head.fileSize, &fmt, &dataOffset, &dataLen)) {
        TONE_LOG(AUD_LOG_ERROR, "Add Flash Node Failed, get WAV dataPtr error.");
        return AUD_ENG_ERR_STEP_3;
    }
    u32 samples = 0;
    i16 *pcm = TransWavToPcm(file + dataOffset, dataLen, &fmt, &samples);
    if (pcm == nullptr) {
        TONE_LOG(AUD_LOG_ERROR, "Add Flash Node Failed, trans WAV data error.");
        return AUD_ENG_ERR_STEP_3;
    }
    u32 outSamples = 0;
    i16 *pcm48 = TransDataTo48K(pcm, samples, fmt.rate, &outSamples);
    // For a 48 kHz file both pointers are the same buffer and it must survive. Otherwise the
    // source PCM is done with, whether the conversion succeeded or returned null.
    if (pcm48 != pcm) {
        std::free(pcm);
    }
    // The byte length, twice the sample count, must stay within 31 bits, so that length and
    // remaining fit their words.
    if (pcm48 == nullptr || outSamples == 0 || outSamples > 0x7FFFFFFFu / sizeof(i16)) {
        std::free(pcm48);
        TONE_LOG(AUD_LOG_ERROR, "Add Flash Node Failed, trans data to 48K error.");
        return AUD_ENG_ERR_STEP_3;
    }
    NodeSet(node->toneId, head.toneId);
    // From here the node owns the buffer.
    node->start = pcm48;
    node->cursor = pcm48;
    NodeSet(node->inUse, 1);
    NodeSet(node->active, 0);
    NodeSet(node->length, outSamples * static_cast<u32>(sizeof(i16)));
    NodeSet(node->remaining, node->length);
    node->playType = AUD_COMPOUND_PLAY_STOPPED;
    NodeSet(node->rateIndex, AUD_FLASH_RATE_INDEX_48K);
    g_stFlashInfo.used++;
    TONE_TRACE(AUD_TRACE_INFO, "[%s]Add Flash Node Success! ID=%d, Len=%d , [NodeNum=%d, Used=%d type=%d].", __func__,
               node->toneId, node->length, g_stFlashInfo.capacity, g_stFlashInfo.used, g_stFlashInfo.flashType);
    return AUD_ENG_OK;
}

// Returns null for an unknown id. The pointer goes straight into the table and holds only until
// the table grows or is deleted.
AudFlashNode *AudGetFlashNodeByID(u32 id)
{
    for (u32 i = 0; i < g_stFlashInfo.capacity && g_stFlashInfo.nodes != nullptr; ++i) {
        if (g_stFlashInfo.nodes[i].inUse != 0 && g_stFlashInfo.nodes[i].toneId == id) {
            return &g_stFlashInfo.nodes[i];
        }
    }
    TONE_TRACE(AUD_TRACE_INFO, "[%s]ulIdex[%d] is not existed, the ID is valid.", __func__, id);
    return nullptr;
}

// Starts the node with this id, or stops everything when no node has it. Callers in this code use
// the second effect on purpose by passing id 0 and ignoring the error value.
u32 AudSetCompound(u32 id, u32 playType)
{
    // Refused before any state is touched, so a bad play type does not disturb what is playing.
    if (playType > AUD_COMPOUND_PLAY_STOP) {
        TONE_TRACE(AUD_TRACE_ERROR, "[%s]PARAM enPlayType is invalide.", __func__);
        return AUD_ENG_ERR_NULL_PTR;
    }
    g_stCompoundInfo.playing = 0;
    bool found = false;
    for (u32 i = 0; i < g_stFlashInfo.capacity && g_stFlashInfo.nodes != nullptr; ++i) {
        AudFlashNode *node = &g_stFlashInfo.nodes[i];
        if (node->inUse != 0 && node->toneId == id) {
            // The cursor is not rewound and other active nodes are not stopped. AudProPlayCompound
            // therefore resets all nodes first; without that, the new tone would be mixed with the
            // old one.
            NodeSet(node->active, 1);
            node->playType = playType;
            found = true;
        }
    }
    if (found) {
        // Set before WakePlay, so a playback task woken by it finds the switch on and does not
        // skip the tone.
        g_stCompoundInfo.playing = 1;
        TONE_TRACE(AUD_TRACE_INFO, "[%s]CompoundVoice[%d] is Enabled. m_bCompoundEnableFlag = %u .", __func__, id,
                   g_stCompoundInfo.playing);
        FlushSrc();
        WakePlay();
        return AUD_ENG_OK;
    }
    TONE_TRACE(AUD_TRACE_INFO, "[%s]PARAM ulCompoundIndex is invalide,can't find the node;i = %u.", __func__, id);
    ResetSlots();
    // All nodes are rewound and made inactive. playing was already cleared at the top, so the next
    // AudGetCompound returns early.
    for (u32 i = 0; i < g_stFlashInfo.capacity && g_stFlashInfo.nodes != nullptr; ++i) {
        ResetNode(&g_stFlashInfo.nodes[i]);
    }
    TONE_TRACE(AUD_TRACE_INFO, "[%s]All compound and flash voice is closed/init.", __func__);
    return 0xFFFFFFFFu;
}

// Settles the tones about to be interrupted: a one-shot is reported as ended, a loop is remembered
// for later. It has to run before the nodes are reset, because it reads active and playType.
void AudSetLastFlashInfo(void)
{
    for (u32 i = 0; i < g_stFlashInfo.capacity && g_stFlashInfo.nodes != nullptr; ++i) {
        AudFlashNode *node = &g_stFlashInfo.nodes[i];
        if (node->inUse == 0 || node->active == 0) {
            continue;
        }
        if (node->playType == AUD_COMPOUND_PLAY_ONCE) {
            EndNotify(node->toneId);
            continue;
        }
        if (node->playType == AUD_COMPOUND_PLAY_LOOP) {
            // Only one loop can be remembered. If loop 5 is waiting while loop 6 plays and loop 7
            // is now requested, 5 gets its end event here and 6 takes its place.
            if (g_stLastFlashInfo.state == AUD_LAST_FLASH_PENDING && g_stLastFlashInfo.toneId != 0) {
                EndNotify(g_stLastFlashInfo.toneId);
            }
            NodeSet(g_stLastFlashInfo.toneId, node->toneId);
            NodeSet(g_stLastFlashInfo.state, AUD_LAST_FLASH_PENDING);
            break;
        }
    }
}

// Asks for the remembered loop through a message instead of starting it directly. GetFlashData
// calls this while AudGetCompound is still walking the nodes, so play state is not changed in the
// middle of a frame.
void AudPlayLastCompound(void)
{
    if (g_stLastFlashInfo.state != AUD_LAST_FLASH_PENDING || g_stLastFlashInfo.toneId == 0) {
        return;
    }
    AudioMsg msg = {};
    msg.msgId = MSG_PLAY_COMPOUND;
    msg.sdwParam1 = g_stLastFlashInfo.toneId;
    msg.sdwParam2 = AUD_COMPOUND_PLAY_LOOP;
    const u32 ret = AudsTransferMsg(AUD_TASK_AUDMCTRL, AUD_TASK_AUDCTRL, &msg, 0);
    // On failure the function returns with the loop still pending, so a later call can try again.
    // Only a message that was sent clears the record.
    if (ret != AUD_ENG_OK) {
        TONE_LOG(AUD_LOG_ERROR, "AudsTransferMsg fail, ret[%d] ulIndex[%u] enPlayType[%d].", ret,
                 g_stLastFlashInfo.toneId, AUD_COMPOUND_PLAY_LOOP);
        return;
    }
    NodeSet(g_stLastFlashInfo.toneId, 0);
    NodeSet(g_stLastFlashInfo.state, AUD_LAST_FLASH_NONE);
}

// Handles two cases: a tone that is playing, and a loop that is waiting to resume. A tone that is
// neither, or is unknown, is ignored without an event.
void AudStopCompound(u32 id)
{
    if (id == 0) {
        return;
    }
    AudFlashNode *node = nullptr;
    for (u32 i = 0; i < g_stFlashInfo.capacity && g_stFlashInfo.nodes != nullptr; ++i) {
        if (g_stFlashInfo.nodes[i].inUse != 0 && g_stFlashInfo.nodes[i].toneId == id) {
            node = &g_stFlashInfo.nodes[i];
            break;
        }
    }
    if (node == nullptr) {
        return;
    }
    // Every node is reset here, not just this one. The end event follows, and then the loop that
    // this tone had interrupted is asked for.
    if (node->active != 0) {
        (void)AudSetCompound(0, 0);
        EndNotify(id);
        AudPlayLastCompound();
        return;
    }
    // The tone is silent but would come back later, so stopping it means forgetting it. What is
    // playing now goes on.
    if (g_stLastFlashInfo.state == AUD_LAST_FLASH_PENDING && g_stLastFlashInfo.toneId == id) {
        NodeSet(g_stLastFlashInfo.toneId, 0);
        NodeSet(g_stLastFlashInfo.state, AUD_LAST_FLASH_STOPPED);
        EndNotify(id);
    }
}

// Unlike AudStopCompound this resumes nothing: the waiting loop is reported as ended and forgotten
// too.
void AudStopAllCompound(void)
{
    ResetSlots();
    for (u32 i = 0; i < g_stFlashInfo.capacity && g_stFlashInfo.nodes != nullptr; ++i) {
        AudFlashNode *node = &g_stFlashInfo.nodes[i];
        // active must be read before ResetNode clears it, or the end event would be missed.
        if (node->active != 0) {
            EndNotify(node->toneId);
        }
        ResetNode(node);
    }
    g_stCompoundInfo.playing = 0;
    if (g_stLastFlashInfo.state == AUD_LAST_FLASH_PENDING && g_stLastFlashInfo.toneId != 0) {
        EndNotify(g_stLastFlashInfo.toneId);
    }
    NodeSet(g_stLastFlashInfo.toneId, 0);
    NodeSet(g_stLastFlashInfo.state, AUD_LAST_FLASH_NONE);
}

// Entry point for play and stop requests. With a stop, id 0 means all tones and another id means
// just that tone.
u32 AudProPlayCompound(u32 id, u32 playType)
{
    if (playType == AUD_COMPOUND_PLAY_STOP) {
        if (id == 0) {
            AudStopAllCompound();
        } else {
            AudStopCompound(id);
        }
        return AUD_ENG_OK;
    }
    // An invalid type goes to AudSetCompound only to be logged and refused; returning here keeps
    // the current tone playing.
    if (playType > AUD_COMPOUND_PLAY_STOP) {
        return AudSetCompound(id, playType);
    }
    // The order matters: remember or report the current tones, stop them all, then start the new
    // one. If one-shot 7 interrupts loop 5, then 5 is remembered, 7 plays to its end, and
    // GetFlashData's end branch asks for 5 again.
    AudSetLastFlashInfo();
    (void)AudSetCompound(0, 0);
    return AudSetCompound(id, playType);
}

// Fills one frame with the sum of the active tones. When nothing plays it reports success and
// leaves buffer untouched, so the caller cannot take AUD_ENG_OK to mean that the buffer was
// written.
u32 AudGetCompound(i16 *buffer, u32 samples)
{
    TONE_CHECK_PTR(buffer, "getDataBuffPtr", AUD_ENG_ERR_NULL_PTR);
    if (g_stCompoundInfo.playing == 0) {
        return AUD_ENG_OK;
    }
    if (samples == 0 || samples > AUD_COMPOUND_MAX_SAMPLES) {
        TONE_TRACE(AUD_TRACE_ERROR, "[%s]getDataLen[%u],is invalid!", __func__, samples);
        return AUD_ENG_ERR_NULL_PTR;
    }
    // Needed because GetFlashData adds to what is already in the buffer; old contents would be
    // heard under the tone.
    std::memset(buffer, 0, static_cast<size_t>(samples) * sizeof(i16));
    bool any = false;
    for (u32 i = 0; i < g_stFlashInfo.capacity && g_stFlashInfo.nodes != nullptr; ++i) {
        AudFlashNode *node = &g_stFlashInfo.nodes[i];
        if (node->inUse == 0 || node->active == 0) {
            continue;
        }
        // Set before mixing, so the frame in which the last one-shot ends still counts as playing.
        // The next frame finds no active node, comes out silent and turns the switch off.
        any = true;
        if (GetFlashData(node, buffer, samples) != AUD_ENG_OK) {
            TONE_TRACE(AUD_TRACE_ERROR, "[%s]Get the flash data failed.flash Index = %u .", __func__, i);
            // Leaves early with playing unchanged and without a status report, and later nodes are
            // not mixed into this frame.
            return AUD_ENG_ERR_STEP_3;
        }
    }
    g_stCompoundInfo.playing = any ? 1u : 0u;
    SetPlayStatus(g_stCompoundInfo.playing);
    return AUD_ENG_OK;
}

u32 AudCheckCompoundPlay(void)
{
    return g_stCompoundInfo.playing;
}

// Copies the table's description, not the nodes: the pointer in the copy still refers to the live
// array, which an add may replace.
u32 AudGetFlashInfo(void *out, u32 size)
{
    TONE_CHECK_PTR(out, "out", AUD_ENG_ERR_NULL_PTR);
    if (size < sizeof(AudFlashInfo)) {
        return AUD_ENG_ERR_BAD_VALUE;
    }
    std::memcpy(out, &g_stFlashInfo, sizeof(AudFlashInfo));
    return AUD_ENG_OK;
}

// Reads the two words one by one to match the atomic stores in NodeSet. Each is whole, but the
// pair may straddle an update.
u32 AudGetLastFlashInfo(void *out, u32 size)
{
    TONE_CHECK_PTR(out, "out", AUD_ENG_ERR_NULL_PTR);
    if (size < sizeof(AudLastFlashInfo)) {
        return AUD_ENG_ERR_BAD_VALUE;
    }
    AudLastFlashInfo last = {};
    last.toneId = __atomic_load_n(&g_stLastFlashInfo.toneId, __ATOMIC_RELAXED);
    last.state = __atomic_load_n(&g_stLastFlashInfo.state, __ATOMIC_RELAXED);
    std::memcpy(out, &last, sizeof(last));
    return AUD_ENG_OK;
}

u32 AudGetCompoundInfo(void *out, u32 size)
{
    TONE_CHECK_PTR(out, "out", AUD_ENG_ERR_NULL_PTR);
    // A larger buffer is accepted; only the first AUD_COMPOUND_INFO_SIZE bytes are written.
    if (size < AUD_COMPOUND_INFO_SIZE) {
        return AUD_ENG_ERR_BAD_VALUE;
    }
    std::memcpy(out, &g_stCompoundInfo, AUD_COMPOUND_INFO_SIZE);
    return AUD_ENG_OK;
}
