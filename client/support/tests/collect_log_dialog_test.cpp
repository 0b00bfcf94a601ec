// The log collection dialog under Xvfb with the program's style sheet: its
// states, a local collection that opens the package folder through a
// recording "xdg-open" first on PATH, closing and destroying it during a
// run, saving the logs after a failed upload, the upload's two runs, a
// collection on a full disk (tmpfs) and one that nothing can open.
// Screenshots of every state go to the artifacts folder.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <filesystem>
#include <memory>
#include <string>

#include "col_log_thread.h"
#include "collect_log_dialog.h"
#include "gui_test_support.h"
#include "nuvi_testing.h"
#include "support_test_util.h"
#include "test_home.h"

TEST_HOME_PREINIT();

namespace {

using nuvi::testing::FileExists;
using nuvi::testing::ReadFile;
using support_test::Put;
using support_test::Tree;

constexpr int kRunBoundMs = 120000;
constexpr long kMiB = 1048576;

// The recording "xdg-open" of this process.
class Opener {
public:
    static Opener &Get()
    {
        static Opener opener;
        return opener;
    }
    std::string Record() const { return ReadFile(m_record); }
    void Clear() const { Put(m_record, ""); }

private:
    Opener() : m_record(support_test::InstallOpener(m_dir.path())) {}
    nuvi::testing::TempDir m_dir;
    std::string m_record;
};

std::string PackageFolderUrl()
{
    return "file://" + ColLogThread::packagePath().toStdString() + "\n";
}

void Shot(QWidget *w, const std::string &name)
{
    EXPECT_TRUE(w->grab().save(QString::fromStdString(gui_test::ArtifactDir() + name)));
}

QImage PictureOf(const QLabel *label)
{
    return label->pixmap(Qt::ReturnByValue).toImage();
}

QImage Scaled(const char *path, const QSize &size)
{
    return QPixmap(QString::fromLatin1(path)).scaled(size, Qt::IgnoreAspectRatio, Qt::FastTransformation).toImage();
}

class CollectLog : public ::testing::Test {
protected:
    void SetUp() override
    {
        support_test::ResetLogRoot();
        Opener::Get().Clear();
        qApp->setStyleSheet(gui_test::AppStyleSheet());
        Put(ColLogThread::clientLogPath().toStdString() + "/sdk/nuvi_sdk.log", "sdk line\n");
        dialog = std::make_unique<CollectLogDialog>(nullptr);
    }
    void TearDown() override { dialog.reset(); }

    // Shows state 0 and starts a log package, as the main window does. The
    // window is up before the worker starts: on a loaded machine a short run
    // could end, and close the window, before the server exposes it.
    void StartLocal()
    {
        dialog->setLogTips(LOG_TIPS_START);
        dialog->showDialog();
        ASSERT_TRUE(gui_test::WaitExposed(dialog.get()));
        dialog->collectingLogsFun(0);
    }
    std::map<std::string, std::string> Packages() const
    {
        return Tree(ColLogThread::packagePath().toStdString(), true);
    }
    void BigLogs() const
    {
        for (int i = 0; i < 4; ++i) {
            support_test::WriteSized(ColLogThread::clientLogPath().toStdString() + "/big" + std::to_string(i) + ".log",
                                     10 * kMiB, i);
        }
    }

    std::unique_ptr<CollectLogDialog> dialog;
};

}  // namespace

