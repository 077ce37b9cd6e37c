#include "ColumnFitter.h"

#include <QFontMetricsF>
#include <QHeaderView>
#include <QStyleOptionHeader>
#include <QTreeWidget>

#include <cmath>
#include <utility>

ColumnFitter::ColumnFitter(QTreeWidget *list, const QList<int> &figureColumns)
    : QObject(list)
    , list(list)
    , again(this)
{
    QHeaderView *header = list->header();
    for (int column = 0; column < list->columnCount(); ++column)
        chosen << header->sectionSize(column);
    for (int column : figureColumns)
        figures.insert(column, Figures());

    again.setSingleShot(true);
    again.setInterval(0);
    connect(&again, &QTimer::timeout, this, &ColumnFitter::MeasureStale);
    const QAbstractItemModel *model = list->model();
    connect(model, &QAbstractItemModel::dataChanged, this,
        [this](const QModelIndex &from, const QModelIndex &to, const QVector<int> &roles) {
            if (roles.isEmpty() || roles.contains(Qt::DisplayRole))
                Measure(from.row(), to.row(), from.column(), to.column());
        });
    connect(model, &QAbstractItemModel::rowsInserted, this,
        [this](const QModelIndex &, int first, int last) { Measure(first, last, 0, this->list->columnCount() - 1); });
    connect(model, &QAbstractItemModel::rowsAboutToBeRemoved, this,
        [this](const QModelIndex &, int first, int last) { RowsGoing(first, last); });
    connect(model, &QAbstractItemModel::modelReset, this, [this] { RowsGoing(0, INT_MAX); });
    // A header's text changes with the language, and a sort arrow takes room.
    const auto headerChanged = [this] {
        headerWidths.clear();
        names.restWidth = -1;
        Apply();
    };
    connect(model, &QAbstractItemModel::headerDataChanged, this, headerChanged);
    connect(header, &QHeaderView::sortIndicatorChanged, this, headerChanged);
    connect(
        header, &QHeaderView::sectionResized, this, [this](int column, int, int width) { UserResized(column, width); });

    Measure(0, list->topLevelItemCount() - 1, 0, list->columnCount() - 1);
    Apply();
}

int ColumnFitter::Needed(int column) const
{
    return qMax(HeaderWidth(column), figures.value(column).widest);
}

ColumnFitter::Measurer::Measurer(const QTreeWidget *list)
    : list(list)
    , metrics(list->font())
    // The style draws a cell's text a focus frame's margin and a pixel
    // inside each edge.
    , margins(2 * (list->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, list) + 1))
{ }

int ColumnFitter::Measurer::Width(const QString &text)
{
    if (text.isEmpty())
        return 0;
    // Most cells of a long list show one of a few figures.
    auto known = measured.find(text);
    if (known == measured.end()) {
        // The style cuts a text whose exact width is a fraction of a pixel
        // more than it has.
        known = measured.insert(text, int(std::ceil(metrics.horizontalAdvance(text))) + margins);
    }
    return known.value();
}

int ColumnFitter::HeaderWidth(int column) const
{
    const QHeaderView *header = list->header();
    if (headerWidths.size() != list->columnCount() || header->font() != headerFont || header->style() != headerStyle) {
        headerFont = header->font();
        headerStyle = header->style();
        headerWidths.fill(-1, list->columnCount());
    }
    if (column < 0 || column >= headerWidths.size())
        return MeasureHeader(column);
    int &width = headerWidths[column];
    if (width < 0)
        width = MeasureHeader(column);
    return width;
}

int ColumnFitter::MeasureHeader(int column) const
{
    // As the header's style lays its text out, beside the sort arrow where
    // the list is sorted by the column, also while the arrow is hidden: a
    // list loading its rows hides it for a while.
    const QHeaderView *header = list->header();
    QStyleOptionHeader option;
    option.initFrom(header);
    option.state |= QStyle::State_Horizontal;
    option.orientation = Qt::Horizontal;
    option.section = column;
    option.text = list->headerItem()->text(column);
    if (header->sortIndicatorSection() == column)
        option.sortIndicator = QStyleOptionHeader::SortDown;
    option.rect = QRect(0, 0, 1000, header->sizeHint().height());
    const int label = header->style()->subElementRect(QStyle::SE_HeaderLabel, &option, header).width();
    return header->fontMetrics().horizontalAdvance(option.text) + option.rect.width() - label;
}

