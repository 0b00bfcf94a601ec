/*
 * Long file: one object model, its cases sharing the module libraries built for them.
 * Tests of the media-control object model: logger, registry, observers,
 * controls, parameter records, streams, port records, devices and the
 * module manager (with real module libraries built for these tests).
 */
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "media.h"
#include "media_control.h"
#include "media_device.h"
#include "media_json.h"
#include "media_logger.h"
#include "media_modules.h"
#include "media_parameters.h"
#include "media_stream.h"
#include "port_info.h"

namespace {

/* ---- a log sink that records every line ---- */

struct LogLine {
    // Record and RecordTrace copy the callback's character pointers into strings here, so a test
    // can read a line after the print call has returned.
    MediaLogger::Level level;
    std::string function;
    std::string file;
    std::string text;
};

// Guards g_lines and g_traces in the callbacks and in Count and Lines. Tests that index the lists
// directly do so without it, once the print calls have returned.
std::mutex g_logMutex;
std::vector<LogLine> g_lines;
std::vector<LogLine> g_traces;

// The source line number is dropped, so no test can check it through this callback. The function,
// file and text are copied.
void Record(MediaLogger::Level level, const char* function, const char* file, int, const char* text)
{
    std::lock_guard<std::mutex> guard(g_logMutex);
    g_lines.push_back({level, function, file, text});
}

// Fills a list of its own, so that a test can tell which channel a line took. It serves both as
// the trace callback and as the system log callback.
void RecordTrace(MediaLogger::Level level, const char* function, const char* file, int, const char* text)
{
    std::lock_guard<std::mutex> guard(g_logMutex);
    g_traces.push_back({level, function, file, text});
}

// The logger's callbacks and switch are shared by the whole process, so SetUp puts them into a
// known state before a test. Many tests also call SetUp halfway, to forget the lines logged so far
// and count from zero. The system log callback is not reset here: a test that sets it must clear
// it itself.
class LogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        MediaLogger::LogInit(Record);
        MediaLogger::TraceInit(nullptr);
        MediaLogger::TraceSwitch(false);
        // The mutex is taken only after the three logger calls. Record locks the same mutex, which
        // is not recursive, so a line logged while it was held here would hang the test.
        std::lock_guard<std::mutex> guard(g_logMutex);
        g_lines.clear();
        g_traces.clear();
    }
    // Compares the whole text, so an expected string must match to the last character, including
    // trailing blanks and the spelling used in the log.
    static size_t Count(const std::string& text)
    {
        std::lock_guard<std::mutex> guard(g_logMutex);
        return static_cast<size_t>(std::count_if(g_lines.begin(), g_lines.end(),
                                                 [&text](const LogLine& l) { return l.text == text; }));
    }
    // Counts lines of whatever level and text. Next to Count it shows that nothing else was
    // logged.
    static size_t Lines()
    {
        std::lock_guard<std::mutex> guard(g_logMutex);
        return g_lines.size();
    }
};

/* ---- real media objects and controls for the tests ---- */

class TestControl;

// A media that counts the hooks called on it, so that tests can tell which of them ran and how
// often. It creates TestControl objects and nothing else, which is what allows the static_cast to
// TestControl in the update test.
class TestMedia : public Media {
public:
    // The slot number is not used by the media itself. CreateControl hands it to each new control,
    // so with the default of 1 a control takes one stream and refuses the second.
    TestMedia(int id, int slots = 1) : Media(id, "TestMedia"), slots_(slots) {}
    ~TestMedia() override { (*destroyed())++; }
    void OnRegisterMedia(const Parameters&) override { registered++; }
    void onMediaLoad(Media& other) override { loaded.push_back(other.Type()); }
    void onBootEvent() override { boots++; }
    void OnResourceEvent(ZOriza::MediaBroadcastEvent) override { resources++; }
    void OnDeregisterMedia() override { deregistered++; }
    MediaControl* CreateControl(unsigned id) override;
    void DestoryControl(MediaControl& control) override;
    void OnControlStatusUpdate(unsigned) override { statusUpdates++; }

    // The count must outlive the objects it counts, so it is static and keeps growing from test to
    // test. Tests store the value beforehand and compare with before + 1.
    static int* destroyed()
    {
        static int count = 0;
        return &count;
    }

    int slots_;
    int registered = 0;
    std::vector<int> loaded;
    int boots = 0;
    int resources = 0;
    int deregistered = 0;
    int created = 0;
    int statusUpdates = 0;
    // Read when CreateControl runs, so it has to be set before the control is opened.
    bool failCreate = false;
};

// Moves its own status in the hooks: creating gives CREATED, starting RUNNING, stopping STOPPED,
// destroying IDLE. The start and stop counters show which hooks UpdateControl ran on a new
// control.
class TestControl : public MediaControl {
public:
    TestControl(ZOriza& owner, int slots, bool fail) : MediaControl(owner, slots), fail_(fail) {}
    void OnStart(MediaStream*) override
    {
        starts++;
        SetStatus(RUNNING);
    }
    void OnStop(MediaStream*) override
    {
        stops++;
        SetStatus(STOPPED);
    }
    int OnCreate() override
    {
        // A failed creation leaves the status untouched. The media then answers null from
        // OpenControlById and keeps no control in its list.
        if (fail_) {
            return -1;
        }
        SetStatus(CREATED);
        return 0;
    }
    void OnDestroy() override { SetStatus(IDLE); }
    void SetParam(Parameters&) override {}
    int starts = 0;
    int stops = 0;

private:
    bool fail_;
};

MediaControl* TestMedia::CreateControl(unsigned)
{
    // Counted before OnCreate has run, so a control whose creation fails is included, while a
    // request refused earlier is not.
    created++;
    return new TestControl(*this, slots_, failCreate);
}

// The counterpart of the new in CreateControl. After a media has closed a control, the pointer to
// it must not be used again.
void TestMedia::DestoryControl(MediaControl& control) { delete &control; }

/* Registers a TestMedia and releases whatever holds its slot at the end. */
class Registered {
public:
    // Registering hands the object over to the registry, whose ForceRelease deletes it. This class
    // therefore keeps a plain pointer and never deletes it.
    explicit Registered(int id, int slots = 1) : id_(id)
    {
        media = new TestMedia(id, slots);
        Media::RegisterMedia(*media, Parameters());
    }
    /* a media does not close its controls when destroyed */
    ~Registered()
    {
        // Asks the registry instead of using the media pointer, because the test may have replaced
        // or released the object in the meantime. An empty slot is left alone.
        Media* current = Media::GetRegisterMedia(id_);
        if (current != nullptr) {
            // A control that is still connected to a stream survives this call. Tests therefore
            // disconnect their controls, or clear the stream's chain, before this destructor runs.
            current->ClearController();
        }
        Media::ForceRelease(id_);
    }
    TestMedia* media;

private:
    int id_;
};

// Start and Stop do no more than report the new state. The id comes from the caller, either from
// GenerateId or as a literal made of a generation, a group type and a slot.
class TestStream : public MediaStream {
public:
    TestStream(MediaStreamGroup& group, unsigned id) : MediaStream(group, id) {}
    void Start() override { RunStatusNotify(RUNNING); }
    void Stop() override { RunStatusNotify(STOP); }
    // Does nothing, so a TestStream goes away by leaving its scope, by delete or with its group.
    void Release() override {}
};

class TestGroup : public MediaStreamGroup {
public:
    TestGroup(int type, int slots) : MediaStreamGroup(type, slots) {}
    MediaStream* CreateStream() override
    {
        unsigned id = GenerateId();
        // An id of 0 means that the group has no free slot. Otherwise the new stream enters the
        // group's table while it is constructed, since nothing here adds it.
        return id == 0 ? nullptr : new TestStream(*this, id);
    }
};

} // namespace

/* ================= logger ================= */

TEST_F(LogTest, LogPrintPassesLinesUpTo1023Characters)
{
    // Count compares the full text, so a false case says that the complete line did not arrive.
    // The limit lies between 1023 and 1024 characters, and an empty line still passes.
    struct Case {
        size_t length;
        bool passed;
    } cases[] = {{0, true}, {1023, true}, {1024, false}, {5000, false}};
    for (const Case& c : cases) {
        SetUp();
        std::string text(c.length, 'x');
        MediaLogger::LogPrint(MediaLogger::LEVEL_INFO, "F", "f.cpp", 1, "%s", text.c_str());
        EXPECT_EQ(Count(text), c.passed ? 1u : 0u) << c.length;
    }
}

TEST_F(LogTest, FileReachesCallbacksAsLastPathComponent)
{
    // The file is what follows the last slash: "/a/b/x.cpp" gives "x.cpp", a name without a slash
    // stays as it is, and "dir/" leaves an empty string.
    const char* cases[][2] = {{"/a/b/x.cpp", "x.cpp"}, {"x.cpp", "x.cpp"}, {"dir/", ""}};
    for (auto& c : cases) {
        SetUp();
        MediaLogger::LogPrint(MediaLogger::LEVEL_ERROR, "Fn", c[0], 7, "hello %d", 5);
        ASSERT_EQ(Lines(), 1u);
        EXPECT_EQ(g_lines[0].file, c[1]);
        EXPECT_EQ(g_lines[0].function, "Fn");
        EXPECT_EQ(g_lines[0].text, "hello 5");
        EXPECT_EQ(g_lines[0].level, MediaLogger::LEVEL_ERROR);
    }
}

TEST_F(LogTest, NothingIsCalledWithoutCallback)
{
    MediaLogger::g_printCallback = nullptr;
    // A trace callback is present on purpose: without a print callback, LogPrint does not reach
    // the trace channel either.
    MediaLogger::TraceInit(RecordTrace);
    MediaLogger::LogPrint(MediaLogger::LEVEL_INFO, "F", "f", 1, "text");
    MediaLogger::SysLogPrint(MediaLogger::LEVEL_INFO, "F", "f", 1, "text");
    EXPECT_EQ(Lines(), 0u);
    EXPECT_TRUE(g_traces.empty());
    // The plain TEST cases further down run no SetUp, so the recording callback is put back here
    // and not left to the next fixture.
    MediaLogger::LogInit(Record);
}

TEST_F(LogTest, TraceChannelFollowsSwitchOnlyForTracePrint)
{
    MediaLogger::TraceInit(RecordTrace);
    // SetUp has left the trace switch off, yet this line reaches the trace callback. The switch
    // matters to TracePrint alone, so the list ends up as "log" followed by "trace on".
    MediaLogger::LogPrint(MediaLogger::LEVEL_INFO, "F", "f", 1, "log");
    MediaLogger::TracePrint(MediaLogger::LEVEL_INFO, "F", "f", 1, "trace off");
    MediaLogger::TraceSwitch(true);
    MediaLogger::TracePrint(MediaLogger::LEVEL_INFO, "F", "f", 1, "trace on");
    ASSERT_EQ(g_traces.size(), 2u);
    EXPECT_EQ(g_traces[0].text, "log");
    EXPECT_EQ(g_traces[1].text, "trace on");
    EXPECT_EQ(Count("trace on"), 0u); /* TracePrint does not reach the log callback */
    MediaLogger::TraceInit(nullptr);
}

