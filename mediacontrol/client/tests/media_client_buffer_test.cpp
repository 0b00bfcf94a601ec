// Stream buffer transfer of the media-control client over real shared-memory
// queues. In each case the test process is the transfer device: it runs the
// queue server, creates the queues and pools, and its recording server task
// names them (DEVICES_INFO, STREAM_GET_PARAM for media type 0x1140000) as
// the server does. Server changes use a second process with a queue server
// of its own.
#include <gtest/gtest.h>

#include <signal.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "media_client_fixture.h"
#include "media_client_stream.h"
#include "media_client_tables.h"
#include "media_server_task.h"
#include "nuvi_testing.h"
#include "os_log.h"
#include "os_queue.h"

namespace {

using mctest::Answer;
using mctest::Request;
using mctest::ServerTask;
using mctest::Words;

const char kServerModule[] = "MCServer";
const u32 kInfoLen = 256;
const u32 kSendStream = 0x14240001;
const u32 kRecvStream = 0x14230002;

class MediaClientBufferTest : public mctest::ChildTest {};

// A device information or parameter reply as the server makes it: u32
// result, u32 n = the requested 256 bytes, the text NUL-padded to n.
std::string InfoReply(u32 result, const std::string &text)
{
    std::string padded = text;
    padded.resize(kInfoLen, '\0');
    return Words({ result, kInfoLen }) + padded;
}

std::string QueueJson(u32 queueId, u32 poolId)
{
    return "{\"queueId\": " + std::to_string(queueId) + ", \"bufferPoolId\": " + std::to_string(poolId) + "}";
}

size_t CountOf(ServerTask &server, u32 msgId)
{
    size_t n = 0;
    for (const Request &r : server.Requests()) {
        n += r.msgId == msgId ? 1 : 0;
    }
    return n;
}

u32 FreeBuffers(u32 queueId)
{
    OsShmQueInfo info{};
    EXPECT_EQ(0, OSShmAdvancedGetQueinfoByID(queueId, &info));
    return info.pool != nullptr ? info.pool->freeQue.buffNum : 0;
}

u32 QueuedBuffers(u32 queueId)
{
    OsShmQueInfo info{};
    EXPECT_EQ(0, OSShmAdvancedGetQueinfoByID(queueId, &info));
    return info.pool != nullptr ? info.pool->dataQue.buffNum : 0;
}

bool ClientAttached(u32 queueId)
{
    return osGetRefIndex(queueId, MEDIA_CLI_QUEUE_MODULE) >= 0;
}

// The test process as the transfer device of the server.
class TransferDevice {
public:
    explicit TransferDevice(ServerTask &server) : server_(server), base_(nuvi::testing::UniqueName("mcb"))
    {
        const char *name = OsShmAdvancedQueueServerInit(base_.c_str());
        EXPECT_NE(nullptr, name);
        map_ = name != nullptr ? name : "";
        NameServer(map_);
    }
    ~TransferDevice()
    {
        if (own_) {
            EXPECT_EQ(0, OsShmAdvancedQueueDeinit("test"));
        }
        EXPECT_TRUE(nuvi::testing::ShmEntries(base_ + "_").empty()) << "shared memory left behind";
    }
    TransferDevice(const TransferDevice &) = delete;
    TransferDevice &operator=(const TransferDevice &) = delete;

    const std::string &Map() const { return map_; }
    // The client tore our map down (a server change); nothing is left to free.
    void Disown() { own_ = false; }

    // An active queue with its own pool, held by the server's module.
    u32 CreateQueue(u32 buffers)
    {
        OsShmQueAttr attr{};
        attr.sizeType = 0;
        attr.buffNum = buffers;
        u32 id = 0;
        EXPECT_EQ(0, OsShmAdvancedBuffCreateQueue(&attr, &id));
        EXPECT_EQ(0, OsShmAdvancedInitQueue(id, kServerModule));
        EXPECT_EQ(0, OsShmAdvancedActivateQueue(id, 1));
        return id;
    }

