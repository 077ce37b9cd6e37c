/*
 * Adds a column menu, a check box over section 0 and click-driven sorting to the header.
 * mousePressEvent either toggles the check box or sorts through SortByClick for a parent
 * QTreeWidget whose sorting is off. SortByClick and mouseReleaseEvent raise controlClickSort only
 * around the call that may sort, so comparisons made during it can see whether Control was held.
 */
#include "MyHeaderView.h"

#include <QContextMenuEvent>
#include <QItemSelectionModel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionButton>
#include <QTreeWidget>

MyHeaderView::MyHeaderView(Qt::Orientation orientation, QWidget *parent)
    : QHeaderView(orientation, parent)
{ }

void MyHeaderView::setSelectionModel(QItemSelectionModel *selectionModel)
{
    // Only a selection over the header's own model is replaced; a null or foreign one passes
    // through. The private model is remade when the header's model has changed, and the old one is
    // deleted first, so only one is alive at a time.
    if (selectionModel && selectionModel->model() == model()) {
        if (!ownSelection || ownSelection->model() != model()) {
            delete ownSelection;
            ownSelection = new QItemSelectionModel(model(), this);
        }
        selectionModel = ownSelection;
    }
    QHeaderView::setSelectionModel(selectionModel);
}

void MyHeaderView::paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const
{
    painter->save();
    QHeaderView::paintSection(painter, rect, logicalIndex);
    painter->restore();
    // The base section is drawn inside save and restore, so its painter changes do not carry over
    // to the check box.
    if (logicalIndex != 0 || !showCheckBox)
        return;

    QStyleOptionButton box;
    box.rect = rect.translated(checkBoxOffset);
    box.state = QStyle::State_Enabled;
    // Any value other than 0 or 1 is drawn as partly checked.
    if (checkState == 0)
        box.state |= QStyle::State_Off;
    else if (checkState == 1)
        box.state |= QStyle::State_On;
    else
        box.state |= QStyle::State_NoChange;
    style()->drawControl(QStyle::CE_CheckBox, &box, painter, this);
}

void MyHeaderView::contextMenuEvent(QContextMenuEvent *event)
{
    if (!model())
        return;
    QMenu menu(this);
    // One checkable entry per section along the header's orientation, checked while the section is
    // visible; the action's data carries the section number.
    const int count = orientation() == Qt::Horizontal ? model()->columnCount() : model()->rowCount();
    for (int section = 0; section < count; ++section) {
        QAction *action = menu.addAction(model()->headerData(section, orientation()).toString());
        action->setCheckable(true);
        action->setChecked(!isSectionHidden(section));
        action->setData(section);
    }
    const QAction *chosen = menu.exec(event->globalPos());
    // A dismissed menu, or an action whose data is not an int, changes nothing.
    if (!chosen || chosen->data().userType() != QMetaType::Int)
        return;

    const int section = chosen->data().toInt();
    // The chosen section toggles; the about-to signals come before the change and the done signals
    // after it.
    if (isSectionHidden(section)) {
        emit sectionAboutToBeShown(section, orientation());
        showSection(section);
        emit sectionShown(section, orientation());
    } else {
        emit sectionAboutToBeHidden(section, orientation());
        hideSection(section);
        emit sectionHidden(section, orientation());
    }
}

void MyHeaderView::mousePressEvent(QMouseEvent *event)
{
    // Only left presses are handled; other buttons reach neither the check box nor the base class.
    if (event->button() != Qt::LeftButton)
        return;

    const int position = orientation() == Qt::Horizontal ? event->x() : event->y();
    const int section = logicalIndexAt(position);
    // A press anywhere in section 0 maps 0 to 1 and anything else to 0, so a partly checked box
    // becomes unchecked. The early return keeps the press from sorting or resizing.
    if (showCheckBox && section == 0) {
        checkState = checkState == 0 ? 1 : 0;
        emit checkBoxStateChanged(checkState);
        updateSection(0);
        return;
    }

    // A tree whose sorting is off has unclickable sections, so the click
    // that sorts is handled here; a press on a section edge resizes instead.
    const auto *tree = qobject_cast<QTreeWidget *>(parentWidget());
    // section >= 0 rules out a press past the last section; the base class still gets the press
    // afterwards.
    if (sortOnClickOnly && tree && !tree->isSortingEnabled() && section >= 0 && !IsOnSectionEdge(position))
        SortByClick(section, event->modifiers());
    QHeaderView::mousePressEvent(event);
}

void MyHeaderView::mouseReleaseEvent(QMouseEvent *event)
{
    // The base class's release may sort while sorting is on; Control is recorded for that call
    // only.
    controlClickSort = event->modifiers() & Qt::ControlModifier;
    QHeaderView::mouseReleaseEvent(event);
    controlClickSort = false;
}

bool MyHeaderView::IsOnSectionEdge(int position) const
{
    // With a margin of 4, a section spanning 100..199 treats 100..103 and 196..199 as edges; the
    // left band does not count on the first visual section.
    const int margin = style()->pixelMetric(QStyle::PM_HeaderGripMargin, nullptr, this);
    const int section = logicalIndexAt(position);
    const int start = sectionViewportPosition(section);
    const int end = start + sectionSize(section);
    // The first section has no edge on its left to drag.
    const bool leftEdge = position - start < margin && visualIndex(section) > 0;
    return leftEdge || end - position <= margin;
}

void MyHeaderView::SortByClick(int section, Qt::KeyboardModifiers modifiers)
{
    // Called only after mousePressEvent has checked that the parent is a QTreeWidget.
    auto *tree = static_cast<QTreeWidget *>(parentWidget());
    Qt::SortOrder order = Qt::AscendingOrder;
    // Clicking the section that already shows the indicator reverses its order; any other section,
    // or a hidden indicator, starts ascending.
    if (section == sortIndicatorSection() && isSortIndicatorShown())
        order = sortIndicatorOrder() == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
    setSortIndicatorShown(true);
    // Set only across sortItems, so row comparisons made during that call see it.
    controlClickSort = modifiers & Qt::ControlModifier;
    tree->sortItems(section, order);
    controlClickSort = false;
}
