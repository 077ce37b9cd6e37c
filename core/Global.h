/*
 * Declares the program-wide state reached through namespace Global: the logged-in user's account
 * record with its flag words, the two ads and the popup timing, the newest version number, a
 * string of internal user data, and counters and flags about the program's run. Every type here is
 * a plain struct whose members start at zero, false or empty, with one instance of each defined in
 * Global.cpp.
 */
#pragma once

#include <QByteArray>
#include <QDate>
#include <QString>

// The logged-in user's record, filled by the login answer.
struct Account
{
    enum AccountFlag : quint32 {
        TransferExhausted = 0x01,
        Premium = 0x02,
        NoAccountPages = 0x04,
    };
    enum PermissionFlag : quint32 {
        MayDownload = 0x01,
        MayUpload = 0x02,
        Moderator = 0x04,
    };

    qint32 id = 0;
    QString login;
    QByteArray hardwareHash;
    QDate expiryDate;
    qint64 transfer = 0;
    qint32 points = 0;
    quint32 accountFlags = 0;
    quint32 permissionFlags = 0;
    qint64 moderatorValue = 0;
    qint64 maxUploadSize = 0;
    QString email;
};

struct Ad
{
    QString url;
    quint16 id = 0;
    qint16 width = 0;
    qint16 height = 0;
    quint8 type = 0;
};

struct AdFactoryStruct
{
    Ad toolbarAd;
    Ad popupAd;
    qint32 popupInterval = 0;
    bool popupAtStart = false;
};

struct ProgramStateStruct
{
    int downloadsDone = 0;
    int uploadsDone = 0;
    bool shutdownActionRunning = false;
    bool quitting = false;
    bool startupAborted = false;
};

namespace Global {
extern Account UserAccount;
extern AdFactoryStruct AdFactory;
extern float NewestVersion;
extern QString InternalUserData;
extern ProgramStateStruct ProgramState;
} // namespace Global
