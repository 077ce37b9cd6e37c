#pragma once

#include <QDialog>

// The options dialog. A light instance (no form) serves the main window's
// start-up; the full one edits every option on its pages and writes each
// change to the settings store at once.
class Settings : public QDialog
{
    Q_OBJECT

public:
    // The appearance elements the main window restyles when they change.
    enum SkinElement {
        SkinListItems = 0,
        SkinStatusBar = 1,
        SkinMainWindowTransparency = 2,
        SkinBigMenu = 3,
        SkinSmallMenu = 4,
        SkinSmallMenuDrag = 5,
        SkinTabs = 6,
        SkinSpeedChartHeight = 7,
        SkinDownloadChartNearTabs = 8,
        SkinUploadChartNearTabs = 9,
    };
    Q_ENUM(SkinElement)

    explicit Settings(QWidget *parent = nullptr, bool light = false);

signals:
    void showDlGraph();
    void hideDlGraph();
    void showUlGraph();
    void hideUlGraph();
    void updateMainStatusBar();
    void updateAppearance(Settings::SkinElement el, int param = 0);

public slots:
    // The main window calls it by name on a light instance at a first start.
    void on_browserintegration_stateChanged(int state);
};
