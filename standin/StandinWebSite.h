#pragma once

#include "standin/StandinFeedPages.h"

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

    // Listens on 127.0.0.1; port 0 picks a free one. Returns the port, or 0.
    quint16 Listen(quint16 port = 0);
    QUrl Url() const;

    void AddAccount(const QString &login, const QString &password);
    void SetPage(const QString &path, const QByteArray &content);
    // Serves a file, such as a picture, with its content type.
    void SetFile(const QString &path, const QByteArray &content, const QByteArray &contentType);
    // Makes "/login.html" answer this status and body whatever it is sent.
    void SetLoginAnswer(int status, const QByteArray &body);

    // Knobs
    bool silent = false; // takes requests and never answers them
    int cutAfter = -1; // sends only so many bytes of a page, then closes; the header names the whole page
    // Per path: another status (0 keeps the page's own), a delay in ms
    // before the answer, or no answer at all.
    struct PathKnobs
    {
        int status = 0;
        int delay = 0;
        bool silent = false;
    };
    QHash<QString, PathKnobs> pathKnobs;

    // Records
    QList<LoginForm> loginForms;
    QList<QByteArray> requestLines; // "GET /path HTTP/1.1", in order

    // Feed pages, with their own knobs and records.
    StandinFeedPages feeds;

private:
    struct Answer
    {
        int status = 200;
        QByteArray body;
    };

    void ReadRequest(QTcpSocket *socket);
    Answer AnswerLogin(const QByteArray &contentType, const QByteArray &body);
    static QByteArray Unscramble(const QByteArray &data, quint8 seed);

    QTcpServer *m_server;
    QHash<QString, QString> m_accounts;
    QHash<QString, QByteArray> m_pages;
    QHash<QString, QByteArray> m_contentTypes;
    bool m_fixedLoginAnswer = false;
    Answer m_loginAnswer;
};
