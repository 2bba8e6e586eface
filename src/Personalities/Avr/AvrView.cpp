/*
 * Builds the window side of an AVR personality on top of TPersonalityShell. InstallUI adds the
 * drawn images, the new-project entry and, when the traits allow, a help action. ActivateUI
 * creates the download, slave, simulate and LCD actions, their chained menu entries and a tool bar
 * with a board-set selector, each handed to the activation scope. Triggered actions run inside
 * Guarded and forward to the TAvrPersonality held in m_p. The selector mirrors the personality's
 * board-set list: StateChanged rebuilds it, and a user's pick sets the current set.
 */
#include "Personalities/Avr/AvrView.h"
#include "Simulator/FrmVirtualBoard.h"
#include "Core/HelpIntf.h"
#include "Core/IDEServices.h"
#include "Core/MenuIntf.h"
#include "Core/Prompt.h"
#include "Personalities/Avr/Core/AvrPersonality.h"
#include "Personalities/Avr/FrmAvrDownload.h"
#include "Personalities/Avr/FrmAvrLcdDownload.h"
#include "Personalities/Avr/FrmAvrProjectOptions.h"
#include "Personalities/Avr/FrmAvrSlaveBoardDownload.h"
#include "Personalities/Common/MainWindowWidget.h"
#include "Utils/Exceptions.h"
#include "Utils/GuiUtils.h"

#include <QAction>
#include <QCoreApplication>
#include <QLabel>
#include <QPainter>

namespace {

// Every string of this file is translated under the "AvrPersonality" context, whichever class asks
// for it.
QString Tr(const char* text)
{
    return QCoreApplication::translate("AvrPersonality", text);
}

// The personality's images: new project, help, download, slave, LCD and the
// board of the selector items (at 0, 1, 2, 6, 10 and 11; the rest unused).
class TAvrDataModule : public QObject {
public:
    // Images are drawn in kind order, so an image's place in Images equals its kind; kinds with no
    // drawing stay fully transparent, which keeps 2, 6, 10 and 11 at the places the actions and
    // the selector use.
    TAvrDataModule(const QString& name, QObject* parent) : QObject(parent)
    {
        setObjectName(name);
        for (int i = 0; i < 12; ++i)
            Images.Add(Draw(i));
    }
    TImageList Images;

private:
    // Fills r with a green board and centres a dark 5 by 4 chip on it; callers pass rects on half
    // pixels so the one-pixel outline falls on pixel centres.
    static void Board(QPainter& p, const QRectF& r)
    {
        p.setPen(QPen(QColor(0, 80, 0), 1));
        p.setBrush(QColor(30, 140, 60));
        p.drawRect(r);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(40, 40, 40));
        p.drawRect(QRectF(r.center().x() - 2.5, r.center().y() - 2, 5, 4));
    }
    // Paints a downward arrow in fixed image coordinates: the shaft runs at x 6 to 10 down to y 4,
    // the head spans x 3 to 13 and ends at (8, 9), just above the board strip the download images
    // put at y 10.5.
    static void Arrow(QPainter& p, const QColor& colour)
    {
        p.setPen(Qt::NoPen);
        p.setBrush(colour);
        p.drawPolygon(QPolygonF({QPointF(6, 0), QPointF(10, 0), QPointF(10, 4), QPointF(13, 4), QPointF(8, 9),
                                 QPointF(3, 4), QPointF(6, 4)}));
    }
    // Any kind outside the switch gives a blank transparent 16 by 16 image.
    static QImage Draw(int kind)
    {
        QImage image(16, 16, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        switch (kind) {
        case 0: // new project
            p.setPen(QPen(Qt::darkGray, 1));
            p.setBrush(Qt::white);
            p.drawRect(QRectF(2.5, 0.5, 10, 14));
            Board(p, QRectF(4.5, 8.5, 8, 6));
            break;
        case 1: // help
            p.setPen(QPen(QColor(0, 70, 170), 1));
            p.setBrush(QColor(60, 120, 220));
            p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
            p.setPen(QPen(Qt::white, 2));
            p.drawText(QRectF(1.5, 1.5, 13, 13), Qt::AlignCenter, QStringLiteral("?"));
            break;
        case 2: // download
            Board(p, QRectF(1.5, 10.5, 13, 5));
            Arrow(p, QColor(0, 90, 200));
            break;
        case 6: // slave program
            Board(p, QRectF(1.5, 10.5, 13, 5));
            Arrow(p, QColor(200, 120, 0));
            break;
        case 10: // LCD firmware
            p.setPen(QPen(Qt::black, 1));
            p.setBrush(QColor(150, 200, 90));
            p.drawRect(QRectF(0.5, 3.5, 15, 9));
            p.setPen(QPen(QColor(30, 60, 20), 1));
            p.drawLine(QPointF(2.5, 6.5), QPointF(12.5, 6.5));
            p.drawLine(QPointF(2.5, 9.5), QPointF(9.5, 9.5));
            break;
        case 11: // board of a board set
            Board(p, QRectF(1.5, 3.5, 13, 9));
            break;
        default:
            break;
        }
        return image;
    }
};

// The progress window of the flows, shown at once; one for every AVR personality.
TToolProgressWindow& FlowWindow()
{
    // The function-local static makes one window for the whole program, created on first call; the
    // lambda supplies its TFormAvrDownload form.
    static TToolProgressWindow window([] { return new TFormAvrDownload; }, 0);
    return window;
}

} // namespace

