/*
 * Builds certificates in a temporary folder by running openssl several times. First come two
 * self-signed authorities and one self-signed leaf. Then four leaves, each made from a request
 * signed by one authority. Each kind's certificate and key are read back from files named after
 * the kind, so Certificate and Key give null objects until Make succeeded.
 */
#include "TestCertificates.h"

#include <QFile>
#include <QProcess>

namespace {
const char *Name(TestCertificates::Kind kind)
{
    switch (kind) {
    case TestCertificates::Kind::Good: return "good";
    case TestCertificates::Kind::Expired: return "expired";
    case TestCertificates::Kind::WrongName: return "wrongname";
    case TestCertificates::Kind::UnknownAuthority: return "unknown";
    case TestCertificates::Kind::SelfSigned: return "selfsigned";
    }
    return "";
}

QByteArray ReadFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
} // namespace

bool TestCertificates::Run(const QStringList &arguments)
{
    QProcess openssl;
    openssl.setWorkingDirectory(m_dir.path());
    openssl.setProcessChannelMode(QProcess::MergedChannels);
    openssl.start(QStringLiteral("openssl"), arguments);
    // A run fails on a 30-second timeout, a crash or a non-zero exit code. The merged output goes
    // into the warning, and an openssl still running is killed.
    if (!openssl.waitForFinished(30000) || openssl.exitStatus() != QProcess::NormalExit || openssl.exitCode() != 0) {
        qWarning("openssl %s failed: %s", qPrintable(arguments.join(' ')), openssl.readAll().constData());
        openssl.kill();
        openssl.waitForFinished(5000);
        return false;
    }
    return true;
}

bool TestCertificates::Make()
{
    // Each new key is a P-256 elliptic-curve key without a passphrase, which is why Key reads it
    // as QSsl::Ec.
    const QStringList newKey { "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes" };
    // Authorities last two days and are marked as critical CAs allowed to sign certificates and
    // revocation lists.
    const QStringList authority { "-days", "2", "-addext", "basicConstraints=critical,CA:TRUE", "-addext",
        "keyUsage=critical,keyCertSign,cRLSign" };
    QFile names(m_dir.filePath("loopback.ext"));
    QFile other(m_dir.filePath("other.ext"));
    if (!m_dir.isValid() || !names.open(QIODevice::WriteOnly) || !other.open(QIODevice::WriteOnly))
        return false;
    names.write("subjectAltName=IP:127.0.0.1,DNS:site.test\n");
    other.write("subjectAltName=DNS:other.example\n");
    names.close();
    other.close();
    if (!Run(QStringList { "req", "-x509" } + newKey
            + QStringList { "-keyout", "authority.key", "-out", "authority.pem", "-subj", "/CN=Test Authority" }
            + authority)
        || !Run(QStringList { "req", "-x509" } + newKey
            + QStringList { "-keyout", "stranger.key", "-out", "stranger.pem", "-subj", "/CN=Stranger" } + authority)
        || !Run(QStringList { "req", "-x509" } + newKey
            + QStringList { "-keyout", "selfsigned.key", "-out", "selfsigned.pem", "-subj", "/CN=127.0.0.1", "-days",
                "2", "-addext", "subjectAltName=IP:127.0.0.1" }))
        return false;
    const struct
    {
        const char *name;
        const char *signer;
        const char *days;
        const char *extensions;
    } leaves[] = { { "good", "authority", "2", "loopback.ext" }, { "expired", "authority", "-1", "loopback.ext" },
        { "wrongname", "authority", "2", "other.ext" }, { "unknown", "stranger", "2", "loopback.ext" } };
    // -CAcreateserial makes a serial file beside a signer on first use, so the same authority can
    // sign several leaves.
    for (const auto &leaf : leaves) {
        const QString name = QLatin1String(leaf.name);
        const QString signer = QLatin1String(leaf.signer);
        if (!Run(QStringList { "req", "-new" } + newKey
                + QStringList { "-keyout", name + ".key", "-out", name + ".csr", "-subj", "/CN=127.0.0.1" })
            || !Run({ "x509", "-req", "-in", name + ".csr", "-CA", signer + ".pem", "-CAkey", signer + ".key",
                "-CAcreateserial", "-days", QLatin1String(leaf.days), "-extfile", QLatin1String(leaf.extensions),
                "-out", name + ".pem" }))
            return false;
    }
    return true;
}

QSslCertificate TestCertificates::Certificate(Kind kind) const
{
    return QSslCertificate(ReadFile(m_dir.filePath(QLatin1String(Name(kind)) + ".pem")), QSsl::Pem);
}

QSslKey TestCertificates::Key(Kind kind) const
{
    // The kind's name picks "<name>.key", read as elliptic-curve PEM to match newKey.
    return QSslKey(ReadFile(m_dir.filePath(QLatin1String(Name(kind)) + ".key")), QSsl::Ec, QSsl::Pem);
}
