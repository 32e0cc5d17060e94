// The XML side of typed items: element shape, reading, and the clipboard.
#include "support/ItemTypeRegistry.h"
#include "support/ItemXml.h"
#include "support/TCustomXItem.h"

#include <libxml/parser.h>

#include <QStringDecoder>

#include <memory>

namespace {

// Set only while a clipboard copy writes its items: ids are then written as "0".
bool g_writeZeroIds = false;

const xmlChar *x(const char *s)
{
    return reinterpret_cast<const xmlChar *>(s);
}

// Null and non-element nodes, such as the whitespace text between tags, give false; without a
// name, an element of whatever name matches.
bool isElement(xmlNodePtr n, const char *name = nullptr)
{
    return n && n->type == XML_ELEMENT_NODE && (!name || xmlStrcmp(n->name, x(name)) == 0);
}

QString elementName(xmlNodePtr n)
{
    return QString::fromUtf8(reinterpret_cast<const char *>(n->name));
}

} // namespace

int TCustomXItem::SaveToXml(xmlNodePtr parent, int options)
{
    const QByteArray tag = ItemTypeTag(m_typeId).toUtf8();
    // xmlValidateName returns 0 for a well-formed name. The tag becomes the element's name, so an
    // empty or malformed one is refused before anything is added to the tree.
    if (!parent || tag.isEmpty() || xmlValidateName(x(tag.constData()), 0) != 0)
        return XItemStatus::UndefinedType;
    xmlNodePtr element = CreateXmlChild(parent, tag.constData());
    if (!element)
        return XItemStatus::ResourceFailure;
    xmlNewProp(element, x("name"), x(m_name.toUtf8().constData()));
    xmlNewProp(element, x("type"), x(QByteArray::number(m_typeId).constData()));
    // A zero makes loadFromXmlAt keep the id the new item already has: item 12 is copied as id 0,
    // so its paste does not compete with the 12 still in use.
    xmlNewProp(element, x("id"), x(QByteArray::number(g_writeZeroIds ? 0 : m_id).constData()));
    if (const int r = WritePrivateData(element, options))
        return r;
    for (TCustomXItem *c : std::as_const(m_children)) {
        if (const int r = c->SaveToXml(element, options))
            return r;
    }
    m_modified = false;
    m_saved = true;
    return 0;
}

int TCustomXItem::LoadFromXml(xmlNodePtr element, int options)
{
    return loadFromXmlAt(element, options, 1);
}

// Fills this item from `element` and builds its children through createItemFromXmlAt, which calls
// back here for each of them; `depth` grows by one per nested level. The element must be of the
// item's own type.
int TCustomXItem::loadFromXmlAt(xmlNodePtr element, int options, int depth)
{
    if (!element)
        return XItemStatus::InvalidItem;
    SetDefaults(options);
    const int type = ItemTypeByTag(elementName(element));
    if (type == kNoItemType)
        return XItemStatus::UndefinedType;
    if (type != m_typeId)
        return XItemStatus::InvalidItem;

    int readId = 0;
    // Say the item was made with id 12 and the element says 7: with 7 free the item becomes 7;
    // with 7 in use it gets a new id, and a message carries both 7 and the new one. An id that is
    // zero or cannot be read leaves 12.
    if (ReadIntAttribute(element, "id", &readId) == 0 && readId != 0 && readId != m_id) {
        // The old id leaves the map; the read one is taken unless it is in use.
        DecreaseItemCounter(m_level);
        mapRemove(m_id, this);
        if (FindXItem(readId)) {
            m_id = NewItemId(m_level);
            PostXItemMessage(XItemMsg::IdReplaced, readId, m_id);
        } else {
            m_id = readId;
        }
        mapInsert(m_id, this);
    }
    if (const int r = ReadPrivateData(element, options))
        return r;

    int status = 0;
    {
        ChildBatch batch(*this);
        for (xmlNodePtr c = element->children; c && status == 0; c = c->next) {
            if (!isElement(c) || isElement(c, "PrivateData"))
                continue;
            // A child of a type the rule does not accept is skipped, as a paste does.
            const int childType = ItemTypeByTag(elementName(c));
            // A tag with no known type is not skipped: createItemFromXmlAt answers UndefinedType
            // for it, and that ends the whole load.
            if (childType != kNoItemType && !ItemTypeAcceptsChild(m_typeId, childType))
                continue;
            TCustomXItem *child = createItemFromXmlAt(c, options, status, m_level, depth + 1);
            // A child the batch refuses still belongs to this loop and is deleted; `status` stays
            // 0, so the next sibling is read.
            if (child && batch.add(child) != 0)
                delete child;
        }
    }
    if (status == 0) {
        m_modified = false;
        m_saved = false;
    }
    return status;
}

TCustomXItem *TCustomXItem::CreateItemFromXml(xmlNodePtr element, int options, int &status, int level)
{
    return createItemFromXmlAt(element, options, status, level, 1);
}