TEST_F(LogTest, SysLogGoesOnlyToItsCallback)
{
    std::vector<LogLine> before = g_lines;
    // The channel borrows RecordTrace, so its lines land in g_traces and an empty g_lines shows
    // that the print callback was passed by. SetUp does not reset this callback, hence the null at
    // the end.
    MediaLogger::SysLogInit(RecordTrace);
    MediaLogger::SysLogPrint(MediaLogger::LEVEL_WARNING, "F", "/x/f", 1, "sys %s", "line");
    ASSERT_EQ(g_traces.size(), 1u);
    EXPECT_EQ(g_traces[0].text, "sys line");
    EXPECT_EQ(g_traces[0].file, "f");
    EXPECT_EQ(Lines(), 0u);
    MediaLogger::SysLogInit(nullptr);
}

namespace {
// Empties the slots as well as the index, because printing treats an empty slot differently from a
// filled one and lines of an earlier test would change the results.
void ResetCommandLog()
{
    // ASSERT_NE can stand here because the helper returns void. On failure it leaves this helper,
    // not the calling test.
    ASSERT_NE(MediaLogger::g_commandLog, nullptr);
    for (int i = 0; i < MediaLogger::COMMAND_LOG_SIZE; i++) {
        MediaLogger::g_commandLog[i].clear();
    }
    // The index names the slot written next: after this the first saved line goes to slot 0 and
    // carries the number 0001.
    MediaLogger::g_commandLogIndex = 0;
}

// The number goes in as the source line and as part of the text, so a stored line can be matched
// to the call that wrote it.
std::string Save(int n)
{
    MediaLogger::SaveCommandLog(MediaLogger::LEVEL_INFO, "Fn", "file", n, ("msg" + std::to_string(n)).c_str());
    return "msg" + std::to_string(n);
}

// Skips the opening bracket and reads four digits: "[0003][..." gives 3. An empty line has no
// position 1 to 4 to read, so the slot must be filled.
int Sequence(const std::string& line) { return std::stoi(line.substr(1, 4)); }

// Text that is not empty must end with a newline, because the search goes on behind each one
// found. "a\nb\n" gives "a" and "b", with no empty entry at the end, and an empty text gives an
// empty list.
std::vector<std::string> SplitLines(const std::string& text)
{
    std::vector<std::string> out;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        out.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return out;
}
} // namespace

TEST_F(LogTest, CommandLogLineFormat)
{
    ResetCommandLog();
    MediaLogger::SaveCommandLog(MediaLogger::LEVEL_WARNING, "Func", "file.cpp", 42, "text");
    std::string line = MediaLogger::g_commandLog[0];
    // The line is checked in two pieces. What stands between the sequence number and the level is
    // left open, and the padding behind WARN is part of the format.
    EXPECT_EQ(line.substr(0, 7), "[0001][");
    EXPECT_NE(line.find("] WARN   [file.cpp:42]<Func>text"), std::string::npos) << line;
}

TEST_F(LogTest, CommandLogWrapsAfter1000Lines)
{
    ResetCommandLog();
    for (int i = 1; i <= 1001; i++) {
        Save(i);
    }
    EXPECT_NE(MediaLogger::g_commandLog[0].find("msg1001"), std::string::npos);
    EXPECT_EQ(Sequence(MediaLogger::g_commandLog[0]), 1);
    // Index 0 asks for the newest line, wherever it is stored. After the wrap that is slot 0.
    std::string newest = MediaLogger::PrintAllCommandLog(0, 1);
    EXPECT_NE(newest.find("msg1001"), std::string::npos);
    EXPECT_EQ(SplitLines(newest).size(), 1u);
}

TEST_F(LogTest, PrintAllCommandLogWalksForwardAndBackward)
{
    ResetCommandLog();
    for (int i = 1; i <= 6; i++) {
        Save(i);
    }
    EXPECT_EQ(MediaLogger::PrintAllCommandLog(0, 0), "");
    // A positive count prints the lines that end at the index, oldest first: index 5 with count 3
    // gives 3, 4, 5. A negative count starts at the index and goes back, so -3 gives 5, 4, 3.
    std::vector<std::string> forward = SplitLines(MediaLogger::PrintAllCommandLog(5, 3));
    ASSERT_EQ(forward.size(), 3u);
    EXPECT_EQ(Sequence(forward[0]), 3);
    EXPECT_EQ(Sequence(forward[1]), 4);
    EXPECT_EQ(Sequence(forward[2]), 5);
    std::vector<std::string> backward = SplitLines(MediaLogger::PrintAllCommandLog(5, -3));
    ASSERT_EQ(backward.size(), 3u);
    EXPECT_EQ(Sequence(backward[0]), 5);
    EXPECT_EQ(Sequence(backward[2]), 3);
    /* backwards stops at the first empty slot; forwards skips empty slots */
    EXPECT_EQ(SplitLines(MediaLogger::PrintAllCommandLog(2, -10)).size(), 2u);
    EXPECT_EQ(SplitLines(MediaLogger::PrintAllCommandLog(2, 5)).size(), 2u);
}

TEST_F(LogTest, PrintAllCommandLogRefusesBadArguments)
{
    ResetCommandLog();
    Save(1);
    // One line is stored, which separates the answers. 1001 and -1 fall outside the range, while 3
    // and 1000 lie inside it but name empty slots. A count of 2000 in either direction is refused
    // as "no logger" even at the empty slot 3, so the count is judged before the slot.
    struct Case {
        int index;
        int count;
        const char* text;
    } cases[] = {
        {1001, 1, "illegal index"}, {-1, 1, "illegal index"}, {3, 2000, "no logger"},
        {3, -2000, "no logger"},    {3, 1, "wrong index"},    {1000, 1, "wrong index"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MediaLogger::PrintAllCommandLog(c.index, c.count), c.text) << c.index << " " << c.count;
    }
}

TEST_F(LogTest, SaveCommandLogIgnoresUnknownLevels)
{
    ResetCommandLog();
    // A refused level must leave the index alone too. If it moved on, the log would have an empty
    // slot in its middle and a backward print would stop there.
    MediaLogger::SaveCommandLog(static_cast<MediaLogger::Level>(5), "F", "f", 1, "x");
    MediaLogger::SaveCommandLog(static_cast<MediaLogger::Level>(-1), "F", "f", 1, "x");
    EXPECT_EQ(MediaLogger::g_commandLogIndex, 0);
    EXPECT_TRUE(MediaLogger::g_commandLog[0].empty());
}

/* ================= registry ================= */

TEST_F(LogTest, SecondRegistrationReplacesTheFirstSilently)
{
    // Held by a plain pointer, not by Registered, because the second registration takes over the
    // slot that Registered would clean up.
    TestMedia* first = new TestMedia(0x1050000);
    Media::RegisterMedia(*first, Parameters());
    Registered second(0x1050000);
    EXPECT_EQ(Media::GetRegisterMedia(0x1050000), second.media);
    // The lookup drops the low 16 bits: 0x1050123 leads to the slot of 0x1050000.
    EXPECT_EQ(ZOriza::GetMedia(0x1050123), second.media); /* instance part plays no part */
    // Replacing an entry calls no hook on the old object: it hears neither of its own removal nor
    // of the newcomer.
    EXPECT_EQ(first->deregistered, 0);
    EXPECT_TRUE(first->loaded.empty());
    EXPECT_EQ(second.media->registered, 1);
    // The registry has let go of this object without deleting it, so the test has to.
    delete first;
}

TEST_F(LogTest, RegistrationTellsEveryOtherObject)
{
    Registered a(0x1060000);
    Registered b(0x2010000);
    // Order matters: a is there when b registers and is told of b's type. b is not told of a,
    // which came before it, nor of itself.
    ASSERT_EQ(a.media->loaded.size(), 1u);
    EXPECT_EQ(a.media->loaded[0], 0x2010000);
    EXPECT_TRUE(b.media->loaded.empty());
}

TEST_F(LogTest, HighestClassAndTypeGrowTheRegistry)
{
    // The id splits into class 15 (bits 24 to 27) and type 255 (bits 16 to 23), so the registry
    // needs 16 rows, and row 15 needs 256 entries.
    Registered last(0x0fff0000);
    EXPECT_GE(Media::registerMedia.size(), 16u);
    EXPECT_EQ(Media::registerMedia[15].size(), 256u);
    EXPECT_EQ(Media::GetRegisterMedia(0x0fff0000), last.media);
    // Both lookups hit nothing. The first is an empty entry in a row that exists, the second asks
    // in another class, and both must give null without reading past the end.
    EXPECT_EQ(Media::GetRegisterMedia(0x0ffe0000), nullptr);
    EXPECT_EQ(Media::GetRegisterMedia(0x0e000000), nullptr);
}

TEST_F(LogTest, ForceReleaseCallsDeregisterAndDeletes)
{
    int before = *TestMedia::destroyed();
    TestMedia* media = new TestMedia(0x1070000);
    Media::RegisterMedia(*media, Parameters());
    Media::ForceRelease(0x1070000);
    EXPECT_EQ(*TestMedia::destroyed(), before + 1);
    EXPECT_EQ(Media::GetRegisterMedia(0x1070000), nullptr);
    // A second release of the same id must neither delete again nor call a hook, as the unchanged
    // count below shows.
    Media::ForceRelease(0x1070000);        /* empty slot */
    Media::ForceRelease(0x0fff0000 + 1);   /* beyond or empty */
    EXPECT_EQ(*TestMedia::destroyed(), before + 1);
}

TEST_F(LogTest, BroadcastCallsTheMatchingHandlerOnly)
{
    Registered a(0x1080000);
    ZOriza::BroadcastEvent(ZOriza::BOOT_EVENT);
    ZOriza::BroadcastEvent(ZOriza::RESOURCE_EVENT);
    // The value 2 matches neither handler. Both counters stay at 1.
    ZOriza::BroadcastEvent(static_cast<ZOriza::MediaBroadcastEvent>(2));
    EXPECT_EQ(a.media->boots, 1);
    EXPECT_EQ(a.media->resources, 1);
}

