// VCTL's start: the tables built from the chip-port and codec-capability
// files, the codec-capability parser, the port records and the mouse map.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "jvqv_mc_test_support.h"

namespace {

using mctest::Engine;
using nuvi::testing::ExpectChildPasses;
using nuvi::testing::TempDir;

// Nearly all these checks read engine globals directly after the start, so they pin the stored
// records themselves and not an answer to a request. Ports, engines and streams are sampled at
// staged, unstaged and last indexes.
TEST(McBootTest, StartBuildsTablesFromTheStagedFiles)
{
    ExpectChildPasses([] {
        Engine engine;
        for (u32 port = 0; port < VIDEO_IN_PORT_NUM; port++) {
            // The staged chip file names inputs 10..15, 90 and 91. An input outside that set keeps
            // inUse 0 and holds VIDEO_IN_PORT_NUM as its own number, a marker for "no port": port
            // 12 reads 1 and 12, port 20 reads 0 and the marker.
            const bool staged = (port >= 10 && port <= 15) || port == 90 || port == 91;
            EXPECT_EQ(staged ? 1 : 0, g_inPortManager[port].inUse) << port;
            EXPECT_EQ(staged ? port : VIDEO_IN_PORT_NUM, g_inPortManager[port].info.videoPort) << port;
        }
        EXPECT_STREQ("camera", g_inPortManager[12].info.deviceName);
        EXPECT_EQ(1, g_inPortManager[12].info.videoPortType);
        EXPECT_EQ(1u, g_inPortManager[91].info.isSupportCursorCaptrue);
        EXPECT_EQ(0u, g_inPortManager[12].info.isSupportCursorCaptrue);
        // Input 20 is not staged, so its type 23 and width 1920 are what an unused record holds
        // after the start. Code that reads such a record sees plausible numbers and must test
        // inUse first.
        EXPECT_EQ(23, g_inPortManager[20].info.videoPortType);
        EXPECT_EQ(1920u, g_inPortManager[20].param.width);
        // Defaults by offset: colour gamut 1, space 3, depth 2 (in and out alike).
        EXPECT_EQ(1, g_inPortManager[20].param.colorGamut);
        EXPECT_EQ(3, g_inPortManager[20].param.colorSpace);
        EXPECT_EQ(2, g_inPortManager[20].param.colorDepth);
        EXPECT_EQ(1, g_outPortManager[2].param.cg);
        EXPECT_EQ(3, g_outPortManager[2].param.cs);
        EXPECT_EQ(2, g_outPortManager[2].param.depth);
        EXPECT_EQ(1, g_outPortManager[1].inUse);
        // Output 2 is the first one not in use here, yet its width still reads 3840 below, since
        // defaults are filled in for unused outputs too.
        EXPECT_EQ(0, g_outPortManager[2].inUse);
        EXPECT_EQ(3840u, g_outPortManager[2].param.width);
        EXPECT_EQ(3u, g_outPortManager[0].info.colorSpace);
        // memcmp covers the whole record including padding, so the configuration copy of port 90
        // has to match byte for byte and not just field by field.
        EXPECT_EQ(0, std::memcmp(&g_inPortCfgInfo[90], &g_inPortManager[90].info, sizeof(NuviVideoInPortInfo)));
        // The engine tables: markers and a copy of the port parameters.
        EXPECT_EQ(VIDEO_IN_PORT_NUM, g_inEngineManager[5].portId);
        EXPECT_EQ(JVQV_VI_PORT_TYPE_NONE, g_inEngineManager[5].portType);
        EXPECT_EQ(VIDEO_NO_STREAM, g_inEngineManager[5].encStmNo);
        // An unbound engine carries markers for its port, type and stream, while capEngNo is its
        // own index, here 5.
        EXPECT_EQ(5u, g_inEngineManager[5].capEngNo);
        EXPECT_EQ(VIDEO_OUT_PORT_NUM, g_outEngineManager[64].portId);
        EXPECT_EQ(VIDEO_NO_OUT_CODEC, g_outEngineManager[64].codecType);
        EXPECT_EQ(30u, g_outEngineManager[64].param.fr);
        // Streams 11 and 27 are the last of the twelve encoder and 28 decoder records, so these
        // lines show that the reset runs to the end of both tables.
        EXPECT_EQ(VIDEO_NO_STREAM, g_encStmManager[11].stmNo);
        EXPECT_EQ(VIDEO_IN_PORT_NUM, g_encStmManager[11].inEngNo);
        EXPECT_EQ(VIDEO_OUT_PORT_NUM, g_decStmManager[27].outEngNo);
        // The codec-capability file and the modes it sets.
        EXPECT_EQ(12u, g_encodeCapability.maxChannel);
        EXPECT_EQ(28u, g_decodeCapability.maxChannel);
        EXPECT_EQ(1200u, JVQV_GetMTU());
        EXPECT_EQ(VIDEO_FORCE_STRM_TYPE_NONE, JVQV_GetForceStrmType());
        EXPECT_EQ(1u, JVQV_GetInitFlag());
        EXPECT_EQ(60u, JVQV_GetSecCloseTime());
        // The mouse-to-decoder map.
        EXPECT_EQ(0xFFFFFFFFu, NuviVideoGetDecNoByMouseNo(7));
        // Two different "nothing" answers exist: an unmapped mouse such as 7 gives 0xFFFFFFFF,
        // while number 300 gives 255. A caller has to test for both.
        EXPECT_EQ(255u, NuviVideoGetDecNoByMouseNo(300));
        // 255 is refused with 1 both as the mouse and as the decoder number, so it cannot enter
        // the map. The pair 201 and 3 is accepted and reads back as 3.
        EXPECT_EQ(1u, NuviVideoSetMouseInfo(255, 0));
        EXPECT_EQ(1u, NuviVideoSetMouseInfo(0, 255));
        EXPECT_EQ(0u, NuviVideoSetMouseInfo(201, 3));
        EXPECT_EQ(3u, NuviVideoGetDecNoByMouseNo(201));
        // A second initialisation of the records only logs.
        JVQV_InitMC();
        EXPECT_EQ(1u, JVQV_GetInitFlag());
        EXPECT_EQ(0xFFFFFFFFu, NuviVideoGetDecNoByMouseNo(7));
        engine.Stop();
    });
}

TEST(McBootTest, AFailedCodecFileLeavesThePortTablesAndStillStarts)
{
    ExpectChildPasses([] {
        // The bogus element under enc makes the codec-capability parse fail, which is the failure
        // this test is about; the XML itself is well formed.
        Engine engine("<codec_cap><enc><maxChannel>4</maxChannel><bogus>1</bogus></enc></codec_cap>");
        // Ports 10 and 90 are in use after a good start, so finding 0 here means the chip-port
        // records were not filled. Likewise encoder stream 0 below holds plain 0 and not
        // VIDEO_NO_STREAM.
        for (u32 port : { 10u, 90u }) {
            EXPECT_EQ(0, g_inPortManager[port].inUse) << port;
        }
        // The engine tables were not reset either.
        EXPECT_EQ(0u, g_encStmManager[0].stmNo);
        // VCTL still answers.
        EXPECT_TRUE(engine.Sync(0x02, { 1 }).ok);
        engine.Stop();
    });
}

struct CapCase {
    const char *name;
    std::string xml;  // empty: no file
    // Expected return of NuviVideoInitCodecCap: 0 when the file was taken, 1 for a refusal of
    // whatever kind.
    u32 result;
};

TEST(McCodecCapTest, ParseResultsByFile)
{
    // An unknown codec node is refused only once it has a child, so an empty vpu passes and a
    // filled one fails. Names are also judged per node: maxNaluSize is refused under dec here but
    // accepted under enc in the next test.
    const std::vector<CapCase> cases = {
        { "known elements", "<c><enc><maxChannel>3</maxChannel></enc><dec><maxChannel>5</maxChannel></dec></c>", 0 },
        { "unknown element under enc", "<c><enc><nope>1</nope></enc></c>", 1 },
        { "unknown element under dec", "<c><dec><maxNaluSize>1</maxNaluSize></dec></c>", 1 },
        { "unknown codec node with a child", "<c><vpu><maxChannel>1</maxChannel></vpu></c>", 1 },
        { "unknown codec node without children", "<c><vpu/></c>", 0 },
        { "bad XML", "<c><enc>", 1 },
        { "no file", "", 1 },
    };
    ExpectChildPasses([&] {
        for (const CapCase &c : cases) {
            // Each case gets its own directory. With a shared one, the "no file" case would find
            // the XML left by the case before it and no longer test a missing file.
            TempDir tmp;
            const std::string path = tmp.file("cap.xml");
            if (!c.xml.empty()) {
                nuvi::testing::WriteFile(path, c.xml);
            }
            EXPECT_EQ(c.result, NuviVideoInitCodecCap(path.c_str())) << c.name;
        }
        EXPECT_EQ(1u, NuviVideoInitCodecCap(nullptr));
    });
}

TEST(McCodecCapTest, SecForcedTypeAndMaxNaluSize)
{
    ExpectChildPasses([] {
        TempDir tmp;
        const std::string path = tmp.file("cap.xml");
        nuvi::testing::WriteFile(path, "<c><enc><sec/><force_strm_type>5</force_strm_type>"
                                       "<maxNaluSize>900</maxNaluSize><HardwareCaps>6</HardwareCaps></enc>"
                                       "<dec><sec/><maxChannel>7</maxChannel></dec></c>");
        ASSERT_EQ(0u, NuviVideoInitCodecCap(path.c_str()));
        for (u32 i = 0; i < VIDEO_CODEC_ENTRY_NUM; i++) {
            // A sec element sets all three flags of a codec entry, except that entries 2 and 9
            // stay 0. Both directions follow the same rule, so one expected value serves enc and
            // dec.
            const u8 want = (i == 2 || i == 9) ? 0 : 1;
            for (u32 f = 0; f < 3; f++) {
                EXPECT_EQ(want, g_encodeCapability.cap[i].fecs[f]) << "enc entry " << i;
                EXPECT_EQ(want, g_decodeCapability.cap[i].fecs[f]) << "dec entry " << i;
            }
        }
        EXPECT_EQ(VIDEO_FORCE_STRM_TYPE_NONE, JVQV_GetForceStrmType());  // 5 is ignored
        // The encoder's maxNaluSize is what JVQV_GetMTU returns, so 900 in the file reads back as
        // 900.
        EXPECT_EQ(900u, JVQV_GetMTU());
        EXPECT_EQ(6u, g_hardCodecType.load());
        EXPECT_EQ(7u, g_decodeCapability.maxChannel);
        // This second file has no dec node and no sec element. The decoder's 7 channels and the
        // flags from the first load must therefore drop to 0, while the forced type 2, unlike 5,
        // is taken.
        nuvi::testing::WriteFile(path, "<c><enc><force_strm_type>2</force_strm_type></enc></c>");
        ASSERT_EQ(0u, NuviVideoInitCodecCap(path.c_str()));
        EXPECT_EQ(2u, JVQV_GetForceStrmType());
        // Each load starts from cleared records.
        EXPECT_EQ(0u, g_decodeCapability.maxChannel);
        EXPECT_EQ(0u, g_encodeCapability.cap[0].fecs[0]);
    });
}

TEST(McPortRecordTest, InputIdsPastTheTableAreSkipped)
{
    ExpectChildPasses([] {
        // No engine is started in this test, so the input records are initialised by hand before
        // the setter is called on them.
        for (u32 i = 0; i < VIDEO_IN_PORT_NUM; i++) {
            VideoInitInPortInfo(&g_inPortManager[i].info);
        }
        VideoInPortCfg cfg{};
        cfg.support = true;
        cfg.portType = 17;
        std::strcpy(cfg.portName, "virtual");
        cfg.camCtrlCapCount = 7;  // more than the record holds
        // 91 is the last input, so 92 is the first number past the table. The sweep after the call
        // looks at each record, so an entry marked in use by mistake shows up wherever it lands.
        cfg.portId = 92;
        VideoInPortSetCfgValue(&cfg);
        for (u32 i = 0; i < VIDEO_IN_PORT_NUM; i++) {
            EXPECT_EQ(0, g_inPortManager[i].inUse) << i;
        }
        cfg.portId = 91;
        VideoInPortSetCfgValue(&cfg);
        EXPECT_EQ(1, g_inPortManager[91].inUse);
        EXPECT_EQ(91u, g_inPortManager[91].info.videoPort);
        // The count of 7 is cut to the 5 the record can hold.
        EXPECT_EQ(5u, g_inPortManager[91].info.camCtrlPortNum);
        EXPECT_EQ(29u, g_inPortManager[91].info.subIndex);
        cfg.portId = 30;
        cfg.support = false;  // an unsupported record changes nothing
        VideoInPortSetCfgValue(&cfg);
        EXPECT_EQ(0, g_inPortManager[30].inUse);
        VideoOutPortCfg out{};
        out.support = true;
        out.portId = 65;
        VideoOutPortSetCfgValue(&out);
        // Output 64 is the last one. It must stay unused after the record for 65, and is then
        // filled by a record of its own.
        EXPECT_EQ(0, g_outPortManager[64].inUse);
        out.portId = 64;
        out.capabilityCount = 2;
        // defaultCap is an index into capability, so 1 picks the second entry: 60 frames,
        // 1280x720, progressive. Entry 0 is all zero, so picking the wrong one would show at once.
        out.defaultCap = 1;
        out.capability[1] = { 60, 1280, 720, true };
        VideoOutPortSetCfgValue(&out);
        EXPECT_EQ(1, g_outPortManager[64].inUse);
        EXPECT_EQ(60u, g_outPortManager[64].info.fps);
        EXPECT_EQ(1, g_outPortManager[64].info.isProgressive);
        EXPECT_EQ(720u, g_outPortManager[64].info.defHeight);
    });
}

}  // namespace
