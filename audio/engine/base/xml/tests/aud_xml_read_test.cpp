// Engine XML configuration: the file and root checks, the read rules of each
// element (numbers, hexadecimal, flags, texts into fixed fields, skipped and
// missing elements), the getters, and the engine file the install ships.
#include <string.h>

#include <string>
#include <vector>

#include "aud_dev_cfg.h"
#include "aud_xml_test_support.h"
#include "auds_queue.h"

namespace {

using audxmltest::Doc;
using audxmltest::EngineXmlTest;
using audxmltest::Traced;

// Builds texts whose length sits exactly at a field's limit, such as 29 and 30 characters for a
// field of 30 bytes.
std::string Repeat(char c, size_t n)
{
    return std::string(n, c);
}

// The traces print the errno value in decimal. Building the text from ERANGE or EINVAL avoids
// writing the platform's number into the expected lines.
std::string Code(int code)
{
    return std::to_string(code);
}

// The prefix is needed: a cpu id text without "0x" reads as 0xFFFFFFFF. The longest result,
// "0xffffffff", takes 11 bytes with its terminator, so 16 are enough.
std::string HexText(u32 value)
{
    char hex[16];
    snprintf(hex, sizeof(hex), "0x%x", value);
    return hex;
}

// ---- The file and its root ----

TEST_F(EngineXmlTest, FileAndRootErrorsFailTheReadWithALine)
{
    const struct {
        const char *name;
        const char *content;  // null: no file
        const char *line;
    } cases[] = {
        {"missing file", nullptr, "audio xml Parse empty document."},
        {"empty file", "", "audio xml Parse empty document."},
        {"not XML", "<audiocfg><device>", "not found xml[path: "},
        {"wrong root", "<audioconfig><device/></audioconfig>",
         "document of the wrong type, root node = audioconfig\r\n"},
        {"root of another case", "<AudioCfg/>", "document of the wrong type, root node = AudioCfg"},
    };
    // Covers the failures from the outside in: no file, no content, content that does not parse,
    // then a well-formed root of another name. The root name is compared with case, so "AudioCfg"
    // fails as well.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Removes whatever the previous case wrote; without it the case with null content would
        // find an old file.
        unlink(enginePath().c_str());
        if (c.content != nullptr) {
            WriteEngineFile(c.content);
        }
        nuvi::testing::ExpectChildPasses([&] {
            UseRoot(root());
            // A snapshot taken before the failing read. The memcmp at the end of the case shows
            // that a refused file leaves the whole record as it was, not merely the parts a reader
            // would fill.
            AudSysXmlInfo before;
            ASSERT_EQ(AUD_XML_OK, AudmGetSysXmlCfg(&before));
            std::string out;
            EXPECT_EQ(AUD_XML_ERR, Read(&out));
            // A substring search, because the expected text is just the fixed part of the line and
            // a path may follow it.
            EXPECT_NE(std::string::npos, out.find(c.line)) << out;
            // A missing file prints two lines: the open error with the full path, and the same
            // "empty document" line that an empty file gives.
            if (c.content == nullptr) {
                EXPECT_NE(std::string::npos, out.find("Failed to open file [path: " + enginePath() + "]")) << out;
            }
            EXPECT_EQ(0, memcmp(&before, AudmGetSysXmlInfo(), sizeof(before)));
        });
    }
}

// UseRoot is deliberately absent here. Without a root the path getter answers null, the read fails
// with a line of its own instead of trying to open something, and the non-model root stays empty,
// which its getter reports as null.
TEST_F(EngineXmlTest, WithoutAConfigurationRootThereIsNoPath)
{
    nuvi::testing::ExpectChildPasses([&] {
        audxmltest::RecordTraces();
        EXPECT_EQ(nullptr, AudLoadConfigXmlPath());
        EXPECT_TRUE(Traced("0:[AudGetXmlPathFromOm]fail to get cfg path"));
        EXPECT_TRUE(Traced("0:[AudOmConfigPathInit]fail to get om cust cfg path"));
        std::string out;
        EXPECT_EQ(AUD_XML_ERR, Read(&out));
        EXPECT_NE(std::string::npos, out.find("[nuvi_audio_server][ERROR] audio xml read :load xml path failed.\r"));
        EXPECT_EQ(nullptr, AudmGetNonModelConfigRootPath());
    });
}

// root() carries no trailing slash, so the expectations add the one that the configuration code
// appends. The customisation root and the non-model root are the same folder in this set-up.
TEST_F(EngineXmlTest, PathsComeFromTheConfigurationRoot)
{
    nuvi::testing::ExpectChildPasses([&] {
        UseRoot(root());
        const char *path = AudLoadConfigXmlPath();
        ASSERT_NE(nullptr, path);
        EXPECT_EQ(enginePath(), path);
        EXPECT_EQ(root() + "/", AudmGetCustConfigRootPath());
        ASSERT_NE(nullptr, AudmGetNonModelConfigRootPath());
        EXPECT_EQ(root() + "/", AudmGetNonModelConfigRootPath());
        // A buffer too small for the root stays as it was.
        char small[8] = "keep";
        char big[AUD_XML_PATH_LEN] = "";
        // One size covers both buffers. Passing 8 therefore keeps the root out of big too,
        // although big itself has 320 bytes, and neither buffer receives a shortened path.
        AudOmConfigPathInit(big, small, sizeof(small));
        EXPECT_STREQ("keep", small);
        EXPECT_STREQ("", big);
        EXPECT_TRUE(Traced("[AudOmConfigPathInit]fail to get om non model cfg path"));
        EXPECT_TRUE(Traced("[AudmFormatPath]get xml path func fail to use snprintf_s"));
        // A null buffer is skipped and the other one is still filled, now that the size is the
        // real 320.
        AudOmConfigPathInit(big, nullptr, sizeof(big));
        EXPECT_EQ(root() + "/", big);
    });
}

// A root without children succeeds and changes nothing; unknown elements
// are skipped; an element that comes twice is read again over the first.
TEST_F(EngineXmlTest, EmptyRootUnknownAndRepeatedElements)
{
    const struct {
        const char *name;
        std::string body;
        u32 softType;
        u32 volumeMax;
    } cases[] = {
        {"no children", "", 7, 15},
        {"unknown elements only", "<devices><softType>3</softType></devices><Volume><max>9</max></Volume>", 7, 15},
        {"element twice", "<device><softType>1</softType></device><device><softType>2</softType></device>", 2, 15},
        {"child twice", "<volume><max>4</max><max>6</max></volume>", 7, 6},
    };
    // The second case uses near misses, "devices" and "Volume", to show that element names match
    // whole and with case: the 3 and the 9 inside them never reach the record.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The last callback runs before the read and sets up the record; the middle one runs after
        // it and checks the outcome.
        ReadBodyThen(
            c.body,
            [&] {
                const AudSysXmlInfo *r = AudmGetSysXmlInfo();
                EXPECT_EQ(c.softType, r->terminal.softType);
                EXPECT_EQ(c.volumeMax, r->volumeMax);
                EXPECT_EQ(0u, r->volumeMin);
                EXPECT_EQ(0u, r->terminal.localCpu);
            },
            [] {
                AudSysXmlInfo preset;
                memset(&preset, 0, sizeof(preset));
                // 7 and 15 occur in none of the bodies, so finding them afterwards means that
                // nothing was written, while 2 or 6 means that the later of two elements won.
                preset.terminal.softType = 7;
                preset.volumeMax = 15;
                ASSERT_EQ(AUD_XML_OK, AudmSetSysXmlCfg(&preset));
            });
    }
}