TEST_F(LogTest, ControlIdsCountLowByteSkippingZeroAndUsedValues)
{
    Registered reg(0x1050000);
    TestMedia& media = *reg.media;
    MediaControl* first = media.OpenControlById(0);
    ASSERT_NE(first, nullptr);
    // Asking for device 0 means the media's own id. The control id is the device id with a counter
    // in its low byte, here 01.
    EXPECT_EQ(first->GetDeviceId(), 0x1050000u);
    EXPECT_EQ(first->GetControlId(), 0x1050001u);
    MediaControl* second = media.OpenControlById(0x1050200);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->GetDeviceId(), 0x1050200u);
    // The counter belongs to the media, not to the device: the second control sits on another port
    // and still gets 02.
    EXPECT_EQ(second->GetControlId(), 0x1050202u);
    /* open and close until the counter reaches 0xff; the first control keeps 01 */
    for (int i = 3; i <= 0xff; i++) {
        MediaControl* c = media.OpenControlById(0);
        ASSERT_NE(c, nullptr);
        // Closing a control does not turn the counter back, so a freed id is not handed out at
        // once. The loop brings the counter from 03 up to ff.
        EXPECT_EQ(c->GetControlId() & 0xffu, static_cast<unsigned>(i));
        media.CloseControl(*c);
    }
    MediaControl* wrapped = media.OpenControlById(0);
    ASSERT_NE(wrapped, nullptr);
    // 02 is free on this device although the second control ends in 02 as well, since that one is
    // 0x1050202. Ids have to differ as a whole, not in their low byte.
    EXPECT_EQ(wrapped->GetControlId(), 0x1050002u); /* 00 skipped, 01 in use */
    EXPECT_EQ(media.GetControllerById(0x1050001), first);
    // The first and the wrapped control belong to port 0. The one opened for 0x1050200 is not in
    // this list.
    EXPECT_EQ(media.GetControllerByDeviceId(0x1050000).size(), 2u);
    media.ClearController();
    EXPECT_TRUE(media.GetController().empty());
}

TEST_F(LogTest, ControlIdsOfOneDeviceRunOutWithoutHanging)
{
    Registered reg(0x1050000);
    // With 00 left out, the low byte offers 255 values, 01 to ff. When they are used up, the
    // search for a free one has to end with null and leave the list as it was.
    for (int i = 0; i < 255; i++) {
        ASSERT_NE(reg.media->OpenControlById(0), nullptr);
    }
    EXPECT_EQ(reg.media->OpenControlById(0), nullptr);
    EXPECT_EQ(reg.media->GetController().size(), 255u);
    EXPECT_NE(reg.media->OpenControlById(0x1050100), nullptr); /* another port still has ids */
    reg.media->ClearController();
}

TEST_F(LogTest, OpenControlRefusesForeignDeviceAndFailedCreate)
{
    Registered reg(0x1050000);
    // The device id belongs to another type, so the request is turned down before CreateControl is
    // called, and created stays 0.
    EXPECT_EQ(reg.media->OpenControlById(0x1060000), nullptr);
    EXPECT_EQ(reg.media->created, 0);
    reg.media->failCreate = true;
    EXPECT_EQ(reg.media->OpenControlById(0), nullptr);
    EXPECT_EQ(reg.media->created, 1);
    EXPECT_TRUE(reg.media->GetController().empty());
}

TEST_F(LogTest, ShutdownWaitsForTheLastControl)
{
    int before = *TestMedia::destroyed();
    TestMedia* media = new TestMedia(0x1090000);
    Media::RegisterMedia(*media, Parameters());
    MediaControl* a = media->OpenControlById(0);
    MediaControl* b = media->OpenControlById(0);
    // With controls open, Shutdown merely marks the intention: the media stays registered and
    // usable until the last control is closed.
    media->Shutdown();
    EXPECT_EQ(Media::GetRegisterMedia(0x1090000), media);
    media->CloseControl(*a);
    EXPECT_EQ(Media::GetRegisterMedia(0x1090000), media);
    // This call deletes the media. From here on the test may ask the registry and the static
    // counter, but not the media pointer.
    media->CloseControl(*b);
    EXPECT_EQ(Media::GetRegisterMedia(0x1090000), nullptr);
    EXPECT_EQ(*TestMedia::destroyed(), before + 1);
}

TEST_F(LogTest, ShutdownWithoutControlsReleasesAtOnce)
{
    // Not wrapped in Registered, since Shutdown itself removes and deletes the object when no
    // control is open.
    TestMedia* media = new TestMedia(0x10a0000);
    Media::RegisterMedia(*media, Parameters());
    media->Shutdown();
    EXPECT_EQ(Media::GetRegisterMedia(0x10a0000), nullptr);
}

TEST(MediaInterfaceTest, CastsAnswerTheObjectsOwnInterface)
{
    EXPECT_EQ((MediaInterface::InterfaceCast<ModuleInterface, ZOriza>(nullptr)), nullptr);
    // An object on the stack must stay out of the registry, which deletes what it releases. The
    // observer tests rely on the same rule.
    TestMedia media(0x10b0000);
    // A plain media offers neither the module nor the device interface, so both casts answer null.
    // A caller has to check the result before using it.
    EXPECT_EQ((MediaInterface::InterfaceCast<ModuleInterface, ZOriza>(&media)), nullptr);
    EXPECT_EQ((MediaInterface::DeviceInterfaceCast<ZOrizaDevice, ZOriza>(&media)), nullptr);
    EXPECT_EQ(media.PrintDeviceInfo(), "media device info base class !\r\n");
    EXPECT_EQ(media.Name(), "TestMedia");
}

/* ================= observers ================= */

namespace {
// Adds nothing to its base. Being a type of its own is the point: ForEachObserver<OrderNotify> has
// to pass over it.
class CountingNotify : public MediaNotify {
public:
    using MediaNotify::MediaNotify;
};

// Shared by reference between several notifies. They append their tags to one list, which then
// shows the order of the calls.
struct Called {
    std::vector<int> order;
};

class OrderNotify : public MediaNotify {
public:
    // With leaveFrom given, the notify quits that media inside its first call, which is how the
    // tests change the observer list in the middle of a walk.
    OrderNotify(int tag, Called& called, Media* leaveFrom = nullptr) : tag_(tag), called_(called), leave_(leaveFrom) {}
    void Handle()
    {
        // Recorded before quitting, so the walk in which the notify leaves still shows its tag.
        called_.order.push_back(tag_);
        if (leave_ != nullptr) {
            Quit(*leave_);
        }
    }

private:
    int tag_;
    Called& called_;
    Media* leave_;
};

/* the notification pattern of every subject: lock, copy, call in order */
void NotifyAll(Media& media)
{
    // The mutex is recursive because a handler runs while it is held and may call back into the
    // subject on the same thread, as Quit does.
    std::lock_guard<std::recursive_mutex> guard(media.Subject<ZOriza>::GetLock());
    // The walk goes over a copy. A handler that quits changes the media's own list, which would
    // upset a loop running over it.
    std::vector<Observer<ZOriza>*> copy = media.GetObservers();
    for (Observer<ZOriza>* o : copy) {
        // The cast is unchecked, so each observer of the media passed in has to be an OrderNotify.
        static_cast<OrderNotify*>(o)->Handle();
    }
}

// The default describes a fixed priority. ModifyFlexPriority changes a record only if it is
// flexible and has the given owner.
MediaObserverInfo::ObserverInfo Info(int priority, bool flexible = false, unsigned owner = 0xFFFFFFFFu)
{
    MediaObserverInfo::ObserverInfo info;
    info.priority = priority;
    info.flexible = flexible;
    info.ownerId = owner;
    return info;
}
} // namespace

TEST(ObserverTest, MembershipIsMirroredOnce)
{
    TestMedia media(0x10c0000);
    CountingNotify notify;
    // Adding twice from the subject's side and joining once from the observer's side still makes
    // one entry. Either side can also undo it, after which a new join counts again.
    media.AddObserver(&notify);
    media.AddObserver(&notify);
    notify.JoinSubject(&media);
    EXPECT_EQ(media.GetObservers().size(), 1u);
    media.DelObserver(&notify);
    EXPECT_TRUE(media.GetObservers().empty());
    notify.JoinSubject(&media);
    EXPECT_EQ(media.GetObservers().size(), 1u);
    notify.QuitSubject(&media);
    EXPECT_TRUE(media.GetObservers().empty());
}

TEST(ObserverTest, EitherSideMayBeDestroyedFirst)
{
    TestMedia a(0x10c0000), b(0x10d0000), c(0x10e0000);
    {
        // The inner scope ends while the notify still listens to three subjects, so its destructor
        // has to take it off each list. Otherwise the subjects would keep a dangling pointer.
        CountingNotify notify;
        notify.Listen(a, Info(1));
        notify.Listen(b, Info(2));
        notify.Listen(c, Info(3));
    }
    EXPECT_TRUE(a.GetObservers().empty());
    EXPECT_TRUE(b.GetObservers().empty());
    EXPECT_TRUE(c.GetObservers().empty());

    CountingNotify survivor;
    {
        // The other way round: the subject goes first while the observer lives on and still
        // listens to a second one.
        TestMedia gone(0x10f0000);
        survivor.Listen(gone, Info(1));
        survivor.Listen(a, Info(1));
    }
    /* the destroyed subject left the observer's list: quitting a again is clean */
    survivor.Quit(a);
    EXPECT_TRUE(a.GetObservers().empty());
}

TEST(ObserverTest, PriorityOrderHighestFirstThenJoiningOrder)
{
    TestMedia media(0x10c0000);
    Called called;
    // The tags do not follow the names: twoB carries 3. The expected order 2, 3, 1, 0 means twoA,
    // twoB, one, none, with the two of equal priority in joining order.
    OrderNotify none(0, called), one(1, called), twoA(2, called), twoB(3, called);
    // Added without a record, which counts as priority 0. It joined first and is called last all
    // the same.
    media.AddObserver(&none);
    one.Listen(media, Info(1));
    twoA.Listen(media, Info(2));
    twoB.Listen(media, Info(2));
    NotifyAll(media);
    EXPECT_EQ(called.order, (std::vector<int>{2, 3, 1, 0}));
}

TEST(ObserverTest, DetachingInsideTheHandlerDoesNotStopTheWalk)
{
    TestMedia media(0x10c0000);
    Called called;
    // The first in line is the one that leaves. If its leaving disturbed the walk, tag 1 or 0
    // would be missing from the first result.
    OrderNotify two(2, called, &media), one(1, called), none(0, called);
    two.Listen(media, Info(2));
    one.Listen(media, Info(1));
    media.AddObserver(&none);
    NotifyAll(media);
    EXPECT_EQ(called.order, (std::vector<int>{2, 1, 0}));
    called.order.clear();
    NotifyAll(media);
    EXPECT_EQ(called.order, (std::vector<int>{1, 0}));
}

TEST(ObserverTest, ForEachObserverCallsOnlyThatNotifyInOrderAndSurvivesLeaving)
{
    TestMedia media(0x10c0000);
    Called called;
    OrderNotify two(2, called, &media), one(1, called);
    CountingNotify other;
    two.Listen(media, Info(2));
    // Has the highest priority and so stands first in the list, but is of another type. It gets no
    // call and remains an observer, which makes the size below 2 after tag 2 has left.
    other.Listen(media, Info(3));
    one.Listen(media, Info(1));
    media.ForEachObserver<OrderNotify>([](OrderNotify& notify) { notify.Handle(); });
    EXPECT_EQ(called.order, (std::vector<int>{2, 1}));
    EXPECT_EQ(media.GetObservers().size(), 2u);
    called.order.clear();
    media.ForEachObserver<OrderNotify>([](OrderNotify& notify) { notify.Handle(); });
    EXPECT_EQ(called.order, (std::vector<int>{1}));
}

