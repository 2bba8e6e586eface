#pragma once
// The two labels of the about box: a label whose text casts a shadow, and a
// label that opens an address when clicked.

#include <QColor>
#include <QLabel>
#include <QPointer>
#include <QWidget>
#include <functional>

class QShortcut;

class TShadowLabel : public QWidget {
    Q_OBJECT
public:
    enum TLayout { tlTop, tlCenter, tlBottom };
    enum TShadowPosition { spLeftTop, spLeftBottom, spRightBottom, spRightTop };

    explicit TShadowLabel(QWidget* parent = nullptr);

    QString Caption() const { return m_caption; }
    void SetCaption(const QString& caption);
    // Left, right or centred (horizontal flags only).
    Qt::Alignment Alignment() const { return m_alignment; }
    void SetAlignment(Qt::Alignment alignment);
    bool AutoSize() const { return m_autoSize; }
    void SetAutoSize(bool on);
    TLayout Layout() const { return m_layout; }
    void SetLayout(TLayout layout);
    QColor ShadowColor() const { return m_shadowColor; }
    void SetShadowColor(const QColor& color);
    int ShadowSize() const { return m_shadowSize; }
    void SetShadowSize(int size);
    TShadowPosition ShadowPos() const { return m_shadowPos; }
    void SetShadowPos(TShadowPosition pos);
    bool Transparent() const { return m_transparent; }
    void SetTransparent(bool on);
    QWidget* FocusControl() const { return m_focusControl; }
    void SetFocusControl(QWidget* control);
    bool ShowAccelChar() const { return m_showAccelChar; }
    void SetShowAccelChar(bool on);
    bool ShowFocus() const { return m_showFocus; }
    void SetShowFocus(bool on);
    bool WordWrap() const { return m_wordWrap; }
    void SetWordWrap(bool on);
    // Re-measures after a change of the font.
    void SetLabelFont(const QFont& font);

    std::function<void()> OnMouseEnter;
    std::function<void()> OnMouseLeave;

    // The offset of the shadow from the text for the current settings
    // (disabled: at least 1 pixel to the lower right).
    QPoint ShadowOffset() const;
    // Sizes the label to its text when AutoSize is on.
    void AdjustBounds();

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return m_autoSize && m_wordWrap; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int TextFlags() const;
    QString MeasuredText() const;
    QRect TextRect() const;
    QSize MeasureText(int width) const;
    void UpdateShortcut();
    void CheckMouse();

    QString m_caption;
    Qt::Alignment m_alignment = Qt::AlignLeft;
    bool m_autoSize = true;
    TLayout m_layout = tlTop;
    QColor m_shadowColor;
    int m_shadowSize = 1;
    TShadowPosition m_shadowPos = spLeftTop;
    bool m_transparent = false;
    QPointer<QWidget> m_focusControl;
    bool m_showAccelChar = true;
    bool m_showFocus = false;
    bool m_wordWrap = false;
    int m_leftMargin = 0;
    int m_rightMargin = 0;
    QShortcut* m_shortcut = nullptr;
    bool m_mouseInside = false;
    bool m_leftHeld = false;
};

class TURLLabel : public QLabel {
    Q_OBJECT
public:
    explicit TURLLabel(QWidget* parent = nullptr);

    QString Address() const { return m_address; }
    void SetAddress(const QString& address) { m_address = address; }
    // The address a click opens: the address, else the caption.
    QString Target() const { return m_address.isEmpty() ? text() : m_address; }

signals:
    void Clicked();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QString m_address;
};
