// What the client layer writes to "AudioApi.log", against the real log
// server in a forked child with the scripted "AUDIOCTRL" in the same process.
#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "aud_server_script.h"
#include "nuvi_testing.h"
#include "nuvi_testing_services.h"
#include "om_log_client.h"

namespace aud_api_test {
namespace {

using nuvi::testing::ExpectChildPasses;

void Ignore(NuviAudEventId, uintptr_t, const void *) {}

// The log server, the scripted "AUDIOCTRL" (answering with session, when not
// 0) and the client layer, ready.
void StartClient(const nuvi::testing::TempDir &tmp, nuvi::testing::ServiceRoots *roots,
                 std::unique_ptr<ScriptedServer> *server, u32 session)
{
    nuvi::testing::StageConfigFiles(tmp, nuvi::testing::ReadFile(NUVI_SOURCE_DIR "/config/om/config_default.xml"));
    std::string error;
    ASSERT_TRUE(nuvi::testing::PrepareServiceRoots(tmp, "MCServer", roots, &error)) << error;
    ASSERT_TRUE(nuvi::testing::StartLogServer());
    ASSERT_EQ(0u, NuviOmLogClientInit("AudioApiTest", 12));
    *server = std::make_unique<ScriptedServer>();
    if (session != 0) {
        (*server)->SetSessionId(session);
    }
    ASSERT_EQ(0u, NuviAudioClientInit());
    ASSERT_EQ(0u, NuviAudioWaitForClientReady());
}

// The text of "AudioApi.log", once what was logged so far is written.
void ReadLayerLog(const nuvi::testing::ServiceRoots &roots, std::string *text)
{
    NuviOmLogCreateRecord record = {};
    record.maxRecordLength = 512;
    record.fileNum = 2;
    record.fileSize = 0x280000;
    strcpy(record.logName, "AudioApi.log");
    u16 logId = 0;
    ASSERT_EQ(0u, NuviOmLogCreateLog(&record, &logId));
    ASSERT_TRUE(nuvi::testing::LogTextOnceWritten(roots.logs, logId, "AudioApi.log", text));
}

TEST(AudApiLogTest, LayerRecordsReachAudioApiLog)
{
    ExpectChildPasses([] {
        nuvi::testing::TempDir tmp;
        nuvi::testing::ServiceRoots roots;
        std::unique_ptr<ScriptedServer> server;
        ASSERT_NO_FATAL_FAILURE(StartClient(tmp, &roots, &server, 7));
        EXPECT_EQ(1u, NuviAudioSubscribeEvent(23, 1, Ignore, 0));
        EXPECT_EQ(1u, NuviAudioSubscribeEvent(EVENT_IO_VOL, 1, nullptr, 0));

        // the layer's log is found by its name
        std::string text;
        ASSERT_NO_FATAL_FAILURE(ReadLayerLog(roots, &text));
        EXPECT_EQ(1u, nuvi::testing::Count(text, "Aud Layer Timer init success!"));
        EXPECT_EQ(1u, nuvi::testing::Count(text, "Aud Layer Connect Ok. sId[7]"));
        EXPECT_EQ(1u, nuvi::testing::Count(text, "Invalid Event ID[0x17], Subscribe Failed."));
        EXPECT_EQ(1u, nuvi::testing::Count(text, "Invalid Event Callback, Subscribe Event[0x0] Failed."));
        NuviAudioClientUninit();
    });
}

// ---- layer messages whose parameter words claim a payload ----

struct Delivered {
    std::atomic<int> calls{0};
    std::atomic<u32> firstWord{0};
};
Delivered g_delivered;

// Reads the event record as the system's callbacks do (a port and a state).
void ReadRecord(NuviAudEventId, uintptr_t, const void *data)
{
    if (data != nullptr) {
        u32 words[2];
        memcpy(words, data, sizeof(words));
        g_delivered.firstWord = words[0];
    }
    g_delivered.calls++;
}

std::string Hex(u64 v)
{
    char buf[32];
    snprintf(buf, sizeof(buf), "0x%llx", static_cast<unsigned long long>(v));
    return buf;
}

// A message without a payload whose words name an address (a page that is
// never mapped) and a length is refused by every handler that reads a
// payload, with a log line; the plain messages take their words as values.
// After each case a real event still reaches the callback: the layer lives.
TEST(AudApiLogTest, LayerMessagesWithoutPayloadAreReadOnlyAsValues)
{
    ExpectChildPasses([] {
        nuvi::testing::TempDir tmp;
        nuvi::testing::ServiceRoots roots;
        std::unique_ptr<ScriptedServer> server;
        ASSERT_NO_FATAL_FAILURE(StartClient(tmp, &roots, &server, 7));
        ASSERT_EQ(0u, NuviAudioSubscribeEvent(EVENT_INPUT_STATUS, 1, ReadRecord, 0));
        ASSERT_EQ(0u, NuviAudioSubscribeEvent(EVENT_DEV_LISTS_CHANGE, 1, ReadRecord, 0));
        ASSERT_TRUE(server->WaitFor([](const std::vector<Received> &g) {
            size_t n = 0;
            for (const Received &r : g) {
                n += r.head.msgId == kMsgLayerSubscribe ? 1 : 0;
            }
            return n >= 2;
        }));

        constexpr u64 kNowhere = 0x1000;  // below the lowest address a process may map
        struct Case {
            const char *name;
            u16 id;
            u16 sub;
            u64 p1;
            u64 p2;
            bool refused;
        };
        const Case cases[] = {
            {"subscription node", kLayerMsgSubscribe, 0, kNowhere, 32, true},
            {"event record", kLayerMsgEvent, EVENT_INPUT_STATUS, kNowhere, 12, true},
            {"event with a length only", kLayerMsgEvent, EVENT_DEV_LISTS_CHANGE, 0, 8, true},
            {"i-am-master record", kLayerMsgIamMaster, 0, kNowhere, 20, true},
            {"timer tick", kLayerMsgTimer, 0, kNowhere, 20, false},
            {"heartbeat", kLayerMsgHeartbeat, 0, 7, 0, false},
            {"connect acknowledgement", kLayerMsgConnectAck, 0, 7, 0, false},
            {"server quits", kLayerMsgMasterQuit, 0, kNowhere, 1, false},
        };
        const u32 record[3] = {0xAA000001u, 1, 0};
        int delivered = 0;
        for (const Case &c : cases) {
            SCOPED_TRACE(c.name);
            ASSERT_EQ(0u, ScriptedServer::ToLayer(c.id, c.sub, c.p1, c.p2));
            // a real event behind it: handled in turn, so the case was too
            ASSERT_EQ(0u, ScriptedServer::ToLayer(kLayerMsgEvent, EVENT_INPUT_STATUS, 0, 0, record, sizeof(record)));
            ++delivered;
            ASSERT_TRUE(nuvi::testing::WaitFor([&] { return g_delivered.calls == delivered; }));
            EXPECT_EQ(0xAA000001u, g_delivered.firstWord.load());
        }

        std::string text;
        ASSERT_NO_FATAL_FAILURE(ReadLayerLog(roots, &text));
        for (const Case &c : cases) {
            const std::string line = "Msg[" + Hex(c.id) + "] sub[" + Hex(c.sub) + "] without payload refused, words[" +
                                     Hex(c.p1) + " " + Hex(c.p2) + "]";
            EXPECT_EQ(c.refused ? 1u : 0u, nuvi::testing::Count(text, line)) << c.name << "\n" << text;
        }
        NuviAudioClientUninit();
    });
}

// A subscription message names an event; the callback and context are this
// process's own subscription. A node that comes with a function of its own
// is refused and that function is never called.
std::atomic<int> g_foreignCalls{0};
void Foreign(NuviAudEventId, uintptr_t, const void *) { g_foreignCalls++; }

TEST(AudApiLogTest, ASubscriptionMessageCannotBringItsOwnCallback)
{
    ExpectChildPasses([] {
        nuvi::testing::TempDir tmp;
        nuvi::testing::ServiceRoots roots;
        std::unique_ptr<ScriptedServer> server;
        ASSERT_NO_FATAL_FAILURE(StartClient(tmp, &roots, &server, 0));
        ASSERT_EQ(0u, NuviAudioSubscribeEvent(EVENT_INPUT_STATUS, 1, ReadRecord, 0));

        struct Node {
            u32 eventId;
            u32 isSubscribe;
            u64 privateData;
            AudEventCallback callback;
            u8 saved;
            u8 sent;
            u8 unused[6];
        };
        static_assert(sizeof(Node) == 32, "the layer's subscription node");
        const Node nodes[] = {
            {EVENT_OUTPUT_STATUS, 1, 5, Foreign, 1, 0, {}},  // an event this process never subscribed to
            {EVENT_INPUT_STATUS, 1, 0, Foreign, 1, 0, {}},   // one it did, with another callback
        };
        for (const Node &node : nodes) {
            ASSERT_EQ(0u, ScriptedServer::ToLayer(kLayerMsgSubscribe, 0, 0, 0, &node, sizeof(node)));
        }
        const u32 record[3] = {0xAA000002u, 1, 0};
        const int before = g_delivered.calls;
        ASSERT_EQ(0u, ScriptedServer::ToLayer(kLayerMsgEvent, EVENT_OUTPUT_STATUS, 0, 0, record, sizeof(record)));
        ASSERT_EQ(0u, ScriptedServer::ToLayer(kLayerMsgEvent, EVENT_INPUT_STATUS, 0, 0, record, sizeof(record)));
        ASSERT_TRUE(nuvi::testing::WaitFor([&] { return g_delivered.calls == before + 1; }));
        EXPECT_EQ(0, g_foreignCalls.load());

        std::string text;
        ASSERT_NO_FATAL_FAILURE(ReadLayerLog(roots, &text));
        EXPECT_EQ(1u, nuvi::testing::Count(text, "Subscribe[0x2] is not this process's latest, refused")) << text;
        EXPECT_EQ(1u, nuvi::testing::Count(text, "Subscribe[0x1] is not this process's latest, refused")) << text;
        NuviAudioClientUninit();
    });
}

}  // namespace
}  // namespace aud_api_test
