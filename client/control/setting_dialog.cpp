// The settings window: its rows, the screen choice and its thumbnails, Save
// with the language restart, and the thumbnail files in the cache folder.
#include "setting_dialog.h"

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QEvent>
#include <QEventLoop>
#include <QFile>
#include <QFont>
#include <QIcon>
#include <QImage>
#include <QLayout>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QRect>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QTimer>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <new>

#include "app_constants.h"
#include "bubble_dialog.h"
#include "config.h"
#include "re_confirmation.h"
#include "share_request_worker.h"
#include "small_widgets.h"

using device::nuvi::ShareServiceController;

namespace {

// Screen records as the share service reports them.
constexpr int32_t kPrimaryScreen = 0;
constexpr int32_t kExtendedScreen = 1;
constexpr int32_t kScreenLinked = 1;
// How a screen's tile is filled: 0 in any record hides the whole screen area, 1 asks for a
// thumbnail, 2 shows a built-in picture.
constexpr int kChoiceNotSupported = 0;
constexpr int kChoiceThumbnail = 1;
constexpr int kChoiceDefaultPicture = 2;

// Screen pictures: design size; thumbnails are asked at four times it, in
// the 4-bytes-a-pixel raw format.
constexpr int kPictureWidth = 128;
constexpr int kPictureHeight = 72;
// The request is for 512x288 pixels, from 128x72 times four, so the picture still has detail when
// the window is scaled up.
constexpr double kSnapshotScale = 4.0;
constexpr int kSnapshotFormat = 3;
const char *const kIconSizeProperty = "ICONSIZE";
// The caption that names a screen's monitor: a band along the picture's
// bottom, design sizes.
constexpr int kCaptionBandHeight = 18;
constexpr int kCaptionPixelSize = 11;
// Out of 255, so the band is about 63 percent opaque and the picture stays faintly visible behind
// the white text.
constexpr int kCaptionBandAlpha = 160;  // on black

// Chosen-screen border: width and radius per unit of rate.
constexpr double kBorderWidthPerRate = 3.0;
constexpr double kBorderRadiusPerRate = 4.0;
const char *const kChosenBorder = "QPushButton{border:%1px solid #0D94FF;border-radius: %2px;}";

// Languages and cursor shapes as stored and sent.
constexpr int kLanguageChinese = 1;
constexpr int kLanguageEnglish = 2;
constexpr int kMouseShapeLaser = 255;
constexpr int kMouseShapeCursor = 252;
constexpr int kShareStatusFree = 3;

// The language restart: how long the disconnect may take, and the status
// the program ends with so that its starter runs it again.
constexpr int kRestartWaitMs = 3000;
constexpr int kRestartExitCode = 9527;
constexpr int kScreenRecheckMs = 1000;

const char *const kPrimaryThumbnail = "setting-primary.png";
const char *const kExtendedThumbnail = "setting-extend.png";

// A monitor as the tile names it: its size and its place on the desktop,
// as xrandr writes them ("960x1080+960+0").
QString MonitorCaption(const ShareAppScreenInfo &info)
{
    // Each arg() fills the lowest marker left, so the order of the calls matters. A monitor left
    // of the origin keeps its sign after the plus, as in "1920x1080+-1920+0".
    return QStringLiteral("%1x%2+%3+%4").arg(info.width).arg(info.height).arg(info.x).arg(info.y);
}

// The result ends in a slash, so callers append a file name directly. An unset, empty or relative
// variable falls back to .cache in the home folder.
QString CacheFolder()
{
    // A relative XDG_CACHE_HOME is invalid and ignored.
    QString base = QString::fromLocal8Bit(qgetenv("XDG_CACHE_HOME"));
    if (base.isEmpty() || !QDir::isAbsolutePath(base)) {
        base = QDir::homePath() + QStringLiteral("/.cache");
    }
    return base + QLatin1Char('/') + APPLICATION_ID + QLatin1Char('/');
}

// Makes every missing folder of path with mode 0700.
bool MakePrivateFolders(const QString &path)
{
    // The path has to be absolute, because each prefix is rebuilt from the root: /a/b/c makes /a,
    // then /a/b, then /a/b/c. Folders that exist keep their mode.
    const QStringList parts = QDir::cleanPath(path).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString current;
    for (const QString &part : parts) {
        current += QLatin1Char('/') + part;
        const QByteArray native = QFile::encodeName(current);
        // EEXIST is accepted here although it is also reported when a plain file has that name;
        // the check after the loop catches that case for the last part.
        if (mkdir(native.constData(), 0700) != 0 && errno != EEXIST) {
            return false;
        }
    }
    struct stat st {};
    return stat(QFile::encodeName(path).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

// One write() may take fewer bytes than offered, so the loop advances by what was taken until
// nothing is left. Empty input succeeds without a call.
bool WriteAll(int fd, const QByteArray &bytes)
{
    const char *p = bytes.constData();
    qint64 left = bytes.size();
    while (left > 0) {
        const ssize_t n = write(fd, p, static_cast<size_t>(left));
        // A signal arrived before any byte was written; the same bytes are offered again.
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // Zero counts as failure too, otherwise the loop could spin without progress.
        if (n <= 0) {
            return false;
        }
        p += n;
        left -= n;
    }
    return true;
}

// Makes the style sheet apply afresh to a widget whose state has changed, then repaints it.
void Repolish(QWidget *w)
{
    w->style()->unpolish(w);
    w->style()->polish(w);
    w->update();
}

}  // namespace

QString SettingThumbnailPath(int screenType)
{
    // Every type other than 0 maps to the extended screen's file, so there are two files at most
    // and a new picture replaces the old one.
    return CacheFolder() + QLatin1String(screenType != kPrimaryScreen ? kExtendedThumbnail : kPrimaryThumbnail);
}

bool SaveSettingThumbnail(int screenType, const QImage &image)
{
    // The image is encoded in memory first, so an encoding failure leaves the previous thumbnail
    // file untouched.
    QByteArray png;
    QBuffer buffer(&png);
    if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG")) {
        return false;
    }
    if (!MakePrivateFolders(CacheFolder())) {
        qWarning() << "thumbnail folder not made";
        return false;
    }
    // A new file each time, so that it has mode 0600 whatever was there.
    const QByteArray path = QFile::encodeName(SettingThumbnailPath(screenType));
    // A file that was not there is no error; any other failure stops here, since the exclusive
    // open below would find the old file.
    if (unlink(path.constData()) != 0 && errno != ENOENT) {
        return false;
    }
    // O_EXCL makes the open fail if something took the name after the unlink, and a symbolic link
    // there is not followed. The file is thus one this call created.
    const int fd = open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        return false;
    }
    const bool written = WriteAll(fd, png);
    // close() stands first in the condition so that the descriptor is released even after a failed
    // write. It can also report a late write error, and a partial file is removed in both cases.
    if (close(fd) != 0 || !written) {
        (void)unlink(path.constData());
        return false;
    }
    return true;
}

