#include "ProgramState.h"

#include "core/Clock.h"
#include "core/Global.h"
#include "core/SaveFile.h"
#include "core/ZevraHostClient.h"
#include "crash/CrashHandler.h"
#include "support/PowerPrograms.h"
#include "support/StandinCrontab.h"
#include "transfer/Adding.h"
#include "transfer/QueueWriter.h"
#include "transfer/RateController.h"
#include "transfer/Servers.h"
#include "transfer/Tasks.h"

#include <QDateTime>

const QByteArray TestMachineHash = QByteArray::fromHex("00112233445566778899aabbccddeeff");

void ResetProgramState()
{
    // First, so that no connection of an earlier test logs in again with
    // the records reset below.
    ZevraHostClient::ResetInstance();
    // A clock an earlier test held runs again.
    Clock::Set(QDateTime());
    // Saved files are told to no test that has ended.
    WatchSavedFiles(nullptr);
    QueueWriter::writtenHook = nullptr;
    QueueWriter::foldHook = nullptr;

    Global::UserAccount = Account();
    Global::AdFactory = AdFactoryStruct();
    Global::NewestVersion = 0;
    Global::InternalUserData.clear();
    Global::ProgramState = ProgramStateStruct();

    Servers *servers = Servers::instance();
    servers->servers.clear();
    servers->freeDownloadLimit = 0;
    servers->freeUploadLimit = 0;
    servers->lastSpaceCheck = Clock::Now();
    servers->workingPorts.clear();

    Tasks *tasks = Tasks::instance();
    tasks->tasks.clear();
    tasks->batch = 0;
    // The lists of a window an earlier test closed.
    tasks->tables.clear();
    tasks->statusIcons.clear();
    tasks->mainWindow = nullptr;
    tasks->ResetLoaded();

    const RateController defaults;
    RateController::instance()->setUploadLimit(defaults.uploadLimit);
    RateController::instance()->setDownloadLimit(defaults.downloadLimit);

    CrashHandler::instance()->ClearCustomFields();

    // Receipts an earlier test left on their way.
    Adding::FinishReceipts(10000);

    UseStandinCrontab();
    UseRecordedPowerPrograms();
}
