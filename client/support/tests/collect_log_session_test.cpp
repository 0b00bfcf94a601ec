// Log collection as a new user starts it from the main window, in a session
// of the real facade, projection client and services against the endpoint
// stand-in: the menu's "Logs" entry shows the wait page, the dialog closes
// at the end of the run and the package folder opens through a recording
// "xdg-open" first on PATH.
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <string>

#include "col_log_thread.h"
#include "collect_log_dialog.h"
#include "gui_test_support.h"
#include "main_window.h"
#include "nuvi_testing.h"
#include "setting_menu_dialog.h"
#include "support_test_util.h"
#include "test_home.h"
#include "window_session.h"

TEST_HOME_PREINIT();

namespace {

using namespace window_session;
using nuvi::testing::ReadFile;

}  // namespace

SESSION_CASE_WITH(CollectLogWindow, LogsEntryPacksTheLogsAndOpensTheirFolder,
                  {{"TZ", "Europe/Berlin"}, {"LANG", "C.UTF-8"}, {kEngineEnv, "0"}})
{
    const std::string record = support_test::InstallOpener(Root() + "/opener");

    Session s;
    ASSERT_NO_FATAL_FAILURE(s.Start(true));
    const std::string logs = ColLogThread::clientLogPath().toStdString();
    support_test::Put(logs + "/FqzLog/fqz.log", "fqz line\n");
    // Enough to pack that the wait page stays up for its pictures.
    for (int i = 0; i < 4; ++i) {
        support_test::WriteSized(logs + "/sdk/part" + std::to_string(i) + ".log", 10 * 1048576, i);
    }

    s.window->on_pushButtonMore_clicked();
    auto *menu = s.window->findChild<SettingMenuDialog *>();
    ASSERT_NE(menu, nullptr);
    ASSERT_TRUE(Until([menu]() { return menu->isVisible(); }));
    ASSERT_FALSE(menu->pushButtonLogInfo->isHidden());
    menu->pushButtonLogInfo->click();

    auto *dlg = s.window->findChild<CollectLogDialog *>();
    ASSERT_NE(dlg, nullptr);
    EXPECT_EQ("Collecting logs... Please wait.", dlg->labelCollectInfo->text().toStdString());
    ASSERT_TRUE(gui_test::WaitExposed(dlg));
    EXPECT_TRUE(dlg->waitAnimating());
    Shot(dlg, "collect-log-from-main-window.png");
    ScreenShot(s.window, "collect-log-over-main-window.png");
    const std::string packages = ColLogThread::packagePath().toStdString();
    ASSERT_TRUE(Until([&]() { return !dlg->isVisible() && !support_test::Tree(packages, true).empty(); }, 60000));
    EXPECT_EQ(QDialog::Accepted, dlg->result());
    const auto made = support_test::Tree(packages, true);
    ASSERT_EQ(1u, made.size());
    const auto entries = support_test::ZipEntries(packages + "/" + made.begin()->first);
    EXPECT_EQ("fqz line\n", entries.at("nuvilog/FqzLog/fqz.log"));
    EXPECT_EQ("fqz line\n", entries.at("FqzLog/fqz.log"));
    EXPECT_EQ(1u, entries.count("nuvilog/Pontivar.log"));
    EXPECT_EQ("file://" + packages + "\n", ReadFile(record));
}

SESSION_TEST_MAIN()
