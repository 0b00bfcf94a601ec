// Input port requests: open, parameters, application capture, virtual
// source, capture callback, queue handle, replace and close.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "jvqv_mc_test_support.h"

namespace {

using mctest::Answer;
using mctest::Bytes;
using mctest::Engine;
using mctest::TheFakes;
using nuvi::testing::ExpectChildPasses;

// The first four bytes of an answer as a number. Shorter data gives 0xFFFFFFFF, so a missing word
// cannot pass for 0 or for a port number.
u32 WordOf(const Bytes &data)
{
    u32 w = 0xFFFFFFFF;
    if (data.size() >= 4) {
        std::memcpy(&w, data.data(), 4);
    }
    return w;
}

// A record that passes every check. Several fields sit at the highest value accepted: the tests
// below refuse colour gamut 3, colour depth 6 and input attribute 5, one above the 2, 5 and 4 used
// here.
NuviVideoInPortParam GoodParam()
{
    NuviVideoInPortParam p{};
    p.width = 1280;
    p.height = 720;
    p.mirror = 1;
    p.rotationType = 90;
    p.colorGamut = 2;
    p.dynamicRange = 1;
    p.colorSpace = 3;
    p.colorDepth = 5;
    p.adaptMode = 4;
    return p;
}

// Request 0x09 opens the port given in the first parameter. The rows run in order against one
// engine, so the second open of port 12 meets a port that is already open.
TEST(McViTest, OpenBindsThePortToItsEngine)
{
    ExpectChildPasses([] {
        Engine engine;
        struct Case {
            const char *name;
            u32 port;
            u16 result;
            u64 param1;
            size_t dataLen;
        };
        // Ports 92 and 300 are answered with the head alone, while port 20, inside the table but
        // not configured, gets a word holding 92, a number that is itself refused as a port.
        const std::vector<Case> cases = {
            { "port 92", 92, 3, 0, 0 },
            { "port 300", 300, 3, 0, 0 },
            { "a port that is not there", 20, 3, 92, 4 },
            { "a supported port", 12, 0, 12, 4 },
            { "the same port again", 12, 0, 12, 4 },
        };
        for (const Case &c : cases) {
            const Answer a = engine.Sync(0x09, {}, c.port);
            ASSERT_TRUE(a.ok) << c.name;
            EXPECT_EQ(c.result, a.result) << c.name;
            EXPECT_EQ(c.param1, a.head.ulParam1) << c.name;
            EXPECT_EQ(c.dataLen, a.data.size()) << c.name;
            // The word behind the head repeats the head's first parameter.
            if (c.dataLen == 4) {
                EXPECT_EQ(c.param1, WordOf(a.data)) << c.name;
            }
        }
        EXPECT_FALSE(VideoCheckInPortOpenState(20));
        EXPECT_TRUE(VideoCheckInPortOpenState(12));
        // Both opens of port 12 reached the input/output control, the repeated one included, and
        // none of the refused rows did.
        EXPECT_EQ(2u, TheFakes().vioOpens.load());
        // A failed input/output open leaves the engine open.
        TheFakes().vioOpenResult = 9;
        // The caller is told 1, yet the open state checked next is set, so a result other than 0
        // does not prove that the port stayed closed.
        EXPECT_EQ(1u, engine.Sync(0x09, {}, 13).result);
        EXPECT_TRUE(VideoCheckInPortOpenState(13));
        engine.Stop();
    });
}

// Request 0x0c sets the parameters and 0x0d reads them back. Port 10 is tried closed first, then
// opened for the table of records.
TEST(McViTest, SetAndGetParametersCheckTheRecordAndTheOpenState)
{
    ExpectChildPasses([] {
        Engine engine;
        const Bytes good = mctest::BytesOf(GoodParam());
        // A closed engine: set answers 7 after the checks passed, get 7 with 36 zero bytes.
        EXPECT_EQ(7u, engine.Sync(0x0c, good, 10).result);
        Answer a = engine.Sync(0x0d, {}, 10);
        EXPECT_EQ(7u, a.result);
        EXPECT_EQ(Bytes(36, 0), a.data);
        ASSERT_EQ(0u, engine.Sync(0x09, {}, 10).result);
        struct Case {
            const char *name;
            Bytes data;
            u16 result;
        };
        // Changes one field of a good record, so a refusal can be traced to that field. It takes a
        // plain function pointer, which means the lambdas passed in must not capture anything.
        auto with = [](void (*change)(NuviVideoInPortParam &)) {
            NuviVideoInPortParam p = GoodParam();
            change(p);
            return mctest::BytesOf(p);
        };
        // 36 bytes plus 4 make 40. The longer data is accepted, and the bytes past the record are
        // not stored, as the read-back below shows.
        Bytes longer = good;
        longer.insert(longer.end(), { 1, 2, 3, 4 });
        const std::vector<Case> cases = {
            { "rotation 45", with([](NuviVideoInPortParam &p) { p.rotationType = 45; }), 2 },
            { "colour depth 6", with([](NuviVideoInPortParam &p) { p.colorDepth = 6; }), 2 },
            { "colour gamut 3", with([](NuviVideoInPortParam &p) { p.colorGamut = 3; }), 2 },
            { "negative colour space", with([](NuviVideoInPortParam &p) { p.colorSpace = -1; }), 2 },
            { "negative dynamic range", with([](NuviVideoInPortParam &p) { p.dynamicRange = -1; }), 2 },
            { "input attribute 5", with([](NuviVideoInPortParam &p) { p.adaptMode = 5; }), 2 },
            { "35 bytes", Bytes(good.begin(), good.end() - 1), 2 },
            { "no record", {}, 2 },
            { "40 bytes", longer, 0 },
        };
        for (const Case &c : cases) {
            // Comparing with the count before each request shows that an accepted record causes
            // exactly one call to the control and a refused one causes none.
            const u32 before = TheFakes().vioSetViParams.load();
            EXPECT_EQ(c.result, engine.Sync(0x0c, c.data, 10).result) << c.name;
            EXPECT_EQ(before + (c.result == 0 ? 1 : 0), TheFakes().vioSetViParams.load()) << c.name;
        }
        a = engine.Sync(0x0d, {}, 10);
        EXPECT_EQ(0u, a.result);
        // The refused records left no trace: what comes back is the 36-byte record at the front of
        // the 40-byte request.
        EXPECT_EQ(good, a.data);
        EXPECT_EQ(3u, engine.Sync(0x0c, good, 92).result);
        EXPECT_EQ(3u, engine.Sync(0x0d, {}, 92).result);
        // The record handed to the input/output control.
        std::lock_guard<std::mutex> lock(TheFakes().mutex);
        const VioInputSet &set = TheFakes().lastViParam;
        EXPECT_EQ(135, set.ucVideoPixel);
        EXPECT_EQ(3, set.ucInPortMode);
        EXPECT_EQ(90, set.uwRotationType);
        EXPECT_EQ(g_inPortManager[10].info.width, set.uwWidth);  // from the port's description
        EXPECT_EQ(1u, set.bMirror);
        EXPECT_EQ(5u, set.udwColorDepth);
        // adaptMode arrives under this name, with the 4 from GoodParam.
        EXPECT_EQ(4, set.inputAttribute);
        engine.Stop();
    });
}

// Request 0x68 stores an application's window and position with the port. They show up later, in
// the record that the next parameter request hands to the control.
TEST(McViTest, ApplicationCaptureIsStoredAndReachesTheNextSetParameters)
{
    ExpectChildPasses([] {
        Engine engine;
        NuviVideoInAppParam app{};
        // Every byte differs, so the expected task id below can be recognised as the low half of
        // the window id.
        app.windowId = 0x1122334455667788ull;
        app.position[0] = 1;
        app.position[3] = 4;
        app.captureFlag = 1;
        const Bytes data = mctest::BytesOf(app);
        // One byte short gives 2 and a port past the table gives 3. The counter read afterwards
        // shows that neither reached the control.
        EXPECT_EQ(2u, engine.Sync(0x68, Bytes(data.begin(), data.end() - 1), 90).result);
        EXPECT_EQ(3u, engine.Sync(0x68, data, 92).result);
        EXPECT_EQ(0u, TheFakes().vioAppParams.load());
        // Accepted although port 90 is opened two requests later, so capture data does not need an
        // open port.
        EXPECT_EQ(0u, engine.Sync(0x68, data, 90).result);
        EXPECT_EQ(1u, TheFakes().vioAppParams.load());
        ASSERT_EQ(0u, engine.Sync(0x09, {}, 90).result);
        ASSERT_EQ(0u, engine.Sync(0x0c, mctest::BytesOf(GoodParam()), 90).result);
        std::lock_guard<std::mutex> lock(TheFakes().mutex);
        const VioInputSet &set = TheFakes().lastViParam;
        // The low 32 bits of 0x1122334455667788 are 0x55667788.
        EXPECT_EQ(0x55667788u, set.taskId);
        EXPECT_EQ(app.windowId, set.windowId);
        EXPECT_EQ(4u, set.position[3]);
        EXPECT_EQ(1u, set.location);  // the capture flag
        engine.Stop();
    });
}

TEST(McViTest, VirtualSourceOnlyForOpenVirtualEnginesWithASafePath)
{
    ExpectChildPasses([] {
        Engine engine;
        // Opened so that the 7 for engine 15 below cannot be put down to a closed port.
        ASSERT_EQ(0u, engine.Sync(0x09, {}, 15).result);
        auto path = [](const std::string &text) { return Bytes(text.begin(), text.end() + 1); };
        struct Case {
            const char *name;
            u32 engine;
            Bytes data;
            u16 result;
        };
        // The unterminated path goes to engine 15 and gets 2, where a proper path gets 7, so the
        // path is checked before the kind of engine. For engine 92 the port check gives 3.
        const std::vector<Case> cases = {
            { "engine 15 is no virtual engine", 15, path("/tmp/a.png"), 7 },
            { "engine 17", 17, path("/tmp/a.png"), 7 },
            { "engine 28", 28, path("/tmp/a.png"), 7 },
            { "engine 92", 92, path("/tmp/a.png"), 3 },
            { "a path without its end", 15, Bytes{ '/', 't' }, 2 },
        };
        for (const Case &c : cases) {
            EXPECT_EQ(c.result, engine.Sync(0x78, c.data, c.engine).result) << c.name;
        }
        // A request without data does not get a result code of its own: it is answered 1 with
        // nothing behind the head.
        EXPECT_TRUE(mctest::AnsweredOne(engine.Sync(0x78, {}, 20)));  // no data
        engine.Stop();
    });
}

TEST(McViTest, VirtualEnginePathChecks)
{
    ExpectChildPasses([] {
        Engine engine;
        // Inputs 18..30 exist on this terminal, as a chip file would have said.
        for (u32 port = 18; port <= 30; port++) {
            g_inPortManager[port].inUse = 1;
        }
        ASSERT_EQ(0u, engine.Sync(0x09, {}, 20).result);
        auto path = [](const std::string &text) { return Bytes(text.begin(), text.end() + 1); };
        // The newline inside the path makes it bad data, result 2, although its length and ending
        // are in order.
        EXPECT_EQ(2u, engine.Sync(0x78, path("/tmp/a\nb.png"), 20).result);
        // With its terminator this path takes 1025 bytes and is refused with 1. The next one, 1023
        // characters and 1024 bytes, is the longest that fits.
        EXPECT_EQ(1u, engine.Sync(0x78, path(std::string(1024, 'a')), 20).result);
        EXPECT_EQ(0u, engine.Sync(0x78, path(std::string(1023, 'a')), 20).result);
        EXPECT_EQ(0u, engine.Sync(0x78, path("/tmp/pic.png"), 20).result);
        // The short path fully replaced the 1023-character one stored just before.
        EXPECT_STREQ("/tmp/pic.png", g_inPortManager[20].testImagefilePath);
        // Queue handles exist for engines 28..30 only, once open.
        TheFakes().vioQueHandle = 0x77;
        // These are the neighbours of the range on either side. Port 27 was marked as in use
        // above, so its 3 comes from the range and not from a missing port.
        for (u32 eng : { 27u, 31u }) {
            EXPECT_EQ(3u, engine.Sync(0x0a, {}, eng).result) << eng;
        }
        Answer a = engine.Sync(0x0a, {}, 29);
        EXPECT_EQ(7u, a.result);
        // WordOf would return 0xFFFFFFFF for missing data, so 0 means that the refusal did carry a
        // word.
        EXPECT_EQ(0u, WordOf(a.data));
        ASSERT_EQ(0u, engine.Sync(0x09, {}, 29).result);
        a = engine.Sync(0x0a, {}, 29);
        EXPECT_EQ(0u, a.result);
        EXPECT_EQ(0x77u, WordOf(a.data));
        // The handle is given twice, in the data and in the head.
        EXPECT_EQ(0x77u, a.head.ulParam1);
        engine.Stop();
    });
}

// Request 0x47 sets the capture callback and needs at least 16 bytes, and 0x0b closes a port.
TEST(McViTest, CallbackReplaceAndClose)
{
    ExpectChildPasses([] {
        Engine engine;
        EXPECT_EQ(2u, engine.Sync(0x47, Bytes(15, 1), 10).result);
        EXPECT_EQ(3u, engine.Sync(0x47, Bytes(16, 1), 92).result);
        EXPECT_EQ(0u, engine.Sync(0x47, Bytes(20, 1), 10).result);  // longer: traced, carried out
        // The short request and the one for port 92 did not reach the control, so one call is
        // left.
        EXPECT_EQ(1u, TheFakes().vioCallbacks.load());
        // The two numbers travel in the head's parameters with no data, and the answer is 0
        // without any port having been opened here.
        EXPECT_EQ(0u, engine.Sync(0x84, {}, 5, 7).result);
        // Close: a closed engine answers 0 and does nothing; an open one is closed.
        EXPECT_EQ(0u, engine.Sync(0x0b, {}, 11).result);
        // Result 0 alone does not tell the two closes apart. The counter does: it stays at 0 for
        // the closed port and reaches 1 once the port was open.
        EXPECT_EQ(0u, TheFakes().vioCloses.load());
        ASSERT_EQ(0u, engine.Sync(0x09, {}, 11).result);
        EXPECT_EQ(0u, engine.Sync(0x0b, {}, 11).result);
        EXPECT_EQ(1u, TheFakes().vioCloses.load());
        EXPECT_FALSE(VideoCheckInPortOpenState(11));
        EXPECT_EQ(3u, engine.Sync(0x0b, {}, 92).result);
        engine.Stop();
    });
}

// The open-state setter: the parameter request follows the word it set.
TEST(McViTest, OpenStateSetterDecidesWhatTheParameterRequestSees)
{
    ExpectChildPasses([] {
        Engine engine;
        const Bytes good = mctest::BytesOf(GoodParam());
        ASSERT_EQ(0u, engine.Sync(0x09, {}, 10).result);
        // Changes the word directly, without a close request. The next parameter request already
        // answers 7, and setting the word back is enough to make it work again without another
        // open.
        ChangeInPortOpenState(10, 0);
        EXPECT_EQ(7u, engine.Sync(0x0c, good, 10).result);
        ChangeInPortOpenState(10, 1);
        EXPECT_EQ(0u, engine.Sync(0x0c, good, 10).result);
        // Ports past the table are ignored; the last engine keeps its word.
        ChangeInPortOpenState(VIDEO_IN_PORT_NUM - 1, 1);
        // The first port past the table and the largest u32. The last entry was set to 1
        // beforehand, so a 0 that landed on it by mistake would be seen in the check below.
        for (u32 port : { VIDEO_IN_PORT_NUM, 0xFFFFFFFFu }) {
            ChangeInPortOpenState(port, 0);
        }
        EXPECT_TRUE(VideoCheckInPortOpenState(VIDEO_IN_PORT_NUM - 1));
        engine.Stop();
    });
}

}  // namespace
