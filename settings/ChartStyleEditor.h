#pragma once

#include "ui_ChartStyleEditor.h"

#include <QDialog>
#include <QPointer>
#include <QString>

class PerformanceChart;

// Edits a speed-chart style as text. Every valid text is shown at once on
// the real chart; Cancel gives the chart its look of before the edit back.
class ChartStyleEditor : public QDialog
{
    Q_OBJECT

public:
    // `chart` may be null (no main window to preview on): the editor then
    // only says whether the text is valid.
    ChartStyleEditor(PerformanceChart *chart, const QString &before, QWidget *parent = nullptr);

    // The last valid text typed, or the text before the edit when none was.
    QString style() const { return m_style; }

    void done(int result) override;

private slots:
    void on_styleText_textChanged();
    void on_saveButton_clicked();
    void on_cancelButton_clicked();

private:
    void Show(const QString &style);

    Ui_ChartStyleEditorClass ui;
    // The main window owns the chart and may go first.
    QPointer<PerformanceChart> m_chart;
    const QString m_before;
    QString m_style;
};
