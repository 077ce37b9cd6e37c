// Settings: changes that act on the running program at once (appearance,
// speed charts, palette, theme, automatic shutdown).
#include "Settings.h"

#include "core/DesktopTools.h"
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
    // For example, 12 gives "12 px". It is used by the tab roundness and chart height labels.
    return QString::number(value) + QLatin1String(" px");
}
} // namespace

QVector<Settings::Binding> Settings::appearanceBindings() const
{
    // The two chart-style combos are bound here as well, but their change slots write the index
    // keys directly instead of through storeControl.
    return {
        { ui.tabRoundness, &SettingKeys::TabRoundness },
        { ui.transparentMainWindow, &SettingKeys::TransparentMainWindow },
        { ui.systemTabs, &SettingKeys::SystemTabs },
        { ui.modifyPalette, &SettingKeys::ModifyPalette },
        { ui.PaletteModifier, &SettingKeys::PaletteModifier },
        { ui.systemListItems, &SettingKeys::SystemListItems },
        { ui.systemProgressBar, &SettingKeys::SystemProgressBar },
        { ui.transparentStatusBar, &SettingKeys::TransparentStatusBar },
        { ui.smallMenuIcons, &SettingKeys::SmallMenuIcons },
        { ui.smallMenuDrag, &SettingKeys::DraggableSmallMenu },
        { ui.bigMenuIcons, &SettingKeys::BigMenuIcons },
        { ui.performanceChartHeight, &SettingKeys::SpeedChartHeight },
        { ui.downloadChartStyle, &SettingKeys::DownloadChartStyle },
        { ui.downloadChartNearTabs, &SettingKeys::DownloadChartNearTabs },
        { ui.uploadChartStyle, &SettingKeys::UploadChartStyle },
        { ui.uploadChartNearTabs, &SettingKeys::UploadChartNearTabs },
    };
}

QVector<Settings::Binding> Settings::shutdownBindings() const
{
    return {
        { ui.downloadShutownCheckbox, &SettingKeys::DownloadShutdownEnabled },
        { ui.downloadShutdownFiles, &SettingKeys::DownloadShutdownFiles },
        { ui.downloadShutdownAction, &SettingKeys::DownloadShutdownAction },
        { ui.uploadShutdownCheckbox, &SettingKeys::UploadShutdownEnabled },
        { ui.uploadShutdownFiles, &SettingKeys::UploadShutdownFiles },
        { ui.uploadShutdownAction, &SettingKeys::UploadShutdownAction },
    };
}

void Settings::on_systemListItems_stateChanged(int)
{
    // Each appearance slot stores its control first, then emits updateAppearance with the part to
    // redraw and an argument that some receivers use.
    if (!loaded)
        return;
    storeControl(ui.systemListItems);
    emit updateAppearance(SkinListItems, 0);
}

void Settings::on_systemProgressBar_stateChanged(int)
{
    if (!loaded)
        return;
    storeControl(ui.systemProgressBar);
    emit updateAppearance(SkinListItems, 0);
}

void Settings::on_transparentStatusBar_stateChanged(int)
{
    if (!loaded)
        return;
    storeControl(ui.transparentStatusBar);
    emit updateAppearance(SkinStatusBar, 0);
}

void Settings::on_transparentMainWindow_stateChanged(int state)
{
    if (!loaded)
        return;
    storeControl(ui.transparentMainWindow);
    // state is the raw Qt check state, 0 when unchecked and 2 when checked, and is passed on
    // unchanged.
    emit updateAppearance(SkinMainWindowTransparency, state);
}

void Settings::on_smallMenuIcons_stateChanged(int state)
{
    if (!loaded)
        return;
    storeControl(ui.smallMenuIcons);
    emit updateAppearance(SkinSmallMenu, state);
}

void Settings::on_smallMenuDrag_stateChanged(int state)
{
    if (!loaded)
        return;
    storeControl(ui.smallMenuDrag);
    emit updateAppearance(SkinSmallMenuDrag, state);
}

void Settings::on_bigMenuIcons_stateChanged(int state)
{
    if (!loaded)
        return;
    storeControl(ui.bigMenuIcons);
    emit updateAppearance(SkinBigMenu, state);
}

void Settings::on_downloadChartNearTabs_stateChanged(int state)
{
    if (!loaded)
        return;
    storeControl(ui.downloadChartNearTabs);
    emit updateAppearance(SkinDownloadChartNearTabs, state);
}

void Settings::on_uploadChartNearTabs_stateChanged(int state)
{
    if (!loaded)
        return;
    storeControl(ui.uploadChartNearTabs);
    emit updateAppearance(SkinUploadChartNearTabs, state);
}

void Settings::on_systemTabs_stateChanged(int state)
{
    // System tabs have no rounded corners to set.
    const bool custom = state == 0;
    // Enabling runs before the loaded test, so the roundness controls match the box while loaded
    // is still clear.
    ui.tabRoundness->setEnabled(custom);
    ui.label_28->setEnabled(custom);
    ui.tabRoundnessLabel->setEnabled(custom);
    if (!loaded)
        return;
    storeControl(ui.systemTabs);
    emit updateAppearance(SkinTabs, 0);
}

void Settings::on_tabRoundness_valueChanged(int value)
{
    // The label is set even while loaded is clear, so it matches the slider's value from the
    // start.
    ui.tabRoundnessLabel->setText(PixelText(value));
    if (!loaded)
        return;
    storeControl(ui.tabRoundness);
    emit updateAppearance(SkinTabs, value);
}

