#pragma once

#include <QDialog>
#include <QPixmap>

// The picture window shown while the main window starts: one line of text at
// its bottom says which start-up step runs. The owner writes `message` and
// calls repaint() itself, because the start-up runs inside the main window's
// constructor, where no event loop would paint a later update in time.
class SplashScreen : public QDialog
{
    Q_OBJECT

public:
    explicit SplashScreen(QWidget *parent = nullptr);

    QString message;

public slots:
    // Shows the update download's progress in percent; a download without a
    // known total counts against a total of one byte.
    void downloadingUpdate(qint64 received, qint64 total);
    void downloadingUpdate32(int received, int total);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QPixmap m_picture;
};
