/*
 * Builds the program's About box and its licence dialog. ReadMemoryStatus combines sysinfo with
 * the kernel's /proc/meminfo figures into the total memory and a load percentage. TAboutForm lays
 * out a picture column, a text column, a memory panel and the buttons, and paints its two picture
 * boxes from an event filter according to IconStyle. TAboutDlg::Execute builds a form on the stack
 * for each call, fills it from its own properties, runs it modally and calls the customisation
 * hooks around exec. ShowLicenceNotices shows rendered notices plus licence texts read from the
 * compiled-in resources.
 */
#include "Help/AboutDlg.h"
#include "Core/IDEServices.h"
#include "Help/AboutLabels.h"

#include <Qsci/qsciglobal.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QFile>
#include <QFontDatabase>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPaintEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTextBrowser>
#include <QVBoxLayout>

#include <sys/sysinfo.h>

static void InitAppResources()
{
    // Q_INIT_RESOURCE has to be used outside any namespace, hence this global function; both
    // Execute and ShowLicenceNotices call it before use.
    Q_INIT_RESOURCE(app);
}

// ------------------------------------------------------------------ memory

void ParseMemInfo(const QByteArray& text, quint64& totalBytes, quint64& availableBytes)
{
    // A key missing from the text leaves zero, which callers take as not found.
    totalBytes = 0;
    availableBytes = 0;
    // Lines look like "MemTotal: 16384 kB": the key is the text before the colon, the value is the
    // first word after it, and the unit is the second. Here bytes = 16384 * 1024 = 16777216. Lines
    // without a colon or a number are skipped.
    for (const QByteArray& line : text.split('\n')) {
        const int colon = line.indexOf(':');
        if (colon < 0)
            continue;
        const QByteArray key = line.left(colon);
        QList<QByteArray> parts = line.mid(colon + 1).simplified().split(' ');
        bool ok = false;
        const quint64 value = parts.value(0).toULongLong(&ok);
        if (!ok)
            continue;
        const QByteArray unit = parts.value(1).toLower();
        // Only kB and MB are scaled, in any letter case; a missing or other unit leaves the number
        // as bytes.
        const quint64 bytes = unit == "kb" ? value * 1024 : unit == "mb" ? value * 1024 * 1024 : value;
        if (key == "MemTotal")
            totalBytes = bytes;
        else if (key == "MemAvailable")
            availableBytes = bytes;
    }
}

quint64 BytesToMiB(quint64 bytes)
{
    // Rounds to the nearest MiB: 1.5 MiB (1572864 bytes) plus 524288 is 2097152, which gives 2.
    return (bytes + 512 * 1024) / (1024 * 1024);
}

TMemoryStatus ReadMemoryStatus()
{
    TMemoryStatus status;
    quint64 available = 0;
    struct sysinfo info {};
    if (sysinfo(&info) == 0) {
        // sysinfo counts in units of mem_unit bytes.
        status.totalBytes = quint64(info.totalram) * info.mem_unit;
        // Free plus buffer memory is the estimate used when /proc/meminfo gives none.
        available = (quint64(info.freeram) + info.bufferram) * info.mem_unit;
    }
    // The kernel's own estimate counts the caches it can give back.
    QFile meminfo(QStringLiteral("/proc/meminfo"));
    if (meminfo.open(QIODevice::ReadOnly)) {
        quint64 total = 0, avail = 0;
        ParseMemInfo(meminfo.readAll(), total, avail);
        if (total > 0 && avail > 0) {
            // A total from sysinfo is kept, and the file's total fills in only when sysinfo gave
            // none. The file's availability replaces the sysinfo estimate only when both of its
            // figures parsed above zero.
            status.totalBytes = status.totalBytes ? status.totalBytes : total;
            available = avail;
        }
    }
    // Rounded used share: a total of 1000 with 333 available gives (100 * 667 + 500) / 1000 = 67.
    // With no total, or more available than total, loadPercent keeps its initial value.
    if (status.totalBytes > 0 && available <= status.totalBytes)
        status.loadPercent = int((100 * (status.totalBytes - available) + status.totalBytes / 2) / status.totalBytes);
    return status;
}

// --------------------------------------------------------------- TAboutForm

