#pragma once

#include "korvel/online/ProfileConfig.h"

#include <QDialog>
#include <QIcon>
#include <QList>

class QAction;
class QFrame;
class QMenu;
class QSplitter;
class TDynamicPViewEditor;
class TProfilePanelItem;
class TProjectInterface;

// The profile setup window: the profile as a tree of its four panels and their
// channels on the left, the property grid of the selected channel on the right. The
// items edit copies of the channel records; closing the window (in any way) writes
// every changed panel back into the profile.
class TfmProfile : public QDialog
{
    Q_OBJECT
public:
    // The help page of the supervision profile: its window and its file dialogs.
    static constexpr int HelpContext = 41480;

    TfmProfile(QWidget *owner, ProfileConfigStruct &profile, const QString &profileFile);
    ~TfmProfile() override;

    // 0, or the code of a failed tree build (the window must not be shown then).
    int BuildResult() const { return m_buildResult; }

    void acAddExecute();
    void acDelExecute();
    // Shows the add or the delete entry by the type of the selected item.
    void Panel1ContextPopup();
    // Writes the changed panels back into the profile.
    void FormClose();

    TProjectInterface *Interface() const { return m_interface; }
    TProfilePanelItem *PanelItem(int kind) const { return m_panels[kind]; } // 0 DI, 1 DO, 2 AI, 3 AO

    QFrame *Panel1;
    QSplitter *Splitter1;
    QFrame *Panel2;
    QAction *acAdd;
    QAction *acDel;
    QMenu *PopupMenu1;
    QList<QIcon> ilTreeView;

    // The tree images: 0-7 the item types, 8 delete, 9 add.
    static QList<QIcon> TreeImages();

public slots:
    void done(int result) override;

private:
    int BuildTree();
    void FreeTree();
    void PageCreated(TDynamicPViewEditor *editor, int itemId);
    TProfilePanelItem *panelOfType(int type) const;

    ProfileConfigStruct &m_profile;
    QString m_file;
    TProjectInterface *m_interface = nullptr;
    TProfilePanelItem *m_panels[4] = {};
    int m_buildResult = 0;
    bool m_closed = false;
};
