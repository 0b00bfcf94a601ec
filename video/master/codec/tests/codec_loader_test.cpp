/*
 * The codec plug-in interface's shared records and the loader, against the
 * fixture plug-ins that lie beside the engine library.
 */
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "nuvi_video_codec_plugin.h"
#include "video_codec_open_dynamic.h"

namespace {

std::string LibFolder()
{
    // Without the variable the fixtures are looked for in ./lib, relative to the working
    // directory.
    const char *dir = std::getenv("NUVI_TEST_BINARY_DIR");
    return std::string(dir != nullptr ? dir : ".") + "/lib";
}

/* The call log of a loaded fixture, cleared by the read. */
std::string FixtureCalls(const std::string &file)
{
    // RTLD_NOLOAD yields a handle only if the library is already in the process, so the log read
    // is that of the instance the loader opened, and this helper cannot load a fixture by itself.
    // The handle still counts as a reference, which dlclose gives back.
    void *h = dlopen((LibFolder() + "/" + file).c_str(), RTLD_LAZY | RTLD_NOLOAD);
    if (h == nullptr) {
        return "<not loaded>";
    }
    auto fn = reinterpret_cast<const char *(*)(int)>(dlsym(h, "FixtureCalls"));
    // The text is copied into a string before dlclose, as the characters may lie in the library's
    // own memory.
    std::string calls = fn != nullptr ? fn(1) : "<no log>";
    dlclose(h);
    return calls;
}

// Gives each test a folder of its own, holding at most one configuration file at a time.
class CodecXml : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp writes the chosen name over the X characters, so this has to be a writable array
        // and not a pointer to a literal.
        char dir[] = "/tmp/codec_loader_XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        dir_ = dir;
    }
    // rmdir takes only an empty folder, so the file goes first. After a test that wrote no file
    // the remove fails, and its result is ignored.
    void TearDown() override
    {
        std::remove(path_.c_str());
        rmdir(dir_.c_str());
    }
    // The returned pointer leads into path_ and holds until the next Write or the end of the test.
    // A second call replaces the file's content under the same name.
    char *Write(const std::string &text)
    {
        path_ = dir_ + "/nuvi_video_codec_lib.xml";
        // The temporary stream is closed at the end of this statement, so the text is on disk
        // before the loader opens the file.
        std::ofstream(path_) << text;
        return &path_[0];
    }
    std::string dir_;
    std::string path_;
};

struct Offset {
    const char *field;
    size_t actual;
    size_t expected;
};

