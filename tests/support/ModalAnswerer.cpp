#include "ModalAnswerer.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QInputDialog>
#include <QLabel>
#include <QWidget>

ModalAnswerer::ModalAnswerer(QObject *parent)
    : QObject(parent)
{
    m_timer.setInterval(10);
    connect(&m_timer, &QTimer::timeout, this, &ModalAnswerer::poll);
}

void ModalAnswerer::answer(const QString &button, bool tickCheckBoxes)
{
    m_answers.enqueue({ button, tickCheckBoxes, QString() });
    m_timer.start();
}

void ModalAnswerer::type(const QString &text, const QString &button)
{
    m_answers.enqueue({ button, false, text.isNull() ? QStringLiteral("") : text });
    m_timer.start();
}

void ModalAnswerer::poll()
{
    QWidget *modal = QApplication::activeModalWidget();
    if (!modal || !modal->isVisible() || m_answers.isEmpty())
        return;

    const Answer answer = m_answers.dequeue();
    if (m_answers.isEmpty())
        m_timer.stop();

    Seen shown { modal->windowTitle(), QString() };
    QStringList texts;
    const auto labels = modal->findChildren<QLabel *>();
    for (const QLabel *label : labels) {
        if (!label->text().isEmpty())
            texts << label->text();
    }
    shown.text = texts.join(QLatin1Char('\n'));
    auto *input = qobject_cast<QInputDialog *>(modal);
    if (input)
        shown.passwordEcho = input->textEchoMode() == QLineEdit::Password;
    seen << shown;
    if (input && !answer.typed.isNull())
        input->setTextValue(answer.typed);

    if (answer.tick) {
        const auto boxes = modal->findChildren<QCheckBox *>();
        for (QCheckBox *box : boxes)
            box->setChecked(true);
    }
    const auto buttons = modal->findChildren<QAbstractButton *>();
    for (QAbstractButton *button : buttons) {
        if (!qobject_cast<QCheckBox *>(button) && QString(button->text()).remove(QLatin1Char('&')) == answer.button) {
            button->click();
            return;
        }
    }
    // No such button: close the window so that the test does not hang.
    modal->close();
}
