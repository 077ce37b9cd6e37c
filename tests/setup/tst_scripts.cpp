// The set-up around the program: the package check of scripts/install-deps,
// the sealed folders of scripts/fuzz, the include check of
// scripts/check-layering, the size check of scripts/check-size, the picture
// rendering of the build, and a build of the benchmarks without the tests.
#include "support/RunToEnd.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {
void WriteProgram(const QString &path, const QByteArray &script)
{
    WriteFile(path, "#!/bin/sh\n" + script);
    QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
}

// Names in `folder` that are there, for a failure message.
QString Contents(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).join(QLatin1Char(' '));
}

// Copies the program's sources and the layering check with its rules into
// `root`, as they stand in the source tree.
void CopyLayeredTree(const QString &root)
{
    QDirIterator sources(ZEVRA_SOURCE_DIR, { "*.h", "*.cpp" }, QDir::Files, QDirIterator::Subdirectories);
    const QDir source(ZEVRA_SOURCE_DIR);
    while (sources.hasNext()) {
        const QString path = source.relativeFilePath(sources.next());
        if (path.startsWith("build") || path.startsWith("tests/") || path.startsWith("bench/")
            || path.startsWith("fuzz/"))
            continue;
        QVERIFY(QDir(root).mkpath(QFileInfo(path).path()));
        QVERIFY2(QFile::copy(sources.filePath(), root + '/' + path), qPrintable(path));
    }
    QVERIFY(QDir(root).mkpath("scripts"));
    for (const QString name : { "scripts/check-layering", "scripts/layering.txt" })
        QVERIFY(QFile::copy(QString(ZEVRA_SOURCE_DIR "/") + name, root + '/' + name));
}

// A function named `name` of `lines` lines, from its name to its closing
// brace, whose body holds braces in a text and in a comment.
QByteArray Function(const QByteArray &name, int lines, const QByteArray &indent = QByteArray())
{
    QByteArray text = indent + "int " + name + "(int count)\n" + indent + "{\n";
    for (int i = 0; i < lines - 3; ++i)
        text += indent + (i % 2 ? "    count += QString(\"}\").size(); // }\n" : "    ++count; /* { */\n");
    return text + indent + "}\n";
}

void Append(const QString &path, const QByteArray &line)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::Append));
    QCOMPARE(file.write(line + '\n'), line.size() + 1);
}
} // namespace

class ScriptsTest : public QObject
{
    Q_OBJECT

private slots:
    void installDeps_data();
    void installDeps();
    void fuzzRunsSealed();
    void layeringRefusesBadIncludes_data();
    void layeringRefusesBadIncludes();
    void sizeCheckRefusesLongFunctionsAndFiles_data();
    void sizeCheckRefusesLongFunctionsAndFiles();
    void renderingLeavesNothingBehind();
    void everyBenchmarkBuildsWithoutTheTests();
    void programBuildHasWhatItsInstallTakes();
};

void ScriptsTest::installDeps_data()
{
    QTest::addColumn<QString>("missing");
    QTest::addColumn<bool>("withSudo");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("saysOnOutput"); // a regular expression
    QTest::addColumn<QString>("sudoRuns");

    QTest::newRow("nothing missing") << "" << false << 0 << "^$"
                                     << "";
    QTest::newRow("missing, with sudo")
        << "cron desktop-file-utils" << true << 0 << "Installing: cron desktop-file-utils"
        << "apt-get update -qq\napt-get install -y -qq --no-install-recommends cron desktop-file-utils\n";
    QTest::newRow("missing, without sudo")
        << "cron desktop-file-utils" << false << 1
        << "Missing packages: cron desktop-file-utils\n.*root.*\n  apt-get update && apt-get install -y "
           "--no-install-recommends cron desktop-file-utils\n$"
        << "";
}

