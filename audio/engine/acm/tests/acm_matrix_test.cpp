// The mixing matrix: creation, ports, routing, the FIFO and zero-copy
// fill, mixing with gains, ramps, mutes and saturation, and the commands.
// A rig owns one matrix whose outputs hand out the rig's own buffers and
// record every frame sent back.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "acm_matrix.h"
#include "auds_sf_data.h"

namespace {

// Drives the matrix through its public calls and judges it by the frames its outputs send, the
// status read back, the zero-copy releases and the captured trace lines. A typical test builds a
// Rig, which registers the callbacks, creates the matrix and configures its ports; it then sets a
// routing row, fills the inputs, runs Process and compares Sent. The order matters, because
// filling and processing are refused until a routing table is set, and reconfiguring a port
// empties its FIFO. Registration, trace levels and captured lines are shared by the whole process,
// and the rig's callbacks find it through one static pointer, so only one rig may live at a time.
constexpr u32 kN = ACM_MATRIX_FRAME_LEN;

// ---- registered functions: counted memory, captured trace lines ----
std::mutex g_lock;
std::vector<std::string> g_traces;  // guarded by g_lock
std::map<void *, u32> g_blocks;     // guarded by g_lock: live blocks and their sizes

// Keeps the size beside the pointer, so a test can check how large a live block is as well as how
// many there are.
void *CountedMalloc(u32 size)
{
    void *p = std::malloc(size);
    std::lock_guard<std::mutex> hold(g_lock);
    g_blocks[p] = size;
    return p;
}

void CountedFree(void *p)
{
    {
        std::lock_guard<std::mutex> hold(g_lock);
        // The entry goes before the memory does. After the free another thread could be handed the
        // same address, and a late erase would then drop its new entry.
        g_blocks.erase(p);
    }
    std::free(p);
}

void CaptureTrace(const char *format, ...)
{
    char line[2048];
    va_list args;
    va_start(args, format);
    // A line longer than the buffer is cut to 2047 characters and still terminated, so a search
    // for text near the end of a very long line could miss it.
    vsnprintf(line, sizeof(line), format, args);
    va_end(args);
    // Taken only after formatting, so the lock covers nothing but the append.
    std::lock_guard<std::mutex> hold(g_lock);
    g_traces.emplace_back(line);
}

void EnsureRegistered()
{
    // A function-local static is initialised once per process, even with several threads, so the
    // first test to get here registers and later calls do nothing. That lets tests run alone or in
    // any order, although a second registration is refused.
    static const u32 first = AcmMatrixRegCallback(CountedMalloc, CountedFree, CaptureTrace);
    (void)first;
}

// Looks for the text anywhere in any line captured since the last ClearTraces, so clear first or a
// line from an earlier step will count. It takes g_lock, which is not recursive; a caller must not
// already hold it.
bool Traced(const std::string &part)
{
    std::lock_guard<std::mutex> hold(g_lock);
    return std::any_of(g_traces.begin(), g_traces.end(),
                       [&](const std::string &t) { return t.find(part) != std::string::npos; });
}

void ClearTraces()
{
    std::lock_guard<std::mutex> hold(g_lock);
    g_traces.clear();
}

std::vector<i16> Const(i16 v, u32 n = kN)
{
    return std::vector<i16>(n, v);
}

// Gives neighbouring samples different values, so a shifted or repeated sample shows in a
// comparison, which a constant frame would hide. Ramp(1000) runs from 1000 to 1383 over a frame of
// 384.
std::vector<i16> Ramp(i16 start, u32 n = kN)
{
    std::vector<i16> v(n);
    for (u32 i = 0; i < n; i++) {
        v[i] = static_cast<i16>(start + static_cast<i16>(i));
    }
    return v;
}

// The arguments of one release callback, as received. The data pointer is kept only for
// comparison; the samples are not copied.
struct Released {
    u32 index;
    u32 delivery;
    void *data;
    u32 samples;
    void *context;
};

// ---- the rig ----
class Rig {
public:
    // Inputs and outputs by port index, in record order; all enabled, at 0 dB.
    Rig(const std::vector<u32> &inputs, const std::vector<u32> &outputs)
    {
        // Must come before the create call, which takes its memory from the registered allocator.
        EnsureRegistered();
        current_ = this;
        auto param = std::make_unique<ACM_S_MATRIX_PARAM>();
        // Zeroing also sets the gains, and a level of 0 dB is unity, 8192 in Q13. Fields not
        // assigned below therefore mean unmuted and unity gain.
        std::memset(param.get(), 0, sizeof(*param));
        param->enSampleRate = ACM_MATRIX_SAMPLE_RATE;
        param->ulFrameLen = kN;
        param->ulInPortNum = static_cast<u32>(inputs.size());
        for (size_t k = 0; k < inputs.size(); k++) {
            ACM_S_MATRIX_PORT &p = param->astInPort[k];
            p.ulPortIndex = inputs[k];
            p.enPortType = ACM_MATRIX_PORT_IN;
            p.ulEnable = 1;
            snprintf(p.acName, sizeof(p.acName), "IN_%u", inputs[k]);
        }
        param->ulOutPortNum = static_cast<u32>(outputs.size());
        for (size_t k = 0; k < outputs.size(); k++) {
            ACM_S_MATRIX_PORT &p = param->astOutPort[k];
            p.ulPortIndex = outputs[k];
            p.enPortType = ACM_MATRIX_PORT_OUT;
            p.ulEnable = 1;
            p.pfnPortGetOutPortBuf = GetBuf;
            p.pfnPortSendData = Send;
            snprintf(p.acName, sizeof(p.acName), "OUT_%u", outputs[k]);
            // The pattern makes samples the matrix does not write stand out: a test that expects
            // silence in the first frame fails unless zeros were really stored. It also creates
            // the map entry that GetBuf later looks up, and the vector must not be resized while
            // the matrix may hold its pointer.
            bufs_[outputs[k]].assign(kN, 0x5555);
        }
        snprintf(param->acName, sizeof(param->acName), "test");
        created_ = AcmMatrixCreate(&m_, param.get());
        inCfg_.resize(inputs.size());
        for (size_t k = 0; k < inputs.size(); k++) {
            // Enabled, not muted and without mute-override. The list stays in a member so that
            // Configure can point at it.
            inCfg_[k] = {ACM_MATRIX_PORT_IN, inputs[k], 1, 0, 0, 0};
        }
        outCfg_.resize(outputs.size());
        for (size_t k = 0; k < outputs.size(); k++) {
            outCfg_[k] = {ACM_MATRIX_PORT_OUT, outputs[k], 1, 0, 0, 0};
        }
        // When creation fails, configured_ keeps its initial error and Ok stays false.
        if (created_ == ACM_MATRIX_OK) {
            configured_ = Configure();
        }
    }
    ~Rig()
    {
        // A refused creation leaves the handle null, so there is nothing to delete.
        if (m_ != nullptr) {
            AcmMatrixDelete(m_);
        }
        // Cleared after the delete, so a callback made during it would still find its rig.
        current_ = nullptr;
    }
    // A copy would hold the same handle and delete the matrix a second time.
    Rig(const Rig &) = delete;
    Rig &operator=(const Rig &) = delete;

    // A constructor cannot use the fatal ASSERT macros, so each test asserts this before it
    // touches the matrix.
    bool Ok() const { return created_ == ACM_MATRIX_OK && configured_ == ACM_MATRIX_OK; }
    void *M() const { return m_; }

