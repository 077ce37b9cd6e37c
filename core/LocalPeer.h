#pragma once

#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

class QLocalServer;
class QLocalSocket;

// One end of the channel between instances of the program that share an id.
// The first instance listens on a local socket in the user's private runtime
// folder; later ones find it there and send it text messages.
class LocalPeer : public QObject
{
    Q_OBJECT

public:
    // The longest message in UTF-8 bytes: as long as the longest single
    // command-line argument the system passes.
    static constexpr int MaxMessageSize = 128 * 1024;

    explicit LocalPeer(const QString &id, QObject *parent = nullptr);

    enum class Frame { Incomplete, Refused, Complete };
    // A message as it travels: its length in UTF-8 bytes (quint32
    // big-endian), then the bytes; empty when it is longer than allowed.
    static QByteArray EncodeMessage(const QString &message);
    // Reads the message at the front of what has arrived. Complete sets the
    // message and the frame's size; Refused means the frame announces more
    // than a message may hold.
    static Frame DecodeMessage(const QByteArray &bytes, QString &message, int &frameSize);

    // True when another instance holds the channel.
    bool isClient() const { return m_client; }
    // Hands the message to the listening instance; true once it has taken it.
    bool sendMessage(const QString &message, int timeout);
    // Messages that arrive while held are taken, acknowledged and kept; on
    // release they are emitted in the order they came, from the event loop,
    // and later ones after them.
    void holdMessages();
    void releaseMessages();
    // A message that arrives again within `ms` of the same text's last
    // arrival is taken and acknowledged, and dropped; 0 passes every one on.
    void ignoreRepeatsWithin(int ms);
    // Lets the channel go, so that a start from now on is the first one.
    void stopListening();
    void resumeListening();
    QString serverName() const { return m_serverName; }

signals:
    void messageReceived(const QString &message);

private:
    void acceptConnections();
    void readMessage(QLocalSocket *socket);
    void emitHeldMessages();
    // Whether the message came within the repeat interval of the same
    // text's last arrival; otherwise notes its arrival.
    bool IsRepeat(const QString &message);

    QString m_serverName;
    QLocalServer *m_server = nullptr;
    bool m_client = false;
    bool m_holding = false;
    QStringList m_held;
    int m_repeatInterval = 0;
    QElapsedTimer m_clock;
    // Digests of the texts that arrived within the repeat interval, with
    // their arrival on m_clock.
    QHash<QByteArray, qint64> m_recent;
};
