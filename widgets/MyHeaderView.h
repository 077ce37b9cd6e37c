#pragma once

#include <QHeaderView>

// The header of every MyListWidget: a column menu, an optional tri-state
// check box in section 0, sorting only on a click, and the Control flag
// that the row comparison reads while a Control-click sorts.
class MyHeaderView : public QHeaderView
{
    Q_OBJECT

public:
    MyHeaderView(Qt::Orientation orientation, QWidget *parent);

    bool sortOnClickOnly = false; // the parent tree sorts only when a section is clicked
    int checkState = 0; // section 0's check box: 0 unchecked, 1 checked, 2 partly checked
    QPoint checkBoxOffset; // from the section's top-left corner
    bool showCheckBox = false;
    bool controlClickSort = false; // set only while a Control-click is being handled

    // The header draws no section as selected: it keeps an empty selection
    // of its own over its list's rows, whatever selection it is given. At
    // each paint Qt asks the header's selection whether the whole column of
    // each section drawn is selected, which walks every row of a long list
    // while many of them are selected.
    void setSelectionModel(QItemSelectionModel *selectionModel) override;

signals:
    void checkBoxStateChanged(int checked);
    void sectionAboutToBeHidden(int index, Qt::Orientation orientation);
    void sectionAboutToBeShown(int index, Qt::Orientation orientation);
    void sectionHidden(int index, Qt::Orientation orientation);
    void sectionShown(int index, Qt::Orientation orientation);

protected:
    void paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    bool IsOnSectionEdge(int position) const;
    void SortByClick(int section, Qt::KeyboardModifiers modifiers);

    QItemSelectionModel *ownSelection = nullptr;
};