// Plug-ins reach these records by position, so a field that moves would still compile here and be
// misread on the other side. The plain numbers suit 8-byte pointers: encCallback at 40 plus ten
// pointers puts publicParam at 120, and decCallback at 16 plus nine puts wallpaperMark at 88.
TEST(CodecRecords, SizesAndOffsets)
{
    const Offset cases[] = {
        {"NuviVideoCodecAbility size", sizeof(NuviVideoCodecAbility), 76},
        {"ability.support", offsetof(NuviVideoCodecAbility, support), 0},
        {"ability.isEncoder", offsetof(NuviVideoCodecAbility, isEncoder), 1},
        {"ability.blocksPs", offsetof(NuviVideoCodecAbility, blocksPs), 4},
        {"ability.maxWidth", offsetof(NuviVideoCodecAbility, maxWidth), 8},
        {"ability.minWidth", offsetof(NuviVideoCodecAbility, minWidth), 12},
        {"ability.maxHeight", offsetof(NuviVideoCodecAbility, maxHeight), 16},
        {"ability.minHeight", offsetof(NuviVideoCodecAbility, minHeight), 20},
        {"ability.maxChannel", offsetof(NuviVideoCodecAbility, maxChannel), 24},
        {"ability.isSvc", offsetof(NuviVideoCodecAbility, isSvc), 28},
        {"ability.isTile", offsetof(NuviVideoCodecAbility, isTile), 29},
        {"ability decoder flags", offsetof(NuviVideoCodecAbility, flags) + NUVI_VIDEO_ABILITY_DEC_FLAGS, 40},
        {"ability encoder flags", offsetof(NuviVideoCodecAbility, flags) + NUVI_VIDEO_ABILITY_ENC_FLAGS, 44},
        {"VideoCodecDynamicFun size", sizeof(VideoCodecDynamicFun), 27 * sizeof(void *)},
        {"fun.init", offsetof(VideoCodecDynamicFun, init), 0},
        {"fun.creEnc", offsetof(VideoCodecDynamicFun, creEnc), 3 * sizeof(void *)},
        {"fun.encImage", offsetof(VideoCodecDynamicFun, encImage), 7 * sizeof(void *)},
        {"fun.creDec", offsetof(VideoCodecDynamicFun, creDec), 8 * sizeof(void *)},
        {"fun.relaseDec", offsetof(VideoCodecDynamicFun, relaseDec), 13 * sizeof(void *)},
        {"fun.getDot", offsetof(VideoCodecDynamicFun, getDot), 14 * sizeof(void *)},
        {"fun.setDebugTrace", offsetof(VideoCodecDynamicFun, setDebugTrace), 15 * sizeof(void *)},
        {"fun.codecBufferCreBuffQue", offsetof(VideoCodecDynamicFun, codecBufferCreBuffQue), 16 * sizeof(void *)},
        {"fun.codecBufferTransformToOsImgInfo", offsetof(VideoCodecDynamicFun, codecBufferTransformToOsImgInfo),
         26 * sizeof(void *)},
        {"encMgnt.encHandle", offsetof(NuviVideoEncAdaptInfo, encHandle), 8},
        {"encMgnt.encStreamIndex", offsetof(NuviVideoEncAdaptInfo, encStreamIndex), 16},
        {"encMgnt.deviceId", offsetof(NuviVideoEncAdaptInfo, deviceId), 20},
        {"encMgnt.encParam", offsetof(NuviVideoEncAdaptInfo, encParam), 24},
        {"encParam.channelId", offsetof(NuviVideoCodecEncParam, channelId), 12},
        {"encParam.vbTblAddr", offsetof(NuviVideoCodecEncParam, vbTblAddr), 16},
        {"encParam.encLocation", offsetof(NuviVideoCodecEncParam, encLocation), 24},
        {"encParam.releaseInputBuffer", offsetof(NuviVideoCodecEncParam, releaseInputBuffer), 32},
        {"encParam.encCallback", offsetof(NuviVideoCodecEncParam, encCallback), 40},
        {"encCallback size", sizeof(NuviVideoCodecEncCallback), 10 * sizeof(void *)},
        {"encParam.publicParam", offsetof(NuviVideoCodecEncParam, publicParam), 120},
        {"publicParam.encRegion", offsetof(NuviVideoCodecPublicParam, encRegion), 16},
        {"publicParam.rcType", offsetof(NuviVideoCodecPublicParam, rcType), 32},
        {"publicParam.runFlag", offsetof(NuviVideoCodecPublicParam, runFlag), 64},
        {"publicParam.eventHandle", offsetof(NuviVideoCodecPublicParam, eventHandle), 96},
        {"publicParam.curImage", offsetof(NuviVideoCodecPublicParam, curImage), 104},
        {"publicParam.qpMinI", offsetof(NuviVideoCodecPublicParam, qpMinI), 112},
        {"publicParam.forceIdr", offsetof(NuviVideoCodecPublicParam, forceIdr), 132},
        {"decMgnt.decParam", offsetof(NuviVideoDecAdaptInfo, decParam), 16},
        {"decParam.uiChannelID", offsetof(NuviVideoCodecDecParam, uiChannelID), 4},
        {"decParam.decCallback", offsetof(NuviVideoCodecDecParam, decCallback), 16},
        {"decCallback size", sizeof(NuviVideoCodecDecCallback), 9 * sizeof(void *)},
        {"decParam.wallpaperMark", offsetof(NuviVideoCodecDecParam, wallpaperMark), 88},
        {"decParam.timeStamp", offsetof(NuviVideoCodecDecParam, timeStamp), 112},
        {"decParam.cfgWide", offsetof(NuviVideoCodecDecParam, cfgWide), 120},
        {"encStream.stmBuffSize", offsetof(NuviVideoCodecEncStreamInfo, stmBuffSize), 8},
        {"encStream.eFrameType", offsetof(NuviVideoCodecEncStreamInfo, eFrameType), 28},
    };
    for (const Offset &c : cases) {
        EXPECT_EQ(c.actual, c.expected) << c.field;
    }
}

// One configuration text, the local CPU number the loader is given, and the names expected from
// it; position t in enc and dec stands for codec type t.
struct XmlCase {
    const char *what;
    u32 cpu;
    const char *xml;
    std::vector<std::string> enc; /* types 0..7, "" = none */
    std::vector<std::string> dec;
    const char *codecBuffer;
};

const std::vector<std::string> kNone(8, "");

