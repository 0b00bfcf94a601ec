/*
 * What a share changed on the user's speaker, kept in a file from the moment
 * the share mutes it until everything is given back, so that a run that ends
 * in between (a crash, a kill) is repaired at the next start.
 *
 * The file is "<data root>/audio/share_sink.txt" (data root: $NUVI_DATA_ROOT,
 * else /data), three lines:
 *   sink <name>
 *   mute <0|1>
 *   volume <channels> <v1> ... <vN>
 */
#ifndef AUD_SHARE_RECORD_H
#define AUD_SHARE_RECORD_H

#include <string>

#include "nuvi_base.h"

#define AUD_SHARE_NAME_LEN 512u
#define AUD_SHARE_CHANNELS_MAX 32u

struct AudShareRecord {
    char sink[AUD_SHARE_NAME_LEN];
    u32 mute;
    u8 channels;
    u32 volume[AUD_SHARE_CHANNELS_MAX];
};

std::string AudShareRecordPath();
/* Written whole (a temporary file renamed over the old one); false on failure. */
bool AudShareRecordWrite(const AudShareRecord &record);
/* False when there is none or it is malformed (a malformed one is logged and removed). */
bool AudShareRecordRead(AudShareRecord *record);
void AudShareRecordRemove();

#endif /* AUD_SHARE_RECORD_H */
