#pragma once

#include <QByteArray>

#include <libxml/tree.h>

#include <memory>

// Attribute reading and text conversion of the item XML format, and the clipboard
// text hand-over.

// 0 with the value, or -1 when the attribute is missing, empty or not a decimal int32.
int ReadIntAttribute(xmlNodePtr element, const char *name, int *value);
// The attribute's value as UTF-8; false when it is missing.
bool ReadTextAttribute(xmlNodePtr element, const char *name, QByteArray *value);

struct XmlFreeDeleter {
    void operator()(xmlChar *p) const { xmlFree(p); }
};
using XmlText = std::unique_ptr<xmlChar, XmlFreeDeleter>;

// A new NUL-terminated text allocated by the XML library, or null for a null or empty
// input and for one that cannot be converted completely.
XmlText Latin1ToUtf8(const char *text);
XmlText Utf8ToLatin1(const char *text);

// Hands the text (plus a closing NUL byte) to the item clipboard; 0 or 15452.
int PutClipboardText(const char *text, int length);

// Parses clipboard text as an item document: at most kXItemMaxClipboardText bytes, no
// network, no DTD, no entity expansion, nesting within kXItemMaxXmlDepth items, root
// "clip_data". Null for any other text; `overBounds` (when given) tells whether the text
// was refused for its size, elements, attributes or nesting.
xmlDocPtr ParseItemDocument(const QByteArray &text, bool *overBounds = nullptr);

struct XmlDocDeleter {
    void operator()(xmlDocPtr d) const { xmlFreeDoc(d); }
};
using XmlDoc = std::unique_ptr<xmlDoc, XmlDocDeleter>;
