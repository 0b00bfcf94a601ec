/*
 * Audio common utilities: the name tables that turn the configuration
 * files' enumeration texts into values and back. Each table is indexed by
 * the value and ends with a row whose index is the table's count and which
 * means none; rows without a name are null.
 */
#include "aud_common.h"

#include <string.h>

namespace {

// Compares row by row from 0 and returns the first index whose text is identical, including letter
// case. A null name, an unknown name and the closing row's own name all return count, so callers
// test for count and can't tell these cases apart.
u32 NameToValue(const char *const *rows, u32 count, const char *name)
{
    if (name == nullptr) {
        return count;
    }
    // The bound includes index count, so rows must hold count + 1 entries, as the tables below are
    // declared.
    for (u32 i = 0; i <= count; i++) {
        // strcmp must not be given a null pointer, so rows without a name are skipped first. No
        // text can therefore yield the index of such a row.
        if (rows[i] != nullptr && strcmp(rows[i], name) == 0) {
            return i;
        }
    }
    return count;
}

// The reverse of NameToValue. A value equal to count is in range and returns the closing row's
// name. Only larger values and null rows return AUD_ENUM_NAME_UNKNOWN. The names are string
// literals, so callers must not free or change them.
const char *ValueToName(const char *const *rows, u32 count, u32 value)
{
    // The range test has to come first, because rows[value] would otherwise be read past the
    // table's end. value is unsigned, so a negative number converted to u32 is caught here as a
    // very large one.
    if (value > count || rows[value] == nullptr) {
        return AUD_ENUM_NAME_UNKNOWN;
    }
    return rows[value];
}


// A row's position is its value, so inserting or removing a row renumbers the rows after it, and
// the index notes are not checked by the compiler. One row too many for the declared size fails to
// compile, but one too few leaves a null at the end. Row 13 is a hole that keeps
// AUDIO_PORT_AI_TYPEC3 at 14. Inputs and outputs are interleaved, so direction can't be told from
// a range of values.
const char *const kPortTypeNames[AUD_PORT_TYPE_NUM + 1] = {
    "AUDIO_PORT_AI_HDAI", /* 0 */
    "AUDIO_PORT_AI_LINEIN", /* 1 */
    "AUDIO_PORT_AI_HDMI1", /* 2 */
    "AUDIO_PORT_AI_HDMI2", /* 3 */
    "AUDIO_PORT_AI_HDMI3", /* 4 */
    "AUDIO_PORT_AI_HDMI4", /* 5 */
    "AUDIO_PORT_AI_MAIN", /* 6 */
    "AUDIO_PORT_AI_TYPEC", /* 7 */
    "AUDIO_PORT_AI_UAC", /* 8 */
    "AUDIO_PORT_AO_LINEOUT", /* 9 */
    "AUDIO_PORT_AO_HDMI1", /* 10 */
    "AUDIO_PORT_AO_HDMI2", /* 11 */
    "AUDIO_PORT_AO_HDMI3", /* 12 */
    nullptr, /* 13 */
    "AUDIO_PORT_AI_TYPEC3", /* 14 */
    "AUDIO_PORT_AO_UAC", /* 15 */
    "AUDIO_PORT_USB_MIC", /* 16 */
    "AUDIO_PORT_USB_SPK", /* 17 */
    "AUDIO_PORT_UAC_PCM", /* 18 */
    "AUDIO_PORT_UAC_OPS", /* 19 */
    "AUDIO_PORT_SHARE", /* 20 */
    "AUDIO_PORT_DOVI", /* 21 */
    "AUDIO_PORT_SOFT_MIC", /* 22 */
    "AUDIO_PORT_SOFT_SPK", /* 23 */
    "AUDIO_PORT_SHARE_KEY", /* 24 */
    "AUDIO_PORT_SOFT_VIRTURE", /* 25 */
    "AUDIO_PORT_ULTRA_MIC", /* 26 */
    "AUDIO_PORT_BUTT",
};

// The closing row is AUDIO_E_PCM_DEV_IN_BUT at 23, with one T, unlike the other tables' closing
// names. Numbered families are consecutive: HDMI_IN_n sits at 3 + n, so HDMI_IN_4 is 7, and
// USB_MICn at 7 + n, so USB_MIC6 is 13.
const char *const kPcmInNames[AUD_PCM_IN_NUM + 1] = {
    "AUDIO_E_PCM_DEV_IIS_IN_1", /* 0 */
    "AUDIO_E_PCM_DEV_IIS_IN_2", /* 1 */
    "AUDIO_E_PCM_DEV_IIS_IN_3", /* 2 */
    "AUDIO_E_PCM_DEV_UAC_IN", /* 3 */
    "AUDIO_E_PCM_DEV_HDMI_IN_1", /* 4 */
    "AUDIO_E_PCM_DEV_HDMI_IN_2", /* 5 */
    "AUDIO_E_PCM_DEV_HDMI_IN_3", /* 6 */
    "AUDIO_E_PCM_DEV_HDMI_IN_4", /* 7 */
    "AUDIO_E_PCM_DEV_USB_MIC1", /* 8 */
    "AUDIO_E_PCM_DEV_USB_MIC2", /* 9 */
    "AUDIO_E_PCM_DEV_USB_MIC3", /* 10 */
    "AUDIO_E_PCM_DEV_USB_MIC4", /* 11 */
    "AUDIO_E_PCM_DEV_USB_MIC5", /* 12 */
    "AUDIO_E_PCM_DEV_USB_MIC6", /* 13 */
    "AUDIO_E_PCM_DEV_BREK_CAST_IN", /* 14 */
    "AUDIO_E_PCM_DEV_OPS_IN", /* 15 */
    "AUDIO_E_PCM_DEV_TYPEC_IN_1", /* 16 */
    "AUDIO_E_PCM_DEV_TYPEC_IN_2", /* 17 */
    "AUDIO_E_PCM_DEV_TYPEC_IN_3", /* 18 */
    "AUDIO_E_PCM_DEV_SHARE", /* 19 */
    "AUDIO_E_PCM_DEV_DOVI_IN", /* 20 */
    "AUDIO_E_PCM_DEV_SOFT_MIC", /* 21 */
    "AUDIO_E_PCM_DEV_ULTRA_MIC", /* 22 */
    "AUDIO_E_PCM_DEV_IN_BUT",
};

// These values are counted separately from the capture table's, so a number means nothing without
// its table: 4 is HDMI_OUT_3 here and HDMI_IN_1 in kPcmInNames. SOFT_OUT (7) and SOFT_SPK_OUT (11)
// are separate devices, as are UAC_OUT (5) and UVAC_OUT (8).
const char *const kPcmOutNames[AUD_PCM_OUT_NUM + 1] = {
    "AUDIO_E_PCM_DEV_IIS_OUT_1", /* 0 */
    "AUDIO_E_PCM_DEV_IIS_OUT_2", /* 1 */
    "AUDIO_E_PCM_DEV_HDMI_OUT_1", /* 2 */
    "AUDIO_E_PCM_DEV_HDMI_OUT_2", /* 3 */
    "AUDIO_E_PCM_DEV_HDMI_OUT_3", /* 4 */
    "AUDIO_E_PCM_DEV_UAC_OUT", /* 5 */
    "AUDIO_E_PCM_DEV_USB_SPK", /* 6 */
    "AUDIO_E_PCM_DEV_SOFT_OUT", /* 7 */
    "AUDIO_E_PCM_DEV_UVAC_OUT", /* 8 */
    "AUDIO_E_PCM_DEV_OPS_OUT", /* 9 */
    "AUDIO_E_PCM_DEV_DOVI_OUT", /* 10 */
    "AUDIO_E_PCM_DEV_SOFT_SPK_OUT", /* 11 */
    "AUDIO_E_PCM_DEV_MAIN_FAKE", /* 12 */
    "AUDIO_E_PCM_DEV_OUT_BUTT",
};

// Rows 14 and 15 have no name but still count, which puts the closing row at 16. Dropping them
// would change the value returned for an unknown name from 16 to 14.
const char *const kInputDevNames[AUD_INPUT_DEV_NUM + 1] = {
    "NUVI_AUD_INPUT_DEV_TRS", /* 0 */
    "NUVI_AUD_INPUT_DEV_HDMI", /* 1 */
    "NUVI_AUD_INPUT_DEV_HDAI", /* 2 */
    "NUVI_AUD_INPUT_DEV_TYPEC", /* 3 */
    "NUVI_AUD_INPUT_DEV_USB_MIC", /* 4 */
    "NUVI_AUD_INPUT_DEV_INNER_MIC", /* 5 */
    "NUVI_AUD_INPUT_DEV_OPS", /* 6 */
    "NUVI_AUD_INPUT_DEV_RCA", /* 7 */
    "NUVI_AUD_INPUT_DEV_XLR", /* 8 */
    "NUVI_AUD_INPUT_DEV_ANDROID", /* 9 */
    "NUVI_AUD_INPUT_DEV_CAST", /* 10 */
    "NUVI_AUD_INPUT_DEV_AUTO_MIC", /* 11 */
    "NUVI_AUD_INPUT_DEV_PROJECTION", /* 12 */
    "NUVI_AUD_INPUT_DEV_SOFT_MIC", /* 13 */
    nullptr, /* 14 */
    nullptr, /* 15 */
    "NUVI_AUD_INPUT_DEV_BUTT",
};

// Rows 11 and 12 are nameless and the closing row is 13. The order differs from the input devices:
// TYPEC is 8 here but 3 there, and OPS is 4 here but 6 there, so a value can't be carried over
// from one table to the other.
const char *const kOutputDevNames[AUD_OUTPUT_DEV_NUM + 1] = {
    "NUVI_AUD_OUTPUT_DEV_TRS", /* 0 */
    "NUVI_AUD_OUTPUT_DEV_HDMI", /* 1 */
    "NUVI_AUD_OUTPUT_DEV_USB_SPK", /* 2 */
    "NUVI_AUD_OUTPUT_DEV_INNER_SPK", /* 3 */
    "NUVI_AUD_OUTPUT_DEV_OPS", /* 4 */
    "NUVI_AUD_OUTPUT_DEV_RCA", /* 5 */
    "NUVI_AUD_OUTPUT_DEV_LOCAL_OUT", /* 6 */
    "NUVI_AUD_OUTPUT_DEV_ANDROID", /* 7 */
    "NUVI_AUD_OUTPUT_DEV_TYPEC", /* 8 */
    "NUVI_AUD_OUTPUT_DEV_SUBMIX", /* 9 */
    "NUVI_AUD_OUTPUT_DEV_SOFT_SPK", /* 10 */
    nullptr, /* 11 */
    nullptr, /* 12 */
    "NUVI_AUD_OUTPUT_DEV_BUTT",
};

// These texts carry no common prefix, and a prefixed name is not found. The HDMI rows number from
// 0 and the RAC rows from 1: HDMI_OUTn is 3 + n, so HDMI_OUT2 is 5, while RAC_OUTn is 5 + n, so
// RAC_OUT1 is 6.
const char *const kAoOutputTypeNames[AUD_AO_OUTPUT_TYPE_NUM + 1] = {
    "INNER_SPK", /* 0 */
    "LINE_OUT", /* 1 */
    "USB_SPK", /* 2 */
    "HDMI_OUT0", /* 3 */
    "HDMI_OUT1", /* 4 */
    "HDMI_OUT2", /* 5 */
    "RAC_OUT1", /* 6 */
    "RAC_OUT2", /* 7 */
    "SEND_MASTER", /* 8 */
    "SOFT_SPK", /* 9 */
    "SCO_OUT", /* 10 */
    "OUT_BUTT",
};

// The smallest table: 0 and 1 are real values, and 2 is the closing row, which is also the answer
// for a name that is not found.
const char *const kInDataTypeNames[AUD_IN_DATA_TYPE_NUM + 1] = {
    "AUD_E_MIC_DATA", /* 0 */
    "AUD_E_LINEIN_DATA", /* 1 */
    "AUD_E_DATA_BUTT",
};

// Most families can be computed: MICn is n - 1, USBn is 23 + n, TRSn is 31 + n, HDMIn is 44 + n.
// MICARRa_b is 36 + 3 * (a - 1) + (b - 1), so MICARR3_2 is 36 + 6 + 1 = 43. DECnn is 66 + nn with
// two digits in the text, so DEC01 is 67 while DEC1 is not found and gives 97. The first Type-C
// row is written TYPE_C, the later ones TYPEC2 and TYPEC3.
const char *const kInPortNames[AUD_IN_PORT_NUM + 1] = {
    "AUDIO_INPORT_MIC1", /* 0 */
    "AUDIO_INPORT_MIC2", /* 1 */
    "AUDIO_INPORT_MIC3", /* 2 */
    "AUDIO_INPORT_MIC4", /* 3 */
    "AUDIO_INPORT_MIC5", /* 4 */
    "AUDIO_INPORT_MIC6", /* 5 */
    "AUDIO_INPORT_MIC7", /* 6 */
    "AUDIO_INPORT_MIC8", /* 7 */
    "AUDIO_INPORT_MIC9", /* 8 */
    "AUDIO_INPORT_MIC10", /* 9 */
    "AUDIO_INPORT_MIC11", /* 10 */
    "AUDIO_INPORT_MIC12", /* 11 */
    "AUDIO_INPORT_MIC13", /* 12 */
    "AUDIO_INPORT_MIC14", /* 13 */
    "AUDIO_INPORT_MIC15", /* 14 */
    "AUDIO_INPORT_MIC16", /* 15 */
    "AUDIO_INPORT_MIC17", /* 16 */
    "AUDIO_INPORT_MIC18", /* 17 */
    "AUDIO_INPORT_MIC19", /* 18 */
    "AUDIO_INPORT_MIC20", /* 19 */
    "AUDIO_INPORT_MIC21", /* 20 */
    "AUDIO_INPORT_MIC22", /* 21 */
    "AUDIO_INPORT_MIC23", /* 22 */
    "AUDIO_INPORT_MIC24", /* 23 */
    "AUDIO_INPORT_USB1", /* 24 */
    "AUDIO_INPORT_USB2", /* 25 */
    "AUDIO_INPORT_USB3", /* 26 */
    "AUDIO_INPORT_USB4", /* 27 */
    "AUDIO_INPORT_USB5", /* 28 */
    "AUDIO_INPORT_USB6", /* 29 */
    "AUDIO_INPORT_SOFT_MIC", /* 30 */
    "AUDIO_INPORT_AUTO_MIC", /* 31 */
    "AUDIO_INPORT_TRS1", /* 32 */
    "AUDIO_INPORT_TRS2", /* 33 */
    "AUDIO_INPORT_TRS3", /* 34 */
    "AUDIO_INPORT_RCA", /* 35 */
    "AUDIO_INPORT_MICARR1_1", /* 36 */
    "AUDIO_INPORT_MICARR1_2", /* 37 */
    "AUDIO_INPORT_MICARR1_3", /* 38 */
    "AUDIO_INPORT_MICARR2_1", /* 39 */
    "AUDIO_INPORT_MICARR2_2", /* 40 */
    "AUDIO_INPORT_MICARR2_3", /* 41 */
    "AUDIO_INPORT_MICARR3_1", /* 42 */
    "AUDIO_INPORT_MICARR3_2", /* 43 */
    "AUDIO_INPORT_MICARR3_3", /* 44 */
    "AUDIO_INPORT_HDMI1", /* 45 */
    "AUDIO_INPORT_HDMI2", /* 46 */
    "AUDIO_INPORT_HDMI3", /* 47 */
    "AUDIO_INPORT_HDMI4", /* 48 */
    "AUDIO_INPORT_ANDROID", /* 49 */
    "AUDIO_INPORT_CAST", /* 50 */
    "AUDIO_INPORT_SCO", /* 51 */
    "AUDIO_INPORT_UAC", /* 52 */
    "AUDIO_INPORT_TYPE_C", /* 53 */
    "AUDIO_INPORT_TYPEC2", /* 54 */
    "AUDIO_INPORT_TYPEC3", /* 55 */
    "AUDIO_INPORT_OPS", /* 56 */
    "AUDIO_INPORT_SOFT", /* 57 */
    "AUDIO_INPORT_SHARE", /* 58 */
    "AUDIO_INPORT_DOVI", /* 59 */
    "AUDIO_INPORT_ULTRA_MIC", /* 60 */
    "AUDIO_INPORT_WA", /* 61 */
    "AUDIO_INPORT_WA2", /* 62 */
    "AUDIO_INPORT_LOOP", /* 63 */
    "AUDIO_INPORT_LOCALIN", /* 64 */
    "AUDIO_INPORT_MIN_LTN", /* 65 */
    "AUDIO_INPORT_MOUT_LTN", /* 66 */
    "AUDIO_INPORT_DEC01", /* 67 */
    "AUDIO_INPORT_DEC02", /* 68 */
    "AUDIO_INPORT_DEC03", /* 69 */
    "AUDIO_INPORT_DEC04", /* 70 */
    "AUDIO_INPORT_DEC05", /* 71 */
    "AUDIO_INPORT_DEC06", /* 72 */
    "AUDIO_INPORT_DEC07", /* 73 */
    "AUDIO_INPORT_DEC08", /* 74 */
    "AUDIO_INPORT_DEC09", /* 75 */
    "AUDIO_INPORT_DEC10", /* 76 */
    "AUDIO_INPORT_DEC11", /* 77 */
    "AUDIO_INPORT_DEC12", /* 78 */
    "AUDIO_INPORT_DEC13", /* 79 */
    "AUDIO_INPORT_DEC14", /* 80 */
    "AUDIO_INPORT_DEC15", /* 81 */
    "AUDIO_INPORT_DEC16", /* 82 */
    "AUDIO_INPORT_DEC17", /* 83 */
    "AUDIO_INPORT_DEC18", /* 84 */
    "AUDIO_INPORT_DEC19", /* 85 */
    "AUDIO_INPORT_DEC20", /* 86 */
    "AUDIO_INPORT_DEC21", /* 87 */
    "AUDIO_INPORT_DEC22", /* 88 */
    "AUDIO_INPORT_DEC23", /* 89 */
    "AUDIO_INPORT_DEC24", /* 90 */
    "AUDIO_INPORT_DEC25", /* 91 */
    "AUDIO_INPORT_DEC26", /* 92 */
    "AUDIO_INPORT_DEC27", /* 93 */
    "AUDIO_INPORT_DEC28", /* 94 */
    "AUDIO_INPORT_DEC29", /* 95 */
    "AUDIO_INPORT_DEC30", /* 96 */
    "AUDIO_INPORT_BUTT",
};

// STREAMn is 24 + n, from 25 for STREAM1 to 54 for STREAM30, and is written without a leading
// zero, unlike the DEC input ports. TRSn is 5 + n and HDMIn is 8 + n. The closing row is 55.
const char *const kOutPortNames[AUD_OUT_PORT_NUM + 1] = {
    "AUDIO_OUTPORT_MAIN", /* 0 */
    "AUDIO_OUTPORT_AUXOUT", /* 1 */
    "AUDIO_OUTPORT_COMPOUND", /* 2 */
    "AUDIO_OUTPORT_LOCAL_AUX", /* 3 */
    "AUDIO_OUTPORT_RCA1", /* 4 */
    "AUDIO_OUTPORT_RCA2", /* 5 */
    "AUDIO_OUTPORT_TRS1", /* 6 */
    "AUDIO_OUTPORT_TRS2", /* 7 */
    "AUDIO_OUTPORT_TRS3", /* 8 */
    "AUDIO_OUTPORT_HDMI1", /* 9 */
    "AUDIO_OUTPORT_HDMI2", /* 10 */
    "AUDIO_OUTPORT_HDMI3", /* 11 */
    "AUDIO_OUTPORT_HEADSET", /* 12 */
    "AUDIO_OUTPORT_USB_SPK", /* 13 */
    "AUDIO_OUTPORT_INNER_SPK", /* 14 */
    "AUDIO_OUTPORT_UAC", /* 15 */
    "AUDIO_OUTPORT_OPS", /* 16 */
    "AUDIO_OUTPORT_DOVI", /* 17 */
    "AUDIO_OUTPORT_SOFT_SPK", /* 18 */
    "AUDIO_OUTPORT_ANDROID", /* 19 */
    "AUDIO_OUTPORT_LOCAL_ALL", /* 20 */
    "AUDIO_OUTPORT_UVAC", /* 21 */
    "AUDIO_OUTPORT_SOFT_JVQA", /* 22 */
    "AUDIO_OUTPORT_SUBMIX", /* 23 */
    "AUDIO_OUTPORT_SCO", /* 24 */
    "AUDIO_OUTPORT_STREAM1", /* 25 */
    "AUDIO_OUTPORT_STREAM2", /* 26 */
    "AUDIO_OUTPORT_STREAM3", /* 27 */
    "AUDIO_OUTPORT_STREAM4", /* 28 */
    "AUDIO_OUTPORT_STREAM5", /* 29 */
    "AUDIO_OUTPORT_STREAM6", /* 30 */
    "AUDIO_OUTPORT_STREAM7", /* 31 */
    "AUDIO_OUTPORT_STREAM8", /* 32 */
    "AUDIO_OUTPORT_STREAM9", /* 33 */
    "AUDIO_OUTPORT_STREAM10", /* 34 */
    "AUDIO_OUTPORT_STREAM11", /* 35 */
    "AUDIO_OUTPORT_STREAM12", /* 36 */
    "AUDIO_OUTPORT_STREAM13", /* 37 */
    "AUDIO_OUTPORT_STREAM14", /* 38 */
    "AUDIO_OUTPORT_STREAM15", /* 39 */
    "AUDIO_OUTPORT_STREAM16", /* 40 */
    "AUDIO_OUTPORT_STREAM17", /* 41 */
    "AUDIO_OUTPORT_STREAM18", /* 42 */
    "AUDIO_OUTPORT_STREAM19", /* 43 */
    "AUDIO_OUTPORT_STREAM20", /* 44 */
    "AUDIO_OUTPORT_STREAM21", /* 45 */
    "AUDIO_OUTPORT_STREAM22", /* 46 */
    "AUDIO_OUTPORT_STREAM23", /* 47 */
    "AUDIO_OUTPORT_STREAM24", /* 48 */
    "AUDIO_OUTPORT_STREAM25", /* 49 */
    "AUDIO_OUTPORT_STREAM26", /* 50 */
    "AUDIO_OUTPORT_STREAM27", /* 51 */
    "AUDIO_OUTPORT_STREAM28", /* 52 */
    "AUDIO_OUTPORT_STREAM29", /* 53 */
    "AUDIO_OUTPORT_STREAM30", /* 54 */
    "AUDIO_OUTPORT_BUTT",
};

// Rows 0 to 31 run parallel to kInPortNames, microphones first, then USB, then the soft and auto
// microphones. From 32 on a stereo source takes one row per channel, so the numbers part: TRS2 is
// port 33 but equipment 34 and 35. HDMIn_L is 48 + 2n and DECnn_L is 96 + 2 * nn, with R one
// higher, so DEC30_R is 157. Row 49 is a hole, SCO has a left row only, and the closing row is
// 158.
const char *const kInputEquipNames[AUD_INPUT_EQUIP_NUM + 1] = {
    "AUD_INPUT_E_MIC1", /* 0 */
    "AUD_INPUT_E_MIC2", /* 1 */
    "AUD_INPUT_E_MIC3", /* 2 */
    "AUD_INPUT_E_MIC4", /* 3 */
    "AUD_INPUT_E_MIC5", /* 4 */
    "AUD_INPUT_E_MIC6", /* 5 */
    "AUD_INPUT_E_MIC7", /* 6 */
    "AUD_INPUT_E_MIC8", /* 7 */
    "AUD_INPUT_E_MIC9", /* 8 */
    "AUD_INPUT_E_MIC10", /* 9 */
    "AUD_INPUT_E_MIC11", /* 10 */
    "AUD_INPUT_E_MIC12", /* 11 */
    "AUD_INPUT_E_MIC13", /* 12 */
    "AUD_INPUT_E_MIC14", /* 13 */
    "AUD_INPUT_E_MIC15", /* 14 */
    "AUD_INPUT_E_MIC16", /* 15 */
    "AUD_INPUT_E_MIC17", /* 16 */
    "AUD_INPUT_E_MIC18", /* 17 */
    "AUD_INPUT_E_MIC19", /* 18 */
    "AUD_INPUT_E_MIC20", /* 19 */
    "AUD_INPUT_E_MIC21", /* 20 */
    "AUD_INPUT_E_MIC22", /* 21 */
    "AUD_INPUT_E_MIC23", /* 22 */
    "AUD_INPUT_E_MIC24", /* 23 */
    "AUD_INPUT_E_USB1", /* 24 */
    "AUD_INPUT_E_USB2", /* 25 */
    "AUD_INPUT_E_USB3", /* 26 */
    "AUD_INPUT_E_USB4", /* 27 */
    "AUD_INPUT_E_USB5", /* 28 */
    "AUD_INPUT_E_USB6", /* 29 */
    "AUD_INPUT_E_SOFT_MIC_1", /* 30 */
    "AUD_INPUT_E_AUTO_MIC", /* 31 */
    "AUD_INPUT_E_TRS1_L", /* 32 */
    "AUD_INPUT_E_TRS1_R", /* 33 */
    "AUD_INPUT_E_TRS2_L", /* 34 */
    "AUD_INPUT_E_TRS2_R", /* 35 */
    "AUD_INPUT_E_TRS3_L", /* 36 */
    "AUD_INPUT_E_TRS3_R", /* 37 */
    "AUD_INPUT_E_RCA_L", /* 38 */
    "AUD_INPUT_E_RCA_R", /* 39 */
    "AUD_INPUT_E_MICARR1_1", /* 40 */
    "AUD_INPUT_E_MICARR1_2", /* 41 */
    "AUD_INPUT_E_MICARR1_3", /* 42 */
    "AUD_INPUT_E_MICARR2_1", /* 43 */
    "AUD_INPUT_E_MICARR2_2", /* 44 */
    "AUD_INPUT_E_MICARR2_3", /* 45 */
    "AUD_INPUT_E_MICARR3_1", /* 46 */
    "AUD_INPUT_E_MICARR3_2", /* 47 */
    "AUD_INPUT_E_MICARR3_3", /* 48 */
    nullptr, /* 49 */
    "AUD_INPUT_E_HDMI1_L", /* 50 */
    "AUD_INPUT_E_HDMI1_R", /* 51 */
    "AUD_INPUT_E_HDMI2_L", /* 52 */
    "AUD_INPUT_E_HDMI2_R", /* 53 */
    "AUD_INPUT_E_HDMI3_L", /* 54 */
    "AUD_INPUT_E_HDMI3_R", /* 55 */
    "AUD_INPUT_E_HDMI4_L", /* 56 */
    "AUD_INPUT_E_HDMI4_R", /* 57 */
    "AUD_INPUT_E_ANDROID_L", /* 58 */
    "AUD_INPUT_E_ANDROID_R", /* 59 */
    "AUD_INPUT_E_CAST_L", /* 60 */
    "AUD_INPUT_E_CAST_R", /* 61 */
    "AUD_INPUT_E_SCO_L", /* 62 */
    "AUD_INPUT_E_UAC_L", /* 63 */
    "AUD_INPUT_E_UAC_R", /* 64 */
    "AUD_INPUT_E_TYPEC_L", /* 65 */
    "AUD_INPUT_E_TYPEC_R", /* 66 */
    "AUD_INPUT_E_TYPEC2_L", /* 67 */
    "AUD_INPUT_E_TYPEC2_R", /* 68 */
    "AUD_INPUT_E_TYPEC3_L", /* 69 */
    "AUD_INPUT_E_TYPEC3_R", /* 70 */
    "AUD_INPUT_E_OPS_L", /* 71 */
    "AUD_INPUT_E_OPS_R", /* 72 */
    "AUD_INPUT_E_SOFT_L", /* 73 */
    "AUD_INPUT_E_SOFT_R", /* 74 */
    "AUD_INPUT_E_SHARE_L", /* 75 */
    "AUD_INPUT_E_SHARE_R", /* 76 */
    "AUD_INPUT_E_DOVI_L", /* 77 */
    "AUD_INPUT_E_DOVI_R", /* 78 */
    "AUD_INPUT_E_ULTRA_MIC", /* 79 */
    "AUD_INPUT_E_WA_L", /* 80 */
    "AUD_INPUT_E_WA_R", /* 81 */
    "AUD_INPUT_E_WA2_L", /* 82 */
    "AUD_INPUT_E_WA2_R", /* 83 */
    "AUD_INPUT_E_RCV_L", /* 84 */
    "AUD_INPUT_E_RCV_C", /* 85 */
    "AUD_INPUT_E_RCV_R", /* 86 */
    "AUD_INPUT_E_LOOP_L", /* 87 */
    "AUD_INPUT_E_LOOP_C", /* 88 */
    "AUD_INPUT_E_LOOP_R", /* 89 */
    "AUD_INPUT_E_LOCALIN_L", /* 90 */
    "AUD_INPUT_E_LOCALIN_C", /* 91 */
    "AUD_INPUT_E_LOCALIN_R", /* 92 */
    "AUD_INPUT_E_MIN_LTN", /* 93 */
    "AUD_INPUT_E_MOUT_LTN", /* 94 */
    "AUD_INPUT_E_TTS", /* 95 */
    "AUD_INPUT_E_PCM", /* 96 */
    "AUD_INPUT_E_COMPOUND", /* 97 */
    "AUD_INPUT_E_DEC01_L", /* 98 */
    "AUD_INPUT_E_DEC01_R", /* 99 */
    "AUD_INPUT_E_DEC02_L", /* 100 */
    "AUD_INPUT_E_DEC02_R", /* 101 */
    "AUD_INPUT_E_DEC03_L", /* 102 */
    "AUD_INPUT_E_DEC03_R", /* 103 */
    "AUD_INPUT_E_DEC04_L", /* 104 */
    "AUD_INPUT_E_DEC04_R", /* 105 */
    "AUD_INPUT_E_DEC05_L", /* 106 */
    "AUD_INPUT_E_DEC05_R", /* 107 */
    "AUD_INPUT_E_DEC06_L", /* 108 */
    "AUD_INPUT_E_DEC06_R", /* 109 */
    "AUD_INPUT_E_DEC07_L", /* 110 */
    "AUD_INPUT_E_DEC07_R", /* 111 */
    "AUD_INPUT_E_DEC08_L", /* 112 */
    "AUD_INPUT_E_DEC08_R", /* 113 */
    "AUD_INPUT_E_DEC09_L", /* 114 */
    "AUD_INPUT_E_DEC09_R", /* 115 */
    "AUD_INPUT_E_DEC10_L", /* 116 */
    "AUD_INPUT_E_DEC10_R", /* 117 */
    "AUD_INPUT_E_DEC11_L", /* 118 */
    "AUD_INPUT_E_DEC11_R", /* 119 */
    "AUD_INPUT_E_DEC12_L", /* 120 */
    "AUD_INPUT_E_DEC12_R", /* 121 */
    "AUD_INPUT_E_DEC13_L", /* 122 */
    "AUD_INPUT_E_DEC13_R", /* 123 */
    "AUD_INPUT_E_DEC14_L", /* 124 */
    "AUD_INPUT_E_DEC14_R", /* 125 */
    "AUD_INPUT_E_DEC15_L", /* 126 */
    "AUD_INPUT_E_DEC15_R", /* 127 */
    "AUD_INPUT_E_DEC16_L", /* 128 */
    "AUD_INPUT_E_DEC16_R", /* 129 */
    "AUD_INPUT_E_DEC17_L", /* 130 */
    "AUD_INPUT_E_DEC17_R", /* 131 */
    "AUD_INPUT_E_DEC18_L", /* 132 */
    "AUD_INPUT_E_DEC18_R", /* 133 */
    "AUD_INPUT_E_DEC19_L", /* 134 */
    "AUD_INPUT_E_DEC19_R", /* 135 */
    "AUD_INPUT_E_DEC20_L", /* 136 */
    "AUD_INPUT_E_DEC20_R", /* 137 */
    "AUD_INPUT_E_DEC21_L", /* 138 */
    "AUD_INPUT_E_DEC21_R", /* 139 */
    "AUD_INPUT_E_DEC22_L", /* 140 */
    "AUD_INPUT_E_DEC22_R", /* 141 */
    "AUD_INPUT_E_DEC23_L", /* 142 */
    "AUD_INPUT_E_DEC23_R", /* 143 */
    "AUD_INPUT_E_DEC24_L", /* 144 */
    "AUD_INPUT_E_DEC24_R", /* 145 */
    "AUD_INPUT_E_DEC25_L", /* 146 */
    "AUD_INPUT_E_DEC25_R", /* 147 */
    "AUD_INPUT_E_DEC26_L", /* 148 */
    "AUD_INPUT_E_DEC26_R", /* 149 */
    "AUD_INPUT_E_DEC27_L", /* 150 */
    "AUD_INPUT_E_DEC27_R", /* 151 */
    "AUD_INPUT_E_DEC28_L", /* 152 */
    "AUD_INPUT_E_DEC28_R", /* 153 */
    "AUD_INPUT_E_DEC29_L", /* 154 */
    "AUD_INPUT_E_DEC29_R", /* 155 */
    "AUD_INPUT_E_DEC30_L", /* 156 */
    "AUD_INPUT_E_DEC30_R", /* 157 */
    "AUD_INPUT_E_BUTT",
};

// Channels have rows of their own here, too, but not in one pattern: MAINOUT runs L, C, R, the SPK
// rows are split into low and high for each side, and LOCAL_AUXOUT has only R. TRSn_L is 9 + 2n
// and HDMIn_L is 15 + 2n, so HDMI3_L is 21. A stream takes a single row at 44 + n, which is 20
// above its output port: STREAM1 is 45 here and 25 there. The closing row is 78.
const char *const kOutputEquipNames[AUD_OUTPUT_EQUIP_NUM + 1] = {
    "AUD_OUTPUT_E_MAINOUT_L", /* 0 */
    "AUD_OUTPUT_E_MAINOUT_C", /* 1 */
    "AUD_OUTPUT_E_MAINOUT_R", /* 2 */
    "AUD_OUTPUT_E_AUXOUT_L", /* 3 */
    "AUD_OUTPUT_E_AUXOUT_R", /* 4 */
    "AUD_OUTPUT_E_COMPOUND", /* 5 */
    "AUD_OUTPUT_E_LOCAL_AUXOUT_R", /* 6 */
    "AUD_OUTPUT_E_RCA1_L", /* 7 */
    "AUD_OUTPUT_E_RCA1_R", /* 8 */
    "AUD_OUTPUT_E_RCA2_L", /* 9 */
    "AUD_OUTPUT_E_RCA2_R", /* 10 */
    "AUD_OUTPUT_E_TRS1_L", /* 11 */
    "AUD_OUTPUT_E_TRS1_R", /* 12 */
    "AUD_OUTPUT_E_TRS2_L", /* 13 */
    "AUD_OUTPUT_E_TRS2_R", /* 14 */
    "AUD_OUTPUT_E_TRS3_L", /* 15 */
    "AUD_OUTPUT_E_TRS3_R", /* 16 */
    "AUD_OUTPUT_E_HDMI1_L", /* 17 */
    "AUD_OUTPUT_E_HDMI1_R", /* 18 */
    "AUD_OUTPUT_E_HDMI2_L", /* 19 */
    "AUD_OUTPUT_E_HDMI2_R", /* 20 */
    "AUD_OUTPUT_E_HDMI3_L", /* 21 */
    "AUD_OUTPUT_E_HDMI3_R", /* 22 */
    "AUD_OUTPUT_E_HEADSET_L", /* 23 */
    "AUD_OUTPUT_E_HEADSET_R", /* 24 */
    "AUD_OUTPUT_E_USB_SPK_L", /* 25 */
    "AUD_OUTPUT_E_USB_SPK_R", /* 26 */
    "AUD_OUTPUT_E_SPK_L_LOW", /* 27 */
    "AUD_OUTPUT_E_SPK_L_HIGH", /* 28 */
    "AUD_OUTPUT_E_SPK_R_LOW", /* 29 */
    "AUD_OUTPUT_E_SPK_R_HIGH", /* 30 */
    "AUD_OUTPUT_E_UAC_L", /* 31 */
    "AUD_OUTPUT_E_UAC_R", /* 32 */
    "AUD_OUTPUT_E_OPS_L", /* 33 */
    "AUD_OUTPUT_E_OPS_R", /* 34 */
    "AUD_OUTPUT_E_ANDROID_L", /* 35 */
    "AUD_OUTPUT_E_ANDROID_R", /* 36 */
    "AUD_OUTPUT_E_ALL", /* 37 */
    "AUD_OUTPUT_E_DOVI_L", /* 38 */
    "AUD_OUTPUT_E_DOVI_R", /* 39 */
    "AUD_OUTPUT_E_SOFT_SPK_L", /* 40 */
    "AUD_OUTPUT_E_SOFT_SPK_R", /* 41 */
    "AUD_OUTPUT_E_UVAC_L", /* 42 */
    "AUD_OUTPUT_E_UVAC_R", /* 43 */
    "AUD_OUTPUT_E_SOFT_JVQA", /* 44 */
    "AUD_OUTPUT_E_STREAM1", /* 45 */
    "AUD_OUTPUT_E_STREAM2", /* 46 */
    "AUD_OUTPUT_E_STREAM3", /* 47 */
    "AUD_OUTPUT_E_STREAM4", /* 48 */
    "AUD_OUTPUT_E_STREAM5", /* 49 */
    "AUD_OUTPUT_E_STREAM6", /* 50 */
    "AUD_OUTPUT_E_STREAM7", /* 51 */
    "AUD_OUTPUT_E_STREAM8", /* 52 */
    "AUD_OUTPUT_E_STREAM9", /* 53 */
    "AUD_OUTPUT_E_STREAM10", /* 54 */
    "AUD_OUTPUT_E_STREAM11", /* 55 */
    "AUD_OUTPUT_E_STREAM12", /* 56 */
    "AUD_OUTPUT_E_STREAM13", /* 57 */
    "AUD_OUTPUT_E_STREAM14", /* 58 */
    "AUD_OUTPUT_E_STREAM15", /* 59 */
    "AUD_OUTPUT_E_STREAM16", /* 60 */
    "AUD_OUTPUT_E_STREAM17", /* 61 */
    "AUD_OUTPUT_E_STREAM18", /* 62 */
    "AUD_OUTPUT_E_STREAM19", /* 63 */
    "AUD_OUTPUT_E_STREAM20", /* 64 */
    "AUD_OUTPUT_E_STREAM21", /* 65 */
    "AUD_OUTPUT_E_STREAM22", /* 66 */
    "AUD_OUTPUT_E_STREAM23", /* 67 */
    "AUD_OUTPUT_E_STREAM24", /* 68 */
    "AUD_OUTPUT_E_STREAM25", /* 69 */
    "AUD_OUTPUT_E_STREAM26", /* 70 */
    "AUD_OUTPUT_E_STREAM27", /* 71 */
    "AUD_OUTPUT_E_STREAM28", /* 72 */
    "AUD_OUTPUT_E_STREAM29", /* 73 */
    "AUD_OUTPUT_E_STREAM30", /* 74 */
    "AUD_OUTPUT_E_SUBMIX_L", /* 75 */
    "AUD_OUTPUT_E_SUBMIX_R", /* 76 */
    "AUD_OUTPUT_E_SCO_L", /* 77 */
    "AUD_OUTPUT_E_BUTT",
};

}  // namespace

