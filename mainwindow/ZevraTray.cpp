// Zevra: the tray icon, the quick info popup, the after-transfer shutdown
// and the set-up of each pair of transfer lists.
#include "Zevra.h"

#include "widgets/MyListWidget.h"

MyListWidget *Zevra::activeDownloadList() const
{
    return ui.DownloadList;
}

MyListWidget *Zevra::activeUploadList() const
{
    return ui.UploadList;
}

void Zevra::ShowQuickInfo(bool) { }

void Zevra::ShowHoveredQI() { }

void Zevra::iconActivated(QSystemTrayIcon::ActivationReason) { }

void Zevra::slotPlaceToTray() { }

void Zevra::showTrayMessage(const QString &, const QString &) { }

void Zevra::ShutdownActions(int) { }

void Zevra::SetupLists(MyListWidget *active, MyListWidget *finished)
{
    // Only the uploads list takes files dropped from outside.
    if (active == ui.UploadList) {
        active->acceptFiles = true;
        connect(active, &MyListWidget::filesDropped, this, &Zevra::processDroppedFiles);
    }
    active->allowReorder = true;
    active->installEventFilter(&keyFilter);
    finished->installEventFilter(&keyFilter);
}
