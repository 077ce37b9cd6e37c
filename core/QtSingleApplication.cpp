/*
 * The application wraps a LocalPeer created for the id, forwards each call to it, and relays its
 * messageReceived signal as its own.
 */
#include "QtSingleApplication.h"

#include "core/LocalPeer.h"

QtSingleApplication::QtSingleApplication(const QString &id, int &argc, char **argv)
    : QApplication(argc, argv)
    , m_peer(new LocalPeer(id, this))
{
    connect(m_peer, &LocalPeer::messageReceived, this, &QtSingleApplication::messageReceived);
    // Holding starts at construction, so messages that arrive before any receiver connects wait
    // for releaseMessages.
    m_peer->holdMessages();
}

void QtSingleApplication::stopListening()
{
    m_peer->stopListening();
}

void QtSingleApplication::resumeListening()
{
    m_peer->resumeListening();
}

void QtSingleApplication::ignoreRepeatedMessagesWithin(int ms)
{
    m_peer->ignoreRepeatsWithin(ms);
}

void QtSingleApplication::releaseMessages()
{
    m_peer->releaseMessages();
}

bool QtSingleApplication::isRunning() const
{
    return m_peer->isClient();
}

bool QtSingleApplication::sendMessage(const QString &message, int timeout)
{
    return m_peer->sendMessage(message, timeout);
}
