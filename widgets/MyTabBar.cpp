/*
 * Draws and drives the tab bar of one pair of transfer lists. The account's download and upload
 * rights decide which tabs exist, so currentTab and setCurrentTab translate between bar indexes
 * and TabName values: with both rights, index 0 is downloads and index 1 uploads; with upload
 * only, index 0 is uploads. noneSelected lets the bar show no tab as chosen, and any
 * currentChanged signal clears it through handleTabChanged. Painting uses the style's tabs when
 * the system-tabs setting is on, otherwise drawTab's gradient tabs outlined by tabBorderPath.
 */
#include "widgets/MyTabBar.h"
#include "core/SettingKeys.h"

#include "core/Global.h"
#include "core/Tools.h"
#include "widgets/QtWin.h"

#include <QApplication>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionTab>
#include <QStylePainter>

namespace {
bool mayDownload()
{
    return Global::UserAccount.permissionFlags & Account::MayDownload;
}

bool mayUpload()
{
    return Global::UserAccount.permissionFlags & Account::MayUpload;
}

// Bounds value to 0..high; hsl leaves hue unbounded and keeps only saturation and lightness in
// range.
qreal clamped(qreal value, qreal high = 1.0)
{
    return qBound(qreal(0.0), value, high);
}

QColor hsl(qreal hue, qreal saturation, qreal lightness)
{
    return QColor::fromHslF(hue, clamped(saturation), clamped(lightness));
}
} // namespace

MyTabBar::MyTabBar(QWidget *parent, bool activePair)
    : QTabBar(parent)
    , activePair(activePair)
{
    setExpanding(false);
    setUsesScrollButtons(false);
    connect(this, &QTabBar::currentChanged, this, &MyTabBar::handleTabChanged);
}

MyTabBar::TabName MyTabBar::currentTab() const
{
    const int index = currentIndex();
    if (noneSelected || index < 0)
        return NoTab;
    const TabName download = activePair ? DownloadTab : DownloadedTab;
    const TabName upload = activePair ? UploadTab : UploadedTab;
    if (mayDownload()) {
        if (index == 0)
            return download;
        // Index 1 exists only when both rights are held; otherwise any non-zero index yields
        // NoTab.
        return mayUpload() ? upload : NoTab;
    }
    if (!mayUpload() || index != 0)
        return NoTab;
    return upload;
}

void MyTabBar::setCurrentTab(TabName tab)
{
    // A tab of the other pair marks this bar unselected and leaves its index alone.
    const bool ofThisPair
        = activePair ? (tab == DownloadTab || tab == UploadTab) : (tab == DownloadedTab || tab == UploadedTab);
    const bool isUpload = tab == UploadTab || tab == UploadedTab;
    if (!ofThisPair) {
        noneSelected = true;
    } else if (!mayDownload()) {
        if (!mayUpload())
            noneSelected = true;
        else if (isUpload)
            select(0);
    } else if (!isUpload) {
        select(0);
    } else if (mayUpload()) {
        select(1);
    }
    update();
}

void MyTabBar::select(int index)
{
    // Listeners hear of every choice, also of the tab that is current already
    // (it may be shown as unselected); a change of index tells them itself.
    if (currentIndex() == index) {
        // The re-emitted signal also reaches handleTabChanged through the constructor's
        // connection, so noneSelected is cleared here too.
        emit currentChanged(index);
        return;
    }
    setCurrentIndex(index);
}

void MyTabBar::handleTabChanged(int)
{
    noneSelected = false;
}

void MyTabBar::mouseReleaseEvent(QMouseEvent *event)
{
    // A click on the current tab of an unselected bar selects it.
    if (noneSelected)
        emit currentChanged(currentIndex());
    // The emission above has already cleared noneSelected, so update repaints the current tab as
    // selected.
    QTabBar::mouseReleaseEvent(event);
    update();
}

void MyTabBar::paintEvent(QPaintEvent *)
{
    const bool systemTabs = SettingKeys::SystemTabs.value().toBool();
    const QString styleName = QApplication::style()->objectName();
    // These styles leave a gap between the tabs and the list below.
    const bool taller = styleName == QLatin1String("fusion") || styleName == QLatin1String("windows");

    QStylePainter painter(this);
    for (int i = 0; i < count(); ++i) {
        QStyleOptionTab option;
        initStyleOption(&option, i);
        if (taller)
            option.rect.setBottom(option.rect.bottom() + 1);
        // With no selection, every tab, the current one included, is drawn unselected and
        // unfocused.
        if (noneSelected)
            option.state &= ~(QStyle::State_Selected | QStyle::State_HasFocus);

        if (systemTabs) {
            painter.drawControl(QStyle::CE_TabBarTab, option);
            continue;
        }
        drawTab(&painter, option);
        // Unselected tabs get a grey line along their bottom; the selected one has none, so it
        // looks joined to the list below.
        if (!(option.state & QStyle::State_Selected)) {
            painter.setPen(QColor(130, 135, 144));
            painter.drawLine(option.rect.bottomLeft(), option.rect.bottomRight());
        }
    }
}

