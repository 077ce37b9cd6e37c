#pragma once

#include <QLabel>

// The label of the status-bar texts. A plain text that may give way to the
// controls beside it can be given less room than it needs: it then keeps
// its figure (what follows the caption's ": ") whole where it can and
// shortens the caption in its middle, or, without a figure, the whole
// text; all of it shows as its tooltip. Rich text keeps the width it needs.
class Win7Label : public QLabel
{
    Q_OBJECT

public:
    Win7Label(const QString &text, QWidget *parent = nullptr, bool glow = false);

    // Lets the text give way; off by default.
    void setMayShorten(bool on);
    QSize minimumSizeHint() const override;
    // The text as shown in the label's present width.
    QString ShownText() const;

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    // Whether the text may be shortened: allowed, and plain.
    bool Shortenable() const;
    // What follows the caption, or nothing.
    QString Figure() const;

    bool m_glow;
    bool m_mayShorten = false;
};
