#pragma once
// Image lists and their grey variants for disabled buttons; room for a
// window's title.

#include <QColor>
#include <QImage>
#include <QList>
#include <QSize>

class QWidget;

class TImageList {
public:
    explicit TImageList(QSize imageSize = QSize(16, 16)) : m_size(imageSize) {}
    QSize ImageSize() const { return m_size; }
    int Add(const QImage& image);
    int Count() const { return m_images.size(); }
    const QImage& Image(int index) const { return m_images.at(index); }

private:
    QSize m_size;
    QList<QImage> m_images;
};

// The grey level of one pixel: L = (10R + 51G + 19B) / 80, then L + 80
// (at most 255) when L > 19, else 0.
int GrayLevel(QRgb pixel);

// Adds grey copies of count images of source, starting at first, to target.
// Both lists must have the same image size (assertion otherwise).
void AddGrayImages(const TImageList& source, TImageList& target, int first, int count);

// Widens a window before it is shown so that the title bar has room for
// its title next to the icon and the buttons; windows whose layout fixes
// their size keep it.
void FitWindowTitle(QWidget* window);
