#pragma once

#include <QWidget>

// An expanding filler between tool-bar widgets; its owner gives it the
// expanding size policy.
class ToolBarStretch : public QWidget
{
public:
    using QWidget::QWidget;
};
