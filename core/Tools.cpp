#include "Tools.h"

#include "core/Logging.h"
#include "core/SettingKeys.h"
#include "core/Singleton.h"

#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QNetworkProxy>
#include <QProcess>
#include <QStandardPaths>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// "settings.ini" carries stored credentials and the proxy password: its
// folder and the file itself are kept private to the user.
void PrepareOwnerOnlyFile(const QString &file)
{
    const QFileInfo info(file);
    const QString failure = Tools::MakePrivateFolder(info.absolutePath());
    if (!failure.isEmpty()) {
        qCWarning(lcSettings) << "Cannot create the settings folder:" << failure;
        return;
    }

    const QByteArray path = QFile::encodeName(info.absoluteFilePath());
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd < 0) {
        qCWarning(lcSettings) << "Cannot create the settings file" << info.absoluteFilePath() << ":"
                              << qt_error_string(errno);
        return;
    }
    if (::fchmod(fd, S_IRUSR | S_IWUSR) != 0)
        qCWarning(lcSettings) << "Cannot make the settings file private:" << qt_error_string(errno);
    ::close(fd);
}

// Who may own a file the program reads from its own folder or its
// installation: the user alone for the files it also writes there, and root
// too for the installation's own files, which it only reads.
enum class BesideOwner { User, UserOrRoot };

// Opens a file beside the program for reading when it may be used; else -1,
// with why in `refusal` (left empty when there is no file at all). Whoever
// can write such a file chooses what it says (the service, the programs the
// client starts, the queue, every text and button), so it must be a regular
// file (not followed through a link) of an allowed owner that no one else
// may write.
int OpenBesideFile(const QString &file, BesideOwner owners, QString *refusal)
{
    const int fd
        = ::open(QFile::encodeName(file).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        if (errno != ENOENT)
            *refusal = errno == ELOOP ? QStringLiteral("it is a symbolic link") : qt_error_string(errno);
        return -1;
    }
    struct stat info;
    if (::fstat(fd, &info) != 0)
        *refusal = qt_error_string(errno);
    else if (!S_ISREG(info.st_mode))
        *refusal = QStringLiteral("it is not a regular file");
    else if (info.st_uid != ::geteuid() && !(owners == BesideOwner::UserOrRoot && info.st_uid == 0))
        *refusal = QStringLiteral("it belongs to another user");
    else if (info.st_mode & (S_IWGRP | S_IWOTH))
        *refusal = QStringLiteral("other users may write it");
    else
        return fd;
    ::close(fd);
    return -1;
}

// The names QTranslator's own search tries for `name` in `folder`, in its
// order: "zevra_de_DE.qm", "zevra_de_DE", then the same cut at the last "_"
// or ".", and so on.
QStringList TranslationCandidates(const QString &folder, QString name)
{
    QStringList files;
    for (;;) {
        files << folder + QLatin1Char('/') + name + QLatin1String(".qm") << folder + QLatin1Char('/') + name;
        const int cut = qMax(name.lastIndexOf(QLatin1Char('_')), name.lastIndexOf(QLatin1Char('.')));
        if (cut <= 0)
            return files;
        name.truncate(cut);
    }
}
} // namespace

Tools *Tools::instance()
{
    static Singleton<Tools> tools;
    return tools.Get();
}

Tools::~Tools() = default;

QSettings *Tools::Settings(bool reload)
{
    if (!reload && m_settings)
        return &*m_settings;
    m_settings.reset(); // writes its pending changes
    const QString file = GetSettingsFile(QStringLiteral("settings.ini"));
    PrepareOwnerOnlyFile(file);
    m_settings.emplace(file, QSettings::IniFormat);
    return &*m_settings;
}

void Tools::CloseSettings()
{
    m_settings.reset();
}

bool Tools::SettingsOpen() const
{
    return m_settings.has_value();
}

QString Tools::GetSettingsFile(const QString &name)
{
    QString data = QStandardPaths::writableLocation(QStandardPaths::DataLocation);
    if (!data.contains(QLatin1String("Zevra")))
        data += QLatin1String("/Zevra");
    const QString beside = FixPath(ApplicationDir()) + name;
    QString refusal;
    const int fd = OpenBesideFile(beside, BesideOwner::User, &refusal);
    if (fd >= 0) {
        ::close(fd);
        return beside;
    }
    if (!refusal.isEmpty() && FirstRefusal(beside)) {
        qCWarning(lcSettings) << "Not using" << beside << "beside the program:" << refusal
                              << "- the per-user folder is used instead";
    }
    return FixPath(data) + name;
}