void MyTabBar::drawTab(QPainter *painter, const QStyleOptionTab &option)
{
    Tools *tools = Tools::instance();
    const int x1 = option.rect.left();
    const int y1 = option.rect.top();
    const int x2 = option.rect.right();
    const int y2 = option.rect.bottom();

    QColor base;
    // Under a transparent main window the base is the colorization colour blended toward white by
    // its own alpha.
    if (SettingKeys::TransparentMainWindow.value().toBool()) {
        const QColor accent = QtWin::colorizatinColor();
        base = tools->ColorBlend(accent, Qt::white, accent.alphaF());
    } else {
        base = palette().color(QPalette::Window);
    }
    const qreal l = base.lightnessF();
    const qreal s = base.hslSaturationF();
    const qreal h = base.hslHueF();
    // Light text on bases of lightness up to 0.7, dark above; selected tabs switch to black since
    // their fill is near white.
    QColor text = l <= 0.7 ? Qt::white : Qt::black;

    QLinearGradient gradient(x1 - 1, y1, x1 - 1, y2);
    // The bar's own window: a bar without a parent is its own window.
    if (!isActiveWindow())
        painter->setOpacity(0.5);
    if (option.state & QStyle::State_Selected) {
        gradient.setColorAt(1, Qt::white);
        // Example: base lightness 0.6 gives 1.1, capped at 0.9, so the selected tab fades from a
        // pale tint at the top to white at the bottom.
        gradient.setColorAt(0, hsl(h, s + 0.15, clamped(l + 0.5, 0.9)));
        text = Qt::black;
    } else if (!(option.state & QStyle::State_MouseOver)) {
        QColor faded = base;
        faded.setAlphaF(0.5);
        gradient.setColorAt(0, faded);
        gradient.setColorAt(1, hsl(h, s + 0.1, l - 0.1));
    } else {
        gradient.setColorAt(0, hsl(h, s, l + 0.07));
        gradient.setColorAt(1, hsl(h, s, l + 0.04));
    }

    // inner is inset one pixel at each side and two at the top; outer starts one pixel down, so
    // the inner highlight sits inside the outline.
    const QRect inner(QPoint(x1 + 1, y1 + 2), QPoint(x2 - 1, y2));
    const QRect outer(QPoint(x1, y1 + 1), QPoint(x2, y2));
    // The clip stays inside save/restore; restore brings back an inactive window's 0.5 opacity,
    // which the line after resets.
    painter->save();
    painter->setClipPath(tabBorderPath(inner));
    painter->fillRect(outer, gradient);
    painter->restore();
    painter->setOpacity(1.0);

    QColor outline = tools->ColorOverlay(Qt::black, base);
    if (outline.lightnessF() > 0.4 && outline.hslSaturationF() > 0.9)
        outline.setHslF(outline.hslHueF(), outline.hslSaturationF(), 0.4);
    painter->setPen(QPen(outline, 1));
    painter->drawPath(tabBorderPath(outer));
    outline = tools->ColorOverlay(Qt::black, outline);
    painter->setOpacity(0.5);
    painter->setPen(QPen(outline, 1));
    painter->drawPath(tabBorderPath(outer));
    painter->setOpacity(0.7);
    painter->setPen(QPen(tools->ColorSoftLight(base, Qt::white), 1));
    painter->drawPath(tabBorderPath(inner));

    painter->setOpacity(1.0);
    painter->setPen(text);
    painter->drawText(
        QRect(QPoint(x1 + 28, y1 + 2), QPoint(x2 + 1, y2)), Qt::AlignLeft | Qt::AlignVCenter, option.text);
    const QList<QSize> sizes = option.icon.availableSizes();
    if (!sizes.isEmpty()) {
        const QPixmap icon = option.icon.pixmap(sizes.first(), QIcon::Normal, QIcon::Off);
        // Centres the icon between y1 + 2 and y2: with y1 0, y2 23 and a 16-pixel icon, (21 + 1 -
        // 16) / 2 + 2 = 5.
        painter->drawPixmap(x1 + 6, ((y2 - (y1 + 2)) + 1 - icon.height()) / 2 + y1 + 2, icon);
    }
}

QPainterPath tabBorderPath(const QRect &rect)
{
    const qreal roundness = SettingKeys::TabRoundness.value().toReal();
    const qreal x = rect.left();
    const qreal y = rect.top();
    const qreal right = x + rect.width();
    const qreal bottom = y + rect.height();
    QPainterPath path;
    // Starts at the bottom left, rises to the top-left arc, runs across to the top-right arc and
    // comes down, leaving the bottom open.
    path.moveTo(x, bottom);
    path.lineTo(x, y + roundness);
    path.arcTo(QRectF(x, y, roundness, roundness), 180, -90);
    path.arcTo(QRectF(right - roundness, y, roundness, roundness), 90, -90);
    path.lineTo(right - 0.5, bottom + 1);
    return path;
}
