#include "AdsPopup.h"

#include "core/ZevraHostClient.h"
#include "core/ZevraHostPacket.h"

AdsPopup::AdsPopup(QWidget *parent)
    : QDialog(parent)
    , widget(this)
{
    setWindowTitle(tr("Ads"));
    setWindowFlags(Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowCloseButtonHint);
    setAttribute(Qt::WA_QuitOnClose, false);
    connect(&widget, &AdWidget::adLoaded, this, &AdsPopup::_pre_show);
}

void AdsPopup::setAd(const Ad &ad)
{
    adId = ad.id;
    widget.setAd(ad);
}

void AdsPopup::_pre_show()
{
    if (isVisible())
        return;
    if (adId != 0) {
        ZevraHostPacket packet(ZevraHostPacket::AdShownCommand);
        packet << qint16(adId);
        ZevraHostClient::instance()->Request(this, packet);
    }
    // Without a layout the window takes the size its child has, which the
    // child only gets from its picture here.
    widget.adjustSize();
    show();
}
