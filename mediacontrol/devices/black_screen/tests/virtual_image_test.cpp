// The placeholder image device loaded by name through the module manager,
// against the video engine stand-in: ports, picture binding, path checks and
// the module entries. Each test runs in a child: the media registry and the
// message system are per process.
#include <dlfcn.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "media_device_notify.h"
#include "media_logger.h"
#include "media_modules.h"
#include "nuvi_testing.h"
#include "nuvi_video.h"
#include "om_cust_util.h"
#include "os_msg.h"
#include "video_engine_standin.h"
#include "virtual_image.h"

namespace {

using nuvi::testing::ExpectChildPasses;
using nuvi::testing::TempDir;
using nuvi::testing::WriteFile;
using nuvi::video::EngineAnswer;
using nuvi::video::EngineRequest;
using nuvi::video::VideoEngineStandin;

const char* const kModule = "libnuvi_mediacontrol_device_black_screen.so";

std::mutex g_logMutex;
std::vector<std::string> g_logs;

void RecordLog(MediaLogger::Level, const char*, const char*, int, const char* text)
{
    std::lock_guard<std::mutex> lock(g_logMutex);
    g_logs.push_back(text);
}

bool HasLog(const std::string& text)
{
    std::lock_guard<std::mutex> lock(g_logMutex);
    for (const std::string& line : g_logs) {
        if (line == text) {
            return true;
        }
    }
    return false;
}

std::string Logs()
{
    std::lock_guard<std::mutex> lock(g_logMutex);
    std::string all;
    for (const std::string& line : g_logs) {
        all += line + "\n";
    }
    return all;
}

struct EnginePort {
    u32 videoPort;
    i32 type;
    u32 height;
};

EngineAnswer Reply(const void* data, size_t length)
{
    EngineAnswer answer;
    const u8* bytes = static_cast<const u8*>(data);
    answer.reply.assign(bytes, bytes + length);
    return answer;
}

// The engine's input ports: their count and descriptions; each opened port
// gets the engine number 100 + its port.
void ScriptPorts(VideoEngineStandin& engine, const std::vector<EnginePort>& ports, u32 reportedCount)
{
    engine.SetHandler(NUVI_VIDEO_MSG_GET_VI_COUNT, [reportedCount](const EngineRequest&) {
        return Reply(&reportedCount, sizeof(reportedCount));
    });
    engine.SetHandler(NUVI_VIDEO_MSG_GET_VI_PORT, [ports](const EngineRequest& request) {
        std::vector<NuviVideoInPortInfo> records(request.head.ulParam1);
        memset(records.data(), 0, records.size() * sizeof(NuviVideoInPortInfo));
        for (size_t i = 0; i < ports.size() && i < records.size(); i++) {
            records[i].videoPort = ports[i].videoPort;
            records[i].videoPortType = ports[i].type;
            records[i].width = ports[i].height * 16 / 9;
            records[i].height = ports[i].height;
            snprintf(records[i].deviceName, sizeof(records[i].deviceName), "virtual%u", ports[i].videoPort);
        }
        return Reply(records.data(), records.size() * sizeof(NuviVideoInPortInfo));
    });
    engine.SetHandler(NUVI_VIDEO_MSG_OPEN_VI_PORT, [](const EngineRequest& request) {
        const u32 engineNo = static_cast<u32>(request.head.ulParam1) + 100;
        return Reply(&engineNo, sizeof(engineNo));
    });
}

// Virtual ports 3 and 20 (1080 lines) and 19 (720 lines), and a camera on 5.
const std::vector<EnginePort> kPorts = {{3, 8, 1080}, {5, 4, 1080}, {19, 8, 720}, {20, 8, 1080}};

unsigned DeviceOf(unsigned videoPort) { return VIRTUAL_IMAGE_MEDIA_ID | (videoPort << 8); }

// One child's world: message system, engine, configuration root with its
// picture folder, the module manager and the loaded module.
class Device {
public:
    explicit Device(const std::vector<EnginePort>& ports = kPorts, u32 reportedCount = 0)
    {
        EXPECT_TRUE(messages);
        EXPECT_EQ(0u, NuviVideoInit());
        ScriptPorts(engine, ports, reportedCount != 0 ? reportedCount : static_cast<u32>(ports.size()));
        pictures = cfg.path() + "/picture";
        EXPECT_EQ(0, mkdir(pictures.c_str(), 0700));
        EXPECT_EQ(NUVI_OM_CUST_OK, NuviOmCustUtilSetCfgPath(cfg.path().c_str(), static_cast<u32>(cfg.path().size())));
        InitParameters init{"MediaCtlSrvPro", "MC"};
        EXPECT_EQ(0, MediaStartInitializer(init));
        modules = MediaInterface::InterfaceCast<ModuleInterface, ZOriza>(ZOriza::GetMedia(MEDIA_MODULE_MANAGER_ID));
        EXPECT_NE(nullptr, modules);
        if (modules != nullptr) {
            EXPECT_EQ(0, modules->RegisterModule(kModule));
        }
        manager = dynamic_cast<VirtualImageManager*>(Media::GetRegisterMedia(VIRTUAL_IMAGE_MEDIA_ID));
        EXPECT_NE(nullptr, manager);
    }

