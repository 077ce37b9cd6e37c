// The questions, links, clipboard, file icons and palettes: the helpers that
// need the desktop and its widgets.
#include "DesktopTools.h"

#include "core/Logging.h"
#include "core/ServiceConfig.h"
#include "core/SettingKeys.h"
#include "core/Singleton.h"
#include "core/UserAuth.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDesktopServices>
#include <QDialog>
#include <QDir>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTabBar>
#include <QTemporaryFile>
#include <QUrl>
#include <QUrlQuery>
#include <QVBoxLayout>

// The instance lives in a Singleton held in a function-local static, made on the first call.
DesktopTools *DesktopTools::instance()
{
    static Singleton<DesktopTools> tools;
    return tools.Get();
}

bool DesktopTools::Question(
    const QString &title, const QString &text, bool warning, bool showCheckBox, int mode, bool yesByDefault)
{
    // The remembered answer is keyed by the title's hash with seed 0, so every question with the
    // same title shares it. A question answered before returns Yes without showing anything.
    const uint question = qHash(title, 0);
    if (SettingKeys::QuestionAnswered.value(question).toBool())
        return true;

    QDialog dialog(nullptr,
        Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    auto *layout = new QVBoxLayout(&dialog);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // The upper band is painted white through its own palette, whatever the application palette
    // is.
    auto *upper = new QWidget(&dialog);
    QPalette white = upper->palette();
    white.setColor(QPalette::All, QPalette::Window, Qt::white);
    upper->setPalette(white);
    upper->setAutoFillBackground(true);
    auto *upperLayout = new QHBoxLayout(upper);
    upperLayout->setContentsMargins(0, 0, 15, 15);
    upperLayout->setSpacing(0);
    const QString picture = warning ? QStringLiteral(":/Zevra/warning") : QStringLiteral(":/Zevra/question_big");
    const QString icon = warning ? QStringLiteral(":/Zevra/warning") : QStringLiteral(":/Zevra/icon");
    auto *pictureLabel = new QLabel(upper);
    pictureLabel->setFixedSize(76, 76);
    pictureLabel->setAlignment(Qt::AlignCenter);
    pictureLabel->setPixmap(QIcon(picture).pixmap(48, 48));
    auto *textLabel = new QLabel(text, upper);
    textLabel->setObjectName(QStringLiteral("questionText"));
    // Links in the text go through OpenLink's scheme check instead of straight to the desktop.
    textLabel->setOpenExternalLinks(false);
    QObject::connect(
        textLabel, &QLabel::linkActivated, textLabel, [](const QString &link) { instance()->OpenLink(link); });
    upperLayout->addWidget(pictureLabel);
    upperLayout->addWidget(textLabel);

    auto *lower = new QWidget(&dialog);
    lower->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto *lowerLayout = new QHBoxLayout(lower);
    lowerLayout->setContentsMargins(15, 15, 15, 15);
    lowerLayout->setSpacing(10);
    QCheckBox *dontAsk = nullptr;
    if (showCheckBox) {
        dontAsk = new QCheckBox(tr("Don't ask again"), lower);
        lowerLayout->addWidget(dontAsk);
    }
    lowerLayout->addStretch();
    auto *yes = new QPushButton(tr("&Yes"), lower);
    auto *no = new QPushButton(tr("&No"), lower);
    (yesByDefault ? yes : no)->setDefault(true);
    lowerLayout->addWidget(yes);
    lowerLayout->addWidget(no);
    QObject::connect(yes, &QPushButton::clicked, &dialog, &QDialog::accept);
    QObject::connect(no, &QPushButton::clicked, &dialog, &QDialog::reject);

    layout->addWidget(upper);
    layout->addWidget(lower);
    dialog.setWindowIcon(QIcon(icon));
    dialog.setWindowTitle(title);
    dialog.adjustSize();

    // Only a Yes with the box ticked is remembered; a No, or closing the window, means the
    // question is asked again next time.
    const bool answer = dialog.exec() == QDialog::Accepted;
    if (answer && dontAsk && dontAsk->isChecked()) {
        // In mode 1 the tick switches off the AskBeforeClose setting instead of storing an answer
        // under this title.
        if (mode == 1)
            SettingKeys::AskBeforeClose.setValue(false);
        else
            SettingKeys::QuestionAnswered.setValue(question, true);
    }
    return answer;
}

void DesktopTools::OpenLink(const QString &link)
{
    QUrl url(link);
    // Links come from texts a translation may carry: only web pages and mail
    // go to the desktop, never files, shares or other programs' schemes.
    static const QStringList opened = { QStringLiteral("http"), QStringLiteral("https"), QStringLiteral("mailto") };
    if (!opened.contains(url.scheme(), Qt::CaseInsensitive)) {
        qCWarning(lcDialogs) << "Not opening a link of the scheme" << url.scheme();
        return;
    }
    // A payment page is recognised by either page name anywhere in the link. The login guid is
    // added only when the scheme and host also match the configured site, with the host compared
    // without regard to case.
    const QUrl site = ServiceConfig::WebSite();
    const bool paymentPage
        = link.contains(QLatin1String("platnosci.html")) || link.contains(QLatin1String("payments.html"));
    // The guid logs the browser in to the account: it only goes to the service's own site.
    if (paymentPage && url.scheme() == site.scheme() && url.host().compare(site.host(), Qt::CaseInsensitive) == 0) {
        QUrlQuery query(url);
        // Any guid already in the query is removed first, so the link carries exactly one fresh
        // value.
        query.removeAllQueryItems(QStringLiteral("guid"));
        query.addQueryItem(
            QStringLiteral("guid"), QString::fromLatin1(QUrl::toPercentEncoding(UserAuth::GenerateCookie())));
        url.setQuery(query);
    }
    QDesktopServices::openUrl(url);
}

void DesktopTools::CopyToClipboard(const QString &text)
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    // The blocker lasts to the end of the function, so the signals that setText emits are
    // suppressed.
    const QSignalBlocker blocker(clipboard);
    clipboard->setText(text, QClipboard::Clipboard);
}

