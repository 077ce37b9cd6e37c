#pragma once

#include <QLoggingCategory>

// One logging category per subsystem. Every failure the program meets logs
// one line under its subsystem's category, saying what failed and why; no
// line ever carries a password, key, guid or whole hashcode.
Q_DECLARE_LOGGING_CATEGORY(lcStartup) // "zevra.startup": modes, single instance, self-update
Q_DECLARE_LOGGING_CATEGORY(lcSettings) // "zevra.settings": the settings store and saved files
Q_DECLARE_LOGGING_CATEGORY(lcHost) // "zevra.host": the host-server connection
Q_DECLARE_LOGGING_CATEGORY(lcLogin) // "zevra.login": login, stored credentials, web login
Q_DECLARE_LOGGING_CATEGORY(lcTransfer) // "zevra.transfer": tasks, providers, rate control
Q_DECLARE_LOGGING_CATEGORY(lcQueue) // "zevra.queue": the task collection and "tasks.bin"
Q_DECLARE_LOGGING_CATEGORY(lcWidgets) // "zevra.widgets": lists, charts, popups
Q_DECLARE_LOGGING_CATEGORY(lcWindow) // "zevra.window": the main window
Q_DECLARE_LOGGING_CATEGORY(lcDialogs) // "zevra.dialogs": the dialogs and ads
Q_DECLARE_LOGGING_CATEGORY(lcFeeds) // "zevra.feeds": feed checks and the crontab
Q_DECLARE_LOGGING_CATEGORY(lcCrash) // "zevra.crash": crash handler and reporter

// `text` with the values of secret-bearing items ("guid=", "cookies=" with
// all its cookies, "sig=" and names holding "pass", "key", "auth",
// "session", "token" and the like, such as "encpass=" or "api_key=") and the
// password of an address's "user:password@" replaced by "***": Qt's own
// messages quote whole addresses, query and all.
QString MaskSecrets(const QString &text);
