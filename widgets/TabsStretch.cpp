/*
 * Moves the window while the strip is dragged, keeping the pressed point under the cursor.
 */
#include "widgets/TabsStretch.h"

#include <QMouseEvent>

void TabsStretch::mousePressEvent(QMouseEvent *event)
{
    dragging = true;
    dragOffset = event->screenPos().toPoint() - window()->frameGeometry().topLeft();
}

void TabsStretch::mouseMoveEvent(QMouseEvent *event)
{
    // An offset of zero, from a press at the frame's corner, moves nothing.
    if (dragging && !dragOffset.isNull())
        window()->move(event->screenPos().toPoint() - dragOffset);
}

void TabsStretch::mouseReleaseEvent(QMouseEvent *)
{
    dragging = false;
}
