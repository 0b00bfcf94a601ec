// The whole send road in an "AUDIO_MAIN" child: a 1 kHz tone posted into
// Q_APA_OUT_F goes through the real AUDAM loop (microphone path, capture
// mixer), a G.722 and a PCMU encode site added by MSG_ADD_ENCODER over the
// real codec libraries, RTP packetisation and the real AUDSWH loop to the
// server's stream read callback. Each packet the callback gets leaves as a
// UDP datagram to 127.0.0.1, one port per site, where ffmpeg decodes the
// stream through an SDP file; tshark dissects a pcap of the same datagrams.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "acm_codec_signal.h"
#include "acm_codec_types.h"
#include "acm_queue.h"
#include "aud_dyn_library.h"
#include "aud_log.h"
#include "aud_msg.h"
#include "aud_msg_id.h"
#include "aud_msg_test_support.h"
#include "aud_task_table.h"
#include "aud_xml_cfg.h"
#include "audm_swhtask.h"
#include "auds_aimix.h"
#include "auds_automixertask.h"
#include "auds_codec_stream_process.h"
#include "auds_ctrl.h"
#include "auds_enc_site.h"
#include "auds_queue.h"
#include "auds_queue_table.h"
#include "nae_ctrl.h"
#include "nae_stream.h"
#include "nuvi_testing.h"
#include "os_msg.h"

// Runs encoder, switch and decoder in step and checks three things: how many packets come out, how
// close the decoded tone is to the source, and how the RTP numbering runs. One Road per site
// carries the state: its slot serves as stream index, encode site and mixer port offset, and its
// packets are filled by OnRead on the sending side and read by the test under Sender's mutex. The
// order of the set-up matters: libraries and queues, streams, mixer ports, task loops, encode
// sites, ffmpeg sockets, and only then the read callback and the first frame. AUDAM's frame
// counter paces the input, and the fill of ffmpeg's sockets paces the output.
extern char **environ;

