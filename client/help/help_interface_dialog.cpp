/*
 * The help window: start-up state, navigation with its back history, the
 * links of the question texts, the language's pictures, the model notes,
 * scrolling by dragging and rescaling.
 */
#include "help_interface_dialog.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFontMetrics>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>

#include "config.h"

namespace {

// The endpoint models a procedure applies to, by model group.
const char kFirstGroupNote[] = QT_TRANSLATE_NOOP("QObject", "(Applicable to the Varnok Board B1 and B2 series)");
const char kSecondGroupNote[] = QT_TRANSLATE_NOOP("QObject", "(Applicable to the Varnok Board B3 and T5 series)");

constexpr int kOneLineButton = 50;
constexpr int kTwoLineButton = 64;
constexpr int kTitleWidth = 400;
const char kScrollAreaProperty[] = "SCROLLAREA";

struct LanguageImage {
    QLabel *Ui::HelpInterfaceDialogClass::*label;
    const char *style;
    bool first;  // "" / "En" instead of "ch" / "en"
};

const LanguageImage kLanguageImages[] = {
    {&Ui::HelpInterfaceDialogClass::labelHowToProImg3, "border-image:url(:/image/images/helpImg3%1.png);", true},
    {&Ui::HelpInterfaceDialogClass::labelQSBImg, "border-image:url(:/image/images/Question_img4_1k_%1.png);", false},
    {&Ui::HelpInterfaceDialogClass::labelQS2Img, "border-image:url(:/image/images/Question_img1_1k_%1.png);", false},
    {&Ui::HelpInterfaceDialogClass::labelQSAImg, "border-image:url(:/image/images/Question_img3_1k_%1.png);", false},
    {&Ui::HelpInterfaceDialogClass::labelQSBImgSelectScreen1, "border-image:url(:/image/images/selectscreen1_%1.png);",
     false},
    {&Ui::HelpInterfaceDialogClass::labelQSBImgSelectScreen2, "border-image:url(:/image/images/selectscreen2_%1.png);",
     false},
    {&Ui::HelpInterfaceDialogClass::labelQSBImgSelectScreen3, "border-image:url(:/image/images/selectscreen3_%1.png);",
     false},
};

void Repolish(QWidget *w)
{
    w->style()->unpolish(w);
    w->style()->polish(w);
}

int Scaled(double r, int px)
{
    return static_cast<int>(r * px);
}

}  // namespace

HelpInterfaceDialog::HelpInterfaceDialog(QWidget *parent)
    : QZDialog(parent), m_scrollPressed(false), m_curListButton(nullptr), m_lastEventType(QEvent::None), m_lastEventTime(0)
{
    setupUi(this);
    initWindow();
    initApplicableNotes();
    initScale();
    initEventFilterAndLinks();
    const std::pair<QWidget *, QWidget *> hidden[] = {
        {pushButtonQS5, widget_22},
        {pushButtonQS6, widget_23},
        {pushButtonQS7, widget_26},
        {pushButtonQS8, widget_25},
        {pushButtonQS9, widget_27},
        {pushButtonQSBYOMError, widgetQSBYOMError},
        {pushButtonHelpMirrorMulticast, widgetMirrorMulticast},
        {pushButtonAdd1, widget_86},
        {pushButtonAdd2, widget_108},
        {pushButtonAdd3, widget_Ultrasonic},
    };
    for (const auto &entry : hidden) {
        entry.first->hide();
        entry.second->hide();
    }
    initLanguageImages();
    for (QLabel *picture : {labelHowToProImg1, labelHowToProImg2, labelHowToProImg3, labelQS2Img, labelQS9Img,
                            labelQSAImg, labelQSBImg, labelQSBImgSelectScreen1, labelQSBImgSelectScreen2,
                            labelQSBImgSelectScreen3, labelFunc1Img1}) {
        m_pictureStyles.append({picture, picture->styleSheet()});
    }
    stackedWidgetBody->setCurrentIndex(kPageHow);
}

HelpInterfaceDialog::~HelpInterfaceDialog() = default;

