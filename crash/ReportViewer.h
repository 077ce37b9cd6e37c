#pragma once

#include <QByteArray>
#include <QString>

// How the report details dialog shows the files of a crash report.
namespace ReportViewer {
// The most of a file the viewer reads.
const qint64 MaxShownBytes = 512000;

// A hex dump as HTML: 16 bytes a line with the offset, the hex column and
// the printable characters.
QString HexDumpHtml(const QByteArray &bytes);
// The XML report with coloured markup, as HTML.
QString XmlHtml(const QByteArray &bytes);
// A picture file, as HTML.
QString ImageHtml(const QString &path);
} // namespace ReportViewer

// A size in bytes as text with two decimals and its unit ("1.50 KB").
QString ReadableSize(qint64 size);
