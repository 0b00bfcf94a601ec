// APA, EQ and device capability configuration: the readers on small
// documents, the name tables, the record operations (also with a reader and
// a writer thread at once) and the shipped engine file.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <ios>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <tinyxml2.h>

#include "aud_common.h"
#include "aud_dev_cfg.h"
#include "aud_dev_cfg_internal.h"
#include "aud_xml_test_support.h"

namespace {

// Reads the element text (one element) with its reader; traces kept.
class DevCfgTest : public ::testing::Test {
protected:
    // The readers fill configuration that the accessors reach without any handle, so each test has
    // to start from a reset store. Otherwise presets, records or split values from an earlier test
    // would shift the indexes and counts expected here.
    void SetUp() override
    {
        AudDevCfgResetApa();
        AudDevCfgResetDevices();
        audxmltest::RecordTraces();
    }
    // Resetting again on the way out keeps the small test documents away from tests that don't use
    // this fixture, such as the one on the shipped file.
    void TearDown() override
    {
        AudDevCfgResetApa();
        AudDevCfgResetDevices();
    }

    // The document lives only for this call, so whatever a test checks afterwards must be held by
    // the configuration itself and not by the parsed tree. A failed ASSERT_EQ here returns from
    // this helper only: the reader is skipped, but the calling test goes on.
    void Read(const std::string &element, void (*reader)(tinyxml2::XMLElement *))
    {
        tinyxml2::XMLDocument doc;
        ASSERT_EQ(tinyxml2::XML_SUCCESS, doc.Parse(element.c_str())) << element;
        reader(doc.RootElement());
    }
};

std::string Repeat(char c, size_t n)
{
    return std::string(n, c);
}

// ---- "apa" ----

TEST_F(DevCfgTest, ApaItemsResolveTheirNamesAndKeepThePreviousEchoChannel)
{
    // Presets are referred to by their position, so this must run before the "apa" element: "flat"
    // becomes 0 and "loud" becomes 1.
    Read(R"(<eqparam><item eqIndex="flat"/><item eqIndex="loud"/></eqparam>)", XmlParseEqParam);
    Read(R"(<apa ansmswitch="5" mcseSwitch="0" computeSupport="1" existBeam="2" mcseinlen="160" mcseoutlen="320"
              basicIdx="3" mcsegainDB="-3.5" mcsesplit="5,1.5" mcsemode="m.bin" mcsedrbmode="d.bin"
              mcseresmodel="r.bin">
           <item echoID="nope" workmode="2"/>
           <item echoID="MIC02" aecmode="APA_MODE_ZELT" eqType="loud" mcseEq="nope" gaintype="B3" TRS3A="1"/>
           <item aecmode="APA_MODE_BUTT" eqType="later" gaintype="nope"/>
           <item echoID="SOFT_MIC" mcseEq="flat" sdlocn="4" mcse="1" fenceValid="1" usbMicNum="2"/>
         </apa>)",
         XmlParseApaInfo);
    // "later" gets its preset only after the items were read. The third item must still show
    // eqType 0, because names are resolved while "apa" is being read and not looked up again.
    Read(R"(<eqparam><item eqIndex="later"/></eqparam>)", XmlParseEqParam);
    const AudApaCfgInfo *apa = AudmGetApaCfgInfo();
    ASSERT_EQ(4u, apa->itemCount);
    struct Want {
        u32 echoId, workMode, aecMode, eqType, mcseEq, gainType;
    };
    // One row per item, in the member order of Want. For the second item, MIC02 is 7,
    // APA_MODE_ZELT is 1, "loud" is preset 1 and B3 is 2. An item without aecmode gets the end
    // value, and one without gaintype gets its own echoId, as the last row shows with 58.
    const Want want[] = {
        {0, 2, AUD_APA_MODE_BUTT, 0, 0, 0},  // unknown echo name: the first item keeps 0
        {7, 0, 1, 1, 1, 2},                  // mcseEq unknown: its eqType
        {7, 0, AUD_APA_MODE_BUTT, 0, 0, 7},  // a preset defined later: 0; gaintype unknown: echoId
        {58, 0, AUD_APA_MODE_BUTT, 0, 0, 58},
    };
    for (u32 i = 0; i < 4; i++) {
        SCOPED_TRACE(i);
        const AudApaItem &item = apa->items[i];
        EXPECT_EQ(want[i].echoId, item.echoId);
        EXPECT_EQ(want[i].workMode, item.workMode);
        EXPECT_EQ(want[i].aecMode, item.aecMode);
        EXPECT_EQ(want[i].eqType, item.eqType);
        EXPECT_EQ(want[i].mcseEq, item.mcseEq);
        EXPECT_EQ(want[i].gainType, item.gainType);
    }
    EXPECT_EQ(1u, apa->items[1].trs3a);
    EXPECT_EQ(4u, apa->items[3].sdlocn);
    EXPECT_EQ(1u, apa->items[3].mcse);
    EXPECT_EQ(1u, apa->items[3].fenceValid);
    EXPECT_EQ(2u, apa->items[3].usbMicNum);
    // A channel counts as valid once an item ends up with it, by name or by keeping the previous
    // value. The unknown name in the first item therefore still marks channel 0, and the third
    // item marks 7 a second time.
    for (u32 echo = 0; echo < AUD_APA_ECHO_NUM; echo++) {
        EXPECT_EQ(echo == 0 || echo == 7 || echo == 58 ? 1 : 0, apa->echoValid[echo]) << echo;
    }
    // Switches are stored as 0 or 1 whatever number the file has: ansmswitch="5" and existBeam="2"
    // both read back as 1, while lengths and basicIdx keep their value.
    EXPECT_EQ(1, apa->ansmSwitch);
    EXPECT_EQ(0, apa->mcseSwitch);
    EXPECT_EQ(1, apa->computeSupport);
    EXPECT_EQ(1, apa->existBeam);
    EXPECT_EQ(160u, apa->mcseInLen);
    EXPECT_EQ(320u, apa->mcseOutLen);
    EXPECT_EQ(3u, apa->basicIdx);
    EXPECT_FLOAT_EQ(-3.5f, apa->mcseGainDb);
    EXPECT_STREQ("m.bin", apa->mcseMode);
    EXPECT_STREQ("d.bin", apa->mcseDrbMode);
    EXPECT_STREQ("r.bin", apa->mcseResModel);
}

