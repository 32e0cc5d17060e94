#pragma once

#include "comm/ScpCommSettings.h"

#include <QString>

class IniDocument;

// The keys of the communication settings file, one table for reading, writing and
// the defaults: each key names its section, its field of the record, its default and,
// for a text, its field width and what a too-long value does.
namespace ScpSettingsKeys {

extern const QString PortSection;   // "PC_PORT_SESSION"
extern const QString ServerSection; // "PC_SERVER_SESSION"
extern const QString WebSection;    // "WEB_SERVER_SESSION"

// The settings file as it is on disk (the name resolved without regard to case);
// empty for an empty name.
QString ResolvePath(const QString &fileName);
// Loads an existing settings file; false when it is missing or cannot be read.
bool LoadIni(const QString &path, IniDocument &ini);
// Whether `path` is a communication settings file that can be read: 0, 19013 when it is
// missing or cannot be read (a folder), 19061 when it holds no port section (empty, cut
// before it, or not a settings file at all).
int CheckSettingsFile(const QString &path);
// Saves through the shared atomic write; false on failure.
bool SaveIni(const QString &path, const IniDocument &ini);

// Sets every keyed field of the record to its default.
void SetDefaults(ScpCommSettings &record);
void SetDefaults(ScpChannelSettings &channel);

// Reads the keys of one section into the record; a missing key gives its default. A
// text longer than its field leaves the field empty and, for the texts that must fit,
// makes `error` 19015.
void ReadSection(const IniDocument &ini, const QString &section, ScpCommSettings &record, int &error);
void ReadChannel(const IniDocument &ini, const QString &section, ScpChannelSettings &channel, int &error);
// Writes the keys of one section (a text that is read only is left as the file has it).
void WriteSection(IniDocument &ini, const QString &section, const ScpCommSettings &record);
void WriteChannel(IniDocument &ini, const QString &section, const ScpChannelSettings &channel);

// The first text field holding a control character (below 20h, NUL included), as
// the status code of that field; 0 when there is none.
int ControlCharacterField(const ScpCommSettings &record);

} // namespace ScpSettingsKeys
