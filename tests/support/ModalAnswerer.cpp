/*
 * Queues answers and hands them out one per tick of a 10 ms timer to whatever modal window or
 * popup menu is up. Each public call appends an Answer and starts the timer. poll looks only at
 * the queue's head and answers it when a window of the matching kind is showing; otherwise it
 * tries again on the next tick. An answered head is dequeued, and the timer stops once the queue
 * is empty. Titles, label texts and menu entries are recorded in seen and menus as each is
 * answered.
 */
#include "ModalAnswerer.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QWidget>

namespace {
// Removes every '&', so "&Save" and "Save" compare equal.
QString Plain(QString text)
{
    return text.remove(QLatin1Char('&'));
}

// Flattens the menu depth first, and nested prefixes chain: a submenu "Recent" under "File" yields
// "File/Recent" and then "File/Recent/a.txt"; a separator inside it yields "File/-".
QStringList Entries(const QMenu *menu)
{
    QStringList entries;
    const auto actions = menu->actions();
    for (const QAction *action : actions) {
        if (action->isSeparator()) {
            entries << QStringLiteral("-");
            continue;
        }
        entries << Plain(action->text());
        if (const QMenu *sub = action->menu()) {
            for (const QString &entry : Entries(sub))
                entries << Plain(action->text()) + QLatin1Char('/') + entry;
        }
    }
    return entries;
}
} // namespace

ModalAnswerer::ModalAnswerer(QObject *parent)
    : QObject(parent)
{
    // Polling from a timer also works inside the nested event loop of a dialog's exec(), which is
    // where the dialog is up.
    m_timer.setInterval(10);
    connect(&m_timer, &QTimer::timeout, this, &ModalAnswerer::poll);
}

void ModalAnswerer::answer(const QString &button, bool tickCheckBoxes)
{
    enqueue({ Kind::Button, button, tickCheckBoxes, {} });
}

void ModalAnswerer::chooseFiles(const QStringList &paths)
{
    enqueue({ Kind::Files, QString(), false, paths });
}

void ModalAnswerer::cancelFileDialog()
{
    enqueue({ Kind::CancelFiles, QString(), false, {} });
}

void ModalAnswerer::pickMenuEntry(const QStringList &path)
{
    enqueue({ Kind::Menu, QString(), false, path });
}

void ModalAnswerer::enqueue(const Answer &answer)
{
    m_answers.enqueue(answer);
    // Starting an already running timer only restarts its interval; poll stops it again when the
    // queue runs out.
    m_timer.start();
}

void ModalAnswerer::poll()
{
    if (m_answers.isEmpty()) {
        m_timer.stop();
        return;
    }
    // Copied, not taken: if no fitting window is up yet, the same answer stays at the head for the
    // next tick.
    const Answer answer = m_answers.head();
    bool done = false;
    if (answer.kind == Kind::Menu) {
        done = AnswerMenu(answer);
    } else {
        QWidget *modal = QApplication::activeModalWidget();
        if (modal && modal->isVisible())
            done = AnswerModal(modal, answer);
    }
    if (done && !m_answers.isEmpty())
        m_answers.dequeue();
    if (m_answers.isEmpty())
        m_timer.stop();
}

bool ModalAnswerer::AnswerModal(QWidget *modal, const Answer &answer)
{
    auto *fileDialog = qobject_cast<QFileDialog *>(modal);
    // A button answer passes over file dialogs, and a file answer passes over every other modal;
    // either way it stays queued until its kind of window appears.
    if ((answer.kind == Kind::Button) == (fileDialog != nullptr))
        return false;
    seen << Seen { modal->windowTitle(), QString() };

    // fileDialog is non-null here, because the kind check above returned for any non-file modal.
    if (answer.kind == Kind::CancelFiles) {
        fileDialog->reject();
        return true;
    }
    if (answer.kind == Kind::Files) {
        // Several names go in the quoted, space-separated form, e.g. /t/a.txt and /t/b.txt give
        // "a.txt" "b.txt".
        QStringList names;
        for (const QString &path : answer.texts)
            names << QLatin1Char('"') + QFileInfo(path).fileName() + QLatin1Char('"');
        const QFileInfo first(answer.texts.value(0));
        // Only the first path's folder is opened, which is why all the paths must lie in it.
        fileDialog->setDirectory(first.absolutePath());
        if (QLineEdit *edit = fileDialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))) {
            if (fileDialog->fileMode() == QFileDialog::Directory)
                edit->setText(first.absoluteFilePath());
            else
                edit->setText(names.size() == 1 ? first.fileName() : names.join(QLatin1Char(' ')));
        }
        // What the dialog's own button does.
        QMetaObject::invokeMethod(fileDialog, "accept");
        if (fileDialog->isVisible())
            fileDialog->reject(); // the dialog refused the choice: never hang the test
        return true;
    }

    QStringList texts;
    const auto labels = modal->findChildren<QLabel *>();
    for (const QLabel *label : labels) {
        if (!label->text().isEmpty())
            texts << label->text();
    }
    seen.last().text = texts.join(QLatin1Char('\n'));
    // onShown runs after the title and text are recorded and before any box is ticked or button
    // clicked.
    if (onShown)
        onShown(modal);

    if (answer.tick) {
        const auto boxes = modal->findChildren<QCheckBox *>();
        for (QCheckBox *box : boxes)
            box->setChecked(true);
    }
    // Check boxes are passed over so that one labelled like the wanted button is not toggled
    // instead; among the rest, the first match in child order is clicked.
    const auto buttons = modal->findChildren<QAbstractButton *>();
    for (QAbstractButton *button : buttons) {
        if (!qobject_cast<QCheckBox *>(button) && Plain(button->text()) == answer.button) {
            button->click();
            return true;
        }
    }
    // No such button: close the window so that the test does not hang.
    modal->close();
    // True even when nothing matched, so the answer is used up rather than retried.
    return true;
}

bool ModalAnswerer::AnswerMenu(const Answer &answer)
{
    auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    if (!menu || !menu->isVisible())
        return false;
    // Recorded before picking, so the menu's entries are kept even when the path names nothing.
    menus << Entries(menu);

    QPointer<QAction> picked;
    const QMenu *level = menu;
    // Each text is looked up in the level the previous one opened, e.g. {"File", "Open"} finds
    // "File", steps into its submenu, then finds "Open". A miss leaves picked null for the rest,
    // and an empty path never enters the loop.
    for (const QString &text : answer.texts) {
        picked = nullptr;
        if (!level)
            break;
        const auto actions = level->actions();
        for (QAction *action : actions) {
            if (!action->isSeparator() && Plain(action->text()) == text) {
                picked = action;
                break;
            }
        }
        level = picked ? picked->menu() : nullptr;
    }
    // As a click does: the menu closes, then the entry is triggered, then
    // the menu's exec returns.
    menu->hide();
    // A path ending at a submenu's title, or at a disabled entry, triggers nothing; the menu is
    // closed either way.
    if (picked && !picked->menu() && picked->isEnabled())
        picked->trigger();
    return true;
}