// ---- Numbers, hexadecimal texts and flags ----

TEST_F(EngineXmlTest, DeviceReadsIntegersAndHexadecimalCpuIds)
{
    const struct {
        const char *name;
        std::string body;
        AudTerminalXmlInfo want;
    } cases[] = {
        {"all children",
         "<device><terminaltype>12</terminaltype><localcpu>0x1A</localcpu><mastercpu>0X2</mastercpu>"
         "<codeccpu>0x3</codeccpu><cpu>2</cpu><slavenum>1</slavenum><sclient>5</sclient><softType>0</softType>"
         "<apaRunMode>3</apaRunMode><isPontivar>1</isPontivar></device>",
         {12, 0x1A, 2, 3, 2, 1, 5, 0, 3, 1}},
        {"bad numbers",
         "<device><terminaltype>12a</terminaltype><localcpu>1A</localcpu><mastercpu>0xG1</mastercpu>"
         "<codeccpu/><cpu></cpu><slavenum>-1</slavenum></device>",
         {0, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0, 0xFFFFFFFFu, 9, 9, 9, 9}},
        {"eight hex digits at most",
         "<device><localcpu>0x123456789</localcpu></device>",
         {9, 0x12345678, 9, 9, 9, 9, 9, 9, 9, 9}},
    };
    // In "bad numbers" the two kinds of child fail differently. A decimal child such as "12a" or
    // an empty text gives 0, while a hexadecimal child gives 0xFFFFFFFF when the prefix is missing
    // ("1A"), a digit is wrong ("0xG1") or the text is empty. "-1" is a valid decimal and wraps to
    // 0xFFFFFFFF. In the last case the ninth digit of 0x123456789 is dropped, leaving 0x12345678.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ReadBodyThen(
            c.body,
            [&] {
                const AudTerminalXmlInfo &t = AudmGetSysXmlInfo()->terminal;
                // The part is ten u32 words, 40 bytes without padding, so comparing bytes is the
                // same as comparing fields. The initialisers in the table follow the order of the
                // structure, not that of the file.
                EXPECT_EQ(0, memcmp(&c.want, &t, sizeof(t)))
                    << t.terminalType << " " << std::hex << t.localCpu << " " << t.masterCpu << " " << t.codecCpu
                    << std::dec << " " << t.cpu << " " << t.slaveNum << " " << t.sClient << " " << t.softType;
            },
            [] {
                // Children not in the file keep these.
                AudSysXmlInfo preset;
                memset(&preset, 0, sizeof(preset));
                // 9 is a marker that differs from what the bodies write, so a 9 afterwards stands
                // for a child that was absent. An absent child keeps its value, whereas an empty
                // one is read and overwrites it.
                preset.terminal = {9, 9, 9, 9, 9, 9, 9, 9, 9, 9};
                ASSERT_EQ(AUD_XML_OK, AudmSetSysXmlCfg(&preset));
            });
    }
}

// A flag is stored as 1 for any non-zero integer, negative ones included, and as 0 for a text that
// is no number. The element text of fagc and its attribute limit follow the same rule.
TEST_F(EngineXmlTest, FlagsAreNonZeroIntegers)
{
    ReadBodyThen("<netadapt><zoveve>5</zoveve><fecv20>0</fecv20><fecv30>x</fecv30><aiplc>-2</aiplc></netadapt>"
                 "<fagc limit=\"7\" target=\"-3\" compressGain=\"12\">2</fagc>",
                 [] {
                     const AudNetAdaptXmlInfo &n = AudmGetSysXmlInfo()->netAdapt;
                     EXPECT_EQ(1, n.zoveve);
                     EXPECT_EQ(0, n.fecv20);
                     EXPECT_EQ(0, n.fecv30);
                     EXPECT_EQ(1, n.aiplc);
                     const AudFagcCfg *f = AudmGetFagcXml();
                     EXPECT_EQ(1, f->enable);
                     EXPECT_EQ(1, f->limit);
                     // target is no flag but a plain integer: "-3" is stored in a u32 as 2 to the
                     // power 32 minus 3.
                     EXPECT_EQ(0xFFFFFFFDu, f->target);
                     EXPECT_EQ(12u, f->compressGain);
                 });
}

// Values differ from one another within the dnn element, so two children stored in each other's
// place would show, except support and use32ms, which are both 1.
TEST_F(EngineXmlTest, SingleValueElementsAndTheirGetters)
{
    ReadBodyThen("<kalman>3</kalman><stereomicswitch>1</stereomicswitch><bindcore>1</bindcore><mutemode>2</mutemode>"
                 "<watermark><enable>1</enable></watermark><aux><apaenable>1</apaenable></aux>"
                 "<dnn><support>1</support><use32ms>1</use32ms><aeckl>2</aeckl><dnnres>3</dnnres>"
                 "<dnndenoise>4</dnndenoise><dnndereverb>5</dnndereverb><dnsOffRate>60</dnsOffRate></dnn>"
                 "<volume><min>x</min><max>y</max></volume>",
                 [] {
                     const AudSysXmlInfo *r = AudmGetSysXmlInfo();
                     EXPECT_EQ(3u, r->kalman);
                     EXPECT_EQ(1u, r->stereoMicSwitch);
                     EXPECT_EQ(1u, AudmGetBindCore());
                     EXPECT_EQ(2u, AudmGetMuteMode());
                     EXPECT_EQ(1u, AudmGetWaterMarkEnable());
                     EXPECT_EQ(1u, AudmGetAuxCfgInfo()->apaenable);
                     // The order is that of the structure; seven u32 words leave no padding, which
                     // makes the memcmp below exact.
                     const AudDnnCfg want = {1, 1, 2, 3, 4, 5, 60};
                     EXPECT_EQ(0, memcmp(&want, AudmGetDnnCfgInfo(), sizeof(want)));
                     // Non-numbers fall back to the volume defaults 0 and 15.
                     EXPECT_EQ(0u, r->volumeMin);
                     EXPECT_EQ(15u, r->volumeMax);
                 });
}

// ---- Texts into fixed fields ----

