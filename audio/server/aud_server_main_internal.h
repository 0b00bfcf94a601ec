// What the control task's two files share: the entry and event side
// (aud_server_main.cpp) and the request tables (aud_server_dispatch.cpp).
// Nothing here is exported.
#ifndef AUD_SERVER_MAIN_INTERNAL_H
#define AUD_SERVER_MAIN_INTERNAL_H

#include "aud_server_main.h"

/* aud_server_dispatch.cpp */
// Forwards a message to the engine; a waiting sender that got no answer is
// answered at once with a failure status unless answered already.
void AudTransparentMsgPro(TagMsgBlock *block, const AudioMsg &msg, bool answered = false);
// Requests of task API (18): the API table, then forwarding.
void AudProApiMsg(TagMsgBlock *block, const AudioMsg &msg);
// Messages of the server's own tasks (22, 26): the internal table, then forwarding.
void AudProInternalMsg(TagMsgBlock *block, const AudioMsg &msg);
// Engine event 13: keeps the main output's capability record.
void AudStoreMainOutCaps(const void *data, i32 len);

/* aud_server_main.cpp */
// MSG_NAE_EVENT: one engine event copied by the engine callback.
void AudProNaeEvent(const AudioMsg &msg);

#endif  // AUD_SERVER_MAIN_INTERNAL_H
