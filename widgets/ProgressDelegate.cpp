/*
 * Paints each list cell in up to three layers: the list's own selection band, the item itself, and
 * a progress bar when the display value is an ItemProgressBar. BeginPaint caches two setting
 * switches and three bar pictures that paint then reads, and the constructor calls it once so
 * those fields are set before any paint. Cells with KeepWholeRole get their text fitted by
 * FittedOption before drawing, and ShownText goes through the same fitting, so the text it reports
 * matches what is drawn. The bar is either the style's native progress bar or a picture bar built
 * from the cached pixmaps.
 */
#include "ProgressDelegate.h"

#include "core/Logging.h"
#include "core/SettingKeys.h"
#include "core/Tools.h"
#include "widgets/FittedText.h"
#include "widgets/ItemProgressBar.h"
#include "widgets/MyListWidgetItem.h"

#include <QApplication>
#include <QPainter>
#include <QStyleOptionProgressBar>
#include <QTreeWidget>

ProgressDelegate::ProgressDelegate(QObject *parent)
    : QStyledItemDelegate(parent)
{
    qRegisterMetaType<ItemProgressBar>("ItemProgressBar");
    // Called here so the switches and pictures hold values even if a cell is painted before the
    // list's first BeginPaint call.
    BeginPaint();
}

void ProgressDelegate::BeginPaint()
{
    systemListItems = SettingKeys::SystemListItems.value().toBool();
    systemProgressBar = SettingKeys::SystemProgressBar.value().toBool();
    // Loaded through the pixmap cache: only the first paint reads them.
    track = QPixmap(QStringLiteral(":/Zevra/pbg"));
    fillFinished = QPixmap(QStringLiteral(":/Zevra/pfgg"));
    fillRunning = QPixmap(QStringLiteral(":/Zevra/pfgb"));
    // Static, so the warning is logged at most once per process, however many delegates or paints
    // there are.
    static bool reported = false;
    if (!reported && (track.isNull() || fillFinished.isNull() || fillRunning.isNull())) {
        reported = true;
        qCWarning(lcWidgets) << "Progress-bar pictures are missing from the resources; bars are drawn without them";
    }
}

void ProgressDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // Focus is dropped so no focus rectangle is drawn; with custom list items the selected state
    // is cleared too, so the style paints no highlight over the band painted just before.
    QStyleOptionViewItem cell = option;
    cell.state &= ~QStyle::State_HasFocus;
    if (!systemListItems) {
        cell.state &= ~QStyle::State_Selected;
        // Tested on the original option, since cell has already lost its selected flag.
        if (option.state & QStyle::State_Selected)
            PaintSelection(painter, option, index);
    }
    if (index.data(MyListWidgetItem::KeepWholeRole).isValid()) {
        // As the styled delegate paints, with the text fitted before the
        // style would cut its end.
        const QStyleOptionViewItem fitted = FittedOption(cell, index);
        const QWidget *widget = fitted.widget;
        (widget ? widget->style() : QApplication::style())
            ->drawControl(QStyle::CE_ItemViewItem, &fitted, painter, widget);
    } else {
        QStyledItemDelegate::paint(painter, cell, index);
    }

    const QVariant value = index.data(Qt::DisplayRole);
    // Any other display value ends the paint here, with no bar.
    if (value.userType() != qMetaTypeId<ItemProgressBar>())
        return;
    const ItemProgressBar bar = value.value<ItemProgressBar>();

    if (systemProgressBar) {
        QStyleOptionProgressBar progress;
        progress.state = QStyle::State_Enabled;
        progress.direction = QApplication::layoutDirection();
        // The native bar is inset 2 px at top and bottom and shows bar.percent as given; the
        // picture bar below caps it at 100 first.
        progress.rect = option.rect.adjusted(0, 2, 0, -2);
        progress.fontMetrics = QApplication::fontMetrics();
        progress.minimum = 0;
        progress.maximum = 100;
        progress.progress = bar.percent;
        progress.text = QString::number(bar.percent) + QLatin1Char('%');
        progress.textAlignment = Qt::AlignCenter;
        progress.textVisible = true;
        QApplication::style()->drawControl(QStyle::CE_ProgressBar, &progress, painter);
        return;
    }
    PaintPictureBar(painter, option.rect, qMin<int>(bar.percent, 100), bar.finished);
}

