#pragma once

#include <QGroupBox>

// A group box that draws only its title (and its check box when checkable)
// in the settings pages' colour, with no frame.
class MyGroupBox : public QGroupBox
{
    Q_OBJECT

public:
    explicit MyGroupBox(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};
