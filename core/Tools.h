#pragma once

#include <QCoreApplication>
#include <QList>
#include <QLocale>
#include <QSet>
#include <QSettings>
#include <QStringList>
#include <QTranslator>

#include <optional>

// The colour helpers below need no more than this name, so the crypto,
// settings and transfer files that include Tools get no widget headers.
class QColor;
template<typename T>
class Singleton;

// Process-wide utilities: the shared settings store, the translators, and
// text helpers for sizes and times. One instance, never destroyed.
class Tools
{
    Q_DECLARE_TR_FUNCTIONS(Tools)

public:
    static Tools *instance();

    // Settings store: the shared object, never null. A reload makes it anew
    // in the same place, on the file GetSettingsFile names then, so that a
    // pointer a caller holds stays valid and reaches the file now in use.
    QSettings *Settings(bool reload = false);
    // Writes what is pending and closes the store; the next Settings()
    // opens it again.
    void CloseSettings();
    bool SettingsOpen() const;
    // "settings.ini" or "tasks.bin" beside the program when that is this
    // user's own private file there, else in the per-user data folder.
    QString GetSettingsFile(const QString &name);
    QString FixPath(QString path);
    QString AppPath(const QString &path, bool trailingSeparator);
    // Where new downloads go unless told otherwise: "Main/DownloadsFolder",
    // else the default below.
    QString DownloadsFolder();
    // Where upload receipts go: "Main/UploadsFolder", else the default below.
    QString UploadsFolder();
    // "Downloads" and "Uploads" beside the program in a portable copy; else,
    // for an installed program, the user's download folder and "Uploads" in
    // the user's data folder.
    QString DefaultDownloadsFolder();
    QString DefaultUploadsFolder();
    // A copy that keeps its downloads, uploads and updates in its own folder:
    // one the user may write that is not an installation's, which has the
    // installation's data folder ("../share/zevra") beside it.
    bool IsPortable() const;

    // The folder the executable lives in. Tests point it elsewhere so that
    // a portable "settings.ini" can be tried without touching the build tree.
    QString ApplicationDir() const;
    void SetApplicationDir(const QString &dir);

    // Text, size and time helpers
    QString ReadableSize(qint64 bytes);
    qint64 FromReadableSize(const QString &text);
    QString ReadableTime(qint64 seconds);
    int FromReadableTime(const QString &text);
    int Random(int low, int high);
    QString GenerateFileName();
    QString CleanFilename(QString name);
    QString Rot13(QString text);
    static constexpr char16_t Rot13(char16_t c)
    {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))
            return char16_t((c & 31) <= 13 ? c + 13 : c - 13);
        return c;
    }
    int GetRandNonNumber();
    QByteArray AESEncrypt(QByteArray data, const QString &keyText);
    QColor ColorBlend(const QColor &first, const QColor &second, double ratio);
    QColor ColorOverlay(const QColor &base, const QColor &blend);
    QColor ColorSoftLight(const QColor &base, const QColor &blend);

    // The helpers that need the desktop are DesktopTools' (core/DesktopTools.h).
    bool StartProcess(const QString &program, const QStringList &arguments, qint64 *pid = nullptr);

    // Languages and proxy
    // Translation files are read with ReadBesideFile. Numbers are then
    // written as `locale` writes them (QLocale's default).
    void LoadLanguage(const QLocale &locale, const QString &path);
    // The bytes of a file the program reads from its own folder, its
    // installation or the settings folder; empty when there is none or when
    // it may not be used (said once in the log): it must be a regular file of
    // this user or root, not a link, that no one else may write.
    QByteArray ReadBesideFile(const QString &file);
    // Where an installed program keeps its translation files: the data
    // folder of its installation, found from the program's folder.
    QString InstalledTranslationsFolder() const;
    // Makes `folder`, and every folder above it that is missing, readable by
    // the user only; an existing folder is left as it is. Why it could not,
    // or an empty text.
    static QString MakePrivateFolder(const QString &folder);
    void SetupProxy();

    QTranslator qtTranslator;
    QTranslator appTranslator;
    QLocale locale;

private:
    // Loads the first of `files` that may be used and reads as a translation
    // into `translator`, its bytes into `held`; else empties both.
    bool LoadTranslation(QTranslator &translator, QByteArray &held, const QStringList &files);
    // True the first time a file passed over is named: it is said once.
    bool FirstRefusal(const QString &file);
    static QString UserFolder(const QString &path);
    Tools() = default;
    ~Tools();
    Q_DISABLE_COPY(Tools)
    friend class Singleton<Tools>;

    std::optional<QSettings> m_settings;
    QString m_applicationDir;
    QStringList m_sizeUnits;
    // What ReadableSize gives for no bytes under that locale: every idle
    // transfer row shows it twice, and a queue holds thousands.
    QString m_noBytes;
    QLocale m_noBytesLocale;
    // Files beside the program already refused in the log.
    QSet<QString> m_refusedBesideFiles;
    // The bytes of the loaded translation files, which the translators read
    // in place.
    QByteArray m_qtTranslation;
    QByteArray m_appTranslation;
};
