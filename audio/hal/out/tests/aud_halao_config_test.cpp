// The output HAL's XML reader on small files in a temporary configuration
// root and on the staged file, the output equipments' buffers and the
// frequency-split filters. The reader keeps one static context for the life
// of the library, so every reading case runs in a child process of its own.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdarg>
#include <string>
#include <vector>

#include "aud_common.h"
#include "aud_hal_pcm.h"
#include "auds_ao_config.h"
#include "hal_config_test_support.h"
#include "nuvi_testing.h"

namespace {

using hal_config_test::CaptureLog;
using hal_config_test::Doc;
using hal_config_test::g_log;
using hal_config_test::LogLine;

bool Logged(const std::string &text)
{
    return hal_config_test::LoggedFrom(text, "auds_ao_config.cpp");
}

/* The HAL file below the configuration root dir. */
void WriteHalFile(const nuvi::testing::TempDir &dir, const std::string &content)
{
    hal_config_test::WriteHalFile(dir, "nuvi_audio_hal_ao.xml", content);
}

// Copies the reader's default output map so that it can be compared as a whole. The pointer is
// only used when the count is above zero, so an empty map comes back as an empty vector whatever
// the pointer is.
std::vector<u32> DefaultMap()
{
    u32 count = 0;
    const u32 *map = AudsGetDefaultOutMap(&count);
    return count == 0 ? std::vector<u32>() : std::vector<u32>(map, map + count);
}

// Each test gets its own temporary directory. Every root handed to the reader here ends in a
// slash, as root_ does, so a new case should keep that form.
class AoConfigTest : public ::testing::Test {
protected:
    void SetUp() override { root_ = tmp_.path() + "/"; }

    void Write(const std::string &content) { WriteHalFile(tmp_, content); }

    /* Runs check in a child with a fresh reader after reading content. */
    void ReadThen(const std::string &content, const std::function<void()> &check)
    {
        // The file is written in the parent before the child starts, so the child finds it
        // complete. The reader itself is first called in the child, which leaves the parent's
        // static context untouched for the next call.
        Write(content);
        nuvi::testing::ExpectChildPasses([&] {
            // Cleared so that check sees only the lines logged by this read, and the capture
            // function is set before the read because the parser logs while it loads.
            g_log.clear();
            SetAudAdaptLogFuncPtr(CaptureLog);
            // A failed ASSERT leaves only this lambda, which is enough to skip check; the getters
            // would otherwise be asked about a configuration that was never loaded.
            ASSERT_EQ(0u, AudioInitAoDevicesConfig(root_.c_str()));
            check();
        });
    }

