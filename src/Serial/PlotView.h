#pragma once
// The plotter: the series of the numbers a board prints, drawn by hand.

#include <QWidget>

class TPlotData;

class TPlotView : public QWidget {
    Q_OBJECT
public:
    explicit TPlotView(TPlotData* data, QWidget* parent = nullptr);
    // Without a fixed range the y axis spans the visible points.
    void SetFixedRange(bool fixed, double low, double high);
    QSize sizeHint() const override { return {400, 200}; }
    static QColor SeriesColor(int index);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    TPlotData* m_data;
    bool m_fixed = false;
    double m_low = 0, m_high = 1;
};
