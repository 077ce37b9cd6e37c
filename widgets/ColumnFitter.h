#pragma once

#include <QFont>
#include <QFontMetricsF>
#include <QHash>
#include <QObject>
#include <QPersistentModelIndex>
#include <QTimer>
#include <QVector>

#include <functional>
#include <utility>

class QStyle;
class QTreeWidget;
class QTreeWidgetItem;

// Keeps every column of a list at least as wide as its header text needs in
// the language in use, and each of its columns of figures as wide as the
// widest figure its rows show, so that no header and no figure is cut. A
// column of figures widens as soon as a wider figure shows, and narrows
// again, to what its rows then show, once its widest figure changed or went.
// A wider width that the list had when the fitter was made, or that the user
// gives a column, stays. Columns that stretch are the header's to size.
//
// A column of names (FitNames) is as wide as its widest name, up to about
// NameCharacters characters, where the list has room for it: the column
// that stretches keeps the width its own texts need first. As the list
// narrows, that column gives way down to that width, then the names down to
// the width the list had or the user gave, then the stretching column
// further; a name too wide for its column is cut as any cell is.
class ColumnFitter : public QObject
{
    Q_OBJECT

public:
    // Names of 30 characters, in words with capitals, show whole.
    static constexpr int NameCharacters = 36;

    ColumnFitter(QTreeWidget *list, const QList<int> &figureColumns);

    // Fits `column` to the names of the rows, leaving `rest`, the column
    // that stretches, the width the texts that `restTexts` gives need with
    // an icon before them. `restTexts` is asked again when the headers'
    // texts change: they change with the language.
    void FitNames(int column, int rest, const std::function<QStringList()> &restTexts);

    // What `column` needs: its header text and, in a column of figures, the
    // widest figure shown.
    int Needed(int column) const;
    // The width the column of names takes where the list has room for it:
    // its widest name, as far as the bound allows.
    int NamesWidth() const;

private:
    struct Figures
    {
        int widest = 0; // the widest figure's cell width, 0 with none
        QPersistentModelIndex at; // the cell that shows it
        // At least as wide as every other cell of the column: the widest
        // cell narrowed to this or more is still the widest.
        int runnerUp = 0;
        bool stale = false; // it may show no more: measure the column again
    };

    // The widths of cells' texts, in the list's font as it is now.
    class Measurer
    {
    public:
        explicit Measurer(const QTreeWidget *list);
        int Width(const QString &text);
        // What the cell of a name needs, with its icon, up to the names'
        // bound: exactly where `exact`, else at least that.
        int NameWidth(const QString &text, bool exact);

    private:
        const QTreeWidget *list;
        QFontMetricsF metrics;
        int margins;
        QHash<QString, int> measured;
        int iconRoom = -1;
        int namesBound = -1;
        QVector<qreal> advances; // the characters' widths, by code
    };

    // The column of names, with what it shows widest.
    struct Names
    {
        int column = -1;
        int rest = -1; // the column that stretches beside it
        std::function<QStringList()> restTexts;
        mutable int restWidth = -1; // what `restTexts` need, -1 until measured
        bool userWidth = false; // the user sized the column: it holds
        Figures shown;
    };

    // Columns of figures with what they show widest.
    using Columns = QVector<std::pair<int, Figures *>>;

    int HeaderWidth(int column) const;
    // The room a cell's icon takes beside its text.
    static int IconRoom(const QTreeWidget *list);
    static int NamesBound(const QTreeWidget *list);
    int NamesRoom() const;
    int Width(Measurer &measurer, const QTreeWidgetItem *item, int column, bool widestCell, int widest) const;
    QVector<Figures *> AllFigures();
    int MeasureHeader(int column) const;
    void Measure(int firstRow, int lastRow, int firstColumn, int lastColumn);
    // Measures `columns` in the rows given; whether the width one of them
    // needs changed.
    bool MeasureRows(int firstRow, int lastRow, const Columns &columns);
    void RowsGoing(int firstRow, int lastRow);
    void MeasureStale();
    void Apply();
    void UserResized(int column, int width);
    bool eventFilter(QObject *watched, QEvent *event) override;

    QTreeWidget *list;
    // What each header's text needs, kept while the texts, the sort column
    // and the header's font and style stay: the header measures each of its
    // sections for the height it takes, anew after any section was resized,
    // and a fitter asks of every column after each resize.
    mutable QVector<int> headerWidths;
    mutable QFont headerFont;
    mutable const QStyle *headerStyle = nullptr;
    QHash<int, Figures> figures;
    Names names;
    // The widths the list had, or the user gave; a column may be wider.
    QVector<int> chosen;
    QTimer again; // measures stale columns once the changes of a pass are in
    bool resizing = false;
};
