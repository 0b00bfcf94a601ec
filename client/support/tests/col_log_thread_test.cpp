// The log worker on real files in the test HOME: the log package and the
// upload archive read back by Python's zipfile, the large-file parts, the
// system fact files, links that lead out of the log folder, and runs whose
// folders lie on small file systems (tmpfs in this program's own mount
// namespace) that fill up.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QRegularExpression>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "col_log_thread.h"
#include "nuvi_testing.h"
#include "support_test_util.h"

namespace fs = std::filesystem;
using nuvi::testing::FileExists;
using nuvi::testing::ReadFile;
using nuvi::testing::TempDir;
using support_test::Put;
using support_test::Tree;
using support_test::ZipEntries;

MOUNT_NAMESPACE_PREINIT();

namespace {

constexpr unsigned long kRunBoundMs = 120000;
constexpr long kMiB = 1048576;

std::string Logs()
{
    return ColLogThread::clientLogPath().toStdString();
}

// Runs the worker once on its thread; the number of finish signals that
// reached this thread, the last one's outcome in ok.
int RunOnce(ColLogThread &worker, bool *ok = nullptr)
{
    int finished = 0;
    QObject context;
    QObject::connect(
        &worker, &ColLogThread::signalCollectFinish, &context,
        [&finished, ok](bool written) {
            ++finished;
            if (ok != nullptr) {
                *ok = written;
            }
        },
        Qt::QueuedConnection);
    worker.start();
    EXPECT_TRUE(worker.wait(kRunBoundMs));
    QCoreApplication::processEvents();
    return finished;
}

std::vector<std::string> FilesIn(const std::string &folder)
{
    std::vector<std::string> names;
    for (const auto &[name, content] : Tree(folder, true)) {
        names.push_back(name);
    }
    return names;
}

int Mode(const std::string &path)
{
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 07777) : -1;
}

class LogWorker : public ::testing::Test {
protected:
    void SetUp() override { support_test::ResetLogRoot(); }
};

}  // namespace

// The package holds every file of the log folder below nuvilog/ and those of
// FqzLog a second time below FqzLog/, byte for byte: hidden files, folders
// and links out of the log folder stay out, a link to a log file inside it
// comes as that file, a file above the split size comes whole.
TEST_F(LogWorker, PackageHoldsTheLogFolderAndFqzLogAgainByteForByte)
{
    TempDir outside;
    Put(outside.file("secret.txt"), "outside secret\n");
    ASSERT_EQ(0, mkdir(outside.file("dir").c_str(), 0700));
    Put(outside.file("dir/secret2.txt"), "outside secret two\n");

    const std::string logs = Logs();
    Put(logs + "/sdk/nuvi_sdk.log", "sdk line 1\nsdk line 2\n");
    Put(logs + "/media/core.dmp", std::string("\0\1\2\377binary\0tail", 15));
    Put(logs + "/FqzLog/fqz.log", "fqz\n");
    Put(logs + "/FqzLog/deep/x.txt", "deep x");
    Put(logs + "/empty.log", "");
    Put(logs + "/.hidden.log", "hidden\n");
    support_test::WriteSized(logs + "/big.log", COL_LOG_LARGE_FILE_BYTES + 1, 1);
    fs::create_symlink(logs + "/sdk/nuvi_sdk.log", logs + "/inside-link.log");
    fs::create_symlink(outside.file("secret.txt"), logs + "/outside-link.log");
    fs::create_symlink(outside.file("dir"), logs + "/outside-dir");
    fs::create_symlink(outside.file("secret.txt"), logs + "/FqzLog/escape.log");
    fs::create_symlink("../../", logs + "/FqzLog/loop");

    ColLogThread worker;
    EXPECT_EQ(0, worker.mode());
    bool ok = false;
    EXPECT_EQ(1, RunOnce(worker, &ok));
    EXPECT_TRUE(ok);

    const std::string packages = ColLogThread::packagePath().toStdString();
    const std::vector<std::string> made = FilesIn(packages);
    ASSERT_EQ(1u, made.size());
    EXPECT_EQ(packages + "/" + made[0], worker.packageFile().toStdString());
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^PontivarLog_\\d{4}-\\d\\d-\\d\\d_\\d\\d_\\d\\d_\\d\\d_\\d{3}\\.zip$"))
                    .match(QString::fromStdString(made[0]))
                    .hasMatch())
        << made[0];
    EXPECT_EQ(0750, Mode(packages));
    EXPECT_FALSE(FileExists(ColLogThread::stagingPath().toStdString()));

    std::map<std::string, std::string> expected;
    for (const auto &[name, content] : Tree(logs, false)) {
        expected["nuvilog/" + name] = content;
        if (name.rfind("FqzLog/", 0) == 0) {
            expected[name] = content;
        }
    }
    expected["nuvilog/inside-link.log"] = ReadFile(logs + "/sdk/nuvi_sdk.log");
    for (const char *fact : {"nuvilog/cat_cpuinfo.txt", "nuvilog/cat_.kyinfo.txt", "nuvilog/cat_os-version.txt"}) {
        EXPECT_EQ(1u, expected.count(fact)) << fact;
    }

    std::map<std::string, std::string> entries = ZipEntries(packages + "/" + made[0]);
    // The client log grows while the run writes to it.
    ASSERT_EQ(1u, entries.count("nuvilog/Pontivar.log"));
    const std::string nowLog = expected["nuvilog/Pontivar.log"];
    EXPECT_EQ(0u, nowLog.rfind(entries["nuvilog/Pontivar.log"], 0));
    entries.erase("nuvilog/Pontivar.log");
    expected.erase("nuvilog/Pontivar.log");

    std::vector<std::string> names, wanted;
    for (const auto &e : entries) {
        names.push_back(e.first);
    }
    for (const auto &e : expected) {
        wanted.push_back(e.first);
    }
    EXPECT_EQ(wanted, names);
    for (const auto &[name, content] : expected) {
        EXPECT_TRUE(entries[name] == content) << name << " differs";
    }
    EXPECT_EQ(static_cast<size_t>(COL_LOG_LARGE_FILE_BYTES + 1), entries["nuvilog/big.log"].size());
    for (const auto &[name, content] : entries) {
        EXPECT_EQ(std::string::npos, content.find("outside secret")) << name;
    }
}