// The names are read straight after construction and no init call is made, so the libraries named
// here need not exist.
TEST_F(CodecXml, FileNamesPerTypeAndDirection)
{
    // The faults differ in reach. A name with a folder or a type of 8 costs just that item, so
    // ok.so and seven.so are still taken. An item without text ends the parse, so e3.so and the
    // whole dec group after it are lost. Type -3 and a missing type both land in slot 0, where
    // last.so replaces no.so.
    const XmlCase cases[] = {
        {"the element of the local CPU only", 1,
         "<codecLibs><codecLib cpuId=\"0\"><enc><i codecType=\"1\">a0.so</i></enc></codecLib>"
         "<codecLib cpuId=\"1\"><enc><i codecType=\"2\">a1.so</i></enc><dec><i codecType=\"3\">d1.so</i></dec>"
         "</codecLib></codecLibs>",
         {"", "", "a1.so", "", "", "", "", ""}, {"", "", "", "d1.so", "", "", "", ""}, ""},
        {"an element without cpuId is skipped", 0,
         "<r><codecLib><enc><i codecType=\"1\">x.so</i></enc></codecLib>"
         "<codecLib cpuId=\"0\"><enc><i codecType=\"1\">y.so</i></enc></codecLib></r>",
         {"", "y.so", "", "", "", "", "", ""}, kNone, ""},
        {"codecType -3 and a missing one fill type 0; a later item wins", 0,
         "<r><c cpuId=\"0\"><enc><i codecType=\"-3\">neg.so</i></enc><dec><i>no.so</i><i>last.so</i></dec>"
         "<codec_buffer><i codecType=\"5\">cb.so</i></codec_buffer></c></r>",
         {"neg.so", "", "", "", "", "", "", ""}, {"last.so", "", "", "", "", "", "", ""}, "cb.so"},
        {"an item without text stops the parse, earlier items stay", 0,
         "<r><c cpuId=\"0\"><enc><i codecType=\"1\">e1.so</i><i codecType=\"2\"/><i codecType=\"3\">e3.so</i>"
         "</enc><dec><i codecType=\"1\">d1.so</i></dec></c></r>",
         {"", "e1.so", "", "", "", "", "", ""}, kNone, ""},
        {"a name with a folder or .. leaves its type unsupported", 0,
         "<r><c cpuId=\"0\"><enc><i codecType=\"1\">../x.so</i><i codecType=\"2\">/tmp/x.so</i>"
         "<i codecType=\"3\">ok.so</i></enc><dec><i codecType=\"1\">a/b.so</i></dec></c></r>",
         {"", "", "", "ok.so", "", "", "", ""}, kNone, ""},
        {"an unknown group is skipped, the rest read", 0,
         "<r><c cpuId=\"0\"><encoder><i codecType=\"1\">u.so</i><i>v.so</i></encoder>"
         "<dec><i codecType=\"2\">d2.so</i></dec></c></r>",
         kNone, {"", "", "d2.so", "", "", "", "", ""}, ""},
        {"a type above 7 is refused", 0,
         "<r><c cpuId=\"0\"><enc><i codecType=\"8\">big.so</i><i codecType=\"7\">seven.so</i></enc></c></r>",
         {"", "", "", "", "", "", "", "seven.so"}, kNone, ""},
        {"no element for the local CPU", 3, "<r><c cpuId=\"0\"><enc><i codecType=\"1\">e.so</i></enc></c></r>",
         kNone, kNone, ""},
        {"not XML", 0, "<r><c cpuId=\"0\">", kNone, kNone, ""},
        {"a root without children", 0, "<r/>", kNone, kNone, ""},
    };
    for (const XmlCase &c : cases) {
        // The loader is built anew for each case, so names from the case before cannot carry over.
        NuviVideoDlopen loader(Write(c.xml), c.cpu);
        // Both directions are compared over the eight types, so a name filed under the wrong type
        // or direction fails as well as a missing one.
        for (u32 t = 0; t < 8; t++) {
            EXPECT_STREQ(loader.EncLibName(t), c.enc[t].c_str()) << c.what << " enc " << t;
            EXPECT_STREQ(loader.DecLibName(t), c.dec[t].c_str()) << c.what << " dec " << t;
        }
        EXPECT_STREQ(loader.CodecBufferLibName(), c.codecBuffer) << c.what;
    }
}

