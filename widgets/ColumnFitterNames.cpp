// ColumnFitter: the column of names, as wide as its widest name where the
// list has room, and what its names need.
#include "ColumnFitter.h"

#include <QEvent>
#include <QHeaderView>
#include <QStyleOptionViewItem>
#include <QTreeWidget>

#include <cmath>

void ColumnFitter::FitNames(int column, int rest, const std::function<QStringList()> &restTexts)
{
    names.column = column;
    names.rest = rest;
    names.restTexts = restTexts;
    names.restWidth = -1;
    names.shown = Figures();
    // What the list leaves the names changes with its width.
    list->header()->installEventFilter(this);
    MeasureRows(0, list->topLevelItemCount() - 1, { { column, &names.shown } });
    Apply();
}

int ColumnFitter::NamesWidth() const
{
    return qMax(HeaderWidth(names.column), names.shown.widest);
}

bool ColumnFitter::eventFilter(QObject *watched, QEvent *event)
{
    // The list may be going: only the header's own events ask of it.
    if (event->type() == QEvent::Resize && watched == list->header())
        Apply();
    return QObject::eventFilter(watched, event);
}

int ColumnFitter::IconRoom(const QTreeWidget *list)
{
    // As the style lays a cell out: its text beside its icon, after it.
    QStyleOptionViewItem cell;
    cell.initFrom(list);
    cell.font = list->font();
    cell.features = QStyleOptionViewItem::HasDisplay | QStyleOptionViewItem::HasDecoration;
    const int icon = list->style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, list);
    cell.decorationSize = list->iconSize().isValid() ? list->iconSize() : QSize(icon, icon);
    cell.text = QStringLiteral("x");
    cell.rect = QRect(0, 0, 1000, 20);
    return list->style()->subElementRect(QStyle::SE_ItemViewItemText, &cell, list).left() - cell.rect.left();
}

// The widest cell of names the column shows whole: a name of about
// NameCharacters characters, with its icon.
int ColumnFitter::NamesBound(const QTreeWidget *list)
{
    const QFontMetricsF metrics(list->font());
    return IconRoom(list) + int(std::ceil(NameCharacters * metrics.averageCharWidth()))
        + 2 * (list->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, list) + 1);
}

// What the list leaves the names: its width less the other columns and
// what the column that stretches keeps.
int ColumnFitter::NamesRoom() const
{
    const QHeaderView *header = list->header();
    if (names.restWidth < 0) {
        Measurer measurer(list);
        int widest = 0;
        for (const QString &text : names.restTexts())
            widest = qMax(widest, measurer.Width(text));
        names.restWidth = widest + IconRoom(list);
    }
    int room = header->width() - qMax(names.restWidth, HeaderWidth(names.rest));
    for (int column = 0; column < header->count(); ++column) {
        if (column != names.column && column != names.rest && !header->isSectionHidden(column))
            room -= header->sectionSize(column);
    }
    return room;
}

// The width a cell of `column` needs; for a name that is not the widest and
// cannot become it, a width at least as wide that costs less to know.
int ColumnFitter::Width(Measurer &measurer, const QTreeWidgetItem *item, int column, bool widestCell, int widest) const
{
    if (column != names.column)
        return measurer.Width(item->text(column));
    const QString text = item->text(column);
    const int width = measurer.NameWidth(text, widestCell);
    return widestCell || width <= widest ? width : measurer.NameWidth(text, true);
}

int ColumnFitter::Measurer::NameWidth(const QString &text, bool exact)
{
    if (text.isEmpty())
        return 0;
    if (namesBound < 0) {
        iconRoom = IconRoom(list);
        namesBound = NamesBound(list);
    }
    // A text is at most as wide as its characters side by side: kerning and
    // joining only narrow it. That sum, from a table of the characters'
    // widths, tells of most names of a long list that they are not the
    // widest, for a fraction of what laying each out costs.
    constexpr int Known = 0x530; // Latin, Greek and Cyrillic
    qreal width = 0;
    for (const QChar c : text) {
        if (exact || c.unicode() >= Known || c.category() == QChar::Mark_NonSpacing) {
            width = metrics.horizontalAdvance(text);
            break;
        }
        if (advances.isEmpty())
            advances.fill(-1, Known);
        qreal &advance = advances[c.unicode()];
        if (advance < 0)
            advance = metrics.horizontalAdvance(c);
        width += advance;
    }
    // With room for an icon: a queue's load gives its rows theirs once they
    // are in the list. Capped at the bound: a list of many long names then
    // knows at its first that none is wider.
    return qMin(namesBound, int(std::ceil(width)) + margins + iconRoom);
}
