#pragma once

#include <QApplication>

class LocalPeer;

// The application object of an instance that knows whether another instance
// with the same id is running, and passes text messages between them.
class QtSingleApplication : public QApplication
{
    Q_OBJECT

public:
    QtSingleApplication(const QString &id, int &argc, char **argv);

    bool isRunning() const;
    bool sendMessage(const QString &message, int timeout = 5000);
    // Messages are kept from the start until their receiver is connected:
    // those that came meanwhile are then emitted in order.
    void releaseMessages();
    // A message that arrives again within `ms` is dropped.
    void ignoreRepeatedMessagesWithin(int ms);
    // A copy that hands over to a new one lets the channel go first, so that
    // the new copy does not take the closing one for a running instance.
    void stopListening();
    // ... and takes it again when the new copy did not start.
    void resumeListening();

signals:
    void messageReceived(const QString &message);

private:
    LocalPeer *m_peer;
};
