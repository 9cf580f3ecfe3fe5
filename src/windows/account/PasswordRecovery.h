#pragma once

#include <QString>

class CButtonEdit;
class CStaticEx;
class QWidget;

// "提交" of the two password-recovery windows: checks the number in `box`,
// asks the service whether it is registered, then has the account number and
// password sent to it by SMS. Messages go to `label` or to message boxes owned
// by `owner`; a refusal of the SMS request is shown in a box titled
// `failureTitle`. True when the SMS was sent (after its box was closed).
bool RunPasswordRecovery(QWidget* owner, CButtonEdit* box, CStaticEx* label, const QString& failureTitle);

// Opens the appeal page "about/help_online.html" of the service's web site.
void OpenAppealPage();
