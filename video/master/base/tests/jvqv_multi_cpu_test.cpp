// Engine messages to the other video chip: what leaves through the OS
// message layer for a slave CPU (5), in its compact, plain, marked and
// shared-memory forms, the unpacking of a marked payload on the receiving
// side and the release of shared memory by the receiver's notice.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "jvqv_test_support.h"
#include "nuvi_testing_msg.h"
#include "nuvi_testing_services.h"
#include "os_shmem.h"

namespace {

using jvqvtest::LoggedRoots;
using nuvi::testing::ExpectChildPasses;
using nuvi::testing::TaskLoop;
using Bytes = std::vector<u8>;

constexpr u32 kSlaveCpu = 5;
constexpr u32 kMsgType = 1;
constexpr u32 kMsgBufSize = 5u << 20;  // room for the 5 MB large-data message
constexpr u16 kBigData = 0xE001;
constexpr u16 kBigDataHeld = 0xA008;

const char kTwoChips[] =
    "<terminal terminal=\"10\" current_chip=\"1\">\n  <chip isMaster=\"true\">1</chip>\n"
    "  <chip isMaster=\"false\">5</chip>\n</terminal>\n";

// One block as a receiving task saw it.
struct Seen {
    std::string recvProc, recvTask, sendTask;
    u32 msgId = 0;
    u32 option = 0;
    u32 typeWord = 0;  // block word 152
    u16 engineId = 0;  // the engine message id as the receiving task parses it
    Bytes payload;     // the bytes behind the data pointer
};

class Catcher {
public:
    void Take(const TagMsgBlock *b)
    {
        Seen s;
        s.recvProc.assign(b->recvProcName, strnlen(b->recvProcName, OS_MSG_NAME_LEN));
        s.recvTask.assign(b->recvTaskName, strnlen(b->recvTaskName, OS_MSG_NAME_LEN));
        s.sendTask.assign(b->sendTaskName, strnlen(b->sendTaskName, OS_MSG_NAME_LEN));
        s.msgId = b->msgId;
        s.option = b->option;
        std::memcpy(&s.typeWord, &b->reserved[56], sizeof(s.typeWord));
        JVQV_S_MESSAGE parsed{};
        (void)ParseSimpleMsg(b, &parsed);
        s.engineId = parsed.usMsgID;
        if (b->data != nullptr) {
            const u8 *p = static_cast<const u8 *>(b->data);
            s.payload.assign(p, p + b->dataLen);
        }
        std::lock_guard<std::mutex> lock(mutex_);
        seen_.push_back(s);
    }
    std::vector<Seen> All()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return seen_;
    }
    bool WaitCount(size_t n)
    {
        return nuvi::testing::WaitFor([&] { return All().size() >= n; });
    }

private:
    std::mutex mutex_;
    std::vector<Seen> seen_;  // guarded by mutex_
};

// The receiving tasks: side 0 stands for VCTL on the slave CPU, side 1 for the proxy.
template <int N>
Catcher &Side()
{
    static Catcher c;
    return c;
}

template <int N>
u32 Catch(TagMsgBlock *b)
{
    Side<N>().Take(b);
    return 0;
}

Catcher &VctlSide() { return Side<0>(); }
Catcher &ProxySide() { return Side<1>(); }
constexpr OsMsgHandler VctlHandler = Catch<0>;
constexpr OsMsgHandler ProxyHandler = Catch<1>;

// Master CPU 1 with a slave CPU 5 (or the master alone), and two type-1 buffers of 5 MB.
void StageTwoChips(const LoggedRoots &roots, const char *terminal = kTwoChips)
{
    const std::string dir = roots.Tmp().file("video");
    jvqvtest::StageVideoDir(dir, jvqvtest::StartTasks({ "VCTL" }), terminal);
    ASSERT_EQ(0u, InitVideoConfigPath(dir.c_str()));
    ASSERT_EQ(0u, NuviVideoInitTerminalInfo());
    ASSERT_EQ(terminal == kTwoChips ? kSlaveCpu : 0u, NuviVideoGetSlaveCpuId());
    ASSERT_EQ(1u, JVQV_GetLocalCpuId());
    const std::string xml =
        "<video_memmory_queue terminal=\"10\"><platform chip=\"1\"><item name=\"QMSG\"><a>1</a><b>1</b><c>2</c><d>" +
        std::to_string(kMsgBufSize) + "</d><e>0</e></item></platform></video_memmory_queue>";
    const std::string path = dir + "/nuvi_video_memory_queue.xml";
    nuvi::testing::WriteFile(path, xml);
    ASSERT_EQ(0u, NuviVideoInitMemQueue(path.c_str(), static_cast<u32>(path.size() + 1)));
    ASSERT_EQ(0u, JVQV_CreateQueue());
}