TEST(ObserverTest, ModifyFlexPriorityChangesFlexibleRecordsOfThatOwner)
{
    TestMedia media(0x10c0000);
    Called called;
    OrderNotify fixed(1, called), flexOther(2, called), flexMine(3, called);
    fixed.Listen(media, Info(1, false, 7));
    flexOther.Listen(media, Info(1, true, 8));
    flexMine.Listen(media, Info(1, true, 7));
    // Only flexMine fits on both counts and rises from 1 to 2. The fixed record has owner 7 but is
    // not flexible, and flexOther is flexible but has owner 8. The order 1, 2, 3 thus becomes 3,
    // 1, 2.
    media.ModifyFlexPriority(7, 2);
    NotifyAll(media);
    EXPECT_EQ(called.order, (std::vector<int>{3, 1, 2}));
}

TEST(ObserverTest, ListenTwiceAddsOneObserverAndOneQuitRemovesBoth)
{
    TestMedia media(0x10c0000);
    Called called;
    OrderNotify late(1, called), twice(2, called);
    late.Listen(media, Info(1));
    twice.Listen(media, Info(5));
    // Had the first record with priority 5 counted, tag 2 would come first. With 0 it stands
    // behind the 1 of late.
    twice.Listen(media, Info(0)); /* the last record counts */
    NotifyAll(media);
    EXPECT_EQ(called.order, (std::vector<int>{1, 2}));
    twice.Quit(media);
    EXPECT_EQ(media.GetObservers().size(), 1u);
    /* no record of twice is left: joining without one gives priority 0 */
    media.AddObserver(&twice);
    called.order.clear();
    NotifyAll(media);
    // The same order as before, for another reason: had a record with priority 5 been left behind,
    // the new join would have put tag 2 in front.
    EXPECT_EQ(called.order, (std::vector<int>{1, 2}));
}

/* ================= controls ================= */

TEST_F(LogTest, ControlSlotsRefuseSecondStreamAndRepeats)
{
    Registered reg(0x1050000);
    TestGroup group(0x4010000, 4);
    // Declared after the group on purpose. Locals are destroyed in reverse order, so the streams
    // are gone before the group's destructor deletes those still in its table.
    TestStream a(group, 0x14010000), b(group, 0x14010001);
    MediaControl* control = reg.media->OpenControlById(0);
    ASSERT_EQ(control->ConnectToStream(a), 0);
    // Empties the record, so that the counts below cover the refused connections and not the
    // successful one.
    SetUp();
    EXPECT_EQ(control->ConnectToStream(b), -1);
    // The log writes stream ids in decimal: 0x14010000 appears as 335609856.
    EXPECT_EQ(Count("no space left, connencted streamId:" + std::to_string(0x14010000u)), 1u);
    EXPECT_EQ(Lines(), 1u);
    // The control already has this stream. It is refused again with a line of its own, and the
    // slot keeps its single entry.
    EXPECT_EQ(control->ConnectToStream(a), -1);
    EXPECT_EQ(Count("linkHead no found"), 1u);
    EXPECT_EQ(control->GetOrignalStream(), (std::vector<MediaStream*>{&a}));
    EXPECT_EQ(control->GetOrignalStreamStr(), "stream:" + std::to_string(0x14010000u) + " ");
    // Frees the control, because the Registered destructor closes controls that are idle and a
    // connected one would stay behind.
    control->DisconnectFromStream(a);
}

TEST_F(LogTest, SetStatusTellsOwnerOfRunningChangesOnly)
{
    Registered reg(0x1050000);
    MediaControl* control = reg.media->OpenControlById(0); /* OnCreate: 0 -> 1 */
    // The owner hears of a change that enters or leaves RUNNING. Starting from CREATED: the repeat
    // of CREATED says nothing, RUNNING makes 1, leaving it for STOPPED makes 2, the repeated
    // STOPPED adds nothing, and STOPPED to CREATED does not touch RUNNING.
    struct Step {
        ZOrizaControl::ControlState to;
        int updates;
    } steps[] = {{ZOrizaControl::CREATED, 0}, {ZOrizaControl::RUNNING, 1}, {ZOrizaControl::STOPPED, 2},
                 {ZOrizaControl::STOPPED, 2}, {ZOrizaControl::CREATED, 2}};
    for (const Step& s : steps) {
        control->SetStatus(s.to);
        EXPECT_EQ(control->ControlStatus(), s.to);
        EXPECT_EQ(reg.media->statusUpdates, s.updates);
    }
    SetUp();
    control->SetStatus(ZOrizaControl::CREATED);
    EXPECT_EQ(Lines(), 0u);
    reg.media->ClearController();
}

// A control's state is said from the moment it has an id: its creation sets
// the first state before that and says nothing; "set" names the control.
TEST_F(LogTest, StateChangesAreSaidOnlyForAControlWithAnId)
{
    Registered reg(0x1050000);
    SetUp();
    MediaControl* control = reg.media->OpenControlById(0); /* OnCreate: 0 -> 1 */
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(control->ControlStatus(), ZOrizaControl::CREATED);
    // 0xffffffff is what the line would show for a control without an id. The count of 0 proves
    // that the status set inside OnCreate was not logged.
    EXPECT_EQ(Count("0xffffffff change from 0 to 1"), 0u);
    EXPECT_EQ(Count("set 0x1050001"), 1u);
    EXPECT_EQ(Lines(), 1u);
    control->SetStatus(ZOrizaControl::RUNNING);
    control->SetStatus(ZOrizaControl::STOPPED);
    // The log gives the states as numbers: 1 is CREATED, 3 is RUNNING and 2 is STOPPED.
    EXPECT_EQ(Count("0x1050001 change from 1 to 3"), 1u);
    EXPECT_EQ(Count("0x1050001 change from 3 to 2"), 1u);
    EXPECT_EQ(Lines(), 3u);
    reg.media->ClearController();
}

TEST_F(LogTest, PrintOfAnUnconnectedControl)
{
    Registered reg(0x1050000);
    MediaControl* control = reg.media->OpenControlById(0);
    EXPECT_EQ(control->Print(), "type:TestMedia\nid:" + std::to_string(0x1050001u) + "\nstream:\n");
    EXPECT_EQ(control->MediaType(), 0x1050000);
    EXPECT_EQ(control->ControlledMedia(), reg.media);
    // Compares addresses: the control has no lock of its own but hands out that of its media.
    // Holding one is holding the other.
    EXPECT_EQ(&control->GetLock(), &reg.media->GetLock());
    unsigned queue = 0;
    // This control offers no queues, so the request fails and the list stays empty.
    EXPECT_EQ(control->CreateQueue(queue), -1);
    EXPECT_TRUE(control->GetQueue().empty());
}

TEST_F(LogTest, BusyControlSurvivesCloseUntilDisconnected)
{
    Registered reg(0x1050000);
    TestGroup group(0x4010000, 2);
    TestStream stream(group, 0x14010000);
    MediaControl* control = reg.media->OpenControlById(0);
    ASSERT_EQ(control->ConnectToStream(stream), 0);
    // Neither way of closing gets rid of a control with a stream. Over both calls the refusal is
    // logged once, with the stream list and its trailing blank.
    control->CloseSelf();
    reg.media->ClearController();
    EXPECT_EQ(reg.media->GetController().size(), 1u);
    EXPECT_EQ(Count("control is busy, mediaType[" + std::to_string(0x1050000) + "], stream:" +
                    std::to_string(0x14010000u) + " "),
              1u);
    // Once the stream is gone, the same CloseSelf call succeeds and deletes the control.
    control->DisconnectFromStream(stream);
    control->CloseSelf();
    EXPECT_TRUE(reg.media->GetController().empty());
}

/* ================= parameter records ================= */

TEST(ParametersTest, FlagsStayInRange)
{
    // Three flags have the numbers 0 to 2. Setting 3 or -1 is ignored and asking for them gives
    // false, so callers need no range check.
    Parameters p(3);
    for (int n = -1; n <= 3; n++) {
        EXPECT_FALSE(p.IsSet(n));
    }
    p.Set(1);
    p.Set(3);
    p.Set(-1);
    // Compared with itself, a record gives back its plain flag list, which makes it easy to see
    // that only flag 1 was set.
    EXPECT_EQ(p.Compare(p), (std::vector<bool>{false, true, false}));
    p.Clear(1);
    EXPECT_FALSE(p.IsSet(1));
    // Without an argument Clear drops the room for the flags as well, so setting flag 0 has no
    // effect until Resize makes a place for it.
    p.Clear();
    p.Set(0);
    EXPECT_FALSE(p.IsSet(0));
    p.Resize(1);
    p.Set(0);
    EXPECT_TRUE(p.IsSet(0));
}

TEST(ParametersTest, ResizeOnlyGrows)
{
    Parameters p(5);
    p.Set(4);
    // A smaller size is ignored. Flag 4 would be lost if the list were cut to two entries.
    p.Resize(2);
    EXPECT_TRUE(p.IsSet(4));
    Parameters other(2);
    other.Set(1);
    Parameters q(2);
    q.Set(0);
    // Not symmetric: flag 0, set in q alone, gives true, while flag 1, set in other alone, gives
    // false.
    EXPECT_EQ(q.Compare(other), (std::vector<bool>{true, false}));
}

TEST(ParametersTest, SourceText)
{
    EXPECT_EQ(Parameters(std::string("{\"a\":1}")).GetOctValue(), "{\"a\":1}");
    // The second argument is the offset at which the text begins: 2 turns "abcdef" into "cdef". An
    // offset equal to the length gives an empty text.
    EXPECT_EQ(Parameters(std::string("abcdef"), 2).GetOctValue(), "cdef");
    EXPECT_EQ(Parameters(std::string("abc"), 3).GetOctValue(), "");
    EXPECT_EQ(Parameters(std::string("abc"), 9).GetOctValue(), ""); /* beyond the text: nothing */
    EXPECT_EQ(Parameters().ToJson(), "");
    EXPECT_EQ(Parameters().InitMembers("x"), 0);
}

/* ================= streams ================= */

TEST(StreamTest, StreamIdsCarryAGenerationThatWraps)
{
    TestGroup group(0x4010000, 4);
    // Generations are kept by type outside the group objects and outlive them. Erasing this type's
    // entry makes the first id predictable, whichever tests ran before.
    MediaStreamGroup::generations.erase(0x4010000);
    // Generation 1 stands in the top four bits, the group type 0x4010000 below it, and the slot in
    // the low 16 bits.
    EXPECT_EQ(group.GenerateId(), 0x14010000u);
    unsigned id = 0;
    // Asking for an id does not take the slot, which is taken when a stream is constructed. The
    // slot therefore stays 0 while the generation counts on. The 16th call has 16 & 15 = 0 in the
    // top bits, the 17th has 1 again.
    for (int i = 2; i <= 16; i++) {
        id = group.GenerateId();
    }
    EXPECT_EQ(id >> 28, 0u);
    EXPECT_EQ(id, 0x04010000u);
    EXPECT_EQ(group.GenerateId() >> 28, 1u);
    for (int i = 0; i < 1000; i++) { /* the counter keeps running, the id stays in 4 bits */
        EXPECT_EQ(GetStreamType(group.GenerateId()), 0x4010000u);
    }
}

