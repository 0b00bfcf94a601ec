// Tests of the configuration access against the real configuration server:
// reads and range checks, writes, listeners told through the real client
// callback on the server task stand-in, and the shipped defaults file. Log
// lines are read from the real log server's file of the named log.
#include <gtest/gtest.h>

#include <string.h>

#include <algorithm>
#include <cstring>

#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "media_config.h"
#include "media_services_support.h"
#include "nuvi_om_config.h"
#include "nuvi_testing.h"
#include "os_msg.h"

namespace {

using mc_test::Count;
using mc_test::LogText;
using mc_test::Server;
using mc_test::StageRoot;
using mc_test::StartServices;
using nuvi::testing::ExpectChildPasses;
using nuvi::testing::TempDir;
using nuvi::testing::WaitFor;

// Runs the MediaConfig functions in child processes against the keys staged below, or against the
// shipped defaults when StageRoot gets no text. Apart from the test of the key parts, a child
// begins with StartMediaConfig; changes then come through MediaConfigSetValue, directly through
// the client, or as hand-built notifications. RecordingListener keeps what it is told, so the test
// thread can wait for calls made on another thread. A call that must not come cannot be waited
// for, so several tests change a second key afterwards and check the first listener once a
// sentinel on that key was told.
typedef std::vector<std::pair<std::string, std::string>> Pairs;

// The process name given to MediaConfigInit is also the receiver of the messages the tests send
// themselves, so both must use this constant.
const char kProc[] = "MediaCtlSrvPro";
const char kModule[] = "Mediactrl";

// Stored values outside media control's ranges need keys without a range
// at the service; the listened keys keep theirs.
const char kDefaults[] = R"xml(<?xml version="1.0" encoding="UTF-8"?>
<ConfigTable version="1.0.0.1">
    <cfg name="MEDIACTRL.VO.VOPORT1.WIDTH" access="RW" group="mediactrl"><val>5000</val></cfg>
    <cfg name="MEDIACTRL.VO.VOPORT0.FRAMERATE" access="RW" group="mediactrl"><val></val></cfg>
    <cfg name="MEDIACTRL.VO.VOPORT1.FRAMERATE" access="RW" group="mediactrl"><val>121</val></cfg>
    <cfg name="MEDIACTRL.VO.VOPORT1.HEIGHT" access="RW" group="mediactrl"><val>9999999999999999999999999</val></cfg>
    <cfg name="MEDIACTRL.VO.VOPORT2.HEIGHT" access="RW" group="mediactrl"><val>  +1080px</val></cfg>
    <cfg name="MEDIACTRL.VO.VOPORT3.HEIGHT" access="RW" group="mediactrl"><val>-1</val></cfg>
    <cfg name="MEDIACTRL.VI.VIPORT3.CAMSPEED" access="RW" group="mediactrl"><val>2</val></cfg>
    <cfg name="MEDIACTRL.VO.VOPORT.ENABLE.5" access="RW" group="mediactrl"><val>2</val></cfg>
    <cfg name="MEDIACTRL.VO.VOPORT.ENABLE.6" access="RW" group="mediactrl"><val>2</val></cfg>
    <cfg name="DEVM.OPS.OPSMODE" access="RW" group="devm"><val>26</val></cfg>
    <cfg name="UI.USERCONTROLMODE" access="RW" group="ui"><val>3</val></cfg>
    <cfg name="MEDIACTRL.TEST.WORDS" access="RW" group="mediactrl"><val>none</val></cfg>
    <cfg name="MEDIACTRL.TEST.HUGE" access="RW" group="mediactrl"><val>12345678901</val></cfg>
    <cfg name="MEDIACTRL.VO.VOPORT0.WIDTH" access="RW" range="[0,3840]" group="mediactrl"><val>1920</val></cfg>
    <cfg name="MEDIACTRL.VO.VOPORT0.HEIGHT" access="RW" range="[0,2160]" group="mediactrl"><val>1080</val></cfg>
    <cfg name="MEDIACTRL.VO.VOPORT0.EXTENDMODE" access="RW" range="[0,1]" group="mediactrl"><val>1</val></cfg>
    <cfg name="MEDIACTRL.VI.VIPORT0.CAMSPEED" access="RW" range="[0,2]" group="mediactrl"><val>1</val></cfg>
</ConfigTable>
)xml";

// Writes to these four keys must stay inside the ranges staged above, for example 0 to 3840 for
// the width. The service refuses anything else, and a test that then waits for a listener would
// wait in vain.
const char kWidth0[] = "MEDIACTRL.VO.VOPORT0.WIDTH";
const char kHeight0[] = "MEDIACTRL.VO.VOPORT0.HEIGHT";
const char kExtend0[] = "MEDIACTRL.VO.VOPORT0.EXTENDMODE";
const char kCamSpeed0[] = "MEDIACTRL.VI.VIPORT0.CAMSPEED";

