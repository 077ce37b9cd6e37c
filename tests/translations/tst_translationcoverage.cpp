// The Polish translation: every text of the program's sources and forms has
// a finished translation with the same placeholders, and Qt's own dialogs and
// menus that the program shows speak Polish too.

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QInputDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMutex>
#include <QMutexLocker>
#include <QPlainTextEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSet>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <QTextEdit>
#include <QTimeEdit>
#include <QTimer>
#include <QXmlStreamReader>

#include <functional>

#include "core/Tools.h"
#include "support/TestDataFolder.h"

namespace {

struct Message
{
    QString context;
    QString source;
    QString comment; // tells apart two uses of one source text
    bool numerus = false; // one translation per plural form
    QStringList translations; // one, or one per plural form
    bool finished = false;
};

// The text of the current element; lupdate writes a control character such
// as a carriage return as <byte value="xd"/>.
QString readText(QXmlStreamReader &xml)
{
    QString text;
    const QString element = xml.name().toString();
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isCharacters()) {
            text += xml.text();
        } else if (xml.isStartElement() && xml.name() == QLatin1String("byte")) {
            const QString value = xml.attributes().value(QLatin1String("value")).toString();
            text += value.startsWith(QLatin1Char('x')) ? QChar(value.midRef(1).toUInt(nullptr, 16))
                                                       : QChar(value.toUInt());
        } else if (xml.isEndElement() && xml.name() == element) {
            break;
        }
    }
    return text;
}

QList<Message> readTs(const QString &path)
{
    QList<Message> messages;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return messages;
    QXmlStreamReader xml(&file);
    QString context;
    Message message;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement())
            continue;
        const QStringRef name = xml.name();
        if (name == QLatin1String("name")) {
            context = xml.readElementText();
        } else if (name == QLatin1String("message")) {
            message = Message();
            message.context = context;
            message.numerus = xml.attributes().value(QLatin1String("numerus")) == QLatin1String("yes");
        } else if (name == QLatin1String("source")) {
            message.source = readText(xml);
        } else if (name == QLatin1String("comment")) {
            message.comment = readText(xml);
        } else if (name == QLatin1String("translation")) {
            const QStringRef type = xml.attributes().value(QLatin1String("type"));
            message.finished = type.isEmpty();
            // Obsolete and vanished texts are not compiled in.
            const bool used = type != QLatin1String("obsolete") && type != QLatin1String("vanished");
            if (message.numerus) {
                while (!xml.atEnd() && !(xml.isEndElement() && xml.name() == QLatin1String("translation"))) {
                    xml.readNext();
                    if (xml.isStartElement() && xml.name() == QLatin1String("numerusform"))
                        message.translations << readText(xml);
                }
            } else {
                const QString text = readText(xml);
                if (!text.isEmpty())
                    message.translations << text;
            }
            if (used)
                messages << message;
        }
    }
    if (xml.hasError())
        qWarning() << path << xml.lineNumber() << xml.errorString();
    return messages;
}

// %1 to %99 and %n, each counted once: a translation may repeat one.
QSet<QString> placeholders(const QString &text)
{
    static const QRegularExpression pattern(QStringLiteral("%L?(n|[1-9][0-9]?)"));
    QSet<QString> found;
    for (auto it = pattern.globalMatch(text); it.hasNext();)
        found.insert(it.next().captured(1));
    return found;
}

// "&x" marks an accelerator; "&&" is a plain ampersand. Rich texts hold
// entities, not accelerators.
bool hasAccelerator(const QString &text)
{
    if (text.contains(QLatin1Char('<')))
        return false;
    static const QRegularExpression pattern(QStringLiteral("(^|[^&])&[^&\\s]"));
    return pattern.match(text).hasMatch();
}

// Answers nothing itself and remembers every text Qt looks up while a dialog
// or a menu is built, so that the test sees what Qt shows.
class RecordingTranslator : public QTranslator
{
public:
    QString translate(const char *context, const char *sourceText, const char *disambiguation, int n) const override
    {
        Q_UNUSED(n)
        QMutexLocker lock(&mutex);
        asked.insert({ QString::fromUtf8(context), QString::fromUtf8(sourceText), QString::fromUtf8(disambiguation) });
        return QString();
    }
    bool isEmpty() const override { return false; }

    struct Text
    {
        QString context;
        QString source;
        QString disambiguation;
        bool operator==(const Text &other) const
        {
            return context == other.context && source == other.source && disambiguation == other.disambiguation;
        }
    };
    // The file dialog's model asks from its own thread too.
    mutable QMutex mutex;
    mutable QSet<Text> asked;
};

uint qHash(const RecordingTranslator::Text &text, uint seed = 0)
{
    return qHash(text.context, seed) ^ qHash(text.source, seed) ^ qHash(text.disambiguation, seed);
}