void RemoveSettingThumbnails()
{
    // The results are dropped on purpose: a thumbnail that was never written is the normal case.
    for (int type : {kPrimaryScreen, kExtendedScreen}) {
        (void)unlink(QFile::encodeName(SettingThumbnailPath(type)).constData());
    }
}

SettingDialog::SettingDialog(QWidget *parent, ShareServiceController *controller) : QZDialog(parent)
{
    setupUi(this);
    // Must be set before initDialog(), which reads the controller to decide whether the ultrasound
    // and mouse rows are shown.
    m_controller = controller;
    initDialog();
    initScale();
    // Sends the help icon's enter and leave events through eventFilter(), which shows and hides
    // the tip.
    labalUltrasonicWaveHelp->installEventFilter(this);
    // The height follows the visible rows.
    removeFirstSpacer(gridLayoutMain);
    widgetWindow->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setMinimumHeight(0);
}

SettingDialog::~SettingDialog() = default;

void SettingDialog::initDialog()
{
    initComboBoxView(comboBoxLanguage);
    initComboBoxView(comboBoxCursor);
    initSettingData();
    widgetDigits->hide();
    widgetP2P->hide();
    initUltrasoundSwitch();
    initWindowStyle(widgetWindow, gridLayoutMain);
    // The queued connection runs the slot from this object's event loop and not inside the
    // notifier's emit.
    connect(ScreenStatusNotifier::GetInstance(), &ScreenStatusNotifier::screenStatusChange, this,
            &SettingDialog::dealScreenSatatusChange, Qt::QueuedConnection);
}