TAboutForm::TAboutForm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("AboutForm"));
    // Only a title bar, a system menu and a close button, with no minimise or maximise buttons.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowCloseButtonHint);
    const auto named = [](QWidget* w, const char* name) {
        w->setObjectName(QLatin1String(name));
        return w;
    };

    PanelLeft = named(new QWidget(this), "PanelLeft");
    // 125 = 8 left margin + 113 picture + 4 right margin.
    PanelLeft->setFixedWidth(125);
    auto* left = new QVBoxLayout(PanelLeft);
    left->setContentsMargins(8, 8, 4, 4);
    left->setSpacing(15);
    PicturePaintBox = named(new QWidget(PanelLeft), "PicturePaintBox");
    PicturePaintBox->setFixedSize(113, 113);
    // The boxes have no paint code of their own: their paint events reach eventFilter, which draws
    // on them.
    PicturePaintBox->installEventFilter(this);
    left->addWidget(PicturePaintBox);
    // The free area takes what the text column leaves below the picture;
    // it never makes the box taller.
    PanelFreePaint = named(new QWidget(PanelLeft), "PanelFreePaint");
    PanelFreePaint->setFixedWidth(113);
    PanelFreePaint->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Ignored);
    auto* freeLayout = new QVBoxLayout(PanelFreePaint);
    freeLayout->setContentsMargins(0, 0, 0, 0);
    FreePaintBox = named(new QWidget(PanelFreePaint), "FreePaintBox");
    FreePaintBox->installEventFilter(this);
    freeLayout->addWidget(FreePaintBox);
    // Shown only by ApplyIconStyle, for the extended style.
    PanelFreePaint->hide();
    left->addWidget(PanelFreePaint, 1);

    auto* textColumn = new QWidget(this);
    textColumn->setMinimumWidth(321);
    auto* text = new QVBoxLayout(textColumn);
    text->setContentsMargins(0, 16, 0, 0);
    text->setSpacing(4);
    // named returns a QWidget*, so it is cast back to the label type just created.
    LblAppName = static_cast<TShadowLabel*>(named(new TShadowLabel(textColumn), "LblAppName"));
    QFont nameFont = LblAppName->font();
    nameFont.setBold(true);
    LblAppName->SetLabelFont(nameFont);
    LblAppName->SetShadowPos(TShadowLabel::spRightBottom);
    LblAppName->SetWordWrap(true);
    LblAppName->SetTransparent(true);
    LblAppName->SetShowAccelChar(false);
    text->addWidget(LblAppName);
    const auto label = [&](const char* name) {
        auto* l = new QLabel(textColumn);
        l->setObjectName(QLatin1String(name));
        l->setTextFormat(Qt::PlainText);
        text->addWidget(l);
        return l;
    };
    LblVersion = label("LblVersion");
    QFont bold = LblVersion->font();
    bold.setBold(true);
    LblVersion->setFont(bold);
    text->addSpacing(4);
    LblDescription = label("LblDescription");
    LblDescription->setWordWrap(true);
    LblCopyright = label("LblCopyright");
    LblJump = new TURLLabel(textColumn);
    LblJump->setObjectName(QStringLiteral("LblJump"));
    text->addWidget(LblJump);
    // The stretch keeps the labels at the top of the column.
    text->addStretch(1);

    PanelBottomComponents = named(new QWidget(this), "PanelBottomComponents");
    auto* bottom = new QGridLayout(PanelBottomComponents);
    bottom->setContentsMargins(0, 0, 0, 0);
    BevelSeperator = new QFrame(PanelBottomComponents);
    BevelSeperator->setObjectName(QStringLiteral("BevelSeperator"));
    BevelSeperator->setFrameShape(QFrame::HLine);
    BevelSeperator->setFrameShadow(QFrame::Sunken);
    // The separator spans both columns above the two memory rows; column 1 holds the right-aligned
    // values.
    bottom->addWidget(BevelSeperator, 0, 0, 1, 2);
    const auto memLabel = [&](const char* name, const QString& caption, int row, int column) {
        auto* l = new QLabel(caption, PanelBottomComponents);
        l->setObjectName(QLatin1String(name));
        l->setTextFormat(Qt::PlainText);
        if (column == 1)
            l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        bottom->addWidget(l, row, column);
        return l;
    };
    LblArbeitsspeicher = memLabel("LblArbeitsspeicher", tr("Arbeitsspeicher:"), 1, 0);
    LblFreeMem = memLabel("LblFreeMem", QString(), 1, 1);
    // ShowMemory sets this caption together with the values.
    LblSystemresourcen = memLabel("LblSystemresourcen", QString(), 2, 0);
    LblSysRes = memLabel("LblSysRes", QString(), 2, 1);
    bottom->setColumnStretch(0, 1);

    PanelButtons = named(new QWidget(this), "PanelButtons");
    auto* buttons = new QHBoxLayout(PanelButtons);
    buttons->setContentsMargins(0, 8, 0, 0);
    buttons->addStretch(1);
    BtnCustom = new QPushButton(PanelButtons);
    BtnCustom->setObjectName(QStringLiteral("BtnCustom"));
    BtnCustom->setMinimumWidth(77);
    BtnCustom->setAutoDefault(false);
    // Hidden until Execute gives it a caption.
    BtnCustom->hide();
    buttons->addWidget(BtnCustom);
    BtnOK = new QPushButton(tr("&OK"), PanelButtons);
    BtnOK->setObjectName(QStringLiteral("BtnOK"));
    BtnOK->setMinimumWidth(77);
    BtnOK->setDefault(true);
    buttons->addWidget(BtnOK);
    connect(BtnOK, &QPushButton::clicked, this, &QDialog::accept);

    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 10, 8);
    grid->setHorizontalSpacing(3);
    // The picture column spans the text and memory rows, and the buttons take the whole last row.
    grid->addWidget(PanelLeft, 0, 0, 2, 1);
    grid->addWidget(textColumn, 0, 1);
    grid->addWidget(PanelBottomComponents, 1, 1);
    grid->addWidget(PanelButtons, 2, 0, 1, 2);
    // SetFixedSize fixes the dialog at its layout's size hint, so the user cannot resize it and it
    // follows the labels that are shown.
    grid->setSizeConstraint(QLayout::SetFixedSize);
    BtnOK->setFocus();
}