u32 FreeMsgBuffers()
{
    return JVQV_GetQueueTblPtr()[kMsgType].curCount;
}

// A type-1 buffer holding n bytes of a counting pattern.
u8 *FilledBuffer(u32 n)
{
    u8 *buf = static_cast<u8 *>(JVQV_GetBuffer(kMsgType, n));
    EXPECT_NE(nullptr, buf);
    if (buf != nullptr) {
        for (u32 i = 0; i < n; ++i) {
            buf[i] = static_cast<u8>(i * 7 + 3);
        }
    }
    return buf;
}

TagJvqvSmsg Msg(u16 id, u32 kind = 0, const void *buf = nullptr, u32 len = 0)
{
    TagJvqvSmsg m{};
    m.kind = kind;
    m.routeWord = kind == 1 ? kMsgType : JVQV_ROUTE_PLAIN;
    m.usMsgID = id;
    m.usSubMsgID = 9;
    m.ulParam1 = buf != nullptr ? reinterpret_cast<u64>(buf) : 0x1122334455667788ull;
    m.ulParam2 = kind == 1 ? len : 0xABCD00000042ull;
    return m;
}

template <typename T>
T At(const Bytes &b, size_t off)
{
    T v{};
    EXPECT_LE(off + sizeof(T), b.size());
    if (off + sizeof(T) <= b.size()) {
        std::memcpy(&v, b.data() + off, sizeof(T));
    }
    return v;
}

