#pragma once

#include <QObject>
#include <QQueue>
#include <QStringList>
#include <QTimer>

#include <functional>

// Answers the modal dialogs a test provokes: each queued answer clicks the
// button with that text (ignoring "&" mnemonics) in the next modal window,
// ticking its check boxes first when asked. What each dialog showed is kept.
class ModalAnswerer : public QObject
{
    Q_OBJECT

public:
    struct Seen
    {
        QString title;
        QString text; // the texts of its labels, joined by newlines
    };

    explicit ModalAnswerer(QObject *parent = nullptr);

    void answer(const QString &button, bool tickCheckBoxes = false);
    int pending() const { return m_answers.size(); }
    QList<Seen> seen;
    // Called with each modal window before it is answered, while it is up.
    std::function<void(QWidget *modal)> onShown;

private:
    void poll();

    struct Answer
    {
        QString button;
        bool tick;
    };
    QQueue<Answer> m_answers;
    QTimer m_timer;
};