    void NameServer(const std::string &name)
    {
        server_.SetAnswer(MEDIA_MSG_DEVICES_INFO, Answer{ InfoReply(0, "{\"typeName\": \"" + name + "\"}"), 0 });
    }
    void NameQueues(u32 queueId, u32 poolId)
    {
        server_.SetAnswer(MEDIA_MSG_STREAM_GET_PARAM, Answer{ InfoReply(0, QueueJson(queueId, poolId)), 0 });
    }

private:
    ServerTask &server_;
    const std::string base_;
    std::string map_;
    bool own_ = true;
};

// ---- transfer wrappers ----

NuvzOrizaStreamBufferOpt Record(u32 operation, i32 count = 0, u8 wait = 0)
{
    NuvzOrizaStreamBufferOpt record;
    memset(&record, 0, sizeof(record));
    record.operation = operation;
    record.count = count;
    record.waitFlag = wait;
    return record;
}

OsShmBuffer *Alloc(u32 streamId)
{
    NuvzOrizaStreamBufferOpt record = Record(NUVZ_BUFF_OPT_ALLOC);
    if (NuvzOrizaStreamTransfer(streamId, 0, &record) != 0) {
        return nullptr;
    }
    EXPECT_EQ(1, record.count);
    return record.buffers[0];
}

int Move(u32 streamId, u32 operation, const std::vector<OsShmBuffer *> &buffers)
{
    NuvzOrizaStreamBufferOpt record = Record(operation, static_cast<i32>(buffers.size()));
    memcpy(record.buffers, buffers.data(), buffers.size() * sizeof(OsShmBuffer *));
    return NuvzOrizaStreamTransfer(streamId, 0, &record);
}

std::vector<OsShmBuffer *> Read(u32 streamId, i32 count, u8 wait = 0)
{
    NuvzOrizaStreamBufferOpt record = Record(NUVZ_BUFF_OPT_READ, count, wait);
    EXPECT_EQ(0, NuvzOrizaStreamTransfer(streamId, 0, &record));
    return std::vector<OsShmBuffer *>(record.buffers, record.buffers + record.count);
}

std::vector<OsShmBuffer *> Slice(const std::vector<OsShmBuffer *> &all, size_t from, size_t to)
{
    return std::vector<OsShmBuffer *>(all.begin() + from, all.begin() + to);
}

u32 Seq(const OsShmBuffer *buffer)
{
    u32 seq = 0;
    memcpy(&seq, buffer->pData, sizeof(seq));
    return seq;
}

// ---- the data path ----

TEST_F(MediaClientBufferTest, TenThousandBuffersArriveOnceAndInOrder)
{
    InChild([&] {
        ServerTask server;
        TransferDevice device(server);
        const u32 kPool = 256;
        const u32 kTotal = 10000;
        const u32 queue = device.CreateQueue(kPool);
        const u32 pool = device.CreateQueue(8);
        device.NameQueues(queue, pool);
        server.SetAnswer(MEDIA_MSG_CREATE_STREAM, Answer{ Words({ 0, kSendStream }), 0 });
        u32 streamId = 0;
        ASSERT_EQ(0u, NuvzOrizaCreateStream(NUVZ_STREAM_NETWORK_SEND, &streamId));
        ASSERT_EQ(kSendStream, streamId);
        EXPECT_EQ(device.Map(), MediaCliShmServerName);

        std::atomic<bool> readerDone{ false };
        std::vector<u32> arrived;
        arrived.reserve(kTotal);
        bool freeFailed = false;
        std::thread reader([&] {
            while (arrived.size() < kTotal) {
                std::vector<OsShmBuffer *> got = Read(streamId, 0, 1);
                if (got.empty()) {
                    if (QueuedBuffers(queue) == 0 && readerDone.load()) {
                        break;  // released by the bound below
                    }
                    continue;
                }
                for (OsShmBuffer *b : got) {
                    arrived.push_back(Seq(b));
                }
                freeFailed |= Move(streamId, NUVZ_BUFF_OPT_FREE, got) != 0;
            }
            readerDone.store(true);
        });
        bool writeFailed = false;
        std::vector<OsShmBuffer *> batch;
        for (u32 seq = 0; seq < kTotal;) {
            OsShmBuffer *b = Alloc(streamId);
            if (b == nullptr) {
                continue;  // woken without a free buffer
            }
            memcpy(b->pData, &seq, sizeof(seq));
            b->dataLen = sizeof(seq);
            batch.push_back(b);
            ++seq;
            if (batch.size() == 32 || seq == kTotal) {
                writeFailed |= Move(streamId, NUVZ_BUFF_OPT_WRITE, batch) != 0;
                batch.clear();
            }
        }
        if (!nuvi::testing::WaitFor([&] { return readerDone.load(); }, std::chrono::seconds(30))) {
            readerDone.store(true);
            (void)OsShmAdvancedActivateQueue(queue, 0);  // wakes the waiting reader
        }
        reader.join();
        EXPECT_FALSE(writeFailed);
        EXPECT_FALSE(freeFailed);
        ASSERT_EQ(kTotal, arrived.size());
        for (u32 i = 0; i < kTotal; ++i) {
            ASSERT_EQ(i, arrived[i]) << "buffer out of order or twice";
        }
        EXPECT_EQ(kPool, FreeBuffers(queue));
        // The data path asked the server once, when the stream was first used.
        EXPECT_EQ(1u, CountOf(server, MEDIA_MSG_STREAM_GET_PARAM));
    });
}

TEST_F(MediaClientBufferTest, WriteIntoAFullRingFailsAndTheCallerKeepsItsBuffers)
{
    InChild([&] {
        ServerTask server;
        TransferDevice device(server);
        const u32 queue = device.CreateQueue(NUVZ_STREAM_BUFFER_MAX);
        device.NameQueues(queue, 0);
        std::vector<OsShmBuffer *> buffers;
        for (u32 i = 0; i < NUVZ_STREAM_BUFFER_MAX; ++i) {
            OsShmBuffer *b = Alloc(kSendStream);
            ASSERT_NE(nullptr, b);
            buffers.push_back(b);
        }
        // The ring holds 65536 entries; the same batch, written again and
        // again, fills it.
        const u32 kFills = OS_SHM_QUEUE_DEPTH / NUVZ_STREAM_BUFFER_MAX;
        for (u32 i = 0; i < kFills; ++i) {
            ASSERT_EQ(0, Move(kSendStream, NUVZ_BUFF_OPT_WRITE, buffers)) << i;
        }
        EXPECT_EQ(-1, Move(kSendStream, NUVZ_BUFF_OPT_WRITE, buffers));
        EXPECT_EQ(-1, Move(kSendStream, NUVZ_BUFF_OPT_WRITE, { buffers[0] }));
        EXPECT_EQ(OS_SHM_QUEUE_DEPTH, QueuedBuffers(queue));
        for (u32 i = 0; i < kFills; ++i) {
            ASSERT_EQ(NUVZ_STREAM_BUFFER_MAX, Read(kSendStream, 0).size()) << i;
        }
        EXPECT_TRUE(Read(kSendStream, 0).empty());
        // Nothing of the refused writes is in the pool: the buffers are still ours to free.
        EXPECT_EQ(0u, FreeBuffers(queue));
        EXPECT_EQ(0, Move(kSendStream, NUVZ_BUFF_OPT_FREE, buffers));
        EXPECT_EQ(NUVZ_STREAM_BUFFER_MAX, FreeBuffers(queue));
    });
}

TEST_F(MediaClientBufferTest, CountsOutsideTheRecordAreRefusedOrBounded)
{
    InChild([&] {
        ServerTask server;
        TransferDevice device(server);
        const u32 queue = device.CreateQueue(200);
        device.NameQueues(queue, 0);
        std::vector<OsShmBuffer *> held;
        for (u32 i = 0; i < 130; ++i) {
            held.push_back(Alloc(kSendStream));
            ASSERT_NE(nullptr, held.back());
        }
        // Writes take 1 to 128 buffers; the record holds no more.
        const struct {
            u32 operation;
            i32 count;
        } refused[] = {
            { NUVZ_BUFF_OPT_WRITE, 0 },   { NUVZ_BUFF_OPT_WRITE, -1 }, { NUVZ_BUFF_OPT_WRITE, 129 },
            { NUVZ_BUFF_OPT_WRITE, 0x7FFFFFFF },
        };
        for (const auto &c : refused) {
            NuvzOrizaStreamBufferOpt record = Record(c.operation, c.count);
            for (u32 i = 0; i < NUVZ_STREAM_BUFFER_MAX; ++i) {
                record.buffers[i] = held[i];
            }
            EXPECT_EQ(-1, NuvzOrizaStreamTransfer(kSendStream, 0, &record)) << c.operation << " " << c.count;
            EXPECT_EQ(c.count, record.count);
            EXPECT_EQ(0u, QueuedBuffers(queue)) << c.operation << " " << c.count;
            EXPECT_EQ(70u, FreeBuffers(queue)) << c.operation << " " << c.count;
        }
        ASSERT_EQ(0, Move(kSendStream, NUVZ_BUFF_OPT_WRITE, Slice(held, 0, 100)));
        ASSERT_EQ(0, Move(kSendStream, NUVZ_BUFF_OPT_WRITE, Slice(held, 100, held.size())));
        // Reads take 1 to 128; any other count reads up to 128.
        const struct {
            i32 count;
            size_t got;
        } reads[] = { { 0, 128 }, { 5, 2 } };
        std::vector<OsShmBuffer *> back;
        for (const auto &c : reads) {
            std::vector<OsShmBuffer *> got = Read(kSendStream, c.count);
            EXPECT_EQ(c.got, got.size()) << c.count;
            back.insert(back.end(), got.begin(), got.end());
        }
        EXPECT_EQ(held, back);
        ASSERT_EQ(0, Move(kSendStream, NUVZ_BUFF_OPT_WRITE, Slice(held, 0, 3)));
        EXPECT_EQ(3u, Read(kSendStream, 129).size());
        ASSERT_EQ(0, Move(kSendStream, NUVZ_BUFF_OPT_WRITE, Slice(held, 0, 3)));
        EXPECT_EQ(3u, Read(kSendStream, -1).size());
        // A free of 0 or fewer frees nothing; one of more than 128 frees the record's 128.
        for (i32 count : { 0, -5 }) {
            NuvzOrizaStreamBufferOpt record = Record(NUVZ_BUFF_OPT_FREE, count);
            for (u32 i = 0; i < NUVZ_STREAM_BUFFER_MAX; ++i) {
                record.buffers[i] = held[i];
            }
            EXPECT_EQ(0, NuvzOrizaStreamTransfer(kSendStream, 0, &record)) << count;
            EXPECT_EQ(70u, FreeBuffers(queue)) << count;
        }
        NuvzOrizaStreamBufferOpt record = Record(NUVZ_BUFF_OPT_FREE, 129);
        for (u32 i = 0; i < NUVZ_STREAM_BUFFER_MAX; ++i) {
            record.buffers[i] = held[i];
        }
        EXPECT_EQ(0, NuvzOrizaStreamTransfer(kSendStream, 0, &record));
        EXPECT_EQ(129, record.count);
        EXPECT_EQ(198u, FreeBuffers(queue));
        EXPECT_EQ(0, Move(kSendStream, NUVZ_BUFF_OPT_FREE, Slice(held, 128, held.size())));
        EXPECT_EQ(200u, FreeBuffers(queue));
        // A free stops at the first buffer the queue layer refuses.
        std::vector<OsShmBuffer *> two = { Alloc(kSendStream), nullptr };
        EXPECT_EQ(-1, Move(kSendStream, NUVZ_BUFF_OPT_FREE, two));
        EXPECT_EQ(200u, FreeBuffers(queue));
    });
}

// ---- the queue cache ----

TEST_F(MediaClientBufferTest, FirstTransferCachesTheQueuesAndFreeingTheStreamDetachesThem)
{
    InChild([&] {
        ServerTask server;
        TransferDevice device(server);
        const u32 q1 = device.CreateQueue(4);
        const u32 q2 = device.CreateQueue(4);
        const u32 pool = device.CreateQueue(4);
        server.SetAnswer(MEDIA_MSG_FREE_STREAM, Answer{ Words({ 0 }), 0 });
        const u32 s1 = 0x14240001;
        const u32 s2 = 0x14240002;
        const u32 s3 = 0x14240003;

        device.NameQueues(q1, pool);
        EXPECT_TRUE(Read(s1, 1).empty());
        // The new entry takes the last free slot.
        const MediaCliStreamQueueEntry &last = MediaCliStreamQueueTable[15];
        EXPECT_EQ(s1, last.streamId);
        EXPECT_EQ(q1, last.queueId);
        EXPECT_EQ(pool, last.bufferPoolId);
        EXPECT_TRUE(ClientAttached(q1));
        EXPECT_TRUE(ClientAttached(pool));
        Request r = server.Requests().back();
        EXPECT_EQ(0x70001bu, r.msgId);
        EXPECT_EQ(Words({ s1, 0x1140000, kInfoLen }), r.payload);

        // A second stream on the same pool.
        device.NameQueues(q2, pool);
        EXPECT_TRUE(Read(s2, 1).empty());
        EXPECT_EQ(s2, MediaCliStreamQueueTable[14].streamId);
        EXPECT_TRUE(ClientAttached(q2));
        // Cached: no further request.
        EXPECT_TRUE(Read(s1, 1).empty());
        EXPECT_EQ(2u, CountOf(server, MEDIA_MSG_STREAM_GET_PARAM));

        // Freeing one of two streams of a pool detaches only its queue. A
        // reply of the wrong length does not keep the cache entry.
        server.SetAnswer(MEDIA_MSG_FREE_STREAM, Answer{ Words({ 0, 0 }), 0 });
        EXPECT_EQ(NUVI_MEDIA_FAIL, NuvzOrizaFreeStream(s1));
        EXPECT_EQ(0u, last.streamId);
        EXPECT_EQ(0u, last.queueId);
        EXPECT_EQ(0u, last.bufferPoolId);
        EXPECT_FALSE(ClientAttached(q1));
        EXPECT_TRUE(ClientAttached(pool));
        EXPECT_TRUE(ClientAttached(q2));

        // The freed slot is the last free one again.
        device.NameQueues(q1, pool);
        EXPECT_TRUE(Read(s3, 1).empty());
        EXPECT_EQ(s3, last.streamId);
        server.SetAnswer(MEDIA_MSG_FREE_STREAM, Answer{ Words({ 0 }), 0 });
        EXPECT_EQ(0u, NuvzOrizaFreeStream(s2));
        EXPECT_TRUE(ClientAttached(pool));
        EXPECT_EQ(0u, NuvzOrizaFreeStream(s3));
        EXPECT_FALSE(ClientAttached(q2));
        EXPECT_FALSE(ClientAttached(q1));
        EXPECT_FALSE(ClientAttached(pool));
        // A stream with nothing cached frees as before.
        EXPECT_EQ(0u, NuvzOrizaFreeStream(0x14240009));
        for (const MediaCliStreamQueueEntry &e : MediaCliStreamQueueTable) {
            EXPECT_EQ(0u, e.streamId);
        }
    });
}

TEST_F(MediaClientBufferTest, FullTableStillTransfersButAsksEveryTime)
{
    InChild([&] {
        ServerTask server;
        TransferDevice device(server);
        const u32 queue = device.CreateQueue(4);
        device.NameQueues(queue, 0);
        for (u32 i = 0; i < MEDIA_CLI_STREAM_QUEUE_ENTRIES; ++i) {
            EXPECT_TRUE(Read(0x14240100 + i, 1).empty()) << i;
        }
        EXPECT_EQ(16u, CountOf(server, MEDIA_MSG_STREAM_GET_PARAM));
        const u32 extra = 0x14240200;
        OsShmBuffer *b = Alloc(extra);
        ASSERT_NE(nullptr, b);
        EXPECT_EQ(0, Move(extra, NUVZ_BUFF_OPT_FREE, { b }));
        EXPECT_EQ(18u, CountOf(server, MEDIA_MSG_STREAM_GET_PARAM));
        for (const MediaCliStreamQueueEntry &e : MediaCliStreamQueueTable) {
            EXPECT_NE(extra, e.streamId);
        }
    });
}

TEST_F(MediaClientBufferTest, TransfersFailWithoutAUsableQueue)
{
    InChild([&] {
        ServerTask server;
        TransferDevice device(server);
        const u32 queue = device.CreateQueue(4);
        const struct {
            const char *what;
            std::string reply;
        } cases[] = {
            { "queue id 0", InfoReply(0, QueueJson(0, 3)) },
            { "no queue id", InfoReply(0, "{\"bufferPoolId\": 3}") },
            { "server failure", InfoReply(16010004, QueueJson(queue, 0)) },
            { "not json", InfoReply(0, "{\"queueId\": ") },
            { "text without its end", Words({ 0, kInfoLen }) + std::string(kInfoLen, 'x') },
            { "no data", "" },
        };
        u32 streamId = 0x14240300;
        for (const auto &c : cases) {
            server.SetAnswer(MEDIA_MSG_STREAM_GET_PARAM, Answer{ c.reply, 0 });
            size_t before = CountOf(server, MEDIA_MSG_STREAM_GET_PARAM);
            // Never cached: each transfer asks again.
            for (int attempt = 0; attempt < 2; ++attempt) {
                NuvzOrizaStreamBufferOpt record = Record(NUVZ_BUFF_OPT_READ, 1);
                EXPECT_EQ(-1, NuvzOrizaStreamTransfer(streamId, 0, &record)) << c.what;
            }
            EXPECT_EQ(before + 2, CountOf(server, MEDIA_MSG_STREAM_GET_PARAM)) << c.what;
            ++streamId;
        }
        for (const MediaCliStreamQueueEntry &e : MediaCliStreamQueueTable) {
            EXPECT_EQ(0u, e.streamId);
        }
        size_t before = server.Requests().size();
        EXPECT_EQ(-1, NuvzOrizaStreamTransfer(kSendStream, 0, nullptr));
        EXPECT_EQ(before, server.Requests().size());
        // An operation without a handler fails after the lookup succeeded.
        device.NameQueues(queue, 0);
        NuvzOrizaStreamBufferOpt record = Record(4, 1);
        EXPECT_EQ(-1, NuvzOrizaStreamTransfer(kSendStream, 0, &record));
        EXPECT_EQ(kSendStream, MediaCliStreamQueueTable[15].streamId);
        EXPECT_EQ(4u, FreeBuffers(queue));
    });
}

// Freeing a stream while other threads transfer on it: the client's queue
// is the last one attached (the server let go of its side when it freed the
// stream), so the detach drops the queue from this process. The transfers
// that run meanwhile end on the queue they started on; the detach follows the
// last of them, and no transfer starts on the freed stream. Several threads
// transfer at once, as each counts its transfers on its own.
TEST_F(MediaClientBufferTest, FreeingAStreamWaitsForTheTransfersOnIt)
{
    InChild([&] {
        ServerTask server;
        TransferDevice device(server);
        server.SetAnswer(MEDIA_MSG_FREE_STREAM, Answer{ Words({ 0 }), 0 });
        const int kRounds = 40;
        for (int round = 0; round < kRounds; ++round) {
            const u32 queue = device.CreateQueue(8);
            device.NameQueues(queue, 0);
            const u32 streamId = kSendStream + static_cast<u32>(round);
            OsShmBuffer *first = Alloc(streamId);
            ASSERT_NE(nullptr, first);
            ASSERT_EQ(0, Move(streamId, NUVZ_BUFF_OPT_FREE, { first }));
            ASSERT_TRUE(ClientAttached(queue));
            // The server freed the stream: its queue is no longer named, and
            // the server's own module let go of it.
            server.SetAnswer(MEDIA_MSG_STREAM_GET_PARAM, Answer{ InfoReply(16010004, ""), 0 });
            ASSERT_EQ(0, OsShmAdvancedDestroyQueue(queue, kServerModule));

            const int kWorkers = 3;
            std::atomic<int> started{ 0 };
            std::atomic<bool> stop{ false };
            std::vector<std::thread> workers;
            for (int w = 0; w < kWorkers; ++w) {
                workers.emplace_back([&] {
                    bool counted = false;
                    while (!stop.load()) {
                        if (!counted) {
                            counted = true;
                            started.fetch_add(1);
                        }
                        NuvzOrizaStreamBufferOpt record = Record(NUVZ_BUFF_OPT_ALLOC);
                        if (NuvzOrizaStreamTransfer(streamId, 0, &record) == 0) {
                            record.operation = NUVZ_BUFF_OPT_FREE;
                            if (NuvzOrizaStreamTransfer(streamId, 0, &record) != 0) {
                                // The stream went in between; the buffer still goes home.
                                EXPECT_EQ(0, OsShmAdvancedMemFreeBuffer(record.buffers[0]));
                            }
                        }
                        record = Record(NUVZ_BUFF_OPT_READ, 1);
                        (void)NuvzOrizaStreamTransfer(streamId, 0, &record);
                    }
                });
            }
            ASSERT_TRUE(nuvi::testing::WaitFor([&] { return started.load() == kWorkers; }));
            EXPECT_EQ(0u, NuvzOrizaFreeStream(streamId));
            // No transfer starts on the freed stream.
            NuvzOrizaStreamBufferOpt record = Record(NUVZ_BUFF_OPT_ALLOC);
            EXPECT_EQ(-1, NuvzOrizaStreamTransfer(streamId, 0, &record)) << round;
            stop.store(true);
            for (std::thread &worker : workers) {
                worker.join();
            }
            EXPECT_FALSE(ClientAttached(queue)) << round;
            for (const MediaCliStreamQueueEntry &e : MediaCliStreamQueueTable) {
                ASSERT_EQ(0u, e.streamId) << round;
            }
        }
    });
}

// ---- the queue server ----

TEST_F(MediaClientBufferTest, NetworkStreamsCheckTheQueueServerOnceTheServerAnswered)
{
    InChild([&] {
        ServerTask server;
        server.SetAnswer(MEDIA_MSG_DEVICES_INFO, Answer{ InfoReply(16010004, ""), 0 });
        const struct {
            const char *what;
            u32 streamType;
            std::string reply;
            bool checked;
        } cases[] = {
            { "send", NUVZ_STREAM_NETWORK_SEND, Words({ 0, kSendStream }), true },
            { "receive", NUVZ_STREAM_NETWORK_RECV, Words({ 0, kRecvStream }), true },
            { "refused", NUVZ_STREAM_NETWORK_RECV, Words({ 16010004, 0 }), true },
            { "short reply", NUVZ_STREAM_NETWORK_SEND, Words({ 0 }), true },
            { "other stream type", NUVZ_STREAM_VIDEO_ENC, Words({ 0, 0x14010001 }), false },
        };
        for (const auto &c : cases) {
            server.SetAnswer(MEDIA_MSG_CREATE_STREAM, Answer{ c.reply, 0 });
            size_t before = server.Requests().size();
            u32 id = 0;
            (void)NuvzOrizaCreateStream(c.streamType, &id);
            std::vector<Request> requests = server.Requests();
            ASSERT_EQ(before + (c.checked ? 2 : 1), requests.size()) << c.what;
            EXPECT_EQ(0x700017u, requests[before].msgId) << c.what;
            if (c.checked) {
                EXPECT_EQ(0x700000u, requests.back().msgId) << c.what;
                EXPECT_EQ(Words({ 0x1140000, kInfoLen }), requests.back().payload) << c.what;
            }
        }
    });
}

TEST_F(MediaClientBufferTest, ClientJoinsTheNamedQueueServerOnly)
{
    InChild([&] {
        ServerTask server;
        const struct {
            const char *what;
            std::string reply;
        } cases[] = {
            { "server failure", InfoReply(16010004, "{\"typeName\": \"MC_ashmem#1.1\"}") },
            { "not json", InfoReply(0, "typeName") },
            { "no name", InfoReply(0, "{\"deviceType\": 18087936}") },
            { "name not a text", InfoReply(0, "{\"typeName\": 5}") },
            { "empty name", InfoReply(0, "{\"typeName\": \"\"}") },
            { "no such server", InfoReply(0, "{\"typeName\": \"nosuch_ashmem#1.1\"}") },
            { "no data", "" },
        };
        for (const auto &c : cases) {
            server.SetAnswer(MEDIA_MSG_DEVICES_INFO, Answer{ c.reply, 0 });
            MediaCliShmClientCheck();
            EXPECT_TRUE(MediaCliShmServerName.empty()) << c.what;
        }
        EXPECT_EQ(sizeof(cases) / sizeof(cases[0]), CountOf(server, MEDIA_MSG_DEVICES_INFO));

        TransferDevice device(server);
        MediaCliShmClientCheck();
        EXPECT_EQ(device.Map(), MediaCliShmServerName);
        const u32 queue = device.CreateQueue(4);
        device.NameQueues(queue, 0);
        EXPECT_TRUE(Read(kSendStream, 1).empty());
        MediaCliShmClientCheck();  // the same name: nothing changes
        EXPECT_EQ(kSendStream, MediaCliStreamQueueTable[15].streamId);

        // A new name that cannot be joined: the cache is cleared, the old name stays.
        device.NameServer("nosuch_ashmem#1.1");
        MediaCliShmClientCheck();
        EXPECT_EQ(device.Map(), MediaCliShmServerName);
        EXPECT_EQ(0u, MediaCliStreamQueueTable[15].streamId);
        EXPECT_EQ(0u, MediaCliStreamQueueTable[15].queueId);
        device.Disown();
    });
}

// A queue server with one queue in a process of its own, until Stop.
class OtherServer {
public:
    explicit OtherServer(const std::string &logDir) : base_(nuvi::testing::UniqueName("mco"))
    {
        int up[2];
        int down[2];
        EXPECT_EQ(0, pipe(up));
        EXPECT_EQ(0, pipe(down));
        pid_ = fork();
        if (pid_ == 0) {
            close(up[0]);
            close(down[1]);
            alarm(60);
            (void)OsSetLogPath(logDir.c_str(), static_cast<u32>(logDir.size()));
            const char *map = OsShmAdvancedQueueServerInit(base_.c_str());
            OsShmQueAttr attr{};
            attr.buffNum = 4;
            u32 id = 0;
            if (map == nullptr || OsShmAdvancedBuffCreateQueue(&attr, &id) != 0 ||
                OsShmAdvancedInitQueue(id, kServerModule) != 0 || OsShmAdvancedActivateQueue(id, 1) != 0) {
                _exit(1);
            }
            std::string line = std::string(map) + " " + std::to_string(id) + "\n";
            if (write(up[1], line.data(), line.size()) != static_cast<ssize_t>(line.size())) {
                _exit(1);
            }
            char byte;
            while (read(down[0], &byte, 1) > 0) {
            }
            _exit(OsShmAdvancedQueueDeinit("other") == 0 ? 0 : 1);
        }
        close(up[1]);
        close(down[0]);
        stop_ = down[1];
        std::string line;
        char c;
        while (read(up[0], &c, 1) == 1 && c != '\n') {
            line += c;
        }
        close(up[0]);
        size_t blank = line.find(' ');
        if (blank != std::string::npos) {
            map_ = line.substr(0, blank);
            queueId_ = static_cast<u32>(std::stoul(line.substr(blank + 1)));
        }
    }
    ~OtherServer() { Stop(); }