// The expected table for one attribute text. A filled table has one split point fewer than masks
// and gains, since the leading pair has no point: count 2 goes with one point, count 10 with nine.
struct SplitCase {
    const char *name;
    const char *attr;  // null: no attribute
    u32 count;
    std::vector<i32> masks;
    std::vector<float> gains;
    std::vector<i32> points;
};

TEST_F(DevCfgTest, SplitTableTakesAMaskAndGainThenGroupsOfThree)
{
    // Builds the leading pair and then eleven groups of point, mask and gain, where group k is
    // 100+k, 10+k, 2.5. The table holds ten masks, so the pair and groups 0 to 8 are kept, and the
    // groups starting with 109 and 110 are dropped.
    std::string many = "1,0.5";
    for (int k = 0; k < 11; k++) {
        many += "," + std::to_string(100 + k) + "," + std::to_string(10 + k) + ",2.5";
    }
    // In "5,1.5,100,7,2.0" the pair gives mask 5 and gain 1.5, then the group gives point 100,
    // mask 7 and gain 2.0. A group lacking its gain is left out whole, so neither its point nor
    // its mask is counted.
    const std::vector<SplitCase> cases = {
        {"absent", nullptr, 0, {}, {}, {}},
        {"one value", "5", 0, {}, {}, {}},
        {"mask and gain", "5,1.5", 1, {5}, {1.5f}, {}},
        {"one group", "5,1.5,100,7,2.0", 2, {5, 7}, {1.5f, 2.0f}, {100}},
        {"a group cut short", "5,1.5,100,7", 1, {5}, {1.5f}, {}},
        {"groups beyond the ninth", many.c_str(), 10, {1, 10, 11, 12, 13, 14, 15, 16, 17, 18},
         {0.5f, 2.5f, 2.5f, 2.5f, 2.5f, 2.5f, 2.5f, 2.5f, 2.5f, 2.5f}, {100, 101, 102, 103, 104, 105, 106, 107, 108}},
    };
    for (const SplitCase &c : cases) {
        SCOPED_TRACE(c.name);
        // Both stores are emptied for each case: the count must come from this attribute alone,
        // and the trace left by the "absent" case would make the check at the end of the loop fail
        // for the cases after it.
        AudDevCfgResetApa();
        audxmltest::Traces().clear();
        std::string element = "<apa mcsemode=\"\" mcsedrbmode=\"\" mcseresmodel=\"\"";
        if (c.attr != nullptr) {
            element += std::string(" mcsesplit=\"") + c.attr + "\"";
        }
        Read(element + "/>", XmlParseApaInfo);
        const AudApaCfgInfo *apa = AudmGetApaCfgInfo();
        ASSERT_EQ(c.count, apa->splitCount);
        for (size_t i = 0; i < c.masks.size(); i++) {
            EXPECT_EQ(c.masks[i], apa->splitMasks[i]) << i;
            EXPECT_FLOAT_EQ(c.gains[i], apa->splitGains[i]) << i;
        }
        for (size_t i = 0; i < c.points.size(); i++) {
            EXPECT_EQ(c.points[i], apa->splitPoints[i]) << i;
        }
        // The trace belongs to a missing attribute only. The text "5" is too short to fill even
        // the first pair, yet it yields count 0 without this message.
        EXPECT_EQ(c.attr == nullptr, audxmltest::Traced("[XmlParseApaInfo]Check pointer Failed ! mcsesplit is NULL ~!"));
    }
}

