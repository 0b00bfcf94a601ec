// The log worker's package of a 100 MB client log folder against
// `zip -r -q` of the same folder, measured in alternation (bench_pair.h).
// The folder holds line-structured log text in nested folders, 10 MB of it
// in FqzLog, which the package holds twice. The worker runs on its own
// thread, as in the program; HOME is a temporary folder of this run.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>

#include <fstream>
#include <string>

#include "bench_main.h"
#include "bench_pair.h"
#include "col_log_thread.h"
#include "test_home.h"

TEST_HOME_PREINIT();

namespace {

constexpr long kMiB = 1048576;

void WriteLog(const QString &path, long size, unsigned seed)
{
    QDir().mkpath(QFileInfo(path).path());
    std::string text;
    text.reserve(static_cast<size_t>(size) + 128);
    unsigned x = 2463534242u + seed;
    while (static_cast<long>(text.size()) < size) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        text += "2027-01-02 03:04:05.678 [info] session " + std::to_string(x % 977) + " frame " +
                std::to_string(x) + " rtt " + std::to_string(x % 300) + "ms\n";
    }
    text.resize(static_cast<size_t>(size));
    std::ofstream(path.toStdString(), std::ios::binary) << text;
}

// 90 MB in nuvilog's own folders, 10 MB in FqzLog.
void MakeLogFolder()
{
    const QString logs = ColLogThread::clientLogPath();
    for (unsigned i = 0; i < 9; ++i) {
        WriteLog(logs + QStringLiteral("/sdk/part%1/nuvi_%1.log").arg(i), 10 * kMiB, i);
    }
    for (unsigned i = 0; i < 2; ++i) {
        WriteLog(logs + QStringLiteral("/FqzLog/fqz_%1.log").arg(i), 5 * kMiB, 100 + i);
    }
}

bool Package(bench::Figures *figures, std::string *error)
{
    QDir(ColLogThread::packagePath()).removeRecursively();
    ColLogThread worker;
    QElapsedTimer clock;
    clock.start();
    worker.start();
    if (!worker.wait(600000)) {
        *error = "the run did not end";
        return false;
    }
    (*figures)["s"] = clock.nsecsElapsed() / 1e9;
    const QStringList made = QDir(ColLogThread::packagePath()).entryList(QDir::Files);
    if (made.size() != 1 || QFileInfo(ColLogThread::packagePath() + "/" + made[0]).size() < kMiB) {
        *error = "no package";
        return false;
    }
    return true;
}

bool Zip(bench::Figures *figures, std::string *error)
{
    const QString out = ColLogThread::logRootPath() + QStringLiteral("/zip-r.zip");
    QFile::remove(out);
    QProcess zip;
    zip.setWorkingDirectory(ColLogThread::logRootPath());
    QElapsedTimer clock;
    clock.start();
    zip.start(QStringLiteral("zip"), {QStringLiteral("-r"), QStringLiteral("-q"), out, QStringLiteral("nuvilog")});
    if (!zip.waitForFinished(600000) || zip.exitStatus() != QProcess::NormalExit || zip.exitCode() != 0) {
        *error = "zip failed: " + zip.errorString().toStdString();
        return false;
    }
    (*figures)["s"] = clock.nsecsElapsed() / 1e9;
    return true;
}

void BM_LogPackageAgainstZip(benchmark::State &state)
{
    MakeLogFolder();
    bench::Pair pair;
    pair.nameA = "package";
    pair.a = Package;
    pair.nameB = "zip";
    pair.b = Zip;
    pair.repetitions = 3;
    for (auto _ : state) {
        if (!bench::RunPair(state, pair)) {
            return;
        }
    }
}
BENCHMARK(BM_LogPackageAgainstZip)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    return bench::RunBenchmarks(argc, argv);
}