void TAboutForm::ShowMemory(const TMemoryStatus& status)
{
    // Shows the total memory in MiB, so 17179869184 bytes read as "16384 MB".
    LblFreeMem->setText(tr("%1 MB").arg(BytesToMiB(status.totalBytes)));
    LblSystemresourcen->setText(tr("Aktuelle Speicherbelegung:"));
    // A negative load percentage shows as an empty value.
    LblSysRes->setText(status.loadPercent < 0 ? QString() : QStringLiteral("%1 %").arg(status.loadPercent));
}

void TAboutForm::ApplyIconStyle(TAboutIconStyle style)
{
    IconStyle = style;
    switch (style) {
    case TAboutIconStyle::isNone:
        PanelLeft->hide();
        // The text column starts 8 pixels from the edge.
        layout()->setContentsMargins(8, 0, 10, 8);
        // With the picture column hidden, the grid needs no spacing between columns.
        static_cast<QGridLayout*>(layout())->setHorizontalSpacing(0);
        break;
    case TAboutIconStyle::isStandard:
        // The standard style shows a 32-pixel icon in a 48-pixel column.
        PicturePaintBox->setFixedSize(32, 32);
        PanelLeft->setFixedWidth(48);
        break;
    case TAboutIconStyle::isExtended:
        break;
    }
    PanelFreePaint->setVisible(style == TAboutIconStyle::isExtended);
}

bool TAboutForm::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Paint) {
        if (watched == PicturePaintBox)
            PicturePaintBoxPaint();
        else if (watched == FreePaintBox)
            FreePaintBoxPaint();
    }
    return QDialog::eventFilter(watched, event);
}

void TAboutForm::PicturePaintBoxPaint()
{
    QPainter p(PicturePaintBox);
    switch (IconStyle) {
    case TAboutIconStyle::isNone:
        return;
    case TAboutIconStyle::isStandard:
        // The standard style draws the bitmap unscaled at the top left.
        p.drawPixmap(0, 0, Bitmap);
        return;
    case TAboutIconStyle::isExtended: {
        const QRect box = PicturePaintBox->rect();
        // In the 113-pixel box, right and bottom are 112, so r = b = 105. The picture is scaled
        // into (1, 1)-(105, 105) and framed in black at (0, 0)-(106, 106). A 5-pixel grey shadow
        // runs along the right and bottom, starting 6 pixels from the corners.
        const int r = box.right() - 7;
        const int b = box.bottom() - 7;
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawPixmap(QRect(QPoint(1, 1), QPoint(r, b)), Bitmap);
        p.setPen(Qt::black);
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRect(QPoint(0, 0), QPoint(r + 1, b + 1)));
        const QColor grey(128, 128, 128);
        p.fillRect(QRect(QPoint(r + 2, 6), QPoint(r + 6, b + 6)), grey);
        p.fillRect(QRect(QPoint(6, b + 2), QPoint(r + 6, b + 6)), grey);
        return;
    }
    }
}

