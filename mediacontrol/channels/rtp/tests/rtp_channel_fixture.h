// The RTP channel module's test world, in a forked child per case (the
// message system, the media-process server's tables and the framework's
// registry are process-wide): the child's message system is "MediaProcess",
// the real media-process server runs its two tasks in it, a shared-memory
// queue server stands for the media-control server's, a thread stands for
// the media-control server task (the SyncCallback executor), and the module
// is loaded by name through the framework's module manager.
//
// Everything the server task would do is run with OnTask: the manager and
// its channels are driven from there, as in the real service.
//
// Another library's test program uses it by compiling rtp_channel_fixture.cpp
// in, with this folder, its tests/ folder, mediacontrol/codecs/video/tests and
// mediacontrol/utils/tests on the include path, and by linking
// nuvi_mediacontrol_channels_rtp, nuvi_mediaprocess_client,
// nuvi_mediaprocess_server, nuvi_video_engine_standin and nuvi_om_cust_util
// (the module itself is loaded by name from the build's library folder).
#ifndef RTP_CHANNEL_FIXTURE_H
#define RTP_CHANNEL_FIXTURE_H

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "codec_log_lines.h"
#include "media_modules.h"
#include "nuvi_testing.h"
#include "rtp_channel.h"
#include "rtp_channel_manager.h"
#include "rtp_test_ports.h"
#include "server_task_standin.h"
#include "video_engine_standin.h"

namespace rtptest {

using codec_test::LogLines;

// The user context the tests' channels belong to (a conference user).
const unsigned kUserContext = 0;
const char kModuleName[] = "libnuvi_mediacontrol_channels_rtp.so";

struct WorldOptions {
    // Capability "is_support_videocallback" is 1 (the engine moves video RTP).
    bool videoCallback = false;
    // The video-engine stand-in also without that capability (the channel's
    // queues are then shared-memory queues).
    bool engineStandin = false;
    // Load the module (else the test loads it itself).
    bool loadModule = true;
    // The media-process server's tasks run before the module loads (else
    // the test starts them with StartMediaProcess).
    bool mediaProcessFirst = true;
    // With videoCallback: boots the real video engine in this process in
    // place of the stand-in (true when it runs); Engine() is then null.
    std::function<bool()> bootEngine;
};

class RtpWorld {
public:
    explicit RtpWorld(const nuvi::testing::TempDir& tmp, const WorldOptions& options);
    ~RtpWorld();
    RtpWorld(const RtpWorld&) = delete;
    RtpWorld& operator=(const RtpWorld&) = delete;

    // The name of the queue server the module was loaded with.
    const std::string& QueueServer() const { return queueServer_; }
    // Starts the media-process server's two tasks and waits until both
    // are registered.
    void StartMediaProcess();
    // Loads the module by name through the module manager; 0 on success.
    int LoadModule();
    void UnloadModule();
    // The registered manager, or null.
    RtpChannelManager* Manager() const;

    // Runs fn on the server task and waits until it ran (bounded).
    bool OnTask(const std::function<void()>& fn);
    // A new channel, opened on the server task; null when none was made.
    RtpChannel* OpenChannel();
    // Closes it on the server task.
    void CloseChannel(RtpChannel* channel);
    // The record of a channel in the user context with that type and
    // direction (a JSON text the channel's SetParam is given).
    static std::string ChannelText(int type, int direction, unsigned user = kUserContext);
    // A shared-memory buffer queue such as a codec control makes; 0 on failure.
    unsigned MakeCodecQueue(unsigned buffers = 64);

    mc_test::ServerTask& Task() { return *task_; }
    nuvi::video::VideoEngineStandin* Engine() { return engine_.get(); }

private:
    std::string queueServer_;
    std::unique_ptr<mc_test::ServerTask> task_;
    std::unique_ptr<nuvi::video::VideoEngineStandin> engine_;
    std::unique_ptr<MediaModules> modules_;
};

class RtpChannelTest : public ::testing::Test {
protected:
    nuvi::testing::TempDir tmp;

    // Runs body in a child with the world built; the child fails the test
    // when any expectation in it failed.
    void InChild(const std::function<void(RtpWorld&)>& body, const WorldOptions& options = WorldOptions());
};

// Whether the shared-memory queue id exists.
bool QueueExists(unsigned queueId);

}  // namespace rtptest

#endif  // RTP_CHANNEL_FIXTURE_H
