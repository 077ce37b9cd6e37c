// Zevra: closing, window state changes, painting, the destructor and the
// packed text of the saved window states.
#include "Zevra.h"

#include "dialogs/AdToolBar.h"

#include <QLabel>

Zevra::~Zevra()
{
    delete adToolBar;
    qDeleteAll(statusLabels);
}

QString Zevra::PackState(const QByteArray &state)
{
    return QString::fromLatin1(state.toBase64()).replace(QLatin1String("AAAA"), QLatin1String("|"));
}

QByteArray Zevra::UnpackState(const QString &text)
{
    return QByteArray::fromBase64(QString(text).replace(QLatin1String("|"), QLatin1String("AAAA")).toLatin1());
}

void Zevra::closeEvent(QCloseEvent *event)
{
    QMainWindow::closeEvent(event);
}

void Zevra::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
}

void Zevra::paintEvent(QPaintEvent *event)
{
    QMainWindow::paintEvent(event);
}

void Zevra::userLoggedOut() { }