// Each state: its text, its picture (the turning wait picture in 0 and 10,
// the failure mark, the success mark) and the save box after 1, 8 and 9.
TEST_F(CollectLog, EveryStateShowsItsTextPictureAndSaveBox)
{
    struct Row {
        LOG_TIPS tip;
        const char *text;
        const char *picture;  // null: the wait animation
        bool saveBox;
    };
    const char *fail = ":/image/images/134.png";
    const Row rows[] = {
        {LOG_TIPS_START, "Collecting logs... Please wait.", nullptr, false},
        {LOG_TIPS_CERT_FAILED, "Failed to verify the security certificate. Please reinstall Pontivar.", fail, true},
        {LOG_TIPS_CODE_WRONG, "Incorrect verification code. Enter the correct one.", fail, false},
        {LOG_TIPS_CODE_NOT_OBTAINED, "Failed to obtain the verification code. Check the network connection.", fail,
         false},
        {LOG_TIPS_CODE_EXPIRED, "The verification code has expired. Obtain a new one.", fail, false},
        {LOG_TIPS_CODE_TOO_MANY, "Incorrect verification code entered too many times. Try again later.", fail, false},
        {LOG_TIPS_CODE_TOO_FREQUENT, "Verification code requested too frequently. Try again later.", fail, false},
        {LOG_TIPS_UPLOAD_OK, "Logs uploaded successfully. Thank you for your feedback.", ":/image/images/100.png",
         false},
        {LOG_TIPS_UPLOAD_FAILED, "Failed to upload the logs. Try again later.", fail, true},
        {LOG_TIPS_NETWORK_FAILED, "Network connection failed.", fail, true},
        {LOG_TIPS_UPLOAD_COLLECT, "Collecting logs... Please wait.", nullptr, false},
        {LOG_TIPS_COLLECT_FAILED, "Failed to save the logs. Check that the disk has free space.", fail, false},
        {LOG_TIPS_PACKAGE_PATH, "The logs are saved in this package:", ":/image/images/100.png", false},
        {LOG_TIPS_NO_REPORT_SERVICE, "No report service is configured.", fail, true},
    };
    EXPECT_EQ("Collecting logs, Please wait", dialog->labelCollectInfo->text().toStdString());
    EXPECT_EQ("CollectLogDialog", dialog->windowTitle().toStdString());
    dialog->showDialog();
    ASSERT_TRUE(gui_test::WaitExposed(dialog.get()));
    const QSize logo = dialog->labelCollectLogo->size();
    for (const Row &r : rows) {
        SCOPED_TRACE(static_cast<int>(r.tip));
        dialog->setLogTips(r.tip);
        EXPECT_EQ(r.tip, dialog->logTips());
        EXPECT_EQ(r.text, dialog->labelCollectInfo->text().toStdString());
        EXPECT_EQ(r.text, dialog->getLogTips(r.tip).toStdString());
        EXPECT_EQ(r.picture == nullptr, dialog->waitAnimating());
        if (r.picture != nullptr) {
            EXPECT_EQ(Scaled(r.picture, logo), PictureOf(dialog->labelCollectLogo));
        }
        EXPECT_EQ(r.saveBox, !dialog->widgetCheck->isHidden());
        EXPECT_FALSE(dialog->checkBoxSaveLog->isChecked());
        QApplication::processEvents();
        Shot(dialog.get(), "collect-log-state-" + std::to_string(static_cast<int>(r.tip)) + ".png");
    }
    EXPECT_EQ("Collecting logs... Please wait.", dialog->getLogTips(static_cast<LOG_TIPS>(42)).toStdString());
}

// The wait picture turns a quarter per frame and comes round after four.
TEST_F(CollectLog, WaitPictureTurnsAQuarterPerFrame)
{
    dialog->setLogTips(LOG_TIPS_UPLOAD_COLLECT);
    std::vector<QImage> frames{PictureOf(dialog->labelCollectLogo)};
    for (int i = 0; i < 4; ++i) {
        dialog->updateWait();
        frames.push_back(PictureOf(dialog->labelCollectLogo));
    }
    const QImage upright = QPixmap(QStringLiteral(":/image/images/31.png")).toImage();
    EXPECT_EQ(upright, frames[0].convertToFormat(upright.format()));
    EXPECT_EQ(upright.transformed(QTransform().rotate(90)), frames[1].convertToFormat(upright.format()));
    EXPECT_EQ(frames[0], frames[4]);
    EXPECT_NE(frames[1], frames[2]);
}

// A local collection: the wait page while the worker runs, then the dialog
// closes and the package folder with the one new package is opened.
TEST_F(CollectLog, LocalCollectionClosesAndOpensThePackageFolder)
{
    QSignalSpy finished(dialog.get(), &CollectLogDialog::finishPackage);
    StartLocal();
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(dialog->waitAnimating());
    Shot(dialog.get(), "collect-log-running.png");
    ASSERT_TRUE(finished.wait(kRunBoundMs));
    EXPECT_EQ(1, finished.count());
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(QDialog::Accepted, dialog->result());
    EXPECT_FALSE(dialog->waitAnimating());
    EXPECT_FALSE(dialog->worker()->isRunning());
    EXPECT_EQ(1u, Packages().size());
    EXPECT_EQ(PackageFolderUrl(), Opener::Get().Record());
}

// Close or OK during a run closes the window at once; the run goes on and
// its end still opens the package folder. A second start while a run is
// going starts nothing.
TEST_F(CollectLog, ClosingDuringARunLetsTheRunFinish)
{
    for (const char *button : {"pushButtonExit", "pushButtonOK"}) {
        SCOPED_TRACE(button);
        support_test::ResetLogRoot();
        BigLogs();
        Opener::Get().Clear();
        QSignalSpy finished(dialog.get(), &CollectLogDialog::finishPackage);
        StartLocal();
        dialog->collectingLogsFun(0);  // no second run
        QTest::mouseClick(dialog->findChild<QPushButton *>(QString::fromLatin1(button)), Qt::LeftButton);
        EXPECT_FALSE(dialog->isVisible());
        EXPECT_TRUE(dialog->worker()->isRunning());
        ASSERT_TRUE(finished.wait(kRunBoundMs));
        EXPECT_EQ(1, finished.count());
        EXPECT_EQ(1u, Packages().size());
        EXPECT_EQ(PackageFolderUrl(), Opener::Get().Record());
    }
}