TEST_F(CodecXml, NoFileLeavesEveryTypeUnsupported)
{
    std::string missing = dir_ + "/none.xml";
    NuviVideoDlopen loader(&missing[0], 0);
    // Having nothing to load is not an init failure; the refusal comes later, per type, as a
    // return of 1.
    EXPECT_EQ(loader.InitDynamicFunction(), 0u);
    VideoCodecDynamicFun fun;
    for (u32 t = 0; t < 8; t++) {
        EXPECT_EQ(loader.UseEncDynamicFunction(t, &fun), 1u);
        EXPECT_EQ(loader.UseDecDynamicFunction(t, &fun), 1u);
    }
}

// Views the record as an array of pointers. This holds because its size is exactly 27 pointers,
// which SizesAndOffsets checks; a member of another size would break the helpers built on it.
void **SlotsOf(VideoCodecDynamicFun *f) { return reinterpret_cast<void **>(f); }

/* Which of the 27 slots are filled, as a string of 0 and 1. */
std::string Filled(VideoCodecDynamicFun f)
{
    // Character i stands for slot i, so the result lines up with the slot strings below. The
    // record comes in by value and the caller's copy is not touched.
    std::string s;
    for (u32 i = 0; i < NUVI_VIDEO_CODEC_FUN_SLOTS; i++) {
        s += SlotsOf(&f)[i] != nullptr ? '1' : '0';
    }
    return s;
}

// Slots 0 to 7 run from init to encImage; 14 and 15 are getDot and setDebugTrace. The decoder
// slots 8 to 13 and the codec buffer slots from 16 on stay empty in an encoder set.
const char kEncSlots[] = "111111110000001100000000000";
// Slots 0 to 2 are shared with the encoder set, 3 to 7 belong to the encoder and stay empty, and 8
// to 15 run from creDec to setDebugTrace.
const char kDecSlots[] = "111000001111111100000000000";
const std::string kEmpty(27, '0');

TEST_F(CodecXml, LoadsFixturesAndHandsOutTheirSets)
{
    // One library serves several types here, and encoder type 4 names a file that does not exist,
    // so sharing and absence are covered by a single load.
    NuviVideoDlopen loader(Write("<r><c cpuId=\"0\"><enc><i codecType=\"1\">libnuvi_test_codec_enc.so</i>"
                                 "<i codecType=\"2\">libnuvi_test_codec_enc.so</i>"
                                 "<i codecType=\"4\">libnuvi_test_codec_absent.so</i></enc>"
                                 "<dec><i codecType=\"1\">libnuvi_test_codec_dec.so</i>"
                                 "<i codecType=\"2\">libnuvi_test_codec_dec.so</i>"
                                 "<i codecType=\"3\">libnuvi_test_codec_dec.so</i></dec></c></r>"),
                           0);
    // The result is 0 in spite of the absent library for type 4: a file that cannot be opened
    // leaves its own type unsupported and does not fail the init.
    ASSERT_EQ(loader.InitDynamicFunction(), 0u);
    VideoCodecDynamicFun fun;
    for (u32 t : {1u, 2u}) {
        ASSERT_EQ(loader.UseEncDynamicFunction(t, &fun), 0u) << t;
        EXPECT_EQ(Filled(fun), kEncSlots) << t;
    }
    for (u32 t : {1u, 2u, 3u}) {
        ASSERT_EQ(loader.UseDecDynamicFunction(t, &fun), 0u) << t;
        EXPECT_EQ(Filled(fun), kDecSlots) << t;
    }
    /* The absent library and the unnamed types stay unsupported, zeroed. */
    for (u32 t : {0u, 3u, 4u, 5u, 6u, 7u}) {
        // The pattern makes every slot non-null beforehand, so an empty result proves that the
        // refusing call cleared the record.
        std::memset(&fun, 0xA5, sizeof(fun));
        EXPECT_EQ(loader.UseEncDynamicFunction(t, &fun), 1u) << t;
        EXPECT_EQ(Filled(fun), kEmpty) << t;
    }
    /* A type out of range leaves the caller's record untouched. */
    std::memset(&fun, 0xA5, sizeof(fun));
    // 2 means a type out of range, as against 1 for a valid type without a set. The caller can
    // tell them apart also by the record: untouched here, cleared there.
    EXPECT_EQ(loader.UseEncDynamicFunction(8, &fun), 2u);
    EXPECT_EQ(loader.UseDecDynamicFunction(8, &fun), 2u);
    // All ones divided by 0xFF gives 0x01 in each byte, and times 0xA5 gives the memset pattern at
    // pointer width, whatever that width is.
    EXPECT_EQ(SlotsOf(&fun)[0], reinterpret_cast<void *>(~uintptr_t(0) / 0xFF * 0xA5));
    // Type 1 has a set, so the refusal comes from the null record alone.
    EXPECT_EQ(loader.UseEncDynamicFunction(1, nullptr), 1u);
    // The configuration has no codec_buffer group, so there is no such set to hand out.
    EXPECT_EQ(loader.UseCbDynamicFunction(&fun), 1u);

    /* The set reaches the fixture itself. */
    ASSERT_EQ(loader.UseEncDynamicFunction(1, &fun), 0u);
    // The read empties the log, so calls made while loading do not show up in the string compared
    // below.
    FixtureCalls("libnuvi_test_codec_enc.so");
    NuviVideoEncAdaptInfo enc{};
    enc.encParam.channelId = 3;
    enc.encParam.codecType = 1;
    EXPECT_EQ(fun.creEnc(&enc), 0);
    EXPECT_EQ(fun.setDebugTrace(2), 0);
    // The numbers come from the record above, channel 3 and type 1, in the order of the calls. The
    // match also shows that the handed-out pointers lead into the very library instance whose log
    // is read.
    EXPECT_EQ(FixtureCalls("libnuvi_test_codec_enc.so"), "creEnc(3,1);setDebugTrace(2);");
}

