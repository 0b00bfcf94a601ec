// The engine's debug commands on a running engine: the library opened from
// the build's library folder, started on a configuration root of the test's
// own, its commands run through NAEDebug as the audio server forwards them;
// and the shell road: the real audio server with a PulseAudio daemon of the
// test's own, the commands run from the module tables it registered with the
// ssh client, whose functions this program defines (aud_test_ssh.cpp).
// Every case runs in a child of its own: the engine starts once per process.
#include <gtest/gtest.h>

#include <dirent.h>
#include <pthread.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "aud_debug.h"
#include "aud_engine_debug_test_support.h"
#include "aud_engine_test_support.h"
#include "aud_server_main.h"
#include "aud_test_ssh.h"
#include "aud_trace.h"
#include "auds_mic_array.h"
#include "nae_interface.h"
#include "os_msg.h"
#include "nuvi_testing.h"
#include "nuvi_testing_pulse.h"
#include "nuvi_testing_services.h"

namespace {

using nuvi::testing::Count;
using nuvi::testing::ExpectChildPasses;
using nuvi::testing::TempDir;
using nuvi::testing::WaitFor;

using enginetest::AlawPacket;
using enginetest::AlawStream;
using enginetest::Engine;
using enginetest::EngineBoot;
using enginetest::Seen;
using namespace enginedbg;

// The full answer to a command name that the chosen module's table does not hold. NAEDebug still
// returns 0 for it, so a result of 0 alone does not prove that a handler ran; the cases compare
// this text too. Names are matched with their letter case: module 1 answers "GetVersion", while
// "getversion" gets this text.
const char kNotFound[] = "This command was not found or not implemented.\r\n";

// A command as both roads take it: the server's module name and the
// engine's module index.
struct ShellCmd {
    // Read by ShellRoad alone, to find the registered table; EngineRoad goes by module. The two
    // must name the same module, for example "AudHAI" with 1 or "AudMic" with 7, or one case would
    // test different commands on the two roads.
    const char *ssh;
    u32 module;
    const char *name;
    // Kept as strings and copied by each road before the run, because handlers take a writable
    // char ** and a case is used again after its call.
    std::vector<std::string> args;
};
// Runs a command on one road; its result and the pieces answered.
using Road = std::function<i32(const ShellCmd &, Answer *)>;

// Counts within each piece and adds up, so a line end split between two pieces would not be
// counted. The sums expected from it therefore also hold the rule that a piece ends on a whole
// line.
size_t LineEnds(const Answer &answer)
{
    size_t rows = 0;
    for (const std::string &piece : answer.pieces) {
        rows += Count(piece, "\r\n");
    }
    return rows;
}

// What a service engineer sees first on a running engine, on either road.
void ExpectTheFirstPages(const Road &run)
{
    // Unlike the table of the inspection test, pieces is compared for every case here; there is no
    // value that stands for any number.
    struct Case {
        ShellCmd cmd;
        size_t pieces;
        std::vector<std::string> holds;
    };
    // GetQueInfo sends 362 rows ten to a piece: 36 full pieces and one with the last two rows,
    // which makes 37. Indexes start at 0, so "361" is the last queue and answers with a single
    // piece. A change in the number of queues moves all of these figures together.
    const std::vector<Case> cases = {
        {{"Audm", 5, "GetCpuCfgTable", {}}, 1,
         {"totalCpuNum: 1 \n", "startOKCpuNum: 1 \n", "readyCpuNum: 1 \n", "  isStartOK: 1 \n", "  isReady: 1 \n"}},
        {{"AudHAI", 1, "GetVersion", {}}, 1, {"Hal AI version: V2.1.0"}},
        {{"AudHAO", 2, "GetVersion", {}}, 1, {"Hal AO version: V2.1.0"}},
        {{"Audio", 6, "ver", {}}, 1, {"[Audio]\t2.1.1.001\r\n", "FAGC"}},
        {{"Audio", 6, "GetQueInfo", {}}, 37, {"-----------QueNum<362>-----------\r\n"}},
        {{"Audio", 6, "GetQueInfo", {"361"}}, 1, {"QueNum<362>"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.cmd.ssh) + " " + c.cmd.name + " argc " + std::to_string(c.cmd.args.size()));
        Answer answer;
        // The result is checked without leaving the loop, so one page that fails does not hide the
        // state of the pages after it; the trace line names the page.
        EXPECT_EQ(0, run(c.cmd, &answer));
        EXPECT_EQ(c.pieces, answer.pieces.size());
        for (const std::string &part : c.holds) {
            EXPECT_NE(std::string::npos, answer.Text().find(part)) << answer.Text();
        }
    }
    // The two HAL versions differ; the version page is built once.
    Answer in;
    Answer out;
    // ASSERT in this helper returns from the helper only. The calling test goes on, marked as
    // failed, so a caller must not rely on these pages having been checked.
    ASSERT_EQ(0, run({"AudHAI", 1, "GetVersion", {}}, &in));
    ASSERT_EQ(0, run({"AudHAO", 2, "GetVersion", {}}, &out));
    // Both texts carry the same number, V2.1.0, so what tells them apart is the rest of the line
    // ("Hal AI" and "Hal AO"). A road that sent both modules to one handler would pass a check of
    // the number and fail here.
    EXPECT_NE(in.Text(), out.Text());
    Answer first;
    Answer second;
    ASSERT_EQ(0, run({"Audio", 6, "ver", {}}, &first));
    ASSERT_EQ(0, run({"Audio", 6, "ver", {}}, &second));
    // The table above asks only that the version line is somewhere in the page; this asks that the
    // page begins with it.
    EXPECT_EQ(0u, first.Text().find("[Audio]\t2.1.1.001\r\n"));
    // A page that was appended to its buffer again on the second request would still begin
    // correctly but be longer, so the whole texts are compared.
    EXPECT_EQ(first.Text(), second.Text());
    // All queue rows, ten to a piece: each piece has its column line, the
    // last adds the two closing lines.
    Answer queues;
    ASSERT_EQ(0, run({"Audio", 6, "GetQueInfo", {}}, &queues));
    // 362 rows, 37 column lines (one for each piece) and 2 closing lines give 401 line ends. A
    // lost row, or a column line missing from the short last piece, changes the sum although the
    // number of pieces stays 37.
    EXPECT_EQ(362u + 37u + 2u, LineEnds(queues));
}

// The road through NAEDebug: the module index selects the table and cmd.ssh is not used. The
// arguments go on as a copy, so the case stays unchanged whatever the handler does to its argv.
i32 EngineRoad(Engine &engine, const ShellCmd &cmd, Answer *answer)
{
    return RunCmd(engine, cmd.module, cmd.name, cmd.args, answer);
}

// The connection words of a shell session.
constexpr u32 kConnA = 7;
// Differs from kConnA on purpose of the check in ShellRoad: with two equal words, a handler that
// swapped session and channel on its way to the client would go unnoticed.
constexpr u32 kConnB = 9;

// Runs the row of that name from the table the server registered under the
// module name, as the ssh client does, with the session's two words; the
// pieces are what reached the session.
i32 ShellRoad(const std::vector<aud_test::SshRegistration> &regs, const ShellCmd &cmd, Answer *answer)
{
    // The search keeps the first row that matches. Once row is set, the loop condition ends the
    // inner loop and keeps later registrations from being scanned, so a module registered twice is
    // answered from its first table that has the name.
    const AudDbgCmd *row = nullptr;
    for (const aud_test::SshRegistration &reg : regs) {
        // The registration holds the table as an untyped pointer. The cast is right only as long
        // as the server registers arrays of AudDbgCmd, with count as the number of rows and not of
        // bytes.
        const AudDbgCmd *table = static_cast<const AudDbgCmd *>(reg.table);
        // The module name and the null table are tested in the loop condition, so a registration
        // of another module, or one without a table, runs no round at all and its rows are never
        // read.
        for (u32 i = 0; reg.module == cmd.ssh && table != nullptr && i < reg.count && row == nullptr; i++) {
            row = strcmp(table[i].name, cmd.name) == 0 ? &table[i] : nullptr;
        }
    }
    // ADD_FAILURE is needed beside the -1: some commands are expected to return -1, and a command
    // that was never registered must not pass for one that refused its arguments.
    if (row == nullptr || row->handler == nullptr) {
        ADD_FAILURE() << "no registered row " << cmd.ssh << " " << cmd.name;
        return -1;
    }
    // argv points into these strings, so the copy must live until the handler has returned and
    // must not grow after argv is filled. An empty argument still gives a valid pointer, to its
    // terminating zero.
    std::vector<std::string> args = cmd.args;
    std::vector<char *> argv;
    for (std::string &a : args) {
        argv.push_back(&a[0]);
    }
    // SshTexts holds what all commands so far have sent. Its size before the call marks where this
    // command's texts begin: with 5 texts before and 7 after, entries 5 and 6 are the answer. This
    // works only while no other command sends at the same time.
    const size_t before = aud_test::SshTexts().size();
    // With no arguments the handler gets a null argv and a count of 0, the same as RunCmdVia
    // passes, so both roads put the empty case to a handler in the same form.
    const u32 result = row->handler(static_cast<u32>(argv.size()), argv.empty() ? nullptr : argv.data(), kConnA, kConnB);
    // Taken as soon as the handler has returned, without a wait: a text that reached the client
    // later would not be part of the answer.
    const std::vector<aud_test::SshSent> sent = aud_test::SshTexts();
    for (size_t i = before; i < sent.size(); i++) {
        // Both words are checked for each text, not just the first, since a handler that answers
        // in several pieces has to carry the session through all of them.
        EXPECT_EQ(kConnA, sent[i].session);
        EXPECT_EQ(kConnB, sent[i].channel);
        answer->pieces.push_back(sent[i].text);
    }
    // Handlers return an unsigned word. The cast turns 0xFFFFFFFF into -1, so that a result
    // compares equal to the one NAEDebug gives on the other road.
    return static_cast<i32>(result);
}

// One running engine takes all cases in the order of the table, and what a command sets stays set
// for the later ones. Some rows depend on it: "SwitchAoPostProc 3 1" must come before "3 0", whose
// answer names the old status 1, and the refused AGC levels must still show the 30, 10 and 20 set
// by the row before. Insert new rows with that in mind.
TEST_F(EngineDebug, RunningEngineAnswersTheInspectionCommands)
{
    ExpectChildPasses([this] {
        Engine engine;
        Start(&engine);
        struct Case {
            u32 module;
            const char *name;
            std::vector<std::string> args;
            // What NAEDebug returned, which is not the same as success of the request: an unknown
            // name gives 0 with kNotFound, and some handlers refuse with 1 instead of -1. Hence
            // result and text are both given.
            i32 result;
            size_t pieces;             // 0: any number
            // Searched in the pieces joined together, so a text may run across the border of two
            // pieces, and the order of the texts is not checked.
            std::vector<std::string> holds;  // texts the answer holds
        };
        // Many rows come in pairs around a limit. SetAudioMap lists inputs 67 to 96 (inStream0 to
        // inStream29, 67 + 29 = 96) and outputs 25 to 54; "0 96 54" is accepted, while "1 97 30"
        // and "1 70 55" each go one past an end. In the same way queue 361 exists and 362 is
        // refused, and sites run from 0 to 29, so 30 is refused. When a range changes, both rows
        // of its pair have to move.
        const std::vector<Case> cases = {
            {5, "GetCpuCfgTable", {"x"}, -1, 1, {"invalid param\r\n"}},
            {5, "GetHeartBeatInfo", {}, 0, 1, {"enalbe: ", "slaveNum: "}},
            {5, "GetSysCfgInfo", {}, 0, 1, {"terminalId: ", "localCpuId: 0x1 \n"}},
            {5, "SetTrace", {"4", "on"}, -1, 1, {" "}},
            {5, "SetTrace", {"1", "maybe"}, -1, 1, {"Error Parameter. on/off?\r\n"}},
            {5, "SetTrace", {"3", "ON"}, 0, 1, {"SetTrace: 3 succeed.\r\n"}},
            {5, "TraceMsgRec", {"1001"}, -1, 0, {}},
            {5, "TraceMsgRec", {"0"}, -1, 0, {}},
            {5, "TraceMsgRec", {"5"}, 0, 0, {"Index", "TraceMsgRec ok\r\n"}},
            {5, "ResetMsgRec", {}, 0, 1, {"reset msg\r\n"}},
            {5, "GetDynLibMgrInfo", {}, 0, 1, {"MrgLibNum  :"}},
            {5, "GetSwhInfo", {}, 0, 1, {"Direct ", "notCompleted\n"}},
            {5, "GetSwhInfo", {"1"}, -1, 1, {"invalid param\r\n"}},
            {5, "LogcatPrimaryHalInfo", {}, 0, 1, {"logcatprimaryhalinfo finish\r\n"}},
            {5, "GetXmlCfgInfo", {}, 0, 2, {"terminalType: ", "----CODEC----------------\n", "G711:[", "  cpuId: 0x",
                                            "SDLOCN CONFIG", "  sdlocnSelectMic:", "  dnnDereverb: "}},
            {5, "GetXmlCfgInfo", {"1"}, -1, 1, {"invalid param\r\n"}},
            {5, "GetDecCodecCapInfo", {}, 0, 1, {"************DecCodecCap Info************\r\n", "zovEVEEnable\r\n"}},
            {1, "GetVersion", {}, 0, 0, {}},
            {2, "GetVersion", {}, 0, 0, {}},
            {1, "getversion", {}, 0, 1, {kNotFound}},
            {3, "GetVersion", {}, 0, 1, {kNotFound}},
            {6, "GetQueInfo", {"362"}, -1, 1, {"invalid param\r\n"}},
            {6, "GetEtyQueNodeInfo", {"351"}, -1, 1, {"Wrong QueID.\r\n"}},
            {6, "GetEtyQueNodeInfo", {"352"}, 0, 0, {"OVER", "NodeID"}},
            {6, "ClearQue", {"352"}, -1, 1, {"Wrong Comand.\r\n"}},
            {6, "ClearQue", {"0"}, 0, 1, {"Claer Queue successfully."}},
            // Module 9 has no switch in the engine: refused, and the answer says so.
            {6, "SetTrace", {"9", "0", "off"}, -1, 1, {"SetTrace failed.\r\n"}},
            {6, "SetTrace", {"10", "0", "off"}, -1, 1, {"Invalid Parameter\r\n"}},
            {6, "SetTrace", {"3", "2", "ON"}, 0, 1, {"SetTrace succeed.\r\n"}},
            {6, "SetSleep", {"2"}, -1, 1, {"Invalid param.\r\n"}},
            {6, "ResetIis", {"2"}, -1, 1, {"invalid param\r\n"}},
            {6, "TraceMsgRec", {"1", "0"}, 0, 2, {"TraceMsgRec success\r\n"}},
            {6, "GetCtrlTaskInfo", {}, 0, 5, {"Base Info", "AUDCTRL", "AI Task Cnt       :[", "AO Task Cnt", "MAEC Task Cnt     :[",
                                              "APA Task Cnt      :[",
                                              "AM Task Cnt       :[", "Task Info Print End"}},
            {6, "SetAudioMap", {}, 0, 1, {">> <AudioIn>---", "   67 : inStream0   ", "   96 : inStream29  \r\n",
                                          ">> <Output>---", "   25 : outStream0  ", "   54 : outStream29 \r\n"}},
            {6, "SetAudioMap", {"1", "70", "30"}, 0, 1, {"Send Set Compound Map Msg successfully.\r\n"}},
            {6, "SetAudioMap", {"0", "96", "54"}, 0, 1, {"Send Set Compound Map Msg successfully.\r\n"}},
            {6, "SetAudioMap", {"1", "97", "30"}, -1, 1, {"invalid param\r\n"}},
            {6, "SetAudioMap", {"1", "70", "55"}, -1, 1, {"invalid param\r\n"}},
            {6, "SetAudioMap", {"1", "70"}, -1, 1, {"invalid param\r\n"}},
            {6, "SetAioMap", {}, 0, 1, {">> <AudioInput>---", ">> <AudioOutput>---"}},
            {6, "SetAioMap", {"1"}, 0, 1, {" send resetMap Msg successfully.\n"}},
            {6, "SetAioMap", {"0"}, -1, 1, {"invalid param\r\n"}},
            {6, "SetAioMap", {"1", "158", "0"}, -1, 1, {"invalid param\r\n"}},
            {6, "SetAioMap", {"1", "157", "77"}, -1, 1, {"input or output invalid param\r\n"}},
            {6, "SetSdLocnSwitch", {"1"}, 0, 1, {"dspSuport: 1\r\n"}},
            {6, "SetSdLocnSwitch", {"0"}, 0, 1, {"dspSuport: 0\r\n"}},
            {6, "SetSdLocnSwitch", {"2"}, -1, 1, {"invalid param\r\n"}},
            {6, "GetMicArraySwitchInfo", {}, 0, 1, {"apa_switch_out_vol  :("}},
            {6, "SetUacGainLevel", {"25"}, -1, 1, {"Invaild parameter.\r\n"}},
            {6, "ShowAppCallTime", {}, 0, 1, {":::: app   play status info \r\n", "callTime Interval"}},
            {6, "ShowAppCallTime", {"1"}, -1, 1, {"invalid param\r\n"}},
            // Capture.
            {6, "SetInputGain", {}, 0, 1, {">> <portId>\r\n", " : "}},
            {6, "SetInputGain", {"3", "13"}, -1, 1, {"invalid param!\r\n"}},
            {6, "SetInputGain", {"157", "0"}, -1, 1, {"invalid param!\r\n"}},  // no such sub-device here
            {6, "SetInputGain", {"158", "0"}, -1, 1, {"invalid param!\r\n"}},
            {6, "SetInputSwitch", {"5", "2"}, -1, 1, {"invalid param\r\n"}},
            {6, "SetInputSwitch", {}, 0, 1, {">> <portId>\r\n"}},
            {6, "SetLocalMicMute", {"true"}, -1, 1, {"invalid param\r\n"}},
            {6, "SetLocalMicMute", {"01"}, -1, 1, {"invalid param\r\n"}},
            {6, "SetLocalMicMute", {"0"}, 0, 1, {"Send Set Mic Local Mute Msg successfully.\r\n"}},
            {6, "SetLineInMode", {"1"}, 0, 1, {"Send Set LineIn Mode Msg successfully.\r\n"}},
            {6, "SetLineInMode", {"2"}, -1, 1, {"invalid param\r\n"}},
            {6, "GetAITaskInfo", {"1"}, -1, 1, {"invalid param\r\n"}},
            {6, "GetAITaskInfo", {}, 0, 0, {"AI Task Info", "| enAIWorkMode         :[0x", "UAC Send Cnt Info",
                                            "InPortInfo", "equipId  Name", "ultraInfo.config"}},
            {6, "GetAIInputInfo", {}, 0, 1, {"arrayMicVersion:", "InputInfo", "portId     deviceId name"}},
            {6, "GetAIInputInfo", {"x"}, -1, 1, {"invalid param\r\n"}},
            {6, "GetAIDspCfg", {}, 0, 1, {"dspNum: ", "| beamIn          : ", "beamOut"}},
            {6, "GetUacInCfgInfo", {}, 0, 1, {"UAC IN CFG INFO IN AI", "UACInSampleRate\t:", "streamOpen-ao\t:"}},
            // Playback.
            {6, "GetAOTaskInfo", {"1"}, -1, 1, {"invalid param\r\n"}},
            {6, "GetAOMatrixInfo", {"1"}, -1, 1, {"invalid param\r\n"}},
            {6, "GetAOMatrixInfo", {}, 0, 1, {"************AO Matrix Info************\r\n", "| enProSampleRate      : [",
                                              "| ulProcessTimes       : ", "dec site[29] time["}},
            {6, "GetAOMatrixInPortInfo", {}, 0, 0, {"AO Matrix In Port Info", "ID InPortName      Config"}},
            // The desktop matrix configures no output: the titles alone.
            {6, "GetAOMatrixOutPortInfo", {}, 0, 0, {"AO Matrix Out Port Info"}},
            {6, "GetAOMatrixMapInfo", {}, 0, 0, {"AO Matrix MAP Info"}},
            {6, "GetAOMatrixMapInfo", {"x"}, -1, 1, {"invalid param\r\n"}},
            {6, "SetOutputGain", {}, 0, 1, {">> <portId>\r\n"}},
            {6, "SetOutputGain", {"5", "16"}, -1, 1, {"invalid param\r\n"}},
            {6, "SetOutputGain", {"78", "1"}, -1, 1, {"invalid param\r\n"}},
            {6, "SetOutputSwitch", {"0", "2"}, -1, 1, {"invalid param\r\n"}},
            {6, "SetLocalSpkQuiet", {"2"}, -1, 1, {"invalid param\r\n"}},
            {6, "SetLocalSpkQuiet", {"0"}, 0, 1, {"Send Set Local Spk Quiet Msg successfully.\r\n"}},
            {6, "SetCompoundGain", {"0", "-12"}, 0, 1, {"Send COMPOUND GAIN Msg successfully.\r\n"}},
            {6, "SetCompoundGain", {"2", "0"}, -1, 1, {"invalid param\r\n"}},
            {6, "SetCompoundGain", {"0", "13"}, -1, 1, {"invalid param\r\n"}},
            {6, "PlayCompound", {"0", "2"}, 0, 1, {"Send Play Compound Msg successfully.\r\n"}},
            {6, "PlayCompound", {"32768", "0"}, -1, 1, {"invalid param\r\n"}},
            // Encode sites: a site not in use takes no mask.
            {6, "SetEncSendMask", {"29", "1", "255"}, -1, 1, {"Set Enc send mask Success! index:[29] type[1] mask[255]\r\n"}},
            {6, "SetEncSendMask", {"29", "2", "0"}, -1, 1, {"invalid param\r\n"}},
            {6, "SetEncSendMask", {"30", "0", "0"}, -1, 1, {"invalid param\r\n"}},
            {6, "StartLocalLoop", {"2", "0", "1"}, -1, 1, {"invalid param\r\n"}},
            {6, "StartLocalLoop", {"1", "18", "1"}, -1, 1, {"invalid param\r\n"}},
            // Microphone-array link: indexes checked before any record is read.
            {7, "GetDebugInfo", {"3"}, -1, 1, {"invalid param\r\n"}},
            {7, "GetDebugInfo", {"0"}, 0, 1, {"mic array [0] :  \r\n----------debug info--------\r\n", " ulLinkOk:  "}},
            {7, "GetAckCtrl", {"3"}, -1, 0, {}},
            {7, "GetAckCtrl", {}, -1, 0, {}},
            {7, "GetAckCtrl", {"2"}, 0, 2,
             {"mic array [2] :  \r\n----------ACK base info--------\r\n bEnableAckCheck:               0  \r\n",
              "\r\n ulNotRcvAckTimes:              0  \r\n", "g_enAudMicStatus:             ",
              "\r\nmic array ctrl mode:          ", "latest processing trs cmd :  \r\n0x00000000 "}},
            {7, "GetTermAdapt", {"1"}, -1, 1, {"invalid param\r\n"}},
            {7, "GetTermAdapt", {}, 0, 2, {"-------adapt------\r\nbAdapted:", "g_culMicCtrlOffset:", "index    slot1   slot2"}},
            {7, "GetChnnlCmdLog", {"0", "200"}, -1, 1, {"invalid param\r\n"}},
            {7, "GetChnnlCmdLog", {"2", "0"}, -1, 1, {"invalid param\r\n"}},
            {7, "GetChnnlCmdLog", {"1", "199"}, 0, 1, {"dir:   Rcv  index:  199 \r\n0x"}},
            {7, "GetCtrlStrm", {}, -1, 0, {}},
            {7, "GetCtrlStrm", {"seek", "200"}, -1, 1, {"invalid param\r\n"}},
            {7, "GetCtrlStrm", {"jump"}, -1, 0, {}},
            {7, "CheckUpChannel", {}, -1, 0, {}},
            {7, "CheckUpChannel", {"2"}, -1, 1, {"invalid param\r\n"}},
            {7, "CheckUpChannel", {"1", "1"}, -1, 1, {"invalid param\r\n"}},
            {7, "CheckUpChannel", {"1"}, 0, 1, {"start checking up channel\r\n"}},
            {7, "CheckUpChannel", {"0"}, 0, 1, {"stop checking up channel\r\n"}},
            // Auto-mixer.
            {6, "SetLineInToRemote", {"yes"}, 1, 1, {"invalid param\r\n"}},
            {6, "SetLineInToRemote", {"0"}, 0, 1, {"set Audio in to Remote success\r\n"}},
            {6, "SetDereverbParam", {"5"}, -1, 1, {"invalid param\r\n"}},
            {6, "SetDereverbParam", {"4"}, 0, 1, {"Send Set AEC Msg successfully.\r\n"}},
            // The prompt tones: fixed entries, their counters, the flash tones.
            {6, "GetCompoundInfo", {"1"}, -1, 1, {"invalid param\r\n"}},
            {6, "GetCompoundInfo", {}, 0, 3,
             {"************Compound_Info_start*************\r\n\nCompoundEnableFlag : 0\r\nCompoundEnableNum  : 7\r\n\n"
              "-------Compound Info-------\r\nCompound                 CompTotalLen SilcTotalLen Samples\r\n"
              "AUDIO_E_COMPOUND_NONE :  0            0            SAMPLE_RATE_16k  \r\n",
              "AUDIO_E_COMPOUND_RING1:  0            0            SAMPLE_RATE_16k  \r\n\nCompound                 "
              "CompEnableFlag SilcEnableFlag CompLeftLen  SilcLeftLen\r\nAUDIO_E_COMPOUND_NONE :  1              0     ",
              "\n--------Flash Info-------\r\nFlashType NodeNum UsedNum LastIndex LastType\r\n0         ",
              "Num ulIndex Sample bUsed bEnable ulTotalLen ulLeftLen \r\n0   ",
              "\n************Compound_Info_End**************\r\n"}},
            {6, "GetAIMicarraySwitchInfo", {"1"}, 1, 0, {}},
            {6, "GetAIMicarraySwitchInfo", {}, 0, 1,
             {"-------------------------Fence Status---------------------\r\n| isFenceLimit         : ",
              "\n| Fence Grade          : ", "\n| Fence Pro Count      : ",
              "\n-----------------------------------------------------------\r\n| DeviceFenceCap       : ",
              "\n| OMConfig FenceEnable : 0\n| ZeltInsert           : 0\n| UsbMicInsert         : 0\n",
              "\n| StereoMode           : 0\n| SwitchFenceEnable    : "}},
            {6, "GetAMTaskInfo", {"1"}, 1, 1, {"param err\r\n"}},
            {6, "GetAMTaskInfo", {}, 0, 1, {"AM Task Info", "TerminalID\t:[0x", "AM FAGC Info", "vadResults\t:"}},
            {6, "GetAIInfo", {}, 0, 1, {"AI Info", "sendBeamOutToAo "}},
            {6, "GetAIInfo", {"1"}, -1, 1, {"invalid param\r\n"}},
            {6, "GetUacOutCfgInfo", {}, 0, 1, {"UAC OUT CFG INFO IN AM", "uacOutSampleRate:   ", "omUacGainVal:    "}},
            {6, "GetUacOutCfgInfo", {"1"}, -1, 1, {"invalid param\r\n"}},
            // Decode sites.
            {6, "SetAVSync", {"0", "40"}, 0, 1, {"Send Set AV Sync Msg successfully.\r\n"}},
            {6, "SetAVSync", {"30", "0"}, -1, 1, {"invalid param\r\n"}},
            {6, "SetAVSync", {"0", "x"}, -1, 1, {"invalid param\r\n"}},
            {6, "SetRtpRcvInfo", {"2"}, -1, 1, {"invalid param\r\n"}},
            {6, "GetCodecStreamInOutCfg", {"1"}, -1, 1, {"Enter GetCodecStreamInOutCfg\r\n"}},
            {6, "GetCodecStreamInOutCfg", {}, 0, 0, {"Enter GetCodecStreamInOutCfg\r\n"}},
            // Decode-site pages with no site in use: every site's row, indexes checked first.
            {6, "GetDecSite", {}, 0, 1,
             {"Site bIsUse Protocol FecVer DecRate SampleRate ChnNum MaxTick MinTick volume\r\n",
              "0    0      0        0      0       0          0      0       0          0         \r\n", "\r\n29   0 "}},
            {6, "GetDecSite", {"3"}, 0, 1, {"Dec Site Isn't In Use!!!!"}},
            {6, "GetDecSite", {"30"}, -1, 1, {"invalid param\r\n"}},
            {6, "GetDecSite", {"-1"}, -1, 1, {"invalid param\r\n"}},
            {6, "GetDecSite", {"1", "2"}, -1, 0, {}},
            {6, "GetJittInfo", {}, 0, 1, {"Site PT  TimeDrop TimeWait bFrtPkt NextPktSeq MaxJitVal JitNum NumInLink "
                                          "DropNum EmpNodeNum NetLostNum SucGetNum\r\n"}},
            {6, "GetJittInfo", {"3"}, 0, 1, {"Site Isn't In Use"}},
            {6, "GetJittInfo", {"30"}, -1, 1, {"invalid param\r\n"}},
            {6, "GetAjbInfo", {"3"}, 0, 1, {"JVQ AJB Not Used  Site Index:[3]"}},
            {6, "GetAjbInfo", {}, -1, 1, {"invalid param\r\n"}},
            {6, "GetDecZovEVEInfo", {"3"}, 0, 1, {"Site [3] not inUse\n"}},
            {6, "GetDecZovEVEInfo", {"30"}, -1, 1, {"invalid param\r\n"}},
            // Sound localisation and beamforming: the stub algorithms hold no
            // instance and no parameters.
            {6, "GetSdSourceProInfo", {}, 0, 1, {"SdSource not used\r\n"}},
            {6, "GetSdSourceProInfo", {"1"}, -1, 1, {"invalid param\r\n"}},
            {6, "GetSdSourceStatus", {}, 0, 1, {"SdSource is null\r\n"}},
            {6, "GetSdSourceStatus", {"1"}, -1, 1, {"invalid param\r\n"}},
            {6, "GetSdLocnAngle", {"1"}, -1, 1, {"invalid param\r\n"}},
            {6, "GetSoundWaveInfo", {}, 0, 1, {"sound wave is null\r\n"}},
            {6, "GetSoundWaveInfo", {"1"}, -1, 1, {"invalid param\r\n"}},
            {6, "SwitchBF", {"2"}, -1, 1, {"invalid param\r\n"}},
            {6, "SwitchBF", {"1"}, 0, 1, {"dspSuport      :1 \r\n"}},
            {6, "SwitchBF", {"0"}, 0, 1, {"dspSuport      :0 \r\n"}},
            // The capture mixer in three pages; all microphones' status from the input HAL.
            {6, "GetAIMixInfo", {}, 0, 3,
             {"************AI Mix Info************\r\nenMixOutChnNum       :[0x1]SINGLE \r\nMIC DelayNum(16ms)   :[0] \r\n",
              "SDI DelayNum(16ms)    :[0] \r\n", "************AI Mix Out Port Info************\r\n[Map Index - Out Port Enum ID]\n",
              "**---------------------AI Mix In Port Info-----", "Index Use ID  PortName     QueId GetOk  GetFailed "}},
            {6, "GetAIMixInfo", {"1"}, -1, 1, {"invalid param\r\n"}},
            {7, "GetMicStatus", {"1"}, -1, 1, {"invalid param\r\n"}},
            {7, "GetMicStatus", {}, 0, 1, {"bInit           : ", "ApId            : "}},
            // Encode-site pages and the FEC tables with no site in use.
            {6, "GetEncSite", {}, 0, 1, {"Site bIsUse Protocol FecVer EncRate SampleRate ChnNum MaxTick MinTick "
                                         "VolGainLevel SendVolDb\r\n", "\r\n29   0      "}},
            {6, "GetEncSite", {"3"}, 0, 0, {"Enc Site Isn't In Use!!!!"}},
            {6, "GetEncSite", {"30"}, -1, 1, {"invalid param\r\n"}},
            {6, "GetEncSite", {"1", "2"}, 0, 1, {"invalid param\r\n"}},
            {6, "GetFecStatus", {"0"}, 0, 1, {"EncSite Enable Redundancy\r\n"}},
            {6, "GetFecStatus", {"1"}, 0, 1, {"DecSite Enable\r\n"}},
            {6, "GetFecStatus", {"2"}, -1, 1, {"Wrong Comand.\r\n"}},
            {6, "GetFecStatus", {"x"}, -1, 0, {}},
            {6, "GetFecStatus", {}, -1, 0, {}},
            {6, "GetEncZovEVEInfo", {"3"}, 0, 1, {"Site [3] not inUse"}},
            {6, "GetEncZovEVEInfo", {"30"}, -1, 1, {"invalid param\r\n"}},
            {6, "SetAOAnsGain", {"6"}, -1, 1, {"Wrong Comand.\r\n"}},
            {6, "SetAOAnsGain", {"3"}, 0, 1, {"Set AO Ans Min Gain Success! AnsMinGain[3]\r\n"}},
            {6, "SetAOAgcGain", {"1", "2", "3", "4"}, -1, 0, {}},
            {6, "SetAOAgcGain", {"1", "2", "3", "0", "7"}, -1, 0, {}},
            {6, "SetAOAgcGain", {"10", "20", "30", "0", "0"}, 0, 1,
             {"---get old Agc Param----\r\n", "---get new Agc Param----\r\nswEfftLevelMax: 30 \r\nswEfftLevelMin: 10 \r\n"
                                               "swEfftLevelMid: 20 \r\nenMinGain: 0 \r\nenMaxGain: 0 \r\n"}},
            // Levels the AGC refuses leave the ones before, and the command fails.
            {6, "SetAOAgcGain", {"30", "20", "10", "1", "2"}, -1, 1,
             {"---get new Agc Param----\r\nswEfftLevelMax: 30 \r\nswEfftLevelMin: 10 \r\nswEfftLevelMid: 20 \r\n"
              "enMinGain: 1 \r\nenMaxGain: 2 \r\n"}},
            // Playback post-processing switches, last: they change the task.
            {6, "SwitchAoPostProc", {"14", "1"}, -1, 0, {}},
            {6, "SwitchAoPostProc", {"3", "2"}, -1, 0, {}},
            {6, "SwitchAoPostProc", {"3"}, -1, 0, {}},
            {6, "SwitchAoPostProc", {"0", "1"}, 0, 1, {"Old EQ Status:", " \r\nNew EQ Status:1 \r\n"}},
            {6, "SwitchAoPostProc", {"3", "1"}, 0, 1, {"Old VE Status:", " \r\nNew VE Status:1 \r\n"}},
            {6, "SwitchAoPostProc", {"3", "0"}, 0, 1, {"Old VE Status:1 \r\nNew VE Status:0 \r\n"}},
            {6, "SwitchAoPostProc", {"7", "1"}, 0, 1, {"New SpkAns Status:1 \r\n"}},
            {6, "SwitchAoPostProc", {"9", "1"}, 0, 1, {"\r\nOld AoAgc Status:", " lAoAgcFlg:1\r\n"}},
            {6, "SwitchAoPostProc", {"2", "1"}, 0, 1, {"DRC Status"}},
            {6, "SwitchAoPostProc", {"5", "0"}, 0, 1, {"TS Status"}},
            {6, "SwitchAoPostProc", {"11", "1"}, 0, 1, {"HP Status"}},
            {6, "SwitchAoPostProc", {"12", "0"}, 0, 1, {"EQ Status"}},
            {6, "SwitchAoPostProc", {"10", "0"}, 0, 1, {"set Farrow:[0]\r\n"}},
            {6, "SwitchAoPostProc", {"13", "0"}, 0, 1, {"Send Set WaterMark enable Msg successfully.\r\n"}},
            {6, "SwitchAoPostProc", {"13", "1"}, 0, 1,
             {"Send Set WaterMark enable Msg successfully.\r\nSend Set WaterMark info Msg successfully.\r\n"}},
        };
        for (const Case &c : cases) {
            // The trace gives the number of arguments, not their values. Rows of the same command
            // with equally many arguments look alike in a failure, and the expected and received
            // texts have to tell them apart.
            SCOPED_TRACE(std::to_string(c.module) + " " + c.name + " " + std::to_string(c.args.size()));
            Answer answer;
            EXPECT_EQ(c.result, RunCmd(engine, c.module, c.name, c.args, &answer));
            // A count of 0 switches this check off, for pages whose number of pieces depends on
            // the state of the engine. It does not mean that the answer must be empty; that is the
            // next condition's task.
            if (c.pieces != 0) {
                EXPECT_EQ(c.pieces, answer.pieces.size());
            }
            // A row that fails and names neither a count nor a text stands for a silent refusal,
            // and then nothing may have been sent. "TraceMsgRec 1001" is one: result -1 and no
            // piece. A row with result 0 and the same empty fields, such as GetVersion of module
            // 1, has only its result checked.
            if (c.holds.empty() && c.pieces == 0 && c.result != 0) {
                EXPECT_TRUE(answer.pieces.empty());
            }
            for (const std::string &part : c.holds) {
                EXPECT_NE(std::string::npos, answer.Text().find(part)) << answer.Text();
            }
        }
        // The playback task's seven pages, each a piece of its own, in page order.
        Answer ao;
        // Kept out of the table because there the texts are searched in the joined answer. Here
        // each page has to be in the piece of its own number.
        EXPECT_EQ(0, RunCmd(engine, 6, "GetAOTaskInfo", {}, &ao));
        const std::vector<std::string> pages = {"AO Task Base Info", "AO Task Info", "AO uac out Info", "AO AGC Status",
                                                "AO VE Status",      "AO ANS EQ Status", "ultraInfo"};
        // Must stop the case when the number differs: the loop below reads ao.pieces by the index
        // of the expected pages and would run past the end of a shorter answer.
        ASSERT_EQ(pages.size(), ao.pieces.size());
        for (size_t i = 0; i < pages.size(); i++) {
            EXPECT_NE(std::string::npos, ao.pieces[i].find(pages[i])) << i << ": " << ao.pieces[i];
        }
        // Run after the whole table, so these pages are also read from an engine whose maps, gains
        // and switches have just been changed; they must not depend on any of that.
        ExpectTheFirstPages([&](const ShellCmd &cmd, Answer *answer) { return EngineRoad(engine, cmd, answer); });
        // TraceMsgRec with a bad count logs its failure.
        EXPECT_GE(Seen::Get().LinesWith("SSH COMMAND  failed: audm TraceMsgRec 1001"), 1u);
    });
}

// The link's trace lines are written only for the levels switched on, all
// off at start; a level is named exactly, "all" in any letter case. Each
// step hands the link a message of its own id, which it traces as an error.
TEST_F(EngineDebug, MicArrayTraceSwitchesGateTheLinkTrace)
{
    ExpectChildPasses([this] {
        Engine engine;
        Start(&engine);
        // Sym hands back the export under the type written here, and nothing compares that type
        // with the definition. If the signature in the engine changes, this line has to follow by
        // hand.
        const auto setTraceOn = engine.Sym<void (*)(u32, u32)>("AudsSetTraceOn");
        const auto handleCmd = engine.Sym<void (*)(const AudioMsg *)>("AudMic_HandleAudmCmdMsg");
        ASSERT_NE(nullptr, setTraceOn);
        // Both exports are checked before the first call, as calling a null function pointer would
        // end the child without saying which name was not found.
        ASSERT_NE(nullptr, handleCmd);
        setTraceOn(0, 1);  // the engine's error lines
        // The switches keep their state from step to step, so traced tells the state after all
        // steps so far and not the effect of this step alone.
        struct Step {
            std::vector<std::string> args;
            i32 result;
            std::vector<std::string> pieces;
            bool traced;  // whether the link's error line is written after it
        };
        // "ERR on" is refused because a level name has to match exactly. "warn on" is accepted but
        // leaves the error line off, which shows that the levels are separate. After "ALL On" the
        // line appears; "err OFF" stops it although warn and info are still on. The last step has
        // to be a traced one, since the wait below looks for its line.
        const std::vector<Step> steps = {
            {{}, 0, {}, false},  // as started
            {{"ERR", "on"}, -1, {"Invalid debug level[ERR] .\r\n"}, false},
            {{"warn", "on"}, 0, {"SetTrace: warn succeed.\r\n"}, false},
            {{"err", "maybe"}, -1, {}, false},
            {{"err"}, -1, {}, false},
            {{"ALL", "On"}, 0, {"SetTrace: err succeed.\r\n", "SetTrace: warn succeed.\r\n", "SetTrace: info succeed.\r\n"},
             true},
            {{"err", "OFF"}, 0, {"SetTrace: err succeed.\r\n"}, false},
            {{"all", "on"}, 0, {"SetTrace: err succeed.\r\n", "SetTrace: warn succeed.\r\n", "SetTrace: info succeed.\r\n"},
             true},
        };
        // Eight steps use the ids 9000 to 9007, one each. The id is printed in the trace line, so
        // a line found later belongs to exactly one step, even though the log is read only after
        // all of them.
        const u16 firstId = 9000;
        for (size_t i = 0; i < steps.size(); i++) {
            const Step &step = steps[i];
            // Step 0 sends no command and just hands over its message, so it measures the switches
            // as the engine started them.
            if (i > 0) {
                SCOPED_TRACE("SetTrace " + std::to_string(i));
                Answer answer;
                EXPECT_EQ(step.result, RunCmd(engine, 7, "SetTrace", step.args, &answer));
                // The vectors are compared whole: number, order and text of the pieces. For the
                // two refused "err" steps this means that nothing at all was answered, while "ERR
                // on" has to give its error text.
                EXPECT_EQ(step.pieces, answer.pieces);
            }
            AudioMsg msg = {};
            msg.msgId = static_cast<u16>(firstId + i);
            // Called directly and not through a queue, so the message is handled on this thread
            // and the switch of this step is the one in force when it is judged.
            handleCmd(&msg);
        }
        // The lines arrive in order: once the last is in, every one is.
        const auto line = [](size_t i) { return "<AUD_MIC>AudMic Rcv invalid audm msg[" + std::to_string(firstId + i) + "]"; };
        // Waiting for the last line works only because the last step is traced. With an untraced
        // step at the end of the table, this line would never come and the wait would fail.
        ASSERT_TRUE(WaitFor([&] { return Seen::Get().LinesWith(line(steps.size() - 1)) == 1; }));
        for (size_t i = 0; i < steps.size(); i++) {
            // The count has to be exactly one or none. That a line is absent means something only
            // after the wait above: before it, a line could simply be still on its way.
            EXPECT_EQ(steps[i].traced ? 1u : 0u, Seen::Get().LinesWith(line(i))) << i;
        }
        // The result lines repeat the arguments as they were typed, "ERR" and "On" with their
        // letter case, so these searches must keep it as well.
        EXPECT_GE(Seen::Get().LinesWith("SSH COMMAND  failed: AudMic SetTrace ERR on"), 1u);
        EXPECT_GE(Seen::Get().LinesWith("SSH COMMAND  success: AudMic SetTrace ALL On"), 1u);
    });
}

// No library the build ships keeps a weak definition of a C name of ours
// (a default that stands in for a missing part): nm of each shared library
// of the build's library folder, the engine's among them.
TEST(ShippedLibraries, HoldNoWeakCName)
{
    const std::string libDir = nuvi::testing::BuildLibDir();
    DIR *dir = opendir(libDir.c_str());
    ASSERT_NE(nullptr, dir) << libDir;
    std::vector<std::string> libs;
    // Any other entry of the folder is passed over, among them versioned names such as
    // "libx.so.1", because the last three characters have to be ".so". The length test comes
    // first: it keeps name.size() - 3 from wrapping round on names of one or two characters.
    while (struct dirent *e = readdir(dir)) {
        const std::string name = e->d_name;
        if (name.size() > 3 && name.compare(name.size() - 3, 3, ".so") == 0) {
            libs.push_back(libDir + "/" + name);
        }
    }
    closedir(dir);
    // Without this check a wrong or empty folder would give an empty list, the loop below would
    // run no round and the test would pass having looked at nothing.
    ASSERT_NE(libs.end(), std::find(libs.begin(), libs.end(), libDir + "/libnuvi_audio_engine.so"));
    // A machine without nm fails the test with the name of the tool; it is not skipped quietly.
    ASSERT_TRUE(nuvi::testing::PeerInstalled("nm")) << nuvi::testing::MissingPeer("nm");
    for (const std::string &lib : libs) {
        std::string symbols;
        // The option -D reads the dynamic symbols, which are the ones other modules can bind to,
        // and --defined-only leaves out what a library merely refers to. A weak reference is
        // therefore not reported, only a weak definition.
        ASSERT_TRUE(nuvi::testing::RunProgram({"nm", "-D", "--defined-only", lib}, &symbols)) << lib;
        std::vector<std::string> weak;
        size_t start = 0;
        while (start < symbols.size()) {
            size_t end = symbols.find('\n', start);
            // The last row may lack its line end; it then reaches to the end of the text. After it
            // start becomes size + 1, which ends the loop.
            end = end == std::string::npos ? symbols.size() : end;
            const std::string row = symbols.substr(start, end - start);
            start = end + 1;
            // "<address> <type> <name>"; C++ names are mangled (_Z...), the
            // toolchain's begin with an underscore.
            const size_t type = row.find(' ');
            // Leaves out rows too short to hold a space, a letter, a space and a name; substr
            // below would throw for a start beyond the end. In "0000000000001139 W Foo" the first
            // space is at 16, the letter at 17 and the name starts at 19, which is type + 3.
            if (type == std::string::npos || type + 3 > row.size()) {
                continue;
            }
            const char kind = row[type + 1];
            const std::string name = row.substr(type + 3);
            // nm writes W for a weak symbol and V for a weak object, both in capitals when the
            // library defines them. Both are tested, because a default can be a variable as well
            // as a function.
            if ((kind == 'W' || kind == 'V') && !name.empty() && name[0] != '_') {
                weak.push_back(name);
            }
        }
        // Checked library by library without stopping, so one run names all libraries and all
        // names concerned.
        EXPECT_TRUE(weak.empty()) << lib << " keeps weak: " << testing::PrintToString(weak);
    }
}

// The handlers no table lists, through their exports.
TEST_F(EngineDebug, UnlistedHandlersAnswerThroughTheirExports)
{
    ExpectChildPasses([this] {
        Engine engine;
        Start(&engine);
        // The rows run in order on one engine. SetBFQMF relies on that: its second row expects the
        // last state to be the 1 that the first row set. The accepted "AudDbgSetMicArrSel 5" is
        // read again at the end of this test, so no later row may select another array. The Opus
        // rows show how two rates are brought together: 6000 and 9000 become 9000 and 9000, 5000
        // and 6000 become 7000 and 7000, and 20000 with 8000 stays.
        const std::vector<UnlistedCase> cases = {
            {"AudDbgSetVolumeSetDelay", {"0"}, -1, "invalid param\r\n"},
            {"AudDbgSetVolumeSetDelay", {"100000"}, 0, "Send Volume Set Delay Time Msg successfully.\r\n"},
            {"AudDbgSetVolumeSetDelay", {}, -1, "Malloc Men Fail \r\n"},
            {"AudDbgSetMicArrSel", {"6"}, -1, "invalid param\r\n"},
            {"AudDbgSetMicArrSel", {"5"}, 0, "Set MicArr Sel OK. ulMicArrSel=5\r\n"},
            {"AudDbgSetEffSpk", {"1"}, 0, "Set Effect Spk(0x1) Success!!!!"},
            {"AudDbgSetEffSpk", {"0"}, 0, "Set Effect Spk(0) Success!!!!"},
            {"AudDbgSetEffSpk", {"2"}, -1, "invalid param\r\n"},
            {"AudDbgSetDRCMaxLevel", {"19"}, -1, "Wrong Comand.\r\n"},
            {"AudDbgSetDRCMaxLevel", {}, -1, "Wrong Comand.\r\n"},
            {"AudDbgSetAEQGain", {"0.5"}, -1, "Wrong Comand.\r\n"},
            {"AudDbgSetDRCTragetLevel", {"-31"}, -1, "Wrong Comand.\r\n"},
            {"AudDbgSetVBBoost", {"5"}, -1, "Wrong Comand.\r\n"},
            // Encode sites.
            {"AudDbgSetEncSeq", {"0", "65535"}, 0, "Succeed To Set Enc Seq <65535>.\r\n"},
            {"AudDbgSetEncSeq", {"0", "65536"}, -1, "invalid param\r\n"},
            {"AudDbgSetEncSeq", {"30", "1"}, -1, "invalid param\r\n"},
            {"AudDbgSendDtmf", {"0", std::string(64, '5'), "0", "101"}, 0, "Send DTMF number successfully.\r\n"},
            {"AudDbgSendDtmf", {"0", std::string(65, '5'), "0", "101"}, -1, "invalid param\r\n"},
            {"AudDbgSendDtmf", {"0", "", "1", "101"}, 0, "Send DTMF number successfully.\r\n"},
            {"AudDbgSendDtmf", {"0", "12", "1", "128"}, -1, "invalid param\r\n"},
            {"AudDbgSetOpusParam", {"5000", "6000"}, 0, "AudDbgSetOpusParam: maxBitrate[7000] minBitrate[7000] SUCCESS!!\r\n"},
            {"AudDbgSetOpusParam", {"6000", "9000"}, 0, "AudDbgSetOpusParam: maxBitrate[9000] minBitrate[9000] SUCCESS!!\r\n"},
            {"AudDbgSetOpusParam", {"20000", "8000"}, 0,
             "AudDbgSetOpusParam: maxBitrate[20000] minBitrate[8000] SUCCESS!!\r\n"},
            {"AudDbgSetOpusParam", {"x", "8000"}, 1, "AudDbgSetOpusParam Failed!!\r\n"},
            {"AudDbgSetOpusMaxBitrate", {}, 1, "AudDbgSetOpusMaxBitrate Failed!!\r\n"},
            {"AudDbgSetZovEVELogOn", {}, -1, "Comand Param Nums Invalid.\r\n"},
            {"AudDbgSetZovEVELogOn", {"2"}, -1, "Comand Param value Invalid.\r\n"},
            {"AudDbgSetZovEVELogOn", {"0"}, 0, "Send SET ZovEVE LogOn[0] Msg successfully.\r\n"},
            {"AudDbgSetG7221CCodeMode", {"1"}, 0, "G7221C_POSITIVE_SEQ!!!"},
            {"AudDbgSetFec", {"0", "101"}, -1, "invalid param\r\n"},
            {"AudDbgSwitchFec", {"0", "3"}, -1, "invalid param\r\n"},
            {"AudDbgCtrlFec", {"0", "2", "1", "0"}, -1, "invalid param\r\n"},
            // Decode sites.
            {"AudDbgGetDecSrcInfo", {}, 0, "Site ChnNum InSamp OutSamp AllocMode ChnLen CheckData ProTime\r\n"},
            {"AudDbgGetDecSrcInfo", {"30"}, -1, "Invalid Site Index"},
            {"AudDbgGetDecSrcInfo", {"-1"}, -1, "Invalid Site Index"},
            {"AudDbgGetDecSrcInfo", {"abc"}, -1, "Site Isn't In Use"},
            {"AudDbgGetDecSrcInfo", {"1", "2"}, -1, "invalid param\r\n"},
            {"AudDbgSetPLCTest", {"12", "1", "20"}, -1, "invalid param\r\n"},
            {"AudDbgSetPLCTest", {"11", "1", "0"}, -1, "invalid param\r\n"},
            {"AudDbgSetPLCTest", {"11", "1", "81"}, -1, "invalid param\r\n"},
            {"AudDbgSetPLCTest", {"11", "1", "80"}, 0, "Send Msg successfully.\r\n"},
            {"AudDbgSetPLCTest", {"11", "0", "80"}, 0, "Send Msg successfully.\r\n"},
            {"AudDbgSetJittNum", {"0", "86"}, -1, "invalid param\r\n"},
            {"AudDbgUseFecOldVersion", {"2"}, -1, ""},
            {"AudDbgUseFecOldVersion", {"0"}, 0, "Command Suc.\r\n"},
            {"AudDbgSwitchAjb", {"1"}, 0, "Command Suc.\r\n"},
            {"AudDbgShowRtpRcvInfo", {"1"}, -1, "invalid param\r\n"},
            {"AudDbgSetWaterMarkDelta", {"5", "0.4", "1", "3"}, 0, "Send Set WaterMark delta successfully.\r\n"},
            {"AudDbgSetWaterMarkDelta", {"5.1", "0", "0", "0"}, -1, "audio SetWaterMarkDelta fail"},
            {"AudDbgSetWaterMarkDelta", {"0", "0.5", "0", "0"}, -1, "audio SetWaterMarkDelta fail"},
            {"AudDbgSetWaterMarkDelta", {"0", "0", "0"}, -1, "audio SetWaterMarkDelta fail"},
            {"AudDbgSetBFQMF", {"2"}, -1, ""},
            {"AudDbgSetBFQMF", {}, -1, ""},
            {"AudDbgSetBFQMF", {"1"}, 0, "dsaQmfEnableLast:[0] dsaQmfEnableCur:[1]\r\n"},
            {"AudDbgSetBFQMF", {"0"}, 0, "dsaQmfEnableLast:[1] dsaQmfEnableCur:[0]\r\n"},
            {"AudDbgGetBarSpkCheckParam", {"1"}, -1, "invalid param\r\n"},
            {"AudDbgGetAjbRunParams", {"3"}, -1, "JVQ AJB Not Used  Site!!"},
            {"AudDbgGetAjbRunParams", {"30"}, -1, "invalid param\r\n"},
            {"AudDbgSetAJBOutOfOrderThreshold", {"3", "65535"}, -1, "JVQ AJB Not Used  Site Index:[3]\r\n"},
            {"AudDbgSetAJBOutOfOrderThreshold", {"3", "65536"}, -1, "invalid param\r\n"},
            {"AudDbgSetAJBOutOfOrderThreshold", {"3", "x"}, -1, "invalid param\r\n"},
            {"AudDbgSetDecRemoteZovEVEEnable", {"30", "1"}, -1, "invalid param\r\n"},
            {"AudDbgSetDecRemoteZovEVEEnable", {"3", "2"}, -1, "invalid param\r\n"},
            {"AudDbgSetDecRemoteZovEVEEnable", {"3", "0"}, 0, "Set Dec RemoteZovEVEEnable Success!\r\n"},
            // Microphone-array test frames: none is armed without a linked array.
            {"AudMicDbgTestLed", {"1", "14"}, -1, "No microphone array is linked: the test frame is not sent.\r\n"},
            {"AudMicDbgTestLed", {"3", "14"}, -1, ""},
            {"AudMicDbgTestLed", {"1", "15"}, -1, ""},
            {"AudMicDbgTestReg", {"1", "4660"}, -1, "No microphone array is linked: the test frame is not sent.\r\n"},
            {"AudMicDbgTestReg", {"2", "4660"}, -1, ""},
            {"AudMicDbgTestFlash", {"1", "0"}, -1, "No microphone array is linked: the test frame is not sent.\r\n"},
            {"AudMicDbgTestSendLed", {"0", "150"}, 0, "bTestKey[0], interval[150] \r\n."},
            {"AudMicDbgTestSendLed", {"0", "149"}, -1, ""},
            {"AudMicDbgGetCapSendData", {"x"}, 0, ""},
            {"AudDbgSetSyncFrameCnt", {"49", "60"}, -1, ""},
            {"AudDbgSetSyncFrameCnt", {"50", "100"}, 0, "set frame success!"},
            {"AudMicDbgSetSleep", {"maybe"}, -1, ""},
            {"AudMicDbgSetSleep", {"OFF"}, 0, "bSleep:   0 \r\n"},
        };
        ExpectUnlistedCases(engine, cases);
        // The voice enhancement takes a maximum level of at most 20: a larger
        // one keeps its failure text and fails.
        Answer max;
        // Sets the level that the next command has to report as the old one, so these two calls
        // must stay in this order and next to each other.
        EXPECT_EQ(0, RunUnlisted(engine, "AudDbgSetDRCMaxLevel", {"20"}, &max));
        EXPECT_NE(std::string::npos, max.Text().find("Old MAX_LEVEL:")) << max.Text();
        EXPECT_NE(std::string::npos, max.Text().find("New MAX_LEVEL:20.000000 \r\n")) << max.Text();
        Answer over;
        EXPECT_EQ(-1, RunUnlisted(engine, "AudDbgSetDRCMaxLevel", {"25"}, &over));
        // 25 passes the command's own check of its argument, which would have answered "Wrong
        // Comand.", and is refused by the voice enhancement behind it, whose return code the text
        // carries. The old level of 20 shows that the value set before was really taken.
        EXPECT_EQ("Old MAX_LEVEL:20.000000 \r\nSet MAX_LEVEL Failed! lRet[0xc200000b]\r\n", over.Text());
        Answer target;
        EXPECT_EQ(0, RunUnlisted(engine, "AudDbgSetDRCTragetLevel", {"-12"}, &target));
        EXPECT_NE(std::string::npos, target.Text().find("New DRC_TRAGET_LEVEL:-12.000000 \r\n")) << target.Text();
        // The speaker check thresholds, and the angle page: nine back-talk
        // lines, then none or all 30 history records, oldest first.
        Answer thresholds;
        EXPECT_EQ(0, RunUnlisted(engine, "AudDbgGetBarSpkCheckParam", {}, &thresholds));
        // A result of 0 from find means that the page begins with the text; a plain search would
        // also accept it after some leading output.
        EXPECT_EQ(0u, thresholds.Text().find("************GetBarSpkCheckParam************\r\nfMaxEngThld  :"));
        EXPECT_NE(std::string::npos, thresholds.Text().find("\r\nfDeltaEng       :"));
        Answer angles;
        EXPECT_EQ(0, RunCmd(engine, 6, "GetSdLocnAngle", {}, &angles));
        EXPECT_EQ(0u, angles.Text().find("SDLOCN ANGLE\r\nlBackTalkSwitch\t:"));
        // Each history record closes with a brace before its line end and the back-talk lines do
        // not, so this counts the records alone.
        const size_t records = Count(angles.Text(), "}\r\n");
        EXPECT_TRUE(records == 0 || records == 30) << angles.Text();
        // Nine lines without history, 39 with a full one. A record that was broken over two lines
        // would keep the count of braces right and be caught by this sum.
        EXPECT_EQ(9u + records, LineEnds(angles)) << angles.Text();
        if (records == 30) {
            EXPECT_NE(std::string::npos, angles.Text().find("\r\n0 :"));
            EXPECT_NE(std::string::npos, angles.Text().find("\r\n29 :"));
        }
        // The voice-quality report: five pieces for each enabled stream, in
        // stream order; an unscored stream is not detecting.
        Answer none;
        EXPECT_EQ(0, RunUnlisted(engine, "AudDbgGetMosInfo", {}, &none));
        EXPECT_TRUE(none.pieces.empty());
        // Enabled in the order 3 and then 1, the reverse of the stream order. If the report
        // followed the order of enabling, the two blocks below would come out exchanged.
        for (const char *stream : {"3", "1"}) {
            Answer on;
            ASSERT_EQ(0, RunUnlisted(engine, "AudDbgSetMosEnable", {stream, "1"}, &on)) << on.Text();
        }
        Answer mos;
        EXPECT_EQ(0, RunUnlisted(engine, "AudDbgGetMosInfo", {}, &mos));
        // Two streams with five pieces each. It has to stop the case here, as the slices below
        // would otherwise reach past the end of the vector.
        ASSERT_EQ(10u, mos.pieces.size());
        for (size_t block = 0; block < 2; block++) {
            // Cuts out the five pieces of one stream: 0 to 4 for the first block and 5 to 9 for
            // the second. A change in the number of pieces for each stream has to be made here and
            // in the total above.
            const std::vector<std::string> parts(mos.pieces.begin() + 5 * block, mos.pieces.begin() + 5 * block + 5);
            // The first block is the encoder's stream, which has the lower number although it was
            // enabled last.
            EXPECT_NE(std::string::npos, parts[0].find(block == 0 ? "   mos_enc_r   " : "   mos_ao_r   "));
            EXPECT_NE(std::string::npos, parts[0].find("\r\ncurrent sig: Mos is not detecting!"));
            EXPECT_NE(std::string::npos, parts[0].find("\r\ncurrent noise: Mos is not detecting!"));
            // Compared whole, unlike its neighbours: both averages say that nothing is detected,
            // and no figure may stand beside them.
            EXPECT_EQ("\r\naverage sig: Mos is not detecting!\r\naverage noise: Mos is not detecting!", parts[1]);
            EXPECT_NE(std::string::npos, parts[2].find("ovr mos  ****"));
            EXPECT_NE(std::string::npos, parts[3].find("sig mos end "));
            EXPECT_NE(std::string::npos, parts[4].find("\r\n3.8     "));
            EXPECT_EQ(std::string::npos, parts[4].find("***   ")) << parts[4];  // no score marked
        }
        Answer bad;
        EXPECT_EQ(-1, RunUnlisted(engine, "AudDbgGetMosInfo", {"1"}, &bad));
        EXPECT_EQ("invalid param\r\n", bad.Text());
        // The received-packet record, cleared with no traffic: 3000 entries,
        // a line end after entry 0 and after every tenth one.
        Answer rtpOn;
        ASSERT_EQ(0, RunCmd(engine, 6, "SetRtpRcvInfo", {"1"}, &rtpOn));
        EXPECT_EQ("Set Rtp 1\r\n", rtpOn.Text());
        Answer rtp;
        EXPECT_EQ(0, RunUnlisted(engine, "AudDbgShowRtpRcvInfo", {}, &rtp));
        // The 3000 entries are a piece each, and a line end follows the entries 0, 10, 20 and so
        // on up to 2990, which are 300 more. Entry 2999 has none after it, so the last piece of
        // the answer is the entry itself.
        ASSERT_EQ(3300u, rtp.pieces.size());
        EXPECT_EQ("[    0,     0,     0,     0, 0.0] ", rtp.pieces[0]);
        EXPECT_EQ(" \r\n", rtp.pieces[1]);
        EXPECT_EQ("[ 2999,     0,     0,     0, 0.0] ", rtp.pieces.back());
        Answer rtpOff;
        // The record is switched off again, so the page read below comes from an engine that no
        // longer keeps it.
        EXPECT_EQ(0, RunCmd(engine, 6, "SetRtpRcvInfo", {"0"}, &rtpOff));
        EXPECT_EQ("Set Rtp 0\r\n", rtpOff.Text());
        // The selection stands in the capture task's page.
        Answer page;
        ASSERT_EQ(0, RunCmd(engine, 6, "GetAITaskInfo", {}, &page));
        // Ties the handler's answer to its effect: "Set MicArr Sel OK" says only that the request
        // was passed on, while this line is the value the capture task reports about itself.
        EXPECT_NE(std::string::npos, page.Text().find("| ulMicArrSel          : 5      ")) << page.Text();
    });
}

// With the slave control's queue gone, every post to it fails, and so do the
// posts to the playback task once its queue is gone: the command keeps its
// failure text and fails.
TEST_F(EngineDebug, PostsToAStoppedTaskFailWithTheirText)
{
    ExpectChildPasses([this] {
        Engine engine;
        Start(&engine);
        // Takes the queue away by its task name. The result must be checked: if the queue were
        // still there, the posts below would succeed and the failures would seem to come from the
        // commands.
        ASSERT_EQ(0u, OsMsgUnregTask(nullptr, 0, "AUDCTRL"));
        struct Case {
            u32 module;
            const char *name;
            std::vector<std::string> args;
            std::string text;
        };
        // All arguments are ones that the commands accept. That matters, because a bad argument
        // also returns -1 and the test would then pass a refusal for a failed post. The exact
        // failure texts keep the two apart.
        const std::vector<Case> cases = {
            {6, "SetLocalMicMute", {"1"}, "Send Set Mic Local Mute Msg failed.\r\n"},
            {6, "SetLineInMode", {"0"}, "Send Set LineIn Mode Msg failed.\r\n"},
            {6, "SetCompoundGain", {"0", "0"}, "Send COMPOUND GAIN Msg failed.\r\n"},
            {6, "PlayCompound", {"1", "0"}, "Send Play Compound Msg failed.\r\n"},
            {6, "SetLineOutInsert", {"1"}, "switch LineOut Insert status failed.\r\n"},
        };
        for (const Case &c : cases) {
            SCOPED_TRACE(c.name);
            Answer answer;
            EXPECT_EQ(-1, RunCmd(engine, c.module, c.name, c.args, &answer));
            // The whole answer has to be the failure text, so a command that reported success
            // first and the failure afterwards would not pass.
            EXPECT_EQ(c.text, answer.Text());
        }
        Answer eff;
        // Effect speaker goes through the slave control's queue as well, so it already fails here,
        // while the playback task's queue still exists.
        EXPECT_EQ(-1, RunUnlisted(engine, "AudDbgSetEffSpk", {"1"}, &eff));
        EXPECT_EQ("Send Set Effect Spk Msg failed.\r\n", eff.Text());
        // Removed only now, for the one command below that posts to the playback task. Removing it
        // earlier would leave open which of the two queues made the commands above fail.
        ASSERT_EQ(0u, OsMsgUnregTask(nullptr, 0, "AUDAO"));
        Answer mode;
        EXPECT_EQ(-1, RunUnlisted(engine, "AudDbgSetLowFreqMode", {"2"}, &mode));
        EXPECT_EQ("Send SetLowFreqMode Msg failed.\r\n", mode.Text());
        // The result lines say so.
        EXPECT_TRUE(WaitFor([] { return Seen::Get().LinesWith("SSH COMMAND  failed: audio SetLocalMicMute 1") >= 1; }));
    });
}

// A slave's log line travels to the master control, which writes it on its
// own thread with the debug-log prefix and the processor tag.
struct ThreadLines {
    // Guards lines. Take runs on whichever engine thread writes a log line, while With is called
    // from the test's thread, and often while lines still arrive.
    std::mutex lock;
    std::vector<std::pair<std::string, std::string>> lines;  // thread name, text
    // Static because the engine takes a plain function; the object comes back as context. It
    // therefore has to stay alive for as long as it is set as the logger.
    static void Take(const char *kind, i32 level, const char *text, void *context)
    {
        (void)level;
        // Compares the text of the kind and not the pointer, since the string belongs to the
        // engine library and need not share its address with the one in this program.
        if (std::string(kind) != NAE_LOG_KIND_DEBUG_LOG) {
            return;
        }
        // Linux thread names have at most 15 characters and a zero, so 32 bytes are enough. If the
        // name cannot be read, the array keeps its zeros and the line is stored with an empty
        // name.
        char name[32] = {0};
        (void)pthread_getname_np(pthread_self(), name, sizeof(name));
        // The thread's name is read before the lock is taken, so the lock covers no more than the
        // append.
        auto *self = static_cast<ThreadLines *>(context);
        std::lock_guard<std::mutex> hold(self->lock);
        self->lines.emplace_back(name, text);
    }
    // Returns copies made under the lock, so the caller can go through them while further lines
    // are being added. A later call may find more.
    std::vector<std::pair<std::string, std::string>> With(const std::string &part)
    {
        std::lock_guard<std::mutex> hold(lock);
        std::vector<std::pair<std::string, std::string>> found;
        for (const auto &line : lines) {
            if (line.second.find(part) != std::string::npos) {
                found.push_back(line);
            }
        }
        return found;
    }
};

// Proves by the name of the calling thread who writes the line. The command runs on the test's
// thread and the line starts in a slave task, so finding "AUDMCTRL" in the logger shows that it
// went through the master control.
TEST_F(EngineDebug, SlaveLogLinesAreWrittenByTheMasterControl)
{
    ExpectChildPasses([this] {
        Engine engine;
        Start(&engine);
        ThreadLines log;
        // Set only after the engine has started, in place of the logger that feeds Seen. From here
        // to the end of the test, waits on Seen would not see new lines.
        ASSERT_EQ(0, engine.setLogger(&ThreadLines::Take, &log));
        Answer answer;
        ASSERT_EQ(0, RunCmd(engine, 6, "SetSleep", {"1"}, &answer));
        const std::string text = "Send MA_SET_SLEEP Msg TO AI, sleepState[1]";
        ASSERT_TRUE(WaitFor([&] { return !log.With(text).empty(); })) << answer.Text();
        const auto lines = log.With(text);
        // Exactly one: a slave that wrote the line itself and also passed it on would show up as
        // two, with different thread names.
        ASSERT_EQ(1u, lines.size());
        EXPECT_EQ("AUDMCTRL", lines[0].first);
        // The line carries the process id twice inside one pair of brackets, as "[1234:1234]" for
        // process 1234, directly followed by the processor tag. Both are searched as one text, so
        // their order is checked too.
        const std::string pids = "[" + std::to_string(getpid()) + ":" + std::to_string(getpid()) + "]";
        // Requires the source prefix at the very start. The line number after the colon is left
        // open, so that edits in that source do not break the test.
        EXPECT_EQ(0u, lines[0].second.find("[auds_ctrl_own.cpp:")) << lines[0].second;
        EXPECT_NE(std::string::npos, lines[0].second.find(pids + "[cpu:")) << lines[0].second;
        Answer awake;
        EXPECT_EQ(0, RunCmd(engine, 6, "SetSleep", {"0"}, &awake));
        // The logger is put back before the scope ends. log is declared after engine and is
        // therefore destroyed first; a line written while the engine goes down would reach an
        // object that no longer exists.
        ASSERT_EQ(0, engine.setLogger(&Seen::OnLog, nullptr));  // log goes with this scope
    });
}

// The real audio server registers its modules with the ssh client and
// forwards each row by name to the running engine.
TEST_F(EngineDebug, TheShellRoadAnswersTheFirstPages)
{
    ExpectChildPasses([this] {
        nuvi::testing::ServiceRoots roots;
        Prepare(EngineFile(), &roots);
        const std::string pulseDir = tmp.path() + "/pulse";
        ASSERT_EQ(0, mkdir(pulseDir.c_str(), 0700));
        // Started before the audio server and alive until the end of the case, so the server finds
        // its sound daemon when it boots.
        nuvi::testing::PulseDaemon pulse(pulseDir, "NuviLoop.speaker");
        ASSERT_TRUE(pulse.up()) << pulse.error();
        std::string log;
        ASSERT_NO_FATAL_FAILURE(StartAudioServer(roots, &log));
        std::vector<aud_test::SshRegistration> regs;
        // The server registers its modules while it boots, so the list grows under the poll. regs
        // is read anew in each round and the last reading is the one used below; going on too
        // early would leave modules without their tables.
        ASSERT_TRUE(WaitFor([&] {
            regs = aud_test::SshRegistrations();
            return regs.size() >= 6;
        }));
        std::vector<std::string> modules;
        for (const aud_test::SshRegistration &reg : regs) {
            modules.push_back(reg.module);
        }
        for (const char *name : {"Audm", "Audio", "AudMic", "AudHAI", "AudHAO"}) {
            EXPECT_NE(modules.end(), std::find(modules.begin(), modules.end(), name)) << name;
        }
        // The same pages as on the engine road, now through the registered rows. ShellRoad looks
        // rows up in regs, which has to stay unchanged and alive during the run.
        ExpectTheFirstPages([&](const ShellCmd &cmd, Answer *answer) { return ShellRoad(regs, cmd, answer); });
    });
}

// Without the output HAL the slave control task ends before it reports: the
// engine never becomes ready, and every HAL command is refused before any
// handler runs, after the dispatcher's bounded wait.
TEST_F(EngineDebug, WithoutTheOutputHalNoCommandRuns)
{
    ExpectChildPasses([this] {
        const std::string libs = tmp.path() + "/lib";
        ASSERT_EQ(0, mkdir(libs.c_str(), 0700));
        // The folder part of the engine's path: everything before the last slash.
        const std::string built = enginePath_.substr(0, enginePath_.rfind('/'));
        DIR *dir = opendir(built.c_str());
        ASSERT_NE(nullptr, dir);
        while (struct dirent *e = readdir(dir)) {
            const std::string name = e->d_name;
            // The staged folder holds the engine as a real file and the other entries as links,
            // with the output HAL left out. A link to the engine would lead its real path back to
            // the build's folder, where the output HAL still lies, and the case would test an
            // ordinary start.
            if (name == "libnuvi_audio_engine.so") {
                // a copy: the engine looks for its HAL libraries beside its real path
                nuvi::testing::WriteFile(libs + "/" + name, nuvi::testing::ReadFile(built + "/" + name));
            } else if (name != "." && name != ".." && name != "libnuvi_audio_halao.so") {
                ASSERT_EQ(0, symlink((built + "/" + name).c_str(), (libs + "/" + name).c_str())) << name;
            }
        }
        closedir(dir);
        nuvi::testing::ServiceRoots roots;
        Prepare(EngineFile(), &roots);
        Engine engine;
        ASSERT_TRUE(engine.Open(libs + "/libnuvi_audio_engine.so"));
        // The logger has to be in place before init, because the line waited for below is written
        // while the engine starts and would otherwise be lost.
        ASSERT_EQ(0, engine.setLogger(&Seen::OnLog, nullptr));
        ASSERT_EQ(0u, engine.init());
        // Waits until the start has failed for certain. A command sent before that could be
        // refused just because the engine was not ready yet.
        ASSERT_TRUE(WaitFor([] { return Seen::Get().LinesWith("load adapt module failed") == 1; }));
        // The last entry asks module 1, whose HAL library is in the folder. It is refused like the
        // others, which shows that the readiness of the whole engine decides and not the library
        // of the module asked.
        const std::vector<std::pair<u32, const char *>> cmds = {
            {2, "GetVersion"}, {2, "GetHalAOInfo"}, {2, "GetPcmDevInfo"}, {2, "GetPcmCallTime"}, {1, "GetVersion"}};
        for (const auto &cmd : cmds) {
            SCOPED_TRACE(std::to_string(cmd.first) + " " + cmd.second);
            Answer answer;
            // -22 comes from the dispatcher; a name it does not know would give 0 and a text.
            // Together with the empty answer this shows that the request got no further than the
            // wait.
            EXPECT_EQ(-22, RunCmd(engine, cmd.first, cmd.second, {}, &answer));
            EXPECT_TRUE(answer.pieces.empty());
        }
        // One line for each command, five in all: each request waits for itself, and the failure
        // of the first is not remembered for the later ones.
        EXPECT_EQ(cmds.size(), Seen::Get().LinesWith("NAEDebug wait for ready failed"));
        EXPECT_FALSE(Ready(engine));
    });
}

// Every listed command with no argument, a word, a negative number, eleven
// arguments and one over-long argument: an answer and a result, never a crash.
TEST_F(EngineDebug, EveryCommandSurvivesBadArguments)
{
    ExpectChildPasses([this] {
        Engine engine;
        Start(&engine);
        // "99999999999" is larger than the 4294967295 that 32 bits hold, so it tries the number
        // parsing. The 300 sevens try buffers of fixed size, once alone and once with "on" behind
        // them, the form in which trace commands take a valid second argument.
        const std::vector<std::vector<std::string>> argSets = {
            {}, {"x"}, {"-1"}, {"99999999999"}, std::vector<std::string>(11, "1"), {std::string(300, '7')},
            {std::string(300, '7'), "on"}};
        for (const Module &m : Modules()) {
            for (const char *name : m.names) {
                // MemMonitor displays the whole heap: its error forms only.
                for (const auto &args : argSets) {
                    // Only the form without arguments is left out; the other sets still reach
                    // MemMonitor.
                    if (std::string(name) == "MemMonitor" && args.empty()) {
                        continue;
                    }
                    SCOPED_TRACE(std::to_string(m.index) + " " + name + " argc " + std::to_string(args.size()));
                    Answer answer;
                    const i32 result = RunCmd(engine, m.index, name, args, &answer);
                    // The HAL pages may be empty where no PCM device runs.
                    if (result == 0 && m.index != 1 && m.index != 2) {
                        EXPECT_FALSE(answer.pieces.empty());
                    }
                    for (const std::string &piece : answer.pieces) {
                        // The long argument must not come back whole. Fewer than 40 sevens in a
                        // row are allowed, so a handler may still show a shortened form of what it
                        // was given.
                        EXPECT_EQ(std::string::npos, piece.find(std::string(40, '7')));
                    }
                }
            }
        }
        // The state is whole afterwards: the queue page still answers.
        Answer queues;
        // A handler that wrote outside its own data need not fail at once. This last request shows
        // that the dispatcher and the queue records still work after all the bad input.
        EXPECT_EQ(0, RunCmd(engine, 6, "GetQueInfo", {"0"}, &queues));
    });
}

// With one array linked (its link acknowledgement through the array code)
// the auto-mixer counts it and the test frames are armed; the arguments are
// still checked first.
TEST_F(EngineDebug, MicArrayTestFramesArmWithOneLinkedArray)
{
    ExpectChildPasses([this] {
        Engine engine;
        Start(&engine);
        // These exports are called under types written out here; they must match the definitions
        // in the engine, since nothing checks them at the lookup.
        auto enable = engine.Sym<void (*)(u32, u32)>("AudMicSetMicEnable");
        auto ack = engine.Sym<u32 (*)(const AudMicTrsCmd *)>("AudMicAckDriver");
        ASSERT_NE(nullptr, enable);
        ASSERT_NE(nullptr, ack);
        // Array 0 is enabled before its acknowledgement is handed in. The link message below names
        // the same array in micId.
        enable(0, 1);
        // Starts zeroed, so the fields not set below are 0. The message carries one data byte, and
        // dataLen has to agree with it.
        AudMicTrsCmd link = {};
        link.micId = 0;
        link.cmdId = AUD_MIC_CMD_LINK;
        link.dataLen = 1;
        link.data[0] = 1;
        ASSERT_EQ(0u, ack(&link));
        // The acknowledgement returns before the auto-mixer has counted the array, so its page is
        // polled. The request inside uses EXPECT and not ASSERT, because ASSERT returns without a
        // value and this function has to return a bool.
        ASSERT_TRUE(WaitFor([&] {
            Answer am;
            EXPECT_EQ(0, RunCmd(engine, 6, "GetAMTaskInfo", {}, &am));
            return am.Text().find("ulMicArrayNum\t:1\r\n") != std::string::npos;
        }));
        Answer fence;
        EXPECT_EQ(0, RunCmd(engine, 6, "GetAIMicarraySwitchInfo", {}, &fence));
        // The same line reads 0 in the inspection test, where no array is linked, so it is the
        // link that changes it.
        EXPECT_NE(std::string::npos, fence.Text().find("\n| ZeltInsert           : 1\n")) << fence.Text();
        EXPECT_NE(std::string::npos, fence.Text().find("| isFenceLimit         : 1\n")) << fence.Text();
        struct Case {
            const char *name;
            std::vector<std::string> args;
            i32 result;
            std::string text;
        };
        // The numbers are given in decimal and answered in hexadecimal: 4660 is 0x1234 and 14 is
        // 0xe. The refused rows show that a linked array does not lift the checks: LED data 0 and
        // flash data 2 still fail. "x" as register data is taken as 0.
        const std::vector<Case> cases = {
            {"AudMicDbgTestLed", {"1", "14"}, 0, "Send Test led[oper: 1 ] data[0xe] to Ao slot ."},
            {"AudMicDbgTestLed", {"2", "1"}, 0, "Send Test led[oper: 2 ] data[0x1] to Ao slot ."},
            {"AudMicDbgTestLed", {"3", "14"}, -1, ""},
            {"AudMicDbgTestLed", {"1", "0"}, -1, ""},
            {"AudMicDbgTestReg", {"1", "4660"}, 0, "Send Test fpga[oper: 1 ] data[0x1234] to Ao slot ."},
            {"AudMicDbgTestReg", {"0", "x"}, 0, "Send Test fpga[oper: 0 ] data[0] to Ao slot ."},
            {"AudMicDbgTestFlash", {"1", "1"}, 0, "Send Test flash[oper: 1 ] data[0x1] to Ao slot ."},
            {"AudMicDbgTestFlash", {"1", "2"}, -1, "invalid param\r\n"},
        };
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.name) + " " + c.args[0] + " " + c.args[1]);
            Answer answer;
            EXPECT_EQ(c.result, RunUnlisted(engine, c.name, c.args, &answer));
            EXPECT_EQ(c.text, answer.Text());
        }
    });
}