void SettingDialog::initUltrasoundSwitch()
{
    ultrasonicWaveShare->setVisible(m_controller != nullptr && m_controller->IsSupportUltrasoundScan() != 0);
    widgetUltrasoundPermissionTips->hide();
    // The buttons follow the stored setting even when the row is hidden; saveUltrasound() writes
    // nothing without device support.
    const bool on = Config::GetInstance()->isUltrasoundOn();
    ultrasonicWaveOpen->setChecked(on);
    ultrasonicWaveClose->setChecked(!on);
}

void SettingDialog::initSettingData()
{
    Config *config = Config::GetInstance();
    if (config->getDataConfig().closebutton != 0) {
        radioButtonCloseToMin->setChecked(true);
    } else {
        radioButtonCloseAndExit->setChecked(true);
    }
    // Without a system tray the close button cannot hide the window there:
    // the choice is not offered, and a stored one is kept as it is.
    const bool tray = QSystemTrayIcon::isSystemTrayAvailable();
    radioButtonCloseToMin->setEnabled(tray);
    labelCloseToMinNote->setVisible(!tray);
    if (config->getDataConfig().codemode != 0) {
        radioButtonOverEightDigits->setChecked(true);
    } else {
        radioButtonSixEightDigits->setChecked(true);
    }
    radioButtonP2POpen->setChecked(true);
    checkBoxAutoHide->setChecked(config->getDataConfig().autohide);
    // Index 0 is Chinese, and every other stored value shows as index 1, English.
    // on_pushButtonOK_clicked() maps the index back the same way.
    comboBoxLanguage->setCurrentIndex(config->getDataConfig().language == kLanguageChinese ? 0 : 1);
    comboBoxCursor->setCurrentIndex(static_cast<int>(config->getDataConfig().cursorChoice));
    // One screen leaves one choice; it is stored only on Save.
    const uint32_t screen =
        m_onlyScreen >= 0 ? static_cast<uint32_t>(m_onlyScreen) : config->getDataConfig().chooseScreen;
    // Any stored value other than 0 becomes 1, so the member holds a screen type that
    // screenButton() and Save can use directly.
    chosenShareScreen = screen != 0 ? 1u : 0u;
    updateScreenButtonStyle();
    if (m_controller != nullptr) {
        updateMouseRowVisibility();
    }
    setComboBoxCursor();
    widgetHWA->hide();
}

// The row needs both a controller that supports mouse shapes and a share status below 3. At status
// 2 it can show; at 3 and above it is hidden.
void SettingDialog::updateMouseRowVisibility()
{
    if (m_controller == nullptr) {
        return;
    }
    widgetMouse->setVisible(m_controller->IsSupportMouseShape() && m_controller->GetShareStatus() < kShareStatusFree);
}

void SettingDialog::setComboBoxCursor()
{
    qInfo() << " setComboBoxCursor m_isSupportMouse " << m_isSupportMouse << " m_isSupportMouseChoice "
            << m_isSupportMouseChoice;
    // The first matching case wins. Without mouse support the box is locked on index 1, the
    // cursor; with support but no choice it is locked on index 0, the laser; otherwise the stored
    // choice is shown and can be changed.
    if (!m_isSupportMouse) {
        comboBoxCursor->setCurrentIndex(1);
        comboBoxCursor->setEnabled(false);
    } else if (!m_isSupportMouseChoice) {
        comboBoxCursor->setCurrentIndex(0);
        comboBoxCursor->setEnabled(false);
    } else {
        comboBoxCursor->setCurrentIndex(static_cast<int>(Config::GetInstance()->getDataConfig().cursorChoice));
        comboBoxCursor->setEnabled(true);
    }
    Repolish(comboBoxCursor);
}

// Both support flags feed the same two updates, so the row and the box come out the same whichever
// notice arrives first.
void SettingDialog::slotSetIsSupportMouseChoice(bool support)
{
    m_isSupportMouseChoice = support;
    updateMouseRowVisibility();
    setComboBoxCursor();
}

void SettingDialog::slotDeviceTypeIsSupportMouse(bool support)
{
    m_isSupportMouse = support;
    updateMouseRowVisibility();
    setComboBoxCursor();
}

