#pragma once

#include <QStandardItemModel>

// The item model of a check combo box: every item is checkable, an item
// without a stored state reads as unchecked, and every stored check state is
// announced by checkStateChanged().
class QxtCheckComboModel : public QStandardItemModel
{
    Q_OBJECT

public:
    explicit QxtCheckComboModel(QObject *parent = nullptr);

    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;

signals:
    void checkStateChanged();
};
