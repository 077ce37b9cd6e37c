#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QUrl>

class QTcpServer;
class QTcpSocket;

// The service web site on loopback, over plain HTTP: "/login.html" takes the
// web login form and answers a guid for a known account or an HTML page;
// other pages are served as they were set.
class StandinWebSite : public QObject
{
    Q_OBJECT

public:
    struct LoginForm
    {
        QByteArray contentType;
        QByteArray body;
        QString login;
        QString password; // as unscrambled from the form
    };

    explicit StandinWebSite(QObject *parent = nullptr);

    // Listens on 127.0.0.1 at `port` (0: any free port).
    bool listen(quint16 port = 0);
    QUrl url() const;

    void addAccount(const QString &login, const QString &password);
    void setPage(const QString &path, const QByteArray &content, int status = 200);
    // Makes "/login.html" answer this status and body whatever it is sent.
    void setLoginAnswer(int status, const QByteArray &body);
    // Makes the site take requests and never answer them.
    void setSilent(bool silent);
    // Makes the site send only so many bytes of each page and then close the
    // connection, while its header announces the whole page (-1: whole pages).
    void setCutAfter(int bytes);

    QList<LoginForm> loginForms;

private:
    struct Answer
    {
        int status = 200;
        QByteArray body;
    };

    void readRequest(QTcpSocket *socket);
    Answer answerLogin(const QByteArray &contentType, const QByteArray &body);
    static QByteArray unscramble(const QByteArray &data, quint8 seed);

    QTcpServer *m_server;
    QHash<QString, QString> m_accounts;
    QHash<QString, Answer> m_pages;
    bool m_fixedLoginAnswer = false;
    Answer m_loginAnswer;
    bool m_silent = false;
    int m_cutAfter = -1;
};
