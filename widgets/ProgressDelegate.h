#pragma once

#include <QPixmap>
#include <QStyledItemDelegate>

// The cell painter of every MyListWidget: the list's own selection band
// (unless system list items are chosen), a progress bar over any cell
// whose display value is an ItemProgressBar, and a text shortened around
// the parts a cell keeps whole (MyListWidgetItem::KeepWholeRole and the roles
// beside it).
class ProgressDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    explicit ProgressDelegate(QObject *parent = nullptr);

    // Reads the appearance settings and pictures for the cells painted
    // next; the list calls it once per paint rather than once per cell.
    void BeginPaint();

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    // The text the cell of `index` shows in the rectangle of `option`, as
    // the list lays it out.
    QString ShownText(const QStyleOptionViewItem &option, const QModelIndex &index) const;

private:
    QStyleOptionViewItem FittedOption(const QStyleOptionViewItem &option, const QModelIndex &index) const;
    void PaintSelection(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const;
    void PaintPictureBar(QPainter *painter, const QRect &rect, int percent, bool finished) const;

    bool systemListItems = true;
    bool systemProgressBar = false;
    QPixmap track;
    QPixmap fillFinished;
    QPixmap fillRunning;
};
