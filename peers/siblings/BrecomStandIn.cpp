#include "peers/siblings/BrecomStandIn.h"

#include "peers/common/EcrituresDues.h"
#include "peers/common/ServeurBrut.h"

#include <QHash>
#include <QMutex>
#include <QRegularExpression>
#include <QSocketNotifier>
#include <QTcpServer>
#include <QThread>
#include <QTimer>

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <functional>
#include <mutex>

namespace peers {

namespace {

// Requests carry no terminator: a frame runs from its header to the next header, or to the
// end of what came before a short quiet time.
constexpr int kSilenceFinRequeteMs = 5;

} // namespace

class BrecomStandIn::Worker : public QObject {
public:
    // -- shared with the caller's thread (under mutex)
    mutable QMutex mutex;
    QHash<QString, RegleBrecom> regles;
    QStringList requetes;
    QStringList trames;
    int connexions = 0;
    // What the clock looks at, from the thread that moves it on: the listening and the
    // connection's descriptors (under `descripteur`), a request taken and not yet answered (and
    // the writes due, below).
    mutable std::mutex descripteur;
    int fdServeur = -1;
    int clientFd = -1;
    std::atomic<bool> occupe{false};

    // -- owned by the worker thread
    ServeurBrut* server = nullptr;
    QSocketNotifier* notifier = nullptr;
    QByteArray entree;
    QTimer* silence = nullptr;
    // The late writes, on the clock of the delays (none: real time).
    EcrituresDues dues{this, [this](const QByteArray& data) { ecrit(data); }};

    ~Worker() override
    {
        delete notifier;
        std::lock_guard lock(descripteur);
        if (clientFd >= 0)
            ::close(clientFd);
        clientFd = -1;
        fdServeur = -1;
    }

    quint16 ecoute(quint16 port)
    {
        server = new ServeurBrut;
        server->setParent(this);
        server->connexion = [this](int fd) { prendConnexion(fd); };
        if (!server->listen(QHostAddress::LocalHost, port))
            return 0;
        {
            std::lock_guard lock(descripteur);
            fdServeur = static_cast<int>(server->socketDescriptor());
        }
        silence = new QTimer(this);
        silence->setSingleShot(true);
        silence->setInterval(kSilenceFinRequeteMs);
        connect(silence, &QTimer::timeout, this, [this] { decoupe(); });
        return server->serverPort();
    }

    // A new connection replaces the one before.
    void prendConnexion(int fd)
    {
        fermeClient();
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
        // Pieces of a cut answer must leave as they are written.
        const int un = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &un, sizeof un);
        entree.clear();
        {
            std::lock_guard lock(descripteur);
            clientFd = fd;
        }
        {
            QMutexLocker lock(&mutex);
            ++connexions;
        }
        notifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
        connect(notifier, &QSocketNotifier::activated, this, [this] { lit(); });
    }

    void fermeClient()
    {
        if (clientFd < 0)
            return;
        // It may be the notifier whose signal is being handled: deleted once that is over.
        notifier->setEnabled(false);
        notifier->deleteLater();
        notifier = nullptr;
        std::lock_guard lock(descripteur);
        ::close(clientFd);
        clientFd = -1;
    }

