/*
 * Carries item XML between the clipboard and libxml2 trees. Incoming text goes through
 * ParseItemDocument, which checks the raw bytes before the parser runs and the tree after it; the
 * attribute readers then serve the elements of such a tree. Outgoing text can change encoding in
 * the converters and is handed over with a closing NUL, where the parsing side cuts. Strings that
 * libxml2 allocates are released with xmlFree, here or through XmlText.
 */
#include "support/ItemXml.h"

#include "support/TCustomXItem.h"

#include <libxml/encoding.h>
#include <libxml/parser.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

void initLibXml()
{
    // A local static is initialised once even when several threads arrive together.
    static const bool done = [] {
        xmlInitParser();
        return true;
    }();
    (void)done;
}

// Takes one optional sign and then digits only: "+7" is read, " 7" and "-" are refused. `value` is
// untouched on failure.
bool parseDecimal(const char *s, int *value)
{
    if (!s || !*s)
        return false;
    const char *p = s;
    bool negative = false;
    if (*p == '+' || *p == '-')
        negative = *p++ == '-';
    if (!*p)
        return false;
    qint64 v = 0;
    for (; *p; ++p) {
        if (*p < '0' || *p > '9')
            return false;
        v = v * 10 + (*p - '0');
        // Stops long before the 64-bit sum could overflow. 2147483648 itself must pass, since with
        // a minus sign it is INT_MIN; without one the range test below refuses it.
        if (v > qint64(1) << 31)
            return false;
    }
    v = negative ? -v : v;
    if (v < INT_MIN || v > INT_MAX)
        return false;
    *value = int(v);
    return true;
}

// Depth of the deepest element under `root` (root = 1), stopping once past `limit`.
int elementDepth(xmlNodePtr root, int limit)
{
    int deepest = 0;
    // An explicit stack, so that deep nesting does not use up the call stack.
    std::vector<std::pair<xmlNodePtr, int>> stack{{root, 1}};
    while (!stack.empty()) {
        auto [node, depth] = stack.back();
        stack.pop_back();
        deepest = std::max(deepest, depth);
        if (deepest > limit)
            return deepest;
        for (xmlNodePtr c = node->children; c; c = c->next) {
            if (c->type == XML_ELEMENT_NODE)
                stack.emplace_back(c, depth + 1);
        }
    }
    return deepest;
}

// Counts the start tags of the text and the attributes of each, without parsing: the
// parser's work grows faster than linearly with the attributes of one element, so a
// document past the bounds is refused before it is parsed. Comments, sections and
// processing instructions are skipped; a quote opens a value only inside a tag.
bool withinItemBounds(const QByteArray &text)
{
    const char *p = text.constData();
    const char *const end = p + text.size();
    const auto skipPast = [&](const char *from, const char *marker) {
        const char *at = std::search(from, end, marker, marker + std::strlen(marker));
        return at == end ? end : at + std::strlen(marker);
    };
    int elements = 0;
    while ((p = std::find(p, end, '<')) != end) {
        ++p;
        if (p == end)
            break;
        if (end - p >= 3 && std::memcmp(p, "!--", 3) == 0) {
            p = skipPast(p + 3, "-->");
            continue;
        }
        if (end - p >= 8 && std::memcmp(p, "![CDATA[", 8) == 0) {
            p = skipPast(p + 8, "]]>");
            continue;
        }
        if (*p == '?') {
            p = skipPast(p + 1, "?>");
            continue;
        }
        const bool startTag = *p != '/' && *p != '!';
        if (startTag && ++elements > kXItemMaxXmlElements)
            return false;
        int attributes = 0;
        // In a tag holding b="1>2" c='=' this counts two attributes, and the quoted ">" does not
        // end the tag.
        for (; p != end && *p != '>'; ++p) {
            if (*p == '"' || *p == '\'') {
                p = std::find(p + 1, end, *p);
                // An unclosed quote leaves p at `end`, and the loop's ++p must not step past it.
                if (p == end)
                    break;
            } else if (*p == '=' && startTag && ++attributes > kXItemMaxXmlAttributes) {
                return false;
            }
        }
    }
    return true;
}

