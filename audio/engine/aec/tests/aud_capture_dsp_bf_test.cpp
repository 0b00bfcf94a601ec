// Capture beamforming on a DSP: the capture task's frame goes to the real
// XPU task over the engine's node queues, which runs the test DSP library
// (it fills every output with 0xA5 bytes) and releases the waiting frame.
#include <dlfcn.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <thread>

#include "aud_apa_test_support.h"
#include "aud_engine_test_dsp.h"
#include "aud_fmq.h"
#include "aud_xml_cfg.h"
#include "auds_ai_bf.h"
#include "auds_ai_dsp_bf.h"
#include "auds_aitask_info.h"
#include "auds_beamform.h"
#include "auds_ctrl.h"
#include "auds_queue.h"
#include "auds_sd_locn.h"
#include "os_sem.h"

namespace {

using audmsgtest::InEngineProcess;
using audmsgtest::LogRecorder;

// Both bytes carry the fill, so as a signed 16-bit sample this is -23131.
constexpr i16 kDspBeam = static_cast<i16>(0xA5A5);
constexpr u32 kMics = 3;
constexpr u32 kBeams = 2;

// Polls up to 1000 times with 5 ms between tries, so it gives up after about five seconds. The
// condition is read once more after the last sleep, so a change during that sleep still counts.
bool WaitFor(const std::function<bool()> &done)
{
    for (int i = 0; i < 1000; i++) {
        if (done()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return done();
}

// The test DSP configured as a beamforming DSP.
void ConfigureDsp()
{
    AudDspCapacityInfo *dsp = AudGetDspCapacityInfo();
    *dsp = AudDspCapacityInfo{};
    dsp->num = 1;
    // Copying one byte less than the limit leaves the last byte as the zero set by the reset
    // above, so a name cut short still ends in a terminator.
    strncpy(dsp->item[0].libfile, AUD_TEST_DSP_FILE, AUD_XML_NAME_LEN - 1);
    strncpy(dsp->item[0].entry, "AudTestDspEntry", AUD_XML_NAME_LEN - 1);
    dsp->item[0].dsa = 1;
}

// The real AUDXPU task with the test DSP.
class Xpu {
public:
    // The DSP table, library folder and task registration are in place before the thread starts,
    // because the task may read them as soon as it runs. The constructor returns only after the
    // loop has been seen running or the wait has timed out.
    Xpu()
    {
        ConfigureDsp();
        EXPECT_EQ(0u, AudCtrlSetLibraryFolder(AUD_TEST_DSP_DIR));
        AudsSetTaskInitOk(AUD_TASK_AUDCTRL, 1);
        __atomic_store_n(&AudsGetTaskInfo()->present[AUD_TASK_AUDXPU], 1u, __ATOMIC_RELEASE);
        EXPECT_EQ(0u, OsMsgRegTask("AUDXPU", AUD_TASK_QUEUE_DEPTH, AudXpuMsgHandler));
        thread_ = std::thread([] { (void)AudXpuTaskEntry(nullptr); });
        EXPECT_TRUE(WaitFor(Running));
        // RTLD_NOLOAD yields a handle only if the library is already in the process, so this must
        // follow the wait for the task. The state found here is then the copy the task itself
        // uses. The handle is an extra reference, which the destructor gives back.
        lib_ = dlopen(AUD_TEST_DSP_DIR "/" AUD_TEST_DSP_FILE, RTLD_NOW | RTLD_NOLOAD);
        auto get = reinterpret_cast<AudTestDspGetStateFn>(lib_ != nullptr ? dlsym(lib_, "AudTestDspGetState") : nullptr);
        state_ = get != nullptr ? get() : nullptr;
        EXPECT_NE(nullptr, state_);
    }
    // Unregistering comes first, since the join blocks until the task's entry function returns.
    // The library reference is dropped after the join, and the present flag is cleared last.
    ~Xpu()
    {
        (void)OsMsgUnregTask(nullptr, 0, "AUDXPU");
        thread_.join();
        if (lib_ != nullptr) {
            (void)dlclose(lib_);
        }
        __atomic_store_n(&AudsGetTaskInfo()->present[AUD_TASK_AUDXPU], 0u, __ATOMIC_RELEASE);
    }
    Xpu(const Xpu &) = delete;
    Xpu &operator=(const Xpu &) = delete;

    static bool Running() { return __atomic_load_n(&AudsGetTaskInfo()->loopRun[AUD_TASK_AUDXPU], __ATOMIC_ACQUIRE) != 0; }
    // Reads zero when the library state was not found, so a comparison with an earlier count then
    // fails instead of crashing.
    u32 Processed() const { return state_ != nullptr ? __atomic_load_n(&state_->processCalls, __ATOMIC_ACQUIRE) : 0; }

private:
    std::thread thread_;
    void *lib_ = nullptr;
    AudTestDspState *state_ = nullptr;
};

// Beamforming configured for the DSP: three microphones, two beams, the
// kernel's mode (not the alternative library), both beam inputs enabled.
void ConfigureBeams()
{
    // Needs ConfigureDsp to have run, because the support flag checked at the end depends on the
    // DSP table. It also leaves an open DSP handle in g_beamformInfo, which each test releases
    // with BfDspDel.
    AudBeamFormCfg &cfg = AudmGetSysXmlInfo()->beamForm;
    cfg = AudBeamFormCfg{};
    cfg.enable = 1;
    cfg.micnum = kMics;
    cfg.beamout = kBeams;
    cfg.dsamode = 0;
    memset(&g_beamformInfo, 0, sizeof(g_beamformInfo));
    g_beamformInfo.micNum = kMics;
    g_beamformInfo.beamNum = kBeams;
    AudAIProInfo &ai = *AudAIGetAIProInfoPtr();
    for (u32 b = 0; b < kBeams; b++) {
        ai.inPort[b].bEnable = 1;
        ai.inPort[b].GainVal = 8192;
    }
    for (u32 m = 0; m < kMics; m++) {
        // For microphone 2, sample 5 the value is 0x70000 + 205. The upper half is non-zero on
        // purpose: a 16-bit copy must show 205, while a 32-bit one shows the whole number.
        for (u32 s = 0; s < AUD_BF_SAMPLES; s++) {
            // The request keeps the low 16 bits of each 32-bit sample.
            ai.bfInput[m][s] = static_cast<i32>(0x70000 + 100 * m + s);
        }
    }
    AudSetBeamSwitch(1);
    ASSERT_EQ(0u, AudBfRegDspCallback(BfDspInit, BfDspDel, BfDspProc));
    // The memset above cleared the callback pointers, so registration has to come before this call
    // through dspInit.
    g_beamformInfo.dspHandle = g_beamformInfo.dspInit();
    ASSERT_NE(nullptr, g_beamformInfo.dspHandle);
    ASSERT_EQ(1u, g_beamformInfo.dspSupport) << "item 0 offers dsa";
}

struct DspCase {
    const char *what;
    bool beamSwitch;
    bool emptyPool;    // the request fails: no node to post
    // For the DSP case this is 2 * -23131 = -46262, which does not fit in 16 bits. The 16-bit
    // output is therefore compared with half of it.
    i32 beam;          // beam output sample after the post-processing
    u32 requests;      // requests posted by the frame
};

TEST(AudCaptureDspBeamformTest, FramesGoThroughTheXpuTask)
{
    const DspCase cases[] = {
        {"the DSP's 16-bit beams, sign-extended and doubled", true, false, 2 * kDspBeam, 1},
        {"the switch off: no request, zero beams", false, false, 0, 0},
        {"a failed request: zero beams, no wait", true, true, 0, 0},
    };
    for (const DspCase &c : cases) {
        InEngineProcess([&] {
            LogRecorder log;
            ASSERT_EQ(0u, AudsInitSysQue());
            {
                // The inner scope ends the XPU task before the queues it uses are torn down.
                Xpu xpu;
                ConfigureBeams();
                ASSERT_EQ(1u, AudAIBfDspPathReady()) << c.what;
                AudAIProInfo &ai = *AudAIGetAIProInfoPtr();
                for (u32 b = 0; b < kBeams; b++) {
                    for (u32 s = 0; s < AUD_BF_SAMPLES; s++) {
                        // A non-zero seed, so the cases that expect zero beams prove that the
                        // frame wrote them.
                        ai.beamOut[b][s] = 77;
                    }
                }
                // ConfigureBeams turned the switch on and the path was checked in that state; only
                // now does the case's own setting apply.
                AudSetBeamSwitch(c.beamSwitch ? 1u : 0u);
                std::vector<AcmStQueHeader *> taken;
                u32 err = 0;
                // Takes nodes until the pool gives none, so the request made inside the frame
                // finds no node. They are held until the frame has returned.
                while (c.emptyPool) {
                    AcmStQueHeader *node = AcmQueGetEx(AudsQueHandlePtr(), Q_RAW_DATA_8MS_E, &err, __FILE__, __LINE__);
                    if (node == nullptr) {
                        break;
                    }
                    taken.push_back(node);
                }
                const u32 before = xpu.Processed();
                AudAIProBeamform();
                for (AcmStQueHeader *node : taken) {
                    (void)AcmQueReturnEx(AudsQueHandlePtr(), node, __FILE__, __LINE__);
                }
                EXPECT_EQ(c.requests, AudAIGetBfDspRequests()) << c.what;
                EXPECT_EQ(1u, g_beamformInfo.frameCnt) << c.what;
                for (u32 b = 0; b < kBeams; b++) {
                    // First and last sample together show that the whole beam was written, not
                    // just its start.
                    EXPECT_EQ(c.beam, ai.beamOut[b][0]) << c.what << " beam " << b;
                    EXPECT_EQ(c.beam, ai.beamOut[b][AUD_BF_SAMPLES - 1]) << c.what << " beam " << b;
                    EXPECT_EQ(c.beam / 2, ai.beamOut16[b][9]) << c.what << " beam " << b;
                }
                if (c.requests != 0) {
                    EXPECT_GT(xpu.Processed(), before) << c.what;
                }
                if (c.emptyPool) {
                    EXPECT_FALSE(taken.empty());
                    EXPECT_EQ(1u, log.Matching("[BfDspProc]BF DSP Proc Failed: pstQueHead NULL").size()) << c.what;
                }
                BfDspDel(g_beamformInfo.dspHandle);
            }
            EXPECT_EQ(0u, AudsUnInitSysQue());
        });
    }
}

// The request record: status, microphones and samples, output bytes, the
// 16-bit input (low halves of the 32-bit samples, microphone m from
// sample m * 384) and the output.
TEST(AudCaptureDspBeamformTest, RequestRecordCarriesTheMicrophones)
{
    InEngineProcess([] {
        ASSERT_EQ(0u, AudsInitSysQue());
        {
            Xpu xpu;
            ConfigureBeams();
            AudDspDescriptor seen = {};
            std::vector<i16> input(kMics * AUD_BF_SAMPLES);
            // Read at the XPU task, before the DSP writes its output.
            struct Hook {
                // The hook is a plain function pointer, so its lambda cannot capture; these
                // pointers reach it through the context argument.
                AudDspDescriptor *seen;
                std::vector<i16> *input;
            } hook = {&seen, &input};
            void *lib = dlopen(AUD_TEST_DSP_DIR "/" AUD_TEST_DSP_FILE, RTLD_NOW | RTLD_NOLOAD);
            ASSERT_NE(nullptr, lib);
            auto get = reinterpret_cast<AudTestDspGetStateFn>(dlsym(lib, "AudTestDspGetState"));
            ASSERT_NE(nullptr, get);
            get()->hookContext = &hook;
            get()->hook = [](AudDspDescriptor *const *table, u32 count, void *context) {
                auto *h = static_cast<Hook *>(context);
                if (count == 1) {
                    *h->seen = *table[0];
                    // Word 3 is the address of the 16-bit input. The copy covers all microphones,
                    // 3 * 384 = 1152 samples.
                    memcpy(h->input->data(), reinterpret_cast<const void *>(static_cast<uintptr_t>(table[0]->word[3])),
                           h->input->size() * sizeof(i16));
                }
            };
            AudAIProBeamform();
            get()->hook = nullptr;
            (void)dlclose(lib);
            EXPECT_EQ(0u, seen.word[0]);
            // Two 32-bit counts share this word: microphones in the low half, samples per
            // microphone in the high half.
            EXPECT_EQ(static_cast<u64>(kMics) | (static_cast<u64>(AUD_BF_SAMPLES) << 32), seen.word[1]);
            // The length is counted at four bytes per sample and beam: 384 * 2 * 4 = 3072.
            EXPECT_EQ(static_cast<u64>(AUD_BF_SAMPLES) * kBeams * 4, seen.word[AUD_DSP_DESC_OUT_LEN]);
            EXPECT_NE(0u, seen.word[AUD_DSP_DESC_OUT_ADDR]);
            for (u32 m = 0; m < kMics; m++) {
                // For microphone 2 this reads index 2 * 384 + 5 = 773 and expects 205.
                EXPECT_EQ(static_cast<i16>(100 * m + 5), input[m * AUD_BF_SAMPLES + 5]) << m;
            }
            BfDspDel(g_beamformInfo.dspHandle);
        }
        EXPECT_EQ(0u, AudsUnInitSysQue());
    });
}

// Without the XPU task on this cpu the frame takes the CPU path: this
// build has no kernel, so each beam is a copy of its microphone.
TEST(AudCaptureDspBeamformTest, WithoutTheXpuTaskTheCpuPathRuns)
{
    InEngineProcess([] {
        ASSERT_EQ(0u, AudsInitSysQue());
        // The DSP is configured although no task runs, so support is still reported and the
        // missing task is what makes the path not ready.
        ConfigureDsp();
        ConfigureBeams();
        EXPECT_EQ(0u, AudAIBfDspPathReady());
        AudAIProBeamform();
        EXPECT_EQ(0u, AudAIGetBfDspRequests());
        const AudAIProInfo &ai = *AudAIGetAIProInfoPtr();
        // The CPU path doubles too, but from the full 32-bit sample: 0x70000 + 103 = 458855 gives
        // 917710.
        EXPECT_EQ(2 * ai.bfInput[1][3], ai.beamOut[1][3]);
        BfDspDel(g_beamformInfo.dspHandle);
        EXPECT_EQ(0u, AudsUnInitSysQue());
    });
}

// The localisation kernel's offload through the same task: the DSP sees
// the kernel's buffers and length, the call returns once it has answered.
TEST(AudSdlocnDspOffloadTest, TheXpuTaskRunsTheWorkAndReleasesTheKernel)
{
    InEngineProcess([] {
        ASSERT_EQ(0u, AudsInitSysQue());
        {
            Xpu xpu;
            AudSdLocnProInfo &sl = g_stSdLocnProInfo;
            ASSERT_EQ(0, OsSemInit(&sl.dspSem, 0, 0));
            sl.dspSemInited = 1;
            // Input and output start with values other than the DSP's fill, so finding the fill in
            // all 48 output bytes shows the DSP wrote them.
            std::vector<u8> in(64, 1), out(48, 0);
            const u32 before = xpu.Processed();
            EXPECT_EQ(0u, SdlocnDspProc(SDLOCN_XPU_PROCESS, in.data(), out.data(), static_cast<u32>(out.size()), 0));
            EXPECT_GT(xpu.Processed(), before);
            for (u8 b : out) {
                ASSERT_EQ(AUD_TEST_DSP_FILL, b) << "the DSP wrote the kernel's output, all of its length";
            }
            // The work record still holds the last request after the call, so it can be inspected
            // here.
            EXPECT_EQ(reinterpret_cast<uintptr_t>(in.data()), sl.dspWork.in);
            EXPECT_EQ(1u, sl.dspWork.parts);
            EXPECT_EQ(AUD_SDLOCN_DSP_WORK_BYTES, sl.dspWork.bytes);
            // A null input is refused with all bits set, the unsigned form of -1.
            EXPECT_EQ(static_cast<u32>(-1), SdlocnDspProc(SDLOCN_XPU_PROCESS, nullptr, out.data(), 4, 0));
            (void)OsSemDestroy(&sl.dspSem);
            sl.dspSemInited = 0;
        }
        EXPECT_EQ(0u, AudsUnInitSysQue());
    });
}

}  // namespace
