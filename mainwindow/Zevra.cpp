#include "Zevra.h"

#include "core/Global.h"
#include "core/ServiceConfig.h"
#include "core/Tools.h"
#include "core/UserAuth.h"

#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSettings>

#include <memory>

Zevra::Zevra(QWidget *parent, Qt::WindowFlags flags)
    : QMainWindow(parent, flags)
{
    setWindowTitle(QStringLiteral("Zevra"));
    if (!LogIn()) {
        Global::ProgramState.startupAborted = true;
        setDisabled(true);
        return;
    }
    if (Global::NewestVersion > ZevraHostPacket::ProgramVersion)
        SelfUpdate();
}

bool Zevra::LogIn()
{
    const QString stored = Tools::instance()->Settings()->value(QStringLiteral("Main/UserData"), QString()).toString();
    if (!stored.isEmpty()) {
        UserAuth auth(stored);
        if (!auth.login.isEmpty() && !auth.password.isEmpty()) {
            const ZevraHostClient::LoginStatus status = WaitForLogin(auth);
            if (status == ZevraHostClient::ConnectionError)
                return false;
            if (status == ZevraHostClient::LoggedIn)
                return true;
        }
    }
    // A refused stored account falls back to the anonymous one; a reconnection
    // meanwhile must not log in silently with the refused one.
    Global::InternalUserData.clear();
    UserAuth anonymous(ServiceConfig::AnonymousLogin(), ServiceConfig::AnonymousPassword());
    return WaitForLogin(anonymous) == ZevraHostClient::LoggedIn;
}

ZevraHostClient::LoginStatus Zevra::WaitForLogin(UserAuth &auth)
{
    QEventLoop loop;
    bool done = false;
    connect(&auth, &UserAuth::loginStatus, &loop, [&] {
        done = true;
        loop.quit();
    });
    auth.Login();
    if (!done)
        loop.exec();
    return auth.status;
}

void Zevra::SelfUpdate()
{
    const QString file = Tools::instance()->FixPath(Tools::instance()->ApplicationDir()) + QLatin1String("Zevra_new-v")
        + QString::number(double(Global::NewestVersion), 'g', 6);
    if (QFile::exists(file)) {
        QFile::remove(file + QLatin1String("_old"));
        QFile::rename(file, file + QLatin1String("_old"));
    }
    QFile program(file);
    if (!program.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        setDisabled(true);
        return;
    }

    QNetworkAccessManager manager;
    std::unique_ptr<QNetworkReply> reply(
        manager.get(QNetworkRequest(ServiceConfig::WebPage(QStringLiteral("/updates/Zevra-mac")))));
    QEventLoop loop;
    connect(reply.get(), &QNetworkReply::readyRead, &loop, [&] { program.write(reply->readAll()); });
    connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    program.write(reply->readAll());
    program.close();

    // A failed download is never started as the program: the start goes on
    // with this version.
    if (reply->error() != QNetworkReply::NoError
        || reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() != 200 || program.size() == 0
        || program.error() != QFileDevice::NoError) {
        program.remove();
        return;
    }

    Global::ProgramState.startupAborted = true;
    setDisabled(true);
    program.setPermissions(
        QFileDevice::ExeOwner | QFileDevice::ExeUser | QFileDevice::ExeGroup | QFileDevice::ExeOther);
    Tools::instance()->StartProcess(file, { QStringLiteral("update"), QCoreApplication::applicationFilePath() });
}

void Zevra::ProcessMessage(const QString &) { }

void Zevra::AddDownloadTask(const QString &, const QString &, bool) { }