// On the desktop configuration (no array) the engine plays into the default
// sink; a refused test frame leaves that sink's monitor digitally silent.
TEST_F(EngineDebug, WithoutAnArrayNoTestFrameByteReachesTheSink)
{
    ExpectChildPasses([this] {
        const std::string pulseDir = tmp.path() + "/pulse";
        ASSERT_EQ(0, mkdir(pulseDir.c_str(), 0700));
        nuvi::testing::PulseDaemon pulse(pulseDir, "NuviLoop.speaker");
        ASSERT_TRUE(pulse.up()) << pulse.error();
        nuvi::testing::ServiceRoots roots;
        Prepare(EngineFile(), &roots);
        // Staged after Prepare has set up the roots and before Boot, which is the last moment at
        // which the starting engine can still find the files.
        StageShippedHalFiles(roots);
        Engine engine;
        Boot(&engine);
        ASSERT_TRUE(WaitFor([&] { return Ready(engine); }));
        std::string inputs;
        // Silence proves something only if the engine really plays into the sink. Without an open
        // playback stream the monitor would be silent whatever the commands did.
        ASSERT_TRUE(WaitFor([&] { return pulse.Pactl({"list", "short", "sink-inputs"}, &inputs) && !inputs.empty(); }))
            << "the engine opened no playback stream";
        nuvi::testing::PulseRecorder monitor("NuviLoop.speaker.monitor", 48000, 2);
        ASSERT_TRUE(monitor.ok());
        // Makes sure that the recorder delivers before the commands run, so that the time in which
        // a frame could appear is recorded from its beginning.
        ASSERT_TRUE(WaitFor([&] { return monitor.Frames() > 0; }));
        const std::vector<std::pair<const char *, std::vector<std::string>>> frames = {
            {"AudMicDbgTestLed", {"1", "14"}}, {"AudMicDbgTestReg", {"1", "4660"}}, {"AudMicDbgTestFlash", {"1", "1"}}};
        for (const auto &f : frames) {
            Answer answer;
            // The results are checked as well as the sound: the commands must refuse, not accept
            // the frame and then play nothing.
            EXPECT_EQ(-1, RunUnlisted(engine, f.first, f.second, &answer)) << f.first;
        }
        // Half a second of playback periods after the last command.
        const long from = monitor.Frames();
        // At 48000 frames a second, 24000 frames are half a second, counted from the frames
        // already there after the last command. Counting recorded frames and not clock time keeps
        // the span right on a slow machine.
        ASSERT_TRUE(WaitFor([&] { return monitor.Frames() >= from + 24000; }));
        // The recorder is stopped before its samples are read, so the two counts below are taken
        // from a finished recording.
        monitor.Stop();
        const std::vector<int16_t> samples = monitor.Samples();
        // Needed because the comparison below also holds for an empty recording: 0 samples and 0
        // zeros are equal.
        ASSERT_FALSE(samples.empty());
        // Every sample has to be exactly 0. A threshold would not do, since a test frame is a few
        // bytes of data and could be very quiet as sound.
        EXPECT_EQ(samples.size(), static_cast<size_t>(std::count(samples.begin(), samples.end(), int16_t{0})));
        // The engine ends before its sound server: with the server gone first, its device monitor
        // would still be restarting its connection (and joining the old one's thread) as the child exits.
        (void)engine.del();
    });
}

