// Support of the video device module tests: the log and configuration
// servers of the media-control server's process (with the message system
// the video-engine stand-in registers in), the media logger's lines, engine
// port records and scripted port lists.
#ifndef DEVICE_TEST_SUPPORT_H
#define DEVICE_TEST_SUPPORT_H

#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "media.h"
#include "media_logger.h"
#include "media_module_interfaces.h"
#include "media_modules.h"
#include "media_parameters.h"
#include "nuvi_testing.h"
#include "nuvi_testing_services.h"
#include "nuvi_video.h"
#include "video_engine_standin.h"

namespace device_test {

using nuvi::testing::TempDir;
using nuvi::testing::WriteFile;
using nuvi::video::EngineAnswer;
using nuvi::video::EngineRequest;
using nuvi::video::VideoEngineStandin;
using Bytes = std::vector<u8>;

// ---------------------------------------------------------------- modules

// The framework's module manager; the framework is started once per program
// as the media-control server starts it. nullptr when that failed.
inline ModuleInterface* StartedModuleManager()
{
    static InitParameters init{NUVI_VIDEO_DEFAULT_PROC_NAME, "MC"};
    static const int started = MediaStartInitializer(init);
    if (started != 0) {
        return nullptr;
    }
    return MediaInterface::InterfaceCast<ModuleInterface, ZOriza>(ZOriza::GetMedia(MEDIA_MODULE_MANAGER_ID));
}

// Loads the modules by name; false at the first one that fails.
template <size_t N>
bool RegisterModules(ModuleInterface& modules, const char* const (&names)[N])
{
    for (const char* name : names) {
        if (modules.RegisterModule(name) != 0) {
            return false;
        }
    }
    return true;
}

// ---------------------------------------------------------------- log

struct LogLines {
    std::mutex mutex;
    std::vector<std::string> lines; // guarded by mutex
};

inline LogLines& Lines()
{
    static LogLines lines;
    return lines;
}

inline void RecordLine(MediaLogger::Level, const char*, const char*, int, const char* text)
{
    std::lock_guard<std::mutex> guard(Lines().mutex);
    Lines().lines.push_back(text);
}

// Trace lines are kept apart: a log line may also be traced.
inline void RecordTrace(MediaLogger::Level, const char*, const char*, int, const char* text)
{
    std::lock_guard<std::mutex> guard(Lines().mutex);
    Lines().lines.push_back(std::string("trace: ") + text);
}

inline size_t Logged(const std::string& text)
{
    std::lock_guard<std::mutex> guard(Lines().mutex);
    return static_cast<size_t>(std::count(Lines().lines.begin(), Lines().lines.end(), text));
}

inline std::string AllLogs()
{
    std::lock_guard<std::mutex> guard(Lines().mutex);
    std::string all;
    for (const std::string& line : Lines().lines) {
        all += line + "\n";
    }
    return all;
}

inline void ClearLog()
{
    std::lock_guard<std::mutex> guard(Lines().mutex);
    Lines().lines.clear();
}

// ---------------------------------------------------------------- services

// The log and configuration servers on threads of this process, in the
// message system of the media-control server's process, with the keys the
// test declares in the configuration defaults.
class Services : public ::testing::Environment {
public:
    explicit Services(std::string keys) : keys_(std::move(keys)) {}

    void SetUp() override
    {
        MediaLogger::LogInit(RecordLine);
        MediaLogger::TraceInit(RecordTrace);
        MediaLogger::TraceSwitch(true);
        tmp_ = std::make_unique<TempDir>();
        ASSERT_EQ(0, mkdir(tmp_->file("cfg").c_str(), 0700));
        ASSERT_EQ(0, mkdir(tmp_->file("cfg/om").c_str(), 0700));
        WriteFile(tmp_->file("cfg/om/config_default.xml"),
                  "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ConfigTable version=\"1.0.0.1\">\n" + keys_ +
                      "</ConfigTable>\n");
        WriteFile(tmp_->file("cfg/om/log_config.xml"), LogConfig());
        WriteFile(tmp_->file("cfg/om/config_capability.xml"),
                  "<ConfigCapability><UseDB>false</UseDB><InnerModel>test</InnerModel></ConfigCapability>");
        std::string error;
        ASSERT_TRUE(nuvi::testing::PrepareServiceRoots(*tmp_, NUVI_VIDEO_DEFAULT_PROC_NAME, nullptr, &error)) << error;
        ASSERT_TRUE(nuvi::testing::StartLogServer());
        ASSERT_TRUE(nuvi::testing::StartConfigServer());
    }
    void TearDown() override
    {
        (void)chdir("/");
        tmp_.reset();
    }