    // Sends all the rig's ports in one command. Until this has been done the ports are in use but
    // not configured, and the setters refuse them.
    u32 Configure()
    {
        ACM_S_MATRIX_CFG cfg = {static_cast<u32>(inCfg_.size()), static_cast<u32>(outCfg_.size()), inCfg_.data(),
                                outCfg_.data()};
        return AcmMatrixControl(m_, ACM_MATRIX_CMD_CONFIG_PORT, &cfg);
    }
    // Reconfigures one input: enable, mute, mute-override.
    u32 ConfigIn(u32 index, u32 enable, u32 mute, u32 muteOverride)
    {
        // The port's FIFO is emptied by this command, so call it before filling the input, not
        // between the fill and Process.
        ACM_S_MATRIX_PORT_CFG one = {ACM_MATRIX_PORT_IN, index, enable, mute, 0, muteOverride};
        ACM_S_MATRIX_CFG cfg = {1, 0, &one, nullptr};
        return AcmMatrixControl(m_, ACM_MATRIX_CMD_CONFIG_PORT, &cfg);
    }
    // Routes the inputs into the output with the value (1 mixes).
    u32 Map(u32 out, const std::vector<u32> &inputs, u32 value = ACM_MATRIX_MAP_ON)
    {
        // Sends a table with a single row. Rows of other outputs are left as they are, which is
        // why tests with several outputs call this once for each.
        auto entry = std::make_unique<ACM_S_MATRIX_OUTMAP_ENTRY>();
        std::memset(entry.get(), 0, sizeof(*entry));
        entry->ulOutPortIndex = out;
        entry->ulInPortNum = static_cast<u32>(inputs.size());
        for (size_t k = 0; k < inputs.size(); k++) {
            // The list must fit the row's fixed array, as nothing here checks it. Tests of
            // oversized counts build the table by hand instead.
            entry->astPair[k] = {inputs[k], value};
        }
        ACM_S_MATRIX_OUTMAP map = {1, entry.get()};
        return AcmMatrixControl(m_, ACM_MATRIX_CMD_SET_MAP_TABLE, &map);
    }
    // Offers one block in copy mode, which needs no release callback. ACM_MATRIX_OK does not prove
    // that the samples were taken: a block that would overflow the FIFO, or one for a disabled
    // port, is dropped with the same result, so check InStatus where it matters.
    u32 FillCopy(u32 index, std::vector<i16> &data)
    {
        auto in = std::make_unique<ACM_S_MATRIX_INDATA>();
        std::memset(in.get(), 0, sizeof(*in));
        in->ulInportNum = 1;
        in->astInData[0] = {index, data.data(), static_cast<u32>(data.size()), ACM_MATRIX_DELIVERY_COPY, nullptr,
                            nullptr};
        return AcmMatrixFillData(m_, in.get());
    }
    u32 Fill(const std::vector<ACM_S_MATRIX_INDATA_ENTRY> &entries)
    {
        auto in = std::make_unique<ACM_S_MATRIX_INDATA>();
        std::memset(in.get(), 0, sizeof(*in));
        in->ulInportNum = static_cast<u32>(entries.size());
        // Copies without a bound, so the caller must pass no more entries than the array holds.
        std::copy(entries.begin(), entries.end(), in->astInData);
        return AcmMatrixFillData(m_, in.get());
    }
    u32 Process()
    {
        // Without this an output that sends nothing would still show its previous frame, and the
        // checks for an empty Sent would fail.
        sent_.clear();
        return AcmMatrix_Process(m_);
    }
    // The index goes in and the answer comes back in the same record. A failed read is reported by
    // EXPECT, since ASSERT cannot be used in a function that returns a value.
    ACM_S_MATRIX_INPORT_STATUS InStatus(u32 index)
    {
        ACM_S_MATRIX_INPORT_STATUS st = {};
        st.ulInPortIndex = index;
        EXPECT_EQ(AcmMatrixControl(m_, ACM_MATRIX_CMD_GET_INPORT_STATUS, &st), ACM_MATRIX_OK);
        return st;
    }
    ACM_S_MATRIX_OUTPORT_STATUS OutStatus(u32 index)
    {
        ACM_S_MATRIX_OUTPORT_STATUS st = {};
        st.ulOutPortIndex = index;
        EXPECT_EQ(AcmMatrixControl(m_, ACM_MATRIX_CMD_GET_OUTPORT_STATUS, &st), ACM_MATRIX_OK);
        return st;
    }
    // The status record doubles as the setter's argument, and the command takes only the gain from
    // it. The enable and mute fields are zero here, yet the port stays enabled, as the gain tests
    // show by mixing it afterwards.
    u32 SetInGain(u32 index, float db)
    {
        ACM_S_MATRIX_INPORT_STATUS st = {};
        st.ulInPortIndex = index;
        st.lGainLevel = db;
        return AcmMatrixControl(m_, ACM_MATRIX_CMD_SET_INPORT_GAIN, &st);
    }
    u32 SetOutGain(u32 index, float db)
    {
        ACM_S_MATRIX_OUTPORT_STATUS st = {};
        st.ulOutPortIndex = index;
        st.lGainLevel = db;
        return AcmMatrixControl(m_, ACM_MATRIX_CMD_SET_OUTPORT_GAIN, &st);
    }
    // Only the output itself is muted: inputs with mute-override still reach it.
    u32 SetOutMute(u32 index, u32 mute)
    {
        ACM_S_MATRIX_OUTPORT_STATUS st = {};
        st.ulOutPortIndex = index;
        st.ulMute = mute;
        return AcmMatrixControl(m_, ACM_MATRIX_CMD_SET_OUTPORT_MUTE, &st);
    }
    // The frame the output sent in the last Process, empty when none.
    std::vector<i16> Sent(u32 out) const
    {
        auto it = sent_.find(out);
        return it == sent_.end() ? std::vector<i16>() : it->second;
    }

    std::set<u32> failGet;          // outputs whose buffer request fails
    std::vector<Released> released;  // zero-copy releases, in order

    // Finds the rig through current_ and not through the context, which is left free for tests to
    // check that it comes back unchanged.
    static void Release(u32 index, u32 delivery, void *data, u32 samples, void *context)
    {
        current_->released.push_back({index, delivery, data, samples, context});
    }

private:
    static u32 GetBuf(u32 out, i16 **buffer, u32 samples)
    {
        // A non-zero result makes the matrix skip this output for the frame. Any length but one
        // frame is refused too, because the buffers hold exactly kN samples.
        if (current_->failGet.count(out) != 0 || samples != kN) {
            return 1;
        }
        *buffer = current_->bufs_.at(out).data();
        return 0;
    }
    static u32 Send(u32 out, i16 *buffer, u32 samples)
    {
        // Copies the samples, because the same buffer is handed out again for the next frame. No
        // lock is needed while Process and Sent are called from the same thread.
        current_->sent_[out].assign(buffer, buffer + samples);
        return 0;
    }