extern "C" {

// AUDIO_PORT_AO_HDMI1 gives 10. A result of 27 means none and must not be used as a port.
u32 AudsGetPortTypeEnum(const char *name)
{
    return NameToValue(kPortTypeNames, AUD_PORT_TYPE_NUM, name);
}

// 14 gives AUDIO_PORT_AI_TYPEC3, the hole 13 gives AUD_ENUM_NAME_UNKNOWN, 27 still gives
// AUDIO_PORT_BUTT, and 28 is unknown again.
const char *AudsGetPortTypeEnumName(u32 value)
{
    return ValueToName(kPortTypeNames, AUD_PORT_TYPE_NUM, value);
}

// Searches the capture devices only. A playback name such as AUDIO_E_PCM_DEV_UAC_OUT gives 23,
// like any other unknown text.
u32 AudsGetPcmInIdEnum(const char *name)
{
    return NameToValue(kPcmInNames, AUD_PCM_IN_NUM, name);
}

// The table has no holes, so the values 0 to 23 all have a name and only larger ones are unknown.
const char *AudsGetPcmInEnumName(u32 value)
{
    return ValueToName(kPcmInNames, AUD_PCM_IN_NUM, value);
}

// AUDIO_E_PCM_DEV_USB_SPK gives 6. The none value is 13 here, not the 23 of the capture devices,
// so each result must be tested against its own table's count.
u32 AudsGetPcmOutIdEnum(const char *name)
{
    return NameToValue(kPcmOutNames, AUD_PCM_OUT_NUM, name);
}

// 12 gives AUDIO_E_PCM_DEV_MAIN_FAKE, the last real device, and 13 the closing name.
const char *AudsGetPcmOutEnumName(u32 value)
{
    return ValueToName(kPcmOutNames, AUD_PCM_OUT_NUM, value);
}

// NUVI_AUD_INPUT_DEV_SOFT_MIC gives 13, the highest value a device name can return; the next
// possible result is 16 for none.
u32 AudsGetInputDevEnum(const char *name)
{
    return NameToValue(kInputDevNames, AUD_INPUT_DEV_NUM, name);
}

// 14 and 15 are within range but nameless, so they read as unknown although the larger 16 returns
// NUVI_AUD_INPUT_DEV_BUTT.
const char *AudsGetInputDevEnumName(u32 value)
{
    return ValueToName(kInputDevNames, AUD_INPUT_DEV_NUM, value);
}

// The full text is needed, prefix included: NUVI_AUD_OUTPUT_DEV_RCA gives 5, and plain RCA gives
// 13.
u32 AudsGetOutputDevEnum(const char *name)
{
    return NameToValue(kOutputDevNames, AUD_OUTPUT_DEV_NUM, name);
}

// Going from value to name and back returns the same value for 0 to 10 and 13. For 11 and 12 the
// name is AUD_ENUM_NAME_UNKNOWN, which leads back to neither.
const char *AudsGetOutputDevEnumName(u32 value)
{
    return ValueToName(kOutputDevNames, AUD_OUTPUT_DEV_NUM, value);
}

// USB_SPK gives 2. The device name NUVI_AUD_OUTPUT_DEV_USB_SPK is not a match here and gives 11.
u32 AudsGetAoOutputTypeEnum(const char *name)
{
    return NameToValue(kAoOutputTypeNames, AUD_AO_OUTPUT_TYPE_NUM, name);
}

// 3 gives HDMI_OUT0, since the first HDMI row is numbered 0; 11 gives OUT_BUTT.
const char *AudsGetAoOutputTypeName(u32 value)
{
    return ValueToName(kAoOutputTypeNames, AUD_AO_OUTPUT_TYPE_NUM, value);
}

// AUD_E_LINEIN_DATA gives 1. A null name gives 2, so a missing setting is not mistaken for
// microphone data at 0.
u32 AudsGetInDataTypeEnum(const char *name)
{
    return NameToValue(kInDataTypeNames, AUD_IN_DATA_TYPE_NUM, name);
}

// 2 gives AUD_E_DATA_BUTT and 3 or more gives AUD_ENUM_NAME_UNKNOWN, so a none value can be told
// from a corrupt one in a log.
const char *AudsGetInDataTypeName(u32 value)
{
    return ValueToName(kInDataTypeNames, AUD_IN_DATA_TYPE_NUM, value);
}

// AUDIO_INPORT_ANDROID gives 49 after 50 comparisons, and an unknown name walks all 98 rows, so a
// caller that needs a value often does better to keep it.
u32 AudsGetInPortEnum(const char *name)
{
    return NameToValue(kInPortNames, AUD_IN_PORT_NUM, name);
}

// A direct index, so its cost does not grow with the table: 96 gives AUDIO_INPORT_DEC30 and 97
// AUDIO_INPORT_BUTT.
const char *AudsGetInPortName(u32 value)
{
    return ValueToName(kInPortNames, AUD_IN_PORT_NUM, value);
}

// AUDIO_OUTPORT_STREAM10 gives 34. Whole texts are compared, so it is not confused with STREAM1 at
// 25.
u32 AudsGetOutPortEnum(const char *name)
{
    return NameToValue(kOutPortNames, AUD_OUT_PORT_NUM, name);
}

// 21 gives AUDIO_OUTPORT_UVAC and 15 AUDIO_OUTPORT_UAC, two ports whose names differ by one
// letter.
const char *AudsGetOutPortName(u32 value)
{
    return ValueToName(kOutPortNames, AUD_OUT_PORT_NUM, value);
}

// Expects a channel's name, not a port's: AUD_INPUT_E_HDMI1_L gives 50, while AUDIO_INPORT_HDMI1
// gives 158.
u32 AudsGetInputEquipEnum(const char *name)
{
    return NameToValue(kInputEquipNames, AUD_INPUT_EQUIP_NUM, name);
}

// 49 is unknown because of the hole, though 48 and 50 have names, so a loop over the values must
// not stop at the first unknown one.
const char *AudsGetInputEquipEnumName(u32 value)
{
    return ValueToName(kInputEquipNames, AUD_INPUT_EQUIP_NUM, value);
}

// AUD_OUTPUT_E_ALL gives 37, an ordinary row in the middle of the table and distinct from the none
// value 78.
u32 AudsGetOutputEquipEnum(const char *name)
{
    return NameToValue(kOutputEquipNames, AUD_OUTPUT_EQUIP_NUM, name);
}

// 77 gives AUD_OUTPUT_E_SCO_L, the last real channel, and 78 AUD_OUTPUT_E_BUTT. The table has no
// holes, so unknown means a value above 78.
const char *AudsGetOutputEquipEnumName(u32 value)
{
    return ValueToName(kOutputEquipNames, AUD_OUTPUT_EQUIP_NUM, value);
}

}  // extern "C"
