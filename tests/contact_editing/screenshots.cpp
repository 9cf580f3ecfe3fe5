// Renders the contact windows into docs/screenshots: the details page, the edit
// page, the customer-service page, the add-contact dialog and the add-to-contact
// dialog. Run by hand from the repository root (a temporary folder holds the data).
#include <stdlib.h>

#include <QDir>
#include <QRadioButton>
#include <QTemporaryDir>
#include <string>

#include "LoggedIn.h"
#include "app/QuelmiApp.h"
#include "contacts/AddContactDlg.h"
#include "contacts/AddToContact.h"
#include "contacts/ContactInput.h"
#include "contacts/DlgContactInfo.h"
#include "contacts/DlgEditContact.h"
#include "contacts/DlgShowContactInfo.h"
#include "controls/ButtonEdit.h"
#include "controls/ListCtrlEx.h"
#include "controls/StaticEx.h"

namespace {

// Shows the widget and lets pending events run so layout and painting are done before grab()
// renders it. The path is relative to the current folder, which is why the program is run from the
// repository root; a failed save is only reported and the run goes on.
void Save(QWidget* widget, const QString& name) {
    widget->show();
    QCoreApplication::processEvents();
    const QString path = QDir::current().filePath(QStringLiteral("docs/screenshots/") + name);
    if (!widget->grab().save(path)) fprintf(stderr, "could not write %s\n", qPrintable(path));
}

}  // namespace

int main(int argc, char** argv) {
    // The last argument 0 keeps a platform already set in the environment; otherwise Qt renders
    // without any display.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QTemporaryDir home;
    // HOME and QUELMI_CONFIG point into the temporary folder so no settings of the user running it
    // are read; the config file named is never created.
    setenv("HOME", home.path().toLocal8Bit().constData(), 1);
    setenv("QUELMI_CONFIG", (home.path() + "/none.conf").toLocal8Bit().constData(), 1);
    CQuelmiApp app(argc, argv);
    app.SetDataDir(home.path().toStdString());
    app.areaCodeDb().OpenAreaCodeDb(app.dataDir() + "/areaCode.db");
    app.session().contactDb().OpenContactDb(app.dataDir() + "/contact.db");
    app.session().contactDb().Exec(
        "insert into contact (userGroup, nickName, spell, defaultPhone, defaultCity, phone1, city1, phone2, "
        "city2, "
        "phone3, city3, phone4, city4, phone5, city5) values ('user', '张三', 'ZhangSan', '13800138000', "
        "'北京', "
        "'13800138000', '北京', '075526881234', '广东深圳', '01062345678', '北京', '', '', '', ''), "
        "('user', '李小明', 'LiXiaoMing', '13507550000', '广东深圳', '13507550000', '广东深圳', '', '', '', "
        "'', '', "
        "'', '', ''), ('user', '王芳', 'WangFang', '02087654321', '广东广州', '02087654321', '广东广州', '', "
        "'', '', "
        "'', '', '', '', '')");

    // Before any contact is shown the container displays the customer-service page, so the first
    // grab captures it; the same container is then switched to the details page and the edit page.
    CDlgContactInfo info{TestSession()};
    info.resize(434, 570);
    Save(&info, QStringLiteral("customer-service.png"));
    info.ShowContact(2);
    Save(&info, QStringLiteral("contact-details.png"));
    info.EditContact(2);
    Save(&info, QStringLiteral("contact-edit.png"));

    CAddContactDlg add{TestSession()};
    add.NameEdit()->setText(QStringLiteral("赵六"));
    add.NumberEdit(0)->setText(QStringLiteral("13800138000"));
    // The second number is invalid and its error label is filled by hand, so the picture shows the
    // error state without pressing OK.
    add.NumberEdit(1)->setText(QStringLiteral("12345"));
    add.NumberError(1)->setText(QStringLiteral("号码格式不正确"));
    Save(&add, QStringLiteral("add-contact.png"));

    CAddToContact addTo(TestSession(), QStringLiteral("13911112222"));
    // Checking the existing-contact radio enables the list, and selecting row 1 shows it with a
    // choice made.
    addTo.ExistingContactRadio()->setChecked(true);
    addTo.ContactList()->SetSelectedItem(1);
    Save(&addTo, QStringLiteral("add-to-contact.png"));
    return 0;
}
