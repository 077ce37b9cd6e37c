// The speed chart's styles: the short one-line form and its expansion, the
// built-in styles, the stored choice, and applying a style sheet.
#include "PerformanceChart.h"

#include "core/Logging.h"
#include "core/SettingKeys.h"
#include "core/Tools.h"

#include <QGraphicsScene>
#include <QtGui/private/qcssparser_p.h>

namespace {

// A chart style sheet is a style sheet of its own or the bare body of one.
bool ParseChartStyle(const QString &text, QCss::StyleSheet *sheet)
{
    // Text that does not parse as a sheet on its own is tried again as the body of one rule that
    // matches any element, so a bare list of declarations is accepted as well.
    QCss::Parser parser(text);
    if (parser.parse(sheet))
        return true;
    parser.init(QStringLiteral("* { ") + text + QLatin1Char('}'));
    return parser.parse(sheet);
}

// What the short form's nine fields become.
const char *const ExpansionTemplate = "grid-strips-color: %1;\n"
                                      "grid-background: qlineargradient(spread:pad, x1:0, y1:0, x2:0, y2:1, "
                                      "stop:0 %2, stop:1 %3);\n"
                                      "info-foreground-color: %4;\n"
                                      "info-background-color: %5;\n"
                                      "last-value-color: %6;\n"
                                      "data-color: %7;\n"
                                      "data-fill-color: %8;\n"
                                      "border-color: %9;";

// The number of %N placeholders in ExpansionTemplate; a split with fewer fields is padded up to
// it.
constexpr int ShortStyleFields = 9;

} // namespace

QString PerformanceChart::readChartStyle(const QString &text)
{
    // A colon or newline marks text that is already a declaration list, and text without a
    // semicolon cannot be the short form; both come back unchanged.
    if (text.contains(QLatin1Char(':')) || text.contains(QLatin1Char('\n')) || !text.contains(QLatin1Char(';')))
        return text;
    // Fields 0 to 8 fill %1 to %9; anything after the ninth field, such as the empty one after a
    // trailing semicolon, is dropped.
    QStringList fields = text.split(QLatin1Char(';'));
    // The style editor takes any text, so a stored style may be short of
    // fields: the missing ones stay empty and the parser skips them.
    while (fields.size() < ShortStyleFields)
        fields.append(QString());
    // The last field carries extra options after slashes. Example:
    // "black/draw-zero=false/unit-alignment=bottom" becomes "black;\ndraw-zero:
    // false;\nunit-alignment: bottom", so the template's border-color line turns into three
    // declarations.
    fields[8].replace(QLatin1Char('='), QLatin1String(": ")).replace(QLatin1Char('/'), QLatin1String(";\n"));
    // The data-fill field may hold a gradient written with "=" in place of ":", because a colon
    // anywhere would make the whole text count as a full sheet. Example: "spread=pad, x1=0"
    // becomes "spread:pad, x1:0".
    fields[7].replace(QLatin1Char('='), QLatin1Char(':'));
    // One pass: a "%" inside a field stays as it is.
    return QString::fromLatin1(ExpansionTemplate)
        .arg(fields[0], fields[1], fields[2], fields[3], fields[4], fields[5], fields[6], fields[7], fields[8]);
}

// Parses into a local sheet only; no chart changes.
bool PerformanceChart::isStyleSheetValid(const QString &styleSheet)
{
    QCss::StyleSheet sheet;
    return ParseChartStyle(styleSheet, &sheet);
}

QStringList PerformanceChart::getDefaultStyles()
{
    // Built once, on the first call. Stored style numbers index this list first and the custom
    // styles after it, so adding or reordering entries here shifts every stored number.
    static const QStringList styles {
        QStringLiteral("transparent;transparent;transparent;transparent;transparent;white;transparent;"
                       "rgba(40, 120, 235, 128);transparent/last-value-alignment=right bottom"),
        QStringLiteral("transparent;transparent;transparent;transparent;transparent;black;transparent;"
                       "rgba(255, 255, 255, 220);transparent/last-value-alignment=right bottom"),
        QStringLiteral("transparent;transparent;transparent;transparent;transparent;black;transparent;"
                       "qlineargradient(spread=pad, x1=0, y1=0, x2=1, y2=0, stop=1 rgba(255, 255, 255, 220), "
                       "stop=0 transparent);transparent/last-value-alignment=right bottom"),
        QStringLiteral("transparent;transparent;transparent;transparent;transparent;white;transparent;"
                       "qlineargradient(spread=pad, x1=0, y1=0, x2=1, y2=0, stop=1 rgba(40, 120, 235, 200), "
                       "stop=0 transparent);transparent/last-value-alignment=right bottom"),
        QStringLiteral("rgb(1, 128, 64);rgb(149, 198, 49);rgb(105, 137, 41);yellow;black;white;yellow;transparent;"
                       "black/draw-zero=false/unit-alignment=bottom"),
        QStringLiteral("rgba(128, 1, 1, 128);#c63131;#8a2929;white;black;white;yellow;transparent;"
                       "black/draw-zero=false/unit-alignment=bottom"),
        QStringLiteral("white;rgb(240, 240, 240);rgb(198, 198, 198);black;white;black;black;transparent;"
                       "rgb(130, 135, 144)/draw-zero=false/unit-alignment=bottom"),
        QStringLiteral("#016980;#31b6c6;#29808a;white;black;white;#00fff6;transparent;"
                       "black/draw-zero=false/unit-alignment=bottom"),
        QStringLiteral("rgb(1, 128, 64);black;black;yellow;black;white;yellow;transparent;"
                       "black/draw-zero=false/unit-alignment=bottom"),
        QStringLiteral("transparent;#75d6d6;#2aaeae;white;black;white;black;transparent;"
                       "black/draw-zero=false/unit-alignment=bottom"),
        QStringLiteral("transparent;transparent;transparent;black;transparent;black;black;transparent;"
                       "transparent/draw-unit=false/draw-zero=false/draw-max-value=true/max-value-alignment=center/"
                       "last-value-alignment=left center"),
        QStringLiteral("transparent;transparent;transparent;transparent;transparent;black;transparent;"
                       "rgba(40, 120, 235, 128);transparent/last-value-alignment=left center"),
        QStringLiteral("rgba(0, 0, 0, 50);transparent;transparent;transparent;transparent;black;black;"
                       "rgba(40, 120, 235, 128);transparent;"),
    };
    return styles;
}

