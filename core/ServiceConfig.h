#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>

// Where the service lives, and the built-in constants of its formats. Each
// value is a key of the settings catalogue (core/SettingKeys), whose default
// is the built-in value, so a test or a demo can point the program at
// another service.
class ServiceConfig
{
public:
    static QString HostName();
    static QUrl WebSite();
    // An address on the service web site, for a path such as "/login.html".
    static QUrl WebPage(const QString &path);

    // The host-server port tried first: the last one that worked. A stored
    // value that is no port (1 to 65535) gives the built-in one.
    static int HostPort();
    // Stores the port, unless it is the one stored already.
    static void SetHostPort(int port);
    // The user's file-server port, tried after the ports a server names and
    // the one it last connected on; also the free-space query's port for a
    // server that has not connected yet.
    static int FileServerPort();
    // The ports tried after it, in order.
    static QList<int> HostFallbackPorts();
    // A connection on this port goes through an HTTP CONNECT tunnel to the
    // tunnel target.
    static int TunnelPort();
    static QString TunnelTarget();
    // How long one port may take to connect, and the tunnel to open, in ms.
    static int HostConnectTimeout();
    static int TunnelTimeout();
    // The wait before the first new attempt after a lost connection, and
    // the longest wait the doubling delays grow to, in ms.
    static int ReconnectDelay();
    static int ReconnectDelayMax();
    // How long a login waits for its outcome, at the start and from the
    // login form, and how long the update download waits for its next
    // piece, in ms.
    static int LoginTimeout();
    static int UpdateTimeout();
    // How long the whole update download may take, in ms, and the most
    // bytes the new program may have: a site that trickles or never ends
    // must neither hold the start for ever nor fill the program's folder.
    static int UpdateDeadline();
    static qint64 UpdateMaxBytes();
    // How long the start waits for the new program to take this one's
    // place, in ms, before it leaves it to go on.
    static int UpdateStartTimeout();
    // How long a second start waits for the running instance to take its
    // message, in ms.
    static int InstanceMessageTimeout();
    // How long the running instance ignores a message that arrives again,
    // in ms: a second start that gave up waiting on a frozen instance and
    // was tried again has sent it twice, and both arrive when it wakes.
    static int RepeatedMessageInterval();
    // How long a message of the start-up waits for an answer before it
    // closes itself, in ms: an unattended start (a scheduled feed check)
    // must end.
    static int StartupMessageTimeout();
    // How long a whole round of free-space queries may take, connections
    // and replies of every server together, in ms, and how many servers it
    // asks at once.
    static int SpaceQueryTimeout();
    static int SpaceQueryConnections();
    // The most file servers of a login answer that are used: more than any
    // real list has.
    static int MaxFileServers();
    // How long a stop may wait for the transfer to notice it before the
    // transfer is aborted, in ms.
    static int StopGrace();
    // How often a countdown in a task's row is redrawn, in ms.
    static int CountdownTick();
    // The file-server ports tried after those the server names and the last
    // one that worked, in order.
    static QList<int> FileServerFallbackPorts();
    // How long one file-server port may take to connect, in ms.
    static int FileServerConnectTimeout();
    // How long the file server may take to answer a request, in ms.
    static int FileServerReplyTimeout();
    // Seconds before a failed transfer is tried again, by the number of
    // failed attempts so far (below 20).
    static int RetryDelay(int tries);
    // How long a download waits for the host server's slot answer, in ms.
    static int SlotAnswerTimeout();
    // How often the running tasks are checked for one that nothing moves
    // on any more, in ms.
    static int StrandCheckInterval();
    // How long the program's end waits for the upload receipts still being
    // written, in ms.
    static int ReceiptWriteTimeout();
    // The secret from which the host packets' cipher keys are derived.
    static QByteArray HostKeySeed();

    // The account every start without a usable stored login runs under.
    static QString AnonymousLogin();
    static QString AnonymousPassword();
    // The seed of the scrambler that hides the password in the web login form.
    static quint8 WebLoginSeed();
    // How long the web login waits for the site, in milliseconds.
    static int WebLoginTimeout();
    // How long the crash reporter waits for its upload, in milliseconds.
    static int CrashUploadTimeout();
    // The key a hashcode's payload is enciphered with: SHA-256 over the
    // secret of the key letter ('a', 'b' or 'c') and the two key parameters.
    // Empty for any other letter or a zero parameter.
    static QByteArray HashcodeKey(int p1, int p2, char keyLetter);
    // While one lives, HashcodeKey takes the secrets read when it was made,
    // from any thread: many hashcodes read side by side must not share the
    // settings store, which is made for one thread. Made and ended on the
    // thread that owns the store, one at a time.
    class HashcodeSecretsHeld
    {
    public:
        HashcodeSecretsHeld();
        ~HashcodeSecretsHeld();
        Q_DISABLE_COPY(HashcodeSecretsHeld)

    private:
        QByteArray m_secrets[3];
    };

    // A feed page may go this long without sending anything, and take this
    // long in all, redirects included, in ms.
    static int FeedStallTimeout();
    static int FeedTimeout();
    // The crontab program that lists and installs the user's crontab (an
    // absolute path, never looked up in the search path), and how long each
    // of its runs may take, in ms.
    static QString CrontabProgram();
    static int CrontabTimeout();

    // How long an ad picture may take to arrive, in milliseconds; a value of
    // 0 or less means the default.
    static int AdFetchTimeout();
    // How long one file of a new translation (a template, Qt's own
    // translation, a flag) may take to arrive, in milliseconds.
    static int TranslationTimeout();
    // How long one check or deletion of a stored file may take, from
    // connecting to the server's answer, in milliseconds.
    static int ModeratorOperationTimeout();

    // How long the mouse rests on the tray icon before its popup opens, in ms.
    static int TrayHoverDelay();

    // Where users write when something about their account goes wrong.
    static QString SupportEmail();

    // The programs the after-transfer actions start, by absolute path.
    static QString SystemctlProgram();
    static QString LoginctlProgram();
};
