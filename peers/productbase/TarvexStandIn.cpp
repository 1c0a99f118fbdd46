/*
 * Answers HTTP product lookups on the loopback address with scripted pages, from a worker that
 * lives in its own thread. A request passes from accepte to recoit, which gathers bytes up to the
 * blank line and logs the target, then to repond, which sends, delays, withholds or cuts off the
 * page picked by choisit. The caller's thread reaches the scripts and the log under the worker's
 * mutex, and the server only through calls run in the worker's thread. ecoute has to succeed
 * before adresse gives a usable port.
 */
#include "peers/productbase/TarvexStandIn.h"

#include <QCryptographicHash>
#include <QHash>
#include <QMutex>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>

namespace peers {

class TarvexStandIn::Worker : public QObject {
public:
    explicit Worker(QString mot) : motCle(std::move(mot))
    {
        parDefaut.corps = "Status=Inconnu<br>";
    }

    // -- shared with the caller's thread (under mutex)
    mutable QMutex mutex;
    QHash<QString, PageTarvex> fiches;
    PageTarvex parDefaut;
    QStringList requetes;
    QString motCle;

    // -- owned by the worker thread
    QTcpServer* server = nullptr;
    QHash<QTcpSocket*, QByteArray> entrees;

    quint16 ecoute(quint16 port)
    {
        server = new QTcpServer(this);
        if (!server->listen(QHostAddress::LocalHost, port))
            return 0;
        connect(server, &QTcpServer::newConnection, this, [this] { accepte(); });
        return server->serverPort();
    }

    void accepte()
    {
        // One signal may find several connections waiting, so the queue is emptied each time.
        while (QTcpSocket* s = server->nextPendingConnection()) {
            // An entry in entrees means "not yet answered"; recoit removes it once the headers are
            // complete, so each connection gets one answer at most.
            entrees.insert(s, QByteArray());
            connect(s, &QTcpSocket::readyRead, this, [this, s] { recoit(s); });
            connect(s, &QTcpSocket::disconnected, this, [this, s] {
                entrees.remove(s);
                s->deleteLater();
            });
        }
    }

    void recoit(QTcpSocket* s)
    {
        if (!entrees.contains(s))
            return; // already answered
        // The headers may arrive in several pieces, so they add up here. The reference ends with
        // the remove below, which is why the request line is copied out first.
        QByteArray& in = entrees[s];
        in += s->readAll();
        const qsizetype end = in.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        const QByteArray ligne = in.left(in.indexOf("\r\n"));
        entrees.remove(s);
        const QList<QByteArray> parts = ligne.split(' ');
        // "GET /a/AccesProd.php?Cip=1 HTTP/1.1" gives the middle part. A line without a space
        // gives an empty target, which is still logged and then gets the 404 page.
        const QString cible = parts.size() >= 2 ? QString::fromLatin1(parts.at(1)) : QString();
        {
            // Released before repond: choisit locks the same mutex, which is not recursive, and
            // would wait forever.
            QMutexLocker lock(&mutex);
            requetes << cible;
        }
        repond(s, parts.value(0), cible);
    }

    PageTarvex choisit(const QByteArray& methode, const QString& cible)
    {
        PageTarvex p;
        const qsizetype q = cible.indexOf(QLatin1Char('?'));
        const QString chemin = q < 0 ? cible : cible.left(q);
        if (methode != "GET" || !chemin.endsWith(QLatin1String("/AccesProd.php"))) {
            p.statutHttp = 404;
            p.corps = "Page inconnue";
            return p;
        }
        const QUrlQuery query(q < 0 ? QString() : cible.mid(q + 1));
        auto valeur = [&query](const char* k) { return query.queryItemValue(QString::fromLatin1(k), QUrl::FullyDecoded); };
        if (valeur("Funct") != QLatin1String("ReadProd")) {
            p.corps = "Status=Fonction inconnue<br>";
            return p;
        }
        QMutexLocker lock(&mutex);
        // An empty motCle lets any Key pass. The comparison is case-sensitive, so a correct key in
        // lower case is refused.
        if (!motCle.isEmpty() && valeur("Key") != cle(valeur("CodeClient"), motCle, valeur("Cip"))) {
            p.corps = "Status=Cle invalide<br>";
            return p;
        }
        return fiches.value(valeur("Cip"), parDefaut);
    }