TEST_F(EngineXmlTest, OverlongTextsAreRefusedAndTheElementGoesOn)
{
    // 29 characters and the terminator fill a field of AUD_XML_NAME_LEN (30) bytes exactly.
    const std::string name29 = Repeat('n', 29);
    // One character more leaves no room for the terminator, so the copy is refused with ERANGE.
    const std::string name30 = Repeat('n', 30);
    ReadBodyThen("<opsInfo><uacsendname>" + name29 + "</uacsendname><uacrcvname>" + name30 +
                     "</uacrcvname><uacdriver>4</uacdriver><uacout>1</uacout><oncpuid>0x20</oncpuid></opsInfo>"
                     "<savelog slaveCpu=\"3\" rcvName=\"" +
                     name30 + "\"/>",
                 [&] {
                     const AudOpsXmlInfo &o = AudmGetSysXmlInfo()->ops;
                     // strnlen keeps the comparison inside the field even if the terminator were
                     // missing; the next line then checks the terminator itself.
                     EXPECT_EQ(name29, std::string(o.uacsendname, strnlen(o.uacsendname, sizeof(o.uacsendname))));
                     EXPECT_EQ('\0', o.uacsendname[29]);
                     // The overlong name is dropped as a whole, not cut to 29 characters.
                     EXPECT_STREQ("", o.uacrcvname);
                     EXPECT_TRUE(Traced("0:[XmlParseOpsInfo]XmlParseCodec memcpy_s failed, " + Code(ERANGE) + ".\n"));
                     // The three children that follow the refused name are still read. Here a
                     // refused text costs just its own field, unlike in the codec element, where
                     // it ends the reading.
                     EXPECT_EQ(4u, o.uacdriver);
                     EXPECT_EQ(1u, o.uacout);
                     EXPECT_EQ(0x20u, o.oncpuid);
                     EXPECT_EQ(3u, AudmGetLogSaveCfg()->slaveCpu);
                     // The attribute follows the same rule: slaveCpu is kept and the name of 30
                     // characters leaves its field empty.
                     EXPECT_STREQ("", AudmGetLogSaveCfg()->rcvName);
                     EXPECT_TRUE(Traced("[XmlParseSaveLog]rcvName copy failed"));
                 });
}

TEST_F(EngineXmlTest, CodecWithoutIdOrWithTooLongANameEndsTheElement)
{
    const struct {
        const char *name;
        std::string body;
        const char *g722Name;
        u32 g722Enable;
        int endCode;  // 0: the element is read whole
    } cases[] = {
        {"whole",
         "<codec><g711 id=\"libnuvi_audio_g711.so\">1</g711><g722 id=\"libnuvi_audio_g722.so\">2</g722>"
         "<g7221c id=\"libnuvi_audio_g722x1c.so\">1</g7221c><other id=\"x\">1</other></codec>",
         "libnuvi_audio_g722.so", 2, 0},
        {"no id",
         "<codec><g711 id=\"libnuvi_audio_g711.so\">1</g711><g722>1</g722>"
         "<g7221c id=\"libnuvi_audio_g722x1c.so\">1</g7221c></codec>",
         "", 0, EINVAL},
        {"name too long",
         "<codec><g711 id=\"libnuvi_audio_g711.so\">1</g711><g722 id=\"" + Repeat('x', 30) +
             "\">1</g722><g7221c id=\"libnuvi_audio_g722x1c.so\">1</g7221c></codec>",
         "", 0, ERANGE},
    };
    // A bad item stops the codec element at that point. With g722 broken, g711 before it stays
    // filled, while g722 itself and g7221c after it remain zero. A missing id is reported as
    // EINVAL and a name of 30 characters as ERANGE. The unknown child "other" in the first case is
    // passed over without an error.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ReadBodyThen(c.body, [&] {
            const AudCodecXmlItem *codec = AudmGetSysXmlInfo()->codec;
            EXPECT_STREQ("libnuvi_audio_g711.so", codec[AUD_XML_CODEC_G711].libName);
            EXPECT_EQ(1u, codec[AUD_XML_CODEC_G711].enable);
            EXPECT_STREQ(c.g722Name, codec[AUD_XML_CODEC_G722].libName);
            // The element text is stored as the number it is: the 2 of the first case is not
            // reduced to 1.
            EXPECT_EQ(c.g722Enable, codec[AUD_XML_CODEC_G722].enable);
            if (c.endCode == 0) {
                EXPECT_STREQ("libnuvi_audio_g722x1c.so", codec[AUD_XML_CODEC_G7221C].libName);
                EXPECT_FALSE(Traced("XmlParseCodec failed"));
            } else {
                EXPECT_STREQ("", codec[AUD_XML_CODEC_G7221C].libName);
                EXPECT_EQ(0u, codec[AUD_XML_CODEC_G7221C].enable);
                EXPECT_TRUE(Traced("0:[XmlParseCodec]XmlParseCodec failed, " + std::to_string(c.endCode) + ".\n"));
            }
        });
    }
}

// ---- Cpu records and their getters ----

TEST_F(EngineXmlTest, CpuRecordsAndTheLocalCpu)
{
    // 20 characters; its value is that of the first eight digits.
    const std::string id20 = "0x1" + Repeat('0', 17);
    const struct {
        const char *name;
        std::string body;
        u32 localCpu;
        bool localFound;
        std::string trace;  // empty: none
    } cases[] = {
        {"two cpus",
         "<cpu0 id=\"0x10\"><ai>1</ai><masterctrl>1</masterctrl><dec>3</dec></cpu0>"
         "<cpu1 id=\"0x20\"><ao>1</ao><slavectrl>1</slavectrl></cpu1>",
         0x10, true, ""},
        {"local cpu in no record", "<cpu0 id=\"0x10\"><ai>1</ai></cpu0>", 0x5, false, ""},
        {"never read records are no cpu", "<cpu0 id=\"0x10\"><ai>1</ai></cpu0>", 0, false, ""},
        {"cpu without children", "<cpu0 id=\"0x10\"/>", 0x10, false,
         "0:[XmlParseCpu]Check pointer Failed ! child is NULL ~!"},
        {"cpu without id", "<cpu0><ai>1</ai></cpu0>", 0x10, false,
         "0:[XmlParseCpu]Check pointer Failed ! id is NULL ~!"},
        {"id of 21 characters", "<cpu0 id=\"" + id20 + "0\"><ai>1</ai></cpu0>", 0x10000000, false,
         "0:[XmlParseCpu]XmlParseCpu memcpy_s failed, " + Code(ERANGE) + ".\n"},
        {"id of 20 characters", "<cpu0 id=\"" + id20 + "\"><ai>1</ai></cpu0>", 0x10000000, true, ""},
    };
    // The case with local cpu 0 guards the lookup against empty slots. The records that no element
    // filled have id 0 as well, and comparing ids alone would return one of them. The four cases
    // with a trace show that a cpu without children, without an id or with an id of 21 characters
    // yields no record, even when the local id asks for it.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ReadBodyThen("<device><localcpu>" + HexText(c.localCpu) + "</localcpu></device>" + c.body, [&] {
            AudCpuXmlInfo *local = AudioIsTaskLoad();
            EXPECT_EQ(c.localFound, local != nullptr);
            // 0xFFFFFFFF is also what an unreadable hexadecimal text turns into, so the lookup has
            // to refuse it rather than match a record whose id failed to parse.
            EXPECT_EQ(nullptr, AudmGetCpuXmlInfo(0xFFFFFFFFu));
            if (!c.trace.empty()) {
                EXPECT_TRUE(Traced(c.trace));
                EXPECT_EQ(nullptr, AudmGetCpuXmlInfo(0x10));
            }
            if (local == nullptr) {
                // Without a local record the codec query answers 0 instead of dereferencing null.
                EXPECT_EQ(0u, AudmGetSupportCodec());
            }
        });
    }
    // The device element comes after the cpus here and before them in the loop above. Both orders
    // find the local cpu, because it is looked up when the getter is called, not while the file is
    // read.
    ReadBodyThen(cases[0].body + "<device><localcpu>0x10</localcpu></device>", [] {
        AudCpuXmlInfo *cpu0 = AudmGetCpuXmlInfo(16);
        ASSERT_NE(nullptr, cpu0);
        // The getter returns a pointer into the record itself, not a copy, and element cpu0 fills
        // slot 0.
        EXPECT_EQ(&AudmGetSysXmlInfo()->cpuInfo[0], cpu0);
        EXPECT_STREQ("0x10", cpu0->idText);
        EXPECT_EQ(1u, cpu0->ai);
        EXPECT_EQ(1u, cpu0->masterctrl);
        EXPECT_EQ(0u, cpu0->ao);
        // The number of the local cpu's dec child, passed through unchanged.
        EXPECT_EQ(3u, AudmGetSupportCodec());
        AudCpuXmlInfo *cpu1 = AudmGetCpuXmlInfo(0x20);
        ASSERT_EQ(&AudmGetSysXmlInfo()->cpuInfo[1], cpu1);
        EXPECT_EQ(1u, cpu1->ao);
        EXPECT_EQ(1u, cpu1->slavectrl);
        EXPECT_EQ(cpu0, AudioIsTaskLoad());
        EXPECT_EQ(nullptr, AudmGetCpuXmlInfo(0x30));
    });
    // A 20-character id fills the field without a terminator.
    ReadBodyThen("<cpu0 id=\"" + id20 + "\"><ai>1</ai></cpu0>", [&] {
        const AudCpuXmlInfo &cpu = AudmGetSysXmlInfo()->cpuInfo[0];
        // Built with an explicit length, because idText is full: treating it as a terminated
        // string would run on into the id field behind it.
        EXPECT_EQ(id20, std::string(cpu.idText, sizeof(cpu.idText)));
        EXPECT_EQ(0x10000000u, cpu.id);
    });
}

