#pragma once

#include <QLabel>

// A text link of the login form: dims under the cursor and opens its web
// address when clicked.
class MyHoverLabel : public QLabel
{
public:
    MyHoverLabel(const QString &text, QWidget *parent, const QString &url);

    bool hovered = false;
    QString url;

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    void enterEvent(QEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
};
