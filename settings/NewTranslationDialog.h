#pragma once

#include "ui_NewTranslationDialog.h"

#include <QDialog>
#include <QHash>
#include <QList>
#include <QPair>
#include <QPixmap>
#include <QPoint>
#include <QString>
#include <QStringList>

class MyListWidgetItem;

// A two-letter lower-case country code and the row that shows its flag.
typedef QPair<QString, MyListWidgetItem *> mympair;

// "Create new translation": every locale Qt knows, each with its country's
// flag; OK downloads the translation templates and Qt's own translation of
// the chosen locale into the settings folder and opens the page that tells a
// volunteer what to do next.
class NewTranslationDialog : public QDialog
{
    Q_OBJECT

public:
    explicit NewTranslationDialog(QWidget *parent = nullptr);

    // Each row with its country code, for the flags.
    const QList<mympair> &rows() const { return m_rows; }

    // The order of the flag tiles in the flags picture: the country codes
    // grouped by first letter, a to z, each group listing the second
    // letters; the groups are separated by ";".
    static const char CountryCodeTable[];
    // The codes of the table in order; code k is tile k.
    static QStringList CountryCodes();
    // Tile k lies in rows of 15 tiles of 16 x 11 pixels.
    static QPoint FlagTilePosition(int number);
    // The tiles of a flags picture by country code; none for a picture
    // that cannot be read.
    static QHash<QString, QPixmap> FlagTiles(const QByteArray &picture);

    // Where OK wrote its files, in the order written.
    QStringList writtenFiles;

private slots:
    void on_okButton_clicked();
    void on_cancelButton_clicked();

private:
    void FillLocales();
    // Keeps the user off the list and the buttons while files download.
    void SetBusy(bool busy);

    Ui_NewTranslationDialogClass ui;
    QList<mympair> m_rows;
};