    const std::string &Map() const { return map_; }
    u32 QueueId() const { return queueId_; }

    void Stop()
    {
        if (pid_ <= 0) {
            return;
        }
        close(stop_);
        int status = 0;
        if (!nuvi::testing::WaitFor([&] { return waitpid(pid_, &status, WNOHANG) == pid_; })) {
            kill(pid_, SIGKILL);
            waitpid(pid_, &status, 0);
        }
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "other server status " << status;
        EXPECT_TRUE(nuvi::testing::ShmEntries(base_ + "_").empty()) << "shared memory left behind";
        pid_ = -1;
    }

private:
    const std::string base_;
    pid_t pid_ = -1;
    int stop_ = -1;
    std::string map_;
    u32 queueId_ = 0;
};

TEST_F(MediaClientBufferTest, ServerChangeClearsTheCacheAndJoinsTheNewServer)
{
    // Started before the client's process, which has threads by then.
    OtherServer other(tmp.path());
    ASSERT_FALSE(other.Map().empty());
    InChild([&] {
        ServerTask server;
        TransferDevice device(server);
        const u32 queue = device.CreateQueue(4);
        const u32 pool = device.CreateQueue(4);
        device.NameQueues(queue, pool);
        server.SetAnswer(MEDIA_MSG_CREATE_STREAM, Answer{ Words({ 0, kSendStream }), 0 });
        u32 id = 0;
        ASSERT_EQ(0u, NuvzOrizaCreateStream(NUVZ_STREAM_NETWORK_SEND, &id));
        ASSERT_EQ(device.Map(), MediaCliShmServerName);
        EXPECT_TRUE(Read(kSendStream, 1).empty());
        ASSERT_EQ(kSendStream, MediaCliStreamQueueTable[15].streamId);

        // The transfer device now names the other process's server.
        device.NameServer(other.Map());
        server.SetAnswer(MEDIA_MSG_CREATE_STREAM, Answer{ Words({ 0, kRecvStream }), 0 });
        ASSERT_EQ(0u, NuvzOrizaCreateStream(NUVZ_STREAM_NETWORK_RECV, &id));
        EXPECT_EQ(other.Map(), MediaCliShmServerName);
        device.Disown();  // the old server's map went with the change
        for (const MediaCliStreamQueueEntry &e : MediaCliStreamQueueTable) {
            EXPECT_EQ(0u, e.streamId);
            EXPECT_EQ(0u, e.queueId);
        }
        EXPECT_EQ(pool, MediaCliStreamQueueTable[15].bufferPoolId);

        // The next transfer asks the server again and reaches the new queue.
        device.NameQueues(other.QueueId(), 0);
        OsShmBuffer *b = Alloc(kSendStream);
        ASSERT_NE(nullptr, b);
        EXPECT_EQ(other.QueueId(), b->queueId);
        EXPECT_EQ(2u, CountOf(server, MEDIA_MSG_STREAM_GET_PARAM));
        EXPECT_EQ(0, Move(kSendStream, NUVZ_BUFF_OPT_FREE, { b }));
        server.SetAnswer(MEDIA_MSG_FREE_STREAM, Answer{ Words({ 0 }), 0 });
        EXPECT_EQ(0u, NuvzOrizaFreeStream(kSendStream));
        EXPECT_FALSE(ClientAttached(other.QueueId()));
    });
    other.Stop();
}

}  // namespace
