// The printers of recorded message payloads: called by message id with a
// record, and on copies the VIO task recorded; what they send is read back
// from the debug connection.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "jvqv_mc_codec.h"
#include "vio_debug_msg_print.h"
#include "vio_logic_output.h"
#include "vio_logic_uvc.h"
#include "vio_test_support.h"

namespace {

using nuvi::testing::ExpectChildPasses;

// Takes and drops whatever earlier calls left in the debug connection, so the returned list holds
// the sends of this one print call, one element per send. A non-zero result fails the test but
// still returns the sends for the caller to compare.
template <typename T>
std::vector<std::string> Print(u32 msgId, const T &rec)
{
    (void)jvqvtest::TakeSshSends();
    EXPECT_EQ(0u, VIO_PrintMsgContent(3, 4, msgId, &rec));
    return jvqvtest::TakeSshSends();
}

// The search resumes one character after each hit, so overlapping hits count too: "aa" occurs
// twice in "aaa".
size_t Count(const std::string &text, const std::string &what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
        n++;
    }
    return n;
}

// Puts no separator between the pieces, so a text cut across two sends would still be found.
std::string Joined(const std::vector<std::string> &sends)
{
    std::string all;
    for (const std::string &s : sends) {
        all += s;
    }
    return all;
}

// Fills all VIO_MP_SOURCE_NUM sources whatever num says, so the number of blocks sent depends on
// the printer's own count and not on which entries hold data.
VIO_S_VO_MULTIPIC MultiPic(u32 byMc, u32 mode, u32 num)
{
    VIO_S_VO_MULTIPIC mp{};
    mp.bMpSrcSetByMC = byMc;
    // Belongs to the whole record, yet it is printed in each sub-picture block and not in the
    // header piece; 77 makes it easy to find there.
    mp.setByRemCtrl = 77;
    mp.bUIPort = 1;
    mp.udwMPicMode = mode;
    mp.udwMPicNum = num;
    mp.udwOutMode = 9;
    for (u32 i = 0; i < VIO_MP_SOURCE_NUM; i++) {
        VIO_S_MP_SOURCE &s = mp.astMpSource[i];
        s.MainOrAuxFlag = 1;
        // The handle and DX vary with the index, so a block printed from the wrong source shows:
        // source 1 has handle 0xabcdef13 and DX 10.
        s.CapHandle = 0xabcdef12ull + i;
        s.oriHandle = 0x1234;
        s.DX = i * 10;
        s.destWidth = 960;
        s.isSurface = 1;
        s.surfaceId = i == 1 ? 0x100000005ull : 5;  // all 64 bits printed
        s.usingMemc = 1;
    }
    return mp;
}