// The handlers no table lists that the engine exports, with the same bad
// arguments: an answer and a result, never a crash.
TEST_F(EngineDebug, EveryUnlistedHandlerSurvivesBadArguments)
{
    ExpectChildPasses([this] {
        Engine engine;
        Start(&engine);
        // Written out by hand, as these handlers appear in no table that could be walked. A
        // handler that is newly exported without a table row has to be added here to be covered.
        const char *const names[] = {
            "AudshaiDbgShowSlotData", "AudDbgSetMosEnable", "AudmDbgGetXmlMaecCfgInfo", "AudDbgSetVolumeSetDelay",
            "AudDbgGetBarSpkCheckParam", "AudDbgSetMicArrSel", "AudDbgSetBFQMF", "AudDbgSetDRCTragetLevel",
            "AudDbgSetDRCFluctuation", "AudDbgSetDRCMaxLevel", "AudDbgSetVBBoost", "AudDbgSetVBSpkHpFilter",
            "AudDbgSetVBLpFilter", "AudDbgSetVBHlpFilter", "AudDbgSetVBDcFilter", "AudDbgSetAEQGain",
            "AudDbgSetAEQDirectGain", "AudDbgSetAnsEqDirectGain", "AudDbgShowFilterInfo", "AudDbgSetAMAgcParam",
            "AudDbgSetWaterMarkDelta", "AudDbgSetLowFreqMode", "AudDbgPostRefNode", "AudDbgSetEffSpk",
            "AudDbgGetMosInfo", "AudDbgActivateDevice", "AudDbgSwitchDevice", "AudDbgSetZeltInsert",
            "AudDbgSet3AWorkMode", "AudDbgSetEq", "AudDbgSwitchFench", "AudDbgSwitchFenchGrade", "AudDbgSetJittNum",
            "AudDbgGetDecSrcInfo", "AudDbgSetPLCTest", "AudDbgSwitchAjb", "AudDbgShowRtpRcvInfo", "AudDbgUseFecOldVersion",
            "AudDbgSetDecRemoteZovEVEEnable", "AudDbgGetAjbRunParams", "AudDbgSetAJBOutOfOrderThreshold",
            "AudDbgSetEncSeq", "AudDbgSwitchFec", "AudDbgCtrlFec", "AudDbgSetFec", "AudDbgSetEncRemoteZovEVEEnable",
            "AudDbgSetZovEVELogOn", "AudDbgSetZoveveDelay", "AudDbgSetEncTS", "AudDbgSendDtmf", "AudDbgHoldEnc",
            "AudDbgSetG7221CCodeMode", "AudDbgSetLocalLoopOpusBitRate", "AudDbgSetOpusMaxBitrate",
            "AudDbgSetOpusParam", "AudMicDbgGetApiCmdLog", "AudMicDbgGetTrsCmdLog", "AudMicDbgSetCtrlStrm",
            "AudMicDbgShowRcvData", "AudMicDbgTestReg", "AudMicDbgTestLed", "AudMicDbgTestFlash",
            "AudMicDbgGetCapSendData", "AudMicDbgGetMicLedRec", "AudMicDbgSetSleep", "AudMicDbgTestSendLed",
            "AudDbgGetSyncCmdBufInfo", "AudDbgSetSyncFrameCnt"};
        // ShowRtpRcvInfo's whole record is 3300 pieces: its refusals only.
        const std::vector<std::vector<std::string>> argSets = {
            {}, {"x"}, {"-1"}, {"99999999999"}, std::vector<std::string>(11, "1"), {std::string(300, '7')}};
        size_t ran = 0;
        for (const char *name : names) {
            // A name that is no longer exported stops the test with that name. Skipping it would
            // shrink the coverage without a sign.
            ASSERT_NE(nullptr, engine.Sym<i32 (*)(u32, char **, u32, u32)>(name)) << name;
            ran++;
            for (const auto &args : argSets) {
                // Just the call without arguments prints the whole record; with any argument this
                // handler refuses, and those sets still run.
                if (args.empty() && std::string(name) == "AudDbgShowRtpRcvInfo") {
                    continue;
                }
                SCOPED_TRACE(std::string(name) + " argc " + std::to_string(args.size()) + " " +
                             (args.empty() ? std::string() : args[0]));
                Answer answer;
                (void)RunUnlisted(engine, name, args, &answer);
                // Neither the result nor an empty answer is judged here, because the handlers
                // differ in both. What is asked is that the call returns and does not send the
                // long argument back whole.
                for (const std::string &piece : answer.pieces) {
                    EXPECT_EQ(std::string::npos, piece.find(std::string(40, '7')));
                }
            }
        }
        EXPECT_EQ(sizeof(names) / sizeof(names[0]), ran);
        Answer queues;
        EXPECT_EQ(0, RunCmd(engine, 6, "GetQueInfo", {"0"}, &queues));
    });
}