void SettingDialog::screenShot()
{
    // With a request worker the last known list is shown at once and a new one is asked for by
    // signal; setScreens() takes the answer. Without one, the controller is read directly and the
    // call blocks until it returns.
    if (m_requests != nullptr) {
        applyScreens(m_screens);
        emit screensWanted();
        return;
    }
    std::vector<ShareAppScreenInfo> list;
    if (m_controller != nullptr) {
        (void)m_controller->GetScreenInfo(list);
    }
    applyScreens(list);
}

void SettingDialog::setScreens(const std::vector<ShareAppScreenInfo> &screens)
{
    // The list is kept even while the window is hidden, so the next screenShot() starts from it.
    // Tiles are drawn, and thumbnails requested, only for a visible window.
    m_screens = screens;
    if (!isVisible()) {
        return;
    }
    applyScreens(screens);
    qInfo() << "setting screens applied" << static_cast<int>(screens.size());
}

void SettingDialog::applyScreens(const std::vector<ShareAppScreenInfo> &list)
{
    m_onlyScreen = -1;
    // One unsupported record is enough to hide the area, and this is checked before any tile is
    // touched.
    for (const ShareAppScreenInfo &info : list) {
        if (info.screenTypeChoice == kChoiceNotSupported) {
            qInfo() << "not support to choose screen, hide screen choosing area";
            widgetScreen->hide();
            return;
        }
    }
    const bool multi = isMultiScreen(list);
    pushButtonRightScreen->setVisible(multi);
    // Returns the first linked record of a type, or null. The pointer leads into list and is used
    // only during this call.
    auto firstLinked = [&list](int32_t type) -> const ShareAppScreenInfo * {
        for (const ShareAppScreenInfo &info : list) {
            if (info.linkState == kScreenLinked && info.screenType == type) {
                return &info;
            }
        }
        return nullptr;
    };
    const ShareAppScreenInfo *primary = firstLinked(kPrimaryScreen);
    const ShareAppScreenInfo *extended = firstLinked(kExtendedScreen);
    // The tiles read left to right, top to bottom, whatever order the
    // monitors are listed in; a choice still names the same monitor.
    const uint32_t chosenType = chosenShareScreen;
    // With the primary at x 960 and the extended at x 0, the tiles are swapped and the extended
    // screen gets the left one. At equal x the smaller y goes left. A single screen is never
    // swapped, which the click calls below rely on.
    m_tilesSwapped = multi && primary != nullptr && extended != nullptr &&
                     (extended->x < primary->x || (extended->x == primary->x && extended->y < primary->y));
    chosenShareScreen = chosenType;
    // Each tile names its monitor; the picture draws the name too.
    screenButton(kPrimaryScreen)->setToolTip(primary != nullptr ? MonitorCaption(*primary) : QString());
    screenButton(kExtendedScreen)->setToolTip(extended != nullptr ? MonitorCaption(*extended) : QString());
    if (primary != nullptr) {
        updateScreenIcon(kPrimaryScreen, primary->screenTypeChoice);
    }
    // A single choice is made by calling the click slot, which sets the screen and redraws the
    // borders. m_onlyScreen then makes initSettingData() prefer this screen to the stored one.
    if (!multi) {
        if (primary != nullptr) {
            on_pushButtonLeftScreen_clicked();
            m_onlyScreen = 0;
            return;
        }
        // No primary screen is linked: the right tile, hidden above, is shown again and chosen,
        // and the left one gets a built-in picture.
        pushButtonRightScreen->show();
        on_pushButtonRightScreen_clicked();
        m_onlyScreen = 1;
        setScreenPicture(pushButtonLeftScreen,
                         QPixmap(QStringLiteral(":image/images/def_snapshot_%1.png").arg(kPrimaryScreen)));
    }
    if (extended != nullptr) {
        updateScreenIcon(kExtendedScreen, extended->screenTypeChoice);
    }
    updateScreenButtonStyle();
}

