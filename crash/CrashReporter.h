#pragma once

#include "crash/CrashDetails.h"
#include "crash/CustomCrashField.h"
#include "ui_CrashReporter.h"

#include <QDateTime>
#include <QDialog>

// The window of the crash mode: it writes the XML report beside the dump
// left by a crashed run, takes a picture of the crashed window and ends the
// crashed process, lets the user add a comment and an e-mail address and
// leave parts out (the details dialog), uploads the report to the service
// web site and restarts the program.
class CrashReporter : public QDialog
{
    Q_OBJECT

public:
    explicit CrashReporter(const QString &dumpPath, QWidget *parent = nullptr);
    ~CrashReporter() override;

    // The dump path comes from the command line, and the files named from it
    // are read, deleted and uploaded: only a plain file of this user named
    // "<GUID>.dmp" directly in the temporary folder is taken.
    static bool IsAcceptableDump(const QString &dumpPath);

    QString GetSystemVersion() const;
    // The XML report of what is known now.
    QByteArray ReportXml() const;
    // Uploads the included parts when `send` is set; the temporary files are
    // deleted either way. False when the upload failed.
    bool SendReport(bool send);

    const CustomCrashFields &ReportFields() const { return m_fields; }

public slots:
    void accept() override;
    void reject() override;

private slots:
    // Connected by name from the form.
    void on_reportDetails_linkActivated(const QString &link);
    void on_addComment_linkActivated(const QString &link);

private:
    void GenerateReport();
    void WriteReport();
    void Finish();

    Ui_CrashReporterClass ui;
    QString m_dumpPath;
    CustomCrashFields m_fields;
    CrashDetails m_details;
    QDateTime m_crashTime;
};
