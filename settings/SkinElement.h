#pragma once

#include <QObject>

// The appearance elements the main window restyles when they change. The
// settings dialog derives from this holder, so they read as
// Settings::SkinElement, and the window takes them without the dialog's
// header and its generated form.
class SettingsSkin
{
    Q_GADGET

public:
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
};
