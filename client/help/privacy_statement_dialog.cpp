/*
 * The legal document viewer: page choice, loading with scaled font sizes,
 * the agreement buttons and the links inside the documents.
 */
#include "privacy_statement_dialog.h"

#include <QDebug>
#include <QFile>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextStream>

#include <cmath>
#include <new>

#include "app_constants.h"
#include "config.h"
#include "q_help_dialog.h"
#include "web_address.h"

namespace {

// One row per document. The strings are untranslated source texts, put through translate when the
// page is shown; the two file names start with a slash because they are appended straight to
// INSTALL_CONFIG_PATH.
struct PageFiles {
    const char *title;
    const char *checkText;  // null: the check box keeps its text
    const char *chinese;
    const char *other;
};

// Indexed directly by page type, so the row order has to follow kDataCollectionList (0),
// kPrivacyStatement (1) and kUserAgreement (2). The licence has no row; showPage handles it apart.
const PageFiles kPages[] = {
    {QT_TRANSLATE_NOOP("QObject", "Personal Data Collection List"), nullptr, "/data_processing_information_cn.html",
     "/data_processing_information_en.html"},
    {QT_TRANSLATE_NOOP("QObject", "Statement About Varnok Pontivar and Privacy"),
     QT_TRANSLATE_NOOP("QObject", "I have read and agree to the Statement About Varnok Pontivar and Privacy."),
     "/privacy_statement_varnok_device_cn.html", "/privacy_statement_varnok_device_en.html"},
    {QT_TRANSLATE_NOOP("QObject", "Varnok Pontivar User Agreement"),
     QT_TRANSLATE_NOOP("QObject", "I have read and agree to the Varnok Pontivar User Agreement."),
     "/user_agreement_cn.html", "/user_agreement_en.html"},
};
const char kLicenseTitle[] = QT_TRANSLATE_NOOP("QObject", "Open Source License");
const char kLicenseFile[] = "/OpenSourceLicense.txt";

// Index of the stack page that showPage brings forward, tied to the page order in the form.
constexpr int kBrowserPage = 2;
// Rates are doubles, so resizeWindow compares them with this tolerance: 1.0 to 1.25 reloads the
// document, a rounding difference does not.
constexpr double kRateEpsilon = 0.001;
const char kScrollBarStyle[] = "QScrollBar::vertical{width: 8px}";

const char *Flag(bool on)
{
    return on ? "true" : "false";
}

}  // namespace

privacyStatementdialog::privacyStatementdialog(QWidget *parent)
    : QZDialog(parent), m_pageType(kNoPage), m_agreed(false), m_tipDialog(nullptr)
{
    // Generated setupUi also connects the on_..._clicked slots by object name; renaming a button
    // or its slot alone breaks that connection without a compile error.
    setupUi(this);
    initWindowStyle(widgetWindow, gridLayoutMain);
    stackedWidget->setCurrentIndex(0);
    EnglishVersionWin->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::LinksAccessibleByMouse);
    // Links reach the desktop opener only through the check of onDocumentLink.
    EnglishVersionWin->setOpenExternalLinks(false);
    // With this on, the browser would load a clicked link into itself as a new document;
    // anchorClicked is emitted either way.
    EnglishVersionWin->setOpenLinks(false);
    connect(EnglishVersionWin, &QTextBrowser::anchorClicked, this, &privacyStatementdialog::onDocumentLink);
    // A bar that is always present keeps the text width constant, so lines do not rewrap when the
    // length changes.
    EnglishVersionWin->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    EnglishVersionWin->verticalScrollBar()->setStyleSheet(QLatin1String(kScrollBarStyle));
    initScale();
    EnglishVersionWin->installEventFilter(this);
    plainTextEdit->verticalScrollBar()->setStyleSheet(QLatin1String(kScrollBarStyle));
    labelTitle->hide();
    // Viewer mode is the starting state; a caller that needs consent has to switch the buttons on.
    setAgreeButtonsVisible(false);
}

privacyStatementdialog::~privacyStatementdialog() = default;

void privacyStatementdialog::setAgreeButtonsVisible(bool on)
{
    if (!on) {
        widgetChoose->hide();
        return;
    }
    widgetChoose->show();
    widgetChooseWin->show();
    widgetChooseMac->hide();
}

void privacyStatementdialog::showDataCollectionList()
{
    showPage(kDataCollectionList);
}

void privacyStatementdialog::showPrivacyStatement()
{
    showPage(kPrivacyStatement);
}

void privacyStatementdialog::showUserAgreement()
{
    showPage(kUserAgreement);
}

void privacyStatementdialog::showOpenSourceLicense()
{
    showPage(kOpenSourceLicense);
}