QString ProgressDelegate::ShownText(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    return FittedOption(option, index).text;
}

QStyleOptionViewItem ProgressDelegate::FittedOption(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QStyleOptionViewItem cell = option;
    initStyleOption(&cell, index);
    const QWidget *widget = cell.widget;
    const QStyle *style = widget ? widget->style() : QApplication::style();
    // The style draws the text this far inside its rectangle.
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
    const int width = style->subElementRect(QStyle::SE_ItemViewItemText, &cell, widget).width() - 2 * margin;
    const TextParts parts { index.data(MyListWidgetItem::KeepWholeRole).toString(),
        index.data(MyListWidgetItem::ShortenFirstRole).toString(),
        index.data(MyListWidgetItem::KeepAfterRole).toString() };
    cell.text = FittedText(cell.text, parts, cell.fontMetrics, width);
    return cell;
}

void ProgressDelegate::PaintSelection(
    QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // The column count comes from the tree widget that parents the model; in any other view it is
    // 1, so each cell is both first and last and gets the full frame.
    const auto *tree = qobject_cast<const QTreeWidget *>(index.model() ? index.model()->parent() : nullptr);
    const int columns = tree ? tree->columnCount() : 1;
    const bool first = index.column() == 0;
    const bool last = index.column() == columns - 1;
    const int w = option.rect.width();
    const int h = option.rect.height();
    // a and b shorten the top and bottom lines by one pixel at the outer ends, where the vertical
    // lines at x 1 and w - 1 close the band.
    const int a = first ? 1 : 0;
    const int b = last ? 1 : 0;

    // Lines on the outer cells only, so the row reads as one framed band.
    painter->save();
    painter->translate(option.rect.topLeft());
    painter->fillRect(0, 0, w, h, QColor(194, 200, 218, 200));
    painter->setPen(QColor(10, 36, 106));
    painter->drawLine(a, 0, w - b, 0);
    painter->drawLine(a, h - 1, w - b, h - 1);
    if (first)
        painter->drawLine(1, 0, 1, h - 1);
    if (last)
        painter->drawLine(w - 1, 0, w - 1, h - 1);
    painter->restore();
}

void ProgressDelegate::PaintPictureBar(QPainter *painter, const QRect &rect, int percent, bool finished) const
{
    const int w = rect.width();
    const int h = rect.height();
    const QString text = QString::number(percent) + QLatin1Char('%');
    const QRect textRect(0, 0, w, h - 4);
    // Example with w 103: 50% gives 0.5 * 100 + 1 = 51, 100% gives 101, the frame's right edge at
    // w - 2, and 0% gives 1, which the fillEnd > 1 test below leaves unfilled.
    const int fillEnd = int(float(percent) / 100.0f * float(w - 3)) + 1;
    const QRect fillRect(QPoint(2, 2), QPoint(fillEnd, h - 7));

    painter->save();
    // Everything after this is drawn relative to the cell, 2 px below its top.
    painter->translate(rect.x(), rect.y() + 2);
    painter->setPen(QPen(QColor(109, 109, 109), 1));
    painter->setBrush(Qt::NoBrush);
    painter->drawRect(QRect(QPoint(1, 1), QPoint(w - 2, h - 7)));
    painter->drawTiledPixmap(QRect(2, 2, w - 3, h - 8), track);
    if (fillEnd > 1)
        painter->drawTiledPixmap(QRect(2, 2, fillEnd - 1, h - 8), finished ? fillFinished : fillRunning);
    painter->setPen(QColor(89, 89, 89));
    painter->drawText(textRect, Qt::AlignCenter, text);
    // The part of the text over the fill reads white.
    if (!finished && fillRect.isValid()) {
        painter->setClipRect(fillRect);
        painter->setPen(Qt::white);
        painter->drawText(textRect, Qt::AlignCenter, text);
    }
    painter->restore();
}