// The services with the staged defaults and the media-control module
// registered. The client's task registers on a thread of its own: a change
// told before it exists is lost, so this waits for it (the client ignores
// the probe's id).
uint16_t StartMediaConfig(const TempDir &tmp)
{
    uint16_t logId = StartServices(tmp, true);
    // EXPECT rather than ASSERT, because ASSERT needs a function that returns void and this one
    // returns the log id.
    EXPECT_EQ(0u, MediaConfigInit(kProc, kModule, logId));
    // A failed send makes the condition false and WaitFor tries again; the first send that returns
    // 0 shows that the task can be reached.
    EXPECT_TRUE(WaitFor([] {
        TagMsgBlock probe{};
        probe.msgId = NUVI_OM_CONFIG_CMDREG;
        std::strcpy(probe.recvProcName, kProc);
        std::strcpy(probe.recvTaskName, NUVI_OM_CONFIG_CLIENT_TASK);
        return OsMsgAsynSend(&probe) == 0;
    }));
    return logId;
}

// Writes through the client directly, as another service would.
u32 SetByOtherService(const std::string &key, const std::string &value)
{
    // This path goes round MediaConfigSetValue, so media control learns of the change from the
    // service's notification and not from its own write. The result is the service's status, 0
    // when the value was taken.
    NuviOmConfigItem item{};
    EXPECT_EQ(0u, NuviOmConfigcopyStr2Key(&item.key, key.c_str()));
    EXPECT_EQ(0u, NuviOmConfigcopyStr2Val(&item.value, value.c_str()));
    return NuviOmConfigStringSet(&item);
}

// Writes several keys in one request: the service tells them in one notification.
u32 SetTogether(const Pairs &pairs)
{
    // The items keep the order of the pairs, which the test of one notification relies on.
    std::vector<NuviOmConfigItem> items(pairs.size());
    for (size_t i = 0; i < pairs.size(); i++) {
        EXPECT_EQ(0u, NuviOmConfigcopyStr2Key(&items[i].key, pairs[i].first.c_str()));
        EXPECT_EQ(0u, NuviOmConfigcopyStr2Val(&items[i].value, pairs[i].second.c_str()));
    }
    return NuviOmConfigStringMset(items.data(), static_cast<u32>(items.size()));
}

// Puts the calls of both callbacks into one list in the order they arrive. The callbacks run on
// the server task while the test thread reads, so both sides go through lock_.
class RecordingListener : public ConfigListener {
public:
    // One call as it came in: multi tells which of the two callbacks was used, and thread is the
    // one it ran on.
    struct Call {
        bool multi;
        Pairs pairs;
        std::thread::id thread;
    };

    // A single change is stored as a list of one pair, so the tests compare both callbacks in the
    // same form.
    void OnValueChange(std::string key, std::string value) override { Record(false, { { key, value } }); }
    void OnMultiValueChange(Pairs pairs) override { Record(true, pairs); }

    // Returns a copy made under the lock; the caller can look through it while further calls
    // arrive.
    std::vector<Call> Calls()
    {
        std::lock_guard<std::mutex> guard(lock_);
        return calls_;
    }
    // True once at least n calls are there. More may follow, so a test that needs an exact number
    // has to check it separately, after a sentinel where the order matters.
    bool WaitCalls(size_t n)
    {
        return WaitFor([&] { return Calls().size() >= n; });
    }
    // The prefix and suffix members are inherited from ConfigListener; this class gives the test a
    // way to see them.
    std::string VoKey(unsigned port, const std::string &suffix) const
    {
        return voPortPrefix_ + std::to_string(port) + suffix;
    }
    std::string ViKey(unsigned port, const std::string &suffix) const
    {
        return viPortPrefix_ + std::to_string(port) + suffix;
    }
    std::vector<std::string> Suffixes() const
    {
        return { voExtendMode_, voWidth_, voHeight_, voFrameRate_, voIsProgressive_,
                 viCamSpeed_,   viAdaptMode_, viResetPrePos_, viIsMirror_ };
    }

private:
    // The thread id is taken inside the callback, so it names the thread that told the listener
    // and not the one that reads the list.
    void Record(bool multi, Pairs pairs)
    {
        std::lock_guard<std::mutex> guard(lock_);
        calls_.push_back({ multi, std::move(pairs), std::this_thread::get_id() });
    }

    std::mutex lock_;
    std::vector<Call> calls_;  // guarded by lock_
};

TEST(ConfigListenerTest, KeyPartsBuildThePortKeys)
{
    // Needs no services, as this only joins strings held by the listener.
    RecordingListener listener;
    EXPECT_EQ("MEDIACTRL.VI.VIPORT3.CAMSPEED", listener.ViKey(3, ".CAMSPEED"));
    EXPECT_EQ("MEDIACTRL.VO.VOPORT7.WIDTH", listener.VoKey(7, ".WIDTH"));
    EXPECT_EQ((std::vector<std::string>{ ".EXTENDMODE", ".WIDTH", ".HEIGHT", ".FRAMERATE", ".ISPROGRESSIVE",
                                         ".CAMSPEED", ".ADAPTMODE", ".RESETPREPOS", ".ISMIRROR" }),
              listener.Suffixes());
}

