/*
 * What the mirror files share and nobody else may use: the decoder
 * description that the mirror stream record holds from its payload field
 * on, read and written as a whole, and the mirror lock.
 */
#ifndef PC_MIRROR_INTERNAL_H
#define PC_MIRROR_INTERNAL_H

#include <cstring>
#include <mutex>

#include "pc_media.h"
#include "pc_media_face.h"

/* pc_mirror_block.cpp, pc_mirror_session.cpp, pc_mirror_render.cpp */

inline CastVideoCodecParam PcMirrorReadDesc(const MediaChanParams &record)
{
    CastVideoCodecParam desc;
    std::memcpy(&desc, &record.payloadType, sizeof(desc));
    return desc;
}

inline void PcMirrorWriteDesc(MediaChanParams &record, const CastVideoCodecParam &desc)
{
    std::memcpy(&record.payloadType, &desc, sizeof(desc));
}

/* pc_mirror_session.cpp: the mirror lock. It guards the block's opened flag
 * and its mirror-control status record, each together with the device-status
 * report (event 204) that carries the record. */
std::mutex &PcMirrorLock();

#endif /* PC_MIRROR_INTERNAL_H */
