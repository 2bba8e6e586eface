/*
 * Draws the plot data by hand; the view reads the data through a pointer and does not own it. The
 * y range is either the fixed one or spans all points the series hold, with 5% room above and
 * below. Frame, labels and a legend come first, then each series as polylines whose x comes from
 * the sample number relative to the window's first sample.
 */
#include "Serial/PlotView.h"
#include "Serial/Core/SerialText.h"

#include <QPainter>
#include <cmath>

TPlotView::TPlotView(TPlotData* data, QWidget* parent) : QWidget(parent), m_data(data)
{
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Base);
}

void TPlotView::SetFixedRange(bool fixed, double low, double high)
{
    m_fixed = fixed;
    // Reversed bounds are swapped: (10, 0) gives 0 to 10.
    m_low = qMin(low, high);
    m_high = qMax(low, high);
    update();
}

QColor TPlotView::SeriesColor(int index)
{
    static const QColor colors[] = {QColor(31, 119, 180), QColor(214, 39, 40), QColor(44, 160, 44),
                                    QColor(255, 127, 14), QColor(148, 103, 189), QColor(140, 86, 75),
                                    QColor(227, 119, 194), QColor(23, 190, 207)};
    // Eight colours, as many as MaxSeries; higher indexes wrap around.
    return colors[index % 8];
}

void TPlotView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QFontMetrics fm(font());
    const auto& series = m_data->Series();

    double low = m_low, high = m_high;
    if (!m_fixed) {
        bool any = false;
        for (const auto& s : series)
            for (const auto& point : s.Points) {
                low = any ? qMin(low, point.second) : point.second;
                high = any ? qMax(high, point.second) : point.second;
                any = true;
            }
        if (!any) {
            low = 0;
            high = 1;
        }
        // A little room above and below, so that no line runs along the frame.
        const double margin = (high - low) * 0.05;
        low -= margin;
        high += margin;
    }
    // A flat range gets one unit around it: all values 5 gives no margin, then 4.5 to 5.5.
    if (high - low < 1e-9) {
        low -= 0.5;
        high += 0.5;
    }

    const QString highText = QString::number(high, 'g', 6), lowText = QString::number(low, 'g', 6);
    // Wide enough for the wider of the two labels.
    const int left = qMax(fm.horizontalAdvance(highText), fm.horizontalAdvance(lowText)) + 8;
    const int legend = fm.height() + 6;
    const QRect area(left, legend, qMax(10, width() - left - 8), qMax(10, height() - legend - 8));
    p.setPen(palette().color(QPalette::Mid));
    p.drawRect(area);
    p.setPen(palette().color(QPalette::Text));
    p.drawText(QRect(0, area.top() - fm.height() / 2, left - 4, fm.height()), Qt::AlignRight, highText);
    p.drawText(QRect(0, area.bottom() - fm.height() / 2, left - 4, fm.height()), Qt::AlignRight, lowText);

    // The legend in the series' colours.
    int x = left;
    for (size_t i = 0; i < series.size(); ++i) {
        p.fillRect(QRect(x, 4, 10, fm.height() - 4), SeriesColor(int(i)));
        p.drawText(x + 14, 2 + fm.ascent(), series[i].Name);
        x += 24 + fm.horizontalAdvance(series[i].Name);
    }

    // Example: Last 1000 and Window 500 make the first sample 501, at the left edge, and 1000
    // lands on the right edge, since dx is the width over 499.
    const qint64 first = m_data->Last() - m_data->Window() + 1;
    const double dx = double(area.width()) / qMax(1, m_data->Window() - 1);
    const double dy = area.height() / (high - low);
    p.setClipRect(area.adjusted(1, 1, 0, 0));
    // Plain lines: smoothing them costs more than the rest of the monitor.
    p.setRenderHint(QPainter::Antialiasing, false);
    QPolygonF line;
    for (size_t i = 0; i < series.size(); ++i) {
        p.setPen(QPen(SeriesColor(int(i)), 1.5));
        line.clear();
        qint64 previous = 0;
        for (const auto& point : series[i].Points) {
            // A sample without a value breaks the line.
            if (!line.isEmpty() && point.first != previous + 1) {
                p.drawPolyline(line);
                line.clear();
            }
            line << QPointF(area.left() + (point.first - first) * dx, area.bottom() - (point.second - low) * dy);
            previous = point.first;
        }
        p.drawPolyline(line);
    }
}