// Each child carries a different number from 1 to 14, so a value that lands in the wrong field
// shows up as a mismatch.
TEST_F(EngineXmlTest, EveryCpuChildHasItsField)
{
    ReadBodyThen("<cpu1 id=\"0x2\"><ai>1</ai><ao>2</ao><xpu>3</xpu><dec>4</dec><am>5</am><maec>6</maec>"
                 "<sdlocn>7</sdlocn><masterctrl>8</masterctrl><slavectrl>9</slavectrl><codec>10</codec>"
                 "<preproc>11</preproc><monitor>12</monitor><debug>13</debug><ultraSound>14</ultraSound></cpu1>",
                 [] {
                     const AudCpuXmlInfo &c = AudmGetSysXmlInfo()->cpuInfo[1];
                     // Listed in the order of the children in the body, which is not the order of
                     // the structure; the loop below relies on it, expecting i + 1 at index i.
                     const u32 got[] = {c.ai,      c.ao,      c.xpu,        c.dec,       c.am,
                                        c.maec,    c.sdlocn,  c.masterctrl, c.slavectrl, c.codec,
                                        c.preproc, c.monitor, c.debug,      c.ultraSound};
                     for (u32 i = 0; i < sizeof(got) / sizeof(got[0]); i++) {
                         EXPECT_EQ(i + 1, got[i]) << i;
                     }
                     // No child name leads to the spare words. Their bitwise OR is 0 only if each
                     // of them is 0.
                     EXPECT_EQ(0u, c.spare1[0] | c.spare1[1] | c.spare1[2] | c.spare2);
                     // Reading cpu1 must leave the slot of cpu0 alone.
                     EXPECT_EQ(0u, AudmGetSysXmlInfo()->cpuInfo[0].ai);
                 });
}

// ---- DSP items, task affinity, queues ----

TEST_F(EngineXmlTest, DspCapacityNeedsNumFirstAndTakesTwoItems)
{
    const std::string item = "<item><name>dsp%d</name><entry>Entry%d</entry><libfile>libdsp%d.so</libfile>"
                             "<ana>1</ana><dsa>0</dsa><hp>3</hp><srp>1</srp><fft>0</fft><aie>1</aie></item>";
    // Fills the template for item n. The search starts over after each replacement and ends
    // because the inserted digits never contain "%d". Item(1) gives "dsp1", "Entry1" and
    // "libdsp1.so".
    auto Item = [&](int n) {
        std::string s = item;
        for (size_t pos; (pos = s.find("%d")) != std::string::npos;) {
            s.replace(pos, 2, std::to_string(n));
        }
        return s;
    };
    const struct {
        const char *name;
        std::string body;
        u32 num;
        u32 items;
    } cases[] = {
        {"num first", "<dspcapacity><num>1</num>" + Item(0) + Item(1) + Item(2) + "</dspcapacity>", 1, 2},
        {"num 2, one item", "<dspcapacity><num>2</num>" + Item(0) + "</dspcapacity>", 2, 1},
        {"num 3", "<dspcapacity><num>3</num>" + Item(0) + "</dspcapacity>", 0, 0},
        {"item before num", "<dspcapacity>" + Item(0) + "<num>1</num></dspcapacity>", 0, 0},
        {"no children", "<dspcapacity/>", 0, 0},
    };
    // num has to come first and be at most 2, otherwise the element contributes nothing: with 3,
    // or with an item ahead of it, both num and the items stay empty. Within that range num does
    // not limit the items. The first case says 1 and still gets two, the third item being dropped
    // for lack of a slot, and the second says 2 and gets one.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ReadBodyThen(c.body, [&] {
            const AudDspCapacityInfo *dsp = AudGetDspCapacityInfo();
            EXPECT_EQ(c.num, dsp->num);
            for (u32 i = 0; i < AUD_XML_DSP_ITEM_NUM; i++) {
                const AudDspItemXmlInfo &it = dsp->item[i];
                if (i < c.items) {
                    EXPECT_EQ("dsp" + std::to_string(i), it.name);
                    EXPECT_EQ("libdsp" + std::to_string(i) + ".so", it.libfile);
                    const u8 flags[] = {it.ana, it.dsa, it.hp, it.srp, it.fft, it.aie};
                    // The expected bytes of ana, dsa, hp, srp, fft and aie; the 3 that the
                    // template gives hp is stored as 1.
                    const u8 want[] = {1, 0, 1, 1, 0, 1};
                    EXPECT_EQ(0, memcmp(want, flags, sizeof(want)));
                } else {
                    EXPECT_STREQ("", it.name);
                }
            }
        });
    }
    // An overlong name empties just the name field: the libfile behind it in the same item is
    // still read.
    ReadBodyThen("<dspcapacity><num>1</num><item><name>" + Repeat('d', 30) +
                     "</name><libfile>ok.so</libfile></item></dspcapacity>",
                 [] {
                     EXPECT_STREQ("", AudGetDspCapacityInfo()->item[0].name);
                     EXPECT_STREQ("ok.so", AudGetDspCapacityInfo()->item[0].libfile);
                     EXPECT_TRUE(Traced("0:[XmlParseDspItem]XmlParseDspItem failed, " + Code(ERANGE) + ".\n"));
                 });
}

