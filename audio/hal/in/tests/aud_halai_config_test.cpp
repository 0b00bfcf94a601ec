// The input HAL's XML reader on small files in a temporary configuration
// root, and on the staged file. The reader keeps one static record for the
// life of the library, so every case reads in a child process of its own.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdarg>
#include <string>
#include <vector>

#include "aud_common.h"
#include "aud_hal_pcm.h"
#include "auds_ai_config.h"
#include "hal_config_test_support.h"
#include "nuvi_testing.h"

namespace {

using hal_config_test::CaptureLog;
using hal_config_test::Doc;
using hal_config_test::g_log;
using hal_config_test::LogLine;

// Ties a log check to the reader's own source file name, so the cases below give only the text
// they expect.
bool Logged(const std::string &text)
{
    return hal_config_test::LoggedFrom(text, "auds_ai_config.cpp");
}

/* The HAL file below the configuration root dir. */
void WriteHalFile(const nuvi::testing::TempDir &dir, const std::string &content)
{
    hal_config_test::WriteHalFile(dir, "nuvi_audio_hal_ai.xml", content);
}

// Turns a device name into the id the record tables use. Cases compare against the looked-up
// value, so most of them do not depend on the numbering of the devices.
u32 InPcm(const char *name)
{
    return AudsGetPcmInIdEnum(name);
}

// Gives each test its own temporary configuration root. The file is written in the parent and read
// in a child, so one test can read several files in turn without the static record of one read
// reaching the next.
class AiConfigTest : public ::testing::Test {
protected:
    // The root ends in a slash here and in the other cases that read a file, so keep it when
    // building another one.
    void SetUp() override { root_ = tmp_.path() + "/"; }

    void Write(const std::string &content) { WriteHalFile(tmp_, content); }

    /* Runs check in a child with a fresh reader after reading content. */
    void ReadThen(const std::string &content, const std::function<void()> &check)
    {
        // The file has to be in place before the child starts, because the child's first real step
        // is to read it.
        Write(content);
        nuvi::testing::ExpectChildPasses([&] {
            // Emptied before the read, so the checks see only the lines this child logs. A count
            // of log lines, as in the capacity case, relies on that.
            g_log.clear();
            // The capture has to be installed before the read, since the lines under test are
            // logged while the file is parsed.
            SetAudAdaptLogFuncPtr(CaptureLog);
            // 0 means the file was read. On any other value the assertion returns from this
            // lambda, so check() never runs against a record that was not filled.
            ASSERT_EQ(0u, AudioInitAiDevicesConfig(root_.c_str()));
            check();
        });
    }

