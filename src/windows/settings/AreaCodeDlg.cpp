/*
 * The local area code page: a label, an edit, a red error line, an OK button and a wrapped
 * explanation, placed by Layout() on each resize. OK and Return in the edit both run OnOk().
 * OnOk() trims and checks the text, stores it through UserSettings::SaveAreaCode, emits
 * areaCodeChanged only when the save worked, and reports either result in a modal message box.
 * ResetInput() runs at construction and after each successful save.
 */
#include "settings/AreaCodeDlg.h"

#include "app/ErrorLog.h"
#include "app/UserSettings.h"
#include "controls/ButtonEdit.h"
#include "controls/ColorButton.h"
#include "controls/DlgMessage.h"
#include "controls/Skin.h"
#include "controls/StaticEx.h"
#include "telephony/NumberRules.h"

namespace {
const char kHint[] = "本地区号";
const char kModule[] = "AreaCodeDlg";
}  // namespace

CAreaCodeDlg::CAreaCodeDlg(UserSettings& settings, QWidget* parent)
    : QWidget(parent),
      settings_(&settings),
      label_(new CStaticEx(QStringLiteral("本地区号："), this)),
      edit_(new CButtonEdit(this)),
      error_(new CStaticEx(QString(), this)),
      ok_(new CColorButton(QStringLiteral("确定"), this)),
      explanation_(
          new CStaticEx(QStringLiteral("在呼叫未加区号的固话号码时，Quelmi会自动为您加上本地区号。例如，"
                                       "您的本地固话号码是北京的，则应设置本地区号为010."),
                        this)) {
    // Auto-fill with a white window colour gives the page its white background without a
    // paintEvent.
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);

    label_->SetTextFont(16);
    edit_->SetHint(QString::fromUtf8(kHint));
    edit_->SetEditFont(13);
    error_->SetTextColor(QColor(255, 0, 0));
    error_->SetTextFont(12);
    ok_->SetBkColors(QColor(131, 75, 114), QColor(160, 57, 164), QColor(133, 46, 136));
    ok_->SetTextColor(Qt::white);
    ok_->SetCaptionFont(16);
    explanation_->SetTextFont(13);
    explanation_->setWordWrap(true);
    explanation_->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    connect(ok_, &CColorButton::clicked, this, &CAreaCodeDlg::OnOk);
    connect(edit_, &QLineEdit::returnPressed, this, &CAreaCodeDlg::OnOk);

    resize(470, 330);
    ResetInput();
}

void CAreaCodeDlg::ResetInput() {
    error_->setText(QString());
    edit_->setText(QString());
    edit_->setFocus();
}

void CAreaCodeDlg::OnOk() {
    // Clears any earlier error first, so a valid code entered after a rejected one does not keep
    // the old message.
    error_->setText(QString());
    // The hint counts as the text when nothing was typed, and fails the check.
    const std::string code = TrimBlanks(edit_->text().toStdString());
    // A code that fails the check is never saved; the message stays until the next OK.
    if (!IsValidAreaCode(code)) {
        error_->setText(QStringLiteral("请输入正确的区号，如010、0755等"));
        edit_->setFocus();
        return;
    }
    // A settings file that cannot be written keeps the old code, and says so.
    const bool saved = settings_->SaveAreaCode(code);
    // Only a successful save emits the signal, so CSetDlg refreshes the shown code only when the
    // stored value really changed.
    if (saved)
        emit areaCodeChanged();
    else
        QUELMI_LOG(kModule, "SaveAreaCode failed:" + settings_->iniPath);

    // exec() blocks until the box is closed, so the edit is reset only after the user has seen the
    // result. After a failure the typed code is kept so it can be tried again.
    CDlgMessage box(this);
    box.SetMessage(QStringLiteral("提示"),
                   saved ? QStringLiteral("设置区号成功") : QStringLiteral("设置区号失败，请稍后再试"), true);
    box.exec();
    if (saved)
        ResetInput();
    else
        edit_->setFocus();
}

void CAreaCodeDlg::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    Layout();
}

void CAreaCodeDlg::Layout() {
    const int w = width();
    label_->setGeometry(30, 30, 80, 25);
    const int editLeft = 30 + 85;
    // At the starting width of 470, editLeft is 115 and editWidth is 470 - 30 - 115 = 325, and
    // never less than 60.
    const int editWidth = qMax(60, w - 30 - editLeft);
    edit_->setGeometry(editLeft, 28, editWidth, 25);
    error_->setGeometry(editLeft, 28 + 40, editWidth, 20);
    // The error line spans y 68 to 87, so errorBottom is 88 and OK lands at y 103, centred at x
    // (470 - 160) / 2 = 155.
    const int errorBottom = error_->geometry().bottom() + 1;
    ok_->setGeometry((w - 160) / 2, errorBottom + 15, 160, 35);
    explanation_->setGeometry(30, error_->y() + 75, qMax(60, w - 60), 60);
}
