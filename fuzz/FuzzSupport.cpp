#include "FuzzSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <cstring>

void StartFuzzProcess(int *argc, char ***argv)
{
    // Removed when the run ends normally; a crashed run leaves it in the
    // runner's own temporary folder.
    static QTemporaryDir home(QDir::tempPath() + QStringLiteral("/zevra-fuzz-XXXXXX"));
    if (!home.isValid()) {
        std::fprintf(stderr, "Cannot make a private home folder in %s\n", qPrintable(QDir::tempPath()));
        std::abort();
    }
    const QByteArray path = QFile::encodeName(home.path());
    for (const char *variable : { "HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR" })
        qputenv(variable, path);

    // Warnings about the hostile input would be printed for millions of
    // inputs; a fatal message still aborts after the handler.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    // Never destroyed: at exit it would go after Qt's own statics.
    static QCoreApplication *app = new QCoreApplication(*argc, *argv);
    Q_UNUSED(app)
    QCoreApplication::setApplicationName(QStringLiteral("Zevra"));
}

QString FuzzText(const uint8_t *data, size_t size)
{
    if (size == 0)
        return QString();
    const char *rest = reinterpret_cast<const char *>(data + 1);
    const int restSize = int(size - 1);
    if (data[0] % 2 == 0)
        return QString::fromUtf8(rest, restSize);
    QString text(restSize / 2, Qt::Uninitialized);
    std::memcpy(text.data(), rest, size_t(text.size()) * sizeof(QChar));
    return text;
}

bool FuzzPieces(const uint8_t *data, size_t size, int *piece, QByteArray *stream)
{
    if (size < 1)
        return false;
    *piece = 1 + data[0] % 64;
    *stream = QByteArray(reinterpret_cast<const char *>(data + 1), int(size - 1));
    return true;
}

void FuzzCheckFailed(const char *condition, const char *file, int line)
{
    std::fprintf(stderr, "%s:%d: invariant broken: %s\n", file, line, condition);
    std::abort();
}