TEST_F(DevCfgTest, ApaModelNameTooLongEndsTheReading)
{
    // 256 characters are one too many. The drb name is short enough by itself, but it stays empty
    // because reading stops at the first name that can't be copied.
    Read("<apa mcsesplit=\"1,1\" mcsemode=\"" + Repeat('m', 256) + "\" mcsedrbmode=\"d\" mcseresmodel=\"r\"/>",
         XmlParseApaInfo);
    const AudApaCfgInfo *apa = AudmGetApaCfgInfo();
    EXPECT_STREQ("", apa->mcseMode);
    EXPECT_STREQ("", apa->mcseDrbMode);
    EXPECT_TRUE(audxmltest::Traced("[XmlParseApaInfo]copy mcsemode failed"));
    AudDevCfgResetApa();
    // 255 characters is the longest name that is taken. The last of the three names is checked
    // too, to show that reading went on to the end this time.
    Read("<apa mcsesplit=\"1,1\" mcsemode=\"" + Repeat('m', 255) + "\" mcsedrbmode=\"d\" mcseresmodel=\"r\"/>",
         XmlParseApaInfo);
    EXPECT_EQ(Repeat('m', 255), AudmGetApaCfgInfo()->mcseMode);
    EXPECT_STREQ("r", AudmGetApaCfgInfo()->mcseResModel);
}

TEST_F(DevCfgTest, NullElementsAreTracedByEveryReader)
{
    const struct {
        const char *name;
        void (*reader)(tinyxml2::XMLElement *);
    } readers[] = {{"XmlParseApaInfo", XmlParseApaInfo},
                   {"XmlParseMaecMixStrategy", XmlParseMaecMixStrategy},
                   {"XmlParseEqParam", XmlParseEqParam},
                   {"XmlParseAoAnsEqParam", XmlParseAoAnsEqParam},
                   {"AudioXmlParseDeviceCapacity", AudioXmlParseDeviceCapacity}};
    // The readers are called directly because Read hands over the root of a parsed document. Every
    // message carries its reader's name, so a trace from an earlier round can't satisfy a later
    // check.
    for (const auto &r : readers) {
        r.reader(nullptr);
        EXPECT_TRUE(audxmltest::Traced(std::string("[") + r.name + "]Check pointer Failed ! node is NULL ~!"))
            << r.name;
    }
}

// ---- "mixstrategy", "eqparam", "aoAnsEq" ----

TEST_F(DevCfgTest, MixStrategyUnknownNamesKeepThePreviousItemsValues)
{
    // The first item has nothing before it, so its unknown names leave 0, though its workmode is
    // still read. The third has one unknown name and no dst, and repeats B2 (1) and MIC01 (6) from
    // the second item.
    Read(R"(<mixstrategy>
           <item echoID="x" dst="y" workmode="1"/>
           <item echoID="B2" dst="MIC01" micArrMinNum="2" micArrMaxNum="4" usbMicNum="1" TRS3A="1"/>
           <item echoID="nope"/>
         </mixstrategy>)",
         XmlParseMaecMixStrategy);
    const AudApaCfgInfo *apa = AudmGetApaCfgInfo();
    ASSERT_EQ(3u, apa->mixCount);
    EXPECT_EQ(0u, apa->mixItems[0].echoId);
    EXPECT_EQ(0u, apa->mixItems[0].dst);
    EXPECT_EQ(1u, apa->mixItems[0].workMode);
    EXPECT_EQ(1u, apa->mixItems[1].echoId);
    EXPECT_EQ(6u, apa->mixItems[1].dst);
    EXPECT_EQ(2u, apa->mixItems[1].micArrMinNum);
    EXPECT_EQ(4u, apa->mixItems[1].micArrMaxNum);
    EXPECT_EQ(1u, apa->mixItems[1].usbMicNum);
    EXPECT_EQ(1u, apa->mixItems[1].trs3a);
    EXPECT_EQ(1u, apa->mixItems[2].echoId);
    EXPECT_EQ(6u, apa->mixItems[2].dst);
}

TEST_F(DevCfgTest, EqPresetsInFileOrderWithMissingGainsZero)
{
    // The number of frequencies sets the count: three frequencies with two gains give count 3 and
    // a third gain of 0. The second item has neither a name nor arrays, yet it still takes index
    // 1, so later presets keep their file position.
    Read(R"(<eqparam>
           <item eqIndex="a" gain24k="1.5" freqArray="100,200,300" gainArray="-1.0,2.0"/>
           <item gain24k="2"/>
         </eqparam>)",
         XmlParseEqParam);
    AudEqGainMap map = {};
    AudmEqGetGainMap(0, &map);
    EXPECT_FLOAT_EQ(1.5f, map.gain24k);
    ASSERT_EQ(3u, map.count);
    EXPECT_EQ(100, map.frequencies[0]);
    EXPECT_EQ(300, map.frequencies[2]);
    EXPECT_FLOAT_EQ(-1.0f, map.gains[0]);
    EXPECT_FLOAT_EQ(2.0f, map.gains[1]);
    EXPECT_FLOAT_EQ(0.0f, map.gains[2]);
    // The map still holds the values of preset 0 here, so the count of 0 shows that the call
    // overwrites it even for a preset without arrays.
    AudmEqGetGainMap(1, &map);
    EXPECT_FLOAT_EQ(2.0f, map.gain24k);
    EXPECT_EQ(0u, map.count);

    // An index equal to the number of presets, or a null out: only the trace.
    AudEqGainMap untouched = {9.0f, 9, nullptr, nullptr};
    audxmltest::Traces().clear();
    AudmEqGetGainMap(2, &untouched);
    EXPECT_FLOAT_EQ(9.0f, untouched.gain24k);
    EXPECT_EQ(9u, untouched.count);
    EXPECT_TRUE(audxmltest::Traced("[AudmEqGetGainMap]gain nullptr"));
    // Both failing calls trace the same text. Without clearing, the message of the first would
    // pass for that of the second.
    audxmltest::Traces().clear();
    AudmEqGetGainMap(0, nullptr);
    EXPECT_TRUE(audxmltest::Traced("[AudmEqGetGainMap]gain nullptr"));
}