TEST_F(EngineXmlTest, TaskAffinityNamesTheirTasksOthersGetAllCores)
{
    ReadBodyThen(
        "<taskaffinity><ai>1</ai><ao>2</ao><dec>4</dec><maec>8</maec><am>16</am><cap>32</cap>"
        "<sdlocn>64</sdlocn><swh>3</swh><mix>5</mix><xpu>6</xpu><masterctrl>7</masterctrl></taskaffinity>",
        [] {
            // Pairs of task id and core mask that the element above should produce. The 7 given
            // for masterctrl appears in no pair, so the loop also checks that this child changes
            // no task's mask.
            const struct {
                u32 task;
                u32 mask;
            } named[] = {{4, 1}, {5, 2}, {6, 4}, {7, 8}, {8, 16}, {9, 32}, {10, 64}, {12, 3}, {13, 5}, {27, 6}};
            // Walks all 33 ids, so a mask stored under the wrong id fails twice: where it is
            // missing and where it turned up.
            for (u32 id = 0; id < AUD_XML_TASK_NUM; id++) {
                u32 want = AUD_XML_TASK_AFF_ALL;
                for (const auto &n : named) {
                    if (n.task == id) {
                        want = n.mask;
                    }
                }
                EXPECT_EQ(want, AudmGetTaskAffCfgId(id)) << id;
            }
            // 33 is the first id beyond the table; the getter answers with all cores instead of
            // reading past the end.
            EXPECT_EQ(AUD_XML_TASK_AFF_ALL, AudmGetTaskAffCfgId(33));
        });
    ReadBodyThen("<device/>", [] {
        // All cores is the default of the element, not of the record. When the file has no
        // taskaffinity, the entries keep their zero, and only an id out of range still gives 255.
        EXPECT_EQ(0u, AudmGetTaskAffCfgId(4));
        EXPECT_EQ(AUD_XML_TASK_AFF_ALL, AudmGetTaskAffCfgId(33));
    });
}

// Node counts that the queue unit gives the queues of an instance made now.
std::vector<u32> NodeCounts(const std::vector<u32> &queIds)
{
    std::vector<u32> counts;
    // The instance is built here and torn down below, so each call sees the sizes in force at that
    // moment. Two calls, one on each side of a read, show what the read changed.
    EXPECT_EQ(0u, AudsInitSysQue());
    for (u32 id : queIds) {
        AcmStQueStatus status{};
        EXPECT_EQ(0u, AcmQueGetStatus(AudsQueHandlePtr(), &status, id)) << id;
        counts.push_back(status.nodeNum);
    }
    EXPECT_EQ(0u, AudsUnInitSysQue());
    return counts;
}

TEST_F(EngineXmlTest, SlaveQueueOnlyWithSwitchOn)
{
    // Besides two queues that should change, the list holds a name that fits no queue and a child
    // that is no "queue" element although its name attribute is valid.
    const std::string queues = "<queue name=\"Q_AI_MIC1\" size=\"16\"/><queue name=\"Q_NOWHERE\" size=\"5\"/>"
                               "<queue name=\"Q_DATA_1K_E\" size=\"2000\"/><other name=\"Q_AI_MIC2_F\" size=\"3\"/>";
    // The third id is the control: just the "other" child mentions it, so its node count must not
    // move.
    const std::vector<u32> ids = {Q_AI_MIC1_F, Q_DATA_1K_E, Q_AI_MIC2_F};
    const struct {
        const char *name;
        std::string attr;
        bool read;
    } cases[] = {
        {"on", "switch=\"on\"", true},
        {"ON", "switch=\"ON\"", false},
        {"on with a blank", "switch=\"on \"", false},
        {"no switch", "", false},
    };
    // The switch is compared as an exact text. "ON", "on " with a blank and a missing attribute
    // each leave the whole element unread.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Filled by the callback that runs before the read and used by the one that runs after it,
        // hence declared outside both.
        std::vector<u32> before;
        ReadBodyThen(
            "<slavequeue " + c.attr + ">" + queues + "</slavequeue>",
            [&] {
                const u32 *sizes = AudmGetSysXmlInfo()->queueSize;
                const std::vector<u32> after = NodeCounts(ids);
                if (c.read) {
                    // "Q_AI_MIC1" names the first queue whose name holds it.
                    EXPECT_EQ((std::vector<u32>{16, 2000, before[2]}), after);
                    EXPECT_EQ(16u, sizes[Q_AI_MIC1_F]);
                    EXPECT_EQ(2000u, sizes[Q_DATA_1K_E]);
                } else {
                    // With the element skipped, the queues are built with the same counts as
                    // before, and the record's entries remain 0. A zero entry therefore leaves a
                    // queue its usual size.
                    EXPECT_EQ(before, after);
                    EXPECT_EQ(0u, sizes[Q_AI_MIC1_F] | sizes[Q_DATA_1K_E]);
                }
                EXPECT_EQ(0u, sizes[Q_AI_MIC2_F]);
                EXPECT_FALSE(Traced("set que"));
            },
            [&] {
                before = NodeCounts(ids);
                // Guards the test itself: if a queue had 16 or 2000 nodes to begin with, the
                // comparison after the read would pass without the file having any effect.
                EXPECT_NE(16u, before[0]);
                EXPECT_NE(2000u, before[1]);
            });
    }
}

// ---- Localisation, beamforming, fence ----

TEST_F(EngineXmlTest, MicrophoneListsOfTwoTo24ValuesReplaceTheMask)
{
    // Produces 0 to 23 and then 0 again. Each value is a valid microphone, so the number of values
    // alone can be the reason for refusing the list.
    std::string all25;
    for (int i = 0; i < 25; i++) {
        all25 += (i ? "," : "") + std::to_string(i % 24);
    }
    const struct {
        const char *name;
        std::string list;
        std::vector<u32> set;  // empty with keep: all ones
        bool keep;
    } cases[] = {
        {"one value", "5", {}, true},
        {"two values", "5,7", {5, 7}, false},
        {"values out of range", "-1,24,30,2", {2}, false},
        {"not numbers", "a,b", {0}, false},
        {"25 values", all25, {}, true},
        {"empty text", "", {}, true},
    };
    // The mask starts as all ones, and a list replaces it only when it holds 2 to 24 values. "5"
    // and the empty text are too short and leave all ones. In "-1,24,30,2" the count is fine, so
    // the mask is cleared, but just 2 lies within 0 to 23. In "a,b" both texts read as 0, which
    // selects microphone 0.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ReadBodyThen("<sdlocn><enable>1</enable><sdmode>3</sdmode><micchecknum>4</micchecknum>"
                     "<selectmic>" +
                         c.list + "</selectmic><mcsemic>1,2</mcsemic></sdlocn>",
                     [&] {
                         AudSdlocnCfg s;
                         ASSERT_EQ(AUD_XML_OK, AudmGetSdlocnCfg(&s));
                         for (u32 mic = 0; mic < AUD_XML_MIC_NUM; mic++) {
                             // A microphone is expected to be on if the list was ignored or if the
                             // list names it.
                             bool want = c.keep;
                             for (u32 m : c.set) {
                                 want = want || m == mic;
                             }
                             EXPECT_EQ(want ? 1 : 0, s.selectmic[mic]) << mic;
                             // mcsemic has the same list in each case, which shows that a refused
                             // selectmic does not disturb the child behind it.
                             EXPECT_EQ(mic == 1 || mic == 2 ? 1 : 0, s.mcsemic[mic]) << mic;
                         }
                         EXPECT_EQ(1u, AudmGetSdlocnEnable());
                         EXPECT_EQ(3u, s.sdmode);
                         // sdmode is stored twice, in the localisation part and in a mirror at the
                         // top of the record; both have to agree.
                         EXPECT_EQ(3u, AudmGetSysXmlInfo()->sdmode);
                         EXPECT_EQ(4u, s.micchecknum);
                     });
    }
    // An element without children still presets both masks to ones, since the record was zero
    // before.
    ReadBodyThen("<sdlocn/>", [] {
        AudSdlocnCfg s;
        ASSERT_EQ(AUD_XML_OK, AudmGetSdlocnCfg(&s));
        for (u32 mic = 0; mic < AUD_XML_MIC_NUM; mic++) {
            EXPECT_EQ(1, s.selectmic[mic]);
            EXPECT_EQ(1, s.mcsemic[mic]);
        }
        EXPECT_EQ(AUD_XML_ERR, AudmGetSdlocnCfg(nullptr));
    });
}

