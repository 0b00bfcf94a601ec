// The slave table's mapping commands: the compound map of device and
// stream ports, the equipment map of the playback task, and where sound
// localisation runs.
#include <cstdio>
#include <memory>
#include <new>

#include "aud_debug_cmds.h"
#include "aud_debug_util.h"
#include "aud_dev_cfg.h"
#include "aud_dev_table.h"
#include "aud_msg_id.h"
#include "aud_xml_cfg.h"
#include "auds_sd_locn.h"

using auddbg::Send;
using auddbg::SendBuff;
using auddbg::Text;

namespace {

#define AUDS_DBG_MALLOC_FAILED "Malloc Mem Fail\r\n"
#define AUDS_DBG_INVALID "invalid param\r\n"

constexpr u32 kRecvPortFirst = 67;  // receive streams 0..29: ports 67..96
constexpr u32 kSendPortFirst = 25;  // send streams 0..29: ports 25..54
constexpr u32 kStreamNum = 30;
// A stream's port id is this base plus its stream index: receive port 70 is stream 70 - 67 = 3, so
// its id is 0xAA000003.
constexpr u32 kRecvPortId = 0xAA000000u;
constexpr u32 kSendPortId = 0xBB000000u;
// The last receive stream port, 67 + 30 - 1. The output limit below is likewise 25 + 30 - 1 = 54.
// Both must move with the first ports and kStreamNum, because InPortId and OutPortId set no upper
// limit themselves.
constexpr i32 kInPortMax = 96;
constexpr i32 kOutPortMax = 54;
// These two are coarse bounds for the typed numbers. An id inside them must still pass
// AudioCheckEquipId against the loaded lists.
constexpr i32 kInEquipMax = 157;
constexpr i32 kOutEquipMax = 77;
constexpr size_t kEquipPrefixLen = 12;  // "AUD_INPUT_E_"

i32 Fail()
{
    return static_cast<i32>(AUD_DBG_FAIL);
}

void Log(const char *label, u32 argc, char **argv, u32 result)
{
    AudioLogSshResult(label, static_cast<i32>(argc), argv, result);
}

// Four "   %3u : name" entries to a line; a part line is ended too.
template <typename Cap> void DevicePorts(AudStrBuff *t, Cap **caps, u32 count)
{
    // A null array prints nothing. With six devices the line ends after the fourth and the sixth;
    // with four, both conditions hold at the last entry and the line still ends once.
    for (u32 i = 0; caps != nullptr && i < count; i++) {
        AudStrBuffAppend(t, "   %3u : %-12.*s", caps[i]->adaptId, static_cast<int>(AUD_DEV_NAME_LEN),
                         caps[i]->caps.devName);
        if ((i + 1) % 4 == 0 || i + 1 == count) {
            AudStrBuffAppend(t, "\r\n");
        }
    }
}

// The format must take two unsigned values in this order: the port number, then the stream index.
void StreamPorts(AudStrBuff *t, u32 first, const char *format)
{
    for (u32 k = 0; k < kStreamNum; k++) {
        AudStrBuffAppend(t, format, first + k, k);
        if ((k + 1) % 4 == 0) {
            AudStrBuffAppend(t, "\r\n");
        }
    }
    // Thirty streams make seven full lines and a part line of two, which this ends. With a stream
    // count divisible by four it would add a blank line instead.
    AudStrBuffAppend(t, "\r\n");
}

// The device lock is held across both listings, because the rows read device names and ids through
// the pointers that the two getters return.
void PortList(AudStrBuff *t)
{
    AudmDevCapLock();
    u32 inCount = 0;
    AudInDeviceCap **ins = AudmGetInDeviceCapacitys(&inCount);
    AudStrBuffAppend(t, ">> <AudioIn>-------------------------------------------\r\n");
    DevicePorts(t, ins, inCount);
    StreamPorts(t, kRecvPortFirst, "   %3u : inStream%-4u");
    u32 outCount = 0;
    AudOutDeviceCap **outs = AudmGetOutDeviceCapacitys(&outCount);
    AudStrBuffAppend(t, ">> <Output>--------------------------------------------\r\n");
    DevicePorts(t, outs, outCount);
    StreamPorts(t, kSendPortFirst, "   %3u : outStream%-3u");
    AudmDevCapUnlock();
}

// The port id of a compound-map port number; false when it has none.
bool InPortId(u32 port, u32 *id)
{
    // Stream ports are worked out without a lookup or an upper check, so the caller must have
    // limited the port to kInPortMax first.
    if (port >= kRecvPortFirst) {
        *id = kRecvPortId + (port - kRecvPortFirst);
        return true;
    }
    AudmDevCapLock();
    const AudInDeviceCap *cap = AudioGetInCapacityByInPort(port);
    const bool found = cap != nullptr;
    *id = found ? cap->caps.portId : 0;
    // The capability is read before the unlock and its id copied out, so no pointer into the
    // device table is used afterwards. A port without a device leaves the id 0 and returns false.
    AudmDevCapUnlock();
    return found;
}

// The output twin of InPortId, with the split at 25: port 30 becomes 0xBB000005, while ports 0 to
// 24 are looked up in the device table.
bool OutPortId(u32 port, u32 *id)
{
    if (port >= kSendPortFirst) {
        *id = kSendPortId + (port - kSendPortFirst);
        return true;
    }
    AudmDevCapLock();
    const AudOutDeviceCap *cap = AudioGetOutPortCap(port);
    const bool found = cap != nullptr;
    *id = found ? cap->caps.portId : 0;
    AudmDevCapUnlock();
    return found;
}

// The map block of MSG_AIO_MAP.
struct AioMapBlock {
    // Each single byte is followed by three bytes of padding, which puts input at offset 4, output
    // at 8 and connect at 12, and rounds the size up to 16. The assertion below stops the build if
    // a change alters that size.
    u8 reset;
    u32 input;
    u32 output;
    u8 connect;
};
static_assert(sizeof(AioMapBlock) == 16, "the map block");

// The message carries the address and size of a local block, not its fields. That address is valid
// only until this function returns.
u32 PostAioMap(u8 reset, u32 input, u32 output, u8 connect)
{
    AioMapBlock block = {};
    block.reset = reset;
    block.input = input;
    block.output = output;
    block.connect = connect;
    AudioMsg msg = {AUD_TASK_AUDCTRL, MSG_AIO_MAP, 0, static_cast<u64>(reinterpret_cast<uintptr_t>(&block)),
                    sizeof(block)};
    return AudsTransferMsg(AUD_TASK_AUDCTRL, AUD_TASK_AUDAO, &msg, 1);
}

// The equipment lists of one command: the beams, then the devices'.
struct EquipLists {
    AudEquipList in;
    AudEquipList out;
};

// Appends at the current count, so the lists must arrive zeroed; AudDbgSetAioMap gets that from
// the value-initialising new.
void LoadEquipLists(EquipLists *lists)
{
    AudBeamFormCfg beam = {};
    // A failed read of the beam configuration counts as no beams, and the device entries are still
    // loaded. The loop also stops at AUD_EQUIP_LIST_NUM, so it cannot write past the entries.
    const u32 beams = AudmGetBeamFormCfg(&beam) == 0 ? beam.beamout : 0;
    for (u32 i = 0; i < beams && lists->in.count < AUD_EQUIP_LIST_NUM; i++) {
        const char *name = AudsGetInputEquipEnumName(i);
        // The prefix is skipped only when something follows it: a 13-character name keeps its last
        // character, and one of 12 or fewer stays whole. A null name is stored as null.
        if (name != nullptr && strlen(name) > kEquipPrefixLen) {
            name += kEquipPrefixLen;
        }
        lists->in.entries[lists->in.count++] = {i, name};
    }
    AudmDevCapLock();
    AudioLoadInputLists(&lists->in, true);
    AudioLoadOutputLists(&lists->out);
    AudmDevCapUnlock();
}

}  // namespace

