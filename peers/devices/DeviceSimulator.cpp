#include "peers/devices/DeviceSimulator.h"

#include "peers/common/EcrituresDues.h"
#include "peers/common/ServeurBrut.h"
#include "platform/clock/Clock.h"

#include <QHash>
#include <QSocketNotifier>
#include <QTcpServer>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <limits>
#include <mutex>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace peers {

namespace {

QString checksum(const QByteArray& text)
{
    unsigned sum = 0;
    for (const char c : text)
        sum += static_cast<unsigned char>(c);
    return QStringLiteral("%1").arg((256 - sum % 256) % 256, 2, 16, QLatin1Char('0')).toUpper();
}

// Writes all of data to a non-blocking descriptor, waiting while its buffer is full.
void ecritTout(int fd, const QByteArray& data)
{
    qsizetype done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.constData() + done, static_cast<size_t>(data.size() - done));
        if (n > 0) {
            done += n;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno == EAGAIN) {
            pollfd p{fd, POLLOUT, 0};
            if (::poll(&p, 1, 1000) > 0)
                continue;
        }
        return;
    }
}

} // namespace

class DeviceSimulator::Worker : public QObject {
public:
    Worker(QString typeTrame, QChar adresse) : type(std::move(typeTrame)), adresse(adresse) {}
    ~Worker() override
    {
        if (clientFd >= 0)
            ::close(clientFd);
        if (masterFd >= 0)
            ::close(masterFd);
        if (slaveFd >= 0)
            ::close(slaveFd);
    }

    // -- state shared with the caller's thread (under mutex)
    mutable QMutex mutex;
    QHash<QString, Reponse> regles;
    Repondeur repondeur;
    QHash<QString, int> vus;
    QStringList recues;
    int connexions = 0;
    std::vector<std::chrono::steady_clock::time_point> finsConnexion;

    // -- what another thread may look at to know whether this device has something left to
    // do: the descriptor it reads (changed under `descripteur`), a read under way, the time
    // of the first write waiting on the clock, writes handed to this thread and not yet done.
    mutable std::mutex descripteur;
    int fdLu = -1;
    std::atomic<bool> occupe{false};
    std::atomic<int> envoisEnAttente{0};

    // -- owned by the worker thread
    QString type;
    QChar adresse;
    ServeurBrut* server = nullptr;
    int clientFd = -1;
    QSocketNotifier* notifierClient = nullptr;
    int masterFd = -1;
    int slaveFd = -1;
    QSocketNotifier* notifier = nullptr;
    QByteArray entree;
    // The late writes, on the clock of the delays (none: real time).
    EcrituresDues dues{this, [this](const QByteArray& data) { ecrit(data); }};

    // Nothing left to do at the clock's present time: no byte the station sent still unread,
    // no command being answered, no write due and not yet done. Called from the thread that
    // moves the clock on.
    bool calme() const
    {
        {
            std::lock_guard lock(descripteur);
            int enAttente = 0;
            if (fdLu >= 0 && ::ioctl(fdLu, FIONREAD, &enAttente) == 0 && enAttente > 0)
                return false;
        }
        // After the look at the descriptor: a read takes its bytes only once it is marked.
        if (occupe.load() || envoisEnAttente.load() > 0)
            return false;
        return !dues.enRetard();
    }

    QByteArray trame(const QString& payload, bool faux) const
    {
        const QByteArray body = QByteArray(1, static_cast<char>(adresse.toLatin1())) + payload.toLatin1();
        if (type == QLatin1String("2")) {
            QString sum = checksum(body);
            if (faux)
                sum = sum == QLatin1String("00") ? QStringLiteral("01") : QStringLiteral("00");
            return QByteArray("/") + body + sum.toLatin1() + '\r';
        }
        return QByteArray("\x1b") + body + '\r';
    }

    // The station may see its connection up before this thread has taken it: take it now.
    void accepteEnAttente()
    {
        if (!server || clientFd >= 0)
            return;
        server->waitForNewConnection(2000);
    }

