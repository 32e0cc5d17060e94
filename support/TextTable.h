#pragma once

#include <QHash>
#include <QString>

#include <cstddef>

// The string table of a program: stored texts addressed by numeric text id. The build
// merges the texts/*.txt sources of the areas a program links into a generated source
// that installs the table before main() runs.

struct TextTableEntry {
    int id;
    const char *text; // UTF-8, the stored form ("ERW:pt||en||es")
};

// Installs the table; `entries` sorted by id, kept for the life of the process.
void installTextTable(const TextTableEntry *entries, std::size_t count);

namespace TextTable {

// The stored text of an id; false when the id has no entry.
bool lookup(int id, QString *text);
// Number of entries, the overlay not counted.
std::size_t size();

// Entries that take precedence over the table, for tests and tools that need texts of
// their own. An empty map removes the overlay.
void setOverlay(const QHash<int, QString> &entries);

} // namespace TextTable
