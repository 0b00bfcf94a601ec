// What the projection client's fuzz targets share: the client's records set
// up once and restored before each input, the checks of what the records
// hold afterwards, the routing of what the client posts, and a count of the
// multicast probes' threads.
//
// No endpoint, media-control server or input agent runs: the records are
// made by the client's own init calls, a probe runs without a local address
// (so it ends at once) and the input agent finds no input device.
#ifndef NUVI_PROJECTION_FUZZ_SUPPORT_H
#define NUVI_PROJECTION_FUZZ_SUPPORT_H

#include <arpa/inet.h>
#include <dirent.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "fuzz_common.h"
#include "om_inspect_protocol.h"
#include "os_msg.h"
#include "pc_cfg.h"
#include "pc_diagnosis.h"
#include "pc_media.h"
#include "pc_mirror.h"
#include "pc_msg.h"
#include "pc_session.h"
#include "pontivar_types.h"

namespace nuvi::fuzz {

// The mirror multicast groups (224.0.0.x is link-local).
constexpr u32 kMirrorGroupFirst = 0xE0000100u;
constexpr u32 kMirrorGroupLast = 0xEFFFFFFFu;
constexpr u32 kPortMax = 0xFFFFu;

template <size_t N>
bool Terminated(const char (&field)[N])
{
    return std::memchr(field, '\0', N) != nullptr;
}

inline bool InMirrorGroups(const char *address)
{
    in_addr parsed;
    if (inet_pton(AF_INET, address, &parsed) != 1) {
        return false;
    }
    u32 host = ntohl(parsed.s_addr);
    return host >= kMirrorGroupFirst && host <= kMirrorGroupLast;
}

namespace detail {
inline std::string ReadLine(const std::string &path)
{
    std::string line;
    FILE *f = std::fopen(path.c_str(), "r");
    if (f != nullptr) {
        char buffer[64];
        if (std::fgets(buffer, sizeof(buffer), f) != nullptr) {
            line = buffer;
        }
        std::fclose(f);
    }
    return line;
}
}  // namespace detail

// Threads that carry this program's name: a multicast probe's thread does,
// the libraries' own threads name themselves.
inline u32 UnnamedThreads()
{
    const std::string own = detail::ReadLine("/proc/self/comm");
    DIR *dir = opendir("/proc/self/task");
    if (dir == nullptr) {
        return 0;
    }
    u32 count = 0;
    while (const dirent *e = readdir(dir)) {
        if (e->d_name[0] != '.' && detail::ReadLine(std::string("/proc/self/task/") + e->d_name + "/comm") == own) {
            ++count;
        }
    }
    closedir(dir);
    return count;
}

// A probe thread ends right after its verdict: waits, within bound, until
// no more such threads run than before the input.
inline void WaitUnnamedThreads(u32 before, std::chrono::steady_clock::duration bound)
{
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (UnnamedThreads() > before && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// A key set of known bytes, every field terminated.
inline void FillKeySet(ProjectionClientKeySet *set)
{
    set->index = -1;
    std::memset(set->iv, 'i', sizeof(set->iv) - 1);
    set->iv[sizeof(set->iv) - 1] = '\0';
    std::memset(set->key0, 'k', sizeof(set->key0) - 1);
    set->key0[sizeof(set->key0) - 1] = '\0';
    std::memset(set->key1, 's', sizeof(set->key1) - 1);
    set->key1[sizeof(set->key1) - 1] = '\0';
    std::memset(set->aad, 'a', sizeof(set->aad) - 1);
    set->aad[sizeof(set->aad) - 1] = '\0';
}

// Whether a key set filled by FillKeySet was taken over; a write past the
// first key traps.
inline bool KeySetTaken(const ProjectionClientKeySet &set)
{
    ProjectionClientKeySet before;
    FillKeySet(&before);
    if (std::memcmp(set.key1, before.key1, sizeof(set.key1)) != 0) {
        __builtin_trap();  // written past the first key
    }
    return std::memcmp(&set, &before, sizeof(set)) != 0;
}

// A key set taken over keeps the ends of its fields.
inline void CheckKeySetEnds(const ProjectionClientKeySet &set)
{
    if (KeySetTaken(set) && (set.key0[sizeof(set.key0) - 1] != '\0' || set.iv[sizeof(set.iv) - 1] != '\0' ||
                             set.aad[sizeof(set.aad) - 1] != '\0')) {
        __builtin_trap();  // a key set taken without its ends
    }
}

inline void ClearMulticastGroup()
{
    ProjectionClientHttpClientGlbMngrT *http = ProjectionClientGetHttpsClientGlbMngr();
    std::memset(http->multicastAddr, 0, sizeof(http->multicastAddr));
    PcWordSet(http->multicastPort, 0);
}

// A multicast port comes only with a group of the mirror range.
inline void CheckMulticastGroup()
{
    const ProjectionClientHttpClientGlbMngrT *http = ProjectionClientGetHttpsClientGlbMngr();
    const u32 port = PcWordGet(http->multicastPort);
    if (port > kPortMax || !Terminated(http->multicastAddr) || (port != 0 && !InMirrorGroups(http->multicastAddr))) {
        __builtin_trap();
    }
}

// SetUp(), then the client's session, HTTPS, configuration, media and
// mirror records; traps when one fails or a probe could reach the network.
inline void InitProjectionClient()
{
    SetUp();
    // Should anything start the input agent, it finds no input device.
    setenv("PONTIVAR_UINPUT_PATH", "/dev/null", 1);
    if (ProjectionClientTcpInit() != 0 || ProjectionClientInitHttps() != 0 || ProjectionClientCfgInit() != 0) {
        __builtin_trap();
    }
    ProjectionClientInitMedia();
    ProjectionClientInitMirrorBasic();
    if (PcMediaBlock() == nullptr || PcMirrorBlock() == nullptr) {
        __builtin_trap();
    }
    // The probe's local address stays empty: a multicast probe ends at once.
    if (ProjectionClientGetHttpsClientGlbMngr()->localAddr[0] != '\0') {
        __builtin_trap();
    }
}

// The session record and the mirror block as set up, put back before each
// input with a known key set and no multicast group.
class ProjectionRecords {
public:
    void Save()
    {
        conn_ = *ProjectionClientGetTcpClientGlbMngr();
        mirror_ = *PcMirrorBlock();
    }
    void Restore() const
    {
        tagProjectionCConnectCGlbMngrT *conn = ProjectionClientGetTcpClientGlbMngr();
        *conn = conn_;
        *PcMirrorBlock() = mirror_;
        FillKeySet(&conn->updateKey);
        ClearMulticastGroup();
    }

private:
    tagProjectionCConnectCGlbMngrT conn_;
    ProjectionClientMediaBasic mirror_;
};

// A diagnosis verdict as posted; traps unless it is final and whole.
inline tagNuviOmInspectionResult TakeWholeVerdict(const TagMsgBlock &block)
{
    if (block.dataLen != sizeof(tagNuviOmInspectionResult)) {
        __builtin_trap();
    }
    tagNuviOmInspectionResult result;
    std::memcpy(&result, block.data, sizeof(result));
    if (!Terminated(result.name) || !Terminated(result.state) || !Terminated(result.text) ||
        (std::strcmp(result.state, INSPECT_STATE_TEXT_SUCCESS) != 0 &&
         std::strcmp(result.state, INSPECT_STATE_TEXT_FAIL) != 0)) {
        __builtin_trap();  // a verdict must be final and whole
    }
    return result;
}

// What a target's OsMsgAsynSend hands on: the client's notifications (with
// at least a message head) and the diagnosis verdicts; every other post is
// taken and dropped.
struct PostTakers {
    void (*notification)(const TagMsgBlock &block);
    void (*verdict)(const TagMsgBlock &block);
};

inline u32 RoutePost(const TagMsgBlock *block, const PostTakers &takers)
{
    if (block == nullptr || block->data == nullptr) {
        return 1;
    }
    if (std::strncmp(block->recvTaskName, PC_TASK_NOTIFY, sizeof(block->recvTaskName)) == 0) {
        if (block->dataLen < PC_MSG_HEAD_LEN) {
            __builtin_trap();
        }
        takers.notification(*block);
    } else if (std::strncmp(block->recvTaskName, INSPECT_SERVER_TASK_NAME, sizeof(block->recvTaskName)) == 0 &&
               block->msgId == INSPECT_MSG_ASYNC_RESULT) {
        takers.verdict(*block);
    }
    return 0;
}

}  // namespace nuvi::fuzz

#endif  // NUVI_PROJECTION_FUZZ_SUPPORT_H
