// Packet queue bindings against a real queue map of this process.
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "aud_queue.h"
#include "aud_queue_fixture.h"
#include "aud_test_ssh.h"
#include "os_queue.h"

namespace {

// Trace lines holding text, with the error and info traces switched on meanwhile.
class TraceOn {
public:
    // Clearing comes last, so the counts taken through With() cover only lines traced from here
    // on.
    TraceOn()
    {
        AudioSetTraceOn(AUDIO_TRACE_ERROR, 1);
        AudioSetTraceOn(AUDIO_TRACE_INFO, 1);
        aud_test::SshClear();
    }
    ~TraceOn()
    {
        AudioSetTraceOn(AUDIO_TRACE_ERROR, 0);
        AudioSetTraceOn(AUDIO_TRACE_INFO, 0);
    }
    // Static because the captured lines are shared by the process: it filters the whole capture by
    // plain substring and keeps the order of the lines.
    static std::vector<std::string> With(const std::string &text)
    {
        std::vector<std::string> out;
        for (const std::string &line : aud_test::TraceLines()) {
            if (line.find(text) != std::string::npos) {
                out.push_back(line);
            }
        }
        return out;
    }
};

// Attributes of an owner with a pool of two buffers of size type 3. The tests below count on the
// two: a third unread packet finds no buffer. A name too long for queName is cut by snprintf.
AudOsQueAttr OwnerAttr(const char *name)
{
    AudOsQueAttr attr{};
    attr.isOwner = 1;
    attr.queType = 3;
    attr.count = 2;
    snprintf(attr.queName, sizeof(attr.queName), "%s", name);
    return attr;
}

TEST(AudQueueServiceTest, NamesOutsideOneTo63CharactersAreRefused)
{
    std::string n64(64, 'a');
    EXPECT_EQ((u32)-1, AudOsStreamServiceClientInit(n64.c_str(), 64));
    EXPECT_EQ((u32)-1, AudOsStreamServiceClientInit(n64.c_str(), 63));  // text longer than 63
    EXPECT_EQ((u32)-1, AudOsStreamServiceClientInit("", 0));
    EXPECT_EQ((u32)-1, AudOsStreamServiceClientInit(nullptr, 5));
    EXPECT_EQ((u32)-1, AudOsStreamServiceClientInit("no_such_map_xyz", 15));
    // None of the refused calls may leave the layer half joined.
    EXPECT_EQ(0u, AudOsStreamServiceIsInited());
}

TEST(AudQueueServiceTest, WithoutServiceNoQueueIsMade)
{
    EXPECT_EQ(0u, AudOsStreamServiceIsInited());
    EXPECT_EQ(0u, AudioStreamRequestOsQue());
    // These attributes are valid in themselves, so the null stream below comes from the missing
    // service and not from the attribute check.
    AudOsQueAttr attr = OwnerAttr("que_x");
    EXPECT_EQ(nullptr, AudOsStreamOpen(&attr));
}

TEST(AudQueueServiceTest, JoinKeepsTheServiceName)
{
    AudQueueService service;
    ASSERT_TRUE(service.ok());
    EXPECT_EQ(1u, AudOsStreamServiceIsInited());
    EXPECT_EQ(service.name(), AudGetOsStreamServiceName());
}

TEST(AudQueueAttrTest, Validity)
{
    // A queue that is not owned needs only a nonzero extQueId: {0, 5, 0, 0, ""} passes without
    // type, count or name. An owner needs a name, a nonzero count and a type in range, where 14
    // still passes and 15 fails.
    struct Case {
        u8 isOwner;
        u32 extQueId, queType, count;
        const char *name;
        u8 valid;
    } cases[] = {
        {0, 0, 3, 2, "q", 0},  {0, 5, 0, 0, "", 1},   {1, 0, 14, 1, "q", 1},
        {1, 0, 15, 1, "q", 0}, {1, 0, 3, 0, "q", 0},  {1, 0, 3, 2, "", 0},
    };
    for (const Case &c : cases) {
        AudOsQueAttr attr{};
        attr.isOwner = c.isOwner;
        attr.extQueId = c.extQueId;
        attr.queType = c.queType;
        attr.count = c.count;
        snprintf(attr.queName, sizeof(attr.queName), "%s", c.name);
        EXPECT_EQ(c.valid, AudOsStreamAttributeIsValid(&attr)) << (int)c.isOwner << " " << c.extQueId << " "
                                                               << c.queType << " " << c.count << " " << c.name;
    }
    EXPECT_EQ(0u, AudOsStreamAttributeIsValid(nullptr));
    EXPECT_EQ(nullptr, AudOsStreamOpen(nullptr));
}

TEST(AudQueueBindingTest, RequestedQueuesAreDistinctAndBindable)
{
    AudQueueService service;
    ASSERT_TRUE(service.ok());
    // Must be on before the first request, because the queue names are read back from the trace
    // lines.
    TraceOn trace;
    std::vector<u32> ids;
    for (int i = 0; i < 3; i++) {
        u32 id = AudioStreamRequestOsQue();
        ASSERT_NE(0u, id);
        OsShmQueInfo info{};
        ASSERT_EQ(0, OSShmAdvancedGetQueinfoByID(id, &info));
        EXPECT_EQ(3u, info.sizeType);
        EXPECT_EQ(2u, info.buffNum);
        ids.push_back(id);
    }
    std::vector<std::string> made = TraceOn::With("set os que attr[type:3 count:2 name:que_audio_stream_");
    ASSERT_EQ(3u, made.size());
    // The prefix is 17 characters long, so atoi starts at the number behind it. The first number
    // is read and not assumed, since earlier requests in the process may have moved it on; with a
    // first of 4 the loop expects 4, 5 and 6.
    int first = atoi(made[0].c_str() + made[0].find("que_audio_stream_") + 17);
    for (int i = 0; i < 3; i++) {
        EXPECT_NE(std::string::npos, made[i].find("name:que_audio_stream_" + std::to_string(first + i) + "] ok"));
    }
    EXPECT_NE(ids[0], ids[1]);
    EXPECT_NE(ids[1], ids[2]);
    for (u32 id : ids) {
        // Only the id is set, so isOwner stays 0 and the stream binds to the queue the request
        // made instead of creating one.
        AudOsQueAttr attr{};
        attr.extQueId = id;
        AudOsStream *stream = AudOsStreamOpen(&attr);
        ASSERT_NE(nullptr, stream);
        EXPECT_EQ(id, AudOsStreamGetId(stream));
        EXPECT_EQ(1u, stream->open);
        EXPECT_EQ(1u, stream->activated);
        EXPECT_EQ(service.name(), stream->serviceName);
        EXPECT_EQ(0, osGetRefIndex(id, AUD_OS_QUE_OWNER));
        AudOsStreamClose(stream);
        OsShmQueInfo info{};
        EXPECT_NE(0, OSShmAdvancedGetQueinfoByID(id, &info));  // the last module took the pool with it
    }
    EXPECT_EQ(0u, AudOsStreamGetId(nullptr));
}

// Follows the two buffers of the pool: the packets of 3000 and 1000 bytes take both, the read that
// drops the first gives its buffer back although it returns 0, and the next read gives back the
// other.
TEST(AudQueueBindingTest, PacketsKeepOrderAndOversizeOnesAreDropped)
{
    AudQueueService service;
    ASSERT_TRUE(service.ok());
    AudOsQueAttr attr = OwnerAttr("que_conf_dec");
    AudOsStream *stream = AudOsStreamOpen(&attr);
    ASSERT_NE(nullptr, stream);
    // The big packet fits a pool buffer but not the 2048 bytes of out, so it can be written and
    // not read; the small one fits both.
    std::vector<u8> big(3000, 0x33), small(1000, 0x11), out(2048);
    TraceOn trace;
    EXPECT_EQ(0u, AudOsStreamWrite(stream, small.data(), 0));
    EXPECT_EQ(1u, TraceOn::With("AudOsStreamWriteData invalid params sizeToWrite:0").size());
    EXPECT_EQ(0u, AudOsStreamWrite(stream, nullptr, 10));
    EXPECT_EQ(0u, AudOsStreamWrite(nullptr, small.data(), 10));
    ASSERT_EQ(3000u, AudOsStreamWrite(stream, big.data(), (u32)big.size()));
    ASSERT_EQ(1000u, AudOsStreamWrite(stream, small.data(), (u32)small.size()));
    EXPECT_EQ(0u, AudOsStreamRead(stream, out.data(), (u32)out.size()));  // 3000 > 2048: dropped
    EXPECT_EQ(1u, TraceOn::With("bufSize[2048] < dataLen[3000]").size());
    // The oversize packet has left the queue, otherwise this read would meet it again and return
    // 0.
    ASSERT_EQ(1000u, AudOsStreamRead(stream, out.data(), (u32)out.size()));
    EXPECT_EQ(0, memcmp(small.data(), out.data(), small.size()));
    EXPECT_EQ(0u, AudOsStreamRead(stream, out.data(), (u32)out.size()));  // empty
    EXPECT_EQ(0u, AudOsStreamRead(stream, nullptr, 10));
    // Both buffers went back to the pool: two more fit.
    EXPECT_EQ(1000u, AudOsStreamWrite(stream, small.data(), (u32)small.size()));
    EXPECT_EQ(1000u, AudOsStreamWrite(stream, small.data(), (u32)small.size()));
    EXPECT_EQ(0u, AudOsStreamWrite(stream, small.data(), (u32)small.size()));  // pool of 2 exhausted
    // One byte more than a buffer of size type 3 holds.
    std::vector<u8> huge(OSMemByteChoose(3) + 1, 1);
    // Empties the full pool first, so that the refusal of the huge packet below is due to its size
    // and not to a lack of buffers.
    AudioClearOSBuffQ(stream->queId, 0xAA000001u);
    EXPECT_EQ(0u, AudOsStreamRead(stream, out.data(), (u32)out.size()));
    EXPECT_EQ(0u, AudOsStreamWrite(stream, huge.data(), (u32)huge.size()));  // larger than a buffer
    // Both writes succeed only if the refused huge packet kept no buffer of the two.
    EXPECT_EQ(1000u, AudOsStreamWrite(stream, small.data(), (u32)small.size()));
    EXPECT_EQ(1000u, AudOsStreamWrite(stream, small.data(), (u32)small.size()));
    AudioClearOSBuffQ(stream->queId, 0xAA000001u);
    AudOsStreamClose(stream);
}

}  // namespace
