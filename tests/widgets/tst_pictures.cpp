// The compiled-in pictures: every name the program uses resolves, hover
// twins match their pictures, and a contact sheet shows the whole set.
#include "support/Screenshot.h"

#include <QDirIterator>
#include <QFile>
#include <QIcon>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QRegularExpression>
#include <QSet>
#include <QTest>
#include <QTranslator>

namespace {
// Every name in this file is relative to this root, and Prefix.size() strips it back off a found
// path.
const QString Prefix = QStringLiteral(":/Zevra/");

// Every compiled-in resource under ":/Zevra/" that is not a translation.
QStringList compiledPictures()
{
    QStringList names;
    // Subdirectories also reaches nested entries such as "Resources/ok.png", which then keep their
    // folder in the name.
    QDirIterator it(Prefix, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // A fresh translator is used for each path; if it loads the file, the file is a compiled
        // translation and is left out of the list.
        QTranslator translator;
        if (!translator.load(path))
            names += path.mid(Prefix.size());
    }
    // Sorting keeps the contact sheet's order and the failure messages the same from run to run.
    names.sort();
    return names;
}

// Sets, so a name written in many places is checked once.
struct UsedNames
{
    QSet<QString> pictures; // named as ":/Zevra/<name>"
    QSet<QString> hovered; // used with a hover effect: needs "<name>_hover" too
};

// What the program's code and forms name, read from the source tree.
UsedNames scanSources()
{
    // The capture runs from after the prefix up to the first character outside the set, so
    // ":/Zevra/menu_start\")" yields "menu_start".
    const QRegularExpression resource(QStringLiteral(":/Zevra/([A-Za-z0-9_./-]+)"));
    // Matches a "hover" property set from code, with the value as a bare literal or inside
    // QStringLiteral( or QLatin1String(.
    const QRegularExpression hoverProperty(
        QStringLiteral("\"hover\"\\s*,\\s*(?:QStringLiteral\\(\\s*|QLatin1String\\(\\s*)?\"([^\"]+)\""));
    // The same hover property as written in a .ui form's XML.
    const QRegularExpression hoverInForm(QStringLiteral("<property name=\"hover\"[^>]*>\\s*<string>([^<]+)</string>"));
    // A MyToolButton construction, with or without a variable name, whose second argument is a
    // string literal; the first argument may hold no comma or semicolon.
    const QRegularExpression toolButton(QStringLiteral(
        "MyToolButton\\s*(?:\\w+\\s*)?\\([^;,]*,\\s*(?:QStringLiteral\\(\\s*|QLatin1String\\(\\s*)?\"([^\"]+)\""));

    UsedNames used;
    const QStringList folders
        = { "core", "transfer", "widgets", "mainwindow", "dialogs", "feeds", "settings", "crash" };
    for (const QString &folder : folders) {
        QDirIterator it(QStringLiteral(ZEVRA_SOURCE_DIR "/") + folder, { "*.cpp", "*.h", "*.ui" }, QDir::Files,
            QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile file(it.next());
            // An unreadable file is skipped silently rather than failing the test.
            if (!file.open(QIODevice::ReadOnly))
                continue;
            const QString text = QString::fromUtf8(file.readAll());
            for (auto m = resource.globalMatch(text); m.hasNext();)
                used.pictures += m.next().captured(1);
            // All three patterns feed the one hovered set, since each means a picture that needs a
            // twin.
            for (const auto &pattern : { hoverProperty, hoverInForm, toolButton }) {
                for (auto m = pattern.globalMatch(text); m.hasNext();)
                    used.hovered += m.next().captured(1);
            }
        }
    }
    return used;
}

// Reports whether the resource under Prefix loads as a compiled translation.
bool isTranslation(const QString &name)
{
    QTranslator translator;
    return translator.load(Prefix + name);
}
} // namespace

class PicturesTest : public QObject
{
    Q_OBJECT

private slots:
    void namesUsedInTheCodeResolve();
    void picturesTheWindowsName_data();
    void picturesTheWindowsName();
    void hoverTwinsMatchTheirPictures();
    void picturesLoadAsPixmapsAndIcons();
    void contactSheet();
};

