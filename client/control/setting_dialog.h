/*
 * SettingDialog: the settings window. The user picks what the main window's
 * close button does, the language, ultrasonic discovery of nearby endpoints,
 * how the pointer shows on the endpoint, whether the main window hides once
 * sharing runs, and which local screen is shared. Every value is read from
 * and stored through Config; "Save" stores and applies them to the share
 * service, "Cancel" and the close button only hide the window.
 *
 * The main window makes the one instance at start-up and feeds it through
 * queued signals (support flags, thumbnails, disconnect); it lives on the GUI
 * thread. The screen thumbnails are PNG files in the per-user cache folder:
 * the main window writes them, this window reads them, and both find them
 * through SettingThumbnailPath.
 */
#ifndef SETTING_DIALOG_H
#define SETTING_DIALOG_H

#include <QString>

#include <cstdint>
#include <vector>

#include "qz_dialog.h"
#include "share_event_types.h"
#include "share_service_controller.h"
#include "ui_setting_dialog.h"

class BubbleDialog;
class ShareRequestWorker;
class QImage;
class QPixmap;
class QPushButton;

// The thumbnail file of a screen type: "setting-primary.png" for 0,
// "setting-extend.png" for any other, in the per-user cache folder
// ($XDG_CACHE_HOME, else ~/.cache, then the application id and '/').
NUVI_API QString SettingThumbnailPath(int screenType);
// Writes image there as PNG: the folder is made with mode 0700 when missing,
// the file is made anew with mode 0600. False when nothing was written.
NUVI_API bool SaveSettingThumbnail(int screenType, const QImage &image);
// Removes both thumbnail files (missing ones are fine).
NUVI_API void RemoveSettingThumbnails();

class NUVI_API SettingDialog : public QZDialog, public Ui::SettingDialog {
    Q_OBJECT
public:
    // parent: the main window; controller: its share-service controller,
    // not owned.
    SettingDialog(QWidget *parent, device::nuvi::ShareServiceController *controller);
    ~SettingDialog() override;
    SettingDialog(const SettingDialog &) = delete;
    SettingDialog &operator=(const SettingDialog &) = delete;

    // Fits the window to its rows and shows it.
    void showDialog();
    // Takes the box's height without showing the window.
    void fitToBox();
    // Sets up the "Choose Screen" row from the screens: with a request
    // thread, from the kept list at once and asks for a new one
    // (screensWanted); without one, read here.
    void screenShot();
    // The share service's new screen list; the row follows it while shown.
    void setScreens(const std::vector<ShareAppScreenInfo> &screens);
    // The thread the requests that can wait run on; not owned.
    void setRequestWorker(ShareRequestWorker *requests) { m_requests = requests; }
    // Sets the controls from the stored settings.
    void initSettingData();
    // Shows the ultrasound row when scanning is supported, with the stored switch.
    void initUltrasoundSwitch();
    // Blue border on the chosen screen button, grey on the other, sized by the rate.
    void updateScreenButtonStyle();

    // The screen chosen for sharing: 0 primary (left), 1 extended (right).
    uint32_t chosenScreen() const { return chosenShareScreen; }

signals:
    void signalDisconnect();
    // The screen list should be read again.
    void screensWanted();

public slots:
    void on_pushButtonOK_clicked();
    void on_pushButtonCancel_clicked();
    void on_pushButtonExit_clicked();
    void on_pushButtonLeftScreen_clicked();
    void on_pushButtonRightScreen_clicked();
    void resizeWindow() override;
    void slotDisconnect();
    void slotSetIsSupportMouseChoice(bool support);
    void slotDeviceTypeIsSupportMouse(bool support);
    void slotUpdateSnapshot(ShareAppScreenType screenType);
    void slotSnapshotFailed(ShareAppScreenType screenType);
    void dealScreenSatatusChange(ShareAppScreenInfo info);

protected:
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    void initDialog();
    // Mouse row: shown while the endpoint supports mouse shapes and no share runs.
    void updateMouseRowVisibility();
    void setComboBoxCursor();
    bool isMultiScreen(const std::vector<ShareAppScreenInfo> &list);
    void applyScreens(const std::vector<ShareAppScreenInfo> &list);
    void updateScreenIcon(int screenType, int choice);
    bool screenShootByID(int screenType);
    void handleSnapshotFailed(ShareAppScreenType screenType);
    // The picture of a screen button at the parent's rate, with its unscaled size.
    void setScreenPicture(QPushButton *button, const QPixmap &picture);
    QPushButton *screenButton(int screenType) const;
    void saveUltrasound();
    // Starts or stops the ultrasound scan, on the request thread when there is one.
    void switchUltrasound(bool on);
    // Asks to restart now; true when the user accepts.
    bool confirmRestart();
    // Disconnects and ends the program with the restart status.
    void restartForLanguage();
    void showUltrasoundTip();

    device::nuvi::ShareServiceController *m_controller = nullptr;
    ShareRequestWorker *m_requests = nullptr;
    // The last screen list given.
    std::vector<ShareAppScreenInfo> m_screens;
    // 0 primary screen, 1 extended screen.
    uint32_t chosenShareScreen = 0;
    // The only choice the screens leave (0 or 1) since they were last read,
    // -1 when the user may choose; it replaces the stored choice on opening.
    int m_onlyScreen = -1;
    // The extended monitor lies left of (or above) the primary one: the
    // left tile shows it.
    bool m_tilesSwapped = false;
    // The endpoint lets the user choose how the pointer is shown.
    bool m_isSupportMouseChoice = true;
    // The endpoint supports mouse shapes at all.
    bool m_isSupportMouse = true;
    // Made on the first hover over the help icon; a child of this window.
    BubbleDialog *m_ultrasoundTip = nullptr;
};

#endif /* SETTING_DIALOG_H */
