#include "peers/world/StoreWorld.h"

#include "peers/common/PeerThread.h"
#include "platform/db/Database.h"
#include "platform/settings/SettingsStore.h"
#include "station/core/Parametres.h"

#include <QHash>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace peers {

namespace {

constexpr qint64 MaxLine = 200;
constexpr double DefaultCoefficient = 0.05859375; // the station's own default, mm per step
constexpr int FirstOwnId = 1000000;                // numbers of the boxes tests put

// The face of the places in front of a belt end: face 1 is on the LSM side.
int FaceOf(int side)
{
    return side < 0 ? 1 : 2;
}

int SideOf(int face)
{
    return face == 1 ? -1 : 1;
}

bool LeavesTheStore(const QString& place)
{
    return place.contains(QLatin1String("-EJEC-"), Qt::CaseInsensitive) ||
           place.contains(QLatin1String("-POUB-"), Qt::CaseInsensitive);
}

} // namespace

class StoreWorld::Worker : public QObject {
public:
    Worker(QString path, int station, Carriage carriage)
        : path_(std::move(path)), station_(station), carriage_(std::move(carriage))
    {
    }

    quint16 listen(quint16 port)
    {
        ensureBase();
        if (!timer_) {
            timer_ = new QTimer(this);
            timer_->setInterval(HandPeriodMs);
            QObject::connect(timer_, &QTimer::timeout, this, [this] { runHand(); });
            timer_->start();
        }
        if (!server_) {
            server_ = new QTcpServer(this);
            QObject::connect(server_, &QTcpServer::newConnection, this, [this] { accept(); });
        }
        if (!server_->isListening() && !server_->listen(QHostAddress::LocalHost, port))
            return 0;
        return server_->serverPort();
    }

    QString problem_;
    bool hand_ = true;
    QHash<int, WorldBox> boxes_;
    QList<int> order_; // ids in the order the world learnt of them
    int nextOwnId_ = FirstOwnId;

    // ---- the station's base

    bool ensureBase()
    {
        if (db_.isOpen())
            return true;
        // Without a path given, the installation's, as the station finds it: the peers may
        // start before the installation is made.
        const QString path = !path_.isEmpty() ? path_
                                              : platform::SettingsStore::GetSetting(QStringLiteral("VBbrecom"),
                                                                                    QStringLiteral("GENERAL"),
                                                                                    QStringLiteral("BaseFicDefaut"));
        if (path.isEmpty()) {
            problem_ = QStringLiteral("no station base yet (VBbrecom/GENERAL/BaseFicDefaut is empty)");
            return false;
        }
        const platform::DbError e = db_.open(path);
        if (e.failed()) {
            problem_ = QStringLiteral("station base %1: %2").arg(platform::ShownBaseText(path), e.text);
            return false;
        }
        // A base whose boxes cannot be read yet (its file made, its tables not yet, or the
        // station not yet installed in a base others share) is tried again at the next look:
        // its boxes are read once, here.
        if (const QString pourquoi = seed(); !pourquoi.isEmpty()) {
            db_.close();
            problem_ = QStringLiteral("station base %1: %2").arg(platform::ShownBaseText(path), pourquoi);
            return false;
        }
        problem_.clear();
        return true;
    }

    // Empty when the boxes were read, else why not.
    QString seed()
    {
        // The installation names the base in the settings a moment before it commits the
        // station's rows with its boxes: a station without its rows has no boxes to read yet.
        QVariant installed;
        if (const platform::DbError e = db_.value(QStringLiteral("SELECT count(*) FROM ULX_ParamChargeurs WHERE "
                                                                 "CodeChargeur = ?"),
                                                  {station_}, installed);
            e.failed())
            return e.text;
        if (installed.toInt() == 0)
            return QStringLiteral("station %1 is not installed in it yet").arg(station_);
        QVariant highest;
        if (const platform::DbError e =
                db_.value(QStringLiteral("SELECT ifnull(max(\"index\"), 0) FROM ULX_ListeProduits"), {}, highest);
            e.failed())
            return e.text;
        const platform::DbError e = db_.forEachRow(
            QStringLiteral("SELECT \"index\", Cip, Largeur, Hauteur, Longueur, Zone, Lieu, PosX, PosZ, PosY, Face "
                           "FROM ULX_ListeProduits WHERE CodeChargeur = ? AND Zone IN ('E', 'T', 'G') "
                           "ORDER BY \"index\""),
            {station_}, [this](const QSqlRecord& r) {
                WorldBox b = fromRow(r);
                if (r.value(QStringLiteral("Zone")).toString().compare(QLatin1String("G"), Qt::CaseInsensitive) == 0) {
                    b.where = WorldBox::Where::Gripper;
                    b.place.clear();
                }
                add(b);
                return true;
            });
        if (e.failed())
            return e.text;
        lastRow_ = highest.toInt();
        return {};
    }

