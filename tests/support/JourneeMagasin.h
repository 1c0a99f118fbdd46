#pragma once

// A pharmacy's busy day on the demo store, as the outside acts it: batches of one to five boxes
// of a demo product scanned at the loading zone (the product's code, then the quantity, then
// the validation code), sibling orders of a box for exit S1 or S2 of products the shelves
// hold, written while the intake goes on; the choices drawn from a seeded source. It runs on
// the event loop of whoever hosts it (a test beside the station in its process, or a program
// beside the built programs) and reaches the station only as the outside does: the scanner,
// the station's base, its trace file and the store world.

#include "peers/siblings/RedacteurCommandes.h"
#include "peers/world/StoreWorld.h"
#include "platform/db/Database.h"

#include <QElapsedTimer>
#include <QFile>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <optional>
#include <random>

namespace journee_magasin {

// What the day reaches of the outside.
struct Dehors {
    // A code read by the loading zone's scanner; false when it could not be sent.
    std::function<bool(const QString&)> scanne;
    // The store world's boxes; none when the world did not answer.
    std::function<std::optional<QList<peers::WorldBox>>()> monde;
    QString base;  // the station's base
    QString trace; // the station's trace file
};

struct Reglages {
    quint32 graine = 47;
    // Batches scanned before the intake stops, and order lines written before the orders stop
    // (0: until arrete()); the day stops by itself once both are done.
    int lots = 0;
    int commandes = 0;
    int quantiteMax = 5;
    // Pause after a batch, drawn between these (ms).
    int pauseMinMs = 500, pauseMaxMs = 4000;
    // Time between two orders, drawn between these (ms).
    int commandeMinMs = 3000, commandeMaxMs = 12000;
    // How long the store stays unchanged, with nothing left to do, to be at rest (ms).
    int reposMs = 5000;
    // The longest wait for the station's answer to a scanned code (ms); past it the batch is
    // cancelled and the day goes on.
    int reponseMaxMs = 60000;
};

class Journee : public QObject {
public:
    Journee(Dehors dehors, Reglages reglages);

    // Opens the base and the order writer and starts; false (with why in erreur) when it cannot.
    bool demarre(QString& erreur);
    // The intake and the orders stop taking new work (a batch under way is validated first).
    void arrete();
    // suspend(): no new batch or order until reprend(); the store goes to rest meanwhile.
    void suspend() { suspendue_ = true; }
    void reprend() { suspendue_ = false; }

    // No batch under way, no order waiting for the station, nothing left in the loading zone
    // or aboard, and the base's boxes and the world unchanged for reposMs.
    bool auRepos() const { return repos_; }
    // Stopped and at rest.
    bool finie() const { return arretee_ && lot_ == Etape::Libre && repos_; }

    // What the day has done.
    int lotsValides() const { return lotsValides_; }
    int boitesValidees() const { return boitesValidees_; }
    int commandesEcrites() const { return commandes_; }
    // Batches scanned: those known to the dispensing machine and those only the reference base knows.
    int lotsConnus() const { return lotsConnus_; }
    int lotsNouveaux() const { return lotsNouveaux_; }
    // One line per batch and order, and what went wrong on the way.
    const QStringList& journal() const { return journal_; }
    // The first box number of the day (the base's highest index + 1 when it started).
    int premierNouveau() const { return premierNouveau_; }

private:
    enum class Etape { Libre, Code, Quantite, Validation };

    void tour();
    void lot();
    void commande();
    void repos();
    // What the station has added to its trace since the last read.
    void litTrace();
    void note(const QString& texte);
    static int tirage(std::mt19937& alea, int min, int max);
    void annule(const QString& pourquoi);
    // The next line for the scanner, sent in that many ms.
    void envoie(const QString& ligne, qint64 dans);

    Dehors dehors_;
    Reglages reglages_;
    std::mt19937 alea_, aleaCommandes_; // the batches', the orders'
    platform::Database base_;
    peers::RedacteurCommandes freres_;
    QTimer horloge_;
    QElapsedTimer temps_;
    QFile fichierTrace_;
    QString trace_; // the trace read since the step began
    Etape lot_ = Etape::Libre;
    qint64 prochainLot_ = 0, prochaineCommande_ = 0, debutEtape_ = 0;
    int produit_ = 0, quantite_ = 0, pause_ = 0, enAttente_ = 0, renvois_ = 0;
    QString aEnvoyer_, envoye_;
    qint64 envoiA_ = 0;
    bool arretee_ = false, suspendue_ = false, repos_ = false;
    QString empreinte_;
    qint64 depuisEmpreinte_ = 0;
    int toursRepos_ = 0;
    int lots_ = 0, lotsValides_ = 0, boitesValidees_ = 0, commandes_ = 0, lotsConnus_ = 0, lotsNouveaux_ = 0;
    int premierNouveau_ = 0;
    int sortie_ = 0;
    QStringList journal_;
};

} // namespace journee_magasin
