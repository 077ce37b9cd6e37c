#pragma once

#include "dialogs/AdWidget.h"

#include <QToolBar>

// The tool bar that holds one ad. It stays hidden until its ad is on screen
// and cannot be closed from then on.
class AdToolBar : public QToolBar
{
    Q_OBJECT

public:
    explicit AdToolBar(QWidget *parent);

    void setAd(const Ad &ad);

protected:
    void closeEvent(QCloseEvent *e) override;
    void hideEvent(QHideEvent *e) override;

private:
    AdWidget widget;
};