TEST(JvqvOtherCpuTest, PlainAndDataMessagesLeaveInTheirWireForms)
{
    ExpectChildPasses([] {
        LoggedRoots roots;
        roots.Start();
        StageTwoChips(roots);
        TaskLoop vctl("VCTL", VctlHandler);

        // Plain messages: the compact ids as 16 bytes, the others as the 24-byte engine message.
        struct Plain {
            u16 id;
            u32 len;
        };
        const Plain plains[] = { { 0xA017, 16 }, { 0x2040, 24 }, { 0x2069, 16 }, { 0x205A, 16 } };
        for (const Plain &p : plains) {
            TagJvqvSmsg m = Msg(p.id);
            EXPECT_EQ(0u, NuviVideoSendMsgDiffCpu(TASKIDX_VIO, kSlaveCpu, TASKIDX_VCTL, 0, &m)) << p.id;
        }
        ASSERT_TRUE(VctlSide().WaitCount(4));
        std::vector<Seen> seen = VctlSide().All();
        for (size_t i = 0; i < 4; ++i) {
            SCOPED_TRACE(plains[i].id);
            const Seen &s = seen[i];
            EXPECT_EQ(plains[i].id, s.msgId);
            EXPECT_EQ("VIO", s.sendTask);
            EXPECT_EQ("VCTL", s.recvTask);
            ASSERT_EQ(plains[i].len, s.payload.size());
            EXPECT_EQ(TASKIDX_VIO, At<u32>(s.payload, 0));
            EXPECT_EQ(plains[i].id, At<u16>(s.payload, 4));
            EXPECT_EQ(9u, At<u16>(s.payload, 6));
            if (plains[i].len == 16) {
                EXPECT_EQ(0x55667788u, At<u32>(s.payload, 8));  // parameter 1 narrowed
                EXPECT_EQ(0x42u, At<u32>(s.payload, 12));
            } else {
                EXPECT_EQ(0x1122334455667788ull, At<u64>(s.payload, 8));
                EXPECT_EQ(0x42u, At<u32>(s.payload, 16));
            }
        }

        // Kind 1: the marked 24-byte head, then the buffer's bytes; the buffer goes back to its heap.
        const u32 freeBefore = FreeMsgBuffers();
        u8 *buf = FilledBuffer(300);
        ASSERT_NE(nullptr, buf);
        const Bytes data(buf, buf + 300);
        TagJvqvSmsg withData = Msg(0x2031, 1, buf, 300);
        ASSERT_EQ(0u, NuviVideoSendMsgDiffCpu(TASKIDX_VCODEC, kSlaveCpu, TASKIDX_VCTL, 0, &withData));
        EXPECT_EQ(freeBefore, FreeMsgBuffers());
        ASSERT_TRUE(VctlSide().WaitCount(5));
        const Seen marked = VctlSide().All()[4];
        ASSERT_EQ(324u, marked.payload.size());
        EXPECT_EQ(TASKIDX_VCODEC, At<u32>(marked.payload, 0));
        EXPECT_EQ(0x2031u, At<u16>(marked.payload, 4));
        EXPECT_EQ(0xC0FFEEull, At<u64>(marked.payload, 8));
        EXPECT_EQ(kMsgType, At<u32>(marked.payload, 16));
        EXPECT_EQ(kMsgType, marked.typeWord);
        EXPECT_EQ(data, Bytes(marked.payload.begin() + 24, marked.payload.end()));

        // The receiving side: the same bytes in a new buffer of the head's type.
        JVQV_S_MESSAGE got{};
        ASSERT_EQ(0u, ParseSlaveMsg(static_cast<u32>(marked.payload.size()), marked.payload.data(), &got));
        EXPECT_EQ(TASKIDX_VCODEC, got.ulSenderPid);
        EXPECT_EQ(0x2031u, got.usMsgID);
        EXPECT_EQ(9u, got.usSubMsgID);
        ASSERT_EQ(300u, got.ulParam2);
        EXPECT_EQ(freeBefore - 1, FreeMsgBuffers());
        const u8 *unpacked = reinterpret_cast<const u8 *>(got.ulParam1);
        EXPECT_EQ(data, Bytes(unpacked, unpacked + 300));
        EXPECT_EQ(1u, JVQV_ReturnBuffer(reinterpret_cast<void *>(got.ulParam1), 300, kMsgType));

        // Data that do not fit behind the head of the staging buffer: refused, the buffer stays out.
        u8 *big = FilledBuffer(4000000);
        ASSERT_NE(nullptr, big);
        TagJvqvSmsg tooBig = Msg(0x2031, 1, big, 4000000);
        EXPECT_EQ(JVQV_INVALID_U32, NuviVideoSendMsgDiffCpu(TASKIDX_VCODEC, kSlaveCpu, TASKIDX_VCTL, 0, &tooBig));
        EXPECT_EQ(freeBefore - 1, FreeMsgBuffers());
        const JVQV_S_MESSAGE exact{ TASKIDX_VCODEC, 0x2031, 0, reinterpret_cast<u64>(big), 4000000 - 24, {} };
        u32 written = 0;
        std::vector<u8> staging(4000000);
        EXPECT_EQ(0u, NuviVideoTransferMsgData(staging.data(), 4000000, &written, &exact, kMsgType));
        EXPECT_EQ(4000000u, written);  // the last byte that fits

        // 0xA008 is never sent: it answers 1 and its buffer stays with the caller.
        TaskLoop proxy("VideoProxyTask", ProxyHandler);
        const JVQV_S_MESSAGE held{ TASKIDX_VCODEC, kBigDataHeld, 0, reinterpret_cast<u64>(big), 300, {} };
        EXPECT_EQ(1u, NuviVideoCpuSendMsgWithData(TASKIDX_VCODEC, kSlaveCpu, TASKIDX_VCTL, 0, kMsgType, &held));
        TagJvqvSmsg heldMsg = Msg(kBigDataHeld, 1, big, 300);
        EXPECT_NE(0u, NuviVideoSendMsgDiffCpu(TASKIDX_VCODEC, kSlaveCpu, TASKIDX_VCTL, 0, &heldMsg));
        EXPECT_EQ(freeBefore - 1, FreeMsgBuffers());
        EXPECT_EQ(1u, JVQV_ReturnBuffer(big, 4000000, kMsgType));

        // Refusals, nothing sent: no record, unknown names, another receiver process.
        struct Refusal {
            const char *name;
            u32 sender, receiver, selector, expect;
        };
        const Refusal refusals[] = {
            { "unknown sender task", 2, TASKIDX_VCTL, 0, 1 },
            { "unknown receiver task", TASKIDX_VIO, 2, 0, 1 },
            { "receiver process other than VIDEO", TASKIDX_VIO, TASKIDX_VCTL, 1, JVQV_INVALID_U32 },
        };
        for (const Refusal &r : refusals) {
            TagJvqvSmsg m = Msg(0x2040);
            EXPECT_EQ(r.expect, NuviVideoSendMsgDiffCpu(r.sender, kSlaveCpu, r.receiver, r.selector, &m)) << r.name;
        }
        EXPECT_EQ(1u, NuviVideoSendMsgDiffCpu(TASKIDX_VIO, kSlaveCpu, TASKIDX_VCTL, 0, nullptr));
        const JVQV_S_MESSAGE noData{ TASKIDX_VCODEC, 0x2031, 0, 0, 10, {} };
        EXPECT_EQ(1u, NuviVideoCpuSendMsgWithData(TASKIDX_VCODEC, kSlaveCpu, TASKIDX_VCTL, 0, kMsgType, &noData));
        EXPECT_EQ(1u, NuviVideoCpuSendMsgWithData(TASKIDX_VCODEC, kSlaveCpu, TASKIDX_VCTL, 0, kMsgType, nullptr));
        const JVQV_S_MESSAGE toNobody{ TASKIDX_VCODEC, 0x2031, 0, reinterpret_cast<u64>(buf), 10, {} };
        EXPECT_EQ(1u, NuviVideoCpuSendMsgWithData(TASKIDX_VCODEC, kSlaveCpu, 2, 0, kMsgType, &toNobody));
        // JVQV_SendMsg hands a message for another CPU to the same sender.
        TagJvqvSmsg viaSendMsg = Msg(0x2040);
        EXPECT_EQ(0u, JVQV_SendMsg(1, TASKIDX_VIO, kSlaveCpu, TASKIDX_VCTL, &viaSendMsg));
        ASSERT_TRUE(VctlSide().WaitCount(6));
        EXPECT_EQ(6u, VctlSide().All().size());
        EXPECT_TRUE(ProxySide().All().empty());
        const std::string log = roots.VideoLog();
        EXPECT_NE(std::string::npos, log.find("NuviVideoCpuSendMsgWithData send fail! msgId[8241]"));
        EXPECT_NE(std::string::npos, log.find("search recvtask name fail"));
    });
}

