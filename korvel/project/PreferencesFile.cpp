/*
 * Saves and loads a project's preferences as one file body: the 864-byte project record followed
 * by the 1000-byte debugger list. A write by path builds that body with PreferencesFileBody and
 * passes it to TFileMannager. Both ways of reading, from a path or from bytes in memory, meet in
 * readOpened, which takes the records in the same order. The AppContext overloads only check the
 * three record pointers and forward.
 */
#include "korvel/project/PreferencesFile.h"

#include "korvel/project/AppContext.h"

#include "platform/FilePaths.h"
#include "support/TFileMannager.h"

#include <QFileInfo>

QByteArray PreferencesFileBody(const AppPreferences &prefs, const ProjectPreferences &project,
                               const DebuggerListRecord &list)
{
    // The flags go into a copy, so building a body leaves the caller's record unchanged.
    ProjectPreferences stored = project;
    stored.Debugger.FlagsCopy = prefs.EffectiveFlags;
    QByteArray body = stored.toBytes();
    // Cut or zero-filled to exactly 1000 bytes, since the reader asks for that fixed size: 990
    // bytes gain 10 zeros, 1010 lose their last 10.
    QByteArray listBytes = list.Data.left(DebuggerListRecord::Size);
    listBytes.append(DebuggerListRecord::Size - listBytes.size(), '\0');
    body.append(listBytes);
    return body;
}

QByteArray PreferencesFileBody(const AppContext &app)
{
    if (!app.Preferences || !app.Project || !app.DebuggerList)
        return {};
    return PreferencesFileBody(*app.Preferences, *app.Project, *app.DebuggerList);
}

int WritePreferencesFile(const QString &path, const FileHeaderTexts &texts, AppPreferences &prefs,
                         ProjectPreferences &project, const DebuggerListRecord &list, int *systemError)
{
    // Unlike PreferencesFileBody, this changes the caller's record, and the change stays even if
    // the write then fails.
    project.Debugger.FlagsCopy = prefs.EffectiveFlags;
    const QByteArray body = PreferencesFileBody(prefs, project, list);

    TFileMannager fm(texts);
    int st = fm.CreateFile(path, QString::fromLatin1(PreferencesFile::Description), true, PreferencesFile::FileType);
    if (st == 0)
        st = fm.Write(body);
    st = fm.CloseIfFailed(st);
    // The status of closing becomes the result, so a file counts as written only once it has
    // closed without error.
    if (st == 0)
        st = fm.Close();
    if (systemError)
        *systemError = st != 0 ? fm.SystemError() : 0;
    return st;
}

namespace {

int readOpened(TFileMannager &fm, AppPreferences &prefs, ProjectPreferences &project, DebuggerListRecord &list)
{
    // Both records are read before either is taken, so that a cut file changes nothing.
    QByteArray bytes;
    QByteArray listBytes;
    int st = fm.Read(bytes, ProjectPreferences::Size);
    if (st == 0)
        st = fm.Read(listBytes, DebuggerListRecord::Size);
    if (st == 0) {
        project.fromBytes(bytes);
        // A stored 0 leaves the current effective flags in force.
        if (project.Debugger.FlagsCopy != 0)
            prefs.EffectiveFlags = project.Debugger.FlagsCopy;
        // Only the debugger's position is dropped; the editor's cursor words keep their stored
        // values.
        project.Debugger.Position[0] = project.Debugger.Position[1] = project.Debugger.Position[2] = 0;
        list.Data = listBytes;
    }
    fm.Close();
    return st;
}

} // namespace

int ReadPreferencesFile(const QString &path, const FileHeaderTexts &texts, AppPreferences &prefs,
                        ProjectPreferences &project, DebuggerListRecord &list)
{
    const QString file = platform::FilePaths::resolveNoCase(path);
    // A folder of that name also gives MissingFile.
    if (!QFileInfo(file).isFile())
        return PreferencesFile::MissingFile;

    TFileMannager fm(texts);
    const int st = fm.OpenFile(file, PreferencesFile::FileType);
    if (st != 0)
        return st;
    return readOpened(fm, prefs, project, list);
}

int ReadPreferencesBytes(const QByteArray &fileBytes, const FileHeaderTexts &texts, AppPreferences &prefs,
                         ProjectPreferences &project, DebuggerListRecord &list)
{
    TFileMannager fm(texts);
    const int st = fm.OpenBytes(fileBytes, PreferencesFile::FileType);
    if (st != 0)
        return st;
    return readOpened(fm, prefs, project, list);
}

int WritePreferencesFile(const QString &path, const FileHeaderTexts &texts, AppContext &app, int *systemError)
{
    if (!app.Preferences || !app.Project || !app.DebuggerList)
        return -1;
    return WritePreferencesFile(path, texts, *app.Preferences, *app.Project, *app.DebuggerList, systemError);
}

int ReadPreferencesFile(const QString &path, const FileHeaderTexts &texts, AppContext &app)
{
    if (!app.Preferences || !app.Project || !app.DebuggerList)
        return -1;
    return ReadPreferencesFile(path, texts, *app.Preferences, *app.Project, *app.DebuggerList);
}
