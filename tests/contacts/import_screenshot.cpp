// Renders the import dialog, after it imported the vCard fixture, into
// docs/screenshots/import-contacts.png (or the path given as the first
// argument). Run by hand, not a test.
#include <stdlib.h>

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>

#include "ContactsTestSupport.h"
#include "app/QuelmiApp.h"
#include "contacts/ImportContactDlg.h"

// Takes a picture of the import dialog after it imports a vCard fixture. It points HOME and the
// config path into a temporary folder, opens a fresh contact database there holding one contact,
// shows the dialog offscreen, starts the import and waits while it is busy. It then saves the
// dialog's grab to the output path, returning 0 only when the import finished within the wait and
// the image saved.
int main(int argc, char** argv) {
    // Overwrite flag 0 keeps a platform the caller already set.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QTemporaryDir home;
    if (!home.isValid()) return 1;
    setenv("HOME", home.path().toUtf8().constData(), 1);
    setenv("QUELMI_CONFIG", (home.path() + "/none.conf").toUtf8().constData(), 1);
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1])
                                 : QStringLiteral(QUELMI_SOURCE_DIR "/docs/screenshots/import-contacts.png");

    CQuelmiApp app(argc, argv);
    if (!app.session().contactDb().OpenContactDb((home.path() + "/contact.db").toStdString())) return 1;
    InsertContact(app.session().contactDb(), {"老张", "13812345678", ""});

    int result = 1;
    {
        // The dialog lives in its own block so it is destroyed before the database is closed.
        CImportContactDlg dialog(app.session().contactDb().GetPath());
        dialog.show();
        if (!QTest::qWaitForWindowExposed(&dialog)) return 1;
        dialog.ImportFile(QStringLiteral(QUELMI_SOURCE_DIR "/tests/contact_files/fixtures/phone_v30.vcf"));
        QElapsedTimer waited;
        waited.start();
        while (dialog.Busy() && waited.elapsed() < 30000) QTest::qWait(20);
        // A dialog still busy after 30 s of 20 ms waits counts as failure, even if a grab could be
        // saved.
        result = !dialog.Busy() && dialog.grab().save(out) ? 0 : 1;
    }
    app.session().contactDb().Close();
    return result;
}