// A row of the read tests: the key, the number the read must return, and the log line it must
// leave.
struct IntCase {
    const char *key;
    int32_t value;
    const char *logLine;  // null: no line
};

TEST(MediaConfigTest, IntegerReadsReplaceValuesOutsideTheRangeByTheDefault)
{
    // A key in media control's table gets its default when the stored number is out of range: 5000
    // is above 3840 and reads as 3840, 121 is above 120 and reads as 60. The conversion skips
    // leading spaces, takes a sign and stops at the first other character, so "  +1080px" is 1080.
    // isErr is 1 only for the 25 nines; the 11 digits of the HUGE key are also cut to 2147483647,
    // but that key is outside the table and logs nothing.
    const IntCase cases[] = {
        { "MEDIACTRL.VO.VOPORT1.WIDTH", 3840, "Get isErr:0, key:MEDIACTRL.VO.VOPORT1.WIDTH, value:5000 is error!" },
        // an empty value reads as 0, below the minimum of 1
        { "MEDIACTRL.VO.VOPORT0.FRAMERATE", 60, "Get isErr:0, key:MEDIACTRL.VO.VOPORT0.FRAMERATE, value:0 is error!" },
        { "MEDIACTRL.VO.VOPORT1.FRAMERATE", 60,
          "Get isErr:0, key:MEDIACTRL.VO.VOPORT1.FRAMERATE, value:121 is error!" },
        // 25 nines: a range error
        { "MEDIACTRL.VO.VOPORT1.HEIGHT", 2160,
          "Get isErr:1, key:MEDIACTRL.VO.VOPORT1.HEIGHT, value:2147483647 is error!" },
        { "MEDIACTRL.VO.VOPORT2.HEIGHT", 1080, nullptr },
        { "MEDIACTRL.VO.VOPORT3.HEIGHT", 2160, "Get isErr:0, key:MEDIACTRL.VO.VOPORT3.HEIGHT, value:-1 is error!" },
        { "MEDIACTRL.VI.VIPORT3.CAMSPEED", 2, nullptr },
        { "MEDIACTRL.VO.VOPORT.ENABLE.5", 1, "Get isErr:0, key:MEDIACTRL.VO.VOPORT.ENABLE.5, value:2 is error!" },
        { "DEVM.OPS.OPSMODE", 0, "Get isErr:0, key:DEVM.OPS.OPSMODE, value:26 is error!" },
        { "UI.USERCONTROLMODE", 3, nullptr },
        // outside the table (the output-port enable keys stop at 5): the converted value, unchecked
        { "MEDIACTRL.VO.VOPORT.ENABLE.6", 2, nullptr },
        { "MEDIACTRL.TEST.WORDS", 0, nullptr },
        { "MEDIACTRL.TEST.HUGE", 2147483647, nullptr },
        // unknown to the service: the read fails and gives 0
        { "MEDIACTRL.VO.VOPORT2.FRAMERATE", 60, "Get isErr:0, key:MEDIACTRL.VO.VOPORT2.FRAMERATE, value:0 is error!" },
        { "MEDIACTRL.VI.VIPORT5.ADAPTMODE", 0, nullptr },
    };
    TempDir tmp;
    StageRoot(tmp, kDefaults);
    ExpectChildPasses([&] {
        uint16_t logId = StartMediaConfig(tmp);
        // The reads come first and the log is read once after them, since each log read waits for
        // a flush.
        for (const IntCase &c : cases) {
            EXPECT_EQ(c.value, MediaConfigGetIntValue(c.key)) << c.key;
        }
        std::string log = LogText(tmp, logId);
        size_t lines = 0;
        for (const IntCase &c : cases) {
            if (c.logLine != nullptr) {
                EXPECT_EQ(1u, Count(log, c.logLine)) << c.logLine << "\n" << log;
                lines++;
            }
        }
        // Eight rows have a line. The same total in the log proves that the rows with null wrote
        // none.
        EXPECT_EQ(lines, Count(log, "Get isErr:")) << log;
        // The source name appears as often as the range lines, so nothing else was logged under
        // it.
        EXPECT_EQ(lines, Count(log, "ConfigListener")) << log;
    });
}