// The number behind label in text ("label: 12"), or -1.
long NumberAfter(const std::string &text, const std::string &label)
{
    // Takes the first place where the label stands, so a label must not also be the end of an
    // earlier, longer one on the same page.
    size_t at = text.find(label);
    if (at == std::string::npos) {
        return -1;
    }
    // Goes to the next digit after the label, over colons and padding: "LostPkt: 12" gives 12, and
    // stol stops at the first character that is no digit. A minus sign is passed over too, so the
    // function suits counters and not signed values; that leaves -1 free to mean that nothing was
    // found.
    at = text.find_first_of("0123456789", at + label.size());
    return at == std::string::npos ? -1 : std::stol(text.substr(at));
}

// One drive of the playback HAL as the decode task takes it: the tick after
// which every decode site in use hands one 8 ms frame on to the mixer.
u32 DriveDecodeTask()
{
    // The message id by which the decode task takes the tick. It is repeated here as a number and
    // has to follow the engine's own id if that changes.
    constexpr u16 kDecGetDataTimer = 2853;
    AudioMsg tick = {AUD_TASK_AUDHALAO, kDecGetDataTimer, 0, 0, 0};
    // 0 says that the tick was posted, not that it was handled. Who needs its effect has to watch
    // the site's beDriveCnt, as playOut below does.
    return AudioSerTransferMsg(AUD_TASK_AUDHALAO, AUD_TASK_AUDDEC, &tick, 0);
}

