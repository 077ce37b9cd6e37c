/*
 * Builds a picker of locales with country flags and creates translation files for the chosen one.
 * FillLocales walks Qt's language and country enumerations and keeps one row per distinct locale
 * name, storing the QLocale on the row and pairing the row with a two-letter country code in
 * m_rows. The static table, code list, tile position and tile cutter turn a flags sheet into
 * pixmaps keyed by those codes. OK downloads the files with the controls disabled, then opens the
 * target folder and the translations page.
 */
#include "NewTranslationDialog.h"

#include "core/DesktopTools.h"
#include "core/ServiceConfig.h"
#include "core/Tools.h"
#include "settings/TranslationDownload.h"
#include "widgets/MyHeaderView.h"
#include "widgets/MyListWidgetItem.h"

#include <QBuffer>
#include <QDesktopServices>
#include <QDir>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QSet>

namespace {
constexpr int TileWidth = 16;
constexpr int TileHeight = 11;
constexpr int TilesPerRow = 15;
constexpr int MaxSheetSide = 4096;
} // namespace

const char NewTranslationDialog::CountryCodeTable[]
    = "defgilmnorstuwxz;abdefghijlmnorstvwyz;acdfghiklmnorsuvxyz;ejkmoz;ceghrst;ijkmor;abdefhilmnpqrstuwy;kmnrtu;"
      "delnoqrst;mop;eghimnprwyz;abcikrstuvy;acdefghklmnopqrstuvwxyz;acefgilopruz;m;aefghklmnrstwy;a;eosuw;"
      "abcdeghijklmnortvyz;cdfghjklmnortvwz;agmsyz;aceginu;fs;;etu;amw";

NewTranslationDialog::NewTranslationDialog(QWidget *parent)
    : QDialog(parent, Qt::Window | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint)
{
    ui.setupUi(this);
    setAttribute(Qt::WA_QuitOnClose, false);
    QHeaderView *header = ui.localeList->header();
    header->setStretchLastSection(false);
    header->setSectionResizeMode(0, QHeaderView::Stretch);
    for (int column = 1; column <= 3; ++column)
        header->setSectionResizeMode(column, QHeaderView::ResizeToContents);
    ui.localeList->setDragDropEnabled(false);
    ui.localeList->setRootIsDecorated(false);
    FillLocales();
}

void NewTranslationDialog::FillLocales()
{
    MyListWidget *list = ui.localeList;
    list->setSortingEnabled(false);
    // Sorting and signals stay off during the thousands of insertions and come back once the list
    // is full.
    list->blockSignals(true);
    // Qt falls back to a supported locale for most pairs: one row per name.
    QSet<QString> names;
    for (int country = 0; country <= 255; ++country) {
        for (int language = 2; language <= 259; ++language) {
            const QLocale locale { QLocale::Language(language), QLocale::Country(country) };
            const QString name = locale.name();
            // "C" is skipped, and a name already seen is skipped, so each locale name is listed
            // only once.
            if (name == QLatin1String("C") || names.contains(name))
                continue;
            names.insert(name);
            auto *item = new MyListWidgetItem(list);
            item->setText(0, locale.nativeLanguageName());
            item->setData(0, Qt::UserRole, locale);
            item->setText(1, locale.nativeCountryName());
            item->setText(2,
                QLocale::languageToString(locale.language()) + QLatin1String(" / ")
                    + QLocale::countryToString(locale.country()));
            item->setText(3, name);
            item->setForeground(0, QBrush());
            // The code is the part after the first '_', lower-cased, at most two letters: "pt_BR"
            // gives "br". A name without '_' gives an empty code.
            m_rows.append({ name.section(QLatin1Char('_'), 1).toLower().left(2), item });
        }
    }
    list->blockSignals(false);
    list->setSortingEnabled(true);
    list->sortByColumn(2, Qt::AscendingOrder);
}

QStringList NewTranslationDialog::CountryCodes()
{
    QStringList codes;
    char first = 'a';
    // Each ';' moves to the next first letter, and every other character is a second letter. The
    // first entry gives "ad", and two ';' in a row leave a letter with no codes.
    for (const char *c = CountryCodeTable; *c; ++c) {
        if (*c == ';')
            ++first;
        else
            codes << QString::fromLatin1(QByteArray(1, first) + *c);
    }
    return codes;
}

QPoint NewTranslationDialog::FlagTilePosition(int number)
{
    // Tile 16 lies in column 16 % 15 = 1 and row 16 / 15 = 1, so it starts at (16, 11).
    return QPoint(TileWidth * (number % TilesPerRow), TileHeight * (number / TilesPerRow));
}

QHash<QString, QPixmap> NewTranslationDialog::FlagTiles(const QByteArray &picture)
{
    QHash<QString, QPixmap> tiles;
    // The sheet is 240 x 187 pixels; a picture that claims far more is no
    // flags sheet, and decoding it could take any amount of memory.
    QBuffer buffer;
    buffer.setData(picture);
    QImageReader reader(&buffer);
    // Only the header is read here, so an oversized sheet is refused before any pixel is decoded.
    // An unreadable size is negative, passes this check and then fails in read().
    const QSize size = reader.size();
    if (picture.isEmpty() || size.width() > MaxSheetSide || size.height() > MaxSheetSide)
        return tiles;
    const QImage sheet = reader.read();
    if (sheet.isNull())
        return tiles;
    const QStringList codes = CountryCodes();
    for (int number = 0; number < codes.size(); ++number) {
        // The transparent fill leaves blank any part of a tile whose source rectangle runs past
        // the sheet's edge.
        QImage tile(TileWidth, TileHeight, QImage::Format_ARGB32_Premultiplied);
        tile.fill(Qt::transparent);
        QPainter painter(&tile);
        painter.drawImage(QPoint(0, 0), sheet, QRect(FlagTilePosition(number), tile.size()));
        painter.end();
        tiles.insert(codes.at(number), QPixmap::fromImage(tile));
    }
    return tiles;
}

void NewTranslationDialog::on_okButton_clicked()
{
    const QList<QTreeWidgetItem *> selected = ui.localeList->selectedItems();
    // OK with no row selected behaves like Cancel.
    if (selected.isEmpty()) {
        reject();
        return;
    }
    const QLocale locale = selected.first()->data(0, Qt::UserRole).toLocale();
    SetBusy(true);
    const QString folder = TranslationDownload::TargetFolder();
    QDir().mkpath(folder);
    // SetBusy brackets the call, so the list and buttons stay disabled until it returns. The
    // lambda shows each reported percentage in the status label.
    writtenFiles = TranslationDownload::CreateFiles(locale, folder,
        [this](int percent) { ui.status->setText(tr("Downloading language files - %1%").arg(percent)); });
    SetBusy(false);
    DesktopTools::instance()->OpenDir(folder);
    QDesktopServices::openUrl(ServiceConfig::WebPage(QStringLiteral("/translations.html")));
    accept();
}

void NewTranslationDialog::on_cancelButton_clicked()
{
    reject();
}

void NewTranslationDialog::SetBusy(bool busy)
{
    ui.localeList->setEnabled(!busy);
    ui.okButton->setEnabled(!busy);
    ui.cancelButton->setEnabled(!busy);
}