// Records the type first, since the OK handler and resizeWindow both act on m_pageType later.
// Calling it again with the same type reads the file afresh.
void privacyStatementdialog::showPage(int type)
{
    m_pageType = type;
    stackedWidget->setCurrentIndex(kBrowserPage);
    // Has to come before the range check: the licence type is 3, beyond the last row of kPages. It
    // uses one file for every language.
    if (type == kOpenSourceLicense) {
        setLabelTextFromFile(INSTALL_CONFIG_PATH + QLatin1String(kLicenseFile), EnglishVersionWin);
        labelTitle->setText(QCoreApplication::translate("QObject", kLicenseTitle));
        return;
    }
    // Keeps kPages[type] within its three rows. kNoPage ends here too, so no file is read and the
    // browser keeps what it had.
    if (type < kDataCollectionList || type > kUserAgreement) {
        labelTitle->setText(QCoreApplication::translate("QObject", ""));
        return;
    }
    // Language number 1 selects the chinese column; every other number gets the other column.
    const bool chinese = Config::GetInstance()->getCurrentLanguage() == 1;
    const PageFiles &page = kPages[type];
    labelTitle->setText(QCoreApplication::translate("QObject", page.title));
    // Without a text of its own, a page leaves the wording set by an earlier page or by the form.
    if (page.checkText != nullptr) {
        checkBoxPrivacy->setText(QCoreApplication::translate("QObject", page.checkText));
    }
    setLabelTextFromFile(INSTALL_CONFIG_PATH + QLatin1String(chinese ? page.chinese : page.other), EnglishVersionWin);
}

// Writes *text only on success, so callers can test the result before touching their widget.
bool privacyStatementdialog::readDocument(const QString &path, const char *caller, QString *text)
{
    QFile file(path);
    if (!file.exists()) {
        qInfo() << caller << "File Doesn't exist" << path;
        return false;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        qInfo() << caller << "File reading error" << path;
        return false;
    }
    // The mapping only proves the file readable; an empty file fails here.
    uchar *mapped = file.map(0, file.size());
    if (mapped == nullptr) {
        qInfo() << caller << "File reading error" << path;
        return false;
    }
    // Mapping does not move the file position, so the stream below still reads from the first
    // byte.
    file.unmap(mapped);
    QTextStream in(&file);
    // Must precede readAll; otherwise the stream would decode with the system locale's codec and
    // could garble non-ASCII text.
    in.setCodec("UTF-8");
    *text = adaptFontSize(in.readAll());
    return true;
}

// The read comes before clear, so a file that cannot be read leaves the earlier document on view.
void privacyStatementdialog::setLabelTextFromFile(const QString &path, QTextBrowser *browser)
{
    QString text;
    if (browser == nullptr || !readDocument(path, "setLabelTextFromFile", &text)) {
        return;
    }
    browser->clear();
    browser->setHtml(text);
    // Set after setHtml, which rebuilds the document and its root frame. The right margin of 14
    // keeps text off the scroll bar.
    setDocumentMargins(browser, QMargins(0, 0, 14, -1));
}

void privacyStatementdialog::setPlainTextEditFromFile(const QString &path, QPlainTextEdit *edit)
{
    QString text;
    if (edit == nullptr || !readDocument(path, "setPlainTextEditFromFile", &text)) {
        return;
    }
    edit->clear();
    edit->appendHtml(text);
    // Puts the view at the beginning of the text, wherever the append left it.
    edit->moveCursor(QTextCursor::Start);
    edit->setTextInteractionFlags(Qt::TextSelectableByMouse);
}

QString privacyStatementdialog::adaptFontSize(const QString &html)
{
    double rate = getCurrentRate(this);
    // A rate of 0 would turn every font size into 0, so the parent's rate stands in for it.
    if (rate == 0.0 && parentWidget() != nullptr) {
        rate = getCurrentRate(parentWidget());
    }
    qInfo() << "adaptFontSize rate =" << rate;
    // Matches whole or decimal sizes in px or pt, such as "font-size: 10.5pt". Sizes in other
    // units, such as em or %, pass through unchanged.
    static const QRegularExpression kFontSize(QStringLiteral("font-size:\\s*(\\d+(?:\\.\\d+)?)\\s*(px|pt)"));
    QString text = html;
    int from = 0;
    for (;;) {
        const QRegularExpressionMatch match = kFontSize.match(text, from);
        if (!match.hasMatch()) {
            break;
        }
        const double size = match.captured(1).toDouble();
        // At rate 1.5, "font-size:12pt" becomes "font-size: 18pt;". The unit is kept, and a
        // semicolon already in the source simply follows the new one.
        const QString replacement = QStringLiteral("font-size: %1%2;").arg(rate * size).arg(match.captured(2));
        text.replace(match.capturedStart(), match.capturedLength(), replacement);
        // Resumes behind the inserted text. Starting at the match again would find the replacement
        // itself and scale it endlessly.
        from = match.capturedStart() + replacement.size();
    }
    return text;
}

