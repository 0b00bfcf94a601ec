// The projection client's test helpers: log server in-process, notification
// capture, start-up, and the small pieces the session tests share (the
// marker drain, TLS set-up, loopback addresses, body and JSON texts).
#include "pc_test_support.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>

#include <gtest/gtest.h>
#include <json/json.h>

#include "nuvi_testing.h"
#include "om_cust_util.h"
#include "om_log_client.h"
#include "om_log_flush.h"
#include "om_log_force.h"
#include "om_log_server.h"
#include "os_mem.h"
#include "os_timer.h"
#include "pc_connect.h"
#include "pc_dispatch.h"
#include "pc_log.h"
#include "pc_media_face.h"
#include "pc_notify.h"
#include "pontivar_client.h"
#include "pontivar_types.h"

extern "C" void *NuvzOrizaControlTaskMain(void *task);

namespace pc_test {

namespace {

const char *const kFolders[8] = {"/operation", "/system", "/security", "/debug",
                                 "/secufunc",  "/running", "/except",  "/critical"};

// The shipped layout: eight log types, the client's named log and the engine's.
std::string LogConfigXml()
{
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<logCnfigData>\n<logBaseInfo>\n";
    for (const char *folder : kFolders) {
        xml += std::string("<t><cacheSize>262144</cacheSize><fileSize>1048576</fileSize><fileNum>4</fileNum>") +
               "<folderName>" + folder + "</folderName></t>\n";
    }
    xml += "</logBaseInfo>\n<modules>\n";
    // The video engine's own logs, for the tests that boot it.
    for (const char *name : {PC_LOG_FILE_NAME, "Video.log", "VideoDot.log"}) {
        xml += std::string("<log><name>") + name +
               "</name><maxSize>512</maxSize><fileNum>2</fileNum><fileSize>2097152</fileSize></log>\n";
    }
    return xml + "</modules>\n</logCnfigData>\n";
}

// The test's own module name while it waits for the server.
const char kWaitModule[] = "pctest";

bool MakeDir(const std::string &path)
{
    return mkdir(path.c_str(), 0700) == 0 || errno == EEXIST;
}

// Made while the test program starts, before any fork: forked children end
// with _exit and remove nothing, so each keeps its tree in a folder of its own
// below this one, which the test program removes when it exits.
nuvi::testing::TempDir &ProgramRoot()
{
    static nuvi::testing::TempDir root;
    return root;
}
const bool kProgramRootMade = !ProgramRoot().path().empty();

struct ProcessRoot {
    std::string path;
};

ProcessRoot *Root()
{
    static ProcessRoot *root = [] {
        auto *r = new ProcessRoot;
        r->path = ProgramRoot().path() + "/p" + std::to_string(getpid());
        (void)MakeDir(r->path);
        return r;
    }();
    return root;
}

struct MediaServiceChoice {
    bool start = true;
    std::vector<std::string> modules;
};

MediaServiceChoice &MediaService()
{
    static MediaServiceChoice choice;
    return choice;
}

bool StartServerOnce()
{
    const std::string &base = TestRoot();
    std::string cfg = base + "/config/";
    std::string logs = base + "/logs";
    if (!MakeDir(cfg) || !MakeDir(cfg + "om") || !MakeDir(logs)) {
        return false;
    }
    nuvi::testing::WriteFile(cfg + "om/log_config.xml", LogConfigXml());
    // The client's start-up starts the input agent: its socket folder and
    // its device (a plain file) stay in this folder.
    nuvi::testing::WriteFile(base + "/uinput", "");
    // Log lines are read back from the file: the client's cache is sent on
    // soon after they are written, not at the end of its 3 s period.
    if (setenv("XDG_RUNTIME_DIR", base.c_str(), 1) != 0 || setenv(NUVI_OM_LOG_FLUSH_MS_ENV, "20", 1) != 0 ||
        setenv("PONTIVAR_UINPUT_PATH", (base + "/uinput").c_str(), 1) != 0) {
        return false;
    }
    if (NuviOmCustUtilSetCfgPath(cfg.c_str(), static_cast<u32>(cfg.size() + 1)) != 0) {
        return false;
    }
    NuviOmLogForceProperties props{};
    props.logLevel = PC_LOG_DEBUG;
    if (logs.size() >= sizeof(props.logDir)) {
        return false;
    }
    std::strcpy(props.logDir, logs.c_str());
    // As in the service host, the OS layer has allocated before the server starts.
    OsMemFree(OsMemMalloc(16));
    if (NuviOmLogForceSetProperties(&props) != 0 || OsTmrManagerInit(0, 10000, 0) != 0) {
        return false;
    }
    std::thread([] { NuviLogTaskMain(nullptr); }).detach();
    char version[16];
    if (!nuvi::testing::WaitFor([&] {
            return NuviOmLogClientInit(kWaitModule, static_cast<u32>(sizeof(kWaitModule) - 1)) == 0 &&
                   NuviOmLogGetVersion(version, sizeof(version)) == 0;
        })) {
        return false;
    }
    // The media-control service, as the program's boot starts it, with the
    // modules a test asked for (none: the service's own list).
    if (!MediaService().start) {
        return true;
    }
    const std::vector<std::string> &modules = MediaService().modules;
    if (!modules.empty()) {
        std::string list = "<libs>";
        for (const std::string &module : modules) {
            list += "<lib>" + module + "</lib>";
        }
        if (!MakeDir(cfg + "mediacontrol") || !MakeDir(cfg + "mediacontrol/library")) {
            return false;
        }
        nuvi::testing::WriteFile(cfg + "mediacontrol/library/library.xml", list + "</libs>");
    }
    std::thread([] { (void)NuvzOrizaControlTaskMain(nullptr); }).detach();
    return true;
}

}  // namespace

const std::string &TestRoot()
{
    return Root()->path;
}

bool StartLogServer()
{
    static const bool up = StartServerOnce();
    return up;
}

void SetMediaService(bool start, const std::vector<std::string> &modules)
{
    MediaService().start = start;
    MediaService().modules = modules;
}

std::string ClientLogText()
{
    if (!StartLogServer()) {
        return std::string();
    }
    // A marker after everything logged so far: once it is in the file, so is the rest.
    static unsigned markers = 0;
    std::string marker = "log text marker " + std::to_string(++markers);
    PC_LOG(PC_LOG_CRIT, "%s", marker.c_str());
    // Creating the log again answers its id.
    PlogNamedLogConfig config = *ProjectionClientGetLogConfig();
    u16 logId = 0;
    if (NuviOmLogCreateLog(&config, &logId) != 0) {
        return std::string();
    }
    std::string path = TestRoot() + "/logs/nuvilog/logout/" + PC_LOG_FILE_NAME;
    std::string text;
    // Named-log records wait in the client's cache until its flush thread sends them.
    (void)nuvi::testing::WaitFor([&] {
        if (GetLogNodeCount() != 0 || NuviOmLogSaveCreateLog(logId) != 0) {
            return false;
        }
        text = nuvi::testing::ReadFile(path);
        return text.find(marker) != std::string::npos;
    });
    return text;
}

size_t NotifyBodyLength(u32 id, u32 param1, u32 param2, const void *data)
{
    if (data == nullptr) {
        return 0;
    }
    // Texts end inside the message: the sender zero-fills the room after the body.
    auto text = [data] { return std::strlen(static_cast<const char *>(data)) + 1; };
    switch (id) {
        case PONTIVAR_ON_ERROR_NOTIFY:
            if (param1 == PONTIVAR_VERIFY_CERTFILE_ISSUER) {
                return sizeof(ProjectionClientCertfileIssuerInfo);
            }
            if (param1 == PONTIVAR_GET_SNAPSHOT_ERROR) {
                return sizeof(u32);
            }
            return sizeof(PontivarErrorRecord);
        case PONTIVAR_ON_CONNECT_RESULT:
            return sizeof(PontivarConnectInfo);
        case PONTIVAR_ON_DISCOVER_RESULT:
        case PONTIVAR_ON_RESOLVE_IP_RESULT:
            return sizeof(PontivarDiscoverResult);
        case PONTIVAR_ON_REMOTE_SERVICE_STATUS:
            return sizeof(PontivarRemoteServiceStatus);
        case PONTIVAR_ON_LATEST_VERSION_RESULT:
        case PONTIVAR_ON_AUDIO_DEVICE_CHANGED:
        case PONTIVAR_ON_MIRROR_TOOLBAR_STATE:
            return text();
        case PONTIVAR_ON_CONFERENCE_STATE:
            return 2 * sizeof(u32);
        case PONTIVAR_ON_REMOTE_DEV_CAPABILITYS_NOTIFY:
            return sizeof(PontivarRemoteDeviceCapabilitys);
        case PONTIVAR_ON_SCREEN_STATE_CHANGED:
            return sizeof(PontivarScreenCaptureInfo);
        case PONTIVAR_ON_SCREEN_SNAPSHOT_FINISHED:
            return sizeof(PontivarSnapshotData);
        case PONTIVAR_ON_ULTRASOUND_SCAN_RESULT:
            return sizeof(PontivarUltrasoundScanResult);
        case PONTIVAR_ON_KEY_REVERSE_CONTROL_DATA:
        case PONTIVAR_ON_CODEC_INFO:
        case PONTIVAR_ON_START_MIRROR_CONTROL:
        case PONTIVAR_ON_MIRROR_CONTROL_STATUS_NOTIFY:
        case PONTIVAR_ON_MIRROR_CAPS_31005:
            return param2;
        case PONTIVAR_ON_MIRROR_CAPS_40004:
            return 65;
        case PONTIVAR_ON_CAST_AUTH_LIST:
            return param1;
        case PONTIVAR_ON_CAST_AUTH_INDICATION:
            return sizeof(PontivarCastAuthInfo);
        default:
            break;
    }
    // Results and updates of the conference controls carry one u32.
    if (id >= PONTIVAR_ON_REMOTE_MIC_MUTE_RESULT && id <= PONTIVAR_ON_CHAIRMAN_UPDATE) {
        return sizeof(u32);
    }
    return 0;
}

NotifyCapture &NotifyCapture::Instance()
{
    static NotifyCapture *capture = new NotifyCapture();  // outlives the notify thread
    return *capture;
}

void NotifyCapture::Callback(u32 msgid, u32 param1, u32 param2, const void *data)
{
    Instance().WaitReleased();
    Notify n;
    n.id = msgid;
    n.param1 = param1;
    n.param2 = param2;
    size_t len = NotifyBodyLength(msgid, param1, param2, data);
    if (len > 0) {
        const u8 *bytes = static_cast<const u8 *>(data);
        n.body.assign(bytes, bytes + len);
    }
    if (msgid == PONTIVAR_ON_SCREEN_SNAPSHOT_FINISHED && len == sizeof(PontivarSnapshotData)) {
        PontivarSnapshotData record;
        std::memcpy(&record, data, sizeof(record));
        if (record.data != nullptr) {
            const u8 *pixels = static_cast<const u8 *>(record.data);
            n.pixels.assign(pixels, pixels + record.dataLen);
        }
    }
    Instance().Add(std::move(n));
}

void NotifyCapture::Hold()
{
    std::lock_guard<std::mutex> guard(lock_);
    held_ = true;
}

void NotifyCapture::Release()
{
    {
        std::lock_guard<std::mutex> guard(lock_);
        held_ = false;
    }
    released_.notify_all();
}

void NotifyCapture::WaitReleased()
{
    std::unique_lock<std::mutex> guard(lock_);
    (void)released_.wait_for(guard, std::chrono::seconds(10), [&] { return !held_; });
}

void NotifyCapture::Add(Notify n)
{
    {
        std::lock_guard<std::mutex> guard(lock_);
        seen_.push_back(std::move(n));
    }
    arrived_.notify_all();
}

void NotifyCapture::Clear()
{
    std::lock_guard<std::mutex> guard(lock_);
    seen_.clear();
}

std::vector<Notify> NotifyCapture::All() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return seen_;
}

