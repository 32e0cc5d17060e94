#pragma once

#include <QIcon>
#include <QList>
#include <QObject>
#include <QPointer>

#include <functional>

#include "support/ui/TPropertyPanel.h"
#include "support/ui/TTreePanel.h"

class QWidget;
class TDynamicPViewEditor;

// Ties a tree of typed items to a tree view on one host panel and a property panel on
// another, and shows the properties of whatever item the user selects.
class TProjectInterface : public QObject
{
    Q_OBJECT
public:
    // Markers of a Build list.
    static constexpr int OpenChildren = -1, CloseChildren = -2, EndOfList = -3;

    TProjectInterface(QWidget *ownerForm, QWidget *treeHost = nullptr, QWidget *propertyHost = nullptr);
    ~TProjectInterface() override;

    // Builds the items from a type-id list (a type creates an item, -1 opens the
    // children of the item created last, -2 closes them, -3 or the list's end stops).
    int Build(const QList<int> &types, QWidget *treeHost, QWidget *propertyHost);
    int Refresh(int selectType);
    void ClearInterface();

    std::function<void(TDynamicPViewEditor *editor, int itemId)> OnEditorCreated;
    // Tree images, set before Build.
    QList<QIcon> Images;

    TTreeviewPanel *TreeView() const { return m_tree; }
    TPropertyPanel *PropertyPanel() const { return m_panel; }
    const QList<int> &RootIds() const { return m_roots; }
    int CurrentItemId() const { return m_current; }

private:
    void itemSelected(int itemId);

    QWidget *m_owner;
    QWidget *m_treeHost;
    QWidget *m_propertyHost;
    QList<int> m_roots;
    // Guarded: the host panels may take the tree and the pages down first.
    QPointer<TTreeviewPanel> m_tree;
    QPointer<TPropertyPanel> m_panel;
    int m_current = 0;
};