    // A new connection replaces the one before, as a device with one line does.
    void prendConnexion(int fd)
    {
        fermeClient();
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
        {
            std::lock_guard lock(descripteur);
            clientFd = fd;
            fdLu = fd;
        }
        {
            QMutexLocker lock(&mutex);
            ++connexions;
        }
        notifierClient = new QSocketNotifier(fd, QSocketNotifier::Read, this);
        connect(notifierClient, &QSocketNotifier::activated, this, [this] { lit(clientFd, true); });
    }

    // Ends the connection (the station closed it, or this device cuts it), noting when.
    void fermeClient()
    {
        if (clientFd < 0)
            return;
        // It may be the notifier whose signal is being handled: deleted once that is over.
        notifierClient->setEnabled(false);
        notifierClient->deleteLater();
        notifierClient = nullptr;
        {
            std::lock_guard lock(descripteur);
            ::close(clientFd);
            clientFd = -1;
            fdLu = masterFd;
        }
        QMutexLocker lock(&mutex);
        finsConnexion.push_back(std::chrono::steady_clock::now());
    }

    // Takes what the descriptor holds and answers it; the end of a connection closes it.
    void lit(int fd, bool socket)
    {
        occupe = true;
        char buf[4096];
        for (;;) {
            const ssize_t n = ::read(fd, buf, sizeof buf);
            if (n > 0) {
                recoit(QByteArray(buf, static_cast<qsizetype>(n)));
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            if (socket && (n == 0 || errno != EAGAIN))
                fermeClient();
            break;
        }
        occupe = false;
    }

    void ecrit(const QByteArray& data)
    {
        accepteEnAttente();
        if (clientFd >= 0)
            ecritTout(clientFd, data);
        else if (masterFd >= 0)
            ecritTout(masterFd, data);
    }

    void recoit(const QByteArray& data)
    {
        entree += data;
        for (;;) {
            const qsizetype esc = entree.indexOf('\x1b');
            if (esc < 0) {
                entree.clear();
                return;
            }
            const qsizetype cr = entree.indexOf('\r', esc);
            if (cr < 0) {
                entree = entree.mid(esc);
                return;
            }
            QByteArray cmd = entree.mid(esc + 1, cr - esc - 1);
            entree = entree.mid(cr + 1);
            if (type == QLatin1String("2")) {
                if (cmd.size() < 2 || checksum(cmd.left(cmd.size() - 2)) != QString::fromLatin1(cmd.right(2)))
                    continue; // a device ignores a frame with a wrong checksum
                cmd.chop(2);
            }
            repond(QString::fromLatin1(cmd));
        }
    }

    void repond(const QString& cmd)
    {
        Reponse r;
        bool known = false;
        int fois = 0;
        Repondeur calcule;
        {
            QMutexLocker lock(&mutex);
            recues << cmd;
            fois = ++vus[cmd];
            if (regles.contains(cmd)) {
                r = regles.value(cmd);
                known = true;
            } else if (repondeur) {
                calcule = repondeur;
            } else if (regles.contains(QString())) {
                r = regles.value(QString());
                known = true;
            }
        }
        if (calcule) {
            const std::optional<Reponse> computed = calcule(cmd);
            if (!computed)
                return;
            r = *computed;
            known = true;
        }
        if (!known)
            return;
        const QByteArray& avant = r.avant;
        switch (r.mode) {
        case Reponse::Muette:
            if (!avant.isEmpty())
                ecrit(avant);
            return;
        case Reponse::SurReessai:
            if (fois % 2 == 1) {
                if (!avant.isEmpty())
                    ecrit(avant);
                return;
            }
            ecrit(avant + trame(r.texte, false));
            return;
        case Reponse::Tardive:
            dues.dans(r.delaiMs, avant + trame(r.texte, false));
            return;
        case Reponse::CheckSumFaux:
            ecrit(avant + trame(r.texte, true));
            return;
        case Reponse::Coupee: {
            const QByteArray t = trame(r.texte, false);
            const qsizetype third = qMax<qsizetype>(1, t.size() / 3);
            ecrit(avant + t.left(third));
            dues.dans(r.delaiMs, t.mid(third, third));
            dues.dans(2 * r.delaiMs, t.mid(2 * third));
            return;
        }
        case Reponse::Brute:
            ecrit(avant + r.texte.toLatin1());
            return;
        case Reponse::Vide:
            ecrit(avant + trame(QString(), false));
            return;
        case Reponse::Normale:
            ecrit(avant + trame(r.texte, false));
            return;
        }
    }

    quint16 ecouteTcp(quint16 port)
    {
        server = new ServeurBrut;
        server->setParent(this);
        server->connexion = [this](int fd) { prendConnexion(fd); };
        if (!server->listen(QHostAddress::LocalHost, port))
            return 0;
        return server->serverPort();
    }

    QString ouvrePty()
    {
        char name[256] = {};
        if (::openpty(&masterFd, &slaveFd, name, nullptr, nullptr) != 0)
            return {};
        // Raw line on both sides: the station frames its own bytes.
        termios t{};
        if (::tcgetattr(slaveFd, &t) == 0) {
            ::cfmakeraw(&t);
            ::tcsetattr(slaveFd, TCSANOW, &t);
        }
        ::fcntl(masterFd, F_SETFL, ::fcntl(masterFd, F_GETFL) | O_NONBLOCK);
        {
            std::lock_guard lock(descripteur);
            if (fdLu < 0)
                fdLu = masterFd;
        }
        notifier = new QSocketNotifier(masterFd, QSocketNotifier::Read, this);
        connect(notifier, &QSocketNotifier::activated, this, [this] { lit(masterFd, false); });
        return QString::fromLocal8Bit(name);
    }
};

DeviceSimulator::DeviceSimulator(const QString& typeTrame, QChar adresse)
{
    worker_ = new Worker(typeTrame, adresse);
    thread_ = std::make_unique<PeerThread>(QStringLiteral("DeviceSimulator"), worker_);
}

DeviceSimulator::~DeviceSimulator()
{
    pair_.leave();
    thread_.reset(); // stops the worker in its own thread
}

quint16 DeviceSimulator::ecouteTcp(quint16 port)
{
    return thread_->call([&] { return worker_->ecouteTcp(port); });
}

QString DeviceSimulator::ouvrePty()
{
    return thread_->call([&] { return worker_->ouvrePty(); });
}

void DeviceSimulator::regle(const QString& commande, const Reponse& reponse)
{
    QMutexLocker lock(&worker_->mutex);
    worker_->regles.insert(commande, reponse);
}

void DeviceSimulator::repondeur(Repondeur r)
{
    QMutexLocker lock(&worker_->mutex);
    worker_->repondeur = std::move(r);
}

void DeviceSimulator::envoie(const QByteArray& data)
{
    ++worker_->envoisEnAttente;
    thread_->post([w = worker_, data] {
        w->ecrit(data);
        --w->envoisEnAttente;
    });
}

void DeviceSimulator::coupeConnexion()
{
    thread_->run([w = worker_] {
        w->accepteEnAttente();
        w->fermeClient();
    });
}

void DeviceSimulator::fixeHorloge(platform::Clock& horloge)
{
    thread_->run([w = worker_, h = &horloge] { w->dues.horloge = h; });
    suitHorloge(horloge);
}

void DeviceSimulator::suitHorloge(platform::Clock& horloge)
{
    auto* virtuelle = dynamic_cast<platform::VirtualClock*>(&horloge);
    if (!virtuelle || virtuelle == horlogeVirtuelle_)
        return;
    horlogeVirtuelle_ = virtuelle;
    // The worker's clock stays the one of the delays: the look at "something left to do"
    // compares a write's time with it only when it is the same clock.
    pair_ = virtuelle->joinPeer([w = worker_](bool) { return w->calme(); });
}

QStringList DeviceSimulator::commandesRecues() const
{
    QMutexLocker lock(&worker_->mutex);
    return worker_->recues;
}

int DeviceSimulator::nbConnexions() const
{
    QMutexLocker lock(&worker_->mutex);
    return worker_->connexions;
}

std::vector<std::chrono::steady_clock::time_point> DeviceSimulator::deconnexions() const
{
    QMutexLocker lock(&worker_->mutex);
    return worker_->finsConnexion;
}

QByteArray DeviceSimulator::trameReponse(const QString& payload, bool checksumFaux) const
{
    return worker_->trame(payload, checksumFaux);
}

} // namespace peers
