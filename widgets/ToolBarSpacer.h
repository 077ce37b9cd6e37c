#pragma once

#include <QWidget>

// A fixed gap between tool-bar widgets; its owner fixes its width.
class ToolBarSpacer : public QWidget
{
public:
    using QWidget::QWidget;
};
