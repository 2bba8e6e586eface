/*
 * Implements a label that paints its caption twice, first shifted in a shadow colour and then in
 * the text colour, and a link label that opens an address when clicked. The setters store a value
 * and then, as needed, rebuild the mnemonic shortcut, re-measure through AdjustBounds and repaint.
 * ShadowOffset feeds TextRect, sizeHint, heightForWidth and paintEvent, so measuring and drawing
 * use the same space. OnMouseEnter and OnMouseLeave fire from enter and leave events, and
 * CheckMouse re-checks them after enable changes and button releases; a held left button delays
 * the leave.
 */
#include "Help/AboutLabels.h"
#include "Pages/WebLinks.h"

#include <QApplication>
#include <QEnterEvent>
#include <QLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QShortcut>
#include <QStyle>
#include <QStyleOptionFocusRect>

// -------------------------------------------------------------- TShadowLabel

TShadowLabel::TShadowLabel(QWidget* parent) : QWidget(parent)
{
    // The default shadow is the palette's light colour, the same colour paintEvent uses for the
    // shadow of a disabled label.
    m_shadowColor = palette().color(QPalette::Active, QPalette::Light);
    resize(65, 17);
}

void TShadowLabel::SetCaption(const QString& caption)
{
    // An unchanged caption returns early, so the shortcut is not rebuilt and the label is not
    // resized for nothing.
    if (caption == m_caption)
        return;
    m_caption = caption;
    UpdateShortcut();
    AdjustBounds();
    update();
}

void TShadowLabel::SetAlignment(Qt::Alignment alignment)
{
    // Vertical flags are dropped because TextFlags always adds AlignTop and paintEvent does the
    // vertical placement from m_layout.
    m_alignment = alignment & Qt::AlignHorizontal_Mask;
    update();
}

void TShadowLabel::SetAutoSize(bool on)
{
    m_autoSize = on;
    AdjustBounds();
}

void TShadowLabel::SetLayout(TLayout layout)
{
    m_layout = layout;
    update();
}

void TShadowLabel::SetShadowColor(const QColor& color)
{
    m_shadowColor = color;
    update();
}

void TShadowLabel::SetShadowSize(int size)
{
    // Negative sizes clamp to 0, which gives an enabled label no shadow at all.
    m_shadowSize = std::max(0, size);
    AdjustBounds();
    update();
}

void TShadowLabel::SetShadowPos(TShadowPosition pos)
{
    m_shadowPos = pos;
    update();
}

void TShadowLabel::SetTransparent(bool on)
{
    m_transparent = on;
    setAttribute(Qt::WA_NoSystemBackground, on);
    update();
}

void TShadowLabel::SetFocusControl(QWidget* control)
{
    // The filter moves from the old control to the new one, so only the current control's focus
    // changes repaint the focus rectangle.
    if (m_focusControl)
        m_focusControl->removeEventFilter(this);
    m_focusControl = control;
    if (control)
        control->installEventFilter(this);
    UpdateShortcut();
    update();
}

void TShadowLabel::SetShowAccelChar(bool on)
{
    m_showAccelChar = on;
    UpdateShortcut();
    AdjustBounds();
    update();
}

void TShadowLabel::SetShowFocus(bool on)
{
    m_showFocus = on;
    update();
}

void TShadowLabel::SetWordWrap(bool on)
{
    m_wordWrap = on;
    QSizePolicy policy = sizePolicy();
    policy.setHeightForWidth(on);
    setSizePolicy(policy);
    AdjustBounds();
    update();
}

void TShadowLabel::SetLabelFont(const QFont& font)
{
    setFont(font);
    AdjustBounds();
    update();
}

QPoint TShadowLabel::ShadowOffset() const
{
    int s = m_shadowSize;
    TShadowPosition pos = m_shadowPos;
    // A disabled label with no shadow still gets a 1-pixel lower-right shadow in the light colour,
    // for example size 0 with spLeftTop gives (1, 1).
    if (!isEnabled() && s == 0) {
        s = 1;
        pos = spRightBottom;
    }
    switch (pos) {
    case spLeftTop: return QPoint(-s, -s);
    case spLeftBottom: return QPoint(-s, s);
    case spRightBottom: return QPoint(s, s);
    case spRightTop: return QPoint(s, -s);
    }
    return QPoint();
}