void privacyStatementdialog::setDocumentMargins(QTextEdit *edit, const QMargins &m)
{
    QTextFrame *root = edit->document()->rootFrame();
    // frameFormat returns a copy: change the margins there and set it back, which keeps the
    // frame's other properties.
    QTextFrameFormat format = root->frameFormat();
    format.setLeftMargin(m.left());
    format.setTopMargin(m.top());
    format.setRightMargin(m.right());
    format.setBottomMargin(m.bottom());
    root->setFrameFormat(format);
}

void privacyStatementdialog::resizeWindow()
{
    // Taken before the base call, which may change m_currentRate.
    const double before = m_currentRate;
    QZDialog::resizeWindow();
    if (std::fabs(m_currentRate - before) > kRateEpsilon) {
        // Reloads from the file because the shown text already carries scaled sizes; scaling that
        // again would multiply the two rates.
        showPage(m_pageType);
    }
}

void privacyStatementdialog::showTip(int id)
{
    // One pop-up for the viewer's life, made on first need.
    if (m_tipDialog == nullptr) {
        // The viewer is the pop-up's Qt parent and deletes it; no delete is needed here.
        m_tipDialog = new (std::nothrow) QHelpDialog(this);
        if (m_tipDialog == nullptr) {
            return;
        }
    }
    m_tipDialog->SetTipsID(static_cast<HELPDIALOGBYOMTIPS>(id));
}

// Closes the dialog with accept only when the box is ticked. What else happens depends on the
// page: the privacy statement sets m_agreed, the user agreement writes settings.
void privacyStatementdialog::on_pushButtonOK_clicked()
{
    const bool ticked = checkBoxPrivacy->isChecked();
    int tip = HELP_TIP_NONE;
    if (m_pageType == kPrivacyStatement) {
        // Follows the box both ways: OK without a tick takes back an earlier agreement.
        m_agreed = ticked;
        tip = HELP_TIP_UPLOAD_NEEDS_APPROVAL;
    } else if (m_pageType == kUserAgreement) {
        // Settings are written only with a tick; an unticked OK leaves stored values as they were.
        if (ticked) {
            Config *config = Config::GetInstance();
            config->setSystemValue(QStringLiteral("user-agreed-version"), QStringLiteral(CLIENT_VERSION));
            config->setSystemValue(QStringLiteral("agree-privacy"), true);
            config->setSystemValue(QStringLiteral("agreed-version"), 1);
        }
        tip = HELP_TIP_UPLOAD_NEEDS_APPROVAL;
    }
    // Keeps the dialog open so the user can still tick the box. On the other pages tip is still
    // HELP_TIP_NONE, which has no text in the tip table, so nothing pops up.
    if (!ticked) {
        showTip(tip);
        return;
    }
    qInfo() << "on_pushButtonOK_clicked" << Flag(ticked);
    accept();
}

void privacyStatementdialog::on_pushButtonReOK_clicked()
{
    qInfo() << "on_pushButtonReOK_clicked";
    on_pushButtonOK_clicked();
}

// Leaves m_agreed and the settings alone; only the dialog result tells the caller about the
// cancel.
void privacyStatementdialog::on_pushButtonCancel_clicked()
{
    qInfo() << "on_pushButtonCancel_clicked" << Flag(m_agreed);
    reject();
}

void privacyStatementdialog::on_pushButtonReCancel_clicked()
{
    qInfo() << "on_pushButtonReCancel_clicked";
    on_pushButtonCancel_clicked();
}

void privacyStatementdialog::on_pushButtonExit_clicked()
{
    qInfo() << "on_pushButtonExit_clicked";
    reject();
}

// Every clicked link comes through here. One that IsWebAddress turns down is logged and answered
// with a tip; the document stays in place.
void privacyStatementdialog::onDocumentLink(const QUrl &url)
{
    if (!IsWebAddress(url, false)) {
        qWarning() << "document link not opened:" << url.toString();
        showTip(HELP_TIP_INVALID_ADDRESS);
        return;
    }
    qInfo() << "document link opened:" << url.toString();
    asyncOpenUrl(url);
}

bool privacyStatementdialog::eventFilter(QObject *watched, QEvent *e)
{
    return QZDialog::eventFilter(watched, e);
}

void privacyStatementdialog::mousePressEvent(QMouseEvent *e)
{
    if (e->button() == Qt::LeftButton) {
        m_mousePressed = true;
        // Distance from the window's corner to the pointer: a press at (510, 320) on a window at
        // (400, 300) stores (110, 20). Subtracting it from a later pointer position gives the new
        // corner.
        m_dragOffset = e->globalPos() - pos();
    }
}
