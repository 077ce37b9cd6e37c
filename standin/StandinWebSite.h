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
// "/crash" takes crash reports and records them; the files of a new
// translation once ServeTranslations() was called; other pages are served as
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

    // Listens on 127.0.0.1; port 0 picks a free one. Returns the port, or 0.
    quint16 Listen(quint16 port = 0);
    QUrl Url() const;

    void AddAccount(const QString &login, const QString &password);
    void SetPage(const QString &path, const QByteArray &content);
    // Serves a file, such as a picture, with its content type.
    void SetFile(const QString &path, const QByteArray &content, const QByteArray &contentType);
    // Makes "/login.html" answer this status and body whatever it is sent.
    void SetLoginAnswer(int status, const QByteArray &body);

    // Serves what "Create new translation" downloads: the two templates
    // "/translations/zevra_lang.ts" and "/translations/zevra_www.ts",
    // "/translations/qt/qt_<language>.qm" for every language (a small ".qm"
    // made by lrelease), "/images/lang/<country>.gif" for every country and
    // the flags sheet "/images/lang/flags.gif". SetPage and SetFile still
    // take a path's place.
    void ServeTranslations();
    static QByteArray TranslationTemplate(const QByteArray &name); // holds "%LOCALE_ID%"
    static QByteArray SampleQm();
    static QByteArray WrongMagicQm(); // as long as a ".qm" file, without its magic
    static QByteArray FlagPicture(); // one 16 x 11 flag, as PNG data
    // 244 tiles of 16 x 11 pixels, 15 a row, as PNG data; tile k is filled
    // with FlagTileColour(k), which differs for every tile.
    static QByteArray FlagsSheet();
    static quint32 FlagTileColour(int number); // 0xffRRGGBB
    static const int FlagTileCount = 244;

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
        bool htmlPage = false; // answers an "<!DOCTYPE" page with status 200
    };
    QHash<QString, PathKnobs> pathKnobs;

    // Records
    QList<LoginForm> loginForms;
    QList<CrashUpload> crashUploads; // "/crash" uploads, in order
    QList<QByteArray> requestLines; // "GET /path HTTP/1.1", in order

    // Feed pages, with their own knobs and records.
    StandinFeedPages feeds;

private:
    struct Answer
    {
        int status = 200;
        QByteArray body;
    };

    // Adds what `socket` brought to `received`, its connection's request so
    // far, and answers the request once it is whole.
    void ReadRequest(QTcpSocket *socket, QByteArray *received);
    Answer AnswerLogin(const QByteArray &contentType, const QByteArray &body);
    static QByteArray Unscramble(const QByteArray &data, quint8 seed);

    QTcpServer *m_server;
    QHash<QString, QString> m_accounts;
    QHash<QString, QByteArray> m_pages;
    QHash<QString, QByteArray> m_contentTypes;
    bool m_fixedLoginAnswer = false;
    bool m_translations = false;
    Answer m_loginAnswer;
};
