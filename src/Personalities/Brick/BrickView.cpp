/*
 * Draws the small images of an NQC or NXC personality and wires its commands into the window.
 * InstallUI paints the images into a data module owned by the personality's owner component,
 * installs them and adds the new-project entry. ActivateUI runs while the personality is active.
 * It creates the transfer action on F9, puts it into the build menu and the compile tool bar,
 * hides the ordinary build and options actions and adds a tool bar. UpdateActions then enables the
 * transfer from the personality's state.
 */
#include "Personalities/Brick/BrickView.h"
#include "Core/IDEServices.h"
#include "Core/MenuIntf.h"
#include "Core/Prompt.h"
#include "Personalities/Brick/Core/BrickPersonality.h"
#include "Utils/Exceptions.h"
#include "Utils/GuiUtils.h"

#include <QAction>
#include <QCoreApplication>
#include <QPainter>

namespace {

// The images of a personality: new project, transfer, firmware.
class TDataModule : public QObject {
public:
    // Paints kinds 0 to count-1 in order, so each image's index in the list matches its kind; any
    // kind from 2 on gets the firmware picture.
    TDataModule(const QString& name, const QColor& accent, int count, QObject* parent) : QObject(parent)
    {
        setObjectName(name);
        for (int i = 0; i < count; ++i)
            Images.Add(Draw(i, accent));
    }
    TImageList Images;

private:
    // Each image is a 16 by 16 ARGB canvas that starts transparent; coordinates ending in .5 put
    // one-pixel lines on pixel centres under antialiasing.
    static QImage Draw(int kind, const QColor& accent)
    {
        QImage image(16, 16, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        // The brick the images have in common.
        const auto brick = [&](const QRectF& r) {
            p.setPen(QPen(accent.darker(160), 1));
            p.setBrush(accent);
            p.drawRoundedRect(r, 1.5, 1.5);
            p.setBrush(accent.lighter(140));
            // Studs are placed every 4 pixels while one still fits before the right edge. The
            // 13-wide brick at 1.5 (right edge 14.5) gets studs at 3.5, 7.5 and 11.5. The 8-wide
            // one at 4.5 (right edge 12.5) gets two, at 6.5 and 10.5.
            for (qreal x = r.left() + 2; x + 2 <= r.right(); x += 4)
                p.drawEllipse(QRectF(x, r.top() - 2, 3, 2.5));
        };
        switch (kind) {
        case 0: // new project: a page with a brick
            p.setPen(QPen(Qt::darkGray, 1));
            p.setBrush(Qt::white);
            p.drawRect(QRectF(2.5, 0.5, 10, 14));
            brick(QRectF(4.5, 8.5, 8, 5));
            p.setPen(QPen(QColor(0, 140, 0), 2));
            // These two lines draw a green plus sign in the page's upper right.
            p.drawLine(QPointF(12, 2), QPointF(12, 7));
            p.drawLine(QPointF(9.5, 4.5), QPointF(14.5, 4.5));
            break;
        case 1: // transfer: an arrow down onto the brick
            brick(QRectF(1.5, 10.5, 13, 5));
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(0, 90, 200));
            p.drawPolygon(QPolygonF({QPointF(6, 0), QPointF(10, 0), QPointF(10, 4), QPointF(13, 4),
                                     QPointF(8, 9), QPointF(3, 4), QPointF(6, 4)}));
            break;
        default: // firmware: a chip above the brick
            brick(QRectF(1.5, 10.5, 13, 5));
            p.setPen(QPen(Qt::black, 1));
            p.setBrush(QColor(60, 60, 60));
            p.drawRect(QRectF(4.5, 1.5, 7, 6));
            // Three pins on each side of the chip, at y 2.5, 4.5 and 6.5.
            for (int y = 2; y <= 6; y += 2) {
                p.drawLine(QPointF(2.5, y + 0.5), QPointF(4.5, y + 0.5));
                p.drawLine(QPointF(11.5, y + 0.5), QPointF(13.5, y + 0.5));
            }
            break;
        }
        return image;
    }
};

QString Tr(const char* text)
{
    // All of the view's texts are translated in this one context.
    return QCoreApplication::translate("BrickPersonality", text);
}

} // namespace