// One configuration with a library that lacks a name; enc picks the direction to be loaded and
// looked at.
struct PartialCase {
    const char *what;
    const char *xml;
    bool enc;
    std::vector<std::string> filled; /* per type 0..7 */
};

TEST_F(CodecXml, ALibraryLackingANameCutsItsDirectionShort)
{
    // Slot 13 is the missing name, yet 14 and 15 are expected empty too: the set ends at the first
    // name not found, with the slots before it kept.
    const std::string relaseLess = "111000001111100000000000000"; /* init..decStream */
    // Here the set ends ahead of slot 14, so setDebugTrace in slot 15 is not filled either.
    const std::string dotLess = "111111110000000000000000000";   /* init..encImage */
    const std::string dec = kDecSlots;
    // Types are loaded in rising order and the missing name ends the run. In the first case type 0
    // is whole, type 1 partly filled, and types 2 and 3 stay empty though their library is
    // complete. In the second, type 6 is lost in the same way.
    const PartialCase cases[] = {
        {"decoder without NuviVideoRelaseDecBuffer at type 1", 
         "<r><c cpuId=\"0\"><dec><i codecType=\"0\">libnuvi_test_codec_dec.so</i>"
         "<i codecType=\"1\">libnuvi_test_codec_dec_norelase.so</i>"
         "<i codecType=\"2\">libnuvi_test_codec_dec.so</i><i codecType=\"3\">libnuvi_test_codec_dec.so</i>"
         "</dec></c></r>",
         false, {dec, relaseLess, kEmpty, kEmpty, kEmpty, kEmpty, kEmpty, kEmpty}},
        {"encoder without NuviVideoGetDotTrace at type 2",
         "<r><c cpuId=\"0\"><enc><i codecType=\"1\">libnuvi_test_codec_enc.so</i>"
         "<i codecType=\"2\">libnuvi_test_codec_enc_nodot.so</i><i codecType=\"6\">libnuvi_test_codec_enc.so</i>"
         "</enc></c></r>",
         true, {kEmpty, kEncSlots, dotLess, kEmpty, kEmpty, kEmpty, kEmpty, kEmpty}},
    };
    for (const PartialCase &c : cases) {
        NuviVideoDlopen loader(Write(c.xml), 0);
        // Only the direction of the case is initialised. A missing name gives 1 here, unlike an
        // absent library, which leaves the init result at 0.
        EXPECT_EQ(c.enc ? loader.InitEncDynamicFunction() : loader.InitDecDynamicFunction(), 1u) << c.what;
        for (u32 t = 0; t < 8; t++) {
            VideoCodecDynamicFun fun;
            const u32 ret = c.enc ? loader.UseEncDynamicFunction(t, &fun) : loader.UseDecDynamicFunction(t, &fun);
            // A partly filled type still returns 0, so success does not promise that every slot of
            // the direction is set. 1 is returned just for the types with no slot at all.
            EXPECT_EQ(ret, c.filled[t] == kEmpty ? 1u : 0u) << c.what << " type " << t;
            EXPECT_EQ(Filled(fun), c.filled[t]) << c.what << " type " << t;
        }
    }
}

}  // namespace
