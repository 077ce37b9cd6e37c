// The thin widgets between the program and the desktop.
#include "widgets/MyOpenFileDialog.h"
#include "widgets/QtWin.h"
#include "widgets/TrayIcon.h"
#include "widgets/Win7Label.h"

#include <QApplication>
#include <QFileDialog>
#include <QTest>
#include <QTimer>

class PlatformWidgetsTest : public QObject
{
    Q_OBJECT

private slots:
    void glassIsAbsent();
    void accentFollowsPalette();
    void trayIconTakesWindowLookOnce();
    void openFilesAllowsSeveral();
};

void PlatformWidgetsTest::glassIsAbsent()
{
    QWidget window;
    // Composition is reported off here, so each glass call below must report failure.
    QVERIFY(!QtWin::isCompositionEnabled());
    QVERIFY(!QtWin::enableBlurBehindWindow(&window, true));
    QVERIFY(!QtWin::extendFrameIntoClientArea(&window, 1, 2, 3, 4));
    // Without glass, the label must still hold its text and parent like a plain label.
    Win7Label label("text", &window, true);
    QCOMPARE(label.text(), QString("text"));
    QCOMPARE(label.parentWidget(), &window);
}

void PlatformWidgetsTest::accentFollowsPalette()
{
    // Kept so the application's palette can be put back after the check.
    const QPalette saved = QApplication::palette();
    QPalette palette = saved;
    palette.setColor(QPalette::Window, QColor(10, 20, 30));
    QApplication::setPalette(palette);
    // The accent colour is read from the palette's Window role.
    QCOMPARE(QtWin::colorizatinColor(), QColor(10, 20, 30));
    QApplication::setPalette(saved);
}

void PlatformWidgetsTest::trayIconTakesWindowLookOnce()
{
    TrayIcon orphan;
    // Without a window there is nothing to copy, so icon and tooltip stay empty.
    QVERIFY(orphan.icon().isNull());
    QVERIFY(orphan.toolTip().isEmpty());

    QWidget window;
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::red);
    window.setWindowIcon(QIcon(pixmap));
    window.setWindowTitle("Zevra - 2 downloads");
    TrayIcon tray(&window);
    QVERIFY(!tray.icon().isNull());
    QCOMPARE(tray.toolTip(), QString("Zevra - 2 downloads"));
    window.setWindowTitle("changed");
    // The tooltip is taken from the title when the tray icon is made and does not follow later
    // changes.
    QCOMPARE(tray.toolTip(), QString("Zevra - 2 downloads"));
}

void PlatformWidgetsTest::openFilesAllowsSeveral()
{
    bool checked = false;
    // OpenFiles blocks in the dialog's own loop, so the check runs from this timer once the dialog
    // is the active modal widget.
    QTimer::singleShot(50, [&] {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        QVERIFY(dialog);
        QCOMPARE(dialog->fileMode(), QFileDialog::ExistingFiles);
        QCOMPARE(dialog->windowTitle(), QString("Pick"));
        checked = true;
        dialog->reject();
    });
    QString unused = "kept";
    // A rejected dialog yields no files and leaves the last argument as it was.
    QVERIFY(MyOpenFileDialog::OpenFiles(nullptr, "Pick", QDir::tempPath(), unused).isEmpty());
    QVERIFY(checked);
    QCOMPARE(unused, QString("kept"));
}

QTEST_MAIN(PlatformWidgetsTest)
#include "tst_platformwidgets.moc"