// A context menu that the widget runs itself (exec) is closed as soon as it
// shows.
void closePopupSoon()
{
    QTimer::singleShot(0, [] {
        if (QWidget *popup = QApplication::activePopupWidget())
            popup->close();
    });
}

void openContextMenu(QWidget *widget)
{
    widget->show();
    closePopupSoon();
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), widget->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(widget, &event);
}

// Qt's own file dialog (the one used where the desktop offers none), on a
// folder with a file and a subfolder, painted so that every column's texts
// are asked for.
void showFileDialog(QFileDialog *dialog)
{
    QTemporaryDir folder;
    QDir(folder.path()).mkdir(QStringLiteral("sub"));
    QFile file(folder.filePath(QStringLiteral("a.x")));
    file.open(QIODevice::WriteOnly);
    file.write("data");
    file.close();
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setDirectory(folder.path());
    dialog->show();
    auto *model = dialog->findChild<QFileSystemModel *>();
    QElapsedTimer timer;
    timer.start();
    while (model && model->rowCount(model->index(folder.path())) < 1 && timer.elapsed() < 5000)
        QTest::qWait(20);
    dialog->grab();
}

} // namespace

Q_DECLARE_METATYPE(std::function<void()>)

class TranslationCoverageTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void everyTextHasPolish();
    void qtShowsPolish_data();
    void qtShowsPolish();

private:
    TestDataFolder folder;
    Tools *tools = nullptr;
};

void TranslationCoverageTest::initTestCase()
{
    tools = Tools::instance();
    QCoreApplication::installTranslator(&tools->qtTranslator);
    QCoreApplication::installTranslator(&tools->appTranslator);
    tools->LoadLanguage(QLocale(QLocale::Polish, QLocale::Poland), QString());
    QVERIFY(!tools->qtTranslator.isEmpty());
    QVERIFY(!tools->appTranslator.isEmpty());
}

// lupdate extracts the texts of today's sources and forms and merges them
// into a copy of zevra_pl.ts; a text that is new, changed or only half
// translated is listed.
void TranslationCoverageTest::everyTextHasPolish()
{
    QTemporaryDir work;
    QVERIFY(work.isValid());
    const QString ts = work.filePath(QStringLiteral("zevra_pl.ts"));
    QVERIFY(QFile::copy(QStringLiteral(ZEVRA_SOURCE_DIR "/resources/translations/zevra_pl.ts"), ts));
    QFile::setPermissions(ts, QFile::ReadOwner | QFile::WriteOwner);

    QStringList arguments = { QStringLiteral("-silent"), QStringLiteral("-locations"), QStringLiteral("none"),
        QStringLiteral("-no-obsolete") };
    const QStringList folders = QStringLiteral(ZEVRA_PROGRAM_FOLDERS).split(QLatin1Char(','));
    for (const QString &folder : folders)
        arguments << QStringLiteral(ZEVRA_SOURCE_DIR "/") + folder;
    arguments << QStringLiteral("-ts") << ts;
    QProcess lupdate;
    lupdate.start(QStringLiteral(ZEVRA_LUPDATE), arguments);
    QVERIFY2(lupdate.waitForFinished(120000), qPrintable(lupdate.errorString()));
    QCOMPARE(lupdate.exitStatus(), QProcess::NormalExit);
    // Its warnings mean texts it could not place, such as tr() in a class
    // without Q_OBJECT, whose context differs at run time.
    const QString warnings = QString::fromLocal8Bit(lupdate.readAllStandardError()).trimmed();
    QVERIFY2(warnings.isEmpty(), qPrintable(warnings));
    QCOMPARE(lupdate.exitCode(), 0);

    // lupdate brings a vanished text back when it is found again; the
    // program's file must hold it as it stands, or it is not compiled in.
    QSet<QStringList> committed;
    const QList<Message> ownMessages = readTs(QStringLiteral(ZEVRA_SOURCE_DIR "/resources/translations/zevra_pl.ts"));
    for (const Message &m : ownMessages)
        committed.insert({ m.context, m.source, m.comment });

    const QList<Message> messages = readTs(ts);
    QVERIFY(messages.size() > 100);
    QStringList faults;
    for (const Message &m : messages) {
        QString fault;
        const bool empty = m.translations.isEmpty()
            || std::any_of(
                m.translations.cbegin(), m.translations.cend(), [](const QString &t) { return t.isEmpty(); });
        if (!committed.contains({ m.context, m.source, m.comment })) {
            fault = QStringLiteral("missing, or kept as vanished and so not compiled in");
        } else if (!m.finished || empty) {
            fault = QStringLiteral("no finished translation");
        } else {
            const QSet<QString> wanted = placeholders(m.source);
            for (const QString &t : m.translations) {
                if (placeholders(t) != wanted)
                    fault = QStringLiteral("other placeholders: \"%1\"").arg(t);
                else if (hasAccelerator(m.source) != hasAccelerator(t))
                    fault = QStringLiteral("accelerator differs: \"%1\"").arg(t);
            }
        }
        if (!fault.isEmpty())
            faults << QStringLiteral("%1 \"%2\"%3: %4")
                          .arg(m.context, m.source,
                              m.comment.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(m.comment), fault);
    }
    QVERIFY2(faults.isEmpty(),
        qPrintable(QStringLiteral("%1 text(s) in resources/translations/zevra_pl.ts:\n").arg(faults.size())
            + faults.join(QLatin1Char('\n'))));
}

