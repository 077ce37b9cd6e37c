#pragma once

#include <QToolBar>

// The tool bar that holds a speed chart: its surround and frame take the
// chart's own colours, so the chart looks the same inside and around it.
class ChartToolBar : public QToolBar
{
    Q_OBJECT

public:
    explicit ChartToolBar(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};
