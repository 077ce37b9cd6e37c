#include "core/Logging.h"

#include <QRegularExpression>

#include <algorithm>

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

namespace {
// The names whose values are secret, in an address, a form or a JSON text.
const char SecretNames[]
    = R"re(guid|sig(?:nature)?|sid|pw|pin|\w*(?:pass|pwd|secret|token|key|auth|session|sessid)\w*)re";

// `text` with each surrogate that has no partner replaced by U+FFFD: an
// expression matches nothing in text that is not valid UTF-16, and an
// address or a page can carry such a surrogate.
QString ValidUtf16(const QString &text)
{
    QString valid = text;
    for (int at = 0; at < valid.size(); ++at) {
        const QChar c = valid.at(at);
        if (c.isHighSurrogate() && at + 1 < valid.size() && valid.at(at + 1).isLowSurrogate())
            ++at;
        else if (c.isSurrogate())
            valid[at] = QChar::ReplacementCharacter;
    }
    return valid;
}
} // namespace

QString MaskSecrets(const QString &text)
{
    if (!text.contains(QLatin1Char('=')) && !text.contains(QLatin1Char('@')) && !text.contains(QLatin1Char(':')))
        return text;
    // A value runs to the next item, the end of the address or its quote,
    // or is quoted whole; the cookies of one item run on over "; " to the
    // next cookie, each value quoted or not. Never destroyed: messages still
    // come while the program exits.
    static const auto *secret = new QRegularExpression(
        QStringLiteral(R"re((?<!\w)(?:(cookies?)\s*=\s*(?:[^&#\s'"<>;=]+=)?(?:"[^"]*"|'[^']*'|[^&#\s'"<>;]+))re"
                       R"re((?:;\s*[^&#\s'"<>;=]+=(?:"[^"]*"|[^&#\s'"<>;]*))*)re"
                       R"re(|(%1)\s*=\s*(?:"[^"]*"|'[^']*'|[^&#\s'"<>]+)))re")
            .arg(QLatin1String(SecretNames)),
        QRegularExpression::CaseInsensitiveOption);
    static const auto *jsonMember = new QRegularExpression(
        QStringLiteral(R"re("(cookies?|%1)"\s*:\s*(?:"(?:[^"\\]|\\.)*"|[^,}\]\s]+))re").arg(QLatin1String(SecretNames)),
        QRegularExpression::CaseInsensitiveOption);
    // A header line holds one secret to its end.
    static const auto *header = new QRegularExpression(
        QStringLiteral(R"re((?<![\w-])((?:set-)?cookie|(?:proxy-)?authorization)\s*:[^\r\n]*)re"),
        QRegularExpression::CaseInsensitiveOption);
    // The password of an address's "user:password@".
    static const auto *userInfo = new QRegularExpression(QStringLiteral(R"re((//[^/?#@\s:]*):[^/?#@\s]*@)re"));
    QString masked = ValidUtf16(text);
    masked.replace(*header, QStringLiteral("\\1: ***"));
    masked.replace(*jsonMember, QStringLiteral("\"\\1\": \"***\""));
    masked.replace(*secret, QStringLiteral("\\1\\2=***"));
    masked.replace(*userInfo, QStringLiteral("\\1:***@"));
    return masked;
}

bool IsControlOrBidi(char16_t c)
{
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x061C || c == 0x200E || c == 0x200F || c == 0x2028
        || c == 0x2029 || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

QString EscapeControls(const QString &text)
{
    // Nearly every message has none: it goes on as it is, uncopied.
    const auto first = std::find_if(text.cbegin(), text.cend(), [](QChar c) { return IsControlOrBidi(c.unicode()); });
    if (first == text.cend())
        return text;
    QString escaped = text.left(int(first - text.cbegin()));
    for (auto it = first; it != text.cend(); ++it) {
        const char16_t c = it->unicode();
        if (!IsControlOrBidi(c))
            escaped += *it;
        else if (c == '\n')
            escaped += QLatin1String("\\n");
        else if (c == '\r')
            escaped += QLatin1String("\\r");
        else if (c == '\t')
            escaped += QLatin1String("\\t");
        else if (c < 0x100)
            escaped += QStringLiteral("\\x%1").arg(uint(c), 2, 16, QLatin1Char('0'));
        else
            escaped += QStringLiteral("\\u%1").arg(uint(c), 4, 16, QLatin1Char('0'));
    }
    return escaped;
}
