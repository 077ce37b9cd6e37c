/*
 * Previews a chart style as it is typed. Each valid text is stored and drawn on the chart at once,
 * and done() puts the old style back unless the dialog was accepted. The chart's background cache
 * is off while the dialog is open and on again in done(), which every close path goes through.
 */
#include "ChartStyleEditor.h"

#include "widgets/PerformanceChart.h"

ChartStyleEditor::ChartStyleEditor(PerformanceChart *chart, const QString &before, QWidget *parent)
    : QDialog(parent, Qt::Window | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint)
    , m_chart(chart)
    , m_before(before)
    , m_style(before)
{
    ui.setupUi(this);
    setAttribute(Qt::WA_QuitOnClose, false);
    // The chart draws from no cache while the edit shows on it.
    if (m_chart)
        m_chart->setCacheMode(QGraphicsView::CacheNone);
    // Blocked so filling in the starting text runs no check or preview.
    ui.styleText->blockSignals(true);
    ui.styleText->setPlainText(before);
    ui.styleText->blockSignals(false);
}

void ChartStyleEditor::on_styleText_textChanged()
{
    const QString text = ui.styleText->toPlainText();
    if (!PerformanceChart::isStyleSheetValid(text)) {
        ui.validity->setText(tr("Invalid style"));
        ui.validity->setStyleSheet(QStringLiteral("color: red;"));
        return;
    }
    ui.validity->setText(tr("Valid style"));
    ui.validity->setStyleSheet(QStringLiteral("color: green;"));
    m_style = text;
    Show(text);
}

void ChartStyleEditor::on_saveButton_clicked()
{
    accept();
}

void ChartStyleEditor::on_cancelButton_clicked()
{
    reject();
}

void ChartStyleEditor::done(int result)
{
    if (result != Accepted)
        Show(m_before);
    if (m_chart)
        m_chart->setCacheMode(QGraphicsView::CacheBackground);
    QDialog::done(result);
}

void ChartStyleEditor::Show(const QString &style)
{
    if (!m_chart)
        return;
    m_chart->setStyle(style);
    // The whole scene is invalidated, so no layer keeps what it drew in the old style.
    m_chart->invalidateScene(QRectF(), QGraphicsScene::AllLayers);
    if (QWidget *bar = m_chart->parentWidget())
        bar->update();
}