void TAboutForm::FreePaintBoxPaint()
{
    // Only the extended style with a FreePaint callback draws here; the callback gets the box's
    // current size.
    if (IconStyle != TAboutIconStyle::isExtended || !FreePaint)
        return;
    QPainter p(FreePaintBox);
    FreePaint(p, FreePaintBox->width(), FreePaintBox->height());
}

// ---------------------------------------------------------------- TAboutDlg

TAboutDlg::TAboutDlg(QObject* parent) : QObject(parent) {}

TAboutDlg::~TAboutDlg() = default;

void TAboutDlg::Execute(QWidget* parent)
{
    InitAppResources();
    TAboutForm form(parent);
    // m_form points at the stack form only while Execute runs. TForget is declared after the form,
    // so its destructor clears the pointer on every way out before the form itself is destroyed.
    m_form = &form;
    struct TForget {
        TAboutForm*& form;
        ~TForget() { form = nullptr; }
    } forget{m_form};

    const QString title = QApplication::applicationName();
    // An empty Caption gives "Info zu" with the application name, and an empty AppName shows the
    // application name.
    form.setWindowTitle(Caption.isEmpty() ? tr("Info zu %1").arg(title) : Caption);
    form.LblAppName->SetCaption(AppName.isEmpty() ? title : AppName);
    QFont nameFont = form.LblAppName->font();
    nameFont.setPointSize(AppNameSize);
    form.LblAppName->SetLabelFont(nameFont);
    form.LblDescription->setText(Description);
    form.LblVersion->setText(Version);
    form.LblCopyright->setText(Copyright);
    form.LblJump->SetAddress(Jump);
    // The link text falls back to the address itself.
    form.LblJump->setText(JumpText.isEmpty() ? Jump : JumpText);
    if (!CustomButton.isEmpty()) {
        form.BtnCustom->setText(CustomButton);
        form.BtnCustom->show();
        // The form is the connection's context, so the connection ends with each form and no
        // custom-click handler outlives Execute.
        connect(form.BtnCustom, &QPushButton::clicked, &form, [this] {
            if (OnCustomClick)
                OnCustomClick(this);
        });
    }

    if (IconStyle != TAboutIconStyle::isNone) {
        // Picture comes first, else the application's window icon at 32 by 32; with no icon style,
        // no bitmap is set.
        if (!Picture.isNull())
            form.Bitmap = Picture;
        else
            form.Bitmap = QApplication::windowIcon().pixmap(QSize(32, 32));
    }
    form.ApplyIconStyle(IconStyle);
    // Memory figures are read anew each time the box opens.
    form.ShowMemory(ReadMemoryStatus());

    form.LblVersion->setVisible(!Version.isEmpty());
    form.LblDescription->setVisible(!Description.isEmpty());
    form.LblCopyright->setVisible(!Copyright.isEmpty());
    // Without its text the link line goes, even with an address.
    form.LblJump->setVisible(!JumpText.isEmpty());

    QWidget* const hinted[] = {form.BtnOK, form.BtnCustom, form.PicturePaintBox, form.FreePaintBox,
                               form.LblVersion, form.LblCopyright, form.LblJump};
    // Hints map by position to these seven widgets: the first to OK, the second to the custom
    // button, and so on. Extra hints are ignored, and missing ones leave no tooltip.
    for (int i = 0; i < Hints.size() && i < 7; ++i)
        hinted[i]->setToolTip(Hints.at(i));

    // Without a valid Color, the form's button colour is used; autoFillBackground makes the form
    // and each of the four panels paint it.
    const QColor color = Color.isValid() ? Color : form.palette().color(QPalette::Button);
    for (QWidget* w : {static_cast<QWidget*>(&form), form.PanelLeft, form.PanelButtons, form.PanelBottomComponents,
                       form.PanelFreePaint}) {
        QPalette pal = w->palette();
        pal.setColor(QPalette::Window, color);
        w->setPalette(pal);
        w->setAutoFillBackground(true);
    }
    // The form's callback forwards to OnFreePaint with this dialog object as sender.
    if (OnFreePaint)
        form.FreePaint = [this](QPainter& p, int w, int h) { OnFreePaint(this, p, w, h); };

    // Hook order: DoBeforeShow, OnCustomize, the modal run, OnUnCustomize, DoAfterClose; the form
    // still exists during all of them.
    DoBeforeShow(&form);
    if (OnCustomize)
        OnCustomize(this, &form);
    form.exec();
    if (OnUnCustomize)
        OnUnCustomize(this, &form);
    DoAfterClose(&form);
}

