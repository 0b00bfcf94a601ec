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

#include "aud_pa_client.h"

struct AudShareRecord {
    char sink[AUD_PA_NAME_LEN];
    u32 mute;
    AudioPaVolume volume;
};

std::string AudShareRecordPath();
/* Written whole (a temporary file renamed over the old one); false on failure. */
bool AudShareRecordWrite(const AudShareRecord &record);
/* False when there is none or it is malformed (a malformed one is logged and removed). */
bool AudShareRecordRead(AudShareRecord *record);
void AudShareRecordRemove();

#endif /* AUD_SHARE_RECORD_H */