// The printers of one piece, a record each -> the text they send.
TEST(VioPrintTest, OnePiecePrintersSendTheirFieldsInOrder)
{
    VIO_S_CONNECT conn{};
    conn.udwViPort = 31;
    conn.hEncHandle = 96;
    conn.ucStreamType = 2;
    const std::string connText = "udwViPort     = 31\nhEncHandle    = 96\nucStreamType  = 2\n";
    // Three message ids carry the same connect record and must give identical text; the id is
    // added to a failure in hex.
    for (u32 id : { 0x4009u, 0x400Au, 0x400Du }) {
        EXPECT_EQ(std::vector<std::string>{ connText }, Print(id, conn)) << std::hex << id;
    }

    VIO_S_ENC_FORMAT enc{};
    enc.udwWidth = 1280;
    enc.udwHeight = 720;
    enc.udwFrameRate = 30;
    enc.udwEncPortNo = 96;
    enc.bUpdateEnc = 1;
    enc.colorDepth = 8;
    enc.colorGamut = 2;
    enc.dynamicRange = 3;
    // Set but absent from the expected text. As the whole send is compared, a printer that added
    // this field would fail here.
    enc.CT = 99;
    EXPECT_EQ(std::vector<std::string>{ "udwWidth      = 1280\nudwHeight     = 720\nudwFrameRate  = 30\n"
                                        "udwEncPortNo  = 96\nbUpdateEnc    = 1\ncolorDepth    = 8\n"
                                        "colorGamut    = 2\ndynamicRange  = 3\n" },
              Print(VIO_E_MSG_SET_ENC_FORMAT, enc));

    VIO_S_DEC_REPORT_FMT dec{};
    dec.decHandle = 0xdeadbeefcafeull;  // not printed
    dec.udwStreamNo = 5;
    dec.udwWidth = 1920;
    dec.udwHeight = 1080;
    dec.udwFrameRate = 60;
    dec.colorDepth = 10;
    dec.colorGamut = 1;
    dec.dynamicRange = 4;
    EXPECT_EQ(std::vector<std::string>{ "udwStreamNo   = 5\nudwWidth      = 1920\nudwHeight     = 1080\n"
                                        "udwFrameRate  = 60\ncolorDepth    = 10\ncolorGamut    = 1\n"
                                        "dynamicRange  = 4\n" },
              Print(VIO_E_MSG_DEC_REPORT_FORMAT, dec));

    // Filled by position, so the values follow the member order of the struct. They all differ, so
    // two swapped fields would change the text; the handle is the one printed in hex.
    VIO_S_LOOP_UNCONF loop{ 1, 2, 3, 25, 2048, 0xbeef, 4, 96, 7 };
    EXPECT_EQ(std::vector<std::string>{ "ucLoopEnable  = 1\nucVidPro      = 2\nucVidProfile  = 3\nucFrameRate   = 25\n"
                                        "udwBandwidth  = 2048\nudwCapHandle  = 0xbeef\nudwVoPort     = 4\n"
                                        "encStrmNo    = 96\ndecStrmNo    = 7\n" },
              Print(VIO_E_MSG_SET_LOCAL_LOOP_UNCONF, loop));

    VIO_S_INPUT_SET in{};
    in.ucVideoPixel = 57;
    in.ucFrameRate = 30;
    in.ucInPortMode = 2;
    in.uwRotationType = 3;
    in.uwWidth = 1920;
    in.uwHeight = 1080;
    in.bInterleave = 0;
    in.udwColorDepth = 8;
    in.enPortStatus = 1;
    in.udwColorSpace = 2;
    in.bMirror = 1;
    in.colorGamut = 5;
    in.dynamicRange = 6;
    EXPECT_EQ(std::vector<std::string>{ "ucVideoPixel   = 57\nucFrameRate    = 30\nucInPortMode   = 2\n"
                                        "uwRotationType = 3\nuwWidth        = 1920\nuwHeight       = 1080\n"
                                        "bInterleave    = 0\nudwColorDepth  = 8\nenPortStatus   = 1\n"
                                        "udwColorSpace  = 2\nbMirror        = 1\ncolorGamut     = 5\n"
                                        "dynamicRange   = 6\n" },
              Print(VIO_E_MSG_SET_VI_PARAM, in));

    VIO_S_OUTPUT_SET out{};
    out.isMainOutPort = 1;
    out.bEnable = 1;
    out.ucFormat = 57;
    out.ucFramerate = 60;
    out.uwAdaptMode = 2;
    out.pad0 = 0xff;  // the adapt mode is one byte
    out.udwPortMode = 3;
    // Must print as a signed number: the expected text has -1, not a large positive value.
    out.lLayerStack = -1;
    out.udwWidth = 3840;
    out.udwHeight = 2160;
    out.dynamicRange = 7;
    EXPECT_EQ(std::vector<std::string>{ "isMainOutPort = 1\nbEnable       = 1\nucFormat      = 57\nucFramerate   = 60\n"
                                        "uwAdaptMode   = 2\nudwPortMode   = 3\nbIsPlug       = 0\nbFollowOut    = 0\n"
                                        "bInterleave   = 0\nudwColorDepth = 0\nulFollowVo    = 0\nlLayerStack   = -1\n"
                                        "udwWidth      = 3840\nudwHeight     = 2160\nportStatus    = 0\n"
                                        "colorSpace    = 0\ncolorGamut    = 0\ndynamicRange  = 7\n" },
              Print(VIO_E_MSG_SET_VO_PARAM, out));
}