size_t NotifyCapture::Count(u32 id) const
{
    std::lock_guard<std::mutex> guard(lock_);
    size_t count = 0;
    for (const Notify &n : seen_) {
        count += n.id == id ? 1 : 0;
    }
    return count;
}

bool NotifyCapture::WaitNotify(u32 id, std::chrono::milliseconds bound, size_t skip)
{
    std::unique_lock<std::mutex> guard(lock_);
    return arrived_.wait_for(guard, bound, [&] {
        size_t count = 0;
        for (const Notify &n : seen_) {
            count += n.id == id ? 1 : 0;
        }
        return count > skip;
    });
}

bool NotifyCapture::WaitTotal(size_t n, std::chrono::milliseconds bound)
{
    std::unique_lock<std::mutex> guard(lock_);
    return arrived_.wait_for(guard, bound, [&] { return seen_.size() >= n; });
}

Notify NotifyCapture::Get(u32 id, size_t skip) const
{
    std::lock_guard<std::mutex> guard(lock_);
    for (const Notify &n : seen_) {
        if (n.id == id && skip-- == 0) {
            return n;
        }
    }
    Notify none;
    none.id = UINT32_MAX;
    return none;
}

NotifyCapture *StartClientForTest(u32 *result)
{
    if (!StartLogServer()) {
        return nullptr;
    }
    NuviAppInfo app{};
    std::strcpy(app.appName, "pctest");
    u32 ret = PontivarInitialize(&app, &NotifyCapture::Callback);
    if (result != nullptr) {
        *result = ret;
    }
    return ret == 0 ? &NotifyCapture::Instance() : nullptr;
}