    static WorldBox fromRow(const QSqlRecord& r)
    {
        WorldBox b;
        b.id = r.value(QStringLiteral("index")).toInt();
        b.cip = r.value(QStringLiteral("Cip")).toString();
        b.width = r.value(QStringLiteral("Largeur")).toDouble();
        b.height = r.value(QStringLiteral("Hauteur")).toDouble();
        b.length = r.value(QStringLiteral("Longueur")).toDouble();
        b.place = r.value(QStringLiteral("Lieu")).toString();
        b.x = r.value(QStringLiteral("PosX")).toDouble();
        b.z = r.value(QStringLiteral("PosZ")).toDouble();
        b.depth = r.value(QStringLiteral("PosY")).toDouble();
        b.face = r.value(QStringLiteral("Face")).toInt();
        return b;
    }

    void add(const WorldBox& b)
    {
        if (!boxes_.contains(b.id))
            order_.append(b.id);
        boxes_.insert(b.id, b);
    }

    // The hand: every loading-zone row written since the last look (only the validation of
    // the loading zone writes new rows) is a box the operator has put into its chute. It goes
    // in at the back and pushes the chute's boxes towards the front by its length, as the
    // station counts them.
    void runHand()
    {
        if (!ensureBase())
            return;
        QList<QSqlRecord> rows;
        if (db_.rows(QStringLiteral("SELECT \"index\", Cip, Largeur, Hauteur, Longueur, Lieu, PosX, PosZ, PosY, Face "
                                    "FROM ULX_ListeProduits WHERE CodeChargeur = ? AND Zone = 'T' AND \"index\" > ? "
                                    "ORDER BY \"index\""),
                     {station_, lastRow_}, rows)
                .failed())
            return;
        for (const QSqlRecord& r : rows) {
            const WorldBox b = fromRow(r);
            lastRow_ = std::max(lastRow_, b.id);
            if (!hand_ || boxes_.contains(b.id))
                continue;
            for (WorldBox& other : boxes_)
                if (other.where == WorldBox::Where::Store && !b.place.isEmpty() &&
                    other.place.compare(b.place, Qt::CaseInsensitive) == 0)
                    other.depth = std::max(other.depth - b.length, 0.0);
            add(b);
        }
    }

    double coefficient(const QString& name)
    {
        QVariant v;
        if (db_.isOpen() &&
            db_.value(QStringLiteral("SELECT Valeur FROM ULX_ParamChargeurs WHERE CodeChargeur = ? AND CodeVariable = ?"),
                      {station_, name}, v)
                .ok() &&
            v.isValid()) {
            const double c = Parametres::ValeurNumerique(v.toString());
            if (c != 0)
                return c;
        }
        return DefaultCoefficient;
    }

    // The carriage in mm.
    std::pair<double, double> carriage()
    {
        const auto [x, z] = carriage_ ? carriage_() : std::pair<qint32, qint32>{0, 0};
        return {x * coefficient(QStringLiteral("Xcoef")), z * coefficient(QStringLiteral("Zcoef"))};
    }