// Converts a C string with libxml2's converter into a new buffer of at most
// widthFactor bytes an input byte; null for an empty text or a failed conversion.
XmlText convertText(const char *text, int widthFactor,
                    int (*convert)(unsigned char *, int *, const unsigned char *, int *))
{
    if (!text || !*text)
        return nullptr;
    int inLen = int(std::strlen(text));
    int outLen = inLen * widthFactor;
    auto *out = static_cast<unsigned char *>(xmlMalloc(size_t(outLen) + 1));
    if (!out)
        return nullptr;
    const int consumed = inLen;
    // The converter sets inLen to the bytes consumed and outLen to the bytes written. Input
    // consumed only in part counts as a failure, so no shortened text is returned.
    if (convert(out, &outLen, reinterpret_cast<const unsigned char *>(text), &inLen) < 0 || inLen != consumed) {
        xmlFree(out);
        return nullptr;
    }
    out[outLen] = 0;
    return XmlText(out);
}

} // namespace

int ReadIntAttribute(xmlNodePtr element, const char *name, int *value)
{
    if (!element || !name)
        return -1;
    xmlChar *text = xmlGetProp(element, reinterpret_cast<const xmlChar *>(name));
    if (!text)
        return -1;
    int v = 0;
    const bool ok = parseDecimal(reinterpret_cast<const char *>(text), &v);
    // Freed before the result is tested, so that both outcomes release the copy xmlGetProp made.
    xmlFree(text);
    if (!ok)
        return -1;
    *value = v;
    return 0;
}

// An attribute that is present but empty gives true and an empty value, where ReadIntAttribute
// fails.
bool ReadTextAttribute(xmlNodePtr element, const char *name, QByteArray *value)
{
    if (!element || !name)
        return false;
    xmlChar *text = xmlGetProp(element, reinterpret_cast<const xmlChar *>(name));
    if (!text)
        return false;
    *value = QByteArray(reinterpret_cast<const char *>(text));
    xmlFree(text);
    return true;
}

// Latin-1 bytes from 0x80 up take two bytes in UTF-8 (0xE9 becomes 0xC3 0xA9), hence the factor 2.
XmlText Latin1ToUtf8(const char *text)
{
    return convertText(text, 2, isolat1ToUTF8);
}

// The result is never longer than the input. A character above U+00FF has no Latin-1 byte and
// makes the result null.
XmlText Utf8ToLatin1(const char *text)
{
    return convertText(text, 1, UTF8Toisolat1);
}

// `text` must hold at least `length` bytes; they are copied, so it need not outlive the call.
int PutClipboardText(const char *text, int length)
{
    if (!text || length < 0)
        return XItemStatus::ResourceFailure;
    QByteArray data(text, length);
    data.append('\0');
    return CurrentXItemClipboard()->put(data);
}

// The caller owns the returned document and frees it, for instance through XmlDoc.
xmlDocPtr ParseItemDocument(const QByteArray &raw, bool *overBounds)
{
    initLibXml();
    const auto refuse = [&](bool bounds) -> xmlDocPtr {
        if (overBounds)
            *overBounds = bounds;
        return nullptr;
    };
    // Drops the NUL that PutClipboardText appends, and whatever follows it, before the size is
    // measured.
    const qsizetype nul = raw.indexOf('\0');
    const QByteArray text = nul >= 0 ? raw.left(nul) : raw;
    if (text.isEmpty())
        return refuse(false);
    if (text.size() > kXItemMaxClipboardText)
        return refuse(true);
    // A document type declaration is where entities and external subsets come from;
    // item documents never carry one.
    if (text.contains("<!DOCTYPE") || text.contains("<!ENTITY"))
        return refuse(false);
    if (!withinItemBounds(text))
        return refuse(true);
    xmlDocPtr doc = xmlReadMemory(text.constData(), int(text.size()), nullptr, nullptr,
                                  XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    if (!doc)
        return refuse(false);
    xmlNodePtr root = xmlDocGetRootElement(doc);
    // The search above saw only raw bytes, so the parsed tree is asked for a subset as well.
    if (doc->intSubset || doc->extSubset || !root
        || xmlStrcmp(root->name, reinterpret_cast<const xmlChar *>("clip_data")) != 0) {
        xmlFreeDoc(doc);
        return refuse(false);
    }
    // The root itself has depth 1, so items nested kXItemMaxXmlDepth deep below it reach that
    // number plus one.
    if (elementDepth(root, kXItemMaxXmlDepth + 1) > kXItemMaxXmlDepth + 1) {
        xmlFreeDoc(doc);
        return refuse(true);
    }
    if (overBounds)
        *overBounds = false;
    return doc;
}