TEST(MediaConfigTest, DefaultReadsAreRangeCheckedWithoutRangeError)
{
    // Two results differ from the plain read above: the 25 nines are replaced by 2160 as before
    // but logged with isErr:0, and a key the service does not know gives -1 with a failure line
    // instead of the table's default of 60.
    const IntCase cases[] = {
        { "MEDIACTRL.VO.VOPORT1.WIDTH", 3840, "Get isErr:0, key:MEDIACTRL.VO.VOPORT1.WIDTH, value:5000 is error!" },
        { "MEDIACTRL.VO.VOPORT0.FRAMERATE", 60, "Get isErr:0, key:MEDIACTRL.VO.VOPORT0.FRAMERATE, value:0 is error!" },
        { "MEDIACTRL.VO.VOPORT1.HEIGHT", 2160,
          "Get isErr:0, key:MEDIACTRL.VO.VOPORT1.HEIGHT, value:2147483647 is error!" },
        { "MEDIACTRL.VO.VOPORT0.WIDTH", 1920, nullptr },
        { "MEDIACTRL.TEST.WORDS", 0, nullptr },
        { "MEDIACTRL.VO.VOPORT2.FRAMERATE", -1, "NuviOmConfigStringGetDefault failed! " },
    };
    TempDir tmp;
    StageRoot(tmp, kDefaults);
    ExpectChildPasses([&] {
        uint16_t logId = StartMediaConfig(tmp);
        // a changed value leaves the default as it was
        ASSERT_EQ(0u, SetByOtherService(kWidth0, "800"));
        for (const IntCase &c : cases) {
            EXPECT_EQ(c.value, MediaConfigGetDefaultValue(c.key)) << c.key;
        }
        std::string log = LogText(tmp, logId);
        for (const IntCase &c : cases) {
            if (c.logLine != nullptr) {
                EXPECT_EQ(1u, Count(log, c.logLine)) << c.logLine << "\n" << log;
            }
        }
        // Three rows fail the range check. The line of the unknown key has another text and is not
        // part of this count.
        EXPECT_EQ(3u, Count(log, "Get isErr:")) << log;
    });
}

TEST(MediaConfigTest, TextReadsAndWritesGoToTheServiceAndCutLongTexts)
{
    TempDir tmp;
    StageRoot(tmp, kDefaults);
    ExpectChildPasses([&] {
        StartMediaConfig(tmp);
        EXPECT_EQ("1920", MediaConfigGetValue(kWidth0));
        // An unknown key reads as empty text, the same as a key that holds an empty value; the
        // refused write further down tells them apart.
        EXPECT_EQ("", MediaConfigGetValue("MEDIACTRL.NOT.THERE"));
        EXPECT_EQ(0u, MediaConfigSetValue(kWidth0, "1280"));
        EXPECT_EQ("1280", MediaConfigGetValue(kWidth0));
        // refused by the service's range: its status, nothing changed
        EXPECT_NE(0u, MediaConfigSetValue(kWidth0, "5000"));
        EXPECT_EQ("1280", MediaConfigGetValue(kWidth0));
        EXPECT_NE(0u, MediaConfigSetValue("MEDIACTRL.NOT.THERE", "1"));

        // a value of 2000 bytes is written as its first 1023
        std::string words(2000, 'w');
        // The staged key has no range, so the service takes the text; the last 977 bytes are
        // dropped and the write still returns 0.
        EXPECT_EQ(0u, MediaConfigSetValue("MEDIACTRL.TEST.WORDS", words));
        EXPECT_EQ(words.substr(0, 1023), MediaConfigGetValue("MEDIACTRL.TEST.WORDS"));
        // a key of 200 bytes is cut to 127, which the service does not know
        EXPECT_EQ("", MediaConfigGetValue(std::string(200, 'K')));
        EXPECT_NE(0u, MediaConfigSetValue(std::string(200, 'K'), "1"));
    });
}

TEST(MediaConfigTest, AListenerIsToldOfChangesOnTheServerTaskAndTheCacheFollows)
{
    TempDir tmp;
    StageRoot(tmp, kDefaults);
    ExpectChildPasses([&] {
        StartMediaConfig(tmp);
        RecordingListener listener;
        MediaConfigAddValueListener(kWidth0, listener);
        MediaConfigAddValueListener(kWidth0, listener);  // once only
        // Read before the first change, so that an old value kept in the cache would show up below
        // as 1920.
        EXPECT_EQ("1920", MediaConfigGetValue(kWidth0));

        ASSERT_EQ(0u, SetByOtherService(kWidth0, "1280"));
        // Waiting for the first change before making the second keeps them as two separate calls,
        // which are compared one by one at the end.
        ASSERT_TRUE(listener.WaitCalls(1));
        // Read right after the listener was told, so the new value must be in the cache by the
        // time of the call.
        EXPECT_EQ("1280", MediaConfigGetValue(kWidth0));
        ASSERT_EQ(0u, SetByOtherService(kWidth0, "640"));
        ASSERT_TRUE(listener.WaitCalls(2));
        EXPECT_EQ(0u, MediaConfigSetValue(kWidth0, "320"));
        // Read without waiting for a notification: media control's own write has to be visible at
        // once.
        EXPECT_EQ("320", MediaConfigGetValue(kWidth0));

        // a later change of another listener's key shows that no duplicate came in between
        RecordingListener sentinel;
        MediaConfigAddValueListener(kHeight0, sentinel);
        ASSERT_EQ(0u, SetByOtherService(kHeight0, "720"));
        ASSERT_TRUE(sentinel.WaitCalls(1));

        std::vector<RecordingListener::Call> calls = listener.Calls();
        // Two calls are certain, 1280 and 640. A third may be there or not, depending on whether
        // the write of 320 was told back before the sentinel's change.
        ASSERT_LE(2u, calls.size());
        EXPECT_EQ((Pairs{ { kWidth0, "1280" } }), calls[0].pairs);
        EXPECT_EQ((Pairs{ { kWidth0, "640" } }), calls[1].pairs);
        for (const auto &call : calls) {
            EXPECT_FALSE(call.multi);
            EXPECT_EQ(Server().Id(), call.thread);
        }
        // the write of media control itself may be told back, after the others
        ASSERT_GE(3u, calls.size());
        if (calls.size() == 3) {
            EXPECT_EQ((Pairs{ { kWidth0, "320" } }), calls[2].pairs);
        }
        EXPECT_EQ(1u, sentinel.Calls().size());
    });
}