TEST(VioPrintTest, WallpaperNamesPrintWithinTheirFields)
{
    VIO_S_DYNAMIC_WP_STM wp{};
    // Every byte of the field is set, terminator included, so a printer relying on a closing zero
    // would read on past the field. The expected text stops at 255 characters.
    std::memset(wp.leftFilename, 'a', sizeof(wp.leftFilename));  // no end in the field
    std::strcpy(wp.rightFileName, "/tmp/right.mp4");
    const auto sends = Print(VIO_E_MSG_SET_DYNAMICWP_STM, wp);
    ASSERT_EQ(1u, sends.size());
    EXPECT_EQ("leftFilename   = " + std::string(255, 'a') + "\nrightFileName  = /tmp/right.mp4\n", sends[0]);
}

TEST(VioPrintTest, ACombinedPictureSendsItsLengthHeaderAndOneBlockPerSubPicture)
{
    // The first case below and the later four-block tests count on layout 11 having four
    // sub-pictures. A changed layout table stops the test here instead of showing up as odd send
    // counts.
    ASSERT_EQ(4u, VIO_PicCalcGetSubNumBySplitMode(11));
    // byMc chooses where the block count comes from: 0 takes it from the layout table by mode, 1
    // takes num. Either count is then limited to 26.
    const struct {
        u32 byMc, mode, num;
        size_t blocks;
    } cases[] = {
        { 0, 11, 40, 4 },             // the layout's count, the picture number unread
        { 1, 11, 3, 3 },              // main control's own count
        { 1, 11, 40, 26 },            // at most 26
        { 0, VIO_E_CB_BUTT, 0, 26 },  // a mode beyond the table: its bad count, cut to 26
    };
    for (const auto &c : cases) {
        const auto mp = std::make_unique<VIO_S_VO_MULTIPIC>(MultiPic(c.byMc, c.mode, c.num));
        const auto sends = Print(VIO_E_MSG_SET_VO_SRC, *mp);
        SCOPED_TRACE(testing::Message() << c.byMc << " " << c.mode << " " << c.num);
        // One send for the length, one for the header, then one per sub-picture, so layout 11
        // gives 2 + 4 = 6. It is an ASSERT because the lines below index into the list.
        ASSERT_EQ(2 + c.blocks, sends.size());
        EXPECT_EQ("udwMsgLen     = 3608\n", sends[0]);
        // A find result of 0 means the piece starts with this text. The picture number is printed
        // as it was given, so the third case shows 40 in the header although 26 blocks follow.
        EXPECT_EQ(0u, sends[1].find("bMpSrcSetByMC      = " + std::to_string(c.byMc) +
                                    "\nbUIPort            = 1\nudwMPicMode        = " + std::to_string(c.mode) +
                                    "\nudwMPicNum         = " + std::to_string(c.num) + "\n"));
        EXPECT_NE(std::string::npos, sends[1].find("udwOutMode         = 9\n"));
        EXPECT_EQ(std::string::npos, sends[1].find("setByRemCtrl"));
        for (size_t i = 0; i < c.blocks; i++) {
            EXPECT_EQ(0u, sends[2 + i].find("----------SubPic[" + std::to_string(i) + "] stBasePicInfo----------\n"));
            // Taking off the newline of the title line leaves the nine lines of fields.
            EXPECT_EQ(9u, Count(sends[2 + i], "\n") - 1);
        }
    }
    // The temporary record lives until the end of this full expression, so the reference handed to
    // Print stays valid for the whole call.
    const auto sends = Print(VIO_E_MSG_SET_VO_SRC, *std::make_unique<VIO_S_VO_MULTIPIC>(MultiPic(0, 11, 0)));
    ASSERT_EQ(6u, sends.size());
    // Index 3 is sub-picture 1, after the length, the header and sub-picture 0. Its surfaceId
    // 0x100000005 prints as 4294967301, where a cut to 32 bits would give 5; oriHandle is padded
    // with blanks between the 0x and the digits.
    EXPECT_EQ("----------SubPic[1] stBasePicInfo----------\n"
              "MainOrAuxFlag  =          1      mouseIndepFlag =          0        mouseDelayTime =         0\n"
              "ucDecFlag      =          0      CapHandle      = 0xabcdef13        setByRemCtrl   =        77\n"
              "isReplace      =          0      isDec          =          0        oriHandle     = 0x    1234\n"
              "DX             =         10      DY             =          0        DZ            =          0\n"
              "destWidth      =        960      destHeight     =          0        ColorSpace    =          0\n"
              "BX             =          0      BY             =          0        BZ            =          0\n"
              "BWidth         =          0      BHeight        =          0        bIsNeedFreeze =          0\n"
              "isSurface      =          1      surfaceId      = 4294967301        fastOutput    =          0\n"
              "usingGpu       =          0      usingMemc      =          1\n",
              sends[3]);
}

