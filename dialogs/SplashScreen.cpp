#include "SplashScreen.h"

#include "core/Logging.h"

#include <QPainter>

namespace {
// The text line ends this far above the window's bottom edge, inside the
// picture's band for it.
constexpr int TextBottomMargin = 23;
} // namespace

SplashScreen::SplashScreen(QWidget *parent)
    : QDialog(parent)
    , message(tr("Loading"))
    , m_picture(QStringLiteral(":/Zevra/splash"))
{
    setWindowFlags(Qt::SplashScreen | Qt::FramelessWindowHint);
    resize(296, 170);
    if (m_picture.isNull())
        qCWarning(lcDialogs) << "The splash picture cannot be loaded; the splash screen shows its text alone";
}

void SplashScreen::downloadingUpdate(qint64 received, qint64 total)
{
    const qint64 divisor = total >= 1 ? total : 1;
    const auto percent = static_cast<qint32>(received * 100 / divisor);
    message = tr("Downloading update - %1%").arg(percent);
    // Painted at once: the download runs in a nested loop of the window's
    // constructor, and the text must follow every step of it.
    repaint();
}

void SplashScreen::downloadingUpdate32(int received, int total)
{
    downloadingUpdate(received, total);
}

void SplashScreen::paintEvent(QPaintEvent *)
{
    // Laid out on the whole window, not on the region to repaint: a window
    // uncovered in part must show that part of the same picture, not the
    // whole picture squeezed into it. The painter clips to the region.
    const QRect area = rect();
    QPainter painter(this);
    if (!m_picture.isNull())
        painter.drawPixmap(area, m_picture);
    QFont font(QStringLiteral("Century Gothic"));
    font.setPixelSize(11);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(
        area.adjusted(0, 0, 0, -TextBottomMargin), Qt::AlignHCenter | Qt::AlignVCenter | Qt::AlignBottom, message);
}
