// The shared fixtures of the stream-processing tests.
#include "stmproc_test_support.h"

#include "jvqv_trace.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <mutex>

#include <gtest/gtest.h>

namespace sptest {

namespace {

// Fakes the buffer owner behind the payload module and supplies the test streams, child processes,
// UDP probes and debug capture the tests share. Buffers enter the current owner's live set through
// Give or GetFreeRtpBuf and leave it through RtnStmBuf or SndFullRtpBuf, which check membership
// and record the outcome. The three callbacks dereference this pointer unchecked, so SetOwner must
// run before the module can call them. The stream builders nest: Nal makes units, AnnexB joins
// them, EncFrame adds the record head, and SplitAnnexB takes a stream apart again.
Owner *g_owner = nullptr;

}  // namespace

void LoadQueues()
{
    static std::once_flag once;
    static nuvi::testing::TempDir *tmp = nullptr;
    // ASSERT_EQ returns from the lambda only, so a failed step still counts as the one run. The
    // heap-size check after it executes on every call, including those that skip the loading.
    std::call_once(once, [] {
        tmp = new nuvi::testing::TempDir();  // lives for the process
        const std::string dir = tmp->file("video");
        mkdir(dir.c_str(), 0755);
        for (const char *f : {"nuvi_video_terminal_info.xml", "nuvi_video_memory_queue.xml"}) {
            nuvi::testing::WriteFile(dir + "/" + f,
                                     nuvi::testing::ReadFile(std::string(NUVI_SOURCE_DIR) + "/config/video/" + f));
        }
        ASSERT_EQ(0u, InitVideoConfigPath(dir.c_str()));
        ASSERT_EQ(0u, NuviVideoInitTerminalInfo());
        const std::string path = dir + "/nuvi_video_memory_queue.xml";
        // The length passed counts the terminating null, hence the + 1.
        ASSERT_EQ(0u, NuviVideoInitMemQueue(path.c_str(), static_cast<u32>(path.size() + 1)));
        ASSERT_EQ(0u, JVQV_CreateQueue());
    });
    ASSERT_GE(JVQV_GetHeapSizeByBuffType(JVQV_STMPROC_BUF_ENC_FRAME), 2048u);
}

Owner::~Owner()
{
    // Frees what the module never gave back. The callbacks erase a buffer from live before freeing
    // it, so nothing is freed twice here.
    for (u8 *b : live) {
        std::free(b);
    }
    // Another owner may have been installed since; its registration must survive this one's end.
    if (g_owner == this) {
        g_owner = nullptr;
    }
}

void SetOwner(Owner *owner)
{
    g_owner = owner;
}

u8 *Give(Owner &owner, const Bytes &data)
{
    // At least 2048 zeroed bytes, more when data is longer, so a short input is followed by zeros.
    auto *b = static_cast<u8 *>(std::calloc(1, 2048 > data.size() ? 2048 : data.size()));
    std::memcpy(b, data.data(), data.size());
    owner.live.insert(b);
    return b;
}

u32 GetFreeRtpBuf(u32, u8 **buf, i32 *size)
{
    Owner &o = *g_owner;
    // Failed gets are numbered too, so an index in failGetAt refers to the call, not to the buffer
    // handed out. With failGetAt = {1}, the first and third calls succeed and the second fails.
    const int n = o.gets++;
    if (o.failGets > 0 || o.failGetAt.count(n) != 0) {
        o.failGets = o.failGets > 0 ? o.failGets - 1 : 0;
        *buf = nullptr;
        return 1;
    }
    *buf = static_cast<u8 *>(std::calloc(1, 2048));
    *size = 2048;
    o.live.insert(*buf);
    return 0;
}

u32 RtnStmBuf(u32, u8 *buf, i32)
{
    Owner &o = *g_owner;
    o.returned++;
    // An input pointing into the test's own frame was never in live: it is counted as returned but
    // must not be passed to free.
    if (o.foreignInputs && o.live.count(buf) == 0) {
        return 0;
    }
    EXPECT_EQ(1u, o.live.erase(buf)) << "a buffer the owner did not give";
    std::free(buf);
    return 0;
}

u32 SndFullRtpBuf(u32, u8 *buf, i32 len)
{
    Owner &o = *g_owner;
    if (buf == nullptr) {
        o.lostSignals++;
        return 0;
    }
    EXPECT_EQ(1u, o.live.erase(buf)) << "a buffer the owner did not give";
    // A dropped buffer still changes hands: it has left live and is freed below, but no packet is
    // recorded.
    if (len == 0) {
        o.dropped++;
    } else {
        EXPECT_GT(len, 0);
        EXPECT_LE(len, 2048);
        // The bytes are copied because the buffer itself is freed before returning.
        o.sent.emplace_back(buf, buf + len);
    }
    std::free(buf);
    return 0;
}

Rfc3984InitParam PackParam(u32 mode, u32 maxPack, u32 forced, u32 protocol)
{
    Rfc3984InitParam p{};
    p.udwChnNo = 0;
    p.udwChnSwitch = 1;
    p.eChnType = RFC3984_PACK_CHN;
    p.eInType = RFC3984_IN_RAW;
    p.udwProtocol = protocol;
    p.udwPackFrmRate = 30;
    p.udwMaxPackSize = maxPack;
    p.udwPayloadType = 96;
    p.udwPacketMode = mode;
    p.bEnableFuANum = forced;
    return p;
}

Rfc3984InitParam UnpackParam(u32 protocol, u32 chn, u32 decNo)
{
    Rfc3984InitParam p{};
    p.udwChnNo = chn;
    p.udwDecNo = decNo;
    p.udwChnSwitch = 1;
    p.eChnType = RFC3984_UNPACK_CHN;
    p.eInType = RFC3984_IN_RTP;
    p.udwProtocol = protocol;
    return p;
}

Rfc3984Handle *MakeHandle(Rfc3984InitParam param)
{
    Rfc3984Handle *h = Rfc3984CreateHandle(&g_rfc3984IntfcFxns, &param);
    if (h != nullptr) {
        // The callbacks are attached before the handle reaches the test. A failed creation comes
        // back as null for the caller to check.
        EXPECT_EQ(0u, Rfc3984SetRtpBufFunc(h, GetFreeRtpBuf, RtnStmBuf, SndFullRtpBuf));
    }
    return h;
}

Bytes Nal(size_t n, u8 head, u8 fill)
{
    Bytes b(n, fill);
    if (n > 0) {
        b[0] = head;
    }
    for (size_t i = 1; i < n; ++i) {
        // Counting bytes, wrapping at 256, expose lost or reordered data, and never put two zeros
        // in a row after the head, so no start code forms there. Nal(4, 0x65) gives 65 5b 5c 5d.
        b[i] = static_cast<u8>(fill + i);
    }
    return b;
}

Bytes AnnexB(const std::vector<Bytes> &units)
{
    Bytes out;
    for (const Bytes &u : units) {
        out.insert(out.end(), {0, 0, 0, 1});
        out.insert(out.end(), u.begin(), u.end());
    }
    return out;
}

Bytes EncRecord(u32 encNo, u32 ts, const Bytes &data)
{
    JVQV_STMPROC_ENC_RAW_STM_S head{};
    head.udwEncNo = encNo;
    head.udwTimeStamp = ts;
    // Counts the data only, not the head in front of it.
    head.udwStmDataSize = static_cast<u32>(data.size());
    Bytes rec(sizeof(head));
    std::memcpy(rec.data(), &head, sizeof(head));
    rec.insert(rec.end(), data.begin(), data.end());
    return rec;
}

Bytes EncFrame(u32 encNo, u32 ts, const std::vector<Bytes> &units)
{
    return EncRecord(encNo, ts, AnnexB(units));
}

Bytes Rtp(u16 seq, u32 ts, bool marker, const Bytes &payload, u8 pt)
{
    // 0x80 means RTP version 2 without padding, extension or CSRC entries. The marker is the top
    // bit of the second byte, so payload type 96 becomes 0xE0 with it set. Sequence number and
    // timestamp are big-endian.
    const u8 head[12] = {0x80, static_cast<u8>(pt | (marker ? 0x80 : 0)), static_cast<u8>(seq >> 8),
                         static_cast<u8>(seq), static_cast<u8>(ts >> 24), static_cast<u8>(ts >> 16),
                         static_cast<u8>(ts >> 8), static_cast<u8>(ts), 0x12, 0x34, 0x56, 0x78};
    Bytes b(sizeof(head) + payload.size());
    std::memcpy(b.data(), head, sizeof(head));
    if (!payload.empty()) {
        std::memcpy(b.data() + sizeof(head), payload.data(), payload.size());
    }
    return b;
}

std::vector<Unit> SplitAnnexB(const Bytes &s, bool h265)
{
    std::vector<Unit> units;
    std::vector<size_t> starts;
    for (size_t i = 0; i + 3 <= s.size(); ++i) {
        if (s[i] == 0 && s[i + 1] == 0 && s[i + 2] == 1) {
            starts.push_back(i + 3);
            // With the loop's own increment this steps past the whole start code.
            i += 2;
        }
    }
    size_t au = 0;
    bool seenVcl = false;
    for (size_t k = 0; k < starts.size(); ++k) {
        // In 00 00 00 01 65 AA 00 00 00 01 41 the units start at 4 and 10. The first end is 10 - 3
        // = 7, and trimming the extra zero gives 6, leaving 65 AA.
        size_t end = k + 1 < starts.size() ? starts[k + 1] - 3 : s.size();
        while (end > starts[k] && s[end - 1] == 0) {
            --end;  // trailing zero bytes and the zero byte of a four-byte start code
        }
        Bytes nal(s.begin() + static_cast<long>(starts[k]), s.begin() + static_cast<long>(end));
        if (nal.empty()) {
            continue;
        }
        // H.264 keeps the type in the low five bits (0x65 is 5), H.265 in bits 1 to 6 (0x26 is
        // 19).
        const u32 type = h265 ? (nal[0] >> 1) & 0x3F : nal[0] & 0x1F;
        const bool vcl = h265 ? type < 32 : (type >= 1 && type <= 5);
        const bool auStart = h265 ? (type == 35 || (type >= 32 && type <= 34)) : (type == 9 || (type >= 6 && type <= 8));
        // The tested top bit marks the first slice of a picture, so further slices stay in the
        // same unit. Requiring an earlier slice keeps parameter sets with the picture they
        // precede: SPS, PPS, IDR, P are numbered 0, 0, 0, 1.
        if (seenVcl && (auStart || (vcl && nal.size() > 2 && (h265 ? (nal[2] & 0x80) : (nal[1] & 0x80))))) {
            ++au;
            seenVcl = false;
        }
        if (vcl) {
            seenVcl = true;
        }
        units.push_back({nal, au});
    }
    return units;
}

int Run(const std::vector<std::string> &argv, const std::string &outFile)
{
    const pid_t pid = fork();
    if (pid < 0) {
        return -1;
    }
    if (pid == 0) {
        const int out = open(outFile.empty() ? "/dev/null" : outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(out, 1);
        dup2(null, 2);
        std::vector<char *> args;
        for (const std::string &a : argv) {
            args.push_back(const_cast<char *>(a.c_str()));
        }
        args.push_back(nullptr);
        execvp(args[0], args.data());
        // Reached only when execvp fails. _exit skips the exit handlers and stdio buffers
        // inherited from the test process. The caller then sees 127, while -1 stands for a failed
        // fork or an abnormal end.
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

Bytes MakeClip(const nuvi::testing::TempDir &tmp, const std::string &name, const std::string &size, double seconds,
               bool h265, const std::string &bitrate)
{
    const std::string out = tmp.file(name);
    std::vector<std::string> argv = {"ffmpeg", "-nostdin", "-y", "-f", "lavfi", "-i",
                                     "testsrc2=size=" + size + ":rate=30", "-t", std::to_string(seconds),
                                     "-pix_fmt", "yuv420p", "-threads", "4"};  // the same stream on any machine
    if (h265) {
        argv.insert(argv.end(), {"-c:v", "libx265", "-b:v", bitrate, "-x265-params", "info=0:bframes=0:log-level=error"});
        argv.insert(argv.end(), {"-f", "hevc", out});
    } else {
        argv.insert(argv.end(), {"-c:v", "libx264", "-preset", "veryfast", "-bf", "0", "-b:v", bitrate, "-f", "h264", out});
    }
    // A failure is recorded without stopping the test, so the caller may still receive an empty
    // clip.
    EXPECT_EQ(0, Run(argv)) << "ffmpeg could not make " << name;
    const std::string data = nuvi::testing::ReadFile(out);
    return Bytes(data.begin(), data.end());
}

bool UdpPortBound(u16 port)
{
    std::ifstream f("/proc/net/udp");
    std::string line;
    char want[16];
    // The table prints ports as four upper-case hex digits: 5004 becomes ":138C ". The colon and
    // space stop it matching part of a longer number.
    std::snprintf(want, sizeof(want), ":%04X ", port);
    while (std::getline(f, line)) {
        if (line.find(std::string("0100007F") + want) != std::string::npos ||
            line.find(std::string("00000000") + want) != std::string::npos) {
            return true;
        }
    }
    return false;
}

long UdpRxQueued(u16 port)
{
    std::ifstream f("/proc/net/udp");
    std::string line;
    char want[16];
    std::snprintf(want, sizeof(want), ":%04X ", port);
    while (std::getline(f, line)) {
        const size_t at = line.find(want);
        // The eight hex digits before the colon are the address; the bound check keeps at - 8 from
        // wrapping below zero.
        if (at == std::string::npos || at < 8 ||
            (line.compare(at - 8, 8, "0100007F") != 0 && line.compare(at - 8, 8, "00000000") != 0)) {
            continue;
        }
        // sl local rem st tx_queue:rx_queue ...
        std::istringstream fields(line);
        std::string sl, local, rem, st, queues;
        if (!(fields >> sl >> local >> rem >> st >> queues)) {
            return -1;
        }
        const size_t colon = queues.find(':');
        // The receive half follows the colon, in hex: "00000000:00000300" gives 768.
        return colon == std::string::npos ? -1 : std::strtol(queues.c_str() + colon + 1, nullptr, 16);
    }
    return -1;
}

u32 FreeBuffers(u32 type)
{
    JvqvQueueTbl &q = JVQV_GetQueueTblPtr()[type];
    JVQV_sm_p(&q.sem);
    const u32 free = q.curCount;
    JVQV_sm_v(&q.sem);
    return free;
}

u16 FreeUdpPort()
{
    return nuvi::testing::FreshUdpPortPair();
}

std::vector<std::string> Md5Column(const std::string &framemd5)
{
    std::vector<std::string> out;
    std::istringstream in(framemd5);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') {
            continue;
        }
        // The hash is the last comma-separated field; any space after the comma is kept, so
        // compare columns that both came through here.
        out.push_back(line.substr(line.rfind(',') + 1));
    }
    return out;
}

namespace {

std::mutex g_sshMutex;
std::vector<std::string> g_sshSends;  // guarded by g_sshMutex

}  // namespace

std::vector<std::string> TakeDebugSends()
{
    std::lock_guard<std::mutex> lock(g_sshMutex);
    std::vector<std::string> out;
    // Swapping under the lock empties the list in one step, so a concurrent send lands in this
    // take or the next, never in both.
    out.swap(g_sshSends);
    return out;
}

std::string TakeDebugText()
{
    std::string all;
    // This uses up the recorded sends, so a following TakeDebugSends returns only newer ones.
    for (const std::string &s : TakeDebugSends()) {
        all += s;
    }
    return all;
}

u32 DebugCmd(u32 (*cmd)(u32, char **, u32, u32), std::vector<std::string> args)
{
    std::vector<char *> argv;
    for (std::string &a : args) {
        // The pointers refer to this function's own copies, so a command may modify its arguments,
        // but they end with the call.
        argv.push_back(a.data());
    }
    return cmd(static_cast<u32>(argv.size()), argv.empty() ? nullptr : argv.data(), 3, 4);
}

}  // namespace sptest

// The debug client's send, where the engine's debug output reaches it.
extern "C" void NuviVideoLogSshSend(u32, u32, const char *text, i32 len)
{
    if (text == nullptr || len < 1) {
        return;
    }
    std::lock_guard<std::mutex> lock(sptest::g_sshMutex);
    // Copies exactly len bytes, so text needs no terminator and may be reused after the return.
    sptest::g_sshSends.emplace_back(text, static_cast<size_t>(len));
}