TEST(VioPrintTest, ADualInputLayoutPrintsAtMostTwoSubPicturesInOneSend)
{
    u32 fourMode = VIO_E_CB_BUTT;
    u32 oneMode = VIO_E_CB_BUTT;
    // Looks up the first layout with four sub-pictures and the first with one, instead of fixing
    // their numbers here. VIO_E_CB_BUTT stands for "not found yet", which also keeps later matches
    // from replacing the first.
    for (u32 m = 0; m < VIO_E_CB_BUTT; m++) {
        const u32 n = VIO_PicCalcGetSubNumBySplitMode(m);
        fourMode = (n == 4 && fourMode == VIO_E_CB_BUTT) ? m : fourMode;
        oneMode = (n == 1 && oneMode == VIO_E_CB_BUTT) ? m : oneMode;
    }
    ASSERT_LT(fourMode, VIO_E_CB_BUTT);
    ASSERT_LT(oneMode, VIO_E_CB_BUTT);
    // The block count is the layout's own, limited to two: four sub-pictures give 2 blocks, one
    // gives 1.
    const struct {
        u32 mode;
        size_t blocks;
    } cases[] = { { fourMode, 2 }, { oneMode, 1 } };
    for (const auto &c : cases) {
        // Both inputs are filled in either case, so the one-picture layout shows that the second
        // input is left out because of the layout and not because it is empty.
        VIO_S_DUALVI_RECT rect{ c.mode, 6, { { 0x10, 1 }, { 0x2f, 0 } } };
        const auto sends = Print(VIO_E_MSG_SET_DUALVI_RECT, rect);
        // Unlike the combined picture, the header and the blocks arrive together as a single
        // piece.
        ASSERT_EQ(1u, sends.size());
        std::string want = "udwRectMode   = " + std::to_string(c.mode) + "\nudwSubPicMode    = 6\n" +
                           "----------SubPic[0]----------\nudwCapHandle       = 0x10\nbBasePicInput      = 1\n";
        if (c.blocks == 2) {
            want += "----------SubPic[1]----------\nudwCapHandle       = 0x2f\nbBasePicInput      = 0\n";
        }
        EXPECT_EQ(want, sends[0]);
    }
}

TEST(VioPrintTest, EncoderParametersNameTheFecTypeAndTheCodecBlock)
{
    // Codec types 1 and 5 print the same four values under different names, while type 2 gets an
    // error line in place of the block. For secType, 3 still has a name and 7 falls through to
    // UNKNOWN.
    const struct {
        u32 codecType, secType;
        std::string sec, block;
    } cases[] = {
        { 1, 1, "1[SEC3]", "\nprotocolInfo[H264]:\n   rtpType = 1, profile = 100, level = 51, sliceMode = 2\n" },
        { 5, 3, "3[BUTT]", "\nprotocolInfo[H265]:\n   rtpType = 1, profile = 100, level = 51, sliceMode = 2\n" },
        { 2, 7, "7[UNKNOWN]", "\ncodecType[2] is invalid\n" },
    };
    for (const auto &c : cases) {
        NuviVideoEncParam p{};
        p.codecType = c.codecType;
        p.pt = 106;
        p.w = 1280;
        p.h = 720;
        p.fr = 30;
        p.br = 2048;
        p.secType = c.secType;
        p.svc = 1;
        p.padding1[0] = 1;  // the svc byte alone is printed
        p.stmType = 1;
        p.effect = 2;
        p.codec.h26x = { 1, 100, 51, 2 };
        p.isDtFmtCfg = 1;
        // Bit 32 alone is set, so a full 64-bit print gives 4294967296 and a print cut to 32 bits
        // would give 0.
        p.dtFmtCap = 0x100000000ull;
        const auto sends = Print(VIO_E_MSG_NORTH_ENC_PARAM, p);
        // An unsupported codec type still sends a second piece, the one saying it is invalid.
        ASSERT_EQ(2u, sends.size());
        EXPECT_EQ("\nEnc Param From North:\n"
                  "   codecType =    " + std::to_string(c.codecType) +
                      ", payloadType    =    106, width      = 1280, height   = 720\n"
                      "   framerate =   30, bitrate        =   2048, isSvc      =    1, secType  = " + c.sec +
                      "\n   strmType  =    1, effectPriority =      2, isDtFmtCfg =    1, dtFmtCap = 4294967296\n",
                  sends[0]);
        EXPECT_EQ(c.block, sends[1]);
    }
}

