#pragma once

#include <QObject>
#include <QQueue>
#include <QStringList>
#include <QTimer>

// Answers the modal dialogs a test provokes: each queued answer clicks the
// button with that text (ignoring "&" mnemonics) in the next modal window,
// ticking its check boxes first when asked, or typing into an input dialog.
// What each dialog showed is kept.
class ModalAnswerer : public QObject
{
    Q_OBJECT

public:
    struct Seen
    {
        QString title;
        QString text; // the texts of its labels, joined by newlines
        bool passwordEcho = false; // an input dialog that hides what is typed
    };

    explicit ModalAnswerer(QObject *parent = nullptr);

    void answer(const QString &button, bool tickCheckBoxes = false);
    // Types `text` into the next modal window, an input dialog, and clicks.
    void type(const QString &text, const QString &button = QStringLiteral("OK"));
    int pending() const { return m_answers.size(); }
    QList<Seen> seen;

private:
    void poll();

    struct Answer
    {
        QString button;
        bool tick;
        QString typed; // null: nothing to type
    };
    QQueue<Answer> m_answers;
    QTimer m_timer;
};