TEST_F(DevCfgTest, PlaybackAnsEqReadsOnlyAFirstItemChild)
{
    // Only the first child element is looked at. Here it is "other", so the item behind it isn't
    // reached and the parameters stay empty, with a null frequency pointer.
    Read(R"(<aoAnsEq><other freqArray="1,2"/><item freqArray="1,2"/></aoAnsEq>)", XmlParseAoAnsEqParam);
    EXPECT_EQ(0u, AudmGetAoAnsEqParam()->count);
    EXPECT_EQ(nullptr, AudmGetAoAnsEqParam()->frequencies);

    // All three gain arrays follow the count of two frequencies. The single wall-mount value fills
    // index 0 and leaves 0 at index 1, and the array that isn't given at all reads as zeros.
    Read(R"(<aoAnsEq><item freqArray="125,250" standardgainArray="1.0,2.0" wallMountgainArray="3.0"/></aoAnsEq>)",
         XmlParseAoAnsEqParam);
    const AudAoAnsEqParam *eq = AudmGetAoAnsEqParam();
    ASSERT_EQ(2u, eq->count);
    ASSERT_NE(nullptr, eq->frequencies);
    EXPECT_EQ(250, eq->frequencies[1]);
    EXPECT_FLOAT_EQ(2.0f, eq->standardGains[1]);
    EXPECT_FLOAT_EQ(3.0f, eq->wallMountGains[0]);
    EXPECT_FLOAT_EQ(0.0f, eq->wallMountGains[1]);
    EXPECT_FLOAT_EQ(0.0f, eq->wallEmbedGains[0]);
}

// ---- name tables ----

TEST_F(DevCfgTest, NameTablesAnswerTheirEndRowOutsideTheTable)
{
    // Mode names run from 0 to 10, and 11 is the end row. The match is case sensitive, and a null
    // or unknown name gives the same 11 as the end row's own name, so a caller can't tell these
    // apart by the number.
    EXPECT_EQ(0u, GetMaecModeByTagVal("APA_MODE_DEFAULT"));
    EXPECT_EQ(10u, GetMaecModeByTagVal("APA_MODE_MURVA"));
    EXPECT_EQ(11u, GetMaecModeByTagVal("APA_MODE_BUTT"));
    EXPECT_EQ(11u, GetMaecModeByTagVal(nullptr));
    EXPECT_EQ(11u, GetMaecModeByTagVal("apa_mode_zelt"));
    // All the names are fetched before the first comparison, so the returned pointers have to stay
    // valid and unchanged across later calls to the same functions.
    const struct {
        const char *got;
        const char *want;
    } names[] = {
        {GetMaecModeNameByType(1), "APA_MODE_ZELT"},  {GetMaecModeNameByType(10), "APA_MODE_MURVA"},
        {GetMaecModeNameByType(11), "APA_MODE_BUTT"}, {GetMaecModeNameByType(12), "APA_MODE_BUTT"},
        {MaecGetDataName(0), "beamForm01"},           {MaecGetDataName(31), "mix_16k"},
        {MaecGetDataName(58), "SOFT_MIC"},            {MaecGetDataName(59), "input_butt"},
        {MaecGetDataName(200), "input_butt"},         {MaecGetEchoBitName(2), "floatbit"},
        {MaecGetEchoBitName(3), "echo_bit_butt"},     {GetMaecEchoBitNameByType(0), "16bit"},
        {GetMaecEchoBitNameByType(9), "echo_bit_butt"}, {GetSampleNameByRate(0), "16k"},
        {GetSampleNameByRate(1), "32k"},              {GetSampleNameByRate(7), "48k"},
        {GetNoiseNameByMode(0), "nomarl"},            {GetNoiseNameByMode(1), "higher"},
        {GetNoiseNameByMode(2), "buff"},
    };
    for (const auto &n : names) {
        EXPECT_STREQ(n.want, n.got);
    }
    const struct {
        const char *name;
        u32 value;
    } echoes[] = {{"B1", 0}, {"RCA-R", 33}, {"LineIn-L", 8}, {"M23", 18}, {"USBMIC6", 30}, {"INNERMIC24", 57}};
    for (const auto &e : echoes) {
        // 99 lies beyond the last channel, 58, so a lookup that wrote nothing can't be mistaken
        // for a hit.
        u32 out = 99;
        GetApaEchoFillByName(e.name, &out);
        EXPECT_EQ(e.value, out) << e.name;
    }
    u32 out = 99;
    // An unknown or null name leaves the output as it was and reports nothing. A caller must
    // therefore set the variable first, and what it set is what it gets back on a miss.
    GetApaEchoFillByName("INNERMIC25", &out);
    GetApaEchoFillByName(nullptr, &out);
    EXPECT_EQ(99u, out);
}

