/*
 * A single-column item model that makes every item checkable and reports an unset check state as
 * unchecked. It signals each check state it stores.
 */
#include "widgets/QxtCheckComboModel.h"

QxtCheckComboModel::QxtCheckComboModel(QObject *parent)
    : QStandardItemModel(0, 1, parent)
{ }

Qt::ItemFlags QxtCheckComboModel::flags(const QModelIndex &index) const
{
    return QStandardItemModel::flags(index) | Qt::ItemIsUserCheckable;
}

QVariant QxtCheckComboModel::data(const QModelIndex &index, int role) const
{
    QVariant value = QStandardItemModel::data(index, role);
    if (index.isValid() && role == Qt::CheckStateRole && !value.isValid())
        value = int(Qt::Unchecked);
    return value;
}

bool QxtCheckComboModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    const bool stored = QStandardItemModel::setData(index, value, role);
    // Only a successful store of CheckStateRole is announced, so other roles and rejected writes
    // stay silent.
    if (stored && role == Qt::CheckStateRole) {
        emit dataChanged(index, index);
        emit checkStateChanged();
    }
    return stored;
}