// The first site that the overview of command marks in use, once one is.
int SiteInUse(Engine &engine, const char *command)
{
    int site = -1;
    // EXPECT and not ASSERT, because the function returns a value. When no site appears in time it
    // returns -1, so callers check for site >= 0 before they use it as an index.
    EXPECT_TRUE(WaitFor([&] {
        Answer all;
        EXPECT_EQ(0, RunCmd(engine, 6, command, {}, &all));
        const std::string text = all.Text();
        // The search ends at the first site in use. With several open streams that need not be the
        // one just opened, so the callers open a single stream.
        for (int i = 0; i < 30 && site < 0; i++) {
            char row[16];
            // Builds the start of a row as the page prints it: the line end, the index padded to
            // four places and the 1 of the in-use column. For site 3 that is "3    1" after the
            // line end. The line end ties the match to the start of a row, so a 3 in another
            // column does not count. The text has 14 characters and a zero, which fits in 16.
            snprintf(row, sizeof(row), "\r\n%-4d 1      ", i);
            site = text.find(row) != std::string::npos ? i : -1;
        }
        return site >= 0;
    })) << command;
    return site;
}

// A receive stream opened through the engine interface puts a decode site in
// use (on the fixed jitter buffer): the overview marks it, its detail is four texts read from its records,
// and the PLC test drops its share of what arrives, which the jitter buffer
// counts lost as it plays out.
TEST_F(EngineDebug, DecodeSitePagesShowAnOpenedStream)
{
    ExpectChildPasses([this] {
        Engine engine;
        Start(&engine);
        auto open = engine.Sym<void *(*)(const NAEStreamAttr *)>("NAEStreamOpen");
        // The write call takes a whole packet and its length and gives 0 when the packet was
        // taken.
        auto write = engine.Sym<i32 (*)(void *, const void *, u32)>("NAEStreamWrite");
        ASSERT_NE(nullptr, open);
        ASSERT_NE(nullptr, write);
        // The jitter-buffer page and its loss count are the fixed buffer's,
        // which a site takes once the adaptive one is switched off.
        Answer fixed;
        ASSERT_EQ(0, RunUnlisted(engine, "AudDbgSwitchAjb", {"0"}, &fixed));
        NAEStreamAttr attr = AlawStream(NAE_STREAM_RECEIVE, 0xAA000001u);
        void *stream = open(&attr);
        ASSERT_NE(nullptr, stream);
        NAEControlInfo start{};
        start.cmd = 2002;  // the in-stream start of the server
        // The track number is what links this request to the stream opened above; it has to be
        // read from the same attr.
        start.arg1 = static_cast<i32>(attr.track);
        start.arg2 = 1;
        EXPECT_EQ(0u, engine.control(&start));
        const int site = SiteInUse(engine, "GetDecSite");
        ASSERT_GE(site, 0);
        // The drop test refuses site 12 and above, although sites go up to 29. A stream placed
        // higher could not be tested, so this says why before the command fails.
        ASSERT_LE(site, 11) << "the PLC test takes sites 0..11";
        const std::string index = std::to_string(site);
        // The site is marked in use before its decoder is made.
        Answer detail;
        ASSERT_TRUE(WaitFor([&] {
            // An Answer collects pieces over all requests that use it. Without clearing it, the
            // second round of the poll would hold eight pieces and the wait for four could never
            // end.
            detail.pieces.clear();
            EXPECT_EQ(0, RunCmd(engine, 6, "GetDecSite", {index}, &detail));
            return detail.pieces.size() == 4 && detail.pieces[0].find("AcmDec_Control Failed!") == std::string::npos;
        })) << detail.Text();
        EXPECT_NE(std::string::npos, detail.pieces[0].find("InUse               : 1                   "));
        EXPECT_NE(std::string::npos, detail.pieces[0].find("DecProtocol         : PROTOCOL_G711A      "));
        EXPECT_NE(std::string::npos, detail.pieces[0].find("| DecSampleRate     : SAMPLE_RATE_8k      "));
        EXPECT_NE(std::string::npos, detail.pieces[0].find("DecChnNum           : SINGLE"));
        EXPECT_EQ(0u, detail.pieces[1].find("\n**** ZovEVE Dec Info start ****\r\n"));
        EXPECT_EQ(0u, detail.pieces[2].find("\r\nVol[0]              :"));
        // 8 is the RTP payload type of G.711 A-law, which agrees with the protocol shown on the
        // first page.
        EXPECT_NE(std::string::npos, detail.pieces[2].find("| PTVal             : 8"));
        EXPECT_NE(std::string::npos, detail.pieces[3].find("\n\n****Start: Info From Acm Dec****\r\n"));
        EXPECT_EQ(1, NumberAfter(detail.pieces[3], "enProtocol          :"));

        // The site's converters, made after the site is marked in use (until
        // then the table answers that they are missing): its row in the
        // table, its own page.
        Answer converters;
        char srcRow[16];
        snprintf(srcRow, sizeof(srcRow), "\r\n%-4d 1      ", site);
        EXPECT_TRUE(WaitFor([&] {
            converters.pieces.clear();
            const i32 result = RunUnlisted(engine, "AudDbgGetDecSrcInfo", {}, &converters);
            // While the converters are being made, one particular refusal is allowed. Any other
            // failure is reported at once and not taken for a reason to keep waiting.
            EXPECT_TRUE(result == 0 || converters.Text() == "Err: SrcObj or SrcHandle are NULL\r\n") << converters.Text();
            return result == 0;
        }));
        EXPECT_NE(std::string::npos, converters.Text().find(srcRow)) << converters.Text();
        Answer converter;
        EXPECT_EQ(0, RunUnlisted(engine, "AudDbgGetDecSrcInfo", {index}, &converter));
        EXPECT_EQ(0u, converter.Text().find("SiteIndex:                   " + index + "\r\nChnNum:                      1\r\n"
                                            "<SrcId>  <0x1>\r\n<SrcChnId>  <0x1>\r\nAllocMemMode:            "))
            << converter.Text();
        Answer refused;
        // The share may be 1 to 80 percent. The refused 81 comes first, so the 20 set after it is
        // what holds during the feed.
        EXPECT_EQ(-1, RunUnlisted(engine, "AudDbgSetPLCTest", {index, "1", "81"}, &refused));
        EXPECT_EQ("invalid param\r\n", refused.Text());
        Answer armed;
        EXPECT_EQ(0, RunUnlisted(engine, "AudDbgSetPLCTest", {index, "1", "20"}, &armed));
        EXPECT_EQ("Send Msg successfully.\r\n", armed.Text());
        // Fed in pieces that the road takes whole, each piece played out as
        // the playback drive does: every packet reaches the site, which
        // counts it before the test drops its share; the jitter buffer
        // counts each gap it plays.
        constexpr u16 kPackets = 2000;
        // The packets go in as 2000 / 50 = 40 pieces. The size of a piece bounds how far the feed
        // can run ahead of the playing; a much larger one could fill a queue or the buffer and
        // cause losses that the drop test did not make.
        constexpr u16 kPiece = 50;
        // 50 packets of 20 ms are 1000 ms, and a tick plays 8 ms, so a piece takes 125 ticks. The
        // division has to come out even: with a remainder each piece would leave some audio behind
        // and the buffer would fill slowly.
        constexpr long kTicksPerPiece = kPiece * 20 / 8;
        // Reads one figure from the third page of the site. It gives -1 while the page has another
        // shape, which equals none of the values waited for, so a poll just goes on.
        auto counter = [&](const char *label) {
            Answer page;
            EXPECT_EQ(0, RunCmd(engine, 6, "GetDecSite", {index}, &page));
            return page.pieces.size() == 4 ? NumberAfter(page.pieces[2], label) : -1;
        };
        // The site may already have counted ticks since it was opened, so later counts are
        // compared with this start value and not with 0.
        const long firstTick = counter("| beDriveCnt");
        ASSERT_GE(firstTick, 0);
        long ticks = 0;
        // Posts the ticks and then waits until the site has counted them all, so the next piece
        // never meets a backlog. ticks runs on over all calls. The comparison is an exact one and
        // therefore needs the test to be the only source of ticks. The ASSERTs leave just this
        // function, which is why its callers wrap it in ASSERT_NO_FATAL_FAILURE.
        auto playOut = [&](long count) {
            for (long i = 0; i < count; i++) {
                ASSERT_EQ(0u, DriveDecodeTask());
            }
            ticks += count;
            ASSERT_TRUE(WaitFor([&] { return counter("| beDriveCnt") == firstTick + ticks; })) << ticks;
        };
        // The sequence numbers rise by one without a gap, so each loss that the buffer counts
        // comes from the drop test and not from the feed.
        for (u16 seq = 0; seq < kPackets; seq++) {
            const std::vector<u8> p = AlawPacket(seq, 0x51C0DE00u);
            ASSERT_EQ(0, write(stream, p.data(), static_cast<u32>(p.size())));
            if ((seq + 1) % kPiece == 0) {
                // Packets pass through a queue before the site counts them. Playing before they
                // have all arrived would let the buffer run empty and add gaps of its own. The
                // count includes packets that the test then drops, so it reaches seq + 1 exactly:
                // 50 after the first piece, 100 after the second.
                ASSERT_TRUE(WaitFor([&] { return counter("| RcvRtpCnt") == seq + 1; })) << seq;
                ASSERT_NO_FATAL_FAILURE(playOut(kTicksPerPiece));
            }
        }
        // What the buffer still holds is played too.
        ASSERT_NO_FATAL_FAILURE(playOut(4 * kTicksPerPiece));
        Answer jitt;
        EXPECT_EQ(0, RunCmd(engine, 6, "GetJittInfo", {index}, &jitt));
        const long lost = NumberAfter(jitt.Text(), "LostPkt:");
        const long sent = NumberAfter(jitt.Text(), "SendPkt:");
        // Catches the -1 of a page without the label, so that it is reported as such and not as a
        // wrong share.
        ASSERT_GE(lost, 0) << jitt.Text();
        // 20 percent of 2000 packets are 400, with 60 allowed either way, so 340 to 460 pass. The
        // drop is not exact for a given run, hence the margin.
        EXPECT_NEAR(0.20 * kPackets, static_cast<double>(lost), 0.03 * kPackets) << jitt.Text();
        // This counter tells packets the buffer turned away. If it were not 0, part of the losses
        // above would come from an overfull buffer and the share would prove nothing.
        EXPECT_EQ(0, counter("| DropRtpCnt")) << "the buffer took every packet that arrived";
        // The other side of the same sum: 1600 packets, give or take 60, have to be handed on. It
        // would fail if packets were counted lost and played as well.
        EXPECT_NEAR(0.80 * kPackets, static_cast<double>(sent), 0.03 * kPackets) << jitt.Text();
        Answer table;
        EXPECT_EQ(0, RunCmd(engine, 6, "GetJittInfo", {}, &table));
        char row[16];
        // The row of this site in the table: the padded index and then its payload type, 8.
        snprintf(row, sizeof(row), "\r\n%-4d 8   ", site);
        EXPECT_NE(std::string::npos, table.Text().find(row)) << table.Text();
    });
}