TEST(StreamTest, StaleGenerationIsNotFound)
{
    TestGroup* group = new TestGroup(0x4020000, 2);
    ASSERT_EQ(MediaStreamGroup::RegisterGroup(*group), 0);
    TestGroup other(0x4020000, 1);
    // Unlike the media registry, the group map keeps the first entry and refuses the second. The
    // refused group stays with its owner, so it may live on the stack.
    EXPECT_EQ(MediaStreamGroup::RegisterGroup(other), -1);
    EXPECT_EQ(MediaStreamGroup::GetGroup(0x4020000), group);

    ZOrizaStream* stream = ZOrizaStream::CreateStream(0x4020000);
    ASSERT_NE(stream, nullptr);
    unsigned id = stream->StreamId();
    EXPECT_EQ(ZOrizaStream::QueryStreamById(id), stream);
    // Adds one to the generation and changes nothing else: same type, same slot, and still no
    // stream is found.
    EXPECT_EQ(ZOrizaStream::QueryStreamById(id + 0x10000000u), nullptr);
    // Keeps the generation and type and asks for slot 5 in a table of two.
    EXPECT_EQ(group->GetStream((id & 0xffff0000u) | 5u), nullptr); /* slot beyond the table */
    EXPECT_EQ(ZOrizaStream::QueryStream(0x4020000), stream);
    EXPECT_EQ(ZOrizaStream::GetStream(0x4020000).size(), 1u);
    EXPECT_TRUE(ZOrizaStream::StreamCreateable(0x4020000));
    EXPECT_EQ(stream->StreamType(), 0x4020000);

    delete stream;
    ZOrizaStream* again = ZOrizaStream::CreateStream(0x4020000);
    ASSERT_NE(again, nullptr);
    // Deleting the stream freed its slot, and the next stream gets the same one. The generation
    // alone tells the two apart, which keeps an old id from finding the new stream.
    EXPECT_EQ(again->StreamId() & 0xffffu, id & 0xffffu);
    EXPECT_EQ(ZOrizaStream::QueryStreamById(id), nullptr); /* old generation */
    // Takes the group out of the map and deletes it together with the stream in again. Neither
    // pointer may be used below, so the checks go through the static calls.
    group->Shutdown();
    EXPECT_EQ(MediaStreamGroup::GetGroup(0x4020000), nullptr);
    EXPECT_EQ(ZOrizaStream::CreateStream(0x4020000), nullptr);
    EXPECT_TRUE(ZOrizaStream::GetStream(0x4020000).empty());
    EXPECT_EQ(ZOrizaStream::QueryStreamById(id), nullptr);
}

namespace {
/* A group whose destructor, run by Shutdown inside the group map, waits
 * (bounded) until another thread has come to the map. */
std::mutex g_heldLock;
std::condition_variable g_heldChanged;
bool g_heldInside = false; /* guarded by g_heldLock */

class HeldGroup : public MediaStreamGroup {
public:
    explicit HeldGroup(int type) : MediaStreamGroup(type, 1) {}
    ~HeldGroup() override
    {
        std::unique_lock<std::mutex> lock(g_heldLock);
        g_heldInside = true;
        // The wait that follows gives up g_heldLock, so the other thread can see the flag. Its
        // condition is never true, which keeps this destructor inside the map for the full ten
        // seconds unless the process stops first.
        g_heldChanged.notify_all();
        (void)g_heldChanged.wait_for(lock, std::chrono::seconds(10), [] { return false; });
    }
};
} // namespace

/* The group map has no lock: it belongs to the server task, and a second
 * thread in it while one is inside stops at the assert (debug builds). */
TEST(StreamTest, ASecondThreadInTheGroupMapStopsAtTheAssert)
{
#ifdef NDEBUG
    GTEST_SKIP() << "the map's thread rule is asserted in debug builds";
#else
    // In this style the child process starts the test program anew and runs this test from its
    // beginning, which suits a statement that creates threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The block runs in a child process, so the group it registers does not appear in this
    // process's map. The test passes when the child dies and its error output contains the text
    // given at the end.
    EXPECT_DEATH(
        {
            auto* group = new HeldGroup(0x4050000);
            (void)MediaStreamGroup::RegisterGroup(*group);
            std::thread other([] {
                std::unique_lock<std::mutex> lock(g_heldLock);
                // The flag is the wait's condition, so a notification sent before this thread
                // began to wait is not missed. If the flag does not come in ten seconds, the
                // thread ends without touching the map and the death check fails.
                if (g_heldChanged.wait_for(lock, std::chrono::seconds(10), [] { return g_heldInside; })) {
                    // Released first, so that the group map is the only place where the two
                    // threads meet.
                    lock.unlock();
                    (void)MediaStreamGroup::GetGroup(0x4050000);
                }
            });
            group->Shutdown();
            other.join();
        },
        "server task only");
    /* One thread after another is the normal use. */
    auto* group = new TestGroup(0x4060000, 1);
    ASSERT_EQ(MediaStreamGroup::RegisterGroup(*group), 0);
    // Joined before the next line runs, so at no time are two threads in the map.
    std::thread([] { EXPECT_NE(MediaStreamGroup::GetGroup(0x4060000), nullptr); }).join();
    EXPECT_EQ(MediaStreamGroup::GetGroup(0x4060000), group);
    group->Shutdown(); /* deletes it */
#endif
}

TEST(StreamTest, FullGroupGivesNoId)
{
    TestGroup group(0x4030000, 1);
    MediaStream* s = group.CreateStream();
    ASSERT_NE(s, nullptr);
    // The one slot is held by s. Without a free slot there is no id, and CreateStream turns the 0
    // into null.
    EXPECT_EQ(group.GenerateId(), 0u);
    EXPECT_EQ(group.CreateStream(), nullptr);
    /* the group's destructor deletes s */
}

TEST(StreamTest, StreamOutsideTheTableIsNotStored)
{
    TestGroup group(0x4030000, 1);
    // The id names slot 7 of a table with one slot. The stream exists but the group does not know
    // it, so the group's destructor will not try to delete this stack object.
    TestStream outside(group, 0x14030007);
    EXPECT_EQ(group.GetStream(0x14030007), nullptr);
    EXPECT_EQ(group.GetAvailableStream(), nullptr);
}

namespace {
class StateNotify : public StreamNotify {
public:
    void RunStatus(ZOrizaStream&, ZOrizaStream::State state) override { states.push_back(state); }
    void RecvResolution(ZOrizaStream&, unsigned type) override { resolutions.push_back(type); }
    // Packs both values into one number: 1 and 2 become 12.
    void SourceUpdate(ZOrizaStream&, unsigned a, unsigned b) override { sources.push_back(a * 10 + b); }
    std::vector<int> states;
    std::vector<unsigned> resolutions;
    std::vector<unsigned> sources;
};
} // namespace

TEST_F(LogTest, RunStatusNotifiesOnChangeOnly)
{
    // Lives outside the block, so that it can still receive the state sent while the stream is
    // being deleted.
    StateNotify notify;
    {
        TestGroup group(0x4040000, 1);
        TestStream* stream = new TestStream(group, 0x14040000);
        notify.Listen(*stream);
        EXPECT_EQ(stream->RunStatusString(), "CREATE");
        stream->RunStatusNotify(ZOrizaStream::RUNNING);
        stream->RunStatusNotify(ZOrizaStream::RUNNING);
        EXPECT_EQ(stream->RunStatusString(), "RUNNING");
        stream->Suspend();
        stream->ResolutionNotify(3);
        stream->SourceUpdateNotify(1, 2);
        EXPECT_EQ(Count("RecvResolution, Stream[0x14040000] has 1 observers, updateType[3]."), 1u);
        delete stream;
    }
    // 5 comes from the first RUNNING, whose repeat is dropped, 4 from Suspend and 6 from the
    // deletion. CREATE is missing because the stream had that state before the notify listened.
    EXPECT_EQ(notify.states, (std::vector<int>{5, 4, 6}));
    EXPECT_EQ(notify.resolutions, (std::vector<unsigned>{3}));
    EXPECT_EQ(notify.sources, (std::vector<unsigned>{12}));
}

TEST_F(LogTest, ControlChainOrder)
{
    Registered reg(0x1050000, 4);
    TestGroup group(0x4050000, 1);
    TestStream stream(group, 0x14050000);
    MediaControl* a = reg.media->OpenControlById(0);
    MediaControl* b = reg.media->OpenControlById(0);
    MediaControl* c = reg.media->OpenControlById(0);
    MediaControl* d = reg.media->OpenControlById(0);
    ASSERT_EQ(a->ConnectToStream(stream), 0);
    ASSERT_EQ(b->ConnectToStream(stream), 0);
    // The second argument names the control to stand behind. The chain goes from a, b to a, c, b,
    // and d behind b makes a, c, b, d.
    ASSERT_EQ(c->ConnectToStream(stream, *a), 0); /* between a and b */
    ASSERT_EQ(d->ConnectToStream(stream, *b), 0); /* behind the last */
    EXPECT_EQ(stream.GetController(), (std::list<ZOrizaControl*>{a, c, b, d}));
    EXPECT_EQ(stream.GetInput(), a);
    EXPECT_EQ(stream.GetOutput(), d);
    EXPECT_EQ(stream.NextControl(*c), b);
    EXPECT_EQ(stream.PrevControl(*c), a);
    EXPECT_EQ(stream.PrevControl(*a), nullptr);
    EXPECT_EQ(stream.NextControl(*d), nullptr);
    EXPECT_EQ(stream.GetControl(0x1050000), a);
    EXPECT_EQ(stream.GetController(0x1050000), a);
    // All four controls have this type, and the search takes the first, which is a. It leaves the
    // chain and is closed in its media as well, hence three controls below.
    stream.DestroyControl(0x1050000); /* the first one only */
    EXPECT_EQ(stream.GetInput(), c);
    EXPECT_EQ(reg.media->GetController().size(), 3u);
    stream.ClearController();
    EXPECT_TRUE(stream.GetController().empty());
    EXPECT_TRUE(reg.media->GetController().empty());
}

