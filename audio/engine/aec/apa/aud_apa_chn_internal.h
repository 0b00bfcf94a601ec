// What the adapter's files share: relaxed atomic word access, node helpers,
// the reference fill and the neighbours' words the adapter reads.
#ifndef AUD_APA_CHN_INTERNAL_H
#define AUD_APA_CHN_INTERNAL_H

#include <mutex>

#include "acm_queue.h"
#include "aud_apa_chn.h"
#include "nuvi_base.h"

namespace apa {

template <typename T> T Load(const T &word)
{
    T v;
    __atomic_load(&word, &v, __ATOMIC_RELAXED);
    return v;
}
template <typename T> void Store(T &word, T value)
{
    __atomic_store(&word, &value, __ATOMIC_RELAXED);
}
template <typename T> void Bump(T &word)
{
    __atomic_store_n(&word, static_cast<T>(Load(word) + 1), __ATOMIC_RELAXED);
}

// Slot id of the current capture frame; null above 59 or without a frame.
const i32 *ChnData(u32 id);
u8 *NodeData(AcmStQueHeader *node);
u32 NodeBytes(const AcmStQueHeader *node);
void ReturnNode(AcmStQueHeader *node);
// The reference node's 16-bit planes into the reference halves of the planes.
void AudAPARefFill(AcmStQueHeader *node);
// The library's output callback: counts the frames it gives.
void CountOutput(const i16 *data, u32 samples, u32 channels);
void AudApaResetHowl();
// The current audio capability record's MCSE slot (10).
u32 AudApaMcseCap();
// Writes the fence limit into the capability record's slot 1 and reports it.
void AudApaReportFenceCap(u32 limit);
// The capture task's enable word and Q13 gain of beamformer channel g.
u32 AudApaBeamEnable(u32 g);
i32 AudApaBeamGainQ13(u32 g);
// The localisation record's MCSE microphone count.
u32 AudApaMcseMicNum();
// Guards the channel configurations' filters and their list.
std::recursive_mutex &FirMutex();
// The channel configurations as they stand, without making them; under
// FirMutex.
AudApaChnCfg *ChnCfgLocked(u32 *countOut);

}  // namespace apa

#endif  // AUD_APA_CHN_INTERNAL_H
