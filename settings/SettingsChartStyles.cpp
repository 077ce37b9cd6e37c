// Settings: the speed-chart style boxes, their previews and the style
// editor.
#include "Settings.h"

#include "core/SettingKeys.h"
#include "core/Tools.h"
#include "settings/ChartStyleEditor.h"
#include "widgets/PerformanceChart.h"

#include <QMenu>
#include <QSettings>

namespace {
// The sample curve every preview shows, in KB/s.
const int PreviewSamples[] = { 450, 500, 512, 498, 485, 500, 470, 532, 320, 160, 200, 20, 0, 0, 0, 0, 50, 100, 0, 450,
    500, 512, 498, 485, 500, 470, 532, 450, 500, 512, 498, 485, 500, 470, 532, 0, 0, 0, 0 };

// Both combos store the position in defaultChartStyles followed by customChartStyles, not the
// style text.
const SettingKey &IndexKey(bool download)
{
    return download ? SettingKeys::DownloadChartStyle : SettingKeys::UploadChartStyle;
}

// Shows a style on the chart at once: the cached background would keep the
// old look.
void Restyle(PerformanceChart *chart, const QString &style)
{
    chart->setCacheMode(QGraphicsView::CacheNone);
    chart->setStyle(style);
    // Caching is off while the whole scene is invalidated, then set back to CacheBackground. The
    // next paint therefore builds its background from the new style.
    chart->invalidateScene(QRectF(), QGraphicsScene::AllLayers);
    if (QWidget *bar = chart->parentWidget())
        bar->update();
    chart->setCacheMode(QGraphicsView::CacheBackground);
}
} // namespace

void Settings::loadChartStylesheets(bool selectLast, bool downloadCombo)
{
    // The indices are read before clear(), which empties both combos and loses their current
    // items.
    const int download = ui.downloadChartStyle->currentIndex();
    const int upload = ui.uploadChartStyle->currentIndex();
    ui.downloadChartStyle->clear();
    ui.uploadChartStyle->clear();

    PerformanceChart preview(this, 360, 45, true);
    preview.setCacheMode(QGraphicsView::CacheNone);
    for (const int sample : PreviewSamples) {
        preview.samples.append(sample);
        preview.update();
    }
    // Built-in styles come first and custom ones after, so each style has the same index in both
    // combos. Items have no text: the icon, grabbed from the off-screen preview drawn in that
    // style, is all they show.
    const QStringList styles = defaultChartStyles + customChartStyles;
    for (const QString &style : styles) {
        preview.setStyle(PerformanceChart::readChartStyle(style));
        const QIcon icon(preview.grab());
        ui.downloadChartStyle->addItem(icon, QString());
        ui.uploadChartStyle->addItem(icon, QString());
    }

    // With 3 built-in and 2 custom styles, last is 4. With selectLast, only the combo named by
    // downloadCombo moves to the last style (the one just appended); the other combo gets back its
    // old index.
    const int last = styles.size() - 1;
    ui.downloadChartStyle->setCurrentIndex(selectLast && downloadCombo ? last : download);
    ui.uploadChartStyle->setCurrentIndex(selectLast && !downloadCombo ? last : upload);
}

void Settings::on_downloadChartStyle_currentIndexChanged(int index)
{
    applyChartStyle(true, index);
}

void Settings::on_uploadChartStyle_currentIndexChanged(int index)
{
    applyChartStyle(false, index);
}

void Settings::applyChartStyle(bool download, int index)
{
    const QStringList styles = defaultChartStyles + customChartStyles;
    // Index -1 (an emptied combo) and out-of-range indices are skipped, as are all changes made
    // while loaded is clear.
    if (!loaded || index < 0 || index >= styles.size())
        return;
    if (PerformanceChart *chart = mainWindowChart(download))
        Restyle(chart, PerformanceChart::readChartStyle(styles.at(index)));
    IndexKey(download).setValue(index);
}

void Settings::editChartStyleContextMenu(QPoint pos)
{
    // The combo is taken from sender(). Called other than as a connected slot, there is no combo
    // and nothing opens.
    auto *combo = qobject_cast<QComboBox *>(sender());
    if (!combo)
        return;
    const bool download = combo == ui.downloadChartStyle;
    auto *menu = new QMenu(combo);
    // popup() does not wait, so the menu deletes itself once it closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction *edit = menu->addAction(QIcon(QStringLiteral(":/Zevra/edit")), tr("Edit"));
    connect(edit, &QAction::triggered, this, [this, download] { editChartStyle(download); });
    menu->popup(combo->mapToGlobal(pos));
}

void Settings::editChartStyle(bool download)
{
    QComboBox *combo = download ? ui.downloadChartStyle : ui.uploadChartStyle;
    const QStringList styles = defaultChartStyles + customChartStyles;
    const int index = combo->currentIndex();
    PerformanceChart *chart = mainWindowChart(download);
    // The chart's own text when there is a chart: an unedited built-in
    // style then comes back as its expanded sheet.
    QString before;
    if (chart)
        before = chart->chartStyle;
    else if (index >= 0 && index < styles.size())
        before = PerformanceChart::readChartStyle(styles.at(index));

    ChartStyleEditor editor(chart, before);
    const QPointer<Settings> self(this);
    // exec() runs a nested loop. The guarded pointer catches the dialog being deleted meanwhile,
    // and the index comparison discards the edit if the user picked another style during it.
    const int result = editor.exec();
    if (!self || result != QDialog::Accepted || combo->currentIndex() != index)
        return;
    saveChartStyle(download, editor.style());
}

void Settings::saveChartStyle(bool download, const QString &style)
{
    QComboBox *combo = download ? ui.downloadChartStyle : ui.uploadChartStyle;
    QComboBox *other = download ? ui.uploadChartStyle : ui.downloadChartStyle;
    const int index = combo->currentIndex();
    const int builtIn = defaultChartStyles.size();
    // Three cases. A changed built-in style is appended as a new custom style and selected. An
    // emptied custom style is removed. Any other custom edit replaces that style in place, and the
    // selection stays.
    if (index < builtIn) {
        if (!style.isEmpty() && style != defaultChartStyles.value(index)) {
            customChartStyles.append(style);
            loadChartStylesheets(true, download);
        }
    } else if (style.isEmpty()) {
        if (index - builtIn < customChartStyles.size()) {
            const int otherIndex = other->currentIndex();
            customChartStyles.removeAt(index - builtIn);
            loadChartStylesheets(true, download);
            // The other box keeps its style: on the removed one it falls
            // back to the first, after it it moves up with the list.
            const int follow = otherIndex == index ? 0 : otherIndex > index ? otherIndex - 1 : otherIndex;
            other->setCurrentIndex(follow);
            IndexKey(!download).setValue(follow);
        }
    } else {
        customChartStyles[index - builtIn] = style;
        loadChartStylesheets(false, download);
    }
    // The custom list and the edited combo's index are written on every path, including when
    // nothing changed.
    SettingKeys::CustomChartStyles.setValue(customChartStyles);
    IndexKey(download).setValue(combo->currentIndex());
}
