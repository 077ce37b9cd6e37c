#pragma once

#include <QWidget>

// The window a crash-mode start shows for the minidump of a crashed run.
class CrashReporter : public QWidget
{
    Q_OBJECT

public:
    explicit CrashReporter(const QString &dumpPath, QWidget *parent = nullptr);
};
