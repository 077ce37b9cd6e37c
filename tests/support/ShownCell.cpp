/*
 * Builds the style option that the list's view would give its delegate for one cell. It then asks
 * the progress delegate which text it would show there, within the cell's present rectangle.
 */
#include "ShownCell.h"

#include "widgets/MyListWidget.h"
#include "widgets/ProgressDelegate.h"

#include <QStyleOptionViewItem>

QString ShownCell(MyListWidget *list, QTreeWidgetItem *row, int column)
{
    // The model row is the row's place among the top-level items, so only top-level rows map to a
    // valid index.
    const QModelIndex index = list->model()->index(list->indexOfTopLevelItem(row), column);
    QStyleOptionViewItem option;
    option.initFrom(list);
    option.font = list->font();
    option.fontMetrics = QFontMetrics(option.font);
    option.widget = list;
    // As the list's view gives its cells an icon's room.
    const int icon = list->style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, list);
    option.decorationSize = QSize(icon, icon);
    option.displayAlignment = Qt::AlignLeft | Qt::AlignVCenter;
    option.textElideMode = list->textElideMode();
    // Uses the rectangle where the list draws the cell now, so the result follows the present
    // column width.
    option.rect = list->visualRect(index);
    return list->progressDelegate()->ShownText(option, index);
}