NotifyCapture *StartClient(bool clear)
{
    NotifyCapture *capture = StartClientForTest();
    if (capture == nullptr || !capture->WaitNotify(PONTIVAR_ON_INIT_FINISH) || Record() == nullptr) {
        ADD_FAILURE() << "client did not start";
        return nullptr;
    }
    if (clear) {
        capture->Clear();
    }
    return capture;
}

tagProjectionCConnectCGlbMngrT *Record()
{
    return ProjectionClientGetTcpClientGlbMngr();
}

void Deal(const std::vector<uint8_t> &buffer)
{
    ProjectionClientDealTcpMsgProc(buffer.empty() ? nullptr : buffer.data(), static_cast<u32>(buffer.size()));
    // The handlers hand their media work to the media worker: done here too.
    EXPECT_TRUE(ProjectionMediaWorker::Drain(kMediaDrainMs)) << "media work of the message still running";
}

bool WaitClientLog(const std::string &text, std::chrono::milliseconds bound)
{
    return nuvi::testing::WaitFor([&] { return ClientLogText().find(text) != std::string::npos; }, bound);
}

size_t MarkerCount(NotifyCapture *capture)
{
    size_t n = 0;
    for (const Notify &m : capture->All()) {
        n += (m.id == PONTIVAR_ON_SHARE_STATUS_CHANGED && m.param1 == kMarkerStatus) ? 1 : 0;
    }
    return n;
}