// The personality is kept both as the shell's base and as m_p with its AVR type, so AVR-only
// members need no cast.
TAvrView::TAvrView(TAvrPersonality* personality, TPageFactory page)
    : TPersonalityShell(personality), m_p(personality), m_page(std::move(page))
{
}

TAvrView::~TAvrView()
{
    // The QPointer only watches the tool bar; data() is null if Qt already deleted it, and
    // deleting null does nothing.
    delete m_toolBar.data();
}

TAvrView* TAvrView::Of(TPersonality* p)
{
    // Gives null when p is null, when it is not a TAvrPersonality, or when its view is not a
    // TAvrView.
    auto* avr = dynamic_cast<TAvrPersonality*>(p);
    return avr ? dynamic_cast<TAvrView*>(avr->View()) : nullptr;
}

const TAvrTraits& TAvrView::Traits() const
{
    return m_p->Traits();
}

TFormAvrDownload* TAvrView::ProgressWindow()
{
    // qobject_cast gives null when the shared window has no form or a form of another type.
    return qobject_cast<TFormAvrDownload*>(FlowWindow().Form());
}

IToolProgress* TAvrView::FlowProgress()
{
    // Each AVR view hands out the same shared window.
    return &FlowWindow();
}

void TAvrView::InstallUI()
{
    // ms may be null; only the help menu entry depends on it.
    IMenuServices* ms = MenuServices();
    // Parented to the owner component, so Qt frees it with that owner; the tag in its object name
    // keeps modules of several AVR personalities apart.
    auto* module = new TAvrDataModule(QStringLiteral("TDataModule") + Traits().Tag, m_p->OwnerComponent());
    // The image numbers passed to CreateAction below are the kinds drawn by TAvrDataModule.
    InstallImages(module->Images);
    InstallNewProjectAction(Traits().Tag, Traits().NewProjectCaption, Traits().NewProjectHint, [this] { m_p->NewProject(); });
    if (Traits().HasLcdAndHelp) {
        // Made in InstallUI rather than ActivateUI, so it exists before any activation; ActivateUI
        // only adds a tool button for it.
        m_help = CreateAction(QStringLiteral("ActionHelp%1").arg(Traits().Tag), Tr("%1 Hilfe").arg(Traits().Tag),
                              Tr("Hilfe zur %1 Bibliothek...").arg(Traits().Tag), 1);
        // The library brings no help set of its own: the program's help has a page on it.
        QObject::connect(m_help, &QAction::triggered, m_p->OwnerComponent(), [this] {
            // ReservedQuery runs before the help opens; its result is not used.
            m_p->ReservedQuery();
            Guarded([this] { ShowProgramHelp(Traits().Tag, Tr("%1 Hilfe").arg(Traits().Tag)); });
        });
        // Without menu services the action exists but gets no menu entry.
        if (ms)
            ms->AddMenuItemForAction(QStringLiteral("MenuHelp"), m_help, true, false,
                                     QStringLiteral("MenuHelp%1").arg(Traits().Tag));
    }
}