extern "C" {

// Without arguments it lists the ports; with three it takes an on/off switch, an input port and an
// output port. Whichever path runs past the allocation, one text is sent and the result is logged.
i32 AudDbgSetAudioMap(u32 argc, char **argv, u32 wordA, u32 wordB)
{
    Text text;
    if (!text) {
        Send(wordA, wordB, AUDS_DBG_MALLOC_FAILED);
        Log("audio SetAudioMap", argc, argv, AUD_DBG_FAIL);
        return Fail();
    }
    u32 result = 0;
    if (argc == 0) {
        PortList(text.get());
    } else {
        u32 enable = 0;
        i32 inPort = 0;
        i32 outPort = 0;
        u32 inId = 0;
        u32 outId = 0;
        // The order matters: the count and argv are tested before an element is read, and the
        // range checks rule out negative numbers before the casts to u32. The port lookups come
        // last, so a refused number does not take the device lock.
        if (argc != 3 || argv == nullptr || !auddbg::BoolArg(argv[0], &enable) ||
            !auddbg::IntArg(argv[1], 0, kInPortMax, &inPort) || !auddbg::IntArg(argv[2], 0, kOutPortMax, &outPort) ||
            !InPortId(static_cast<u32>(inPort), &inId) || !OutPortId(static_cast<u32>(outPort), &outId)) {
            AudStrBuffAppend(text.get(), AUDS_DBG_INVALID);
            result = AUD_DBG_FAIL;
        } else {
            // The message takes port ids, not the typed port numbers: "1 67 25" asks to connect
            // 0xAA000000 to 0xBB000000.
            AudioMsg msg = {AUD_TASK_AUDCTRL,
                            static_cast<u16>(enable != 0 ? MSG_DEV_STREAM_CONNECT : MSG_DEV_STREAM_DISCONNECT), 0, inId,
                            outId};
            result = AudsTransferMsg(AUD_TASK_AUDMCTRL, AUD_TASK_AUDCTRL, &msg, 0);
            AudStrBuffAppend(text.get(), result == 0 ? "Send Set Compound Map Msg successfully.\r\n"
                                                     : "Send Set Compound Map Msg failed.\r\n");
        }
    }
    SendBuff(wordA, wordB, text.get());
    Log("audio SetAudioMap", argc, argv, result);
    return static_cast<i32>(result);
}

i32 AudDbgSetAioMap(u32 argc, char **argv, u32 wordA, u32 wordB)
{
    Text text;
    std::unique_ptr<EquipLists> lists(new (std::nothrow) EquipLists());
    if (!text || lists == nullptr) {
        Send(wordA, wordB, AUDS_DBG_MALLOC_FAILED);
        Log("audio SetAioMap", argc, argv, AUD_DBG_FAIL);
        return Fail();
    }
    LoadEquipLists(lists.get());
    // Starts as a failure, so the refusing branches need only add their text. The listing and the
    // two posts are what overwrite it.
    u32 result = AUD_DBG_FAIL;
    if (argc == 0) {
        AudioPrintEquipLists(&lists->in, text.get(), "AudioInput");
        AudioPrintEquipLists(&lists->out, text.get(), "AudioOutput");
        // The reset form is the single argument "1". ArgFits is asked before strcmp reads the
        // string, and another single argument falls through to the invalid text.
        result = 0;
    } else if (argc == 1 && argv != nullptr && auddbg::ArgFits(argv[0]) && strcmp(argv[0], "1") == 0) {
        result = PostAioMap(1, 0, 0, 0);
        AudStrBuffAppend(text.get(),
                         result == 0 ? " send resetMap Msg successfully.\n" : " send resetMap Msg failed.\n");
    } else if (argc == 3 && argv != nullptr) {
        u32 connect = 0;
        i32 input = 0;
        i32 output = 0;
        if (!auddbg::BoolArg(argv[0], &connect) || !auddbg::IntArg(argv[1], 0, kInEquipMax, &input) ||
            !auddbg::IntArg(argv[2], 0, kOutEquipMax, &output)) {
            // The lists just loaded decide here, so a number within the range can still be
            // refused, with a different text from a malformed argument.
            AudStrBuffAppend(text.get(), AUDS_DBG_INVALID);
        } else if (!AudioCheckEquipId(&lists->in, static_cast<u32>(input)) ||
                   !AudioCheckEquipId(&lists->out, static_cast<u32>(output))) {
            AudStrBuffAppend(text.get(), "input or output invalid param\r\n");
        } else {
            // The typed equipment ids go into the block unchanged: "1 3 5" posts reset 0, input 3,
            // output 5 and connect 1.
            result = PostAioMap(0, static_cast<u32>(input), static_cast<u32>(output), connect != 0 ? 1 : 0);
            AudStrBuffAppend(text.get(), "Send Set Map Msg %s.\r\n", result == 0 ? "successfully" : "failed");
        }
    } else {
        AudStrBuffAppend(text.get(), AUDS_DBG_INVALID);
    }
    SendBuff(wordA, wordB, text.get());
    Log("audio SetAioMap", argc, argv, result);
    // A refused request or a failed post is a failed command.
    return static_cast<i32>(result);
}

// Takes exactly one on/off argument. The buffer is allocated first, so when memory runs out that
// is what gets reported, even if the argument is bad too.
i32 AudDbgSetSdLocnSwitch(u32 argc, char **argv, u32 wordA, u32 wordB)
{
    std::unique_ptr<char[]> text(new (std::nothrow) char[AUD_DBG_TEXT_SIZE]());
    if (text == nullptr) {
        Send(wordA, wordB, AUDS_DBG_MALLOC_FAILED);
        Log("audio SetSdLocnSwitch", argc, argv, AUD_DBG_FAIL);
        return Fail();
    }
    u32 dsp = 0;
    if (argc != 1 || argv == nullptr || !auddbg::BoolArg(argv[0], &dsp)) {
        Send(wordA, wordB, AUDS_DBG_INVALID);
        Log("audio SetSdLocnSwitch", argc, argv, AUD_DBG_FAIL);
        return Fail();
    }
    // The reply is built from the value read back after the set, so it shows what the setting
    // holds rather than what was typed.
    AudSdlocnSetDspSupport(dsp);
    (void)snprintf(text.get(), AUD_DBG_TEXT_SIZE, "dspSuport: %u\r\n", AudSdlocnGetDspSupport());
    Send(wordA, wordB, text.get());
    Log("audio SetSdLocnSwitch", argc, argv, 0);
    return 0;
}

}  // extern "C"
