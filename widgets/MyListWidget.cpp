#include "MyListWidget.h"

MyListWidget::MyListWidget(QWidget *parent)
    : QTreeWidget(parent)
{
    setRootIsDecorated(false);
}