    nuvi::testing::TempDir tmp_;
    std::string root_;
};

// ---- Loading ----

TEST_F(AoConfigTest, FilesThatCannotBeReadFailWithTheirLogLine)
{
    // Each row is one way to fail, told apart by the log line since the return value is 1 in all
    // of them. A missing file and a file cut off in mid-document share a message, while
    // well-formed XML with a different root element gets a shorter one.
    struct Case {
        enum Root { kNone, kDir, kTooLong };
        const char *name;
        Root root;
        const char *content; /* null: no file */
        const char *log;
    } cases[] = {
        {"no root", Case::kNone, nullptr, "load ao config faild. not find config file."},
        {"no file", Case::kDir, nullptr, "load ao config faild. root not find."},
        {"not xml", Case::kDir, "<audioconfig><outputCapability>", "load ao config faild. root not find."},
        {"engine root", Case::kDir, "<audiocfg/>", "load ao config faild."},
        {"root too long for the path", Case::kTooLong, nullptr, "load ao config faild. not find config file."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        nuvi::testing::TempDir dir;
        if (c.content != nullptr) {
            WriteHalFile(dir, c.content);
        }
        // The 300 letters form a directory that does not exist, yet the expected line is the one
        // for a null root and not the one for a missing file. The length is therefore rejected
        // before the file is looked for.
        std::string root = dir.path() + "/" + (c.root == Case::kTooLong ? std::string(300, 'a') + "/" : "");
        nuvi::testing::ExpectChildPasses([&] {
            SetAudAdaptLogFuncPtr(CaptureLog);
            // The null root is passed as a real null pointer, not as an empty string; the reader
            // has to return 1 for it and still log.
            EXPECT_EQ(1u, AudioInitAoDevicesConfig(c.root != Case::kNone ? root.c_str() : nullptr));
            EXPECT_TRUE(Logged(c.log)) << (g_log.empty() ? "no log" : g_log.back().text);
        });
    }
}

// ---- Output capability items ----

TEST_F(AoConfigTest, AnItemWithoutAudioTypeHasNoBackend)
{
    // 13 is the value for no backend. It stands both for an absent attribute and for text that is
    // not a number: "nine" gives 13, not 0, so a bad value cannot be mistaken for backend 0.
    struct Case {
        const char *attrs;
        u32 audioType;
    } cases[] = {
        {"", 13},
        {R"(audioType="9")", 9},
        {R"(audioType="6")", 6},
        {R"(audioType="nine")", 13},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.attrs);
        ReadThen(Doc(std::string(R"(<outputCapability><item pcmid="AUDIO_E_PCM_DEV_SOFT_SPK_OUT" )") + c.attrs +
                     "/></outputCapability>"),
                 [&] {
                     const AudOutPcmCap *cap = AudGetOutPcmCapById(11);
                     ASSERT_NE(nullptr, cap);
                     EXPECT_EQ(c.audioType, cap->audioType);
                     // The record built from the capability has to carry the same backend, default
                     // included, so both views are checked for each row.
                     EXPECT_EQ(c.audioType, AudOutPcmCapRecord(cap).audioType);
                 });
    }
}

TEST_F(AoConfigTest, AFullItemFillsItsRecordAndMissingOnesTakeDefaults)
{
    // The first item sets nearly every attribute, mixing "true" and "TRUE" to show that case does
    // not matter. The second has only a stop text and an empty sub-device, so the rest of its
    // record shows the defaults.
    ReadThen(Doc(R"(
      <outputCapability terminaltype="3">
        <item pcmid="AUDIO_E_PCM_DEV_SOFT_SPK_OUT" cardid="1" deviceid="2" subdevid="3" audioType="9" defaultopen="true"
              mask="7" activeAoThread="TRUE">
          <config channels="2" rate="48000" period_size="384" period_count="4" format="0" start="1" stop="0x10"
                  silence="2" silence_size="3" avail_min="4" mode="2"/>
          <monitor type="AUDIO_PORT_SOFT_SPK" outPort="AUDIO_OUTPORT_SOFT_SPK" plug="true" openpcm="TRUE"/>
          <device>
            <item outPort="AUDIO_OUTPORT_SOFT_SPK" mapUsed="true" mapEnable="TRUE" channel="2"
                  equip="AUD_OUTPUT_E_SOFT_SPK_L" delayQueNum="3"/>
          </device>
          <driver enable="true" driverType="2"/>
        </item>
        <item pcmid="AUDIO_E_PCM_DEV_USB_SPK"><config stop="7FFFFFFF"/><device><item/></device></item>
      </outputCapability>)"),
             [] {
                 const AudOutPcmCap *cap = AudGetOutPcmCapById(11);
                 ASSERT_NE(nullptr, cap);
                 EXPECT_EQ(11u, cap->pcmId);
                 EXPECT_EQ(1u, cap->cardId);
                 EXPECT_EQ(2u, cap->deviceId);
                 EXPECT_EQ(3u, cap->subDevId);
                 EXPECT_EQ(1u, cap->defaultOpen);
                 EXPECT_EQ(7u, cap->mask);
                 EXPECT_EQ(1u, cap->activeAoThread);
                 EXPECT_EQ(1u, cap->used);
                 EXPECT_EQ(2u, cap->config.channels);
                 EXPECT_EQ(48000u, cap->config.rate);
                 EXPECT_EQ(384u, cap->config.periodSize);
                 EXPECT_EQ(4u, cap->config.periodCount);
                 EXPECT_EQ(0u, cap->config.format);
                 EXPECT_EQ(1u, cap->config.start);
                 // The prefix selects the base: "0x10" is read as 16, while the plain numbers
                 // around it are decimal.
                 EXPECT_EQ(0x10u, cap->config.stop);
                 EXPECT_EQ(2u, cap->config.silence);
                 EXPECT_EQ(3u, cap->config.silenceSize);
                 EXPECT_EQ(4u, cap->config.availMin);
                 EXPECT_EQ(2u, cap->config.mode);
                 EXPECT_EQ(23u, cap->monitor.type);
                 EXPECT_EQ(18u, cap->monitor.outPort);
                 EXPECT_EQ(1, cap->monitor.plug);
                 // The monitor element has no sample attribute, so the flag stays 0 between two
                 // neighbours that were set.
                 EXPECT_EQ(0, cap->monitor.sample);
                 EXPECT_EQ(1, cap->monitor.openpcm);
                 ASSERT_EQ(1u, cap->subDevCount);
                 EXPECT_EQ(18u, cap->subDevs[0].outPort);
                 EXPECT_EQ(40u, cap->subDevs[0].equip);
                 EXPECT_EQ(2u, cap->subDevs[0].channel);
                 EXPECT_EQ(1, cap->subDevs[0].mapUsed);
                 EXPECT_EQ(1, cap->subDevs[0].mapEnable);
                 EXPECT_EQ(0, cap->subDevs[0].defaultMap);
                 EXPECT_EQ(3u, cap->subDevs[0].delayQueNum);
                 EXPECT_EQ(1, cap->driverEnable);
                 // The driver type is kept as a flag and not as a number: the file says 2 and the
                 // record holds 1.
                 EXPECT_EQ(1, cap->driverType);
                 EXPECT_EQ(3u, AudHaoGetTerminalType());
                 // Both items count, including the nearly empty one; an item needs only a known
                 // pcmid to take up a record.
                 EXPECT_EQ(2u, AudHaoGetDevCapability()->itemCount);

                 const AudOutPcmCap *bare = AudGetOutPcmCapById(6);
                 ASSERT_NE(nullptr, bare);
                 EXPECT_EQ(255u, bare->mask);
                 EXPECT_EQ(13u, bare->audioType);
                 EXPECT_EQ(0u, bare->activeAoThread);
                 EXPECT_EQ(0xFFFFFFFFu, bare->config.format);
                 // The text 7FFFFFFF comes back as 0xFFFFFFFF, the same value that the absent
                 // format attribute gets in the line above.
                 EXPECT_EQ(0xFFFFFFFFu, bare->config.stop);
                 // Absent names become an out-of-range number of their enum: 27 for a port type,
                 // 55 for an output port and 78 for an equipment. None of them is 0, because 0 is
                 // a real entry, such as equipment 0 for the left main output.
                 EXPECT_EQ(27u, bare->monitor.type);
                 EXPECT_EQ(55u, bare->monitor.outPort);
                 // An empty item element still counts as a sub-device, so code that walks the
                 // sub-devices has to expect the unknown port 55 and equipment 78.
                 ASSERT_EQ(1u, bare->subDevCount);
                 EXPECT_EQ(55u, bare->subDevs[0].outPort);
                 EXPECT_EQ(78u, bare->subDevs[0].equip);

                 AudPcmDevRecord r = AudOutPcmCapRecord(cap);
                 EXPECT_EQ(11u, r.pcmId);
                 EXPECT_EQ(7u, r.mask);
                 EXPECT_EQ(3u, r.subDevId);
                 EXPECT_EQ(1u, r.defaultOpen);
                 EXPECT_EQ(0u, r.option);
                 EXPECT_EQ(1u, r.used);
                 // The record points at the capability's own config and holds no copy of it. It is
                 // valid only as long as the capability is, and a later change to that config
                 // shows through the record.
                 EXPECT_EQ(&cap->config, r.config);
             });
}

// The header of outputCapability can name one device as the driver device, and that overrides what
// the device's own driver element says. Both driverType and driverId are needed, and only the
// named record changes.
TEST_F(AoConfigTest, TheHeaderMarksItsDriverDevice)
{
    struct Case {
        const char *name;
        const char *header;
        // The starting values are both 0, so a 1 in either column can only come from the header.
        // The second row separates the two: being named sets enable to 1 while the type is taken
        // from the header as 0.
        u8 hdmiDriverEnable; /* record 2's own driver child: enable false, driverType 0 */
        u8 hdmiDriverType;
    } cases[] = {
        {"driver 2 of type 1", R"(driverType="1" driverId="AUDIO_E_PCM_DEV_HDMI_OUT_1")", 1, 1},
        {"driver 2 of type 0", R"(driverType="0" driverId="AUDIO_E_PCM_DEV_HDMI_OUT_1")", 1, 0},
        {"no driverId", R"(driverType="1")", 0, 0},
        {"no driverType", R"(driverId="AUDIO_E_PCM_DEV_HDMI_OUT_1")", 0, 0},
        {"another device", R"(driverType="1" driverId="AUDIO_E_PCM_DEV_USB_SPK")", 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ReadThen(Doc(std::string("<outputCapability ") + c.header + R"(>
              <item pcmid="AUDIO_E_PCM_DEV_HDMI_OUT_1"><driver enable="false" driverType="0"/></item>
            </outputCapability>)"),
                 [&] {
                     // Record 2 is the HDMI device in all rows. In the last row the header names
                     // the USB speaker, which has no item in this file, and record 2 keeps its own
                     // values.
                     const AudOutPcmCap *cap = AudGetOutPcmCapById(2);
                     ASSERT_NE(nullptr, cap);
                     EXPECT_EQ(c.hdmiDriverEnable, cap->driverEnable);
                     EXPECT_EQ(c.hdmiDriverType, cap->driverType);
                 });
    }
}

TEST_F(AoConfigTest, LookupsFindOnlyRecordsRead)
{
    // The items are deliberately not in id order: 11 comes before 7, then one with an unusable id,
    // then 5. The last two both monitor the UAC port, so a lookup that picked up the dropped item
    // would show.
    ReadThen(Doc(R"(
      <outputCapability>
        <item pcmid="AUDIO_E_PCM_DEV_SOFT_SPK_OUT">
          <monitor type="AUDIO_PORT_SOFT_SPK" outPort="AUDIO_OUTPORT_SOFT_SPK"/>
          <device>
            <item outPort="AUDIO_OUTPORT_HEADSET" equip="AUD_OUTPUT_E_HEADSET_L"/>
            <item outPort="AUDIO_OUTPORT_SOFT_SPK" equip="AUD_OUTPUT_E_SOFT_SPK_L"/>
            <item outPort="AUDIO_OUTPORT_SOFT_SPK" equip="AUD_OUTPUT_E_SOFT_SPK_R"/>
          </device>
        </item>
        <item pcmid="AUDIO_E_PCM_DEV_SOFT_OUT">
          <monitor type="AUDIO_PORT_SOFT_SPK" outPort="AUDIO_OUTPORT_MAIN"/>
        </item>
        <item pcmid="AUDIO_E_PCM_DEV_NONE"><monitor type="AUDIO_PORT_AO_UAC"/></item>
        <item pcmid="AUDIO_E_PCM_DEV_UAC_OUT">
          <monitor type="AUDIO_PORT_AO_UAC" outPort="AUDIO_OUTPORT_UAC"/>
          <device><item outPort="AUDIO_OUTPORT_MAIN"/></device>
        </item>
      </outputCapability>)"),
             [] {
                 // Four items are in the file but three are counted, as the one with pcmid NONE
                 // gets no record.
                 EXPECT_EQ(3u, AudHaoGetDevCapability()->itemCount);
                 EXPECT_EQ(nullptr, AudGetOutPcmCapById(5 + 8)); /* above 12 */
                 // Id 0 is within the range but no item filled it, so it is refused just as 13 is.
                 // Callers have to check for null even with a valid id.
                 EXPECT_EQ(nullptr, AudGetOutPcmCapById(0));
                 EXPECT_NE(nullptr, AudGetOutPcmCapById(5));
                 /* Records 7 and 11 monitor the soft speaker: 7 wins; it has no sub-device on its port. */
                 const AudOutPcmCap *soft = AudGetOutPcmCapByPortType(23);
                 ASSERT_NE(nullptr, soft);
                 EXPECT_EQ(7u, soft->pcmId);
                 // The sub-device lookup first settles on one record by port type and then
                 // searches only that record. It does not go on to record 11, although that one
                 // has a matching sub-device.
                 EXPECT_EQ(nullptr, AudGetAoPcmSubDevByPortType(23));
                 const AudOutPcmCap *uac = AudGetOutPcmCapByPortType(AudsGetPortTypeEnum("AUDIO_PORT_AO_UAC"));
                 ASSERT_NE(nullptr, uac);
                 EXPECT_EQ(5u, uac->pcmId);
                 // Record 5 does have a sub-device, but it sits on the main port while the
                 // monitor's port is UAC. The two ports have to be equal for a match.
                 EXPECT_EQ(nullptr, AudGetAoPcmSubDevByPortType(AudsGetPortTypeEnum("AUDIO_PORT_AO_UAC")));
                 EXPECT_EQ(nullptr, AudGetOutPcmCapByPortType(AudsGetPortTypeEnum("AUDIO_PORT_AO_HDMI1")));
                 EXPECT_EQ(nullptr, AudGetAoPcmSubDevByPortType(AudsGetPortTypeEnum("AUDIO_PORT_AO_HDMI1")));
             });

    // The same speaker item without record 7 in the way, so now record 11 is found and its
    // sub-devices are searched.
    ReadThen(Doc(R"(
      <outputCapability>
        <item pcmid="AUDIO_E_PCM_DEV_SOFT_SPK_OUT">
          <monitor type="AUDIO_PORT_SOFT_SPK" outPort="AUDIO_OUTPORT_SOFT_SPK"/>
          <device>
            <item outPort="AUDIO_OUTPORT_HEADSET" equip="AUD_OUTPUT_E_HEADSET_L"/>
            <item outPort="AUDIO_OUTPORT_SOFT_SPK" equip="AUD_OUTPUT_E_SOFT_SPK_L"/>
            <item outPort="AUDIO_OUTPORT_SOFT_SPK" equip="AUD_OUTPUT_E_SOFT_SPK_R"/>
          </device>
        </item>
      </outputCapability>)"),
             [] {
                 const AudOutPcmSubDev *sub = AudGetAoPcmSubDevByPortType(23);
                 ASSERT_NE(nullptr, sub);
                 // The headset entry is skipped because its port differs from the monitor's. Two
                 // entries then match and the first in file order wins: the left speaker, 40, and
                 // not the right one, 41.
                 EXPECT_EQ(40u, sub->equip);
             });
}

// ---- Default output map ----

TEST_F(AoConfigTest, DefaultMapSubDevicesAppendTheirEquipmentRuns)
{
    // A sub-device with defaultMap set adds channel consecutive equipment numbers, starting at its
    // equip. The left main output is 0, so 3 channels give 0, 1, 2. Runs are appended in file
    // order and a sub-device with defaultMap false is passed over: 40 and 41 are followed directly
    // by 2.
    struct Case {
        const char *name;
        const char *items;
        std::vector<u32> want;
    } cases[] = {
        {"main out of three", R"(<item defaultMap="true" equip="AUD_OUTPUT_E_MAINOUT_L" channel="3"/>)", {0, 1, 2}},
        {"two runs in order",
         R"(<item defaultMap="true" equip="AUD_OUTPUT_E_SOFT_SPK_L" channel="2"/>
            <item defaultMap="false" equip="AUD_OUTPUT_E_HEADSET_L" channel="2"/>
            <item defaultMap="TRUE" equip="AUD_OUTPUT_E_MAINOUT_R" channel="1"/>)",
         {40, 41, 2}},
        {"no channel", R"(<item defaultMap="true" equip="AUD_OUTPUT_E_MAINOUT_L"/>)", {}},
        /* A run stops at the last output equipment; an unknown one adds nothing. */
        {"run past the end", R"(<item defaultMap="true" equip="AUD_OUTPUT_E_SUBMIX_R" channel="3"/>)", {76, 77}},
        {"huge channel count", R"(<item defaultMap="true" equip="AUD_OUTPUT_E_SCO_L" channel="-1"/>)", {77}},
        {"unknown equipment", R"(<item defaultMap="true" equip="AUD_OUTPUT_E_NONE" channel="2"/>)", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ReadThen(Doc(std::string(R"(<outputCapability><item pcmid="AUDIO_E_PCM_DEV_SOFT_SPK_OUT"><device>)") +
                     c.items + "</device></item></outputCapability>"),
                 [&] { EXPECT_EQ(c.want, DefaultMap()); });
    }
}

TEST_F(AoConfigTest, ARecordTakesAtMost97SubDevices)
{
    // The running number in delayQueNum makes otherwise identical entries distinguishable, so the
    // test can tell which of the 100 were kept.
    std::string items;
    for (int i = 0; i < 100; i++) {
        items += "<item defaultMap=\"true\" equip=\"AUD_OUTPUT_E_MAINOUT_L\" channel=\"1\" delayQueNum=\"" +
                 std::to_string(i) + "\"/>";
    }
    ReadThen(Doc(R"(<outputCapability><item pcmid="AUDIO_E_PCM_DEV_IIS_OUT_1"><device>)" + items +
                 "</device></item></outputCapability>"),
             [] {
                 const AudOutPcmCap *cap = AudGetOutPcmCapById(0);
                 ASSERT_NE(nullptr, cap);
                 ASSERT_EQ(97u, cap->subDevCount);
                 // Entry 96 carries number 96, so the first 97 are kept in order and the last
                 // three are dropped without failing the load.
                 EXPECT_EQ(96u, cap->subDevs[96].delayQueNum);
                 // The dropped entries add nothing to the map either. The 97 that stay all name
                 // equipment 0, which shows that repeated equipments are not merged.
                 EXPECT_EQ(97u, DefaultMap().size());
             });
}

// ---- Output kinds and algorithms ----

TEST_F(AoConfigTest, DeviceAndAlgorithmCapacitiesAreRead)
{
    // Two ways to write a flag meet here. The holdOut attribute takes the word true, so "1" leaves
    // it 0, while the algorithm flags take numbers. Unknown kinds and elements with another name
    // are skipped.
    ReadThen(Doc(R"(
      <device_capacity>
        <device type="SOFT_SPK" holdOut="true"/>
        <device type="LINE_OUT" holdOut="1"/>
        <device type="OUT_BUTT" holdOut="true"/>
        <device type="NOT_A_KIND" holdOut="true"/>
        <other type="USB_SPK"/>
      </device_capacity>
      <alg_capacity split="2" hdmiFarrow="0" farrowFilter="x" ve="1" agc="-1" spkFreqSplit="1"/>)"),
             [] {
                 struct Kind {
                     u32 kind;
                     u8 present;
                     u8 holdOut;
                 } kinds[] = {{9, 1, 1}, {1, 1, 0}, {2, 0, 0}, {0, 0, 0}, {10, 0, 0}};
                 for (const Kind &k : kinds) {
                     const AudAoDevCapacity *cap = AudsGetAodevCapacity(k.kind);
                     ASSERT_NE(nullptr, cap) << k.kind;
                     EXPECT_EQ(k.present, cap->present) << k.kind;
                     EXPECT_EQ(k.holdOut, cap->holdOut) << k.kind;
                 }
                 // Kind 10 is the last with an entry. OUT_BUTT maps to 11, one past it, so its
                 // device line is logged but nothing is stored for it.
                 EXPECT_EQ(nullptr, AudsGetAodevCapacity(11));
                 EXPECT_TRUE(Logged("device :{type [9][SOFT_SPK], holdOut: 1}"));
                 EXPECT_TRUE(Logged("device :{type [11][OUT_BUTT], holdOut: 1}"));
                 const AudAoAlgCapacity *alg = AudsGetAoAlgCapacity();
                 // A number other than 0 counts as on, so 2 and -1 both become 1. Text that is not
                 // a number, such as x, and an absent attribute such as spkAns become 0.
                 EXPECT_EQ(1, alg->split);
                 EXPECT_EQ(0, alg->hdmiFarrow);
                 EXPECT_EQ(0, alg->farrowFilter);
                 EXPECT_EQ(1, alg->ve);
                 EXPECT_EQ(0, alg->spkAns);
                 EXPECT_EQ(1, alg->agc);
                 EXPECT_EQ(1, alg->spkFreqSplit);
                 EXPECT_TRUE(Logged("ParseAlgCapacity:{split:1, hdmiFarrow:0, farrowFilter:0, ve:1, spkAns:0, "
                                    "spkFreqSplit: 1}"));
             });
}

// ---- Matrix ----

TEST_F(AoConfigTest, MatrixNodesAndMapsAreReadInOrder)
{
    // 200 inputs are more than the 180 a single map holds, so this list has to be cut off without
    // spilling into the map after it.
    std::string inports;
    for (int i = 0; i < 200; i++) {
        inports += "<inport id=\"AUD_INPUT_E_DEC01_L\"/>";
    }
    ReadThen(Doc(R"(
      <input_matrix_node>
        <item portIndex="AUD_INPUT_E_DEC01_L"/><item portIndex="AUD_INPUT_E_COMPOUND"/><item portIndex="NONE"/>
      </input_matrix_node>
      <matrix_map>
        <outport id="AUD_OUTPUT_E_MAINOUT_L">)" + inports + R"(</outport>
        <outport id="AUD_OUTPUT_E_NONE"><inport id="AUD_INPUT_E_DEC01_R"/></outport>
        <outport id="AUD_OUTPUT_E_MAINOUT_R"><inport id="AUD_INPUT_E_DEC01_R"/><inport id="NONE"/></outport>
      </matrix_map>)"),
             [] {
                 const AudAoMatrixCfg *m = AudGetMaxtrixInfoPtr();
                 ASSERT_EQ(3u, m->inNodeCount);
                 // An unknown input name still gets a node, with 158 as its number, so inNodeCount
                 // is the number of items in the file and not of known inputs.
                 const u32 inEquips[] = {98, 97, 158};
                 for (u32 i = 0; i < 3; i++) {
                     EXPECT_EQ(AUD_AO_MATRIX_PORT_IN, m->inNodes[i].portType);
                     EXPECT_EQ(inEquips[i], m->inNodes[i].portIndex);
                     EXPECT_EQ(1u, m->inNodes[i].enable);
                     EXPECT_EQ(0u, m->inNodes[i].inMute + m->inNodes[i].outMute + m->inNodes[i].holdingMix);
                 }
                 /* The unknown outport adds its node but no map. */
                 ASSERT_EQ(3u, m->outNodeCount);
                 const u32 outEquips[] = {0, 78, 2};
                 for (u32 i = 0; i < 3; i++) {
                     EXPECT_EQ(AUD_AO_MATRIX_PORT_OUT, m->outNodes[i].portType);
                     EXPECT_EQ(outEquips[i], m->outNodes[i].portIndex);
                 }
                 // From the unknown outport on, nodes and maps no longer share an index: node 2
                 // belongs to map 1. Match them by outPortIndex, not by position. The input listed
                 // under the unknown outport is lost with its map.
                 ASSERT_EQ(2u, m->outPortMapCount);
                 EXPECT_EQ(0u, m->outPortMaps[0].outPortIndex);
                 EXPECT_EQ(180u, m->outPortMaps[0].inPortNum);
                 // Index 179 is the last slot of a full map, and it has to be as complete as the
                 // first one.
                 EXPECT_EQ(98u, m->outPortMaps[0].inports[179].equip);
                 EXPECT_EQ(1u, m->outPortMaps[0].inports[179].enable);
                 EXPECT_EQ(2u, m->outPortMaps[1].outPortIndex);
                 ASSERT_EQ(2u, m->outPortMaps[1].inPortNum);
                 EXPECT_EQ(99u, m->outPortMaps[1].inports[0].equip);
                 // An unknown input inside a map is kept as 158, unlike an unknown outport, which
                 // loses its map. Code that uses equip as an index has to check its range.
                 EXPECT_EQ(158u, m->outPortMaps[1].inports[1].equip);
                 EXPECT_TRUE(Logged("ParseAoMatrixMap: {outPortIndex:0, inPortNum:180}"));
                 EXPECT_TRUE(Logged("matrix_item,portType:1 :{portIndex:78, enable:1, inMute:0, outMute:0, "
                                    "holdingMix:0}"));
             });
}

TEST_F(AoConfigTest, ReadingAgainStartsTheListsAfresh)
{
    Write(Doc(R"(
      <outputCapability>
        <item pcmid="AUDIO_E_PCM_DEV_MAIN_FAKE">
          <device><item defaultMap="true" equip="AUD_OUTPUT_E_MAINOUT_L" channel="3"/></device>
        </item>
      </outputCapability>
      <input_matrix_node><item portIndex="AUD_INPUT_E_DEC01_L"/></input_matrix_node>
      <matrix_map><outport id="AUD_OUTPUT_E_MAINOUT_L"><inport id="AUD_INPUT_E_DEC01_L"/></outport></matrix_map>)"));
    // Both reads happen in the same child on purpose, since the lists can only carry over within
    // one process. Without a reset the second pass would see the map as 0, 1, 2, 0, 1, 2 and two
    // nodes in place of one.
    nuvi::testing::ExpectChildPasses([&] {
        for (int pass = 0; pass < 2; pass++) {
            SCOPED_TRACE(pass);
            ASSERT_EQ(0u, AudioInitAoDevicesConfig(root_.c_str()));
            EXPECT_EQ((std::vector<u32>{0, 1, 2}), DefaultMap());
            const AudAoMatrixCfg *m = AudGetMaxtrixInfoPtr();
            EXPECT_EQ(1u, m->inNodeCount);
            EXPECT_EQ(1u, m->outNodeCount);
            EXPECT_EQ(1u, m->outPortMapCount);
            EXPECT_EQ(1u, AudHaoGetDevCapability()->itemCount);
        }
    });
}

// ---- Output equipment buffers ----

TEST(AoPortDataTest, EveryEquipmentHasItsOwnBufferAndTheRestShareTheSpare)
{
    // Valid equipments are 0 to 77. 78 is also the number of an unknown equipment, so a sub-device
    // with a bad name leads to the spare buffer and not to a null pointer.
    const i16 *spare = AudGetOutputPortData(78);
    ASSERT_NE(nullptr, spare);
    EXPECT_EQ(spare, AudGetOutputPortData(1000));
    EXPECT_EQ(spare, AudGetOutputPortData(0xFFFFFFFFu));
    for (u32 e = 0; e < 78; e++) {
        i16 *buf = AudGetOutputPortData(e);
        ASSERT_NE(nullptr, buf);
        EXPECT_NE(spare, buf);
        // The buffers are all marked before any is read back, so two equipments sharing one buffer
        // would show the later one's numbers in the second loop. Writing the last sample also
        // shows that each has its full length.
        buf[0] = (i16)e;
        buf[AUD_AO_PORT_BUFFER_SAMPLES - 1] = (i16)(e + 1);
    }
    for (u32 e = 0; e < 78; e++) {
        EXPECT_EQ((i16)e, AudGetOutputPortData(e)[0]);
        EXPECT_EQ((i16)(e + 1), AudGetOutputPortData(e)[AUD_AO_PORT_BUFFER_SAMPLES - 1]);
    }
}

// ---- Frequency-split filters ----

TEST(AoFreqSplitTest, TablesAreHalvesOfUnityGainLowPassFilters)
{
    // Each filter is symmetric and stored as two halves: order holds the first half of the taps
    // and reversed its mirror image. Put one after the other they form the whole filter of twice
    // AUD_AO_FREQ_SPLIT_TAPS.
    struct Case {
        const char *name;
        const float *order;
        const float *reversed;
        double cutoff;
        bool halfAtCutoff; /* 200 Hz lies inside the transition band of 128 taps */
    } cases[] = {
        {"200 Hz", AudGetFreqSplit48KOrder128To200HzHamming(), AudGetFreqSplit48KRevOrder128To200HzHamming(), 200,
         false},
        {"5 kHz", AudGetFreqSplit48KOrder128To5KHzHamming(), AudGetFreqSplit48KRevOrder128To5KHzHamming(), 5000, true},
        {"3 kHz", AudGetFreqSplit48K3KHzHamming(), AudGetFreqSplit48KRev3KHzHamming(), 3000, true},
    };
    const double pi = std::acos(-1.0);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NE(nullptr, c.order);
        ASSERT_NE(nullptr, c.reversed);
        double sumOrder = 0, sumReversed = 0;
        for (u32 n = 0; n < AUD_AO_FREQ_SPLIT_TAPS; n++) {
            sumOrder += c.order[n];
            sumReversed += c.reversed[n];
            EXPECT_FLOAT_EQ(c.order[AUD_AO_FREQ_SPLIT_TAPS - 1 - n], c.reversed[n]) << n;
        }
        // Each half sums to 0.5, so the whole sums to 1, which is its gain at 0 Hz. A constant
        // signal passes unchanged.
        EXPECT_NEAR(0.5, sumOrder, 1e-5);
        EXPECT_NEAR(0.5, sumReversed, 1e-5);
        /* The whole filter passes half the amplitude at its cut-off (-6 dB),
         * all of it well below and next to nothing 1200 Hz above. */
        auto gain = [&](double hz) {
            double re = 0, im = 0;
            for (u32 n = 0; n < 2 * AUD_AO_FREQ_SPLIT_TAPS; n++) {
                double tap = n < AUD_AO_FREQ_SPLIT_TAPS ? c.order[n] : c.reversed[n - AUD_AO_FREQ_SPLIT_TAPS];
                re += tap * std::cos(2 * pi * hz / 48000 * n);
                im -= tap * std::sin(2 * pi * hz / 48000 * n);
            }
            return std::sqrt(re * re + im * im);
        };
        // A Hamming filter of 128 taps at 48 kHz has a transition about 3.3 * 48000 / 128 = 1238
        // Hz wide around its cut-off, so 1200 Hz to either side is outside it. For 5 kHz the
        // points are 3800 and 6200 Hz. For 200 Hz the lower point would be negative, so only 1400
        // Hz is checked.
        if (c.halfAtCutoff) {
            EXPECT_NEAR(0.5, gain(c.cutoff), 0.02);
            EXPECT_NEAR(1.0, gain(c.cutoff - 1200), 0.01);
        }
        EXPECT_LT(gain(c.cutoff + 1200), 0.01);
    }
    // Pins the outermost tap, which the sums say nothing about. Spread over 64 taps, 0.5 averages
    // 0.0078, about ten times this value, so the table has to start at the quiet end of the
    // window.
    EXPECT_NEAR(0.00075, AudGetFreqSplit48KOrder128To200HzHamming()[0], 0.00003);
}

// ---- The staged file ----

TEST_F(AoConfigTest, TheStagedFileDescribesTheDesktopsSpeaker)
{
    // Reads the configuration from the source tree and not from the fixture's directory. Names are
    // turned into numbers through the reader's own lookups where possible, so this test follows
    // the file and the enums together.
    nuvi::testing::ExpectChildPasses([] {
        SetAudAdaptLogFuncPtr(CaptureLog);
        ASSERT_EQ(0u, AudioInitAoDevicesConfig(NUVI_SOURCE_DIR "/config/"));
        const u32 softSpk = AudsGetPortTypeEnum("AUDIO_PORT_SOFT_SPK");
        const AudOutPcmCap *cap = AudGetOutPcmCapByPortType(softSpk);
        ASSERT_NE(nullptr, cap);
        EXPECT_EQ(AudsGetPcmOutIdEnum("AUDIO_E_PCM_DEV_SOFT_SPK_OUT"), cap->pcmId);
        EXPECT_EQ((u32)AUD_PCM_BACKEND_PULSE, cap->audioType);
        EXPECT_EQ(1u, cap->defaultOpen);
        EXPECT_EQ(1u, cap->activeAoThread);
        EXPECT_EQ(2u, cap->config.channels);
        EXPECT_EQ(48000u, cap->config.rate);
        EXPECT_EQ(384u, cap->config.periodSize);
        EXPECT_EQ(4u, cap->config.periodCount);
        EXPECT_EQ(0u, cap->config.format);
        EXPECT_EQ((u32)AUD_PCM_MODE_STREAM, cap->config.mode);
        EXPECT_EQ(AudsGetOutPortEnum("AUDIO_OUTPORT_SOFT_SPK"), cap->monitor.outPort);
        EXPECT_EQ(1, cap->monitor.openpcm);
        EXPECT_EQ(1, cap->driverEnable);
        EXPECT_EQ(1, cap->driverType);
        const AudOutPcmSubDev *sub = AudGetAoPcmSubDevByPortType(softSpk);
        ASSERT_NE(nullptr, sub);
        EXPECT_EQ(AudsGetOutputEquipEnum("AUD_OUTPUT_E_SOFT_SPK_L"), sub->equip);
        EXPECT_EQ(2u, sub->channel);

        /* The soft speaker kind plays the main outputs; they and the speaker are in the default map. */
        const AudAoDevCapacity *kind = AudsGetAodevCapacity(AudsGetAoOutputTypeEnum("SOFT_SPK"));
        ASSERT_NE(nullptr, kind);
        EXPECT_EQ(1, kind->present);
        EXPECT_EQ(1, kind->holdOut);
        // The order counts as well: the speaker's run 40, 41 comes before the main run 0, 1, 2, as
        // runs are appended in the order they are read.
        EXPECT_EQ((std::vector<u32>{40, 41, 0, 1, 2}), DefaultMap());

        /* Only the speaker is ever opened: the fake main device has no monitor and no default open. */
        for (u32 id = 0; id < AUD_AO_PCM_NUM; id++) {
            const AudOutPcmCap *other = AudGetOutPcmCapById(id);
            // Ids without an item give null and are passed over. 27 is the port type of a record
            // that has no monitor element.
            if (other != nullptr && other != cap) {
                EXPECT_EQ(0u, other->defaultOpen) << id;
                EXPECT_EQ(27u, other->monitor.type) << id;
            }
        }

        const AudAoMatrixCfg *m = AudGetMaxtrixInfoPtr();
        // Equal counts mean that no outport in the file is unknown, since such a one would add a
        // node without a map. The loop below relies on this when it compares node i with map i.
        ASSERT_EQ(2u, m->outPortMapCount);
        ASSERT_EQ(2u, m->outNodeCount);
        EXPECT_EQ(0u, m->outPortMaps[0].outPortIndex);
        EXPECT_EQ(2u, m->outPortMaps[1].outPortIndex);
        EXPECT_GT(m->inNodeCount, 0u);
        for (u32 i = 0; i < m->inNodeCount; i++) {
            // 158 is the number for an unknown input, so this fails as soon as the file has a
            // misspelt input name. The check above keeps the loop from passing on an empty list.
            EXPECT_LT(m->inNodes[i].portIndex, 158u) << i;
        }
        for (u32 i = 0; i < m->outPortMapCount; i++) {
            EXPECT_EQ(m->outNodes[i].portIndex, m->outPortMaps[i].outPortIndex);
            EXPECT_GT(m->outPortMaps[i].inPortNum, 0u);
            for (u32 j = 0; j < m->outPortMaps[i].inPortNum; j++) {
                EXPECT_LT(m->outPortMaps[i].inports[j].equip, 158u) << i << " " << j;
            }
        }
        EXPECT_EQ(9u, AudHaoGetTerminalType());
        // The search text is spelt as the reader's messages spell it; with the usual spelling the
        // loop would match nothing and pass whatever was logged.
        for (const LogLine &l : g_log) {
            EXPECT_EQ(std::string::npos, l.text.find("faild")) << l.text;
        }
    });
}

}  // namespace
