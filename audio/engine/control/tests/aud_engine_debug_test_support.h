// What the engine debug command tests share: the pieces a request answered,
// a command run through NAEDebug, a handler no table lists run while a
// request holds the output callback, and the fixture of a ready engine.
#ifndef AUD_ENGINE_DEBUG_TEST_SUPPORT_H
#define AUD_ENGINE_DEBUG_TEST_SUPPORT_H

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "aud_debug_answer.h"
#include "aud_engine_test_support.h"
#include "nae_interface.h"
#include "nuvi_testing.h"
#include "nuvi_testing_services.h"

namespace enginedbg {

using enginetest::Engine;
using enginetest::EngineBoot;
using nuvi::testing::WaitFor;


struct Module {
    u32 index;
    std::vector<const char *> names;
};

// The registered tables in table order.
inline const std::vector<Module> &Modules()
{
    static const std::vector<Module> modules = {
        {1, {"GetVersion", "GetHalAIInfo", "GetIISInfo", "GetPcmDevInfo", "GetPcmCallTime"}},
        {2, {"GetVersion", "GetHalAOInfo", "GetPcmDevInfo", "GetPcmCallTime"}},
        {5, {"GetCpuCfgTable", "GetHeartBeatInfo", "GetSysCfgInfo", "GetXmlCfgInfo", "TraceMsgRec", "ResetMsgRec",
             "SetTrace", "GetDecCodecCapInfo", "GetSwhInfo", "GetDynLibMgrInfo", "TraceAndroidMsgRec",
             "ResetAndroidMsgRec", "LogcatPrimaryHalInfo"}},
        {6, {"GetCtrlTaskInfo",  "SetLineOutInsert", "GetQueInfo", "GetEtyQueNodeInfo", "ClearQue",
             "GetMicArraySwitchInfo", "ver", "SetSleep", "ResetIis", "SetTrace", "TraceMsgRec", "ResetMsgRec",
             "SetLineInLocalOut", "SetUacGainLevel", "SelectMainPlayDevice", "MemMonitor", "SetAEC",
             "ShowAppCallTime", "SetAudioMap", "SetAioMap", "SetSdLocnSwitch"}},
        {6, {"SetInputGain", "SetInputSwitch", "SetLocalMicMute", "SetLineInMode", "GetAITaskInfo", "GetAIInputInfo",
             "GetAIDspCfg", "GetUacInCfgInfo", "GetAOTaskInfo", "SetOutputGain", "SetOutputSwitch", "SetLocalSpkQuiet",
             "SetCompoundGain", "PlayCompound", "SetAOAnsGain", "SetAOAgcGain", "SetEncSendMask", "StartLocalLoop",
             "SetAVSync", "SetRtpRcvInfo", "GetCodecStreamInOutCfg", "SetLineInToRemote", "SetDereverbParam",
             "GetAMTaskInfo", "GetAIInfo", "GetUacOutCfgInfo", "GetAOMatrixInfo", "GetAOMatrixInPortInfo",
             "GetAOMatrixOutPortInfo", "GetAOMatrixMapInfo"}},
        {6, {"SwitchAoPostProc", "SetAGC", "GetMaecStatus", "GetMaecInfo", "ResetMaec", "SetAnsExpectNoise",
             "SetMaecAnsMinGain", "SetNoiseMode", "SwitchMaec", "GetSdSourceProInfo", "GetSdLocnAngle",
             "GetSdSourceStatus", "GetAIMixInfo", "GetEncSite", "GetDecSite", "GetFecStatus", "GetJittInfo",
             "GetAjbInfo", "GetSoundWaveInfo", "SwitchBF", "GetEncZovEVEInfo", "GetDecZovEVEInfo",
             "GetAIMicarraySwitchInfo", "GetCompoundInfo", "SetMaecAnsEnhance"}},
        {7, {"SetTrace", "CheckUpChannel", "GetDebugInfo", "GetTermAdapt", "GetChnnlCmdLog", "GetCtrlStrm",
             "GetAckCtrl", "GetMicStatus"}},
    };
    return modules;
}

// Runs module/name with args; the result and what was answered.
inline i32 RunCmd(Engine &engine, u32 module, const char *name, std::vector<std::string> args, Answer *answer)
{
    return RunCmdVia(engine.debug, module, name, std::move(args), answer);
}


// Runs run (a handler, or call) while a request holds the output callback.
inline i32 RunHeld(Engine &engine, Unlisted &run, Answer *answer)
{
    return RunHeldVia(engine.debug, run, answer);
}

inline i32 RunUnlisted(Engine &engine, const char *name, std::vector<std::string> args, Answer *answer)
{
    Unlisted run;
    run.handler = engine.Sym<i32 (*)(u32, char **, u32, u32)>(name);
    if (run.handler == nullptr) {
        ADD_FAILURE() << "no export " << name;
        return -1;
    }
    for (std::string &a : args) {
        run.argv.push_back(&a[0]);
    }
    return RunHeld(engine, run, answer);
}

// An unlisted handler's arguments, its result and its whole answer.
struct UnlistedCase {
    const char *name;
    std::vector<std::string> args;
    i32 result;
    std::string text;
};

inline void ExpectUnlistedCases(Engine &engine, const std::vector<UnlistedCase> &cases)
{
    for (const UnlistedCase &c : cases) {
        SCOPED_TRACE(std::string(c.name) + " argc " + std::to_string(c.args.size()));
        Answer answer;
        EXPECT_EQ(c.result, RunUnlisted(engine, c.name, c.args, &answer));
        EXPECT_EQ(c.text, answer.Text());
    }
}

class EngineDebug : public EngineBoot {
protected:
    // In the child: a running, ready engine.
    void Start(Engine *engine)
    {
        nuvi::testing::ServiceRoots roots;
        Prepare(EngineFile(), &roots);
        Boot(engine);
        ASSERT_TRUE(WaitFor([&] { return Ready(*engine); }));
    }
};

}  // namespace enginedbg

#endif  // AUD_ENGINE_DEBUG_TEST_SUPPORT_H