// A send stream opened through the engine interface puts an encode site in
// use with the stream's protocol and rate: the overview marks it, its detail
// is four texts and the FEC table lists its encoder.
TEST_F(EngineDebug, EncodeSitePagesShowAnOpenedStream)
{
    ExpectChildPasses([this] {
        Engine engine;
        Start(&engine);
        auto open = engine.Sym<void *(*)(const NAEStreamAttr *)>("NAEStreamOpen");
        ASSERT_NE(nullptr, open);
        // The second argument comes back on the site's first page as CodecPort, in lower case:
        // 0xbb000001. It proves that the page shows this stream.
        NAEStreamAttr attr = AlawStream(NAE_STREAM_SEND, 0xBB000001u);
        // Asks for redundancy. Without it the FEC mode waited for below would have no reason to
        // appear, and the FEC table would have no row to compare.
        attr.fecFlag = 1;
        ASSERT_NE(nullptr, open(&attr));
        // The site is in use from the opening of the stream alone; unlike the receive stream, no
        // start request is sent first.
        const int site = SiteInUse(engine, "GetEncSite");
        ASSERT_GE(site, 0);
        const std::string index = std::to_string(site);
        // Basic, sending, ZovEVE and encoder pages, then the newest report;
        // the site is marked in use before its encoder and FEC are made.
        Answer detail;
        ASSERT_TRUE(WaitFor([&] {
            detail.pieces.clear();
            EXPECT_EQ(0, RunCmd(engine, 6, "GetEncSite", {index}, &detail));
            // The number of pieces alone is not enough: the page has its five parts before the FEC
            // is made, so the mode has to be seen on the second one as well.
            return detail.pieces.size() == 5 &&
                   detail.pieces[1].find("FEC CBB enMakeMode  : FEC_MAKE_MODE_66") != std::string::npos;
        })) << detail.Text();
        // The texts include their padding, so the column widths are checked along with the values.
        // The 64 kbps follow from the codec: 8000 samples a second of 8 bits each.
        for (const char *part : {"InUse               : 1                   ", "| CodecPort         : 0xbb000001",
                                 "EncProtocol         : PROTOCOL_G711A      ", "| EncSampleRate     : SAMPLE_RATE_8k",
                                 "| EncRate[kbps]     : 64", "EncChnNum           : SINGLE", "VOL[L C R]          :[0, 0, 0]\r\n"}) {
            EXPECT_NE(std::string::npos, detail.pieces[0].find(part)) << part;
        }
        EXPECT_NE(std::string::npos, detail.pieces[1].find("| PTVal             : 8"));
        EXPECT_NE(std::string::npos, detail.pieces[1].find("FEC CBB enMakeMode  : FEC_MAKE_MODE_66"));
        // Without FEC 3.0 the ZovEVE page ends with the localisation angle.
        EXPECT_EQ(0u, detail.pieces[2].find("\n\n**** ZovEVE Enc Info start ****\r\n"));
        const std::string last = "| sdlocnAngle       : 0                   \n";
        // Keeps the subtraction below from wrapping round when the page is shorter than its
        // expected last line.
        ASSERT_GE(detail.pieces[2].size(), last.size());
        EXPECT_EQ(last, detail.pieces[2].substr(detail.pieces[2].size() - last.size()));
        EXPECT_NE(std::string::npos, detail.pieces[3].find("\n\n*** Start: Info From Acm Enc ***\r\n"));
        EXPECT_EQ(1, NumberAfter(detail.pieces[3], "pcol                :"));
        EXPECT_NE(std::string::npos, detail.pieces[4].find("reported packet net info"));
        Answer fec;
        EXPECT_EQ(0, RunCmd(engine, 6, "GetFecStatus", {"0"}, &fec));
        char row[32];
        snprintf(row, sizeof(row), "%-7d %-6u %-10u\r\n", site, 0u, 1u);
        // The whole answer is one title and one row, so besides this site no other may be listed.
        // The row is built with the column widths of the page and takes 27 characters and a zero,
        // within the 32 of the array.
        EXPECT_EQ("EncSite Enable Redundancy\r\n" + std::string(row), fec.Text());
        // The site's converter page: the site lines with its first converter.
        auto srcInfo = engine.Sym<u32 (*)(char *, u32, u32, u32)>("AudDbgEncSiteSelSrcInfo");
        ASSERT_NE(nullptr, srcInfo);
        // The function writes its page, or its reason for a refusal, into this area of the
        // caller's. It is zeroed, so it can be printed as an empty text if nothing was written.
        std::vector<char> area(6072, 0);
        Unlisted page;
        // The export takes a text area and a site and not the usual argc and argv, so it is run
        // through call in place of handler. The lambda refers to area and site, which have to
        // outlive the runs.
        page.call = [&] { return static_cast<i32>(srcInfo(area.data(), static_cast<u32>(site), 0, 0)); };
        Answer converters;
        EXPECT_TRUE(WaitFor([&] {
            converters.pieces.clear();
            return RunHeld(engine, page, &converters) == 0;
        })) << area.data();
        ASSERT_EQ(1u, converters.pieces.size()) << converters.Text();
        EXPECT_EQ(0u, converters.pieces[0].find("SiteIndex:                   " + index + "\r\nChnNum:                      1\r\n"
                                                "AllocMemMode:            "))
            << converters.Text();
        EXPECT_NE(std::string::npos, converters.pieces[0].find("\r\nCheckData                "));
        Unlisted refused;
        // Sites go from 0 to 29, so 30 is the first index that is refused.
        refused.call = [&] { return static_cast<i32>(srcInfo(area.data(), 30, 0, 0)); };
        Answer none;
        EXPECT_EQ(-1, RunHeld(engine, refused, &none));
        // This function reports a bad index to its caller through the area and sends nothing to
        // the session, so both places are checked.
        EXPECT_TRUE(none.pieces.empty());
        EXPECT_STREQ("Invalid Site Index", area.data());
        Answer zov;
        EXPECT_EQ(0, RunCmd(engine, 6, "GetEncZovEVEInfo", {index}, &zov));
        EXPECT_EQ("EncZoveve is Not Enabled, Site [" + index + "]", zov.Text());
    });
}

