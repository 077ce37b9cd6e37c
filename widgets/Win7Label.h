#pragma once

#include <QLabel>

// The label of the status-bar texts. A text that may give way to the
// controls beside it is shortened at its end where the label is narrower
// than the text, and shows all of itself as its tooltip.
class Win7Label : public QLabel
{
    Q_OBJECT

public:
    Win7Label(const QString &text, QWidget *parent = nullptr, bool glow = false);

    // Lets a plain text give way; a rich text keeps its width.
    void setMayShorten(bool on);
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    bool PlainText() const;
    // The room the text has, inside the margins.
    QRect TextRect() const;
    bool Shortened() const;

    bool m_glow;
    bool m_mayShorten = false;
};