// On this platform the OS layer hands a block for another CPU to this process's task of that name: with one
// chip nothing may leave, or the local task would take a message meant for another chip.
TEST(JvqvOtherCpuTest, ATerminalWithOneChipSendsNothingToAnotherCpu)
{
    ExpectChildPasses([] {
        LoggedRoots roots;
        roots.Start();
        StageTwoChips(roots, jvqvtest::kTerminalOneChip);
        TaskLoop vctl("VCTL", VctlHandler);
        const u32 freeBefore = FreeMsgBuffers();
        u8 *buf = FilledBuffer(300);
        ASSERT_NE(nullptr, buf);
        TagJvqvSmsg plain = Msg(0x2040);
        TagJvqvSmsg withData = Msg(0x2031, 1, buf, 300);
        EXPECT_EQ(1u, NuviVideoSendMsgDiffCpu(TASKIDX_VIO, kSlaveCpu, TASKIDX_VCTL, 0, &plain));
        EXPECT_EQ(1u, NuviVideoSendMsgDiffCpu(TASKIDX_VCODEC, kSlaveCpu, TASKIDX_VCTL, 0, &withData));
        EXPECT_NE(0u, JVQV_SendMsg(1, TASKIDX_VIO, kSlaveCpu, TASKIDX_VCTL, &plain));
        EXPECT_EQ(freeBefore - 1, FreeMsgBuffers());  // the buffer stays with the caller
        // A message on this CPU comes after them: once it arrived, nothing else did.
        TagJvqvSmsg marker = Msg(0x2041);
        ASSERT_EQ(0u, JVQV_SendMsg(1, TASKIDX_VIO, 1, TASKIDX_VCTL, &marker));
        ASSERT_TRUE(VctlSide().WaitCount(1));
        ASSERT_EQ(1u, VctlSide().All().size());
        EXPECT_EQ(0x2041u, VctlSide().All()[0].engineId);
        EXPECT_EQ(1u, JVQV_ReturnBuffer(buf, 300, kMsgType));
    });
}