int TShadowLabel::TextFlags() const
{
    int flags = int(m_alignment) | Qt::AlignTop | Qt::TextExpandTabs;
    if (m_wordWrap)
        flags |= Qt::TextWordWrap;
    if (m_showAccelChar)
        flags |= Qt::TextShowMnemonic;
    return flags;
}

QString TShadowLabel::MeasuredText() const
{
    // An empty caption is measured as a space, so an auto-sized label keeps one line's height; a
    // lone "&" with mnemonics shown would otherwise measure as empty.
    if (m_caption.isEmpty())
        return QStringLiteral(" ");
    if (m_showAccelChar && m_caption == QLatin1String("&"))
        return QStringLiteral("& ");
    return m_caption;
}

// The text's rectangle: the client area less the margins, 1 pixel in from
// each side, moved so that a shadow up or to the left stays inside.
QRect TShadowLabel::TextRect() const
{
    const QPoint off = ShadowOffset();
    QRect r = rect().adjusted(m_leftMargin + 1, 0, -m_rightMargin - 1, 0);
    // The rectangle gives room to the shadow: an offset of (-2, -2) moves the left and top in by
    // 2, and (2, 2) pulls the right and bottom in by 2.
    r.adjust(std::max(0, -off.x()), std::max(0, -off.y()), -std::max(0, off.x()), -std::max(0, off.y()));
    return r;
}

QSize TShadowLabel::MeasureText(int width) const
{
    const QFontMetrics fm(font());
    // Without wrapping the width is 1 << 20, which is wide enough that the text stays on one line.
    const QRect limit(0, 0, m_wordWrap ? std::max(1, width) : 1 << 20, 1 << 20);
    return fm.boundingRect(limit, TextFlags(), MeasuredText()).size();
}

QSize TShadowLabel::sizeHint() const
{
    if (!m_autoSize)
        return size();
    const QPoint off = ShadowOffset();
    // The extra width is both margins, the 1 pixel per side that TextRect leaves, and the shadow's
    // horizontal reach: with no margins and shadow 1, that is 3.
    const int extraW = m_leftMargin + m_rightMargin + 2 + std::abs(off.x());
    // Wrapped text asks for a useful width rather than the one it has now.
    const int width = m_wordWrap ? std::max(this->width() - extraW, QFontMetrics(font()).averageCharWidth() * 40)
                                 : this->width() - extraW;
    const QSize text = MeasureText(width);
    return QSize(text.width() + extraW, text.height() + std::abs(off.y()));
}

int TShadowLabel::heightForWidth(int width) const
{
    const QPoint off = ShadowOffset();
    const int extraW = m_leftMargin + m_rightMargin + 2 + std::abs(off.x());
    // The extra width matches sizeHint, so the height a layout asks for fits the width paintEvent
    // actually draws in.
    return MeasureText(width - extraW).height() + std::abs(off.y());
}

void TShadowLabel::AdjustBounds()
{
    if (!m_autoSize)
        return;
    updateGeometry();
    // updateGeometry above has already passed the new hint to the layout, so only a free-standing
    // label sets its own geometry.
    if (parentWidget() && parentWidget()->layout() && parentWidget()->layout()->indexOf(this) >= 0)
        return; // the layout places it
    const QSize s = sizeHint();
    QRect g = geometry();
    // A right-aligned label keeps its right edge and grows leftward: with right 99 and a hint
    // width of 40, left becomes 60. Any other alignment keeps the left edge.
    if (m_alignment & Qt::AlignRight)
        g.setLeft(g.right() + 1 - s.width());
    else
        g.setWidth(s.width());
    g.setHeight(s.height());
    setGeometry(g);
}

