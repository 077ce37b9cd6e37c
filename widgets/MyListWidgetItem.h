#pragma once

#include <QTreeWidgetItem>

// A row of a MyListWidget.
class MyListWidgetItem : public QTreeWidgetItem
{
public:
    explicit MyListWidgetItem(QTreeWidget *parent);
};