// An upload-mode run packs the package folder as it is into the upload
// archive and makes no package of its own; without a path it writes no
// archive and still finishes.
TEST_F(LogWorker, UploadModePacksThePackageFolderOnly)
{
    const std::string packages = ColLogThread::packagePath().toStdString();
    Put(packages + "/PontivarLog_2027-01-01_10_00_00_000.zip", std::string("PK\3\4 earlier\0", 14));
    Put(packages + "/problem.txt", "The share stops after a minute.");
    Put(Logs() + "/sdk.log", "sdk\n");
    const std::map<std::string, std::string> before = Tree(packages, true);

    ColLogThread worker;
    worker.setMode(1);
    const std::string archive = ColLogThread::uploadPath().toStdString() + "PontivarLog_up.zip";
    worker.setUploadZipPath(QString::fromStdString(archive));
    bool ok = false;
    EXPECT_EQ(1, RunOnce(worker, &ok));
    EXPECT_TRUE(ok);
    EXPECT_EQ(before, ZipEntries(archive));
    EXPECT_EQ(before, Tree(packages, true));
    EXPECT_EQ(0750, Mode(ColLogThread::uploadPath().toStdString()));
    EXPECT_FALSE(FileExists(ColLogThread::stagingPath().toStdString()));

    worker.setUploadZipPath(QString());
    EXPECT_EQ(1, RunOnce(worker, &ok));
    EXPECT_FALSE(ok);
    EXPECT_EQ(std::vector<std::string>{"PontivarLog_up.zip"}, FilesIn(ColLogThread::uploadPath().toStdString()));
}