TEST(MediaConfigTest, OneNotificationOfTwoKeysGivesEachListenerItsPairs)
{
    TempDir tmp;
    StageRoot(tmp, kDefaults);
    ExpectChildPasses([&] {
        StartMediaConfig(tmp);
        RecordingListener a;
        RecordingListener b;
        // Shares the height key with a, so the base class callbacks, which do nothing, run in the
        // same round.
        ConfigListener quiet;  // overrides nothing: registered, does nothing
        MediaConfigAddValueListener(kWidth0, a);
        MediaConfigAddValueListener(kHeight0, a);
        MediaConfigAddValueListener(kWidth0, b);
        MediaConfigAddValueListener(kHeight0, quiet);
        // watched at the service but listened by nobody here
        ASSERT_EQ(0u, NuviOmConfigWatch(kExtend0, sizeof(kExtend0) - 1, kModule));

        // written in key order, the order in which the service tells them
        ASSERT_EQ(0u, SetTogether({ { kExtend0, "0" }, { kHeight0, "768" }, { kWidth0, "1024" } }));
        ASSERT_TRUE(a.WaitCalls(1));
        // The listeners are told one after another, so a being told does not mean that b was told
        // too.
        ASSERT_TRUE(b.WaitCalls(1));

        std::vector<RecordingListener::Call> callsA = a.Calls();
        ASSERT_EQ(1u, callsA.size());
        EXPECT_TRUE(callsA[0].multi);
        // Both keys of a come together in a single call, in the order of the notification and
        // without the extend mode pair.
        EXPECT_EQ((Pairs{ { kHeight0, "768" }, { kWidth0, "1024" } }), callsA[0].pairs);
        std::vector<RecordingListener::Call> callsB = b.Calls();
        ASSERT_EQ(1u, callsB.size());
        // The choice of callback depends on how many pairs concern the listener, not on the size
        // of the notification: one of three goes through OnValueChange.
        EXPECT_FALSE(callsB[0].multi);
        EXPECT_EQ((Pairs{ { kWidth0, "1024" } }), callsB[0].pairs);
        EXPECT_EQ("768", MediaConfigGetValue(kHeight0));
    });
}

TEST(MediaConfigTest, RemovingTheLastListenerDropsTheKeyAndItsCache)
{
    TempDir tmp;
    StageRoot(tmp, kDefaults);
    ExpectChildPasses([&] {
        StartMediaConfig(tmp);
        RecordingListener a;
        RecordingListener b;
        RecordingListener sentinel;
        MediaConfigAddValueListener(kWidth0, a);
        MediaConfigAddValueListener(kWidth0, b);
        MediaConfigAddValueListener(kCamSpeed0, sentinel);
        {
            RecordingListener gone;
            MediaConfigAddValueListener(kHeight0, gone);
        }  // its destructor leaves kHeight0
        // b still listens to the width, so the key has to stay watched; the change to 1600 must
        // reach b and not a.
        MediaConfigRemoveListener(a);
        ASSERT_EQ(0u, SetByOtherService(kWidth0, "1600"));
        ASSERT_TRUE(b.WaitCalls(1));
        // Now the width has no listener left, which drops the watch and the cached value.
        MediaConfigRemoveListener(b);

        // not watched, not cached: the next read asks the service
        ASSERT_EQ(0u, SetByOtherService(kWidth0, "1400"));
        ASSERT_EQ(0u, SetByOtherService(kHeight0, "900"));
        // A leftover cache entry would give 1600 here, the last value told while the key was still
        // watched.
        EXPECT_EQ("1400", MediaConfigGetValue(kWidth0));
        EXPECT_EQ("900", MediaConfigGetValue(kHeight0));
        ASSERT_EQ(0u, SetByOtherService(kCamSpeed0, "2"));
        // The camera speed is changed after the other two keys, so once its listener is told, a
        // notification for those would have come in already.
        ASSERT_TRUE(sentinel.WaitCalls(1));
        EXPECT_TRUE(a.Calls().empty());
        // The single call is the one for 1600; 1400 was set after b had left.
        EXPECT_EQ(1u, b.Calls().size());

        // a new listener watches the key again
        RecordingListener again;
        MediaConfigAddValueListener(kWidth0, again);
        // The new listener starts from the service's current value and not from one of the earlier
        // registrations.
        EXPECT_EQ("1400", MediaConfigGetValue(kWidth0));
        ASSERT_EQ(0u, SetByOtherService(kWidth0, "1200"));
        ASSERT_TRUE(again.WaitCalls(1));
        EXPECT_EQ((Pairs{ { kWidth0, "1200" } }), again.Calls()[0].pairs);
    });
}