bool SettingDialog::isMultiScreen(const std::vector<ShareAppScreenInfo> &list)
{
    if (list.size() < 2) {
        qInfo() << "single screen";
        return false;
    }
    const ShareAppScreenInfo *primary = nullptr;
    const ShareAppScreenInfo *extended = nullptr;
    for (const ShareAppScreenInfo &info : list) {
        // An unlinked record may still be listed, so two records do not yet mean two usable
        // screens.
        if (info.linkState != kScreenLinked) {
            continue;
        }
        if (primary == nullptr && info.screenType == kPrimaryScreen) {
            primary = &info;
        } else if (extended == nullptr && info.screenType == kExtendedScreen) {
            extended = &info;
        }
    }
    if (primary == nullptr || extended == nullptr) {
        qInfo() << "secondary screen is no signal";
        return false;
    }
    // Two screens of 1920x1080 both at (0, 0) compare equal and count as one; with the second at
    // (1920, 0) they count as two.
    const QRect first(primary->x, primary->y, primary->width, primary->height);
    const QRect second(extended->x, extended->y, extended->width, extended->height);
    qInfo() << "primary screen geometry: " << first;
    qInfo() << "secondary screen geometry: " << second;
    // Two screens that show the same area (mirrored) are one.
    return first != second;
}

QPushButton *SettingDialog::screenButton(int screenType) const
{
    // The inequality works as an exclusive or: type 1 goes right and type 0 left, and a swap
    // reverses both. With the tiles swapped, type 1 gives true != true, so the left button.
    return (screenType != kPrimaryScreen) != m_tilesSwapped ? pushButtonRightScreen : pushButtonLeftScreen;
}

void SettingDialog::setScreenPicture(QPushButton *button, const QPixmap &picture)
{
    // The parent's rate; the window's own without a parent.
    const double r = getCurrentRate(parentWidget() != nullptr ? parentWidget() : this);
    // At a rate of 1.5 the picture is shown at 192x108.
    const QSize shown(qRound(kPictureWidth * r), qRound(kPictureHeight * r));
    const QString caption = button->toolTip();
    // Without a picture there is nothing to paint on, and without a caption no band is needed; the
    // icon is then set as it is.
    if (picture.isNull() || caption.isEmpty()) {
        button->setIcon(QIcon(picture));
    } else {
        // The picture at its shown size, the monitor's name over its bottom.
        QPixmap tile = QIcon(picture).pixmap(shown);
        QPainter painter(&tile);
        // The band is placed from the tile's own height, since an icon may return a pixmap smaller
        // than the size asked for.
        const int band = qRound(kCaptionBandHeight * r);
        const QRect bandRect(0, tile.height() - band, tile.width(), band);
        painter.fillRect(bandRect, QColor(0, 0, 0, kCaptionBandAlpha));
        QFont font = button->font();
        // Qt needs a pixel size above zero, and a very small rate could round to 0.
        font.setPixelSize(qMax(1, qRound(kCaptionPixelSize * r)));
        painter.setFont(font);
        painter.setPen(Qt::white);
        painter.drawText(bandRect, Qt::AlignCenter, caption);
        // Painting must be finished before the pixmap is copied into the icon.
        painter.end();
        button->setIcon(QIcon(tile));
    }
    button->setIconSize(shown);
    // The property holds the unscaled 128x72, while the icon size above is already multiplied by
    // the rate.
    button->setProperty(kIconSizeProperty, QSize(kPictureWidth, kPictureHeight));
}

void SettingDialog::updateScreenIcon(int screenType, int choice)
{
    qInfo() << "updateScreenIcon screenType =" << screenType << ",screenStatus =" << choice;
    QPushButton *button = screenButton(screenType);
    if (choice == kChoiceThumbnail) {
        // If the request fails at once, the tile keeps the picture it has.
        if (!screenShootByID(screenType)) {
            qInfo() << "Failed to take a screenshot " << screenType;
            return;
        }
        // The previous thumbnail until the new one arrives.
        setScreenPicture(button, QPixmap(SettingThumbnailPath(screenType)));
    } else if (choice == kChoiceDefaultPicture) {
        // Numbered by the tile's place.
        const int place = button == pushButtonLeftScreen ? 0 : 1;
        setScreenPicture(button, QPixmap(QStringLiteral(":image/images/def_snapshot_%1.png").arg(place)));
    }
}

