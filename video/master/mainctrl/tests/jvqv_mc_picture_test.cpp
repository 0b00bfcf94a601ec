// Pictures VCTL reads from files on a client's behalf: the image check and
// the dynamic wallpaper. Only files whose real path lies under the client's
// allowed folders reach the input/output control, by their resolved path.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "jvqv_mc_test_support.h"

namespace {

using mctest::Answer;
using mctest::Bytes;
using mctest::Engine;
using mctest::TheFakes;
using nuvi::testing::ExpectChildPasses;
namespace fs = std::filesystem;

// The two requests carry their paths differently: 0x8e passes the address of a path as a number
// and a 28-byte requirement as data, while 0x65 holds both paths inside its 2048-byte record.
constexpr u16 kVerifyImage = 0x8e;
constexpr u16 kWallpaper = 0x65;

// Under the engine's roots: the configuration root cfg/ with pictures, the
// data root's pictures data/media, a folder outside, and links both ways.
struct Pictures {
    // Each test builds this before Init, so the folder tree and the data root variable are in
    // place when the engine starts. The engine is held by reference and must outlive this object.
    explicit Pictures(Engine &engine) : e(engine)
    {
        for (const char *d : { "cfg/pics/sub", "data/media", "other" }) {
            fs::create_directories(e.tmp.file(d));
        }
        // The contents are just three bytes, because with the recording fakes in place the cases
        // compare paths and never need a decodable picture.
        for (const char *f : { "cfg/pics/a.yuv", "cfg/pics/b.yuv", "data/media/c.yuv", "other/x.yuv" }) {
            nuvi::testing::WriteFile(e.tmp.file(f), "yuv");
        }
        // By name out.yuv and otherdir lie inside an allowed folder but resolve to the outside, so
        // a check of the name alone would accept them. The link in.yuv goes from one allowed
        // folder into the other and has to be accepted under its target's path.
        fs::create_symlink(e.tmp.file("other/x.yuv"), e.tmp.file("cfg/pics/out.yuv"));
        fs::create_symlink(e.tmp.file("other"), e.tmp.file("cfg/pics/otherdir"));
        fs::create_symlink(e.tmp.file("cfg/pics/a.yuv"), e.tmp.file("data/media/in.yuv"));
        // The last argument 1 replaces a value inherited from the environment, which would
        // otherwise point the data root away from this tree.
        EXPECT_EQ(0, setenv("NUVI_DATA_ROOT", e.tmp.file("data").c_str(), 1));
    }
    std::string Path(const char *name) const { return e.tmp.file(name); }
    // fs::canonical throws for a path that does not exist, so call this only for files created
    // above. It also resolves links in the temporary folder's own path, which keeps the expected
    // strings equal to fully resolved ones.
    std::string Real(const char *name) const { return fs::canonical(e.tmp.file(name)).string(); }
    Engine &e;
};

// The path cases shared by both requests; real is "" where refused.
struct PathCase {
    const char *name;
    std::string path;
    std::string real;
};

std::vector<PathCase> PathCases(const Pictures &p)
{
    // The two dot-dot cases differ in where they end: sub/../b.yuv comes back to cfg/pics, while
    // cfg/pics/../../other/x.yuv climbs two levels to the engine's root and goes down into other.
    return {
        { "inside the configuration root", p.Path("cfg/pics/a.yuv"), p.Real("cfg/pics/a.yuv") },
        { "data pictures", p.Path("data/media/c.yuv"), p.Real("data/media/c.yuv") },
        { "dot-dot staying inside", p.Path("cfg/pics/sub/../b.yuv"), p.Real("cfg/pics/b.yuv") },
        { "link to a picture inside", p.Path("data/media/in.yuv"), p.Real("cfg/pics/a.yuv") },
        { "outside", p.Path("other/x.yuv"), "" },
        { "dot-dot escape", p.Path("cfg/pics/../../other/x.yuv"), "" },
        { "link pointing out", p.Path("cfg/pics/out.yuv"), "" },
        { "through a linked folder", p.Path("cfg/pics/otherdir/x.yuv"), "" },
        { "missing", p.Path("cfg/pics/none.yuv"), "" },
        { "system file", "/etc/hostname", "" },
    };
}

// The request carries only the number, not the characters, so the string behind it must stay alive
// and unchanged until Sync has returned.
u64 AddressOf(const char *s)
{
    return static_cast<u64>(reinterpret_cast<uintptr_t>(s));
}

// The left name starts at byte 0 and the right one at 1024. The zero fill terminates shorter
// names; a name of 1024 bytes or more is cut to its field and leaves no terminator in it.
Bytes WallpaperRecord(const std::string &left, const std::string &right)
{
    Bytes rec(2048, 0);
    std::memcpy(rec.data(), left.data(), std::min<size_t>(left.size(), 1024));
    std::memcpy(rec.data() + 1024, right.data(), std::min<size_t>(right.size(), 1024));
    return rec;
}

TEST(McPictureTest, VerifyImageHandsOnOnlyResolvedPathsInsideTheFolders)
{
    ExpectChildPasses([] {
        Engine engine;
        Pictures pics(engine);
        ASSERT_EQ(0u, engine.Init().result);
        // Read as little-endian words these 28 bytes are 16, 1920, 16, 1080, 8, 10 and 5, for
        // instance 128 + 7 * 256 = 1920. The varied values let the comparison at the end of the
        // loop notice altered bytes.
        const Bytes req = { 16, 0, 0, 0, 128, 7, 0, 0, 16, 0, 0, 0, 56, 4, 0, 0, 8, 0, 0, 0, 10, 0, 0, 0, 5, 0, 0, 0 };
        for (const PathCase &c : PathCases(pics)) {
            {
                // The inner block releases the lock before Sync. The fakes' records are filled
                // while the request runs, so holding the mutex across the call could block the
                // side that answers it.
                std::lock_guard<std::mutex> lock(TheFakes().mutex);
                TheFakes().verifiedImages.clear();
            }
            const Answer a = engine.Sync(kVerifyImage, req, AddressOf(c.path.c_str()));
            ASSERT_TRUE(a.ok) << c.name;
            // This lock lasts to the end of the iteration, and continue releases it too, so the
            // next round can lock the non-recursive mutex again.
            std::lock_guard<std::mutex> lock(TheFakes().mutex);
            if (c.real.empty()) {
                // A refusal needs both signs: the answer 1, and an empty list proving that the
                // path never got as far as the picture check.
                EXPECT_EQ(1u, a.result) << c.name;
                EXPECT_TRUE(TheFakes().verifiedImages.empty()) << c.name;
                continue;
            }
            EXPECT_EQ(0u, a.result) << c.name;
            ASSERT_EQ(1u, TheFakes().verifiedImages.size()) << c.name;
            // The recorded path must be the resolved one, not the one sent: for data/media/in.yuv
            // the fake has to see cfg/pics/a.yuv.
            EXPECT_EQ(c.real, TheFakes().verifiedImages[0].first) << c.name;
            EXPECT_EQ(req, TheFakes().verifiedImages[0].second) << c.name;
        }
    });
}

TEST(McPictureTest, VerifyImageRefusesWhatItCannotReadSafely)
{
    ExpectChildPasses([] {
        Engine engine;
        Pictures pics(engine);
        ASSERT_EQ(0u, engine.Init().result);
        const std::string good = pics.Path("cfg/pics/a.yuv");
        // PATH_MAX bytes without a terminator among them.
        const std::string unterminated(PATH_MAX, 'a');
        // Each case spoils one thing and keeps the rest valid. Lengths 27 and 29 lie on either
        // side of the accepted 28, so only an exact match passes. The unterminated string has its
        // own terminator right behind the PATH_MAX bytes, beyond what a reader bound to that
        // length looks at.
        const struct {
            const char *name;
            Bytes data;
            u64 address;
        } cases[] = {
            { "null path", Bytes(28, 0), 0 },
            { "unterminated path", Bytes(28, 0), AddressOf(unterminated.c_str()) },
            { "no requirement", {}, AddressOf(good.c_str()) },
            { "short requirement", Bytes(27, 0), AddressOf(good.c_str()) },
            { "long requirement", Bytes(29, 0), AddressOf(good.c_str()) },
        };
        for (const auto &c : cases) {
            const Answer a = engine.Sync(kVerifyImage, c.data, c.address);
            ASSERT_TRUE(a.ok) << c.name;
            EXPECT_EQ(1u, a.result) << c.name;
        }
        {
            std::lock_guard<std::mutex> lock(TheFakes().mutex);
            EXPECT_TRUE(TheFakes().verifiedImages.empty());
        }
        // The input/output control's verdict is the answer.
        TheFakes().pictureResult = 7;
        // The fake's 7 comes back as 1, not as 7. A refused path also answers 1, so the path has
        // to be a good one for the verdict to be what is tested.
        EXPECT_EQ(1u, engine.Sync(kVerifyImage, Bytes(28, 0), AddressOf(good.c_str())).result);
        // Without the recording fakes the input/output control's own image check runs: it allows no format
        // under the all-zero requirement and fails.
        const JvqvMcVio none = {};
        JvqvMcSetVio(&none);
        EXPECT_EQ(1u, engine.Sync(kVerifyImage, Bytes(28, 0), AddressOf(good.c_str())).result);
    });
}

TEST(McPictureTest, WallpaperFilesMustResolveInsideTheFolders)
{
    ExpectChildPasses([] {
        Engine engine;
        Pictures pics(engine);
        ASSERT_EQ(0u, engine.Init().result);
        // The partner file is valid, so a refusal can only come from the file under test. One bad
        // side has to refuse the whole record.
        const std::string good = pics.Path("cfg/pics/b.yuv");
        for (const PathCase &c : PathCases(pics)) {
            // The checked file on either side.
            for (bool left : { true, false }) {
                {
                    std::lock_guard<std::mutex> lock(TheFakes().mutex);
                    TheFakes().wallpapers.clear();
                }
                const Bytes rec = left ? WallpaperRecord(c.path, good) : WallpaperRecord(good, c.path);
                const Answer a = engine.Sync(kWallpaper, rec);
                ASSERT_TRUE(a.ok) << c.name;
                std::lock_guard<std::mutex> lock(TheFakes().mutex);
                if (c.real.empty()) {
                    // A refused path answers 2 here, whereas the image check answers 1 for the
                    // same path.
                    EXPECT_EQ(2u, a.result) << c.name << (left ? " left" : " right");
                    EXPECT_TRUE(TheFakes().wallpapers.empty()) << c.name;
                    continue;
                }
                EXPECT_EQ(0u, a.result) << c.name;
                ASSERT_EQ(1u, TheFakes().wallpapers.size()) << c.name;
                const std::string other = pics.Real("cfg/pics/b.yuv");
                // The sides must not be swapped: with in.yuv on the left the recorded pair is
                // a.yuv, b.yuv, and with it on the right b.yuv, a.yuv.
                EXPECT_EQ(left ? c.real : other, TheFakes().wallpapers[0].first) << c.name;
                EXPECT_EQ(left ? other : c.real, TheFakes().wallpapers[0].second) << c.name;
            }
        }
    });
}

TEST(McPictureTest, WallpaperRefusesBadRecordsAndPassesTheVerdict)
{
    ExpectChildPasses([] {
        Engine engine;
        Pictures pics(engine);
        ASSERT_EQ(0u, engine.Init().result);
        const std::string good = pics.Path("cfg/pics/a.yuv");
        // A real path longer than the input/output control's 255-character names.
        const std::string deep = pics.Path("cfg/pics/") + std::string(200, 'd');
        fs::create_directories(deep);
        // The length is split over a folder and a file because common file systems limit a single
        // name to 255 bytes. 200 + 1 + 104 gives 305 characters even before the root is added.
        const std::string longName = deep + "/" + std::string(100, 'f') + ".yuv";
        nuvi::testing::WriteFile(longName, "yuv");
        Bytes unterminated = WallpaperRecord(good, good);
        // This overwrites the whole left field, including its zero fill, and leaves the right name
        // valid.
        std::memset(unterminated.data(), 'a', 1024);
        // Result 2 marks a record or name that is refused as such. The last case gets 1 instead,
        // since its file exists inside an allowed folder and fails only on its length.
        const struct {
            const char *name;
            Bytes data;
            u16 result;
        } cases[] = {
            { "no record", {}, 2 },
            { "short record", Bytes(2047, 0), 2 },
            { "left empty", WallpaperRecord("", good), 2 },
            { "right empty", WallpaperRecord(good, ""), 2 },
            { "line break in a name", WallpaperRecord(good + "\n", good), 2 },
            { "unterminated name", unterminated, 2 },
            { "real path too long", WallpaperRecord(good, longName), 1 },
        };
        for (const auto &c : cases) {
            const Answer a = engine.Sync(kWallpaper, c.data);
            ASSERT_TRUE(a.ok) << c.name;
            EXPECT_EQ(c.result, a.result) << c.name;
        }
        {
            // The list was never cleared, so it being empty covers all the cases above, the one
            // answered with 1 included.
            std::lock_guard<std::mutex> lock(TheFakes().mutex);
            EXPECT_TRUE(TheFakes().wallpapers.empty());
        }
        // The same valid record is sent twice and only the fake's verdict changes, so the answers
        // 1 and 0 come from it. Using one file for both sides is allowed.
        TheFakes().pictureResult = 1;
        EXPECT_EQ(1u, engine.Sync(kWallpaper, WallpaperRecord(good, good)).result);
        TheFakes().pictureResult = 0;
        EXPECT_EQ(0u, engine.Sync(kWallpaper, WallpaperRecord(good, good)).result);
    });
}

}  // namespace
