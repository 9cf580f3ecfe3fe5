#pragma once

#include <QString>

class CButtonEdit;
class CColorButton;
class CStaticEx;
class QWidget;

// Small pieces the account and contact windows share.
namespace AccountForm {

// The real text of a hint edit: empty while the hint shows.
QString Value(const CButtonEdit* edit);

// A hint edit in the look of the account forms (13 px type, grey frame).
CButtonEdit* MakeEdit(QWidget* parent, const QString& hint);

// A red message label on white, empty.
CStaticEx* MakeMessage(QWidget* parent);

// The purple colour button of the program's forms, caption centred.
CColorButton* MakeButton(QWidget* parent, const QString& caption, int fontHeight = 14);

// Its white companion with black text ("取消", secondary actions), caption centred.
CColorButton* MakeWhiteButton(QWidget* parent, const QString& caption, int fontHeight = 14);

// A CDlgMessage box with the single button "确定", run modally over `owner`.
void ShowMessage(QWidget* owner, const QString& title, const QString& text);

// Opens `page` of the service's web site (homeUrl) in the default browser.
void OpenSitePage(const QString& page);

}  // namespace AccountForm
