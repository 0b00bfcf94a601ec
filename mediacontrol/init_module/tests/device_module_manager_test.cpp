// The device module manager against the video client stand-in, the real
// configuration server and real device ports; configuration changes reach it
// through the configuration client and the thread standing in for the
// server task.
#include <gtest/gtest.h>

#include <string.h>

#include <functional>
#include <string>
#include <vector>

#include "device_module_manager.h"
#include "init_test_support.h"
#include "media_config.h"
#include "media_init_module.h"
#include "nuvi_testing.h"
#include "nuvi_video.h"

namespace {

using namespace init_test;
using nuvi::testing::ExpectChildPasses;
using nuvi::testing::TempDir;
using nuvi::testing::WaitFor;

const std::string kVi = DEVICE_MODULE_VI_ENABLE_KEY ".";
const std::string kVo = DEVICE_MODULE_VO_ENABLE_KEY ".";

struct Op {
    NuviVideoStandinOp op;
    int32_t value;
    bool operator==(const Op& other) const { return op == other.op && value == other.value; }
};

std::ostream& operator<<(std::ostream& out, const Op& op) { return out << "{" << op.op << "," << op.value << "}"; }

std::vector<Op> EngineCalls()
{
    std::vector<NuviVideoStandinCall> calls(NuviVideoStandinCalls(nullptr, 0));
    (void)NuviVideoStandinCalls(calls.data(), static_cast<uint32_t>(calls.size()));
    std::vector<Op> ops;
    for (const NuviVideoStandinCall& call : calls) {
        ops.push_back(Op{call.op, call.value});
    }
    return ops;
}

bool EngineSaw(const Op& op)
{
    for (const Op& seen : EngineCalls()) {
        if (seen == op) {
            return true;
        }
    }
    return false;
}

NuviVideoInPortInfo EngineIn(uint32_t port, bool mayDisable)
{
    NuviVideoInPortInfo record = InRecord(port, 3, 1);
    record.isSupportDisable = mayDisable ? 1 : 0;
    return record;
}

NuviVideoOutPortInfo EngineOut(uint32_t port, bool mayDisable)
{
    NuviVideoOutPortInfo record = OutRecord(port, 0, 1);
    record.isSupportDisable = mayDisable ? 1 : 0;
    return record;
}

const char* kMayDisable = "\"isSupportDisable\":true";

// A forked child with the log and configuration servers, media control's
// configuration module, the server task and a recorded media logger.
void WithServices(const std::function<void()>& body)
{
    ExpectChildPasses([&] {
        TempDir tmp;
        StartServices(tmp, MediaDefaults(), true);
        ASSERT_FALSE(::testing::Test::HasFatalFailure());
        RecordLogs();
        ServerTask server;
        ASSERT_EQ(0u, MediaConfigInit(MEDIA_INIT_PROC_NAME, MEDIA_INIT_CONFIG_MODULE, 0));
        NuviVideoStandinReset();
        body();
    });
}

TEST(DeviceModuleManager, StartUpAndKeyChangesSwitchOnlyPortsThatMayBeDisabled)
{
    WithServices([] {
        Registry registry;
        TestDevice* hdmi = registry.Add(new TestDevice(DEVICE_HDMI_IN, false));
        PortInfo* port1 = hdmi->AddPort(1, kMayDisable);
        hdmi->AddPort(2, kMayDisable);
        PortInfo* port3 = hdmi->AddPort(3, kMayDisable);
        PortInfo* port4 = hdmi->AddPort(4);  // its record does not allow disabling
        const NuviVideoInPortInfo engine[] = {EngineIn(1, true), EngineIn(2, false), EngineIn(3, true), EngineIn(4, true)};
        NuviVideoStandinSetViPorts(engine, 4);
        ASSERT_EQ(0u, SetConfig(kVi + "1", "0"));
        ASSERT_EQ(0u, SetConfig(kVi + "2", "0"));

        InitDeviceModuleManager();
        EXPECT_EQ((std::vector<Op>{{NUVI_VIDEO_STANDIN_VI_DISABLE, 1}}), EngineCalls());
        EXPECT_TRUE(HasLog("listen config key[MEDIACTRL.VI.VIPORT.ENABLE.1]"));
        EXPECT_FALSE(HasLog("listen config key[MEDIACTRL.VI.VIPORT.ENABLE.2]"));
        EXPECT_TRUE(HasLog("listen config key[MEDIACTRL.VI.VIPORT.ENABLE.3]"));
        EXPECT_TRUE(HasLog("disable viPort[1]"));
        EXPECT_TRUE(HasLog("initilize device module success"));

        ASSERT_EQ(0u, SetConfig(kVi + "3", "0"));
        ASSERT_TRUE(WaitFor([] { return EngineSaw({NUVI_VIDEO_STANDIN_VI_DISABLE, 3}); }));
        EXPECT_FALSE(port3->GetIsEnable());
        ASSERT_EQ(0u, SetConfig(kVi + "1", "1"));
        ASSERT_TRUE(WaitFor([] { return EngineSaw({NUVI_VIDEO_STANDIN_VI_ENABLE, 1}); }));
        EXPECT_TRUE(port1->GetIsEnable());

        // Port 2 is not listened to; port 4 is, but its record refuses.
        ASSERT_EQ(0u, SetConfig(kVi + "2", "1"));
        ASSERT_EQ(0u, SetConfig(kVi + "4", "0"));
        ASSERT_TRUE(WaitFor([] { return HasLog("no capability to disable device"); }));
        ASSERT_EQ(0u, SetConfig(DEVICE_MODULE_SOURCE_STATE_KEY, "0"));
        ASSERT_TRUE(WaitFor([] { return HasLog("receives config, key[MEDIACTRL.VISOURCESTATE]-value[0]"); }));
        ASSERT_EQ(0u, SetConfig(kVi + "3", "1"));
        ASSERT_TRUE(WaitFor([] { return EngineSaw({NUVI_VIDEO_STANDIN_VI_ENABLE, 3}); }));
        EXPECT_EQ((std::vector<Op>{{NUVI_VIDEO_STANDIN_VI_DISABLE, 1},
                                   {NUVI_VIDEO_STANDIN_VI_DISABLE, 3},
                                   {NUVI_VIDEO_STANDIN_VI_ENABLE, 1},
                                   {NUVI_VIDEO_STANDIN_VI_ENABLE, 3}}),
                  EngineCalls());
        EXPECT_TRUE(port4->GetIsEnable());

        InitDeviceModuleManager();
        EXPECT_TRUE(HasLog("already initilize"));
        EXPECT_EQ(4u, EngineCalls().size());
    });
}

struct CountCase {
    const char* name;
    bool output;
    uint32_t ports;
    const char* refusal;  // null: accepted
};

TEST(DeviceModuleManager, PortListsAreAcceptedUpToTheirLimit)
{
    const CountCase cases[] = {
        {"82 inputs", false, 82, nullptr},
        {"83 inputs", false, 83, "Device Manager NuviVideoGetViCount error, ret[0], incount[83]"},
        {"55 outputs", true, 55, nullptr},
        {"56 outputs", true, 56, "NuviVideoGetVoCount error, ret[0], outCount[56]"},
    };
    WithServices([&] {
        ASSERT_EQ(0u, SetConfig(kVi + "5", "0"));
        ASSERT_EQ(0u, SetConfig(kVo + "5", "0"));
        for (const CountCase& c : cases) {
            SCOPED_TRACE(c.name);
            NuviVideoStandinReset();
            ClearLogs();
            // only the last port may be disabled; the others are numbered beyond it
            std::vector<NuviVideoInPortInfo> in;
            std::vector<NuviVideoOutPortInfo> out;
            for (uint32_t i = 0; i + 1 < c.ports; i++) {
                in.push_back(EngineIn(100 + i, false));
                out.push_back(EngineOut(100 + i, false));
            }
            in.push_back(EngineIn(5, true));
            out.push_back(EngineOut(5, true));
            if (c.output) {
                NuviVideoStandinSetVoPorts(out.data(), c.ports);
            } else {
                NuviVideoStandinSetViPorts(in.data(), c.ports);
            }
            DeviceModuleManager manager;
            manager.Init();
            const Op disabled = {c.output ? NUVI_VIDEO_STANDIN_VO_DISABLE : NUVI_VIDEO_STANDIN_VI_DISABLE, 5};
            if (c.refusal == nullptr) {
                EXPECT_EQ(std::vector<Op>{disabled}, EngineCalls());
            } else {
                EXPECT_TRUE(EngineCalls().empty());
                EXPECT_TRUE(HasLog(c.refusal)) << c.refusal;
            }
        }
    });
}

TEST(DeviceModuleManager, TheUserInterfacePortIsOpenedAndClosedBeforeItIsDisabled)
{
    WithServices([] {
        const NuviVideoOutPortInfo engine[] = {EngineOut(1, true), EngineOut(2, true), EngineOut(3, false)};
        NuviVideoStandinSetVoPorts(engine, 3);
        ASSERT_EQ(0u, SetConfig(DEVICE_MODULE_UI_LOCATION_KEY, "1"));
        for (const char* port : {"1", "2", "3"}) {
            ASSERT_EQ(0u, SetConfig(kVo + port, "0"));
        }
        DeviceModuleManager manager;
        manager.Init();
        std::vector<Op> calls = EngineCalls();
        ASSERT_EQ(4u, calls.size());
        EXPECT_EQ((Op{NUVI_VIDEO_STANDIN_VO_OPEN, 1}), calls[0]);
        EXPECT_EQ(NUVI_VIDEO_STANDIN_VO_CLOSE, calls[1].op);
        EXPECT_EQ((Op{NUVI_VIDEO_STANDIN_VO_DISABLE, 1}), calls[2]);
        EXPECT_EQ((Op{NUVI_VIDEO_STANDIN_VO_DISABLE, 2}), calls[3]);
        EXPECT_TRUE(HasLog("videoPort[2] isn't UI screen"));
        EXPECT_TRUE(HasLog("disable voPort[1]"));
    });
}

TEST(DeviceModuleManager, KeyValuesOtherThanZeroOrOneChangeNothing)
{
    WithServices([] {
        Registry registry;
        TestDevice* hdmi = registry.Add(new TestDevice(DEVICE_HDMI_IN, false));
        PortInfo* port = hdmi->AddPort(20, kMayDisable);
        const NuviVideoInPortInfo engine[] = {EngineIn(20, true)};
        NuviVideoStandinSetViPorts(engine, 1);
        DeviceModuleManager manager;
        manager.Init();
        ASSERT_EQ(0u, SetConfig(kVi + "20", "2"));
        ASSERT_TRUE(WaitFor([] { return HasLog("receives config, key[MEDIACTRL.VI.VIPORT.ENABLE.20]-value[2]"); }));
        ASSERT_EQ(0u, SetConfig(kVi + "20", "0"));
        ASSERT_TRUE(WaitFor([] { return EngineSaw({NUVI_VIDEO_STANDIN_VI_DISABLE, 20}); }));
        EXPECT_EQ((std::vector<Op>{{NUVI_VIDEO_STANDIN_VI_DISABLE, 20}}), EngineCalls());
        EXPECT_FALSE(port->GetIsEnable());
    });
}

TEST(DeviceModuleManager, KeysThatNameNoPortFindNoPort)
{
    WithServices([] {
        Registry registry;
        TestDevice* hdmi = registry.Add(new TestDevice(DEVICE_HDMI_IN, false));
        hdmi->AddPort(1, kMayDisable);
        const NuviVideoInPortInfo engine[] = {EngineIn(1, true)};
        NuviVideoStandinSetViPorts(engine, 1);
        DeviceModuleManager manager;
        manager.OnValueChange(kVi + "1a", "0");  // unknown to the service: reads as 0
        EXPECT_TRUE(HasLog("strtol failed"));
        EXPECT_TRUE(HasLog("can not find port[4294967295]"));
        EXPECT_TRUE(EngineCalls().empty());
    });
}

TEST(DeviceModuleManager, MultipleChangesAreHandledPairByPair)
{
    WithServices([] {
        Registry registry;
        registry.Add(new TestDevice(DEVICE_HDMI_IN, false))->AddPort(1, kMayDisable);
        registry.Add(new TestDevice(DEVICE_SCREEN, true))->AddPort(2, kMayDisable);
        const NuviVideoInPortInfo in[] = {EngineIn(1, true)};
        const NuviVideoOutPortInfo out[] = {EngineOut(2, true)};
        NuviVideoStandinSetViPorts(in, 1);
        NuviVideoStandinSetVoPorts(out, 1);
        ASSERT_EQ(0u, SetConfig(kVi + "1", "0"));
        DeviceModuleManager manager;
        // the values are read again from the service; the notified texts are only logged
        manager.OnMultiValueChange({{kVi + "1", "x"}, {kVo + "2", "y"}});
        EXPECT_TRUE(HasLog("OnMultiValueChange"));
        EXPECT_TRUE(HasLog("receives config, key[MEDIACTRL.VO.VOPORT.ENABLE.2]-value[y]"));
        EXPECT_EQ((std::vector<Op>{{NUVI_VIDEO_STANDIN_VI_DISABLE, 1}, {NUVI_VIDEO_STANDIN_VO_ENABLE, 2}}), EngineCalls());
    });
}

TEST(DeviceModuleManagerPorts, PortNumbersAreTheDecimalAfterTheLastDot)
{
    RecordLogs();
    const struct {
        const char* key;
        unsigned port;
    } cases[] = {
        {"MEDIACTRL.VI.VIPORT.ENABLE.5", 5},
        {"MEDIACTRL.VO.VOPORT.ENABLE.12", 12},
        {"7", 7},
        {"MEDIACTRL.VI.VIPORT.ENABLE.1a", DEVICE_MODULE_INVALID_PORT},
        {"MEDIACTRL.VI.VIPORT.ENABLE.x", DEVICE_MODULE_INVALID_PORT},
        {"MEDIACTRL.VI.VIPORT.ENABLE.99999999999999999999", DEVICE_MODULE_INVALID_PORT},
    };
    DeviceModuleManager manager;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        ClearLogs();
        EXPECT_EQ(c.port, manager.ExtractPortId(c.key));
        EXPECT_EQ(c.port == DEVICE_MODULE_INVALID_PORT, HasLog("strtol failed"));
    }
}

