#pragma once

#include <QWidget>

class CButtonEdit;
class CColorButton;
class CStaticEx;
class UserSettings;

// The local area code page of the settings page. The user types a code, which
// is checked, kept in the account's settings and written to its "user.ini"; the
// parent is told so it can show the new code. The page never shows the stored
// code itself.
class CAreaCodeDlg : public QWidget {
    Q_OBJECT
public:
    // `settings` defaults to the application's per-account settings.
    explicit CAreaCodeDlg(UserSettings& settings, QWidget* parent = nullptr);

    // Empties the error line, puts the hint back into the edit and focuses it.
    // Run on opening and after every successful save.
    void ResetInput();

    CButtonEdit* CodeEdit() const { return edit_; }
    CStaticEx* ErrorLabel() const { return error_; }
    CColorButton* OkButton() const { return ok_; }

signals:
    // _WM_AREACODE (2305): a new local area code was saved.
    void areaCodeChanged();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void OnOk();
    void Layout();

    UserSettings* settings_;
    CStaticEx* label_;
    CButtonEdit* edit_;
    CStaticEx* error_;
    CColorButton* ok_;
    CStaticEx* explanation_;
};