void PicturesTest::namesUsedInTheCodeResolve()
{
    const UsedNames used = scanSources();
    // The scan must see the hover widgets' own uses, or it reads nothing.
    QVERIFY(!used.pictures.isEmpty());
    QStringList missing;
    for (const QString &name : used.pictures) {
        // Translations named in the code are not pictures and would always fail to load as a
        // QImage.
        if (name.isEmpty() || isTranslation(name))
            continue;
        // A null image means the resource is absent or cannot be decoded.
        if (QImage(Prefix + name).isNull())
            missing += name;
    }
    // A hovered name fails once, whether the picture, its twin or their matching sizes is at
    // fault.
    for (const QString &name : used.hovered) {
        const QImage picture(Prefix + name);
        const QImage twin(Prefix + name + QStringLiteral("_hover"));
        if (picture.isNull() || twin.isNull() || picture.size() != twin.size())
            missing += name + QStringLiteral(" (with its twin)");
    }
    // Sorted so the failure message lists names in a stable order.
    missing.sort();
    QVERIFY2(missing.isEmpty(), qPrintable(missing.join(QStringLiteral(", "))));
}

void PicturesTest::picturesTheWindowsName_data()
{
    // What the windows, menus and dialogs name; "hover" marks the names
    // that an action, a menu entry or a tool button fades.
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("hover");
    QTest::addColumn<QSize>("size");
    const QSize big(32, 32);
    const QSize small(16, 16);
    const struct
    {
        const char *name;
        bool hover;
        QSize size;
    } rows[] = {
        { "download_big", false, big },
        { "upload_big", false, big },
        { "start", true, big },
        { "pause_big", true, big },
        { "delete_big", false, big },
        { "settings_big", false, big },
        { "account_info_big", false, big },
        { "user_account_info", false, big },
        { "add_transfer", false, big },
        { "moderator", false, big },
        { "menu_download", true, small },
        { "menu_upload", true, small },
        { "menu_start", true, small },
        { "menu_pause", true, small },
        { "menu_delete", true, small },
        { "menu_settings", true, small },
        { "menu_account_info", true, small },
        { "menu_add_transfer", true, small },
        { "menu_moderator", true, small },
        { "showHC", true, small },
        { "ok", true, small },
        { "queue_icon", true, small },
        { "folder", true, small },
        { "edit_folder", true, small },
        { "trash_delete", true, small },
        { "edit", false, small },
        { "info", false, small },
        { "restore", false, small },
        { "refresh", false, small },
        { "open_in_browser", false, small },
        { "tab_download", false, small },
        { "tab_upload", false, small },
        { "tab_done", false, small },
        { "clipboard_on", false, small },
        { "clipboard_off", false, small },
        { "shutdown_on", false, small },
        { "shutdown_off", false, small },
        { "settings_main", false, small },
        { "settings_connection", false, small },
        { "settings_notifications", false, small },
        { "settings_appearance", false, small },
        { "settings_feed", false, small },
        { "setting_shutdown", false, small },
        { "flag_en", false, QSize(16, 11) },
        { "flag_pl", false, QSize(16, 11) },
        { "icon", false, QSize(64, 64) },
        { "question_big", false, QSize(48, 48) },
        { "warning", false, QSize(48, 48) },
        { "splash", false, QSize(296, 170) },
        { "Resources/ok.png", false, small },
        { "Resources/hline.gif", false, QSize(8, 1) },
    };
    // The row name serves both as the row's tag and as its name column.
    for (const auto &row : rows)
        QTest::newRow(row.name) << QString::fromLatin1(row.name) << row.hover << row.size;
}

void PicturesTest::picturesTheWindowsName()
{
    QFETCH(QString, name);
    QFETCH(bool, hover);
    QFETCH(QSize, size);
    // A missing resource loads as a null image of size 0x0, so it fails this exact size check too.
    QCOMPARE(QImage(Prefix + name).size(), size);
    if (hover)
        QCOMPARE(QImage(Prefix + name + QStringLiteral("_hover")).size(), size);
}

