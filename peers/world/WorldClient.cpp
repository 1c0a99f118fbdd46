/*
 * Asks the store world's server about its boxes, and changes them, over one blocking TCP
 * connection. The calls go through request(), which connects when needed, sends one line and hands
 * back the words after "OK"; boxes() then reads its further lines itself. Replies carry nothing
 * that ties them to a request, so only their order matches them: each must be read to its end
 * before the next request. A failed request leaves its reason in error_, which a later success
 * doesn't clear.
 */
#include "peers/world/WorldClient.h"

namespace peers {

WorldClient::WorldClient(quint16 port, const QString& host) : port_(port), host_(host) {}

std::optional<QStringList> WorldClient::request(const QString& line)
{
    if (socket_.state() != QAbstractSocket::ConnectedState) {
        // Drops whatever is left of an earlier attempt or connection, so that connecting starts
        // from an unconnected socket with empty buffers.
        socket_.abort();
        socket_.connectToHost(host_, port_);
        if (!socket_.waitForConnected(WaitMs)) {
            error_ = QStringLiteral("cannot reach the world: ") + socket_.errorString();
            return std::nullopt;
        }
    }
    socket_.write((line + QLatin1Char('\n')).toLatin1());
    const std::optional<QString> reply = readLine();
    if (!reply) {
        error_ = QStringLiteral("no reply to ") + line;
        return std::nullopt;
    }
    QStringList words = reply->split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // value(0) gives an empty string for a blank reply, which thus ends as an error instead of an
    // index out of range.
    if (words.value(0) != QLatin1String("OK")) {
        error_ = *reply;
        return std::nullopt;
    }
    words.removeFirst();
    return words;
}

std::optional<QString> WorldClient::readLine()
{
    while (!socket_.canReadLine()) {
        if (!socket_.waitForReadyRead(WaitMs)) {
            // A reply that comes after the wait would be taken for the next request's; closing
            // discards it, and the next request connects anew.
            socket_.abort();
            return std::nullopt;
        }
    }
    return QString::fromLatin1(socket_.readLine()).trimmed();
}

std::optional<WorldBox> WorldClient::where(int id)
{
    const auto words = request(QStringLiteral("WHERE %1").arg(id));
    if (!words || words->isEmpty())
        return std::nullopt;
    // WHERE tells neither cip nor sizes, so these keep their defaults; boxes() fills them.
    WorldBox b;
    b.id = id;
    const QString place = words->value(1) == QLatin1String("-") ? QString() : words->value(1);
    if (words->at(0) == QLatin1String("GRIPPER")) {
        b.where = WorldBox::Where::Gripper;
    } else if (words->at(0) == QLatin1String("GONE")) {
        b.where = WorldBox::Where::Gone;
        b.place = place;
    } else if (words->at(0) == QLatin1String("STORE") && words->size() == 6) {
        b.place = place;
        b.x = words->at(2).toDouble();
        b.z = words->at(3).toDouble();
        b.face = words->at(4).toInt();
        b.depth = words->at(5).toDouble();
    } else {
        error_ = QStringLiteral("not a place: ") + words->join(QLatin1Char(' '));
        return std::nullopt;
    }
    return b;
}

std::optional<QList<WorldBox>> WorldClient::boxes()
{
    const auto words = request(QStringLiteral("BOXES"));
    bool ok = false;
    // ok stays false when the request failed or the count isn't a single word, so one test below
    // covers these cases too.
    const int n = words && words->size() == 1 ? words->at(0).toInt(&ok) : 0;
    if (!ok || n < 0) {
        if (words)
            error_ = QStringLiteral("not a count: ") + words->join(QLatin1Char(' '));
        return std::nullopt;
    }
    QList<WorldBox> all;
    for (int i = 0; i < n; ++i) {
        const std::optional<QString> line = readLine();
        const QStringList t = line ? line->split(QLatin1Char(' '), Qt::SkipEmptyParts) : QStringList();
        if (t.size() != 12 || t[0] != QLatin1String("BOX")) {
            error_ = line ? QStringLiteral("not a box: ") + *line : QStringLiteral("the list ended after %1 boxes").arg(i);
            // The rest of the list may still be coming and would be read as later replies.
            socket_.abort();
            return std::nullopt;
        }
        const auto text = [](const QString& w) { return w == QLatin1String("-") ? QString() : w; };
        WorldBox b;
        b.id = t[1].toInt();
        b.cip = text(t[2]);
        b.where = t[3] == QLatin1String("STORE")     ? WorldBox::Where::Store
                  : t[3] == QLatin1String("GRIPPER") ? WorldBox::Where::Gripper
                                                     : WorldBox::Where::Gone;
        b.place = text(t[4]);
        b.x = t[5].toDouble();
        b.z = t[6].toDouble();
        b.face = t[7].toInt();
        b.depth = t[8].toDouble();
        b.width = t[9].toDouble();
        b.height = t[10].toDouble();
        b.length = t[11].toDouble();
        all << b;
    }
    return all;
}

bool WorldClient::setHand(bool on)
{
    return request(on ? QStringLiteral("HAND ON") : QStringLiteral("HAND OFF")).has_value();
}

int WorldClient::place(const WorldBox& box)
{
    // Lengths travel with one decimal: 12.34 arrives as 12.3. The box's cip, where and place
    // aren't sent; the server finds the place from x, z and face.
    const auto words = request(QStringLiteral("PLACE %1 %2 %3 %4 %5 %6 %7 %8")
                                   .arg(box.id)
                                   .arg(MmText(box.width), MmText(box.height), MmText(box.length), MmText(box.x), MmText(box.z))
                                   .arg(box.face)
                                   .arg(MmText(box.depth)));
    return words && words->size() == 1 ? words->at(0).toInt() : 0;
}

} // namespace peers
