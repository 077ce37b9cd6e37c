#ifndef ZEVRA_H
#define ZEVRA_H

#include <QMainWindow>

// The program's main window. Its constructor does the interactive start-up;
// when the start must end there, it leaves the window disabled.
class Zevra : public QMainWindow
{
    Q_OBJECT

public:
    explicit Zevra(QWidget *parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());

public slots:
    // The argument of a later start, or of this one.
    void ProcessMessage(const QString &message);
    void AddDownloadTask(const QString &hashcode, const QString &folder, bool queueOnly);
};

#endif // ZEVRA_H
