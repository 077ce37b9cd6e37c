#include "core/Allocator.h"
#include "core/ExitSignals.h"
#include "core/Logging.h"
#include "core/QtSingleApplication.h"
#include "core/ServiceConfig.h"
#include "core/SettingKeys.h"
#include "core/StartMode.h"
#include "core/Tools.h"
#include "core/UpdateHandOver.h"
#include "crash/CrashHandler.h"
#include "crash/CrashReporter.h"
#include "feeds/QtSystemTaskScheduler.h"
#include "feeds/RssController.h"
#include "mainwindow/Zevra.h"
#include "transfer/Adding.h"
#include "transfer/Task.h"
#include "widgets/MyListWidget.h"
#include "widgets/MyListWidgetItem.h"
#include "widgets/QtWin.h"

#include <QFileInfo>
#include <QScopeGuard>
#include <QSettings>

#include <cstdio>
#include <memory>

namespace {
void init_app(QApplication *app)
{
    Tools *tools = Tools::instance();
    app->installTranslator(&tools->qtTranslator);
    app->installTranslator(&tools->appTranslator);

    // Named before the settings store is opened, so that "settings.ini" and
    // "tasks.bin" are looked for in the same folder.
    QCoreApplication::setApplicationName(QStringLiteral("Zevra"));
    QCoreApplication::setApplicationVersion(QStringLiteral("1.99"));

    const QString language = SettingKeys::Language.value().toString();
    if (language.endsWith(QLatin1String(".qm")) && QFileInfo::exists(language))
        tools->LoadLanguage(QLocale(QFileInfo(language).baseName().remove(QStringLiteral("zevra_"))), language);
    else
        tools->LoadLanguage(QLocale(language), QString());
    tools->SetupProxy();
}

int run(int argc, char **argv)
{
    QStringList rawArguments;
    for (int i = 0; i < argc; ++i)
        rawArguments << QString::fromLocal8Bit(argv[i]);
    const StartMode crash = StartMode::FromArguments(rawArguments);
    if (crash.kind == StartMode::Crash) {
        QApplication app(argc, argv);
        init_app(&app);
        if (!CrashReporter::IsAcceptableDump(crash.path))
            return 1;
        CrashReporter reporter(crash.path);
        reporter.show();
        return app.exec();
    }

    QtSingleApplication app(QStringLiteral("Zevra"), argc, argv);
    // Crontab edits still queued are finished while the application exists.
    const auto finishCrontabEdits = qScopeGuard([] { QtSystemTaskScheduler::WaitForQueued(); });
    // So are the receipts of the last uploads added, for a while at most.
    const auto finishReceipts = qScopeGuard([] { Adding::FinishReceipts(ServiceConfig::ReceiptWriteTimeout()); });
    init_app(&app);
    app.ignoreRepeatedMessagesWithin(ServiceConfig::RepeatedMessageInterval());
    // Slots invoked by name across queued connections take these types.
    qRegisterMetaType<MyListWidgetItem *>("MyListWidgetItem *");
    qRegisterMetaType<Task::RowType>("Task::RowType");
    qRegisterMetaType<Task::TaskStatus>("Task::TaskStatus");
    qRegisterMetaType<MyListWidget *>("MyListWidget *");
    const StartMode mode = StartMode::FromArguments(QCoreApplication::arguments());
    const QString runningFile = QCoreApplication::applicationFilePath();
    const bool handedOver = mode.kind == StartMode::Update && UpdateHandOver::Finish(mode.path, runningFile)
        && !QFileInfo::exists(runningFile) && QFileInfo::exists(mode.path);

    CrashHandler::instance()->Init();
    // Qt still names the file this program was started as; after the
    // hand-over the program lives under the old name.
    if (handedOver)
        CrashHandler::instance()->SetProgramPath(mode.path);
    CrashHandler::InstallMessageHandler();

    std::unique_ptr<RssController> feeds;
    if (mode.kind == StartMode::CheckFeed && !app.isRunning()) {
        feeds = std::make_unique<RssController>();
        feeds->Check(true);
        // New codes enter the caches only when they are handed over below:
        // a start that ends at the login or the update finds them new again.
        feeds->Save();
        if (!feeds->m_newFiles)
            return 0;
    }

    if (mode.kind != StartMode::Normal && app.isRunning()) {
        if (app.sendMessage(mode.argument, ServiceConfig::InstanceMessageTimeout()))
            return 0;
        // A frozen copy takes the text when it wakes: sent again, it would
        // act twice.
        const QString text = QCoreApplication::translate("Zevra",
            "Zevra is running but did not answer in time. It may still act on the message when it responds; "
            "do not send it again.");
        qCWarning(lcStartup) << "The running instance did not answer in time; it may still take the message";
        std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
        return 2;
    }
    if (app.isRunning() && !Zevra::AskToStartAnotherInstance())
        return 0;

    Zevra window;
    if (!window.isEnabled())
        return 1;
    // An end signal closes the window as the user would. During the start
    // it still ends the program at once: nothing has changed to be saved.
    ExitSignals exitSignals;
    QObject::connect(&exitSignals, &ExitSignals::received, &window, &Zevra::CloseOnSignal);
    QObject::connect(&app, &QtSingleApplication::messageReceived, &window, &Zevra::ProcessMessage);
    // Texts that later starts sent while this one was logging in.
    app.releaseMessages();

    if (SettingKeys::TransparentMainWindow.value().toBool() && QtWin::isCompositionEnabled()) {
        QtWin::extendFrameIntoClientArea(&window, -1, -1, -1, -1);
        window.setContentsMargins(0, 0, 0, 0);
    }
    // A window that starts minimised shows as such: without it, nothing on
    // the screen would lead to the running program.
    window.show();

    if (feeds) {
        QObject::connect(feeds.get(), &RssController::UpdateReady, &window, &Zevra::AddDownloadTask);
        feeds->Download();
        feeds->Save();
        feeds.reset();
    } else if (mode.kind != StartMode::Normal) {
        window.ProcessMessage(mode.argument);
    }
    return app.exec();
}
} // namespace

int main(int argc, char *argv[])
{
    // Lines on stderr carry the local time and the category, so that a log a
    // user saves can be read after the fact. QT_MESSAGE_PATTERN, when set,
    // still chooses the form; the crash log keeps its own.
    qSetMessagePattern(
        QStringLiteral("%{time yyyy-MM-dd hh:mm:ss.zzz} %{type} %{if-category}%{category}: %{endif}%{message}"));
    TuneAllocator();
    const int result = run(argc, argv);
    // Settings written after the last turn of the event loop would be lost.
    QSettings *settings = Tools::instance()->Settings();
    settings->sync();
    if (settings->status() != QSettings::NoError)
        qCWarning(lcSettings) << "Cannot write the settings file" << settings->fileName();
    return result;
}
