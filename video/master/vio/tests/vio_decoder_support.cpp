#include "vio_decoder_support.h"

#include "vio_test_support.h"

namespace viotest {

DecoderFakes::DecoderFakes()
{
    for (u32 &t : imageType) {
        t = VIO_E_IMAGE_TYPE_BUTT;
    }
}

DecoderFakes &TheDecoderFakes()
{
    static DecoderFakes fakes;
    return fakes;
}

void SetDecImageType(u32 decStm, u32 imgType)
{
    std::lock_guard<std::mutex> lock(TheDecoderFakes().mutex);
    TheDecoderFakes().imageType[decStm] = imgType;
}

namespace {

template <typename F>
auto Locked(F f) -> decltype(f(TheDecoderFakes()))
{
    std::lock_guard<std::mutex> lock(TheDecoderFakes().mutex);
    return f(TheDecoderFakes());
}

// A stream given its own image type has it; the others share the common fake's.
u32 ImageType(u32 stm)
{
    const u32 own = Locked([stm](DecoderFakes &d) { return stm < 32 ? d.imageType[stm] : VIO_E_IMAGE_TYPE_BUTT; });
    return own != VIO_E_IMAGE_TYPE_BUTT ? own : TheFakes().stmDecImageType.load();
}
u32 SetStartParams(u32 stm, const VioDecStart *start)
{
    return Locked([stm, start](DecoderFakes &d) {
        d.startParams.emplace_back(stm, *start);
        return d.setStartParamsResult;
    });
}
u32 Start(u32 stm)
{
    return Locked([stm](DecoderFakes &d) {
        d.starts.push_back(stm);
        return d.startResult;
    });
}
u32 Pause(u32 stm)
{
    return Locked([stm](DecoderFakes &d) {
        d.pauses.push_back(stm);
        return 0u;
    });
}
u32 H265Main10(u32) { return Locked([](DecoderFakes &d) { return d.h265Main10; }); }
u32 ColorGamut(u32) { return Locked([](DecoderFakes &d) { return d.colorGamut; }); }
u32 DataAux(u32 stm) { return Locked([stm](DecoderFakes &d) { return stm == d.dataAuxStream ? 1u : 0u; }); }
u32 LocLoop(u32 stm) { return Locked([stm](DecoderFakes &d) { return stm == d.locLoopStream ? 1u : 0u; }); }
u32 SvcConf(void) { return Locked([](DecoderFakes &d) { return d.svcConf; }); }
u32 LoopFmt(u32, u32 w, u32 h)
{
    return Locked([w, h](DecoderFakes &d) {
        d.loopFormats.emplace_back(w, h);
        return d.loopFmtResult;
    });
}
u32 HideMouse(u32 eng)
{
    return Locked([eng](DecoderFakes &d) {
        d.mouseHides.push_back(eng);
        return 0u;
    });
}

u32 AntiJitter(u32 port, u32 on)
{
    return Locked([port, on](DecoderFakes &d) {
        d.antiJitters.emplace_back(port, on);
        return 0u;
    });
}

}  // namespace

void AddDecoderFakes(VioSeams &seams)
{
    seams.adapter.stmDecGetImageType = ImageType;
    seams.adapter.decoderSetStartParams = SetStartParams;
    seams.adapter.decoderStart = Start;
    seams.adapter.decoderPause = Pause;
    seams.adapter.stmDecIsH265Main10 = H265Main10;
    seams.adapter.stmDecGetColorGamut = ColorGamut;
    seams.adapter.stmDecIsDataAux = DataAux;
    seams.adapter.stmDecIsLocLoopInConf = LocLoop;
    seams.mainCtrl.isSvcConf = SvcConf;
    seams.mainCtrl.mcDealDecReportLoopFmt = LoopFmt;
    seams.logic.logicCtrlHideDecMouse = HideMouse;
    seams.os.osSetDecAntiJitterSwitch = AntiJitter;
}

}  // namespace viotest
