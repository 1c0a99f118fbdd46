#include "peers/siblings/BrecomStandIn.h"

#include <QHash>
#include <QMutex>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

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

    // -- owned by the worker thread
    QTcpServer* server = nullptr;
    QTcpSocket* client = nullptr;
    QByteArray entree;
    QTimer* silence = nullptr;

    quint16 ecoute(quint16 port)
    {
        server = new QTcpServer(this);
        if (!server->listen(QHostAddress::LocalHost, port))
            return 0;
        silence = new QTimer(this);
        silence->setSingleShot(true);
        silence->setInterval(kSilenceFinRequeteMs);
        connect(silence, &QTimer::timeout, this, [this] { decoupe(); });
        connect(server, &QTcpServer::newConnection, this, [this] { accepte(); });
        return server->serverPort();
    }

    void accepte()
    {
        while (QTcpSocket* s = server->nextPendingConnection()) {
            if (client)
                client->deleteLater();
            client = s;
            entree.clear();
            // Pieces of a cut answer must leave as they are written.
            s->setSocketOption(QAbstractSocket::LowDelayOption, 1);
            {
                QMutexLocker lock(&mutex);
                ++connexions;
            }
            connect(s, &QTcpSocket::readyRead, this, [this, s] {
                if (s != client)
                    return;
                entree += s->readAll();
                silence->start();
            });
        }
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

    void ecrit(const QByteArray& data)
    {
        if (client && client->state() == QAbstractSocket::ConnectedState) {
            client->write(data);
            client->flush();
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
            if (client)
                client->disconnectFromHost();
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
            QTimer::singleShot(r.delaiMs, this, [this, reponse] { ecrit(reponse); });
            return;
        case RegleBrecom::Coupee: {
            const int n = qMax(1, r.morceaux);
            const qsizetype taille = qMax<qsizetype>(1, (reponse.size() + n - 1) / n);
            for (int i = 0; i * taille < reponse.size(); ++i) {
                const QByteArray morceau = reponse.mid(i * taille, taille);
                if (i == 0)
                    ecrit(morceau);
                else
                    QTimer::singleShot(i * r.delaiMs, this, [this, morceau] { ecrit(morceau); });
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