    // A new placeholder control.
    VirtualImage* Open()
    {
        return dynamic_cast<VirtualImage*>(manager->OpenControlById(0));
    }

    // A picture file in the picture folder (sub-folders made on the way).
    std::string Picture(const std::string& name)
    {
        const std::string path = pictures + "/" + name;
        const size_t slash = path.rfind('/');
        (void)mkdir(path.substr(0, slash).c_str(), 0700);
        WriteFile(path, "yuv");
        return path;
    }

    // The paths the engine was told, with the engine number of each.
    std::vector<std::pair<u64, std::string>> Sources() const
    {
        std::vector<std::pair<u64, std::string>> sources;
        for (const EngineRequest& r : engine.RequestsOf(NUVI_VIDEO_MSG_SET_VIRTUAL_VI_PARAM)) {
            std::string path(r.data.begin(), r.data.end());
            EXPECT_FALSE(path.empty());
            EXPECT_EQ('\0', path.back()) << "the path goes with its terminator";
            sources.emplace_back(r.head.ulParam1, path.c_str());
        }
        return sources;
    }

    // The message system comes first: the engine registers its task there.
    static bool StartMessages()
    {
        MediaLogger::LogInit(RecordLog);
        return OsMsgInit(NUVI_VIDEO_DEFAULT_PROC_NAME) == 0;
    }

