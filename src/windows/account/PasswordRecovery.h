#pragma once

#include <QString>
#include <functional>

class AppServices;
class CButtonEdit;
class CStaticEx;
class QWidget;

// "提交" of the two password-recovery windows: checks the number in `box`,
// asks the service (the client `services` holds) whether it is registered, then has the account number and
// password sent to it by SMS. The requests run off the GUI thread while
// `submit` waits for them; their answers are dropped if `owner` has gone.
// Messages go to `label` or to message boxes owned by `owner`; a refusal of the
// SMS request is shown in a box titled `failureTitle`. `sent` runs when the SMS
// was sent (after its box was closed). True when the requests were started.
bool RunPasswordRecovery(AppServices& services, QWidget* owner, CButtonEdit* box, CStaticEx* label,
                         QWidget* submit, const QString& failureTitle, std::function<void()> sent);

// Opens the appeal page "about/help_online.html" of the service's web site.
void OpenAppealPage();
