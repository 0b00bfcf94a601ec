// Prompt tones of the speaker manager against the real audio server and the
// engine stand-in: the 27 built-in tones loaded at registration, the test
// tone and the key-tone switch, user tones and the end-of-tone event.
#include <gtest/gtest.h>

#include <string.h>
#include <unistd.h>

#include <filesystem>

#include "audio_msg.h"
#include "media_json.h"
#include "media_modules.h"
#include "nuvi_audio.h"
#include "speaker_test_support.h"

namespace {

using namespace spk_test;
namespace fs = std::filesystem;

extern "C" int nuvi_mediacontrol_module_load(ModuleInterface::LoadInf* load);

// The order matters: a tone's id is its index plus 1. So "aitalk.wav" is 1, "test.wav" at index 22
// is 23, and "volume.wav" is 24. Inserting a name in the middle would shift all later ids.
const char* const kTones[SPEAKER_COMPOUND_COUNT] = {
    "aitalk.wav",      "button.wav", "capture_hint.wav", "dial.wav",  "dtmf.wav",  "finish.wav", "home.wav",
    "info.wav",        "manager.wav", "music.wav",       "mute.wav",  "notify_info.wav", "notify_warn.wav",
    "reboot.wav",      "ring.wav",   "ring1.wav",        "ring2.wav", "ring3.wav", "ring4.wav",  "ring5.wav",
    "snap.wav",        "start.wav",  "test.wav",         "volume.wav", "warn.wav", "hold.wav",   "sintone.wav",
};
// Ids of the button, home, info, manager, mute and volume tones, the ones held back while the test
// tone is active.
const int kKeyTones[] = {2, 7, 8, 9, 11, 24};

// Sets up one output device, loads the module through its real entry point and fetches the manager
// from the registry. The device is set first so that it is there when the manager starts. The
// result may be null, so callers assert on it before use.
SpeakerManager* Load(Rig& rig)
{
    OutDevice device;
    device.port = 0xBB000101u;
    device.name = "A";
    rig.SetOutputDevices({device});
    ModuleInterface::LoadInf load;
    EXPECT_EQ(0, nuvi_mediacontrol_module_load(&load));
    return dynamic_cast<SpeakerManager*>(Media::GetRegisterMedia(static_cast<int>(SPEAKER_MEDIA_ID)));
}

struct Record {
    int32_t id;
    std::string path;
};

// The compound records the server took, in order; each is exactly 260 bytes.
std::vector<Record> Loaded(Rig& rig)
{
    std::vector<Record> records;
    for (const std::string& data : rig.Got(MSG_FLASH_DATA)) {
        EXPECT_EQ(sizeof(SpeakerCompound), data.size());
        // The size check above doesn't end the function, so a record of the wrong size must be
        // skipped here or the memcpy could read past its end.
        if (data.size() != sizeof(SpeakerCompound)) {
            continue;
        }
        SpeakerCompound record;
        memcpy(&record, data.data(), sizeof(record));
        // strnlen stops at the end of the array, so a path that fills the field without a
        // terminator is still read within bounds.
        records.push_back(Record{record.id, std::string(record.path, strnlen(record.path, sizeof(record.path)))});
    }
    return records;
}

// (index, type) of every play request that reached the engine.
std::vector<std::pair<int, int>> Plays(Rig& rig)
{
    std::vector<std::pair<int, int>> plays;
    for (const EngineCall& call : rig.Calls(MSG_PLAY_COMPOUND)) {
        plays.emplace_back(call.arg1, call.arg2);
    }
    return plays;
}

// Lets the tests pass plain numbers, including 3, which the client refuses.
SpeakerOpt::CycleType Cycle(int value) { return static_cast<SpeakerOpt::CycleType>(value); }

// Plays reach the engine asynchronously: waits for count of them.
std::vector<std::pair<int, int>> WaitPlays(Rig& rig, size_t count)
{
    // A timeout fails the test but doesn't stop it, so the caller's comparison still shows which
    // plays did arrive.
    EXPECT_TRUE(rig.WaitForCalls(MSG_PLAY_COMPOUND, count));
    return Plays(rig);
}

// The path is made canonical because the tests compare whole strings and links in the temporary
// folder would make them differ. It throws if the folder does not exist yet, so it can be called
// only inside a child whose configuration is in place.
std::string ToneFolder() { return fs::canonical(ChildDir().file("cfg")).string() + "/audio/raw/"; }

// ---- the built-in tones ----

struct RootCase {
    const char* name;
    const char* cfgSub;  // the configuration root in the child's folder
    const char* tones;   // where the tones are, with "/" separators
};

// Runs the same check for each configuration root, once with a plain root and once with one
// written with a backslash.
class BuiltinTones : public ::testing::TestWithParam<RootCase> {};

// Follows the tones from registration to the audio server and on to the engine, and checks ids,
// paths and order at both ends.
TEST_P(BuiltinTones, RegistrationLoadsThe27TonesInIdOrder)
{
    const RootCase c = GetParam();
    InChild(
        [&](Rig& rig) {
            ASSERT_NE(nullptr, Load(rig));
            // The records arrive asynchronously; reading them before all 27 are there would give a
            // short list.
            ASSERT_TRUE(rig.Audio().WaitForGot(MSG_FLASH_DATA, SPEAKER_COMPOUND_COUNT));
            const std::string folder = fs::canonical(ChildDir().file(c.tones)).string() + "/audio/raw/";
            const std::vector<Record> records = Loaded(rig);
            // Has to be fatal, because the loop below indexes records up to the tone count.
            ASSERT_EQ(static_cast<size_t>(SPEAKER_COMPOUND_COUNT), records.size());
            for (int i = 0; i < SPEAKER_COMPOUND_COUNT; i++) {
                EXPECT_EQ(i + 1, records[i].id);
                EXPECT_EQ(folder + kTones[i], records[i].path);
                EXPECT_TRUE(nuvi::testing::FileExists(records[i].path)) << records[i].path;
            }
            // the engine gets the same records
            const uint32_t cmd = EngineCmd(MSG_FLASH_DATA);
            ASSERT_TRUE(rig.Audio().WaitForControls(cmd, SPEAKER_COMPOUND_COUNT));
            // Compares the raw bytes, so any change in order, id or path between the server and
            // the engine would show.
            EXPECT_EQ(rig.Got(MSG_FLASH_DATA), rig.Audio().ControlExts(cmd));
            EXPECT_FALSE(HasLog("NuviOmCustUtilGetCfgPath error!"));
        },
        c.cfgSub == nullptr ? std::string() : c.cfgSub);
}

// In the backslash case the root is given as "root\cfg" but the tones are expected under
// "root/cfg", so it passes only if the separator is converted. The case name becomes the suffix of
// the test name.
INSTANTIATE_TEST_SUITE_P(Roots, BuiltinTones,
                         ::testing::Values(RootCase{"plain", nullptr, "cfg"},
                                           RootCase{"backslash", "root\\cfg", "root/cfg"}),
                         [](const ::testing::TestParamInfo<RootCase>& info) { return info.param.name; });

// Reads fixed offsets of the plain 44-byte WAVE header: channels at 22, sample rate at 24, data
// size at 40. The last check, file size minus 44, also rules out extra chunks before or after the
// samples.
TEST(BuiltinToneFiles, AreShortMonoWavesAt48kHz)
{
    const char* build = getenv("NUVI_TEST_BINARY_DIR");
    ASSERT_NE(nullptr, build);
    for (const char* tone : kTones) {
        const std::string data = nuvi::testing::ReadFile(std::string(build) + "/config/audio/raw/" + tone);
        // Guards the reads below, the last of which ends at byte 44.
        ASSERT_GT(data.size(), 44u) << tone;
        EXPECT_EQ("RIFF", data.substr(0, 4));
        EXPECT_EQ("WAVE", data.substr(8, 4));
        uint16_t channels = 0;
        uint32_t rate = 0;
        uint32_t bytes = 0;
        memcpy(&channels, data.data() + 22, 2);
        memcpy(&rate, data.data() + 24, 4);
        memcpy(&bytes, data.data() + 40, 4);
        EXPECT_EQ(1, channels);
        EXPECT_EQ(48000u, rate);
        EXPECT_EQ(data.size() - 44, bytes);
    }
}

// ---- the test tone and key tones ----

TEST(SpeakerTestTone, BlocksKeyTonesUntilAnotherToneStopsIt)
{
    InChild([](Rig& rig) {
        SpeakerManager* manager = Load(rig);
        ASSERT_NE(nullptr, manager);
        RecordingObserver observer;
        observer.Listen(*manager, MediaObserverInfo::ObserverInfo());

        // Starting the test tone turns the diagnose status on, and that status is what blocks the
        // key tones in the loop.
        EXPECT_EQ(0u, manager->PlayCompound(SPEAKER_COMPOUND_TEST, Cycle(0), ""));
        EXPECT_TRUE(manager->GetDiagStatus());
        // Waits until the engine has the first play, so the later comparison starts from a known
        // entry.
        EXPECT_EQ(1, nuvi::testing::WaitFor([&] { return Plays(rig).size() == 1; }) ? 1 : 0);
        for (int id : kKeyTones) {
            SCOPED_TRACE(id);
            EXPECT_EQ(SPEAKER_FAIL, manager->PlayCompound(id, Cycle(0), ""));
            EXPECT_EQ(1u, CountLog(Format("play [%d] is blocked by audio test", id)));
        }
        // the test tone again stops the first play; then a tone that is no key tone ends the test
        EXPECT_EQ(0u, manager->PlayCompound(SPEAKER_COMPOUND_TEST, Cycle(1), ""));
        EXPECT_EQ(0u, manager->PlayCompound(4, Cycle(0), ""));
        EXPECT_FALSE(manager->GetDiagStatus());
        // Type 2 with index 0 is the stop request. The trace is: test tone, stop, test tone with
        // cycle 1, stop, tone 4. The six blocked key tones left no entry, so they never reached
        // the engine.
        EXPECT_EQ((std::vector<std::pair<int, int>>{{23, 0}, {0, 2}, {23, 1}, {0, 2}, {4, 0}}), WaitPlays(rig, 5));
        // Each start of the test tone reports 1 and each stop reports 0, so restarting it gives a
        // full off and on pair and not a second 1.
        EXPECT_EQ((std::vector<std::string>{"diagnose 0 1", "diagnose 0 0", "diagnose 0 1", "diagnose 0 0"}),
                  observer.Events());
        // and key tones play again
        EXPECT_EQ(0u, manager->PlayCompound(2, Cycle(0), ""));
        // The sixth play is the button tone, which shows that the block ended together with the
        // test.
        EXPECT_EQ(6u, WaitPlays(rig, 6).size());
    });
}

// The key-tone switch holds back five of the six key tones even though no test is running; the
// volume tone is exempt.
TEST(SpeakerKeyTones, WithTheSwitchOffOnlyTheVolumeTonePlays)
{
    InChild([](Rig& rig) {
        SpeakerManager* manager = Load(rig);
        ASSERT_NE(nullptr, manager);
        ASSERT_EQ(0u, manager->SetSpeakerMute(false, static_cast<SpeakerOpt::MuteType>(1)));
        // Confirms that the call above turned the stored switch off, since the expectations in the
        // loop depend on it.
        ASSERT_EQ(0, MediaConfigGetIntValue(SPEAKER_KEY_KEYTONEMODE));
        for (int id : kKeyTones) {
            SCOPED_TRACE(id);
            const bool plays = id == SPEAKER_COMPOUND_VOLUME;
            EXPECT_EQ(plays ? 0u : SPEAKER_FAIL, manager->PlayCompound(id, Cycle(0), ""));
            EXPECT_EQ(plays ? 0u : 1u, CountLog(Format("play [%d] is blocked by audio test", id)));
        }
        // a tone that is no key tone is not held back
        EXPECT_EQ(0u, manager->PlayCompound(12, Cycle(0), ""));
        // Tones 24 and 12 are the only plays expected, so the blocked ones were stopped before the
        // engine and not merely reported as failed.
        EXPECT_EQ((std::vector<std::pair<int, int>>{{24, 0}, {12, 0}}), WaitPlays(rig, 2));
    });
}

TEST(SpeakerTones, IdsOutsideTheTableAreRefused)
{
    InChild([](Rig& rig) {
        SpeakerManager* manager = Load(rig);
        ASSERT_NE(nullptr, manager);
        // 28 is the first id past the table, -1 lies below it, and 101 is the first user id, which
        // can't be played by number.
        for (int id : {28, -1, 101}) {
            SCOPED_TRACE(id);
            EXPECT_EQ(SPEAKER_FAIL, manager->PlayCompound(id, Cycle(0), ""));
            EXPECT_TRUE(HasLog(Format("compound id:%d is out of range :27", id)));
        }
        // 0 counts as valid; a play type the client refuses fails the play
        EXPECT_EQ(0u, manager->PlayCompound(0, Cycle(0), ""));
        // Id 5 is valid, so this failure comes from the play type and passes the range check
        // first. The client refuses it, and the final comparison shows no entry for it.
        EXPECT_EQ(SPEAKER_FAIL, manager->PlayCompound(5, Cycle(3), ""));
        EXPECT_TRUE(HasLog("speaker call api failed:0x1, id:5, type:3!"));
        EXPECT_EQ((std::vector<std::pair<int, int>>{{0, 0}}), WaitPlays(rig, 1));
    });
}

// Stopping has to clear the diagnose status as well as silence the tone; otherwise key tones would
// stay blocked.
TEST(SpeakerTones, StopCompoundEndsTheTest)
{
    InChild([](Rig& rig) {
        SpeakerManager* manager = Load(rig);
        ASSERT_NE(nullptr, manager);
        ASSERT_EQ(0u, manager->PlayCompound(SPEAKER_COMPOUND_TEST, Cycle(0), ""));
        EXPECT_EQ(0u, manager->StopCompound());
        EXPECT_FALSE(manager->GetDiagStatus());
        EXPECT_TRUE(HasLog("speaker stop succeed!"));
        // StopCompound sends the same request, index 0 with type 2, that is sent when another tone
        // replaces the test tone.
        EXPECT_EQ((std::vector<std::pair<int, int>>{{23, 0}, {0, 2}}), WaitPlays(rig, 2));
    });
}

// ---- user tones ----

TEST(SpeakerUserTones, APathIsLoadedOnceAndPlaysUnderItsOwnId)
{
    InChild([](Rig& rig) {
        SpeakerManager* manager = Load(rig);
        ASSERT_NE(nullptr, manager);
        // Waiting for the 27 built-in records first means that record 28 can only be the user
        // tone.
        ASSERT_TRUE(rig.Audio().WaitForGot(MSG_FLASH_DATA, SPEAKER_COMPOUND_COUNT));
        RecordingObserver observer;
        observer.Listen(*manager, MediaObserverInfo::ObserverInfo());
        const std::string path = ToneFolder() + "user.wav";
        fs::copy_file(ToneFolder() + "ring.wav", path);

        // The path takes precedence over the id: 3 is passed, but the engine is asked for 101, the
        // first user id. The second call differs only in its cycle type and reuses 101 without
        // another load.
        EXPECT_EQ(0u, manager->PlayCompound(3, Cycle(0), path));
        EXPECT_EQ(0u, manager->PlayCompound(3, Cycle(1), path));
        EXPECT_TRUE(HasLog(Format("load user compound id[%d] path[%s]", 101, path.c_str())));
        ASSERT_TRUE(rig.Audio().WaitForGot(MSG_FLASH_DATA, SPEAKER_COMPOUND_COUNT + 1));
        const std::vector<Record> records = Loaded(rig);
        // 27 built-in records plus one, although the path was played twice.
        ASSERT_EQ(static_cast<size_t>(SPEAKER_COMPOUND_COUNT + 1), records.size());
        EXPECT_EQ(101, records.back().id);
        EXPECT_EQ(path, records.back().path);
        EXPECT_EQ((std::vector<std::pair<int, int>>{{101, 0}, {101, 1}}), WaitPlays(rig, 2));

        // the end of a user tone carries its path, of a built-in one none
        int32_t id = 101;
        // The event data is a pointer to the id of the tone that ended. The test calls the handler
        // directly and so doesn't wait for a tone to finish.
        manager->NotifyEvent(5, &id);
        id = 4;
        manager->NotifyEvent(5, &id);
        const std::vector<std::string> events = observer.Events();
        ASSERT_EQ(2u, events.size());
        MediaJson first;
        // The observer stores each event with a leading word, which must be cut off before the
        // rest can be parsed as JSON.
        ASSERT_EQ(0, GetJsonValue(events[0].substr(strlen("business ")), first));
        EXPECT_EQ(7, first["event"].AsInt());
        EXPECT_EQ(path, first["data"].AsString());
        MediaJson second;
        ASSERT_EQ(0, GetJsonValue(events[1].substr(strlen("business ")), second));
        EXPECT_EQ("", second["data"].AsString());
    });
}

TEST(SpeakerUserTones, PathsOutsideTheToneFolderAreRefused)
{
    InChild([](Rig& rig) {
        SpeakerManager* manager = Load(rig);
        ASSERT_NE(nullptr, manager);
        ASSERT_TRUE(rig.Audio().WaitForGot(MSG_FLASH_DATA, SPEAKER_COMPOUND_COUNT));
        const std::string outside = ChildDir().file("outside.wav");
        fs::copy_file(ToneFolder() + "ring.wav", outside);
        // The link's own path lies in the tone folder and only its target is outside, so comparing
        // the path text alone would accept it.
        fs::create_symlink(outside, ToneFolder() + "link.wav");
        // The last case adds 300 characters to the folder name, more than a whole 260-byte record
        // can hold.
        const std::string cases[] = {
            outside,                                 // elsewhere
            ToneFolder() + "../../outside.wav",      // up and out
            ToneFolder() + "link.wav",               // a link that leads out
            ToneFolder() + "missing.wav",            // nothing there
            ToneFolder() + std::string(300, 'a'),    // too long
        };
        for (const std::string& path : cases) {
            SCOPED_TRACE(path);
            // The id is 0, which counts as valid on its own, so each refusal can come only from
            // the path.
            EXPECT_EQ(SPEAKER_FAIL, manager->PlayCompound(0, Cycle(0), path));
        }
        EXPECT_TRUE(HasLog("path is too long"));
        EXPECT_TRUE(HasLog(Format("user compound path[%s] is not in the tone folder", outside.c_str())));
        // nothing was loaded or played, and the next tone still gets the first user id
        const std::string inside = ToneFolder() + "inside.wav";
        // The content is the same as that of the refused file, so only its place makes the
        // difference.
        fs::copy_file(outside, inside);
        EXPECT_EQ(0u, manager->PlayCompound(0, Cycle(0), inside));
        // Id 101 shows that none of the five refused paths used up a user id.
        EXPECT_EQ((std::vector<std::pair<int, int>>{{101, 0}}), WaitPlays(rig, 1));
        ASSERT_TRUE(rig.Audio().WaitForGot(MSG_FLASH_DATA, SPEAKER_COMPOUND_COUNT + 1));
        EXPECT_EQ(static_cast<size_t>(SPEAKER_COMPOUND_COUNT + 1), Loaded(rig).size());
    });
}

// A file that passes the folder check but is refused by the client must not use up an id:
// "notes.txt" is tried as 101 and fails, and "later.wav" then plays as 101 and not as 102.
TEST(SpeakerUserTones, AFailedLoadGivesItsIdBack)
{
    InChild([](Rig& rig) {
        SpeakerManager* manager = Load(rig);
        ASSERT_NE(nullptr, manager);
        // the client takes only ".wav" files
        const std::string text = ToneFolder() + "notes.txt";
        nuvi::testing::WriteFile(text, "x");
        EXPECT_EQ(SPEAKER_FAIL, manager->PlayCompound(0, Cycle(0), text));
        EXPECT_TRUE(HasLog(Format("load compound Id:[%d] path[%s] failed:[%#x]!", 101, text.c_str(), 1u)));
        const std::string wav = ToneFolder() + "later.wav";
        fs::copy_file(ToneFolder() + "ring.wav", wav);
        EXPECT_EQ(0u, manager->PlayCompound(0, Cycle(0), wav));
        EXPECT_EQ((std::vector<std::pair<int, int>>{{101, 0}}), WaitPlays(rig, 1));
    });
}

}  // namespace