void ColumnFitter::Measure(int firstRow, int lastRow, int firstColumn, int lastColumn)
{
    Columns measured;
    for (auto it = figures.begin(); it != figures.end(); ++it) {
        if (it.key() >= firstColumn && it.key() <= lastColumn)
            measured.append({ it.key(), &it.value() });
    }
    if (names.column >= firstColumn && names.column <= lastColumn)
        measured.append({ names.column, &names.shown });
    if (measured.isEmpty())
        return;
    bool resized = false;
    // Every row at once is a measure of the columns anew: what they showed
    // widest before is no more known to show, and needs no second look.
    if (firstRow <= 0 && lastRow >= list->topLevelItemCount() - 1) {
        for (const auto &column : qAsConst(measured))
            *column.second = Figures();
        resized = true;
    }
    if (MeasureRows(firstRow, lastRow, measured) || resized)
        Apply();
}

bool ColumnFitter::MeasureRows(int firstRow, int lastRow, const Columns &measured)
{
    if (measured.isEmpty())
        return false;
    Measurer measurer(list);
    bool changed = false;
    // Row by row, each row's cells at once: the cells of a row lie together,
    // and a list of many rows is far larger than the cache.
    for (int row = firstRow; row <= lastRow; ++row) {
        const QTreeWidgetItem *item = list->topLevelItem(row);
        if (!item)
            break;
        for (const auto &[column, shown] : measured) {
            const bool widestCell = shown->at.isValid() && shown->at.row() == row && shown->at.column() == column;
            const int width = Width(measurer, item, column, widestCell, shown->widest);
            if (width > shown->widest) {
                if (!widestCell)
                    shown->runnerUp = qMax(shown->runnerUp, shown->widest);
                shown->widest = width;
                shown->at = list->model()->index(row, column);
                changed = true;
            } else if (!widestCell) {
                shown->runnerUp = qMax(shown->runnerUp, width);
            } else if (width < shown->widest) {
                if (width >= shown->runnerUp) {
                    // Narrower, and still the widest: a running transfer's
                    // time left, as it shortens, walks no other row.
                    shown->widest = width;
                    changed = true;
                } else {
                    // Another may now be the widest.
                    shown->stale = true;
                    again.start();
                }
            }
        }
    }
    return changed;
}

QVector<ColumnFitter::Figures *> ColumnFitter::AllFigures()
{
    QVector<Figures *> all;
    for (Figures &shown : figures)
        all << &shown;
    if (names.column >= 0)
        all << &names.shown;
    return all;
}

void ColumnFitter::RowsGoing(int firstRow, int lastRow)
{
    for (Figures *shown : AllFigures()) {
        if (shown->at.isValid() && shown->at.row() >= firstRow && shown->at.row() <= lastRow) {
            shown->stale = true;
            again.start();
        }
    }
}

void ColumnFitter::MeasureStale()
{
    Columns stale;
    for (auto it = figures.begin(); it != figures.end(); ++it) {
        if (it.value().stale) {
            it.value() = Figures();
            stale.append({ it.key(), &it.value() });
        }
    }
    if (names.shown.stale) {
        names.shown = Figures();
        stale.append({ names.column, &names.shown });
    }
    MeasureRows(0, list->topLevelItemCount() - 1, stale);
    Apply();
}

void ColumnFitter::Apply()
{
    QHeaderView *header = list->header();
    resizing = true;
    for (int column = 0; column < chosen.size(); ++column) {
        if (header->isSectionHidden(column) || header->sectionResizeMode(column) == QHeaderView::Stretch
            || (header->stretchLastSection() && column == header->count() - 1))
            continue;
        if (column == names.column)
            continue;
        const int width = qMax(chosen.at(column), Needed(column));
        if (header->sectionSize(column) != width)
            header->resizeSection(column, width);
    }
    // The names take what the others leave them, once those are sized.
    if (names.column >= 0 && names.column < chosen.size() && !header->isSectionHidden(names.column)) {
        int width = qMax(chosen.at(names.column), HeaderWidth(names.column));
        if (!names.userWidth)
            width = qMax(width, qMin(NamesWidth(), NamesRoom()));
        if (header->sectionSize(names.column) != width)
            header->resizeSection(names.column, width);
    }
    resizing = false;
}

void ColumnFitter::UserResized(int column, int width)
{
    if (resizing || column < 0 || column >= chosen.size() || width == 0)
        return;
    chosen[column] = width;
    if (column == names.column) {
        // The user's width for the names holds, as wide as its header.
        names.userWidth = true;
        if (width < HeaderWidth(column))
            QMetaObject::invokeMethod(this, &ColumnFitter::Apply, Qt::QueuedConnection);
        return;
    }
    // Narrower than it needs, it widens again once the drag is over.
    if (width < Needed(column))
        QMetaObject::invokeMethod(this, &ColumnFitter::Apply, Qt::QueuedConnection);
}