// Without a client log folder nothing is staged: the package is a valid
// archive without entries, and the run finishes. A log folder reached
// through a link is packed as the folder.
TEST_F(LogWorker, MissingOrLinkedLogFolder)
{
    const std::string logs = Logs();
    const std::string away = logs + ".away";
    const std::string packages = ColLogThread::packagePath().toStdString();
    Put(logs + "/sdk.log", "sdk\n");
    ASSERT_EQ(0, rename(logs.c_str(), away.c_str()));
    for (const bool linked : {false, true}) {
        SCOPED_TRACE(linked);
        fs::remove_all(packages);
        if (linked) {
            fs::create_symlink(away, logs);
        }
        ColLogThread worker;
        EXPECT_EQ(1, RunOnce(worker));
        const std::vector<std::string> made = FilesIn(packages);
        ASSERT_EQ(1u, made.size());
        const auto entries = ZipEntries(packages + "/" + made[0]);
        if (linked) {
            EXPECT_EQ("sdk\n", entries.at("nuvilog/sdk.log"));
        } else {
            EXPECT_TRUE(entries.empty());
        }
        fs::remove(logs);
    }
    ASSERT_EQ(0, rename(away.c_str(), logs.c_str()));
}

// Destroying the worker during a run waits for the run's end: the package
// is whole and the staging folder gone when the destructor returns.
TEST_F(LogWorker, DestructionDuringARunWaitsForItsEnd)
{
    for (int i = 0; i < 4; ++i) {
        support_test::WriteSized(Logs() + "/part" + std::to_string(i) + ".log", 10 * kMiB, i);
    }
    auto worker = std::make_unique<ColLogThread>();
    worker->start();
    ASSERT_TRUE(nuvi::testing::WaitFor([&]() { return worker->isRunning(); }));
    worker.reset();
    EXPECT_FALSE(FileExists(ColLogThread::stagingPath().toStdString()));
    const std::string packages = ColLogThread::packagePath().toStdString();
    const std::vector<std::string> made = FilesIn(packages);
    ASSERT_EQ(1u, made.size());
    EXPECT_EQ(static_cast<size_t>(10 * kMiB), ZipEntries(packages + "/" + made[0])["nuvilog/part3.log"].size());
}

// A file is cut into parts of 15 MiB named <base>_<n>.<suffix> whose
// concatenation is the file; the file itself goes.
TEST(LargeFileParts, PartsConcatenateToTheFile)
{
    struct Row {
        long size;
        std::vector<long> parts;
    };
    const Row rows[] = {
        {COL_LOG_LARGE_FILE_BYTES + 1, {COL_LOG_PART_BYTES, COL_LOG_LARGE_FILE_BYTES + 1 - COL_LOG_PART_BYTES}},
        {40 * kMiB, {15 * kMiB, 15 * kMiB, 10 * kMiB}},
        {COL_LOG_PART_BYTES, {COL_LOG_PART_BYTES}},
    };
    ColLogThread worker;
    for (const Row &r : rows) {
        SCOPED_TRACE(r.size);
        TempDir dir;
        const std::string file = dir.file("a.log");
        support_test::WriteSized(file, r.size, static_cast<int>(r.size));
        const std::string whole = ReadFile(file);
        EXPECT_TRUE(worker.dealLargeFileWrite(QString::fromStdString(file), QStringLiteral("log")));
        EXPECT_FALSE(FileExists(file));
        std::string joined;
        std::vector<std::string> names;
        for (size_t n = 1; n <= r.parts.size(); ++n) {
            const std::string part = dir.file("a_" + std::to_string(n) + ".log");
            EXPECT_EQ(r.parts[n - 1], nuvi::testing::FileSize(part)) << part;
            joined += ReadFile(part);
            names.push_back("a_" + std::to_string(n) + ".log");
        }
        EXPECT_EQ(names, FilesIn(dir.path()));
        EXPECT_TRUE(joined == whole);
    }
    EXPECT_FALSE(worker.dealLargeFileWrite(QStringLiteral("/nonexistent/a.log"), QStringLiteral("log")));
}

