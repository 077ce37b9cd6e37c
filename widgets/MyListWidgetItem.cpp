#include "MyListWidgetItem.h"

MyListWidgetItem::MyListWidgetItem(QTreeWidget *parent)
    : QTreeWidgetItem(parent)
{ }