void TShadowLabel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    if (!m_transparent)
        p.fillRect(rect(), palette().color(backgroundRole()));
    QRect r = TextRect();
    if (m_layout != tlTop) {
        // tlCenter moves the text down by half the unused height and tlBottom by all of it; a
        // negative spare moves it up.
        const int spare = r.height() - MeasureText(r.width()).height();
        r.translate(0, m_layout == tlCenter ? spare / 2 : spare);
    }
    p.setFont(font());
    const QPoint off = ShadowOffset();
    const QColor shadow = isEnabled() ? m_shadowColor : palette().color(QPalette::Active, QPalette::Light);
    const QColor text = isEnabled() ? palette().color(foregroundRole())
                                    : palette().color(QPalette::Disabled, QPalette::WindowText);
    const int flags = TextFlags();
    // The shadow is drawn first so that the text covers it where the two overlap.
    if (!off.isNull()) {
        p.setPen(shadow);
        p.drawText(r.translated(off), flags, m_caption);
    }
    p.setPen(text);
    p.drawText(r, flags, m_caption);
    if (m_showFocus && m_focusControl && m_focusControl->hasFocus()) {
        QStyleOptionFocusRect option;
        option.initFrom(this);
        option.rect = r.adjusted(-1, -1, 1, 1);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &p, this);
    }
}

void TShadowLabel::UpdateShortcut()
{
    // The shortcut is rebuilt from nothing on every caption, accelerator or focus-control change;
    // with no focus control or no mnemonic in the caption there is none.
    delete m_shortcut;
    m_shortcut = nullptr;
    if (!m_showAccelChar || !m_focusControl)
        return;
    const QKeySequence key = QKeySequence::mnemonic(m_caption);
    if (key.isEmpty())
        return;
    m_shortcut = new QShortcut(key, this);
    connect(m_shortcut, &QShortcut::activated, this, [this] {
        // The focus control can be gone, since QPointer then reads null, or it can be disabled or
        // unfocusable by the time the key is pressed.
        if (m_focusControl && m_focusControl->isEnabled() && m_focusControl->focusPolicy() != Qt::NoFocus)
            m_focusControl->setFocus(Qt::ShortcutFocusReason);
    });
}

bool TShadowLabel::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_focusControl && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        update();
    return QWidget::eventFilter(watched, event);
}

void TShadowLabel::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::EnabledChange) {
        CheckMouse();
        update();
    } else if (event->type() == QEvent::FontChange) {
        AdjustBounds();
    }
    QWidget::changeEvent(event);
}

void TShadowLabel::CheckMouse()
{
    const bool inside = isEnabled() && isVisible() && underMouse() && QApplication::activeWindow();
    // A held left button blocks a leave here too, matching leaveEvent, so a drag that ends outside
    // reports the leave on release.
    if (inside == m_mouseInside || (!inside && m_leftHeld))
        return;
    m_mouseInside = inside;
    if (inside && OnMouseEnter)
        OnMouseEnter();
    else if (!inside && OnMouseLeave)
        OnMouseLeave();
}

void TShadowLabel::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    // An enter counts only for an enabled label in an active window; m_mouseInside stops a second
    // enter from firing twice.
    if (isEnabled() && QApplication::activeWindow() && !m_mouseInside) {
        m_mouseInside = true;
        if (OnMouseEnter)
            OnMouseEnter();
    }
}

void TShadowLabel::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    // A held left button keeps the label entered until it is released.
    if (m_leftHeld || !m_mouseInside)
        return;
    m_mouseInside = false;
    if (OnMouseLeave)
        OnMouseLeave();
}

void TShadowLabel::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        m_leftHeld = true;
    else if (event->button() == Qt::RightButton)
        CheckMouse();
    QWidget::mousePressEvent(event);
}

void TShadowLabel::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        m_leftHeld = false;
    CheckMouse();
    QWidget::mouseReleaseEvent(event);
}

// ----------------------------------------------------------------- TURLLabel

TURLLabel::TURLLabel(QWidget* parent) : QLabel(QStringLiteral("http://"), parent)
{
    QFont f = font();
    f.setUnderline(true);
    setFont(f);
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, Qt::blue);
    setPalette(pal);
    setCursor(Qt::PointingHandCursor);
    setTextFormat(Qt::PlainText);
}

void TURLLabel::mouseReleaseEvent(QMouseEvent* event)
{
    QLabel::mouseReleaseEvent(event);
    // A release outside the label cancels the click the way a button would, after the base class
    // has handled the event.
    if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint()))
        return;
    emit Clicked();
    // Target falls back to the caption, and fromUserInput lets a bare host name without a scheme
    // still open.
    const QString target = Target().trimmed();
    if (!target.isEmpty())
        OpenLinkOutside(QUrl::fromUserInput(target));
}