// ---------------------------------------------------------------- licences

QString LicenceNoticesHtml()
{
    return QObject::tr(
               "<h3>Veltora %1</h3>"
               "<p>%4</p>"
               "<p>Veltora ist freie Software: Sie können es unter den Bedingungen der GNU General Public License, "
               "wie von der Free Software Foundation veröffentlicht, weitergeben und/oder verändern, entweder gemäß "
               "Version 3 der Lizenz oder (nach Ihrer Wahl) jeder späteren Version (GPL-3.0-or-later).</p>"
               "<p>Veltora wird in der Hoffnung verbreitet, dass es nützlich sein wird, aber <b>ohne jede "
               "Gewährleistung</b>, sogar ohne die implizite Gewährleistung der Marktgängigkeit oder der Eignung "
               "für einen bestimmten Zweck. Einzelheiten finden Sie in der GNU General Public License auf der "
               "Seite „GNU GPL 3“.</p>"
               "<h3>Qt %2</h3>"
               "<p>Veltora verwendet die Bibliotheken von Qt %2, die als gemeinsam genutzte Bibliotheken "
               "eingebunden sind und gegen andere Fassungen ausgetauscht werden können. Qt ist Copyright © "
               "The Qt Company Ltd. und andere Mitwirkende und steht unter der GNU Lesser General Public License "
               "Version 3 (LGPL-3.0) sowie der GNU General Public License Version 2 oder 3. Den Quelltext erhalten "
               "Sie mit den Quellpaketen Ihrer Distribution. „Über Qt...“ zeigt den Hinweis von Qt selbst.</p>"
               "<h3>QScintilla %3</h3>"
               "<p>Der Editor von Veltora ist QScintilla %3, fest in das Programm eingebunden, mit einer kleinen "
               "Änderung: Die Meldungen an Hilfsprogramme der Barrierefreiheit entfallen, solange keines aktiv "
               "ist. QScintilla ist Copyright © Riverbank Computing Limited und steht unter der GNU General "
               "Public License Version 3. Es enthält Scintilla, dessen Lizenz auf der Seite „Scintilla“ steht.</p>"
               "<p>Den vollständigen Quelltext von Veltora und die Änderung an QScintilla erhalten Sie zusammen "
               "mit dem Programm, unter denselben Bedingungen.</p>")
        .arg(QLatin1String(VeltoraVersion), QLatin1String(qVersion()), QLatin1String(QSCINTILLA_VERSION_STR),
             QString::fromUtf8(VeltoraCopyright).toHtmlEscaped());
}

void ShowLicenceNotices(QWidget* parent)
{
    InitAppResources();
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("LicenceNotices"));
    dialog.setWindowTitle(QObject::tr("Lizenzen"));
    dialog.resize(640, 520);
    auto* layout = new QVBoxLayout(&dialog);
    auto* tabs = new QTabWidget(&dialog);
    tabs->setObjectName(QStringLiteral("LicenceTabs"));
    auto* notices = new QTextBrowser(tabs);
    notices->setObjectName(QStringLiteral("LicenceNoticesText"));
    notices->setHtml(LicenceNoticesHtml());
    tabs->addTab(notices, QObject::tr("Hinweise"));
    const auto plain = [&](const QString& resource, const QString& caption) {
        QFile file(resource);
        auto* text = new QPlainTextEdit(tabs);
        text->setReadOnly(true);
        text->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
        // A resource that cannot be opened leaves its tab empty.
        if (file.open(QIODevice::ReadOnly))
            text->setPlainText(QString::fromUtf8(file.readAll()));
        tabs->addTab(text, caption);
    };
    plain(QStringLiteral(":/licence/GPL-3.0.txt"), QObject::tr("GNU GPL 3"));
    plain(QStringLiteral(":/licence/Scintilla.txt"), QObject::tr("Scintilla"));
    layout->addWidget(tabs);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, &dialog);
    QPushButton* aboutQt = buttons->addButton(QObject::tr("Über Qt..."), QDialogButtonBox::ActionRole);
    QObject::connect(aboutQt, &QPushButton::clicked, &dialog, [&dialog] { QMessageBox::aboutQt(&dialog); });
    // Close is a reject-role button, so rejected() closes the dialog.
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);
    dialog.exec();
}
