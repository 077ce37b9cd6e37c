#pragma once

#include <QLabel>

// A label of one line of plain text that may get less room than its text
// needs: it then shows the text shortened in its middle, so that a file
// name keeps its start and its type. It asks for no more than the room of
// a usual file name, so that a long text neither widens its window past
// the screen nor squeezes the fields beside it.
class ElidedLabel : public QLabel
{
    Q_OBJECT

public:
    explicit ElidedLabel(QWidget *parent = nullptr);

    // The whole text; text() is what the present width shows of it.
    QString FullText() const { return m_fullText; }
    void SetFullText(const QString &text);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void changeEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    // Shows what fits of the whole text.
    void Fit();

    QString m_fullText;
    // The whole text's width, which a long text takes long to measure.
    int m_fullWidth = 0;
};