    nuvi::testing::TempDir tmp_;
    // The path of tmp_ with a slash added, set in SetUp and used by ReadThen inside the child.
    std::string root_;
};

// ---- Loading ----

TEST_F(AiConfigTest, FilesThatCannotBeReadFailWithTheirLogLine)
{
    // The log line tells two failures apart. A missing, malformed or empty file gives the longer
    // text, as no root element is found; well-formed XML with a root of another name gives the
    // short one.
    struct Case {
        const char *name;
        const char *content; /* null: no file */
        const char *log;     /* null: no log line */
    } cases[] = {
        {"no file", nullptr, "load ai config faild. root not find."},
        {"not xml", "<audioconfig><item", "load ai config faild. root not find."},
        {"engine root", "<audiocfg/>", "load ai config faild."},
        {"empty file", "", "load ai config faild. root not find."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new directory for each case, so "no file" and the others cannot pick up a file written
        // by an earlier pass.
        nuvi::testing::TempDir dir;
        // A null content leaves the directory without a HAL file, which is the "no file" case. An
        // empty string still creates the file.
        if (c.content != nullptr) {
            WriteHalFile(dir, c.content);
        }
        std::string root = dir.path() + "/";
        nuvi::testing::ExpectChildPasses([&] {
            SetAudAdaptLogFuncPtr(CaptureLog);
            // A failed read returns 1, where a successful one returns 0.
            EXPECT_EQ(1u, AudioInitAiDevicesConfig(root.c_str()));
            // When the expected text is missing, the failure message shows the last line captured,
            // or "no log" if there was none.
            EXPECT_TRUE(Logged(c.log)) << (g_log.empty() ? "no log" : g_log.back().text);
            // After a failed read no record can be looked up, not even the lowest id.
            EXPECT_EQ(nullptr, AudGetInPcmCapById(0));
        });
    }
}

TEST_F(AiConfigTest, NoRootOrARootTooLongForThePathFails)
{
    nuvi::testing::ExpectChildPasses([&] {
        SetAudAdaptLogFuncPtr(CaptureLog);
        EXPECT_EQ(1u, AudioInitAiDevicesConfig(nullptr));
        // A null root fails without a log line. This has to be checked before the next call, which
        // does log.
        EXPECT_TRUE(g_log.empty());
        // 400 characters are more than the reader's path can hold. It reports that with a line of
        // its own and returns 1, so the root is not cut short and tried anyway.
        std::string longRoot(400, 'a');
        EXPECT_EQ(1u, AudioInitAiDevicesConfig(longRoot.c_str()));
        EXPECT_TRUE(Logged("load ai config faild. path too long."));
    });
}

// ---- Capability items ----

TEST_F(AiConfigTest, AFullItemFillsItsRecord)
{
    // Nearly every attribute has a value different from its default, so an attribute that is
    // skipped or stored in the wrong field shows up. The numbers 2 to 8 in "config" differ for the
    // same reason.
    ReadThen(Doc(R"(
      <inputCapability arraymic="1" terminaltype="4">
        <item pcmid="AUDIO_E_PCM_DEV_SHARE" cardid="3" deviceid="4" subdevid="5" audioType="9" defaultopen="true"
              endianSwap="TRUE" mask="15">
          <config channels="2" rate="48000" period_size="384" period_count="4" format="1" start="2" stop="0x7FFFFFFF"
                  silence="6" silence_size="7" avail_min="8" mode="1"/>
          <monitor type="AUDIO_PORT_SHARE" inport="AUDIO_INPORT_SHARE" plug="true" sample="TRUE" openpcm="true"/>
          <device>
            <item inport="AUDIO_INPORT_SHARE" enable="true" toAm="true" toAo="TRUE" channel="2"
                  equip="AUD_INPUT_E_SHARE_L" bit="24"/>
          </device>
          <mutexPcm><item pcmId="AUDIO_E_PCM_DEV_SOFT_MIC"/></mutexPcm>
          <driver enable="true" driverType="5"/>
        </item>
      </inputCapability>)"),
             [] {
                 const u32 id = InPcm("AUDIO_E_PCM_DEV_SHARE");
                 const AudInPcmCap *cap = AudGetInPcmCapById(id);
                 ASSERT_NE(nullptr, cap);
                 EXPECT_EQ(id, cap->pcmId);
                 EXPECT_EQ(3u, cap->cardId);
                 EXPECT_EQ(4u, cap->deviceId);
                 EXPECT_EQ(5u, cap->subDevId);
                 EXPECT_EQ(9u, cap->audioType);
                 // "true" on defaultopen and "TRUE" on endianSwap both read as 1; the two
                 // spellings are mixed through the item on purpose of coverage.
                 EXPECT_EQ(1u, cap->defaultOpen);
                 EXPECT_EQ(1u, cap->endianSwap);
                 EXPECT_EQ(15u, cap->mask);
                 EXPECT_EQ(2u, cap->config.channels);
                 EXPECT_EQ(48000u, cap->config.rate);
                 EXPECT_EQ(384u, cap->config.periodSize);
                 EXPECT_EQ(4u, cap->config.periodCount);
                 EXPECT_EQ(1u, cap->config.format);
                 EXPECT_EQ(2u, cap->config.start);
                 // Numbers may be written in hexadecimal with a 0x prefix as well as in decimal.
                 EXPECT_EQ(0x7FFFFFFFu, cap->config.stop);
                 EXPECT_EQ(6u, cap->config.silence);
                 EXPECT_EQ(7u, cap->config.silenceSize);
                 EXPECT_EQ(8u, cap->config.availMin);
                 EXPECT_EQ(1u, cap->config.mode);
                 // The monitor names are stored as enum values, so the expected side goes through
                 // the same name lookups.
                 EXPECT_EQ(AudsGetPortTypeEnum("AUDIO_PORT_SHARE"), cap->monitor.type);
                 EXPECT_EQ(AudsGetInPortEnum("AUDIO_INPORT_SHARE"), cap->monitor.inPort);
                 EXPECT_EQ(1, cap->monitor.plug);
                 EXPECT_EQ(1, cap->monitor.sample);
                 EXPECT_EQ(1, cap->monitor.openpcm);
                 ASSERT_EQ(1u, cap->devCount);
                 // 75 is the value of AUD_INPUT_E_SHARE_L. The log line checked further down shows
                 // the same number as startEquip.
                 EXPECT_EQ(75u, cap->devices[0].equip);
                 EXPECT_EQ(2u, cap->devices[0].channel);
                 EXPECT_EQ(24u, cap->devices[0].bit);
                 EXPECT_EQ(1, cap->devices[0].toAo);
                 ASSERT_EQ(1u, cap->mutexCount);
                 EXPECT_EQ(InPcm("AUDIO_E_PCM_DEV_SOFT_MIC"), cap->mutexPcms[0]);
                 EXPECT_EQ(1, cap->driverEnable);
                 // The item says driverType="5" but the record holds 1: the value is kept as a
                 // flag, not as the number in the file.
                 EXPECT_EQ(1, cap->driverType);
                 const AudHaiDevCapability *header = AudHaiGetDevCapability();
                 EXPECT_EQ(1, header->arrayMic);
                 EXPECT_EQ(1u, header->itemCount);
                 // The inputCapability element here has neither driverType nor driverId, so the
                 // header does not count as valid although its other attributes were read.
                 EXPECT_EQ(0, header->valid);
                 EXPECT_EQ(4u, AudHaiGetTerminalType());
                 // The line shows the stored values, not the text of the file: names appear as
                 // numbers (58 for the port, 75 for the equip) and booleans as 0 or 1.
                 EXPECT_TRUE(Logged("parse devicesInfo[0]: {inport:58, enable:1, toAm:1, toAo:1, startEquip:75, "
                                    "channel:2, bit:24}"));

                 // The flat record is built from the capability found above. Its option and used
                 // fields are 1 here although the XML has no attributes with those names.
                 AudPcmDevRecord r = AudInPcmCapRecord(cap);
                 EXPECT_EQ(id, r.pcmId);
                 EXPECT_EQ(15u, r.mask);
                 EXPECT_EQ(3u, r.cardId);
                 EXPECT_EQ(9u, r.audioType);
                 EXPECT_EQ(1u, r.defaultOpen);
                 EXPECT_EQ(1u, r.option);
                 EXPECT_EQ(1u, r.used);
                 // The record points at the configuration inside the capability instead of holding
                 // a copy, so the two share one set of values.
                 EXPECT_EQ(&cap->config, r.config);
             });
}

TEST_F(AiConfigTest, MissingAttributesTakeTheirDefaults)
{
    // The first item has empty "config" and "device" children, the second has no children at all.
    // Together they separate the default of a missing attribute from the state left by a missing
    // element.
    ReadThen(Doc(R"(
      <inputCapability>
        <item pcmid="AUDIO_E_PCM_DEV_SOFT_MIC"><config/><device><item/></device></item>
        <item pcmid="AUDIO_E_PCM_DEV_ULTRA_MIC"/>
      </inputCapability>)"),
             [] {
                 const AudInPcmCap *cap = AudGetInPcmCapById(InPcm("AUDIO_E_PCM_DEV_SOFT_MIC"));
                 ASSERT_NE(nullptr, cap);
                 EXPECT_EQ(13u, cap->audioType);
                 EXPECT_EQ(255u, cap->mask);
                 EXPECT_EQ(0u, cap->defaultOpen);
                 EXPECT_EQ(0u, cap->config.rate);
                 // Defaults differ by field: a missing rate is 0, while a missing format or stop
                 // is 0xFFFFFFFF. Code that reads these values cannot take 0 as the sign of "not
                 // given" for all of them.
                 EXPECT_EQ(0xFFFFFFFFu, cap->config.format);
                 EXPECT_EQ(0xFFFFFFFFu, cap->config.stop);
                 // 27 for the port type and 97 for the input port are what a record holds without
                 // a "monitor" child. The lookup by port type has to pass over 27, as a later case
                 // checks.
                 EXPECT_EQ(27u, cap->monitor.type);
                 EXPECT_EQ(97u, cap->monitor.inPort);
                 ASSERT_EQ(1u, cap->devCount);
                 EXPECT_EQ(16u, cap->devices[0].bit);
                 // An empty device item still counts as one entry. It gets port 97, equip 158, 16
                 // bits and no channels.
                 EXPECT_EQ(97u, cap->devices[0].inPort);
                 EXPECT_EQ(158u, cap->devices[0].equip);
                 EXPECT_EQ(0u, cap->devices[0].channel);
                 EXPECT_EQ(0, cap->driverEnable);
                 /* Without a "config" child nothing of the configuration is set. */
                 const AudInPcmCap *bare = AudGetInPcmCapById(InPcm("AUDIO_E_PCM_DEV_ULTRA_MIC"));
                 ASSERT_NE(nullptr, bare);
                 // 0 here against 0xFFFFFFFF for the first item: the format default is applied
                 // only while a "config" element is being read.
                 EXPECT_EQ(0u, bare->config.format);
                 EXPECT_EQ(0u, bare->devCount);
                 // 9 is the terminal type when the attribute is missing; the staged file gives the
                 // same value.
                 EXPECT_EQ(9u, AudHaiGetTerminalType());
                 EXPECT_EQ(0, AudHaiGetDevCapability()->arrayMic);
             });
}

TEST_F(AiConfigTest, DeviceItemsReadTheirAttributes)
{
    // The wanted values are in the order inPort, enable, toAm, toAo, channel, equip, bit. In the
    // second case port 58 has toAm 1, 2 channels, equip 75 and 32 bits, and the enable it leaves
    // out is 0.
    struct Case {
        const char *attrs;
        AudInPcmSubDev want;
    } cases[] = {
        {R"(inport="AUDIO_INPORT_SOFT_MIC" enable="true" channel="1" equip="AUD_INPUT_E_SOFT_MIC_1")",
         {30, 1, 0, 0, 1, 30, 16}},
        {R"(inport="AUDIO_INPORT_SHARE" toAm="TRUE" channel="2" equip="AUD_INPUT_E_SHARE_L" bit="32")",
         {58, 0, 1, 0, 2, 75, 32}},
        /* Booleans are "true" or "TRUE" only. */
        {R"(enable="1" toAm="True" toAo="yes" bit="x")", {97, 0, 0, 0, 0, 158, 16}},
        {R"(inport="AUDIO_INPORT_NONE" equip="AUD_INPUT_E_DEC30_R" channel="-1")", {97, 0, 0, 0, 0xFFFFFFFFu, 157, 16}},
    };
    // All cases become items of one device list in table order, so entry i of the record belongs
    // to cases[i].
    std::string items;
    for (const Case &c : cases) {
        items += std::string("<item ") + c.attrs + "/>";
    }
    ReadThen(Doc(R"(<inputCapability><item pcmid="AUDIO_E_PCM_DEV_SOFT_MIC"><device>)" + items +
                 "</device></item></inputCapability>"),
             [&] {
                 const AudInPcmCap *cap = AudGetInPcmCapById(InPcm("AUDIO_E_PCM_DEV_SOFT_MIC"));
                 ASSERT_NE(nullptr, cap);
                 // Has to stop the check on a mismatch, because the loop below uses devCount to
                 // index cases.
                 ASSERT_EQ(sizeof(cases) / sizeof(cases[0]), cap->devCount);
                 for (u32 i = 0; i < cap->devCount; i++) {
                     SCOPED_TRACE(cases[i].attrs);
                     const AudInPcmSubDev &got = cap->devices[i];
                     const AudInPcmSubDev &want = cases[i].want;
                     EXPECT_EQ(want.inPort, got.inPort);
                     EXPECT_EQ(want.enable, got.enable);
                     EXPECT_EQ(want.toAm, got.toAm);
                     EXPECT_EQ(want.toAo, got.toAo);
                     EXPECT_EQ(want.channel, got.channel);
                     EXPECT_EQ(want.equip, got.equip);
                     EXPECT_EQ(want.bit, got.bit);
                 }
             });
}

TEST_F(AiConfigTest, ListsStopAtTheirCapacity)
{
    std::string devices;
    // Each item carries its index as the bit value, so the record shows which items were kept and
    // in which order.
    for (int i = 0; i < 100; i++) {
        devices += "<item equip=\"AUD_INPUT_E_MIC1\" bit=\"" + std::to_string(i) + "\"/>";
    }
    ReadThen(Doc(R"(<inputCapability><item pcmid="AUDIO_E_PCM_DEV_IIS_IN_1"><device>)" + devices + R"(</device>
        <mutexPcm>
          <item pcmId="AUDIO_E_PCM_DEV_IIS_IN_2"/><item pcmId="AUDIO_E_PCM_DEV_NONE"/><item/>
          <item pcmId="AUDIO_E_PCM_DEV_IIS_IN_3"/><item pcmId="AUDIO_E_PCM_DEV_IN_BUT"/>
          <item pcmId="AUDIO_E_PCM_DEV_UAC_IN"/><item pcmId="AUDIO_E_PCM_DEV_HDMI_IN_1"/>
          <item pcmId="AUDIO_E_PCM_DEV_HDMI_IN_2"/><item pcmId="AUDIO_E_PCM_DEV_HDMI_IN_3"/>
        </mutexPcm></item></inputCapability>)"),
             [] {
                 // AUDIO_E_PCM_DEV_IIS_IN_1 has id 0, so a valid id can be 0 and only a null
                 // result means "not found".
                 const AudInPcmCap *cap = AudGetInPcmCapById(0);
                 ASSERT_NE(nullptr, cap);
                 // The list holds 97 entries. Of the 100 items, those with bit 0 to 96 are stored
                 // and the last three are dropped without failing the read.
                 ASSERT_EQ(97u, cap->devCount);
                 EXPECT_EQ(96u, cap->devices[96].bit);
                 size_t logged = 0;
                 for (const LogLine &l : g_log) {
                     // rfind with position 0 matches only at the start of the text, so this counts
                     // lines that begin with the prefix. Dropped items are not logged, which keeps
                     // the count at 97.
                     logged += l.text.rfind("parse devicesInfo[", 0) == 0 ? 1 : 0;
                 }
                 EXPECT_EQ(97u, logged);
                 /* Unknown names add nothing; the sixth known one is dropped. */
                 ASSERT_EQ(5u, cap->mutexCount);
                 // IIS_IN_2 is stored as 1; the NONE item and the one without pcmId leave no gap;
                 // IIS_IN_3, IN_BUT, UAC_IN and HDMI_IN_1 follow as 2 to 5. HDMI_IN_2 and
                 // HDMI_IN_3 find the list full.
                 const u32 want[] = {1, 2, 3, 4, 5};
                 for (u32 i = 0; i < 5; i++) {
                     EXPECT_EQ(want[i], cap->mutexPcms[i]) << i;
                 }
             });
}

TEST_F(AiConfigTest, TheHeaderMarksItsDriverDevice)
{
    // The header overrides the driver settings of the device it names, but only if both attributes
    // are present. With driverType="1" the microphone's own 0/0 becomes 1/1; with "0" it becomes
    // 1/0, so naming a device enables its driver whatever the type.
    struct Case {
        const char *name;
        const char *header;
        u8 valid;
        u8 micDriverEnable; /* SOFT_MIC's own driver child: enable false, driverType 0 */
        u8 micDriverType;
    } cases[] = {
        {"both attributes", R"(driverType="1" driverId="AUDIO_E_PCM_DEV_SOFT_MIC")", 1, 1, 1},
        {"driver type 0", R"(driverType="0" driverId="AUDIO_E_PCM_DEV_SOFT_MIC")", 1, 1, 0},
        {"no driverType", R"(driverId="AUDIO_E_PCM_DEV_SOFT_MIC")", 0, 0, 0},
        {"no driverId", R"(driverType="1")", 0, 0, 0},
        {"unknown device", R"(driverType="1" driverId="AUDIO_E_PCM_DEV_MIC")", 1, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ReadThen(Doc(std::string("<inputCapability ") + c.header + R"(>
              <item pcmid="AUDIO_E_PCM_DEV_SOFT_MIC"><driver enable="false" driverType="0"/></item>
              <item pcmid="AUDIO_E_PCM_DEV_SHARE"><driver enable="true" driverType="0"/></item>
            </inputCapability>)"),
                 [&] {
                     EXPECT_EQ(c.valid, AudHaiGetDevCapability()->valid);
                     const AudInPcmCap *mic = AudGetInPcmCapById(InPcm("AUDIO_E_PCM_DEV_SOFT_MIC"));
                     ASSERT_NE(nullptr, mic);
                     EXPECT_EQ(c.micDriverEnable, mic->driverEnable);
                     EXPECT_EQ(c.micDriverType, mic->driverType);
                     // The second device shows that the override stays with the named one: its own
                     // enable 1 and type 0 hold in all five cases.
                     const AudInPcmCap *share = AudGetInPcmCapById(InPcm("AUDIO_E_PCM_DEV_SHARE"));
                     ASSERT_NE(nullptr, share);
                     EXPECT_EQ(1, share->driverEnable);
                     EXPECT_EQ(0, share->driverType);
                 });
    }
}

TEST_F(AiConfigTest, LookupsFindOnlyRecordsRead)
{
    // The higher id comes first in the file and two items have no usable pcmid, so file order and
    // record order differ.
    ReadThen(Doc(R"(
      <inputCapability>
        <item pcmid="AUDIO_E_PCM_DEV_ULTRA_MIC"><monitor type="AUDIO_PORT_SOFT_MIC"/></item>
        <item pcmid="AUDIO_E_PCM_DEV_UNKNOWN"><monitor type="AUDIO_PORT_SHARE"/></item>
        <item><monitor type="AUDIO_PORT_SHARE"/></item>
        <item pcmid="AUDIO_E_PCM_DEV_SOFT_MIC"><monitor type="AUDIO_PORT_SOFT_MIC"/></item>
      </inputCapability>)"),
             [] {
                 // Four items are in the file, but the one with an unknown name and the one
                 // without a pcmid are neither stored nor counted.
                 EXPECT_EQ(2u, AudHaiGetDevCapability()->itemCount);
                 EXPECT_EQ(nullptr, AudGetInPcmCapById(23));
                 EXPECT_EQ(nullptr, AudGetInPcmCapById(0xFFFFFFFFu));
                 EXPECT_EQ(nullptr, AudGetInPcmCapById(InPcm("AUDIO_E_PCM_DEV_SHARE")));
                 /* Two records monitor the microphone port: the lower pcm id wins, not the first item. */
                 const AudInPcmCap *byPort = AudGetInPcmCapByPortType(AudsGetPortTypeEnum("AUDIO_PORT_SOFT_MIC"));
                 ASSERT_NE(nullptr, byPort);
                 EXPECT_EQ(InPcm("AUDIO_E_PCM_DEV_SOFT_MIC"), byPort->pcmId);
                 // Both items that monitor the share port were skipped for their pcmid, so their
                 // port type must not be found either.
                 EXPECT_EQ(nullptr, AudGetInPcmCapByPortType(AudsGetPortTypeEnum("AUDIO_PORT_SHARE")));
                 /* Records not read are not found by their default "not monitored" type either. */
                 EXPECT_EQ(nullptr, AudGetInPcmCapByPortType(27));
             });
}

// ---- Slot check and microphone control ----

TEST_F(AiConfigTest, SlotCheckIsReadAndLogged)
{
    // checkData is given in hexadecimal and logged in lower-case hexadecimal; the other three
    // values are decimal in both places.
    ReadThen(Doc(R"(<mic_check_slot checkData="0xA5A5" slotByteNum="2" frameOffset="1" slotNum="16"/>)"), [] {
        const AudAiSlotCheckConfig *c = AudsGetCheckSlotConfig();
        EXPECT_EQ(0xA5A5u, c->checkData);
        EXPECT_EQ(2u, c->slotByteNum);
        EXPECT_EQ(1u, c->frameOffset);
        EXPECT_EQ(16u, c->slotNum);
        EXPECT_TRUE(Logged("ParsAiSlotCheckConfig:{checkData:0xa5a5, slotByteNum:2, frameOffset:1, slotNum:16}"));
    });
}

TEST_F(AiConfigTest, ACtrlItemAboveTwoEndsTheMicControlElement)
{
    // The children are read in order and an id above 2 stops the reading. Item 1 and the first
    // mic_key_bit come before id 3 and are kept; item 0 and the second mic_key_bit come after it
    // and are ignored, although both are well formed.
    ReadThen(Doc(R"(
      <mic_ctrl_adapt usedMicNum="3" aiSlotNum="8" aoSlotNum="6" ctrlSlotOffset="5">
        <ctrl_item id="1" ctrl_fir="11" ctrl_sec="12" byteoffset="2" bitoffset="3" mask="0x1F"/>
        <mic_key_bit byteoffset="4" bitoffset="5" mask="0x80"/>
        <ctrl_item id="3" ctrl_fir="31" ctrl_sec="32"/>
        <ctrl_item id="0" ctrl_fir="1" ctrl_sec="2"/>
        <mic_key_bit byteoffset="9" bitoffset="9" mask="0x09"/>
      </mic_ctrl_adapt>)"),
             [] {
                 const AudAiMicCtrlConfig *c = AudsGetMicCtrlAdaptConfig();
                 EXPECT_EQ(3u, c->usedMicNum);
                 EXPECT_EQ(8u, c->aiSlotNum);
                 EXPECT_EQ(6u, c->aoSlotNum);
                 EXPECT_EQ(5u, c->ctrlSlotOffset);
                 // The id is the index: id 1 fills entry 1 of ctrlItems with the two ctrl values
                 // and entry 1 of ctrlBits with its offsets and mask.
                 EXPECT_EQ(11u, c->ctrlItems[1].ctrlFir);
                 EXPECT_EQ(12u, c->ctrlItems[1].ctrlSec);
                 EXPECT_EQ(2, c->ctrlBits[1].byteOffset);
                 EXPECT_EQ(3, c->ctrlBits[1].bitOffset);
                 EXPECT_EQ(0x1F, c->ctrlBits[1].mask);
                 // Still 4, 5 and 0x80 from the first mic_key_bit. Reading on past id 3 would have
                 // left 9, 9 and 0x09.
                 EXPECT_EQ(4, c->micKeyBit.byteOffset);
                 EXPECT_EQ(5, c->micKeyBit.bitOffset);
                 EXPECT_EQ(0x80, c->micKeyBit.mask);
                 /* Nothing after id 3. */
                 EXPECT_EQ(0u, c->ctrlItems[0].ctrlFir);
                 EXPECT_EQ(0u, c->ctrlItems[0].ctrlSec);
             });
}

// ---- The staged file ----

TEST_F(AiConfigTest, TheStagedFileDescribesTheDesktopsCaptureDevices)
{
    // Reads the file from the source tree, not from the temporary root, so a change to the staged
    // configuration has to be matched in the table below.
    nuvi::testing::ExpectChildPasses([] {
        SetAudAdaptLogFuncPtr(CaptureLog);
        ASSERT_EQ(0u, AudioInitAiDevicesConfig(NUVI_SOURCE_DIR "/config/"));
        struct Want {
            const char *pcm;
            const char *portType;
            const char *inport;
            const char *equip;
            u32 channels;
            u32 defaultOpen;
        } wants[] = {
            {"AUDIO_E_PCM_DEV_SHARE", "AUDIO_PORT_SHARE", "AUDIO_INPORT_SHARE", "AUD_INPUT_E_SHARE_L", 2, 0},
            {"AUDIO_E_PCM_DEV_SOFT_MIC", "AUDIO_PORT_SOFT_MIC", "AUDIO_INPORT_SOFT_MIC", "AUD_INPUT_E_SOFT_MIC_1", 1, 0},
            {"AUDIO_E_PCM_DEV_ULTRA_MIC", "AUDIO_PORT_ULTRA_MIC", "AUDIO_INPORT_ULTRA_MIC", "AUD_INPUT_E_ULTRA_MIC", 1, 0},
        };
        u32 used = 0;
        // Walks the whole id range to show that no device beyond the three in the table has a
        // record.
        for (u32 id = 0; id < AUD_AI_PCM_NUM; id++) {
            used += AudGetInPcmCapById(id) != nullptr ? 1 : 0;
        }
        EXPECT_EQ(3u, used);
        EXPECT_EQ(3u, AudHaiGetDevCapability()->itemCount);
        EXPECT_EQ(0, AudHaiGetDevCapability()->arrayMic);
        for (const Want &w : wants) {
            SCOPED_TRACE(w.pcm);
            // Looks the record up by port and then checks its id, which also shows that no lower
            // id in the file monitors the same port.
            const AudInPcmCap *cap = AudGetInPcmCapByPortType(AudsGetPortTypeEnum(w.portType));
            ASSERT_NE(nullptr, cap);
            EXPECT_EQ(InPcm(w.pcm), cap->pcmId);
            // The staged file has to name the backend itself, or take it from the default.
            EXPECT_EQ((u32)AUD_PCM_BACKEND_PULSE, cap->audioType);
            EXPECT_EQ(w.defaultOpen, cap->defaultOpen);
            EXPECT_EQ(w.channels, cap->config.channels);
            EXPECT_EQ(48000u, cap->config.rate);
            EXPECT_EQ(384u, cap->config.periodSize);
            EXPECT_EQ(4u, cap->config.periodCount);
            EXPECT_EQ(0u, cap->config.format);
            EXPECT_EQ((u32)AUD_PCM_MODE_STREAM, cap->config.mode);
            EXPECT_EQ(AudsGetInPortEnum(w.inport), cap->monitor.inPort);
            EXPECT_EQ(1, cap->monitor.openpcm);
            EXPECT_EQ(1, cap->driverEnable);
            EXPECT_EQ(1, cap->driverType);
            EXPECT_EQ(0u, cap->mutexCount);
            ASSERT_EQ(1u, cap->devCount);
            const AudInPcmSubDev &item = cap->devices[0];
            EXPECT_EQ(AudsGetInPortEnum(w.inport), item.inPort);
            EXPECT_EQ(AudsGetInputEquipEnum(w.equip), item.equip);
            EXPECT_EQ(w.channels, item.channel);
            EXPECT_EQ(16u, item.bit);
            EXPECT_EQ(1, item.enable);
            // An item covers channel equips from its first one on, and 158 is the value that
            // stands for no equip. The share item ends at 75 + 2 = 77 and the soft microphone at
            // 30 + 1 = 31, both within the limit.
            EXPECT_LE(item.equip + item.channel, 158u);
        }
        EXPECT_EQ(9u, AudHaiGetTerminalType());
        // The reader's load errors contain "faild" in this spelling, so the search has to use it
        // too. One such line fails the case even though the read returned 0.
        for (const LogLine &l : g_log) {
            EXPECT_EQ(std::string::npos, l.text.find("faild")) << l.text;
        }
    });
}

}  // namespace