// The result means different things on the two paths: without a request worker it is the
// controller's answer, with one it only says that the request was handed over.
bool SettingDialog::screenShootByID(int screenType)
{
    qInfo() << "screenShootByID " << screenType;
    if (m_controller == nullptr) {
        return false;
    }
    // The job copies the controller pointer and the type and does not capture the dialog, so it
    // can still run when the dialog is gone.
    ShareServiceController *controller = m_controller;
    auto take = [controller, screenType]() {
        return controller->GetScreenThumnail(
            static_cast<ShareAppScreenType>(screenType), static_cast<device::nuvi::ShareAppRawFormat>(kSnapshotFormat),
            static_cast<unsigned>(qRound(kPictureWidth * kSnapshotScale)),
            static_cast<unsigned>(qRound(kPictureHeight * kSnapshotScale)));
    };
    if (m_requests == nullptr) {
        const bool ret = take();
        qInfo() << "GetScreenThumnail, ret: " << ret;
        return ret;
    }
    // The picture comes with the snapshot notice; a refused request shows
    // the default picture.
    QPointer<SettingDialog> self(this);
    m_requests->request<bool>(take, [self, screenType](const bool &ret) {
        qInfo() << "GetScreenThumnail, ret: " << ret;
        // The dialog may have been destroyed before the answer came. The default choice used here
        // sends no new request, so a refusal cannot start a loop.
        if (!ret && !self.isNull()) {
            self->updateScreenIcon(screenType, kChoiceDefaultPicture);
        }
    });
    return true;
}

// The notice carries no image: the picture is read from the thumbnail file, which therefore has to
// be written before this slot runs.
void SettingDialog::slotUpdateSnapshot(ShareAppScreenType screenType)
{
    qInfo() << "snapshot finish, type: " << static_cast<int>(screenType);
    const int type = static_cast<int>(screenType);
    setScreenPicture(screenButton(type), QPixmap(SettingThumbnailPath(type)));
}

void SettingDialog::slotSnapshotFailed(ShareAppScreenType screenType)
{
    handleSnapshotFailed(screenType);
}

void SettingDialog::handleSnapshotFailed(ShareAppScreenType screenType)
{
    qInfo() << "snapshot failed, id: " << static_cast<int>(screenType);
    // Passing the default choice replaces whatever the tile showed, including an older thumbnail
    // loaded while waiting.
    updateScreenIcon(static_cast<int>(screenType), kChoiceDefaultPicture);
}

void SettingDialog::dealScreenSatatusChange(ShareAppScreenInfo info)
{
    if (info.screenTypeChoice == kChoiceNotSupported) {
        qInfo() << "not support to choose screen";
        return;
    }
    // Each notice reads the screens once, when the desktop has settled.
    auto *timer = new QTimer(this);
    timer->setSingleShot(true);
    connect(timer, &QTimer::timeout, this, &SettingDialog::screenShot);
    connect(timer, &QTimer::timeout, timer, &QObject::deleteLater);
    timer->start(kScreenRecheckMs);
}

void SettingDialog::on_pushButtonLeftScreen_clicked()
{
    qInfo() << "on_pushButtonLeftScreen_clicked";
    // The reverse of screenButton(): it turns the tile's place into a screen type. With the tiles
    // swapped, a click on the left tile chooses type 1, the extended screen.
    chosenShareScreen = m_tilesSwapped ? 1 : 0;
    updateScreenButtonStyle();
}

void SettingDialog::on_pushButtonRightScreen_clicked()
{
    qInfo() << "on_pushButtonRightScreen_clicked";
    chosenShareScreen = m_tilesSwapped ? 0 : 1;
    updateScreenButtonStyle();
}

void SettingDialog::updateScreenButtonStyle()
{
    // The casts cut off the fraction: a rate of 1.5 gives a border of 4 pixels (from 4.5) and a
    // radius of 6.
    const double rate = getCurrentRate(this);
    const QString chosen = QString::fromLatin1(kChosenBorder)
                               .arg(static_cast<int>(rate * kBorderWidthPerRate))
                               .arg(static_cast<int>(rate * kBorderRadiusPerRate));
    QString other = chosen;
    // The other tile gets a grey border of the same width, so the pictures do not shift when the
    // choice changes. The colour text must match the one in kChosenBorder exactly, or both tiles
    // would look chosen.
    other.replace(QLatin1String("#0D94FF"), QLatin1String("#B7B7B7"));
    QPushButton *picked = screenButton(static_cast<int>(chosenShareScreen));
    pushButtonLeftScreen->setStyleSheet(picked == pushButtonLeftScreen ? chosen : other);
    pushButtonRightScreen->setStyleSheet(picked == pushButtonRightScreen ? chosen : other);
}

