#include "core/Logging.h"

Q_LOGGING_CATEGORY(lcStartup, "zevra.startup")
Q_LOGGING_CATEGORY(lcSettings, "zevra.settings")
Q_LOGGING_CATEGORY(lcHost, "zevra.host")
Q_LOGGING_CATEGORY(lcLogin, "zevra.login")
Q_LOGGING_CATEGORY(lcTransfer, "zevra.transfer")
Q_LOGGING_CATEGORY(lcQueue, "zevra.queue")
Q_LOGGING_CATEGORY(lcWidgets, "zevra.widgets")
Q_LOGGING_CATEGORY(lcWindow, "zevra.window")
Q_LOGGING_CATEGORY(lcDialogs, "zevra.dialogs")
Q_LOGGING_CATEGORY(lcFeeds, "zevra.feeds")
Q_LOGGING_CATEGORY(lcCrash, "zevra.crash")
