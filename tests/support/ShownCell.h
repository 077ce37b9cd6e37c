#pragma once

#include <QString>

class MyListWidget;
class QTreeWidgetItem;

// What the cell of `row` in `column` shows of its text, as the list's
// delegate lays it out where the list draws the cell now.
QString ShownCell(MyListWidget *list, QTreeWidgetItem *row, int column);
