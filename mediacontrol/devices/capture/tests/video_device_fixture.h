// What the tests of the video device controls share: a fixture with the
// video-engine stand-in and the media logger's lines.
#ifndef VIDEO_DEVICE_FIXTURE_H
#define VIDEO_DEVICE_FIXTURE_H

#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "media_logger.h"
#include "nuvi_video.h"
#include "os_msg.h"
#include "video_client_fixture.h"
#include "video_engine_standin.h"

namespace video_device_test {

using nuvi::video::EngineAnswer;
using nuvi::video::EngineRequest;
using nuvi::video::VideoEngineStandin;
using video_client_test::Bytes;
using video_client_test::BytesOf;
using video_client_test::Reply;

inline std::mutex& LogMutex()
{
    static std::mutex mutex;
    return mutex;
}

inline std::vector<std::string>& LogLines() /* guarded by LogMutex() */
{
    static std::vector<std::string> lines;
    return lines;
}

inline void CollectLog(MediaLogger::Level, const char*, const char*, int, const char* text)
{
    std::lock_guard<std::mutex> guard(LogMutex());
    LogLines().push_back(text);
}

inline void ClearLog()
{
    std::lock_guard<std::mutex> guard(LogMutex());
    LogLines().clear();
}

inline bool Logged(const std::string& line)
{
    std::lock_guard<std::mutex> guard(LogMutex());
    for (const std::string& l : LogLines()) {
        if (l == line) {
            return true;
        }
    }
    return false;
}

inline bool LoggedContaining(const std::string& part)
{
    std::lock_guard<std::mutex> guard(LogMutex());
    for (const std::string& l : LogLines()) {
        if (l.find(part) != std::string::npos) {
            return true;
        }
    }
    return false;
}

// Starts the message system once and collects the logger's lines; the
// engine stand-in answers for the test.
class VideoDeviceTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        static const u32 init = OsMsgInit(NUVI_VIDEO_DEFAULT_PROC_NAME);
        ASSERT_EQ(0u, init);
        MediaLogger::LogInit(CollectLog);
        MediaLogger::TraceInit(CollectLog);
    }

    // The message ids of the requests the engine received, in order.
    std::vector<u16> Ids()
    {
        std::vector<u16> ids;
        for (const EngineRequest& r : engine_.Requests()) {
            ids.push_back(r.head.usMsgID);
        }
        return ids;
    }

    VideoEngineStandin engine_;
};

}  // namespace video_device_test

#endif  // VIDEO_DEVICE_FIXTURE_H
