// Decoder-port tests: the codec control adapter's decoder streams as the
// VIO sees them (start parameters, starts, pauses, stream properties),
// main control's SVC loop and the mouse logic's hiding pass, recorded.
#ifndef VIO_DECODER_SUPPORT_H
#define VIO_DECODER_SUPPORT_H

#include <mutex>
#include <utility>
#include <vector>

#include "vio_interface.h"

namespace viotest {

struct DecoderFakes {
    std::mutex mutex;
    u32 imageType[32];                                // guarded by mutex: by stream; 225: the common fake's
    u32 setStartParamsResult = 0;                     // guarded by mutex
    u32 startResult = 0;                              // guarded by mutex
    std::vector<std::pair<u32, VioDecStart>> startParams;  // guarded by mutex: stream, record
    std::vector<u32> starts;                          // guarded by mutex
    std::vector<u32> pauses;                          // guarded by mutex
    u32 h265Main10 = 0;                               // guarded by mutex: of every stream
    u32 colorGamut = 0;                               // guarded by mutex
    u32 dataAuxStream = 255;                          // guarded by mutex: the content stream
    u32 svcConf = 0;                                  // guarded by mutex
    u32 locLoopStream = 255;                          // guarded by mutex: the conference's local loop
    u32 loopFmtResult = 0;                            // guarded by mutex
    std::vector<std::pair<u32, u32>> loopFormats;     // guarded by mutex: width, height
    std::vector<u32> mouseHides;                      // guarded by mutex: input engines
    std::vector<std::pair<u32, u32>> antiJitters;     // guarded by mutex: port, state to the OS layer
    DecoderFakes();
};
DecoderFakes &TheDecoderFakes();
// Gives stream decStm the image type imgType (225: none).
void SetDecImageType(u32 decStm, u32 imgType);
// The decoder rows of seams set to the fakes above.
void AddDecoderFakes(VioSeams &seams);

}  // namespace viotest

#endif  // VIO_DECODER_SUPPORT_H