    // One integer key of the defaults.
    static std::string Key(const std::string& name, const std::string& range, int value)
    {
        return "  <cfg name=\"" + name + "\" access=\"RW\" range=\"" + range + "\" group=\"mediactrl\"><val>" +
               std::to_string(value) + "</val></cfg>\n";
    }

private:
    static std::string LogConfig()
    {
        std::string types;
        for (const char* type :
             {"operation", "system", "security", "debug", "secufunc", "running", "except", "critical"}) {
            types += std::string("<") + type + "><cacheSize>262144</cacheSize><fileSize>1048576</fileSize>" +
                     "<fileNum>2</fileNum><folderName>/" + type + "</folderName></" + type + ">";
        }
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<logCnfigData><logBaseInfo>" + types +
               "</logBaseInfo><modules><log><name>OmConfig.log</name><maxSize>512</maxSize><fileNum>2</fileNum>"
               "<fileSize>1048576</fileSize></log></modules></logCnfigData>\n";
    }

    const std::string keys_;
    std::unique_ptr<TempDir> tmp_;
};

// ---------------------------------------------------------------- engine

template <typename T> Bytes BytesOf(const T& record)
{
    const u8* p = reinterpret_cast<const u8*>(&record);
    return Bytes(p, p + sizeof(T));
}

inline EngineAnswer Reply(u16 status, Bytes bytes = {})
{
    EngineAnswer a;
    a.status = status;
    a.reply = std::move(bytes);
    return a;
}

inline NuviVideoInPortInfo ViPort(unsigned port, int portType, int linkState, unsigned width = 1920,
                                  unsigned height = 1080, unsigned fps = 60)
{
    NuviVideoInPortInfo info;
    memset(&info, 0, sizeof(info));
    info.videoPort = port;
    info.videoPortType = portType;
    info.linkState = linkState;
    info.width = width;
    info.height = height;
    info.fps = fps;
    info.isProgressive = 1;
    snprintf(info.deviceName, sizeof(info.deviceName), "in%u", port);
    return info;
}

inline NuviVideoOutPortInfo VoPort(unsigned port, int portType, int linkState)
{
    NuviVideoOutPortInfo info;
    memset(&info, 0, sizeof(info));
    info.videoPort = port;
    info.portType = portType;
    info.linkState = linkState;
    info.width = 1920;
    info.height = 1080;
    info.fps = 60;
    info.isProgressive = 1;
    snprintf(info.deviceName, sizeof(info.deviceName), "out%u", port);
    return info;
}

// The engine lists these ports; count, when given, is the count it reports.
template <typename Record>
void ListPorts(VideoEngineStandin& engine, u16 countId, u16 portId, const std::vector<Record>& ports,
               long count = -1)
{
    const u32 reported = count < 0 ? static_cast<u32>(ports.size()) : static_cast<u32>(count);
    engine.SetAnswer(countId, Reply(0, BytesOf(reported)));
    // the reply has as many records as the request asks for
    engine.SetHandler(portId, [ports](const EngineRequest& request) {
        std::vector<Record> records(request.head.ulParam1);
        memset(records.data(), 0, records.size() * sizeof(Record));
        for (size_t i = 0; i < ports.size() && i < records.size(); i++) {
            records[i] = ports[i];
        }
        const u8* p = reinterpret_cast<const u8*>(records.data());
        return Reply(0, Bytes(p, p + records.size() * sizeof(Record)));
    });
}

inline void ListViPorts(VideoEngineStandin& engine, const std::vector<NuviVideoInPortInfo>& ports, long count = -1)
{
    ListPorts(engine, NUVI_VIDEO_MSG_GET_VI_COUNT, NUVI_VIDEO_MSG_GET_VI_PORT, ports, count);
}

inline void ListVoPorts(VideoEngineStandin& engine, const std::vector<NuviVideoOutPortInfo>& ports, long count = -1)
{
    ListPorts(engine, NUVI_VIDEO_MSG_GET_VO_COUNT, NUVI_VIDEO_MSG_GET_VO_PORT, ports, count);
}

inline std::vector<u16> Ids(const VideoEngineStandin& engine)
{
    std::vector<u16> ids;
    for (const EngineRequest& r : engine.Requests()) {
        ids.push_back(r.head.usMsgID);
    }
    return ids;
}

inline std::string Hex(unsigned value)
{
    char text[16];
    snprintf(text, sizeof(text), "%#x", value);
    return text;
}

// ---------------------------------------------------------------- fixture

// A test of device media against the engine stand-in; the media it
// registers are released at its end.
class DeviceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(engine_.Running());
        ClearLog();
    }
    void TearDown() override
    {
        for (int id : registered_) {
            Media::ForceRelease(id);
        }
    }

    // Registers a media object made with new; the registry frees it.
    template <class T> T* Register(T* media)
    {
        Media::RegisterMedia(*media, Parameters());
        registered_.push_back(media->Type());
        return media;
    }

    VideoEngineStandin engine_;
    std::vector<int> registered_;
};

} // namespace device_test

#endif // DEVICE_TEST_SUPPORT_H
