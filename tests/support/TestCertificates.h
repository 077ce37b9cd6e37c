#pragma once

#include <QSslCertificate>
#include <QSslKey>
#include <QString>
#include <QTemporaryDir>

// Certificates made for one test by the openssl program, each with its key:
// a test certificate authority, and certificates for 127.0.0.1 and
// "site.test" (reached through a proxy) that it signed (good, expired, or for another name), one that another authority
// signed and one that signs itself.
class TestCertificates
{
public:
    enum class Kind { Good, Expired, WrongName, UnknownAuthority, SelfSigned };

    // Makes them all; false (with a warning saying why) when openssl failed.
    bool Make();
    // The test authority's certificate, in PEM.
    QString AuthorityFile() const { return m_dir.filePath(QStringLiteral("authority.pem")); }
    QSslCertificate Certificate(Kind kind) const;
    QSslKey Key(Kind kind) const;

private:
    bool Run(const QStringList &arguments);

    QTemporaryDir m_dir;
};