TEST(JvqvOtherCpuTest, MarkedPayloadsAreUnpackedOnlyWhenWhole)
{
    ExpectChildPasses([] {
        LoggedRoots roots;
        roots.Start();
        StageTwoChips(roots);
        Bytes wire(24 + 40, 0x5A);
        const u32 head[] = { TASKIDX_VIO, 0x2031u | (4u << 16) };
        std::memcpy(wire.data(), head, sizeof(head));
        const u64 marker = JVQV_DATA_MARKER;
        std::memcpy(wire.data() + 8, &marker, sizeof(marker));
        std::memcpy(wire.data() + 16, &kMsgType, sizeof(kMsgType));
        auto with = [&](size_t off, u32 v) {
            Bytes b = wire;
            std::memcpy(b.data() + off, &v, sizeof(v));
            return b;
        };
        struct Case {
            const char *name;
            Bytes payload;
            u32 len;
        };
        const u32 free = FreeMsgBuffers();
        const std::vector<Case> refused = {
            { "shorter than the head", wire, 23 },
            { "no marker", with(8, 0xC0FFEF), 64 },
            { "unknown buffer type", with(16, 0), 64 },
            { "buffer type beyond the table", with(16, 24), 64 },
            { "head only, no data", wire, 24 },
        };
        for (const Case &c : refused) {
            JVQV_S_MESSAGE out{};
            EXPECT_EQ(1u, ParseSlaveMsg(c.len, c.payload.data(), &out)) << c.name;
            EXPECT_EQ(0u, out.ulParam1) << c.name;
        }
        JVQV_S_MESSAGE out{};
        EXPECT_EQ(1u, ParseSlaveMsg(64, nullptr, &out));
        EXPECT_EQ(1u, ParseSlaveMsg(64, wire.data(), nullptr));
        // More data than a buffer of the type holds.
        Bytes huge(24 + kMsgBufSize + 1, 1);
        std::memcpy(huge.data(), wire.data(), 24);
        EXPECT_EQ(1u, ParseSlaveMsg(static_cast<u32>(huge.size()), huge.data(), &out));
        EXPECT_EQ(free, FreeMsgBuffers());

        ASSERT_EQ(0u, ParseSlaveMsg(64, wire.data(), &out));
        EXPECT_EQ(4u, out.usSubMsgID);
        EXPECT_EQ(40u, out.ulParam2);
        EXPECT_EQ(free - 1, FreeMsgBuffers());
        EXPECT_EQ(1u, JVQV_ReturnBuffer(reinterpret_cast<void *>(out.ulParam1), 40, kMsgType));
    });
}

// The release notice as the OS layer delivers it to an engine task.
TagMsgBlock Notice(const OsShmInfo *info, u32 len, u32 uid = 0)
{
    TagMsgBlock b{};
    std::memcpy(b.recvProcName, JVQV_PROC_NAME, sizeof(JVQV_PROC_NAME));
    std::memcpy(b.recvTaskName, "VCODEC", 7);
    b.msgId = BSP_MSC_FREE_ASHMEM_MSG;
    b.uid = uid;
    b.dataLen = len;
    b.data = const_cast<OsShmInfo *>(info);
    return b;
}

bool RegionExists(const char *name)
{
    OsShmInfo probe{};
    const int ret = OsSharememGetHandle(name, &probe);
    if (ret == 0) {
        (void)munmap(probe.address, probe.size);  // our view only: the name stays
    }
    return ret == 0;
}