namespace {

// The engine interface's streams, as the entry hands them to the switch.
const AudSwhStreams kSwhStreams = {NAEOnData, AudSwhStopSendStream, AudSetOutStreamStart};

using audmsgtest::EngineTask;
using audmsgtest::InEngineProcess;
using audmsgtest::LogRecorder;

constexpr u32 kN = 384;                 // 8 ms at 48 kHz
constexpr u32 kFrames = 1250;           // 10 s
constexpr double kToneDbfs = -12.0;

// One site of the run: its codec, the packets its stream read and the port
// its datagrams go to.
struct Road {
    // Also the stem of the .sdp, .raw, .ffmpeg.log and .pcap files, so it must differ between
    // roads.
    const char *name;
    u32 protocol;
    u32 rateIdx;
    u32 pt;
    const char *rtpmap;
    // May differ from the clock in rtpmap: G.722 decodes to 16000 samples a second, but its RTP
    // clock is defined as 8000.
    unsigned rate;     // decoded rate
    // In RTP clock units, not samples: a 20 ms packet at the 8000 clock is 8000 * 0.02 = 160 for
    // both codecs, though G.722 then carries 320 samples.
    u32 tsStep;        // time stamp step per packet
    double minSnr;
    // Set by OpenSendStream; 0 means that no stream was opened, so the test accepts only slots
    // from 1 up.
    u32 slot = 0;
    u16 port = 0;
    std::vector<std::vector<u8>> packets;
};

// What OnRead needs, reached through the callback's context pointer. The mutex guards the packet
// lists, which grow while the test polls their sizes. The descriptor and the road pointers are set
// before the callback is registered and stay unchanged while it runs.
struct Sender {
    std::mutex mutex;
    int fd = -1;
    Road *roads[2] = {nullptr, nullptr};
};

// The rx queue (bytes) of the loopback UDP socket bound to port; -1 while
// no socket has it.
long RxQueue(u16 port)
{
    // Linux lists UDP sockets here, one per line after a heading, with the port in upper-case hex
    // at the end of the local address. Port 5004 is therefore looked for as ":138C", whatever
    // address the socket is bound to.
    std::ifstream f("/proc/net/udp");
    std::string line;
    std::getline(f, line);
    char want[8];
    snprintf(want, sizeof(want), ":%04X", port);
    while (std::getline(f, line)) {
        std::istringstream in(line);
        std::string sl, local, remote, st, queues;
        in >> sl >> local >> remote >> st >> queues;
        if (local.size() >= 5 && local.compare(local.size() - 5, 5, want) == 0) {
            // The field holds tx_queue:rx_queue in hex, so the part after the colon counts:
            // "00000000:00001A00" gives 6656.
            const size_t colon = queues.find(':');
            return colon == std::string::npos ? 0 : strtol(queues.c_str() + colon + 1, nullptr, 16);
        }
    }
    // Callers use this value in two ways: FreePortPair takes it as "free", and the start of ffmpeg
    // as "not listening yet".
    return -1;
}

// The server's stream read callback: keeps the packet and sends it to its
// site's port, waiting while ffmpeg's socket is well filled.
i32 OnRead(void *context, u32 type, u32 streamIndex, const void *data, u32 length)
{
    // The lock is held through the wait for ffmpeg, so a slow reader holds up the sender and the
    // datagrams stay in order instead of overflowing the socket buffer. If the wait runs out, the
    // packet is sent all the same, and a loss then shows in the decoded sample count or the SNR.
    auto *s = static_cast<Sender *>(context);
    std::lock_guard<std::mutex> lock(s->mutex);
    for (Road *r : s->roads) {
        if (r == nullptr || r->slot != streamIndex || type != NAE_STREAM_RTP) {
            continue;
        }
        const u8 *p = static_cast<const u8 *>(data);
        // Copied, because the packets are checked and written to the pcap long after this call has
        // returned.
        r->packets.emplace_back(p, p + length);
        (void)nuvi::testing::WaitFor([r] { return RxQueue(r->port) < 32768; });
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        to.sin_port = htons(r->port);
        EXPECT_EQ(static_cast<ssize_t>(length),
                  sendto(s->fd, data, length, 0, reinterpret_cast<sockaddr *>(&to), sizeof(to)));
    }
    return 0;
}

// An even port whose pair (rtp, rtcp) is free now.
u16 FreePortPair()
{
    // Binding to port 0 lets the kernel choose a port, which is then rounded down to an even one:
    // 40001 gives the pair 40000 and 40001. Rounding may land on a port the kernel did not offer,
    // so both are looked up in the socket table.
    for (int tries = 0; tries < 50; tries++) {
        int a = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof(addr);
        if (bind(a, reinterpret_cast<sockaddr *>(&addr), sizeof(addr)) != 0 ||
            getsockname(a, reinterpret_cast<sockaddr *>(&addr), &len) != 0) {
            close(a);
            continue;
        }
        // Closed before the lookup, or RxQueue would find this very socket and reject the pair.
        close(a);
        const u16 port = static_cast<u16>(ntohs(addr.sin_port) & ~1u);
        if (port < 1024 || RxQueue(port) >= 0 || RxQueue(static_cast<u16>(port + 1)) >= 0) {
            continue;
        }
        return port;
    }
    // No pair in 50 tries; the caller asserts that the port is not 0.
    return 0;
}

// ffmpeg reading one site's stream through its SDP into raw 16-bit PCM.
class Ffmpeg {
public:
    // Writes the SDP and starts ffmpeg without waiting for it: the caller must see the port bound
    // before sending, since datagrams to an unbound port are lost. The directory must outlive this
    // object, as Stop reads the raw file from it.
    Ffmpeg(const nuvi::testing::TempDir &dir, const Road &r)
    {
        sdp_ = dir.file(std::string(r.name) + ".sdp");
        raw_ = dir.file(std::string(r.name) + ".raw");
        const std::string err = dir.file(std::string(r.name) + ".ffmpeg.log");
        std::ofstream(sdp_) << "v=0\r\no=- 0 0 IN IP4 127.0.0.1\r\ns=" << r.name
                            << "\r\nc=IN IP4 127.0.0.1\r\nt=0 0\r\nm=audio " << r.port << " RTP/AVP " << r.pt
                            << "\r\na=rtpmap:" << r.pt << " " << r.rtpmap << "\r\n";
        // The protocol whitelist is needed because ffmpeg opens udp and rtp from within a file
        // input. With a reorder queue of 0, packets are decoded as they arrive, not held back for
        // sorting.
        std::vector<std::string> args{"ffmpeg", "-nostdin", "-v", "error", "-protocol_whitelist", "file,udp,rtp",
                                      "-reorder_queue_size", "0", "-i", sdp_, "-f", "s16le", "-acodec", "pcm_s16le",
                                      "-ac", "1", "-ar", std::to_string(r.rate), "-y", raw_};
        // Points into the strings of args, so args must not change or go away before the spawn.
        std::vector<char *> argv;
        for (std::string &a : args) {
            argv.push_back(&a[0]);
        }
        argv.push_back(nullptr);
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        // Descriptor 2 goes to the log file, which keeps ffmpeg's errors apart from the test's own
        // output.
        posix_spawn_file_actions_addopen(&fa, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ok_ = posix_spawnp(&pid_, "ffmpeg", &fa, nullptr, argv.data(), environ) == 0;
        posix_spawn_file_actions_destroy(&fa);
    }
    ~Ffmpeg() { (void)Stop(); }
    Ffmpeg(const Ffmpeg &) = delete;
    Ffmpeg &operator=(const Ffmpeg &) = delete;

    bool Started() const { return ok_; }
    // Ends the reading (SIGINT lets ffmpeg finish its output); the decoded samples.
    acmtest::Samples Stop()
    {
        if (!ok_) {
            return {};
        }
        // Cleared before the kill, so the process is signalled and reaped once. A second call,
        // such as the destructor's after an explicit Stop, returns no samples and leaves the pid
        // alone, which may by then belong to another process.
        ok_ = false;
        (void)kill(pid_, SIGINT);
        int status = 0;
        (void)waitpid(pid_, &status, 0);
        // Read only after waitpid, because ffmpeg may still be flushing its output until it exits.
        std::ifstream f(raw_, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
        return acmtest::FromBytes(bytes);
    }

private:
    std::string sdp_;
    std::string raw_;
    pid_t pid_ = -1;
    bool ok_ = false;
};

// The datagrams as a pcap of IPv4/UDP packets from and to 127.0.0.1:port.
void WritePcap(const std::string &path, const std::vector<std::vector<u8>> &packets, u16 port)
{
    FILE *f = fopen(path.c_str(), "wb");
    ASSERT_NE(nullptr, f);
    // The pcap file header in host byte order; readers tell the order from the magic number. On a
    // little-endian machine the second word is version 2.4, major half first. Link type 101 is raw
    // IP, so each record starts at the IP header with no Ethernet frame.
    const u32 global[6] = {0xA1B2C3D4u, 0x00040002u, 0, 0, 65535, 101};
    fwrite(global, 4, 6, f);
    u32 t = 0;
    for (const std::vector<u8> &d : packets) {
        // 20 bytes of IPv4 header plus 8 of UDP, all zero at first. The UDP checksum stays 0,
        // which in IPv4 means that none was computed.
        std::vector<u8> ip(28 + d.size(), 0);
        ip[0] = 0x45;
        ip[2] = static_cast<u8>(ip.size() >> 8);
        ip[3] = static_cast<u8>(ip.size());
        ip[8] = 64;
        ip[9] = 17;
        ip[12] = ip[16] = 127;
        ip[15] = ip[19] = 1;
        // The header checksum is the complement of the 16-bit one's complement sum, taken while
        // its own field is still 0. For a 172-byte datagram the total length is 200 (0x00C8), the
        // words add up to 0x183DB, the carry folds that to 0x83DC, and the stored value is 0x7C23.
        u32 sum = 0;
        for (int i = 0; i < 20; i += 2) {
            sum += static_cast<u32>(ip[i] << 8 | ip[i + 1]);
        }
        sum = (sum & 0xFFFF) + (sum >> 16);
        sum = ~((sum & 0xFFFF) + (sum >> 16)) & 0xFFFF;
        ip[10] = static_cast<u8>(sum >> 8);
        ip[11] = static_cast<u8>(sum);
        ip[20] = ip[22] = static_cast<u8>(port >> 8);
        ip[21] = ip[23] = static_cast<u8>(port);
        ip[24] = static_cast<u8>((8 + d.size()) >> 8);
        ip[25] = static_cast<u8>(8 + d.size());
        memcpy(ip.data() + 28, d.data(), d.size());
        // Made-up times, 20 ms apart, instead of the real arrival times: packet 51 gets 1 s and
        // 20000 us. Captured and original length are equal, as nothing is cut off.
        const u32 rec[4] = {t / 50, (t % 50) * 20000, static_cast<u32>(ip.size()), static_cast<u32>(ip.size())};
        t++;
        fwrite(rec, 4, 4, f);
        fwrite(ip.data(), 1, ip.size(), f);
    }
    fclose(f);
}

// A final newline adds no extra entry, so the number of lines can be compared with the number of
// packets.
std::vector<std::string> Lines(const std::string &text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        out.push_back(line);
    }
    return out;
}

std::string LogText(const LogRecorder &log)
{
    std::string text;
    for (const audmsgtest::Line &l : log.Lines()) {
        text += l.text + "\n";
    }
    return text;
}

AcmQueHander *Que()
{
    return AudsQueHandlePtr();
}

void Post(const i16 *planes)
{
    // Takes a free node of the 8 ms pool, fills its header fields and copies the samples in behind
    // the header. Reads exactly kN samples, so planes must hold that many. A failed ASSERT leaves
    // only this function; the caller's loop goes on to its own checks.
    u32 err = 0;
    AcmStQueHeader *node = AcmQueGetEx(Que(), Q_RAW_DATA_8MS_E, &err, __FILE__, __LINE__);
    ASSERT_NE(nullptr, node);
    node->channelNum = 1;
    node->frameWord[0] = 5;
    node->samplesPerChannel = kN;
    memcpy(reinterpret_cast<u8 *>(node) + ACM_QUE_HEADER_SIZE, planes, kN * sizeof(i16));
    ASSERT_EQ(0u, AcmQuePostEx(Que(), node, Q_APA_OUT_F));
}

u32 ProCnt()
{
    // AUDAM's frame counter, read from the test's thread. Taking it before a tick and waiting for
    // that value plus one shows that the tick has been handled.
    return __atomic_load_n(&g_stAutoMixerInfo.ulAMProCnt, __ATOMIC_ACQUIRE);
}

// A real task loop registered under name.
class Loop {
public:
    Loop(const char *name, u32 (*handler)(TagMsgBlock *), void *(*entry)(void *)) : name_(name)
    {
        // Registered before the thread starts, so the task is known by the time its entry function
        // runs. The name is kept as a pointer and must outlive the object.
        EXPECT_EQ(0u, OsMsgRegTask(name, 0, handler));
        thread_ = std::thread([entry] { (void)entry(nullptr); });
    }
    ~Loop()
    {
        (void)OsMsgUnregTask(nullptr, 0, name_);
        // Waits for the entry function to return, which is why the task is unregistered first.
        thread_.join();
    }
    Loop(const Loop &) = delete;
    Loop &operator=(const Loop &) = delete;

private:
    const char *name_;
    std::thread thread_;
};

// The microphone in-port mixed into the stream ports of the given sites.
void MixerPorts(const std::vector<u32> &sites)
{
    // Both tables are cleared first, so no ports from elsewhere join the mix. This must happen
    // before AUDAM starts, as the mixer takes its ports from this record.
    AudSysXmlInfo *xml = AudmGetSysXmlInfo();
    memset(xml->mixInPort, 0, sizeof(xml->mixInPort));
    memset(xml->mixOutPort, 0, sizeof(xml->mixOutPort));
    AudAiMixInPort &in = xml->mixInPort[0];
    in.use[0] = in.use[1] = in.use[2] = 1;
    in.portId = AUDIO_INPORT_AUTO_MIC_ID;
    in.queueId = Q_MIC_AI_MIX_F;
    in.dataType = AUD_E_MIC_DATA;
    snprintf(in.portName, sizeof(in.portName), "mic");
    for (size_t i = 0; i < sites.size(); i++) {
        AudAiMixOutPort &out = xml->mixOutPort[i];
        out.valid = 1;
        // Site n has port 25 + n, so site 1 is port 26.
        out.portId = AUDIO_OUTPORT_STREAM1 + sites[i];
        out.stream = 1;
        // The map is indexed by position in the in-port list, not by port id: 0 is the microphone
        // entry filled in above, whose id is 31.
        out.map[0] = 1;
    }
    xml->mixInPortNum = 1;
    xml->mixOutPortNum = static_cast<u8>(sites.size());
}

// A send rtp stream at the first free slot, as the codec open makes it.
u32 OpenSendStream()
{
    // The slot given by the create call is repeated in the attributes and in the switch's forward
    // record, so all three name the same stream. Returns 0 on failure, which the caller asserts
    // against.
    NAEStream *stream = NAEStreamCreate(NAE_STREAM_RTP, NAE_STREAM_SEND);
    EXPECT_NE(nullptr, stream);
    if (stream == nullptr) {
        return 0;
    }
    NAEStreamAttr attr{};
    attr.type = NAE_STREAM_RTP;
    attr.direction = NAE_STREAM_SEND;
    attr.streamIndex = stream->slot;
    NAEStreamInit(stream, &attr);
    EXPECT_EQ(0u, AudSwhResetStreamForwardRecord(AUD_SWH_DIRECT_SND, AUD_SWH_TYPE_RTP, stream->slot));
    return stream->slot;
}

// RTP header fields are in network byte order. Neither reader checks the length, so the caller
// must make sure that the bytes are there.
u16 Be16(const std::vector<u8> &p, size_t at)
{
    return static_cast<u16>(p[at] << 8 | p[at + 1]);
}
u32 Be32(const std::vector<u8> &p, size_t at)
{
    return static_cast<u32>(p[at]) << 24 | static_cast<u32>(p[at + 1]) << 16 | static_cast<u32>(p[at + 2]) << 8 |
           p[at + 3];
}

TEST(SendRoadTest, ToneReachesTheServerOnAG722AndAPcmuSiteAndDecodesInFfmpeg)
{
    std::string dummy;
    // Both tools are tried here, before the engine process is started, so a missing one is
    // reported at once by name.
    ASSERT_TRUE(nuvi::testing::RunProgram({"ffmpeg", "-version"}, &dummy)) << "ffmpeg, the decoding peer, is missing";
    ASSERT_TRUE(nuvi::testing::RunProgram({"tshark", "-v"}, &dummy)) << "tshark, the dissecting peer, is missing";
    InEngineProcess([] {
        for (const char *lib : {"libnuvi_codec_g711.so", "libnuvi_codec_g722.so"}) {
            ASSERT_EQ(DYN_LIB_OK, DynLibraryMgrCreate(AUD_ENC_TEST_LIB_DIR, lib)) << lib;
        }
        ASSERT_EQ(0u, AudsInitSysQue());
        auto log = std::make_unique<LogRecorder>();
        AudsSetTraceOn(AUD_TRACE_INFO, 1);
        EngineTask ctrl("AUDCTRL");
        EngineTask mctrl("AUDMCTRL");
        // The two roads differ in codec, decoded rate and SNR floor, but share the time stamp step
        // of 160. Slot and port are 0 until they are assigned below.
        Road roads[2] = {
            {"g722", AUD_E_PROTOCOL_G722_64K, 1, 9, "G722/8000", 16000, 160, 25.0, 0, 0, {}},
            {"pcmu", AUD_E_PROTOCOL_G711U, 0, 0, "PCMU/8000", 8000, 160, 30.0, 0, 0, {}},
        };
        for (Road &r : roads) {
            r.slot = OpenSendStream();
            ASSERT_NE(0u, r.slot);
        }
        // The slots double as site numbers, so the streams have to be opened before the mixer
        // ports are laid out.
        MixerPorts({roads[0].slot, roads[1].slot});
        AudsSetTaskInitOk(AUD_TASK_AUDCTRL, 1);
        AudSwhSetStreams(&kSwhStreams);  // as the entry wires it
        // Declared before AUDAM and so destroyed after it: the task that produces the packets
        // stops before the one that sends them.
        Loop swh("AUDSWH", AudSwhMsgHandler, AudSwhTaskEntry);
        Loop am("AUDAM", AudAMMsgHandler, AudAMTaskEntry);
        ASSERT_TRUE(nuvi::testing::WaitFor(
            [] { return __atomic_load_n(&AudsGetTaskInfo()->loopRun[AUD_TASK_AUDAM], __ATOMIC_ACQUIRE) != 0; }));

        // The sites, released from their hold, their encode streams and the
        // stream start, as AUDCTRL sends them.
        for (Road &r : roads) {
            AudEncInfo info;
            // The structure travels as raw bytes, so clearing it also gives its padding and the
            // fields not set below a known value.
            memset(&info, 0, sizeof(info));
            info.siteIndex = r.slot;
            info.PTVal = r.pt;
            info.protocol = r.protocol;
            info.sampleRate = r.rateIdx;
            info.chnNum = 1;
            info.bitRate = 64;
            std::string data(reinterpret_cast<const char *>(&info), sizeof(info));
            // Pads the data to at least AUD_ENC_INFO_BYTES; the max keeps a larger structure from
            // being cut.
            data.resize(std::max<size_t>(data.size(), AUD_ENC_INFO_BYTES), '\0');
            AudioMsg add = audmsgtest::WithData(MSG_ADD_ENCODER, data);
            ASSERT_EQ(0u, AudsTransferMsg(AUD_TASK_AUDCTRL, AUD_TASK_AUDAM, &add, 1));
            AudioMsg hold = audmsgtest::Plain(MSG_ENC_HOLD, r.slot, 0);
            ASSERT_EQ(0u, AudsTransferMsg(AUD_TASK_AUDCTRL, AUD_TASK_AUDAM, &hold, 0));
            AudsCodecStreamInfo stream = {AUDS_CODEC_ENC_PORT_BASE + r.slot, r.slot};
            ASSERT_EQ(0u, AudsCodecStreamUpdateConfig(&stream, AUDS_CODEC_DIRECT_ENCODE, 1)) << r.name;
            AudioMsg start = audmsgtest::Plain(MSG_OUT_STREAM_START, AUDS_CODEC_ENC_PORT_BASE + r.slot, 1);
            ASSERT_EQ(0u, AudsTransferMsg(AUD_TASK_AUDCTRL, AUD_TASK_AUDAM, &start, 0));
        }
        // Read before the tick is sent; read afterwards, it could already include that tick, and
        // the wait for one more would never end.
        const u32 started = ProCnt();
        AudioMsg tick = audmsgtest::Plain(MSG_AM_PRO_DATA_TIMER);
        ASSERT_EQ(0u, AudsTransferMsg(AUD_TASK_AUDAI, AUD_TASK_AUDAM, &tick, 0));
        // AUDAM takes its messages in order: once the tick is counted, the
        // sites are made and their records may be read here.
        ASSERT_TRUE(nuvi::testing::WaitFor([started] { return ProCnt() == started + 1; }));
        // The counted tick only proves that AUDAM has taken its messages. The start flag and the
        // stream's stop flag are therefore polled instead of being read once.
        for (Road &r : roads) {
            ASSERT_NE(0u, AudEncGetSiteInfo(r.slot)->InUse) << r.name;
            const AudsCodecSiteUser *user = AudsCodecGetSiteUser(r.slot, AUDS_CODEC_DIRECT_ENCODE);
            ASSERT_NE(nullptr, user);
            ASSERT_TRUE(nuvi::testing::WaitFor([user] { return __atomic_load_n(&user->Start, __ATOMIC_ACQUIRE) != 0; }));
            NAEStream *stream = NAEStreamEntry(NAE_STREAM_SEND, NAE_STREAM_RTP, r.slot);
            ASSERT_TRUE(nuvi::testing::WaitFor([stream] { return stream->sendStopped.load() == 0; })) << r.name;
        }

        // ffmpeg listening on each site's port before the first packet.
        nuvi::testing::TempDir dir;
        Sender sender;
        sender.fd = socket(AF_INET, SOCK_DGRAM, 0);
        ASSERT_GE(sender.fd, 0);
        std::vector<std::unique_ptr<Ffmpeg>> readers;
        for (int k = 0; k < 2; k++) {
            // Chosen one road at a time: the first ffmpeg already holds its port here, so the
            // lookup cannot hand the same pair to the second.
            roads[k].port = FreePortPair();
            ASSERT_NE(0, roads[k].port);
            readers.push_back(std::make_unique<Ffmpeg>(dir, roads[k]));
            ASSERT_TRUE(readers.back()->Started());
            const u16 port = roads[k].port;
            ASSERT_TRUE(nuvi::testing::WaitFor([port] { return RxQueue(port) >= 0; })) << roads[k].name;
            sender.roads[k] = &roads[k];
        }
        ASSERT_EQ(0, NAESetStreamReadCallback(OnRead, &sender));

        // 10 s of the tone, frame by frame as the capture side drives AUDAM.
        const acmtest::Samples tone = acmtest::Tone(1000.0, 48000, kToneDbfs, kN * kFrames);
        // In lock step: one frame, one tick, then a wait until it is counted. Frames thus never
        // pile up in Q_APA_OUT_F, and the run is paced by the engine and not by a clock, so it
        // need not take 10 s.
        for (u32 f = 0; f < kFrames; f++) {
            const u32 before = ProCnt();
            Post(&tone[f * kN]);
            ASSERT_EQ(0u, AudsTransferMsg(AUD_TASK_AUDAI, AUD_TASK_AUDAM, &tick, 0));
            ASSERT_TRUE(nuvi::testing::WaitFor([before] { return ProCnt() == before + 1; })) << "frame " << f;
        }
        // Every packet handed over (the first 25 of a site are dropped), and
        // ffmpeg has read them all.
        ASSERT_TRUE(nuvi::testing::WaitFor([&] {
            std::lock_guard<std::mutex> lock(sender.mutex);
            return roads[0].packets.size() >= 470 && roads[1].packets.size() >= 470;
        })) << roads[0].packets.size() << " and " << roads[1].packets.size() << " packets; log:\n" << LogText(*log);
        for (const Road &r : roads) {
            // SIGINT ends ffmpeg's reading, so its queue must be empty before Stop. If ffmpeg has
            // died, RxQueue gives -1 and this check fails.
            const u16 port = r.port;
            EXPECT_TRUE(nuvi::testing::WaitFor([port] { return RxQueue(port) == 0; })) << r.name;
        }
        (void)NAESetStreamReadCallback(nullptr, nullptr);
        // Comes after the callback is taken off, since OnRead sends on this descriptor.
        close(sender.fd);

        for (int k = 0; k < 2; k++) {
            Road &r = roads[k];
            SCOPED_TRACE(r.name);
            const acmtest::Samples pcm = readers[k]->Stop();
            // 10 s of packets less the start gate and the first 25 the site drops.
            EXPECT_GE(r.packets.size(), 470u);
            // 10 s in 20 ms packets are at most 500; less the 25 dropped ones that is 475, and the
            // lower bound of 470 leaves 5 for the start gate.
            EXPECT_LE(r.packets.size(), 500u);
            // The window measured below ends at second 8, so 9 s of samples keep it inside the
            // decoded data.
            ASSERT_GE(pcm.size(), static_cast<size_t>(r.rate) * 9) << "decoded samples";
            const size_t from = r.rate;  // after the first second
            const size_t count = static_cast<size_t>(r.rate) * 7;
            const double freq = acmtest::ToneFrequency(pcm, r.rate, from, count, 980.0, 1020.0);
            EXPECT_NEAR(1000.0, freq, 2.0);
            // The source at the decoded rate: the tone at the level and phase
            // it has there (one least-squares fit), then the aligned SNR.
            double sc = 0, cc = 0;
            // Correlates the decoded samples with a sine and a cosine of 1 kHz. The 7 s window
            // holds exactly 7000 periods, so the two are orthogonal: A * sin(w + p) gives sc = A *
            // cos(p) * count / 2 and cc = A * sin(p) * count / 2, from which amplitude and phase
            // follow. Using the absolute index i makes the phase that of sample 0, where the
            // reference tone starts.
            for (size_t i = from; i < from + count; i++) {
                const double w = 2.0 * M_PI * 1000.0 * static_cast<double>(i) / r.rate;
                sc += pcm[i] * std::sin(w);
                cc += pcm[i] * std::cos(w);
            }
            const double amp = 2.0 * std::sqrt(sc * sc + cc * cc) / static_cast<double>(count);
            const double phase = std::atan2(cc, sc);
            const double fullScale = 32767.0;
            // At -12 dBFS the amplitude is about 8231; the codecs and the microphone path may
            // shift the level by up to 3 dB either way.
            EXPECT_NEAR(kToneDbfs, 20.0 * std::log10(amp / fullScale), 3.0) << "tone level";
            const acmtest::Samples source =
                acmtest::Tone(1000.0, r.rate, 20.0 * std::log10(amp / fullScale), pcm.size(), phase);
            // The reference has the fitted level, so a plain gain change does not lower the SNR.
            // The third argument is one period of the tone: 16 samples at 16 kHz, 8 at 8 kHz.
            const acmtest::Aligned a = acmtest::AlignedSnr(source, pcm, r.rate / 1000, from, count);
            EXPECT_GE(a.snrDb, r.minSnr) << "delay " << a.delay;
            printf("%s: %zu packets, %zu samples decoded, tone %.2f Hz, SNR %.1f dB\n", r.name, r.packets.size(),
                   pcm.size(), freq, a.snrDb);

            // The same datagrams through tshark.
            const std::string pcap = dir.file(std::string(r.name) + ".pcap");
            WritePcap(pcap, r.packets, r.port);
            std::string out;
            ASSERT_TRUE(nuvi::testing::RunProgram({"tshark", "-n", "-r", pcap, "-d",
                                                   "udp.port==" + std::to_string(r.port) + ",rtp", "-T", "fields",
                                                   "-e", "rtp.seq", "-e", "rtp.timestamp", "-e", "rtp.p_type",
                                                   "-e", "_ws.malformed", "-e", "_ws.expert.severity"},
                                                  &out));
            // One tab-separated row per datagram, in the order of the -e options; the port has to
            // be declared as RTP with -d because it is picked at run time.
            const std::vector<std::string> rows = Lines(out);
            ASSERT_EQ(r.packets.size(), rows.size());
            long lastSeq = -1;
            long long lastTs = -1;
            for (size_t i = 0; i < rows.size(); i++) {
                std::istringstream in(rows[i]);
                std::string seq, ts, pt, malformed;
                std::getline(in, seq, '\t');
                std::getline(in, ts, '\t');
                std::getline(in, pt, '\t');
                std::getline(in, malformed, '\t');
                // An empty sequence field means that tshark did not dissect the datagram as RTP;
                // it would also make stol throw.
                ASSERT_FALSE(seq.empty()) << "row " << i << ": " << rows[i];
                EXPECT_TRUE(malformed.empty()) << "row " << i << ": " << rows[i];
                EXPECT_EQ(std::to_string(r.pt), pt) << "row " << i;
                const long s = std::stol(seq);
                const long long t = std::stoll(ts);
                // -1 marks the first row, which has no predecessor.
                if (lastSeq >= 0) {
                    // Sequence numbers wrap at 16 bits, so 65535 is followed by 0. Time stamps
                    // wrap at 32: 0xFFFFFFF0 plus 160 gives 0x90, computed in 64 bits and then
                    // masked.
                    EXPECT_EQ((lastSeq + 1) & 0xFFFF, s) << "row " << i;
                    EXPECT_EQ((lastTs + r.tsStep) & 0xFFFFFFFFll, t) << "row " << i;
                }
                lastSeq = s;
                lastTs = t;
            }
            std::string expert;
            ASSERT_TRUE(nuvi::testing::RunProgram(
                {"tshark", "-n", "-r", pcap, "-d", "udp.port==" + std::to_string(r.port) + ",rtp", "-Y", "_ws.malformed"},
                &expert));
            // The filter prints malformed packets only, so a good capture gives no output.
            EXPECT_EQ("", expert);
            // 12 bytes is the fixed RTP header, which covers the SSRC at offset 8 and the sequence
            // number at offset 2 read next.
            ASSERT_GE(r.packets.front().size(), 12u);
            EXPECT_EQ(0x56781234u, Be32(r.packets.front(), 8));
            // The dropped packets use up sequence numbers 0 to 24, so the first one handed over
            // carries 25.
            EXPECT_EQ(25u, Be16(r.packets.front(), 2));
        }
    });
}

}  // namespace
