#pragma once

#include <QTreeWidget>

// The list of every transfer list: top-level rows only, each a
// MyListWidgetItem whose column 0 carries its Task*.
class MyListWidget : public QTreeWidget
{
    Q_OBJECT

public:
    explicit MyListWidget(QWidget *parent = nullptr);
};
