#pragma once

#include "peers/common/PeerThread.h"

#include <memory>

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QStringList>


namespace peers {

// How the stand-in answers a lookup.
struct PageTarvex {
    enum Mode {
        Normale, // the page at once
        Lente,   // the page after delaiMs
        Muette,  // no answer; the connection stays open
        Coupure, // the connection closed without an answer
    };
    QByteArray corps; // the page's bytes as sent
    Mode mode = Normale;
    int delaiMs = 0;
    int statutHttp = 200;
    QByteArray typeContenu = "text/html; charset=ISO-8859-1";
};

// The online product base Tarvex as the station sees it: a loopback HTTP server that answers
// GET <anything>/AccesProd.php?Funct=ReadProd&Pays=..&Cip=..&CodeClient=..&CodeMachine=..&Key=..
// with a page of fields "name=value<br>" scripted per CIP. It runs in a thread of its own, so
// that it answers while the station waits, and records every request target as received.
//
// With a key word given, a request whose Key is not the upper-case MD5 of the Latin-1 bytes of
// CodeClient + word + Cip is answered "Status=Cle invalide<br>"; the stand-in computes the key
// on its own, so a test sees the station's key checked independently.
class TarvexStandIn : public QObject {
    Q_OBJECT
public:
    // The word agreed between the station and this stand-in for tests and the demo.
    static constexpr const char* MotCleParDefaut = "pilulex";

    explicit TarvexStandIn(const QString& motCle = QString::fromLatin1(MotCleParDefaut));
    ~TarvexStandIn() override;

    // Listens on 127.0.0.1 (port 0: any free port). Returns the port, 0 on failure.
    quint16 ecoute(quint16 port = 0);
    // "http://127.0.0.1:<port>", the value of URLsiteProduits that reaches this stand-in.
    QString adresse() const;

    // The answer for one CIP (as decoded from the query).
    void fiche(const QString& cip, const PageTarvex& page);
    // The answer for a CIP without a script of its own; "Status=Inconnu<br>" at first.
    void pageParDefaut(const PageTarvex& page);

    // Request targets received so far (path and query, exactly as sent), in order.
    QStringList requetes() const;
    int nbRequetes() const;

    // A page of fields "name=value<br>", Latin-1.
    static QByteArray page(const QList<QPair<QString, QString>>& champs);
    // The key the service expects.
    static QString cle(const QString& codeClient, const QString& motCle, const QString& cip);

private:
    class Worker;
    Worker* worker_ = nullptr;
    std::unique_ptr<PeerThread> thread_;
};

} // namespace peers
