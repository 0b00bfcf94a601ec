// The inspection's echo-canceller item with the engine's units linked as
// the library links them: the capability word comes from the
// echo-cancellation task's processing record.
#include <gtest/gtest.h>

#include "aud_apa.h"
#include "aud_dev_cfg.h"
#include "audm_ctrl_internal.h"

namespace {

constexpr u32 kInPortTrs1 = 32;
constexpr u32 kTrsPortId = 0x132;

TEST(InspectAecTest, CapabilityWordIsTheEchoCancellersEnable)
{
    const struct {
        const char *name;
        bool trsExists;
        u8 trsPlugged;
        u8 aecEnable;
        u32 answer;
    } cases[] = {
        {"no line input, echo canceller on", false, 0, 1, 1},
        {"no line input, echo canceller off", false, 0, 0, 0},
        {"line input unplugged, echo canceller off", true, 0, 0, 1},
        {"line input plugged, echo canceller on", true, 1, 1, 1},
        {"line input plugged, echo canceller off", true, 1, 0, 0},
    };
    // The 3A task's enable word, as the entry hands it over.
    AudmSetAecEnableQuery(AudApaGetAecEnable);
    for (const auto &c : cases) {
        if (c.trsExists) {
            AudInDeviceCap trs = {};
            trs.adaptId = kInPortTrs1;
            trs.caps.portId = kTrsPortId;
            trs.state.plug = c.trsPlugged;
            (void)AudmAddInDeviceCapacity(&trs);
        }
        AudsGetApaInfo()->AECEnable = c.aecEnable;
        AudmInspectInfo info;
        AudmInspectReadInfo(&info);
        EXPECT_EQ(c.answer, AudmInspectItem(5, &info)) << c.name;
        (void)AudmDeleteInDeviceCapacity(kTrsPortId);
    }
    AudmSetAecEnableQuery(nullptr);
}

}  // namespace
