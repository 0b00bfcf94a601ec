/*
 * Prompt tones (compound voices) of the playback task: WAV files received
 * as MSG_FLASH_DATA are checked, decoded to 16-bit mono PCM, resampled to
 * 48 kHz and kept as flash nodes under their tone id; MSG_PLAY_COMPOUND
 * starts and stops them and every playback frame AudGetCompound mixes the
 * active ones into the frame. Everything runs on the playback task's
 * thread; the debug copies read the records without a lock.
 */
#ifndef AUD_TONE_H
#define AUD_TONE_H

#include "aud_msg.h"
#include "nuvi_base.h"

NUVI_EXTERN_C_BEGIN

/* Play types of MSG_PLAY_COMPOUND (parameter 2) and of a node. */
#define AUD_COMPOUND_PLAY_ONCE 0u
#define AUD_COMPOUND_PLAY_LOOP 1u
#define AUD_COMPOUND_PLAY_STOP 2u
#define AUD_COMPOUND_PLAY_STOPPED 3u

/* Built-in compound slots, one per compound type below BUTT. */
#define AUD_COMPOUND_TYPE_NUM 7u
#define AUD_COMPOUND_TYPE_NAME_LEN 22u
/* "AUDIO_E_COMPOUND_NONE " ... "AUDIO_E_COMPOUND_BUTT " (type 0 to 7). */
const char *AudGetCompoundTypeName(u32 type);

/* Tone ids above this raise EVENT_COMPOUND_PLAY_END when they end. */
#define AUD_COMPOUND_EVENT_MIN_ID 99u
#define AUD_EVENT_COMPOUND_PLAY_END 22u

/* The MSG_FLASH_DATA record: this head, then the WAV file (fileSize bytes). */
#define AUD_FLASH_NAME_LEN 20u
typedef struct {
    u32 flashType; /* 0 */
    u32 toneId;
    u32 fileSize;
    char name[AUD_FLASH_NAME_LEN];
    u32 nameLen;
} AudFlashDataHead;
NUVI_STATIC_ASSERT(sizeof(AudFlashDataHead) == 36, "the flash-data head is 36 bytes");

/* Sample-rate index of every node: 48 kHz. */
#define AUD_FLASH_RATE_INDEX_48K 5u
/* Sample-rate index of the fixed tones' data: 16 kHz. */
#define AUD_COMPOUND_SLOT_RATE_INDEX 1u
#define AUD_FLASH_NODE_STEP 10u
/* Most samples AudGetCompound mixes into one frame. */
#define AUD_COMPOUND_MAX_SAMPLES 1535u

typedef struct {
    u32 toneId;
    i16 *start;     /* 48 kHz 16-bit mono PCM, owned by the node */
    i16 *cursor;
    u32 inUse;
    u32 active;
    u32 length;     /* bytes */
    u32 remaining;  /* bytes */
    u32 playType;   /* AUD_COMPOUND_PLAY_STOPPED when stopped */
    u32 rateIndex;  /* AUD_FLASH_RATE_INDEX_48K */
} AudFlashNode;

typedef struct {
    u32 flashType;
    u32 capacity;
    u32 used;
    AudFlashNode *nodes;
} AudFlashInfo;

/* States of the last-tone record. */
#define AUD_LAST_FLASH_PENDING 1u /* a looping tone waits to be resumed */
#define AUD_LAST_FLASH_STOPPED 2u /* stopped on request */
#define AUD_LAST_FLASH_NONE 3u
typedef struct {
    u32 toneId;
    u32 state;
} AudLastFlashInfo;

typedef struct {
    u32 type;
    u32 state;
    i16 *data;
    i16 *cursor;
    u32 length;
    u32 playCount;
} AudCompoundSlot;

typedef struct {
    AudCompoundSlot slot[AUD_COMPOUND_TYPE_NUM];
    i16 *data[AUD_COMPOUND_TYPE_NUM];
    u32 length[AUD_COMPOUND_TYPE_NUM];
    u32 enable[AUD_COMPOUND_TYPE_NUM];
    u32 playing;  /* 1 while any tone was active in the last mixed frame */
    void *src;    /* 16 kHz to 48 kHz resampler (AcmSrc) */
    u8 reserved[24];
} AudCompoundInfo;
#define AUD_COMPOUND_INFO_SIZE 376u

extern AudFlashInfo g_stFlashInfo;
extern AudLastFlashInfo g_stLastFlashInfo;
extern AudCompoundInfo g_stCompoundInfo;

/* What the tones tell the playback task that mixes them: that a tone starts
 * (wake the road) and whether one plays. The playback task hands them over
 * before AudCompoundInit; a null member, or none handed over, says nothing. */
typedef struct {
    void (*wakePlay)(void);
    void (*setPlayStatus)(u32 playing);
} AudTonePlayback;
void AudToneSetPlayback(const AudTonePlayback *playback);

/* The resamplers are AcmSrc's: the playback task registers the engine's
 * memory functions with it (AcmSrc_RegMemFunc) before this.
 * 0; AUD_ENG_ERR_STEP_3 when the resampler cannot be created,
 * AUD_ENG_ERR_STEP_4 when the node table cannot be allocated. */
u32 AudCompoundInit(void);
void AudCompoundDel(void);

/* MSG_FLASH_DATA: the message's data is the record. 0, AUD_ENG_ERR_NULL_PTR
 * (no data), AUD_ENG_ERR_BAD_VALUE (flash type not 0, or a file size the
 * data does not hold), AUD_ENG_ERR_STEP_3 (the tone could not be loaded). */
u32 AudProFlashData(const AudioMsg *msg);
u32 AudAoProFlashData(const AudioMsg *msg);
/* Loads the tone of one record of length bytes (head and file). 0, or
 * AUD_ENG_ERR_NULL_PTR (other type, id loaded already), AUD_ENG_ERR_BAD_VALUE
 * (no free node), AUD_ENG_ERR_STEP_2 (header refused), AUD_ENG_ERR_STEP_3
 * (no sample data, decoding or resampling failed, out of memory). */
u32 AudAddFlashNode(const void *record, u32 length);
AudFlashNode *AudGetFlashNodeByID(u32 id);

/* Starts every node with that id (id 0 stops everything); 0, AUD_ENG_ERR_NULL_PTR
 * for a play type above 2, 0xFFFFFFFF when no node has the id. */
u32 AudSetCompound(u32 id, u32 playType);
void AudStopCompound(u32 id);
void AudStopAllCompound(void);
void AudSetLastFlashInfo(void);
void AudPlayLastCompound(void);
/* MSG_PLAY_COMPOUND as the playback task handles it: play type 0 or 1
 * starts the tone (one-shot over a looping one), 2 stops it (id 0: all). */
u32 AudProPlayCompound(u32 id, u32 playType);

/* Mixes the active tones into buffer (samples 16-bit samples, zeroed first).
 * 0 (nothing touched while no tone plays), AUD_ENG_ERR_NULL_PTR,
 * AUD_ENG_ERR_STEP_3. */
u32 AudGetCompound(i16 *buffer, u32 samples);
u32 AudCheckCompoundPlay(void);

/* Debug copies: 0, or AUD_ENG_ERR_NULL_PTR / AUD_ENG_ERR_BAD_VALUE (size). */
u32 AudGetFlashInfo(void *out, u32 size);
u32 AudGetLastFlashInfo(void *out, u32 size);
u32 AudGetCompoundInfo(void *out, u32 size);

NUVI_EXTERN_C_END

#endif /* AUD_TONE_H */
