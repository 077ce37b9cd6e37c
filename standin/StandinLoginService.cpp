#include "StandinLoginService.h"

#include "core/WireFormat.h"
#include "standin/StandinCipher.h"
#include "standin/StandinHostServer.h"
#include "standin/StandinLog.h"

#include <QDataStream>

#include <limits>

namespace {
const qint8 LoginCommand = 1;
const qint8 LoggedIn = 1;
const qint8 UnknownUser = 4;
const qint8 WrongPassword = 5;
const quint8 PremiumFlag = 0x02;

void WriteAd(QDataStream &out, const StandinLoginService::AdRecord &ad)
{
    out << ad.url << ad.id << ad.width << ad.height << ad.type;
}
} // namespace

StandinLoginService::StandinLoginService(StandinHostServer *server)
    : QObject(server)
    , m_server(server)
{
    server->SetHandler(LoginCommand, [this](const StandinHostRequest &request) { Answer(request); });
}

void StandinLoginService::AddAccount(const QString &login, const AccountRecord &account)
{
    m_accounts.insert(login, account);
    m_server->accountPasswords.insert(account.id, account.password);
}

void StandinLoginService::Answer(const StandinHostRequest &request)
{
    LoginRecord login;
    QDataStream in(request.body);
    in.setVersion(WireStreamVersion);
    in >> login.login >> login.password >> login.hardwareHash;
    login.accountId = request.accountId;
    logins << login;

    AccountRecord account;
    // An unknown login gets status 4 and a default AccountRecord, and a known login with the wrong
    // password gets 5. Otherwise the account's own status is used. A forcedStatus of 0 or more
    // overrides all three.
    qint8 status = UnknownUser;
    if (m_accounts.contains(login.login)) {
        account = m_accounts.value(login.login);
        status = account.password == login.password ? account.status : WrongPassword;
    }
    if (forcedStatus >= 0)
        status = forcedStatus;

    qCInfo(lcStandin) << "host: login of" << login.login << "answered with status" << status;
    m_server->Answer(request, AnswerFields(status, account));
    emit loginAnswered();
}

QByteArray StandinLoginService::AnswerFields(qint8 status, const AccountRecord &account) const
{
    QByteArray fields;
    QDataStream out(&fields, QIODevice::WriteOnly);
    out.setVersion(WireStreamVersion);
    out << qint8(0) << double(newestVersion) << status << answerVersion;
    // Older answers carry the date as a 4-byte day number, 0 for none.
    const bool oldForm = quint8(answerVersion) <= 2;
    // The cast to quint8 makes a negative answerVersion count as new: -1 becomes 255 and takes the
    // 8-byte form, where a missing date is written as the lowest qint64.
    out << account.id;
    if (oldForm)
        out << quint32(account.expiryDate.isValid() ? account.expiryDate.toJulianDay() : 0);
    else
        out << qint64(
            account.expiryDate.isValid() ? account.expiryDate.toJulianDay() : std::numeric_limits<qint64>::min());
    out << account.transfer << account.points << account.accountFlags << account.permissionFlags
        << account.moderatorValue << account.maxUploadSize << account.email << message << ServerBlock(fileServers)
        << freeDownloadLimit << freeUploadLimit;
    // The ad block follows only a successful login to an account without the premium bit; for
    // example, accountFlags 0x03 gets no ads.
    if (status == LoggedIn && !(account.accountFlags & PremiumFlag)) {
        out << qint8(0) << qint8(0);
        WriteAd(out, toolbarAd);
        out << qint8(0);
        WriteAd(out, popupAd);
        out << popupInterval << popupAtStart;
    }
    // Chopping more bytes than the answer holds leaves it empty.
    fields.chop(cutAnswer);
    return fields;
}

QByteArray StandinLoginService::ServerBlock(const QList<FileServer> &servers)
{
    QByteArray block;
    QDataStream out(&block, QIODevice::WriteOnly);
    out.setVersion(WireStreamVersion);
    // The block starts with one zero byte and carries no count, so an empty list gives just that
    // single byte. Each server's address and space query are converted to Latin-1 before sealing.
    out << qint8(0);
    for (const FileServer &server : servers) {
        out << server.id << StandinCipher::Seal(server.address.toLatin1())
            << StandinCipher::Seal(server.spaceQuery.toLatin1()) << server.uploadEnabled << server.downloadEnabled
            << server.uploadLimit << server.downloadLimit << server.freeSpace;
    }
    return block;
}