TEST(DeviceModuleManagerPorts, ARefusedEngineCallKeepsTheRecordsNewState)
{
    RecordLogs();
    NuviVideoStandinReset();
    Registry registry;
    TestDevice* hdmi = registry.Add(new TestDevice(DEVICE_HDMI_IN, false));
    PortInfo* known = hdmi->AddPort(1, kMayDisable);
    PortInfo* unknown = hdmi->AddPort(7, kMayDisable);  // the engine has no port 7
    const NuviVideoInPortInfo engine[] = {EngineIn(1, true)};
    NuviVideoStandinSetViPorts(engine, 1);
    DeviceModuleManager manager;

    manager.ProcessVideoPort(7, DeviceModuleManager::VI_PORT_DISABLE);
    EXPECT_FALSE(unknown->GetIsEnable());
    EXPECT_TRUE(HasLog("ProcessVideoPort[7] error, ret[1] operation[1]"));
    manager.ProcessVideoPort(1, DeviceModuleManager::VI_PORT_DISABLE);
    EXPECT_FALSE(known->GetIsEnable());
    EXPECT_TRUE(HasLog("ProcessVideoPort[1] success, operation[1]"));

    // an output operation looks among the output ports only
    manager.ProcessVideoPort(1, DeviceModuleManager::VO_PORT_ENABLE);
    EXPECT_TRUE(HasLog("can not find port[1]"));
    EXPECT_FALSE(known->GetIsEnable());
    EXPECT_EQ(nullptr, manager.GetOperationPortInfo(1, static_cast<DeviceModuleManager::Operation>(4)));
    EXPECT_EQ((std::vector<Op>{{NUVI_VIDEO_STANDIN_VI_DISABLE, 1}}), EngineCalls());
}

}  // namespace