TEST_F(EngineXmlTest, BeamformBytesAndMirrors)
{
    ReadBodyThen("<beamform><enable>1</enable><dsamode>2</dsamode><micnum>260</micnum><beamout>3</beamout>"
                 "<beamNeedRef>1</beamNeedRef><beamSendToAo>0</beamSendToAo><beamGain>12</beamGain></beamform>",
                 [] {
                     AudBeamFormCfg b;
                     ASSERT_EQ(AUD_XML_OK, AudmGetBeamFormCfg(&b));
                     EXPECT_EQ(1u, AudmGetBeamFormEnable());
                     EXPECT_EQ(2, b.dsamode);
                     // The field is one byte wide, so 260 is stored as 260 - 256 = 4.
                     EXPECT_EQ(4, b.micnum);
                     // The mirror is a u32 and keeps the full 260. The two copies of micnum
                     // therefore agree only for values up to 255.
                     EXPECT_EQ(260u, AudmGetSysXmlInfo()->micnum);
                     EXPECT_EQ(3, b.beamout);
                     EXPECT_EQ(3u, AudmGetSysXmlInfo()->beamout);
                     EXPECT_EQ(1u, b.beamNeedRef);
                     EXPECT_EQ(12u, b.beamGain);
                     EXPECT_EQ(AUD_XML_ERR, AudmGetBeamFormCfg(nullptr));
                 });
}

TEST_F(EngineXmlTest, FenceModelsLieUnderTheNonModelRoot)
{
    // By itself this name would just fit a field of 256 bytes. With the non-model root and a slash
    // in front of it, the path is too long.
    const std::string longName = Repeat('m', 255);
    const struct {
        const char *name;
        std::string model;
        bool ended;
    } cases[] = {
        {"fits", "<model resModel=\"res.bin\" fence60Model=\"f60.bin\"/>", false},
        {"too long", "<model resModel=\"res.bin\" fence60Model=\"" + longName + "\" fence80Model=\"f80.bin\"/>", true},
    };
    // A path that does not fit ends the whole fence element: what was read before it stays, while
    // fence80Model and the gainDB child behind it are not read.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ReadBodyThen("<fence><enable>1</enable>" + c.model + "<gainDB>-3.5</gainDB></fence>", [&] {
            const AudFenceCfg *f = AudmGetFenceCfg();
            EXPECT_EQ(1u, f->enable);
            // The attribute holds a bare file name; the reader puts the non-model root in front,
            // so the stored text is a full path.
            EXPECT_EQ(root() + "/res.bin", f->resModel);
            if (c.ended) {
                EXPECT_STREQ("", f->fence60Model);
                EXPECT_STREQ("", f->fence80Model);
                EXPECT_FLOAT_EQ(0.0f, f->gainDB);
                EXPECT_TRUE(Traced("0:[XmlParseFence]fence60Model path copy failed, " + Code(ERANGE) + "."));
            } else {
                EXPECT_EQ(root() + "/f60.bin", f->fence60Model);
                // An absent attribute leaves its field empty without ending the element, as the
                // gain after it is still read. The codec element treats a missing id differently.
                EXPECT_STREQ("", f->fence80Model);
                EXPECT_FLOAT_EQ(-3.5f, f->gainDB);
            }
        });
    }
}

// ---- Mixer ports ----

TEST_F(EngineXmlTest, MixerSlotsBelongToTheChildrenInOrder)
{
    ReadBodyThen(
        "<aimix><aimix_port>"
        "<inport use=\"true\" portid=\"AUDIO_INPORT_MIC1\" queid=\"Q_AI_MIC1\" port_name=\"mic one\" "
        "data_type=\"AUD_E_MIC_DATA\"/>"
        "<comment/>"
        "<inport use=\"TRUE\" portid=\"AUDIO_INPORT_AUTO_MIC\" queid=\"Q_NOWHERE\" port_name=\"auto\" "
        "data_type=\"AUD_E_LINEIN_DATA\"/>"
        "<inport use=\"yes\" portid=\"AUDIO_INPORT_LOOSE\" port_name=\"" +
            Repeat('p', 64) +
            "\"/>"
            "</aimix_port><aimix_map>"
            "<x/><y/>"
            "<outport id=\"AUDIO_OUTPORT_MAIN\" stream=\"true\" port_name=\"main\"/>"
            "<outport id=\"AUDIO_OUTPORT_HDMI1\" stream=\"false\" port_name=\"hdmi\"/>"
            "<outport id=\"AUDIO_OUTPORT_ANDROID\"/>"
            "</aimix_map></aimix>",
        [] {
            const AudAiMixInPort *in = AudGetAiMixInPortXmlInfo();
            // Three "inport" elements were read, yet they sit in slots 0, 2 and 3 because
            // "comment" takes slot 1.
            EXPECT_EQ(3u, AudGetAiMixInPortNum());
            const u8 used[] = {1, 1, 1};
            EXPECT_EQ(0, memcmp(used, in[0].use, 3));
            EXPECT_EQ(0u, in[0].portId);
            // The file says "Q_AI_MIC1", which resolves to the queue Q_AI_MIC1_F by part of its
            // name.
            EXPECT_EQ((u32)Q_AI_MIC1_F, in[0].queueId);
            EXPECT_STREQ("mic one", in[0].portName);
            EXPECT_EQ(0u, in[0].dataType);
            const AudAiMixInPort empty{};
            EXPECT_EQ(0, memcmp(&empty, &in[1], sizeof(empty))) << "the slot of a comment child stays empty";
            // "TRUE" counts as true like "true" does, whereas the "yes" of slot 3 counts as false.
            EXPECT_EQ(1, in[2].use[2]);
            EXPECT_EQ(31u, in[2].portId);
            // A queue name that fits nothing is stored as 362, one past the last queue id, so it
            // cannot be mistaken for a real queue such as id 0.
            EXPECT_EQ(AUD_XML_QUEUE_NUM, in[2].queueId);
            EXPECT_EQ(1u, in[2].dataType);
            EXPECT_EQ(0, in[3].use[0]);
            EXPECT_EQ(97u, in[3].portId) << "an unknown port name";
            // 64 characters need 65 bytes with the terminator, one more than the field has. The
            // refused name is left empty while the slot keeps its port value.
            EXPECT_STREQ("", in[3].portName);
            EXPECT_TRUE(Traced("0:[XmlParseAiMix]inport port_name copy failed, " + Code(ERANGE) + "."));
            EXPECT_EQ(0, memcmp(&empty, &in[4], sizeof(empty)));

            const AudAiMixOutPort *out = AudGetAiMixOutPortXmlInfo();
            EXPECT_EQ(3u, AudGetAiMixOutPortNum());
            // The children "x" and "y" occupy slots 0 and 1, so the first "outport" lands in slot
            // 2.
            EXPECT_EQ(0, out[0].valid);
            EXPECT_EQ(0, out[1].valid);
            EXPECT_EQ(1, out[2].valid);
            EXPECT_EQ(0u, out[2].portId);
            EXPECT_EQ(1, out[2].stream);
            EXPECT_STREQ("main", out[2].portName);
            for (u32 slot = 0; slot < AUD_XML_MIX_IN_PORT_NUM; slot++) {
                // Index 2 of the map is the input slot of the auto microphone. The main and
                // Android outputs get this link and the HDMI output does not. The other two inputs
                // are linked to no output, and the file itself states no links.
                EXPECT_EQ(slot == 2 ? 1 : 0, out[2].map[slot]) << slot;
                EXPECT_EQ(0, out[3].map[slot]) << slot;
                EXPECT_EQ(slot == 2 ? 1 : 0, out[4].map[slot]) << slot;
            }
            EXPECT_EQ(9u, out[3].portId);
            EXPECT_EQ(0, out[3].stream);
            EXPECT_EQ(19u, out[4].portId);
            EXPECT_EQ(0, out[5].valid);
        });
}

