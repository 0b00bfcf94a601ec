// Bring-up of the media-control server: the library list (file or built-in
// defaults), module loading through the real module manager, the
// initialised flag as the "INITIALIZE" request sees it, and the server's
// event subscriptions. The queue map, the module manager and the flag are
// process-wide and one-way, so every case runs in a forked child.
#include <gtest/gtest.h>
#include <string.h>
#include <unistd.h>

#include <filesystem>

#include <mutex>
#include <string>
#include <vector>

#include "media.h"
#include "media_logger.h"
#include "media_modules.h"
#include "media_server.h"
#include "nuvi_testing.h"
#include "nuvi_testing_services.h"
#include "os_msg.h"
#include "os_queue.h"
#include "modules/server_test_module.h"

namespace {

using nuvi::testing::ExpectChildPasses;
using nuvi::testing::TempDir;
using nuvi::testing::WaitFor;

const u32 kRefused = 0xFFFFFFFFu;
const char kAlpha[] = "libnuvi_mcsrv_alpha";
const char kBeta[] = "libnuvi_mcsrv_beta";
const char kGamma[] = "libnuvi_mcsrv_gamma";

// Every media-control log line of this process, in order.
std::mutex g_logMutex;
std::vector<std::string> g_log; // guarded by g_logMutex

void CaptureLog(MediaLogger::Level, const char*, const char*, int, const char* text)
{
    std::lock_guard<std::mutex> lock(g_logMutex);
    g_log.emplace_back(text);
}

std::vector<std::string> LogLines()
{
    std::lock_guard<std::mutex> lock(g_logMutex);
    return g_log;
}

// The captured lines as one text, for failure messages.
std::string LogText()
{
    std::string text;
    for (const std::string& line : LogLines()) {
        text += line.substr(0, 200) + "\n";
    }
    return text;
}

bool Logged(const std::string& text)
{
    for (const std::string& line : LogLines()) {
        if (line == text) {
            return true;
        }
    }
    return false;
}

size_t CountLogged(const std::string& text)
{
    size_t n = 0;
    for (const std::string& line : LogLines()) {
        n += line == text ? 1 : 0;
    }
    return n;
}

// The libraries the module manager opened, in order.
std::vector<std::string> OpenedModules()
{
    const std::string head = "open module [";
    const std::string tail = "] begin";
    std::vector<std::string> opened;
    for (const std::string& line : LogLines()) {
        if (line.compare(0, head.size(), head) == 0 && line.size() > head.size() + tail.size() &&
            line.compare(line.size() - tail.size(), tail.size(), tail) == 0) {
            opened.push_back(line.substr(head.size(), line.size() - head.size() - tail.size()));
        }
    }
    return opened;
}

// "order:N boot:M" of a loaded test module, "" when it is not loaded.
std::string ModuleState(int type)
{
    ZOriza* media = ZOriza::GetMedia(type);
    return media != nullptr ? media->PrintDeviceInfo() : std::string();
}

u32 SendInitialize(u32* answer, u32* answerLength)
{
    TagMsgBlock block;
    memset(&block, 0, sizeof(block));
    block.msgId = MEDIA_MSG_INITIALIZE;
    strcpy(block.recvProcName, MEDIA_SRV_PROC_NAME);
    strcpy(block.recvTaskName, MEDIA_SRV_TASK_NAME);
    TagMsgBlock* response = nullptr;
    u32 ret = OsMsgSynSend(&block, &response, 3000);
    *answerLength = response != nullptr ? response->dataLen : 0;
    if (response != nullptr && response->dataLen == sizeof(u32) && response->data != nullptr) {
        memcpy(answer, response->data, sizeof(u32));
    }
    if (response != nullptr) {
        (void)OsMsgSynRespFree(response);
    }
    return ret;
}

void ExpectInitializeAnswer(u32 expected)
{
    u32 answer = 0x12345678u;
    u32 length = 0;
    ASSERT_EQ(OS_MSG_OK, SendInitialize(&answer, &length));
    ASSERT_EQ(sizeof(u32), length);
    EXPECT_EQ(expected, answer);
}

// A child process as the task entry prepares it: roots, message system,
// the captured log and the running server task.
class ServerProcess {
public:
    ServerProcess()
    {
        MediaLogger::LogInit(CaptureLog);
        std::string error;
        ok_ = nuvi::testing::PrepareServiceRoots(tmp_, MEDIA_SRV_PROC_NAME, &roots_, &error);
        EXPECT_TRUE(ok_) << error;
        if (ok_) {
            ok_ = MediaSrvMsgInit() == 0;
            EXPECT_TRUE(ok_);
        }
    }
    ~ServerProcess()
    {
        (void)MediaUninitialize();
        (void)OsShmAdvancedQueueDeinit("test");
    }
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    bool Ok() const { return ok_; }
    void WriteLibraryXml(const std::string& text)
    {
        const std::string folder = roots_.cfg + "mediacontrol/library";
        std::error_code ec;
        std::filesystem::create_directories(folder, ec);
        ASSERT_FALSE(ec) << ec.message();
        nuvi::testing::WriteFile(folder + "/library.xml", text);
    }

private:
    TempDir tmp_;
    nuvi::testing::ServiceRoots roots_;
    bool ok_ = false;
};

std::string Lib(const char* name) { return "<lib>" + std::string(name) + "</lib>"; }

// ---- the library list ----

struct LibraryCase {
    const char* name;
    std::string xml;
    std::vector<std::string> opened; // libraries handed to the module manager, in order
    std::vector<std::string> refused; // names logged as refused
    std::vector<std::string> failed;  // libraries logged as failed to load
    std::string alpha, beta, gamma;  // ModuleState of each test module afterwards
};

std::vector<LibraryCase> LibraryCases()
{
    const std::string lib = nuvi::testing::BuildLibDir();
    return {
        {"every sibling after the first lib, whatever its name",
         "<libs>" + Lib(kAlpha) + Lib(kBeta) + "<other>" + kGamma + "</other></libs>",
         {"libnuvi_mcsrv_alpha.so", "libnuvi_mcsrv_beta.so", "libnuvi_mcsrv_gamma.so"},
         {},
         {},
         "order:0 boot:1", "order:1 boot:1", "order:2 boot:1"},
        {"elements before the first lib are skipped",
         "<libs><pre>" + std::string(kAlpha) + "</pre>" + Lib(kGamma) + Lib(kBeta) + "</libs>",
         {"libnuvi_mcsrv_gamma.so", "libnuvi_mcsrv_beta.so"},
         {},
         {},
         "", "order:1 boot:1", "order:0 boot:1"},
        {"elements without text are skipped",
         "<libs><lib/>" + Lib(kBeta) + "<lib></lib>" + Lib(kAlpha) + "</libs>",
         {"libnuvi_mcsrv_beta.so", "libnuvi_mcsrv_alpha.so"},
         {},
         {},
         "order:1 boot:1", "order:0 boot:1", ""},
        {"a missing library is logged and the rest is loaded",
         "<libs>" + Lib("libnuvi_mcsrv_missing") + Lib(kAlpha) + "</libs>",
         {"libnuvi_mcsrv_missing.so", "libnuvi_mcsrv_alpha.so"},
         {},
         {"libnuvi_mcsrv_missing.so"},
         "order:0 boot:1", "", ""},
        {"names that could leave the library folder are refused",
         "<libs>" + Lib(("../lib/" + std::string(kAlpha)).c_str()) + Lib(kBeta) + Lib((lib + "/" + kGamma).c_str()) +
             Lib("..") + Lib(" libnuvi_mcsrv_alpha") + Lib("libnuvi_mcsrv_alpha.so") + Lib("libnuvi_mcsrv_gam%6da") +
             Lib(kGamma) + "</libs>",
         {"libnuvi_mcsrv_beta.so", "libnuvi_mcsrv_gamma.so"},
         {"../lib/libnuvi_mcsrv_alpha", lib + "/" + kGamma, "..", " libnuvi_mcsrv_alpha",
          "libnuvi_mcsrv_alpha.so", "libnuvi_mcsrv_gam%6da"},
         {},
         "", "order:0 boot:1", "order:1 boot:1"},
        {"an oversized name is only a failed load",
         "<libs>" + Lib(std::string(5000, 'a').c_str()) + Lib(kAlpha) + "</libs>",
         {std::string(5000, 'a') + ".so", "libnuvi_mcsrv_alpha.so"},
         {},
         {},
         "order:0 boot:1", "", ""},
    };
}

TEST(MediaServerInitTest, LibraryFileNamesTheModulesInOrder)
{
    for (const LibraryCase& c : LibraryCases()) {
        SCOPED_TRACE(c.name);
        ExpectChildPasses([&c] {
            ServerProcess process;
            ASSERT_TRUE(process.Ok());
            process.WriteLibraryXml(c.xml);
            ASSERT_EQ(0u, MediaInitialize("./"));
            EXPECT_TRUE(IsInitialized());
            std::vector<std::string> opened = OpenedModules();
            // lines over the log's length limit are dropped: compare what was logged
            std::vector<std::string> expected;
            for (const std::string& name : c.opened) {
                if (name.size() < 900) {
                    expected.push_back(name);
                }
            }
            EXPECT_EQ(expected, opened);
            for (const std::string& name : c.refused) {
                EXPECT_TRUE(Logged("library name[" + name + "] refused")) << name;
            }
            for (const std::string& name : c.failed) {
                EXPECT_TRUE(Logged("load library[" + name + "] failed")) << name;
            }
            EXPECT_FALSE(Logged("parse library xml failed"));
            EXPECT_EQ(c.alpha, ModuleState(MCSRV_TEST_ALPHA_TYPE)) << LogText();
            EXPECT_EQ(c.beta, ModuleState(MCSRV_TEST_BETA_TYPE));
            EXPECT_EQ(c.gamma, ModuleState(MCSRV_TEST_GAMMA_TYPE));
        });
    }
}

// Files that cannot give a name: the 48 built-in names are tried in order.
TEST(MediaServerInitTest, UnusableLibraryFileFallsBackToDefaults)
{
    const std::vector<std::string> defaults = {
        "libnuvi_mediacontrol_init_module", "libnuvi_mediacontrol_stream_ai",
        "libnuvi_mediacontrol_stream_annotation", "libnuvi_mediacontrol_stream_audio",
        "libnuvi_mediacontrol_stream_display", "libnuvi_mediacontrol_stream_mouse",
        "libnuvi_mediacontrol_stream_video", "libnuvi_mediacontrol_stream_wallpaper",
        "libnuvi_mediacontrol_stream_whiteboard", "libnuvi_mediacontrol_stream_loopback",
        "libnuvi_mediacontrol_stream_overlays", "libnuvi_mediacontrol_stream_network_transport",
        "libnuvi_mediacontrol_stream_video_transport", "libnuvi_mediacontrol_stream_presentation",
        "libnuvi_mediacontrol_stream_virtual_camera_transport", "libnuvi_mediacontrol_device_display",
        "libnuvi_mediacontrol_device_capture", "libnuvi_mediacontrol_device_in",
        "libnuvi_mediacontrol_device_out", "libnuvi_mediacontrol_device_3rd",
        "libnuvi_mediacontrol_device_aiout", "libnuvi_mediacontrol_device_black_screen",
        "libnuvi_mediacontrol_device_camera", "libnuvi_mediacontrol_device_camera_ctrl",
        "libnuvi_mediacontrol_device_etpz", "libnuvi_mediacontrol_device_external_capture",
        "libnuvi_mediacontrol_device_hdmi", "libnuvi_mediacontrol_device_mic",
        "libnuvi_mediacontrol_device_screen", "libnuvi_mediacontrol_device_speaker",
        "libnuvi_mediacontrol_device_transfer", "libnuvi_mediacontrol_device_wallpaper",
        "libnuvi_mediacontrol_device_whiteboard", "libnuvi_mediacontrol_device_wireless_in",
        "libnuvi_mediacontrol_device_hdmiout_manager", "libnuvi_mediacontrol_device_ops",
        "libnuvi_mediacontrol_device_usb", "libnuvi_mediacontrol_device_virtual_camera_out",
        "libnuvi_mediacontrol_channels_rtp", "libnuvi_mediacontrol_channels_t120",
        "libnuvi_mediacontrol_codecs_audio", "libnuvi_mediacontrol_codecs_mouse",
        "libnuvi_mediacontrol_codecs_video", "libnuvi_mediacontrol_device_mutex_group",
        "libnuvi_mediacontrol_device_video_source", "libnuvi_mediacontrol_device_presentation",
        "libnuvi_mediacontrol_device_uvc_out", "libnuvi_mediacontrol_layout",
    };
    ASSERT_EQ(48u, defaults.size());
    const std::string alphaOnly = "<libs><x>" + std::string(kAlpha) + "</x></libs>";
    const struct {
        const char* name;
        bool write;
        std::string xml;
    } cases[] = {
        {"no library file", false, ""},
        {"no lib element", true, alphaOnly},
        {"empty file", true, ""},
        {"truncated document", true, "<libs>" + Lib(kAlpha)},
        {"not XML", true, std::string("\x01\xff<<lib>>", 9)},
        {"only a comment", true, "<!-- " + Lib(kAlpha) + " -->"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectChildPasses([&] {
            ServerProcess process;
            ASSERT_TRUE(process.Ok());
            if (c.write) {
                process.WriteLibraryXml(c.xml);
            }
            ASSERT_EQ(0u, MediaInitialize("./"));
            EXPECT_TRUE(IsInitialized());
            EXPECT_TRUE(Logged("parse library xml failed"));
            std::vector<std::string> expected;
            for (const std::string& name : defaults) {
                expected.push_back(name + ".so");
            }
            EXPECT_EQ(expected, OpenedModules());
            // the modules this build does not deliver fail one by one
            EXPECT_TRUE(Logged("load library[libnuvi_mediacontrol_layout.so] failed"));
            EXPECT_TRUE(Logged("load library[libnuvi_mediacontrol_stream_ai.so] failed"));
            EXPECT_EQ("", ModuleState(MCSRV_TEST_ALPHA_TYPE));
        });
    }
}

// ---- the initialised flag ----

TEST(MediaServerInitTest, InitializeIsRefusedUntilBringUpAndAnsweredAfter)
{
    ExpectChildPasses([] {
        ServerProcess process;
        ASSERT_TRUE(process.Ok());
        process.WriteLibraryXml("<libs>" + Lib(kAlpha) + "</libs>");
        EXPECT_FALSE(IsInitialized());
        ExpectInitializeAnswer(kRefused);
        ASSERT_EQ(0u, MediaInitialize("./"));
        ExpectInitializeAnswer(0u);
        // a repeat subscribes again and is answered the same way
        ExpectInitializeAnswer(0u);
        EXPECT_EQ(2u, CountLogged("Initialize proc:MediaCtlSrvPro:" + std::to_string(getpid()) + ", succeed!"));
    });
}

TEST(MediaServerInitTest, SecondInitializeChangesNothing)
{
    ExpectChildPasses([] {
        ServerProcess process;
        ASSERT_TRUE(process.Ok());
        process.WriteLibraryXml("<libs>" + Lib(kAlpha) + "</libs>");
        ASSERT_EQ(0u, MediaInitialize("./"));
        ZOriza* manager = ZOriza::GetMedia(MEDIA_MODULE_MANAGER_ID);
        ASSERT_NE(nullptr, manager);
        EXPECT_EQ(0u, MediaInitialize("./"));
        EXPECT_EQ(0u, MediaInitialize("./", "other"));
        EXPECT_TRUE(Logged("srv has initialized"));
        EXPECT_TRUE(Logged("mediaSrv has initialized"));
        EXPECT_EQ(1u, OpenedModules().size());
        EXPECT_EQ(manager, ZOriza::GetMedia(MEDIA_MODULE_MANAGER_ID));
        EXPECT_EQ("order:0 boot:1", ModuleState(MCSRV_TEST_ALPHA_TYPE));
        EXPECT_EQ(1u, CountLogged("The component has been initialized!"));
    });
}

TEST(MediaServerInitTest, ModuleManagerServesTheQueueMapItWasStartedWith)
{
    ExpectChildPasses([] {
        ServerProcess process;
        ASSERT_TRUE(process.Ok());
        process.WriteLibraryXml("<libs>" + Lib(kAlpha) + "</libs>");
        ASSERT_EQ(0u, MediaInitialize("./"));
        auto* modules = MediaInterface::InterfaceCast<ModuleInterface>(ZOriza::GetMedia(MEDIA_MODULE_MANAGER_ID));
        ASSERT_NE(nullptr, modules);
        // the map exists already: asking again gives its name
        const char* map = OsShmAdvancedQueueServerInit(MEDIA_SRV_SHM_SERVER);
        ASSERT_NE(nullptr, map);
        EXPECT_EQ(std::string(map), modules->ShmServer());
    });
}

TEST(MediaServerInitTest, FailedManagerStartLeavesServerClosed)
{
    ExpectChildPasses([] {
        ServerProcess process;
        ASSERT_TRUE(process.Ok());
        process.WriteLibraryXml("<libs>" + Lib(kAlpha) + "</libs>");
        InitParameters taken{MEDIA_SRV_PROC_NAME, "elsewhere"};
        ASSERT_EQ(0, MediaStartInitializer(taken));
        EXPECT_EQ(0xFFFFFFFFu, MediaInitialize("./"));
        EXPECT_TRUE(Logged("start failed:0xffffffff!"));
        EXPECT_FALSE(IsInitialized());
        EXPECT_TRUE(OpenedModules().empty());
        ExpectInitializeAnswer(kRefused);
    });
}

TEST(MediaServerInitTest, UninitializeClosesTheServerAgain)
{
    ExpectChildPasses([] {
        ServerProcess process;
        ASSERT_TRUE(process.Ok());
        process.WriteLibraryXml("<libs>" + Lib(kAlpha) + "</libs>");
        EXPECT_EQ(0u, MediaUninitialize());
        EXPECT_TRUE(Logged("mediaSrv not initialized"));
        ASSERT_EQ(0u, MediaInitialize("./"));
        EXPECT_EQ(0u, MediaUninitialize());
        EXPECT_FALSE(IsInitialized());
        EXPECT_EQ(nullptr, ZOriza::GetMedia(MEDIA_MODULE_MANAGER_ID));
        ExpectInitializeAnswer(kRefused);
    });
}

// ---- subscriptions ----

TEST(MediaServerInitTest, TaskSubscribesToCallAndServiceEvents)
{
    ExpectChildPasses([] {
        ServerProcess process;
        ASSERT_TRUE(process.Ok());
        EXPECT_TRUE(WaitFor([] { return Logged("Subscribe reg success!"); }));
    });
}

TEST(MediaServerInitTest, SubscriptionNamesMustFitTheirField)
{
    ExpectChildPasses([] {
        ServerProcess process;
        ASSERT_TRUE(process.Ok());
        EXPECT_EQ(OS_MSG_OK, MediaMsgSubscribeEvent("VIDEO", 0, 0x200003));
        EXPECT_EQ(OS_MSG_OK, MediaMsgSubscribeEvent(std::string(15, 'p'), 0, 0x200003));
        // 16 characters would be cut to another process's name
        EXPECT_EQ(OS_MSG_ERR_PARAM, MediaMsgSubscribeEvent(std::string(16, 'p'), 0, 0x200003));
        EXPECT_TRUE(Logged("call subs api failed:0x80020001  MSG_E_INVAL = 0x80020001!"));
    });
}

}  // namespace
