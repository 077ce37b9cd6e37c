#include "BoundedTextEdit.h"

#include <QMimeData>
#include <QTextCursor>
#include <QTextDocument>

BoundedTextEdit::BoundedTextEdit(QWidget *parent)
    : QTextEdit(parent)
{ }

void BoundedTextEdit::insertFromMimeData(const QMimeData *source)
{
    const QString text = source->text();
    const QTextCursor cursor = textCursor();
    // The document counts one paragraph end more than its text has; the
    // selection gives way to what is inserted.
    const int kept = document()->characterCount() - 1 - (cursor.selectionEnd() - cursor.selectionStart());
    int room = qMax(0, m_maxLength - kept);
    if (text.size() <= room) {
        QTextEdit::insertFromMimeData(source);
        return;
    }
    // Never half of a character.
    if (room > 0 && text.at(room - 1).isHighSurrogate())
        --room;
    QMimeData taken;
    taken.setText(text.left(room));
    QTextEdit::insertFromMimeData(&taken);
    emit insertionCut();
}