TEST_F(EngineXmlTest, MixerCountsStopAtTheirSlots)
{
    std::string ports;
    // 70 inputs for 64 slots, and below 50 outputs for 48: the surplus must be neither stored nor
    // counted.
    for (int i = 0; i < 70; i++) {
        ports += "<inport use=\"true\" portid=\"AUDIO_INPORT_MIC2\"/>";
    }
    std::string outs;
    for (int i = 0; i < 50; i++) {
        outs += "<outport id=\"AUDIO_OUTPORT_MAIN\"/>";
    }
    // The map is read before the ports here, so no auto-microphone link is made.
    ReadBodyThen("<aimix><aimix_map>" + outs + "</aimix_map><aimix_port>" + ports + "</aimix_port></aimix>", [] {
        EXPECT_EQ(64u, AudGetAiMixInPortNum());
        EXPECT_EQ(48u, AudGetAiMixOutPortNum());
        // MIC2 has port value 1, which tells a filled last slot apart from an untouched one, whose
        // value would be 0. Slot 63 is the last input slot and slot 47 the last output slot.
        EXPECT_EQ(1u, AudGetAiMixInPortXmlInfo()[63].portId);
        EXPECT_EQ(1, AudGetAiMixOutPortXmlInfo()[47].valid);
    });
}

// ---- Model files and low-frequency gains ----

TEST_F(EngineXmlTest, ModelFilesAndLowFrequencyGains)
{
    ReadBodyThen(
        "<algorithmcfg><aires modefile=\"res.m\"/><aidns modefile=\"dns.m\"/>"
        "<aidrb modefile=\"drb.m\" modefileEx=\"drbx.m\"/><mosfft modefile=\"fft.m\"/><mossig modefile=\"sig.m\"/>"
        "</algorithmcfg>"
        "<aoAns><mode name=\"AUD_LOW_FREQ_LOW_MODE\" gain=\"1.5\"/><mode name=\"AUD_LOW_FREQ_CLOSE_MODE\" "
        "gain=\"-2\"/><mode name=\"AUD_LOW_FREQ_LOUD_MODE\" gain=\"9\"/></aoAns>",
        [] {
            EXPECT_STREQ("res.m", AudmGetAiModeFile(AUD_XML_AI_RES));
            EXPECT_STREQ("dns.m", AudmGetAiModeFile(AUD_XML_AI_DNS));
            EXPECT_STREQ("drbx.m", AudmGetAiModeFile(AUD_XML_AI_DRB_EX));
            EXPECT_STREQ("drb.m", AudmGetAiModeFile(AUD_XML_AI_DRB));
            // Index 4 is the first one past the slots and gives null, as does index 3 for the
            // voice-quality files below.
            EXPECT_EQ(nullptr, AudmGetAiModeFile(4));
            EXPECT_STREQ("fft.m", AudmGetMosOMFile(AUD_XML_MOS_FFT));
            EXPECT_STREQ("sig.m", AudmGetMosOMFile(AUD_XML_MOS_SIG));
            EXPECT_EQ(nullptr, AudmGetMosOMFile(AUD_XML_MOS_BAK)) << "an empty slot";
            EXPECT_EQ(nullptr, AudmGetMosOMFile(3));
            // Indexed by mode: LOW is 1 and CLOSE is 4. The name ending in LOUD_MODE is unknown,
            // so its gain of 9 shows up nowhere, and modes without an entry stay at 0.
            const float want[] = {0.0f, 1.5f, 0.0f, 0.0f, -2.0f};
            for (u32 mode = 0; mode < 5; mode++) {
                EXPECT_FLOAT_EQ(want[mode], XmlGetLowFreqGainbyMode(mode)) << mode;
            }
            EXPECT_FLOAT_EQ(0.0f, XmlGetLowFreqGainbyMode(5));
        });
    // A missing attribute or a name that does not fit ends the element.
    const struct {
        const char *name;
        std::string body;
        int code;
    } ends[] = {
        {"missing attribute", "<aires modefile=\"res.m\"/><aidns/><mosfft modefile=\"fft.m\"/>", EINVAL},
        {"too long",
         "<aires modefile=\"res.m\"/><aidns modefile=\"" + Repeat('f', 320) + "\"/><mosfft modefile=\"fft.m\"/>",
         ERANGE},
    };
    // aidns is the broken element in both cases. The file read before it stays, its own slot is
    // empty, and mosfft behind it is not reached. A missing attribute is reported as EINVAL, a
    // name of 320 characters as ERANGE.
    for (const auto &c : ends) {
        SCOPED_TRACE(c.name);
        ReadBodyThen("<algorithmcfg>" + c.body + "</algorithmcfg>", [&] {
            EXPECT_STREQ("res.m", AudmGetAiModeFile(AUD_XML_AI_RES));
            EXPECT_EQ(nullptr, AudmGetAiModeFile(AUD_XML_AI_DNS));
            EXPECT_EQ(nullptr, AudmGetMosOMFile(AUD_XML_MOS_FFT));
            EXPECT_TRUE(Traced("0:[XmlParseAlgorithmCfg]aidns modefile failed, " + std::to_string(c.code)));
        });
    }
}

// ---- Elements with tables of their own ----

