#pragma once

#include "dialogs/AdWidget.h"

#include <QDialog>

// The small window that shows an ad at start-up and again at an interval.
// Each showing is reported to the host server.
class AdsPopup : public QDialog
{
    Q_OBJECT

public:
    explicit AdsPopup(QWidget *parent);

    void setAd(const Ad &ad);

private slots:
    void _pre_show();

private:
    AdWidget widget;
    quint16 adId = 0;
};
