/*
 * What the configuration setters tell the layers above them: the app
 * channel of a new CA folder, the media side of a new display screen. They
 * register the calls once when the library is loaded; a call that nobody
 * registered is logged and gives its error result.
 */
#ifndef PC_CFG_LINKS_H
#define PC_CFG_LINKS_H

#include "nuvi_base.h"

NUVI_EXTERN_C_BEGIN

typedef struct {
    u32 (*updateCa)(u32 verifyMode, const char *caFolder, u32 length); /* 1 when missing */
    u32 (*updateDisplayScreen)(void);                                   /* 1 when missing */
} ProjectionClientCfgLinks;

/* Keeps links (a record that lives as long as the library; null forgets it). */
void ProjectionClientSetCfgLinks(const ProjectionClientCfgLinks *links);

u32 PcCfgUpdateCa(u32 verifyMode, const char *caFolder, u32 length);
u32 PcCfgUpdateDisplayScreen(void);

NUVI_EXTERN_C_END

#endif /* PC_CFG_LINKS_H */