    // The chute, special position or tray of that face whose mouth the carriage stands in
    // front of (the nearest when several); empty when none.
    QString placeAt(double x, double z, int face)
    {
        if (!ensureBase())
            return {};
        QString found;
        double best = 0;
        auto consider = [&](const QString& code, double distance) {
            if (found.isEmpty() || distance < best) {
                found = code;
                best = distance;
            }
        };
        // Within a mouth: its width around X, its height above Z.
        auto within = [&](double px, double pz, double width, double height) {
            return std::abs(x - px) <= std::max(width, 0.0) / 2 + ToleranceX && z >= pz - ToleranceZ &&
                   z <= pz + std::max(height, 0.0) + ToleranceZ;
        };
        const platform::DbError chutes = db_.forEachRow(
            QStringLiteral("SELECT g.CodeGoulotte, g.PosX, g.PosZ, g.Largeur, g.Hauteur FROM ULX_DescGoulottes g "
                           "INNER JOIN ULX_DescMeubles m ON substr(g.CodeGoulotte, 1, 1) = m.NomMeuble "
                           "WHERE m.CodeChargeur = ? AND m.Face = ? ORDER BY g.CodeGoulotte"),
            {station_, face}, [&](const QSqlRecord& r) {
                const double px = r.value(1).toDouble(), pz = r.value(2).toDouble();
                if (within(px, pz, r.value(3).toDouble(), r.value(4).toDouble()))
                    consider(r.value(0).toString(), std::abs(x - px) + std::abs(z - pz));
                return true;
            });
        if (chutes.ok() && !found.isEmpty())
            return found;
        const platform::DbError trays = db_.forEachRow(
            QStringLiteral("SELECT p.CodePlateau, p.posXgauche, p.posZgauche, p.posXdroit, p.posZdroit, p.HauteurUtile "
                           "FROM ULX_DescPlateaux p "
                           "INNER JOIN ULX_DescMeubles m ON substr(p.CodePlateau, 1, 1) = m.NomMeuble "
                           "WHERE m.CodeChargeur = ? AND m.Face = ? ORDER BY p.CodePlateau"),
            {station_, face}, [&](const QSqlRecord& r) {
                const double xg = r.value(1).toDouble(), zg = r.value(2).toDouble();
                const double xd = r.value(3).toDouble(), zd = r.value(4).toDouble();
                const double zAt = xd == xg ? zg : zg + (zd - zg) * (x - xg) / (xd - xg);
                if (within((xg + xd) / 2, zAt, std::abs(xd - xg), r.value(5).toDouble()))
                    consider(r.value(0).toString(), std::abs(z - zAt));
                return true;
            });
        return trays.ok() ? found : QString();
    }

    // ---- the drives' requests

    QString front()
    {
        runHand();
        const auto [x, z] = carriage();
        QStringList lines;
        for (int id : order_) {
            const WorldBox& b = boxes_[id];
            if (inFrontOf(b, x, z))
                lines << QStringLiteral("BOX %1 %2 %3 %4 %5 %6")
                             .arg(b.id)
                             .arg(SideOf(b.face))
                             .arg(MmText(b.width), MmText(b.height), MmText(b.length), MmText(std::max(b.depth, 0.0)));
        }
        lines.prepend(QStringLiteral("OK %1").arg(lines.size()));
        return lines.join(QLatin1Char('\n'));
    }

    QString take(int id)
    {
        WorldBox& b = boxes_[id];
        b.where = WorldBox::Where::Gripper;
        b.place.clear();
        return QStringLiteral("OK");
    }

    QString left(int id, int side, double gap)
    {
        const auto [x, z] = carriage();
        WorldBox& b = boxes_[id];
        b.face = FaceOf(side);
        b.place = placeAt(x, z, b.face);
        if (LeavesTheStore(b.place)) {
            b.where = WorldBox::Where::Gone;
        } else {
            b.where = WorldBox::Where::Store;
            b.x = x;
            b.z = z;
            b.depth = gap;
            pushBack(b);
        }
        return QStringLiteral("OK ") + (b.place.isEmpty() ? QStringLiteral("-") : b.place);
    }

    // A box pushed off the belt shoves the boxes of its column that stand in its way deeper
    // into the place: boxes never overlap there.
    void pushBack(const WorldBox& put)
    {
        QList<WorldBox*> column;
        for (WorldBox& other : boxes_)
            if (other.id != put.id && inFrontOf(other, put.x, put.z) && other.face == put.face &&
                other.depth + other.length > put.depth)
                column << &other;
        std::sort(column.begin(), column.end(), [](const WorldBox* a, const WorldBox* b) { return a->depth < b->depth; });
        double free = put.depth + put.length;
        for (WorldBox* other : column) {
            other->depth = std::max(other->depth, free);
            free = other->depth + other->length;
        }
    }

