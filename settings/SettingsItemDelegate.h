#pragma once

#include <QStyledItemDelegate>

// Paints the settings dialog's page list: a teal bar behind the chosen page,
// the base colour under the mouse, the icon and the title at fixed offsets.
class SettingsItemDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};