    // The buffer callbacks carry no pointer to a rig, so this is their only way to it. A second
    // live rig would take over the callbacks of the first and leave null behind when destroyed.
    static Rig *current_;
    void *m_ = nullptr;
    // Both results start as errors, so a rig that stops half way does not report Ok.
    u32 created_ = ACM_MATRIX_ERR_NULL;
    u32 configured_ = ACM_MATRIX_ERR_NULL;
    std::vector<ACM_S_MATRIX_PORT_CFG> inCfg_;
    std::vector<ACM_S_MATRIX_PORT_CFG> outCfg_;
    std::map<u32, std::vector<i16>> bufs_;
    std::map<u32, std::vector<i16>> sent_;
};

Rig *Rig::current_ = nullptr;

// ---- registration and creation ----

TEST(MatrixRegistration, NeedsAllThreeFunctionsAndHappensOnce)
{
    // The null checks come before the check for an earlier registration: these calls give the null
    // error even when another test has already registered, while the complete call below gives the
    // parameter error.
    EXPECT_EQ(AcmMatrixRegCallback(nullptr, CountedFree, CaptureTrace), ACM_MATRIX_ERR_NULL);
    EXPECT_EQ(AcmMatrixRegCallback(CountedMalloc, nullptr, CaptureTrace), ACM_MATRIX_ERR_NULL);
    EXPECT_EQ(AcmMatrixRegCallback(CountedMalloc, CountedFree, nullptr), ACM_MATRIX_ERR_NULL);
    EnsureRegistered();
    ASSERT_EQ(AcmMatrixSetDebugCmd(ACM_TRACE_ERR, 1), ACM_MATRIX_OK);
    // Leaves only lines from the steps below, so the searches cannot match older output.
    ClearTraces();
    EXPECT_EQ(AcmMatrixRegCallback(CountedMalloc, CountedFree, CaptureTrace), ACM_MATRIX_ERR_PARAM);
    EXPECT_TRUE(Traced("Acm Matrix Callback Has Reg!!!"));
    EXPECT_EQ(AcmMatrixSetDebugCmd(3, 1), ACM_MATRIX_ERR_PARAM);
    EXPECT_TRUE(Traced("Invalid Trace CMD, enType[0x3]"));
    // The trace level belongs to the process, so it is switched off again for the tests that
    // follow.
    AcmMatrixSetDebugCmd(ACM_TRACE_ERR, 0);
}

TEST(MatrixCreate, RefusesBadFormatAndPortCounts)
{
    EnsureRegistered();
    // Each row departs from a valid setup in one respect only: the rate, the frame length, the
    // input count or the output count. The error can therefore come only from the value the label
    // names.
    struct Case {
        const char *what;
        u32 rate, frameLen, inputs, outputs, expected;
    } cases[] = {
        {"16 kHz", 1, 384, 1, 1, ACM_MATRIX_ERR_FORMAT},
        {"480-sample frames", 5, 480, 1, 1, ACM_MATRIX_ERR_FORMAT},
        {"181 inputs", 5, 384, 181, 1, ACM_MATRIX_ERR_PARAM},
        {"97 outputs", 5, 384, 1, 97, ACM_MATRIX_ERR_PARAM},
    };
    auto param = std::make_unique<ACM_S_MATRIX_PARAM>();
    for (const Case &c : cases) {
        std::memset(param.get(), 0, sizeof(*param));
        param->enSampleRate = c.rate;
        param->ulFrameLen = c.frameLen;
        param->ulInPortNum = c.inputs;
        param->ulOutPortNum = c.outputs;
        void *m = nullptr;
        EXPECT_EQ(AcmMatrixCreate(&m, param.get()), c.expected) << c.what;
        // A refused creation must leave the caller's handle alone; the rig's destructor depends on
        // that.
        EXPECT_EQ(m, nullptr) << c.what;
    }
    void *m = nullptr;
    // The parameters still hold the last case's 97 outputs, so this also shows that the null
    // handle is noticed before the counts are judged.
    EXPECT_EQ(AcmMatrixCreate(nullptr, param.get()), ACM_MATRIX_ERR_NULL);
    EXPECT_EQ(AcmMatrixCreate(&m, nullptr), ACM_MATRIX_ERR_NULL);
}

TEST(MatrixCreate, IsOneAllocationFreedByDelete)
{
    size_t before;
    {
        std::lock_guard<std::mutex> hold(g_lock);
        // Blocks are compared with this count and not with zero, so the test does not depend on
        // what else is allocated.
        before = g_blocks.size();
    }
    {
        Rig rig({0, 1}, {0});
        ASSERT_TRUE(rig.Ok());
        // Declared after the rig, so it is released before the rig's destructor runs. That
        // destructor frees the block through CountedFree, which takes the same mutex and would
        // deadlock if it were still held.
        std::lock_guard<std::mutex> hold(g_lock);
        ASSERT_EQ(g_blocks.size(), before + 1);
        // Pins the exact size in bytes, so a change in the layout or capacity of the matrix record
        // shows up here and this number must change with it.
        EXPECT_EQ(g_blocks.at(rig.M()), 978072u);
    }
    std::lock_guard<std::mutex> hold(g_lock);
    EXPECT_EQ(g_blocks.size(), before);
}

TEST(MatrixCreate, PortsStartInUseUnconfiguredAtTheirGain)
{
    EnsureRegistered();
    // Built by hand because a Rig configures its ports at once, and this test needs the state
    // between creation and configuration.
    auto param = std::make_unique<ACM_S_MATRIX_PARAM>();
    std::memset(param.get(), 0, sizeof(*param));
    param->enSampleRate = ACM_MATRIX_SAMPLE_RATE;
    param->ulFrameLen = kN;
    param->ulInPortNum = 2;
    param->astInPort[0] = {7, ACM_MATRIX_PORT_IN, 1, 1, 0, -6.0f, {0, 0}, nullptr, nullptr, "IN_7"};
    param->astInPort[1] = {8, ACM_MATRIX_PORT_OUT, 1, 0, 0, 0.0f, {0, 0}, nullptr, nullptr, "wrong type"};
    void *m = nullptr;
    ASSERT_EQ(AcmMatrixCreate(&m, param.get()), ACM_MATRIX_OK);
    ACM_S_MATRIX_INPORT_STATUS st = {};
    st.ulInPortIndex = 7;
    ASSERT_EQ(AcmMatrixControl(m, ACM_MATRIX_CMD_GET_INPORT_STATUS, &st), ACM_MATRIX_OK);
    EXPECT_EQ(st.ulInUse, 1u);
    EXPECT_EQ(st.ulConfigured, 0u);
    EXPECT_EQ(st.ulMute, 1u);
    // -6 dB is a factor of 0.50119; times 8192 that is 4105.7, cut to 4105.
    EXPECT_EQ(st.lGainVal, 4105);
    EXPECT_STREQ(st.acName, "IN_7");
    st.ulInPortIndex = 8;  // a description of the wrong type leaves its record free
    EXPECT_EQ(AcmMatrixControl(m, ACM_MATRIX_CMD_GET_INPORT_STATUS, &st), ACM_MATRIX_ERR_PARAM);
    // Not configured yet: setters refuse it.
    ACM_S_MATRIX_INPORT_STATUS set = {};
    set.ulInPortIndex = 7;
    EXPECT_EQ(AcmMatrixControl(m, ACM_MATRIX_CMD_SET_INPORT_MUTE, &set), ACM_MATRIX_ERR_PARAM);
    EXPECT_EQ(AcmMatrixDelete(m), ACM_MATRIX_OK);
}

// ---- routing and mixing ----

TEST(MatrixMix, NothingBeforeTheRoutingTableIsSet)
{
    Rig rig({0}, {0});
    ASSERT_TRUE(rig.Ok());
    auto data = Const(100);
    EXPECT_EQ(rig.FillCopy(0, data), ACM_MATRIX_ERR_NO_MAP);
    EXPECT_EQ(rig.Process(), ACM_MATRIX_ERR_NO_MAP);
    EXPECT_TRUE(rig.Sent(0).empty());
    // An empty table counts as set.
    ACM_S_MATRIX_OUTMAP none = {0, nullptr};
    ASSERT_EQ(AcmMatrixControl(rig.M(), ACM_MATRIX_CMD_SET_MAP_TABLE, &none), ACM_MATRIX_OK);
    EXPECT_EQ(rig.Process(), ACM_MATRIX_OK);
    // An output with nothing routed to it still sends, and the frame is silence written over the
    // buffer's initial pattern.
    EXPECT_EQ(rig.Sent(0), Const(0));
}

TEST(MatrixMix, SumsExactlyTheInputsRoutedWithValueOne)
{
    Rig rig({0, 1, 2, 3}, {0, 1});
    ASSERT_TRUE(rig.Ok());
    ASSERT_EQ(rig.Map(0, {0, 1}), ACM_MATRIX_OK);
    ASSERT_EQ(rig.Map(1, {2}, 2), ACM_MATRIX_OK);  // value 2 does not mix
    // The ramp from 0 plus 1000 is the ramp from 1000. The 7 of input 2 and the 9 of the unrouted
    // input 3 would each shift a result if they leaked into it.
    std::vector<std::vector<i16>> data = {Ramp(0), Const(1000), Const(7), Const(9)};
    for (u32 k = 0; k < 4; k++) {
        ASSERT_EQ(rig.FillCopy(k, data[k]), ACM_MATRIX_OK);
    }
    ASSERT_EQ(rig.Process(), ACM_MATRIX_OK);
    std::vector<i16> expected = Ramp(1000);
    EXPECT_EQ(rig.Sent(0), expected);
    EXPECT_EQ(rig.Sent(1), Const(0));  // delivered, zeroed
    EXPECT_EQ(rig.OutStatus(0).ulSendCnt, 1u);
}

// Another task routes a second input in and out of an output while the mix
// runs: every frame the output sends keeps the first input, never a row
// caught cleared half way (and, under ThreadSanitizer, no race).
TEST(MatrixMix, RoutingFromAnotherTaskNeverDropsWhatStaysRouted)
{
    Rig rig({0, 1}, {0});
    ASSERT_TRUE(rig.Ok());
    ASSERT_EQ(rig.Map(0, {0}), ACM_MATRIX_OK);
    std::atomic<bool> stop{false};
    std::atomic<u32> maps{0};
    std::thread router([&] {
        for (u32 i = 0; !stop; ++i) {
            // Input 0 is in both rows, so no moment exists at which it should be missing. The
            // non-fatal macro is used because a fatal one would only leave this thread's function.
            EXPECT_EQ(rig.Map(0, i % 2 == 0 ? std::vector<u32>{0, 1} : std::vector<u32>{0}), ACM_MATRIX_OK);
            ++maps;
        }
    });
    std::vector<i16> first = Const(1000);
    std::vector<i16> second = Const(7);
    size_t frames = 0;
    size_t wrong = 0;
    // Runs until both sides have done 2000 rounds, so routing and mixing overlap whichever thread
    // is faster.
    while (frames < 2000 || maps < 2000) {
        ASSERT_EQ(rig.FillCopy(0, first), ACM_MATRIX_OK);
        ASSERT_EQ(rig.FillCopy(1, second), ACM_MATRIX_OK);
        ASSERT_EQ(rig.Process(), ACM_MATRIX_OK);
        const std::vector<i16> sent = rig.Sent(0);
        // Valid frames are 1000 throughout, or 1000 + 7 = 1007 throughout. A row caught cleared
        // would give 0 or 7, and a change in the middle of a frame would give a mixture; both are
        // counted.
        wrong += sent != Const(1000) && sent != Const(1007) ? 1 : 0;
        ++frames;
    }
    stop = true;
    // The router uses the rig, so it must have ended before the rig is destroyed.
    router.join();
    EXPECT_EQ(0u, wrong) << "of " << frames << " frames";
}

TEST(MatrixMix, SumsSaturate)
{
    Rig rig({0, 1, 2, 3}, {0, 1});
    ASSERT_TRUE(rig.Ok());
    ASSERT_EQ(rig.Map(0, {0, 1}), ACM_MATRIX_OK);
    ASSERT_EQ(rig.Map(1, {2, 3}), ACM_MATRIX_OK);
    // The sums are 65534 and -65536. Plain 16-bit wrapping would give -2 and 0, far from the
    // limits expected below.
    auto high = Const(32767), low = Const(-32768);
    ASSERT_EQ(rig.FillCopy(0, high), ACM_MATRIX_OK);
    ASSERT_EQ(rig.FillCopy(1, high), ACM_MATRIX_OK);
    ASSERT_EQ(rig.FillCopy(2, low), ACM_MATRIX_OK);
    ASSERT_EQ(rig.FillCopy(3, low), ACM_MATRIX_OK);
    ASSERT_EQ(rig.Process(), ACM_MATRIX_OK);
    EXPECT_EQ(rig.Sent(0), Const(32767));
    EXPECT_EQ(rig.Sent(1), Const(-32768));
}

TEST(MatrixMix, GainLawGivesQ13Values)
{
    Rig rig({0}, {0});
    ASSERT_TRUE(rig.Ok());
    // The value is 8192 * 10^(dB/20), cut to an integer: 6 dB gives 1.99526 * 8192 = 16345. At
    // -200 dB it falls to 0, and at 1000 dB it stops at the largest i32 instead of overflowing.
    struct Case {
        float db;
        i32 val;
    } cases[] = {{0.0f, 8192}, {-6.0f, 4105}, {6.0f, 16345}, {-200.0f, 0}, {1000.0f, 2147483647}};
    for (const Case &c : cases) {
        ASSERT_EQ(rig.SetInGain(0, c.db), ACM_MATRIX_OK);
        EXPECT_EQ(rig.InStatus(0).lGainVal, c.val) << c.db;
        ASSERT_EQ(rig.SetOutGain(0, c.db), ACM_MATRIX_OK);
        EXPECT_EQ(rig.OutStatus(0).lGainVal, c.val) << c.db;
    }
}

TEST(MatrixMix, InputGainScalesTowardZeroAndClamps)
{
    Rig rig({0, 1, 2}, {0, 1, 2});
    ASSERT_TRUE(rig.Ok());
    ASSERT_EQ(rig.Map(0, {0}), ACM_MATRIX_OK);
    ASSERT_EQ(rig.Map(1, {1}), ACM_MATRIX_OK);
    ASSERT_EQ(rig.Map(2, {2}), ACM_MATRIX_OK);
    ASSERT_EQ(rig.SetInGain(2, 6.0f), ACM_MATRIX_OK);
    std::vector<i16> loud(kN);
    for (u32 i = 0; i < kN; i++) {
        // Signs alternate and every magnitude is at least 32385, so at +6 dB all the samples pass
        // the limits, half of them at each end.
        loud[i] = static_cast<i16>(i % 2 ? -32768 + static_cast<i32>(i) : 32767 - static_cast<i32>(i));
    }
    ASSERT_EQ(rig.FillCopy(2, loud), ACM_MATRIX_OK);
    ASSERT_EQ(rig.SetInGain(0, -6.0f), ACM_MATRIX_OK);
    ASSERT_EQ(rig.SetInGain(1, 20.0f), ACM_MATRIX_OK);  // above 16 bits: the wide path
    std::vector<i16> a(kN), b(kN);
    for (u32 i = 0; i < kN; i++) {
        // The largest value is 383 * 85 = 32555, which still fits 16 bits. Alternating signs
        // exercise the rounding on both sides of zero.
        a[i] = static_cast<i16>((i % 2 ? -1 : 1) * static_cast<i32>(i * 85));
        // At ten times the gain the samples up to index 192 still fit (192 * 170 = 32640), and
        // from 193 on they clamp, so one frame covers both cases.
        b[i] = static_cast<i16>((i % 2 ? -1 : 1) * static_cast<i32>(i * 17));
    }
    ASSERT_EQ(rig.FillCopy(0, a), ACM_MATRIX_OK);
    ASSERT_EQ(rig.FillCopy(1, b), ACM_MATRIX_OK);
    ASSERT_EQ(rig.Process(), ACM_MATRIX_OK);
    const i32 g20 = rig.InStatus(1).lGainVal;
    ASSERT_EQ(g20, 81920);
    std::vector<i16> ea(kN), eb(kN);
    for (u32 i = 0; i < kN; i++) {
        // Integer division cuts toward zero, where a right shift would round down. Sample 1 is
        // -85: -85 * 4105 / 8192 is -42.59, so -42 is expected and not -43.
        ea[i] = static_cast<i16>(static_cast<i64>(a[i]) * 4105 / 8192);
        eb[i] = static_cast<i16>(std::clamp<i64>(static_cast<i64>(b[i]) * g20 / 8192, -32768, 32767));
    }
    EXPECT_EQ(rig.Sent(0), ea);
    EXPECT_EQ(rig.Sent(1), eb);
    std::vector<i16> el(kN);
    for (u32 i = 0; i < kN; i++) {
        el[i] = static_cast<i16>(std::clamp<i64>(static_cast<i64>(loud[i]) * 16345 / 8192, -32768, 32767));
    }
    EXPECT_EQ(rig.Sent(2), el);
}

TEST(MatrixMix, OutputGainChangeRampsOneFrameThenStaysFlat)
{
    Rig rig({0}, {0});
    ASSERT_TRUE(rig.Ok());
    ASSERT_EQ(rig.Map(0, {0}), ACM_MATRIX_OK);
    auto frame = Const(10000);
    // Each call fills and mixes exactly one frame, so successive calls show successive frames
    // after a gain change.
    auto run = [&]() {
        EXPECT_EQ(rig.FillCopy(0, frame), ACM_MATRIX_OK);
        EXPECT_EQ(rig.Process(), ACM_MATRIX_OK);
        return rig.Sent(0);
    };
    // Follows the order of the float arithmetic, a product scaled by 1/8192 and then cut, so that
    // the match is exact. For a gain of 4105 it gives 5010.98, cut to 5010.
    auto expect = [](i32 g) { return static_cast<i16>(static_cast<float>(g) * 10000.0f * (1.0f / 8192.0f)); };
    ASSERT_EQ(rig.SetOutGain(0, -6.0f), ACM_MATRIX_OK);
    std::vector<i16> first = run();
    ASSERT_EQ(first.size(), kN);
    for (u32 i = 0; i < kN; i++) {
        // The gain moves linearly from 8192 at sample 0 to 4105 at sample 383. At sample 1 the
        // step is -4087 / 383, cut to -10, so the gain is 8182 and the sample 9987.
        i32 g = 8192 + static_cast<i32>((static_cast<i64>(i) * (4105 - 8192)) / static_cast<i64>(kN - 1));
        ASSERT_EQ(first[i], expect(g)) << i;
    }
    EXPECT_EQ(first.front(), 10000);
    EXPECT_EQ(first.back(), expect(4105));
    // The ramp belongs to the first frame only; from here the new gain holds from the first sample
    // on.
    EXPECT_EQ(run(), std::vector<i16>(kN, expect(4105)));
    EXPECT_EQ(run(), std::vector<i16>(kN, expect(4105)));
    // Back to 0 dB: no ramp.
    ASSERT_EQ(rig.SetOutGain(0, 0.0f), ACM_MATRIX_OK);
    EXPECT_EQ(run(), frame);
}

TEST(MatrixMix, MutedOutputTakesOnlyMuteOverrideInputs)
{
    Rig rig({0, 1, 2}, {0});
    ASSERT_TRUE(rig.Ok());
    ASSERT_EQ(rig.Map(0, {0, 1, 2}), ACM_MATRIX_OK);
    ASSERT_EQ(rig.ConfigIn(1, 1, 0, 1), ACM_MATRIX_OK);  // mute-override
    ASSERT_EQ(rig.ConfigIn(2, 1, 1, 1), ACM_MATRIX_OK);  // muted itself: never mixed
    ASSERT_EQ(rig.SetOutMute(0, 1), ACM_MATRIX_OK);
    // The values 100, 20 and 3 give every combination of inputs a different sum, so the result
    // tells exactly which ones were mixed.
    auto a = Const(100), b = Const(20), c = Const(3);
    ASSERT_EQ(rig.FillCopy(0, a), ACM_MATRIX_OK);
    ASSERT_EQ(rig.FillCopy(1, b), ACM_MATRIX_OK);
    ASSERT_EQ(rig.FillCopy(2, c), ACM_MATRIX_OK);
    ASSERT_EQ(rig.Process(), ACM_MATRIX_OK);
    EXPECT_EQ(rig.Sent(0), Const(20));
    ASSERT_EQ(rig.SetOutMute(0, 0), ACM_MATRIX_OK);
    ASSERT_EQ(rig.FillCopy(0, a), ACM_MATRIX_OK);
    ASSERT_EQ(rig.FillCopy(1, b), ACM_MATRIX_OK);
    ASSERT_EQ(rig.Process(), ACM_MATRIX_OK);
    // With the output unmuted input 0 joins again, giving 100 + 20. Input 2 is still muted itself
    // and adds nothing.
    EXPECT_EQ(rig.Sent(0), Const(120));
}

TEST(MatrixMix, DisabledInputsAndOutputsTakeNoPart)
{
    Rig rig({0, 1}, {0, 1});
    ASSERT_TRUE(rig.Ok());
    ASSERT_EQ(rig.Map(0, {0, 1}), ACM_MATRIX_OK);
    ASSERT_EQ(rig.Map(1, {0}), ACM_MATRIX_OK);
    ACM_S_MATRIX_INPORT_STATUS in = {};
    in.ulInPortIndex = 1;
    in.ulEnable = 0;
    ASSERT_EQ(AcmMatrixControl(rig.M(), ACM_MATRIX_CMD_SET_INPORT_ENABLE, &in), ACM_MATRIX_OK);
    ACM_S_MATRIX_OUTPORT_STATUS out = {};
    out.ulOutPortIndex = 1;
    out.ulEnable = 0;
    ASSERT_EQ(AcmMatrixControl(rig.M(), ACM_MATRIX_CMD_SET_OUTPORT_ENABLE, &out), ACM_MATRIX_OK);
    auto a = Const(5), b = Const(50);
    ASSERT_EQ(rig.FillCopy(0, a), ACM_MATRIX_OK);
    ASSERT_EQ(rig.FillCopy(1, b), ACM_MATRIX_OK);  // a disabled port takes no copy
    ASSERT_EQ(rig.Process(), ACM_MATRIX_OK);
    EXPECT_EQ(rig.Sent(0), Const(5));
    // A disabled output sends no frame at all, unlike an enabled one without inputs, which sends
    // silence.
    EXPECT_TRUE(rig.Sent(1).empty());
    // The position shows that the fill itself dropped the samples; the mixed result alone would
    // not tell that from skipping them later.
    EXPECT_EQ(rig.InStatus(1).ulWritePos, 0u);
    EXPECT_EQ(rig.InStatus(0).ulMixCnt, 1u);
}

TEST(MatrixMix, FailedOutputBufferSkipsOnlyThatOutput)
{
    Rig rig({0}, {0, 1});
    ASSERT_TRUE(rig.Ok());
    ASSERT_EQ(rig.Map(0, {0}), ACM_MATRIX_OK);
    ASSERT_EQ(rig.Map(1, {0}), ACM_MATRIX_OK);
    // Makes GetBuf fail for output 0. Process still returns OK, and output 1, fed by the same
    // input, must not be affected.
    rig.failGet.insert(0);
    auto a = Const(42);
    ASSERT_EQ(rig.FillCopy(0, a), ACM_MATRIX_OK);
    ASSERT_EQ(rig.Process(), ACM_MATRIX_OK);
    EXPECT_TRUE(rig.Sent(0).empty());
    EXPECT_EQ(rig.OutStatus(0).ulSendCnt, 0u);
    EXPECT_EQ(rig.Sent(1), Const(42));
}

TEST(MatrixMix, SfModeFeedsOutputsZeroAndTwoOnlyFromTheSfInput)
{
    Rig rig({10, 97}, {0, 1, 2});
    ASSERT_TRUE(rig.Ok());
    // All the outputs get the same row, so any difference between their frames comes from the SF
    // state and the gains.
    for (u32 out : {0u, 1u, 2u}) {
        ASSERT_EQ(rig.Map(out, {10, 97}), ACM_MATRIX_OK);
    }
    ASSERT_EQ(rig.SetOutGain(0, -6.0f), ACM_MATRIX_OK);  // not applied in SF mode
    ASSERT_EQ(rig.SetOutGain(2, 6.0f), ACM_MATRIX_OK);   // applied: above unity
    GetSfData()->state = SF_START;
    auto a = Const(1000), b = Const(100);
    ASSERT_EQ(rig.FillCopy(10, a), ACM_MATRIX_OK);
    ASSERT_EQ(rig.FillCopy(97, b), ACM_MATRIX_OK);
    u32 ret = rig.Process();
    // The SF state is shared beyond this rig, so it is restored before any assertion can leave the
    // test; otherwise later tests would mix in SF mode. That is why the result of Process is held
    // in a variable first.
    GetSfData()->state = SF_IDLE;
    ASSERT_EQ(ret, ACM_MATRIX_OK);
    // Only input 97 arrives, at its full 100; with the -6 dB applied the frame would end at 50.
    // Output 1 is not restricted and carries 1000 + 100.
    EXPECT_EQ(rig.Sent(0), Const(100));
    EXPECT_EQ(rig.Sent(1), Const(1100));
    std::vector<i16> two = rig.Sent(2);
    ASSERT_EQ(two.size(), kN);
    EXPECT_EQ(two.front(), 100);  // the ramp starts at unity
    // 16345 * 100 / 8192 is 199.5, cut to 199.
    EXPECT_EQ(two.back(), static_cast<i16>(16345.0f * 100.0f * (1.0f / 8192.0f)));
}

// ---- the FIFO ----

TEST(MatrixFifo, RefusesAWriteThatWouldPassItsSizeWhole)
{
    Rig rig({0}, {0});
    ASSERT_TRUE(rig.Ok());
    ASSERT_EQ(rig.Map(0, {0}), ACM_MATRIX_OK);
    // 2000 + 480 passes the FIFO size, while 2000 + 400 fits. The refused block must leave nothing
    // behind: the position stays at 2000, and the smaller block is then accepted.
    auto big = Const(1, 2000), over = Const(2, 480), fits = Const(3, 400);
    ASSERT_EQ(rig.FillCopy(0, big), ACM_MATRIX_OK);
    EXPECT_EQ(rig.FillCopy(0, over), ACM_MATRIX_OK);
    ACM_S_MATRIX_INPORT_STATUS st = rig.InStatus(0);
    EXPECT_EQ(st.ulOverflowCnt, 1u);
    EXPECT_EQ(st.ulWritePos, 2000u);
    EXPECT_EQ(rig.FillCopy(0, fits), ACM_MATRIX_OK);
    st = rig.InStatus(0);
    EXPECT_EQ(st.ulOverflowCnt, 1u);
    EXPECT_EQ(st.ulWritePos, 2400u);
    EXPECT_EQ(st.ulReadableNum, 2400u);
    EXPECT_EQ(st.ulFillCnt, 2u);
    // A count near the top of u32 is refused, not wrapped.
    std::vector<i16> one = Const(4, 1);
    // Added in 32 bits to the 2016 samples left after the next Process, this count wraps to 2000
    // and would look as if it fitted. Only one sample lies behind the pointer, so the count has to
    // be refused before anything is copied.
    ACM_S_MATRIX_INDATA_ENTRY huge = {0, one.data(), 0xFFFFFFF0u, ACM_MATRIX_DELIVERY_COPY, nullptr, nullptr};
    ASSERT_EQ(rig.Process(), ACM_MATRIX_OK);
    EXPECT_EQ(rig.Fill({huge}), ACM_MATRIX_OK);
    EXPECT_EQ(rig.InStatus(0).ulOverflowCnt, 2u);
    // One frame was taken from the 2400 samples, leaving 2016, and the refused count changed
    // nothing.
    EXPECT_EQ(rig.InStatus(0).ulWritePos, 2400u - kN);
}

TEST(MatrixFifo, FramesComeOutInOrderAndAShortFifoUnderflows)
{
    Rig rig({0}, {0});
    ASSERT_TRUE(rig.Ok());
    ASSERT_EQ(rig.Map(0, {0}), ACM_MATRIX_OK);
    // 1.5 frames per fill: the FIFO keeps the remainder.
    std::vector<i16> all(kN * 3);
    for (u32 i = 0; i < all.size(); i++) {
        all[i] = static_cast<i16>(i);
    }
    // With 384-sample frames each part has 576. The first Process leaves 192 in the FIFO, and the
    // second part raises that to 768, exactly the two frames read next.
    std::vector<i16> part1(all.begin(), all.begin() + kN * 3 / 2), part2(all.begin() + kN * 3 / 2, all.end());
    ASSERT_EQ(rig.FillCopy(0, part1), ACM_MATRIX_OK);
    ASSERT_EQ(rig.Process(), ACM_MATRIX_OK);
    EXPECT_EQ(rig.Sent(0), std::vector<i16>(all.begin(), all.begin() + kN));
    ASSERT_EQ(rig.FillCopy(0, part2), ACM_MATRIX_OK);
    ASSERT_EQ(rig.Process(), ACM_MATRIX_OK);
    EXPECT_EQ(rig.Sent(0), std::vector<i16>(all.begin() + kN, all.begin() + 2 * kN));
    ASSERT_EQ(rig.Process(), ACM_MATRIX_OK);
    EXPECT_EQ(rig.Sent(0), std::vector<i16>(all.begin() + 2 * kN, all.end()));
    // The FIFO is empty now: the output sends silence, and the input counts an underflow instead
    // of a fourth mixed frame.
    ASSERT_EQ(rig.Process(), ACM_MATRIX_OK);
    EXPECT_EQ(rig.Sent(0), Const(0));
    ACM_S_MATRIX_INPORT_STATUS st = rig.InStatus(0);
    EXPECT_EQ(st.ulMixCnt, 3u);
    EXPECT_EQ(st.ulUnderflowCnt, 1u);
    EXPECT_EQ(st.ulWritePos, 0u);
}

TEST(MatrixFifo, ReconfiguringAPortEmptiesItsFifo)
{
    Rig rig({0}, {0});
    ASSERT_TRUE(rig.Ok());
    ASSERT_EQ(rig.Map(0, {0}), ACM_MATRIX_OK);
    // 500 samples are more than a frame, so the silence below can only come from the
    // reconfiguration and not from a FIFO that was too short.
    auto some = Const(9, 500);
    ASSERT_EQ(rig.FillCopy(0, some), ACM_MATRIX_OK);
    ASSERT_EQ(rig.ConfigIn(0, 1, 0, 0), ACM_MATRIX_OK);
    ACM_S_MATRIX_INPORT_STATUS st = rig.InStatus(0);
    EXPECT_EQ(st.ulWritePos, 0u);
    EXPECT_EQ(st.ulReadableNum, 0u);
    ASSERT_EQ(rig.Process(), ACM_MATRIX_OK);
    EXPECT_EQ(rig.Sent(0), Const(0));
    // A block of exactly the FIFO's size is accepted, so the limit is inclusive. It also shows
    // that the emptied FIFO starts again from position zero.
    auto full = Const(1, ACM_MATRIX_FIFO_SAMPLES);
    ASSERT_EQ(rig.FillCopy(0, full), ACM_MATRIX_OK);
    EXPECT_EQ(rig.InStatus(0).ulOverflowCnt, 0u);
    ASSERT_EQ(rig.Process(), ACM_MATRIX_OK);
    EXPECT_EQ(rig.Sent(0), Const(1));
    EXPECT_EQ(rig.InStatus(0).ulWritePos, ACM_MATRIX_FIFO_SAMPLES - kN);
}

// ---- zero copy ----

TEST(MatrixZeroCopy, MixesInPlaceAndReleasesAfterTheFrame)
{
    Rig rig({0, 1}, {0});
    ASSERT_TRUE(rig.Ok());
    ASSERT_EQ(rig.Map(0, {0, 1}), ACM_MATRIX_OK);
    auto a = Const(300), b = Const(4);
    int ctxA = 0, ctxB = 0;
    // Both delivery values, 2 and 1, are zero copy, and each is handed back to its own release.
    // The vectors must stay alive and unchanged until then, because the matrix reads them in
    // place.
    ASSERT_EQ(rig.Fill({{0, a.data(), kN, 2, Rig::Release, &ctxA}, {1, b.data(), kN, 1, Rig::Release, &ctxB}}),
              ACM_MATRIX_OK);
    // Filling alone releases nothing; the frames stay with the matrix until they have been mixed.
    EXPECT_TRUE(rig.released.empty());
    ASSERT_EQ(rig.Process(), ACM_MATRIX_OK);
    EXPECT_EQ(rig.Sent(0), Const(304));
    ASSERT_EQ(rig.released.size(), 2u);
    EXPECT_EQ(rig.released[0].index, 0u);
    EXPECT_EQ(rig.released[0].delivery, 2u);
    EXPECT_EQ(rig.released[0].data, a.data());
    EXPECT_EQ(rig.released[0].samples, kN);
    EXPECT_EQ(rig.released[0].context, &ctxA);
    EXPECT_EQ(rig.released[1].delivery, 1u);
    EXPECT_EQ(rig.released[1].context, &ctxB);
    // Nothing filled: no data this frame, the release sees no frame.
    rig.released.clear();
    ASSERT_EQ(rig.Process(), ACM_MATRIX_OK);
    EXPECT_EQ(rig.Sent(0), Const(0));
    // The release functions stay attached to the ports after one frame, so both are called again,
    // this time with null data and context. A callback must therefore cope with null.
    ASSERT_EQ(rig.released.size(), 2u);
    EXPECT_EQ(rig.released[0].data, nullptr);
    EXPECT_EQ(rig.released[0].context, nullptr);
    EXPECT_EQ(rig.InStatus(0).ulUnderflowCnt, 1u);
}

TEST(MatrixZeroCopy, AnEntryWithoutReleaseUndoesTheCall)
{
    Rig rig({0, 1}, {0});
    ASSERT_TRUE(rig.Ok());
    ASSERT_EQ(rig.Map(0, {0, 1}), ACM_MATRIX_OK);
    auto a = Const(300), b = Const(4);
    int ctx = 0;
    // The first entry is complete and the second has no release function. The whole call fails,
    // and the frame already accepted for input 0 is withdrawn.
    EXPECT_EQ(rig.Fill({{0, a.data(), kN, 2, Rig::Release, &ctx}, {1, b.data(), kN, 2, nullptr, nullptr}}),
              ACM_MATRIX_ERR_PARAM);
    EXPECT_EQ(rig.InStatus(0).ulOverflowCnt, 1u);
    ASSERT_EQ(rig.Process(), ACM_MATRIX_OK);
    EXPECT_EQ(rig.Sent(0), Const(0));
    EXPECT_TRUE(rig.released.empty());  // the owner keeps the frame
}

TEST(MatrixZeroCopy, FramesOfInactivePortsOrShortFramesAreReleasedUnmixed)
{
    Rig rig({0, 1, 2}, {0});
    ASSERT_TRUE(rig.Ok());
    ASSERT_EQ(rig.Map(0, {0, 1, 2}), ACM_MATRIX_OK);
    ASSERT_EQ(rig.ConfigIn(1, 0, 0, 0), ACM_MATRIX_OK);  // disabled
    auto a = Const(300), b = Const(40), c = Const(5, 100);
    int ctx = 0;
    // Input 0 is normal, input 1 is disabled, and input 2 brings 100 samples where a frame needs
    // 384. The call accepts all three, because each has a release through which the owner gets its
    // frame back.
    ASSERT_EQ(rig.Fill({{0, a.data(), kN, 2, Rig::Release, &ctx},
                        {1, b.data(), kN, 2, Rig::Release, &ctx},
                        {2, c.data(), 100, 2, Rig::Release, &ctx}}),
              ACM_MATRIX_OK);
    ASSERT_EQ(rig.Process(), ACM_MATRIX_OK);
    EXPECT_EQ(rig.Sent(0), Const(300));
    ASSERT_EQ(rig.released.size(), 3u);
    for (const Released &r : rig.released) {
        EXPECT_EQ(r.context, &ctx) << r.index;
    }
    // An unmixed frame comes back with null data, so the owner can recognise it only by the
    // context.
    EXPECT_EQ(rig.released[1].data, nullptr);
    EXPECT_EQ(rig.released[2].data, nullptr);
}

// ---- commands ----

TEST(MatrixControl, RefusesUnknownCommandsAndPorts)
{
    Rig rig({0}, {0});
    ASSERT_TRUE(rig.Ok());
    AcmMatrixSetDebugCmd(ACM_TRACE_ERR, 1);
    ClearTraces();
    ACM_S_MATRIX_INPORT_STATUS in = {};
    EXPECT_EQ(AcmMatrixControl(rig.M(), 13, &in), ACM_MATRIX_ERR_PARAM);
    EXPECT_TRUE(Traced("Invalid Matrix Cmd, enMatrixCmd[13]"));
    // A null matrix is refused before the command is looked at. With a valid matrix the status
    // command needs no argument, while a setter without one gets the null error.
    EXPECT_EQ(AcmMatrixControl(nullptr, ACM_MATRIX_CMD_GET_MATRIX_STATUS, nullptr), ACM_MATRIX_ERR_NULL);
    EXPECT_EQ(AcmMatrixControl(rig.M(), ACM_MATRIX_CMD_GET_MATRIX_STATUS, nullptr), ACM_MATRIX_OK);
    EXPECT_EQ(AcmMatrixControl(rig.M(), ACM_MATRIX_CMD_SET_INPORT_GAIN, nullptr), ACM_MATRIX_ERR_NULL);
    // The rig has no port 5, so every command that names a port must refuse it. The last row asks
    // for the index that marks unused records; a plain search would find one of those and change a
    // port that does not exist.
    struct Case {
        u32 cmd;
        u32 index;
    } cases[] = {
        {ACM_MATRIX_CMD_SET_INPORT_GAIN, 5},   {ACM_MATRIX_CMD_SET_INPORT_MUTE, 5},
        {ACM_MATRIX_CMD_SET_INPORT_ENABLE, 5}, {ACM_MATRIX_CMD_GET_INPORT_STATUS, 5},
        {ACM_MATRIX_CMD_SET_OUTPORT_GAIN, 5},  {ACM_MATRIX_CMD_SET_OUTPORT_MUTE, 5},
        {ACM_MATRIX_CMD_SET_OUTPORT_ENABLE, 5}, {ACM_MATRIX_CMD_GET_OUTPORT_STATUS, 5},
        {ACM_MATRIX_CMD_SET_INPORT_GAIN, ACM_MATRIX_FREE_INDEX},
    };
    for (const Case &c : cases) {
        // One zeroed buffer large enough for either record, so the same loop serves input and
        // output commands.
        union {
            ACM_S_MATRIX_INPORT_STATUS in;
            ACM_S_MATRIX_OUTPORT_STATUS out;
        } st = {};
        st.in.ulInPortIndex = c.index;  // both records start with the index
        EXPECT_EQ(AcmMatrixControl(rig.M(), c.cmd, &st), ACM_MATRIX_ERR_PARAM) << c.cmd;
    }
    AcmMatrixSetDebugCmd(ACM_TRACE_ERR, 0);
}

TEST(MatrixControl, ConfigurationChecksCountsListsAndTypes)
{
    Rig rig({0}, {0});
    ASSERT_TRUE(rig.Ok());
    ACM_S_MATRIX_PORT_CFG in = {ACM_MATRIX_PORT_IN, 0, 1, 0, 0, 0};
    // The list holds one element, so the count must be refused before the list is read.
    ACM_S_MATRIX_CFG tooMany = {181, 0, &in, nullptr};
    EXPECT_EQ(AcmMatrixControl(rig.M(), ACM_MATRIX_CMD_CONFIG_PORT, &tooMany), ACM_MATRIX_ERR_PARAM);
    ACM_S_MATRIX_CFG noList = {1, 0, nullptr, nullptr};
    EXPECT_EQ(AcmMatrixControl(rig.M(), ACM_MATRIX_CMD_CONFIG_PORT, &noList), ACM_MATRIX_ERR_PARAM);
    ACM_S_MATRIX_CFG noOutList = {0, 1, nullptr, nullptr};
    EXPECT_EQ(AcmMatrixControl(rig.M(), ACM_MATRIX_CMD_CONFIG_PORT, &noOutList), ACM_MATRIX_ERR_PARAM);
    ACM_S_MATRIX_PORT_CFG wrongType = {ACM_MATRIX_PORT_OUT, 0, 1, 0, 0, 0};
    ACM_S_MATRIX_CFG wrong = {1, 0, &wrongType, nullptr};
    EXPECT_EQ(AcmMatrixControl(rig.M(), ACM_MATRIX_CMD_CONFIG_PORT, &wrong), ACM_MATRIX_ERR_PARAM);
    // A well-formed entry for an unknown port is skipped and the call succeeds, unlike the setters
    // and status commands, which refuse an unknown index.
    ACM_S_MATRIX_PORT_CFG unknown = {ACM_MATRIX_PORT_IN, 77, 1, 0, 0, 0};
    ACM_S_MATRIX_CFG ignored = {1, 0, &unknown, nullptr};
    EXPECT_EQ(AcmMatrixControl(rig.M(), ACM_MATRIX_CMD_CONFIG_PORT, &ignored), ACM_MATRIX_OK);
}

TEST(MatrixControl, RoutingTableIsReadBackWholeAndClearedWithoutUnsetting)
{
    // Port indexes differ from record positions on purpose: ports 4 and 9 sit in records 0 and 1,
    // so mixing up the two would show in the table read back.
    Rig rig({4, 9}, {3});
    ASSERT_TRUE(rig.Ok());
    ASSERT_EQ(rig.Map(3, {9}), ACM_MATRIX_OK);
    auto entry = std::make_unique<ACM_S_MATRIX_OUTMAP_ENTRY>();
    std::memset(entry.get(), 0, sizeof(*entry));
    entry->ulOutPortIndex = 3;
    ACM_S_MATRIX_OUTMAP map = {1, entry.get()};
    ASSERT_EQ(AcmMatrixControl(rig.M(), ACM_MATRIX_CMD_GET_OUTPORT_MAP, &map), ACM_MATRIX_OK);
    // The answer covers every input record and not just the one pair that was set. Unrouted ports
    // appear with value 0, and unused records with the free index.
    EXPECT_EQ(entry->ulInPortNum, ACM_MATRIX_MAX_INPORT);
    EXPECT_EQ(entry->astPair[0].ulInPortIndex, 4u);
    EXPECT_EQ(entry->astPair[0].ulValue, 0u);
    EXPECT_EQ(entry->astPair[1].ulInPortIndex, 9u);
    EXPECT_EQ(entry->astPair[1].ulValue, 1u);
    EXPECT_EQ(entry->astPair[2].ulInPortIndex, ACM_MATRIX_FREE_INDEX);
    EXPECT_EQ(entry->astPair[179].ulValue, 0u);
    entry->ulOutPortIndex = 8;
    EXPECT_EQ(AcmMatrixControl(rig.M(), ACM_MATRIX_CMD_GET_OUTPORT_MAP, &map), ACM_MATRIX_ERR_PARAM);

    ASSERT_EQ(AcmMatrixControl(rig.M(), ACM_MATRIX_CMD_CLEAR_ALL_MAP, nullptr), ACM_MATRIX_OK);
    auto a = Const(11);
    // Clearing removes the routes but not the fact that a table was set, so the fill succeeds
    // where a new matrix would answer ACM_MATRIX_ERR_NO_MAP.
    EXPECT_EQ(rig.FillCopy(9, a), ACM_MATRIX_OK);  // still set
    ASSERT_EQ(rig.Process(), ACM_MATRIX_OK);
    EXPECT_EQ(rig.Sent(3), Const(0));
}

TEST(MatrixControl, RoutingEntriesBeyondTheTablesAreRefusedWhole)
{
    Rig rig({0}, {0});
    ASSERT_TRUE(rig.Ok());
    ASSERT_EQ(rig.Map(0, {0}), ACM_MATRIX_OK);
    std::vector<ACM_S_MATRIX_OUTMAP_ENTRY> entries(2);
    std::memset(entries.data(), 0, entries.size() * sizeof(entries[0]));
    entries[0].ulOutPortIndex = 0;  // would clear the row
    entries[1].ulOutPortIndex = 0;
    // The bad count is in the second row, after a valid one. If rows were applied as they were
    // checked, the first would already have cleared output 0 by the time the call failed.
    entries[1].ulInPortNum = ACM_MATRIX_MAX_INPORT + 1;
    ACM_S_MATRIX_OUTMAP map = {2, entries.data()};
    EXPECT_EQ(AcmMatrixControl(rig.M(), ACM_MATRIX_CMD_SET_MAP_TABLE, &map), ACM_MATRIX_ERR_PARAM);
    // Only two rows exist behind the pointer, so this count must be refused before any row is
    // read.
    map.ulOutPortNum = ACM_MATRIX_MAX_OUTPORT + 1;
    EXPECT_EQ(AcmMatrixControl(rig.M(), ACM_MATRIX_CMD_SET_MAP_TABLE, &map), ACM_MATRIX_ERR_PARAM);
    auto a = Const(6);
    ASSERT_EQ(rig.FillCopy(0, a), ACM_MATRIX_OK);
    ASSERT_EQ(rig.Process(), ACM_MATRIX_OK);
    EXPECT_EQ(rig.Sent(0), Const(6));  // the old row stands
}

TEST(MatrixControl, FillRefusesMoreThanTheInputRecords)
{
    Rig rig({0}, {0});
    ASSERT_TRUE(rig.Ok());
    ASSERT_EQ(rig.Map(0, {0}), ACM_MATRIX_OK);
    auto in = std::make_unique<ACM_S_MATRIX_INDATA>();
    std::memset(in.get(), 0, sizeof(*in));
    in->ulInportNum = ACM_MATRIX_MAX_INPORT + 1;
    EXPECT_EQ(AcmMatrixFillData(rig.M(), in.get()), ACM_MATRIX_ERR_PARAM);
    // Unknown ports and null data are skipped.
    auto a = Const(1);
    // Neither entry makes the call fail, and the fill count stays at zero because the one aimed at
    // port 0 has no data.
    EXPECT_EQ(rig.Fill({{55, a.data(), kN, 0, nullptr, nullptr}, {0, nullptr, kN, 0, nullptr, nullptr}}),
              ACM_MATRIX_OK);
    EXPECT_EQ(rig.InStatus(0).ulFillCnt, 0u);
}

TEST(MatrixTrace, LinesCarryLevelFileLineAndTag)
{
    AcmMatrixSetDebugCmd(ACM_TRACE_INFO, 1);
    ClearTraces();
    {
        // The inner scope ends the rig's life while tracing is still on, so the delete line is
        // captured as well as the create line.
        Rig rig({0}, {0});
        ASSERT_TRUE(rig.Ok());
    }
    AcmMatrixSetDebugCmd(ACM_TRACE_INFO, 0);
    // Held for the direct searches below; calling Traced here would lock the same mutex twice.
    std::lock_guard<std::mutex> hold(g_lock);
    // The source line number is left open, so edits to the matrix file do not break the test. The
    // match covers the whole captured line, so extra text, even a trailing newline, would fail it.
    const std::regex line(R"(\[INFO\]\[acm_matrix\.cpp:\d+\]<AcmMatrix>Create Matrix Success!!!!)");
    EXPECT_TRUE(std::any_of(g_traces.begin(), g_traces.end(),
                            [&](const std::string &t) { return std::regex_match(t, line); }));
    EXPECT_TRUE(std::any_of(g_traces.begin(), g_traces.end(),
                            [](const std::string &t) { return t.find("Del Matrix Success!!!!") != std::string::npos; }));
}

}  // namespace