// Two sessions at once each get only their own texts.
TEST_F(EngineDebug, ConcurrentSessionsGetOnlyTheirOwnTexts)
{
    ExpectChildPasses([this] {
        Engine engine;
        Start(&engine);
        // The sessions count what goes wrong and the main thread judges the sums after both have
        // ended. The counters are atomic because both threads add to them.
        std::atomic<int> foreign{0};
        std::atomic<int> failed{0};
        auto session = [&](u32 module, const char *name, const char *mine, const char *theirs) {
            for (int i = 0; i < 200; i++) {
                // A fresh answer for each request, so that a stray text is counted in the round
                // where it arrived and not again in all later ones.
                Answer answer;
                if (RunCmd(engine, module, name, {}, &answer) != 0) {
                    failed++;
                }
                const std::string text = answer.Text();
                // Wrong in two ways: the session's own text did not arrive, or one of the other
                // session's did. Each marker is a text of its own command's page, so finding the
                // other one means that output went to the wrong callback.
                if (text.find(mine) == std::string::npos || text.find(theirs) != std::string::npos) {
                    foreign++;
                }
            }
        };
        // The two commands belong to different modules, 5 and 6, and both sessions run 200 rounds
        // against the same engine, so their requests overlap many times.
        std::thread a(session, 5u, "GetHeartBeatInfo", "sendHeartBeats", "Aud Ctrl Task Info");
        std::thread b(session, 6u, "GetCtrlTaskInfo", "Aud Ctrl Task Info", "sendHeartBeats");
        // Both threads have to end before the counters are read, and before engine and the
        // counters, which session holds by reference, go out of scope.
        a.join();
        b.join();
        EXPECT_EQ(0, foreign.load());
        EXPECT_EQ(0, failed.load());
    });
}

}  // namespace