void HelpInterfaceDialog::initWindow()
{
    for (QPushButton *b : widgetFAQSList->findChildren<QPushButton *>()) {
        b->setFixedHeight(b->text().contains(QLatin1Char('\n')) ? kTwoLineButton : kOneLineButton);
    }
    setWindowTitle(tr("Help"));
    widgetHead->setVisible(true);
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    gridLayoutMain->setContentsMargins(1, 1, 1, 1);
    removeFirstSpacer(gridLayoutMain);
    stackedWidgetList->setCurrentWidget(pageWin);
    btnChooseGrey(pushButtonHowToPro);
    widget_98->hide();
    labelQS5Text6->hide();
}

void HelpInterfaceDialog::initApplicableNotes()
{
    const QString first = QCoreApplication::translate("QObject", kFirstGroupNote);
    const QString second = QCoreApplication::translate("QObject", kSecondGroupNote);
    for (QLabel *l : {labelQS1Text5, labelQS1Text8, labelQSAText1, labelQSBText1}) {
        l->setText(first);
    }
    for (QLabel *l : {labelQS5Text2, labelQS6Text1, labelHelpUltrasound0, labelNewUltrasound0}) {
        l->setText(second);
    }
}

void HelpInterfaceDialog::initEventFilterAndLinks()
{
    const QList<QScrollArea *> areas = findChildren<QScrollArea *>();
    if (!areas.isEmpty()) {
        for (QWidget *w : findChildren<QWidget *>()) {
            w->installEventFilter(this);
        }
        for (QScrollArea *a : areas) {
            a->setProperty(kScrollAreaProperty, true);
        }
    }
    m_titleLabels = {labelQS1, labelQS2, labelQS3, labelQS4, labelQS5, labelQS6, labelQS7, labelQS8,
                     labelQS9, labelQSA, labelQSB, labelQSBSelectScreen, labelHelpUltrasoundTitle,
                     labelQSBYOMError2, labelHelpMirrorMulticast1Title};
    // The link's value is not looked at: each label opens its one page.
    using Slot = void (HelpInterfaceDialog::*)();
    const std::pair<QLabel *, Slot> links[] = {
        {labelHowLink1, &HelpInterfaceDialog::on_pushButtonQS2_clicked},
        {labelQS1TextA, &HelpInterfaceDialog::on_pushButtonQS2_clicked},
        {labelQS1Text9, &HelpInterfaceDialog::on_pushButtonQS3_clicked},
        {labelQS1Text2, &HelpInterfaceDialog::on_pushButtonQS4_clicked},
        {labelQS1Text6, &HelpInterfaceDialog::on_pushButtonQSA_clicked},
        {labelQS1Text7, &HelpInterfaceDialog::on_pushButtonQSB_clicked},
        {labelQS6Text2, &HelpInterfaceDialog::on_pushButtonQS2_clicked},
        {labelQS6Text6, &HelpInterfaceDialog::on_pushButtonQS7_clicked},
        {labelFunc1Text2, &HelpInterfaceDialog::on_pushButtonQS9_clicked},
        {labelP2P9, &HelpInterfaceDialog::on_pushButtonHowToPro_clicked},
    };
    for (const auto &link : links) {
        connect(link.first, &QLabel::linkActivated, this, link.second);
    }
}

void HelpInterfaceDialog::initLanguageImages()
{
    const bool chinese = Config::GetInstance()->getDataConfig().language == 1;
    for (const LanguageImage &image : kLanguageImages) {
        const char *suffix = image.first ? (chinese ? "" : "En") : (chinese ? "ch" : "en");
        QLabel *label = this->*image.label;
        label->setStyleSheet(QString::fromLatin1(image.style).arg(QLatin1String(suffix)));
        Repolish(label);
    }
}

void HelpInterfaceDialog::btnChooseGrey(QPushButton *selected)
{
    m_curListButton = selected;
    const double r = getCurrentRate(this);
    const QString style =
        QStringLiteral("color:#333333;font-family:") + m_fontFamily +
        QStringLiteral(";font-size:%1px;text-align:left;padding-right:%2px;padding-left:%3px;"
                       "qproperty-icon:url(:/image/images/From.png);qproperty-iconSize:%4px %5px;border-radius:%6px;")
            .arg(Scaled(r, 14))
            .arg(Scaled(r, 20))
            .arg(Scaled(r, 20))
            .arg(Scaled(r, 24))
            .arg(Scaled(r, 24))
            .arg(Scaled(r, 8));
    for (QPushButton *b : widgetALLWinList->findChildren<QPushButton *>()) {
        b->setStyleSheet(style + (b == selected ? QStringLiteral("background-color: #0F000000;")
                                                : QStringLiteral("background-color: #FFFFFFFF;")));
        Repolish(b);
    }
}

