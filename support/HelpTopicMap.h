#pragma once

#include <QString>

// Help topic maps (".htd" text files) and the pages they name.
//
// A map line names a topic when it holds "=", the decimal id, ";" in this order and,
// further on, "//" followed by the topic: the page's path inside the help folder,
// optionally with a "#anchor" ("HIDC_1200=1200; //1200.htm"). Other lines are ignored.
// Ids above 29999 belong to the program's map ("APPHELP.HTD"), the others to the
// shared map ("sharedHelp.htd") in the same folder.
namespace HelpTopicMap {

constexpr int FirstAppId = 30000;
constexpr int MaxTopic = 60;
constexpr int ErrHelpFile = 15270;
constexpr int ErrMapFile = 15271;
constexpr int ErrNoTopic = 15272;

// The topic of `id` in the map: 0, ErrMapFile when the map cannot be read, ErrNoTopic
// when no line names the id with a topic. The first matching line with "//" wins; the
// topic is cut to 60 characters and trimmed.
int FindTopic(const QString &mapPath, int id, QString &topic);

// The page file and anchor of a topic inside `helpFolder`; false when the page lies
// outside the folder (through "..", an absolute path or a link) or does not exist.
bool ResolveTopic(const QString &helpFolder, const QString &topic, QString &pagePath, QString &anchor);

} // namespace HelpTopicMap
