// The text, size, time, random and colour helpers of Tools.
#include "Tools.h"

#include "core/AesCbc.h"

#include <QColor>
#include <QCryptographicHash>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <cmath>
#include <limits>

namespace {
const double Ln1024 = 6.931471805599453;
// Sizes below this are written exactly in integers: a hundred times one
// still fits in 64 bits.
constexpr quint64 ExactBelow = quint64(1) << 50;

const QStringList &UnitKeys()
{
    static const QStringList keys
        = { QStringLiteral("B"), QStringLiteral("KB"), QStringLiteral("MB"), QStringLiteral("GB"), QStringLiteral("TB"),
              QStringLiteral("PB"), QStringLiteral("EB"), QStringLiteral("ZB"), QStringLiteral("YB") };
    return keys;
}

bool IsBidiControl(char16_t c)
{
    return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

// The characters that some systems refuse in a file name.
bool IsReservedInNames(char16_t c)
{
    switch (c) {
    case ':':
    case '\\':
    case '/':
    case '*':
    case '?':
    case '|':
    case '<':
    case '>':
    case '"': return true;
    default: return false;
    }
}

void TrimTrailingSpacesAndDots(QString &name)
{
    while (!name.isEmpty() && (name.endsWith(QLatin1Char(' ')) || name.endsWith(QLatin1Char('.'))))
        name.chop(1);
}

// The longest start of the text whose UTF-8 form fits the budget, never
// splitting a surrogate pair. One pass: names from outside may be long.
QString CutToUtf8Bytes(const QString &text, int budget)
{
    int bytes = 0;
    int i = 0;
    while (i < text.size()) {
        const char16_t u = text.at(i).unicode();
        const bool pair = QChar::isHighSurrogate(u) && i + 1 < text.size() && text.at(i + 1).isLowSurrogate();
        const int size = pair ? 4 : u < 0x80 ? 1 : u < 0x800 ? 2 : 3;
        if (bytes + size > budget)
            break;
        bytes += size;
        i += pair ? 2 : 1;
    }
    return text.left(i);
}
} // namespace

QString Tools::ReadableSize(qint64 bytes)
{
    if (m_sizeUnits.isEmpty()) {
        m_sizeUnits
            = QStringList { tr("B"), tr("KB"), tr("MB"), tr("GB"), tr("TB"), tr("PB"), tr("EB"), tr("ZB"), tr("YB") };
    }
    const QLocale locale;
    if (bytes == 0 && !m_noBytes.isNull() && m_noBytesLocale == locale)
        return m_noBytes;
    const quint64 magnitude = bytes < 0 ? 0 - quint64(bytes) : quint64(bytes);
    int exponent = 0;
    QString figure;
    if (magnitude < ExactBelow) {
        // In integers: a list writes this for each of many thousands of
        // rows at once, and the locale's writing of a fraction costs most
        // of it. The size over a power of two is exact, rounded half up to
        // hundredths as the locale rounds it; the sign and the grouping of
        // the whole units are the locale's.
        while ((magnitude >> (10 * (exponent + 1))) != 0)
            ++exponent;
        const int shift = 10 * exponent;
        const quint64 hundredths = (magnitude * 100 + ((quint64(1) << shift) >> 1)) >> shift;
        const qint64 whole = qint64(hundredths / 100);
        const char16_t zero = locale.zeroDigit().unicode();
        figure = locale.toString(bytes < 0 ? -whole : whole) + locale.decimalPoint()
            + QChar(char16_t(zero + hundredths / 10 % 10)) + QChar(char16_t(zero + hundredths % 10));
    } else {
        exponent = int(std::floor(std::log(double(magnitude)) / Ln1024));
        // The logarithm can land a hair below an exact power of 1024.
        if (std::pow(1024.0, exponent + 1) <= double(magnitude))
            ++exponent;
        exponent = qBound(0, exponent, 8);
        figure = locale.toString(double(bytes) / std::pow(1024.0, exponent), 'f', 2);
    }
    const QString readable = figure + QLatin1Char(' ') + m_sizeUnits.at(exponent);
    if (bytes == 0) {
        m_noBytes = readable;
        m_noBytesLocale = locale;
    }
    return readable;
}

qint64 Tools::FromReadableSize(const QString &text)
{
    QString number = text;
    // A text with the locale's decimal point carries the locale's group
    // separators too ("1,023.00 KB"); without it the only mark is a decimal
    // one ("1,50 KB" written under another language).
    const QLocale current;
    if (number.contains(current.decimalPoint()))
        number.remove(current.groupSeparator());
    // Compiled once: the lists parse every size cell when they sort.
    static const QRegularExpression notNumber(QStringLiteral("[^\\d,\\.]"));
    number.remove(notNumber);
    number.replace(QLatin1Char(','), QLatin1Char('.'));
    double value = number.toDouble();

    if (m_sizeUnits.isEmpty())
        ReadableSize(0);
    for (int i = m_sizeUnits.size() - 1; i > 0; --i) {
        if (text.contains(m_sizeUnits.at(i)) || text.contains(UnitKeys().at(i))) {
            value *= std::pow(1024.0, i);
            break;
        }
    }
    if (value >= 9223372036854775807.0)
        return std::numeric_limits<qint64>::max();
    return qint64(value);
}

QString Tools::ReadableTime(qint64 seconds)
{
    // Unsigned, so that the most negative count has a magnitude too.
    const quint64 t = seconds < 0 ? quint64(0) - quint64(seconds) : quint64(seconds);
    const quint64 parts[4] = { t / 86400, (t / 3600) % 24, (t / 60) % 60, t % 60 };
    static const char *const units[4] = { "d:", "h:", "m:", "s" };
    QString result;
    for (int i = 0; i < 4; ++i) {
        if (parts[i] != 0)
            result += QString::number(parts[i]) + QLatin1String(units[i]);
    }
    if (result.endsWith(QLatin1Char(':')))
        result.chop(1);
    // No time at all is still a time: an empty text would read as none known.
    if (result.isEmpty())
        result = QStringLiteral("0s");
    return result;
}

int Tools::FromReadableTime(const QString &text)
{
    qint64 total = 0;
    const QStringList pieces = text.split(QLatin1Char(':'));
    for (const QString &piece : pieces) {
        if (piece.isEmpty())
            continue;
        const QChar unit = piece.at(piece.size() - 1);
        const qint64 value = QString(piece).remove(unit).toInt();
        switch (unit.unicode()) {
        case 'd': total += value * 86400; break;
        case 'h': total += value * 3600; break;
        case 'm': total += value * 60; break;
        default: total += value; break;
        }
        // Texts may come from outside: one piece adds less than 2^48, so a
        // running sum kept within 2^60 never overflows.
        total = qBound(-(qint64(1) << 60), total, qint64(1) << 60);
    }
    // A sum past the int range stays at its end.
    return int(qBound(qint64(std::numeric_limits<int>::min()), total, qint64(std::numeric_limits<int>::max())));
}

int Tools::Random(int low, int high)
{
    return low + int(QRandomGenerator::global()->generateDouble() * (double(high) - double(low)));
}

QString Tools::GenerateFileName()
{
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
    QRandomGenerator *random = QRandomGenerator::system();
    const int length = int(random->bounded(12, 35));
    QString name;
    name.reserve(length);
    for (int i = 0; i < length; ++i)
        name += QLatin1Char(letters[random->bounded(52)]);
    return name;
}

QString Tools::CleanFilename(QString name)
{
    for (int i = 0; i < name.size(); ++i) {
        const char16_t u = name.at(i).unicode();
        // A surrogate pair is one character and stays. A lone half has no
        // form on disk: the system writes it as "?", so two names that differ
        // only there would be one file.
        if (QChar::isHighSurrogate(u) && i + 1 < name.size() && name.at(i + 1).isLowSurrogate()) {
            ++i;
            continue;
        }
        if (u < 0x20 || (u >= 0x7F && u <= 0x9F) || QChar::isSurrogate(u) || IsBidiControl(u))
            name[i] = QLatin1Char('_');
        else if (IsReservedInNames(u))
            name[i] = QLatin1Char(' ');
    }
    TrimTrailingSpacesAndDots(name);
    if (name.isEmpty())
        return QStringLiteral("_");
    if (name.startsWith(QLatin1Char('.')))
        name[0] = QLatin1Char('_');

    const int maxBytes = 255;
    // A UTF-16 unit takes at most three bytes in UTF-8: a shorter name
    // needs no count, and a queue's load cleans the name of every download.
    if (name.size() * 3 > maxBytes && name.toUtf8().size() > maxBytes) {
        const int dot = name.lastIndexOf(QLatin1Char('.'));
        QString extension = dot > 0 ? name.mid(dot) : QString();
        if (extension.toUtf8().size() > maxBytes / 2)
            extension.clear();
        const QString base = name.left(name.size() - extension.size());
        QString cut = CutToUtf8Bytes(base, maxBytes - extension.toUtf8().size());
        TrimTrailingSpacesAndDots(cut);
        name = (cut.isEmpty() ? QStringLiteral("_") : cut) + extension;
    }
    return name;
}

QString Tools::Rot13(QString text)
{
    for (QChar &c : text)
        c = QChar(Rot13(c.unicode()));
    return text;
}

int Tools::GetRandNonNumber()
{
    int value;
    do {
        value = Random(1, 255);
    } while (value >= '0' && value <= '9');
    return value;
}

QByteArray Tools::AESEncrypt(QByteArray data, const QString &keyText)
{
    const int padding = 32 - data.size() % 32;
    data.append(QByteArray(padding, char(padding)));
    const QByteArray digest = QCryptographicHash::hash(keyText.toUtf8(), QCryptographicHash::Sha1);
    const QByteArray key = digest + digest.left(12);
    return AesCbc::Encrypt(key, AesCbc::ZeroIv(), data);
}

QColor Tools::ColorBlend(const QColor &first, const QColor &second, double ratio)
{
    const auto mix = [ratio](int a, int b) { return int(b * (1.0 - ratio) + a * ratio); };
    return QColor(mix(first.red(), second.red()), mix(first.green(), second.green()), mix(first.blue(), second.blue()));
}

QColor Tools::ColorOverlay(const QColor &base, const QColor &blend)
{
    const auto overlay
        = [](int a, int b) { return b > 127 ? 255 - (2 * (255 - a) * (255 - b)) / 255 : (2 * a * b) / 255; };
    return QColor(
        overlay(base.red(), blend.red()), overlay(base.green(), blend.green()), overlay(base.blue(), blend.blue()));
}

QColor Tools::ColorSoftLight(const QColor &base, const QColor &blend)
{
    const auto softLight = [](int a, int b) {
        const int h = b / 2;
        if (a > 127)
            return int(255.0f - float(2 * (191 - h)) * float(255 - a) / 255.0f);
        return int(float(2 * h + 128) * (float(a) / 255.0f));
    };
    return QColor(softLight(base.red(), blend.red()), softLight(base.green(), blend.green()),
        softLight(base.blue(), blend.blue()));
}
