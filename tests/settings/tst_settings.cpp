#include "core/Global.h"
#include "core/Tools.h"
#include "settings/Settings.h"
#include "support/ProgramState.h"
#include "support/TestDataFolder.h"

#include <QSettings>
#include <QSignalSpy>
#include <QTest>

#include <memory>

// The settings dialog: opening, the one-key writers and their effects, the
// proxy group and the move of the settings between folders.
class TestSettings : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void opensOnGeneralAtDefaults();

private:
    std::unique_ptr<TestDataFolder> m_data;
};

void TestSettings::init()
{
    m_data = std::make_unique<TestDataFolder>();
    ResetProgramState();
}

void TestSettings::cleanup()
{
    m_data.reset();
}

void TestSettings::opensOnGeneralAtDefaults()
{
    auto *dialog = new Settings(nullptr, false);
    QCOMPARE(dialog->ui.stackedWidget->currentIndex(), 0);
    QVERIFY(dialog->loaded);
    dialog->close();
    delete dialog;
}

QTEST_MAIN(TestSettings)
#include "tst_settings.moc"
