// The share button's spinner: this process's CPU time (getrusage, every
// thread) over 10 s while the main window's spinner turns, beside the same
// window idle for 10 s in the same run. The window is the program's own
// main window on its connected page, with the program's style sheet, under
// an Xvfb of the bench's own, without a share service: the spinner is what
// the window shows while a share waits for the endpoint, and the waiting
// itself costs the window nothing. Over both periods the bench grabs the
// share button from the X server every 200 ms (the same grabs in both, so
// their cost cancels) and counts the grabs that differ from the one before;
// the spinner period fails unless nearly every grab, to the period's end,
// showed a new picture, so a spinner that stopped or never painted cannot
// pass as a cheap one. Counters: core_pct (spinning), idle_core_pct,
// spinner_over_idle_pct (the difference), changes_seen and
// idle_changes_seen (grabs unlike the one before), pictures_seen (distinct
// pictures while spinning).
#include <sys/resource.h>

#include <QApplication>
#include <QCryptographicHash>
#include <QEventLoop>
#include <QFile>
#include <QImage>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>

#include <benchmark/benchmark.h>

#include "bench_main.h"
#include "client_bench_env.h"
#include "main_window.h"
#include "test_home.h"

TEST_HOME_PREINIT();

namespace {

constexpr int kPeriodMs = 10000;
constexpr int kGrabMs = 200;
constexpr int kGrabs = kPeriodMs / kGrabMs;
constexpr int kLastSecondGrabs = 1000 / kGrabMs;

// The X server and the application, made by the first case.
struct World {
    client_bench::XServer x;
    std::unique_ptr<QApplication> app;
    MainWindow *window = nullptr;
    std::string why;
    bool up = false;
    int argc = 1;
    char name[32] = "client_spinner_bench";
    char *argv[2] = {name, nullptr};

    World()
    {
        up = Setup();
        if (!up) {
            std::fprintf(stderr, "client spinner bench: %s\n", why.c_str());
        }
    }

    bool Setup()
    {
        const std::string log = std::string(test_home::Home()) + "/xvfb.out";
        if (!x.Start(log)) {
            why = "no Xvfb came up";
            return false;
        }
        setenv("DISPLAY", x.Name().c_str(), 1);
        setenv("QT_QPA_PLATFORM", "xcb", 1);
        app = std::make_unique<QApplication>(argc, argv);
        QFile style(QStringLiteral(":/qss/Pontivar.qss"));
        if (!style.open(QIODevice::ReadOnly)) {
            why = "no style sheet";
            return false;
        }
        app->setStyleSheet(QString::fromUtf8(style.readAll()));
        window = new MainWindow(nullptr, nullptr);
        window->stackedWidget->setCurrentIndex(1);
        window->show();
        if (!QTest::qWaitForWindowExposed(window)) {
            why = "the main window was not shown";
            return false;
        }
        return true;
    }
};

World *g_world = nullptr;

World &TheWorld()
{
    if (g_world == nullptr) {
        g_world = new World;
    }
    return *g_world;
}

double CpuSeconds()
{
    struct rusage use = {};
    getrusage(RUSAGE_SELF, &use);
    return static_cast<double>(use.ru_utime.tv_sec + use.ru_stime.tv_sec) +
           static_cast<double>(use.ru_utime.tv_usec + use.ru_stime.tv_usec) / 1e6;
}

struct Period {
    double corePct = 0;
    int changes = 0;            // grabs unlike the one before
    int lastSecondChanges = 0;  // of them, in the period's last second
    size_t pictures = 0;        // distinct pictures of the button
};

// Runs the event loop for one period, grabbing the button as it goes.
Period Measure(MainWindow *window)
{
    QPushButton *button = window->pushButtonStop;
    std::set<QByteArray> seen;
    QByteArray last;
    int changes = 0;
    int lateChanges = 0;
    int grabs = 0;
    QTimer grab;
    grab.setInterval(kGrabMs);
    QObject::connect(&grab, &QTimer::timeout, [&]() {
        const QPoint at = button->mapToGlobal(QPoint(0, 0));
        const QImage picture = QGuiApplication::primaryScreen()
                                   ->grabWindow(0, at.x(), at.y(), button->width(), button->height())
                                   .toImage();
        const QByteArray key = QCryptographicHash::hash(
            QByteArray(reinterpret_cast<const char *>(picture.constBits()), static_cast<int>(picture.sizeInBytes())),
            QCryptographicHash::Sha1);
        ++grabs;
        seen.insert(key);
        if (!last.isEmpty() && key != last) {
            ++changes;
            if (grabs > kGrabs - kLastSecondGrabs) {
                ++lateChanges;
            }
        }
        last = key;
    });
    QEventLoop loop;
    QTimer::singleShot(kPeriodMs, &loop, &QEventLoop::quit);
    const double before = CpuSeconds();
    grab.start();
    loop.exec();
    const double used = CpuSeconds() - before;
    grab.stop();
    Period p;
    p.corePct = used * 100.0 * 1000.0 / kPeriodMs;
    p.changes = changes;
    p.lastSecondChanges = lateChanges;
    p.pictures = seen.size();
    return p;
}

void BM_ShareSpinnerCpu(benchmark::State &state)
{
    World &w = TheWorld();
    if (!w.up) {
        state.SkipWithError(w.why.c_str());
        return;
    }
    Period idle;
    Period spinning;
    for (auto _ : state) {
        // Settled first: what the window does once after showing is no part
        // of either period.
        QTest::qWait(500);
        idle = Measure(w.window);
        w.window->startShareLoadingTimer();
        spinning = Measure(w.window);
        w.window->stopShareLoadingTimer();
        state.SetIterationTime(kPeriodMs / 1e3);
    }
    state.counters["core_pct"] = spinning.corePct;
    state.counters["idle_core_pct"] = idle.corePct;
    state.counters["spinner_over_idle_pct"] = spinning.corePct - idle.corePct;
    state.counters["changes_seen"] = spinning.changes;
    state.counters["idle_changes_seen"] = idle.changes;
    state.counters["pictures_seen"] = static_cast<double>(spinning.pictures);
    std::printf("spinner: %.2f %% of a core, idle window %.2f %%; %d of %d grabs changed (%d in the last second), "
                "%zu pictures; idle: %d changed\n",
                spinning.corePct, idle.corePct, spinning.changes, kGrabs - 1, spinning.lastSecondChanges,
                spinning.pictures, idle.changes);
    // A grab may fall on the frame of the one before; most may not.
    if (spinning.changes < (kGrabs - 1) * 8 / 10 || spinning.lastSecondChanges < kLastSecondGrabs - 1) {
        const std::string why = "the spinner did not turn: " + std::to_string(spinning.changes) + " of " +
                                std::to_string(kGrabs - 1) + " grabs changed, " +
                                std::to_string(spinning.lastSecondChanges) + " in the last second";
        state.SkipWithError(why.c_str());
    }
}
BENCHMARK(BM_ShareSpinnerCpu)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv)
{
    const int result = bench::RunBenchmarks(argc, argv);
    if (g_world != nullptr) {
        delete g_world->window;
        g_world->app.reset();
        g_world->x.Stop();
    }
    return result;
}