TEST(JvqvOtherCpuTest, LargeDataTravelInSharedMemoryUntilTheReleaseNotice)
{
    ExpectChildPasses([] {
        LoggedRoots roots;
        roots.Start();
        StageTwoChips(roots);
        TaskLoop proxy("VideoProxyTask", ProxyHandler);
        TaskLoop codec("VCODEC", JVQV_CODECHandler);

        const u32 freeBefore = FreeMsgBuffers();
        u8 *buf = FilledBuffer(kMsgBufSize);
        ASSERT_NE(nullptr, buf);
        TagJvqvSmsg m = Msg(kBigData, 1, buf, kMsgBufSize);
        ASSERT_EQ(0u, NuviVideoSendMsgDiffCpu(TASKIDX_VCODEC, kSlaveCpu, TASKIDX_VCTL, 0, &m));
        EXPECT_EQ(freeBefore, FreeMsgBuffers());  // the bytes are in shared memory now
        ASSERT_TRUE(ProxySide().WaitCount(1));
        const Seen s = ProxySide().All()[0];
        EXPECT_EQ(kBigData, s.msgId);
        EXPECT_EQ("VideoProxyTask", s.recvTask);
        EXPECT_EQ(7u, s.option & 0xF);  // a shared-memory descriptor
        ASSERT_EQ(sizeof(OsShmInfo), s.payload.size());
        OsShmInfo desc;
        std::memcpy(&desc, s.payload.data(), sizeof(desc));
        EXPECT_EQ(16u + kMsgBufSize, desc.size);
        EXPECT_EQ(0, std::strncmp(desc.name, "videoserver" OS_SHAREMEM_NAME_MARK, 19)) << desc.name;

        // The receiver's view: the short head (u32 marker, u32 type), then the data.
        OsShmInfo view{};
        ASSERT_EQ(0, OsSharememGetHandle(desc.name, &view));
        const u8 *mem = static_cast<const u8 *>(view.address);
        const u32 shortHead[4] = { TASKIDX_VCODEC, kBigData | (9u << 16), JVQV_DATA_MARKER, kMsgType };
        EXPECT_EQ(0, std::memcmp(mem, shortHead, sizeof(shortHead)));
        Bytes expect(kMsgBufSize);
        for (u32 i = 0; i < kMsgBufSize; ++i) {
            expect[i] = static_cast<u8>(i * 7 + 3);
        }
        EXPECT_EQ(0, std::memcmp(mem + 16, expect.data(), kMsgBufSize));
        ASSERT_EQ(0, munmap(view.address, view.size));

        // Notices that free nothing: a wrong length, another user's, a name not sent.
        const TagMsgBlock shortNotice = Notice(&desc, 111);
        EXPECT_EQ(1u, NuviVideoFreeOsShmInfo(&shortNotice));
        const TagMsgBlock foreign = Notice(&desc, sizeof(desc), static_cast<u32>(getuid()) + 4242);
        EXPECT_EQ(1u, NuviVideoFreeOsShmInfo(&foreign));
        OsShmInfo other = desc;
        std::memcpy(other.name, "videoserver_ashmem#0.0", 23);
        const TagMsgBlock unknown = Notice(&other, sizeof(other));
        EXPECT_EQ(1u, NuviVideoFreeOsShmInfo(&unknown));
        EXPECT_EQ(1u, NuviVideoFreeOsShmInfo(nullptr));
        EXPECT_TRUE(RegionExists(desc.name));

        // The notice through the codec task's queue frees the block, once.
        TagMsgBlock notice = Notice(&desc, sizeof(desc));
        ASSERT_EQ(0u, OsMsgAsynSend(&notice));
        EXPECT_TRUE(nuvi::testing::WaitFor([&] { return !RegionExists(desc.name); }));
        const TagMsgBlock again = Notice(&desc, sizeof(desc));
        EXPECT_EQ(1u, NuviVideoFreeOsShmInfo(&again));

        // 41,943,017 data bytes and the head pass 0x2800000: refused before anything is read or made.
        const JVQV_S_MESSAGE tooLarge{ TASKIDX_VCODEC, kBigData, 0, reinterpret_cast<u64>(buf), 41943017, {} };
        EXPECT_EQ(1u, NuviVideoCpuSendMsgWithData(TASKIDX_VCODEC, kSlaveCpu, TASKIDX_VCTL, 0, kMsgType, &tooLarge));
        EXPECT_EQ(1u, ProxySide().All().size());

        const std::string log = roots.VideoLog();
        for (const std::string &text :
             { std::string("OsSharememCreate shmInfo.name=") + desc.name, std::string("pInMsg->dataLen[111] error"),
               std::string("can't find os ashm mem: videoserver_ashmem#0.0"),
               std::string("can't find os ashm mem: ") + desc.name, std::string("dataLen=41943017 error") }) {
            EXPECT_NE(std::string::npos, log.find(text)) << text;
        }
    });
}

}  // namespace