TEST(VioPrintTest, UvcParametersSendTheProtocolBlockOfTheirMediaType)
{
    // Media types 0 and 1 print just the first protocol word, 3 and 4 print four words, and 2
    // sends no protocol block at all.
    const struct {
        i32 media;
        std::string block;  // empty: no third piece
    } cases[] = {
        { 0, "\nprotocolInfo[YUV]:\nyuvFormat = 21\n" },
        { 1, "\nprotocolInfo[MJPEG]:\ncompQuality = 21\n" },
        { 2, "" },
        { 3, "\nprotocolInfo[H264]:\nrtpType = 21, profile = -1, level = 41, sliceMode = 3\n" },
        { 4, "\nprotocolInfo[H265]:\nrtpType = 21, profile = -1, level = 41, sliceMode = 3\n" },
    };
    for (const auto &c : cases) {
        VIO_S_UVC_PARAM rec{};
        rec.isEnabled = 1;
        rec.isNeedUpdate = 0;
        rec.uvcStmNo = 2;
        rec.outEngNo = 40;
        rec.outImgNo = 150;
        rec.cpuId = 1;
        rec.resolFormat = 31;
        VioUvcNorthParam n{};
        n.uvcPortType = 1;
        n.uvcMediaType = c.media;
        n.inEngNo = 0;
        n.channelNo = 3;
        n.framerate = 30;
        n.width = 1280;
        n.height = 720;
        n.bitrate = 4096;
        n.keyFramerate = 60;
        n.minPQP = 10;
        n.maxPQP = 40;
        n.isReverse = 1;
        n.isSvc = 0;
        n.protoInfo[0] = 21;
        // The profile is printed as signed, so all bits set must appear as -1.
        n.protoInfo[1] = 0xffffffffu;
        n.protoInfo[2] = 41;
        n.protoInfo[3] = 3;
        VioUvcSetNorth(rec, n);
        const auto sends = Print(VIO_E_MSG_SET_UVC_PARAM, rec);
        SCOPED_TRACE(c.media);
        // Fixes the number of pieces before they are indexed; for media type 2 there is no
        // sends[2] to read.
        ASSERT_EQ(c.block.empty() ? 2u : 3u, sends.size());
        EXPECT_EQ("\nSet Uvc Param:\nisEnabled = 1, isNeedUpdate = 0, uvcStmNo = 2, outEngNo = 40\n"
                  "outImgNo = 150, cpuId = 1, resolFormat = 31\n",
                  sends[0]);
        EXPECT_EQ("\nnorthParam:\nuvcPortType = 1, uvcMediaType = " + std::to_string(c.media) +
                      ", inEngNo = 0, channelNo = 3, framerate = 30\n"
                      "width = 1280, height = 720, bitrate = 4096, keyFramerate = 60, isReverse = 1, isSvc = 0\n"
                      "minPQP = 10, maxPQP = 40\n",
                  sends[1]);
        if (!c.block.empty()) {
            EXPECT_EQ(c.block, sends[2]);
        }
    }

    // The extended parameters have their own message id but travel in the same record type, which
    // is why the stream, engine and image numbers appear in their text as well.
    VIO_S_UVC_PARAM rec{};
    rec.uvcStmNo = 7;
    rec.outEngNo = 41;
    rec.outImgNo = 151;
    VioUvcNorthParamEx ex{};
    ex.lineBdw = 8000;
    ex.rtpFlowCtrlMode = 2;
    ex.rcMode = 4;
    ex.enSkipFrame = 1;
    ex.enSurperFr = 0;
    ex.enAuxDelay = 1;
    ex.adaptMode = 0xffffffffu;
    // northParamEx is filled as raw bytes, so the printer has to read it with the same layout as
    // VioUvcNorthParamEx. adaptMode is printed on the first line, ahead of lineBdw, and as signed.
    std::memcpy(rec.northParamEx, &ex, sizeof(ex));
    EXPECT_EQ(std::vector<std::string>{ "\nSet Uvc Param northParamEx:\nuvcStmNo = 7, outEngNo = 41, outImgNo = 151, "
                                        "adaptMode = -1\nlineBdw = 8000, rtpFlowCtrlMode = 2, rcMode = 4, "
                                        "enSkipFrame = 1, enSurperFr = 0, enAuxDelay = 1\n" },
              Print(VIO_E_MSG_SET_UVC_PARAM_EX, rec));
}