// Hands the caller a new, fully loaded item to own, or null with the reason in `status`. The
// checks on depth, type and name come before the factory call, so an element they refuse creates
// nothing.
TCustomXItem *TCustomXItem::createItemFromXmlAt(xmlNodePtr element, int options, int &status, int level, int depth)
{
    status = 0;
    // Bounds the mutual recursion with loadFromXmlAt: a level equal to the limit is still read,
    // one deeper gives OverBounds.
    if (depth > kXItemMaxXmlDepth) {
        status = XItemStatus::OverBounds;
        return nullptr;
    }
    if (!isElement(element)) {
        status = XItemStatus::UndefinedType;
        return nullptr;
    }
    const int type = ItemTypeByTag(elementName(element));
    int attrType = 0;
    // The type is stated twice, by the tag and by the number, and both must agree.
    if (type == kNoItemType || ReadIntAttribute(element, "type", &attrType) != 0 || attrType != type) {
        status = XItemStatus::UndefinedType;
        return nullptr;
    }
    QByteArray utf8Name;
    if (!ReadTextAttribute(element, "name", &utf8Name)) {
        status = XItemStatus::CreateFailed;
        return nullptr;
    }
    // Names are held as Unicode, so every well-formed name is kept as it was written.
    QStringDecoder decode(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The conversion runs when the result becomes a QString, so hasError has an answer only after
    // this line. Stateless makes a sequence cut off at the end count as an error rather than wait
    // for more bytes.
    const QString name = decode(utf8Name);
    if (decode.hasError()) {
        status = XItemStatus::CreateFailed;
        return nullptr;
    }
    TCustomXItem *item = CreateXItemByFactory(type, name, level);
    if (!item) {
        status = XItemStatus::CreateFailed;
        return nullptr;
    }
    status = item->loadFromXmlAt(element, options, depth);
    if (status != 0) {
        delete item;
        return nullptr;
    }
    return item;
}

xmlNodePtr TCustomXItem::CreateXmlChild(xmlNodePtr element, const char *name)
{
    if (!element || !name || !*name)
        return nullptr;
    return xmlNewChild(element, nullptr, x(name), nullptr);
}

// Looks at direct children only and gives the first match.
xmlNodePtr TCustomXItem::LookupXmlChild(xmlNodePtr element, const char *name)
{
    if (!element || !name)
        return nullptr;
    for (xmlNodePtr c = element->children; c; c = c->next) {
        if (isElement(c, name))
            return c;
    }
    return nullptr;
}

// An empty list leaves the clipboard as it is. Ids without an item are passed over, so a list of
// nothing but such ids still puts an empty clip_data document there.
int TCustomXItem::CopyItemsToClipboard(const QList<int> &ids, int options)
{
    if (ids.isEmpty())
        return 0;
    XmlDoc doc(xmlNewDoc(x("1.0")));
    if (!doc)
        return XItemStatus::ResourceFailure;
    xmlNodePtr root = xmlNewNode(nullptr, x("clip_data"));
    // From here the document owns the root, so freeing `doc` frees the whole tree on each return.
    xmlDocSetRootElement(doc.get(), root);
    xmlNewProp(root, x("item_version"), x("1"));
    int status = 0;
    for (int id : ids) {
        TCustomXItem *item = FindXItem(id);
        if (!item)
            continue;
        g_writeZeroIds = true;
        status = item->SaveToXml(root, options | kXItemClipboardOption);
        g_writeZeroIds = false;
        if (status)
            break;
    }
    if (status == 0) {
        xmlChar *mem = nullptr;
        int size = 0;
        xmlDocDumpFormatMemoryEnc(doc.get(), &mem, &size, "UTF-8", 1);
        if (!mem)
            return XItemStatus::ResourceFailure;
        status = PutClipboardText(reinterpret_cast<const char *>(mem), size);
        xmlFree(mem);
    }
    return status;
}

int TCustomXItem::CopyToClipboard(int options)
{
    return CopyItemsToClipboard({m_id}, options);
}

int TCustomXItem::PasteFromClipboard(int options)
{
    QByteArray text;
    if (!CurrentXItemClipboard()->get(&text))
        return XItemStatus::ResourceFailure;
    bool overBounds = false;
    XmlDoc doc(ParseItemDocument(text, &overBounds));
    if (!doc)
        return overBounds ? XItemStatus::OverBounds : XItemStatus::ResourceFailure;
    xmlNodePtr root = xmlDocGetRootElement(doc.get());
    int version = -1;
    // A missing or unreadable version counts as -1 and is accepted like 0 and 1; only a higher
    // number is refused.
    if (ReadIntAttribute(root, "item_version", &version) != 0)
        version = -1;
    if (version > 1)
        return XItemStatus::NewerVersion;
    int status = 0;
    ChildBatch batch(*this);
    for (xmlNodePtr e = root->children; e && status == 0; e = e->next) {
        if (!isElement(e))
            continue;
        int type = kNoItemType;
        if (ReadIntAttribute(e, "type", &type) != 0)
            type = kNoItemType;
        // Checked before the item is built; an element that does not fit here is passed over
        // without an error.
        if (!ItemTypeAcceptsChild(m_typeId, type))
            continue;
        TCustomXItem *item = CreateItemFromXml(e, options | kXItemClipboardOption, status, m_level);
        if (status != 0 || !item)
            break;
        if (!DuplicateNames) {
            QString name = item->Name();
            if (batch.makeUnique(name, item->TypeId()))
                item->SetName(name);
        }
        status = batch.add(item);
        if (status != 0)
            delete item;
    }
    return status;
}