void ScriptsTest::installDeps()
{
    QFETCH(QString, missing);
    QFETCH(bool, withSudo);
    QFETCH(int, exitCode);
    QFETCH(QString, saysOnOutput);
    QFETCH(QString, sudoRuns);

    // An ordinary user's commands: the package database answers from
    // `missing`, and apt-get is out of reach.
    QTemporaryDir bin;
    WriteProgram(bin.filePath("dpkg-query"),
        "for p in $MISSING; do [ \"$p\" = \"$3\" ] && { echo 'unknown ok not-installed'; exit 0; }; done\n"
        "echo 'install ok installed'\n");
    WriteProgram(bin.filePath("id"), "echo 1000\n");
    QVERIFY(QFile::link(QStandardPaths::findExecutable("grep"), bin.filePath("grep")));
    if (withSudo)
        WriteProgram(bin.filePath("sudo"), "echo \"$*\" >>\"$SUDO_RECORD\"\n");

    QProcessEnvironment environment;
    environment.insert("PATH", bin.path());
    environment.insert("MISSING", missing);
    environment.insert("SUDO_RECORD", bin.filePath("sudo.txt"));
    const ProgramEnd run
        = RunToEnd(QStandardPaths::findExecutable("bash"), { ZEVRA_SOURCE_DIR "/scripts/install-deps" }, environment);
    QVERIFY2(run.exitCode == exitCode, run.output.constData());
    QVERIFY2(QRegularExpression(saysOnOutput).match(QString::fromUtf8(run.output)).hasMatch(), run.output.constData());
    QCOMPARE(QString::fromUtf8(ReadFile(bin.filePath("sudo.txt"))), sudoRuns.isEmpty() ? "<missing>" : sudoRuns);
}