TEST_F(LogTest, CreateControlReportsEachFailure)
{
    Registered reg(0x1050000, 1);
    TestGroup group(0x4060000, 2);
    TestStream stream(group, 0x14060000);
    // Fails at the first step, as no media is registered for this type. The two failure lines
    // write the type differently, with and without 0x, and the expected texts follow that.
    EXPECT_EQ(stream.CreateControl(0x1990000, 0u), nullptr);
    EXPECT_EQ(Count("mediaType:1990000, GetMedia failed!"), 1u);
    // Here the media is found, but the device id belongs to another type, so opening the control
    // fails.
    EXPECT_EQ(stream.CreateControl(0x1050000, 0x1060000u), nullptr);
    EXPECT_EQ(Count("mediaType:0x1050000, OpenControl failed!"), 1u);
    MediaControl* control = stream.CreateControl(0x1050000, 0u);
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(stream.GetInput(), control);

    /* the existing control cannot join a second time: the new one is closed again */
    EXPECT_EQ(stream.CreateControl(0x1050000, *control), nullptr);
    EXPECT_EQ(Count("ConnectToStream failed!"), 1u);
    // A control opened for an attempt that fails must not stay in the media. Only the first one is
    // left.
    EXPECT_EQ(reg.media->GetController().size(), 1u);

    TestStream other(group, 0x14060001);
    // The control given as neighbour is in the chain of stream, not of other, and its single slot
    // is taken. The attempt ends with null.
    MediaControl* behind = other.CreateControl(0x1050000, *control); /* control has 1 slot, used */
    EXPECT_EQ(behind, nullptr);
    stream.ClearController();
    EXPECT_TRUE(reg.media->GetController().empty());
}

TEST_F(LogTest, UpdateControlKeepsTheOldState)
{
    // The new control is brought into the old one's state through its hooks. CREATED needs none,
    // RUNNING needs one start, and STOPPED is reached by a start followed by a stop, hence 1 and
    // 1.
    struct Case {
        ZOrizaControl::ControlState old;
        ZOrizaControl::ControlState expected;
        int starts;
        int stops;
    } cases[] = {
        {ZOrizaControl::CREATED, ZOrizaControl::CREATED, 0, 0},
        {ZOrizaControl::RUNNING, ZOrizaControl::RUNNING, 1, 0},
        {ZOrizaControl::STOPPED, ZOrizaControl::STOPPED, 1, 1},
    };
    for (const Case& c : cases) {
        Registered reg(0x1050000, 1);
        TestGroup group(0x4070000, 1);
        TestStream stream(group, 0x14070000);
        MediaControl* old = stream.CreateControl(0x1050000, 0u);
        ASSERT_NE(old, nullptr);
        // Sets the status directly, without the old control's hooks, so each case begins in
        // exactly the state named in the table.
        old->SetStatus(c.old);
        // The new control is opened for another port, 0x1050100, so it can exist next to the old
        // one before taking its place in the chain.
        auto* fresh = static_cast<TestControl*>(stream.UpdateControl(0x1050000, 0x1050100u, *old));
        ASSERT_NE(fresh, nullptr);
        EXPECT_EQ(fresh->ControlStatus(), c.expected);
        EXPECT_EQ(fresh->starts, c.starts);
        EXPECT_EQ(fresh->stops, c.stops);
        EXPECT_EQ(stream.GetController(), (std::list<ZOrizaControl*>{fresh}));
        EXPECT_EQ(reg.media->GetController().size(), 1u); /* old one closed */
        stream.ClearController();
    }
}

/* ================= port records ================= */

TEST(PortInfoTest, FreshRecordDefaults)
{
    PortInfo port(0x1050203);
    // The type is the id without its low 16 bits: 0x1050203 gives 0x1050000.
    EXPECT_EQ(port.GetDeviceType(), 0x1050000u);
    EXPECT_EQ(port.GetDeviceId(), 0x1050203u);
    EXPECT_EQ(static_cast<unsigned>(port.GetStreamType()), 3u);
    EXPECT_EQ(port.GetLogicLinkState(), 1);
    EXPECT_TRUE(port.IsNeedNotify());
    EXPECT_TRUE(port.GetIsEnable());
    EXPECT_EQ(port.GetEngineNo(), -1);
    EXPECT_EQ(port.GetScreenId(), 0xFFFFFFFFu);
    EXPECT_TRUE(port.GetFormat().first.isProgressive);
    EXPECT_TRUE(port.GetVirtualFormat().isProgressive);
    EXPECT_EQ(port.GetController(), nullptr);
}

TEST(PortInfoTest, StreamStateAndConfigKeys)
{
    PortInfo port(0x1050000);
    // Several states can be on at the same time while one is reported. With 1 and 4 on, the answer
    // is 1. After 1 is switched off and 5 on, it is 4. Switching off a state that is not on
    // changes nothing.
    port.SetStreamState(PortInfo::StreamState(1), true);
    port.SetStreamState(PortInfo::StreamState(4), true);
    EXPECT_EQ(static_cast<unsigned>(port.GetStreamState()), 1u);
    port.SetStreamState(PortInfo::StreamState(1), false);
    port.SetStreamState(PortInfo::StreamState(5), true);
    port.SetStreamState(PortInfo::StreamState(1), false);
    EXPECT_EQ(static_cast<unsigned>(port.GetStreamState()), 4u);

    // 9 is the highest type accepted. For 10, -1 and 1000 both setters do nothing, and reading
    // gives an empty key with the value 0.
    port.SetConfigKey(PortInfo::ConfigType(9), "KEY");
    port.SetConfigValue(PortInfo::ConfigType(9), 7);
    EXPECT_EQ(port.GetConfigValueKey(PortInfo::ConfigType(9)), std::make_pair(std::string("KEY"), 7));
    for (int bad : {10, -1, 1000}) {
        port.SetConfigKey(PortInfo::ConfigType(bad), "X");
        port.SetConfigValue(PortInfo::ConfigType(bad), 1);
        EXPECT_EQ(port.GetConfigValueKey(PortInfo::ConfigType(bad)), std::make_pair(std::string(), 0));
    }
}

TEST(PortInfoTest, UpdateDeviceInfoReadsEveryMember)
{
    PortInfo port(0x1050000);
    // The member names are matched letter by letter, so "capbility" and "isSupportCursorCaptrue"
    // have to be spelled as they are here.
    port.UpdateDeviceInfo(R"({"videoPort":2,"deviceName":"cam","groupName":"g","isSlavePort":true,"PCIEPort":4,
        "needNotify":false,"isSupportDisable":true,"cameraDeviceType":6,"linkState":1,
        "format":{"width":1920,"height":1080,"isProgressive":true,"fps":30,"x":5,"y":6},
        "streamType":2,"mutexGroup":9,"capbility":[{"width":1280,"height":720,"isProgressive":true,"fps":60}],
        "ctrlParamNum":1,"ctrlParamType":2,"ctrlParam":[{"paramName":"zoom","option":"o","defaultValue":3}],
        "camCtrlPortType":-2,"camCtrlPortNum":1,"isSupportOpenness":true,"camModuleType":7,
        "isSupportPrivacyCover":true,"camCtrlPortCap":[{"portId":1,"camCtrlType":-1,"portName":"p"}],
        "isSupportGUI":true,"displayCap":8,"isSupportDestroyHWC":true,"ptzfCap":15,
        "isSupportCursorCaptrue":true,"videoPortType":3})");
    EXPECT_EQ(port.GetVideoPort(), 2u);
    EXPECT_EQ(port.GetDeviceName(), "cam");
    EXPECT_EQ(port.GetGroupName(), "g");
    EXPECT_TRUE(port.IsSlavePort());
    EXPECT_EQ(port.GetPCIEPort(), 4u);
    EXPECT_FALSE(port.IsNeedNotify());
    EXPECT_TRUE(port.GetIsSupportDisable());
    EXPECT_EQ(port.GetCameraDeviceType(), 6u);
    EXPECT_EQ(static_cast<unsigned>(port.GetLinkState()), 1u);
    EXPECT_EQ(port.GetFormat().first.width, 1920u);
    // The frame rate is kept beside the format, as the second half of the pair. The members x and
    // y of the same object come back through GetPosition.
    EXPECT_EQ(port.GetFormat().second, 30u);
    EXPECT_EQ(port.GetPosition(), std::make_pair(5u, 6u));
    EXPECT_EQ(static_cast<unsigned>(port.GetStreamType()), 2u);
    // The member "mutexGroup" ends up in the group id. The mutex group id is a separate value and
    // stays 0.
    EXPECT_EQ(port.GetGroupId(), 9u);
    EXPECT_EQ(port.GetMutexGroupId(), 0u);
    ASSERT_EQ(port.GetCapability().size(), 1u);
    EXPECT_EQ(port.GetCapability()[0].second, 60u);
    ASSERT_EQ(port.GetCtrlCapability().size(), 1u);
    EXPECT_EQ(port.GetCtrlCapability()[0].paramName, "zoom");
    EXPECT_EQ(port.GetCtrlParamNum(), 1u);
    EXPECT_EQ(port.GetCtrlParamType(), 2u);
    EXPECT_EQ(port.GetCamCtrlPortType(), -2);
    ASSERT_EQ(port.GetCamCtrlPortCap().size(), 1u);
    EXPECT_EQ(port.GetCamCtrlPortCap()[0].camCtrlType, -1);
    EXPECT_TRUE(port.GetSupportOpenness());
    EXPECT_EQ(port.GetCamModuleType(), 7u);
    EXPECT_TRUE(port.GetIsSupportPrivacyCover());
    EXPECT_TRUE(port.GetIsSupportGUI());
    EXPECT_EQ(port.GetVoDisplayCap(), 8u);
    EXPECT_TRUE(port.GetIsSupportDestroyHWC());
    EXPECT_EQ(port.GetPtzfCap(), 15u);
    EXPECT_TRUE(port.GetIsSupportCursorCaptrue());
    EXPECT_EQ(port.GetVideoPortType(), 3u);

    /* an empty object only empties the control capability */
    port.UpdateDeviceInfo("{}");
    EXPECT_TRUE(port.GetCtrlCapability().empty());
    EXPECT_EQ(port.GetVideoPort(), 2u);
    EXPECT_EQ(port.GetCapability().size(), 1u);
    /* a format without isProgressive is interlaced */
    port.UpdateDeviceInfo(R"({"format":{"width":640}})");
    EXPECT_FALSE(port.GetFormat().first.isProgressive);
    // A format replaces the old one as a whole: the height was 1080 before this update and is 0
    // after it, because the new object does not name one.
    EXPECT_EQ(port.GetFormat().first.height, 0u);
}

TEST(PortInfoTest, MalformedDeviceInfoChangesNothingButTheControlCapability)
{
    // Covers empty text, text cut off at several places, valid JSON that is not an object, 100000
    // nested brackets, and a string of 1048576 characters without its closing quote. The last two
    // would strain a parser that recurses or copies without a limit.
    const std::string cases[] = {
        "",
        "{",
        R"({"videoPort":)",
        R"({"videoPort":7,"deviceName":"x")",
        "[1,2,3]",
        "null",
        std::string(100000, '['),
        "{\"deviceName\":\"" + std::string(1 << 20, 'a'),
    };
    for (const std::string& text : cases) {
        PortInfo port(0x1050000);
        // A good update first, so there are values that a bad one could spoil.
        port.UpdateDeviceInfo(R"({"videoPort":3,"deviceName":"keep"})");
        port.UpdateDeviceInfo(text);
        // Only the first 40 characters go into the message, as one of the cases is about a
        // megabyte long.
        EXPECT_EQ(port.GetVideoPort(), 3u) << text.substr(0, 40);
        EXPECT_EQ(port.GetDeviceName(), "keep");
    }
}

