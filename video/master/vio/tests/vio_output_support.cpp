// Output-side test support: the output parameters' fakes, the terminal and
// the record builders.
#include "vio_output_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "nuvi_testing_services.h"
#include "vio_test_support.h"

namespace viotest {

namespace {

// Records what the output logic sends to two of its neighbours and lets a test drive that logic on
// its own thread. InstallOutputFakes puts the recording functions into the seam table, and
// OutDirect calls it between reading the staged configuration and the init calls. Tests then open
// inputs and post heap records through OutDirect::Handle. Results are read from the one shared
// OutputFakes, or from TheFakes through Commits and LastVo.
u32 WallpaperRate(u32 rate)
{
    std::lock_guard<std::mutex> lock(TheOutputFakes().mutex);
    TheOutputFakes().wallpaperRates.push_back(rate);
    return TheOutputFakes().wallpaperRateResult;
}

u32 DispParam(u32 display, u32 w, u32 h, u32 fps)
{
    std::lock_guard<std::mutex> lock(TheOutputFakes().mutex);
    TheOutputFakes().displays.push_back({ display, w, h, fps });
    return 0;
}

}  // namespace

// A port range starts at id and holds count ports: outputs 0 to 52 are displays and 53 to 64
// encoders, so 65 is the first number out of range. The inputs leave gaps, such as 8 to 17.
const char *const kOutputChipCap =
    "<chip_cap>\n <chip>\n"
    "  <in_port id=\"0\" count=\"8\"><port_name>camera</port_name><support>true</support>"
    "<port_type>1</port_type></in_port>\n"
    "  <in_port id=\"18\" count=\"9\"><port_name>virtual</port_name><support>true</support>"
    "<port_type>3</port_type></in_port>\n"
    "  <in_port id=\"28\" count=\"7\"><port_name>screen</port_name><support>true</support>"
    "<port_type>5</port_type></in_port>\n"
    "  <in_port id=\"41\" count=\"3\"><port_name>dual</port_name><support>true</support>"
    "<port_type>1</port_type></in_port>\n"
    "  <in_port id=\"36\" count=\"1\"><port_name>analysed</port_name><support>true</support>"
    "<port_type>21</port_type></in_port>\n"
    "  <out_port id=\"0\" count=\"53\"><port_name>display</port_name><support>true</support>"
    "<port_type>1</port_type></out_port>\n"
    "  <out_port id=\"53\" count=\"12\"><port_name>encoder</port_name><support>true</support>"
    "<port_type>2</port_type></out_port>\n"
    " </chip>\n</chip_cap>\n";

OutputFakes &TheOutputFakes()
{
    // Built on the first call and shared by the whole process. Nothing here empties the vectors,
    // so rows of earlier calls stay in them.
    static OutputFakes fakes;
    return fakes;
}

void InstallOutputFakes()
{
    // Starting from the full built table keeps its other rows; two are replaced before the table
    // is set.
    VioSeams seams = BuiltLogicSeams();
    seams.adapter.setWallpaperOutputFrameRate = WallpaperRate;
    seams.os.osVidSetDispParam = DispParam;
    VioSetSeams(&seams);
}

OutDirect::OutDirect()
{
    std::string error;
    // EXPECT, because a fatal gtest assertion cannot be used in a constructor: a failed step is
    // reported and the later ones still run.
    EXPECT_TRUE(nuvi::testing::PrepareServiceRoots(tmp, JVQV_PROC_NAME, nullptr, &error)) << error;
    // Needs the prepared roots, and must precede the calls below that read the configuration.
    jvqvtest::StageVideoDir(tmp.file("cfg/video"), jvqvtest::StartTasks({}), jvqvtest::kTerminalOneChip,
                            kOutputChipCap);
    EXPECT_EQ(0u, InitVideoConfigPath(""));
    EXPECT_EQ(0u, NuviVideoInitTerminalInfo());
    EXPECT_EQ(0u, NuviVideoInitChipPortInfo());
    InstallOutputFakes();
    EXPECT_EQ(0u, VIO_Init());
    EXPECT_EQ(0u, VIO_InEngCtrlInit());
    EXPECT_EQ(0u, VIO_OutEngCtrlInit());
    JVQV_InitMcSemaphore();
}

void OutDirect::Handle(u16 id, u16 sub, u64 p1, u32 p2)
{
    HandleAsVio(id, sub, p1, p2);
}

void OpenInput(u32 port, u16 w, u16 h, u8 fps)
{
    // A failed ASSERT returns from OpenInput alone; the caller carries on without a configured
    // port.
    ASSERT_EQ(0u, VIO_LogicCtrlOpenViPort(port));
    VIO_S_INPUT_SET in{};
    in.ucVideoPixel = 57;
    in.uwWidth = w;
    in.uwHeight = h;
    in.ucFrameRate = fps;
    in.udwColorDepth = 6;
    in.udwColorSpace = 4;
    in.enPortStatus = 2;
    ASSERT_EQ(0u, VIO_LogicCtrlSetViParam(port, &in));
}

VIO_S_OUTPUT_SET OutputSet(u32 w, u32 h, u8 fps, u32 enable, u32 mainOut)
{
    VIO_S_OUTPUT_SET set{};
    set.isMainOutPort = mainOut;
    set.bEnable = enable;
    u32 format = 0;
    // The lookup takes 16-bit sizes while the record keeps 32 bits, so sizes must stay below
    // 65536: a width of 67456 would be looked up as 1920.
    EXPECT_EQ(0u, VIO_GetFormatByWH(static_cast<u16>(w), static_cast<u16>(h), &format));
    set.ucFormat = static_cast<u8>(format);
    set.ucFramerate = fps;
    set.udwWidth = w;
    set.udwHeight = h;
    set.udwColorDepth = 6;
    set.colorSpace = 3;
    set.portStatus = 2;
    return set;
}

void PostVoParam(u32 port, const VIO_S_OUTPUT_SET &set)
{
    void *rec = VIO_McMntMemAllocMem(__func__, __LINE__, sizeof(set));
    // The handler gets the address of this copy as an integer, and nothing here frees it
    // afterwards.
    std::memcpy(rec, &set, sizeof(set));
    OutDirect::Handle(VIO_E_MSG_SET_VO_PARAM, static_cast<u16>(port), reinterpret_cast<uintptr_t>(rec), sizeof(set));
}

void PostVoSrc(u32 port, const VIO_S_VO_MULTIPIC &mp)
{
    void *rec = VIO_McMntMemAllocMem(__func__, __LINE__, sizeof(mp));
    std::memcpy(rec, &mp, sizeof(mp));
    OutDirect::Handle(VIO_E_MSG_SET_VO_SRC, static_cast<u16>(port), reinterpret_cast<uintptr_t>(rec), sizeof(mp));
}

VIO_S_VO_MULTIPIC Layout(u32 mode, const std::vector<Placed> &sources)
{
    VIO_S_VO_MULTIPIC mp{};
    mp.bMpSrcSetByMC = 1;
    mp.udwMPicMode = mode;
    // The count may exceed the array: 29 sources give 29 here, with 26 entries filled.
    mp.udwMPicNum = static_cast<u32>(sources.size());
    for (size_t i = 0; i < sources.size() && i < VIO_MP_SOURCE_NUM; i++) {
        VIO_S_MP_SOURCE &s = mp.astMpSource[i];
        s.CapHandle = sources[i].capHandle;
        s.DX = sources[i].x;
        s.DY = sources[i].y;
        s.destWidth = sources[i].w;
        s.destHeight = sources[i].h;
        s.DZ = 2;
        s.ColorSpace = 3;
    }
    return mp;
}

u32 Commits()
{
    // A running total, so compare the values before and after a step.
    return TheFakes().enables.load();
}

bool LastVo(u32 outEng, tagOS_S_VO_PARAM *out)
{
    // The recorded configurations are keyed by the OS port, not by the engine number.
    const u32 osPort = VIO_GetOutputIndexByVideo(outEng);
    std::lock_guard<std::mutex> lock(TheFakes().mutex);
    // Newest first, so the first match is the latest; without a match, out stays untouched.
    for (auto it = TheFakes().vos.rbegin(); it != TheFakes().vos.rend(); ++it) {
        if (it->first == osPort) {
            *out = it->second;
            return true;
        }
    }
    return false;
}

}  // namespace viotest
