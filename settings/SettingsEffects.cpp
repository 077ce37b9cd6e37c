// Settings: changes that act on the running program at once (appearance,
// speed charts, palette, theme, automatic shutdown).
#include "Settings.h"

#include "core/Global.h"
#include "core/SettingKeys.h"
#include "core/Tools.h"

#include <QApplication>
#include <QStyle>
#include <QStyleFactory>
#include <QTimer>

namespace {
QString PixelText(int value)
{
    return QString::number(value) + QLatin1String(" px");
}
} // namespace

void Settings::on_systemListItems_stateChanged(int state)
{
    if (!loaded)
        return;
    SettingKeys::SystemListItems.setValue(state != 0);
    emit updateAppearance(SkinListItems, 0);
}

void Settings::on_systemProgressBar_stateChanged(int state)
{
    if (!loaded)
        return;
    SettingKeys::SystemProgressBar.setValue(state != 0);
    emit updateAppearance(SkinListItems, 0);
}

void Settings::on_transparentStatusBar_stateChanged(int state)
{
    if (!loaded)
        return;
    SettingKeys::TransparentStatusBar.setValue(state != 0);
    emit updateAppearance(SkinStatusBar, 0);
}

void Settings::on_transparentMainWindow_stateChanged(int state)
{
    if (!loaded)
        return;
    SettingKeys::TransparentMainWindow.setValue(state != 0);
    emit updateAppearance(SkinMainWindowTransparency, state);
}

void Settings::on_smallMenuIcons_stateChanged(int state)
{
    if (!loaded)
        return;
    SettingKeys::SmallMenuIcons.setValue(state != 0);
    emit updateAppearance(SkinSmallMenu, state);
}

void Settings::on_smallMenuDrag_stateChanged(int state)
{
    if (!loaded)
        return;
    SettingKeys::DraggableSmallMenu.setValue(state != 0);
    emit updateAppearance(SkinSmallMenuDrag, state);
}

void Settings::on_bigMenuIcons_stateChanged(int state)
{
    if (!loaded)
        return;
    SettingKeys::BigMenuIcons.setValue(state != 0);
    emit updateAppearance(SkinBigMenu, state);
}

void Settings::on_downloadChartNearTabs_stateChanged(int state)
{
    if (!loaded)
        return;
    SettingKeys::DownloadChartNearTabs.setValue(state != 0);
    emit updateAppearance(SkinDownloadChartNearTabs, state);
}

void Settings::on_uploadChartNearTabs_stateChanged(int state)
{
    if (!loaded)
        return;
    SettingKeys::UploadChartNearTabs.setValue(state != 0);
    emit updateAppearance(SkinUploadChartNearTabs, state);
}

void Settings::on_systemTabs_stateChanged(int state)
{
    // System tabs have no rounded corners to set.
    const bool custom = state == 0;
    ui.tabRoundness->setEnabled(custom);
    ui.label_28->setEnabled(custom);
    ui.tabRoundnessLabel->setEnabled(custom);
    if (!loaded)
        return;
    SettingKeys::SystemTabs.setValue(state != 0);
    emit updateAppearance(SkinTabs, 0);
}

void Settings::on_tabRoundness_valueChanged(int value)
{
    ui.tabRoundnessLabel->setText(PixelText(value));
    if (!loaded)
        return;
    SettingKeys::TabRoundness.setValue(value);
    emit updateAppearance(SkinTabs, value);
}

void Settings::on_performanceChartHeight_valueChanged(int value)
{
    ui.performanceChartHeightLabel->setText(PixelText(value));
    if (!loaded)
        return;
    SettingKeys::SpeedChartHeight.setValue(value);
    emit updateAppearance(SkinSpeedChartHeight, value);
}

void Settings::on_showDlGraph_stateChanged(int)
{
    ui.DownloadSpeedChartAlwaysVisible->setEnabled(ui.showDlGraph->isChecked());
    if (!loaded)
        return;
    SettingKeys::DisplayDownloadSpeedChart.setValue(ui.showDlGraph->isChecked());
    updateChartVisibility(true);
}

void Settings::on_showUlGraph_stateChanged(int)
{
    ui.UploadSpeedChartAlwaysVisible->setEnabled(ui.showUlGraph->isChecked());
    if (!loaded)
        return;
    SettingKeys::DisplayUploadSpeedChart.setValue(ui.showUlGraph->isChecked());
    updateChartVisibility(false);
}

void Settings::updateChartVisibility(bool download)
{
    const QCheckBox *show = download ? ui.showDlGraph : ui.showUlGraph;
    const QCheckBox *always = download ? ui.DownloadSpeedChartAlwaysVisible : ui.UploadSpeedChartAlwaysVisible;
    if (!show->isChecked()) {
        if (download)
            emit hideDlGraph();
        else
            emit hideUlGraph();
        return;
    }
    // A chart shows on its own list page; on another page it waits for the
    // main window's page switch unless it is always visible.
    const int activeTab = SettingKeys::ActiveTab.value().toInt();
    if (activeTab != (download ? 0 : 1) && !always->isChecked())
        return;
    if (download)
        emit showDlGraph();
    else
        emit showUlGraph();
}

