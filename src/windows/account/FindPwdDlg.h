#pragma once

#include <QWidget>

class AppServices;
class CButtonEdit;
class CColorButton;
class CLinkButton;
class CStaticEx;

// CFindPwdDlg (dialog 144): the settings sub-page "找回密码", the same flow as
// the login window's recovery pop-up. The page stays as it is after success.
class CFindPwdDlg : public QWidget {
    Q_OBJECT
public:
    explicit CFindPwdDlg(AppServices& services, QWidget* parent = nullptr);

    // What the settings page does each time it selects this page: hint back in
    // the box, focus on the box, message emptied.
    void ResetPage();

    CButtonEdit* NumberEdit() const { return number_; }
    CStaticEx* MessageLabel() const { return message_; }
    CColorButton* SubmitButton() const { return submit_; }
    CLinkButton* AppealLink() const { return appeal_; }

public slots:
    // "提交": the requests run off the GUI thread; true when they were started.
    bool OnSubmit();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    AppServices& services_;
    CButtonEdit* number_;
    CStaticEx* message_;
    CColorButton* submit_;
    CLinkButton* appeal_;
};