    bool messages = StartMessages();
    VideoEngineStandin engine;
    TempDir cfg;
    std::string pictures;
    ModuleInterface* modules = nullptr;
    VirtualImageManager* manager = nullptr;
};

unsigned Attach(VirtualImage& control, unsigned type, const std::string& path)
{
    MediaVirtualImage::ImageInfo info;
    info.imageType = type;
    info.path = path;
    return control.SetVirtualImage(info);
}

TEST(VirtualImageDevice, VirtualPortsBecomeDevices)
{
    ExpectChildPasses([] {
        Device device;
        ASSERT_NE(nullptr, device.manager);
        std::vector<unsigned> ids;
        for (const auto& entry : device.manager->Devices()) {
            ids.push_back(entry.first);
            EXPECT_EQ(1u, entry.second.isFree);
            EXPECT_EQ(5u, entry.second.imageType);
            EXPECT_EQ("<blank>", entry.second.path);
        }
        EXPECT_EQ((std::vector<unsigned>{DeviceOf(3), DeviceOf(19), DeviceOf(20)}), ids);
        EXPECT_EQ(720u, device.manager->Devices().at(DeviceOf(19)).height);
        EXPECT_TRUE(HasLog("black_screen num=3")) << Logs();
        PortInfo* port = device.manager->GetDevicePortById(DeviceOf(19));
        ASSERT_NE(nullptr, port);
        EXPECT_EQ(9u, device.manager->GetImageType(0x1130500));  // not a virtual port
        EXPECT_NE(std::string::npos, device.manager->SerializeInfo(DeviceOf(3)).find("1080"));
        EXPECT_EQ("", device.manager->SerializeInfo(0x1130500));
    });
}

TEST(VirtualImageDevice, AnEngineWithTooManyPortsGivesNoPorts)
{
    ExpectChildPasses([] {
        Device device(kPorts, 83);
        ASSERT_NE(nullptr, device.manager);
        EXPECT_TRUE(device.manager->Devices().empty());
        EXPECT_TRUE(HasLog("NuviVideoGetViCount failed.")) << Logs();
        EXPECT_EQ(0u, device.engine.CountOf(NUVI_VIDEO_MSG_GET_VI_PORT));
    });
}

TEST(VirtualImageDevice, SecondLoadFailsAndCreatesNothing)
{
    ExpectChildPasses([] {
        Device device;
        ASSERT_NE(nullptr, device.manager);
        void* handle = dlopen(kModule, RTLD_NOW | RTLD_NOLOAD);
        ASSERT_NE(nullptr, handle);
        auto load = reinterpret_cast<MediaModuleLoadFunc>(dlsym(handle, MEDIA_MODULE_LOAD_ENTRY));
        ASSERT_NE(nullptr, load);
        ModuleInterface::LoadInf info;
        EXPECT_EQ(-1, load(&info));
        EXPECT_TRUE(info.types.empty());
        EXPECT_EQ(device.manager, Media::GetRegisterMedia(VIRTUAL_IMAGE_MEDIA_ID));
        dlclose(handle);
    });
}

TEST(VirtualImageDevice, PathNamingTransitionFileIsAttachedAsTransition)
{
    ExpectChildPasses([] {
        Device device;
        ASSERT_NE(nullptr, device.manager);
        const std::string path = device.Picture("sub/transition_1080P.yuv");
        VirtualImage* control = device.Open();
        ASSERT_NE(nullptr, control);
        ASSERT_EQ(0u, Attach(*control, 9, path)) << Logs();
        EXPECT_EQ(7u, control->GetImageType());
        EXPECT_EQ(DeviceOf(3), control->GetDeviceId());
        EXPECT_EQ(7u, device.manager->GetImageType(DeviceOf(3)));
        EXPECT_EQ(path, device.manager->Devices().at(DeviceOf(3)).path);
        EXPECT_EQ((std::vector<std::pair<u64, std::string>>{{103, path}}), device.Sources());
        EXPECT_NE(nullptr, control->GetSource());
        EXPECT_TRUE(HasLog("register image type[7] success")) << Logs();
    });
}

TEST(VirtualImageDevice, BuiltinPictureWithoutPathPassesTheBareFileName)
{
    ExpectChildPasses([] {
        Device device;
        ASSERT_NE(nullptr, device.manager);
        VirtualImage* control = device.Open();
        ASSERT_NE(nullptr, control);
        ASSERT_EQ(0u, Attach(*control, 0, "")) << Logs();
        EXPECT_EQ(0u, control->GetImageType());
        EXPECT_EQ((std::vector<std::pair<u64, std::string>>{{103, "blackscreen_1080p.yuv"}}), device.Sources());
    });
}

TEST(VirtualImageDevice, UserPictureTakesAFreePortUntilItsControlCloses)
{
    ExpectChildPasses([] {
        Device device;
        ASSERT_NE(nullptr, device.manager);
        const std::string path = device.Picture("logo.yuv");
        VirtualImage* first = device.Open();
        VirtualImage* second = device.Open();
        ASSERT_TRUE(first != nullptr && second != nullptr);
        ASSERT_EQ(0u, Attach(*first, 9, path)) << Logs();
        EXPECT_EQ(5u, first->GetImageType());
        const VirtualInInfo& port = device.manager->Devices().at(DeviceOf(3));
        EXPECT_EQ(0u, port.isFree);
        EXPECT_EQ(path, port.path);
        // the same picture again: the same port
        ASSERT_EQ(0u, Attach(*second, 9, path)) << Logs();
        EXPECT_EQ(DeviceOf(3), second->GetDeviceId());
        // another picture: the next free port
        VirtualImage* third = device.Open();
        ASSERT_NE(nullptr, third);
        ASSERT_EQ(0u, Attach(*third, 9, device.Picture("other.yuv")));
        EXPECT_EQ(DeviceOf(19), third->GetDeviceId());
        device.manager->CloseControl(*third);
        const VirtualInInfo& freed = device.manager->Devices().at(DeviceOf(19));
        EXPECT_EQ(1u, freed.isFree);
        EXPECT_EQ("<blank>", freed.path);
    });
}

TEST(VirtualImageDevice, PathsOutsideThePictureFolderAreRefused)
{
    ExpectChildPasses([] {
        Device device;
        ASSERT_NE(nullptr, device.manager);
        TempDir outside;
        const std::string elsewhere = outside.file("transition_1080P.yuv");
        WriteFile(elsewhere, "yuv");
        WriteFile(device.cfg.file("secret.yuv"), "yuv");
        const std::string link = device.pictures + "/link.yuv";
        ASSERT_EQ(0, symlink(elsewhere.c_str(), link.c_str()));
        const std::string linkedFolder = device.pictures + "/linked";
        ASSERT_EQ(0, symlink(outside.path().c_str(), linkedFolder.c_str()));
        const struct {
            const char* name;
            std::string path;
        } cases[] = {
            {"another folder", elsewhere},
            {"dot-dot out of the folder", device.pictures + "/../secret.yuv"},
            {"link to a file outside", link},
            {"link to a folder outside", linkedFolder + "/transition_1080P.yuv"},
            {"missing file", device.pictures + "/missing.yuv"},
            {"the folder itself", device.pictures},
            {"relative name of no built-in file", "logo.yuv"},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            VirtualImage* control = device.Open();
            ASSERT_NE(nullptr, control);
            EXPECT_EQ(0xFFFFFFFFu, Attach(*control, 9, c.path));
            EXPECT_EQ(9u, control->GetImageType());
            EXPECT_EQ(nullptr, control->GetSource());
            device.manager->CloseControl(*control);
        }
        EXPECT_EQ(0u, device.engine.CountOf(NUVI_VIDEO_MSG_SET_VIRTUAL_VI_PARAM));
        EXPECT_EQ(0u, device.engine.CountOf(NUVI_VIDEO_MSG_OPEN_VI_PORT));
        for (const auto& entry : device.manager->Devices()) {
            EXPECT_EQ(1u, entry.second.isFree);
            EXPECT_EQ(5u, entry.second.imageType);
        }
    });
}

TEST(VirtualImageDevice, DoviPictureBindsOnlyToAFreePort19)
{
    enum Before { FREE, TAKEN_BY_USER, BOUND_TO_DOVI, NO_PORT_19 };
    const struct {
        const char* name;
        Before before;
        bool attached;
    } cases[] = {
        {"port 19 free", FREE, true},
        {"port 19 holds a user picture", TAKEN_BY_USER, false},
        {"port 19 already shows it", BOUND_TO_DOVI, true},
        {"no port 19", NO_PORT_19, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectChildPasses([&c] {
            // a 720-line port 4 would fit by height; the picture still wants 19
            std::vector<EnginePort> ports = {{4, 8, 720}, {19, 8, 720}};
            if (c.before == NO_PORT_19) {
                ports.pop_back();
            }
            Device device(ports);
            ASSERT_NE(nullptr, device.manager);
            if (c.before == TAKEN_BY_USER) {
                // the user picture goes to the first free port: take 4 first
                VirtualImage* first = device.Open();
                VirtualImage* second = device.Open();
                ASSERT_TRUE(first != nullptr && second != nullptr);
                ASSERT_EQ(0u, Attach(*first, 9, device.Picture("a.yuv")));
                ASSERT_EQ(0u, Attach(*second, 9, device.Picture("b.yuv")));
                ASSERT_EQ(DeviceOf(19), second->GetDeviceId());
            }
            if (c.before == BOUND_TO_DOVI) {
                VirtualImage* earlier = device.Open();
                ASSERT_NE(nullptr, earlier);
                ASSERT_EQ(0u, Attach(*earlier, 6, ""));
            }
            VirtualImage* control = device.Open();
            ASSERT_NE(nullptr, control);
            const unsigned result = Attach(*control, 6, "");
            if (c.attached) {
                EXPECT_EQ(0u, result) << Logs();
                EXPECT_EQ(DeviceOf(19), control->GetDeviceId());
                EXPECT_EQ(6u, control->GetImageType());
                EXPECT_EQ(std::make_pair(u64{119}, std::string("dovi_720p.yuv")), device.Sources().back());
            } else {
                EXPECT_EQ(0xFFFFFFFFu, result);
                EXPECT_EQ(9u, control->GetImageType());
                EXPECT_TRUE(HasLog("register image info error, image path[dovi_720p.yuv]")) << Logs();
                EXPECT_TRUE(HasLog("get video port error, type[6]")) << Logs();
                for (const auto& entry : device.manager->Devices()) {
                    EXPECT_NE(6u, entry.second.imageType);
                }
            }
        });
    }
}

TEST(VirtualImageDevice, EngineRefusingTheSourceFailsTheAttach)
{
    ExpectChildPasses([] {
        Device device;
        ASSERT_NE(nullptr, device.manager);
        EngineAnswer refused;
        refused.status = 3;
        device.engine.SetAnswer(NUVI_VIDEO_MSG_SET_VIRTUAL_VI_PARAM, refused);
        VirtualImage* control = device.Open();
        ASSERT_NE(nullptr, control);
        EXPECT_EQ(0xFFFFFFFFu, Attach(*control, 7, ""));
        EXPECT_TRUE(HasLog("Set virtual in src failed, engNo:103")) << Logs();
        EXPECT_EQ(nullptr, control->GetSource());
        EXPECT_EQ(9u, control->GetImageType());
    });
}

// The UVC output device is not part of this system: a media of its type,
// with or without its interface, answering the registration query.
class UvcOut : public UvcOutInterface, public Media {
public:
    UvcOut(bool withInterface, bool answer)
        : Media(static_cast<int>(DEVICE_UVC_OUT), "uvc"), withInterface_(withInterface), answer_(answer)
    {
    }
    MediaInterface::AsInterface* Interfaces() override
    {
        return withInterface_ ? static_cast<UvcOutInterface*>(this) : nullptr;
    }
    void OnConnect(void*, unsigned) override {}
    void OnDisconnect(void*, unsigned) override {}
    void OnSetup(void*, unsigned) override {}
    void OnStreamOn(void*, unsigned) override {}
    void OnStreamOff(void*, unsigned) override {}
    void OnData(void*, unsigned) override {}
    bool IsSlaveChip() override { return answer_; }

private:
    bool withInterface_;
    bool answer_;
};

class AvailabilityRecorder : public MediaDeviceNotify {
public:
    void OnAvailability(ZOriza&, unsigned deviceId, PortInfo::Availability availability) override
    {
        seen.emplace_back(deviceId, static_cast<unsigned>(availability));
    }
    std::vector<std::pair<unsigned, unsigned>> seen;
};

TEST(VirtualImageDevice, UvcOutputLoadStartsThePlaceholdersItAllows)
{
    const struct {
        const char* name;
        bool withInterface;
        bool answer;
        bool transition;  // the dovi picture is always allowed
    } cases[] = {
        {"no UVC interface", false, false, true},
        {"UVC allows all", true, true, true},
        {"UVC allows the fixed set only", true, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectChildPasses([&c] {
            Device device;
            ASSERT_NE(nullptr, device.manager);
            AvailabilityRecorder availability;
            device.manager->AddObserver(&availability);
            UvcOut* uvc = new UvcOut(c.withInterface, c.answer);
            Media::RegisterMedia(*uvc, Parameters());
            ZOrizaControl* transition = device.manager->GetVirtualControl(MediaVirtualImage::TRANSITION);
            ZOrizaControl* dovi = device.manager->GetVirtualControl(MediaVirtualImage::DOVI_OPS);
            ASSERT_NE(nullptr, dovi) << Logs();
            EXPECT_EQ(DeviceOf(19), dovi->GetDeviceId());
            EXPECT_EQ(ZOrizaControl::RUNNING, dovi->ControlStatus());
            if (c.transition) {
                ASSERT_NE(nullptr, transition) << Logs();
                EXPECT_EQ(DeviceOf(3), transition->GetDeviceId());
                EXPECT_EQ(ZOrizaControl::RUNNING, transition->ControlStatus());
                EXPECT_EQ((std::vector<std::string>{"transition_1080P.yuv", "dovi_720p.yuv"}),
                          [&device] {
                              std::vector<std::string> paths;
                              for (const auto& s : device.Sources()) {
                                  paths.push_back(s.second);
                              }
                              return paths;
                          }());
            } else {
                EXPECT_EQ(nullptr, transition);
                EXPECT_NE(7u, device.manager->GetImageType(DeviceOf(3)));
            }
            // each start was told to the device's observers as busy
            ASSERT_FALSE(availability.seen.empty());
            EXPECT_EQ(std::make_pair(DeviceOf(19), 1u), availability.seen.back());
            EXPECT_NE(std::string::npos, device.manager->SerializeInfo(DeviceOf(19)).find("true"));
            device.manager->DelObserver(&availability);
            // unloading stops and closes them and releases the device
            device.modules->UnregisterModule(static_cast<int>(VIRTUAL_IMAGE_MEDIA_ID));
            EXPECT_TRUE(HasLog("DEVICE_VIRTUAL_IN deregister success.")) << Logs();
            EXPECT_EQ(nullptr, Media::GetRegisterMedia(VIRTUAL_IMAGE_MEDIA_ID));
        });
    }
}

TEST(VirtualImageNames, HeightFromBuiltinFileName)
{
    const struct {
        const char* name;
        bool ok;
        uint32_t height;
    } cases[] = {
        {"blackscreen_1080p.yuv", true, 1080},
        {"dovi_720p.yuv", true, 720},
        {"transition_1080P.yuv", true, 1080},
        {"noscore.yuv", true, 0},
        {"bad_10x80p.yuv", false, 0},
        {"empty_p.yuv", false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        uint32_t height = 99;
        EXPECT_EQ(c.ok, VirtualImageManager::HeightOfName(c.name, height));
        EXPECT_EQ(c.height, height);
    }
}

TEST(VirtualImageNames, TypeByPath)
{
    const struct {
        unsigned type;
        const char* path;
        unsigned wantType;
        const char* wantPath;
    } cases[] = {
        {9, "/any/where/transition_1080P.yuv", 7, "/any/where/transition_1080P.yuv"},
        {9, "/x/dovi_720p.yuv", 6, "/x/dovi_720p.yuv"},
        {9, "/x/logo.yuv", 5, "/x/logo.yuv"},
        {9, "", 9, ""},
        {2, "", 2, "mainisclosed_1080p.yuv"},
        {1, "", 1, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        MediaVirtualImage::ImageInfo info;
        info.imageType = c.type;
        info.path = c.path;
        VirtualImageManager::SyncImage(info);
        EXPECT_EQ(c.wantType, info.imageType);
        EXPECT_EQ(c.wantPath, info.path);
    }
}

}  // namespace