    void repond(QTcpSocket* s, const QByteArray& methode, const QString& cible)
    {
        // A copy, so the mutex is free while sending, and a script changed during a delay does not
        // alter this answer.
        const PageTarvex p = choisit(methode, cible);
        switch (p.mode) {
        case PageTarvex::Muette:
            return;
        case PageTarvex::Coupure:
            s->abort();
            return;
        case PageTarvex::Lente:
            // With s as the context object, the timer is dropped if the socket is deleted before
            // the delay ends.
            QTimer::singleShot(p.delaiMs, s, [this, s, p] { envoie(s, p); });
            return;
        case PageTarvex::Normale:
            envoie(s, p);
            return;
        }
    }

    static void envoie(QTcpSocket* s, const PageTarvex& p)
    {
        // The client may have hung up during the delay.
        if (s->state() != QAbstractSocket::ConnectedState)
            return;
        const QByteArray raison = p.statutHttp == 200 ? QByteArray("OK") : QByteArray("Error");
        QByteArray out = "HTTP/1.1 " + QByteArray::number(p.statutHttp) + ' ' + raison + "\r\n";
        out += "Content-Type: " + p.typeContenu + "\r\n";
        out += "Content-Length: " + QByteArray::number(p.corps.size()) + "\r\n";
        out += "Connection: close\r\n\r\n";
        out += p.corps;
        s->write(out);
        // Closes only after the pending bytes are written; the disconnected handler then deletes
        // the socket.
        s->disconnectFromHost();
    }
};

TarvexStandIn::TarvexStandIn(const QString& motCle)
{
    worker_ = new Worker(motCle);
    thread_ = std::make_unique<PeerThread>(QStringLiteral("TarvexStandIn"), worker_);
}

TarvexStandIn::~TarvexStandIn()
{
    thread_.reset(); // stops the worker in its own thread
}

quint16 TarvexStandIn::ecoute(quint16 port)
{
    return thread_->call([&] { return worker_->ecoute(port); });
}

QString TarvexStandIn::adresse() const
{
    quint16 port = 0;
    // The server belongs to the worker's thread, so its port is read there; before ecoute it is 0.
    thread_->run([&] { port = worker_->server ? worker_->server->serverPort() : 0; });
    return QStringLiteral("http://127.0.0.1:") + QString::number(port);
}

void TarvexStandIn::fiche(const QString& cip, const PageTarvex& page)
{
    QMutexLocker lock(&worker_->mutex);
    worker_->fiches.insert(cip, page);
}

void TarvexStandIn::pageParDefaut(const PageTarvex& page)
{
    QMutexLocker lock(&worker_->mutex);
    worker_->parDefaut = page;
}

QStringList TarvexStandIn::requetes() const
{
    QMutexLocker lock(&worker_->mutex);
    return worker_->requetes;
}

int TarvexStandIn::nbRequetes() const
{
    QMutexLocker lock(&worker_->mutex);
    return static_cast<int>(worker_->requetes.size());
}

QByteArray TarvexStandIn::page(const QList<QPair<QString, QString>>& champs)
{
    QByteArray out;
    for (const auto& [nom, valeur] : champs)
        out += nom.toLatin1() + '=' + valeur.toLatin1() + "<br>";
    return out;
}

QString TarvexStandIn::cle(const QString& codeClient, const QString& motCle, const QString& cip)
{
    // Joined without separators, in this order: "C1", "mot" and "34" hash as "C1mot34".
    const QByteArray bytes = (codeClient + motCle + cip).toLatin1();
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex().toUpper());
}

} // namespace peers
