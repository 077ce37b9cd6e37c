#pragma once

#include "crash/CustomCrashField.h"
#include "ui_ReportDetailsDialog.h"

#include <QDialog>

// Lists the parts a crash report would send, each with a box that decides
// whether it is sent, and shows the selected file: pictures as pictures, the
// XML report with coloured markup, text as text, anything else as a hex dump.
// Only OK writes the boxes back into the fields.
class ReportDetailsDialog : public QDialog
{
    Q_OBJECT

public:
    ReportDetailsDialog(CustomCrashFields *fields, QWidget *parent);

    // What the viewer shows for a field, as HTML or (`plain`) as plain text;
    // an empty text leaves the viewer as it is.
    static QString ViewOf(const CustomCrashField &field, bool *plain);

private:
    void ApplyChecks();
    void ShowSelected();

    Ui_ReportDetailsDialogClass ui;
    CustomCrashFields *m_fields;
};