bool Tools::FirstRefusal(const QString &file)
{
    // Files are asked for at every save and every change of language.
    static QMutex mutex;
    const QMutexLocker lock(&mutex);
    if (m_refusedBesideFiles.contains(file))
        return false;
    m_refusedBesideFiles.insert(file);
    return true;
}

QString Tools::FixPath(QString path)
{
    path = QDir::cleanPath(QDir::fromNativeSeparators(path));
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    return QDir::toNativeSeparators(path);
}

QString Tools::AppPath(const QString &path, bool trailingSeparator)
{
#ifdef Q_OS_MACOS
    // From the executable's folder inside the bundle (Contents/MacOS) to the
    // folder that holds the bundle.
    QString result = QDir::fromNativeSeparators(ApplicationDir()) + QLatin1String("/../../../") + path;
#else
    // No bundle here: the program's own folder is where it was installed.
    // Three steps up from it would lead to the root of a usual install.
    QString result = QDir::fromNativeSeparators(ApplicationDir()) + QLatin1Char('/') + path;
#endif
    if (trailingSeparator)
        result += QLatin1Char('/');
    return QDir::toNativeSeparators(QDir::cleanPath(result));
}

QString Tools::DownloadsFolder()
{
    return QDir::toNativeSeparators(SettingKeys::DownloadsFolder.value().toString());
}

QString Tools::UploadsFolder()
{
    return QDir::toNativeSeparators(SettingKeys::UploadsFolder.value().toString());
}

QString Tools::DefaultDownloadsFolder()
{
    if (IsPortable())
        return AppPath(QStringLiteral("Downloads"), true);
    return UserFolder(QStandardPaths::writableLocation(QStandardPaths::DownloadLocation));
}

QString Tools::DefaultUploadsFolder()
{
    if (IsPortable())
        return AppPath(QStringLiteral("Uploads"), true);
    // The receipts hold passwords: they stay among the user's own data.
    return UserFolder(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QLatin1String("/Uploads"));
}

bool Tools::IsPortable() const
{
    // An installed program's folder belongs to the system, and folders
    // beside it could not be made; root could, but must not fill the
    // system's program folder. The installation is known by its data folder
    // beside the program's folder, the parent of its translations.
    const QString installedData = QDir::cleanPath(InstalledTranslationsFolder() + QLatin1String("/.."));
    return QFileInfo(ApplicationDir()).isWritable() && !QFileInfo(installedData).isDir();
}

QString Tools::UserFolder(const QString &path)
{
    return QDir::toNativeSeparators(QDir::cleanPath(path) + QLatin1Char('/'));
}

QString Tools::ApplicationDir() const
{
    return m_applicationDir.isEmpty() ? QCoreApplication::applicationDirPath() : m_applicationDir;
}

void Tools::SetApplicationDir(const QString &dir)
{
    m_applicationDir = dir;
}

bool Tools::StartProcess(const QString &program, const QStringList &arguments, qint64 *pid)
{
    if (QProcess::startDetached(program, arguments, QString(), pid))
        return true;
    qCWarning(lcStartup) << "Cannot start" << program;
    return false;
}

