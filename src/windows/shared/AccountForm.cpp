/*
 * Shared builders for account forms. They make edits with a hint, red message labels and centred
 * purple or white buttons, show a modal message, and open a page under the configured home
 * address. Value() is how callers read an edit, so that a shown hint reads as empty.
 */
#include "shared/AccountForm.h"

#include <QDesktopServices>
#include <QUrl>

#include "app/AppConfig.h"
#include "controls/ButtonEdit.h"
#include "controls/ColorButton.h"
#include "controls/DlgMessage.h"
#include "controls/StaticEx.h"

namespace AccountForm {

QString Value(const CButtonEdit* edit) {
    // While the hint is shown, the edit reads as empty, so hint text is never taken as input.
    return edit->IsHintShown() ? QString() : edit->text();
}

CButtonEdit* MakeEdit(QWidget* parent, const QString& hint) {
    auto* edit = new CButtonEdit(parent);
    edit->SetEditFont(13);
    edit->SetBorderColor(QColor(172, 172, 172));
    edit->SetHint(hint);
    return edit;
}

CStaticEx* MakeMessage(QWidget* parent) {
    auto* label = new CStaticEx(QString(), parent);
    label->SetTextColor(QColor(255, 0, 0));
    label->SetWhiteBackground();
    label->setWordWrap(false);
    return label;
}

namespace {
// The common part of both button styles; the callers add the colours.
CColorButton* CentredButton(QWidget* parent, const QString& caption, int fontHeight) {
    auto* button = new CColorButton(caption, parent);
    button->SetCentered(true);
    button->SetRightText(QString());
    button->SetCaptionFont(fontHeight);
    return button;
}
}  // namespace

// Purple background colours with white text.
CColorButton* MakeButton(QWidget* parent, const QString& caption, int fontHeight) {
    CColorButton* button = CentredButton(parent, caption, fontHeight);
    button->SetBkColors(QColor(131, 75, 114), QColor(160, 57, 164), QColor(133, 46, 136), QColor(86, 42, 96));
    button->SetTextColor(Qt::white);
    return button;
}

// White background colours with black text.
CColorButton* MakeWhiteButton(QWidget* parent, const QString& caption, int fontHeight) {
    CColorButton* button = CentredButton(parent, caption, fontHeight);
    button->SetBkColors(QColor(255, 255, 255), QColor(234, 216, 228), QColor(190, 167, 183),
                        QColor(108, 70, 117));
    button->SetTextColor(Qt::black);
    return button;
}

void ShowMessage(QWidget* owner, const QString& title, const QString& text) {
    CDlgMessage box(owner);
    box.SetMessage(title, text, true);
    // Blocks until the box is closed.
    box.exec();
}

void OpenSitePage(const QString& page) {
    QString base = QString::fromStdString(AppConfig::Get().homeUrl);
    // A slash is added only when the base lacks one, so a base ending in "root" and the page "reg"
    // give "root/reg".
    if (!base.endsWith(QLatin1Char('/'))) base += QLatin1Char('/');
    QDesktopServices::openUrl(QUrl(base + page));
}

}  // namespace AccountForm
