// The image task: AI outputs connected through VIMG, pictures written to a
// real sharing queue and read by a test consumer, pictures given back and
// their images released, disconnects and queue teardown, refused frames,
// the listings, and the encoder half of the OS layer's image callbacks.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>

#include <cstring>
#include <deque>
#include <fstream>
#include <string>
#include <vector>

#include "jvqv_ctrl_records.h"
#include "jvqv_img_rig.h"
#include "jvqv_test_support.h"
#include "nuvi_testing_msg.h"
#include "nuvi_testing_services.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif

namespace {

using jvqvimg::Frame;
using jvqvimg::HandleBuffer;
using jvqvimg::Rig;
using jvqvimg::WaitUntil;
using nuvi::testing::ExpectChildPasses;

// The thread name "AI_OUT_150" and the numbers 151 and 152 in the expected log texts follow from
// this value, so they change together.
constexpr u32 kImgNo = 150;
constexpr u32 kW = 1280;
constexpr u32 kH = 720;
constexpr u32 kPicBytes = kW * kH * 3 / 2;  // 1,382,400

// Message system, logs and the rig in the child's temporary roots.
struct Fixture {
    // Members are destroyed in reverse order, so the rig stops VIMG while the message system and
    // the temporary roots still exist. Keep roots above rig.
    jvqvtest::LoggedRoots roots;
    Rig rig;
    // Returns void because the ASSERT macros leave the function with a plain return.
    void Start()
    {
        roots.Start();
        const std::string dir = roots.Tmp().file("video");
        ASSERT_EQ(0, mkdir(dir.c_str(), 0755));
        std::string why;
        ASSERT_TRUE(rig.Start(dir, "vimg", &why)) << why;
    }
    // A four-picture queue connected to output eng (image number kImgNo); 0 on failure.
    static u32 Connect(u32 eng)
    {
        // Each buffer has to hold the picture head as well as the picture behind it.
        const u32 q = Rig::MakeQueue(4, kPicBytes + JVQV_AI_PIC_HEAD_LEN);
        // Nothing is posted when the queue could not be made. Waiting for the connection matters
        // because VIMG handles the message on its own thread, and a picture offered earlier would
        // be refused.
        const bool ok = q != 0 && Rig::PostConnect(1, eng, q, kImgNo) && Rig::WaitConnected(eng, true);
        EXPECT_TRUE(ok) << eng;
        return ok ? q : 0;
    }
    static void Disconnect(u32 eng)
    {
        // Once this wait ends, the return thread is gone too, so the tests can check the counters
        // and the map right afterwards.
        EXPECT_TRUE(Rig::PostConnect(0, eng, 0, 0) && Rig::WaitConnected(eng, false)) << eng;
    }
};

// What the consumer read: the head and the bytes behind it.
struct Read {
    // buf stays with the consumer until the test frees it; head and bytes are copies and remain
    // valid after that.
    OsShmBuffer *buf = nullptr;
    JvqvAiPicHead head{};
    std::vector<u8> bytes;
};

// Takes one buffer from the queue as the consumer does.
bool ConsumeOne(u32 queueId, Read *out)
{
    OsShmBuffer *bufs[1] = {};
    // An empty queue gives a count other than 1 and so false, which the refusal test uses to show
    // that nothing was sent.
    const u32 n = OsShmAdvancedReadBulkQueue(queueId, 0, bufs, 1);
    if (n != 1 || bufs[0]->dataLen < JVQV_AI_PIC_HEAD_LEN) {
        return false;
    }
    out->buf = bufs[0];
    std::memcpy(&out->head, bufs[0]->pData, sizeof(out->head));
    // dataLen counts the head as well, so the picture is what lies between the head length and
    // dataLen.
    out->bytes.assign(bufs[0]->pData + JVQV_AI_PIC_HEAD_LEN, bufs[0]->pData + bufs[0]->dataLen);
    return true;
}

// The consumer hands a picture back: state 2, then into the pool.
void GiveBack(OsShmBuffer *buf, u32 state = JVQV_AI_PIC_RETURNED)
{
    // The state must be written before the buffer is freed, because from then on the buffer is no
    // longer the consumer's to write.
    std::memcpy(buf->pData + offsetof(JvqvAiPicHead, state), &state, sizeof(state));
    ASSERT_EQ(0, OsShmAdvancedMemFreeBuffer(buf));
}

// Read once the engine has let the buffer go: a peek into the free pool,
// past the poison AddressSanitizer keeps on a freed buffer.
u32 StateNow(const OsShmBuffer *buf)
{
    u32 state;
    u8 *at = buf->pData + offsetof(JvqvAiPicHead, state);
#if defined(__SANITIZE_ADDRESS__)
    // __asan_region_is_poisoned returns the first poisoned address, or null when there is none.
    // The answer is kept so that the poison is put back only where it was.
    const bool closed = __asan_region_is_poisoned(at, sizeof(state)) != nullptr;
    ASAN_UNPOISON_MEMORY_REGION(at, sizeof(state));
    std::memcpy(&state, at, sizeof(state));
    if (closed) {
        ASAN_POISON_MEMORY_REGION(at, sizeof(state));
    }
#else
    std::memcpy(&state, at, sizeof(state));
#endif
    return state;
}

// The number of pictures still out on an output. The lock is needed because VIMG and the return
// thread change the map as well.
size_t MapSize(u32 outEngNo)
{
    std::lock_guard<std::mutex> lock(g_aiPortConnectInfo[outEngNo].lock);
    return g_aiPortConnectInfo[outEngNo].pictureMap.size();
}

u32 Dot(u32 n)
{
    // Other threads raise these counters while the test reads them. Relaxed order is enough
    // because only the number itself matters.
    return __atomic_load_n(&g_ulJvqvtest[n], __ATOMIC_RELAXED);
}

// Offers one picture for output engine eng as the OS layer does; its image
// record lives in frames until the test ends. The callback's result.
std::deque<Frame> &Frames()
{
    // A deque does not move its elements when one is added at the end, so headers that point at
    // earlier frames stay valid; a vector could move them.
    static std::deque<Frame> frames;
    return frames;
}

u32 Offer(u32 eng, OsVideoBuffer *buffer, u32 w = kW, u32 h = kH, u32 depth = 2)
{
    Frames().emplace_back(buffer);
    // The header counts outputs from the base, so output engine 14 has index 4.
    void *hdr = Rig::Header(eng - JVQV_AI_OUT_ENG_BASE, w, h, &Frames().back(), depth);
    EXPECT_NE(nullptr, hdr);
    const u32 handled = JVQV_IMG_ProcessOsOutputFrame(kImgNo, nullptr, 14, hdr);
    // A result of 1 means the engine has taken the header and returns it itself; freeing it here
    // as well would give it back twice.
    if (handled == 0) {
        JVQV_IMG_OsImgHeaderFree(hdr, JVQV_GetHeapSizeByBuffType(9));  // refused: still the OS layer's
    }
    return handled;
}

// Searches the ring slot by slot from 0 and stops at the first slot that can't be read. Any part
// of a line matches, so the texts passed in must be specific enough.
bool DebugLogHas(const std::string &text)
{
    JVQV_S_LOG_RECORD rec{};
    for (u32 i = 0; i < JVQV_LOG_LINES && JVQV_GetVidLogLine(i, &rec) == 0; i++) {
        if (std::string(rec.text).find(text) != std::string::npos) {
            return true;
        }
    }
    return false;
}

// Linux lists each thread of the process under /proc/self/task, with its name in comm. The kernel
// keeps 15 characters of a name, which "AI_OUT_150" fits.
bool ThreadNamed(const std::string &name)
{
    DIR *dir = opendir("/proc/self/task");
    bool found = false;
    // If the directory can't be opened, e starts as null and the loop is skipped.
    for (dirent *e = dir != nullptr ? readdir(dir) : nullptr; e != nullptr && !found; e = readdir(dir)) {
        std::ifstream comm(std::string("/proc/self/task/") + e->d_name + "/comm");
        std::string line;
        // A thread that ends between the listing and the read leaves nothing to read, which counts
        // as no match.
        found = std::getline(comm, line) && line == name;
    }
    if (dir != nullptr) {
        closedir(dir);
    }
    return found;
}

// Follows one picture through its whole life: offered, read by the consumer, given back, released
// once, and its buffer used again. The counters are compared with absolute values, which works
// because each child process starts them at zero.
TEST(JvqvImgAiPathTest, PictureReachesTheConsumerAndIsReleasedOnceWhenGivenBack)
{
    ExpectChildPasses([] {
        Fixture f;
        f.Start();
        const u32 q = f.Connect(14);
        ASSERT_NE(0u, q);
        {
            // The lock guards the whole record; the block ends it before the waits below, whose
            // threads need the same lock.
            VideoAiPortConnectInfo &info = g_aiPortConnectInfo[14];
            std::lock_guard<std::mutex> lock(info.lock);
            EXPECT_EQ(kImgNo, info.imgNo);
            EXPECT_EQ(31u, info.inEngNo);
            EXPECT_EQ(14u, info.outEngNo);
            EXPECT_EQ(q, info.outQueueId);
        }
        // WaitConnected does not look at the thread's name, so the test polls for it separately.
        EXPECT_TRUE(WaitUntil([] { return ThreadNamed("AI_OUT_150"); }));
        EXPECT_TRUE(DebugLogHas("connect eptz[31]->ai[14] success, imgNo[150]"));

        // Read before Offer takes a header from this pool, so an equal count afterwards means the
        // callback has put it back.
        const u32 headersFree = JVQV_GetQueueTblPtr()[9].curCount;
        HandleBuffer image(jvqvimg::Picture(kW, kH, 7));
        ASSERT_EQ(1u, Offer(14, &image));
        EXPECT_EQ(headersFree, JVQV_GetQueueTblPtr()[9].curCount);  // the header went back
        EXPECT_EQ(1u, g_aiOutFrameCount[14].received.load());
        EXPECT_EQ(1u, g_aiOutFrameCount[14].sent.load());
        EXPECT_TRUE(DebugLogHas("AiOut[14] send out first frame"));

        Read got;
        ASSERT_TRUE(ConsumeOne(q, &got));
        EXPECT_EQ(kPicBytes, got.head.size);
        EXPECT_EQ(static_cast<u32>(JVQV_AI_PIC_FILLED), got.head.state);
        EXPECT_EQ(1u, got.head.flag);
        EXPECT_EQ(kPicBytes, got.head.yuvSize);
        EXPECT_EQ(0u, got.head.srcAddr);
        EXPECT_TRUE(got.bytes == image.Bytes());
        // Reading a picture does not release it: the entry stays in the map until the consumer
        // gives the buffer back.
        EXPECT_EQ(1u, MapSize(14));

        // Read before GiveBack, because the return thread may release the picture as soon as the
        // buffer is in the pool.
        const u32 released = Dot(98);
        GiveBack(got.buf);
        // The checks below do not wait, so they rely on the state and the map entry being settled
        // by the time freed is raised.
        ASSERT_TRUE(WaitUntil([] { return g_aiOutFrameCount[14].freed.load() == 1; }));
        EXPECT_EQ(static_cast<u32>(JVQV_AI_PIC_IDLE), StateNow(got.buf));
        EXPECT_EQ(0u, MapSize(14));
        // Eight more return steps walk the four buffers twice: released once.
        const u32 steps = Dot(53);
        ASSERT_TRUE(WaitUntil([steps] { return Dot(53) >= steps + 8; }));
        EXPECT_EQ(1u, g_aiOutFrameCount[14].freed.load());
        // One more than before, even after the extra steps: a buffer already set to idle is not
        // released again.
        EXPECT_EQ(released + 1, Dot(98));

        // The buffer serves the next picture.
        ASSERT_EQ(1u, Offer(14, &image));
        ASSERT_TRUE(ConsumeOne(q, &got));
        EXPECT_EQ(2u, g_aiOutFrameCount[14].sent.load());
        f.Disconnect(14);
        EXPECT_FALSE(ThreadNamed("AI_OUT_150"));
        // The disconnect released the image, but the queue's buffer is still held by the consumer,
        // who has to free it.
        ASSERT_EQ(0, OsShmAdvancedMemFreeBuffer(got.buf));
    });
}

TEST(JvqvImgAiPathTest, DisconnectReleasesPicturesStillOut)
{
    // The first and the last of the outputs 12 to 16. Each gets a child of its own, so the
    // expected counts start from zero.
    for (u32 eng : { 12u, 16u }) {
        SCOPED_TRACE(eng);
        ExpectChildPasses([eng] {
            Fixture f;
            f.Start();
            const u32 q = f.Connect(eng);
            ASSERT_NE(0u, q);
            HandleBuffer image(jvqvimg::Picture(kW, kH, eng));
            ASSERT_EQ(1u, Offer(eng, &image));
            ASSERT_EQ(1u, Offer(eng, &image));
            Read first;
            ASSERT_TRUE(ConsumeOne(q, &first));  // one held by the consumer, one still queued
            f.Disconnect(eng);
            // Both pictures count as freed, the one held by the consumer as well as the one nobody
            // has read.
            EXPECT_EQ(2u, g_aiOutFrameCount[eng].freed.load());
            EXPECT_EQ(0u, MapSize(eng));
            EXPECT_TRUE(DebugLogHas("set eptz ai disconnect, eptzNo = 31 outEngNo = " + std::to_string(eng)));
            // Disconnected: the next picture is refused and counted as received only.
            EXPECT_EQ(0u, Offer(eng, &image));
            // Two pictures sent and one refused make three received.
            EXPECT_EQ(3u, g_aiOutFrameCount[eng].received.load());
            EXPECT_EQ(2u, g_aiOutFrameCount[eng].sent.load());
            ASSERT_EQ(0, OsShmAdvancedMemFreeBuffer(first.buf));
        });
    }
}

TEST(JvqvImgAiPathTest, ConnectingAgainKeepsTheSameQueueOrMovesToTheNewOne)
{
    ExpectChildPasses([] {
        Fixture f;
        f.Start();
        const u32 q1 = Rig::MakeQueue(4, kPicBytes + JVQV_AI_PIC_HEAD_LEN);
        const u32 q2 = Rig::MakeQueue(4, kPicBytes + JVQV_AI_PIC_HEAD_LEN);
        ASSERT_NE(0u, q1);
        ASSERT_NE(0u, q2);
        ASSERT_TRUE(Rig::PostConnect(1, 13, q1, kImgNo));
        ASSERT_TRUE(Rig::WaitConnected(13, true));
        HandleBuffer image(jvqvimg::Picture(kW, kH, 3));
        // Leaves one picture out on the first queue, so that the move has something to release.
        ASSERT_EQ(1u, Offer(13, &image));
        // The same queue again: nothing changes. The VIMG queue keeps order,
        // so the move that follows is handled after it.
        ASSERT_TRUE(Rig::PostConnect(1, 13, q1, kImgNo + 1));
        // The image numbers tell the messages apart: 150 for the first connection, 151 for the
        // repeat and 152 for the move.
        ASSERT_TRUE(Rig::PostConnect(1, 13, q2, kImgNo + 2));
        // WaitConnected would return at once here, since the output is already connected through
        // the first queue. The new queue id together with a return task shows that the move is
        // complete.
        ASSERT_TRUE(WaitUntil([q2] {
            std::lock_guard<std::mutex> lock(g_aiPortConnectInfo[13].lock);
            return g_aiPortConnectInfo[13].outQueueId == q2 && g_aiPortConnectInfo[13].returnTask != nullptr;
        }));
        EXPECT_EQ(1u, g_aiOutFrameCount[13].freed.load());  // the picture out on q1
        EXPECT_EQ(0u, MapSize(13));
        {
            std::lock_guard<std::mutex> lock(g_aiPortConnectInfo[13].lock);
            EXPECT_EQ(kImgNo + 2, g_aiPortConnectInfo[13].imgNo);
        }
        // A repeat that had been carried out would have logged its own number, 151.
        EXPECT_FALSE(DebugLogHas("success, imgNo[151]"));
        EXPECT_TRUE(DebugLogHas("connect eptz[31]->ai[13] success, imgNo[152]"));
        ASSERT_EQ(1u, Offer(13, &image));
        Read got;
        // Reading from the second queue shows that pictures now go there.
        EXPECT_TRUE(ConsumeOne(q2, &got));
        f.Disconnect(13);
    });
}

TEST(JvqvImgAiPathTest, RefusedFramesKeepTheirHeaderAndSendNothing)
{
    ExpectChildPasses([] {
        Fixture f;
        f.Start();
        const u32 q = f.Connect(14);
        ASSERT_NE(0u, q);
        // The queue may use a larger buffer size than was asked for, so the true room is measured
        // on a real buffer and not taken from kPicBytes.
        OsShmBuffer *probe = OsShmAdvancedMemAllocBuffer(q, 0);
        ASSERT_NE(nullptr, probe);
        const u32 room = probe->dataLen - JVQV_AI_PIC_HEAD_LEN;
        // Returned before the cases run, so all four buffers are available to them.
        ASSERT_EQ(0, OsShmAdvancedMemFreeBuffer(probe));

        OsVideoBuffer platform(nullptr, 0);  // the platform's: no native handle
        HandleBuffer fits(std::vector<u8>(room, 0x5a));
        // One byte more than fits, next to a buffer that fits exactly, tests both sides of the
        // limit.
        HandleBuffer oversized(std::vector<u8>(room + 1, 0x5a));
        HandleBuffer small(std::vector<u8>(64, 1));
        // w, h and depth are what the header claims. They need not agree with the bytes in buffer,
        // so each limit can be tested without allocating a picture of that size.
        struct Case {
            const char *name;
            u32 eng;
            OsVideoBuffer *buffer;
            u32 w, h, depth;
            u32 handled;
        };
        // Each refused row breaks one rule and keeps the others: 3841 x 2160 is too wide only,
        // 3840 x 2161 too high only. The last two rows sit exactly on the limits and must pass.
        const Case cases[] = {
            { "platform buffer", 14, &platform, kW, kH, 2, 0 },
            { "picture larger than the buffer's room", 14, &oversized, kW, kH, 2, 0 },
            { "colour depth 3", 14, &small, kW, kH, 3, 0 },
            { "3841 wide", 14, &small, 3841, 2160, 2, 0 },
            { "2161 high", 14, &small, 3840, 2161, 2, 0 },
            { "output 15 not connected", 15, &small, kW, kH, 2, 0 },
            { "3840 x 2160", 14, &small, 3840, 2160, 2, 1 },
            { "exactly the buffer's room", 14, &fits, kW, kH, 2, 1 },
        };
        for (const Case &c : cases) {
            SCOPED_TRACE(c.name);
            // Several rows share output 14, so each one is measured against the counts just before
            // it.
            const u32 received = g_aiOutFrameCount[c.eng].received.load();
            const u32 sent = g_aiOutFrameCount[c.eng].sent.load();
            EXPECT_EQ(c.handled, Offer(c.eng, c.buffer, c.w, c.h, c.depth));
            // A refused frame still counts as received, because its header names a known output.
            EXPECT_EQ(received + 1, g_aiOutFrameCount[c.eng].received.load());
            EXPECT_EQ(sent + c.handled, g_aiOutFrameCount[c.eng].sent.load());
            Read got;
            // Output 15 has no queue, so its row checks that nothing strays into the queue of
            // output 14.
            EXPECT_EQ(c.handled == 1, ConsumeOne(q, &got));
            if (got.buf != nullptr) {
                // The size in the head is the number of bytes the native handle reports, not one
                // computed from width and height: the 3840 x 2160 row sends 64 bytes.
                EXPECT_EQ(static_cast<u32>(c.buffer == &fits ? room : 64), got.head.size);
                GiveBack(got.buf);
            }
        }
        // The two accepted rows are the two pictures given back.
        ASSERT_TRUE(WaitUntil([] { return g_aiOutFrameCount[14].freed.load() == 2; }));

        // No record or the wrong output: nothing is counted anywhere.
        u32 before = 0;
        // Summed over all outputs, so a frame counted under the wrong one would show as well.
        for (const JvqvAiOutFrameCount &c : g_aiOutFrameCount) {
            before += c.received.load();
        }
        Frame noHandle(nullptr);
        void *seven = Rig::Header(7, kW, kH, &noHandle);  // output engine 17
        EXPECT_EQ(0u, JVQV_IMG_ProcessOsOutputFrame(kImgNo, nullptr, 14, seven));
        // The callback answered 0, so the header still belongs to the caller.
        JVQV_IMG_OsImgHeaderFree(seven, JVQV_GetHeapSizeByBuffType(9));
        EXPECT_EQ(0u, JVQV_IMG_ProcessOsOutputFrame(kImgNo, nullptr, 14, nullptr));
        u32 after = 0;
        for (const JvqvAiOutFrameCount &c : g_aiOutFrameCount) {
            after += c.received.load();
        }
        EXPECT_EQ(before, after);
        // Index 4 is the connected output 14, so the missing handle is the one reason to refuse
        // it.
        void *bare = Rig::Header(4, kW, kH, nullptr);  // no buffer handle
        EXPECT_EQ(0u, JVQV_IMG_ProcessOsOutputFrame(kImgNo, nullptr, 14, bare));
        JVQV_IMG_OsImgHeaderFree(bare, JVQV_GetHeapSizeByBuffType(9));
        // Still the two from the table: none of the three direct calls sent anything.
        EXPECT_EQ(2u, g_aiOutFrameCount[14].sent.load());
        f.Disconnect(14);
    });
}

TEST(JvqvImgAiPathTest, TeardownReleasesWhatIsOutAndDestroysTheQueue)
{
    ExpectChildPasses([] {
        Fixture f;
        f.Start();
        const u32 q = f.Connect(14);
        ASSERT_NE(0u, q);
        HandleBuffer image(jvqvimg::Picture(kW, kH, 9));
        ASSERT_EQ(1u, Offer(14, &image));
        // Neither picture is read, so the teardown finds both of them still out.
        ASSERT_EQ(1u, Offer(14, &image));
        ASSERT_TRUE(Rig::PostDestroy(14, q));  // still connected
        // The end of the teardown is its last debug log line; the queue map is
        // read only after it (the map's lookups do not wait for a destroy).
        char done[80];
        // The text must match the engine's log line to the letter, with the queue id in
        // hexadecimal after 0x; ret=0 is the success of the destroy.
        std::snprintf(done, sizeof(done), "OsShmAdvancedDesotryQueue queueId[%#x] ret=0", q);
        ASSERT_TRUE(WaitUntil([&done] { return DebugLogHas(done); }));
        OsShmQueInfo gone{};
        // Any answer but 0 means that the id no longer leads to a queue.
        EXPECT_NE(0, OSShmAdvancedGetQueinfoByID(q, &gone));
        EXPECT_EQ(2u, g_aiOutFrameCount[14].freed.load());
        EXPECT_EQ(0u, MapSize(14));
        EXPECT_TRUE(Rig::WaitConnected(14, false));
        // All four buffers of the queue were back in the pool.
        EXPECT_TRUE(DebugLogHas("freeCount[4] queueId["));
        // Tearing down a queue that is still connected leaves this line in the video log; the
        // teardown goes on all the same.
        EXPECT_NE(std::string::npos, f.roots.VideoLog().find("connect state error queue["));
        EXPECT_FALSE(ThreadNamed("AI_OUT_150"));
    });
}

TEST(JvqvImgAiPathTest, BadMessagesAreRefused)
{
    ExpectChildPasses([] {
        Fixture f;
        f.Start();
        // The handler is called directly on the test's thread, because a posted message would not
        // bring its result back.
        EXPECT_EQ(1u, JVQV_IMG_MsgHandle(nullptr));
        JVQV_S_MESSAGE m{};
        m.usMsgID = JVQV_IMG_SET_AI_PORT_CONNECT_STATE;
        EXPECT_EQ(1u, JVQV_IMG_MsgHandle(&m));  // no record
        struct Case {
            const char *name;
            u8 connect;
            u32 outEngNo;
            u32 len;
        };
        // 24 is the full length of the record. The last row names a valid output and is refused
        // for being one byte short.
        const Case cases[] = {
            { "connect output 17", 1, 17, 24 },
            { "disconnect output 17", 0, 17, 24 },
            { "short record", 1, 14, 23 },
        };
        for (const Case &c : cases) {
            SCOPED_TRACE(c.name);
            // Counted before the record is taken, so an equal count afterwards shows that the
            // handler returns the buffer even when it refuses the message. The test must therefore
            // not return it too.
            const u32 free = JVQV_GetQueueTblPtr()[1].curCount;
            auto *rec = static_cast<JvqvImgAiConnect *>(JVQV_GetBuffer(JVQV_BUFFER_MSG, 24));
            ASSERT_NE(nullptr, rec);
            std::memset(rec, 0, sizeof(*rec));
            rec->connect = c.connect;
            rec->outEngNo = c.outEngNo;
            rec->outQueueId = 5;
            m.ulParam1 = reinterpret_cast<uintptr_t>(rec);
            m.ulParam2 = c.len;
            EXPECT_EQ(1u, JVQV_IMG_MsgHandle(&m));
            EXPECT_EQ(free, JVQV_GetQueueTblPtr()[1].curCount);  // the record's buffer went back
        }
        // The short record asked to connect output 14 and must have left it untouched.
        EXPECT_FALSE(g_aiPortConnectInfo[14].connected);
        JVQV_S_MESSAGE destroy{};
        destroy.usMsgID = JVQV_IMG_DESTROY_QUEUE_HANDLE;
        // The teardown message carries its output in the sub message id, and 17 is past the last
        // output, 16.
        destroy.usSubMsgID = 17;
        EXPECT_EQ(1u, JVQV_IMG_MsgHandle(&destroy));
        JVQV_S_MESSAGE other{};
        // An id that the image task does not handle is answered with 1.
        other.usMsgID = 0x2046;
        EXPECT_EQ(1u, JVQV_IMG_MsgHandle(&other));
    });
}

TEST(JvqvImgListingTest, AiOutputsAndImageEncodersAreListed)
{
    ExpectChildPasses([] {
        Fixture f;
        f.Start();
        const u32 q = f.Connect(14);
        ASSERT_NE(0u, q);
        HandleBuffer image(jvqvimg::Picture(kW, kH, 1));
        ASSERT_EQ(1u, Offer(14, &image));
        (void)jvqvtest::TakeSshSends();
        EXPECT_EQ(0u, JvqvGetAiOutInfo(0, nullptr, 1, 2));
        std::vector<std::string> sends = jvqvtest::TakeSshSends();
        ASSERT_EQ(1u, sends.size());
        const std::string dashes(42, '-');
        // A find result of 0 means the listing begins with exactly this text, line ends and column
        // spacing included.
        EXPECT_EQ(0u, sends[0].find("\r\n" + dashes + "AiOut info" + dashes + "\r\nState[connect   inEngNo   "
                                    "inImgType   outEngNo   outQueId]   FrameInfo[receive   send   free]\r\n" +
                                    std::string(94, '-') + "\r\n"));
        char line[160];
        // The picture is still out when the listing is made, so the row ends with 1 received, 1
        // sent and 0 freed.
        std::snprintf(line, sizeof(line), "%10d %8u %12u %12u %12u[%u - %u] %12u %6u %6u\r\n", 1, 31u, kImgNo, 14u,
                      q, 4u, 0u, 1u, 1u, 0u);
        EXPECT_NE(std::string::npos, sends[0].find(line)) << sends[0];
        size_t rows = 0;
        // Counts line ends, not rows of data: four for the heading, whose first line is blank, and
        // five for the outputs.
        for (size_t at = sends[0].find("\r\n"); at != std::string::npos; at = sends[0].find("\r\n", at + 2)) {
            rows++;
        }
        EXPECT_EQ(9u, rows);  // blank, title, head, rule, outputs 12..16
        char *arg[] = { const_cast<char *>("x") };
        // The command takes no arguments: with one it returns 1 and sends nothing.
        EXPECT_EQ(1u, JvqvGetAiOutInfo(1, arg, 1, 2));
        EXPECT_TRUE(jvqvtest::TakeSshSends().empty());

        // Filled in directly, with no encoder running. It is the one entry set here, and the
        // listing shows a single row for it.
        g_imgEncStatistics[3] = { 7, 30, 100, 99, { 0, 0 }, 29 };
        EXPECT_EQ(0u, JVQV_IMG_DbgShowEncInfo(1, 2));
        sends = jvqvtest::TakeSshSends();
        ASSERT_EQ(1u, sends.size());
        EXPECT_EQ("------IMG enc info------\nEncoderID  Fr   FrameNum     RtnNum RealFr\n"
                  "        7  30        100         99     29\n",
                  sends[0]);
        // The video log records the outcome of both calls, the accepted one and the refused one.
        const std::string log = f.roots.VideoLog();
        EXPECT_NE(std::string::npos, log.find("Command executed successfully: jvqv getAiOutInfo"));
        EXPECT_NE(std::string::npos, log.find("Command executed failed: jvqv getAiOutInfo"));
        f.Disconnect(14);
    });
}

// ---- the encoder half ----

jvqvtest::Inbox &EncImgInbox()
{
    static jvqvtest::Inbox inbox;
    return inbox;
}
u32 EncImgHandler(TagMsgBlock *block)
{
    EncImgInbox().Take(block);
    return 0;
}
jvqvtest::Inbox &CodecInbox()
{
    static jvqvtest::Inbox inbox;
    return inbox;
}
u32 CodecHandler(TagMsgBlock *block)
{
    CodecInbox().Take(block);
    return 0;
}

TEST(JvqvImgEncoderTest, EncoderFramesAndCreationsReachTheirTasks)
{
    ExpectChildPasses([] {
        Fixture f;
        f.Start();
        // Both receiving tasks must be running before the callbacks post to them.
        nuvi::testing::TaskLoop encImg("VENCIMG", EncImgHandler);
        nuvi::testing::TaskLoop codec("VCODEC", CodecHandler);
        // The content does not matter, because the test follows the address of the frame and not
        // its bytes.
        u8 frame[16] = {};
        struct Case {
            u32 outType;
            u16 msgId;  // 0: refused
        };
        // Types 8, 13 and 15 each have a message id of their own; 9 and 23 are refused and post
        // nothing.
        const Case cases[] = { { 8, 0x2042 }, { 13, 0x2043 }, { 15, 0x2044 }, { 9, 0 }, { 23, 0 } };
        size_t posted = 0;
        for (const Case &c : cases) {
            SCOPED_TRACE(c.outType);
            // The second argument is passed on as a plain number in pointer form: 77 comes back at
            // byte 32 of the record.
            EXPECT_EQ(c.msgId != 0 ? 1u : 0u,
                      JVQV_IMG_ProcessOsOutputFrame(kImgNo, reinterpret_cast<void *>(uintptr_t{ 77 }), c.outType, frame));
            if (c.msgId == 0) {
                continue;
            }
            posted++;
            // Waiting for this case's message before looking makes back() the right one, since the
            // cases post one at a time.
            ASSERT_TRUE(EncImgInbox().WaitCount(c.msgId, 1));
            const jvqvtest::Got got = EncImgInbox().All().back();
            EXPECT_EQ("VIO", got.sendTask);
            EXPECT_EQ(kImgNo, got.msg.usSubMsgID);
            EXPECT_EQ(144u, got.msg.ulParam2);
            auto *rec = reinterpret_cast<u8 *>(static_cast<uintptr_t>(got.msg.ulParam1));
            u32 words[3];
            // The record is read by byte offset: three words from 0, the frame pointer at 16 and
            // the encoder's number at 32. Moving a field in the record breaks these checks.
            std::memcpy(words, rec, sizeof(words));
            EXPECT_EQ(kImgNo, words[0]);
            EXPECT_EQ(0u, words[1]);
            EXPECT_EQ(c.outType, words[2]);
            void *framePtr = nullptr;
            std::memcpy(&framePtr, rec + 16, sizeof(framePtr));
            // The same address comes back, so the record refers to the caller's frame and holds no
            // copy of it.
            EXPECT_EQ(static_cast<void *>(frame), framePtr);
            u32 encArg = 0;
            std::memcpy(&encArg, rec + 32, sizeof(encArg));
            EXPECT_EQ(77u, encArg);
            // The receiver owns the record and returns it with its length to the type 9 buffers.
            EXPECT_EQ(1u, JVQV_ReturnBuffer(rec, 144, 9));
        }
        // Three messages for five cases: the refused ones left nothing behind.
        EXPECT_EQ(posted, EncImgInbox().All().size());
        // Type 8 was accepted above, so the null frame is what gets this call refused.
        EXPECT_EQ(0u, JVQV_IMG_ProcessOsOutputFrame(kImgNo, nullptr, 8, nullptr));

        // Posted before the type 8 call on purpose: a message from it would already be in the
        // inbox when the next one arrives, and the count of one below would fail.
        EXPECT_EQ(0u, JVQV_CodecNotifyCreateEncCallBack(kImgNo, 33, 13));  // other types post nothing
        EXPECT_EQ(0u, JVQV_CodecNotifyCreateEncCallBack(kImgNo, 33, 8));
        ASSERT_TRUE(CodecInbox().WaitCount(VIDEO_OSLINK_NOTIFY_CREATE_ENC, 1));
        const std::vector<jvqvtest::Got> all = CodecInbox().All();
        ASSERT_EQ(1u, all.size());
        EXPECT_EQ(kImgNo, all[0].msg.usSubMsgID);
        // The second argument arrives in ulParam1 and the type in ulParam2.
        EXPECT_EQ(33u, all[0].msg.ulParam1);
        EXPECT_EQ(8u, all[0].msg.ulParam2);
        EXPECT_EQ(nullptr, JVQV_IMG_GetAnnotationShareMemery());
        EXPECT_EQ(nullptr, JVQV_IMG_RetAnnotationShareMemery());
    });
}

}  // namespace
