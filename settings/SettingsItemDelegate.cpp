/*
 * Paints one row of the settings page list and sizes it. When the row is selected it gets a fixed
 * teal fill, and when it is only hovered it gets the palette's base brush. The row's icon is drawn
 * as a 16×16 pixmap 25 pixels in, and its title starts 46 pixels in, left-aligned and centred
 * vertically.
 */
#include "SettingsItemDelegate.h"

#include "core/SettingKeys.h"
#include "core/Tools.h"

#include <QApplication>
#include <QIcon>
#include <QPainter>

void SettingsItemDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    if (!index.isValid())
        return;
    // save and restore wrap every pen and font change, so the next row painted with the same
    // painter starts clean.
    painter->save();

    const QRect rect = option.rect;
    const bool selected = option.state & QStyle::State_Selected;
    // A disabled row uses the Disabled group; otherwise the group is Active or Inactive, following
    // the window's focus.
    const QPalette::ColorGroup group = option.state & QStyle::State_Enabled
        ? (option.state & QStyle::State_Active ? QPalette::Active : QPalette::Inactive)
        : QPalette::Disabled;
    if (selected)
        painter->fillRect(rect, QColor(3, 130, 136));
    else if (option.state & QStyle::State_MouseOver)
        painter->fillRect(rect, QApplication::palette().brush(group, QPalette::Base));

    const QIcon icon = qvariant_cast<QIcon>(index.data(Qt::DecorationRole));
    if (!icon.isNull())
        painter->drawPixmap(rect.left() + 25, rect.top() + 4, icon.pixmap(16, 16, QIcon::Normal, QIcon::Off));

    // Read on every paint: a palette change on the Appearance page shows at
    // the next repaint.
    QColor text = selected ? QColor(246, 246, 246) : QColor(73, 73, 73);
    if (SettingKeys::ModifyPalette.value().toBool())
        text = option.palette.color(group, QPalette::WindowText);
    painter->setPen(text);
    painter->setFont(option.font);
    painter->drawText(QRect(QPoint(rect.left() + 46, rect.top()), rect.bottomRight()), Qt::AlignLeft | Qt::AlignVCenter,
        index.data(Qt::DisplayRole).toString());

    painter->restore();
}

QSize SettingsItemDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // The height is fixed at 24; the width is the title's advance plus 20, so a title 100 pixels
    // wide gives 120×24.
    return QSize(option.fontMetrics.horizontalAdvance(index.data(Qt::DisplayRole).toString()) + 20, 24);
}
