#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

class QDataStream;

// A named value that a crash report carries.
struct CustomCrashField
{
    enum FieldType {
        ReportField = 0, // text written into the XML report's custom fields
        FormField = 1, // text uploaded as a plain form field
        AttachedFile = 2, // path of a file uploaded compressed and kept
        TemporaryFile = 3, // path of a file uploaded compressed, then deleted
    };

    QByteArray value;
    FieldType type = ReportField;
    bool include = true;
};

using CustomCrashFields = QHash<QString, CustomCrashField>;

// The fields as the crashed program hands them to the reporter: the count,
// then key, type (one signed byte) and value per field, last hash entry
// first. `include` is not written; every field read back is included.
QDataStream &operator<<(QDataStream &stream, const CustomCrashFields &fields);
// A stream that ends before every counted field was read gives no fields.
QDataStream &operator>>(QDataStream &stream, CustomCrashFields &fields);