// Destroying the dialog during a run joins its worker: the package is whole
// and the staging folder gone when the destructor returns.
TEST_F(CollectLog, DestroyingDuringARunJoinsTheWorker)
{
    BigLogs();
    StartLocal();
    ASSERT_TRUE(dialog->worker()->isRunning());
    dialog.reset();
    EXPECT_FALSE(FileExists(ColLogThread::stagingPath().toStdString()));
    const auto packages = Packages();
    ASSERT_EQ(1u, packages.size());
    const auto entries =
        support_test::ZipEntries(ColLogThread::packagePath().toStdString() + "/" + packages.begin()->first);
    EXPECT_EQ(static_cast<size_t>(10 * kMiB), entries.at("nuvilog/big3.log").size());
}

// After a failed upload (1, 8, 9) the ticked box and OK remove the earlier
// packages and collect anew; after the other outcomes OK only closes.
TEST_F(CollectLog, OkAfterAFailureSavesTheLogsWhenTicked)
{
    const std::string old = ColLogThread::packagePath().toStdString() + "/PontivarLog_2020-01-01_00_00_00_000.zip";
    for (int t = LOG_TIPS_CERT_FAILED; t <= LOG_TIPS_NETWORK_FAILED; ++t) {
        const LOG_TIPS tip = static_cast<LOG_TIPS>(t);
        SCOPED_TRACE(t);
        Put(old, "earlier package");
        Opener::Get().Clear();
        QSignalSpy finished(dialog.get(), &CollectLogDialog::finishPackage);
        dialog->setLogTips(tip);
        dialog->showDialog();
        ASSERT_TRUE(gui_test::WaitExposed(dialog.get()));
        const bool offers = tip == LOG_TIPS_CERT_FAILED || tip == LOG_TIPS_UPLOAD_FAILED || tip == LOG_TIPS_NETWORK_FAILED;
        ASSERT_EQ(offers, dialog->checkBoxSaveLog->isVisible());
        if (offers) {
            dialog->checkBoxSaveLog->setChecked(true);
            Shot(dialog.get(), "collect-log-save-ticked-" + std::to_string(t) + ".png");
        }
        QTest::mouseClick(dialog->pushButtonOK, Qt::LeftButton);
        if (!offers) {
            EXPECT_FALSE(dialog->isVisible());
            EXPECT_EQ(QDialog::Rejected, dialog->result());
            EXPECT_TRUE(FileExists(old));
            EXPECT_TRUE(dialog->worker() == nullptr || !dialog->worker()->isRunning());
            continue;
        }
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_EQ(LOG_TIPS_START, dialog->logTips());
        EXPECT_TRUE(dialog->waitAnimating());
        EXPECT_FALSE(FileExists(old));
        ASSERT_TRUE(finished.wait(kRunBoundMs));
        EXPECT_FALSE(dialog->isVisible());
        const auto packages = Packages();
        ASSERT_EQ(1u, packages.size());
        EXPECT_NE(old, packages.begin()->first);
        EXPECT_EQ(PackageFolderUrl(), Opener::Get().Record());
        support_test::ResetLogRoot();
    }
}

// The upload's runs: a path given before the first collection is dropped;
// state 10 keeps the dialog open after the log package; the upload archive
// then holds the package folder. Nothing is opened.
TEST_F(CollectLog, UploadRunsKeepTheDialogOpen)
{
    const QString early = ColLogThread::uploadPath() + QStringLiteral("early.zip");
    dialog->setUploadZipPath(early);
    QSignalSpy finished(dialog.get(), &CollectLogDialog::finishPackage);
    dialog->setLogTips(LOG_TIPS_UPLOAD_COLLECT);
    dialog->collectingLogsFun(0);
    dialog->showDialog();
    ASSERT_TRUE(finished.wait(kRunBoundMs));
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(dialog->worker()->uploadZipPath().isEmpty());
    const auto packages = Packages();
    ASSERT_EQ(1u, packages.size());

    const std::string archive = ColLogThread::uploadPath().toStdString() + "PontivarLog_upload.zip";
    dialog->setUploadZipPath(QString::fromStdString(archive));
    dialog->setLogTips(LOG_TIPS_UPLOAD_COLLECT);
    dialog->collectingLogsFun(1);
    ASSERT_TRUE(finished.wait(kRunBoundMs));
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(packages, support_test::ZipEntries(archive));
    EXPECT_EQ(packages, Packages());
    EXPECT_FALSE(FileExists(early.toStdString()));
    EXPECT_EQ("", Opener::Get().Record());
    dialog->setLogTips(LOG_TIPS_UPLOAD_OK);
    Shot(dialog.get(), "collect-log-upload-done.png");
}

