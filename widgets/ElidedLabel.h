#pragma once

#include <QLabel>

// A label of one line of plain text that may get less room than its text
// needs: it then shows the text shortened in its middle, so that a file
// name keeps its start and its type. It asks for no more than the room of
// a usual file name, so that a long text neither widens its window past
// the screen nor squeezes the fields beside it. text() stays whole.
class ElidedLabel : public QLabel
{
    Q_OBJECT

public:
    explicit ElidedLabel(QWidget *parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // The text as shown in the label's present width.
    QString ShownText() const;

protected:
    void changeEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    // The room the text is drawn in.
    int Room() const;

    // Shortening shapes the whole text, which may be long: it is done once
    // for each text, font and width.
    mutable QString m_shownFor;
    mutable int m_shownRoom = -1;
    mutable QString m_shown;
};