void TAvrView::ActivateUI(TActivationScope& scope)
{
    // The scope must provide menu services: ms is used without a null check below.
    IMenuServices* ms = scope.Menus();
    const QString& tag = Traits().Tag;
    // scope.Keep returns the action it keeps, so each member points at the action the scope
    // tracks; the QPointer turns null once that action is deleted.
    m_download = scope.Keep(CreateAction(QStringLiteral("ActionProjectDownload%1Project").arg(tag), Tr("Projekt ü&bertragen"),
                              Tr("Projekt übertragen"), 2));
    m_download->setShortcut(QKeySequence(Qt::Key_F9));
    QObject::connect(m_download, &QAction::triggered, m_p->OwnerComponent(), [this] { Guarded([this] { m_p->DownloadCommand(); }); });
    m_downloadSlave = scope.Keep(CreateAction(QStringLiteral("ActionProjectDownload%1SlaveProgram").arg(tag),
                                              Tr("&Slave-Programm übertragen"), Tr("Slave-Programm übertragen"), 6));
    QObject::connect(m_downloadSlave, &QAction::triggered, m_p->OwnerComponent(),
                     [this] { Guarded([this] { DownloadSlaveCommand(); }); });
    // The entries chain by name: download after the build entry, slave after download, simulate
    // after download, LCD after slave; the last argument names each new entry so the next can
    // anchor on it.
    ms->AddMenuItemForAction(QStringLiteral("MenuProjectBuildProject"), m_download, false, true,
                             QStringLiteral("MenuProjectDownload%1Project").arg(tag));
    ms->AddMenuItemForAction(QStringLiteral("MenuProjectDownload%1Project").arg(tag), m_downloadSlave, false, true,
                             QStringLiteral("MenuProjectDownload%1SlaveProgram").arg(tag));
    // Image -1 here, where every other action passes the kind of a drawn image.
    m_simulate = scope.Keep(CreateAction(QStringLiteral("ActionProjectSimulate%1Project").arg(tag),
                                         Tr("Im &virtuellen Board starten"),
                                         Tr("Das Projekt kompilieren und auf dem virtuellen Board laufen lassen"), -1));
    m_simulate->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F10));
    QObject::connect(m_simulate, &QAction::triggered, m_p->OwnerComponent(), [this] {
        Guarded([this] {
            // SimulateCommand hands its target back through this callback, which opens the virtual
            // board with the target's ELF file, MCU, frequency and pins file.
            m_p->SimulateCommand([](const AvrFlows::TSimulationTarget& t) {
                TFormVirtualBoard::Open(t.Elf, t.Mmcu, t.Frequency, t.PinsFile);
            });
        });
    });
    ms->AddMenuItemForAction(QStringLiteral("MenuProjectDownload%1Project").arg(tag), m_simulate, true, true,
                             QStringLiteral("MenuProjectSimulate%1Project").arg(tag));
    if (Traits().HasLcdAndHelp) {
        m_downloadLcd = scope.Keep(CreateAction(QStringLiteral("ActionProjectDownload%1LCD").arg(tag),
                                                Tr("&LCD-Firmware übertragen"), Tr("LCD-Firmware übertragen"), 10));
        QObject::connect(m_downloadLcd, &QAction::triggered, m_p->OwnerComponent(),
                         [this] { Guarded([this] { DownloadLcdCommand(); }); });
        ms->AddMenuItemForAction(QStringLiteral("MenuProjectDownload%1SlaveProgram").arg(tag), m_downloadLcd, false,
                                 true, QStringLiteral("MenuProjectDownload%1LCD").arg(tag));
    }
    // The download action also gets a button on the shared compile tool bar, beside the
    // compile-project button.
    ms->AddToolButton(QStringLiteral("ToolBarCompile"), QStringLiteral("ToolBarCompile%1Download").arg(tag), false,
                      QStringLiteral("ToolBarButtonCompileCompileProject"), false, m_download);
    const QString bar = QStringLiteral("ToolBar") + tag;
    // AddToolBar may give null; then no label or selector is made, though the tool buttons below
    // are still requested by the bar's name.
    m_toolBar = scope.AddToolBar(bar, Traits().ToolBarCaption);
    ms->AddToolButton(bar, QStringLiteral("ToolButtonProjectDownload%1SlaveProgram").arg(tag), false, QString(), false,
                      m_downloadSlave);
    ms->AddToolButton(bar, QStringLiteral("ToolButtonProjectSimulate%1Project").arg(tag), false, QString(), false,
                      m_simulate);
    // The serial monitor button appears only when the menu services already know that action.
    if (QAction* monitor = ms->FindAction(QStringLiteral("ActionViewSerialMonitor")))
        ms->AddToolButton(bar, QStringLiteral("ToolButtonSerialMonitor%1").arg(tag), false, QString(), false, monitor);
    // m_help is set only when the traits have LCD and help and InstallUI ran.
    if (m_help)
        ms->AddToolButton(bar, QStringLiteral("ToolButtonHelp%1").arg(tag), false, QString(), false, m_help);
    if (m_toolBar) {
        // Parented to the tool bar, so it goes with it, and kept by the scope too.
        m_selector = scope.Keep(new QComboBox(m_toolBar));
        m_selector->setObjectName(QStringLiteral("BoardSetSelector"));
        // Wide enough for the name and the controller of every set.
        m_selector->setMinimumWidth(160);
        m_selector->setSizeAdjustPolicy(QComboBox::AdjustToContents);
        m_selector->setToolTip(Tr("Board-Set: das Board, für das das aktive Projekt kompiliert und übertragen wird"));
        auto* label = scope.Keep(new QLabel(Tr("Board-Set:"), m_toolBar));
        label->setObjectName(QStringLiteral("BoardSetLabel"));
        label->setBuddy(m_selector);
        label->setContentsMargins(4, 0, 4, 0);
        m_toolBar->addWidget(label);
        m_toolBar->addWidget(m_selector);
        FillSelector();
        // activated fires only on a user's choice, not on setCurrentIndex, so SelectCurrentSet
        // never loops back here.
        QObject::connect(m_selector, &QComboBox::activated, m_p->OwnerComponent(), [this](int index) {
            // The connection is bound to the owner component and can outlive the selector.
            if (!m_selector)
                return;
            // Item data is the index in the full set list, not the row: inactive sets get no row,
            // so with set 1 inactive, row 1 holds set 2.
            const int set = m_selector->itemData(index).toInt();
            // Checked again because the set list may have been reloaded since the selector was
            // filled.
            if (set >= 0 && set < m_p->BoardSets().SetCount())
                m_p->BoardSets().SetCurrentSet(m_p->BoardSets().Sets(set));
        });
        QAction* divider = m_toolBar->addSeparator();
        divider->setObjectName(QStringLiteral("ToolButton%1Divider").arg(tag));
    }
}