void SettingDialog::resizeWindow()
{
    QZDialog::resizeWindow();
    // Border width and radius are fixed numbers in the style sheet, so they must be computed again
    // after each resize.
    updateScreenButtonStyle();
}

void SettingDialog::fitToBox()
{
    // The order matters: the body is adjusted first, then the layout is activated so that the box
    // has its final height, and only then is the window's height taken from it.
    adjustToParent(widgetBody);
    // Laid out now, hidden or not: the box's height is read from it.
    if (layout() != nullptr) {
        layout()->activate();
    }
    qInfo() << "showDialog" << size() << widgetWindow->size();
    const QMargins m = gridLayoutMain->contentsMargins();
    // The window is exactly as tall as the box and the grid's margins: a box of 400 with margins
    // of 10 above and below gives 420.
    setFixedSize(width(), widgetWindow->height() + m.top() + m.bottom());
    qInfo() << "setFixedSize" << size() << widgetWindow->size();
    if (layout() != nullptr) {
        layout()->activate();
    }
}

void SettingDialog::showDialog()
{
    fitToBox();
    show();
    adjustSize();
}

void SettingDialog::on_pushButtonOK_clicked()
{
    qInfo() << "on_pushButtonOK_clicked";
    Config *config = Config::GetInstance();
    const int language = comboBoxLanguage->currentIndex() != 0 ? kLanguageEnglish : kLanguageChinese;
    bool restart = language != config->getDataConfig().language;
    if (restart) {
        // Answering no only skips the restart; the new language is stored below either way.
        restart = confirmRestart();
    }
    config->setLanguage(language);
    // A hidden mouse row keeps the stored choice: the user never saw the box.
    const bool mouseRowShown = !widgetMouse->isHidden();
    const bool cursor =
        mouseRowShown ? comboBoxCursor->currentIndex() != 0 : config->getDataConfig().cursorChoice != 0;
    if (m_controller != nullptr) {
        (void)m_controller->SetMouseShape(
            static_cast<device::nuvi::ShareMouseShape>(cursor ? kMouseShapeCursor : kMouseShapeLaser));
        (void)m_controller->SetDisplayScreen(static_cast<ShareAppScreenType>(chosenShareScreen));
    }
    if (mouseRowShown) {
        config->setCursorChoice(cursor ? 1u : 0u);
    }
    config->setChooseScreen(chosenShareScreen);
    config->setAutoHide(checkBoxAutoHide->isChecked());
    // The stored value is 1 for hiding to the tray and 0 for exit, as initSettingData() reads it.
    config->setClosebutton(radioButtonCloseAndExit->isChecked() ? 0u : 1u);
    saveUltrasound();
    qInfo() << "radioButtonCloseAndExit: " << radioButtonCloseAndExit->isChecked()
            << "radioButtonCloseToMin: " << radioButtonCloseToMin->isChecked()
            << "comboBoxLanguage: " << comboBoxLanguage->currentIndex()
            << "comboBoxCursor: " << comboBoxCursor->currentIndex()
            << "checkBoxAutoHide: " << checkBoxAutoHide->isChecked() << "chosenShareScreen: " << chosenShareScreen;
    // The window goes away before the restart, which may wait up to three seconds for the
    // disconnect.
    hide();
    if (restart) {
        restartForLanguage();
    }
}

bool SettingDialog::confirmRestart()
{
    ReConfirmation question(this, TIP_RESTART_FOR_LANGUAGE);
    const QPoint topLeft = geometry().center() - rect().center();
    // Places the question by the difference of the two box sizes. It is called again after
    // resizing and showing, because its own box size may have changed by then.
    auto place = [&]() { question.move(topLeft + getBoxSize() - question.getBoxSize()); };
    place();
    question.resizeWindow();
    question.setModal(true);
    question.showDialog();
    place();
    return question.exec() != 0;
}