QString PerformanceChart::chartStyleByNumber(int number)
{
    // Custom styles follow the 13 built-in ones. Example: number 13 is the first custom style;
    // with two custom styles, 15 is out of range and gives style 0.
    const QStringList custom = SettingKeys::CustomChartStyles.value().toStringList();
    const QStringList styles = getDefaultStyles() + custom;
    if (number < 0 || number >= styles.size()) {
        qCWarning(lcWidgets) << "chart style" << number << "does not exist; using style 0";
        number = 0;
    }
    return styles.at(number);
}

void PerformanceChart::setStyle(const QString &styleSheet)
{
    QCss::StyleSheet sheet;
    // Text that fails both parse attempts leaves every property, chartStyle and the picture as
    // they were. The short form is not expanded here; only readChartStyle does that.
    if (!ParseChartStyle(styleSheet, &sheet))
        return;

    // After indexing, styleRules holds only the rules for no element type
    // and no id: the ones meant for every chart.
    if (!sheet.styleRules.isEmpty()) {
        // These tables pair property names with member pointers, so one loop can set any brush,
        // switch or alignment by name.
        static const struct
        {
            const char *name;
            QBrush PerformanceChart::*member;
        } brushes[] = {
            { "grid-strips-color", &PerformanceChart::gridStripsBrush },
            { "grid-background", &PerformanceChart::gridBackgroundBrush },
            { "info-foreground-color", &PerformanceChart::infoForegroundBrush },
            { "info-background-color", &PerformanceChart::infoBackgroundBrush },
            { "last-value-color", &PerformanceChart::lastValueBrush },
            { "data-color", &PerformanceChart::dataBrush },
            { "data-fill-color", &PerformanceChart::dataFillBrush },
            { "border-color", &PerformanceChart::borderBrush },
        };
        static const struct
        {
            const char *name;
            bool PerformanceChart::*member;
        } switches[] = {
            { "draw-max-value", &PerformanceChart::drawMaxValue },
            { "draw-unit", &PerformanceChart::drawUnit },
            { "draw-zero", &PerformanceChart::drawZero },
        };
        static const struct
        {
            const char *name;
            Qt::Alignment PerformanceChart::*member;
        } alignments[] = {
            { "last-value-alignment", &PerformanceChart::lastValueAlignment },
            { "unit-alignment", &PerformanceChart::unitAlignment },
            { "max-value-alignment", &PerformanceChart::maxValueAlignment },
            { "zero-alignment", &PerformanceChart::zeroAlignment },
        };

        // Reset first, so a property the new sheet leaves out returns to its default instead of
        // keeping the previous style's value.
        resetToDefault();
        const QPalette palette;
        // Only the first matching rule is read; declarations in later rules are ignored.
        const QVector<QCss::Declaration> declarations = sheet.styleRules.first().declarations;
        for (const QCss::Declaration &declaration : declarations) {
            const QString &name = declaration.d->property;
            // Declarations are applied in order, so a name given twice ends with its last value.
            for (const auto &brush : brushes) {
                if (name == QLatin1String(brush.name))
                    this->*brush.member = declaration.brushValue(palette);
            }
            for (const auto &option : switches) {
                // A switch with no value becomes false; otherwise its first value is converted, so
                // "draw-zero: false" turns the zero label off.
                if (name == QLatin1String(option.name))
                    this->*option.member
                        = !declaration.d->values.isEmpty() && declaration.d->values.first().variant.toBool();
            }
            for (const auto &alignment : alignments) {
                if (name == QLatin1String(alignment.name))
                    this->*alignment.member = declaration.alignmentValue();
            }
        }
    }

    // The text is stored exactly as passed in, not expanded or normalised.
    chartStyle = styleSheet;
    repaintAll();
}