TBrickView::TBrickView(TBrickPersonality* personality, TPageFactory page, TToolProgressWindow::TFactory progressForm)
    : TPersonalityShell(personality), m_p(personality), m_page(std::move(page)), m_progress(std::move(progressForm))
{
}

TBrickView::~TBrickView()
{
    // The view deletes its tool bar itself; if the tool bar is already gone, the guarded pointer
    // yields null and the delete does nothing.
    delete m_toolBar.data();
}

TBrickView* TBrickView::Of(TPersonality* p)
{
    auto* brick = dynamic_cast<TBrickPersonality*>(p);
    // Null when p is not a brick personality or when its view is of another class.
    return brick ? dynamic_cast<TBrickView*>(brick->View()) : nullptr;
}

void TBrickView::InstallUI()
{
    const TBrickTraits& traits = m_p->Traits();
    // The tag "Nqc" gets a yellow accent and every other tag a red one; the module is parented to
    // the owner component, which destroys it.
    auto* module = new TDataModule(QStringLiteral("TDataModule") + traits.Tag,
                                   traits.Tag == QLatin1String("Nqc") ? QColor(220, 170, 0) : QColor(200, 60, 40),
                                   ImageCount(), m_p->OwnerComponent());
    InstallImages(module->Images);
    InstallNewProjectAction(traits.Tag, Tr("%1-Projekt").arg(traits.Title),
                            Tr("Neues %1-Projekt erstellen").arg(traits.Title), [this] { m_p->NewProject(); });
}

void TBrickView::ActivateUI(TActivationScope& scope)
{
    const TBrickTraits& traits = m_p->Traits();
    IMenuServices* ms = scope.Menus();
    m_download = scope.Keep(CreateAction(QStringLiteral("ActionProjectDownloadvizoProject"),
                                         Tr("Projekt ü&bertragen"), Tr("Projekt übertragen"), 1));
    m_download->setShortcut(QKeySequence(Qt::Key_F9));
    // The owner component is the connection's context, so the connection ends when that object is
    // destroyed; Guarded wraps the command run from the menu or by F9.
    QObject::connect(m_download, &QAction::triggered, m_p->OwnerComponent(),
                     [this] { Guarded([this] { m_p->TransferCommand(); }); });
    ms->AddMenuItemForAction(QStringLiteral("MenuProjectBuildProject"), m_download, false, true,
                             QStringLiteral("MenuProjectDownload%1Project").arg(traits.Tag));
    scope.HideAction(QStringLiteral("ActionProjectBuildProject"));
    ms->AddToolButton(QStringLiteral("ToolBarCompile"), QStringLiteral("ToolBarCompile%1Download").arg(traits.Tag),
                      false, QStringLiteral("ToolBarButtonCompileCompileProject"), false, m_download);
    // The tool bar exists before AddActiveActions runs, so subclasses can add their actions and
    // buttons to it.
    m_toolBar = scope.AddToolBar(QStringLiteral("ToolBar") + traits.Tag, traits.Title);
    AddActiveActions(scope);
    scope.HideAction(QStringLiteral("ActionProjectOptions"));
}

void TBrickView::UpdateActions()
{
    // m_download is null until the first activation and after the action is destroyed, because it
    // is a guarded pointer.
    if (m_download)
        m_download->setEnabled(m_p->CanTransfer());
    UpdateOwnActions(m_p->PortSet());
}

TTreePage* TBrickView::CreateEnvironmentPage()
{
    // Without a page factory there is no environment page.
    return m_page ? m_page(m_p) : nullptr;
}