    // Takes what the connection holds; a request is framed once a short quiet time has passed.
    // Marked taken before it is read, until it is answered.
    void lit()
    {
        occupe = true;
        char buf[4096];
        for (;;) {
            const ssize_t n = ::read(clientFd, buf, sizeof buf);
            if (n > 0) {
                entree += QByteArray(buf, static_cast<qsizetype>(n));
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            if (n == 0 || errno != EAGAIN)
                fermeClient();
            break;
        }
        if (entree.isEmpty())
            occupe = false;
        else
            silence->start();
    }

    void decoupe()
    {
        static const QRegularExpression entete(QStringLiteral("@T\\d{6}"));
        const QString texte = QString::fromLatin1(entree);
        entree.clear();
        QList<qsizetype> debuts;
        for (auto it = entete.globalMatch(texte); it.hasNext();)
            debuts << it.next().capturedStart();
        for (int i = 0; i < debuts.size(); ++i) {
            const qsizetype fin = i + 1 < debuts.size() ? debuts[i + 1] : texte.size();
            const QString trame = texte.mid(debuts[i], fin - debuts[i]);
            repond(trame.mid(2, 6), trame.mid(8), trame);
        }
        occupe = entree.size() > 0;
    }

    // Nothing left to do at the clock's present time: no connection waiting to be taken, no
    // byte of a request unread, no request taken and not yet answered, no write due and not
    // yet done.
    bool calme() const
    {
        {
            std::lock_guard lock(descripteur);
            pollfd attente{fdServeur, POLLIN, 0};
            if (fdServeur >= 0 && ::poll(&attente, 1, 0) > 0)
                return false;
            int enAttente = 0;
            if (clientFd >= 0 && ::ioctl(clientFd, FIONREAD, &enAttente) == 0 && enAttente > 0)
                return false;
        }
        // After the look at the descriptor: a request is marked taken before it is read.
        if (occupe.load())
            return false;
        return !dues.enRetard();
    }

    RegleBrecom regleDe(const QString& requete) const
    {
        if (regles.contains(requete))
            return regles.value(requete);
        qsizetype meilleur = -1;
        RegleBrecom r;
        for (auto it = regles.cbegin(); it != regles.cend(); ++it) {
            if (requete.startsWith(it.key()) && it.key().size() > meilleur) {
                meilleur = it.key().size();
                r = it.value();
            }
        }
        return r;
    }

    // All of data, waiting while the connection's buffer is full.
    void ecrit(const QByteArray& data)
    {
        qsizetype fait = 0;
        while (clientFd >= 0 && fait < data.size()) {
            const ssize_t n = ::write(clientFd, data.constData() + fait, static_cast<size_t>(data.size() - fait));
            if (n > 0) {
                fait += n;
            } else if (n < 0 && errno == EINTR) {
                continue;
            } else if (n < 0 && errno == EAGAIN) {
                pollfd p{clientFd, POLLOUT, 0};
                (void)::poll(&p, 1, 1000);
            } else {
                return;
            }
        }
    }

    void repond(const QString& chiffres, const QString& requete, const QString& trame)
    {
        RegleBrecom r;
        {
            QMutexLocker lock(&mutex);
            requetes << requete;
            trames << trame;
            r = regleDe(requete);
        }
        QByteArray reponse = trameReponse(chiffres, r.texte);
        switch (r.mode) {
        case RegleBrecom::Muette:
            return;
        case RegleBrecom::Coupure:
            fermeClient();
            return;
        case RegleBrecom::NumeroFaux: {
            const QString suivant = QStringLiteral("%1").arg((chiffres.toInt() + 1) % 1000000, 6, 10, QLatin1Char('0'));
            ecrit(trameReponse(suivant, r.texte));
            return;
        }
        case RegleBrecom::EnteteFausse:
            reponse[1] = 'X';
            ecrit(reponse);
            return;
        case RegleBrecom::AvecNul:
            ecrit(reponse + QByteArray(1, '\0'));
            return;
        case RegleBrecom::Tardive:
            dues.dans(r.delaiMs, reponse);
            return;
        case RegleBrecom::Coupee: {
            const int n = qMax(1, r.morceaux);
            const qsizetype taille = qMax<qsizetype>(1, (reponse.size() + n - 1) / n);
            for (int i = 0; i * taille < reponse.size(); ++i) {
                const QByteArray morceau = reponse.mid(i * taille, taille);
                if (i == 0)
                    ecrit(morceau);
                else
                    dues.dans(i * r.delaiMs, morceau);
            }
            return;
        }
        case RegleBrecom::Normale:
            ecrit(reponse);
            return;
        }
    }
};

BrecomStandIn::BrecomStandIn()
{
    worker_ = new Worker;
    thread_ = std::make_unique<PeerThread>(QStringLiteral("BrecomStandIn"), worker_);
}

BrecomStandIn::~BrecomStandIn()
{
    pair_.leave(); // the clock no longer asks the worker
    thread_.reset(); // stops the worker in its own thread
}

quint16 BrecomStandIn::ecoute(quint16 port)
{
    return thread_->call([&] { return worker_->ecoute(port); });
}

void BrecomStandIn::regle(const QString& requete, const RegleBrecom& regle)
{
    QMutexLocker lock(&worker_->mutex);
    worker_->regles.insert(requete, regle);
}

QStringList BrecomStandIn::requetesRecues() const
{
    QMutexLocker lock(&worker_->mutex);
    return worker_->requetes;
}

QStringList BrecomStandIn::tramesRecues() const
{
    QMutexLocker lock(&worker_->mutex);
    return worker_->trames;
}

void BrecomStandIn::fixeHorloge(platform::VirtualClock& horloge)
{
    thread_->run([w = worker_, h = &horloge] { w->dues.horloge = h; });
    pair_ = horloge.joinPeer([w = worker_](bool) { return w->calme(); });
}

int BrecomStandIn::nbConnexions() const
{
    QMutexLocker lock(&worker_->mutex);
    return worker_->connexions;
}

QByteArray BrecomStandIn::trameReponse(const QString& chiffres, const QString& texte)
{
    return QByteArray("@R") + chiffres.toLatin1() + texte.toLatin1();
}

} // namespace peers
