/*
 * Writes and reads XML files by way of memory. The writer collects the whole document in a byte
 * array, with the root opened on construction and closed in Save, and only then writes the file.
 * For reading, Open parses a file into a tree of nodes, light handles walk that tree, and a leaf
 * reader converts texts to values while it collects error lines. The handles point into the
 * document's tree, so the document must outlive them and must not be opened again while they are
 * in use.
 */
#include "gripper/files/XmlFile.h"

#include "gripper/files/ValueTexts.h"
#include "platform/files/WholeFile.h"

#include <QFile>
#include <QXmlStreamReader>

#include <cmath>
#include <utility>

namespace gripper {

// ---------------------------------------------------------------- T_XmlWriter

T_XmlWriter::T_XmlWriter()
    : xml_(&bytes_)
{
    xml_.setAutoFormatting(true);
    xml_.setAutoFormattingIndent(2);
    xml_.writeStartDocument();
    xml_.writeStartElement(QStringLiteral("Document"));
    xml_.writeAttribute(QStringLiteral("xmlns:xsd"), QStringLiteral("http://www.w3.org/2001/XMLSchema"));
    xml_.writeAttribute(QStringLiteral("xmlns"), QStringLiteral("http://www.w3.org/2001/XMLSchema-instance"));
}

void T_XmlWriter::Begin(const QString& name)
{
    xml_.writeStartElement(name);
}

// The element stays open so that children can follow the text; the caller owes it an End, which
// Leaf adds at once.
void T_XmlWriter::Begin(const QString& name, const QString& type, const QString& text)
{
    xml_.writeStartElement(name);
    xml_.writeAttribute(QStringLiteral("type"), type);
    xml_.writeCharacters(text);
}

void T_XmlWriter::BeginRecord(const QString& name, std::int32_t id)
{
    xml_.writeStartElement(name);
    xml_.writeAttribute(QStringLiteral("ID"), IntegerText(id));
}

void T_XmlWriter::End()
{
    xml_.writeEndElement();
}

void T_XmlWriter::Leaf(const QString& name, const QString& type, const QString& text)
{
    Begin(name, type, text);
    End();
}

bool T_XmlWriter::Save(const QString& fileName, QString& error)
{
    // Closes the root and whatever else is still open, so that the error check below covers the
    // complete document. Nothing can be added afterwards, which makes Save the last call on a
    // writer.
    xml_.writeEndDocument();
    // The writer drops characters XML cannot carry (control codes); a file that would not
    // hold the values in memory is not written.
    if (xml_.hasError()) {
        error = fileName + QStringLiteral(": a text holds a character an XML file cannot carry");
        return false;
    }
    QString reason;
    if (!platform::WriteWholeFile(fileName, bytes_, &reason)) {
        error = fileName + QStringLiteral(": ") + reason;
        return false;
    }
    return true;
}

// ---------------------------------------------------------------- reading

namespace {

// Our files nest five deep; far deeper nesting is no file of ours and must not exhaust
// the stack.
constexpr int kMaxDepth = 32;

// Reads the element the reader stands on, up to and including its end tag.
bool ReadNode(QXmlStreamReader& xml, T_XmlNode& node, int depth)
{
    // The root is depth 0, so depth 32 is still read and 33 is refused. The raised error also puts
    // the reader at its end, which stops the loops in Open and makes it report the error.
    if (depth > kMaxDepth) {
        xml.raiseError(QStringLiteral("elements nested too deep"));
        return false;
    }
    node.Name = xml.qualifiedName().toString();
    const QXmlStreamAttributes attributes = xml.attributes(); // const: no detaching copy
    for (const QXmlStreamAttribute& a : attributes)
        node.Attributes.append({a.qualifiedName().toString(), a.value().toString()});
    while (!xml.atEnd()) {
        switch (xml.readNext()) {
        case QXmlStreamReader::StartElement:
            // The reference to the new child stays valid during the recursion, because deeper
            // calls add only to lists below that child and not to this one.
            node.Children.emplace_back();
            if (!ReadNode(xml, node.Children.back(), depth + 1))
                return false;
            break;
        case QXmlStreamReader::Characters:
            // Text can arrive in several pieces, for instance on both sides of a child element,
            // hence the appending. For a group this includes the indentation between its children.
            node.Text += xml.text();
            break;
        case QXmlStreamReader::EndElement:
            return true;
        default:
            break;
        }
    }
    // Reached when the input ends or proves malformed before the end tag; Open takes the reason
    // from the reader.
    return false;
}

} // namespace

std::optional<QString> T_XmlElement::Attribute(const QString& name) const
{
    if (node_)
        for (const auto& [key, value] : node_->Attributes)
            if (key == name)
                return value;
    return std::nullopt;
}

T_XmlElement T_XmlElement::Child(const QString& name) const
{
    if (node_)
        for (const T_XmlNode& child : node_->Children)
            if (name.isEmpty() || child.Name == name)
                return T_XmlElement(&child);
    return {};
}

QList<T_XmlElement> T_XmlElement::Children() const
{
    QList<T_XmlElement> children;
    if (node_)
        for (const T_XmlNode& child : node_->Children)
            children.append(T_XmlElement(&child));
    return children;
}

bool T_XmlDocument::Open(const QString& fileName, QString& error)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        error = fileName + QStringLiteral(": ") + file.errorString();
        return false;
    }
    QXmlStreamReader xml(&file);
    // Prefixes stay part of the names and need no declaration, and "xmlns" is read as an ordinary
    // attribute.
    xml.setNamespaceProcessing(false);
    T_XmlNode root;
    bool haveRoot = false;
    while (!xml.atEnd()) {
        if (xml.readNext() == QXmlStreamReader::StartElement) {
            haveRoot = ReadNode(xml, root, 0);
            break;
        }
    }
    while (!xml.atEnd()) // what follows the root must be well-formed too
        xml.readNext();
    if (xml.hasError() || !haveRoot) {
        error = QStringLiteral("%1: not well-formed at line %2, column %3: %4")
                    .arg(fileName).arg(xml.lineNumber()).arg(xml.columnNumber())
                    .arg(xml.hasError() ? xml.errorString() : QStringLiteral("no element"));
        return false;
    }
    if (root.Name != QLatin1String("Document")) {
        error = fileName + QStringLiteral(": no \"Document\" element");
        return false;
    }
    // Replaced only now, so a failed Open keeps the earlier tree. A successful one leaves handles
    // to child elements of the earlier tree dangling.
    root_ = std::move(root);
    return true;
}

