/*
 * Turns raw report bytes into HTML for the details viewer: a hex dump, XML with coloured markup
 * and an image tag. A helper formats byte counts with a unit. Each converter escapes the
 * characters HTML gives meaning to before adding its own tags, so file contents appear as text and
 * not as markup.
 */
#include "ReportViewer.h"

#include "core/WireFormat.h"

#include <QCoreApplication>
#include <QLocale>
#include <QRegularExpression>
#include <QStringList>
#include <QUrl>

#include <cmath>

QString ReportViewer::HexDumpHtml(const QByteArray &bytes)
{
    QString html = QStringLiteral("<pre style=\"margin: 5px; padding: 15px;\">");
    // Each pass makes one line from up to 16 bytes: 20 bytes give lines at offsets 0 and 16, the
    // second with 4 bytes.
    for (int row = 0; row < bytes.size(); row += 16) {
        const int count = qMin(16, bytes.size() - row);
        QString hex;
        QString text;
        for (int i = 0; i < count; ++i) {
            const uchar byte = uchar(bytes.at(row + i));
            // Every byte takes three characters and "- " follows the eighth, so a full line's hex
            // column is 16 × 3 + 2 = 50 characters.
            hex += QStringLiteral("%1 ").arg(byte, 2, 16, QLatin1Char('0')).toUpper();
            if (i == 7)
                hex += QLatin1String("- ");
            if (byte == '<')
                text += QLatin1String("&lt;");
            else if (byte == '>')
                text += QLatin1String("&gt;");
            else if (byte == '&')
                text += QLatin1String("&amp;");
            else if (byte >= 0x20 && byte <= 0xFE && byte != 0x7F)
                text += QLatin1Char(char(byte));
            else
                text += QLatin1Char('.');
        }
        // The offset is eight upper-case hex digits: offset 32 becomes 00000020.
        html += QStringLiteral("<font color=\"#00F\">%1</font>").arg(row, 8, 16, QLatin1Char('0')).toUpper();
        // Padding the hex column to 50 keeps the text column aligned on a short last line: 4 bytes
        // make 12 characters, followed by 38 spaces.
        html
            += QLatin1Char(' ') + hex.leftJustified(50, QLatin1Char(' ')) + QLatin1Char(' ') + text + QLatin1Char('\n');
    }
    return html + QLatin1String("</pre>");
}

QString ReportViewer::XmlHtml(const QByteArray &bytes)
{
    QString text = TextUpToZero(bytes);
    // The ampersand goes first; escaped later, it would turn the & of each new &lt; or &quot; into
    // &amp;lt; and &amp;quot;.
    text.replace(QLatin1String("&"), QLatin1String("&amp;"))
        .replace(QLatin1String("\""), QLatin1String("&quot;"))
        .replace(QLatin1String("'"), QLatin1String("&#039;"))
        .replace(QLatin1String("<"), QLatin1String("&lt;"))
        .replace(QLatin1String(">"), QLatin1String("&gt;"));
    // The patterns match the escaped text (&lt;, &gt;, &quot;), not raw angle brackets, and are
    // compiled once for all calls.
    static const struct
    {
        QRegularExpression pattern;
        QString replacement;
    } colours[] = {
        // every tag in blue
        { QRegularExpression(QStringLiteral("&lt;([/]*)(.*?)([\\s]*)&gt;")),
            QStringLiteral("<font color=\"#00F\">&lt;\\1\\2\\3&gt;</font>") },
        // processing instructions in maroon
        { QRegularExpression(QStringLiteral("&lt;([\\?])(.*?)([\\?])&gt;")),
            QStringLiteral("<font color=\"#800000\">&lt;\\1\\2\\3&gt;</font>") },
        // names of opening tags
        { QRegularExpression(QStringLiteral("&lt;([^\\s\\?/=])(.*?)([\\[\\s/]|&gt;)")),
            QStringLiteral("&lt;<font color=\"#00F\">\\1\\2</font>\\3") },
        // names of closing tags
        { QRegularExpression(QStringLiteral("&lt;([/])([^\\s]*?)([\\s\\]]*?)&gt;")),
            QStringLiteral("&lt;\\1<font color=\"#00F\">\\2</font>\\3&gt;") },
        // attributes: name red, "=" black, quoted value purple
        { QRegularExpression(QStringLiteral("([^\\s]*)\\=(&quot;|')(.*?)(&quot;|')")),
            QStringLiteral("<font color=\"#F00\">\\1</font><font color=\"#000\">=</font>"
                           "<font color=\"#8000FF\">\\2\\3\\4</font>") },
        // bracketed sections such as CDATA in red
        { QRegularExpression(QStringLiteral("&lt;(.*?)(\\[)(.*?)(\\])&gt;")),
            QStringLiteral("&lt;\\1<font color=\"#F00\">\\2\\3\\4</font>&gt;") },
    };
    // The replacements run in table order, each over the text the earlier ones produced, so later
    // patterns also see the font tags inserted before them.
    for (const auto &colour : colours)
        text.replace(colour.pattern, colour.replacement);
    text.replace(QLatin1Char('\t'), QLatin1String("    "));
    return QStringLiteral("<pre style=\"margin: 5px; padding: 15px; font-size: 10px;\">") + text
        + QLatin1String("</pre>");
}

QString ReportViewer::ImageHtml(const QString &path)
{
    // The path becomes a percent-encoded file URL and is then HTML-escaped, so a quote or
    // ampersand in the path cannot end the src attribute.
    return QStringLiteral("<img src=\"%1\" />")
        .arg(QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded).toHtmlEscaped());
}

QString ReadableSize(qint64 size)
{
    // The unit names are translated once, on the first call, and kept for the rest of the run.
    static const QStringList units = {
        QCoreApplication::translate("CrashReporter", "B"),
        QCoreApplication::translate("CrashReporter", "KB"),
        QCoreApplication::translate("CrashReporter", "MB"),
        QCoreApplication::translate("CrashReporter", "GB"),
        QCoreApplication::translate("CrashReporter", "TB"),
        QCoreApplication::translate("CrashReporter", "PB"),
        QCoreApplication::translate("CrashReporter", "EB"),
        QCoreApplication::translate("CrashReporter", "ZB"),
        QCoreApplication::translate("CrashReporter", "YB"),
    };
    int exponent = 0;
    double value = 0;
    // Zero stays out of the logarithm and shows as "0.00 B". Otherwise the exponent is the power
    // of 1024 at or below the magnitude: 1536 gives exponent 1 and 1536 / 1024 = 1.5. A negative
    // size keeps its sign, so -2048 gives "-2.00 KB".
    if (size != 0) {
        const double magnitude = std::fabs(double(size));
        exponent = int(std::floor(std::log(magnitude) / 6.931471805599453));
        value = double(size) / std::pow(1024.0, exponent);
    }
    // The number uses the default locale's decimal separator, and qBound keeps the unit index
    // within the nine units.
    return QLocale().toString(value, 'f', 2) + QLatin1Char(' ') + units.at(qBound(0, exponent, 8));
}