void SettingDialog::restartForLanguage()
{
    if (m_controller != nullptr) {
        (void)m_controller->Disconnect();
    }
    // A local loop keeps events running while this function waits. It ends on signalDisconnect,
    // which slotDisconnect() emits, or after 3000 ms, so a missing answer cannot block the
    // restart.
    QEventLoop loop;
    QTimer bound;
    bound.setSingleShot(true);
    connect(&bound, &QTimer::timeout, &loop, &QEventLoop::quit);
    connect(this, &SettingDialog::signalDisconnect, &loop, &QEventLoop::quit);
    bound.start(kRestartWaitMs);
    loop.exec();
    // Ends the application's main event loop with this status; the code after exec() in the main
    // function still runs.
    QCoreApplication::exit(kRestartExitCode);
}

void SettingDialog::saveUltrasound()
{
    if (m_controller == nullptr || m_controller->IsSupportUltrasoundScan() == 0) {
        qInfo() << "saveUltrasound:IsSupportUltrasoundScan = false";
        return;
    }
    Config *config = Config::GetInstance();
    const bool on = ultrasonicWaveOpen->isChecked();
    // An unchanged switch neither starts nor stops a scan, so pressing Save again has no effect on
    // one that is running.
    if (on == config->isUltrasoundOn()) {
        qInfo() << "saveUltrasound: The switch status is not changed.";
        return;
    }
    qInfo() << "ultrasonicWaveOpen: " << on;
    if (on) {
        // No scan runs while a connection to an endpoint exists.
        if (!config->getStateData().connected) {
            switchUltrasound(true);
        }
    } else {
        switchUltrasound(false);
    }
    // The choice is stored even when a connection kept the scan from starting above.
    config->setUltrasound(on ? 1u : 0u);
}

void SettingDialog::switchUltrasound(bool on)
{
    ShareServiceController *controller = m_controller;
    // Captures by value, because a posted job may run after this function has returned.
    auto job = [controller, on]() { (void)(on ? controller->StartUltrasoundScan() : controller->StopUltrasoundScan()); };
    if (m_requests != nullptr) {
        m_requests->post(job);
    } else {
        job();
    }
}

void SettingDialog::on_pushButtonCancel_clicked()
{
    qInfo() << "on_pushButtonCancel_clicked";
    // Nothing is stored or sent, but the widgets are not reset here and keep what the user
    // changed.
    hide();
}

void SettingDialog::on_pushButtonExit_clicked()
{
    qInfo() << "on_pushButtonExit_clicked";
    hide();
}

void SettingDialog::slotDisconnect()
{
    // Passes the notice on as a signal, which ends the wait in restartForLanguage() if one is
    // running.
    emit signalDisconnect();
}

bool SettingDialog::eventFilter(QObject *watched, QEvent *e)
{
    if (watched == labalUltrasonicWaveHelp) {
        if (e->type() == QEvent::Enter) {
            showUltrasoundTip();
        } else if (e->type() == QEvent::Leave && m_ultrasoundTip != nullptr) {
            m_ultrasoundTip->hide();
        }
    }
    // The event is passed on in every case, so the icon still handles its own enter and leave.
    return QZDialog::eventFilter(watched, e);
}

void SettingDialog::showUltrasoundTip()
{
    // Made on the first hover and reused afterwards; as a child it is deleted with the dialog. If
    // the allocation fails, no tip is shown and the next hover tries again.
    if (m_ultrasoundTip == nullptr) {
        m_ultrasoundTip = new (std::nothrow) BubbleDialog(this);
        if (m_ultrasoundTip == nullptr) {
            return;
        }
        m_ultrasoundTip->setText(tr("When enabled, nearby endpoints that support ultrasonic wave can be detected."));
    }
    // The arrow points up at the icon's bottom centre, so the bubble stands
    // below the icon and never covers it or the pointer resting on it.
    const QRect icon = labalUltrasonicWaveHelp->rect();
    const QPoint tip = labalUltrasonicWaveHelp->mapToGlobal(QPoint(icon.center().x(), icon.bottom()));
    // Moves the bubble so that its arrow, not its corner, lands on the tip point. The offset is
    // read again on each call, since resizing and showing may change it.
    auto place = [this, tip]() { m_ultrasoundTip->move(tip - m_ultrasoundTip->getArrowOffset()); };
    place();
    m_ultrasoundTip->setAttribute(Qt::WA_TranslucentBackground);
    m_ultrasoundTip->resizeWindow();
    m_ultrasoundTip->show();
    place();
    m_ultrasoundTip->showDialog();
    m_ultrasoundTip->repaint();
}
