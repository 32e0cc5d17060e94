#pragma once

#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>

// Help of a program: numeric help context ids looked up in the topic maps
// (HelpTopicMap.h) and shown as HTML pages from the help folder in a help window
// (HelpWindow, a QTextBrowser).
//
//   THtmlHelp help(mainWindow, programDir + "/APPHELP.HTD", programDir + "/help/index.htm");
//   help.ShowContext(0, 40310);
// The help file path names the start page; its folder holds the pages. Status codes:
// 15270 the page cannot be shown, 15271 the map cannot be read, 15272 no topic for the
// id, 15273 no viewer.
class THtmlHelp : public QObject
{
    Q_OBJECT
public:
    // Shows a page (a file URL with an optional fragment); false when it could not.
    using Viewer = std::function<bool(const QUrl &page)>;

    THtmlHelp(QObject *owner, const QString &appMapPath, const QString &helpFilePath);

    // The start page of the help in a language: "<programDir>/help/<id as %04X>/index.htm"
    // when that folder is delivered, else the pages of the text language the string
    // table shows (0416 for Portuguese, 0409 for every other language).
    static QString LanguageHelpFile(const QString &programDir, int languageId);

    int Status() const { return m_status; }
    // `command` is not looked at. Id 0 does nothing.
    int ShowContext(int command, int id);
    // Opens the page of a topic inside the help folder; the start page for an empty one.
    int ShowTopic(const QString &topic);

    const QString &AppMapPath() const { return m_appMap; }
    const QString &SharedMapPath() const { return m_sharedMap; }
    const QString &HelpFilePath() const { return m_helpFile; }

    // Replaces the viewer (the help window by default); tests record the pages.
    void SetViewer(Viewer viewer) { m_viewer = std::move(viewer); }

private:
    int m_status = 15273;
    QString m_appMap;
    QString m_sharedMap;
    QString m_helpFile;
    Viewer m_viewer;
};