bool Drain(NotifyCapture *capture, std::chrono::milliseconds bound)
{
    size_t seen = MarkerCount(capture);
    (void)ProjectionClientNotifyShareStatus(kMarkerStatus, 0);
    return nuvi::testing::WaitFor([&] { return MarkerCount(capture) > seen; }, bound);
}

size_t Occurrences(const std::string &text, const std::string &what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
        ++n;
    }
    return n;
}

std::string OwnLoopback(u32 n)
{
    // Every bit of the pid is kept, so no two live processes get one address.
    u32 pid = static_cast<u32>(getpid());
    return "127." + std::to_string(128 + (n & 1) * 64 + ((pid >> 16) & 63)) + "." + std::to_string((pid >> 8) & 255) +
           "." + std::to_string(pid & 255);
}

bool SetTls(const std::string &caFolder, u32 verifyMode)
{
    PontivarTlsInfo tls{};
    if (caFolder.size() >= sizeof(tls.caPath)) {
        ADD_FAILURE() << "CA folder path too long";
        return false;
    }
    std::memcpy(tls.caPath, caFolder.c_str(), caFolder.size() + 1);
    tls.verifyMode = verifyMode;
    if (PontivarSetTls(&tls) != 0) {
        ADD_FAILURE() << "PontivarSetTls failed";
        return false;
    }
    return true;
}

std::string BodyText(const std::vector<u8> &body)
{
    const char *p = reinterpret_cast<const char *>(body.data());
    return std::string(p, strnlen(p, body.size()));
}

bool ParseJson(const std::string &text, Json::Value *root, std::string *errors)
{
    Json::CharReaderBuilder builder;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    std::string complaint;
    bool ok = reader->parse(text.data(), text.data() + text.size(), root, &complaint);
    if (errors != nullptr) {
        *errors = complaint;
    }
    return ok;
}

namespace {

// The first line a peer prints: its port; 0 when none came within 10 s.
u32 ReadPort(int fd)
{
    std::string line;
    char buf[32];
    struct pollfd p = {fd, POLLIN, 0};
    while (line.find('\n') == std::string::npos && poll(&p, 1, 10000) > 0) {
        ssize_t n = read(fd, buf, sizeof(buf));
        if (n <= 0) {
            break;
        }
        line.append(buf, static_cast<size_t>(n));
    }
    return line.find('\n') == std::string::npos ? 0 : static_cast<u32>(std::stoul(line));
}

}  // namespace

PeerProcess::PeerProcess(std::vector<std::string> args)
{
    if (args.empty()) {
        return;
    }
    std::vector<char *> argv;
    for (std::string &a : args) {
        argv.push_back(&a[0]);
    }
    argv.push_back(nullptr);
    int fds[2];
    if (pipe(fds) != 0) {
        return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    if (posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
        pid_ = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (pid_ > 0) {
        port_ = ReadPort(fds[0]);
    }
    close(fds[0]);
}

PeerProcess::~PeerProcess()
{
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
}

std::string ZwuPeerScript()
{
#ifdef NUVI_SOURCE_DIR
    return NUVI_SOURCE_DIR "/projection/tests/zwu_peer.py";
#else
    std::string file = __FILE__;
    return file.substr(0, file.rfind('/')) + "/zwu_peer.py";
#endif
}



}  // namespace pc_test