void TAvrView::FillSelector()
{
    if (!m_selector)
        return;
    // Blocks change signals while the items are cleared and added again.
    const QSignalBlocker block(m_selector);
    m_selector->clear();
    QIcon icon;
    IMenuServices* ms = MenuServices();
    // The board image is used only when this personality's images are installed and inside the
    // list; with ImageBase 40 the list needs at least 52 images. Otherwise items get an empty
    // icon.
    if (ImageBase() >= 0 && ms && ms->GetImageList() && ImageBase() + 11 < ms->GetImageList()->Count())
        icon = QIcon(QPixmap::fromImage(ms->GetImageList()->Image(ImageBase() + 11)));
    for (int i = 0; i < m_p->BoardSets().SetCount(); ++i) {
        const TBoardSet* set = m_p->BoardSets().Sets(i);
        // Inactive sets get no row.
        if (!set->Active())
            continue;
        m_selector->addItem(icon, set->Caption(), i);
        if (!set->Comment().isEmpty())
            m_selector->setItemData(m_selector->count() - 1, set->Comment(), Qt::ToolTipRole);
    }
    SelectCurrentSet();
}

void TAvrView::SelectCurrentSet()
{
    if (!m_selector)
        return;
    const QSignalBlocker block(m_selector);
    // findData gives -1 when the current set is null, inactive or not in the list, and index -1
    // leaves no item shown.
    m_selector->setCurrentIndex(m_selector->findData(m_p->BoardSets().IndexOfSet(m_p->BoardSets().CurrentSet())));
}

void TAvrView::StateChanged()
{
    // Any state change rebuilds the whole selector, which also reselects the current set.
    FillSelector();
}

void TAvrView::UpdateActions()
{
    const bool enabled = m_p->CanDownload();
    // One rule for the three download actions; simulate and help are not touched. Actions not made
    // yet or already deleted are null and skipped.
    for (QAction* action : {m_download.data(), m_downloadSlave.data(), m_downloadLcd.data()})
        if (action)
            action->setEnabled(enabled);
}

bool TAvrView::ShowProjectOptions(IProject* project)
{
    return TFormAvrProjectOptions::ShowProjectOptions(project, Traits().BoardPageCaption, MainWindowWidget());
}

TTreePage* TAvrView::CreateEnvironmentPage()
{
    // Without a factory there is no page and null is returned.
    return m_page ? m_page(m_p) : nullptr;
}

void TAvrView::DownloadSlaveCommand()
{
    IIDEServices* s = IDEServices();
    // While a flow runs the command does nothing, before any question is asked.
    if (m_p->FlowRunning())
        return;
    // Without IDE services the project is null and is passed on as such.
    const IntfRef<IProject> project = s ? s->GetActiveProject() : IntfRef<IProject>();
    const int id = TFormAvrSlaveBoardDownload::AskSlaveId(project.get(), MainWindowWidget());
    m_p->DownloadSlaveCommand(project, id);
}

void TAvrView::DownloadLcdCommand()
{
    // The confirmation is asked only when no flow runs; declining leaves the personality
    // untouched.
    if (!m_p->FlowRunning() && TFormAvrLcdDownload::ConfirmLcdDownload(MainWindowWidget()))
        m_p->DownloadLcdCommand();
}