TEST(VioPrintTest, TheTableHoldsTheFourteenRecordedKindsAndNullPayloadsPrintNothing)
{
    const u32 ids[] = { 0x4005, 0x4006, 0x4007, 0x4008, 0x4009, 0x400A, 0x400E,
                        0x400D, 0x4010, 0x400F, 0x401E, 0x4018, 0x4019, 0x402C };
    (void)jvqvtest::TakeSshSends();
    for (u32 id : ids) {
        EXPECT_EQ(1u, VioMsgHasContent(static_cast<u16>(id))) << std::hex << id;
        ASSERT_NE(nullptr, VIO_GetMsgPrinter(id)) << std::hex << id;
        // A known id with a null payload counts as success and sends nothing, whereas an id
        // without a printer returns 1.
        EXPECT_EQ(0u, VIO_PrintMsgContent(0, 0, id, nullptr));
    }
    EXPECT_TRUE(jvqvtest::TakeSshSends().empty());
    // 0x14008 has the low 16 bits of the known id 0x4008, so a lookup that cut the id to 16 bits
    // would wrongly find a printer.
    for (u32 id : { 0x4000u, 0x400Cu, 0x402Du, 0x14008u }) {
        EXPECT_EQ(nullptr, VIO_GetMsgPrinter(id)) << std::hex << id;
        // A real payload, so the result 1 below comes from the id and not from a null pointer.
        const u32 word = 1;
        EXPECT_EQ(1u, VIO_PrintMsgContent(0, 0, id, &word));
    }
    EXPECT_TRUE(jvqvtest::TakeSshSends().empty());
}

// The copy the VIO task recorded of a combined-picture request, printed by
// its index as the content command does.
TEST(VioPrintTest, ARecordedCombinedPictureCopyPrintsItsFourSubPictures)
{
    ExpectChildPasses([] {
        viotest::Engine engine;
        ASSERT_TRUE(engine.WaitVioStarted());
        const auto mp = std::make_unique<VIO_S_VO_MULTIPIC>(MultiPic(0, 11, 0));
        ASSERT_EQ(0u, VIO_SetVoSrc(0, mp.get()));
        // The copy is made on the VIO task, so the record is read after its queue has been
        // drained.
        ASSERT_TRUE(viotest::Drain());
        const auto rec = viotest::RecordCopy();
        ASSERT_NE(nullptr, rec);
        // Starts one past the last valid slot as "not found", which the ASSERT_LT after the loop
        // catches.
        u32 index = VIO_MSG_RECORD_NUM;
        for (u32 i = 0; i < rec->udwMsgIndex; i++) {
            if (rec->astMsgList[i].stMsg.usMsgID == VIO_E_MSG_SET_VO_SRC) {
                // A list entry holds the index of its payload copy, not the payload. With several
                // matches the last one in the list wins.
                index = rec->astMsgList[i].udwContentIndex;
            }
        }
        ASSERT_LT(index, VIO_MSG_RECORD_NUM);
        (void)jvqvtest::TakeSshSends();
        EXPECT_EQ(0u, VioMsgPrintRecordContent(1, 2, index));
        const auto sends = jvqvtest::TakeSshSends();
        ASSERT_EQ(6u, sends.size());
        EXPECT_EQ(4u, Count(Joined(sends), "stBasePicInfo"));
        // The value sits once in the request but is printed in each of the four blocks, so four
        // hits show that the copy kept the outer fields as well as the sources.
        EXPECT_EQ(4u, Count(Joined(sends), "setByRemCtrl   =        77\n"));
        EXPECT_EQ(0u, sends[1].find("bMpSrcSetByMC      = 0\n"));

        EXPECT_EQ(1u, VioMsgPrintRecordContent(1, 2, VIO_MSG_RECORD_NUM));
        EXPECT_EQ(1u, VioMsgPrintRecordContent(1, 2, index + 1));  // never written: id 0 has no printer
        EXPECT_TRUE(jvqvtest::TakeSshSends().empty());
    });
}