void PicturesTest::hoverTwinsMatchTheirPictures()
{
    int twins = 0;
    for (const QString &name : compiledPictures()) {
        if (!name.endsWith(QStringLiteral("_hover")))
            continue;
        ++twins;
        // chopped(6) removes "_hover", so "menu_start_hover" is checked against "menu_start".
        const QString base = name.chopped(6);
        const QImage picture(Prefix + base);
        const QImage twin(Prefix + name);
        QVERIFY2(!picture.isNull(), qPrintable(name + QStringLiteral(" has no picture")));
        QCOMPARE(twin.size(), picture.size());
        // A twin is the lit-up picture: never darker, and not the same.
        QVERIFY2(twin != picture, qPrintable(name));
        // Only the centre pixel is compared; for a 16x16 picture that is (8, 8).
        const QColor middle = picture.pixelColor(picture.width() / 2, picture.height() / 2);
        const QColor lit = twin.pixelColor(twin.width() / 2, twin.height() / 2);
        QVERIFY2(lit.valueF() >= middle.valueF(), qPrintable(name));
    }
    // Without this, a resource set with no twins at all would pass unnoticed.
    QVERIFY(twins > 0);
}

void PicturesTest::picturesLoadAsPixmapsAndIcons()
{
    for (const QString &name : compiledPictures()) {
        const QPixmap pixmap(Prefix + name);
        QVERIFY2(!pixmap.isNull(), qPrintable(name));
        const QIcon icon(Prefix + name);
        QVERIFY2(!icon.availableSizes().isEmpty(), qPrintable(name));
        // The icon must report the picture's own size first, not a scaled one.
        QCOMPARE(icon.availableSizes().first(), pixmap.size());
    }
}

void PicturesTest::contactSheet()
{
    const QStringList names = compiledPictures();
    const int columns = 6;
    const QSize cell(200, 90);
    // Rounds up: 50 names in 6 columns give (50 + 5) / 6 = 9 rows.
    const int rows = (names.size() + columns - 1) / columns;
    QImage sheet(cell.width() * columns, cell.height() * rows, QImage::Format_ARGB32);
    sheet.fill(QColor(246, 246, 246));
    QPainter painter(&sheet);
    QFont font = painter.font();
    font.setPixelSize(11);
    painter.setFont(font);
    for (int i = 0; i < names.size(); ++i) {
        // Fills row by row: picture 7 lands in column 1, row 1, at (200, 90).
        const QRect box(QPoint((i % columns) * cell.width(), (i / columns) * cell.height()), cell);
        painter.setPen(QColor(220, 222, 226));
        painter.drawRect(box.adjusted(0, 0, -1, -1));
        // Small pictures also at twice their size, so that their pixels show.
        QPixmap picture(Prefix + names[i]);
        // A 16x16 picture is also drawn at 32x32; anything taller than 32 gets no zoomed copy.
        QPixmap zoomed = picture.height() <= 32 ? picture.scaled(picture.size() * 2) : QPixmap();
        // Tall pictures such as the splash are shrunk to fit the 64-pixel band above the label.
        if (picture.height() > 60)
            picture = picture.scaledToHeight(60, Qt::SmoothTransformation);
        const int width = picture.width() + (zoomed.isNull() ? 0 : zoomed.width() + 12);
        // The pair is centred as a whole: a 16-pixel picture, a 12-pixel gap and a 32-pixel copy
        // make 60, so left sits 70 pixels into the cell.
        const int left = box.left() + (box.width() - width) / 2;
        // Centred in a 64-pixel band starting 4 pixels below the cell top: a 16-high picture is
        // drawn at top + 28.
        painter.drawPixmap(left, box.top() + 4 + (64 - picture.height()) / 2, picture);
        if (!zoomed.isNull())
            painter.drawPixmap(left + picture.width() + 12, box.top() + 4 + (64 - zoomed.height()) / 2, zoomed);
        painter.setPen(Qt::black);
        // The name sits at the foot of the cell, inset 2 pixels at the sides and 4 from the
        // bottom.
        painter.drawText(box.adjusted(2, 0, -2, -4), Qt::AlignHCenter | Qt::AlignBottom, names[i]);
    }
    painter.end();
    // The test fails if the screenshot helper returns an empty result.
    QVERIFY(!SaveScreenshot(sheet, QStringLiteral("pictures")).isEmpty());
}

QTEST_MAIN(PicturesTest)
#include "tst_pictures.moc"