// Only regular files above 20 MiB directly in the folder are cut; a file of
// exactly 20 MiB and files in subfolders stay whole. A file without a
// suffix is cut beside itself even when a folder name holds a dot.
TEST(LargeFileParts, OnlyLargerFilesAtTheTopAreCut)
{
    TempDir dir;
    const std::string top = dir.file("with.dot");
    support_test::WriteSized(top + "/exact.log", COL_LOG_LARGE_FILE_BYTES, 1);
    support_test::WriteSized(top + "/README", COL_LOG_LARGE_FILE_BYTES + 1, 2);
    support_test::WriteSized(top + "/sub/deep.log", COL_LOG_LARGE_FILE_BYTES + 1, 3);
    ColLogThread worker;
    EXPECT_TRUE(worker.dealLargeFiles(QString::fromStdString(top)));
    EXPECT_EQ((std::vector<std::string>{"README_1.", "README_2.", "exact.log", "sub/deep.log"}), FilesIn(top));
    EXPECT_EQ((std::vector<std::string>{"with.dot/README_1.", "with.dot/README_2.", "with.dot/exact.log",
                                        "with.dot/sub/deep.log"}),
              FilesIn(dir.path()));
    EXPECT_FALSE(worker.dealLargeFiles(QString::fromStdString(dir.file("missing"))));
}

// A fact file holds the source's lines joined with "\n"; a missing source
// gives none. The three system facts are there under their names, each
// from its first source that exists: a source this system lacks is read
// from its equivalent here, so the OS version comes from os-release on
// Debian.
TEST_F(LogWorker, FactFilesHoldTheSourceLines)
{
    struct Row {
        const char *name;
        std::string content;
        std::string fact;
    };
    const Row rows[] = {
        {"two-lines", "a\nb\n", "a\nb"},
        {"no-end", "a\nb", "a\nb"},
        {"blank-last", "a\n\n", "a\n"},
        {"empty", "", ""},
        {"binary", std::string("x\0y\r\n", 5), std::string("x\0y\r", 4)},
    };
    TempDir dir;
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        Put(dir.file(r.name), r.content);
        CatFile(QString::fromStdString(dir.file(r.name)));
        const std::string fact = Logs() + "/cat_" + r.name + ".txt";
        ASSERT_TRUE(FileExists(fact));
        EXPECT_EQ(r.fact, ReadFile(fact));
    }
    CatFile(QString::fromStdString(dir.file("missing")));
    EXPECT_FALSE(FileExists(Logs() + "/cat_missing.txt"));

    CatProductInfo();
    struct Fact {
        const char *name;
        std::vector<std::string> sources;
    };
    const Fact facts[] = {
        {"cpuinfo", {"/proc/cpuinfo"}},
        {".kyinfo", {"/etc/.kyinfo", "/etc/debian_version"}},
        {"os-version", {"/etc/os-version", "/etc/os-release", "/usr/lib/os-release"}},
    };
    for (const Fact &f : facts) {
        SCOPED_TRACE(f.name);
        std::string source;
        for (const std::string &s : f.sources) {
            if (source.empty() && FileExists(s)) {
                source = s;
            }
        }
        ASSERT_FALSE(source.empty()) << "none of the sources on this system";
        std::string lines = ReadFile(source);
        if (!lines.empty() && lines.back() == '\n') {
            lines.pop_back();
        }
        EXPECT_EQ(lines, ReadFile(Logs() + "/cat_" + f.name + ".txt")) << source;
    }
    EXPECT_EQ(0u, ReadFile(Logs() + "/cat_cpuinfo.txt").rfind("processor", 0));
    if (!FileExists("/etc/os-version")) {
        EXPECT_NE(std::string::npos, ReadFile(Logs() + "/cat_os-version.txt").find("VERSION_ID="));
    }
}

