/*
 * Writes and reads the custom fields in the stream form that the crashed program hands the
 * reporter. Reading checks each type byte and gives back either every counted field or none.
 */
#include "CustomCrashField.h"

#include <QDataStream>
#include <QVector>

QDataStream &operator<<(QDataStream &stream, const CustomCrashFields &fields)
{
    stream << quint32(fields.size());
    // Last entry first, as Qt writes a hash.
    QVector<CustomCrashFields::const_iterator> entries;
    entries.reserve(fields.size());
    for (auto it = fields.constBegin(); it != fields.constEnd(); ++it)
        entries << it;
    for (int i = entries.size() - 1; i >= 0; --i)
        stream << entries.at(i).key() << qint8(entries.at(i).value().type) << entries.at(i).value().value;
    return stream;
}

QDataStream &operator>>(QDataStream &stream, CustomCrashFields &fields)
{
    const QDataStream::Status oldStatus = stream.status();
    // The status is cleared so that only this read's errors count; the caller's earlier status is
    // restored at the end.
    stream.resetStatus();
    fields.clear();

    quint32 count = 0;
    stream >> count;
    // Never reserve by the count: it comes from a file and may be anything.
    for (quint32 i = 0; i < count && stream.status() == QDataStream::Ok; ++i) {
        QString key;
        qint8 type = 0;
        CustomCrashField field;
        stream >> key >> type >> field.value;
        if (stream.status() != QDataStream::Ok)
            break;
        // Only types 0 to 3 are accepted; any other byte marks the data as corrupt and ends the
        // read.
        if (type < CustomCrashField::ReportField || type > CustomCrashField::TemporaryFile) {
            stream.setStatus(QDataStream::ReadCorruptData);
            break;
        }
        field.type = CustomCrashField::FieldType(type);
        fields.insert(key, field);
    }
    if (stream.status() != QDataStream::Ok)
        fields.clear();
    if (oldStatus != QDataStream::Ok) {
        stream.resetStatus();
        stream.setStatus(oldStatus);
    }
    return stream;
}