void Settings::on_PaletteModifier_valueChanged(int value)
{
    if (loaded)
        applyPaletteModifier(value);
}

void Settings::applyPaletteModifier(int value)
{
    Tools::instance()->ModifyPalette(QApplication::palette(), value);
    updatePalettes();
    SettingKeys::PaletteModifier.setValue(value);
}

void Settings::on_modifyPalette_stateChanged(int state)
{
    ui.PaletteModifier->setEnabled(ui.modifyPalette->isChecked());
    if (!loaded)
        return;
    SettingKeys::ModifyPalette.setValue(state != 0);
    if (state != 0) {
        applyPaletteModifier(ui.PaletteModifier->value());
        return;
    }
    qApp->setStyleSheet(QString());
    const QPalette standard = QApplication::style()->standardPalette();
    QApplication::setPalette(standard);
    Tools::instance()->UpdateWidgets(standard);
    updatePalettes();
}

void Settings::on_appStyle_currentIndexChanged(int index)
{
    if (!loaded || index < 0)
        return;
    const QString name = ui.appStyle->itemText(index);
    QStyle *style = QStyleFactory::create(name);
    // The switch restyles every widget, this combo and its popup among them:
    // it waits until the combo's own signal has returned. The timer is the
    // dialog's, so a switch still pending dies with the dialog, and the
    // style with its timer.
    auto *timer = new QTimer(this);
    timer->setSingleShot(true);
    if (style)
        style->setParent(timer);
    connect(timer, &QTimer::timeout, this, [this, timer, style] {
        switchTheme(style);
        timer->deleteLater();
    });
    timer->start(0);
    SettingKeys::ApplicationTheme.setValue(name);
}

void Settings::switchTheme(QStyle *style)
{
    if (!style)
        return;
    // The application takes the style over.
    style->setParent(nullptr);
    QApplication::setStyle(style);
    const QPalette standard = style->standardPalette();
    QApplication::setPalette(standard);
    Tools::instance()->UpdateWidgets(standard);
    updatePalettes();
    // The same order as at start-up: style, its standard palette, then the
    // user's modifier on top of it.
    if (ui.modifyPalette->isChecked())
        applyPaletteModifier(ui.PaletteModifier->value());
}

void Settings::updatePalettes()
{
    QPalette list = ui.listWidget->palette();
    list.setBrush(QPalette::Base, QBrush(list.color(QPalette::Window)));
    ui.listWidget->setPalette(list);

    QPalette page = ui.page_2->palette();
    page.setBrush(QPalette::Window, QBrush(page.color(QPalette::Base)));
    for (QWidget *widget : { ui.page_2, ui.page_3, ui.page_4, ui.page_5, ui.page_6, ui.page_7 })
        widget->setPalette(page);
}

void Settings::on_downloadShutownCheckbox_stateChanged(int)
{
    const bool on = ui.downloadShutownCheckbox->isChecked();
    ui.downloadShutdownFiles->setEnabled(on);
    ui.downloadShutdownAction->setEnabled(on);
    if (!loaded)
        return;
    SettingKeys::DownloadShutdownEnabled.setValue(on);
    SettingKeys::DownloadShutdownAction.setValue(ui.downloadShutdownAction->currentIndex());
    Global::ProgramState.downloadsDone = 0;
    emit updateMainStatusBar();
}

void Settings::on_uploadShutdownCheckbox_stateChanged(int)
{
    const bool on = ui.uploadShutdownCheckbox->isChecked();
    ui.uploadShutdownFiles->setEnabled(on);
    ui.uploadShutdownAction->setEnabled(on);
    if (!loaded)
        return;
    SettingKeys::UploadShutdownEnabled.setValue(on);
    SettingKeys::UploadShutdownAction.setValue(ui.uploadShutdownAction->currentIndex());
    Global::ProgramState.uploadsDone = 0;
    emit updateMainStatusBar();
}

void Settings::on_downloadShutdownFiles_valueChanged(int value)
{
    // 0 shows the special text "all files", which has no suffix.
    if (value > 0)
        ui.downloadShutdownFiles->setSuffix(value == 1 ? tr("file") : tr("files"));
    if (!loaded)
        return;
    SettingKeys::DownloadShutdownFiles.setValue(value);
    Global::ProgramState.downloadsDone = 0;
    emit updateMainStatusBar();
}

void Settings::on_uploadShutdownFiles_valueChanged(int value)
{
    if (value > 0)
        ui.uploadShutdownFiles->setSuffix(value == 1 ? tr("file") : tr("files"));
    if (!loaded)
        return;
    SettingKeys::UploadShutdownFiles.setValue(value);
    Global::ProgramState.uploadsDone = 0;
    emit updateMainStatusBar();
}

void Settings::on_downloadShutdownAction_currentIndexChanged(int index)
{
    if (!loaded || index < 0)
        return;
    SettingKeys::DownloadShutdownAction.setValue(index);
    emit updateMainStatusBar();
}

void Settings::on_uploadShutdownAction_currentIndexChanged(int index)
{
    if (!loaded || index < 0)
        return;
    SettingKeys::UploadShutdownAction.setValue(index);
    emit updateMainStatusBar();
}
