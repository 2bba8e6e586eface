#include "DockTools/FrmCodeExplorer.h"

#include <QHeaderView>
#include <QTreeWidget>
#include <QVBoxLayout>

TFormCodeExplorer::TFormCodeExplorer(QWidget* owner)
    : QWidget(owner, Qt::Tool | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("FormCodeExplorer"));
    setWindowTitle(tr("Code Navigation"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_tree = new QTreeWidget(this);
    m_tree->setObjectName(QStringLiteral("TreeView"));
    m_tree->setHeaderHidden(true);
    m_tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_tree->setContextMenuPolicy(Qt::PreventContextMenu);
    m_tree->setMouseTracking(true);
    m_tree->setIconSize(QSize(16, 16));
    layout->addWidget(m_tree);
    connect(m_tree, &QTreeWidget::itemDoubleClicked, this, &TFormCodeExplorer::TreeViewDblClick);
    connect(m_tree, &QTreeWidget::itemEntered, this, &TFormCodeExplorer::TreeViewMouseMove);
    FormCreate();
}

TFormCodeExplorer::~TFormCodeExplorer()
{
    FormDestroy();
}

void TFormCodeExplorer::FormCreate()
{
    setVisible(false);
    SetCodeExplorer(this);
}

void TFormCodeExplorer::FormDestroy()
{
    if (CodeExplorer() == this)
        SetCodeExplorer(nullptr);
}

void TFormCodeExplorer::ClearTree()
{
    m_tree->setUpdatesEnabled(false);
    m_tree->clear();
    m_tree->setUpdatesEnabled(true);
}

// Nothing fills the tree yet, so these have nothing to lead to.
void TFormCodeExplorer::TreeViewDblClick(QTreeWidgetItem*) {}
void TFormCodeExplorer::TreeViewMouseMove() {}