    // Whether a box of the store stands in front of the carriage at x, z (on its face's side).
    static bool inFrontOf(const WorldBox& b, double x, double z)
    {
        return b.where == WorldBox::Where::Store && (b.face == 1 || b.face == 2) && std::abs(b.x - x) <= ToleranceX &&
               std::abs(b.z - z) <= ToleranceZ;
    }

    QString answer(const QString& line)
    {
        const QStringList t = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (t.isEmpty())
            return QStringLiteral("ERR empty line");
        const QString& request = t[0];
        if (request == QLatin1String("FRONT") && t.size() == 1)
            return front();
        if ((request == QLatin1String("TAKE") && t.size() == 2) || (request == QLatin1String("LEFT") && t.size() == 4)) {
            bool ok = false;
            const int id = t[1].toInt(&ok);
            if (!ok)
                return QStringLiteral("ERR not a box number: ") + t[1];
            const auto it = boxes_.constFind(id);
            if (it == boxes_.constEnd())
                return QStringLiteral("ERR unknown box %1").arg(id);
            if (it->where == WorldBox::Where::Gone)
                return QStringLiteral("ERR box %1 has left the store at %2").arg(id).arg(it->place);
            if (request == QLatin1String("TAKE"))
                return take(id);
            bool sideOk = false, gapOk = false;
            const int side = t[2].toInt(&sideOk);
            const double gap = t[3].toDouble(&gapOk);
            if (!sideOk || (side != 1 && side != -1) || !gapOk || !std::isfinite(gap) || gap < 0)
                return QStringLiteral("ERR bad side or gap: ") + line;
            return left(id, side, gap);
        }
        if (request == QLatin1String("WHERE") && t.size() == 2)
            return where(t[1]);
        if (request == QLatin1String("BOXES") && t.size() == 1)
            return list();
        if (request == QLatin1String("HAND") && t.size() == 2 &&
            (t[1] == QLatin1String("ON") || t[1] == QLatin1String("OFF"))) {
            hand_ = t[1] == QLatin1String("ON");
            return QStringLiteral("OK");
        }
        if (request == QLatin1String("PLACE") && t.size() == 9)
            return placeRequest(t);
        return QStringLiteral("ERR unknown request: ") + line.left(40);
    }

    // WHERE <id>: OK STORE <place|-> <x> <z> <face> <depth>, OK GRIPPER, OK GONE <place|->.
    QString where(const QString& idText)
    {
        bool ok = false;
        const int id = idText.toInt(&ok);
        const auto it = boxes_.constFind(id);
        if (!ok || it == boxes_.constEnd())
            return QStringLiteral("ERR unknown box ") + idText;
        const QString place = it->place.isEmpty() ? QStringLiteral("-") : it->place;
        switch (it->where) {
        case WorldBox::Where::Gripper: return QStringLiteral("OK GRIPPER");
        case WorldBox::Where::Gone: return QStringLiteral("OK GONE ") + place;
        case WorldBox::Where::Store: break;
        }
        return QStringLiteral("OK STORE %1 %2 %3 %4 %5").arg(place, MmText(it->x), MmText(it->z)).arg(it->face).arg(MmText(it->depth));
    }

    // BOXES: OK <n>, then a line per box the world ever knew, in the order it learnt of them:
    // BOX <id> <cip|-> <STORE|GRIPPER|GONE> <place|-> <x> <z> <face> <depth> <width> <height>
    // <length>.
    QString list()
    {
        QStringList lines{QStringLiteral("OK %1").arg(order_.size())};
        for (int id : std::as_const(order_)) {
            const WorldBox& b = boxes_[id];
            const QString where = b.where == WorldBox::Where::Store     ? QStringLiteral("STORE")
                                  : b.where == WorldBox::Where::Gripper ? QStringLiteral("GRIPPER")
                                                                        : QStringLiteral("GONE");
            lines << QStringLiteral("BOX %1 %2 %3 %4 %5 %6 %7 %8 %9 %10 %11")
                         .arg(b.id)
                         .arg(b.cip.isEmpty() ? QStringLiteral("-") : b.cip, where,
                              b.place.isEmpty() ? QStringLiteral("-") : b.place, MmText(b.x), MmText(b.z))
                         .arg(b.face)
                         .arg(MmText(b.depth), MmText(b.width), MmText(b.height), MmText(b.length));
        }
        return lines.join(QLatin1Char('\n'));
    }