TEST(PortInfoTest, WrongKindsReadAsZero)
{
    PortInfo port(0x1050000);
    // A member that is present with the wrong kind still overwrites: a fresh port has needNotify
    // true, and "yes" turns it into false. The string "5" is not converted to a number.
    port.UpdateDeviceInfo(R"({"videoPort":"5","deviceName":7,"needNotify":"yes","capbility":{"width":1},
        "camCtrlPortCap":7,"format":[1,2]})");
    EXPECT_EQ(port.GetVideoPort(), 0u);
    EXPECT_EQ(port.GetDeviceName(), "");
    EXPECT_FALSE(port.IsNeedNotify());
    EXPECT_TRUE(port.GetCapability().empty());
    EXPECT_TRUE(port.GetCamCtrlPortCap().empty());
    EXPECT_EQ(port.GetFormat().first.width, 0u);
}

TEST(PortInfoTest, WirelessPortIsAlwaysNamedWireless)
{
    PortInfo port(0x1120100);
    port.UpdateDeviceInfo(R"({"deviceName":"Screen 2"})");
    // The name in the text is ignored for the type 0x1120000.
    EXPECT_EQ(port.GetDeviceName(), "WIRELESS");
    MediaJson json;
    ASSERT_EQ(GetJsonValue(R"({"colorSpace":-3})", json), 0);
    // Takes the parsed object, not text like UpdateDeviceInfo, so the JSON has to be parsed first.
    // The value is signed: -3 comes back unchanged.
    port.DeserializeColorSpace(json);
    EXPECT_EQ(port.GetColorSpace(), -3);
}

/* ================= devices ================= */

namespace {
/* A device whose configuration keys are "MEDIACTRL.VI.VIPORT<n>.<name>". */
class TestDevice : public MediaDevice {
public:
    explicit TestDevice(int id) : MediaDevice(id, "TestDevice") {}
    int GetConfigVideoPort(std::string key) override { return static_cast<int>(GetConfigViVideoPort(key)); }
    // Records the port and key and sets one bit taken from the key's last character: a key ending
    // in 3 adds 1 << 3 = 8. Keys in these tests must therefore end in a digit. The mask comes by
    // reference and collects the bits of several keys.
    void UpdateConfigValue(PortInfo& port, std::string key, unsigned& mask) override
    {
        updates.emplace_back(port.GetVideoPort(), key);
        mask |= 1u << (key.back() - '0');
    }
    void OnConfigNotify(PortInfo& port, unsigned mask) override { notifies.emplace_back(port.GetVideoPort(), mask); }
    std::string SerializePluginInfo(unsigned long event) override
    {
        // The event number serves as the video port, so event 4 gives a text that reports port 4
        // as linked.
        return "{\"videoPort\":" + std::to_string(event) + ",\"linkState\":1}";
    }
    void OnLinkStateChange(PortInfo& port) override { linkChanges.push_back(port.GetVideoPort()); }
    std::vector<std::pair<unsigned, std::string>> updates;
    std::vector<std::pair<unsigned, unsigned>> notifies;
    std::vector<unsigned> linkChanges;
};

// The index goes into the device id, the video port into the record: index 1 on 0x1050000 makes
// the id 0x1050100. The tests do not delete the returned port.
PortInfo* AddPort(MediaDevice& device, unsigned index, unsigned videoPort)
{
    PortInfo* port = device.AddDevicePort(device.GenerateDeviceId(index, 0));
    port->UpdateDeviceInfo("{\"videoPort\":" + std::to_string(videoPort) + "}");
    return port;
}
} // namespace

TEST_F(LogTest, DeviceIdsAndPortLookups)
{
    TestDevice device(0x1050000);
    // The first argument lands in bits 8 to 15, so 2 gives 0x200. The 7 leaves no trace in this
    // id.
    EXPECT_EQ(device.GenerateDeviceId(2, 7), 0x1050200u);
    PortInfo* in = AddPort(device, 0, 0);
    PortInfo* out = AddPort(device, 1, 0);
    // Both ports have video port 0. Until this line both count as inputs, and the flag alone makes
    // the lookups below give different ports.
    out->SetIsOutput(true);
    EXPECT_EQ(ZOrizaDevice::GetPortIn(0), in);
    EXPECT_EQ(ZOrizaDevice::GetPortOut(0), out);
    EXPECT_EQ(ZOrizaDevice::GetDeviceInfo(0x1050100), out);
    EXPECT_EQ(device.GetDevicePortById(0x1050100), out);
    EXPECT_EQ(device.GetDevicePortByVideo(0), in);
    // Broken text and an object without the member give the same answer, 0xFFFFFFFF, so 0 stays a
    // real port number.
    EXPECT_EQ(device.DeserializeVideoPort("{"), 0xFFFFFFFFu);
    EXPECT_EQ(device.DeserializeVideoPort("{}"), 0xFFFFFFFFu);
    EXPECT_EQ((MediaInterface::DeviceInterfaceCast<ZOrizaDevice, ZOriza>(&device)),
              static_cast<ZOrizaDevice*>(&device));
}

TEST_F(LogTest, DestroyedDeviceLeavesTheProcessWidePortList)
{
    {
        // The port list is shared by all devices of the process, so the destructor has to remove
        // this device's ports. A later lookup would otherwise return a pointer to a deleted
        // record.
        TestDevice device(0x1050000);
        AddPort(device, 0, 11);
        EXPECT_NE(ZOrizaDevice::GetPortIn(11), nullptr);
    }
    EXPECT_EQ(ZOrizaDevice::GetPortIn(11), nullptr);
}

TEST_F(LogTest, ConfigKeysGiveThePortNumber)
{
    TestDevice device(0x1050000);
    // The number is read directly behind VIPORT. 15 is the last one accepted, 16 and a number too
    // large for the type are refused, and a key that ends behind VIPORT has the wrong length.
    // Where other text follows instead of digits, the result is 0, and the 3 at the end of the
    // ENABLE key is not looked at.
    struct Case {
        const char* key;
        unsigned port;
        // Null means that the log is not checked for this key, not that nothing is logged.
        const char* log;
    } cases[] = {
        {"MEDIACTRL.VI.VIPORT3.CAMSPEED", 3, nullptr},
        {"MEDIACTRL.VI.VIPORT15", 15, nullptr},
        {"MEDIACTRL.VI.VIPORT", 0xFFFFFFFFu, "key[MEDIACTRL.VI.VIPORT] has wrong length"},
        {"MEDIACTRL.VI.VIPORT16.X", 0xFFFFFFFFu, "wrong phyPort[16]"},
        {"MEDIACTRL.VI.VIPORT99999999999999999999.X", 0xFFFFFFFFu, nullptr},
        {"MEDIACTRL.VI.VIPORT.ENABLE.3", 0, nullptr},
        {"MEDIACTRL.VI.VIPORTab", 0, nullptr},
    };
    for (const Case& c : cases) {
        SetUp();
        EXPECT_EQ(device.GetConfigViVideoPort(c.key), c.port) << c.key;
        if (c.log != nullptr) {
            EXPECT_EQ(Count(c.log), 1u) << c.key;
        }
    }
    EXPECT_EQ(device.GetConfigVoVideoPort("MEDIACTRL.VO.VOPORT2.X"), 2u);
}

TEST_F(LogTest, MultiValueChangeUpdatesEachPortWithItsOwnValues)
{
    TestDevice device(0x1050000);
    AddPort(device, 0, 1);
    AddPort(device, 1, 2);
    ConfigListener& listener = device;
    // Port 1 has two keys with one of port 2 between them, so its values must be collected even
    // when they are not next to each other.
    listener.OnMultiValueChange({{"MEDIACTRL.VI.VIPORT1.A1", "x"},
                                 {"MEDIACTRL.VI.VIPORT2.B2", "y"},
                                 {"MEDIACTRL.VI.VIPORT1.C3", "z"}});
    using U = std::pair<unsigned, std::string>;
    EXPECT_EQ(device.updates, (std::vector<U>{{1, "MEDIACTRL.VI.VIPORT1.A1"}, {2, "MEDIACTRL.VI.VIPORT2.B2"},
                                              {1, "MEDIACTRL.VI.VIPORT1.C3"}}));
    using N = std::pair<unsigned, unsigned>;
    // The updates follow the order of the keys, but each port is notified once, with its bits
    // together: 2 + 8 = 10 for port 1 and 4 for port 2.
    EXPECT_EQ(device.notifies, (std::vector<N>{{1, (1u << 1) | (1u << 3)}, {2, 1u << 2}}));
}

TEST_F(LogTest, MultiValueChangeSkipsKeysWithoutPortAndEmptyLists)
{
    TestDevice device(0x1050000);
    AddPort(device, 0, 1);
    device.OnMultiValueChange({});
    EXPECT_EQ(Count("TestDevice gets empty keyValues"), 1u);
    EXPECT_TRUE(device.notifies.empty());
    // No port 9 exists. Its key is logged and passed over, and the key behind it still reaches
    // port 1.
    device.OnMultiValueChange({{"MEDIACTRL.VI.VIPORT9.A1", "x"}, {"MEDIACTRL.VI.VIPORT1.A2", "y"}});
    EXPECT_EQ(Count("TestDevice doesn't find this videoPort[9]"), 1u);
    EXPECT_EQ(device.notifies, (std::vector<std::pair<unsigned, unsigned>>{{1, 1u << 2}}));
    ConfigListener& listener = device; /* as the configuration dispatch calls it */
    listener.OnValueChange("MEDIACTRL.VI.VIPORT1.A5", "v");
    EXPECT_EQ(Count("TestDevice receives config, key[MEDIACTRL.VI.VIPORT1.A5]-value[v]"), 1u);
    // A single value takes the same way through update and notification and arrives with the mask
    // 1 << 5 = 32.
    EXPECT_EQ(device.notifies.back(), std::make_pair(1u, 1u << 5));
}

TEST_F(LogTest, PluginEventUpdatesTheNamedPort)
{
    TestDevice device(0x1050000);
    PortInfo* port = AddPort(device, 0, 4);
    // The device asks SerializePluginInfo for the event's text, finds port 4 through it, stores
    // the link state and then calls OnLinkStateChange. An unknown port ends this before the hook.
    device.RecvPluginEvent(4);
    EXPECT_EQ(static_cast<unsigned>(port->GetLinkState()), 1u);
    EXPECT_EQ(device.linkChanges, (std::vector<unsigned>{4}));
    device.RecvPluginEvent(5); /* no such port */
    EXPECT_EQ(device.linkChanges.size(), 1u);
}

