#include "core/Logging.h"

#include <QRegularExpression>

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

QString MaskSecrets(const QString &text)
{
    if (!text.contains(QLatin1Char('=')) && !text.contains(QLatin1Char('@')))
        return text;
    // A value runs to the next item, the end of the address or its quote;
    // the cookies of one item run on over "; " to the next cookie. Never
    // destroyed: messages still come while the program exits.
    static const auto *secret = new QRegularExpression(
        QStringLiteral("(?<![\\w])(?:(cookies?)=[^&#\\s'\"<>;]+(?:;\\s*[^&#\\s'\"<>;=]+=[^&#\\s'\"<>;]*)*"
                       "|(guid|sig(?:nature)?|\\w*(?:pass|pwd|secret|token|key|auth|session)\\w*)=[^&#\\s'\"<>]+)"),
        QRegularExpression::CaseInsensitiveOption);
    // The password of an address's "user:password@".
    static const auto *userInfo = new QRegularExpression(QStringLiteral("(//[^/?#@\\s:]*):[^/?#@\\s]*@"));
    QString masked = text;
    masked.replace(*secret, QStringLiteral("\\1\\2=***"));
    masked.replace(*userInfo, QStringLiteral("\\1:***@"));
    return masked;
}
