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
// all its cookies, "sig=", "sid=", "pw=", "pin=" and names holding "pass",
// "key", "auth", "session", "sessid", "token" and the like, such as
// "encpass=", "api_key=" or "PHPSESSID="; also quoted, spaced around "=" or
// as a JSON member), the rest of a "Cookie:", "Set-Cookie:" or
// "Authorization:" header line and the password of an address's
// "user:password@" replaced by "***": Qt's own messages quote whole
// addresses, query and all, and a server's answer may be quoted whole.
QString MaskSecrets(const QString &text);

// True for a character that shows nothing of its own but can end a line,
// move a terminal's cursor or turn the text after it around: the C0 and C1
// controls, DEL, the line and paragraph separators and the bidi marks,
// embeddings, overrides and isolates.
bool IsControlOrBidi(char16_t c);
// `text` with each such character written as an escape ("\n", "\x1b",
// "\u202e"), so that a message quoting outside text stays one line of the
// log and shows as it was sent.
QString EscapeControls(const QString &text);
