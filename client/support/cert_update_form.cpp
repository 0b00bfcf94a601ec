/*
 * The certificate dialog's form: the window box with its head, the picture,
 * headline and body, the certificate's three facts and the three buttons.
 * Object names are those the application style sheet and the slots use.
 */
#include "cert_update_dialog.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The headline's unscaled font size; a text that needs more lines than its
// fixed row holds is set smaller (fitHeadline).
constexpr int kHeadlinePx = 16;

// Size and colour go together because setStyleSheet replaces the label's whole sheet; a sheet with
// the size alone would lose the colour.
QString HeadlineStyle(int px)
{
    return QStringLiteral("font-size:%1px;color:#333333;").arg(px);
}

// Returns the row for the caller to place and hands out its layout through *layout for filling.
// The fixed height also sets the row's maximum height, which fitHeadline reads as the room for the
// headline.
QWidget *Row(QWidget *parent, int height, QHBoxLayout **layout)
{
    auto *row = new QWidget(parent);
    row->setFixedHeight(height);
    *layout = new QHBoxLayout(row);
    (*layout)->setContentsMargins(24, 0, 24, 0);
    (*layout)->setSpacing(0);
    return row;
}

QLabel *Label(QWidget *parent, const char *name, bool wrap)
{
    auto *label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setWordWrap(wrap);
    return label;
}

QPushButton *Button(QWidget *parent, const char *name, const QString &text)
{
    auto *button = new QPushButton(text, parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setFixedSize(120, 32);
    return button;
}

}  // namespace

// Builds the form from top to bottom. The widgets have parents, so Qt deletes them with the
// dialog. The texts set here are starting values: SetCertInfo and setUpPage replace those that
// depend on the certificate.
void CertUpdateDialog::setupForm()
{
    gridLayoutMain = new QGridLayout(this);
    gridLayoutMain->setObjectName(QStringLiteral("gridLayoutMain"));
    gridLayoutMain->setContentsMargins(10, 10, 10, 10);
    gridLayoutMain->setSpacing(0);
    widgetWindow = new QWidget(this);
    widgetWindow->setObjectName(QStringLiteral("widgetWindow"));
    // showDialog and fitHeadline measure wrapped texts at this minimum width, so changing it also
    // changes the heights and the headline's size.
    widgetWindow->setMinimumWidth(420);
    widgetWindow->setMaximumWidth(460);
    widgetWindow->setStyleSheet(QStringLiteral("#widgetWindow{background-color:#FFFFFF;}"));
    gridLayoutMain->addWidget(widgetWindow, 0, 0);
    gridLayoutMain->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding), 1, 0);

    auto *column = new QVBoxLayout(widgetWindow);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *macHead = new QWidget(widgetWindow);
    macHead->setObjectName(QStringLiteral("widgetMacHead"));
    macHead->setFixedHeight(20);
    column->addWidget(macHead);

    auto *head = new QWidget(widgetWindow);
    head->setObjectName(QStringLiteral("widgetHead"));
    head->setFixedHeight(40);
    auto *headRow = new QHBoxLayout(head);
    headRow->setContentsMargins(0, 0, 10, 0);
    headRow->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    pushButtonExit = new QPushButton(head);
    pushButtonExit->setObjectName(QStringLiteral("pushButtonExit"));
    pushButtonExit->setFixedWidth(20);
    headRow->addWidget(pushButtonExit);
    column->addWidget(head);

    // Each Row() call points this at the new row's layout, so a row must be filled before the next
    // one is made.
    QHBoxLayout *row = nullptr;
    column->addWidget(Row(widgetWindow, 70, &row));
    labelCertLogo = Label(widgetWindow, "labelCertLogo", false);
    labelCertLogo->setFixedSize(52, 52);
    labelCertLogo->setScaledContents(true);
    labelCertLogo->setPixmap(QPixmap(QStringLiteral(":/image/images/96.png")));
    row->addWidget(labelCertLogo, 0, Qt::AlignCenter);

    column->addWidget(Row(widgetWindow, 40, &row));
    labelCertTips = Label(widgetWindow, "labelCertTips", true);
    labelCertTips->setText(tr("The security certificate of the connected server has expired. Are you sure you want "
                              "to continue?"));
    labelCertTips->setAlignment(Qt::AlignCenter);
    labelCertTips->setStyleSheet(HeadlineStyle(kHeadlinePx));
    // Adding the label makes the row widget its parent in place of widgetWindow. fitHeadline
    // depends on that: it takes the label's parent as the row.
    row->addWidget(labelCertTips);

    column->addWidget(Row(widgetWindow, 92, &row));
    labelTips1 = Label(widgetWindow, "labelTips1", true);
    labelTips1->setText(tr("Failed to verify the security certificate of the Pontivar client. Update the "
                           "certificate from the server."));
    labelTips1->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    labelTips1->setStyleSheet(QStringLiteral("color: rgb(171, 171, 171);"));
    row->addWidget(labelTips1);

    column->addWidget(Row(widgetWindow, 24, &row));
    labelTips2 = Label(widgetWindow, "labelTips2", false);
    labelTips2->setText(tr("Server certificate information:"));
    row->addWidget(labelTips2);

    auto *facts = new QWidget(widgetWindow);
    facts->setMaximumHeight(80);
    auto *grid = new QGridLayout(facts);
    grid->setContentsMargins(24, 0, 24, 0);
    grid->setVerticalSpacing(2);
    labelUser = Label(facts, "labelUser", true);
    labelIssued = Label(facts, "labelIssued", true);
    labelValidity = Label(facts, "labelValidity", true);
    const QString names[] = { tr("Issued to:"), tr("Issued by: "), tr("Validity: ") };
    // Paired with names by index: both arrays need the same order and length as the loop below.
    QLabel *values[] = { labelUser, labelIssued, labelValidity };
    for (int i = 0; i < 3; ++i) {
        grid->addWidget(new QLabel(names[i], facts), i, 0, Qt::AlignLeft | Qt::AlignTop);
        grid->addWidget(values[i], i, 1);
    }
    // Gives spare width to the values, while the captions keep the width they need.
    grid->setColumnStretch(1, 1);
    column->addWidget(facts);

    // Shown only when the endpoint's certificate differs from the one trusted before.
    labelFingerprints = Label(widgetWindow, "labelFingerprints", true);
    // This label sits in the column without a Row, so it brings the side margins of 24 itself.
    labelFingerprints->setContentsMargins(24, 4, 24, 4);
    labelFingerprints->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Hidden explicitly, so isHidden() in showDialog reports it until SetCertInfo shows it.
    labelFingerprints->hide();
    column->addWidget(labelFingerprints);

    column->addWidget(Row(widgetWindow, 52, &row));
    // This spacer and its twin at the end of the row share the free width and so keep the buttons
    // centred.
    row->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    pushButtonTrust = Button(widgetWindow, "pushButtonTrust", tr("Trust"));
    pushButtonOK = Button(widgetWindow, "pushButtonOK", tr("Update"));
    pushButtonCancel = Button(widgetWindow, "pushButtonCancel", tr("Cancel"));
    // Cancel first; Trust and Update show one at a time.
    row->addWidget(pushButtonCancel);
    row->addSpacing(12);
    row->addWidget(pushButtonTrust);
    row->addWidget(pushButtonOK);
    row->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));

    // Connects slots such as on_pushButtonTrust_clicked by looking up children by object name. It
    // has to come last, when the buttons exist and are named; a renamed button would lose its
    // slot.
    QMetaObject::connectSlotsByName(this);
}