void HelpInterfaceDialog::showDialog()
{
    showFixedToBox(widgetWindow, gridLayoutMain);
}

void HelpInterfaceDialog::showListPage(int index, QPushButton *button)
{
    stackedWidgetBody->setCurrentIndex(index);
    btnChooseGrey(button);
    m_pageHistory.clear();
}

void HelpInterfaceDialog::showEntryPage(int index)
{
    m_pageHistory.push(stackedWidgetBody->currentIndex());
    stackedWidgetBody->setCurrentIndex(index);
}

void HelpInterfaceDialog::goBack()
{
    if (m_pageHistory.isEmpty()) {
        return;
    }
    stackedWidgetBody->setCurrentIndex(m_pageHistory.pop());
}

void HelpInterfaceDialog::on_pushButtonHowToPro_clicked()
{
    qInfo() << "on_pushButtonHowToPro_clicked";
    showListPage(kPageHow, pushButtonHowToPro);
}

void HelpInterfaceDialog::on_pushButtonFAQSList_clicked()
{
    qInfo() << "on_pushButtonFAQSList_clicked";
    showListPage(kPageList, pushButtonFAQSList);
}

void HelpInterfaceDialog::on_pushButtonNew_clicked()
{
    qInfo() << "on_pushButtonNew_clicked";
    showListPage(kPageAddList, pushButtonNew);
}

// The list of another platform, never shown here: as the list above.
void HelpInterfaceDialog::on_pushButtonHowToProMAC_clicked()
{
    on_pushButtonHowToPro_clicked();
}

void HelpInterfaceDialog::on_pushButtonFAQSMAC_clicked()
{
    on_pushButtonFAQSList_clicked();
}

void HelpInterfaceDialog::on_pushButtonNewMAC_clicked()
{
    on_pushButtonNew_clicked();
}

void HelpInterfaceDialog::on_pushButtonQS1_clicked()
{
    qInfo() << "on_pushButtonQS1_clicked";
    showEntryPage(stackedWidgetBody->indexOf(pageQS1));
}

void HelpInterfaceDialog::on_pushButtonQS2_clicked()
{
    qInfo() << "on_pushButtonQS2_clicked";
    showEntryPage(stackedWidgetBody->indexOf(pageQS2));
}

void HelpInterfaceDialog::on_pushButtonQS3_clicked()
{
    qInfo() << "on_pushButtonQS3_clicked";
    showEntryPage(stackedWidgetBody->indexOf(pageQS3));
}

void HelpInterfaceDialog::on_pushButtonQS4_clicked()
{
    qInfo() << "on_pushButtonQS4_clicked";
    showEntryPage(stackedWidgetBody->indexOf(pageQS4));
}

void HelpInterfaceDialog::on_pushButtonQS5_clicked()
{
    qInfo() << "on_pushButtonQS5_clicked";
    showEntryPage(stackedWidgetBody->indexOf(pageQS5));
}

void HelpInterfaceDialog::on_pushButtonQS6_clicked()
{
    qInfo() << "on_pushButtonQS6_clicked";
    showEntryPage(stackedWidgetBody->indexOf(pageQS6));
}

void HelpInterfaceDialog::on_pushButtonQS7_clicked()
{
    qInfo() << "on_pushButtonQS7_clicked";
    showEntryPage(stackedWidgetBody->indexOf(pageQS7));
}

void HelpInterfaceDialog::on_pushButtonQS8_clicked()
{
    qInfo() << "on_pushButtonQS8_clicked";
    showEntryPage(stackedWidgetBody->indexOf(pageQS8));
}

void HelpInterfaceDialog::on_pushButtonQS9_clicked()
{
    qInfo() << "on_pushButtonQS9_clicked";
    showEntryPage(stackedWidgetBody->indexOf(pageQS9));
}

void HelpInterfaceDialog::on_pushButtonQSA_clicked()
{
    qInfo() << "on_pushButtonQSA_clicked";
    showEntryPage(stackedWidgetBody->indexOf(pageQSA));
}