TEST(VioPrintTest, WithoutTheRecordACopyPrintsNothing)
{
    // Nothing here starts the engine or calls VIO_RecordMsgInit, so there is no record, and even
    // index 0 must be refused without a send.
    ExpectChildPasses([] {
        EXPECT_EQ(nullptr, viotest::RecordCopy());
        EXPECT_EQ(1u, VioMsgPrintRecordContent(0, 0, 0));
        EXPECT_TRUE(jvqvtest::TakeSshSends().empty());
    });
}

// A reader printing a slot while two writers overwrite it: each print is of
// one whole copy, never of a record half rewritten.
TEST(VioPrintTest, APrintedCopyIsOneRecordWhileWritersOverwriteIt)
{
    ExpectChildPasses([] {
        // The record is set up without an engine, so the copies in it come from this test's own
        // calls alone.
        ASSERT_EQ(0u, VIO_RecordMsgInit());
        // Both numbers in the record get the same value, which makes a mix of two writes visible.
        // The payload is a local that ends with the call, so later prints depend on VIO_RecordMsg
        // having copied it.
        auto record = [](u32 value) {
            VIO_S_CONNECT conn{ value, value, 1, {} };
            JVQV_S_MESSAGE m{};
            m.ulSenderPid = TASKIDX_VCTL;
            m.usMsgID = VIO_E_MSG_SET_CAPTURE_CONNECT;
            m.ulParam1 = reinterpret_cast<uintptr_t>(&conn);
            m.ulParam2 = sizeof(conn);
            VIO_RecordMsg(&m);
        };
        record(1111);  // slot 0 holds a copy before the writers start
        // Set to the number of writers before either thread starts, so the reader cannot see 0 too
        // early.
        std::atomic<u32> running{ 2 };
        auto writer = [&record, &running](u32 value) {
            for (u32 i = 0; i < 5000; i++) {
                record(value);
            }
            running--;
        };
        std::thread a(writer, 1111);
        std::thread b(writer, 2222);
        u32 printed = 0;
        // Prints at least once, even if both writers finish before the first check.
        do {
            if (VioMsgPrintRecordContent(0, 0, 0) != 0) {
                ADD_FAILURE() << "slot 0 printed nothing";
                // Leaves the loop rather than the function, because both threads must still be
                // joined: destroying a joinable std::thread ends the process.
                break;
            }
            printed++;
        } while (running.load() != 0);
        a.join();
        b.join();
        const auto sends = jvqvtest::TakeSshSends();
        // Each successful print must be exactly one send, so one copy is never spread over several
        // pieces.
        ASSERT_EQ(printed, sends.size());
        for (const std::string &s : sends) {
            // Compares the whole text: a port of 1111 beside an encoder handle of 2222 matches
            // neither string and fails.
            const bool first = s == "udwViPort     = 1111\nhEncHandle    = 1111\nucStreamType  = 1\n";
            const bool second = s == "udwViPort     = 2222\nhEncHandle    = 2222\nucStreamType  = 1\n";
            EXPECT_TRUE(first || second) << s;
        }
    });
}

}  // namespace
