// One row of the projection-code history drop-down.
#include "association_drop_down_menu.h"

#include <QDebug>
#include <QLabel>
#include <QMouseEvent>

#include "input_association_dialog.h"

namespace {

// Unscaled height of a row, and font size of its characters.
constexpr double kRowHeight = 38.0;
// Multiplied by the current rate and cut to a whole pixel: 20 at a rate of 1.25 gives 25.
constexpr double kDigitFontPx = 20.0;

const char *const kRowWhite = "border-radius:0px;background-color: #FFFFFF;";
const char *const kRowSelected = "border-radius:0px;background-color: #def2fa;";
const char *const kSeparatorStyle =
    "border-bottom:2px solid rgba(0, 0, 0, 20);border-top:2px solid rgba(0, 0, 0 ,0);color:#b8bdc2;";
const char *const kTyped = "color:#0D94FF;";
const char *const kUntyped = "color:#b8bdc2;";
const char *const kDigitFrame =
    "border-top:2px solid rgba(0, 0, 0 ,0);border-bottom:2px solid rgba(0, 0, 0, 20); border - radius:0px; ";

}  // namespace

// setupUi has to come first because it creates the labels collected into m_digitLabels, which the
// later steps write to.
AssociationDropDownMenu::AssociationDropDownMenu(const QString &code, const QString &selectedCode, QWidget *parent)
    : QZDialog(parent)
{
    setupUi(this);
    QLabel *labels[kDigitCount] = {labelAssociationListNum0, labelAssociationListNum1, labelAssociationListNum2,
                                   labelAssociationListNum3, labelAssociationListNum4, labelAssociationListNum5,
                                   labelAssociationListNum6, labelAssociationListNum7};
    for (int i = 0; i < kDigitCount; ++i) {
        m_digitLabels[i] = labels[i];
    }
    setStyleSheet(QString::fromLatin1(kRowWhite));
    initScale();
    labelLine->setStyleSheet(QString::fromLatin1(kSeparatorStyle));
    // A code shorter than a full one leaves the remaining places empty.
    for (int i = 0; i < kDigitCount; ++i) {
        // The code "1234" fills places 0 to 3 and clears the rest. Characters beyond the last
        // place are not shown, but m_code keeps the whole code.
        m_digitLabels[i]->setText(i < code.size() ? QString(code.at(i)) : QString());
    }
    if (code == selectedCode) {
        setStyleSheet(QString::fromLatin1(kRowSelected));
    }
    m_code = code;
    // Gives the row its first height and character styles, by way of SetChangeAt.
    resizeWindow();
}

AssociationDropDownMenu::~AssociationDropDownMenu() = default;

// Colours the first count places as typed and the rest as untyped: a count of 3 marks places 0 to
// 2. A count of zero or less marks none, and one above m_digitCount marks all.
void AssociationDropDownMenu::SetChangeAt(int count)
{
    if (count != m_changeAt) {
        qInfo().nospace() << " SetChangeAt " << count;
    }
    m_changeAt = count;
    const double rate = getCurrentRate(parentWidget());
    QString font;
    // Without a positive rate no font is set.
    if (rate > 0) {
        font = QStringLiteral("font-family:") + m_fontFamily +
               QStringLiteral(";font-size:%1px;").arg(static_cast<int>(kDigitFontPx * rate));
    }
    for (int p = 0; p < m_digitCount; ++p) {
        const QString style = QString::fromLatin1(p < m_changeAt ? kTyped : kUntyped) +
                              QString::fromLatin1(kDigitFrame) + font;
        m_digitLabels[p]->setStyleSheet(style);
    }
    // The fraction is cut off: 38 at a rate of 1.25 is 47.5 and gives 47. Equal minimum and
    // maximum fix the height.
    const int height = static_cast<int>(kRowHeight * rate);
    setMinimumHeight(height);
    setMaximumHeight(height);
}

QString AssociationDropDownMenu::digitText(int pos) const
{
    if (pos < 0 || pos >= m_digitCount) {
        return QString();
    }
    return m_digitLabels[pos]->text();
}

void AssociationDropDownMenu::resizeWindow()
{
    QZDialog::resizeWindow();
    // Font and height depend on the rate, so they are worked out again with the count unchanged.
    SetChangeAt(m_changeAt);
}

bool AssociationDropDownMenu::event(QEvent *e)
{
    return QZDialog::event(e);
}

void AssociationDropDownMenu::mousePressEvent(QMouseEvent *)
{
    // The row does not drag; a press chooses its code.
    if (m_dialog != nullptr) {
        // Sends the stored code, not the text of the labels. Without a dialog, a press does
        // nothing.
        m_dialog->chooseCode(m_code);
    }
}

void AssociationDropDownMenu::mouseMoveEvent(QMouseEvent *)
{
}
