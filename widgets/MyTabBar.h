#pragma once

#include <QPainterPath>
#include <QTabBar>

class QStyleOptionTab;

// The tab bar above the transfer lists: the active pair (downloads, uploads)
// or the finished pair (downloaded, uploaded). Which tabs exist follows the
// account's rights, so the bar translates between its indexes and the four
// lists, and it can show no tab as selected while the other bar holds the
// selection. It draws rounded tabs unless system tabs are chosen.
class MyTabBar : public QTabBar
{
    Q_OBJECT

public:
    enum TabName { NoTab = -1, DownloadTab = 0, UploadTab = 1, DownloadedTab = 2, UploadedTab = 3 };
    Q_ENUM(TabName)

    MyTabBar(QWidget *parent, bool activePair);

    TabName currentTab() const;
    void setCurrentTab(TabName tab);

    bool noneSelected = false;
    bool activePair;

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void drawTab(QPainter *painter, const QStyleOptionTab &option);

private slots:
    void handleTabChanged(int index);

private:
    void select(int index);
};

// The outline of a tab with rounded top corners, open at the bottom.
QPainterPath tabBorderPath(const QRect &rect);