void HelpInterfaceDialog::on_pushButtonQSB_clicked()
{
    qInfo() << "on_pushButtonQSB_clicked";
    showEntryPage(stackedWidgetBody->indexOf(pageQSB));
}

void HelpInterfaceDialog::on_pushButtonQSBYOMError_clicked()
{
    qInfo() << "on_pushButtonQSBYOMError_clicked";
    showEntryPage(stackedWidgetBody->indexOf(pageQSBYOMError));
}

void HelpInterfaceDialog::on_pushButtonQSBSelectScrean_clicked()
{
    qInfo() << "on_pushButtonQSBSelectScrean_clicked";
    showEntryPage(stackedWidgetBody->indexOf(pageQSBSelectScrean));
}

void HelpInterfaceDialog::on_pushButtonHelpUltrasound_clicked()
{
    qInfo() << "on_pushButtonHelpUltrasound_clicked";
    showEntryPage(stackedWidgetBody->indexOf(pageHelpUltrasound));
}

void HelpInterfaceDialog::on_pushButtonHelpMirrorMulticast_clicked()
{
    qInfo() << "on_pushButtonHelpMirrorMulticast_clicked";
    showEntryPage(stackedWidgetBody->indexOf(pageHelpMirrorMulticast));
}

void HelpInterfaceDialog::on_pushButtonAdd1_clicked()
{
    qInfo() << "on_pushButtonAdd1_clicked";
    showEntryPage(stackedWidgetBody->indexOf(pageNewFuc1));
}

void HelpInterfaceDialog::on_pushButtonAdd2_clicked()
{
    qInfo() << "on_pushButtonAdd2_clicked";
    showEntryPage(stackedWidgetBody->indexOf(pageNewFuc2));
}

void HelpInterfaceDialog::on_pushButtonAdd3_clicked()
{
    qInfo() << "on_pushButtonAdd3_clicked";
    showEntryPage(stackedWidgetBody->indexOf(pageNewFuc3));
}

void HelpInterfaceDialog::on_pushButtonUltrasonic1_clicked()
{
    qInfo() << "on_pushButtonUltrasonic1_clicked";
    showEntryPage(stackedWidgetBody->indexOf(pageNewFuc4));
}

void HelpInterfaceDialog::on_pushButtonBackQS1_clicked()
{
    qInfo() << "on_pushButtonBackQS1_clicked";
    goBack();
}

void HelpInterfaceDialog::on_pushButtonBackQS2_clicked()
{
    qInfo() << "on_pushButtonBackQS2_clicked";
    goBack();
}

void HelpInterfaceDialog::on_pushButtonBackQS3_clicked()
{
    qInfo() << "on_pushButtonBackQS3_clicked";
    goBack();
}

void HelpInterfaceDialog::on_pushButtonBackQS4_clicked()
{
    qInfo() << "on_pushButtonBackQS4_clicked";
    goBack();
}

void HelpInterfaceDialog::on_pushButtonBackQS5_clicked()
{
    qInfo() << "on_pushButtonBackQS5_clicked";
    goBack();
}

void HelpInterfaceDialog::on_pushButtonBackQS6_clicked()
{
    qInfo() << "on_pushButtonBackQS6_clicked";
    goBack();
}

void HelpInterfaceDialog::on_pushButtonBackQS7_clicked()
{
    qInfo() << "on_pushButtonBackQS7_clicked";
    goBack();
}

void HelpInterfaceDialog::on_pushButtonBackQS8_clicked()
{
    qInfo() << "on_pushButtonBackQS8_clicked";
    goBack();
}

void HelpInterfaceDialog::on_pushButtonBackQS9_clicked()
{
    qInfo() << "on_pushButtonBackQS9_clicked";
    goBack();
}

void HelpInterfaceDialog::on_pushButtonBackQSA_clicked()
{
    qInfo() << "on_pushButtonBackQSA_clicked";
    goBack();
}

void HelpInterfaceDialog::on_pushButtonBackQSB_clicked()
{
    qInfo() << "on_pushButtonBackQSB_clicked";
    goBack();
}

void HelpInterfaceDialog::on_pushButtonBackQSBSelectScreen_clicked()
{
    qInfo() << "on_pushButtonBackQSBSelectScreen_clicked";
    goBack();
}

void HelpInterfaceDialog::on_pushButtonBackQSBYOMError_clicked()
{
    qInfo() << "on_pushButtonBackQSBYOMError_clicked";
    goBack();
}

