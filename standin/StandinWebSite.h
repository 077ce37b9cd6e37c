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
// "/crash" takes crash reports and records them; other pages are served as
// they were set.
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

    struct CrashUpload
    {
        QByteArray contentType;
        QByteArray body;
    };

    explicit StandinWebSite(QObject *parent = nullptr);

    // Listens on 127.0.0.1 at `port` (0: any free port).
    bool listen(quint16 port = 0);
    QUrl url() const;

    void addAccount(const QString &login, const QString &password);
    void setPage(const QString &path, const QByteArray &content);
    // Makes "/login.html" answer this status and body whatever it is sent.
    void setLoginAnswer(int status, const QByteArray &body);
    // Makes the site take requests and never answer them.
    void setSilent(bool silent);
    // The status "/crash" answers (200 unless set).
    void setCrashStatus(int status);

    QList<LoginForm> loginForms;
    QList<CrashUpload> crashUploads;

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
    QHash<QString, QByteArray> m_pages;
    bool m_fixedLoginAnswer = false;
    Answer m_loginAnswer;
    bool m_silent = false;
    int m_crashStatus = 200;
};
