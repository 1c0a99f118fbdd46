#pragma once

// The shape all four XML files of the gripper program share: a root "Document" with the
// attributes "xmlns:xsd" and "xmlns", element trees whose leaves hold their value as text
// with a "type" attribute, and list records ("Messung", "Job") that carry an "ID".
// Readers find elements by exact name among the direct children and ignore "type".

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QXmlStreamWriter>

#include <cstdint>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

namespace gripper {

// Writes one file front to back. Save goes through a temporary file that replaces the
// target only once complete, so a crash or a full disk never leaves half a file.
class T_XmlWriter {
public:
    T_XmlWriter(); // the declaration and the opened root "Document"

    void Begin(const QString& name);                          // element without attributes
    void Begin(const QString& name, const QString& type, const QString& text); // group with a text
    void BeginRecord(const QString& name, std::int32_t id);   // list record with its "ID"
    void End();
    void Leaf(const QString& name, const QString& type, const QString& text);

    // Closes the document and writes it; false with error set when the file could not be
    // written (missing folder, no access, a control code in a text), and the target is
    // then left as it was.
    [[nodiscard]] bool Save(const QString& fileName, QString& error);

private:
    QByteArray bytes_;
    QXmlStreamWriter xml_;
};

// One element of a parsed file. Comments and processing instructions are dropped; the
// text is the character data directly inside the element.
struct T_XmlNode {
    QString Name;
    QList<std::pair<QString, QString>> Attributes;
    QString Text;
    std::vector<T_XmlNode> Children;
};

// A handle to an element of a parsed file, null when a search found nothing. Valid while
// its T_XmlDocument lives.
class T_XmlElement {
public:
    T_XmlElement() = default;
    explicit T_XmlElement(const T_XmlNode* node) : node_(node) {}

    bool IsNull() const { return node_ == nullptr; }
    QString Name() const { return node_ ? node_->Name : QString(); }
    QString Text() const { return node_ ? node_->Text : QString(); }
    std::optional<QString> Attribute(const QString& name) const;
    // The first child element of that exact name, or the first of all for an empty name.
    T_XmlElement Child(const QString& name = {}) const;
    QList<T_XmlElement> Children() const;

private:
    const T_XmlNode* node_ = nullptr;
};

// A parsed file and its root element "Document".
class T_XmlDocument {
public:
    // False with error set when the file is missing, unreadable, not well-formed, nested
    // deeper than any of our files, or its top-level element is not "Document".
    [[nodiscard]] bool Open(const QString& fileName, QString& error);
    T_XmlElement Root() const { return T_XmlElement(&root_); }

private:
    T_XmlNode root_;
};

// The list records named recordName under the root, in file order. Elements of another
// name are named in foreign, for the caller to report.
QList<T_XmlElement> RecordElements(const T_XmlElement& root, const QString& recordName, QStringList& foreign);
// A record's "ID": nullopt when missing or no integer.
std::optional<std::int32_t> RecordId(const T_XmlElement& record);

// For the files that hold one group of named values (parameters, counters): the first
// element under "Document", whose name is not checked since the values are found by
// their own names. Null with error set when the file does not open or holds no element.
T_XmlElement OpenValueGroup(T_XmlDocument& doc, const QString& fileName, QString& error);

// A field of a record and the name of its element, for the tables that drive both the
// writing and the reading of a file.
template <typename Record, typename Value>
struct T_NamedField {
    const char* Name;
    Value Record::*Member;

    QString Tag() const { return QString::fromLatin1(Name); }
};

// Reads the leaves of an element tree and gathers a text for every element that is
// missing or whose text does not convert. A read under a missing parent fails without a
// second error line.
class T_LeafReader {
public:
    explicit T_LeafReader(QString context = {});

    T_XmlElement Element(const T_XmlElement& parent, const QString& name);
    // A count read from the file is checked against its range; out is left unchanged.
    bool Integer(const T_XmlElement& parent, const QString& name, std::int32_t& out,
                 std::int32_t min = std::numeric_limits<std::int32_t>::min(),
                 std::int32_t max = std::numeric_limits<std::int32_t>::max());
    bool Float(const T_XmlElement& parent, const QString& name, double& out);
    bool Real32(const T_XmlElement& parent, const QString& name, float& out);
    bool Boolean(const T_XmlElement& parent, const QString& name, bool& out);
    bool DateTime(const T_XmlElement& parent, const QString& name, double& out);
    bool Text(const T_XmlElement& parent, const QString& name, QString& out);

    bool Ok() const { return errors_.isEmpty(); }
    QString Error() const { return errors_.join(QStringLiteral("; ")); }

private:
    template <typename T, typename Convert>
    bool Read(const T_XmlElement& parent, const QString& name, T& out, Convert convert);

    QString context_;
    QStringList errors_;
};

} // namespace gripper