// ---- "audio_device_capacity" ----

std::string InputItem(u32 port, const std::string &extra = "", const std::string &subs = "")
{
    // The port is written in hexadecimal as portId but in decimal in the device name: port 0x100
    // gives "mic256". Sixteen bytes are enough, as "0x", eight digits and the terminator take
    // eleven.
    char id[16];
    snprintf(id, sizeof(id), "0x%x", port);
    return std::string("<item portId=\"") + id +
           "\" dev=\"NUVI_AUD_INPUT_DEV_USB_MIC\" adaptId=\"AUDIO_INPORT_USB2\" monitType=\"AUDIO_PORT_USB_MIC\""
           " devName=\"mic" + std::to_string(port) + "\" " + extra + ">" + subs + "</item>";
}

// Numbers and names count up together from first, so an entry's name tells which one was kept:
// with 40 asked for from 0, index 31 is "s31".
std::string SubItems(u32 count, u32 first = 0)
{
    std::string subs;
    for (u32 i = 0; i < count; i++) {
        subs += "<sub_item subDev=\"" + std::to_string(first + i) +
                "\" equipId=\"AUD_INPUT_E_USB2\" subDevName=\"s" + std::to_string(first + i) + "\"/>";
    }
    return subs;
}

TEST_F(DevCfgTest, DeviceCapacityReadsEveryFieldOfInputsAndOutputs)
{
    // The six control attributes of the first input carry 1 to 6 in order, so two swapped fields
    // would show up. The second input has unknown names, and the "other" element must not stop the
    // reader from reaching the outputs.
    Read(R"(<audio_device_capacity>
           <input>
             <item portId="0x1a" dev="NUVI_AUD_INPUT_DEV_TRS" adaptId="AUDIO_INPORT_TRS1" monitType="AUDIO_PORT_AI_LINEIN"
                   devName="Line in" phyJack="1" plugDetect="2" gainCtrl="3" enableCtrl="4" volDisplay="5" micInput="6">
               <sub_item subDev="32" equipId="AUD_INPUT_E_TRS1_L" subDevName="L"/>
               <sub_item subDev="33" equipId="AUD_INPUT_E_TRS1_R" subDevName="R"/>
             </item>
             <item portId="0x1b" dev="nope" adaptId="nope" monitType="AUDIO_PORT_BUTT" devName="x"/>
           </input>
           <other/>
           <output>
             <item portId="0x2a" dev="NUVI_AUD_OUTPUT_DEV_HDMI" adaptId="AUDIO_OUTPORT_HDMI1" monitType="AUDIO_PORT_AO_HDMI1"
                   devName="HDMI" phyJack="1" plugDetect="1" gainCtrl="9">
               <sub_item subDev="17" equipId="AUD_OUTPUT_E_HDMI1_L" subDevName="L"/>
             </item>
           </output>
         </audio_device_capacity>)",
         AudioXmlParseDeviceCapacity);
    // Held to the end of the test because the arrays and the records behind them are used right
    // down to the last checks.
    AudmDevCapGuard guard;
    u32 count = 0;
    AudInDeviceCap **in = AudmGetInDeviceCapacitys(&count);
    ASSERT_EQ(2u, count);
    EXPECT_EQ(1, in[0]->valid);
    EXPECT_EQ(0x1au, in[0]->caps.portId);
    EXPECT_EQ(0u, in[0]->caps.dev);
    EXPECT_EQ(32u, in[0]->adaptId);
    EXPECT_EQ(1u, in[0]->monitType);
    EXPECT_STREQ("Line in", in[0]->caps.devName);
    const u32 words[] = {in[0]->caps.phyJack,    in[0]->caps.plugDetect, in[0]->caps.gainCtrl,
                         in[0]->caps.enableCtrl, in[0]->caps.volDisplay, in[0]->caps.micInput};
    for (u32 i = 0; i < 6; i++) {
        EXPECT_EQ(i + 1, words[i]) << i;
    }
    ASSERT_EQ(2u, in[0]->caps.subCount);
    EXPECT_EQ(33u, in[0]->sub[1].subDev);
    EXPECT_EQ(33u, in[0]->sub[1].equipId);
    EXPECT_STREQ("R", in[0]->sub[1].subDevName);
    // An unknown name doesn't drop the record. It is stored with the end value of its table, so
    // code that indexes by these fields has to allow for that value.
    EXPECT_EQ(AUD_INPUT_DEV_NUM, in[1]->caps.dev);
    EXPECT_EQ(AUD_IN_PORT_NUM, in[1]->adaptId);
    EXPECT_EQ(AUD_PORT_TYPE_NUM, in[1]->monitType);

    AudOutDeviceCap **out = AudmGetOutDeviceCapacitys(&count);
    ASSERT_EQ(1u, count);
    EXPECT_EQ(0x2au, out[0]->caps.portId);
    EXPECT_EQ(1u, out[0]->caps.dev);
    EXPECT_EQ(9u, out[0]->adaptId);
    EXPECT_EQ(1u, out[0]->caps.plugDetect);
    ASSERT_EQ(1u, out[0]->caps.subCount);
    EXPECT_EQ(17u, out[0]->sub[0].equipId);

    // Monitored port types in file order; the end value is not listed.
    const u32 *types = AudmGetPortTypeConfig(&count);
    ASSERT_EQ(2u, count);
    EXPECT_EQ(1u, types[0]);
    EXPECT_EQ(10u, types[1]);
}