void Settings::on_performanceChartHeight_valueChanged(int value)
{
    ui.performanceChartHeightLabel->setText(PixelText(value));
    if (!loaded)
        return;
    storeControl(ui.performanceChartHeight);
    emit updateAppearance(SkinSpeedChartHeight, value);
}

void Settings::on_showDlGraph_stateChanged(int)
{
    // The always-visible box is usable only while its chart is shown at all.
    ui.DownloadSpeedChartAlwaysVisible->setEnabled(ui.showDlGraph->isChecked());
    if (!loaded)
        return;
    storeControl(ui.showDlGraph);
    updateChartVisibility(true);
}

void Settings::on_showUlGraph_stateChanged(int)
{
    ui.UploadSpeedChartAlwaysVisible->setEnabled(ui.showUlGraph->isChecked());
    if (!loaded)
        return;
    storeControl(ui.showUlGraph);
    updateChartVisibility(false);
}

void Settings::updateChartVisibility(bool download)
{
    const QCheckBox *show = download ? ui.showDlGraph : ui.showUlGraph;
    const QCheckBox *always = download ? ui.DownloadSpeedChartAlwaysVisible : ui.UploadSpeedChartAlwaysVisible;
    // An unchecked box always hides the chart, whatever the always-visible setting is.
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
    // ActiveTab 0 is the download page and 1 the upload page. Example: for the download chart with
    // ActiveTab 1 and always-visible unchecked, nothing is emitted, so the chart keeps its current
    // state.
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
    // applyPaletteModifier makes no loaded check of its own; each caller checks first. It modifies
    // the application palette, refreshes this dialog's pages from the result, then stores the
    // value.
    DesktopTools::instance()->ModifyPalette(QApplication::palette(), value);
    updatePalettes();
    storeControl(ui.PaletteModifier);
}

void Settings::on_modifyPalette_stateChanged(int state)
{
    ui.PaletteModifier->setEnabled(ui.modifyPalette->isChecked());
    if (!loaded)
        return;
    storeControl(ui.modifyPalette);
    if (state != 0) {
        applyPaletteModifier(ui.PaletteModifier->value());
        return;
    }
    // Turning the modifier off drops the application style sheet and goes back to the current
    // style's standard palette.
    qApp->setStyleSheet(QString());
    const QPalette standard = QApplication::style()->standardPalette();
    QApplication::setPalette(standard);
    DesktopTools::instance()->UpdateWidgets(standard);
    updatePalettes();
}

void Settings::on_appStyle_currentIndexChanged(int index)
{
    if (!loaded || index < 0)
        return;
    const QString name = ui.appStyle->itemText(index);
    // create() returns null for an unknown name. The timer still fires and switchTheme then does
    // nothing.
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
    // The name is stored at once, before the switch has run and even when no style was created.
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
    DesktopTools::instance()->UpdateWidgets(standard);
    updatePalettes();
    // The same order as at start-up: style, its standard palette, then the
    // user's modifier on top of it.
    if (ui.modifyPalette->isChecked())
        applyPaletteModifier(ui.PaletteModifier->value());
}

void Settings::updatePalettes()
{
    QPalette list = ui.listWidget->palette();
    // Two rules: the list's Base takes its Window colour, and page_2's palette, with Window set to
    // its Base colour, is shared by all six pages.
    list.setBrush(QPalette::Base, QBrush(list.color(QPalette::Window)));
    ui.listWidget->setPalette(list);

    QPalette page = ui.page_2->palette();
    page.setBrush(QPalette::Window, QBrush(page.color(QPalette::Base)));
    for (QWidget *widget : { ui.page_2, ui.page_3, ui.page_4, ui.page_5, ui.page_6, ui.page_7 })
        widget->setPalette(page);
}

void Settings::on_downloadShutownCheckbox_stateChanged(int)
{
    // The enabled state of the two controls is set before the loaded test, so they follow the box
    // while loaded is clear.
    const bool on = ui.downloadShutownCheckbox->isChecked();
    ui.downloadShutdownFiles->setEnabled(on);
    ui.downloadShutdownAction->setEnabled(on);
    if (!loaded)
        return;
    storeControl(ui.downloadShutownCheckbox);
    // The action is stored together with the switch. The done counter restarts at 0, so counting
    // starts fresh from this change.
    storeControl(ui.downloadShutdownAction);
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
    storeControl(ui.uploadShutdownCheckbox);
    storeControl(ui.uploadShutdownAction);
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
    storeControl(ui.downloadShutdownFiles);
    // A new target count restarts the done counter at 0.
    Global::ProgramState.downloadsDone = 0;
    emit updateMainStatusBar();
}

void Settings::on_uploadShutdownFiles_valueChanged(int value)
{
    if (value > 0)
        ui.uploadShutdownFiles->setSuffix(value == 1 ? tr("file") : tr("files"));
    if (!loaded)
        return;
    storeControl(ui.uploadShutdownFiles);
    Global::ProgramState.uploadsDone = 0;
    emit updateMainStatusBar();
}

void Settings::on_downloadShutdownAction_currentIndexChanged(int index)
{
    // Index -1 (an emptied combo) is skipped. There is no counter reset here, unlike changes to
    // the switch or the file count.
    if (!loaded || index < 0)
        return;
    storeControl(ui.downloadShutdownAction);
    emit updateMainStatusBar();
}

void Settings::on_uploadShutdownAction_currentIndexChanged(int index)
{
    if (!loaded || index < 0)
        return;
    storeControl(ui.uploadShutdownAction);
    emit updateMainStatusBar();
}
