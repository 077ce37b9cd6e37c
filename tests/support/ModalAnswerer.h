#pragma once

#include <QObject>
#include <QQueue>
#include <QStringList>
#include <QTimer>

#include <functional>

// Answers the modal dialogs and popup menus a test provokes, one queued
// answer each, in order: clicks the button with that text (ignoring "&"
// mnemonics) in the next modal window, ticking its check boxes first when
// asked; fills or cancels the next file dialog; picks an entry of the next
// popup menu. What each dialog and menu showed is kept.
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
    // The next file dialog takes these paths, which must share one folder
    // (a folder chooser takes one folder), as if the user had typed them.
    void chooseFiles(const QStringList &paths);
    // The next file dialog is cancelled.
    void cancelFileDialog();
    // In the next popup menu, the entry reached through these texts (a
    // submenu's title, then its entry; "&" ignored) is picked. An empty path
    // or one that names nothing closes the menu unpicked.
    void pickMenuEntry(const QStringList &path);

    int pending() const { return m_answers.size(); }
    QList<Seen> seen;
    // The entries of each menu answered: its action texts in order, "-" for
    // a separator, a submenu's entries as "title/entry" after its title.
    QList<QStringList> menus;
    // Called with each modal window before it is answered, while it is up.
    std::function<void(QWidget *modal)> onShown;

private:
    enum class Kind { Button, Files, CancelFiles, Menu };
    struct Answer
    {
        Kind kind;
        QString button;
        bool tick = false;
        QStringList texts; // files or menu path
    };

    void enqueue(const Answer &answer);
    void poll();
    bool AnswerModal(QWidget *modal, const Answer &answer);
    bool AnswerMenu(const Answer &answer);

    QQueue<Answer> m_answers;
    QTimer m_timer;
};