bool DesktopTools::OpenDir(const QString &path)
{
    if (QDesktopServices::openUrl(QUrl::fromLocalFile(path)))
        return true;
    // If the path itself cannot be opened, its parent folder is opened instead: "/home/u/dl/a.zip"
    // is cleaned and gives "/home/u/dl".
    const QString parent = QFileInfo(QDir::cleanPath(QDir::fromNativeSeparators(path))).absolutePath();
    return QDesktopServices::openUrl(QUrl::fromLocalFile(parent));
}

QIcon DesktopTools::GetFileIcon(const QString &name, bool typeOnly)
{
    QFileIconProvider provider;
    // Only a name that holds a separator of either kind and names an existing file gets that
    // file's own icon.
    if (!typeOnly && (name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\'))) && QFileInfo::exists(name))
        return provider.icon(QFileInfo(name));
    if (typeOnly)
        return QIcon();

    // A dotted name gives its lower-cased suffix, and a bare name is taken whole with its case
    // kept: "Film.MKV" gives ".mkv" and "zip" gives ".zip".
    const QString extension
        = QLatin1Char('.') + (name.contains(QLatin1Char('.')) ? QFileInfo(name).suffix().toLower() : name);
    // A type's icon costs a sample file and an image read: many downloads
    // pasted at once share few types.
    const auto known = m_typeIcons.constFind(extension);
    if (known != m_typeIcons.cend())
        return known.value();
    // The X's of the template become random characters and the extension stays, so the provider
    // sees a real file of that type. QTemporaryFile removes the file when sample goes out of
    // scope.
    QTemporaryFile sample(QDir::tempPath() + QLatin1String("/XXXXXXXXXXXX") + extension);
    if (!sample.open())
        return QIcon();
    const QIcon icon = provider.icon(QFileInfo(sample.fileName()));
    // Names come from outside: odd types must not grow the cache without end.
    if (m_typeIcons.size() >= MaxTypeIcons)
        m_typeIcons.clear();
    m_typeIcons.insert(extension, icon);
    return icon;
}

void DesktopTools::UpdateWidgets(const QPalette &palette)
{
    const bool systemTabs = SettingKeys::SystemTabs.value().toBool();
    // Entries whose widget was destroyed read as null through QPointer and are erased along the
    // way.
    for (auto it = widgets.begin(); it != widgets.end();) {
        QWidget *widget = *it;
        if (!widget) {
            it = widgets.erase(it);
            continue;
        }
        widget->setPalette(palette);
        if (systemTabs && qobject_cast<QTabBar *>(widget))
            widget->setStyleSheet(QString());
        if (widget->objectName() == QLatin1String("SmallMenu"))
            widget->adjustSize();
        // Setting the same style sheet again makes Qt re-polish the widget, so it picks up the new
        // palette.
        widget->setStyleSheet(widget->styleSheet());
        ++it;
    }
}

void DesktopTools::ModifyPalette(const QPalette &base, int m, bool)
{
    // Every role is an opaque grey, with its level clamped to 0 to 255.
    const auto grey = [](int value) {
        const int v = qBound(0, value, 255);
        return QBrush(QColor(v, v, v, 255));
    };
    // Text turns light on dark backgrounds and dark on light ones. m = 0 gives a window of 89 and
    // text of 233; m = 60 gives a window of 149 and text of 23; m = 200 gives a window of 289,
    // which is clamped to 255.
    const int text = m < 51 ? m + 233 : 23;
    QPalette palette(base);
    palette.setBrush(QPalette::All, QPalette::Window, grey(m + 89));
    palette.setBrush(QPalette::All, QPalette::WindowText, grey(text));
    palette.setBrush(QPalette::All, QPalette::ButtonText, grey(text));
    // The Text role darkens slowly as m grows, by integer division: m = 60 gives 24.
    palette.setBrush(QPalette::All, QPalette::Text, grey(30 - m / 10));
    palette.setBrush(QPalette::All, QPalette::Button, grey(m + 98));
    palette.setBrush(QPalette::All, QPalette::Base, grey(m + 166));
    palette.setBrush(QPalette::All, QPalette::AlternateBase, grey(m + 186));
    palette.setBrush(QPalette::All, QPalette::Light, grey(m + 124));
    palette.setBrush(QPalette::All, QPalette::Midlight, grey(m + 103));
    palette.setBrush(QPalette::All, QPalette::Dark, grey(m + 38));
    palette.setBrush(QPalette::All, QPalette::Mid, grey(m + 22));
    palette.setBrush(QPalette::All, QPalette::Shadow, grey(m + 10));
    // The highlight keeps one fixed colour, whatever m is.
    palette.setBrush(QPalette::All, QPalette::Highlight, QBrush(QColor(229, 168, 0)));
    QApplication::setPalette(palette);
    // An application style sheet would draw over the new palette, so it is cleared.
    if (qApp && !qApp->styleSheet().isEmpty())
        qApp->setStyleSheet(QString());
    UpdateWidgets(palette);
}