TEST_F(EngineXmlTest, ProcessingAndDeviceTablesGoToTheirOwnReaders)
{
    // Elements whose content belongs to readers with tables of their own rather than to this
    // record.
    const char *const own[] = {"audio_device_capacity", "apa", "mixstrategy", "eqparam", "aoAnsEq"};
    std::string body;
    for (const char *name : own) {
        body += std::string("<") + name + "><device><softType>9</softType></device></" + name + ">";
    }
    // A second apa element, this time with an item, so that one of those tables can be checked for
    // real content.
    body += "<apa><item echoID=\"MIC02\"/></apa>";
    ReadBodyThen(body + "<device><softType>4</softType></device>", [&] {
        // None of the five names may end in the trace for an element that has no reader.
        EXPECT_FALSE(Traced("is not read by this engine yet"));
        // The device element stands last in the body, so its 4 shows that reading went on past the
        // five elements before it.
        EXPECT_EQ(4u, AudmGetSysXmlInfo()->terminal.softType);
        const AudApaCfgInfo *apa = AudmGetApaCfgInfo();
        // Just the second apa element has an "item" child, hence a count of one. Asserted because
        // the next line reads that entry.
        ASSERT_EQ(1u, apa->itemCount);
        EXPECT_EQ(7u, apa->items[0].echoId);
    });
}

// ---- Whole-record copies ----

TEST_F(EngineXmlTest, RecordCopiesOutAndIn)
{
    nuvi::testing::ExpectChildPasses([&] {
        // Null is refused in both directions before the record is touched.
        EXPECT_EQ(AUD_XML_ERR, AudmGetSysXmlCfg(nullptr));
        EXPECT_EQ(AUD_XML_ERR, AudmSetSysXmlCfg(nullptr));
        AudSysXmlInfo r;
        // Clears the padding too; the memcmp further down compares it along with the fields.
        memset(&r, 0, sizeof(r));
        r.terminal.localCpu = 0x7;
        // Three characters without a terminator are enough, as the rest of the field is already
        // zero. The text is set together with the id so that the slot looks like one filled from a
        // file.
        memcpy(r.cpuInfo[3].idText, "0x7", 3);
        r.cpuInfo[3].id = 7;
        r.cpuInfo[3].dec = 5;
        r.volumeMax = 20;
        ASSERT_EQ(AUD_XML_OK, AudmSetSysXmlCfg(&r));
        // Slot 3 is beyond those that cpu0 and cpu1 fill, so the lookup has to search all four. It
        // also works on a record that was set directly, without a read.
        EXPECT_EQ(&AudmGetSysXmlInfo()->cpuInfo[3], AudioIsTaskLoad());
        EXPECT_EQ(5u, AudmGetSupportCodec());
        AudSysXmlInfo back;
        ASSERT_EQ(AUD_XML_OK, AudmGetSysXmlCfg(&back));
        EXPECT_EQ(0, memcmp(&r, &back, sizeof(r)));
        // Source and destination are the same record here; the call has to succeed and leave the
        // content intact, which the volume checked next confirms.
        EXPECT_EQ(AUD_XML_OK, AudmSetSysXmlCfg(AudmGetSysXmlInfo()));
        EXPECT_EQ(20u, AudmGetSysXmlInfo()->volumeMax);
    });
}

// ---- The shipped engine file ----

TEST_F(EngineXmlTest, ShippedFileDescribesOneCpuThatDoesEverything)
{
    nuvi::testing::ExpectChildPasses([&] {
        // Points at the configuration folder in the source tree instead of the fixture's own
        // folder, so an edit to the shipped file is tested directly.
        UseRoot(NUVI_SOURCE_DIR "/config");
        std::string out;
        ASSERT_EQ(AUD_XML_OK, Read(&out)) << out;
        EXPECT_NE(std::string::npos, out.find("AudmReadTerminalInfo curNode name audiocfg"));
        // Refused texts and missing attributes leave a trace, so an empty list means the file
        // triggered none of them. The front() call is evaluated only when the check fails, that
        // is, when there is an element to show.
        EXPECT_TRUE(audxmltest::Traces().empty()) << audxmltest::Traces().front();
        const AudSysXmlInfo *r = AudmGetSysXmlInfo();
        EXPECT_EQ(0u, r->terminal.softType);
        // Local, master and codec cpu are the same id, so one cpu record has to carry all the
        // roles checked below.
        EXPECT_EQ(r->terminal.localCpu, r->terminal.masterCpu);
        EXPECT_EQ(r->terminal.localCpu, r->terminal.codecCpu);
        EXPECT_EQ(1u, r->terminal.cpu);
        EXPECT_EQ(1u, r->terminal.slaveNum);
        // Not null only if a cpu element of the file has the id that localcpu names; changing one
        // of the two alone breaks this.
        const AudCpuXmlInfo *local = AudioIsTaskLoad();
        ASSERT_NE(nullptr, local);
        EXPECT_NE(0u, local->masterctrl);
        EXPECT_NE(0u, local->slavectrl);
        EXPECT_NE(0u, local->codec);
        EXPECT_NE(0u, local->ai);
        EXPECT_NE(0u, local->ao);
        EXPECT_NE(0u, local->monitor);
        EXPECT_EQ(0u, r->volumeMin);
        EXPECT_EQ(15u, r->volumeMax);
        // Codec libraries: 14 characters, then the name the codec layer asks
        // for, in lower case but for 'x', and ".so"; on where a library is built.
        const char *const names[AUD_XML_CODEC_NUM] = {"g711", "g722", "g722x1c", "aacld", "opus", "g729", "g719"};
        // Follows the codec order of the record. An entry changes together with the enable text in
        // the file when a codec library is added or dropped.
        const u32 enabled[AUD_XML_CODEC_NUM] = {1, 1, 0, 0, 1, 1, 0};
        for (u32 i = 0; i < AUD_XML_CODEC_NUM; i++) {
            const std::string lib = r->codec[i].libName;
            EXPECT_EQ("libnuvi_codec_" + std::string(names[i]) + ".so", lib) << i;
            // Counts the prefix by length: for "libnuvi_codec_g711.so" it is 21 - 4 - 3 = 14.
            // Renaming the prefix to another length would shift where the codec name begins.
            EXPECT_EQ(14u, lib.size() - strlen(names[i]) - 3) << lib;
            EXPECT_EQ(enabled[i], r->codec[i].enable) << lib;
        }
        // The capture mixer takes the microphone and the computer's sound
        // and has a stream port for each send site 1 to 29.
        ASSERT_EQ(2u, AudGetAiMixInPortNum());
        const AudAiMixInPort *in = AudGetAiMixInPortXmlInfo();
        EXPECT_EQ(31u, in[0].portId);  // AUDIO_INPORT_AUTO_MIC
        EXPECT_EQ(static_cast<u32>(Q_MIC_AI_MIX_F), in[0].queueId);
        EXPECT_EQ(58u, in[1].portId);  // AUDIO_INPORT_SHARE
        EXPECT_EQ(static_cast<u32>(Q_ESHARE_AI_MIX_F), in[1].queueId);
        EXPECT_EQ(1, in[1].use[0]);
        ASSERT_EQ(29u, AudGetAiMixOutPortNum());
        const AudAiMixOutPort *outs = AudGetAiMixOutPortXmlInfo();
        // Site n sits in slot n - 1 with port value 25 + n: site 1 is slot 0 with port 26, and
        // site 29 is slot 28 with port 54. As slots go by child position, an extra element among
        // the outports would shift those behind it and fail here.
        for (u32 site = 1; site <= 29; site++) {
            EXPECT_EQ(1, outs[site - 1].valid) << site;
            EXPECT_EQ(1, outs[site - 1].stream) << site;
            EXPECT_EQ(25u + site, outs[site - 1].portId) << site;  // AUDIO_OUTPORT_STREAM1 + site
        }
    });
}

}  // namespace
