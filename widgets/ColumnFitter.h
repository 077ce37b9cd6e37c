#pragma once

#include <QFont>
#include <QFontMetricsF>
#include <QHash>
#include <QObject>
#include <QPersistentModelIndex>
#include <QTimer>
#include <QVector>

#include <utility>

class QStyle;
class QTreeWidget;

// Keeps every column of a list at least as wide as its header text needs in
// the language in use, and each of its columns of figures as wide as the
// widest figure its rows show, so that no header and no figure is cut. A
// column of figures widens as soon as a wider figure shows, and narrows
// again, to what its rows then show, once its widest figure changed or went.
// A wider width that the list had when the fitter was made, or that the user
// gives a column, stays. Columns that stretch are the header's to size.
class ColumnFitter : public QObject
{
    Q_OBJECT

public:
    ColumnFitter(QTreeWidget *list, const QList<int> &figureColumns);

    // What `column` needs: its header text and, in a column of figures, the
    // widest figure shown.
    int Needed(int column) const;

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

    private:
        QFontMetricsF metrics;
        int margins;
        QHash<QString, int> measured;
    };

    // Columns of figures with what they show widest.
    using Columns = QVector<std::pair<int, Figures *>>;

    int HeaderWidth(int column) const;
    int MeasureHeader(int column) const;
    void Measure(int firstRow, int lastRow, int firstColumn, int lastColumn);
    // Measures `columns` in the rows given; whether the width one of them
    // needs changed.
    bool MeasureRows(int firstRow, int lastRow, const Columns &columns);
    void RowsGoing(int firstRow, int lastRow);
    void MeasureStale();
    void Apply();
    void UserResized(int column, int width);

    QTreeWidget *list;
    // What each header's text needs, kept while the texts, the sort column
    // and the header's font and style stay: the header measures each of its
    // sections for the height it takes, anew after any section was resized,
    // and a fitter asks of every column after each resize.
    mutable QVector<int> headerWidths;
    mutable QFont headerFont;
    mutable const QStyle *headerStyle = nullptr;
    QHash<int, Figures> figures;
    // The widths the list had, or the user gave; a column may be wider.
    QVector<int> chosen;
    QTimer again; // measures stale columns once the changes of a pass are in
    bool resizing = false;
};