void ScriptsTest::fuzzRunsSealed()
{
    // A build of one fuzz target that reports the folders it was given; the
    // build itself is a stand-in.
    QTemporaryDir work;
    QVERIFY(
        QDir(work.path()).mkpath("bin") && QDir(work.path()).mkpath("build/fuzz") && QDir(work.path()).mkpath("tmp"));
    WriteProgram(work.filePath("bin/cmake"), "exit 0\n");
    WriteProgram(work.filePath("build/fuzz/fuzz_probe"),
        "for v in HOME XDG_DATA_HOME XDG_CONFIG_HOME XDG_CACHE_HOME XDG_RUNTIME_DIR TMPDIR; do\n"
        "  eval \"d=\\$$v\"; echo \"$v $d $(stat -c %a \"$d\")\"; done >\"$PROBE_RECORD\"\n"
        "touch \"$HOME/left\" \"$TMPDIR/left\" \"$XDG_RUNTIME_DIR/left\"\n");

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("PATH", work.filePath("bin") + ':' + environment.value("PATH"));
    environment.insert("TMPDIR", work.filePath("tmp"));
    environment.insert("ZEVRA_FUZZ_BUILD", work.filePath("build"));
    environment.insert("ZEVRA_FUZZ_SECONDS", "1");
    environment.insert("PROBE_RECORD", work.filePath("record.txt"));
    const ProgramEnd run = RunToEnd(QStandardPaths::findExecutable("bash"),
        { ZEVRA_SOURCE_DIR "/scripts/fuzz", "probe" }, environment, work.path());
    QVERIFY2(run.exitCode == 0, run.output.constData());

    // Each folder is one of the run's own, the runtime folder the user's
    // alone as Qt demands (or Qt makes another in the temporary folder);
    // nothing is left afterwards.
    const QStringList lines = QString::fromUtf8(ReadFile(work.filePath("record.txt"))).split('\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 6);
    for (const QString &line : lines) {
        const QStringList fields = line.split(' ');
        QCOMPARE(fields.size(), 3);
        QVERIFY2(fields.at(1).startsWith(work.filePath("tmp/")), qPrintable(line));
        if (fields.at(0) == "XDG_RUNTIME_DIR")
            QCOMPARE(fields.at(2), QString("700"));
    }
    QVERIFY2(QDir(work.filePath("tmp")).isEmpty(), qPrintable(Contents(work.filePath("tmp"))));
}

void ScriptsTest::layeringRefusesBadIncludes_data()
{
    QTest::addColumn<QString>("file"); // empty: the tree as it stands
    QTest::addColumn<QByteArray>("include");
    QTest::addColumn<QByteArray>("allowed"); // a line added to the rules
    QTest::addColumn<QString>("refusal"); // empty: the check passes

    QTest::newRow("as it stands") << "" << QByteArray() << QByteArray() << "";
    QTest::newRow("base file, engine header")
        << "core/SaveFile.cpp" << QByteArray("core/Tools.h") << QByteArray()
        << "core/SaveFile.cpp: includes core/Tools.h: a base file may include only base files";
    QTest::newRow("engine file, window header")
        << "core/ServiceConfig.cpp" << QByteArray("mainwindow/Zevra.h") << QByteArray()
        << "core/ServiceConfig.cpp: includes mainwindow/Zevra.h: an engine file may include only base and engine files";
    // Lower than the engine file, but a half of Tools that asks the user.
    QTest::newRow("engine file, desktop header")
        << "core/ServiceConfig.cpp" << QByteArray("core/DesktopTools.h") << QByteArray()
        << "core/ServiceConfig.cpp: includes core/DesktopTools.h: an engine file may include only base and engine "
           "files";
    QTest::newRow("upward, not allowed") << "transfer/TransferManager.cpp" << QByteArray("dialogs/ShowHashcode.h")
                                         << QByteArray()
                                         << "transfer/TransferManager.cpp: includes dialogs/ShowHashcode.h: "
                                            "transfer/ may not include the higher dialogs/";
    QTest::newRow("upward, allowed") << "transfer/TransferManager.cpp" << QByteArray("dialogs/ShowHashcode.h")
                                     << QByteArray("allow: transfer/TransferManager.cpp -> dialogs/ShowHashcode.h : "
                                                   "a reason")
                                     << "";
    QTest::newRow("upward, allowed for another file")
        << "transfer/TransferManager.cpp" << QByteArray("dialogs/ShowHashcode.h")
        << QByteArray("allow: transfer/Tasks.cpp -> dialogs/ShowHashcode.h : a reason")
        << "transfer/TransferManager.cpp: includes dialogs/ShowHashcode.h: transfer/ may not include the higher "
           "dialogs/";
}

void ScriptsTest::layeringRefusesBadIncludes()
{
    QFETCH(QString, file);
    QFETCH(QByteArray, include);
    QFETCH(QByteArray, allowed);
    QFETCH(QString, refusal);
    QTemporaryDir tree;
    CopyLayeredTree(tree.path());
    if (QTest::currentTestFailed())
        return;
    if (!file.isEmpty())
        Append(tree.filePath(file), "#include \"" + include + '"');
    if (!allowed.isEmpty())
        Append(tree.filePath("scripts/layering.txt"), allowed);

    const ProgramEnd run
        = RunToEnd(QStandardPaths::findExecutable("python3"), { tree.filePath("scripts/check-layering") });
    const QString output = QString::fromUtf8(run.output);
    QVERIFY2(run.exitCode == (refusal.isEmpty() ? 0 : 1), qPrintable(output));
    // Only the include added is refused, by name and with its rule.
    const QStringList expected = refusal.isEmpty()
        ? QStringList()
        : QStringList { refusal, "1 include(s) break the layering of scripts/layering.txt" };
    QCOMPARE(output.split('\n', Qt::SkipEmptyParts), expected);
}

void ScriptsTest::sizeCheckRefusesLongFunctionsAndFiles_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("refusal"); // empty: the check passes

    QByteArray full = Function("Long::Run", 100);
    for (int i = 0; full.count('\n') < 600; ++i)
        full += "int f" + QByteArray::number(i) + "() { return 0; }\n";
    QTest::newRow("at the measures") << "core/Fine.cpp" << full << "";
    QTest::newRow("a long file") << "core/Big.cpp" << full + "int last() { return 1; }\n"
                                 << "core/Big.cpp: 601 lines, more than 600";
    QTest::newRow("a long function") << "transfer/Long.cpp"
                                     << "#include <QString>\n\n" + Function("Long::Run", 101)
                                     << "transfer/Long.cpp:3: Long::Run has 101 lines, more than 100";
    QTest::newRow("a long member of a class")
        << "core/Holder.h"
        << "#pragma once\n\nclass Holder\n{\npublic:\n" + Function("Run", 101, "    ") + "};\n"
        << "core/Holder.h:6: Run has 101 lines, more than 100";
    QTest::newRow("a constructor, its members set in braces")
        << "core/Made.cpp"
        << "Made::Made(int a,\n    int b)\n    : m_a { a }\n    , m_b(b)\n"
            + Function("", 98).mid(int(qstrlen("int (int count)\n")))
        << "core/Made.cpp:1: Made::Made has 101 lines, more than 100";
    QTest::newRow("a long function of the stand-in")
        << "standin/Long.cpp" << Function("main", 101) << "standin/Long.cpp:1: main has 101 lines, more than 100";
    QTest::newRow("tests are not measured") << "tests/tst_long.cpp" << Function("main", 101) + full << "";
    QTest::newRow("tables and enumerations are no functions") << "core/Table.cpp"
                                                              << "enum class Kind {\n" + QByteArray(200, '\n')
            + "};\nconst int table[] = {\n" + QByteArray(200, '\n') + "};\n"
                                                              << "";
}

