// Output-side tests of the input/output control: the fakes of the output
// parameters' neighbours (the wallpaper rate of the codec control adapter,
// the OS layer's display parameters), a terminal with every output port,
// and builders of the SET_VO_PARAM and SET_VO_SRC records.
#ifndef VIO_OUTPUT_SUPPORT_H
#define VIO_OUTPUT_SUPPORT_H

#include <mutex>
#include <vector>

#include "nuvi_testing.h"
#include "os_vid_param.h"
#include "vio_logic_output.h"

namespace viotest {

struct OutputFakes {
    std::mutex mutex;
    std::vector<u32> wallpaperRates;       // guarded by mutex
    u32 wallpaperRateResult = 0;           // guarded by mutex
    std::vector<std::vector<u32>> displays; // guarded by mutex: display, width, height, frame rate
};
OutputFakes &TheOutputFakes();
// The built logic with the output fakes behind their rows.
void InstallOutputFakes();

// A terminal whose chip has cameras, virtual inputs, screens, wallpapers,
// every output port and the encoder outputs.
extern const char *const kOutputChipCap;

// The engine's configuration read on the test thread, no engine task: the
// test thread is the VIO task.
struct OutDirect {
    nuvi::testing::TempDir tmp;
    OutDirect();
    static void Handle(u16 id, u16 sub = 0, u64 p1 = 0, u32 p2 = 0);
    static void Tick() { Handle(VIO_E_MSG_SET_LOGIC_TIMEOUT); }
};

// An input port opened with a size and frame rate.
void OpenInput(u32 port, u16 w, u16 h, u8 fps);
VIO_S_OUTPUT_SET OutputSet(u32 w, u32 h, u8 fps, u32 enable = 1, u32 mainOut = 0);
// The handlers' heap records, as the interface posts them.
void PostVoParam(u32 port, const VIO_S_OUTPUT_SET &set);
void PostVoSrc(u32 port, const VIO_S_VO_MULTIPIC &mp);
// A layout set by main control: n sources, each an input port with its
// destination rectangle and layer 2.
struct Placed {
    u64 capHandle;
    u32 x, y, w, h;
};
VIO_S_VO_MULTIPIC Layout(u32 mode, const std::vector<Placed> &sources);
u32 Commits();
// The last OS output configuration of an output engine (false when none).
bool LastVo(u32 outEng, tagOS_S_VO_PARAM *out);

}  // namespace viotest

#endif  // VIO_OUTPUT_SUPPORT_H