// Tries font sizes from the designed one downwards, one pixel at a time, until the wrapped
// headline is no taller than its row. Without a row to measure against, the label stays as it is.
void CertUpdateDialog::fitHeadline()
{
    QWidget *row = labelCertTips->parentWidget();
    if (row == nullptr || row->layout() == nullptr) {
        return;
    }
    // The box is at least its minimum width, so the text fits at any width
    // once it fits there.
    const QMargins margins = row->layout()->contentsMargins();
    // Unscaled this is 420 - 24 - 24 = 372 pixels.
    const int width = widgetWindow->minimumWidth() - margins.left() - margins.right();
    const int height = row->maximumHeight();
    // A rate that is not positive counts as 1, so the size never comes out as zero.
    const double rate = m_currentRate > 0.0 ? m_currentRate : 1.0;
    // The cast cuts off fractions: a rate of 1.5 gives 24 and a lower bound of 12, a rate of 1.3
    // gives 20 and 10.
    const int designed = std::max(1, static_cast<int>(kHeadlinePx * rate));
    const int smallest = std::max(1, designed / 2);
    int px = designed;
    for (; px > smallest; --px) {
        labelCertTips->setStyleSheet(HeadlineStyle(px));
        // Makes the label take up the new font at once; otherwise heightForWidth could measure
        // with the old one.
        labelCertTips->ensurePolished();
        if (labelCertTips->heightForWidth(width) <= height) {
            break;
        }
    }
    // Needed when the loop runs out: the smallest size was not tried in it and is set here whether
    // or not the text fits.
    labelCertTips->setStyleSheet(HeadlineStyle(px));
}
