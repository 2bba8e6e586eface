/*
 * Keeps an image list at one size, makes gray copies of its images with fuchsia as the transparent
 * colour, and widens a window so its title fits.
 */
#include "Utils/GuiUtils.h"
#include "Utils/Exceptions.h"

#include <QApplication>
#include <QFontMetrics>
#include <QLayout>
#include <QPainter>
#include <QScreen>
#include <QWidget>

int TImageList::Add(const QImage& image)
{
    // Images of another size are stretched to the list size with the aspect ratio ignored, and the
    // returned index is the new last one.
    m_images.append(image.size() == m_size ? image : image.scaled(m_size, Qt::IgnoreAspectRatio,
                                                                  Qt::SmoothTransformation));
    return m_images.size() - 1;
}

int GrayLevel(QRgb pixel)
{
    // The weights sum to 80, so white stays 255. Values up to 19 become black, and the rest are
    // lightened by 80, capped at 255: pure red gives 2550 / 80 = 31, then 111.
    const int l = (10 * qRed(pixel) + 51 * qGreen(pixel) + 19 * qBlue(pixel)) / 80;
    return l > 19 ? std::min(l + 80, 255) : 0;
}

void AddGrayImages(const TImageList& source, TImageList& target, int first, int count)
{
    VASSERT(source.ImageSize() == target.ImageSize());
    const QRgb fuchsia = qRgb(255, 0, 255);
    // The range is cut at the source's count, so a count that runs past the end adds fewer images.
    for (int i = first; i < first + count && i < source.Count(); ++i) {
        // Drawn on fuchsia, which stays the transparent colour.
        QImage canvas(source.ImageSize(), QImage::Format_RGB32);
        canvas.fill(fuchsia);
        {
            QPainter p(&canvas);
            p.drawImage(0, 0, source.Image(i));
        }
        QImage gray(source.ImageSize(), QImage::Format_ARGB32);
        for (int y = 0; y < canvas.height(); ++y) {
            const QRgb* in = reinterpret_cast<const QRgb*>(canvas.constScanLine(y));
            QRgb* out = reinterpret_cast<QRgb*>(gray.scanLine(y));
            for (int x = 0; x < canvas.width(); ++x) {
                // Alpha is forced to full so that only the colour decides whether the pixel is
                // fuchsia.
                const QRgb px = in[x] | 0xff000000u;
                if (px == (fuchsia | 0xff000000u)) {
                    out[x] = qRgba(0, 0, 0, 0);
                } else {
                    const int l = GrayLevel(px);
                    out[x] = qRgb(l, l, l);
                }
            }
        }
        target.Add(gray);
    }
}

void FitWindowTitle(QWidget* window)
{
    if (!window || !window->isWindow() || window->windowTitle().isEmpty())
        return;
    if (window->layout() && window->layout()->sizeConstraint() == QLayout::SetFixedSize)
        return;
    // The window manager draws the title, usually bold and a little larger
    // than the program's font; the icon and three buttons need about 120
    // pixels more.
    QFont font = QApplication::font();
    font.setBold(true);
    font.setPointSizeF(font.pointSizeF() * 1.1);
    int needed = QFontMetrics(font).horizontalAdvance(window->windowTitle()) + 120;
    if (const QScreen* screen = window->screen())
        needed = qMin(needed, screen->availableGeometry().width());
    // The width is clamped to the screen and to the window's maximum width, and the window is only
    // ever widened, never narrowed.
    needed = qMin(needed, window->maximumWidth());
    if (window->minimumWidth() < needed)
        window->setMinimumWidth(needed);
    if (window->width() < needed)
        window->resize(needed, window->height());
}