TEST_F(DevCfgTest, DeviceCapacityKeepsTwentyItemsAndThirtyTwoSubDevices)
{
    // The ports run from 0x100 to 0x118, and the twentieth record must be 0x113, so the surplus is
    // cut at the end. Only the first item gets 40 sub-devices, of which 32 are kept.
    std::string items;
    for (u32 i = 0; i < 25; i++) {
        items += InputItem(0x100 + i, "", i == 0 ? SubItems(40) : "");
    }
    Read("<audio_device_capacity><input>" + items + "</input></audio_device_capacity>", AudioXmlParseDeviceCapacity);
    AudmDevCapGuard guard;
    u32 count = 0;
    AudInDeviceCap **in = AudmGetInDeviceCapacitys(&count);
    ASSERT_EQ(20u, count);
    EXPECT_EQ(0x113u, in[19]->caps.portId);
    EXPECT_EQ(32u, in[0]->caps.subCount);
    EXPECT_STREQ("s31", in[0]->sub[31].subDevName);
    u32 types = 0;
    (void)AudmGetPortTypeConfig(&types);
    // All the items name the same port type, and the list still has 20 entries: it isn't reduced
    // to distinct types, and the five items that found no slot add nothing.
    EXPECT_EQ(20u, types);

    // A second "input" starts again from slot 0.
    Read("<audio_device_capacity><input>" + InputItem(0x7) + "</input></audio_device_capacity>",
         AudioXmlParseDeviceCapacity);
    in = AudmGetInDeviceCapacitys(&count);
    // The other nineteen records of the first reading are gone as well: a new "input" replaces the
    // whole set and isn't merged into it.
    ASSERT_EQ(1u, count);
    EXPECT_EQ(0x7u, in[0]->caps.portId);
}

TEST_F(DevCfgTest, NameTooLongEndsTheInputsOrTheSubDevices)
{
    // The two levels fail differently. An input item with such a name stays in the table with an
    // empty name and its later attributes unread, while a sub-device with such a name isn't
    // counted. In both cases the siblings after it are not read.
    const std::string longName = Repeat('n', 512);
    Read("<audio_device_capacity><input>" + InputItem(0x1) +
             "<item portId=\"0x2\" devName=\"" + longName + "\" phyJack=\"1\"/>" + InputItem(0x3) +
             "</input><output><item portId=\"0x4\" devName=\"o\">"
             "<sub_item subDev=\"1\" subDevName=\"a\"/><sub_item subDev=\"2\" subDevName=\"" + longName + "\"/>"
             "<sub_item subDev=\"3\" subDevName=\"c\"/></item></output></audio_device_capacity>",
         AudioXmlParseDeviceCapacity);
    AudmDevCapGuard guard;
    u32 count = 0;
    AudInDeviceCap **in = AudmGetInDeviceCapacitys(&count);
    ASSERT_EQ(2u, count);  // the item with the long name is kept, the rest is not read
    EXPECT_EQ(0x2u, in[1]->caps.portId);
    EXPECT_STREQ("", in[1]->caps.devName);
    EXPECT_EQ(0u, in[1]->caps.phyJack);
    AudOutDeviceCap **out = AudmGetOutDeviceCapacitys(&count);
    // The outputs are read even though the inputs ended early, so a bad name stops its own list
    // and not the whole element.
    ASSERT_EQ(1u, count);
    EXPECT_EQ(1u, out[0]->caps.subCount);
    EXPECT_TRUE(audxmltest::Traced("copy input devName failed, port[0x2]"));
    EXPECT_TRUE(audxmltest::Traced("copy subDevName failed, subDev[2]"));
}

// ---- record operations ----

AudInDeviceCap InRecord(u32 portId, u32 monitType = 16)
{
    // The rest of the record is zero, including valid, which adding sets to 1. The name is made
    // from the port id so that a reader can tell whether name and id belong to the same record.
    AudInDeviceCap rec = {};
    rec.caps.portId = portId;
    rec.monitType = monitType;
    snprintf(rec.caps.devName, sizeof(rec.caps.devName), "dev-%u", portId);
    return rec;
}

