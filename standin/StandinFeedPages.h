#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

class QTcpSocket;

// The feed pages of the stand-in web site: per path a status, extra header
// lines (Set-Cookie, Location, Content-Encoding) and a body; knobs for a
// late, dripping, endless or missing answer, or one whose header never ends;
// every request recorded with its Host and Cookie headers.
class StandinFeedPages : public QObject
{
    Q_OBJECT

public:
    // How the header of an answer ends: whole, or never, as one line that
    // grows for ever or as one line after another.
    enum class HeaderEnd { Whole, NeverInOneLine, NeverInLines };
    // How the end of a body is told: by its length, by a last, empty chunk,
    // or by the end of the connection.
    enum class Framing { Length, Chunks, Close };

    struct Page
    {
        int status = 200;
        QList<QByteArray> headers; // whole lines such as "Location: /next"
        QByteArray body;
        qint64 size = 0; // the body is padded with spaces up to this size
        bool endless = false; // the body is sent again and again, without a length, until the client leaves
        HeaderEnd headerEnd = HeaderEnd::Whole; // when not whole, no body follows the status line and header
        Framing framing = Framing::Length;
    };

    struct Request
    {
        QByteArray method;
        QByteArray target;
        QByteArray host;
        QByteArray cookie;
    };

    explicit StandinFeedPages(QObject *parent = nullptr);

    void Set(const QString &path, const Page &page);
    // Answers the pages in turn, the last one from then on.
    void SetSequence(const QString &path, const QList<Page> &pages);
    // Takes a request whose header has been read: false when it is for no
    // feed page; otherwise records it and answers it unless `silent`.
    bool Answer(QTcpSocket *socket, const QList<QByteArray> &headerLines, bool silent);

    // Knobs
    int delayMs = 0; // waits this long before answering
    int dripBytes = 0; // above 0: sends the answer this many bytes at a time
    int dripIntervalMs = 50;

    // Records
    QList<Request> requests;

private:
    void Send(QTcpSocket *socket, const QByteArray &answer);
    static QByteArray Chunks(const QByteArray &body);
    // Writes `piece` after `start`, and again each time the last copy has
    // nearly left, for as long as the connection stays.
    static void SendEndless(QTcpSocket *socket, const QByteArray &start, const QByteArray &piece);

    QHash<QString, QList<Page>> m_pages;
};
