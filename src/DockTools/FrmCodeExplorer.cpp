/*
 * Shows an outline of one file's symbols as a tree of lettered icons and names. It reports the
 * line of a double-clicked or activated symbol through OnJump. Each item keeps its symbol's line
 * under LineRole. While an instance lives it is registered as the code explorer. SetSymbols
 * rebuilds the whole tree, reopening the top-level entries that were open when the same file is
 * shown again.
 */
#include "DockTools/FrmCodeExplorer.h"

#include <QHash>
#include <QHeaderView>
#include <QPainter>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

constexpr int LineRole = Qt::UserRole;

// A letter on a coloured square for each kind of symbol.
QIcon KindIcon(TOutlineSymbol::TKind kind)
{
    // Icons are built once per kind and kept for the life of the program.
    static QHash<int, QIcon> icons;
    const auto it = icons.constFind(kind);
    if (it != icons.constEnd())
        return *it;
    struct TLook {
        QChar Letter;
        QColor Color;
    };
    static const TLook looks[] = {{QLatin1Char('F'), QColor(0x3a, 0x6e, 0xa5)}, // function
                                  {QLatin1Char('T'), QColor(0x2e, 0x8b, 0x57)}, // task
                                  {QLatin1Char('K'), QColor(0x8e, 0x44, 0xad)}, // class
                                  {QLatin1Char('V'), QColor(0xc0, 0x6c, 0x1a)}, // variable
                                  {QLatin1Char('?'), QColor(0x70, 0x70, 0x70)}};
    // Kinds beyond the table get a clamped entry: kind 7 clamps to index 4, the grey '?', and a
    // negative kind to index 0.
    const TLook& look = looks[qBound(0, int(kind), 4)];
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(look.Color);
    p.drawRoundedRect(QRectF(1, 1, 14, 14), 3, 3);
    QFont font = p.font();
    font.setBold(true);
    font.setPixelSize(11);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(QRect(0, 0, 16, 16), Qt::AlignCenter, QString(look.Letter));
    p.end();
    return icons[kind] = QIcon(pixmap);
}

void AddSymbols(QTreeWidgetItem* parent, QTreeWidget* tree, const QList<TOutlineSymbol>& symbols)
{
    for (const TOutlineSymbol& s : symbols) {
        auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(tree);
        item->setText(0, s.Name);
        item->setIcon(0, KindIcon(s.Kind));
        // Without a detail the tooltip repeats the name.
        item->setToolTip(0, s.Detail.isEmpty() ? s.Name : s.Detail);
        item->setData(0, LineRole, s.Line);
        AddSymbols(item, tree, s.Children);
    }
}

} // namespace

TFormCodeExplorer::TFormCodeExplorer(QWidget* owner) : QWidget(owner)
{
    setObjectName(QStringLiteral("FormCodeExplorer"));
    setWindowTitle(tr("Gliederung"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_tree = new QTreeWidget(this);
    m_tree->setObjectName(QStringLiteral("TreeView"));
    m_tree->setHeaderHidden(true);
    m_tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_tree->setContextMenuPolicy(Qt::PreventContextMenu);
    m_tree->setIconSize(QSize(16, 16));
    layout->addWidget(m_tree);
    connect(m_tree, &QTreeWidget::itemDoubleClicked, this, &TFormCodeExplorer::TreeViewDblClick);
    // Activation, for example with Enter, jumps just like a double-click.
    connect(m_tree, &QTreeWidget::itemActivated, this, &TFormCodeExplorer::TreeViewDblClick);
    FormCreate();
}

TFormCodeExplorer::~TFormCodeExplorer()
{
    FormDestroy();
}

void TFormCodeExplorer::FormCreate()
{
    SetCodeExplorer(this);
}

void TFormCodeExplorer::FormDestroy()
{
    // The registration is cleared only if it still points here, so a newer explorer stays
    // registered.
    if (CodeExplorer() == this)
        SetCodeExplorer(nullptr);
}

void TFormCodeExplorer::ClearTree()
{
    m_tree->setUpdatesEnabled(false);
    m_tree->clear();
    m_tree->setUpdatesEnabled(true);
    // With the file forgotten, the next SetSymbols, even for the same file, restores no expansion.
    m_file.clear();
}

void TFormCodeExplorer::SetSymbols(const QString& file, const QList<TOutlineSymbol>& symbols)
{
    // The classes open now stay open.
    QSet<QString> expanded;
    // Expansion is remembered only for the same file and matched by top-level text, so two
    // top-level symbols with the same name reopen together; another file starts fully collapsed.
    if (file == m_file)
        for (int i = 0; i < m_tree->topLevelItemCount(); ++i)
            if (m_tree->topLevelItem(i)->isExpanded())
                expanded.insert(m_tree->topLevelItem(i)->text(0));
    m_tree->setUpdatesEnabled(false);
    m_tree->clear();
    m_file = file;
    AddSymbols(nullptr, m_tree, symbols);
    for (int i = 0; i < m_tree->topLevelItemCount(); ++i)
        if (expanded.contains(m_tree->topLevelItem(i)->text(0)))
            m_tree->topLevelItem(i)->setExpanded(true);
    m_tree->setUpdatesEnabled(true);
}

void TFormCodeExplorer::TreeViewDblClick(QTreeWidgetItem* item)
{
    // Without a handler the jump does nothing; the line is passed as stored in the item.
    if (item && OnJump)
        OnJump(item->data(0, LineRole).toInt());
}