TEST_F(DevCfgTest, AddFillsTheFirstFreeSlotAndDeleteClearsEveryMatch)
{
    // Add and delete both answer with the number of records now held. With the table full, or
    // given a null record, add changes nothing and answers 20 again, so the return value alone
    // doesn't tell a rejected record from a stored one.
    for (u32 i = 0; i < AUD_DEV_CAP_NUM; i++) {
        AudInDeviceCap rec = InRecord(100 + i);
        EXPECT_EQ(i + 1, AudmAddInDeviceCapacity(&rec));
    }
    AudInDeviceCap extra = InRecord(999);
    EXPECT_EQ(20u, AudmAddInDeviceCapacity(&extra));
    EXPECT_EQ(20u, AudmAddInDeviceCapacity(nullptr));
    // Port 105 sits in slot 5, so deleting it leaves a gap there and not at the end. Deleting an
    // unknown port leaves the count at 19, and the next add fills the gap.
    EXPECT_EQ(19u, AudmDeleteInDeviceCapacity(105));
    EXPECT_EQ(19u, AudmDeleteInDeviceCapacity(12345));
    EXPECT_EQ(20u, AudmAddInDeviceCapacity(&extra));
    {
        // The guard is confined to this block so that the lock is free again before the add and
        // delete calls below.
        AudmDevCapGuard guard;
        u32 count = 0;
        AudInDeviceCap **in = AudmGetInDeviceCapacitys(&count);
        ASSERT_EQ(20u, count);
        EXPECT_EQ(999u, in[5]->caps.portId);  // slot order: the freed slot
        EXPECT_EQ(1, in[5]->valid);
    }

    AudOutDeviceCap out = {};
    out.caps.portId = 7;
    EXPECT_EQ(1u, AudmAddOutDeviceCapacity(&out));
    out.caps.portId = 8;
    EXPECT_EQ(2u, AudmAddOutDeviceCapacity(&out));
    // Adding doesn't check for a port already present: 7 is stored twice and the count reaches 3.
    // A single delete then removes both, leaving only 8.
    out.caps.portId = 7;
    EXPECT_EQ(3u, AudmAddOutDeviceCapacity(&out));
    EXPECT_EQ(1u, AudmDeleteOutDeviceCapacity(7));
    AudmDevCapGuard guard;
    u32 count = 0;
    AudOutDeviceCap **outs = AudmGetOutDeviceCapacitys(&count);
    ASSERT_EQ(1u, count);
    EXPECT_EQ(8u, outs[0]->caps.portId);
}

TEST_F(DevCfgTest, UpdateInputDeviceInfoRemovesTheFirstSideTypecRecordWithoutBoardSupport)
{
    const u32 typec3 = AudsGetPortTypeEnum("AUDIO_PORT_AI_TYPEC3");
    AudInDeviceCap a = InRecord(1), b = InRecord(2, typec3), c = InRecord(3, typec3);
    (void)AudmAddInDeviceCapacity(&a);
    (void)AudmAddInDeviceCapacity(&b);
    (void)AudmAddInDeviceCapacity(&c);
    // One call takes out a single record. The third has the same port type as the second and
    // stays.
    AudmUpdateInputDeviceInfo();
    AudmDevCapGuard guard;
    u32 count = 0;
    AudInDeviceCap **in = AudmGetInDeviceCapacitys(&count);
    ASSERT_EQ(2u, count);
    EXPECT_EQ(1u, in[0]->caps.portId);
    EXPECT_EQ(3u, in[1]->caps.portId);
}

// A writer adds and deletes records while a reader walks them under the
// lock: every record the reader sees is whole (its name matches its port).
TEST_F(DevCfgTest, ReaderNeverSeesHalfARecordWhileAWriterChangesTheTable)
{
    constexpr int kRounds = 300;
    std::atomic<bool> done{false};
    std::atomic<int> torn{0};
    std::atomic<int> seen{0};
    std::thread reader([&] {
        while (!done.load()) {
            // The guard covers the whole walk and is released at the end of each round, which
            // gives the writer its turns. Mismatches are only counted here, and the main thread
            // checks the total after the join.
            AudmDevCapGuard guard;
            u32 count = 0;
            AudInDeviceCap **in = AudmGetInDeviceCapacitys(&count);
            for (u32 i = 0; i < count; i++) {
                char want[32];
                snprintf(want, sizeof(want), "dev-%u", in[i]->caps.portId);
                if (strcmp(want, in[i]->caps.devName) != 0 || in[i]->valid != 1) {
                    torn++;
                }
                seen++;
            }
        }
    });
    std::thread writer([&] {
        // Each round uses its own ids, such as 10 to 14 in round 2, and removes them again. The
        // table never holds more than five of these records, so no add is turned away for lack of
        // space.
        for (int round = 0; round < kRounds; round++) {
            for (u32 i = 0; i < 5; i++) {
                AudInDeviceCap rec = InRecord(static_cast<u32>(round * 5) + i);
                (void)AudmAddInDeviceCapacity(&rec);
            }
            for (u32 i = 0; i < 5; i++) {
                (void)AudmDeleteInDeviceCapacity(static_cast<u32>(round * 5) + i);
            }
        }
        // This record stays in the table. If the reader hadn't met any record during the rounds,
        // the wait for seen below would otherwise never end.
        AudInDeviceCap last = InRecord(77);
        (void)AudmAddInDeviceCapacity(&last);
    });
    writer.join();
    // The reader may be stopped only after it has seen a record. Without this wait the test could
    // pass with nothing compared.
    while (seen.load() == 0) {
        std::this_thread::yield();
    }
    done = true;
    reader.join();
    EXPECT_EQ(0, torn.load());
}

