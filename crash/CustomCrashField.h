#pragma once

#include <QByteArray>

// A named value that a crash report carries.
struct CustomCrashField
{
    enum FieldType {
        ReportField = 0, // written into the report only
    };

    QByteArray value;
    FieldType type = ReportField;
    bool include = true;
};