TEST(MediaConfigTest, ReWatchKeepsOneNotificationPerChange)
{
    TempDir tmp;
    StageRoot(tmp, kDefaults);
    ExpectChildPasses([&] {
        StartMediaConfig(tmp);
        RecordingListener listener;
        RecordingListener sentinel;
        MediaConfigAddValueListener(kWidth0, listener);
        MediaConfigAddValueListener(kHeight0, sentinel);
        // Both keys are already watched at this point, so this registers them with the service a
        // second time.
        MediaConfigReWatchValue();
        ASSERT_EQ(0u, SetByOtherService(kWidth0, "1111"));
        ASSERT_TRUE(listener.WaitCalls(1));
        // If the second watch doubled the notifications, the extra one for 1111 would come before
        // this change of the height, and the count below would be 2.
        ASSERT_EQ(0u, SetByOtherService(kHeight0, "999"));
        ASSERT_TRUE(sentinel.WaitCalls(1));
        EXPECT_EQ(1u, listener.Calls().size());
    });
}

TEST(MediaConfigTest, AKeyThatCannotBeWatchedIsNotListened)
{
    TempDir tmp;
    StageRoot(tmp, kDefaults);
    ExpectChildPasses([&] {
        StartMediaConfig(tmp);
        RecordingListener listener;
        // 200 bytes are more than the 127 a key can hold, so the watch fails and the listener must
        // not be entered.
        std::string tooLong(200, 'K');
        MediaConfigAddValueListener(tooLong, listener);
        // nothing cached: the read goes to the service, which does not know the cut key
        EXPECT_EQ("", MediaConfigGetValue(tooLong));
        // Removing a listener that was not entered for a key must simply return.
        MediaConfigRemoveListener(listener);
    });
}

// A change notification as the service sends it to the client's task, with
// the records given as bytes after the module name.
u32 SendRawNotification(const std::string &records)
{
    // The payload starts with a module name field of fixed size. It is filled with zeros first, so
    // the name that follows is terminated and the records begin at the right offset.
    std::string payload(NUVI_OM_CONFIG_NAME_SIZE, '\0');
    // Replaces nine bytes by nine, so the field keeps its size; a name of another length needs the
    // number changed with it.
    payload.replace(0, 9, "MEDIACTRL");
    payload += records;
    TagMsgBlock msg{};
    msg.msgId = NUVI_OM_CONFIG_NOTIFY;
    std::strcpy(msg.recvProcName, kProc);
    std::strcpy(msg.recvTaskName, NUVI_OM_CONFIG_CLIENT_TASK);
    msg.flag = NUVI_OM_CONFIG_FLAG_INLINE;
    msg.data = &payload[0];
    // The length is that of the name field plus the record bytes as given, which lets a test send
    // a record that is cut off or followed by extra bytes.
    msg.dataLen = static_cast<u32>(payload.size());
    return OsMsgAsynSend(&msg);
}

// Builds the bytes of one record. valueLength is separate from the text so that a test can state a
// length that does not fit it.
std::string Record(const std::string &key, const std::string &value, u32 valueLength)
{
    NuviOmConfigItemWithIndex r{};
    // The copy is limited to the field, and the rest stays zero from the initialisation. A key or
    // value that fills its field therefore has no terminator, which two of the malformed records
    // need.
    std::memcpy(r.item.key.name, key.data(), std::min(key.size(), sizeof(r.item.key.name)));
    r.item.key.length = static_cast<u8>(key.size());
    std::memcpy(r.item.value.text, value.data(), std::min(value.size(), sizeof(r.item.value.text)));
    r.item.value.length = valueLength;
    r.index = NUVI_OM_CONFIG_NO_INDEX;
    // Built with an explicit size, as the record holds zero bytes that would end a plain C string.
    return std::string(reinterpret_cast<const char *>(&r), sizeof(r));
}

