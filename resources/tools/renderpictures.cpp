// Build tool: renders the program's drawings into pictures of exact pixel
// sizes, and the brighter "_hover" twin of each picture that hover effects
// use, as listed in images/pictures.txt.
//
//   renderpictures <pictures.txt> <drawings folder> <output folder>
//
// Pictures are compiled in as PNG rather than as drawings so that every
// pixmap has the size the list gives it, a twin always matches its picture,
// and the program needs no image plug-in to show its own pictures.

#include <QColor>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextStream>

#include <cstdio>
#include <memory>

namespace {

QString fileNameFor(const QString &name)
{
    return QString(name).replace(QLatin1Char('/'), QLatin1Char('_')) + QStringLiteral(".png");
}

// The twin under the cursor: the same drawing, lit up. White stays white,
// colours move towards full brightness and keep most of their saturation.
QImage brighter(const QImage &picture)
{
    QImage result = picture.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < result.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(result.scanLine(y));
        for (int x = 0; x < result.width(); ++x) {
            QColor colour = QColor::fromRgba(line[x]);
            qreal h, s, v, a;
            colour.getHsvF(&h, &s, &v, &a);
            colour.setHsvF(h, s * 0.9, v + (1.0 - v) * 0.45, a);
            line[x] = colour.rgba();
        }
    }
    return result;
}

bool save(const QImage &image, const QString &path)
{
    if (image.save(path, "PNG"))
        return true;
    std::fprintf(stderr, "renderpictures: cannot write %s\n", qPrintable(path));
    return false;
}

} // namespace

int main(int argc, char **argv)
{
    // Rendering drawings with text needs fonts, which need a platform; none
    // is shown.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // A build may run outside any desktop session. Without a runtime folder
    // Qt would make one in the temporary folder and leave it behind; this
    // one goes when the tool ends.
    std::unique_ptr<QTemporaryDir> runtime;
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
        runtime = std::make_unique<QTemporaryDir>();
        if (runtime->isValid())
            qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime->path()));
    }
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 4) {
        std::fprintf(stderr, "usage: renderpictures <pictures.txt> <drawings folder> <output folder>\n");
        return 2;
    }
    QFile list(args[1]);
    if (!list.open(QIODevice::ReadOnly | QIODevice::Text)) {
        std::fprintf(stderr, "renderpictures: cannot read %s\n", qPrintable(args[1]));
        return 1;
    }
    const QDir drawings(args[2]);
    const QDir output(args[3]);
    QDir().mkpath(output.path());

    const QRegularExpression entry(QStringLiteral("^(\\S+)\\s+(\\S+)\\s+(\\d+)x(\\d+)(?:\\s+(hover))?\\s*$"));
    QTextStream in(&list);
    int lineNumber = 0;
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        ++lineNumber;
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const QRegularExpressionMatch match = entry.match(line);
        if (!match.hasMatch()) {
            std::fprintf(stderr, "renderpictures: %s:%d: not a picture line\n", qPrintable(args[1]), lineNumber);
            return 1;
        }
        const QString name = match.captured(1);
        const QSize size(match.captured(3).toInt(), match.captured(4).toInt());
        QImageReader reader(drawings.filePath(match.captured(2)));
        reader.setScaledSize(size);
        const QImage picture = reader.read();
        if (picture.isNull() || picture.size() != size) {
            std::fprintf(
                stderr, "renderpictures: %s: %s\n", qPrintable(match.captured(2)), qPrintable(reader.errorString()));
            return 1;
        }
        if (!save(picture, output.filePath(fileNameFor(name))))
            return 1;
        if (!match.captured(5).isEmpty()
            && !save(brighter(picture), output.filePath(fileNameFor(name + QStringLiteral("_hover")))))
            return 1;
    }
    return 0;
}