void Tools::LoadLanguage(const QLocale &newLocale, const QString &path)
{
    switch (newLocale.language()) {
    case QLocale::English:
        qtTranslator.load(QString());
        appTranslator.load(QString());
        break;
    case QLocale::Polish:
        qtTranslator.load(QStringLiteral(":/Zevra/qt_pl"));
        appTranslator.load(QStringLiteral(":/Zevra/zevra_pl"));
        break;
    default:
        if (!path.isEmpty()) {
            const QString language = newLocale.name().section(QLatin1Char('_'), 0, 0);
            LoadTranslation(qtTranslator, m_qtTranslation,
                { QFileInfo(path).canonicalPath() + QLatin1String("/qt_") + language + QLatin1String(".qm") });
            if (!LoadTranslation(appTranslator, m_appTranslation, { path }))
                qCWarning(lcSettings) << "Cannot load the translation" << path;
        } else {
            // Translation files are looked for beside the program, in its
            // installation and in the settings folder; never in the current
            // folder, which anyone may have chosen for us.
            const QStringList folders = {
                ApplicationDir(),
                InstalledTranslationsFolder(),
                QFileInfo(GetSettingsFile(QStringLiteral("settings.ini"))).absolutePath(),
            };
            const QString name = newLocale.name();
            QStringList qtFiles;
            QStringList appFiles;
            for (const QString &folder : folders) {
                qtFiles << TranslationCandidates(folder, QLatin1String("qt_") + name);
                appFiles << TranslationCandidates(folder, QLatin1String("zevra_") + name);
            }
            LoadTranslation(qtTranslator, m_qtTranslation, qtFiles);
            LoadTranslation(appTranslator, m_appTranslation, appFiles);
        }
        break;
    }
    locale = newLocale;
    // Figures are written the language's way too: a size's decimal mark
    // changes with the words around it.
    QLocale::setDefault(newLocale);
    m_sizeUnits.clear();
    m_noBytes.clear();
}

bool Tools::LoadTranslation(QTranslator &translator, QByteArray &held, const QStringList &files)
{
    for (const QString &file : files) {
        QByteArray bytes = ReadBesideFile(file);
        const auto *data = reinterpret_cast<const uchar *>(bytes.constData());
        if (!bytes.isEmpty() && translator.load(data, bytes.size(), QFileInfo(file).absolutePath())) {
            // The translator reads its texts where they lie, for as long as
            // it holds them.
            held = std::move(bytes);
            return true;
        }
    }
    translator.load(QString());
    held.clear();
    return false;
}

QByteArray Tools::ReadBesideFile(const QString &file)
{
    QString refusal;
    const int fd = OpenBesideFile(file, BesideOwner::UserOrRoot, &refusal);
    if (fd < 0) {
        if (!refusal.isEmpty() && FirstRefusal(file))
            qCWarning(lcSettings) << "Not reading" << file << ":" << refusal;
        return QByteArray();
    }
    // Read from what was checked: opened again by its name, the file could
    // be another by then.
    QFile opened;
    opened.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle);
    return opened.readAll();
}

QString Tools::MakePrivateFolder(const QString &folder)
{
    // Made private from the start, not tightened afterwards: whichever of
    // the program's files comes first (the settings, the queue, a receipt)
    // makes the folders it needs.
    QStringList missing;
    for (QString path = QDir::cleanPath(QDir::fromNativeSeparators(folder)); !QFileInfo(path).isDir();) {
        missing.prepend(path);
        const QString parent = QFileInfo(path).absolutePath();
        if (parent == path)
            break;
        path = parent;
    }
    for (const QString &path : qAsConst(missing)) {
        if (::mkdir(QFile::encodeName(path).constData(), S_IRWXU) != 0 && !(errno == EEXIST && QFileInfo(path).isDir()))
            return QStringLiteral("cannot create %1: %2").arg(path, qt_error_string(errno));
    }
    return QString();
}

QString Tools::InstalledTranslationsFolder() const
{
    return QDir::cleanPath(ApplicationDir() + QLatin1Char('/') + QLatin1String(ZEVRA_TRANSLATIONS_FROM_PROGRAM));
}

void Tools::SetupProxy()
{
    QNetworkProxy proxy;
    const bool enabled = SettingKeys::ProxyEnabled.value().toBool();
    const int type = SettingKeys::ProxyType.value().toInt();
    proxy.setType(!enabled ? QNetworkProxy::NoProxy
            : type == 1    ? QNetworkProxy::HttpProxy
                           : QNetworkProxy::Socks5Proxy);
    proxy.setHostName(SettingKeys::ProxyHost.value().toString());
    proxy.setPort(quint16(SettingKeys::ProxyPort.value().toInt()));
    if (SettingKeys::ProxyAuth.value().toBool()) {
        proxy.setUser(SettingKeys::ProxyUsername.value().toString());
        proxy.setPassword(SettingKeys::ProxyPassword.value().toString());
    }
    QNetworkProxy::setApplicationProxy(proxy);
}