// ---- the shipped engine file ----

TEST(DevCfgShippedFileTest, DesktopDevicesAndApaOfTheShippedFile)
{
    // There is no fixture here, so the recording of traces has to be started in the body, before
    // the file is read.
    nuvi::testing::ExpectChildPasses([] {
        audxmltest::RecordTraces();
        const std::string root = NUVI_SOURCE_DIR "/config";
        ASSERT_EQ(NUVI_OM_CUST_OK, NuviOmCustUtilSetCfgPath(root.c_str(), static_cast<u32>(root.size())));
        ASSERT_EQ(AUD_XML_OK, AudmReadXml());
        // The streamed message is evaluated only when the check fails, so front() isn't called on
        // an empty list.
        EXPECT_TRUE(audxmltest::Traces().empty()) << audxmltest::Traces().front();
        AudmDevCapGuard guard;
        u32 count = 0;
        AudInDeviceCap **in = AudmGetInDeviceCapacitys(&count);
        ASSERT_EQ(3u, count);
        const char *const inPorts[] = {"AUDIO_INPORT_SOFT_MIC", "AUDIO_INPORT_SHARE", "AUDIO_INPORT_ULTRA_MIC"};
        for (u32 i = 0; i < 3; i++) {
            EXPECT_STREQ(inPorts[i], AudsGetInPortName(in[i]->adaptId)) << i;
            EXPECT_NE(0u, in[i]->caps.subCount) << i;
            // The end value would mean that the file names an equipment the table doesn't know.
            EXPECT_NE(AUD_INPUT_EQUIP_NUM, in[i]->sub[0].equipId) << i;
            EXPECT_EQ(in[i]->sub[0].equipId, in[i]->sub[0].subDev) << i;
        }
        // The program switches the share input and the ultrasound
        // microphone through its plug-managed devices and finds the latter
        // by name.
        EXPECT_EQ(1u, in[1]->caps.plugDetect);
        EXPECT_EQ(1u, in[2]->caps.plugDetect);
        EXPECT_STREQ("Pontivar", in[1]->caps.devName);
        EXPECT_NE(nullptr, strstr(in[2]->caps.devName, "NuviUltra")) << in[2]->caps.devName;
        // Input ids carry 0xAA on top and lie where a stream connect takes
        // them (low bits from 0x3E8), below the ids the monitor hands out.
        for (u32 i = 0; i < 3; i++) {
            // Both bounds together allow 0xAA0003E8 to 0xAA0004FF, which is 280 ids. The headset
            // output below has the same range with 0xBB on top, while the main output is exempt
            // with id 0.
            EXPECT_LE(0xAA0003E8u, in[i]->caps.portId) << std::hex << in[i]->caps.portId;
            EXPECT_GT(0xAA000500u, in[i]->caps.portId) << std::hex << in[i]->caps.portId;
        }
        AudOutDeviceCap **out = AudmGetOutDeviceCapacitys(&count);
        ASSERT_EQ(2u, count);
        EXPECT_STREQ("AUDIO_OUTPORT_SOFT_SPK", AudsGetOutPortName(out[0]->adaptId));
        EXPECT_EQ(0u, out[0]->caps.portId);  // the main output
        EXPECT_STREQ("AUDIO_OUTPORT_HEADSET", AudsGetOutPortName(out[1]->adaptId));
        EXPECT_LE(0xBB0003E8u, out[1]->caps.portId) << std::hex << out[1]->caps.portId;
        EXPECT_GT(0xBB000500u, out[1]->caps.portId) << std::hex << out[1]->caps.portId;
        const u32 *types = AudmGetPortTypeConfig(&count);
        // Five entries for three inputs and two outputs. 23 appears twice because equal types are
        // kept, and the order counts as well, since whole vectors are compared.
        const std::vector<u32> want = {22, 20, 26, 23, 23};
        EXPECT_EQ(want, std::vector<u32>(types, types + count));
        const AudApaCfgInfo *apa = AudmGetApaCfgInfo();
        ASSERT_EQ(1u, apa->itemCount);
        // 58 is the channel named SOFT_MIC. A split count of 1 means that the file gives the
        // leading mask and gain with no complete group after them.
        EXPECT_EQ(58u, apa->items[0].echoId);
        EXPECT_EQ(0u, apa->items[0].eqType);
        EXPECT_EQ(1u, apa->splitCount);
        EXPECT_EQ(4u, AudmGetAoAnsEqParam()->count);
    });
}

}  // namespace