// A tree of the program's folders as scripts/layering.txt names them, one
// file in it; the check names each file or function over the measures.
void ScriptsTest::sizeCheckRefusesLongFunctionsAndFiles()
{
    QFETCH(QString, file);
    QFETCH(QByteArray, text);
    QFETCH(QString, refusal);
    QTemporaryDir tree;
    QVERIFY(QDir(tree.path()).mkpath("scripts"));
    QVERIFY(QFile::copy(ZEVRA_SOURCE_DIR "/scripts/check-size", tree.filePath("scripts/check-size")));
    WriteFile(tree.filePath("scripts/layering.txt"), "order: core transfer\n");
    QVERIFY(QDir(tree.path()).mkpath(QFileInfo(file).path()));
    WriteFile(tree.filePath(file), text);

    const ProgramEnd run = RunToEnd(QStandardPaths::findExecutable("python3"), { tree.filePath("scripts/check-size") });
    const QString output = QString::fromUtf8(run.output);
    QVERIFY2(run.exitCode == (refusal.isEmpty() ? 0 : 1), qPrintable(output));
    const QStringList expected = refusal.isEmpty()
        ? QStringList()
        : QStringList { refusal, "1 file(s) or function(s) over the measures of scripts/check-size" };
    QCOMPARE(output.split('\n', Qt::SkipEmptyParts), expected);
}

void ScriptsTest::renderingLeavesNothingBehind()
{
    // A build outside a desktop session: no runtime folder.
    QTemporaryDir work;
    QVERIFY(QDir(work.path()).mkpath("tmp"));
    WriteFile(work.filePath("list.txt"), "icon icon.svg 48x48\n");
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove("XDG_RUNTIME_DIR");
    environment.insert("TMPDIR", work.filePath("tmp"));
    // As the build runs it.
    environment.insert("ASAN_OPTIONS", "detect_leaks=0");
    const ProgramEnd run = RunToEnd(RENDER_PICTURES,
        { work.filePath("list.txt"), ZEVRA_SOURCE_DIR "/resources/images", work.filePath("out") }, environment);
    QVERIFY2(run.exitCode == 0, run.output.constData());
    QCOMPARE(QImage(work.filePath("out/icon.png")).size(), QSize(48, 48));
    QVERIFY2(QDir(work.filePath("tmp")).isEmpty(), qPrintable(Contents(work.filePath("tmp"))));
}

void ScriptsTest::everyBenchmarkBuildsWithoutTheTests()
{
    // The benchmarks' recipe: a release build without the tests. Configured
    // only; its list of targets says what would be built.
    QTemporaryDir build;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove("CMAKE_GENERATOR");
    ProgramEnd run = RunToEnd(CMAKE_COMMAND,
        { "-S", ZEVRA_SOURCE_DIR, "-B", build.path(), "-G", "Unix Makefiles", "-DCMAKE_BUILD_TYPE=Release",
            "-DZEVRA_BUILD_TESTS=OFF" },
        environment);
    QVERIFY2(run.exitCode == 0, run.output.constData());
    run = RunToEnd(CMAKE_COMMAND, { "--build", build.path(), "--target", "help" }, environment);
    QVERIFY2(run.exitCode == 0, run.output.constData());
    QVERIFY2(!run.output.contains("tst_"), "tests are configured");

    QDirIterator sources(ZEVRA_SOURCE_DIR "/bench", { "*.cpp" }, QDir::Files);
    int benchmarks = 0;
    while (sources.hasNext()) {
        const QString name = QFileInfo(sources.next()).completeBaseName();
        // Helpers the benchmarks share are named as classes are, with a capital.
        if (name.at(0).isUpper())
            continue;
        ++benchmarks;
        QVERIFY2(run.output.contains("... bench_" + name.toUtf8() + '\n'), qPrintable("no target bench_" + name));
    }
    QVERIFY(benchmarks > 0);
}

void ScriptsTest::programBuildHasWhatItsInstallTakes()
{
    // The demo builds the program and the stand-in alone, then may install
    // the program from its folder. Configured only; the commands that
    // building the program runs say what it builds.
    const QString ninja = QStandardPaths::findExecutable("ninja");
    QVERIFY2(!ninja.isEmpty(), "ninja missing: run scripts/install-deps");
    QTemporaryDir build;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove("CMAKE_GENERATOR");
    ProgramEnd run = RunToEnd(CMAKE_COMMAND,
        { "-S", ZEVRA_SOURCE_DIR, "-B", build.path(), "-G", "Ninja", "-DCMAKE_MAKE_PROGRAM=" + ninja,
            "-DZEVRA_BUILD_TESTS=OFF", "-DZEVRA_BUILD_BENCH=OFF" },
        environment);
    QVERIFY2(run.exitCode == 0, run.output.constData());
    run = RunToEnd(ninja, { "-C", build.path(), "-t", "commands", "Zevra", "zevra-standin" }, environment);
    QVERIFY2(run.exitCode == 0, run.output.constData());
    // The icons "cmake --install" copies are rendered from this list.
    QVERIFY2(run.output.contains("/icons.txt "), "the installed icons are not built");
}

QTEST_MAIN(ScriptsTest)
#include "tst_scripts.moc"