QList<T_XmlElement> RecordElements(const T_XmlElement& root, const QString& recordName, QStringList& foreign)
{
    QList<T_XmlElement> records;
    for (const T_XmlElement& e : root.Children()) {
        // A prefixed name ("x:Job") counts by its local part.
        if (e.Name().section(QLatin1Char(':'), -1) == recordName)
            records.append(e);
        else
            foreign.append(e.Name());
    }
    return records;
}

std::optional<std::int32_t> RecordId(const T_XmlElement& record)
{
    const auto id = record.Attribute(QStringLiteral("ID"));
    return id ? ReadInteger(*id) : std::nullopt;
}

T_XmlElement OpenValueGroup(T_XmlDocument& doc, const QString& fileName, QString& error)
{
    if (!doc.Open(fileName, error))
        return {};
    const T_XmlElement group = doc.Root().Child();
    if (group.IsNull())
        error = fileName + QStringLiteral(": \"Document\" holds no element");
    return group;
}

T_LeafReader::T_LeafReader(QString context)
    : context_(std::move(context))
{
}

T_XmlElement T_LeafReader::Element(const T_XmlElement& parent, const QString& name)
{
    // The failed search for the parent has already left its error line, so one missing group does
    // not add another line for each leaf.
    if (parent.IsNull())
        return {};
    const T_XmlElement e = parent.Child(name);
    if (e.IsNull())
        errors_.append(QStringLiteral("%1%2: no element \"%3\"").arg(context_, parent.Name(), name));
    return e;
}

template <typename T, typename Convert>
bool T_LeafReader::Read(const T_XmlElement& parent, const QString& name, T& out, Convert convert)
{
    const T_XmlElement e = Element(parent, name);
    if (e.IsNull())
        return false;
    const auto value = convert(e.Text());
    if (!value) {
        errors_.append(QStringLiteral("%1%2: \"%3\" is not readable").arg(context_, name, e.Text()));
        return false;
    }
    // Assigned only after a successful conversion, so a failed read leaves the caller's value in
    // place.
    out = *value;
    return true;
}

bool T_LeafReader::Integer(const T_XmlElement& parent, const QString& name, std::int32_t& out,
                           std::int32_t min, std::int32_t max)
{
    // A local takes the value first, so that a number outside the range does not reach out. Both
    // bounds are allowed: with 0..10, 10 passes and 11 is reported.
    std::int32_t value = 0;
    if (!Read(parent, name, value, ReadInteger))
        return false;
    if (value < min || value > max) {
        errors_.append(QStringLiteral("%1%2: %3 is outside %4..%5").arg(context_, name).arg(value).arg(min).arg(max));
        return false;
    }
    out = value;
    return true;
}

bool T_LeafReader::Float(const T_XmlElement& parent, const QString& name, double& out)
{
    return Read(parent, name, out, ReadFloat);
}

bool T_LeafReader::Real32(const T_XmlElement& parent, const QString& name, float& out)
{
    return Read(parent, name, out, [](const QString& text) -> std::optional<float> {
        const auto v = ReadFloat(text);
        // A finite value that would round beyond the largest f32 does not convert; the
        // 15-digit text of the largest f32 itself lies just above it and still does.
        constexpr double firstBeyond = 0x1.ffffffp127;
        // The limit lies halfway between the largest f32 and 2^128. At exactly half, rounding to
        // even would go up to infinity, so equality is refused as well. An infinity or NaN skips
        // the limit and is cast as it is.
        if (!v || (std::isfinite(*v) && std::fabs(*v) >= firstBeyond))
            return std::nullopt;
        return static_cast<float>(*v);
    });
}

bool T_LeafReader::Boolean(const T_XmlElement& parent, const QString& name, bool& out)
{
    return Read(parent, name, out, ReadBoolean);
}

bool T_LeafReader::DateTime(const T_XmlElement& parent, const QString& name, double& out)
{
    return Read(parent, name, out, ReadDateTime);
}

bool T_LeafReader::Text(const T_XmlElement& parent, const QString& name, QString& out)
{
    // This conversion cannot fail, so an empty element is a valid empty text and only a missing
    // one is an error.
    return Read(parent, name, out, [](const QString& text) { return std::optional<QString>(text); });
}

} // namespace gripper