void TranslationCoverageTest::qtShowsPolish_data()
{
    QTest::addColumn<std::function<void()>>("show");

    QTest::newRow("message box") << std::function<void()>([] {
        QMessageBox box(QMessageBox::Warning, QStringLiteral("t"), QStringLiteral("x"),
            QMessageBox::Ok | QMessageBox::Cancel | QMessageBox::Yes | QMessageBox::No | QMessageBox::Close);
        box.show();
    });
    QTest::newRow("button box") << std::function<void()>([] {
        QDialogButtonBox box(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Save
            | QDialogButtonBox::Open | QDialogButtonBox::Apply);
        box.show();
    });
    QTest::newRow("input dialog") << std::function<void()>([] {
        QInputDialog dialog;
        dialog.setLabelText(QStringLiteral("x"));
        dialog.show();
    });
    QTest::newRow("open files") << std::function<void()>([] {
        QFileDialog dialog(nullptr, QStringLiteral("t"), QString(), QStringLiteral("x (*.x)"));
        dialog.setFileMode(QFileDialog::ExistingFiles);
        dialog.setViewMode(QFileDialog::Detail);
        showFileDialog(&dialog);
    });
    QTest::newRow("choose folder") << std::function<void()>([] {
        QFileDialog dialog(nullptr, QStringLiteral("t"));
        dialog.setOption(QFileDialog::ShowDirsOnly);
        dialog.setFileMode(QFileDialog::Directory);
        showFileDialog(&dialog);
    });
    QTest::newRow("line edit menu") << std::function<void()>([] {
        QLineEdit edit(QStringLiteral("text"));
        delete edit.createStandardContextMenu();
    });
    QTest::newRow("text edit menus") << std::function<void()>([] {
        QTextEdit edit(QStringLiteral("text"));
        delete edit.createStandardContextMenu();
        QPlainTextEdit plain(QStringLiteral("text"));
        delete plain.createStandardContextMenu();
        QTextBrowser browser;
        browser.setHtml(QStringLiteral("<a href=\"x\">link</a>"));
        delete browser.createStandardContextMenu(QPoint(2, 2));
    });
    QTest::newRow("spin box menus") << std::function<void()>([] {
        QSpinBox spin;
        openContextMenu(&spin);
        QTimeEdit time;
        openContextMenu(&time);
    });
    QTest::newRow("scroll bar menus") << std::function<void()>([] {
        QScrollBar vertical(Qt::Vertical);
        openContextMenu(&vertical);
        QScrollBar horizontal(Qt::Horizontal);
        openContextMenu(&horizontal);
    });
}

// Every text Qt looks up while it builds what the program shows has a
// Polish translation, in the compiled-in qt_pl or the program's own file.
void TranslationCoverageTest::qtShowsPolish()
{
    QFETCH(std::function<void()>, show);
    RecordingTranslator recorder;
    QCoreApplication::installTranslator(&recorder);
    show();
    QCoreApplication::removeTranslator(&recorder);

    QVERIFY(!recorder.asked.isEmpty());
    QStringList missing;
    for (const RecordingTranslator::Text &text : qAsConst(recorder.asked)) {
        // Reading a shortcut such as "Alt+Left" looks up every key name; the
        // names shown in menus (Ctrl, Shift, Del) read the same in Polish.
        if (text.context == QLatin1String("QShortcut")
            || !text.source.contains(QRegularExpression(QStringLiteral("[A-Za-z]"))))
            continue;
        const QByteArray context = text.context.toUtf8();
        const QByteArray source = text.source.toUtf8();
        const QByteArray disambiguation = text.disambiguation.toUtf8();
        if (tools->qtTranslator.translate(context, source, disambiguation).isEmpty()
            && tools->appTranslator.translate(context, source, disambiguation).isEmpty())
            missing << QStringLiteral("%1 \"%2\"%3")
                           .arg(text.context, text.source,
                               text.disambiguation.isEmpty() ? QString()
                                                             : QStringLiteral(" (%1)").arg(text.disambiguation));
    }
    missing.sort();
    QVERIFY2(missing.isEmpty(),
        qPrintable(QStringLiteral("not in resources/translations/qt_pl.ts:\n") + missing.join(QLatin1Char('\n'))));
}

QTEST_MAIN(TranslationCoverageTest)
#include "tst_translationcoverage.moc"