TEST(MediaConfigTest, MalformedNotificationsReachListenersOnlyWithinTheirFields)
{
    TempDir tmp;
    StageRoot(tmp, kDefaults);
    ExpectChildPasses([&] {
        StartMediaConfig(tmp);
        RecordingListener listener;
        RecordingListener sentinel;
        MediaConfigAddValueListener(kWidth0, listener);
        MediaConfigAddValueListener(kHeight0, sentinel);
        const std::string full(NUVI_OM_CONFIG_VAL_SIZE, 'v');  // no terminator in the field
        // Five messages must give three calls: the value with length 5000 arrives empty, "12345"
        // with length 3 arrives as "123", and the last message gives 801 while its 7 extra bytes
        // are dropped. The overlong key and the cut record reach nobody.
        const std::string records[] = {
            Record(kWidth0, full, 5000),                                     // oversized value
            Record(kWidth0, "12345", 3),                                     // length shorter than the text
            Record(std::string(NUVI_OM_CONFIG_KEY_SIZE, 'K'), "1", 1),       // key without terminator
            Record(kWidth0, "800", 3).substr(0, 500),                        // truncated record
            Record(kWidth0, "801", 3) + Record(kWidth0, "802", 3).substr(0, 7),  // trailing bytes
        };
        for (const std::string &r : records) {
            ASSERT_EQ(0u, SendRawNotification(r));
        }
        // A well-formed record sent last through the same task; when the sentinel is told, the
        // five before it have been handled.
        ASSERT_EQ(0u, SendRawNotification(Record(kHeight0, "480", 3)));
        ASSERT_TRUE(sentinel.WaitCalls(1));
        // the client empties a value that overruns its field, keeps the
        // stated length of a shorter one, and drops what is not a whole record
        std::vector<RecordingListener::Call> calls = listener.Calls();
        ASSERT_EQ(3u, calls.size());
        EXPECT_EQ((Pairs{ { kWidth0, "" } }), calls[0].pairs);
        EXPECT_EQ((Pairs{ { kWidth0, "123" } }), calls[1].pairs);
        EXPECT_EQ((Pairs{ { kWidth0, "801" } }), calls[2].pairs);
        // The cache holds the last record that was accepted, so neither 800 nor 802 from the
        // incomplete records got in.
        EXPECT_EQ("801", MediaConfigGetValue(kWidth0));
        EXPECT_EQ((Pairs{ { kHeight0, "480" } }), sentinel.Calls()[0].pairs);
    });
}

// ---- the shipped defaults ----

struct Family {
    const char *prefix;
    const char *suffix;  // null: a single key
    // Indexes run from 0 to indexes - 1. An empty suffix is not the same as null: the prefix
    // ending in "VOPORT.ENABLE." with 6 indexes gives the keys ENABLE.0 to ENABLE.5.
    unsigned indexes;
    // Both limits belong to the range. The test also writes min - 1 and max + 1, so the limits
    // must leave room for that in 32 bits.
    int32_t min, max, def;
};

// The media-control keys that a fresh install must hold.
const Family kShipped[] = {
    { "MEDIACTRL.OPS.DOVI.USB.CHANNEL", nullptr, 0, 0, 2, 0 },
    { "MEDIACTRL.KEYTONEMODE", nullptr, 0, 0, 1, 1 },
    { "MEDIACTRL.VI.MAINSTREAMSRC", nullptr, 0, 0, 255, 5 },
    { "MEDIACTRL.VI.AUXSTREAMSRC", nullptr, 0, 0, 255, 255 },
    { "MEDIACTRL.VISOURCESTATE", nullptr, 0, 0, 1, 1 },
    { "MEDIACTRL.VI.VIPORT", ".CAMSPEED", 16, 0, 2, 1 },
    { "MEDIACTRL.VI.VIPORT", ".ADAPTMODE", 16, 0, 1, 0 },
    { "MEDIACTRL.VI.VIPORT", ".RESETPREPOS", 16, 0, 1, 0 },
    { "MEDIACTRL.VI.VIPORT", ".ISMIRROR", 16, 0, 1, 0 },
    { "MEDIACTRL.VI.VIPORT", ".INPUTSRC", 16, 0, 255, 255 },
    { "MEDIACTRL.VI.VIPORT.ENABLE.", "", 16, 0, 1, 1 },
    { "MEDIACTRL.VO.DOUBLESCREENPOLICY", nullptr, 0, 0, 4, 1 },
    { "MEDIACTRL.VO.UILOCATION", nullptr, 0, 0, 15, 1 },
    { "MEDIACTRL.VO.PRIMARYVO", nullptr, 0, 0, 15, 1 },
    { "MEDIACTRL.VO.ASSISTVO", nullptr, 0, 0, 15, 1 },
    { "MEDIACTRL.VO.AUTODISMODE", nullptr, 0, 0, 255, 1 },
    { "MEDIACTRL.VO.PIPPOSITION", nullptr, 0, 0, 3, 1 },
    { "MEDIACTRL.VO.VOPORT", ".EXTENDMODE", 8, 0, 1, 1 },
    { "MEDIACTRL.VO.VOPORT", ".WIDTH", 8, 0, 3840, 3840 },
    { "MEDIACTRL.VO.VOPORT", ".HEIGHT", 8, 0, 2160, 2160 },
    { "MEDIACTRL.VO.VOPORT", ".ISPROGRESSIVE", 8, 0, 1, 1 },
    { "MEDIACTRL.VO.VOPORT", ".FRAMERATE", 8, 1, 120, 60 },
    { "MEDIACTRL.VO.VOPORT", ".OUTPUTAUDIO", 8, 0, 1, 1 },
    { "MEDIACTRL.VO.VOPORT", ".ISLOCALMAIN", 8, 0, 1, 1 },
    { "MEDIACTRL.VO.VOPORT", ".ISREMOTEMAIN", 8, 0, 1, 1 },
    { "MEDIACTRL.VO.VOPORT", ".ISAUX", 8, 0, 1, 1 },
    { "MEDIACTRL.VO.VOPORT", ".OUTPUTMODE", 8, 0, 9, 0 },
    { "MEDIACTRL.VO.LAYOUTMODE", nullptr, 0, 0, 1, 0 },
    { "MEDIACTRL.VO.VOPORT.ENABLE.", "", 6, 0, 1, 1 },
    { "Ai.DirectorEnableInExclusiveFunction", nullptr, 0, 0, 1, 0 },
    // the audio keys the microphone manager reads and watches
    { "AUDIO.MUTE", nullptr, 0, 0, 1, 0 },
    { "AUDIO.LINEIN_TYPE", nullptr, 0, 0, 1, 0 },
    { "AUDIO.OUTPUT_MODE", nullptr, 0, 0, 5, 0 },
    { "AUDIO.AUDIOIN_AEC", nullptr, 0, 0, 1, 0 },
};

