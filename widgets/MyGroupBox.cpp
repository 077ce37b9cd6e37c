/*
 * Replaces all of the group box's painting with its title at a 15-pixel font. A checkable box also
 * gets the style's check box indicator moved to the top-left, and the title then follows the
 * indicator.
 */
#include "MyGroupBox.h"

#include <QPainter>
#include <QStyleOptionGroupBox>

MyGroupBox::MyGroupBox(QWidget *parent)
    : QGroupBox(parent)
{ }

void MyGroupBox::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setPen(QColor(1, 131, 131));
    QFont font = painter.font();
    font.setPixelSize(15);
    painter.setFont(font);

    int x = 10;
    // The title starts 4 pixels after the indicator, which sits at x 10; with no check box it
    // starts at x 10.
    if (isCheckable()) {
        QStyleOptionGroupBox option;
        initStyleOption(&option);
        QRect box = style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxCheckBox, this);
        box.moveTo(10, 2);
        QStyleOptionButton button;
        // Copies the shared option fields, among them the checked state, into the button option.
        button.QStyleOption::operator=(option);
        button.rect = box;
        style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &button, &painter, this);
        x = box.width() + 14;
    }
    painter.drawText(x, 15, title());
}