// With the package folder or the staging folder on a full file system the
// collection fails: the window stays (or comes back when it was closed)
// with the failure, no package is left and nothing is opened.
TEST_F(CollectLog, AFullDiskShowsTheFailureAndLeavesNoPackage)
{
    struct Row {
        const char *name;
        QString folder;
        long bytes;
        bool closeDuringRun;
    };
    const Row rows[] = {
        {"package", ColLogThread::packagePath(), 16384, false},
        {"staging", ColLogThread::stagingPath(), 65536, true},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        for (int i = 0; i < 13; ++i) {
            support_test::WriteRandom(ColLogThread::clientLogPath().toStdString() + "/sdk/part" + std::to_string(i) +
                                          ".log",
                                      24 * 1024, i);
        }
        Opener::Get().Clear();
        support_test::SmallFs full(r.folder.toStdString(), r.bytes);
        ASSERT_TRUE(full.mounted());
        QSignalSpy finished(dialog.get(), &CollectLogDialog::finishPackage);
        StartLocal();
        if (r.closeDuringRun) {
            QTest::mouseClick(dialog->pushButtonExit, Qt::LeftButton);
        }
        ASSERT_TRUE(finished.wait(kRunBoundMs));
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_EQ(LOG_TIPS_COLLECT_FAILED, dialog->logTips());
        EXPECT_EQ("Failed to save the logs. Check that the disk has free space.",
                  dialog->labelCollectInfo->text().toStdString());
        EXPECT_EQ(Scaled(":/image/images/134.png", dialog->labelCollectLogo->size()),
                  PictureOf(dialog->labelCollectLogo));
        EXPECT_FALSE(dialog->waitAnimating());
        EXPECT_TRUE(Packages().empty());
        EXPECT_EQ("", Opener::Get().Record());
        ASSERT_TRUE(gui_test::WaitExposed(dialog.get()));
        Shot(dialog.get(), std::string("collect-log-full-") + r.name + ".png");
        QTest::mouseClick(dialog->pushButtonOK, Qt::LeftButton);
        EXPECT_FALSE(dialog->isVisible());
    }
}

// When nothing opens the package folder (no "xdg-open" on PATH, or one that
// fails) the window stays, or comes back when it was closed during the run,
// with the new package's full path, unclipped and selectable.
TEST_F(CollectLog, WithoutAnOpenerThePackagePathIsShown)
{
    struct Row {
        const char *name;
        const char *opener;  // null: none on PATH
        bool closeDuringRun;
    };
    const Row rows[] = {
        {"no opener", nullptr, false},
        {"failing opener", "#!/bin/sh\nexit 3\n", true},
    };
    const QByteArray path = qgetenv("PATH");
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        support_test::ResetLogRoot();
        BigLogs();
        nuvi::testing::TempDir bin;
        if (r.opener != nullptr) {
            Put(bin.file("xdg-open"), r.opener);
            std::filesystem::permissions(bin.file("xdg-open"), std::filesystem::perms::owner_all);
        }
        qputenv("PATH", QByteArray::fromStdString(bin.path()));
        QSignalSpy finished(dialog.get(), &CollectLogDialog::finishPackage);
        StartLocal();
        if (r.closeDuringRun) {
            QTest::mouseClick(dialog->pushButtonExit, Qt::LeftButton);
            EXPECT_FALSE(dialog->isVisible());
        }
        const bool ended = finished.wait(kRunBoundMs);
        qputenv("PATH", path);
        ASSERT_TRUE(ended);
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_EQ(LOG_TIPS_PACKAGE_PATH, dialog->logTips());
        const auto packages = Packages();
        ASSERT_EQ(1u, packages.size());
        const std::string package = ColLogThread::packagePath().toStdString() + "/" + packages.begin()->first;
        EXPECT_EQ("The logs are saved in this package:\n" + package, dialog->labelCollectInfo->text().toStdString());
        EXPECT_TRUE(dialog->labelCollectInfo->textInteractionFlags() & Qt::TextSelectableByMouse);
        ASSERT_TRUE(gui_test::WaitExposed(dialog.get()));
        const QLabel *label = dialog->labelCollectInfo;
        EXPECT_LE(label->heightForWidth(label->width()), label->height());
        EXPECT_LE(label->minimumSizeHint().width(), label->width());
        Shot(dialog.get(), std::string("collect-log-path-") + (r.opener != nullptr ? "failing" : "none") + ".png");
        QTest::mouseClick(dialog->pushButtonOK, Qt::LeftButton);
        EXPECT_FALSE(dialog->isVisible());
        dialog->setLogTips(LOG_TIPS_START);
        EXPECT_FALSE(dialog->labelCollectInfo->textInteractionFlags() & Qt::TextSelectableByMouse);
    }
}

GUI_TEST_MAIN()