TEST(ShippedConfigTest, EveryMediaControlKeyHoldsItsDefaultAndItsRange)
{
    TempDir tmp;
    // No text is passed, so the keys come from the shipped defaults and not from the list at the
    // top.
    StageRoot(tmp);
    ExpectChildPasses([&] {
        uint16_t logId = StartMediaConfig(tmp);
        size_t keys = 0;
        for (const Family &f : kShipped) {
            std::vector<std::string> names;
            if (f.suffix == nullptr) {
                names.push_back(f.prefix);
            } else {
                for (unsigned i = 0; i < f.indexes; i++) {
                    names.push_back(f.prefix + std::to_string(i) + f.suffix);
                }
            }
            for (const std::string &key : names) {
                keys++;
                // The default has to show in three ways before anything is written: as text, as a
                // checked number and as the service's own default.
                EXPECT_EQ(std::to_string(f.def), MediaConfigGetValue(key)) << key;
                EXPECT_EQ(f.def, MediaConfigGetIntValue(key)) << key;
                EXPECT_EQ(f.def, MediaConfigGetDefaultValue(key)) << key;
                // the service holds the range too
                EXPECT_NE(0u, MediaConfigSetValue(key, std::to_string(f.max + 1))) << key;
                EXPECT_NE(0u, MediaConfigSetValue(key, std::to_string(f.min - 1))) << key;
                // For a width 3841 and -1 were refused just before, and 3840 is taken. The maximum
                // must also pass media control's own check, or the next read would give the
                // default.
                EXPECT_EQ(0u, MediaConfigSetValue(key, std::to_string(f.max))) << key;
                EXPECT_EQ(f.max, MediaConfigGetIntValue(key)) << key;
            }
        }
        // 17 single keys, 6 input families of 16, 10 output families of 8 and the 6 output enable
        // keys: 17 + 96 + 80 + 6 = 199. Adding a row to the table changes this number.
        EXPECT_EQ(199u, keys);
        std::string log = LogText(tmp, logId);
        // No read fell outside media control's table, neither at the default nor at the maximum,
        // so its ranges agree with those of the service.
        EXPECT_EQ(0u, Count(log, "Get isErr:")) << log;
    });
}

// The microphone chosen by name: no name in a fresh install, and a device
// name is stored and read back.
TEST(ShippedConfigTest, MicrophoneSelectionNameIsATextKey)
{
    TempDir tmp;
    StageRoot(tmp);
    ExpectChildPasses([&] {
        (void)StartMediaConfig(tmp);
        const std::string key = "MEDIACTRL.MIC.SELECT.NAME";
        // An unknown key would read as empty too; the write that succeeds next shows that this one
        // exists.
        EXPECT_EQ("", MediaConfigGetValue(key));
        EXPECT_EQ(0u, MediaConfigSetValue(key, "LINE IN"));
        EXPECT_EQ("LINE IN", MediaConfigGetValue(key));
        // 512 bytes are below the 1023 at which media control cuts a value, so the full text goes
        // out and the refusal comes from the service.
        EXPECT_NE(0u, MediaConfigSetValue(key, std::string(512, 'm'))) << "longer than a device name";
        EXPECT_EQ("LINE IN", MediaConfigGetValue(key));
    });
}

}  // namespace
