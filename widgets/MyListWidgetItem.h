#ifndef MYLISTWIDGETITEM_H
#define MYLISTWIDGETITEM_H

#include <QTreeWidgetItem>

// A row of a MyListWidget.
class MyListWidgetItem : public QTreeWidgetItem
{
public:
    explicit MyListWidgetItem(QTreeWidget *parent);
};

#endif // MYLISTWIDGETITEM_H
