#pragma once

#include <QTextEdit>

#include <limits>

// A text edit that holds at most MaxLength() characters: of what is pasted
// or dropped into it, it takes what fits and says when it left the rest
// out. A paste of megabytes would otherwise hold the window's thread in
// its layout and in everything that reads the text.
class BoundedTextEdit : public QTextEdit
{
    Q_OBJECT

public:
    explicit BoundedTextEdit(QWidget *parent = nullptr);

    int MaxLength() const { return m_maxLength; }
    void SetMaxLength(int length) { m_maxLength = length; }

signals:
    // Part of a paste or drop was left out.
    void insertionCut();

protected:
    void insertFromMimeData(const QMimeData *source) override;

private:
    int m_maxLength = std::numeric_limits<int>::max();
};