// With the package folder, the staging folder or the upload folder on a file
// system too small for what a run writes there, the run signals failure and
// leaves no archive; the same run on free folders succeeds.
TEST_F(LogWorker, AFullFileSystemFailsTheRunAndLeavesNoArchive)
{
    struct Row {
        const char *name;
        QString folder;
        long bytes;
        int mode;
    };
    const Row rows[] = {
        {"package folder", ColLogThread::packagePath(), 16384, 0},
        {"staging folder", ColLogThread::stagingPath(), 65536, 0},
        {"upload folder", ColLogThread::uploadPath(), 16384, 1},
    };
    const std::string packages = ColLogThread::packagePath().toStdString();
    const std::string archive = ColLogThread::uploadPath().toStdString() + "PontivarLog_up.zip";
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        support_test::ResetLogRoot();
        for (int i = 0; i < 13; ++i) {
            support_test::WriteRandom(Logs() + "/sdk/part" + std::to_string(i) + ".log", 24 * 1024, i);
        }
        if (r.mode != 0) {
            support_test::WriteRandom(packages + "/PontivarLog_2027-01-01_10_00_00_000.zip", 64 * 1024, 99);
        }
        ColLogThread worker;
        worker.setMode(r.mode);
        worker.setUploadZipPath(QString::fromStdString(archive));
        bool ok = true;
        {
            support_test::SmallFs full(r.folder.toStdString(), r.bytes);
            ASSERT_TRUE(full.mounted());
            EXPECT_EQ(1, RunOnce(worker, &ok));
            EXPECT_FALSE(ok);
            EXPECT_TRUE(worker.packageFile().isEmpty());
            if (r.mode == 0) {
                EXPECT_TRUE(FilesIn(packages).empty());
            } else {
                EXPECT_FALSE(FileExists(archive));
                EXPECT_EQ(1u, FilesIn(packages).size());
            }
            EXPECT_TRUE(FilesIn(ColLogThread::stagingPath().toStdString()).empty());
        }
        EXPECT_EQ(1, RunOnce(worker, &ok));
        EXPECT_TRUE(ok);
        if (r.mode == 0) {
            ASSERT_EQ(1u, FilesIn(packages).size());
            EXPECT_EQ(24u * 1024, ZipEntries(worker.packageFile().toStdString())["nuvilog/sdk/part12.log"].size());
        } else {
            EXPECT_EQ(1u, ZipEntries(archive).size());
        }
    }
}

// The operations no path of the program calls: a file copy, the removal of
// crash files, and the exception folder, whose zips are unpacked only
// through the shell's checked unpacker (an entry leaving the folder refuses
// the whole archive).
TEST_F(LogWorker, UnusedOperationsKeepToTheirFolders)
{
    TempDir dir;
    ColLogThread worker;
    Put(dir.file("src.log"), "src");
    EXPECT_TRUE(worker.copyFileToPath(QString::fromStdString(dir.file("src.log")),
                                      QString::fromStdString(dir.path() + "\\copy.log"), true));
    EXPECT_EQ("src", ReadFile(dir.file("copy.log")));
    EXPECT_FALSE(worker.copyFileToPath(QString::fromStdString(dir.file("none")),
                                       QString::fromStdString(dir.file("x")), true));

    for (const char *name : {"a.xml", "b.dmp", "c.exc", "keep.log"}) {
        Put(dir.file(std::string("crash/") + name), name);
    }
    EXPECT_TRUE(worker.deleteXMLfile(QString::fromStdString(dir.file("crash")), true));
    EXPECT_EQ(std::vector<std::string>{"keep.log"}, FilesIn(dir.file("crash")));
    EXPECT_TRUE(worker.deleteXMLfile(QString::fromStdString(dir.file("missing")), true));

    const std::string exc = dir.file("exc");
    Put(exc + "/Local/l.dmp", "local");
    Put(exc + "/Send/.keep", "");
    const char *make =
        "import sys, zipfile\n"
        "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
        "    z.writestr('good.pem', 'pem')\n"
        "with zipfile.ZipFile(sys.argv[2], 'w') as z:\n"
        "    z.writestr('ok.pem', 'pem')\n"
        "    z.writestr('../../escape.pem', 'escaped')\n";
    ASSERT_TRUE(nuvi::testing::RunProgram({"python3", "-c", make, exc + "/Send/good.zip", exc + "/Send/evil.zip"}));
    fs::create_directories(ColLogThread::stagingPath().toStdString());
    EXPECT_TRUE(worker.dealExrptionFolder(QString::fromStdString(exc)));
    EXPECT_FALSE(FileExists(exc + "/Local"));
    EXPECT_FALSE(FileExists(exc + "/Send"));
    EXPECT_EQ(std::vector<std::string>{"good.pem"}, FilesIn(ColLogThread::stagingPath().toStdString()));
    EXPECT_FALSE(FileExists(ColLogThread::logRootPath().toStdString() + "/escape.pem"));
    EXPECT_FALSE(FileExists(Logs() + "/../../escape.pem"));
    EXPECT_FALSE(worker.dealExrptionFolder(QString()));
}