    // PLACE <id> <width> <height> <length> <x> <z> <face> <depth>: a box put by a test, in
    // the place at x and z (id 0: a number of its own). OK <id>.
    QString placeRequest(const QStringList& t)
    {
        bool ok = true;
        auto number = [&](int i) {
            bool good = false;
            const double v = t[i].toDouble(&good);
            ok = ok && good && std::isfinite(v) && v >= 0;
            return v;
        };
        WorldBox b;
        bool idOk = false, faceOk = false;
        b.id = t[1].toInt(&idOk);
        b.width = number(2);
        b.height = number(3);
        b.length = number(4);
        b.x = number(5);
        b.z = number(6);
        b.face = t[7].toInt(&faceOk);
        b.depth = number(8);
        if (!ok || !idOk || b.id < 0 || !faceOk || (b.face != 1 && b.face != 2))
            return QStringLiteral("ERR bad box: ") + t.join(QLatin1Char(' ')).left(80);
        b.place = placeAt(b.x, b.z, b.face);
        const int id = place(b);
        return id == 0 ? QStringLiteral("ERR box %1 exists").arg(b.id) : QStringLiteral("OK %1").arg(id);
    }

    // A box put by a test; 0 when its number is taken.
    int place(WorldBox b)
    {
        if (b.id == 0)
            b.id = nextOwnId_++;
        if (boxes_.contains(b.id))
            return 0;
        add(b);
        return b.id;
    }

private:
    void accept()
    {
        while (QTcpSocket* socket = server_->nextPendingConnection()) {
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            QObject::connect(socket, &QTcpSocket::readyRead, this, [this, socket] { serve(socket); });
        }
    }

    void serve(QTcpSocket* socket)
    {
        while (socket->canReadLine()) {
            const QString line = QString::fromLatin1(socket->readLine(MaxLine + 2)).trimmed();
            socket->write((answer(line) + QLatin1Char('\n')).toLatin1());
        }
        // A line that never ends is not a request.
        if (socket->bytesAvailable() > MaxLine) {
            socket->write("ERR line too long\n");
            socket->disconnectFromHost();
        }
    }

    QString path_;
    int station_;
    Carriage carriage_;
    platform::Database db_;
    int lastRow_ = 0;
    QTimer* timer_ = nullptr;
    QTcpServer* server_ = nullptr;
};

StoreWorld::StoreWorld(const QString& databasePath, int station, Carriage carriage)
    : worker_(new Worker(databasePath, station, std::move(carriage)))
{
    thread_ = std::make_unique<PeerThread>(QStringLiteral("store world"), worker_);
    thread_->run([this] { worker_->ensureBase(); });
}

StoreWorld::~StoreWorld() = default;

quint16 StoreWorld::listen(quint16 port)
{
    return thread_->call([&] { return worker_->listen(port); });
}

QString StoreWorld::problem() const
{
    return thread_->call([&] { return worker_->problem_; });
}

void StoreWorld::setHand(bool on)
{
    thread_->run([&] { worker_->hand_ = on; });
}

void StoreWorld::runHand()
{
    thread_->run([&] { worker_->runHand(); });
}

int StoreWorld::place(WorldBox box)
{
    return thread_->call([&] { return worker_->place(box); });
}

std::optional<WorldBox> StoreWorld::box(int id) const
{
    return thread_->call([&]() -> std::optional<WorldBox> {
        const auto it = worker_->boxes_.constFind(id);
        if (it == worker_->boxes_.constEnd())
            return std::nullopt;
        return *it;
    });
}

QList<WorldBox> StoreWorld::boxes() const
{
    return thread_->call([&] {
        QList<WorldBox> all;
        for (int id : worker_->order_)
            all << worker_->boxes_.value(id);
        return all;
    });
}

QString StoreWorld::leftAt(int id) const
{
    return thread_->call([&] {
        const auto it = worker_->boxes_.constFind(id);
        return it != worker_->boxes_.constEnd() && it->where == WorldBox::Where::Gone ? it->place : QString();
    });
}

} // namespace peers
