// The device module manager against the video client and the video engine
// stand-in, the real configuration server and real device ports;
// configuration changes reach it through the configuration client and the
// thread standing in for the server task.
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
#include "os_msg.h"

namespace {

using namespace init_test;
using nuvi::testing::ExpectChildPasses;
using nuvi::testing::TempDir;
using nuvi::testing::WaitFor;

const std::string kVi = DEVICE_MODULE_VI_ENABLE_KEY ".";
const std::string kVo = DEVICE_MODULE_VO_ENABLE_KEY ".";

using Op = PortRequest;

const uint16_t kViEnable = NUVI_VIDEO_MSG_VI_ENABLE;
const uint16_t kViDisable = NUVI_VIDEO_MSG_VI_DISABLE;
const uint16_t kVoEnable = NUVI_VIDEO_MSG_VO_ENABLE;
const uint16_t kVoDisable = NUVI_VIDEO_MSG_VO_DISABLE;
const uint16_t kVoOpen = NUVI_VIDEO_MSG_OPEN_VO_PORT;
const uint16_t kVoClose = NUVI_VIDEO_MSG_VO_CLOSE;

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
// configuration module, the server task, a recorded media logger and the
// video engine.
void WithServices(const std::function<void(VideoEngine&)>& body)
{
    ExpectChildPasses([&] {
        TempDir tmp;
        StartServices(tmp, MediaDefaults(), true);
        ASSERT_FALSE(::testing::Test::HasFatalFailure());
        RecordLogs();
        ServerTask server;
        ASSERT_EQ(0u, MediaConfigInit(MEDIA_INIT_PROC_NAME, MEDIA_INIT_CONFIG_MODULE, 0));
        VideoEngine engine;
        body(engine);
    });
}

TEST(DeviceModuleManager, StartUpAndKeyChangesSwitchOnlyPortsThatMayBeDisabled)
{
    WithServices([](VideoEngine& engine) {
        Registry registry;
        TestDevice* hdmi = registry.Add(new TestDevice(DEVICE_HDMI_IN, false));
        PortInfo* port1 = hdmi->AddPort(1, kMayDisable);
        hdmi->AddPort(2, kMayDisable);
        PortInfo* port3 = hdmi->AddPort(3, kMayDisable);
        PortInfo* port4 = hdmi->AddPort(4);  // its record does not allow disabling
        engine.SetViPorts({EngineIn(1, true), EngineIn(2, false), EngineIn(3, true), EngineIn(4, true)});
        ASSERT_EQ(0u, SetConfig(kVi + "1", "0"));
        ASSERT_EQ(0u, SetConfig(kVi + "2", "0"));

        InitDeviceModuleManager();
        EXPECT_EQ((std::vector<Op>{{kViDisable, 1}}), engine.PortRequests());
        EXPECT_TRUE(HasLog("listen config key[MEDIACTRL.VI.VIPORT.ENABLE.1]"));
        EXPECT_FALSE(HasLog("listen config key[MEDIACTRL.VI.VIPORT.ENABLE.2]"));
        EXPECT_TRUE(HasLog("listen config key[MEDIACTRL.VI.VIPORT.ENABLE.3]"));
        EXPECT_TRUE(HasLog("disable viPort[1]"));
        EXPECT_TRUE(HasLog("initilize device module success"));

        ASSERT_EQ(0u, SetConfig(kVi + "3", "0"));
        ASSERT_TRUE(WaitFor([&] { return engine.Received({kViDisable, 3}); }));
        EXPECT_FALSE(port3->GetIsEnable());
        ASSERT_EQ(0u, SetConfig(kVi + "1", "1"));
        ASSERT_TRUE(WaitFor([&] { return engine.Received({kViEnable, 1}); }));
        EXPECT_TRUE(port1->GetIsEnable());

        // Port 2 is not listened to; port 4 is, but its record refuses.
        ASSERT_EQ(0u, SetConfig(kVi + "2", "1"));
        ASSERT_EQ(0u, SetConfig(kVi + "4", "0"));
        ASSERT_TRUE(WaitFor([] { return HasLog("no capability to disable device"); }));
        ASSERT_EQ(0u, SetConfig(DEVICE_MODULE_SOURCE_STATE_KEY, "0"));
        ASSERT_TRUE(WaitFor([] { return HasLog("receives config, key[MEDIACTRL.VISOURCESTATE]-value[0]"); }));
        ASSERT_EQ(0u, SetConfig(kVi + "3", "1"));
        ASSERT_TRUE(WaitFor([&] { return engine.Received({kViEnable, 3}); }));
        EXPECT_EQ((std::vector<Op>{{kViDisable, 1},
                                   {kViDisable, 3},
                                   {kViEnable, 1},
                                   {kViEnable, 3}}),
                  engine.PortRequests());
        EXPECT_TRUE(port4->GetIsEnable());

        InitDeviceModuleManager();
        EXPECT_TRUE(HasLog("already initilize"));
        EXPECT_EQ(4u, engine.PortRequests().size());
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
    WithServices([&](VideoEngine& engine) {
        ASSERT_EQ(0u, SetConfig(kVi + "5", "0"));
        ASSERT_EQ(0u, SetConfig(kVo + "5", "0"));
        for (const CountCase& c : cases) {
            SCOPED_TRACE(c.name);
            engine.Reset();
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
                engine.SetVoPorts(out);
            } else {
                engine.SetViPorts(in);
            }
            DeviceModuleManager manager;
            manager.Init();
            const Op disabled = {c.output ? kVoDisable : kViDisable, 5};
            if (c.refusal == nullptr) {
                EXPECT_EQ(std::vector<Op>{disabled}, engine.PortRequests());
            } else {
                EXPECT_TRUE(engine.PortRequests().empty());
                EXPECT_TRUE(HasLog(c.refusal)) << c.refusal;
            }
        }
    });
}

TEST(DeviceModuleManager, TheUserInterfacePortIsOpenedAndClosedBeforeItIsDisabled)
{
    WithServices([](VideoEngine& engine) {
        engine.SetVoPorts({EngineOut(1, true), EngineOut(2, true), EngineOut(3, false)});
        ASSERT_EQ(0u, SetConfig(DEVICE_MODULE_UI_LOCATION_KEY, "1"));
        for (const char* port : {"1", "2", "3"}) {
            ASSERT_EQ(0u, SetConfig(kVo + port, "0"));
        }
        DeviceModuleManager manager;
        manager.Init();
        std::vector<Op> calls = engine.PortRequests();
        ASSERT_EQ(4u, calls.size());
        EXPECT_EQ((Op{kVoOpen, 1}), calls[0]);
        EXPECT_EQ((Op{kVoClose, 0}), calls[1]);  // the output engine the open handed out
        EXPECT_EQ((Op{kVoDisable, 1}), calls[2]);
        EXPECT_EQ((Op{kVoDisable, 2}), calls[3]);
        EXPECT_TRUE(HasLog("videoPort[2] isn't UI screen"));
        EXPECT_TRUE(HasLog("disable voPort[1]"));
    });
}

TEST(DeviceModuleManager, KeyValuesOtherThanZeroOrOneChangeNothing)
{
    WithServices([](VideoEngine& engine) {
        Registry registry;
        TestDevice* hdmi = registry.Add(new TestDevice(DEVICE_HDMI_IN, false));
        PortInfo* port = hdmi->AddPort(20, kMayDisable);
        engine.SetViPorts({EngineIn(20, true)});
        DeviceModuleManager manager;
        manager.Init();
        ASSERT_EQ(0u, SetConfig(kVi + "20", "2"));
        ASSERT_TRUE(WaitFor([] { return HasLog("receives config, key[MEDIACTRL.VI.VIPORT.ENABLE.20]-value[2]"); }));
        ASSERT_EQ(0u, SetConfig(kVi + "20", "0"));
        ASSERT_TRUE(WaitFor([&] { return engine.Received({kViDisable, 20}); }));
        EXPECT_EQ((std::vector<Op>{{kViDisable, 20}}), engine.PortRequests());
        EXPECT_FALSE(port->GetIsEnable());
    });
}

TEST(DeviceModuleManager, KeysThatNameNoPortFindNoPort)
{
    WithServices([](VideoEngine& engine) {
        Registry registry;
        TestDevice* hdmi = registry.Add(new TestDevice(DEVICE_HDMI_IN, false));
        hdmi->AddPort(1, kMayDisable);
        engine.SetViPorts({EngineIn(1, true)});
        DeviceModuleManager manager;
        manager.OnValueChange(kVi + "1a", "0");  // unknown to the service: reads as 0
        EXPECT_TRUE(HasLog("strtol failed"));
        EXPECT_TRUE(HasLog("can not find port[4294967295]"));
        EXPECT_TRUE(engine.PortRequests().empty());
    });
}

TEST(DeviceModuleManager, MultipleChangesAreHandledPairByPair)
{
    WithServices([](VideoEngine& engine) {
        Registry registry;
        registry.Add(new TestDevice(DEVICE_HDMI_IN, false))->AddPort(1, kMayDisable);
        registry.Add(new TestDevice(DEVICE_SCREEN, true))->AddPort(2, kMayDisable);
        engine.SetViPorts({EngineIn(1, true)});
        engine.SetVoPorts({EngineOut(2, true)});
        ASSERT_EQ(0u, SetConfig(kVi + "1", "0"));
        DeviceModuleManager manager;
        // the values are read again from the service; the notified texts are only logged
        manager.OnMultiValueChange({{kVi + "1", "x"}, {kVo + "2", "y"}});
        EXPECT_TRUE(HasLog("OnMultiValueChange"));
        EXPECT_TRUE(HasLog("receives config, key[MEDIACTRL.VO.VOPORT.ENABLE.2]-value[y]"));
        EXPECT_EQ((std::vector<Op>{{kViDisable, 1}, {kVoEnable, 2}}), engine.PortRequests());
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
    ExpectChildPasses([] {
        ASSERT_EQ(0u, OsMsgInit(MEDIA_INIT_PROC_NAME));
        RecordLogs();
        VideoEngine engine;
        Registry registry;
        TestDevice* hdmi = registry.Add(new TestDevice(DEVICE_HDMI_IN, false));
        PortInfo* known = hdmi->AddPort(1, kMayDisable);
        PortInfo* unknown = hdmi->AddPort(7, kMayDisable);  // the engine has no port 7
        engine.SetViPorts({EngineIn(1, true)});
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
        // the refused request went out; the engine answered it with 1
        EXPECT_EQ((std::vector<Op>{{kViDisable, 7}, {kViDisable, 1}}), engine.PortRequests());
    });
}

}  // namespace