void HelpInterfaceDialog::on_pushButtonBackFunc1_clicked()
{
    qInfo() << "on_pushButtonBackFunc1_clicked";
    goBack();
}

void HelpInterfaceDialog::on_pushButtonBackFunc2_clicked()
{
    qInfo() << "on_pushButtonBackFunc2_clicked";
    goBack();
}

void HelpInterfaceDialog::on_pushButtonBackFunc3_clicked()
{
    qInfo() << "on_pushButtonBackFunc3_clicked";
    goBack();
}

void HelpInterfaceDialog::on_pushButtonBackHelpUltrasound4_clicked()
{
    qInfo() << "on_pushButtonBackHelpUltrasound4_clicked";
    goBack();
}

void HelpInterfaceDialog::on_pushButtonBackNewUltrasound4_clicked()
{
    qInfo() << "on_pushButtonBackNewUltrasound4_clicked";
    goBack();
}

void HelpInterfaceDialog::on_pushButtonBackMirrorMulticast_clicked()
{
    qInfo() << "on_pushButtonBackMirrorMulticast_clicked";
    goBack();
}

void HelpInterfaceDialog::on_pushButtonExit_clicked()
{
    qInfo() << "on_pushButtonExit_clicked";
    reject();
}

QScrollArea *HelpInterfaceDialog::getScrollAreaParent(QObject *obj)
{
    for (QObject *o = obj; o != nullptr; o = o->parent()) {
        const QVariant marked = o->property(kScrollAreaProperty);
        if (marked.isValid() && marked.toBool()) {
            return qobject_cast<QScrollArea *>(o);
        }
    }
    return nullptr;
}

bool HelpInterfaceDialog::eventFilter(QObject *watched, QEvent *e)
{
    if (!watched->isWidgetType()) {
        return QZDialog::eventFilter(watched, e);
    }
    QScrollArea *area = getScrollAreaParent(watched);
    const bool mouse = e->type() == QEvent::MouseButtonPress || e->type() == QEvent::MouseButtonRelease ||
                       e->type() == QEvent::MouseMove;
    if (area != nullptr && mouse) {
        const auto *me = static_cast<QMouseEvent *>(e);
        if (me->type() == m_lastEventType && me->globalPos() == m_lastEventPos &&
            me->timestamp() == m_lastEventTime) {
            area = nullptr;  // the same event, passed on to a parent
        }
        m_lastEventType = me->type();
        m_lastEventPos = me->globalPos();
        m_lastEventTime = me->timestamp();
    }
    if (area != nullptr && mouse) {
        switch (e->type()) {
        case QEvent::MouseButtonPress:
            m_scrollPressed = true;
            m_pressGlobalPos = static_cast<QMouseEvent *>(e)->globalPos();
            break;
        case QEvent::MouseButtonRelease:
            m_scrollPressed = false;
            break;
        case QEvent::MouseMove:
            if (m_scrollPressed) {
                // The distance from the press point, added again on every move.
                const int dy = static_cast<QMouseEvent *>(e)->globalPos().y() - m_pressGlobalPos.y();
                QScrollBar *bar = area->verticalScrollBar();
                bar->setValue(bar->value() + dy);
            }
            break;
        default:
            break;
        }
    }
    return QZDialog::eventFilter(watched, e);
}

void HelpInterfaceDialog::mouseMoveEvent(QMouseEvent *e)
{
    if (m_scrollPressed) {
        return;
    }
    QZDialog::mouseMoveEvent(e);
}

void HelpInterfaceDialog::resizeWindow()
{
    QZDialog::resizeWindow();
    const double r = getCurrentRate(this);
    for (QLabel *l : m_titleLabels) {
        l->setText(l->fontMetrics().elidedText(l->text(), Qt::ElideRight, Scaled(r, kTitleWidth)));
    }
    btnChooseGrey(m_curListButton);
    for (const auto &picture : m_pictureStyles) {
        picture.first->setStyleSheet(picture.second);
        Repolish(picture.first);
    }
    for (QScrollArea *a : findChildren<QScrollArea *>()) {
        QScrollBar *bar = a->verticalScrollBar();
        bar->setGeometry(bar->x(), bar->y(), bar->width(), a->height());
        a->repaint();
    }
}