TEST_F(LogTest, SerializeInfoListsNotifyingPorts)
{
    TestDevice device(0x1050000);
    MediaJson none;
    ASSERT_EQ(GetJsonValue(device.SerializeInfo(), none), 0);
    // Reading through a const reference keeps the lookups from changing the parsed object.
    const MediaJson& n = none;
    EXPECT_TRUE(n.IsMember("deviceInfo"));
    // Without ports the list is still there, just empty, so a reader need not handle a missing
    // member.
    EXPECT_EQ(n["deviceInfo"].Size(), 0u);
    EXPECT_EQ(n["deviceNum"].AsInt(), 0);

    AddPort(device, 0, 0);
    PortInfo* silent = AddPort(device, 1, 1);
    silent->UpdateDeviceInfo(R"({"needNotify":false})");
    MediaJson json;
    ASSERT_EQ(GetJsonValue(device.SerializeInfo(), json), 0);
    const MediaJson& j = json;
    // Two ports exist, but the one that does not want to notify is left out of both the list and
    // the number.
    EXPECT_EQ(j["deviceNum"].AsInt(), 1);
    EXPECT_EQ(j["deviceInfo"][0]["deviceId"].AsUInt(), 0x1050000u);
    EXPECT_EQ(j["deviceType"].AsInt(), 0x1050000);
    EXPECT_EQ(j["typeName"].AsString(), "TestDevice");
    EXPECT_EQ(j["IOType"].AsInt(), 0);
    EXPECT_EQ(j["mediaType"].AsInt(), 1);
    EXPECT_NE(device.PrintDeviceInfo().find("deviceId:  0x1050000"), std::string::npos);
}

TEST_F(LogTest, ClearControllerInfoForgetsThePortController)
{
    TestDevice device(0x1050000);
    PortInfo* port = AddPort(device, 0, 0);
    // The control belongs to a media of another type, so at first its device id 0x1060000 leads to
    // no port of this device.
    Registered reg(0x1060000);
    MediaControl* control = reg.media->OpenControlById(0);
    port->RegisterController(*control);
    device.ClearControllerInfo(*control); /* device id 0x1060000: no port */
    EXPECT_EQ(Count("controller doesn't have portInfo, id[" + std::to_string(0x1060000u) + "]"), 1u);
    // The port is found through the control's device id, not through the pointer it stores. With
    // the id of port 0 the same call now clears the entry.
    control->SetDeviceId(0x1050000);
    device.ClearControllerInfo(*control);
    EXPECT_EQ(port->GetController(), nullptr);
    reg.media->ClearController();
}

/* ================= module manager ================= */

namespace {
const std::string kModuleDir = MCTEST_MODULE_DIR;

// Starts the module manager for each test and fetches it from the registry through its interface.
// A failed ASSERT in SetUp keeps the test body from running.
class ModuleTest : public LogTest {
protected:
    void SetUp() override
    {
        // Comes first, so that the lines logged while the manager starts are recorded too.
        LogTest::SetUp();
        InitParameters init{"MediaCtlSrvPro", "MC"};
        ASSERT_EQ(MediaStartInitializer(init), 0);
        manager = MediaInterface::InterfaceCast<ModuleInterface, ZOriza>(ZOriza::GetMedia(MEDIA_MODULE_MANAGER_ID));
        ASSERT_NE(manager, nullptr);
    }
    void TearDown() override
    {
        // Some tests have already released the manager themselves, so this also runs when there is
        // none.
        MediaStartUnInitializer();
        EXPECT_EQ(ZOriza::GetMedia(MEDIA_MODULE_MANAGER_ID), nullptr);
        // These are the types that the test modules register. What a test has left over is
        // released here, and an empty slot is no problem.
        for (int id : {0x1100000, 0x1110000, 0x1120000}) {
            Media::ForceRelease(id);
        }
    }
    ModuleInterface* manager = nullptr;
};
} // namespace

TEST_F(ModuleTest, SecondInitializerIsRefused)
{
    InitParameters init{"MediaCtlSrvPro", "MC"};
    EXPECT_EQ(MediaStartInitializer(init), -1);
    // The refused second start must leave the running manager and its settings in place.
    EXPECT_EQ(manager->ShmServer(), "MC");
    EXPECT_EQ(ZOriza::GetMedia(MEDIA_MODULE_MANAGER_ID)->Name(), "ModuleManager");
}

TEST_F(ModuleTest, DuplicateTypeIsClosedBeforeItsLoadRuns)
{
    ASSERT_EQ(manager->RegisterModule(kModuleDir + "/libnuvi_mctest_primary.so"), 0);
    EXPECT_NE(ZOriza::GetMedia(0x1100000), nullptr);
    EXPECT_EQ(Count("open module [" + kModuleDir + "/libnuvi_mctest_primary.so] success"), 1u);
    // This module claims the type that the first one already holds. It is refused at that point,
    // before its load entry could register a media.
    EXPECT_EQ(manager->RegisterModule(kModuleDir + "/libnuvi_mctest_duplicate.so"), -1);
    EXPECT_EQ(Count("already exist type=1100000"), 1u);
    EXPECT_EQ(ZOriza::GetMedia(0x1110000), nullptr); /* its load never ran */
}

TEST_F(ModuleTest, BareNameLoadsFromTheLibraryFolder)
{
    ASSERT_EQ(manager->RegisterModule("libnuvi_mctest_primary.so"), 0);
    ASSERT_EQ(manager->RegisterModule("libnuvi_mctest_nounload.so"), 0);
    // Reported but not refused: the second module's registration returns 0, unlike that of the
    // duplicate in the test above.
    EXPECT_EQ(Count("Suspiciously loaded type=1100000"), 1u);
    EXPECT_NE(ZOriza::GetMedia(0x1120000), nullptr);
    /* no unload entry: unloading its type calls nothing */
    manager->UnregisterModule(0x1120000);
    EXPECT_NE(ZOriza::GetMedia(0x1120000), nullptr);
    /* the suspicious type stays with the first module, whose unload shuts it down */
    manager->UnregisterModule(0x1100000);
    EXPECT_EQ(ZOriza::GetMedia(0x1100000), nullptr);
    /* its code goes with its library: release it while the library is open */
    Media::ForceRelease(0x1120000);
}

TEST_F(ModuleTest, PathsOutsideTheLibraryFolderAreRefused)
{
    // A bare file name is accepted, and so is the full path used in the tests above. A relative
    // path with a folder part is refused even where it would lead back to an existing library.
    const std::string cases[] = {"tests/../libnuvi_mctest_primary.so", "./libnuvi_mctest_primary.so", "..", "missing.so"};
    for (const std::string& path : cases) {
        EXPECT_EQ(manager->RegisterModule(path), -1) << path;
    }
    EXPECT_EQ(manager->RegisterModule(""), -1);
    EXPECT_EQ(Count("empty path "), 1u);
    EXPECT_EQ(ZOriza::GetMedia(0x1100000), nullptr);
}

TEST_F(ModuleTest, LibraryWithoutRequiredEntryIsRefusedAtOpen)
{
    // A real library that is no module: it lacks an entry the manager needs, and the missing entry
    // is noticed when the library is opened.
    EXPECT_EQ(manager->RegisterModule("libnuvi_mediacontrol_utils.so"), -1);
    EXPECT_EQ(Count("unkown query"), 1u);
}

TEST_F(ModuleTest, StaticModuleWithoutRegistrationFailsSilently)
{
    // Starting the manager may have logged lines already, so the number is compared with this
    // value and not with 0.
    size_t before = Lines();
    EXPECT_EQ(manager->RegisterModuleByStaticLib("x"), -1);
    EXPECT_EQ(Lines(), before);
    EXPECT_EQ(manager->RegisterModuleByStaticLib(""), -1);
    EXPECT_EQ(Count("err name"), 1u);
}

/* Whether the library at path is mapped in this process. */
bool Loaded(const std::string& path)
{
    // RTLD_NOLOAD gives a handle only if the library is already mapped and does not load it. A
    // handle obtained this way still counts as a use, so it has to be closed, or the question
    // itself would keep the library loaded.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle != nullptr) {
        dlclose(handle);
    }
    return handle != nullptr;
}

/* A module's media that is still registered when the manager goes runs the
 * module's code when it is released later: its library stays loaded. */
TEST_F(ModuleTest, AMediaThatOutlivesTheUnloadKeepsItsModuleLoaded)
{
    // Two ways for a media to outlive its module's unloading: the module has no unload entry to
    // call, or an open control makes the shutdown wait.
    const struct {
        const char* what;
        const char* library;
        int type;
        bool openControl;
        const char* logged;
    } cases[] = {
        {"module without unload entry", "libnuvi_mctest_nounload.so", 0x1120000, false,
         "type=1120000 still registered, its module stays loaded"},
        {"control still open", "libnuvi_mctest_primary.so", 0x1100000, true,
         "type=1100000 still registered, its module stays loaded"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        InitParameters init{"MediaCtlSrvPro", "MC"};
        // The first round uses the manager from SetUp. It is gone at the end of that round, so the
        // second has to start a new one.
        if (ZOriza::GetMedia(MEDIA_MODULE_MANAGER_ID) == nullptr) {
            ASSERT_EQ(MediaStartInitializer(init), 0);
        }
        // Looked up again in each round, because the fixture's manager pointer refers to the first
        // manager, which the first round has released.
        ModuleInterface* modules =
            MediaInterface::InterfaceCast<ModuleInterface, ZOriza>(ZOriza::GetMedia(MEDIA_MODULE_MANAGER_ID));
        ASSERT_NE(modules, nullptr);
        const std::string path = kModuleDir + "/" + c.library;
        ASSERT_EQ(modules->RegisterModule(path), 0);
        ZOriza* media = ZOriza::GetMedia(c.type);
        ASSERT_NE(media, nullptr);
        ZOrizaControl* control = c.openControl ? media->OpenControl(0) : nullptr;
        ASSERT_EQ(control != nullptr, c.openControl);

        MediaStartUnInitializer();
        EXPECT_EQ(ZOriza::GetMedia(MEDIA_MODULE_MANAGER_ID), nullptr);
        ASSERT_EQ(ZOriza::GetMedia(c.type), media);
        // Checked before the release below, which calls the media's destructor: that code lies in
        // this library.
        EXPECT_TRUE(Loaded(path));
        // The two texts name different types, so the record need not be emptied between the
        // rounds.
        EXPECT_EQ(Count(c.logged), 1u);
        /* The release runs the module's code. */
        if (control != nullptr) {
            // The unload has already asked for the shutdown, which was waiting for this control.
            // Closing it releases the media, so neither pointer may be used afterwards.
            media->CloseControl(*control);
        } else {
            // Here no shutdown is waiting, since nothing asked for one, and the media has to be
            // released directly.
            Media::ForceRelease(c.type);
        }
        EXPECT_EQ(ZOriza::GetMedia(c.type), nullptr);
    }
}

TEST_F(ModuleTest, ReleasingTheManagerUnloadsEveryModule)
{
    ASSERT_EQ(manager->RegisterModule(kModuleDir + "/libnuvi_mctest_primary.so"), 0);
    ASSERT_NE(ZOriza::GetMedia(0x1100000), nullptr);
    // Releasing the manager like an ordinary media has the effect of the regular stop: its modules
    // are unloaded, and the media they registered go with them.
    Media::ForceRelease(MEDIA_MODULE_MANAGER_ID);
    EXPECT_EQ(ZOriza::GetMedia(0x1100000), nullptr);
}
